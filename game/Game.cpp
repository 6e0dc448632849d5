#include "game/Game.h"

#include <cstring>

#include "character/GameControl.h"
#include "core/input/KeyBinds.h"
#include "core/input/Mouse.h"
#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GameFeel.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/DiskFileUtils.h"
#include "core/time/GlobalTimer.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneObjects.h"
#include "effects/EffectsCharacterHooks.h"
#include "effects/vis/VisEffectLibrary.h"
#include "game/DisplaySize.h"
#include "game/SaveGame.h"
#include "physics/PhysicsWorld.h"
#include "platform/input/InputEvents.h"
#include "render/camera/Camera.h"
#include "render/camera/GameCamera.h"
#include "render/effects/HardwareShaderManager.h"
#include "scene/ObjectScriptHooks.h"
#include "scene/loader/SceneGameHooks.h"
#include "sound/SoundEngine.h"
#include "ui/UserInterfaceBioRadar.h"
#include "ui/UserInterfaceCharacterWindow.h"
#include "ui/UserInterfaceGameHooks.h"
#include "ui/UserInterfaceScreen.h"

namespace {

// The game holds the clock while it is paused: game time stands at the pause time.
class CGameHold final : public CGameClockHold {
 public:
  bool HoldsTime() const override { return gGame.paused != 0; }
  CGameTime HeldTime() const override { return gGame.pauseTime; }
};

const CGameHold gGameHold;

// What the scene loader asks of the game.
class CSceneHooks final : public CSceneGameHooks {
 public:
  void PauseGame(int pause, int sleep) override { gGame.PauseGame(pause, sleep); }
  void ReinitGame() override { gGame.sReinit(); }
  void SyncPhysicsClock() override { gGame.SyncPhysicsClock(); }
  bool SaveGame(int direction, CGameTime* time, const char* name) override {
    // A cutscene has taken the game's objects (its bystanders hidden, its targets held): a save now
    // would keep them so. Saves wait for its end.
    if (direction == ChunkSaver::MODE_WRITE && gGame.IsCutsceneActive()) {
      if (gConsole) gConsole->print(1, "Saving the game refused: a cutscene is playing");
      return false;
    }
    return ::SaveGame(direction, time, name);
  }
  bool CheckSaveGameFile(const std::string& folder, const char* name) override {
    return ::CheckSaveGameFile(folder, name);
  }
  bool IsCutsceneActive() const override { return gGame.IsCutsceneActive(); }
  void EndCutscene() override { gGame.EndCutscenesForSceneChange(); }
  int32_t SwapTargetingMode(int32_t mode) override {
    if (!gGame.Control) return mode;
    CTargetter& targetter = gGame.Control->Targetter;
    const int32_t previous = targetter.Mode;
    targetter.ChangeMode(mode, targetter.FocusEnabled != 0);
    return previous;
  }
  void ResetCameraToPlayer() override {
    if (gGame.Control) gGame.Control->ResetCameraToPlayer();
  }
  bool GetControlCameraPosition(CVector3& position) const override {
    if (!gGame.Control) return false;
    const Vector& p = gGame.Control->CameraPositionCopy;
    position = CVector3(p.x, p.y, p.z);
    return true;
  }
  bool GetGameKeyState(int gameKey, bool& wentDown) const override {
    return gGame.GetGameKeyState(gameKey, wentDown);
  }
};

CSceneHooks gSceneHooks;

// What the user interface asks of the game.
class CInterfaceHooks final : public CUserInterfaceGameHooks {
 public:
  CLEUserInterfaceScreen* GetCurrentScreen() override { return gGame.GetCurrentScreen(); }
  void AddInterfaceScreen(CLEUserInterfaceScreen* screen, bool silent) override {
    gGame.AddInterfaceScreen(screen, silent);
  }
  bool GetGameKeyState(int gameKey, bool& wentDown) override {
    return gGame.GetGameKeyState(gameKey, wentDown);
  }
  bool IsGameKeyLatched(int gameKey) override {
    return gameKey > 0 && gameKey < static_cast<int>(gGame.gameKeyLatches.size()) &&
           gGame.gameKeyLatches[gameKey];
  }
  int ResetKeyboard() override { return gGame.ResetKeyboard(); }
  CMouse* GetMouse() override { return gGame.mouse.get(); }
};

CInterfaceHooks gInterfaceHooks;

// A destroyed scene object: no radar keeps tracking it, no character window keeps showing it.
class CObjectHooks final : public CObjectScriptHooks {
 public:
  void OnObjectDestroyed(CBaseObject* object) override {
    CLEUserInterfaceBioRadar::ForgetObjectEverywhere(object);
    CLEUserInterfaceCharacterWindow::ForgetObjectEverywhere(object);
    if (gGame.Control) gGame.Control->InvalidateObject(object);
    if (gGame.cutsceneObject == object) gGame.cutsceneObject = nullptr;
  }
};

CObjectHooks gObjectHooks;

// A cutscene's speech subtitle goes through the current interface screen.
class CGameCutsceneHooks final : public CCutsceneHooks {
 public:
  bool ClearSubtitle() override {
    if (!gGame.uiScreen) return false;
    gGame.uiScreen->OnSetDialogText(nullptr, nullptr, nullptr);
    return true;
  }
  bool ShowSubtitle(CBaseObject* speaker, const char16_t* name, const char16_t* text) override {
    if (!gGame.uiScreen) return false;
    gGame.uiScreen->OnSetDialogText(speaker, name, text);
    return true;
  }
};

CGameCutsceneHooks gCutsceneHooks;

void Log(const char* text) {
  if (gConsole) gConsole->print("%s", text);
}

}  // namespace

