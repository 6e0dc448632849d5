/*
 * Plays one sample through the sound engine while the timeline is inside the action, on a stub
 * that lives as long as the action. Measuring comes first: the sample's length decides whether the
 * target resolves and how long a non-looping action lasts. Begin then starts the wave and stores
 * the play id, Update turns envelope points into volume fades on the stub, and Finish stops it. A
 * negative playId_ means nothing is playing, and Update, Finish and ResetTarget test it before
 * they touch the engine.
 */
#include "cutscene/CutsceneSoundAction.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/storage/ChunkSaver.h"
#include "core/storage/FileSystem.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneProperties.h"
#include "math/BoundingBox.h"
#include "properties/PropertyRegistry.h"
#include "properties/ValueLists.h"
#include "sound/OggDecoder.h"
#include "sound/SoundEngine.h"
#include "sound/SoundStub.h"

namespace {

constexpr int kRememberedName = 59;
constexpr float kBoxReach = 5.0f;

}  // namespace

CCutsceneActionSound::CCutsceneActionSound() {
  envelope_.points = {{0.0f, 1.0f, 0}, {length_, 1.0f, 0}};
  stub_ = new CSoundStub(nullptr);
  gSoundEngine.AddSoundStub(stub_);
}

CCutsceneActionSound::~CCutsceneActionSound() {
  gSoundEngine.DeleteSoundStub(stub_);
  // waveIndex_ stays -1 until a measurement sets it, so an action that never measured a wave has
  // none to mark.
  if (waveIndex_ >= 0) gSoundEngine.MarkWaveForRelease(waveIndex_);
}

CPropertyList* CCutsceneActionSound::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionSound);
}

bool CCutsceneActionSound::IsOggSoundFile(const char* name) {
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  return dot && strcasecmp(dot + 1, ".ogg") == 0;
}

void CCutsceneActionSound::MeasureSample() {
  if (soundFile_.empty()) {
    sampleLength_ = 0.0f;
    return;
  }
  if (IsOggSoundFile(soundFile_.c_str())) {
    sampleLength_ = GetOggSoundLength(soundFile_.c_str());
  } else {
    sampleLength_ = gSoundEngine._PreloadFreeWave(soundFile_.c_str(), Mode != MODE_2D, &waveIndex_);
    // A wave the engine could not load keeps a stand-in length: it has no sample.
    CWaveRecord record;
    if (!gSoundEngine.GetWaveRecord(waveIndex_, record) ||
        (record.state != CWaveRecord::LOADED && record.state != CWaveRecord::MARKED))
      sampleLength_ = 0.0f;
  }
  if (Loop == 0) {
    length_ = std::max(sampleLength_, 0.0f);
    FitEnvelopeToLength();
  }
}

void CCutsceneActionSound::UpdateProperties() {
  // Only the first 59 characters are remembered and compared, so a name is measured again when
  // that part differs from the last one. OnLoaded measures without filling lastMeasured_, so the
  // first update after a load measures once more.
  if (!soundFile_.empty() && soundFile_.compare(0, kRememberedName, lastMeasured_) != 0) {
    lastMeasured_ = soundFile_.substr(0, kRememberedName);
    MeasureSample();
  }
  // A looping action keeps a length of its own and takes the sample's only while it has 0. The
  // tolerance avoids refitting the envelope when the lengths already agree.
  if ((Loop == 0 || length_ == 0.0f) && sampleLength_ > 0.0f && std::fabs(length_ - sampleLength_) > 1e-6f) {
    length_ = std::max(sampleLength_, 0.0f);
    FitEnvelopeToLength();
  }
  Volume = std::clamp(Volume, 0.0f, 1.0f);
  CCutsceneAction::UpdateProperties();
}

void CCutsceneActionSound::GetBoundingBox(CBoundingBox& out) const {
  out = CBoundingBox();
  if (Mode == MODE_2D) return;
  out.Expand(CVector3(Position.x - kBoxReach, Position.y - kBoxReach, Position.z - kBoxReach));
  out.Expand(CVector3(Position.x + kBoxReach, Position.y + kBoxReach, Position.z + kBoxReach));
}

const char* CCutsceneActionSound::GetDescription() const {
  // The text is cut to 127 characters, and the next call on the same action overwrites the buffer
  // it returns.
  std::snprintf(description_, sizeof description_, "Sound [%s] %s",
                soundFile_.empty() ? "?" : soundFile_.c_str(), Mode == MODE_2D ? "2D" : "3D");
  return description_;
}

bool CCutsceneActionSound::ResolveTarget() {
  Resolved = sampleLength_ > 0.0f ? 1 : 0;
  return Resolved != 0;
}

