/*
 * Runs attack effects and special effects from start to deletion. The free functions near the end
 * walk the two lists held by gObjectManager and call into each effect, which passes time, events
 * and object deletions on to its elements. StartEffectDescription starts the elements; after that
 * their state field matters here, since Render draws state 2 and Update removes state 3. Attack
 * effects advance by their phase field, special effects by started and running. Objects are held
 * as plain pointers, so DropAssociationsWithObject must run before an object's memory goes.
 */
#include "effects/CombatEffect.h"

#include <cstdio>
#include <cstring>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GlobalFeel.h"
#include "effects/EffectsCharacterHooks.h"
#include "effects/SfxCommonElement.h"
#include "effects/SfxElement.h"
#include "render/batcher/MeshDataPool.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/BaseTemplate.h"
#include "script/LuaSystem.h"

// The flag and links live in the effect itself, so it can hold only one place on this list at a
// time.
uint8_t& CCombatEffectsListLinks::Flag(CCombatEffect* e) {
  return e->IsOnCombatEffectsList;
}
CCombatEffect*& CCombatEffectsListLinks::Prev(CCombatEffect* e) {
  return e->CombatEffects_prev;
}
CCombatEffect*& CCombatEffectsListLinks::Next(CCombatEffect* e) {
  return e->CombatEffects_next;
}
int32_t CCombatEffectsListLinks::Id(const CCombatEffect* e) {
  return e->GetId();
}
// These are separate fields from the combat list's, although CCombatEffect declares both sets, so
// the links of one list never overwrite those of the other.
uint8_t& CSpecialEffectsListLinks::Flag(CSpecialEffect* e) {
  return e->IsOnSpecialEffectsList;
}
CSpecialEffect*& CSpecialEffectsListLinks::Prev(CSpecialEffect* e) {
  return e->SpecialEffects_prev;
}
CSpecialEffect*& CSpecialEffectsListLinks::Next(CSpecialEffect* e) {
  return e->SpecialEffects_next;
}
int32_t CSpecialEffectsListLinks::Id(const CSpecialEffect* e) {
  return e->GetId();
}

namespace {

// Combat and special effects draw from this one counter, because the base constructor takes the
// number. The plain increment relies on effects being made on a single thread.
int32_t gNextEffectId = 1;

const char* ObjectName(const CBaseObject* object) {
  return object ? object->Name : "";
}

// False for a null template or when no hooks are installed, and out is then untouched. StartChain
// relies on this, as it may pass the weapon's values on even when there is no weapon.
bool WeaponValues(const CBaseTemplate* tmpl, CWeaponEffectValues& out) {
  CEffectsCharacterHooks* hooks = GetEffectsCharacterHooks();
  return tmpl && hooks && hooks->GetWeaponEffectValues(tmpl, out);
}

// The centre of the object's box in world space (the scene root's box is already there).
CVector3 BoxCentre(const CBaseObject* object) {
  CBoundingBox local;
  object->GetMyBoundingBox(local);
  const CVector3 centre = local.GetCenter();
  if (object->GetType() & TYPE_SCENE) return centre;
  return object->renderMatrix.MultFrom3To3(centre);
}

}  // namespace

// Codes outside 0 to 6 give "None" instead of reading past the table. The order of the names must
// follow ECombatResult.
const char* GetCombatResultName(int32_t result) {
  static constexpr const char* kNames[] = {"None",        "Out of Range",     "Invalid Angle", "No Target",
                                           "Roll Missed", "No Line Of Sight", "HIT!"};
  return result >= 0 && result <= RESULT_HIT ? kNames[result] : "None";
}

// The time comes from the frame and not from a clock, so effects handled in the same frame agree
// on the moment.
CGameTime CCombatEffect::Now() {
  return GameFrame().CurrentFrameTime;
}

CCombatEffect::CCombatEffect() : id_(gNextEffectId++) {}

