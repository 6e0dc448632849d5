/*
 * Drives one piece of music through a small state machine that Begin, Update, Finish and
 * ResetTarget share in state_. Begin requests the music and leaves WAITING; Update moves to
 * PLAYING once the engine reports sound or the wait runs out, and to FADING when the cutscene is
 * being skipped. While state_ is IDLE, Update and Finish touch neither the clock nor the music
 * channel, so an action whose Begin declined to play stays silent throughout. UpdateProperties
 * ties the action's length to the measured music, and the envelope is refitted whenever that
 * length changes.
 */
#include "cutscene/CutsceneMusicAction.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/FileSystem.h"
#include "core/time/GlobalTimer.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneProperties.h"
#include "platform/system/PerformanceCounter.h"
#include "properties/PropertyRegistry.h"
#include "script/LuaSystem.h"
#include "sound/OggDecoder.h"
#include "sound/SoundEngine.h"

namespace {

// Both the stored name and the comparison are cut to this many characters, so a longer name still
// matches itself and is not measured again on each update.
constexpr int kRememberedName = 59;

int32_t SyncReports() {
  return gGameDebugFeel ? gGameDebugFeel->Report_Cutscene_music_synch : 0;
}

// The synchronisation's lines, with Report_Cutscene_music_synch; their arguments are only made while
// it is on.
#define Report(type, ...)                                                               \
  do {                                                                                  \
    if (const int32_t reporting = SyncReports()) ReportCutsceneLine(reporting, type, __VA_ARGS__); \
  } while (0)

// Both operands become double before dividing; integer division would drop the fraction, so 15
// ticks at 10 per second would give 1 instead of 1.5.
double CounterSeconds(int64_t ticks) {
  return static_cast<double>(ticks) / static_cast<double>(platform::QueryPerformanceFrequency());
}

// Seconds the music has played by the sound engine's start mark.
double MusicTime() {
  return gSoundEngine.GetMusicSeconds();
}

bool EndsWithOgg(const std::string& name) {
  return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".ogg") == 0;
}

int Volume(float factor) {
  return CutsceneChannelVolume(factor);
}

}  // namespace

// Starts with a flat envelope at full volume across the default length.
CCutsceneActionMusic::CCutsceneActionMusic() {
  envelope_.points = {{0.0f, 1.0f, 0}, {length_, 1.0f, 0}};
}

CPropertyList* CCutsceneActionMusic::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionMusic);
}

std::string CCutsceneActionMusic::PlayName() const {
  return EndsWithOgg(musicFile_) ? musicFile_.substr(0, musicFile_.size() - 4) : musicFile_;
}

void CCutsceneActionMusic::UpdateProperties() {
  if (musicFile_.empty()) {
    musicLength_ = 0.0f;
  } else if (musicFile_.compare(0, kRememberedName, lastMeasured_) != 0) {
    lastMeasured_ = musicFile_.substr(0, kRememberedName);
    if (EndsWithOgg(musicFile_)) {
      musicLength_ = GetOggSoundLength(musicFile_.c_str());
      // A newly named Ogg dictates the action's length; a measured length of zero or below leaves
      // 0, which ResolveTarget reports as unresolved.
      length_ = std::max(musicLength_, 0.0f);
      FitEnvelopeToLength();
    } else {
      musicLength_ = 0.0f;
    }
  }
  // A musicLength_ of 0 means not measured and limits nothing. Otherwise a non-looping 12 second
  // piece cuts a 20 second action to 12.
  if (musicLength_ > 0.0f && Loop == 0 && musicLength_ < length_) {
    length_ = musicLength_;
    FitEnvelopeToLength();
  }
  CCutsceneAction::UpdateProperties();
}

const char* CCutsceneActionMusic::GetDescription() const {
  // A long name is truncated to the buffer, which belongs to the action and is overwritten by the
  // next call.
  std::snprintf(description_, sizeof description_, "Music [%s]",
                musicFile_.empty() ? "?" : musicFile_.c_str());
  return description_;
}

bool CCutsceneActionMusic::ResolveTarget() {
  Resolved = length_ > 0.0f ? 1 : 0;
  return Resolved != 0;
}

void CCutsceneActionMusic::Begin(bool alreadyOver) {
  if (state_ != IDLE) return;
  envelopeIndex_ = -1;
  const CCutscene* cutscene = CCutscene::CurrentCutscene;
  if (alreadyOver || musicFile_.empty() || !cutscene || !cutscene->PlayedByGame) return;
  const std::string name = PlayName();
  // Returning here keeps state_ at IDLE, so the cutscene does not wait for music that was never
  // requested.
  if (name.size() > kMaxNameLength) {
    if (gConsole)
      gConsole->print(1, "ActionMusic: music name %s is longer than %d characters", name.c_str(),
                      static_cast<int>(kMaxNameLength));
    return;
  }
  Report(0, "ActionMusic: Start playing %s", name.c_str());
  gSoundEngine._Music_Clear();
  const float first = envelope_.points.empty() ? 1.0f : envelope_.points.front().factor;
  gSoundEngine._Music_Play(name.c_str(), false, Volume(first), Loop != 0, true);
  state_ = WAITING;
  // Point 0 is already in force through the starting volume, so Update looks for its first fade
  // target from point 1.
  envelopeIndex_ = 0;
  waitStart_ = platform::QueryPerformanceCounter();
}

