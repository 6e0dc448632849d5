#pragma once
// CGame (gGame): the running game: the frame state every layer reads (CGameFrame: clock, frame seconds,
// view size, profiler counters), the input state and requests, its frame update and render, game start
// and stop, the pause, and the hosting of a cutscene. It installs itself as the frame state in force and
// fills in the lower layers' hooks when it is made. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "character/MovementMode.h"
#include "core/frame/GameFrame.h"
#include "core/input/MouseEventHandler.h"
#include "core/time/GameTime.h"
#include "math/Vector.h"
#include "math/Vector2.h"

class CCamera;
class CCutscene;
class CGameControl;
class CKeyBinds;
class CLEUserInterfaceScreen;
class CMouse;
class CBaseObject;

// Movement flags of the player's control input: the character layer's (EMoveFlags).

// Action requests of the player's control input.
enum EActionRequest : int32_t {
  ACTION_REQUEST_NONE = 0,
  ACTION_REQUEST_ACTION = 1,
  ACTION_REQUEST_PICKUP = 2,
  ACTION_REQUEST_RELOAD = 3,
  ACTION_REQUEST_BLOCK = 6,
  ACTION_REQUEST_QUICK_SLOT = 7,
};

// What the frame's game keys and mouse asked of player and camera control: the control object takes
// it as its frame input. Cleared when the next frame's input begins.
struct CGameControlInput {
  float moveStrafe = 0;   // -1 left, +1 right
  float moveForward = 0;  // -1 forward, +1 backward
  int32_t moveFlags = 0;  // EMoveFlags
  int32_t actionRequest = ACTION_REQUEST_NONE;
  int32_t doubleTapKey = -1;  // the game key of a roll
  int32_t gearChange = 0;     // +1 up, -1 down
  int32_t modeStep = 0;       // +1 a faster movement mode (sneak, walk, run), -1 a slower one
  bool jumpKeyDown = false;
  bool mouseLookMode = false;  // the camera key is held
  float keyLookPitch = 0;      // camera keys: frame seconds x sensitivity
  float keyLookYaw = 0;
  float mouseLookPitch = 0;  // mouse moves
  float mouseLookYaw = 0;
  int32_t wheel = 0;  // wheel steps of the frame
};

// What CGame::ApplyVideoSettings refreshes (the game package's AVS_* constants). The terrain's bit (2)
// asks for nothing of its own: the shaders' bit rebuilds the terrain tiles too.
enum EApplyVideoSettings : int32_t {
  AVS_REFRESH_MESH_SHADERS = 1,
  AVS_REFRESH_TERRAIN_SHADERS = 2,
  AVS_REFRESH_TEXTURES = 4,
  AVS_REFRESH_LIGHTMAPS = 8,
  AVS_REFRESH_FSE = 16,
};

class CGame final : public CMouseEventHandler, public CGameFrame {
 public:
  // Game keys: 0 none, 1 to 104 keyboard keys, 105 to 140 none, 141 to 143 the mouse buttons.
  static constexpr int kGameKeyCount = 144;
  static constexpr int kLastKeyboardGameKey = 104;
  static constexpr int kFirstMouseGameKey = 141;

  CGame();
  ~CGame();
  CGame(const CGame&) = delete;
  CGame& operator=(const CGame&) = delete;

  // Prepares a game after the main window exists; width 0 takes the size from the Game settings.
  void init(int width, int height);
  // Resets input, clocks and camera control before a (re)start.
  void sReinit();
  // The physics world's last step becomes now: a new level starts without catch-up steps.
  void SyncPhysicsClock();
  // Opens keyboard and mouse; false when the keyboard cannot be read.
  bool InitDirectInput();
  void ReleaseDirectInput();
  void StartVideoMemory();
  void LogVideoMemoryClose();
  // Closes the game's input and resources at shutdown.
  void Close();
  // The game object's share of a savegame: the player control's section (0 without one).
  int SerializeSavegame(int direction);

