// The frame of the game: update, render, pause, input reading and the window's key messages.

#include <GL/gl.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "character/CharacterObject.h"
#include "character/GameControl.h"
#include "core/input/KeyBinds.h"
#include "core/input/Mouse.h"
#include "core/input/ScriptText.h"
#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/EngineFeel.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GameFeel.h"
#include "core/settings/MainFeel.h"
#include "core/storage/FileSystem.h"
#include "core/time/GlobalTimer.h"
#include "cutscene/Cutscene.h"
#include "game/EngineStartup.h"
#include "game/FrontendHost.h"
#include "game/Game.h"
#include "physics/PhysicsWorld.h"
#include "platform/input/Keyboard.h"
#include "platform/system/Thread.h"
#include "platform/window/Cursor.h"
#include "platform/window/WindowMessage.h"
#include "render/camera/Camera.h"
#include "render/camera/GameCamera.h"
#include "render/fullscreen/FSEffectManager.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderQueue.h"
#include "render/gl/RenderStateCache.h"
#include "render/overlay/Overlay.h"
#include "render/overlay/Screenshot.h"
#include "scene/ObjectManager.h"
#include "scene/loader/SceneLoader.h"
#include "script/LuaSystem.h"
#include "script/TickScheduler.h"
#include "sound/SoundEngine.h"
#include "ui/UserInterfaceScreen.h"
#include "world/farm/LocalAgentThread.h"
#include "world/farm/NetCalcController.h"

namespace {

// The scene pass flags of the game's frame, and the reduced render's pass and flags.
constexpr int32_t kScenePassFlags = 0x1C003;
constexpr int32_t kReducedPass = 12;
constexpr int32_t kReducedPassFlags = 0x1C023;

}  // namespace