// The order matters: the character hooks forget the effect while the source is still known, and
// the elements go while the effect is still whole. The loop takes index 0 again and again, so it
// ends only because Remove takes the element out of the array.
CCombatEffect::~CCombatEffect() {
  if (sourceObject) {
    if (CEffectsCharacterHooks* hooks = GetEffectsCharacterHooks())
      hooks->ForgetCombatEffect(sourceObject, this);
  }
  while (!elements.IsEmpty()) elements[0]->Remove(this);
  if (gObjectManager) gObjectManager->RemoveFromCombatEffectsList(this);
  if (gGameDebugFeel && gGameDebugFeel->Report_attack_results && sourceObject && gConsole)
    gConsole->print("%f: %s result = %s", Now().Seconds(), sourceObject->Name, GetCombatResultName(result));
  // -1 means that no script reference is held. A held one must be given back here, or the script
  // side would keep the damage value referenced.
  if (damageReference != -1) {
    gLua.Unref(damageReference);
    damageReference = -1;
  }
}

bool CCombatEffect::IsAssociatedWith(const CBaseObject* object) const {
  // The hit record's object too: no instance keeps an object that is gone.
  return object && (object == sourceObject || object == targetObject || object == hitObject ||
                    object == weapon || object == hit.object);
}

void CCombatEffect::DropAssociations(CBaseObject* object) {
  if (!IsAssociatedWith(object)) return;
  // The elements are told first, while the fields below still name the object, so an element that
  // looks at its effect can still see what is going away.
  for (int32_t i = 0; i < elements.Count(); ++i) elements[i]->OnObjectDeleted(object);
  if (sourceObject == object) sourceObject = nullptr;
  if (targetObject == object) targetObject = nullptr;
  if (hitObject == object) hitObject = nullptr;
  if (hit.object == object) hit.object = nullptr;
  // The two templates go with the weapon. WeaponValues then gives false for both, so later chains
  // skip the ammunition and weapon steps.
  if (weapon == object) {
    weapon = nullptr;
    weaponTemplate = nullptr;
    ammunitionTemplate = nullptr;
  }
}

void CCombatEffect::Render(bool skip) {
  if (skip || (GameFrame().drawFilter & DISABLE_EFFECTS)) return;
  const bool boxes = gGameDebugFeel && gGameDebugFeel->Display_sfx_bounding_boxes;
  const bool report = gGameDebugFeel && gGameDebugFeel->Report_efx3d_rendering;
  for (int32_t i = 0; i < elements.Count(); ++i) {
    CSfxElement* element = elements[i];
    if (element->state != 2 || !element->IsDrawn()) continue;
    CBoundingBox box;
    element->GetBoundingBox(box);
    // The debug box is added before the view test, so boxes of elements outside the view are
    // submitted too.
    if (boxes && gMeshEffects.IsAllocated())
      gMeshEffects.AddWireBox(box, Vector(1.0f, 1.0f, 1.0f, 1.0f), Matrix::Identity(), 1.0f);
    const bool inView = box.IsInFrustum();
    if (report && gConsole)
      gConsole->print("%f: vis %s.%s.%d = %d", Now().Seconds(), ObjectName(sourceObject), name, i,
                      inView ? 1 : 0);
    if (inView) element->Render();
  }
}

void CCombatEffect::ReplaceObjectReference(CBaseObject* oldObject, CBaseObject* newObject) {
  if (sourceObject == oldObject) sourceObject = newObject;
  if (targetObject == oldObject) targetObject = newObject;
  if (hit.object == oldObject) hit.object = newObject;
  for (int32_t i = 0; i < elements.Count(); ++i) elements[i]->ReplaceObjectReference(oldObject, newObject);
}

void CCombatEffect::SendEvent(CPooledStringId event) {
  const CGameTime now = Now();
  for (int32_t i = 0; i < elements.Count(); ++i) elements[i]->OnEvent(now, event);
}

