// The game keys: their numbering, the key query of the engine and the scripts, the frame's processing
// of the configured keys into the control input, and the mouse's events.

#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/GameControl.h"
#include "character/ItemTemplate.h"
#include "core/input/Mouse.h"
#include "core/settings/GameFeel.h"
#include "game/FrontendHost.h"
#include "game/Game.h"
#include "platform/window/MainWindow.h"
#include "ui/UserInterfaceScreen.h"

namespace {

// Scan codes of the keyboard game keys 1 to 104 (index 0 unused).
constexpr uint8_t kGameKeyScanCodes[CGame::kLastKeyboardGameKey + 1] = {
    0,
    // 1 to 26: A to Z
    30,
    48,
    46,
    32,
    18,
    33,
    34,
    35,
    23,
    36,
    37,
    38,
    50,
    49,
    24,
    25,
    16,
    19,
    31,
    20,
    22,
    47,
    17,
    45,
    21,
    44,
    // 27: 0; 28 to 36: 1 to 9
    11,
    2,
    3,
    4,
    5,
    6,
    7,
    8,
    9,
    10,
    // 37 to 40: left, right, up, down; 41: space
    203,
    205,
    200,
    208,
    57,
    // 42 to 51: numeric pad 0 to 9; 52: numeric pad decimal
    82,
    79,
    80,
    81,
    75,
    76,
    77,
    71,
    72,
    73,
    83,
    // 53 to 58: left shift, comma, period, slash, right shift, backslash
    42,
    51,
    52,
    53,
    54,
    43,
    // 59 to 65: left control, left Windows, left Alt, right Alt, right Windows, application, right control
    29,
    219,
    56,
    184,
    220,
    221,
    157,
    // 66 to 76: tab, [, ], return, caps lock, semicolon, apostrophe, grave, minus, equals, backspace
    15,
    26,
    27,
    28,
    58,
    39,
    40,
    41,
    12,
    13,
    14,
    // 77 to 88: F1 to F10, F11, F12
    59,
    60,
    61,
    62,
    63,
    64,
    65,
    66,
    67,
    68,
    87,
    88,
    // 89 to 91: numeric pad subtract, add, enter
    74,
    78,
    156,
    // 92 to 95: escape, print screen, scroll lock, pause
    1,
    183,
    70,
    197,
    // 96 to 101: insert, home, page up, delete, end, page down
    210,
    199,
    201,
    211,
    207,
    209,
    // 102 to 104: num lock, numeric pad divide, numeric pad multiply
    69,
    181,
    55,
};

bool IsMouseGameKey(int gameKey) {
  return gameKey >= CGame::kFirstMouseGameKey && gameKey < CGame::kGameKeyCount;
}

}  // namespace

int CGame::GameKeyScanCode(int gameKey) {
  return gameKey >= 1 && gameKey <= kLastKeyboardGameKey ? kGameKeyScanCodes[gameKey] : 0;
}

bool CGame::GetGameKeyState(int gameKey, bool& wentDown) const {
  if (gameKey == 0) {
    wentDown = false;
    return false;
  }
  // Settings and scripts pass any number: the range comes before every table access.
  if (gameKey < 0 || gameKey >= kGameKeyCount) return false;
  // The drop-down console has the keyboard while it is shown: what is typed there presses no game key.
  if (glwfc.GetConsole().IsShown()) {
    wentDown = false;
    return false;
  }
  if (controlMode == 0 && !gameKeyLatches[gameKey]) {
    wentDown = false;
    return false;
  }
  if (const int code = GameKeyScanCode(gameKey)) {
    wentDown = (previousKeyboardState[code] & 0x80) == 0;
    return (keyboardState[code] & 0x80) != 0;
  }
  if (IsMouseGameKey(gameKey)) {
    const int button = gameKey - kFirstMouseGameKey;
    wentDown = previousMouseButtons[button] == 0;
    return mouseButtons[button] != 0;
  }
  return false;
}

