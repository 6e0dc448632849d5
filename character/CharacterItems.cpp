// The character's items: taking, dropping and using them, the current weapon, the weapon's mount
// points in the world, the hand items' alignment and the boxes with the hand items.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "character/CharacterEvents.h"
#include "character/CharacterActions.h"
#include "character/CharacterObject.h"
#include "character/GameControl.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/BaseTemplate.h"

namespace {

// Moves items between the world, a character's backpack and its hands, and keeps the current
// weapon in step with them. Taking and dropping change the item's parent and carried state, then
// tell the item. SetCurrentWeapon is the centre: it puts the old weapon away, uses the new one,
// places it in the hand, refills it and raises the script events around these steps. Script
// handlers can delete objects, so pointers are looked up again by id after events where they are
// still needed. The remaining methods find weapons and work out matrices and boxes for what the
// hands hold.
CItemObject* AsItem(CBaseObject* object) {
  return object && (object->GetType() & TYPE_ITEM) ? static_cast<CItemObject*>(object) : nullptr;
}

// The type bit vouches for the static_cast, so an object that carries TYPE_WEAPON has to be a
// CWeaponObject. Null gives null.
CWeaponObject* AsWeapon(CBaseObject* object) {
  return object && (object->GetType() & TYPE_WEAPON) ? static_cast<CWeaponObject*>(object) : nullptr;
}

// The event on the object and on every object below it, parents first; each looked up again by id,
// as a handler may delete what follows.
template <EScriptEvent E>
void RaiseDowntree(CBaseObject* object) {
  if (!object) return;
  std::vector<CBaseObject*> objects;
  object->CollectDowntree(objects, false);
  // Ids are taken from the whole tree before the first handler runs; after that the pointers
  // collected above are no longer used.
  std::vector<int32_t> ids;
  ids.reserve(objects.size());
  for (const CBaseObject* o : objects) ids.push_back(o->id);
  for (const int32_t id : ids) {
    CBaseObject* o = gObjectManager ? gObjectManager->FindObjectByID(id) : nullptr;
    if (o) RaiseCharacterEvent<E>(o);
  }
}

}  // namespace

void CBaseCharacterObject::TakeItem(CItemObject* item, bool force) {
  if (!item) return;
  // An item that already belongs to this character is left alone unless force is set, so a
  // repeated take doesn't send a held item to the backpack.
  if (item->belongsTo == this && !force) return;
  item->ChangeParent(this);
  item->SetCarried(true);
  item->carriedPosition = CItemObject::PLACE_BACKPACK;
  // Told last, when parent, carried flag and place are already in their new state.
  item->OnCarriedChanged(this, force);
}

void CBaseCharacterObject::DropItem(CItemObject* item, float forward, float left) {
  // Only the character that owns the item can drop it.
  if (!item || item->belongsTo != this) return;
  item->GoToBackpack();
  // The change is made directly and not through the hand actions: those would finish later, when
  // the item no longer belongs to this character and currentWeapon_ would still point at it.
  if (currentWeapon_ == item) SetCurrentWeapon(nullptr, false);
  item->ChangeParent(nullptr);
  item->SetCarried(false);
  const CVector3 dir = GetGlobalDirVector();
  const CVector3 side = GetGlobalLeftVector();
  const float lift = gGlobalFeel ? gGlobalFeel->Item_floating_height : 0.0f;
  const CVector3 here(renderMatrix.m[3][0], renderMatrix.m[3][1], renderMatrix.m[3][2]);
  // Example: at (10, 0, 5), facing (0, 0, 1) with left (1, 0, 0), forward 50, left 20 and a lift
  // of 10 put the item at (30, 10, 55).
  item->SetPosition(CVector3(here.x + forward * dir.x + left * side.x,
                             here.y + forward * dir.y + left * side.y + lift,
                             here.z + forward * dir.z + left * side.z));
  // Only the turn about the vertical axis is taken over, so the item stands level whatever way the
  // character leans.
  item->SetRotation(CVector3(0.0f, GetLocalRotation().y, 0.0f));
  item->OnCarriedChanged(this, false);
  item->pendingPlacement[0] = item->pendingPlacement[1] = 0;
}

