// The weapon and the magazine: ammunition (consume, reload, cycle), timing, damage, accuracy and range,
// and their game start and carried-state rules.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "character/CharacterObject.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"

namespace {

CGameTime Now() {
  return GameFrame().CurrentFrameTime;
}

// A fixed ten-letter field as a text (it need not end in a zero).
std::string Letters(const char (&field)[10]) {
  return std::string(field, strnlen(field, sizeof field));
}

}  // namespace

// ---- CWeaponObject -----------------------------------------------------------------------------------

CWeaponObject::CWeaponObject() {
  typeBits |= TYPE_WEAPON;
}

CWeaponObject::~CWeaponObject() = default;

// Null without a template or with one of another kind, which is why the callers test the result
// before using it.
CWeaponTemplate* CWeaponObject::GetWeaponTemplate() const {
  CBaseTemplate* tmpl = GetTemplate();
  return tmpl && (tmpl->GetType() & TYPE_WEAPON) ? static_cast<CWeaponTemplate*>(tmpl) : nullptr;
}

CWeaponModuleTemplate* CWeaponObject::GetCurrentModuleTemplate() const {
  return CurrentAmmo ? CurrentAmmo->GetModuleTemplate() : nullptr;
}

void CWeaponObject::ChangeParent(CBaseObject* newParent) {
  // The old carrier has to be looked up and told to put the weapon down before the parent changes;
  // afterwards GetCarrier would no longer lead to it.
  CBaseCharacterObject* character = GetCarrier();
  // (Taken again by the same character, it stays in hand.)
  if (character && character != newParent && character->GetCurrentWeapon() == this)
    character->SetCurrentWeapon(nullptr, false);
  CMeshObject::ChangeParent(newParent);
}

void CWeaponObject::OnDelete() {
  // The character puts the weapon down before the weapon goes.
  if (!deleteNotified) {
    CBaseCharacterObject* character = GetCarrier();
    if (character && character->GetCurrentWeapon() == this) character->SetCurrentWeapon(nullptr, false);
  }
  CItemObject::OnDelete();
}

void CWeaponObject::GameStart(CGameTime startTime, int32_t phase, bool reloaded) {
  CItemObject::GameStart(startTime, phase, reloaded);
  if (phase == 0) {
    lastShotTime = CGameTime::ZERO;
    // Loading waits for phase 2 because magazines get their bullets in phase 0, and ReloadAmmo
    // passes over empty ones. A reloaded game skips this and keeps the magazine it had.
    lastActionTime = CGameTime::ZERO;
  } else if (phase == 2 && !reloaded) {
    Unload();
    if (UsesAmmo()) ReloadAmmo(Letters(GetWeaponTemplate()->Ammo_types).c_str());
  }
}

void CWeaponObject::OnCarriedChanged(CBaseCharacterObject* character, bool silent) {
  CItemObject::OnCarriedChanged(character, silent);
  // The loaded magazine is one of the carrier's children, so a weapon that leaves the carrier must
  // let go of it.
  if (!IsCarried()) Unload();
}

bool CWeaponObject::UsesAmmo() const {
  const CWeaponTemplate* tmpl = GetWeaponTemplate();
  return tmpl && tmpl->UsesAmmo();
}

bool CWeaponObject::AcceptsModule(const CWeaponModuleTemplate* moduleTemplate) const {
  const CWeaponTemplate* tmpl = GetWeaponTemplate();
  return tmpl && moduleTemplate && tmpl->Accepts(Letters(moduleTemplate->Ammo_type).c_str());
}