bool CGame::IsGameKeyPressed(int gameKey) const {
  bool wentDown = false;
  return GetGameKeyState(gameKey, wentDown);
}

bool CGame::IsGameKeyFirstTimePressed(int gameKey) const {
  bool wentDown = false;
  return GetGameKeyState(gameKey, wentDown) && wentDown;
}

bool CGame::IsGameKeyUp(int gameKey, bool& wentDown) const {
  if (gameKey == 0) {
    wentDown = true;
    return true;
  }
  return !GetGameKeyState(gameKey, wentDown);
}

void CGame::ProcessGameInput() {
  // Arming: a key counts only after it has been seen up once since the latches were cleared.
  for (int key = 1; key < kGameKeyCount; ++key) {
    if (gameKeyLatches[key]) continue;
    if (const int code = GameKeyScanCode(key)) {
      if (!(keyboardState[code] & 0x80)) gameKeyLatches[key] = 1;
    } else if (IsMouseGameKey(key)) {
      if (!mouseButtons[key - kFirstMouseGameKey]) gameKeyLatches[key] = 1;
    }
  }

  // The current screen may take the whole input of the frame, or switch the standard controls off; the
  // wheel's notches of the frame are passed on (and used up) in every case.
  const bool screenTookInput = uiScreen && !screenshotGameMode && uiScreen->OnProcessInput();
  controlInput.wheel += mouseWheelDelta;
  mouseWheelDelta = 0;
  if (screenTookInput) return;
  if (uiScreen && uiScreen->IsStandardInputDisabled()) return;
  // Jump and roll are allowed unless the player character's template forbids them; the movement keys
  // reach the free camera, the vehicle camera and the screenshot camera.
  const CBaseCharacterObject* player = CGameControl::GetPlayer();
  const CBaseCharacterTemplate* playerTemplate = player ? player->GetCharacterTemplate() : nullptr;
  const bool rollAllowed = !playerTemplate || playerTemplate->can_roll != 0;
  const bool jumpAllowed = !playerTemplate || playerTemplate->can_jump != 0;
  const bool freeCamera =
      !Control || Control->IsFreeCamera() || Control->IsVehicleCamera() || Control->IsScreenShotCamera();
  const bool hasPlayer = player != nullptr;
  bool repeatingWeapon = false;
  if (player && player->GetCurrentWeapon()) {
    const auto* weapon = dynamic_cast<const CWeaponTemplate*>(player->GetCurrentWeapon()->GetTemplate());
    repeatingWeapon = weapon && weapon->Autorepeat != 0;
  }

  const CGameFeel* keys = gGameFeel;
  if (!keys) return;
  auto pressed = [this](int key) { return IsGameKeyPressed(key); };
  auto wentDown = [this](int key) { return IsGameKeyFirstTimePressed(key); };

  controlInput.mouseLookMode = pressed(keys->Camera_key);
  if (controlInput.mouseLookMode) {
    const float look = CurrentFrameElapsedTime * keys->Camera_keys_sensitivity;
    if (pressed(keys->Camera_up)) controlInput.keyLookPitch += look;
    if (pressed(keys->Camera_down)) controlInput.keyLookPitch -= look;
    if (pressed(keys->Camera_left)) controlInput.keyLookYaw += look;
    if (pressed(keys->Camera_right)) controlInput.keyLookYaw -= look;
  }

  if (freeCamera) {
    if (wentDown(keys->Gear_up_key)) {
      controlInput.gearChange += 1;
    } else if (wentDown(keys->Gear_down_key)) {
      controlInput.gearChange -= 1;
    }
    if (keys->Analog_joystick == 0) {
      if (pressed(keys->Move_forward)) {
        controlInput.moveForward -= 1;
      } else if (pressed(keys->Move_backward)) {
        controlInput.moveForward += 1;
      }
    }
    if (keys->Analog_joystick != 2) {
      if (pressed(keys->Step_left)) {
        controlInput.moveStrafe -= 1;
      } else if (pressed(keys->Step_right)) {
        controlInput.moveStrafe += 1;
      }
    }
  }

  controlInput.jumpKeyDown = pressed(keys->Jump);

  // Roll: the same movement key tapped twice within Roll_Time seconds.
  int tapped = -1;
  for (const int key : {keys->Move_forward, keys->Move_backward, keys->Step_left, keys->Step_right}) {
    if (wentDown(key)) tapped = key;
  }
  if (tapped >= 0) {
    if (doubleTapState == 0) {
      doubleTapState = 1;
      doubleTapTime = CurrentFrameTime;
      doubleTapKey = tapped;
    } else if (doubleTapState == 1 && tapped == doubleTapKey) {
      doubleTapState = 2;
    }
  }
  if (rollAllowed && doubleTapState != 0) {
    const CGameTime deadline = doubleTapTime + CGameTime::FromSeconds(keys->Roll_Time);
    if (doubleTapState == 2 && CurrentFrameTime <= deadline) {
      controlInput.moveFlags |= MOVE_ROLL;
      controlInput.doubleTapKey = doubleTapKey;
      doubleTapState = 0;
    } else if (CurrentFrameTime > deadline) {
      doubleTapState = 0;
    }
  }

  if (jumpAllowed && wentDown(keys->Jump)) controlInput.moveFlags |= MOVE_JUMP;
  // The player's movement mode one step faster or slower along sneak, walk and run.
  if (hasPlayer) {
    if (wentDown(keys->SpeedUpMovement_key)) {
      controlInput.modeStep = 1;
    } else if (wentDown(keys->SlowDownMovement_key)) {
      controlInput.modeStep = -1;
    }
  }
  if (wentDown(keys->Quick_slot_use_modifier)) controlInput.actionRequest = ACTION_REQUEST_QUICK_SLOT;
  if (pressed(keys->Run_modifier)) controlInput.moveFlags |= MOVE_SPECIAL;

  if (wentDown(keys->Block)) {
    controlInput.actionRequest = ACTION_REQUEST_BLOCK;
  } else if (pressed(keys->Action)) {
    // With a player character, holding Action repeats only for a weapon with the repeat flag.
    if (!hasPlayer || repeatingWeapon || wentDown(keys->Action))
      controlInput.actionRequest = ACTION_REQUEST_ACTION;
  } else if (wentDown(keys->Pickup_key)) {
    controlInput.actionRequest = ACTION_REQUEST_PICKUP;
  }

  if (wentDown(keys->Reload_key)) {
    controlInput.actionRequest = ACTION_REQUEST_RELOAD;
  } else if (wentDown(keys->Screenshot) && !IsAltHeld()) {
    pendingScreenshots = 1;
    screenshotSeries = 0;
  }
}