void CGame::Update() {
  if (!running || startPending) return;
  // While the farm runs, its computing thread owns the scene: the frame only drives the farm.
  if (CNetCalcController* farm = gNetCalcController.load(); farm && farm->IsRunning()) {
    GetLocalAgentThread()->Pump();
    return;
  }
  frameStartTime = gGlobalTimer.GetUniversalTime();
  // An object deleted during the frame (by a script, a callback, a contact) stays whole until the
  // frame is over: the walks and callbacks that may still hold it finish first.
  const CObjectManager::CDeletionScope deletions;

  if (deactivationRequest) {
    deactivationRequest = false;
    if (!applicationDeactivated) {
      if (levelSwitchState == 0) {
        pausedBeforeDeactivation = paused;
        if (gConsole) gConsole->print("App deactivation: %d\n", pausedBeforeDeactivation);
        if (!paused) PauseGame(1, 0);
      }
      minimiseRequest = true;
      applicationDeactivated = true;
    }
  }
  if (activationRequest) {
    activationRequest = false;
    if (applicationDeactivated) {
      applicationDeactivated = false;
      if (levelSwitchState == 0) {
        if (gConsole) gConsole->print("App activation: %d\n", pausedBeforeDeactivation);
        PauseGame(pausedBeforeDeactivation, 0);
      }
    }
  }
  if (platform::IsCursorVisible()) platform::SetCursorVisible(false);

  // Statistics: every timer row's milliseconds since its last read, and this frame's FPS.
  const CGameTime now = gGlobalTimer.GetUniversalTime();
  if (firstFrame_) {
    lastFrameTime_ = now;
    firstFrame_ = false;
  }
  for (int i = 0; i < kCounterCount; ++i) {
    CProfilerRecord& record = counters_[i];
    if (!record.counter) continue;
    record.counter->Enable(record.enabled);
    if (record.enabled) record.value = static_cast<float>(record.counter->ReadSeconds() * 1000.0);
  }
  const double frameSpan = now.TimeDifference(lastFrameTime_);
  counters_[COUNTER_FPS].value = frameSpan > 0 ? static_cast<float>(1.0 / frameSpan) : 0.0f;
  lastFrameTime_ = now;

  // The clock: the step is cut at the timer's maximum (a fixed step moves it on by exactly one step).
  gGlobalTimer.AdvanceFixedStep();
  // A fixed-step run's sound follows the game clock: the step's audio is rendered here, after the sound
  // messages of the frame before (nothing unless the sound engine runs in lock step).
  if (const int64_t fixed = gGlobalTimer.GetFixedStep().Ticks(); fixed > 0)
    gSoundEngine.RenderStep(static_cast<double>(fixed) / gCounterFrequencyD);
  const CGameTime gameTime = gGlobalTimer.GetGameTime();
  const CGameTime step = gGlobalTimer.FrameStep(gameTime);
  previousGameTime = CurrentFrameTime;
  CurrentFrameTime = gameTime;
  CurrentFrameElapsedTime = static_cast<float>(static_cast<double>(step.Ticks()) / gCounterFrequencyD);
  CurrentSystemTime = gGlobalTimer.GetUniversalTime();
  ++CurrentFrame;

  if (paused && pauseSleep) platform::Sleep(50);
  // The targetter aims through the screen point the scripts gave (SetTargetterPosition) this frame.
  if (Control) Control->Targetter.ScreenAimPoint = targetter;
  // The physics world steps first, then the objects take its results.
  if (!paused && CurrentFrameElapsedTime > 0) {
    CPhysicsWorld::Update();
    UpdateObjects(CurrentFrameTime);
  }

  // A requested scene change runs here, between the objects' update and the input.
  if (gameStarted && gSceneLoader.IsChangePending() && !gSceneLoader.IsChangeRunning()) {
    gSceneLoader.BeginChange();
    gSceneLoader.PerformSceneChange();
  }

  BeginCounter(COUNTER_INPUT);
  controlInput = CGameControlInput();
  if (glwfc.IsGameReady()) ReadKeyboard();
  // The drop-down console takes the keys while it is shown; a cutscene only moves its camera.
  if (glwfc.GetConsole().IsShown() || cutscene) {
    if (cutscene && Control) Control->UpdateCamera();
  } else if (controlMode == 0) {
    if (!inputBlocked) {
      ProcessGameInput();
      if (gKeyBinds) gKeyBinds->RunBoundCommands(keyboardState.data(), previousKeyboardState.data());
    }
    PassControlInput();
    // The control steps once a game runs (before that there is nothing to steer).
    if (!paused && gameStarted && Control) Control->Update();
    if (!paused && CurrentFrameElapsedTime > 0 && gObjectManager) gObjectManager->UpdateSoundOcclusion();
  } else if (controlMode == 1) {
    if (!inputBlocked) ProcessScreenshotKey();
    // The player is held still while the free camera looks round.
    if (CBaseCharacterObject* player = CGameControl::GetPlayer())
      player->ControlPlayerMovement(CVector3(0, 0, 0), 0, 0, 0);
    if (CurrentFrameElapsedTime > 0 && gameStarted && Control) Control->Update();
  }
  // The wheel's notches count in the frame whose game input reads them, or not at all.
  mouseWheelDelta = 0;
  if (Control) Control->ClearInput();
  // The game cameras take the field of view the control's camera settings hold in force.
  if (Control && Control->GetCameraFOV() > 0.0f) gGameCameraInputs.fieldOfView = Control->GetCameraFOV();
  if (saveRequest) {
    saveRequest = false;
    char slot[32];
    std::snprintf(slot, sizeof slot, "savegame-%d", savegameSlot);
    gSceneLoader.SaveGame(slot, savegameSlot == 0);
  }
  EndCounter(COUNTER_INPUT);

  BeginCounter(COUNTER_CLIENT);
  if (!paused && CurrentFrameElapsedTime > 0 && cutscene) UpdateCutscene();
  EndCounter(COUNTER_CLIENT);

  BeginCounter(COUNTER_RENDERING);
  if (glContext == -1 || !glwfc.IsGameReady() || applicationDeactivated) {
    EndCounter(COUNTER_RENDERING);
    // Keeps a minimised game idle; an event (the activation) ends the wait early.
    if (!glwfc.IsGameReady() || applicationDeactivated) platform::WaitMessage(250);
    return;
  }
  if (loadRequest) {
    char slot[32];
    std::snprintf(slot, sizeof slot, "savegame-%d", savegameSlot);
    loadRequest = 0;
    gSceneLoader.LoadGame(slot);
    glwfc.SetGameReady(false);
  } else {
    gCurrentRenderingContext = -1;  // the renderer's cache of the current context is stale
    MakeGLContextCurrent(glContext, false);
    if (gCurrentCamera) gCurrentCamera->SetViewport(displayWidth, displayHeight, 0, 0);
    Render(true);
    if (gameStarted) NoteLevelFrame();
  }
  EndCounter(COUNTER_RENDERING);
  frameEndTime = gGlobalTimer.GetUniversalTime();
}

