#include "game/Program.h"

#include <GL/gl.h>
#include <SDL.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/log/ProgressScheme.h"
#include "core/settings/GameFeel.h"
#include "core/settings/GlobalFeel.h"
#include "core/settings/RenderingFeel.h"
#include "core/settings/UserInterfaceFeel.h"
#include "core/threads/MainThreadBeat.h"
#include "core/time/GlobalTimer.h"
#include "game/DisplaySize.h"
#include "game/EngineStartup.h"
#include "game/FramePacer.h"
#include "game/FrontendHost.h"
#include "game/Game.h"
#include "game/GammaRamp.h"
#include "game/QuitWatchdog.h"
#include "platform/sound/AudioDevice.h"
#include "platform/system/SingleInstance.h"
#include "platform/system/Thread.h"
#include "platform/window/Cursor.h"
#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "platform/window/MessageBox.h"
#include "platform/window/WindowMessage.h"
#include "render/camera/Camera.h"
#include "render/gl/RenderContext.h"
#include "scene/loader/SceneLoader.h"
#include "script/LuaSystem.h"
#include "sound/SoundEngine.h"
#include "world/farm/LocalAgentThread.h"
#include "world/farm/NCNetThread.h"
#include "world/farm/NetCalcController.h"
#include "world/farm/NetCalcProtocol.h"

namespace {

// A quit request: set by the signal handlers and RequestGameQuit, kept until GameMain returns.
std::atomic<bool> gQuitRequested{false};
// Breaks a running script call (the script system's stop flag): set with the quit request and cleared
// when the release begins, so that the release's own script calls run.
std::atomic<bool> gScriptStop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets the flags");
bool gApplicationActive = true;
uint32_t gSingleInstanceMessage = 0;

// The lock file that the running game holds in its program folder.
constexpr char kLockFileName[] = "game.lock";

// Drawn frames: one per display refresh.
constexpr int kSwapInterval = 1;
// A turn of the main loop that draws no frame waits this long for the next event.
constexpr int32_t kIdleWaitMs = 10;

// The single-instance socket's name: the message's own, or GAME_INSTANCE_NAME (tests run their games
// side by side under names of their own).
std::string SingleInstanceName() {
  if (const char* name = std::getenv("GAME_INSTANCE_NAME"); name && *name) return name;
  return platform::kSingleInstanceMessage;
}

// GAME_FIXED_FRAME_STEP=<seconds> (above 0, at most the clock's 0.1-s frame limit): every frame of the
// main loop advances the game clock by exactly that step, so recorded runs see the same game times.
// The step in seconds; 0 when none is set or the text is no such step.
double FixedFrameStep() {
  const char* text = std::getenv("GAME_FIXED_FRAME_STEP");
  if (!text || !*text) return 0.0;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(seconds > 0.0) || seconds > 0.1) return 0.0;
  return seconds;
}

void SetUpFixedFrameStep() {
  const char* text = std::getenv("GAME_FIXED_FRAME_STEP");
  if (!text || !*text) return;
  const double seconds = FixedFrameStep();
  if (seconds <= 0.0) {
    if (gConsole)
      gConsole->print(1, "GAME_FIXED_FRAME_STEP \"%s\" is not a step of 0 to 0.1 s; ignored", text);
    return;
  }
  gGlobalTimer.SetFixedStep(CGameTime::FromSeconds(seconds));
  // The clock starts from zero, so that a run's game times do not carry how long start-up took.
  gGlobalTimer.Reset(CGameTime::ZERO);
  if (gConsole) gConsole->print("Fixed frame step: %g s", seconds);
}