bool CGame::IsAltHeld() const {
  // Left Alt (56) or right Alt (184): a key pressed with it belongs to the desktop (Alt+F4 closes a
  // window there), not to the game's screenshot.
  return ((keyboardState[56] | keyboardState[184]) & 0x80) != 0;
}

void CGame::PassControlInput() {
  if (!Control) return;
  const CGameControlInput& in = controlInput;
  // The wheel moves the field of view; the zoom delta goes to the control too (it keeps none).
  if (in.wheel != 0) Control->FovInput = static_cast<float>(in.wheel);
  Control->ApplyMouseWheel(static_cast<float>(in.wheel) * Control->CameraSettings.MouseWheelZoomSensitivity);
  Control->SetMouseLookMode(in.mouseLookMode);
  Control->AddKeyLookInput(in.keyLookPitch, in.keyLookYaw);
  Control->AddMouseLookInput(in.mouseLookPitch, in.mouseLookYaw);
  if (in.gearChange != 0) Control->ChangeVehicleGear(in.gearChange > 0 ? 1 : -1);
  if (in.modeStep != 0) {
    if (CBaseCharacterObject* player = CGameControl::GetPlayer()) player->AdvanceMovementMode(in.modeStep);
  }
  Control->AddMoveInput(in.moveStrafe, in.moveForward);
  Control->SetJumpKeyDown(in.jumpKeyDown);
  Control->AddMoveFlags(in.moveFlags);
  if (in.doubleTapKey >= 0) Control->SetDoubleTapKey(in.doubleTapKey);
  if (in.actionRequest != ACTION_REQUEST_NONE) Control->SetActionRequest(in.actionRequest);
}