// Like DropItem, but without a new position or rotation. The scale is set back to 1 and the
// location brought up to date, since the item has just lost its parent.
void CBaseCharacterObject::DropItemInPlace(CItemObject* item) {
  if (!item || item->belongsTo != this) return;
  item->GoToBackpack();
  if (currentWeapon_ == item) SetCurrentWeapon(nullptr, false);
  item->ChangeParent(nullptr);
  item->SetCarried(false);
  item->Scale = Vector(1.0f, 1.0f, 1.0f, 1.0f);
  item->UpdateLocation(true, true);
  item->OnCarriedChanged(this, false);
  item->pendingPlacement[0] = item->pendingPlacement[1] = 0;
}

// A weapon is remembered as the last one used and then gets its use event, as other items do. A
// weapon module takes another way: it is offered to the current weapon and raises no event,
// whether it is accepted or not.
void CBaseCharacterObject::UseItem(CBaseObject* item) {
  if (!item) return;
  if (item->GetType() & TYPE_WEAPON) {
    lastUsedWeapon_ = item;
  } else if (item->GetType() & TYPE_WEAPON_MODULE) {
    CWeaponObject* weapon = AsWeapon(currentWeapon_);
    const auto* module = static_cast<CWeaponModuleObject*>(item);
    const CWeaponModuleTemplate* moduleTemplate = module->GetModuleTemplate();
    if (weapon && weapon->UsesAmmo() && moduleTemplate) {
      // The field may fill its 10 characters without a terminating zero, so the length is bounded
      // before the string is built.
      const std::string letters(moduleTemplate->Ammo_type, strnlen(moduleTemplate->Ammo_type, 10));
      // Only whether the weapon takes it: the weapon is marked to reload from that kind, which the
      // reload action does.
      if (weapon->ReloadAmmo(letters.c_str(), moduleTemplate, true, 0))
        weapon->spentModuleTemplate = const_cast<CWeaponModuleTemplate*>(moduleTemplate);
    }
    return;
  }
  RaiseCharacterEvent<SCRIPT_EVENT_ON_USE>(item);
}

void CBaseCharacterObject::SetCurrentWeapon(CBaseObject* weapon, bool throughAction) {
  // Setting the same weapon again, or null with none in hand, raises no events and doesn't reload.
  if (weapon == currentWeapon_) return;
  // The player's way goes through the hand actions (draw, hide), which change the weapon later by
  // calling this directly.
  if (throughAction) {
    if (!currentAction_) return;
    if (weapon) {
      currentAction_->HandleRequest(CCharacterAction::REQUEST_DRAW);
      // The request may have replaced the current action, so the pointer is read again. The kind
      // is checked because the draw may not have started, and then the cast would be wrong and the
      // weapon isn't handed over.
      if (currentAction_ && currentAction_->GetKind() == AM_DRAW_WEAPON)
        static_cast<CCharacterActionDrawWeapon*>(currentAction_)->SetWeapon(weapon);
    } else {
      currentAction_->HandleRequest(CCharacterAction::REQUEST_HIDE);
    }
    return;
  }
  if (gConsole) gConsole->print("%s: performing weapon change", Name);
  if (CBaseObject* old = currentWeapon_) {
    if (CItemObject* oldItem = AsItem(old)) {
      oldItem->GoToBackpack();
      oldItem->activeInHand = 0;
    }
    // Cleared before the events, so that a disable handler asking for the current weapon finds
    // none.
    currentWeapon_ = nullptr;
    RaiseDowntree<SCRIPT_EVENT_ON_DISABLE>(old);
  }
  currentWeapon_ = nullptr;
  if (weapon) {
    // Kept in advance: if the use deletes the weapon, its id can no longer be read from it. The
    // character then ends up with no weapon.
    const int32_t weaponId = weapon->id;
    UseItem(weapon);
    // A script of the use may have deleted it.
    if (gObjectManager && gObjectManager->FindObjectByID(weaponId) != weapon) weapon = nullptr;
  }
  if (weapon) {
    currentWeapon_ = weapon;
    if (CItemObject* item = AsItem(weapon)) {
      item->activeInHand = 1;
      item->GoToHand();
    }
    if (CWeaponObject* w = AsWeapon(weapon)) {
      // A weapon that comes into the hand empty is refilled at once. What is left in its clip is
      // set to 0 first, then a reload is tried with the kinds its template lists; an empty list
      // means no reload.
      if (w->UsesAmmo() && !w->HasAmmo(false)) {
        if (w->CurrentAmmo) w->CurrentAmmo->CurrentBullets = 0;
        const CWeaponTemplate* tmpl = w->GetWeaponTemplate();
        if (tmpl && tmpl->Ammo_types[0]) {
          const std::string letters(tmpl->Ammo_types, strnlen(tmpl->Ammo_types, sizeof tmpl->Ammo_types));
          w->ReloadAmmo(letters.c_str(), nullptr, false, 0);
        }
      }
    }
    // Raised after the weapon is in the hand and refilled, so the handlers find it ready.
    RaiseDowntree<SCRIPT_EVENT_ON_ENABLE>(weapon);
  }
  // A player's new weapon is aimed from the start.
  if (links_.IsOnPlayerCharactersList && gGameControl) gGameControl->Targetter.RestartAiming();
  if (gConsole)
    gConsole->print("(%s) Current weapon set to %s", Name, currentWeapon_ ? currentWeapon_->Name : "NULL");
}