// A fixed-step run plays its sound on OpenAL Soft's loopback device in lock step with the frames, so the
// sound follows the game clock and not the wall clock; GAME_SOUND_CAPTURE=<path> writes what it renders
// into that WAV file. For the life of one GameMain; the device request is given back at its end.
class CSoundLockStepScope {
 public:
  CSoundLockStepScope() {
    if (FixedFrameStep() <= 0.0) return;
    on_ = true;
    previous_ = platform::GetAudioDeviceRequest();
    platform::SetAudioDeviceRequest({platform::CAudioDeviceRequest::LOOPBACK, ""});
    const char* capture = std::getenv("GAME_SOUND_CAPTURE");
    gSoundEngine.SetLockStep(true, capture ? capture : "");
  }
  ~CSoundLockStepScope() {
    if (!on_) return;
    gSoundEngine.SetLockStep(false);
    platform::SetAudioDeviceRequest(previous_);
  }
  CSoundLockStepScope(const CSoundLockStepScope&) = delete;
  CSoundLockStepScope& operator=(const CSoundLockStepScope&) = delete;

 private:
  bool on_ = false;
  platform::CAudioDeviceRequest previous_;
};

void OnSignal(int) {
  gQuitRequested.store(true);
  gScriptStop.store(true);
}

double MonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// GAME_UNPACED_FRAMES=1: the loop draws every frame as soon as the last is done and the swaps do not
// wait for the display (benchmarks timing the frame's own work).
bool UnpacedFrames() {
  const char* text = std::getenv("GAME_UNPACED_FRAMES");
  return text && std::strcmp(text, "1") == 0;
}

// Sets the swap interval of the current GL context where the display offers it, and paces the drawn
// frames to the display's refresh where its swaps do not wait.
void SetUpFramePacing(CFramePacer& pacer) {
  const int interval = UnpacedFrames() ? 0 : kSwapInterval;
  if (gGame.glContext >= 0 && SDL_GL_SetSwapInterval(interval) != 0 && gConsole) {
    gConsole->print(2, "The display offers no swap interval: %s", SDL_GetError());
  }
  platform::CDisplayMode mode;
  pacer.SetRate(interval, platform::GetCurrentDisplayMode(mode) ? mode.refreshRate : 0);
}

double SecondsSince(CGameTime start) {
  return gGlobalTimer.GetTime().TimeDifference(start);
}

void LogDone(CGameTime start) {
  if (gConsole) gConsole->print("...done in %f", SecondsSince(start));
}

intptr_t MainWindowProc(platform::CMainWindow& window, const platform::CWindowMessage& message) {
  using namespace platform;
  switch (message.message) {
    case WM_CREATE: {
      if (!GetMouseCapture()) {
        CaptureMouse(window);
        int width = 0, height = 0;
        GetScreenSize(width, height);
        SetCursorPosition(width / 2, height / 2);
      }
      gGame.window = &window;
      gGame.glContext = CreateGLContext(window.GetSDLWindow(), 0, 0, 0, 0, false);
      MakeGLContextCurrent(gGame.glContext, false);
      if (gGame.glContext >= 0) {  // the client area starts black
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window.GetSDLWindow());
      }
      window.BringToTop();
      return 0;
    }
    case WM_DESTROY:
      MakeGLContextCurrent(-1, false);
      DeleteGLContext(gGame.glContext);
      SetArrowCursor();
      ReleaseMouseCapture();
      gCurrentCamera.reset();
      PostQuitMessage(0);
      return 0;
    case WM_PAINT:
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_ACTIVATEAPP:
      if (gApplicationActive) {
        if (!message.wParam) gGame.deactivationRequest = true;
      } else if (message.wParam) {
        gApplicationActive = true;
        if (gGame.fullscreen) window.ApplyGameMode();
        gGame.activationRequest = true;
        window.Show(SW_RESTORE);
      }
      return 0;
    case WM_SETCURSOR:
      if (IsCursorVisible()) SetCursorVisible(false);
      return 1;
    case WM_KEYDOWN:
      gGame.OnKeyDown(static_cast<int>(message.wParam));
      return 0;
    case WM_CHAR:
      gGame.OnChar(static_cast<int>(message.wParam));
      return 0;
    case WM_SIZE: {
      // The desktop gave the window's client area another size than the game's view (a window manager
      // that tiles or maximises windows does so though the window asks to keep its size): the view
      // takes the new size, so that the whole picture fills the window, and the front-end windows, the
      // fonts, the interface and the full-screen effects are laid out for it. The game's own size
      // changes arrive here with the size the view already has.
      const int width = static_cast<int>(message.lParam & 0xFFFF);
      const int height = static_cast<int>((message.lParam >> 16) & 0xFFFF);
      // The view's targets are made at this size: a side beyond any the engine asks of a display keeps
      // the view as it is.
      if (width > kMaxDisplaySide || height > kMaxDisplaySide) {
        if (gConsole)
          gConsole->print(2, "The window's client area of %dx%d is larger than a view may be (sides up to %d)",
                          width, height, kMaxDisplaySide);
        return 0;
      }
      if (width > 0 && height > 0 && gGame.displayWidth > 0 && !gGame.displayChangePending &&
          !window.IsMinimized() && (width != gGame.displayWidth || height != gGame.displayHeight)) {
        if (gConsole)
          gConsole->print("The window's client area is %dx%d: the view takes that size", width, height);
        gGame.displayWidth = width;
        gGame.displayHeight = height;
        // Before the host's start its own layout comes with it.
        if (glwfc.IsEnabled()) glwfc.Relayout();
      }
      return 0;
    }
    case WM_SYSCOMMAND:
      return 0;  // every system command is swallowed
    case WM_CLOSE:
      // The session asks the program to end: release the engine in order.
      gGame.running = false;
      return 0;
    default:
      if (gSingleInstanceMessage && message.message == gSingleInstanceMessage)
        return platform::kSingleInstanceAnswer;
      return window.DefaultProcedure(message);
  }
}