void CGame::ProcessScreenshotKey() {
  if (gGameFeel && IsGameKeyFirstTimePressed(gGameFeel->Screenshot) && !IsAltHeld()) {
    pendingScreenshots = 1;
    screenshotSeries = 0;
  }
}

void CGame::StartMonitorInput(const char* functionName) {
  monitorInputFunction = functionName ? functionName : "";
  monitorInput = true;
}

// ---- the mouse's events ----
// The current user-interface screen takes the buttons and the moves first.

void CGame::OnLeftButtonDown(int button, float x, float y) {
  if (startPending) return;
  handlerMouseButtons[0] = 1;
  if (uiScreen) uiScreen->OnLButtonDown();
}

void CGame::OnLeftDoubleClick(int button, float x, float y) {
  if (startPending) return;
  handlerMouseButtons[0] = 1;
  if (uiScreen) uiScreen->OnLButtonDblClk();
}

void CGame::OnLeftButtonUp(int button, float x, float y) {
  if (startPending) return;
  handlerMouseButtons[0] = 0;
  if (uiScreen) uiScreen->OnLButtonUp();
}

void CGame::OnRightButtonDown(int button, float x, float y) {
  if (startPending) return;
  handlerMouseButtons[1] = 1;
  if (uiScreen) uiScreen->OnRButtonDown();
}

void CGame::OnRightButtonUp(int button, float x, float y) {
  if (startPending) return;
  handlerMouseButtons[1] = 0;
  if (uiScreen) uiScreen->OnRButtonUp();
}

void CGame::OnMiddleButtonDown(int button, float x, float y) {
  if (startPending) return;
  handlerMouseButtons[2] = 1;
  if (uiScreen) uiScreen->OnMButtonDown();
}

void CGame::OnMiddleButtonUp(int button, float x, float y) {
  if (startPending) return;
  handlerMouseButtons[2] = 0;
  if (uiScreen) uiScreen->OnMButtonUp();
}

void CGame::OnMouseWheel(int delta) {
  // Notches that come before the frame's game input has taken the last ones add up.
  if (!startPending) mouseWheelDelta += delta;
}

void CGame::OnMouseMove(int button, float x, float y, float dx, float dy) {
  if (startPending || !glwfc.IsGameReady()) {
    if (mouse) mouse->CenterCursorQuiet(false);
    return;
  }
  mouseX = static_cast<int32_t>(x);
  mouseY = static_cast<int32_t>(y);
  // Moves reach a focused game only; a deactivated one asks for the focus back.
  if (applicationDeactivated && window) window->BringToTop();
  // A screen with the mouse on consumes the move; the camera does not see it.
  if (uiScreen && uiScreen->OnMouseMove(static_cast<int>(x), static_cast<int>(y))) return;
  if (uiScreen && uiScreen->IsStandardInputDisabled()) return;
  if (dx == 0 && dy == 0) return;
  // Without a player character every move looks around.
  const bool invert = gGameFeel && gGameFeel->Invert_mouse;
  controlInput.mouseLookPitch += invert ? dy : -dy;
  controlInput.mouseLookYaw += -dx;
}

void CGame::EnableMouseConsoleOutput(bool on) {
  if (mouse) mouse->SetLogging(on);
}

float CGame::GetMouseWheelDelta() const {
  return mouse ? mouse->GetWheel() : 0.0f;
}

float CGame::GetMouseCursorX() const {
  return mouse ? mouse->GetCursorX() : 0.0f;
}

float CGame::GetMouseCursorY() const {
  return mouse ? mouse->GetCursorY() : 0.0f;
}
