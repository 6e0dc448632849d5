/*
 * Gives cutscene actions their shared base behaviour: start and length handling, the chunk items
 * both loading and saving go through, and the volume envelope stretched over the length. The
 * length setters and Serialize refit the envelope after they change the length, so
 * EvaluateEnvelope can interpolate over the same span. Actions are created by type name through
 * one table, and each class's property builder is registered under its id. Conversion to game time
 * relies on the play start and final-step flag that CCutscene holds for the whole process, so it
 * is meaningful only once those are set for the current playback.
 */
#include "cutscene/CutsceneAction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneCharacterActions.h"
#include "cutscene/CutsceneEffectActions.h"
#include "cutscene/CutsceneMeshActions.h"
#include "cutscene/CutsceneMusicAction.h"
#include "cutscene/CutscenePictureActions.h"
#include "cutscene/CutsceneProperties.h"
#include "cutscene/CutsceneScriptActions.h"
#include "cutscene/CutsceneSoundAction.h"
#include "math/BoundingBox.h"
#include "properties/PropertyRegistry.h"

CCutsceneAction::CCutsceneAction() = default;

CCutsceneAction::~CCutsceneAction() = default;

CPropertyList* CCutsceneAction::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneAction);
}

// Corrects values after an edit. A kind without free length gets its last fitted length back: with
// 2.5 fitted and 4 typed in, the length returns to 2.5 and the envelope is fitted again. The small
// tolerance keeps rounding noise from counting as an edit.
void CCutsceneAction::UpdateProperties() {
  CItem::UpdateProperties();
  if (startTime_ < 0.0f) startTime_ = 0.0f;
  if (!HasFreeLength() && std::fabs(length_ - fittedLength_) > 0.000001f) {
    const float kept = fittedLength_ > 0.0f ? fittedLength_ : 0.0f;
    length_ = fittedLength_ = kept;
    FitEnvelopeToLength();
  }
  // Set even if no value was corrected, since an accepted edit also changes what the timeline must
  // show; the next step then runs as a first-frame step.
  CCutscene::RestartNeeded = 1;
}

void CCutsceneAction::GetBoundingBox(CBoundingBox& out) const {
  out = CBoundingBox();
}

// Compares the caption text, so two actions conflict when they are of the same kind, whatever
// their times or targets.
bool CCutsceneAction::ConflictsWith(const CCutsceneAction& other) const {
  return std::strcmp(GetTypeCaption(), other.GetTypeCaption()) == 0;
}

// The base has no target to look up, so it counts as resolved at once.
bool CCutsceneAction::ResolveTarget() {
  Resolved = 1;
  return true;
}

namespace {

// A time of the file within 0..kMaxSeconds: a negative one or one that is no number is 0, a longer one
// (infinity too) the most; a change is logged.
void KeepTimeInRange(float& seconds, const char* kind, const char* what) {
  float kept = seconds;
  if (!(kept >= 0.0f)) kept = 0.0f;  // NaN too
  if (kept > CCutscene::kMaxSeconds) kept = CCutscene::kMaxSeconds;
  // A NaN never equals the 0 that replaced it, so it passes this test and is logged and stored
  // like other corrections. For example -3 becomes 0 and 90000 becomes 86400.
  if (kept == seconds) return;
  if (gConsole) gConsole->print(2, "%s: %s %g is out of range, taken as %g", kind, what, seconds, kept);
  seconds = kept;
}

}  // namespace

const char* CCutsceneAction::Serialize(ChunkSaver& saver) {
  saver.SaveItem("StTm", startTime_);
  saver.SaveItem("LenG", length_);
  saver.SaveItem("TrNo", TrackNumber);
  saver.SaveItem("AcEn", Enabled);
  saver.SaveItem("AcEv", EventFlag);
  // The range check has to come before the length is copied to fittedLength_; otherwise a damaged
  // length would become the value UpdateProperties restores.
  if (saver.IsReading()) {
    KeepTimeInRange(startTime_, GetTypeCaption(), "start time");
    KeepTimeInRange(length_, GetTypeCaption(), "length");
  }
  if (!(length_ >= 0.0f)) length_ = 0.0f;  // NaN too
  fittedLength_ = length_;
  FitEnvelopeToLength();
  return nullptr;
}

// Reads one item of floats all or nothing: a single NaN or infinity leaves every value of the item
// as it was. The check covers reads of 1 to 16 values; saving and other counts go straight to the
// saver.
void SaveCutsceneNumbers(ChunkSaver& saver, const char* kind, const char* tag, float* values, int32_t count) {
  constexpr int32_t kMost = 16;
  if (!saver.IsReading() || count <= 0 || count > kMost) {
    saver.SaveItem(tag, values, count * static_cast<int32_t>(sizeof(float)));
    return;
  }
  float read[kMost];
  // The buffer starts with the current values, so whatever the read leaves untouched keeps its
  // value when the buffer is copied back.
  std::copy(values, values + count, read);
  saver.SaveItem(tag, read, count * static_cast<int32_t>(sizeof(float)));
  for (int32_t i = 0; i < count; ++i) {
    if (std::isfinite(read[i])) continue;
    if (gConsole)
      gConsole->print(2, "%s: item '%.4s' holds %g, which is no finite number; the value before is kept",
                      kind ? kind : "", tag, read[i]);
    return;
  }
  std::copy(read, read + count, values);
}