// Applies a pending display change: the mode when fullscreen, then the centred rectangle.
void ApplyDisplayChange(platform::CMainWindow& window) {
  if (gGame.fullscreen) {
    const CGameTime start = gGlobalTimer.GetTime();
    window.SetDisplayMode(gGame.pendingWidth, gGame.pendingHeight, gGame.pending32Bit ? 32 : 16);
    if (gConsole) gConsole->print("ChangeDisplaySettings time: %f\n", SecondsSince(start));
  }
  uint32_t style = 0;
  const platform::CWindowRect rect =
      platform::ComputeWindowRect(gGame.pendingWidth, gGame.pendingHeight, gGame.fullscreen, style);
  gGame.displayWidth = gGame.pendingWidth;
  gGame.displayHeight = gGame.pendingHeight;
  gGame.is32Bit = gGame.pending32Bit;
  window.SetWindowRect(rect);
  glwfc.Relayout();
  gGame.displayChangePending = false;
}

// The pending game start: the first scene loads and the game starts.
bool ServeGameStart(platform::CMainWindow& window, CGameTime introStart) {
  gProgressScheme.StartScheme(PS_LOAD_SCENE_AND_START_GAME);
  gGame.SetState(GAME_STATE_STARTING);
  const bool input = gGame.InitDirectInput();
  gGame.startPending = false;
  if (!input) {
    platform::ShowMessageBox("Cannot start game", "Warning", platform::MB_OK);
    gGame.running = false;
    window.Destroy();
    gGammaRamp.Restore();
    return false;
  }
  gGame.SetState(GAME_STATE_LOADING);
  glwfc.SetGameReady(false);
  // The first level; a scene that cannot be loaded leaves the empty scene, and the game starts on it.
  char scene[300];
  std::snprintf(scene, sizeof scene, "scenes\\%s.scene", gGameFeel ? gGameFeel->First_level_scene : "");
  gSceneLoader.LoadScene(scene, 0);
  gGame.StartGame();
  glwfc.SetGameReady(true);
  gGame.SetState(GAME_STATE_RUNNING);
  gProgressScheme.EndScheme();
  gGame.WaitMinDisplayTime(introStart);
  return true;
}

void Shutdown(platform::CMainWindow& window) {
  // The release's own script calls run to their end (under the time limit).
  gScriptStop.store(false);
  gGame.SetState(GAME_STATE_STOPPING);
  if (gConsole) gConsole->print("releasing server");
  CGameTime start = gGlobalTimer.GetTime();
  gGame.StopGame();
  LogDone(start);
  if (gConsole) gConsole->print("releasing glwfc");
  start = gGlobalTimer.GetTime();
  glwfc.Release();
  gGame.Close();
  LogDone(start);
  gProgressScheme.EndScheme();
  if (gConsole) gConsole->print("releasing engine");
  EngineRelease();
  window.Destroy();
  gGammaRamp.Restore();
  gGame.SetState(GAME_STATE_RUNNING);
}

