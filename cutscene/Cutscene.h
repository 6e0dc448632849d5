#pragma once
// CCutscene: one cutscene, an array of timed actions in file order with its playback flags, and the
// timeline that plays it in game time: each step places the camera from the camera keys, updates or
// finishes the actions that run and begins those the time has reached. One cutscene plays at a time;
// the process-wide player values (the static members) belong to it. The ".cutscene" file is one chunk
// group "main" (Load, Save, SerializeBody). Main thread.
//
// Log lines of the timeline go to the console only while the "Game debug" setting
// Report_Cutscene_actions is on.

#include <cstdint>
#include <string>
#include <vector>

#include "core/time/GameTime.h"

class CBaseObject;
class CCutsceneAction;
class ChunkSaver;
class GameCamera;

// What the cutscene asks of the game and the interface, filled in by the game; without them no
// subtitle is shown.
class CCutsceneHooks {
 public:
  virtual ~CCutsceneHooks() = default;
  // Clears the subtitle of the current interface screen (its "OnSetDialogText" with no speaker and no
  // text); false when there is no current screen.
  virtual bool ClearSubtitle() = 0;
  // Shows the speaker's subtitle on the current screen ("OnSetDialogText" with the character); false
  // when there is no current screen.
  virtual bool ShowSubtitle(CBaseObject* speaker, const char16_t* name, const char16_t* text) = 0;
};

CCutsceneHooks* GetCutsceneHooks();
void SetCutsceneHooks(CCutsceneHooks* hooks);

