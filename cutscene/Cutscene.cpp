/*
 * Plays a list of timed actions against the frame clock and reads or writes that list as a chunk
 * file. Start fixes PlayStartTime and steps the timeline at 0; Update then derives the elapsed
 * seconds, and UpdateTimeline finishes or updates the running actions before it begins those newly
 * reached. actions_ owns the actions, while the running ones are also linked through their own
 * activeNext and activePrev. The play state is static and shared between cutscenes, so the
 * constructor saves it and the destructor may hand it back. Load and Save share SerializeBody and
 * report failures through the static ErrorText.
 */
#include "cutscene/Cutscene.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GlobalFeel.h"
#include "core/settings/MainFeel.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/FileSystem.h"
#include "cutscene/CutsceneAction.h"
#include "cutscene/CutsceneCharacterActions.h"
#include "cutscene/CutsceneObjects.h"
#include "cutscene/CutscenePictureActions.h"
#include "effects/CombatEffect.h"
#include "render/camera/CutsceneCamera.h"
#include "render/camera/GameCamera.h"
#include "scene/ObjectManager.h"
#include "scene/loader/SceneLoader.h"
#include "script/LuaSystem.h"
#include "sound/SoundEngine.h"

CCutscene* CCutscene::CurrentCutscene = nullptr;
CGameTime CCutscene::PlayStartTime;
float CCutscene::LastTime = 0.0f;
uint8_t CCutscene::RestartNeeded = 0;
uint8_t CCutscene::FinalStep = 0;
float CCutscene::ScreenFadeColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
uint8_t CCutscene::SubtitleClearPending = 0;
float CCutscene::SubtitleClearTime = 0.0f;
char CCutscene::ErrorText[CCutscene::kErrorTextSize] = {};
const char* CCutscene::MaterialNames[CCutscene::kMaterialNameCount + 1] = {};

namespace {

CCutsceneHooks* gHooks = nullptr;

// The timeline's lines, with Report_Cutscene_actions; the line's arguments (an action's description,
// asked of every action the timeline steps) are only made while the setting is on.
#define Report(type, ...)                                                                               \
  do {                                                                                                  \
    if (const int32_t reporting = gGameDebugFeel ? gGameDebugFeel->Report_Cutscene_actions : 0)         \
      ReportCutsceneLine(reporting, type, __VA_ARGS__);                                                 \
  } while (0)

float SecondsSinceStart() {
  // The subtraction happens in whole ticks; converting each time to float first would lose the
  // small difference between two large values.
  return static_cast<float>((GameFrame().CurrentFrameTime - CCutscene::PlayStartTime).Seconds());
}

}  // namespace

bool CutsceneInGameMode() {
  // Gates opposite things: scene sounds are faded and restored only in this mode, action targets
  // are reset only outside it.
  return gLua.GetStartMode() == 0;
}

void ReportCutsceneLine(int32_t setting, int type, const char* format, ...) {
  if (!setting || !gConsole) return;
  va_list args;
  va_start(args, format);
  gConsole->vprint(type, format, args);
  va_end(args);
}

CCutsceneHooks* GetCutsceneHooks() {
  return gHooks;
}

void SetCutsceneHooks(CCutsceneHooks* hooks) {
  gHooks = hooks;
}

void CCutscene::SetError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(ErrorText, sizeof ErrorText, format, args);
  va_end(args);
}