void CGame::UpdateObjects(CGameTime now) {
  if (gObjectManager) {
    gObjectManager->cGameUpdate(CurrentFrameElapsedTime, now);
  } else {
    gTickScheduler.RunDueTicks(now);
  }
}

void CGame::Render(bool swap) {
  BeginCounter(COUNTER_TEST4);
  BeginCounter(COUNTER_TESTD);
  // A full-screen interface hides the scene: the frame is black under it. The scene is drawn into the
  // full-screen effects' capture while they are active.
  // During a cutscene the interface is drawn only when the cutscene keeps it (SwitchUI).
  const bool interfaceShown = renderUIScreen && uiScreen && (!cutscene || cutscene->SwitchUI);
  const bool interfaceOnly = interfaceShown && uiScreen->IsFullScreen();
  if (!interfaceOnly) gFSEffectManager.BeginCapture();
  if (gCurrentCamera) gCurrentCamera->BeginFrame(nullptr);
  EndCounter(COUNTER_TESTD);
  if (interfaceOnly) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    // The scene: the render queue of the frame, filled by the object manager's scene pass (the
    // camera's pass, or the reduced pass 12), then the full-screen effects and its debug labels.
    BeginCounter(COUNTER_TESTC);
    // The game's window renders on its own: the animation buffer starts its frame here, so that the
    // skinned objects write their vertices afresh.
    ResetRenderQueue(true);
    EndCounter(COUNTER_TESTC);
    BeginCounter(COUNTER_TESTI);
    if (gObjectManager) {
      if (RenderDebugMode == 0) {
        gObjectManager->RenderScene(gCurrentCamera ? gCurrentCamera->renderMode : 11, kScenePassFlags);
      } else if (RenderDebugMode == 1) {
        gObjectManager->RenderScene(kReducedPass, kReducedPassFlags);
      }
    }
    EndCounter(COUNTER_TESTI);
    FlushRenderQueue(static_cast<float>(CurrentFrameTime.Seconds()));
    BeginCounter(COUNTER_FSE);
    gFSEffectManager.EndCapture();
    EndCounter(COUNTER_FSE);
    BeginCounter(COUNTER_TESTE);
    if (gObjectManager) gObjectManager->RenderDebugInfo();
    EndCounter(COUNTER_TESTE);
  }
  // The script collector runs every n-th frame (0: never).
  const uint32_t interval = gEngineFeel ? static_cast<uint32_t>(gEngineFeel->LUA_gc_call_interval) : 0;
  if (interval != 0 && CurrentFrame % interval == 0) {
    const int freed = gLua.CallGC();
    if (gGameDebugFeel && gGameDebugFeel->Report_LUA_gc_stats) {
      if (gConsole) gConsole->print(4, "LUA GC: %d KB freed", freed);
      gLua.PrintMemoryUsage();
    }
  }
  // The scene, the interface and the overlays change GL state directly: the queue's cache starts over.
  CRenderStateCache::Reset();
  // The camera's screen overlay (a cutscene's letterbox bars), then the interface in interface space
  // over both, so that the bars never hide the subtitles, then the cutscene's screen fade over all.
  if (gCurrentCamera) gCurrentCamera->DrawScreenOverlay();
  if (interfaceShown) uiScreen->Render();
  if (cutscene) cutscene->DrawScreenFade(dynamic_cast<GameCamera*>(gCurrentCamera.get()));
  if (glwfc.IsEnabled()) glwfc.Render();
  EndCounter(COUNTER_TEST4);
  MakeScreenShot(true);
  if (swap && gCurrentCamera) gCurrentCamera->EndFrame();
}