// Runs up to three starts in a fixed order: ammunition, weapon, Globals. Each returns false when a
// section it took was "no-commons", and that ends the chain. If the ammunition's description has
// such a section, for example, neither the weapon's nor the Globals' sections start.
void CCombatEffect::StartChain(int32_t code, bool withTrajectory, bool globalsWithoutWeapon,
                               int32_t materialIndex, CSfxCommonElement* common) {
  // Both sets of values are read before the first start, because a start can clear the templates.
  // The Globals' step can therefore still use the weapon's speed and trajectory.
  CWeaponEffectValues ammo;
  CWeaponEffectValues arms;
  const bool hasAmmo = WeaponValues(ammunitionTemplate, ammo);
  const bool hasWeapon = WeaponValues(weaponTemplate, arms);
  bool go = true;
  if (hasAmmo)
    go = StartEffectDescription(code, ammo.effectParams, withTrajectory ? ammo.trajectory : 0, ammo.speed,
                                ammo.parameterA, common, materialIndex, nullptr, nullptr);
  // A step may have lost the weapon (the ammunition's start destroyed the attacker).
  if (go && hasWeapon && weaponTemplate)
    go = StartEffectDescription(code, arms.effectParams, withTrajectory ? arms.trajectory : 0, arms.speed,
                                arms.parameterA, common, materialIndex, nullptr, nullptr);
  // The Globals' sections need weapon values unless the caller waives that, as SignalPhase does.
  // Without a weapon, arms holds its initial values here.
  if (go && (hasWeapon || globalsWithoutWeapon) && gGlobalFeel)
    StartEffectDescription(code, gGlobalFeel->Combat_effects.Get(), withTrajectory ? arms.trajectory : 0,
                           arms.speed, arms.parameterA, common, materialIndex, nullptr, nullptr);
}

// One phase passes per call, so the hit is resolved a frame after the start and the first elements
// get an Update in between. An effect that starts no elements goes through phase 0, then phase 1,
// and is deleted by the third call.
void CCombatEffect::Step() {
  switch (phase) {
    case 0:
      StartChain(SECTION_UNPREFIXED, true, false, material);
      phase = 1;
      DestroyAttackerIfFlagged();
      break;
    case 1: {
      ResolveHit();
      // The values are read after ResolveHit, since the handlers it calls can make this effect
      // drop its weapon and template.
      CWeaponEffectValues arms;
      const bool hasWeapon = WeaponValues(weaponTemplate, arms);
      // A weapon that may not shoot without a target, used with none, leaves the elements without
      // OnAttack and is not used up. Without weapon values the elements are always told.
      if (!(hasWeapon && arms.allowShootingWithoutTarget == 0 && !targetObject)) {
        const CGameTime now = Now();
        for (int32_t i = 0; i < elements.Count(); ++i) elements[i]->OnAttack(now);
        if (hasWeapon && arms.destroyAfterUse != 0 && weapon && gObjectManager)
          gObjectManager->DeleteObject(weapon);
      }
      phase = 2;
      DestroyAttackerIfFlagged();
      break;
    }
    default:
      // The instance is gone after this line, so nothing may touch a member afterwards, and a
      // caller walking the list must have taken the next link beforehand.
      if (elements.IsEmpty()) delete this;
      break;
  }
}

void CCombatEffect::Update() {
  const CGameTime now = Now();
  updateSeconds = static_cast<float>(now.Seconds());
  // The offset shifts only the time the elements see; updateSeconds keeps the unshifted time. With
  // now at 10 and an offset of 0.5, the elements are updated for 10.5.
  const CGameTime time = SecondsAfter(now, timeOffset);
  for (int32_t i = 0; i < elements.Count(); ++i) elements[i]->Update(this, time);
  DestroyAttackerIfFlagged();
  // Removal waits until every element has been updated, so the first loop never skips one. The
  // index stays put after a removal because the next element moves into the freed place.
  for (int32_t i = 0; i < elements.Count();) {
    if (elements[i]->state == 3) {
      elements[i]->Remove(this);
    } else {
      ++i;
    }
  }
}

// Elements are only marked here. They remain in the array until the next Update removes them, so
// this can be called while something else is going through the elements.
void CCombatEffect::StopAll() {
  const CGameTime now = Now();
  for (int32_t i = 0; i < elements.Count(); ++i) {
    elements[i]->Stop(now);
    elements[i]->state = 3;
  }
}