  // One frame: activation, statistics, clock, objects, level switch, input, requests, cutscene, render.
  void Update();
  // The objects' update at the game time: the due timed script calls and notify events run (the
  // frame, and the pause, which runs one update at the time it pauses).
  void UpdateObjects(CGameTime now);
  // Renders one picture; with swap the camera ends the frame.
  void Render(bool swap);
  // The loading-progress redraw: the current screen alone on black, swapped, when the screen supports
  // progress (its supportsProgress flag) and the game has a GL context.
  void RenderLoadingScreen();
  // Pauses (nonzero) or resumes the game clock; no game time passes while paused.
  void PauseGame(int pause, int sleep);
  void ReadKeyboard();
  // The window's key and character messages; true when the key was used.
  bool OnKeyDown(int virtualKey);
  bool OnChar(int character);
  // The frame's screenshot requests. With false: the savegame's picture "saveScreen.tga" (128 x 96) in
  // the current-save folder when a savegame is requested. With true: a pending screenshot, one for the
  // every-frame switch and, while a TGA series runs, a TGA, each numbered into Screenshots_directory.
  void MakeScreenShot(bool afterRender);
  // Renders the part left..right, top..bottom (fractions of the view, top down) over the whole view
  // into the back buffer and saves it at width x height (the view's size when either is below 1),
  // grey with the flag: as the file name in the program folder (a ".tga" name first deletes its
  // ".texture" cache file), or numbered into Screenshots_directory without a name. Then clears the
  // frame to black. False when the picture was not saved.
  bool RenderToBackBufferAndMakeScreenshot(const char* fileName, int width, int height, float left, float top,
                                           float right, float bottom, bool grey);
  // The viewport (x, y, width, height) that shows that part of the given viewport over all of it. Each
  // value is held to +-2^30 (the fractions are a script's); a part of no width or height, or fractions
  // that are not finite, give the viewport itself.
  static void MapViewportPart(const int viewport[4], float left, float top, float right, float bottom,
                              int out[4]);

  // ---- game keys (GameKeys.cpp) ----
  // The DirectInput scan code of a keyboard game key (1 to 104); 0 for every other number.
  static int GameKeyScanCode(int gameKey);
  // Whether the key is down; wentDown tells whether it was up in the previous frame. Numbers outside
  // 0..143 are never down (wentDown untouched); in control mode 0 a key not armed since the last reset
  // is not down either, and no key is down while the drop-down console is shown.
  bool GetGameKeyState(int gameKey, bool& wentDown) const;
  bool IsGameKeyPressed(int gameKey) const;
  // Down, and it went down this frame.
  bool IsGameKeyFirstTimePressed(int gameKey) const;
  // The negation of GetGameKeyState; key 0 is up with wentDown set.
  bool IsGameKeyUp(int gameKey, bool& wentDown) const;
  // The frame's game keys in control mode 0: arming, then the Game group's keys into controlInput.
  void ProcessGameInput();
  // The frame's control input into the player control's input block.
  void PassControlInput();
  // Control mode 1: only the screenshot key. Neither takes a screenshot while an Alt key is held.
  void ProcessScreenshotKey();
  // Whether either Alt key is down in the frame's keyboard state.
  bool IsAltHeld() const;
  // Reports the next game key that goes down to the script function name ("%s(%d)").
  void StartMonitorInput(const char* functionName);

  // ---- the mouse's events (GameKeys.cpp) ----
  void OnLeftButtonDown(int button, float x, float y) override;
  void OnLeftDoubleClick(int button, float x, float y) override;
  void OnLeftButtonUp(int button, float x, float y) override;
  void OnRightButtonDown(int button, float x, float y) override;
  void OnRightButtonUp(int button, float x, float y) override;
  void OnMiddleButtonDown(int button, float x, float y) override;
  void OnMiddleButtonUp(int button, float x, float y) override;
  void OnMouseMove(int button, float x, float y, float dx, float dy) override;
  void OnMouseWheel(int delta) override;
  void GetViewSize(int& width, int& height) const override {
    width = displayWidth;
    height = displayHeight;
  }
  // Switches the mouse's event logging.
  void EnableMouseConsoleOutput(bool on);
  // The mouse's wheel fraction and cursor; 0 without a mouse.
  float GetMouseWheelDelta() const;
  float GetMouseCursorX() const;
  float GetMouseCursorY() const;