void CGame::RenderLoadingScreen() {
  if (!uiScreen || !uiScreen->supportsProgress || glContext < 0) return;
  gCurrentRenderingContext = -1;
  if (!MakeGLContextCurrent(glContext, false)) return;
  glViewport(0, 0, displayWidth, displayHeight);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  uiScreen->Render();
  SwapFrameBuffers();
}

void CGame::PauseGame(int pause, int sleep) {
  if (gConsole) gConsole->print("PAUSE GAME: %d, %d\n", pause, applicationDeactivated ? 1 : 0);
  if (applicationDeactivated) {
    pausedBeforeDeactivation = pause;
    return;
  }
  if ((pause != 0) == (paused != 0)) return;
  if (pause) {
    const CGameTime now = gGlobalTimer.GetGameTime();
    paused = 1;
    pauseSleep = sleep;
    gGlobalTimer.SetLastFrameTime(now);
    pauseTime = now;
    UpdateObjects(now);
  } else {
    // The clock continues from the pause time: no game time passed.
    paused = 0;
    gGlobalTimer.SetTime(pauseTime, false);
  }
}

void CGame::ReadKeyboard() {
  previousMouseButtons = mouseButtons;
  mouseButtons = handlerMouseButtons;
  if (keyboardOpen) {
    previousKeyboardState = keyboardState;
    keyboardState.fill(0);
    platform::ReadKeyboardState(keyboardState.data());
    // The console key, left of 1 (scan code 0x29). With a Shift key (42, 54) held it types "~" into the
    // open console's line (the character comes as text input) instead of closing it.
    constexpr int kConsoleKey = 0x29;
    const bool shifted = ((keyboardState[42] | keyboardState[54]) & 0x80) != 0;
    const bool typesTilde = shifted && glwfc.GetConsole().IsShown();
    if (consoleKeyEnabled && !typesTilde && (keyboardState[kConsoleKey] & 0x80) &&
        !(previousKeyboardState[kConsoleKey] & 0x80)) {
      glwfc.GetConsole().Toggle();
      // The keys held now belong to the console: each counts for the game after its release.
      gameKeyLatches.fill(0);
    }
  }
  // The mouse's handlers run inside its read; their button states count from the next frame on.
  if (mouse) mouse->ReadInput();

  if (monitorInput) {
    for (int key = 0; key < kGameKeyCount; ++key) {
      bool wentDown = false;
      if (!GetGameKeyState(key, wentDown) || !wentDown) continue;
      if (keyCaptureCallback) keyCaptureCallback(key);
      if (!monitorInputFunction.empty()) {
        const std::string call = monitorInputFunction + "(" + std::to_string(key) + ")";
        RunScriptText(call.c_str());
      }
      // The press is used up. No key goes down in this frame (so the key bindings see nothing), and with
      // the latches cleared a key that is still held counts only after its release: clearing both states
      // instead would let the held key go down again in the next frame.
      previousKeyboardState = keyboardState;
      gameKeyLatches.fill(0);
      ClearMouseButtons();
      monitorInput = false;
      break;
    }
  }
}

// The user-interface screen's standard-input switch joins the key routing with the interface.
bool CGame::OnKeyDown(int virtualKey) {
  if (startPending) return true;
  CDropDownConsoleWindow& console = glwfc.GetConsole();
  if (console.IsShown()) {
    console.OnKeyDown(virtualKey);
    return true;
  }
  if (paused) return false;
  return glwfc.OnKeyDown(virtualKey);
}

