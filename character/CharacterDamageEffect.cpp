// The damage sub-object of a character: its starts and stops, the frame update, the restart after a
// load and its savegame chunks.

#include "character/CharacterDamageEffect.h"

#include <cmath>
#include <cstring>

#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ChunkTransfer.h"
#include "core/data/CategoryLists.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "core/storage/ChunkSaver.h"
#include "effects/SfxElement.h"
#include "math/BoundingBox.h"
#include "scene/ObjectTypes.h"
#include "script/LuaSystem.h"

using character_chunks::CBlockCursor;
using character_chunks::TransferExact;

void CCharacterDamageEffect::SetOwner(CBaseCharacterObject* owner) {
  owner_ = owner;
  // The elements follow the new body from now on, and no field keeps the old one.
  if (owner) PlaceOn(owner);
}

const char* CCharacterDamageEffect::GetSectionName() const {
  // Both fallbacks give an empty string, so callers never receive null, even before the category
  // lists exist.
  if (!gCategoryLists) return "";
  const char* name = gCategoryLists->GetList(CATEGORY_DAMAGE_EFFECT_TYPES).GetValue(kindIndex);
  return name ? name : "";
}

void CCharacterDamageEffect::PlaceOn(CBaseCharacterObject* character) {
  CBoundingBox box;
  character->GetMyBoundingBox(box);
  CVector3 centre = box.GetCenter();
  // The box of a TYPE_SCENE object is used as it stands; for any other type the centre is first
  // taken through renderMatrix, since both points must be world positions.
  if (!(character->GetType() & TYPE_SCENE)) centre = character->renderMatrix.MultFrom3To3(centre);
  sourceObject = character;
  targetObject = character;
  targetPoint = centre;
  startPoint = centre;
}

// Placement comes first, so that sections started below already find their source, target and
// points set. A null character or a non-finite duration returns before any field changes.
void CCharacterDamageEffect::StartDamage(CBaseCharacterObject* character, int32_t startValue, float seconds) {
  if (!character) return;
  if (!std::isfinite(seconds)) {
    if (gConsole)
      gConsole->print(1, "Character %s: damage effect refused, its duration is no number", character->Name);
    return;
  }
  PlaceOn(character);
  value = startValue;
  const CGameTime now = Now();
  // A running damage skips this block: its elements and startTime stay, while value, the end time
  // and the script call below still apply.
  if (!active) {
    const char* section = GetSectionName();
    const CBaseCharacterTemplate* tmpl = character->GetCharacterTemplate();
    const char* own = tmpl ? tmpl->Damage_effects.Get() : nullptr;
    // The Globals' sections are started only when the call for the template's own returns nonzero.
    if (StartEffectDescription(SECTION_DAMAGE, own, 0, 0.0f, 0.0f, nullptr, -1, section, &now) && gGlobalFeel)
      StartEffectDescription(SECTION_DAMAGE, gGlobalFeel->Damage_effects.Get(), 0, 0.0f, 0.0f, nullptr, -1,
                             section, &now);
    startTime = now;
  }
  active = 1;
  // The end counts from now, not from the old end: 5 seconds started at 10 and again at 12 end at
  // 17, not 20. A shorter restart therefore also brings the end forward.
  endTime = now + CGameTime(SecondsToTicks(seconds));
  if (!elements.IsEmpty()) {
    hasElements = 1;
    // With zero or negative seconds the elements keep the end times they already have.
    if (seconds > 0.0f) {
      const double end = endTime.Seconds();
      for (int32_t i = 0; i < elements.Count(); ++i) elements[i]->SetEndTime(end);
    }
  }
  gLua.CallObjectMethodNumber(character, "OnDamageStart", static_cast<float>(kindIndex));
}

// The elements are left alone here and go on being updated through UpdateDamage. A null character
// still ends the damage, but no script method is called.
void CCharacterDamageEffect::StopDamage(CBaseCharacterObject* character) {
  endTime = Now();
  active = 0;
  if (character) gLua.CallObjectMethodNumber(character, "OnDamageStop", static_cast<float>(kindIndex));
}

int32_t CCharacterDamageEffect::UpdateDamage(CBaseCharacterObject* character) {
  if (character) PlaceOn(character);
  Update();
  // Checked after Update, so the flag drops in the same frame in which the last element goes.
  if (elements.IsEmpty()) hasElements = 0;
  return elements.Count();
}

void CCharacterDamageEffect::RestartDamage(CGameTime time) {
  if (!active) return;
  // Cleared so that StartDamage takes its inactive branch and starts the sections anew; otherwise
  // it would only move the end time.
  active = 0;
  constexpr double kLongest = 2147483648.0;  // 2^31 seconds
  // An end at 50 with a time of 42 leaves 8 seconds, which StartDamage then counts from the
  // current time.
  double remaining = (endTime - time).Seconds();
  // So distant an end gets the full span again, without the time already played being taken off.
  if (endTime.Seconds() >= kLongest) remaining = kLongest;
  StartDamage(owner_, value, static_cast<float>(remaining));
}

// No script method is called, and the start and end times keep their values.
void CCharacterDamageEffect::Reset() {
  hasElements = 0;
  active = 0;
  while (!elements.IsEmpty()) elements[0]->Remove(this);
}

void CCharacterDamageEffect::Serialize(int32_t mode) {
  ChunkSaver& saver = gChunkSaver;
  const bool writing = mode == 0;
  const char* owner = owner_ ? owner_->Name : "";
  // Zeroed first because no field covers bytes 14 to 19, which are thus written as zeros.
  uint8_t block[kSavedBlockSize] = {};
  CBlockCursor cursor(block, true);
  if (writing) {
    cursor.At(0, reserved);
    cursor.At(4, kindIndex);
    cursor.At(8, value);
    cursor.At(12, hasElements);
    cursor.At(13, active);
    cursor.At(20, startTime);
    cursor.At(28, endTime);
  }
  if (TransferExact(saver, "da_1", block, kSavedBlockSize, owner)) {
    CBlockCursor in(block, false);
    // Read into a local so that a bad index never reaches kindIndex. With 4 names, 0 to 3 pass and
    // -1 or 4 becomes 0; with no list or an empty one, only 0 passes.
    int32_t kind = 0;
    in.At(4, kind);
    // Only the names of the list select sections; another index would start none.
    const int32_t kinds =
        gCategoryLists ? gCategoryLists->GetList(CATEGORY_DAMAGE_EFFECT_TYPES).GetCount() : 1;
    if (kind < 0 || kind >= (kinds > 0 ? kinds : 1)) {
      if (gConsole)
        gConsole->print(1, "Character %s: saved damage kind %d is none of the list; 0 taken", owner, kind);
      kind = 0;
    }
    in.At(0, reserved);
    kindIndex = kind;
    in.At(8, value);
    in.At(12, hasElements);
    in.At(13, active);
    in.At(20, startTime);
    in.At(28, endTime);
    // Any nonzero saved byte becomes 1, keeping both flags at 0 or 1.
    hasElements = hasElements ? 1 : 0;
    active = active ? 1 : 0;
  }
  saver.SaveObjectRef("trgC", targetObject);
  saver.SaveObjectRef("srcC", sourceObject);
  TransferExact(saver, "trgP", &targetPoint, 12, owner);
  TransferExact(saver, "srcP", &startPoint, 12, owner);
}