// Takes up to count bullets and writes back how many were really taken. True means that the
// magazine ran empty and was taken out, not that the shot succeeded: asking 5 of a magazine with 3
// sets count to 3 and returns true, asking 2 returns false.
bool CWeaponObject::ConsumeAmmo(int32_t& count, CBaseObject* shooter) {
  CWeaponModuleObject* magazine = CurrentAmmo;
  if (!magazine) {
    count = 0;
    return false;
  }
  // A negative request becomes 0, so bullets cannot be added this way.
  count = std::max(0, std::min(count, magazine->CurrentBullets));
  magazine->CurrentBullets -= count;
  if (magazine->CurrentBullets > 0) return false;

  if (gConsole) gConsole->print("ZERO BULLETS!");
  CWeaponModuleTemplate* moduleTemplate = magazine->GetModuleTemplate();
  const bool shooterInfinite = shooter && (shooter->GetType() & TYPE_BASE_CHARACTER) &&
                               static_cast<CBaseCharacterObject*>(shooter)->InfiniteAmmo != 0;
  // Remembers the kind that was used up until a later load clears it. It is taken before the
  // magazine may be deleted.
  spentModuleTemplate = moduleTemplate;
  // The weapon lets go of the magazine before the deletion below, so CurrentAmmo is not left
  // pointing at a deleted object. The local pointer still reaches it.
  Unload();
  if ((moduleTemplate && moduleTemplate->Infinite_number) || shooterInfinite) {
    // An endless magazine is refilled and stays with its carrier, where the next ReloadAmmo can
    // find it, as that search wants bullets above zero.
    magazine->CurrentBullets = moduleTemplate ? moduleTemplate->Size : 0;
  } else if (gObjectManager) {
    gObjectManager->DeleteObject(magazine);
  }
  return true;
}

void CWeaponObject::ThrowAwayCurrentAmmoClip() {
  if (!CurrentAmmo) return;
  // Asking for all the bullets leads ConsumeAmmo down its empty path, so an endless magazine is
  // refilled here too and an ordinary one is deleted.
  int32_t count = CurrentAmmo->CurrentBullets;
  ConsumeAmmo(count, belongsTo);
}

// Loading does not move a magazine out of the carrier's children, so the one in the weapon is
// counted as well: 12 left in it and a spare of 30 give 42.
int32_t CWeaponObject::CountCarriedAmmo(const CWeaponModuleTemplate* moduleTemplate) const {
  const CBaseCharacterObject* character = GetCarrier();
  if (!character) return 0;
  int32_t sum = 0;
  for (const CBaseObject* child = character->objfirst; child; child = child->next) {
    if (!(child->GetType() & TYPE_WEAPON_MODULE) || child->GetTemplate() != moduleTemplate) continue;
    sum += static_cast<const CWeaponModuleObject*>(child)->CurrentBullets;
  }
  return sum;
}

// Looks among the carrier's children for a magazine with bullets that fits and makes it the
// current one. When nothing is found the present magazine stays in place, so a false result
// changes nothing.
bool CWeaponObject::ReloadAmmo(const char* types, const CWeaponModuleTemplate* moduleTemplate, bool checkOnly,
                               int32_t reloadFlags) {
  const CWeaponTemplate* tmpl = GetWeaponTemplate();
  if (!tmpl) return false;
  // The request must name one of the weapon's letters, or a magazine it takes.
  if (types) {
    if (!tmpl->UsesAmmo() || !tmpl->Accepts(types)) return false;
  } else if (moduleTemplate && !AcceptsModule(moduleTemplate)) {
    return false;
  }
  const bool cycling = (reloadFlags & 1) != 0;
  CWeaponModuleObject* current = CurrentAmmo;
  const std::string ownTypes = Letters(tmpl->Ammo_types);
  // Cycling with an empty weapon has no kind to move on from, so it becomes an ordinary search by
  // the weapon's own letters.
  if (cycling && !current) types = ownTypes.c_str();

  CBaseCharacterObject* character = GetCarrier();
  if (!character) return false;
  std::vector<CBaseObject*> children;
  // Copied to a vector because the linked list cannot be walked around its end by index. Without
  // children, steps is 0 and the modulo below is not reached.
  for (CBaseObject* child = character->objfirst; child; child = child->next) children.push_back(child);

  // The order of the search: from the first child, or (cycling) from the one after the current
  // magazine around to it.
  size_t start = 0;
  size_t steps = children.size();
  if (cycling && current) {
    const auto at = std::find(children.begin(), children.end(), current);
    if (at == children.end()) return false;
    // With five children and the current magazine at index 3, the search starts at 4 and takes
    // four steps: 4, 0, 1, 2. The current one is not visited.
    start = static_cast<size_t>(at - children.begin()) + 1;
    steps = children.size() - 1;
  }
  const CBaseTemplate* currentTemplate = cycling && current ? current->GetTemplate() : nullptr;
  CWeaponModuleObject* found = nullptr;
  for (size_t i = 0; i < steps && !found; ++i) {
    CBaseObject* child = children[(start + i) % children.size()];
    if (!(child->GetType() & TYPE_WEAPON_MODULE)) continue;
    auto* magazine = static_cast<CWeaponModuleObject*>(child);
    if (magazine->CurrentBullets <= 0) continue;
    // Cycling is meant to change the kind, so a second magazine of the current template is passed
    // over.
    if (currentTemplate && magazine->GetTemplate() == currentTemplate) continue;
    const bool matches = types ? AcceptsModule(magazine->GetModuleTemplate())
                               : moduleTemplate && magazine->GetTemplate() == moduleTemplate;
    if (matches) found = magazine;
  }
  if (!found) return false;
  // A check ends before anything is written, so it can be asked freely without disturbing the
  // loaded magazine.
  if (checkOnly) return true;
  CurrentAmmo = found;
  if (const CWeaponModuleTemplate* foundTemplate = found->GetModuleTemplate()) {
    if (foundTemplate->Infinite_number) found->CurrentBullets = foundTemplate->Size;
  }
  spentModuleTemplate = nullptr;
  return true;
}