  // Game start and stop.
  bool StartGame();
  void StopGame();
  // Shows "commercial_screen_<n>.tga" (an interface picture of ui_large) centred in a 1024 x 768
  // overlay over black: after the delay it fades in, stays and fades out, by the default timings
  // (0.1, 0.5, 1.0, 0.5 s) or the "P<n>Delay", "P<n>In", "P<n>Still", "P<n>Out" values of the User
  // interface setting Commercial_screen_params. A picture that cannot be loaded shows nothing. A quit
  // request (IsGameQuitRequested) ends the screen at once.
  void ShowIntroScreen(int n);
  // After the first level has started: when Show_commercial_screens is on, waits until the User
  // interface setting Min_display_time has passed since `introStart` (universal time); a quit request
  // ends the wait at once.
  void WaitMinDisplayTime(CGameTime introStart);
  // The timings ShowIntroScreen uses for screen n; each is kept at or below the User interface group's
  // kMaxDisplayTime (a larger one is logged).
  struct CIntroTimings {
    float delay = 0.1f, fadeIn = 0.5f, still = 1.0f, fadeOut = 0.5f;
  };
  static CIntroTimings GetIntroTimings(int n);
  // The darkness (0 picture at full brightness, 1 black) at t seconds into the fade of the timings.
  static float IntroDarkness(const CIntroTimings& timings, float t);
  // Applies changed video settings: AVS_REFRESH_TEXTURES reloads every texture, AVS_REFRESH_LIGHTMAPS the
  // scene's lightmaps, AVS_REFRESH_MESH_SHADERS (not while a scene loads) reloads every hardware-shader
  // effect, makes the projected shadows' render targets again, reloads every template and rebuilds the
  // render data of every scene object and terrain tile, AVS_REFRESH_FSE resets the full-screen effects.
  // Then a size or colour depth of the Game settings that differs from the view's is left for the main
  // loop to apply (the display-change request).
  void ApplyVideoSettings(int flags);
  // Plays "commercial_video_%02d" (n) in the main window with the cursor hidden and returns when it has
  // ended, failed or been skipped (Escape, Enter or Space); the window's messages are pumped meanwhile.
  void PlayIntroVideo(int n);
  void SetFreeCameraMode(bool on);
  int ResetKeyboard();
  bool IsCutsceneActive() const { return cutscene != nullptr; }

  // ---- cutscenes (GameCutscene.cpp)
  // Plays "<cutscene folder>\\<name>.cutscene" (the name as it is when it ends in ".cutscene") through a
  // cutscene camera; the object hears "OnCutsceneEnd" when it ends (nil at once when it cannot load).
  // Refused (logged) without a name and while one plays.
  void PlayCutscene(const char* name, CBaseObject* object);
  // The frame's step of the playing cutscene: Escape begins a skip, the scene sounds fade out for the
  // end, the closing step past the end and, on the frame after it, the end.
  void UpdateCutscene();
  // Ends the playing cutscene (nothing without one): the game camera and control come back, the
  // objects leave their cutscene state and the object hears "OnCutsceneEnd". Asked for while the
  // cutscene's own step runs (a script line), it ends right after that step.
  void SkipCutscene();
  // Ends the playing cutscene now as a skip ends it: its closing step (unless it ran), then the end.
  void EndCutsceneAtOnce();
  // A scene change (and the game's end) before the scene goes: the playing cutscene ends at once, and
  // no cutscene begins while it ends, so one whose end plays the next (a chain of any length, endless
  // too) ends with it; such a request is refused and logged.
  void EndCutscenesForSceneChange();
  // The game camera is kept and a cutscene camera with its view made current (once), and back.
  void CutsceneCameraOn();
  void CutsceneCameraOff();
  int32_t DisableCutsceneCharactersInScene();