// Maps a factor to 0..63, cutting the fraction: 0.5 gives 31.5 and so 31, and 1 or more gives 63.
// Infinity gives 0, not 63. NaN has to be caught first because clamp would pass it on and its
// conversion to int is undefined.
int CutsceneChannelVolume(float factor) {
  if (!std::isfinite(factor)) return 0;
  return static_cast<int>(std::clamp(factor, 0.0f, 1.0f) * 63.0f);
}

// Ignored for kinds whose length is not free; those change through SetFixedLength. A negative
// length or NaN becomes 0.
void CCutsceneAction::SetLength(float seconds) {
  if (!HasFreeLength()) return;
  length_ = seconds > 0.0f ? seconds : 0.0f;
  FitEnvelopeToLength();
}

// Sets both lengths together, so UpdateProperties sees no difference and keeps this value.
void CCutsceneAction::SetFixedLength(float seconds) {
  length_ = fittedLength_ = seconds > 0.0f ? seconds : 0.0f;
  FitEnvelopeToLength();
}

void CCutsceneAction::FitEnvelope() {
  CVolumeEnvelope* envelope = GetVolumeEnvelope();
  if (!envelope || envelope->points.empty()) return;
  std::vector<CEnvelopePoint>& points = envelope->points;
  // Taken before the last point is overwritten, because the scale needs the old span. Points at 0,
  // 1 and 4 fitted to a length of 2 get the scale 0.5 and end at 0, 0.5 and 2. A length of 0 moves
  // them all to 0.
  const float last = points.back().time;
  points.front().time = 0.0f;
  points.back().time = length_;
  // An envelope whose last point stood at 0 has no scale: its inner points stay where they are.
  if (last == 0.0f) return;
  const float scale = length_ / last;
  for (size_t i = 1; i + 1 < points.size(); ++i) points[i].time *= scale;
}

void CCutsceneAction::SerializeEnvelopePoint(ChunkSaver& saver, CEnvelopePoint& point) {
  SaveCutsceneNumbers(saver, "Envelope", "EPtm", point.time);
  SaveCutsceneNumbers(saver, "Envelope", "EPfa", point.factor);
}

void CCutsceneAction::SerializeEnvelope(ChunkSaver& saver) {
  CVolumeEnvelope* envelope = GetVolumeEnvelope();
  if (!envelope) return;
  std::vector<CEnvelopePoint>& points = envelope->points;
  // "EP%02d" names distinct four-character groups for the first 100 points only: an envelope of more
  // is written with its first 100 (logged), and a stored count outside 0..100 is taken for none (the
  // envelope keeps its points; a damaged count cannot grow it without end).
  int32_t count = static_cast<int32_t>(points.size());
  if (saver.IsWriting() && count > kMaxEnvelopePoints) {
    if (gConsole)
      gConsole->print(1, "%s: a volume envelope of %d points is saved with its first %d", GetTypeCaption(),
                      count, kMaxEnvelopePoints);
    count = kMaxEnvelopePoints;
  }
  // Reading overwrites count, so the number of points held before is kept for a stored count that
  // is out of range.
  const int32_t held = count;
  saver.SaveItem("ENVs", count);
  if (count < 0 || count > kMaxEnvelopePoints) count = held;
  for (int32_t i = 0; i < count; ++i) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "EP%02d", i);
    saver.BeginChunk(tag);
    // Grows the envelope one point at a time, so the index below is valid and a new point has its
    // defaults before its values are read.
    if (saver.IsReading() && i >= static_cast<int32_t>(points.size())) points.push_back(CEnvelopePoint());
    SerializeEnvelopePoint(saver, points[static_cast<size_t>(i)]);
    saver.EndChunk(tag);
  }
}

// Gives the volume factor at a time counted from the action's start, linear between points.
// Without an envelope or points it is 1, which leaves the volume unchanged. The search expects
// points in ascending time; where several share a time, the last of them is the lower one.
float CCutsceneAction::EvaluateEnvelope(float seconds) {
  CVolumeEnvelope* envelope = GetVolumeEnvelope();
  if (!envelope || envelope->points.empty()) return 1.0f;
  const std::vector<CEnvelopePoint>& points = envelope->points;
  if (seconds < 0.0f) return points.front().factor;
  if (seconds >= length_) return points.back().factor;
  const CEnvelopePoint* lower = nullptr;
  const CEnvelopePoint* upper = nullptr;
  for (const CEnvelopePoint& point : points) {
    if (point.time <= seconds) {
      lower = &point;
    } else if (!upper) {
      upper = &point;
    }
    if (lower && upper) break;
  }
  // The time lies before the first point, so that point's factor holds.
  if (!lower) return upper ? upper->factor : points.front().factor;
  if (!upper || upper->time <= lower->time) return lower->factor;
  // With points (1, 0.2) and (3, 1.0), 1.5 seconds gives x = 0.25 and a factor of 0.15 + 0.25 =
  // 0.4.
  const float x = (seconds - lower->time) / (upper->time - lower->time);
  return (1.0f - x) * lower->factor + x * upper->factor;
}