// Without types, a null module empties the weapon and a module with the same owner is loaded
// directly. A module held elsewhere just names a kind: the carrier's own magazines are then
// searched for one with that template.
bool CWeaponObject::ReloadAmmoWithModule(const char* types, CWeaponModuleObject* module) {
  if (!types) {
    if (!module) {
      Unload();
      spentModuleTemplate = nullptr;
      return true;
    }
    if (module->belongsTo == belongsTo) {
      CurrentAmmo = module;
      spentModuleTemplate = nullptr;
      return true;
    }
  }
  return ReloadAmmo(types, module ? module->GetModuleTemplate() : nullptr);
}

// A weapon that uses no ammunition counts as having it. autoReload loads a magazine just when none
// is in place; an empty one that is still loaded gives false.
bool CWeaponObject::HasAmmo(bool autoReload) {
  if (!UsesAmmo()) return true;
  if (!CurrentAmmo) {
    if (!autoReload) return false;
    ReloadAmmo(Letters(GetWeaponTemplate()->Ammo_types).c_str());
  }
  return CurrentAmmo && CurrentAmmo->CurrentBullets > 0;
}

// ---- timing ------------------------------------------------------------------------------------------

bool CWeaponObject::IsIdleCategory() const {
  // For these categories no action time is recorded and IsBusy answers false.
  const CWeaponTemplate* tmpl = GetWeaponTemplate();
  return tmpl && (tmpl->Category == 1 || tmpl->Category == 13);
}

bool CWeaponObject::ReadyToShoot() const {
  const CWeaponTemplate* tmpl = GetWeaponTemplate();
  const float timeToUse = tmpl ? tmpl->Time_to_use : 0.0f;
  // MarkShot can put lastShotTime in the future, which makes the difference negative. After a
  // delay of 0.5 and with a Time_to_use of 1, the weapon is ready 1.5 seconds later.
  return Now().TimeDifference(lastShotTime) >= timeToUse;
}

float CWeaponObject::GetReloadingProgress() const {
  const CWeaponTemplate* tmpl = GetWeaponTemplate();
  // Without a waiting time the weapon counts as fully reloaded, which also avoids the division by
  // zero.
  if (!tmpl || tmpl->Time_to_use <= 0.0f) return 1.0f;
  const double progress = Now().TimeDifference(lastShotTime) / tmpl->Time_to_use;
  // A shot mark that still lies ahead gives a negative share, shown as 0.
  return static_cast<float>(std::clamp(progress, 0.0, 1.0));
}

void CWeaponObject::MarkShot(float delay) {
  const CGameTime now = Now();
  // The mark never moves back.
  if (lastShotTime.TimeDifference(now) < delay) lastShotTime = now + CGameTime::FromSeconds(delay);
  if (!IsIdleCategory()) lastActionTime = now;
}

void CWeaponObject::MarkIdleTargeting() {
  if (!IsIdleCategory()) lastActionTime = Now();
}

bool CWeaponObject::IsBusy() const {
  if (IsIdleCategory()) return false;
  const CWeaponTemplate* tmpl = GetWeaponTemplate();
  const double idle = tmpl ? tmpl->Idle_targeting_time : 0.0;
  const CGameTime now = Now();
  // Either a recent shot or recent aiming keeps the weapon busy. A shot mark in the future gives a
  // negative difference and so counts as busy too.
  return now.TimeDifference(lastShotTime) < idle || now.TimeDifference(lastActionTime) < idle;
}

// ---- damage, accuracy, range -------------------------------------------------------------------------

