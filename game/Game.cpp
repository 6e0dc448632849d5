#include "game/Game.h"

#include <cstring>

#include "game/DisplaySize.h"
#include "core/input/KeyBinds.h"
#include "core/input/Mouse.h"
#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GameFeel.h"
#include "core/storage/DiskFileUtils.h"
#include "core/time/GlobalTimer.h"
#include "platform/input/InputEvents.h"
#include "ui/UserInterfaceScreen.h"

CGame gGame;

const CGameCounterRow CGame::kCounterRows[kCounterCount] = {
    {"FPS", 0, 0.0f, 60.0f, {1, 1, 1}},
    {"SE:Stubs", 0, 0.0f, 100.0f, {1, 0, 1}},
    {"SE:Sources", 0, 0.0f, 1000.0f, {1, 0, 1}},
    {"Client", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Rendering", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Input", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"C:Activities", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"FSM", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Triangles", 0, 0.0f, 50000.0f, {0, 1, 1}},
    {"TerrainTrg", 0, 0.0f, 50000.0f, {0, 1, 1}},
    {"Updates", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"CA:Effects", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Skinning", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Pathfinding", 1, 0.0f, 1000.0f, {0, 1, 1}},
    {"Effects", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"LUA", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Shaders", 0, 0.0f, 500.0f, {0, 1, 1}},
    {"AnimBuf", 0, 0.0f, 100.0f, {0, 1, 1}},
    {"Flush", 1, 0.0f, 50.0f, {0, 1, 1}},
    {"Textures", 0, 0.0f, 65536.0f, {0, 1, 1}},
    {"TexNo", 0, 0.0f, 512.0f, {1, 1, 1}},
    {"AGPMem", 0, 0.0f, 65536.0f, {0, 1, 1}},
    {"ShdTri", 0, 0.0f, 32768.0f, {0, 1, 1}},
    {"Karma", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Collision", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"PhEnt", 0, 0.0f, 10000.0f, {0, 1, 1}},
    {"Test4", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Fits", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Eax", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"TotalTxt", 0, 0.0f, 262144.0f, {0, 1, 1}},
    {"ObjCr", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Test9", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"TestA", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"EnableDolls", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"TestC", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"TestD", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"TestE", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"FSE", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"AGPTime", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"AGPCopy", 0, 0.0f, 4096.0f, {0, 1, 1}},
    {"TestI", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Lua1", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"ObjCount", 0, 0.0f, 10000.0f, {0, 1, 1}},
    {"VisCount", 0, 0.0f, 10000.0f, {0, 1, 1}},
    {"Lua4", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Lua5", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Lua6", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Lua7", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Lua8", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Lua9", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"PlayAnimated", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"LightSelection", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"ObjSelection", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"RenderPass", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"TerrainRendPass", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Draw", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"UseRagdoll", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Facecallback", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Updatelocation", 1, 0.0f, 100.0f, {1, 1, 1}},
    {"Testbox", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Callback", 1, 0.0f, 100.0f, {0, 1, 1}},
};

namespace {

// The game holds the clock while it is paused: game time stands at the pause time.
class CGameHold final : public CGameClockHold {
 public:
  bool HoldsTime() const override { return gGame.paused != 0; }
  CGameTime HeldTime() const override { return gGame.pauseTime; }
};

const CGameHold gGameHold;

void Log(const char* text) {
  if (gConsole) gConsole->print("%s", text);
}

}  // namespace

CGame::CGame() {
  gKeyBinds = nullptr;
  for (int i = 0; i < kCounterCount; ++i) {
    if (kCounterRows[i].kind == 1) counters_[i].counter = std::make_unique<CPerfCounter>();
  }
}

CGame::~CGame() = default;

void CGame::BeginCounter(int row) {
  if (CPerfCounter* c = counters_[row].counter.get()) c->Begin();
}

void CGame::EndCounter(int row) {
  if (CPerfCounter* c = counters_[row].counter.get()) c->End();
}

void CGame::init(int width, int height) {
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
  inputBlocked = 0;
  loadRequest = 0;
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
  LogVideoMemoryClose();
  if (keyboardOpen) ReleaseDirectInput();
  gGlobalTimer.Reset(gGlobalTimer.GetTime());
  monitorInputFunction.clear();
}

int CGame::SerializeSavegame(int direction) {
  return 0;
}

bool CGame::IsInsideScreenMargin(int x, int y) const {
  return x >= 4 && y >= 4 && x <= displayWidth - 4 && y <= displayHeight - 4;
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