// The exit code: the quit message's, or kExitUnsavedFiles when a file the game keeps could not be
// written during the run (the log names each; it may be one of them).
int ExitCode(int quitCode) {
  const int failed = GetFailedWriteCount();
  if (quitCode != 0 || failed == 0) return quitCode;
  std::fprintf(stderr, "game: %d file(s) or folder(s) could not be written; see the log\n", failed);
  return kExitUnsavedFiles;
}

}  // namespace

CCommandLine ParseCommandLine(const std::string& line) {
  CCommandLine result;
  std::string copy = line;
  for (char* token = strtok(copy.data(), " \t/"); token; token = strtok(nullptr, " \t/")) {
    if (strcasecmp(token, "window") == 0) result.fullscreen = false;
    if (strcasecmp(token, "console") == 0) result.consoleKey = true;
  }
  return result;
}

void RequestGameQuit() {
  gQuitRequested.store(true);
  gScriptStop.store(true);
}

bool IsGameQuitRequested() {
  return gQuitRequested.load();
}

void ClearGameQuitRequest() {
  gQuitRequested.store(false);
  gScriptStop.store(false);
}

bool SleepUnlessQuitRequested(uint32_t milliseconds) {
  constexpr uint32_t kStepMs = 50;
  while (milliseconds > 0) {
    if (IsGameQuitRequested()) return false;
    const uint32_t step = std::min(milliseconds, kStepMs);
    platform::Sleep(step);
    milliseconds -= step;
  }
  return !IsGameQuitRequested();
}