float CWeaponObject::GetDamage(bool special, bool melee) const {
  const CWeaponTemplate* tmpl = GetWeaponTemplate();
  if (!tmpl) return 0.0f;
  const float m = tmpl->Damage_multiplier;
  if (!tmpl->UsesAmmo())
    return m * (special ? tmpl->Damage + tmpl->Special_attack_damage_modifier : tmpl->Damage);
  if (const CWeaponModuleTemplate* loaded = GetCurrentModuleTemplate()) return m * loaded->Damage;
  // A firearm without a magazine does harm just as a blow, with its NA_Damage; any other use gives
  // 0.
  return melee ? m * tmpl->NA_Damage : 0.0f;
}

float CWeaponObject::GetAmmoEffectValue() const {
  const CWeaponTemplate* tmpl = GetWeaponTemplate();
  if (!tmpl) return 0.0f;
  if (!tmpl->UsesAmmo()) return tmpl->Splash_radius;
  const CWeaponModuleTemplate* loaded = GetCurrentModuleTemplate();
  return loaded ? loaded->Splash_radius : 0.0f;
}

float CWeaponObject::GetAccuracy(float distance) const {
  const CWeaponTemplate* tmpl = GetWeaponTemplate();
  if (!tmpl) return 0.0f;
  const CWeaponModuleTemplate* loaded = GetCurrentModuleTemplate();
  const float d = loaded ? loaded->Accuracy_decrease_per_distance_unit : 0.0f;
  const float k = loaded ? CurrentAmmo->accuracyMultiplier : 1.0f;
  // The floor is applied before the magazine's multiplier, so the result can end up below
  // Minimal_accuracy. With 90, a loss of 2 per unit, 30 units and a floor of 40, the floor holds;
  // a multiplier of 0.5 then gives 20.
  return std::max(tmpl->Accuracy - d * distance, tmpl->Minimal_accuracy) * k;
}

// The template's Range whatever the ammunition; the targetter changes to NA_Range itself when the
// weapon is empty.
float CWeaponObject::GetRange() const {
  const CWeaponTemplate* tmpl = GetWeaponTemplate();
  return tmpl ? tmpl->Range : 0.0f;
}

// ---- CWeaponModuleObject -----------------------------------------------------------------------------

CWeaponModuleObject::CWeaponModuleObject() {
  typeBits |= TYPE_WEAPON_MODULE;
}

CWeaponModuleTemplate* CWeaponModuleObject::GetModuleTemplate() const {
  CBaseTemplate* tmpl = GetTemplate();
  return tmpl && (tmpl->GetType() & TYPE_WEAPON_MODULE) ? static_cast<CWeaponModuleTemplate*>(tmpl) : nullptr;
}

void CWeaponModuleObject::GameStart(CGameTime startTime, int32_t phase, bool reloaded) {
  CItemObject::GameStart(startTime, phase, reloaded);
  // Filled in phase 0, ahead of the weapons' loading in phase 2. In a reloaded game the remaining
  // bullets must not be overwritten.
  if (phase == 0 && !reloaded) {
    const CWeaponModuleTemplate* tmpl = GetModuleTemplate();
    CurrentBullets = tmpl ? tmpl->Size : 0;
  }
}

// Goes through all the character's weapons without stopping at the first match, since nothing here
// keeps two of them from holding the same magazine.
void CWeaponModuleObject::UnloadFromWeaponsOf(CBaseObject* character) {
  if (!character) return;
  for (CBaseObject* child = character->objfirst; child; child = child->next) {
    if (!(child->GetType() & TYPE_WEAPON)) continue;
    auto* weapon = static_cast<CWeaponObject*>(child);
    if (weapon->CurrentAmmo == this) weapon->Unload();
  }
}

void CWeaponModuleObject::OnCarriedChanged(CBaseCharacterObject* character, bool silent) {
  CItemObject::OnCarriedChanged(character, silent);
  // Once the magazine is not carried, its own carrier cannot be asked for, so the character handed
  // in is searched.
  if (!IsCarried()) UnloadFromWeaponsOf(character);
}

void CWeaponModuleObject::OnDelete() {
  // Done before the base class handles the deletion, while the carrier can still be found, so that
  // no weapon of the carrier keeps a pointer to the magazine.
  if (!deleteNotified) UnloadFromWeaponsOf(GetCarrier());
  CItemObject::OnDelete();
}