// The index is added to SECTION_PHASE0, so 2 gives code 7, the "P2" sections. Values outside 0 to
// 3 are ignored, as they would run into the codes of other sections.
void CCombatEffect::SignalPhase(int32_t index) {
  if (index < 0 || index > 3) return;
  const CGameTime now = Now();
  // The running elements hear the phase before the chain starts new ones, so elements started by
  // this signal do not receive it themselves.
  for (int32_t i = 0; i < elements.Count(); ++i) elements[i]->OnPhase(index, now);
  StartChain(SECTION_PHASE0 + index, false, true, 0);
}

// Setting phase 2 skips a hit that has not been resolved yet. Elements without the abort flag play
// on to their end, and Step deletes the effect after the last one.
void CCombatEffect::AbortWithAttack() {
  for (int32_t i = 0; i < elements.Count(); ++i) {
    if (elements[i]->abortWithAttack) elements[i]->state = 3;
  }
  phase = 2;
}

void CCombatEffect::DestroyAttackerIfFlagged() {
  const bool flagged = destroyAttacker != 0;
  // The flag is cleared before any early return, so one request is tried once and does not linger
  // for a later source.
  destroyAttacker = 0;
  if (!flagged || !sourceObject || !sourceObject->IsCharacter()) return;
  // A local copy is needed because the deletion can clear sourceObject. Carried items are spawned
  // first, while the attacker still exists to take them from.
  CBaseObject* attacker = sourceObject;
  if (CEffectsCharacterHooks* hooks = GetEffectsCharacterHooks()) hooks->SpawnCarriedItems(attacker);
  // The deletion makes every instance drop the attacker, this one included.
  if (gObjectManager) gObjectManager->DeleteObject(attacker);
  sourceObject = nullptr;
  weapon = nullptr;
}

// ---- special effects -------------------------------------------------------------------------------

CSpecialEffect::~CSpecialEffect() {
  if (gObjectManager) gObjectManager->RemoveFromSpecialEffectsList(this);
}

// The inherited DropAssociations asks this test first, so it also decides which deletions the
// elements of a special effect hear of.
bool CSpecialEffect::IsAssociatedWith(const CBaseObject* object) const {
  return object && (object == sourceObject || object == targetObject || object == hit.object);
}

void CSpecialEffect::StartSections(const char* text, const char* ownerDescription, const CGameTime& start,
                                   CSfxCommonElement* carrier) {
  if (!text) return;
  // With "#Glow(...)" the section name is "Glow", the characters between the first "#" and the
  // next "(". The description is read from the "#" on, so text before it is ignored, and without a
  // "(" nothing starts.
  if (const char* hash = std::strchr(text, '#')) {
    const char* open = std::strchr(hash + 1, '(');
    if (!open) return;
    const std::string sectionName(hash + 1, static_cast<size_t>(open - hash - 1));
    StartEffectDescription(SECTION_SPECIAL, hash, 0, 0.0f, 0.0f, carrier, -1, sectionName.c_str(), &start);
    return;
  }
  // The name field holds 63 characters; the whole text is still the section name.
  std::snprintf(name, sizeof name, "%s", text);
  // A null owner description counts as success, so an object without a template still gets the
  // Globals' sections.
  if (StartEffectDescription(SECTION_SPECIAL, ownerDescription, 0, 0.0f, 0.0f, carrier, -1, text, &start) &&
      gGlobalFeel)
    StartEffectDescription(SECTION_SPECIAL, gGlobalFeel->Special_effects.Get(), 0, 0.0f, 0.0f, carrier, -1,
                           text, &start);
}