// After the hooks it installs: objects of one file are made in order.
CGame gGame;

CGame::CGame() {
  gKeyBinds = nullptr;
  SetGameFrame(this);
  SetSceneGameHooks(&gSceneHooks);
  SetUserInterfaceGameHooks(&gInterfaceHooks);
  gObjectScriptHooks = &gObjectHooks;
  SetCutsceneHooks(&gCutsceneHooks);
  InstallCutsceneObjectListener();
  // The effects' flash reaches the current interface screen's script.
  SetEffectsScreenQuery([]() -> CLuaElement* { return gGame.GetCurrentScreen(); });
  // A full-screen interface screen makes the game camera clear to black.
  SetFullScreenUIQuery([] { return gGame.uiScreen != nullptr && gGame.uiScreen->IsFullScreen(); });
  Control = new CGameControl();
  InstallGameControlHooks(Control);
}

CGame::~CGame() {
  SkipCutscene();
  if (gGameFrame == this) SetGameFrame(nullptr);
  if (GetSceneGameHooks() == &gSceneHooks) SetSceneGameHooks(nullptr);
  if (GetUserInterfaceGameHooks() == &gInterfaceHooks) SetUserInterfaceGameHooks(nullptr);
  if (gObjectScriptHooks == &gObjectHooks) gObjectScriptHooks = nullptr;
  if (GetCutsceneHooks() == &gCutsceneHooks) SetCutsceneHooks(nullptr);
  SetEffectsScreenQuery(nullptr);
  SetFullScreenUIQuery(nullptr);
  if (gGameControl == Control) InstallGameControlHooks(nullptr);
  delete Control;
  Control = nullptr;
}

void CGame::init(int width, int height) {
  // A run starts paused at time zero, as the game object of a new process does (the pause of an earlier
  // run in this process is not resumed from).
  paused = 1;
  pauseTime = CGameTime();
  pauseSleep = 0;
  doubleTapState = 0;
  doubleTapKey = -1;
  keyCaptureCallback = nullptr;
  monitorInput = false;
  Log("Starting game... (CGame init)");

  displayChangePending = false;
  if (width == 0) GetSettingsDisplaySize(fullscreen, width, height);
  displayWidth = width;
  displayHeight = height;
  running = true;
  is32Bit = gGameFeel && gGameFeel->Is16bitOr32bit != 0;
  deactivationRequest = minimiseRequest = activationRequest = false;
  glContext = -1;
  startPending = true;

  Log("Starting game... (CGame sReinit)");
  sReinit();

  Log("Starting game... (creating savegame)");
  const std::string currentSave = GetCurrentSaveDirectory();
  RemoveDirectoryTree(currentSave.c_str());
  MakeDirectoryPath((currentSave + "/").c_str());  // the trailing separator makes the last component a folder
  drawFilter = 0;
  levelSwitchState = 0;

  gGlobalTimer.SetGameHold(&gGameHold);
  gGlobalTimer.Reset(gGlobalTimer.GetTime());

  gameKeyLatches.fill(0);
  controlMode = 0;

  Log("Starting game... (setting time processing)");
  CurrentFrameTime = gGlobalTimer.GetGameTime();
  gameStartTime = gGlobalTimer.GetUniversalTime();
  mouseButtons.fill(0);
  previousMouseButtons.fill(0);
  keyboardState.fill(0);
  previousKeyboardState.fill(0);
  gameKeyLatches.fill(0);

  const char* statistics = gGameDebugFeel ? gGameDebugFeel->Visible_statistics : "";
  const size_t length = gGameDebugFeel ? strnlen(statistics, CGameDebugFeel::kVisibleStatisticsSize) : 0;
  for (int i = 0; i < kCounterCount; ++i) {
    counters_[i].enabled = static_cast<size_t>(i) < length && statistics[i] == '1';
  }

  frameStartTime = gGlobalTimer.GetUniversalTime();
  RenderDebugMode = 0;
}