// Whether the script system runs in the game's mode (LM_GAME): script actions, scene sounds and the
// music synchronisation depend on it.
bool CutsceneInGameMode();
// A line of the cutscene's log: written to the console (of the type) only while the report setting's
// value is on.
void ReportCutsceneLine(int32_t setting, int type, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

class CCutscene {
 public:
  static constexpr int kErrorTextSize = 4096;
  static constexpr int kMaterialNameCount = 256;
  static constexpr uint32_t kMagic = 34235234;
  // The longest cutscene and the latest action time a file may hold: a day. A file whose end lies
  // beyond it (or is no number) is refused: the player would wait without control for ever.
  static constexpr float kMaxSeconds = 86400.0f;

  // The defaults; makes itself the current cutscene, clears LastTime, fills MaterialNames. The
  // cutscene that was current and the player values are remembered: a cutscene made while another one
  // plays (to read a file) gives them back when it is destroyed.
  CCutscene();
  virtual ~CCutscene();
  CCutscene(const CCutscene&) = delete;
  CCutscene& operator=(const CCutscene&) = delete;

  // Draws the screen-fade colour (darkened while a skip runs) over the window or the picture.
  virtual void DrawScreenFade(GameCamera* camera);
  // Reads the file: null on success, else the error text (also for missing targets). A file that is not
  // whole (no "main" group, a chunk reaching past its group, other damage the reader finds, no magic)
  // or whose end lies outside 0..kMaxSeconds, or whose action count is negative or missing (or 0)
  // beside action groups, is refused whole: no action and the playback fields as they were; the error
  // text names the file where the damage is the file's. A file of no action and a count of 0 is an
  // empty cutscene.
  virtual const char* Load(const char* path, const char* mount, bool resolve);
  virtual const char* Save(const char* path, const char* mount);
  // The "main" group in the saver's direction; null or the error text.
  const char* SerializeBody(ChunkSaver& saver, bool resolve);

  // Stores Active; true clears, false sets the draw-filter bit that silences the animation sounds.
  void SetActive(bool active);
  // Playback from cutscene time 0.
  void Start(GameCamera* camera);
  // Runs a forward-only step at the cutscene time now and returns it.
  float Update(GameCamera* camera);
  // One step at t. A first-frame step (from the beginning) runs after an action's change, at a time
  // behind the last step, and at time 0, but for a forward-only step at 0 after the timeline has
  // stepped there already (the frame that started the cutscene, or a music synchronisation that put
  // the time back to 0): the actions at 0 begin once.
  void UpdateTimeline(float t, GameCamera* camera, bool forwardOnly, bool final);
  // Places the camera from the enabled track-0 actions around t and moves the listener to it.
  void SetCamera(float t, GameCamera* camera);
  void BeginSkip();
  float GetSkipFactor() const;
  float GetRemainingTime(float t) const;
  void FadeOutSceneSounds();
  void RestoreSceneSounds();
  static float GetCutsceneSoundFadeTime();
  // Undoes the actions' effects on their targets (outside the game's script mode only).
  void ResetActionTargets();

  // ---- the cutscene's objects (CutsceneObjects.cpp)
  // The distinct objects the mesh and character actions name, in action order.
  void CollectTargetObjects();
  // Before the first step: the play start, the lists, the objects' cutscene state, the actions' Prepare.
  void Prepare();
  // After the last step (or an early stop): the actions' Cleanup, the objects back, the cutscene-only
  // list emptied, the scene sounds back at their level (in the game's mode).
  void Finish();
  // prepare true: the characters enter their cutscene state, the targets leave the game (cutscene-only
  // ones show), the bystanders hide; false undoes it.
  void SetObjectsCutsceneState(bool prepare);
  // The normal expression on (start) or off for every character an action names, by MimicryOnStart
  // and MimicryOnEnd.
  void ApplyNormalMimicry(bool start);
  // A destroyed object: it leaves the targets, the stored weapon and every action's target.
  void ForgetObject(CBaseObject* object);
  void ModifyStartTime(float offsetSeconds, float t);
  // Resolves every action; true when any action's Resolved changed.
  bool ResolveTargets();
  // The camera keys before and after the action in array order (either may be null).
  void FindNeighbourCameraKeys(const CCutsceneAction* action, CCutsceneAction*& before,
                               CCutsceneAction*& after) const;

  void ClearActiveList();
  void AppendToActiveList(CCutsceneAction* action);
  void RemoveFromActiveList(CCutsceneAction* action);
  CCutsceneAction* GetActiveHead() const { return activeHead_; }
  void DeleteActions();
  // Takes ownership; the timeline expects ascending start times.
  void AddAction(CCutsceneAction* action) { actions_.push_back(action); }
  const std::vector<CCutsceneAction*>& GetActions() const { return actions_; }

  float GetEnd() const { return EndMark > 0.0f ? EndMark : TotalTime; }

  uint8_t PlayedByGame = 0;
  uint8_t Active = 0;
  uint8_t SoundsFaded = 0;
  float TotalTime = 10.0f;
  int32_t NextToBegin = 0;
  float EndMark = 0.0f;
  uint8_t SwitchUI = 1;
  uint8_t EndEventArgument = 1;
  uint8_t Skippable = 1;
  uint8_t FadeFullScreen = 1;
  float SkipDuration = 1.0f;
  uint8_t HideWeapon = 1;
  uint8_t MimicryOnStart = 1;
  uint8_t MimicryOnEnd = 1;
  std::vector<CBaseObject*> targetObjects;  // not owned
  float SkipStart = -1.0f;
  uint8_t StartTimeModified = 0;
  CBaseObject* StoredWeapon = nullptr;

  // The player values.
  static CCutscene* CurrentCutscene;
  static CGameTime PlayStartTime;
  static float LastTime;
  static uint8_t RestartNeeded;
  static uint8_t FinalStep;
  static float ScreenFadeColour[4];
  static uint8_t SubtitleClearPending;
  static float SubtitleClearTime;
  static char ErrorText[kErrorTextSize];
  static const char* MaterialNames[kMaterialNameCount + 1];

  // ErrorText becomes the formatted text (cut to the buffer).
  static void SetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // Appends the formatted text unless the buffer would reach its size; then it is dropped whole.
  static void AppendError(const char* format, ...) __attribute__((format(printf, 1, 2)));

 private:
  // The begin scan of a step from `from`: strict is the first-frame path's test of already over.
  void BeginReached(size_t from, float t, bool strict);

  std::vector<CCutsceneAction*> actions_;
  bool stepped_ = false;  // a step ran since the actions were read or made
  std::string loadPath_;  // the file Load reads, for its errors
  CCutscene* previous_ = nullptr;
  CGameTime savedPlayStart_;
  float savedLastTime_ = 0.0f;
  uint8_t savedRestartNeeded_ = 0;
  uint8_t savedFinalStep_ = 0;
  float savedFadeColour_[4] = {};
  CCutsceneAction* activeHead_ = nullptr;
  CCutsceneAction* activeTail_ = nullptr;
};

// The cutscene folder of the current scene (with the data folder in front when absolute); made when
// missing. Without a current scene "<Scenes_directory>\\cutscenes", not made.
std::string GetCutsceneDirectory(bool absolute);
