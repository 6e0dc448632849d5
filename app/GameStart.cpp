// Game start and stop, video settings and the small operations the scripts see.

#include "app/DisplaySize.h"
#include "app/Game.h"
#include "app/input/KeyBinds.h"
#include "app/input/Mouse.h"
#include "app/log/Console.h"
#include "app/log/ProgressScheme.h"
#include "app/settings/GameFeel.h"
#include "app/time/GlobalTimer.h"
#include "script/LuaSystem.h"
#include "script/TickScheduler.h"

bool CGame::StartGame() {
  const CGameTime start = gGlobalTimer.GetGameTime();
  if (gConsole) gConsole->print("Starting game...");
  if (!gKeyBinds) {
    keyBinds_ = std::make_unique<CKeyBinds>();
    gKeyBinds = keyBinds_.get();
    gKeyBinds->Load();
  }
  paused = 1;
  pauseTime = start;
  gGlobalTimer.SetTime(start, false);
  previousGameTime = CGameTime::ZERO;
  CurrentFrameTime = start;
  CurrentSystemTime = gGlobalTimer.GetUniversalTime();
  CurrentFrameElapsedTime = 0;
  CurrentFrame = 1;
  // The object manager begins the game on the loaded scene; without one the game has not started. Its
  // script steps run here until then: the scheduler's begin, the script system's start at the first
  // begin, and the global script.
  gTickScheduler.BeginGame(gLua.GetState() != nullptr);
  if (!gLua.GetState()) gLua.Start(0);
  gLua.PlayFile("global", 1);
  gameStarted = false;
  fullScreenEffectsDisabled = false;
  paused = 0;
  return gameStarted;
}

void CGame::StopGame() {
  gProgressScheme.StartScheme(PS_FINISH_GAME);
  const CGameTime start = gGlobalTimer.GetUniversalTime();
  paused = 1;
  if (gameStarted) gameStarted = false;
  gTickScheduler.RemoveAll();
  if (gLua.GetState()) gLua.Close();
  if (gKeyBinds) gKeyBinds->Save();
  keyBinds_.reset();
  gKeyBinds = nullptr;
  if (gConsole) {
    gConsole->print("Client SA_STOP in %.2f s", gGlobalTimer.GetUniversalTime().TimeDifference(start));
  }
}

void CGame::ApplyVideoSettings(int flags) {
  if (!gGameFeel) return;
  int width = 0, height = 0;
  GetSettingsDisplaySize(fullscreen, width, height);
  if (displayWidth != width || displayHeight != height || is32Bit != (gGameFeel->Is16bitOr32bit == 1)) {
    displayChangePending = true;
    pendingWidth = width;
    pendingHeight = height;
    pending32Bit = gGameFeel->Is16bitOr32bit != 0;
  }
}

void CGame::SetFreeCameraMode(bool on) {
  gameKeyLatches.fill(0);
  controlMode = on ? 1 : 0;
}

int CGame::ResetKeyboard() {
  if (gConsole) gConsole->print("%s", "Reseting keyboard");
  gameKeyLatches.fill(0);
  if (mouse) mouse->CenterCursor();
  ClearMouseButtons();
  return 0;
}

void CGame::ClearMouseButtons() {
  mouseButtons.fill(0);
  previousMouseButtons.fill(0);
  handlerMouseButtons.fill(0);
}