int GameMain(const std::string& commandLine) {
  // Our own handlers, set before the video starts, so SDL leaves SIGINT and SIGTERM to us.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Running script calls break on a quit request; both are forgotten when this returns.
  SetScriptStopFlag(&gScriptStop);
  // Start-up's waits for the sound thread end on a quit request too.
  SetSoundStopFlag(&gQuitRequested);
  struct CQuitScope {
    ~CQuitScope() {
      SetScriptStopFlag(nullptr);
      SetSoundStopFlag(nullptr);
      ClearGameQuitRequest();
    }
  } quitScope;
  // A game asked to end that shows no sign of life is ended by the watchdog.
  const CQuitWatchdog watchdog(gQuitRequested);

  ForgetStartupNotes();
  const CCommandLine options = ParseCommandLine(commandLine);
  gGame.fullscreen = options.fullscreen;
  gGame.consoleKeyEnabled = options.consoleKey;

  // One game at a time: ask the running one, then take the program folder's lock, both before
  // start-up touches the folder (it empties "current-save"). The log lives in that folder, so a second
  // game says why it ends on stderr.
  const std::string instanceName = SingleInstanceName();
  if (platform::IsAnotherInstanceRunning(instanceName.c_str())) {
    std::fprintf(stderr, "Another instance of the game is running: this one ends.\n");
    return 1;
  }
  std::string folder = ProgramFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string lockPath = folder + kLockFileName;
  platform::CInstanceLock folderLock;
  if (!folderLock.Acquire(lockPath.c_str()) && folderLock.IsHeldElsewhere()) {
    std::fprintf(stderr, "Another instance of the game uses the program folder %s: this one ends.\n",
                 folder.c_str());
    return 1;
  }
  gSingleInstanceMessage = platform::RegisterWindowMessage(platform::kSingleInstanceMessage);
  platform::CSingleInstance instance(instanceName.c_str());
  const bool listening = instance.Listen();

  const CSoundLockStepScope soundLockStep;
  EngineStartup(ENGINE_LOCAL_GAME, 0);
  if (gConsole && !listening) {
    gConsole->print(2, "Cannot listen for a second instance on \"%s\": %s", instanceName.c_str(),
                    std::strerror(instance.GetError()));
  }
  if (gConsole && !folderLock.IsHeld()) {
    gConsole->print(2, "Cannot lock %s: %s", lockPath.c_str(), std::strerror(folderLock.GetError()));
  }
  EngineStartup(ENGINE_LOCAL_GAME, 1);

  int width = 0, height = 0;
  GetSettingsDisplaySize(gGame.fullscreen, width, height);
  const bool bits32 = gGameFeel && gGameFeel->Is16bitOr32bit != 0;
  if (gRenderingFeel) gRenderingFeel->Max_lights_per_object = 0;
  gGame.glContext = -1;

  platform::StartVideo();
  auto window = std::make_unique<platform::CMainWindow>();
  platform::CWindowDesc desc;
  char title[256] = {};
  if (gGlobalFeel) std::snprintf(title, sizeof title, "%.*s", 255, gGlobalFeel->Game_name);
  desc.title = title;
  desc.width = width;
  desc.height = height;
  desc.fullscreen = gGame.fullscreen;
  desc.bitsPerPixel = bits32 ? 32 : 16;
  if (!window->Create(desc, MainWindowProc)) {
    if (gConsole) gConsole->print(1, "Cannot create the main window: %s", platform::GetVideoError());
    EngineRelease();
    return 1;
  }
  window->Show(platform::SW_SHOW);
  window->BringToTop();
  platform::SetCursorVisible(false);

  gGame.SetState(GAME_STATE_STARTING);
  const int context = gGame.glContext;
  gGame.init(width, height);
  gGame.glContext = context;
  gGammaRamp.SaveDeviceGamma();
  gGammaRamp.Apply();
  gGame.StartVideoMemory();
  glwfc.CreateDefaultCamera();
  MakeGLContextCurrent(gGame.glContext, false);
  gCurrentCamera->SetViewport(gGame.displayWidth, gGame.displayHeight, 0, 0);
  CFramePacer pacer;
  SetUpFramePacing(pacer);

  EngineStartup(ENGINE_LOCAL_GAME, 2, window->GetSDLWindow());
  window->BringToTop();
  CGameTime introStart = gGlobalTimer.GetUniversalTime();
  // Intro music needs the sound device; without it the pictures come first and the device opens
  // meanwhile (phase 3 waits for it).
  const bool introMusic = gGameFeel && gGameFeel->Show_commercial_screens && gUserInterfaceFeel &&
                          !gUserInterfaceFeel->Commercial_screen_music.IsEmpty();
  if (introMusic) FinishSoundStart();
  if (StartIntroMusic()) introStart = gGlobalTimer.GetUniversalTime();
  if (gGameFeel && gGameFeel->Show_commercial_screens) {
    for (int n = 0; n <= 3; ++n) gGame.ShowIntroScreen(n);
  }

  gGame.SetState(GAME_STATE_STARTING);
  EngineStartup(ENGINE_LOCAL_GAME, 3);
  EngineStartup(ENGINE_LOCAL_GAME, 4);
  glwfc.Init();
  SetUpFixedFrameStep();
  if (gConsole) gConsole->print("Entering the main loop");

  bool loop = true;
  for (;;) {
    BeatMainThread();
    if (gQuitRequested.load()) gGame.running = false;
    if (gGame.minimiseRequest) {
      gGame.minimiseRequest = false;
      window->Show(platform::SW_MINIMIZE);
      if (gGame.fullscreen) window->RestoreDesktopMode();
      gApplicationActive = false;
    }
    platform::CWindowMessage message;
    while (platform::PeekMessage(message)) {
      if (message.message == platform::WM_QUIT) {
        if (gGame.fullscreen && window->IsCreated()) window->RestoreDesktopMode();
        instance.Stop();
        platform::StopVideo();
        return ExitCode(static_cast<int>(message.wParam));
      }
      platform::DispatchMessage(message);
    }
    bool idle = !loop;
    if (loop && !gGame.startPending) {
      // Until the next frame's slot the loop waits for events; an event ends the wait, and its turn
      // handles it.
      if (const int32_t wait = pacer.WaitMs(MonotonicSeconds()); wait > 0) {
        platform::WaitMessage(wait);
      } else {
        const double frameStart = MonotonicSeconds();
        const int64_t lastDrawn = gGame.frameEndTime.Ticks();
        gGame.Update();
        if (gGame.frameEndTime.Ticks() != lastDrawn) {
          pacer.FrameDrawn(frameStart);
        } else {
          idle = true;
        }
      }
    }
    if (gGame.startPending && !ServeGameStart(*window, introStart)) loop = false;
    if (!gGame.running && loop) {
      if (gGameFeel && gGameFeel->Show_commercial_screens) {
        for (int n = 4; n <= 6; ++n) gGame.ShowIntroScreen(n);
      }
      loop = false;
      Shutdown(*window);
    }
    if (gGame.displayChangePending && window->IsCreated()) ApplyDisplayChange(*window);
    if (idle && !gGame.displayChangePending) platform::WaitMessage(kIdleWaitMs);
  }
}