void CCutscene::AppendError(const char* format, ...) {
  char text[kErrorTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const size_t have = std::strlen(ErrorText);
  const size_t add = std::strlen(text);
  // The text is added whole or not at all. The strict comparison leaves room for the terminator
  // that add + 1 copies along.
  if (have + add < sizeof ErrorText) std::memcpy(ErrorText + have, text, add + 1);
}

CCutscene::CCutscene() {
  InstallCutsceneObjectListener();
  RegisterLiveCutscene(this, true);
  // The shared player values are saved before this cutscene becomes the current one and LastTime
  // is cleared; the destructor needs them as they were.
  previous_ = CurrentCutscene;
  savedPlayStart_ = PlayStartTime;
  savedLastTime_ = LastTime;
  savedRestartNeeded_ = RestartNeeded;
  savedFinalStep_ = FinalStep;
  std::copy(std::begin(ScreenFadeColour), std::end(ScreenFadeColour), savedFadeColour_);
  CurrentCutscene = this;
  LastTime = 0.0f;
  int count = gMaterialManager ? gMaterialManager->GetCount() : 0;
  if (count >= kMaterialNameCount + 1) {
    if (gConsole) {
      gConsole->print(1,
                      " CCutscene: texture material names table is too small (%d), should be at last %d size",
                      kMaterialNameCount, count);
    }
    count = kMaterialNameCount;
  }
  // Runs one past the largest count, so the last entry is always null. An empty name is stored as
  // null as well, so a null entry can also occur earlier in the table.
  for (int i = 0; i <= kMaterialNameCount; ++i) {
    const char* name = i < count ? gMaterialManager->_GetMaterialName(i) : nullptr;
    MaterialNames[i] = name && *name ? name : nullptr;
  }
}

CCutscene::~CCutscene() {
  // The targets are reset through the actions, so this has to precede their deletion.
  ResetActionTargets();
  DeleteActions();
  RegisterLiveCutscene(this, false);
  // When another cutscene has become current in the meantime, the shared values belong to that one
  // and stay untouched.
  if (CurrentCutscene == this) {
    // A cutscene made while another lives (the dialog player's, a tool's) hands the current one back
    // with the player values it found, so the playing one's actions and fade go on as they were.
    if (previous_ != this && IsLiveCutscene(previous_)) {
      // previous_ may have been destroyed since the constructor stored it, which is why it is used
      // only after the liveness check.
      CurrentCutscene = previous_;
      PlayStartTime = savedPlayStart_;
      LastTime = savedLastTime_;
      RestartNeeded = savedRestartNeeded_;
      FinalStep = savedFinalStep_;
      std::copy(std::begin(savedFadeColour_), std::end(savedFadeColour_), ScreenFadeColour);
    } else {
      CurrentCutscene = nullptr;
    }
  }
  gSoundEngine.DeleteMarkedWaves();
}

void CCutscene::DeleteActions() {
  // The active list is linked through the actions themselves, so it has to be taken apart before
  // they are deleted.
  ClearActiveList();
  for (CCutsceneAction* action : actions_) delete action;
  actions_.clear();
  NextToBegin = 0;
  stepped_ = false;
}

void CCutscene::SetActive(bool active) {
  Active = active ? 1 : 0;
  if (active) {
    GameFrame().drawFilter &= ~DISABLE_ANIMATION_SOUNDS;
  } else {
    GameFrame().drawFilter |= DISABLE_ANIMATION_SOUNDS;
  }
}

void CCutscene::Start(GameCamera* camera) {
  // Taken first because SecondsSinceStart measures from it; within this frame the elapsed time is
  // therefore 0.
  PlayStartTime = GameFrame().CurrentFrameTime;
  ResetActionTargets();
  std::fill(std::begin(ScreenFadeColour), std::end(ScreenFadeColour), 0.0f);
  LastTime = 0.0f;
  if (camera) SetCamera(0.0f, camera);
  RestoreSceneSounds();
  // With forwardOnly false, a step at 0 takes the restart branch, so starting again replays the
  // actions from the first one.
  UpdateTimeline(0.0f, camera, false, false);
}

float CCutscene::Update(GameCamera* camera) {
  const float t = SecondsSinceStart();
  // Forward only: a time behind the last step (the closing step of a skip stepped to the end) runs
  // nothing, so no action begins a second time.
  UpdateTimeline(t, camera, true, false);
  return t;
}

void CCutscene::ClearActiveList() {
  for (CCutsceneAction* action = activeHead_; action;) {
    // Read before the links are cleared, or the walk would end after one action.
    CCutsceneAction* next = action->activeNext;
    action->activeNext = action->activePrev = nullptr;
    action->IsActive = 0;
    action = next;
  }
  activeHead_ = activeTail_ = nullptr;
  // Also clears the flag on actions that carry it without being linked, since AppendToActiveList
  // would refuse them later.
  for (CCutsceneAction* action : actions_) action->IsActive = 0;
}

void CCutscene::AppendToActiveList(CCutsceneAction* action) {
  // Appending a linked action again would break the chain, so the flag makes a second call do
  // nothing. New entries go to the tail, which keeps the order in which they began.
  if (action->IsActive) return;
  action->activePrev = activeTail_;
  action->activeNext = nullptr;
  if (activeTail_) {
    activeTail_->activeNext = action;
  } else {
    activeHead_ = action;
  }
  activeTail_ = action;
  action->IsActive = 1;
}

void CCutscene::RemoveFromActiveList(CCutsceneAction* action) {
  if (!action->IsActive) return;
  // No predecessor means the action was the head, no successor that it was the tail; a sole entry
  // is both and leaves the list empty.
  if (action->activePrev) {
    action->activePrev->activeNext = action->activeNext;
  } else {
    activeHead_ = action->activeNext;
  }
  if (action->activeNext) {
    action->activeNext->activePrev = action->activePrev;
  } else {
    activeTail_ = action->activePrev;
  }
  action->activeNext = action->activePrev = nullptr;
  action->IsActive = 0;
}

void CCutscene::BeginReached(size_t from, float t, bool strict) {
  // Relies on actions_ being ordered by start time: the first usable action that starts after t
  // ends the walk, and whatever follows it is not examined.
  for (size_t i = from; i < actions_.size(); ++i) {
    CCutsceneAction* action = actions_[i];
    const int32_t index = static_cast<int32_t>(i);
    if (!action->Enabled || action->Suppressed || !action->Resolved) {
      // The skipped action is passed for good: later forward steps start behind it, even if it
      // becomes usable, until a restart sets NextToBegin back to 0.
      if (NextToBegin == index) NextToBegin = index + 1;
      continue;
    }
    if (action->GetStartTime() > t) {
      NextToBegin = index;
      return;
    }
    const float end = action->GetStartTime() + action->GetLength();
    // An action that ends exactly at t is still shown on a restart but counts as over on a forward
    // step. With start 0, length 0 and t = 0, the restart updates it and links it, and the next
    // later step finishes it.
    const bool alreadyOver = strict ? end < t : end <= t;
    Report(0, "Cutscene: Begin %s", action->GetDescription());
    // Begin is called even for an action already over, followed at once by Finish, so a jump past
    // it still runs both ends.
    action->Begin(alreadyOver);
    if (NextToBegin == index) NextToBegin = index + 1;
    if (alreadyOver) {
      Report(0, "Cutscene: Finish %s", action->GetDescription());
      action->Finish();
    } else {
      Report(0, "Cutscene: update %s", action->GetDescription());
      action->Update(t);
      if (!action->IsActive) AppendToActiveList(action);
    }
  }
}

void CCutscene::UpdateTimeline(float t, GameCamera* camera, bool forwardOnly, bool final) {
  // Written as a negated comparison so that NaN becomes 0 along with negative times.
  if (!(t > 0.0f)) t = 0.0f;
  FinalStep = final ? 1 : 0;
  if (forwardOnly && t < LastTime) {
    // A closing step behind the last step still takes a pending subtitle away: it would stay on screen.
    if (final) CCutsceneActionSpeech::HideSubtitleIfDue(t, true);
    return;
  }
  SetCamera(t, camera);
  // An Update in the same frame as Start has t = 0 again. Without this test it would count as a
  // restart, and the actions at time 0 would begin twice.
  const bool againAtZero = forwardOnly && stepped_ && t == 0.0f && LastTime == 0.0f;
  stepped_ = true;
  // A step back replays from the beginning: going from 8 s to 3 s begins and finishes an action
  // lasting from 1 to 2, and begins and updates one lasting from 2 to 5. With forwardOnly set, a
  // step back has already returned above.
  if (RestartNeeded || (t == 0.0f && !againAtZero) || t < LastTime) {
    Report(2, "Cutscene:first frame, restartNeeded %d, time %f, lastFrame %f", RestartNeeded, t, LastTime);
    LastTime = 0.0f;
    NextToBegin = 0;
    CCutsceneActionSpeech::ResetSubtitleState();
    RestartNeeded = 0;
    // Running actions are unlinked without a call of their Finish; those already reached at t are
    // begun anew just below.
    ClearActiveList();
    BeginReached(0, t, true);
  } else {
    Report(0, "Cutscene:Update actions, time %f", t);
    for (CCutsceneAction* action = activeHead_; action;) {
      // RemoveFromActiveList clears the links, so the successor is taken first.
      CCutsceneAction* next = action->activeNext;
      // Strict, so an action still gets an Update when t falls exactly on its end.
      if (action->GetStartTime() + action->GetLength() < t) {
        Report(0, "Cutscene: finish active %s", action->GetDescription());
        action->Finish();
        RemoveFromActiveList(action);
      } else {
        Report(0, "Cutscene: update active %s", action->GetDescription());
        action->Update(t);
      }
      action = next;
    }
    // Begins come after the finishes above, so an action that takes over from an ended one starts
    // once that one is done. The lower bound matters because a negative index would become a huge
    // size_t.
    BeginReached(static_cast<size_t>(std::max(NextToBegin, 0)), t, false);
  }
  CCutsceneActionSpeech::HideSubtitleIfDue(t, final);
  // An action may have called ModifyStartTime during this step; its LastTime then has to survive,
  // so the usual update is left out once.
  if (StartTimeModified) {
    StartTimeModified = 0;
  } else {
    LastTime = t;
  }
}

void CCutscene::SetCamera(float t, GameCamera* camera) {
  Report(0, "Cutscene:set camera, time %f", t);
  if (!camera) return;
  // The enabled track-0 actions are the camera keys: the last at or before t and the first after it.
  const CCutsceneActionCameraCtrl* previous = nullptr;
  const CCutsceneActionCameraCtrl* next = nullptr;
  for (const CCutsceneAction* action : actions_) {
    if (!action->Enabled || action->TrackNumber != 0) continue;
    // The caption check is what makes the static_cast below valid. The break further down assumes
    // keys ordered by time.
    if (std::strcmp(action->GetTypeCaption(), CameraCtrlTypeName()) != 0) continue;
    const auto* key = static_cast<const CCutsceneActionCameraCtrl*>(action);
    if (key->GetStartTime() <= t) {
      previous = key;
    } else {
      next = key;
      break;
    }
  }
  if (previous || next) {
    // The camera's present pose is the starting value, and it is applied only if the path
    // evaluation reports success. Without keys the camera stays where it is.
    CCameraPose pose = camera->ComputeEyePosition();
    if (CCutsceneActionCameraCtrl::EvaluateCameraPath(previous, t, next, pose)) camera->SetFromLookAt(pose);
  }
  // Runs with or without keys, so the sound listener follows the camera at each step that has one.
  camera->UpdateSoundListener();
}

void CCutscene::BeginSkip() {
  // A negative SkipStart means that no skip is running; asking for a skip again keeps the first
  // start.
  if (SkipStart < 0.0f) SkipStart = SecondsSinceStart();
}

float CCutscene::GetSkipFactor() const {
  if (SkipStart < 0.0f) return 0.0f;
  const float s = SkipStart;
  // The skip ends with the cutscene if that comes first: start 10, duration 2 and end 11 give b =
  // 11, so a LastTime of 10.5 yields a factor of 0.5.
  const float b = std::min(GetEnd(), s + SkipDuration);
  // A skip begun at or after the end has no span to divide by and counts as complete.
  if (s >= b) return 1.0f;
  return std::clamp((LastTime - s) / (b - s), 0.0f, 1.0f);
}

float CCutscene::GetRemainingTime(float t) const {
  // Zero is also the answer when no skip is running, so the result alone does not tell that a skip
  // has ended.
  if (SkipStart < 0.0f) return 0.0f;
  return std::max(std::min(GetEnd(), SkipStart + SkipDuration) - t, 0.0f);
}

void CCutscene::DrawScreenFade(GameCamera* camera) {
  if (SkipStart >= 0.0f) {
    const float m = GetSkipFactor();
    // As the factor grows from 0 to 1 the colour goes to black and the opacity rises at least as
    // far. An action's stronger fade is kept by the maximum.
    for (int i = 0; i < 3; ++i) ScreenFadeColour[i] *= 1.0f - m;
    ScreenFadeColour[3] = std::max(ScreenFadeColour[3], m);
    Report(0, "Cutscene skipping factor %.2f, ", m);
  }
  if (ScreenFadeColour[3] < 0.003921569f) return;
  Report(0, "Cutscene: Screen fade [%.2f, %.2f, %.2f, %.2f]", ScreenFadeColour[0], ScreenFadeColour[1],
         ScreenFadeColour[2], ScreenFadeColour[3]);
  auto* cutsceneCamera = dynamic_cast<CutsceneCamera*>(camera);
  // The area comes from the current cutscene, which need not be this one; without a current one
  // the whole screen is covered.
  const bool full = !CurrentCutscene || CurrentCutscene->FadeFullScreen;
  // A camera of another type gives null from the dynamic_cast and shows no fade.
  if (cutsceneCamera) cutsceneCamera->ScreenFade(ScreenFadeColour, full);
}

float CCutscene::GetCutsceneSoundFadeTime() {
  return gGlobalFeel ? gGlobalFeel->Cutscene_scene_sounds_volume_fade : 0.3f;
}

void CCutscene::FadeOutSceneSounds() {
  // SoundsFaded turns repeated calls into one fade until RestoreSceneSounds clears it.
  if (!CutsceneInGameMode() || SoundsFaded) return;
  Report(0, "Cutscene: save and fade scene sounds");
  SoundsFaded = 1;
  gSoundEngine._SetSoundsScale(0.0f, GetCutsceneSoundFadeTime(), false, true);
}

void CCutscene::RestoreSceneSounds() {
  if (!CutsceneInGameMode()) return;
  Report(0, "Cutscene: restore scene sounds.");
  // There is no test of SoundsFaded here, so in game mode each Start asks for full volume even if
  // nothing was faded.
  SoundsFaded = 0;
  gSoundEngine._SetSoundsScale(1.0f, GetCutsceneSoundFadeTime(), false, true);
}

void CCutscene::ResetActionTargets() {
  if (CutsceneInGameMode()) return;
  Report(0, "Cutscene: reset actions targets");
  for (CCutsceneAction* action : actions_) {
    if (!action->Enabled || !action->Resolved) continue;
    Report(0, "Cutscene: resetting %s", action->GetDescription());
    action->ResetTarget();
  }
  ApplyNormalMimicry(true);
  ++GameFrame().CurrentFrame;
  // The visual effects the actions started go with every other special effect.
  if (gObjectManager) {
    // Always takes the first entry, so the effect has to leave the list before it is deleted;
    // otherwise the loop would meet the deleted one again.
    while (CSpecialEffect* effect = gObjectManager->GetSpecialEffectsList().GetFirst()) {
      gObjectManager->RemoveFromSpecialEffectsList(effect);
      delete effect;
    }
  }
}

void CCutscene::ModifyStartTime(float offsetSeconds, float t) {
  // A negative offset puts the start into the past: with -5, SecondsSinceStart reads 5 in this
  // frame. Callers pass the matching t, so that the next step does not look like a step back.
  PlayStartTime = GameFrame().CurrentFrameTime + CGameTime::FromSeconds(offsetSeconds);
  LastTime = t;
  StartTimeModified = 1;
  ReportCutsceneLine(gGameDebugFeel ? gGameDebugFeel->Report_Cutscene_music_synch : 0, 0, "ModifyStartTime");
}

bool CCutscene::ResolveTargets() {
  bool changed = false;
  for (CCutsceneAction* action : actions_) {
    const uint8_t before = action->Resolved;
    action->ResolveTarget();
    // ResolveTarget runs for each action, and the result tells whether any Resolved value changed,
    // not whether everything is resolved.
    changed |= action->Resolved != before;
  }
  return changed;
}

void CCutscene::FindNeighbourCameraKeys(const CCutsceneAction* action, CCutsceneAction*& before,
                                        CCutsceneAction*& after) const {
  // Neighbours are found by list position, not by time. Disabled keys and keys on other tracks
  // count here, unlike in SetCamera. If the action is not in the list, before becomes the last key
  // and after stays null.
  before = after = nullptr;
  bool passed = false;
  for (CCutsceneAction* other : actions_) {
    if (other == action) {
      passed = true;
      continue;
    }
    if (std::strcmp(other->GetTypeCaption(), "CameraCtrl") != 0) continue;
    if (!passed) {
      before = other;
    } else {
      after = other;
      return;
    }
  }
}

// ---- the file ----

const char* CCutscene::SerializeBody(ChunkSaver& saver, bool resolve) {
  // The same calls serve both directions, so the order of the items below is the file's order.
  // Each early return first closes the chunks it opened.
  const bool reading = saver.IsReading();
  saver.BeginChunk("main");
  uint32_t magic = kMagic;
  const bool marked = saver.Serialize({ChunkOp::OP_ITEM, "mAgc", 4, &magic});
  if (reading && (!marked || magic != kMagic)) {
    if (marked) {
      SetError("Bad magic, should be %d, but is %d.", static_cast<int>(kMagic), static_cast<int>(magic));
    } else {
      SetError("No magic, should be %d.", static_cast<int>(kMagic));
    }
    saver.EndChunk("main");
    return ErrorText;
  }
  // The length is checked before any of the file reaches the cutscene.
  float total = TotalTime, endMark = EndMark;
  saver.SaveItem("TlTm", total);
  saver.SaveItem("ENDM", endMark);
  if (reading) {
    // A positive end mark replaces the total: total 60 and end mark 45 give an end of 45.
    const float end = endMark > 0.0f ? endMark : total;
    // The isfinite tests are needed beside the limit, because a comparison with NaN is false and
    // would let it through.
    if (!std::isfinite(total) || !std::isfinite(endMark) || end > kMaxSeconds) {
      SetError("The cutscene would never end: total time %g, end mark %g (at most %g s).", total, endMark,
               kMaxSeconds);
      saver.EndChunk("main");
      return ErrorText;
    }
    if (total < 0.0f) {
      if (gConsole) gConsole->print(2, "Cutscene: total time %g is negative, taken as 0", total);
      total = 0.0f;
    }
  }
  // Assigned only now, so a refused length leaves both members as they were.
  TotalTime = total;
  EndMark = endMark;
  saver.SaveItem("PPsu", SwitchUI);
  saver.SaveItem("PPsm", EndEventArgument);
  saver.SaveItem("PPsk", Skippable);
  saver.SaveItem("PPsf", FadeFullScreen);
  saver.SaveItem("PPwh", HideWeapon);
  int32_t count = static_cast<int32_t>(actions_.size());
  const bool counted = saver.Serialize({ChunkOp::OP_ITEM, "acNo", 4, &count});
  if (reading) {
    // The count and the action groups agree before any action is read: a damaged count would load
    // an empty cutscene that holds the player without control for its whole length.
    const int32_t groups = saver.CountChildren("AcDt");
    // No groups with a count of 0 is a valid empty cutscene. A count of 3 without groups passes
    // here and fails at the first SkipToNextChild.
    if (count < 0 || (groups > 0 && (!counted || count == 0))) {
      const char* file = loadPath_.empty() ? "the cutscene file" : loadPath_.c_str();
      if (count < 0) {
        SetError("Bad action count %d in %s.", static_cast<int>(count), file);
      } else {
        SetError("No action count in %s, which holds %d action group(s).", file, static_cast<int>(groups));
      }
      saver.EndChunk("main");
      return ErrorText;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    // Each action comes from the next "AcDt" after the previous one, whatever lies between them; a count
    // beyond the groups there ends the list.
    if (reading && !saver.SkipToNextChild("AcDt")) {
      SetError("Unknown action id: %d", 0);
      saver.EndChunk("main");
      return ErrorText;
    }
    saver.BeginChunk("AcDt");
    CCutsceneAction* action = nullptr;
    if (saver.IsWriting()) {
      action = actions_[static_cast<size_t>(i)];
      // The caption written here is the name from which CreateCutsceneAction builds the action on
      // loading, so changing a caption breaks existing files.
      std::string name = action->GetTypeCaption();
      saver.SaveString("AcNm", name);
    } else {
      // A group whose chunks do not fit it is damage (logged by the reader); the load ends there.
      if (!saver.CheckCurrentGroup(0)) {
        saver.EndChunk("AcDt");
        saver.EndChunk("main");
        // Null is not success in this case: Load asks the saver whether the file was damaged and
        // sets the error itself.
        return nullptr;
      }
      std::string name;
      const bool named = saver.Serialize({ChunkOp::OP_ITEM, "AcNm", 0, nullptr, &name, ChunkOp::READ_STRING});
      action = named ? CreateCutsceneAction(name.c_str()) : nullptr;
      if (!action) {
        SetError("Unknown action id: %d", 0);
        saver.EndChunk("AcDt");
        saver.EndChunk("main");
        return ErrorText;
      }
      // From here the list owns the action, so DeleteActions also frees it when a later group
      // fails.
      actions_.push_back(action);
    }
    action->Serialize(saver);
    // Comes after Serialize, so the action's hook sees its loaded fields.
    if (reading && resolve) action->OnLoaded();
    saver.EndChunk("AcDt");
  }
  saver.EndChunk("main");
  return nullptr;
}

namespace {

// The fields of a cutscene that a file sets.
struct CPlaybackFields {
  float total, endMark;
  uint8_t switchUI, endEventArgument, skippable, fadeFullScreen, hideWeapon;
};

CPlaybackFields KeepPlayback(const CCutscene& c) {
  // The values are matched by position, so this order must follow the struct. A new field read by
  // SerializeBody also belongs in the struct and in RestorePlayback.
  return {c.TotalTime, c.EndMark,        c.SwitchUI,  c.EndEventArgument,
          c.Skippable, c.FadeFullScreen, c.HideWeapon};
}

void RestorePlayback(CCutscene& c, const CPlaybackFields& f) {
  c.TotalTime = f.total;
  c.EndMark = f.endMark;
  c.SwitchUI = f.switchUI;
  c.EndEventArgument = f.endEventArgument;
  c.Skippable = f.skippable;
  c.FadeFullScreen = f.fadeFullScreen;
  c.HideWeapon = f.hideWeapon;
}

}  // namespace

const char* CCutscene::Load(const char* path, const char* mount, bool resolve) {
  ErrorText[0] = '\0';
  ResetActionTargets();
  std::fill(std::begin(ScreenFadeColour), std::end(ScreenFadeColour), 0.0f);
  // The old actions go before the file is opened, so even a failed open leaves an empty list; the
  // playback fields keep their values then.
  DeleteActions();
  const char* name = path ? path : "";
  ChunkSaver saver;
  if (!saver.Open(ChunkSaver::MODE_READ, path, nullptr, mount)) {
    SetError("Can't open file for reading: %s.", name);
    return ErrorText;
  }
  // The file is one group "main" whose chunks all lie inside it; a file that is not is no cutscene.
  if (!saver.CheckTree(1)) {
    SetError("Damaged cutscene file: %s.", name);
    return ErrorText;
  }
  if (const int32_t groups = saver.CountChildren("main"); groups != 1) {
    if (groups == 0) {
      SetError("No cutscene in %s: it holds no \"main\" group.", name);
    } else {
      SetError("No cutscene in %s: it holds %d \"main\" groups.", name, static_cast<int>(groups));
    }
    return ErrorText;
  }
  const CPlaybackFields before = KeepPlayback(*this);
  // Held only for the duration of the read, so that error texts in SerializeBody can name the
  // file.
  loadPath_ = name;
  const char* error = SerializeBody(saver, resolve);
  loadPath_.clear();
  // Nothing of a damaged file stays, nor of one refused before its first action (its magic, its length).
  const bool damaged = saver.IsDamaged();
  // An error after at least one action, such as an unknown name, keeps the actions read so far and
  // resolves their targets. The caller then gets an error text together with a partly filled
  // cutscene.
  if (damaged || (error && actions_.empty())) {
    if (damaged) SetError("Damaged cutscene file: %s.", name);
    DeleteActions();
    RestorePlayback(*this, before);
    return ErrorText;
  }
  if (resolve) {
    ResolveTargets();
    CollectTargetObjects();
  }
  saver.Close();
  return ErrorText[0] ? ErrorText : nullptr;
}

const char* CCutscene::Save(const char* path, const char* mount) {
  ErrorText[0] = '\0';
  ChunkSaver saver;
  if (!saver.Open(ChunkSaver::MODE_WRITE, path, nullptr, mount)) {
    SetError("Can't open file for writing: %s.", path ? path : "");
    return ErrorText;
  }
  SerializeBody(saver, false);
  // Closing can fail as well and is reported, but an error text already present is kept.
  if (!saver.Close() && !ErrorText[0]) SetError("Can't open file for writing: %s.", path ? path : "");
  return ErrorText[0] ? ErrorText : nullptr;
}

std::string GetCutsceneDirectory(bool absolute) {
  const std::string scenes = gMainFeel ? gMainFeel->Scenes_directory : "Scenes";
  const std::string& scene = gSceneLoader.GetCurrentScenePath();
  // Without a scene the plain folder is returned: absolute has no effect and nothing is created on
  // disk.
  if (scene.empty()) return scenes + "\\cutscenes";
  std::string folder;
  if (absolute && gMainFeel) folder = std::string(gMainFeel->Main_data_directory) + "\\";
  const size_t slash = scene.find('\\');
  // The scene path's first component is replaced by the scenes directory: with "Scenes", a path
  // "a\b" becomes "Scenes\b\cutscenes", and "b" without a backslash gives the same.
  folder += scenes + (slash == std::string::npos ? "\\" + scene : scene.substr(slash)) + "\\cutscenes";
  // Asking for the path has a side effect: a folder that does not exist is created.
  if (gFileSystem && !gFileSystem->FileExists(folder.c_str(), nullptr, nullptr))
    gFileSystem->CreateFileDirectories(folder.c_str(), nullptr, nullptr);
  return folder;
}