// Builds text such as " Weapon: A Ammo: B 12"; a weapon without a clip shows "None 0". The result
// is empty with no weapon, and each part is cut at 299 characters.
std::string CBaseCharacterObject::GetWeaponInfoLine() const {
  if (!currentWeapon_) return std::string();
  const CBaseTemplate* tmpl = currentWeapon_->GetTemplate();
  char line[300];
  std::snprintf(line, sizeof line, " Weapon: %s", tmpl ? tmpl->Name : "");
  std::string text = line;
  if (const CWeaponObject* weapon = AsWeapon(currentWeapon_); weapon && weapon->UsesAmmo()) {
    const CWeaponModuleObject* clip = weapon->CurrentAmmo;
    const CBaseTemplate* clipTemplate = clip ? clip->GetTemplate() : nullptr;
    std::snprintf(line, sizeof line, " Ammo: %s %d", clipTemplate ? clipTemplate->Name : "None",
                  clip ? clip->CurrentBullets : 0);
    text += line;
  }
  return text;
}

// 0 stands for no weapon, an item that is no weapon or a missing template; GetCurrentWeaponType
// uses 0 in the same way.
int32_t CBaseCharacterObject::GetCurrentWeaponCategory() const {
  const CWeaponObject* weapon = AsWeapon(currentWeapon_);
  const CWeaponTemplate* tmpl = weapon ? weapon->GetWeaponTemplate() : nullptr;
  return tmpl ? static_cast<int32_t>(tmpl->Category) : 0;
}

uint32_t CBaseCharacterObject::GetCurrentWeaponType() const {
  const CWeaponObject* weapon = AsWeapon(currentWeapon_);
  const CWeaponTemplate* tmpl = weapon ? weapon->GetWeaponTemplate() : nullptr;
  return tmpl ? tmpl->Weapon_type : 0;
}

// Looks at direct children only and returns the first match. Templates are compared by address,
// not by name.
CWeaponObject* CBaseCharacterObject::FindChildWeaponByTemplate(const CBaseTemplate* weaponTemplate) const {
  for (CBaseObject* child = objfirst; child; child = child->next) {
    if ((child->GetType() & TYPE_WEAPON) && child->GetTemplate() == weaponTemplate)
      return static_cast<CWeaponObject*>(child);
  }
  return nullptr;
}