// Can be called again on a running effect: owner, points, times and hit are refreshed, while
// started keeps the sections from starting twice. A null owner leaves the points as they were.
bool CSpecialEffect::StartOnObject(CBaseObject* owner, const char* text, double duration, float offset,
                                   const CHitRecord* hitRecord) {
  sourceObject = owner;
  targetObject = owner;
  if (owner) {
    targetPoint = BoxCentre(owner);
    startPoint = targetPoint;
  }
  const CGameTime now = Now();
  specialEndTime = SecondsAfter(now, duration);
  timeOffset = offset;
  // The record is copied before the sections start, so their elements can read it from the
  // beginning.
  if (hitRecord) hit = *hitRecord;
  if (!started) {
    // The elements without an anchor of their own sit on a carrier at the owner's box centre, which
    // follows the owner (UpdateSpecial).
    auto* carrier = new CSfxCommonElement();
    carrier->Start(SECTION_SPECIAL, now.Seconds(), kSfxUnlimitedSeconds);
    carrier->Setup(this, CSfxCommonElement::TRAJECTORY_STATIC, 0.0f, 0.0f, targetPoint, CVector3(0, 0, 0));
    const CBaseTemplate* tmpl = owner ? owner->GetTemplate() : nullptr;
    StartSections(text, tmpl ? tmpl->Special_effects.Get() : nullptr, now, carrier);
    specialStartTime = now;
    if (gObjectManager) gObjectManager->AddToSpecialEffectsList(this);
  }
  started = 1;
  // UpdateAllEffects updates only running effects, so one whose start yielded no elements costs no
  // update.
  if (!elements.IsEmpty()) running = 1;
  return true;
}

void CSpecialEffect::StartStandardEffect(CBaseObject* owner, int32_t index, double duration, float offset) {
  // The bounds must match kStandardEffectNames, which has four entries. Any other index is
  // silently ignored.
  if (index < 0 || index > 3) return;
  StartOnObject(owner, kStandardEffectNames[index], duration, offset, nullptr);
}

bool CSpecialEffect::Start(const char* text, double duration, double delay, const char* fallback, float x,
                           float y, float z) {
  sourceObject = nullptr;
  targetObject = nullptr;
  startPoint = CVector3(x, y, z);
  targetPoint = startPoint;
  const CGameTime start = SecondsAfter(Now(), delay);
  // The end is counted from the delayed start: a delay of 2 and a duration of 5 put it 7 seconds
  // from now.
  specialEndTime = SecondsAfter(start, duration);
  timeOffset = 0.0f;
  if (!started) {
    // Without an owner the elements have nothing to sit on: a static carrier at the point holds them for
    // the effect's whole run (it ends with its last element), so every element plays where the effect
    // was started.
    auto* carrier = new CSfxCommonElement();
    carrier->Start(SECTION_SPECIAL, start.Seconds(), kSfxUnlimitedSeconds);
    carrier->Setup(this, CSfxCommonElement::TRAJECTORY_STATIC, 0.0f, 0.0f, targetPoint, CVector3(0, 0, 0));
    StartSections(text, fallback, start, carrier);
    specialStartTime = start;
    if (gObjectManager) gObjectManager->AddToSpecialEffectsList(this);
  }
  started = 1;
  if (!elements.IsEmpty()) running = 1;
  return true;
}

// The elements may take their time to end, so running stays set and updates go on until the array
// is empty. Clearing started already lets a new start add elements.
void CSpecialEffect::StopElements() {
  started = 0;
  const CGameTime now = Now();
  for (int32_t i = 0; i < elements.Count(); ++i) elements[i]->Stop(now);
}

// Unlike StopElements, this drops the elements at once, without calling Stop on them.
void CSpecialEffect::RemoveAllElements() {
  started = 0;
  running = 0;
  while (!elements.IsEmpty()) elements[0]->Remove(this);
}

void CSpecialEffect::UpdateSpecial() {
  // The points and carriers move before Update, so carried elements see this frame's position and
  // do not trail the owner by a frame. Without an owner the points stay where Start put them.
  if (sourceObject) {
    targetPoint = BoxCentre(sourceObject);
    startPoint = targetPoint;
    // The owner's carrier goes with the centre, and the elements it carries with it.
    for (CSfxElement* element : elements) {
      if (element->IsCarrier()) static_cast<CSfxCommonElement*>(element)->MoveTo(targetPoint);
    }
  }
  Update();
  // The effect is not deleted here. With both flags down it idles on its list and can be started
  // again.
  if (elements.IsEmpty()) {
    started = 0;
    running = 0;
  }
}

// ---- the manager's lists ---------------------------------------------------------------------------