// Converts cutscene time to game time. In the final step a time still ahead is moved to back
// seconds before now, so it already counts as past. With the play start at 100, now at 105, t = 8
// and back = 0.5, the result is 104.5 in the final step and 108 otherwise.
CGameTime CutsceneTimeToGameTime(float t, float back) {
  const CGameTime g = CCutscene::PlayStartTime + CGameTime::FromSeconds(static_cast<double>(t));
  const CGameTime now = GameFrame().CurrentFrameTime;
  if (CCutscene::FinalStep && g > now) return now - CGameTime::FromSeconds(static_cast<double>(back));
  return g;
}

namespace {

struct CFactoryRow {
  const char* name;
  CCutsceneAction* (*create)();
};

// One instance per kind, all with the same signature, so the table can hold plain function
// pointers.
template <typename T>
CCutsceneAction* Create() {
  return new T();
}

// The kinds in the factory's lookup order.
const CFactoryRow kFactory[] = {
    {"CameraCtrl", Create<CCutsceneActionCameraCtrl>},
    {"Animation", Create<CCutsceneActionAnimation>},
    {"Blend", Create<CCutsceneActionBlend>},
    {"ChangeWeapon", Create<CCutsceneActionChangeWeapon>},
    {"Efx3dvis", Create<CCutsceneActionEfx3dvis>},
    {"EfxQuake", Create<CCutsceneActionEfxQuake>},
    {"EyesLids", Create<CCutsceneActionEyesLids>},
    {"Lua script", Create<CCutsceneActionLuaScript>},
    {"Lua object script", Create<CCutsceneActionLuaObjectScript>},
    {"Mimicry", Create<CCutsceneActionMimicry>},
    {"Move", Create<CCutsceneActionMove>},
    {"Music", Create<CCutsceneActionMusic>},
    {"Screen fade", Create<CCutsceneActionScreenFade>},
    {"Sound", Create<CCutsceneActionSound>},
    {"Speech", Create<CCutsceneActionSpeech>},
    {"Teleport", Create<CCutsceneActionTeleport>},
};

}  // namespace

// This and the five name functions below repeat the spelling of their rows in kFactory. The table
// has its own literals, so both must change together or a lookup by these names returns null.
const char* CameraCtrlTypeName() {
  return "CameraCtrl";
}

const char* ScreenFadeTypeName() {
  return "Screen fade";
}

const char* MusicTypeName() {
  return "Music";
}

const char* SoundTypeName() {
  return "Sound";
}

const char* LuaScriptTypeName() {
  return "Lua script";
}

const char* LuaObjectScriptTypeName() {
  return "Lua object script";
}

// The match is exact, including case and spaces. A null or unknown name gives null, which the
// caller must handle; otherwise the caller owns the new action until it hands it on, for example
// to CCutscene::AddAction.
CCutsceneAction* CreateCutsceneAction(const char* typeName) {
  if (!typeName) return nullptr;
  for (const CFactoryRow& row : kFactory) {
    if (std::strcmp(row.name, typeName) == 0) return row.create();
  }
  return nullptr;
}

void CCutsceneAction::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_FLOAT(b, "StartTime", CCutsceneAction, startTime_);
  CUTSCENE_FLOAT(b, "Length", CCutsceneAction, length_);
}

namespace {

// For classes that add no properties of their own but still have a list id.
void BuildEmptyList(CPropertyList&) {}

}  // namespace

// Ties each list id to the builder of its class. A new kind needs a registration here as well as a
// row in kFactory.
void RegisterCutscenePropertyLists() {
  RegisterPropertyListBuilder(PL_CCutsceneAction, CCutsceneAction::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionCameraCtrl, CCutsceneActionCameraCtrl::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionEfx3dvis, CCutsceneActionEfx3dvis::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionEfxQuake, CCutsceneActionEfxQuake::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CutsceneActionBaseA, BuildEmptyList);
  RegisterPropertyListBuilder(PL_CCutsceneMeshAction, BuildEmptyList);
  RegisterPropertyListBuilder(PL_CutsceneActionBaseB, BuildEmptyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionSpeech, CCutsceneActionSpeech::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionScreenFade, CCutsceneActionScreenFade::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionAnimation, CCutsceneActionAnimation::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionTeleport, CCutsceneActionTeleport::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionMove, CCutsceneActionMove::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionSound, CCutsceneActionSound::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionLuaScript, CCutsceneActionLuaScript::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionLuaObjectScript,
                              CCutsceneActionLuaObjectScript::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionMusic, CCutsceneActionMusic::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionBlend, CCutsceneActionBlend::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CutsceneActionBaseC, BuildEmptyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionMimicry, CCutsceneActionMimicry::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionEyesLids, CCutsceneActionEyesLids::BuildPropertyList);
  RegisterPropertyListBuilder(PL_CCutsceneActionChangeWeapon, CCutsceneActionChangeWeapon::BuildPropertyList);
}