void CGame::SyncPhysicsClock() {
  CPhysicsWorld::ResetStepTime();
}

void CGame::sReinit() {
  keyboardState.fill(0);
  previousKeyboardState.fill(0);
  gameKeyLatches.fill(0);
  monitorInputFunction.clear();
  displayChangePending = false;
  mouseWheelDelta = 0;
  mouseButtons.fill(0);
  previousMouseButtons.fill(0);
  handlerMouseButtons.fill(0);
  pendingScreenshots = 0;
  saveRequest = false;
  seriesStartTime = referenceTime = gGlobalTimer.GetGameTime();
  mouseX = displayWidth / 2;
  mouseY = displayHeight / 2;
  controlMode = 0;
  if (Control) Control->UseFreeCamera();
  inputBlocked = 0;
  loadRequest = 0;
  if (Control) Control->Reset();
  RenderDebugMode = 0;
}

bool CGame::InitDirectInput() {
  Log("Initializing Direct Input (start)...");
  mouse.reset();
  // The input layer collects SDL's events; it needs video.
  if (!platform::StartInput()) return false;
  // The keyboard is the main window's: it is there whenever the window is.
  keyboardOpen = window != nullptr;
  if (!keyboardOpen) {
    if (gConsole) gConsole->print(1, "DirectInput not initialized properly");
    platform::StopInput();
    return false;
  }
  mouse = std::make_unique<CMouse>(*this);
  if (!mouse->Init()) {
    if (gConsole) gConsole->print(1, "Failed to initialize Direct Input mouse device");
    mouse.reset();
  }
  Log("Initializing Direct Input (finish)...");
  return true;
}

void CGame::ReleaseDirectInput() {
  if (mouse) mouse->Release();
  mouse.reset();
  keyboardOpen = false;
  platform::StopInput();
}

void CGame::StartVideoMemory() {
  Log("Starting game... (initializing video memory)");
}

void CGame::LogVideoMemoryClose() {
  Log("Closing game... (freeing video memory)");
}

void CGame::Close() {
  // The effects' textures go before video memory is freed.
  gVisEffectLibrary.Clear();
  LogVideoMemoryClose();
  if (keyboardOpen) ReleaseDirectInput();
  gGlobalTimer.Reset(gGlobalTimer.GetTime());
  monitorInputFunction.clear();
}

int CGame::SerializeSavegame(int direction) {
  return Control ? Control->Serialize(direction) : 0;
}

bool CGame::IsInsideScreenMargin(int x, int y) const {
  return x >= 4 && y >= 4 && x <= displayWidth - 4 && y <= displayHeight - 4;
}

int CGame::PlayUISound(const char* wave, float volume, float pitchRandomisation) {
  if (!wave) return -1;
  return gSoundEngine.PlayWave(nullptr, wave, false, true, volume, pitchRandomisation);
}

Vector CGame::GetCameraDirection() const {
  const CCamera* camera = gCurrentCamera.get();
  if (!camera) return Vector(0, 1, 1, 0);
  if (const auto* game = dynamic_cast<const GameCamera*>(camera)) {
    Vector direction;
    game->GetViewDirection(direction);
    return direction;
  }
  // Any other camera: the view axis of its view matrix (the matrix's third column is minus it).
  const Matrix& m = camera->viewMatrix;
  return Vector(-m.m[0][2], -m.m[1][2], -m.m[2][2], 0);
}

bool CGame::ShadersPresent() const {
  return gHardwareShaderManager.VertexShadersEnabled() && gHardwareShaderManager.PixelShadersEnabled();
}

void CGame::SetControlMode(int mode) {
  gameKeyLatches.fill(0);
  controlMode = mode;
}

void CGame::AddInterfaceScreen(CLEUserInterfaceScreen* screen, bool silent) {
  // The current screen again changes nothing: it hears no second activation.
  if (screen == uiScreen) return;
  CLEUserInterfaceScreen* old = uiScreen;
  uiScreen = screen;
  if (silent) return;
  if (old) old->OnBecomeInactive(screen);
  if (screen) screen->OnBecomeActive(old);
}
