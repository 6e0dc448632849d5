// The item object: visibility, hand and backpack, the carried state, re-parenting and the game start.

#include "character/ItemObject.h"

#include "character/CharacterEvents.h"
#include "character/CharacterObject.h"
#include "character/ItemTemplate.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"

// Moves an item between the scene, the backpack and the hand, and keeps its visibility, physics
// and script events in step. The parent link names the carrier, FLAG_CARRIED says whether the item
// counts as carried, and carriedPosition tells hand from backpack; the three are set separately.
// GoToHand and GoToBackpack write the position and the carrier's hand slots, while the visibility
// tests only read this state. OnCarriedChanged acts on the flag as it finds it, so SetCarried has
// to come before it. GameStart settles items already placed under a character.
CItemObject::CItemObject() {
  typeBits |= TYPE_ITEM;
}

// The type bit is tested before the cast, so a template of another kind gives null just as a
// missing one does, and callers fall back to their own defaults.
CItemTemplate* CItemObject::GetItemTemplate() const {
  CBaseTemplate* tmpl = GetTemplate();
  return tmpl && (tmpl->GetType() & TYPE_ITEM) ? static_cast<CItemTemplate*>(tmpl) : nullptr;
}

// Worked out from the parent link and not from FLAG_CARRIED, so an item can have a carrier before
// it counts as carried; phase 1 of GameStart relies on this.
CBaseCharacterObject* CItemObject::GetCarrier() const {
  return belongsTo && (belongsTo->GetType() & TYPE_BASE_CHARACTER)
             ? static_cast<CBaseCharacterObject*>(belongsTo)
             : nullptr;
}

void CItemObject::SetTemplate(CBaseTemplate* objectTemplate) {
  CMeshObject::SetTemplate(objectTemplate);
  if (CItemTemplate* tmpl = GetItemTemplate()) tmpl->RegisterInventoryIcons();
}

bool CItemObject::IsGroupable() const {
  const CItemTemplate* tmpl = GetItemTemplate();
  return tmpl && tmpl->Item_groupable != 0;
}

float CItemObject::InventoryPriority() const {
  const CItemTemplate* tmpl = GetItemTemplate();
  return tmpl ? tmpl->Item_inventory_priority : 0.0f;
}

Matrix CItemObject::GetHandOffsetMatrix() const {
  Matrix offset = Matrix::Identity();
  if (const CItemTemplate* tmpl = GetItemTemplate()) {
    offset.m[3][0] = tmpl->OnGoToHandOffset.x;
    offset.m[3][1] = tmpl->OnGoToHandOffset.y;
    offset.m[3][2] = tmpl->OnGoToHandOffset.z;
  }
  return offset;
}

// ---- visibility ----------------------------------------------------------------------------------------

bool CItemObject::IsVisible(const Vector* frustum, int32_t passType, int32_t visibilityFlags) {
  // With flags 2 the item is refused at position 1 and passed on to the mesh test at position 2;
  // without FLAG_CARRIED the position does not matter.
  if ((flags & FLAG_HIDDEN) || (IsCarried() && !IsInHand())) return false;
  return CMeshObject::IsVisible(frustum, passType, visibilityFlags);
}

bool CItemObject::IsHiddenByParent() const {
  if ((flags & FLAG_HIDDEN) || (IsCarried() && !IsInHand())) return true;
  return belongsTo && belongsTo->IsHiddenByParent();
}

// ---- hand and backpack -----------------------------------------------------------------------------------

void CItemObject::GoToHand() {
  CBaseCharacterObject* character = GetCarrier();
  if (!character) return;
  // SetHandItems takes both slots, left then right, so the item in the other hand is passed back
  // in to keep its place.
  carriedPosition = PLACE_HAND;
  const CItemTemplate* tmpl = GetItemTemplate();
  if (tmpl && tmpl->Uses_left_hand) {
    character->SetHandItems(this, character->GetRightHandItem());
  } else {
    character->SetHandItems(character->GetLeftHandItem(), this);
  }
}

void CItemObject::GoToBackpack() {
  CBaseCharacterObject* character = GetCarrier();
  if (!character) return;
  carriedPosition = PLACE_BACKPACK;
  // A slot is emptied only if it holds this item; whatever else the character has in hand stays
  // there.
  character->SetHandItems(character->GetLeftHandItem() == this ? nullptr : character->GetLeftHandItem(),
                          character->GetRightHandItem() == this ? nullptr : character->GetRightHandItem());
  // Out of the terrain cells and every sector: no longer drawn with the scene.
  if (gObjectManager) gObjectManager->GetTerrain().UnregisterObject(this);
}

void CItemObject::OnCarriedChanged(CBaseCharacterObject* character, bool silent) {
  if (IsCarried()) {
    // Runs for silent changes too, as a carried item must not keep a body in the scene.
    DestroyPhysics();
    // A silent change touches neither the effects nor the scripts.
    if (silent) return;
    StopSpecialEffects();
    if (character) RaiseCharacterEvent<SCRIPT_EVENT_ON_PICKED_UP>(this, static_cast<CBaseObject*>(character));
  } else {
    // EnsureRenderDataAt comes through here each time it runs, so an existing body is kept and not
    // created twice.
    if (!physicsInst) CreatePhysics(0);
    if (!silent && character)
      RaiseCharacterEvent<SCRIPT_EVENT_ON_DROPPED>(this, static_cast<CBaseObject*>(character));
  }
}

// ---- re-parenting ----------------------------------------------------------------------------------------

void CItemObject::ChangeParent(CBaseObject* newParent) {
  // The carrier has to be read before the base call, which changes the parent it is found by. A
  // move to the same character leaves hands and current weapon alone.
  CBaseCharacterObject* character = GetCarrier();
  if (character && character != newParent) {
    character->SetHandItems(character->GetLeftHandItem() == this ? nullptr : character->GetLeftHandItem(),
                            character->GetRightHandItem() == this ? nullptr : character->GetRightHandItem());
    if (character->GetCurrentWeapon() == this) character->SetCurrentWeapon(nullptr, false);
  }
  CMeshObject::ChangeParent(newParent);
}

// ---- the game start
// ----------------------------------------------------------------------------------------

void CItemObject::GameStart(CGameTime startTime, int32_t phase, bool reloaded) {
  CMeshObject::GameStart(startTime, phase, reloaded);
  if (phase == 0) {
    // Reloaded is not tested here, so the name is built again after a reload as well.
    if (CItemTemplate* tmpl = GetItemTemplate()) tmpl->RunInitializer(this);
  } else if (phase == 1 && !reloaded) {
    if (CBaseCharacterObject* character = GetCarrier()) {
      // Already its child: taken with force.
      character->TakeItem(this, true);
    } else {
      // The flag is cleared before placing, so the item counts as lying in the scene by then.
      SetCarried(false);
      PlaceItem();
    }
  }
}

bool CItemObject::EnsureRenderDataAt(CGameTime time) {
  const bool result = CMeshObject::EnsureRenderDataAt(time);
  OnCarriedChanged(GetCarrier(), true);
  return result;
}