void CCutsceneActionSound::Begin(bool alreadyOver) {
  // Cleared before the early returns, so an action that does not start leaves Update and Finish
  // with nothing to do.
  playId_ = -1;
  envelopeIndex_ = 0;
  const CCutscene* cutscene = CCutscene::CurrentCutscene;
  if (alreadyOver || soundFile_.empty() || !cutscene || !cutscene->Active) return;
  if (Mode != MODE_2D) {
    stub_->SetPosition(Position.x, Position.y, Position.z);
    stub_->SetSoundRange(WorkingRange, SmallWorkingRange);
  }
  const float first = envelope_.points.empty() ? 1.0f : envelope_.points.front().factor;
  playId_ =
      gSoundEngine.PlayWave(stub_, soundFile_.c_str(), Loop != 0, Mode == MODE_2D, first * Volume, 0.0f);
  envelopeIndex_ = 0;
}

void CCutsceneActionSound::Update(float t) {
  if (playId_ < 0) return;
  const CCutscene* cutscene = CCutscene::CurrentCutscene;
  const float skip = cutscene ? cutscene->GetSkipFactor() : 0.0f;
  if (skip > 0.0f && envelopeIndex_ >= 0) {
    // The fade lasts for what is left of the skip or of the action, whichever ends first. With
    // skip 0.25 and SkipDuration 2 the skip has 1.5 seconds left; an action that ends in 0.4
    // seconds fades in 0.4.
    const float fade = std::min((1.0f - skip) * cutscene->SkipDuration, startTime_ + length_ - t);
    gSoundEngine.FadeWaves(stub_, 0.0f, std::max(fade, 0.0f), -1);
    envelopeIndex_ = -1;  // no later update changes the volume again
    return;
  }
  if (envelopeIndex_ < 0) return;
  const std::vector<CEnvelopePoint>& points = envelope_.points;
  const float local = t - startTime_;
  // envelopeIndex_ is the point the volume is ramping towards, and i becomes the first point later
  // than now. With points at 0, 1, 2 and 5, local 0.5 starts a ramp to point 1 over 0.5 seconds,
  // and nothing more is sent until local passes 1. If the next update comes at 2.5, i is 3 and
  // point 2 was passed over, so the volume is set first and then ramps for 2.5 seconds.
  size_t i = static_cast<size_t>(envelopeIndex_) + 1;
  while (i < points.size() && !(points[i].time > local)) ++i;
  if (i >= points.size() || static_cast<size_t>(envelopeIndex_) >= points.size() ||
      !(local > points[static_cast<size_t>(envelopeIndex_)].time))
    return;
  // Points passed over in one step: the volume jumps to the envelope's value, then ramps on.
  if (static_cast<int32_t>(i) - 1 > envelopeIndex_)
    gSoundEngine.FadeWaves(stub_, EvaluateEnvelope(local) * Volume, 0.0f, -1);
  envelopeIndex_ = static_cast<int32_t>(i);
  gSoundEngine.FadeWaves(stub_, points[i].factor * Volume, points[i].time - local, -1);
}

void CCutsceneActionSound::Finish() {
  if (playId_ < 0) return;
  gSoundEngine.StopWaves(stub_, -1);
  playId_ = -1;
}

void CCutsceneActionSound::ResetTarget() {
  if (playId_ >= 0) Finish();
}

const char* CCutsceneActionSound::Serialize(ChunkSaver& saver) {
  CCutsceneAction::Serialize(saver);
  saver.SaveString("SouF", soundFile_);
  saver.SaveItem("SouM", Mode);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "SouP", Position);
  saver.SaveItem("SouL", Loop);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "SouR", WorkingRange);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "Sour", SmallWorkingRange);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "SouV", Volume);
  SerializeEnvelope(saver);
  return nullptr;
}

void CCutsceneActionSound::RegisterUsedFiles() {
  if (soundFile_.empty() || !gFileSystem) return;
  gFileSystem->CollectFile(soundFile_.c_str(), true, ".wav", "sounds");
  gFileSystem->CollectFile(soundFile_.c_str(), true, ".ogg", "sounds");
}

void CCutsceneActionSound::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_TEXT(b, "sound_file", CCutsceneActionSound, soundFile_);
  CUTSCENE_ENUM(b, "Sound_Mode", CCutsceneActionSound, Mode, gSoundModeValues);
  CUTSCENE_BOOL(b, "Loop", CCutsceneActionSound, Loop);
  CUTSCENE_FLOAT(b, "Volume", CCutsceneActionSound, Volume);
  CUTSCENE_FLOAT(b, "WorkingRange", CCutsceneActionSound, WorkingRange);
  CUTSCENE_FLOAT(b, "SmallWorkingRange", CCutsceneActionSound, SmallWorkingRange);
}