namespace {

// GAME_FARM_AGENT_PORT and GAME_FARM_SERVER_PORT (1 to 65535) replace the farm's ports: tests run
// agents side by side on ports of their own.
void SetUpFarmPorts() {
  const auto port = [](const char* name, int32_t& out) {
    const char* text = std::getenv(name);
    if (!text || !*text) return;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 65535) {
      if (gConsole) gConsole->print(1, "%s \"%s\" is not a port; ignored", name, text);
      return;
    }
    out = static_cast<int32_t>(value);
  };
  port("GAME_FARM_AGENT_PORT", GetNetCalcSettings().agentPort);
  port("GAME_FARM_SERVER_PORT", GetNetCalcSettings().serverPort);
}

}  // namespace

int FarmAgentMain(const std::string&) {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SetScriptStopFlag(&gScriptStop);
  SetSoundStopFlag(&gQuitRequested);
  struct CQuitScope {
    ~CQuitScope() {
      SetScriptStopFlag(nullptr);
      SetSoundStopFlag(nullptr);
      ClearGameQuitRequest();
    }
  } quitScope;
  // A game asked to end that shows no sign of life is ended by the watchdog.
  const CQuitWatchdog watchdog(gQuitRequested);

  EngineStartup(ENGINE_LOCAL_AGENT, 0);
  SetUpFarmPorts();
  EngineStartup(ENGINE_LOCAL_AGENT, 1);
  platform::StartVideo();
  auto window = std::make_unique<platform::CMainWindow>();
  platform::CWindowDesc desc;
  desc.title = "farm agent";
  desc.width = 64;
  desc.height = 64;
  // The agent draws nothing: its window exists for the sound device and stays hidden.
  if (!window->Create(desc, nullptr)) {
    if (gConsole) gConsole->print(1, "Cannot create the agent's window: %s", platform::GetVideoError());
    EngineRelease();
    return 1;
  }
  window->Show(platform::SW_HIDE);
  EngineStartup(ENGINE_LOCAL_AGENT, 2, window->GetSDLWindow());
  EngineStartup(ENGINE_LOCAL_AGENT, 3);
  EngineStartup(ENGINE_LOCAL_AGENT, 4);
  if (gConsole) gConsole->print("Farm agent running");
  CLocalAgentThread* agent = GetLocalAgentThread();
  int status = 0;
  while (!gQuitRequested.load()) {
    platform::CWindowMessage message;
    while (platform::PeekMessage(message)) {
      if (message.message == platform::WM_QUIT) gQuitRequested.store(true);
    }
    agent->Pump();
    // An agent that cannot listen (its port taken) is never reached by a server: it ends.
    const CNetCalcController* farm = gNetCalcController.load();
    const CNCNetThread* listener = farm ? farm->GetListener() : nullptr;
    if (const int32_t error = listener ? listener->GetListenError() : 0; error != 0) {
      if (gConsole)
        gConsole->print(1, "Farm agent: cannot listen on port %d (%s); it ends",
                        GetNetCalcSettings().agentPort, std::strerror(error));
      status = 1;
      break;
    }
  }
  gScriptStop.store(false);
  if (gConsole) gConsole->print("releasing engine");
  EngineRelease();
  window->Destroy();
  platform::StopVideo();
  return ExitCode(status);
}