  bool IsInsideScreenMargin(int x, int y) const;
  void SetTargetterPosition(float x, float y) { targetter = CVector2{x, y}; }
  CVector2 GetTargetterPosition() const { return targetter; }
  // Plays the wave as a 2D interface sound (no stub); the play id, -1 without a name or sound engine.
  int PlayUISound(const char* wave, float volume, float pitchRandomisation);
  // The current camera's unit view direction (w 0); (0, 1, 1, 0) without a current camera.
  Vector GetCameraDirection() const;
  // Whether vertex and pixel shaders are both enabled.
  bool ShadersPresent() const;
  void RenderUIScreen(bool on) { renderUIScreen = on; }
  // Makes the screen current (null: none); unless silent the old one hears OnBecomeInactive (new) and
  // the new one OnBecomeActive (old).
  void AddInterfaceScreen(CLEUserInterfaceScreen* screen, bool silent = false);
  CLEUserInterfaceScreen* GetCurrentScreen() const { return uiScreen; }
  void SetScreenShotGameMode(bool on) { screenshotGameMode = on; }
  void SetControlMode(int mode);
  void DisableFullScreenEffects(bool off) { fullScreenEffectsDisabled = off; }
  bool FullScreenEffectsDisabled() const { return fullScreenEffectsDisabled; }
  void BlockInput(bool block) { inputBlocked = block ? 1 : 0; }
  bool IsInputBlocked() const { return inputBlocked != 0; }

  // ---- the state the engine reads ----
  bool fullScreenEffectsDisabled = false;
  bool screenshotGameMode = false;
  CVector2 targetter{0, 0};
  int32_t doubleTapState = 0;
  int32_t doubleTapKey = -1;
  CGameTime doubleTapTime;
  CGameTime frameStartTime;
  CGameControl* Control = nullptr;  // owned: made with the game, deleted with it (gGameControl)
  bool consoleKeyEnabled = true;
  bool fullscreen = true;
  bool displayChangePending = false;
  int32_t pendingWidth = 0;
  int32_t pendingHeight = 0;
  bool pending32Bit = false;
  void (*keyCaptureCallback)(int gameKey) = nullptr;
  bool monitorInput = false;
  std::string monitorInputFunction;
  bool deactivationRequest = false;
  bool minimiseRequest = false;
  bool activationRequest = false;
  bool gameStarted = false;
  int32_t controlMode = 0;  // 0 normal, 1 free camera with the player held still
  int32_t inputBlocked = 0;
  CGameTime frameEndTime;
  std::array<uint8_t, 256> keyboardState{};
  std::array<uint8_t, 256> previousKeyboardState{};
  std::array<uint8_t, kGameKeyCount> gameKeyLatches{};
  CGameTime gameStartTime;
  std::unique_ptr<CMouse> mouse;  // null when the mouse failed
  bool keyboardOpen = false;
  bool saveRequest = false;
  int32_t glContext = -1;
  bool startPending = false;
  int32_t savegameSlot = 0;
  bool is32Bit = false;
  CGameTime seriesStartTime;
  int32_t pendingScreenshots = 0;
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  CGameTime referenceTime;
  int32_t levelSwitchState = 0;
  int32_t pauseSleep = 0;
  std::array<uint8_t, 3> mouseButtons{};
  std::array<uint8_t, 3> previousMouseButtons{};
  std::array<uint8_t, 3> handlerMouseButtons{};  // as the mouse's events left them; read each frame
  int32_t mouseWheelDelta = 0;
  CGameControlInput controlInput;
  int32_t loadRequest = 0;
  int32_t RenderDebugMode = 0;  // 0 normal scene render, 1 reduced render
  bool renderUIScreen = true;
  CLEUserInterfaceScreen* uiScreen = nullptr;
  CCutscene* cutscene = nullptr;             // owned while it plays
  std::unique_ptr<CCamera> savedGameCamera;  // the game camera while a cutscene camera is current
  CBaseObject* cutsceneObject = nullptr;     // forgotten when it is destroyed
  bool cutsceneEnding = false;
  bool cutsceneStepping = false;       // the cutscene's own step runs
  bool cutsceneStopRequested = false;  // a stop asked for during that step
  bool cutscenesRefused = false;       // the cutscenes end for a scene change: none begins

  // Deactivation state of the frame update.
  bool applicationDeactivated = false;
  int32_t pausedBeforeDeactivation = 0;

 private:
  void ClearMouseButtons();

  std::unique_ptr<CKeyBinds> keyBinds_;  // gKeyBinds while a game runs
  CGameTime lastFrameTime_;
  bool firstFrame_ = true;
};

extern CGame gGame;