void SendEventToSpecialEffectsOfOwner(CBaseObject* object, CPooledStringId event) {
  if (!gObjectManager || !object) return;
  for (CSpecialEffect* e = gObjectManager->GetSpecialEffectsList().GetFirst(); e;) {
    CSpecialEffect* next = e->SpecialEffects_next;
    if (e->sourceObject == object) e->SendEvent(event);
    e = next;
  }
}

void UpdateAllEffects() {
  CObjectManager* manager = gObjectManager;
  if (!manager) return;
  // The next link is taken first because Step may delete the effect.
  for (CCombatEffect* e = manager->GetCombatEffectsList().GetFirst(); e;) {
    CCombatEffect* next = e->CombatEffects_next;
    e->Step();
    e = next;
  }
  for (CSpecialEffect* e = manager->GetSpecialEffectsList().GetFirst(); e;) {
    CSpecialEffect* next = e->SpecialEffects_next;
    e->FrameHook();
    e = next;
  }
  // Update removes elements but leaves deleting the effect to Step, so the link can be read
  // afterwards. An effect whose last element ends here is deleted by Step in the next frame.
  for (CCombatEffect* e = manager->GetCombatEffectsList().GetFirst(); e; e = e->CombatEffects_next)
    e->Update();
  for (CSpecialEffect* e = manager->GetSpecialEffectsList().GetFirst(); e; e = e->SpecialEffects_next) {
    if (e->running) e->UpdateSpecial();
  }
}

void RenderCombatEffects() {
  if (!gObjectManager) return;
  for (CCombatEffect* e = gObjectManager->GetCombatEffectsList().GetFirst(); e; e = e->CombatEffects_next)
    e->Render(false);
}

void RenderSpecialEffects() {
  if (!gObjectManager) return;
  for (CSpecialEffect* e = gObjectManager->GetSpecialEffectsList().GetFirst(); e; e = e->SpecialEffects_next)
    e->Render(false);
}

// The object must still be readable, as its name is logged. The lists stay unchanged: effects lose
// the pointer but run on.
void DropAssociationsWithObject(CBaseObject* object) {
  CObjectManager* manager = gObjectManager;
  if (!manager || !object) return;
  for (CCombatEffect* e = manager->GetCombatEffectsList().GetFirst(); e; e = e->CombatEffects_next) {
    if (!e->IsAssociatedWith(object)) continue;
    if (gConsole) gConsole->print("CCombatEffect - Dropping associations with: %s\n", object->Name);
    e->DropAssociations(object);
  }
  for (CSpecialEffect* e = manager->GetSpecialEffectsList().GetFirst(); e; e = e->SpecialEffects_next) {
    if (!e->IsAssociatedWith(object)) continue;
    if (gConsole) gConsole->print("CSpecialEffect - Dropping associations with: %s\n", object->Name);
    e->DropAssociations(object);
  }
}

// Matches the source only; effects that merely target the object continue. The effects stay on
// their lists, and their elements are removed by the next Update.
void StopEffectsOfOwner(CBaseObject* object) {
  CObjectManager* manager = gObjectManager;
  if (!manager || !object) return;
  for (CSpecialEffect* e = manager->GetSpecialEffectsList().GetFirst(); e; e = e->SpecialEffects_next) {
    if (e->sourceObject == object) e->StopAll();
  }
  for (CCombatEffect* e = manager->GetCombatEffectsList().GetFirst(); e; e = e->CombatEffects_next) {
    if (e->sourceObject == object) e->StopAll();
  }
}

// Takes the head each time, so no link of a deleted effect is read. The explicit removal uses the
// manager passed in, whereas the destructors go through gObjectManager.
void DeleteAllEffects(CObjectManager& manager) {
  while (CCombatEffect* e = manager.GetCombatEffectsList().GetFirst()) {
    manager.RemoveFromCombatEffectsList(e);
    delete e;
  }
  while (CSpecialEffect* e = manager.GetSpecialEffectsList().GetFirst()) {
    manager.RemoveFromSpecialEffectsList(e);
    delete e;
  }
}