bool CGame::OnChar(int character) {
  if (startPending) return true;
  CDropDownConsoleWindow& console = glwfc.GetConsole();
  if (console.IsShown()) {
    console.OnChar(character);
    return true;
  }
  return glwfc.OnChar(character);
}

void CGame::MakeScreenShot(bool afterRender) {
  if (!afterRender) {
    if (saveRequest) {
      const std::string path = GetCurrentSaveDirectory() + "\\saveScreen.tga";
      SaveScreenshot(nullptr, path.c_str(), 128, 96, false);
    }
    return;
  }
  const char* folder = gMainFeel ? gMainFeel->Screenshots_directory : nullptr;
  if (pendingScreenshots > 0) {
    --pendingScreenshots;
    SaveScreenshot(folder, nullptr, 0, 0, false);
  }
  if (gGameFeel && gGameFeel->ScreenshotEveryFrame) SaveScreenshot(folder, nullptr, 0, 0, false);
  if (screenshotSeries) SaveScreenshot(folder, nullptr, 0, 0, false, true);
}

void CGame::MapViewportPart(const int viewport[4], float left, float top, float right, float bottom,
                            int out[4]) {
  // Every value is held within the range before it becomes an int (a float beyond an int's range has no
  // int; extreme fractions give such values).
  static constexpr float kLimit = static_cast<float>(1 << 30);
  const auto whole = [](float v) { return v == v ? static_cast<int>(std::clamp(v, -kLimit, kLimit)) : 0; };
  const float spanX = right - left;
  const float spanY = bottom - top;
  if (!(spanX > 0.0f) || !(spanY > 0.0f) || !std::isfinite(spanX) || !std::isfinite(spanY)) {
    for (int i = 0; i < 4; ++i) out[i] = viewport[i];
    return;
  }
  const int width = whole(static_cast<float>(viewport[2]) / spanX);
  const int height = whole(static_cast<float>(viewport[3]) / spanY);
  out[0] = whole(static_cast<float>(viewport[0]) - left * static_cast<float>(width));
  out[1] = whole(static_cast<float>(viewport[1]) - (1.0f - bottom) * static_cast<float>(height));
  out[2] = width;
  out[3] = height;
}

bool CGame::RenderToBackBufferAndMakeScreenshot(const char* fileName, int width, int height, float left,
                                                float top, float right, float bottom, bool grey) {
  if (width < 1 || height < 1) {
    width = displayWidth;
    height = displayHeight;
  }
  ++CurrentFrame;
  MakeGLContextCurrent(glContext, false);
  if (gCurrentCamera) {
    gCurrentCamera->SetViewport(displayWidth, displayHeight, 0, 0);
  } else {
    glViewport(0, 0, displayWidth, displayHeight);
  }
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  int part[4];
  MapViewportPart(viewport, left, top, right, bottom, part);
  glViewport(part[0], part[1], part[2], part[3]);
  Render(false);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

  bool saved = false;
  if (fileName && *fileName) {
    // The program folder is the "locals" mount, which keeps the name from leaving it.
    const std::string path = std::string("locals\\") + fileName;
    const size_t length = std::strlen(fileName);
    if (length > 4 && strcasecmp(fileName + length - 4, ".tga") == 0 && gFileSystem) {
      const std::string cache = path.substr(0, path.size() - 4) + ".texture";
      if (gFileSystem->FileExists(cache.c_str(), nullptr, nullptr))
        gFileSystem->KillFile(cache.c_str(), nullptr, nullptr, false);
    }
    saved = SaveScreenshot(nullptr, path.c_str(), width, height, grey);
  } else {
    saved =
        SaveScreenshot(gMainFeel ? gMainFeel->Screenshots_directory : nullptr, nullptr, width, height, grey);
  }
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  return saved;
}