void CCutsceneActionMusic::Update(float t) {
  if (state_ == IDLE) return;
  CCutscene* cutscene = CCutscene::CurrentCutscene;
  if (!cutscene) return;
  const float local = t - startTime_;
  if (state_ == WAITING) {
    if (!gSoundEngine.IsMusicPlaying()) {
      if (CounterSeconds(platform::QueryPerformanceCounter() - waitStart_) > kMostWaitSeconds) {
        // A start that never comes does not hold the cutscene for ever: it plays on its own clock.
        if (gConsole) gConsole->print(2, "ActionMusic: music %s did not start", PlayName().c_str());
        state_ = PLAYING;
        return;
      }
      Report(2, "Waiting for music");
      // Repeated on each update until the music sounds, so the timeline does not run ahead of it.
      cutscene->ModifyStartTime(-(startTime_ + 0.001f), startTime_);
      return;
    }
    state_ = PLAYING;
    const double musicTime = MusicTime();
    // How far the game clock has run since the frame began (never negative).
    const double intoFrame =
        CutsceneInGameMode()
            ? std::max((gGlobalTimer.GetGameTime() - GameFrame().CurrentFrameTime).Seconds(), 0.0)
            : 0.0;
    Report(2, "Sync with music, %.0fms, fromFrameBegin %.0fms", (musicTime - local) * 1000.0,
           intoFrame * 1000.0);
    // With a start of 10 s, 0.25 s of music played and 0.01 s into the frame, the first argument
    // is -10.26. This happens once, as state_ has already left WAITING.
    cutscene->ModifyStartTime(-static_cast<float>(startTime_ + intoFrame + musicTime), startTime_);
    Report(2, "Delta=%.0fms, realMusicTime=%.0fms",
           ((GameFrame().CurrentFrameTime - CCutscene::PlayStartTime).Seconds() - startTime_) * 1000.0,
           musicTime * 1000.0);
    return;
  }
  if (SyncReports() && gConsole) {
    const double musicTime = MusicTime();
    if (std::fabs(musicTime - local) > 0.005) {
      const double intoFrame = (gGlobalTimer.GetGameTime() - GameFrame().CurrentFrameTime).Seconds();
      Report(2, "Music time delta %.0fms (at frame begin %.0fms", (musicTime - local) * 1000.0,
             (musicTime - local - intoFrame) * 1000.0);
    }
  }
  const std::vector<CEnvelopePoint>& points = envelope_.points;
  // envelopeIndex_ is the point the current fade is heading for; the search finds the first later
  // point still ahead of local.
  size_t i = static_cast<size_t>(std::max(envelopeIndex_, -1) + 1);
  while (i < points.size() && !(points[i].time > local)) ++i;
  if (cutscene->SkipStart >= 0.0f && state_ != FADING) {
    state_ = FADING;
    // The fade ends with the cutscene or with the action, whichever comes first, and is not
    // restarted because FADING excludes this branch.
    const float fade = std::min(cutscene->GetRemainingTime(t), length_ - local);
    gSoundEngine._Music_FadeVolume(0, std::max(fade, 0.0f));
    return;
  }
  // Nothing changes until local has passed the current target, so a running fade is not reissued
  // every frame.
  if (state_ == FADING || i >= points.size() || envelopeIndex_ < 0 ||
      static_cast<size_t>(envelopeIndex_) >= points.size() ||
      !(local > points[static_cast<size_t>(envelopeIndex_)].time))
    return;
  // One update may jump over whole points. With points at 0, 2, 5 and 9, target 1 and local 6, i
  // is 3: the volume is first set to the envelope's value at 6, then fades to point 3 over 3
  // seconds.
  if (static_cast<int32_t>(i) - 1 > envelopeIndex_)
    gSoundEngine._Music_SetVolume(Volume(EvaluateEnvelope(local)));
  envelopeIndex_ = static_cast<int32_t>(i);
  gSoundEngine._Music_FadeVolume(Volume(points[i].factor), points[i].time - local);
}

void CCutsceneActionMusic::Finish() {
  Report(0, "ActionMusic:finish");
  // An action that started nothing must not stop music on the shared channel.
  if (state_ == IDLE) return;
  gSoundEngine._Music_Stop();
  envelopeIndex_ = -1;
  state_ = IDLE;
}

void CCutsceneActionMusic::ResetTarget() {
  Report(0, "ActionMusic:reseting");
  if (state_ != IDLE) {
    gSoundEngine._Music_Stop();
    state_ = IDLE;
  }
  envelopeIndex_ = -1;
}

const char* CCutsceneActionMusic::Serialize(ChunkSaver& saver) {
  CCutsceneAction::Serialize(saver);
  saver.SaveString("MUSf", musicFile_);
  saver.SaveItem("MUSl", Loop);
  SerializeEnvelope(saver);
  return nullptr;
}

void CCutsceneActionMusic::OnLoaded() {
  if (!musicFile_.empty()) musicLength_ = GetOggSoundLength(musicFile_.c_str());
}

void CCutsceneActionMusic::RegisterUsedFiles() {
  if (musicFile_.empty() || !gFileSystem) return;
  // The extension is passed separately, hence the name without it.
  gFileSystem->CollectFile(PlayName().c_str(), true, ".ogg", "sounds");
}

void CCutsceneActionMusic::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_TEXT(b, "music_file", CCutsceneActionMusic, musicFile_);
  CUTSCENE_BOOL(b, "Loop", CCutsceneActionMusic, Loop);
}