CWeaponObject* CBaseCharacterObject::FindChildWeaponByCategory(uint32_t category) const {
  for (CBaseObject* child = objfirst; child; child = child->next) {
    CWeaponObject* weapon = AsWeapon(child);
    const CWeaponTemplate* tmpl = weapon ? weapon->GetWeaponTemplate() : nullptr;
    if (tmpl && tmpl->Category == category) return weapon;
  }
  return nullptr;
}

// ---- the weapon in the world -------------------------------------------------------------------------

Matrix CBaseCharacterObject::GetWeaponMountMatrix(int32_t mountPoint) {
  CWeaponObject* weapon = AsWeapon(currentWeapon_);
  // A weapon that isn't in the hand has no useful mount, so the caller gets the character's own
  // matrix.
  if (!weapon || !weapon->IsInHand()) return renderMatrix;
  // The hand's mount follows the pose, so the animation has to be brought up to date before it is
  // read.
  UpdateAnimationNow();
  const CWeaponTemplate* tmpl = weapon->GetWeaponTemplate();
  // Mount 0 is the left hand and 1 the right, as in AlignChildObjectsToMountPositions. A missing
  // template counts as right-handed.
  const int32_t hand = tmpl && tmpl->Uses_left_hand ? 0 : 1;
  const Matrix handMatrix = MultiplyTransforms(GetPureMountPosition(hand), renderMatrix);
  // Goes from the inside out: the mount in the weapon's frame, then the hand in the character's,
  // then the world. Swapping the factors would turn the offset about the wrong point.
  return MultiplyTransforms(weapon->GetPureMountPosition(mountPoint), handMatrix);
}

CVector3 CBaseCharacterObject::GetGunBarrelPosition() {
  CWeaponObject* weapon = AsWeapon(currentWeapon_);
  if (!weapon || !weapon->IsInHand()) return GetLOSStart();
  const Matrix barrel = GetWeaponMountMatrix(kBarrelLocator);
  return CVector3(barrel.m[3][0], barrel.m[3][1], barrel.m[3][2]);
}

void CBaseCharacterObject::AlignChildObjectsToMountPositions() {
  // The base class goes first, so that its placing of the children doesn't overwrite the hand
  // items set below.
  CMeshObject::AlignChildObjectsToMountPositions();
  const struct {
    CBaseObject* item;
    int32_t mount;
  } hands[] = {{leftHandItem_, 0}, {rightHandItem_, 1}};
  for (const auto& hand : hands) {
    CItemObject* item = AsItem(hand.item);
    if (!item) continue;
    // No renderMatrix here: the location stays relative to the character, and the box methods
    // below rely on that.
    item->SetLocationMatrix(
        MultiplyTransforms(item->GetHandOffsetMatrix(), GetPureMountPosition(hand.mount)));
  }
}

void CBaseCharacterObject::GetBoundingBoxWithAttachments(CBoundingBox& out) {
  GetMyBoundingBox(out);
  for (CBaseObject* item : {leftHandItem_, rightHandItem_}) {
    if (!item) continue;
    CBoundingBox box;
    item->GetMyBoundingBox(box);
    // The item's box is in its own frame; its location matrix brings it into the character's, in
    // which the body's box is given.
    out.Expand(box, item->locationMatrix);
  }
}

void CBaseCharacterObject::GetAnimatedBoundingBoxWithAttachments(CBoundingBox& out) {
  GetAnimatedBoundingBox(out);
  for (CBaseObject* item : {leftHandItem_, rightHandItem_}) {
    // Only mesh objects have an animated box, so a hand item of another type adds nothing here,
    // though GetBoundingBoxWithAttachments counts it.
    auto* mesh = item && (item->GetType() & TYPE_MESH) ? static_cast<CMeshObject*>(item) : nullptr;
    if (!mesh) continue;
    CBoundingBox box;
    mesh->GetAnimatedBoundingBox(box);
    out.Expand(box, item->locationMatrix);
  }
}
