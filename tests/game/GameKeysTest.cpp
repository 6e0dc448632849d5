// The game keys read through the game's frame, with key and mouse events pushed on SDL's offscreen video.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "core/input/KeyBinds.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/GameFeel.h"
#include "core/time/GlobalTimer.h"
#include "game/FrontendHost.h"
#include "game/Game.h"
#include "platform/system/PerformanceCounter.h"
#include "platform/window/MainWindow.h"
#include "platform/window/WindowMessage.h"
#include "tests/core/input/ScriptRecorder.h"
#include "tests/platform/input/InputTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using test::ButtonEvent;
using test::KeyEvent;
using test::Push;

// Game keys by their scan codes, as the key options number them.
constexpr int kW = 23, kA = 1, kQ = 17, kE = 5;

class GameKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetPerformanceClock(&clock_);
    gGlobalTimer = CGlobalTimer();
    SetProgramDirectory(dir_.Folder());
    gGameFeel = &feel_;
    platform::CWindowDesc desc;
    desc.width = 640;
    desc.height = 480;
    ASSERT_TRUE(window_.Create(desc, [](platform::CMainWindow& w, const platform::CWindowMessage& m) {
      return w.DefaultProcedure(m);
    }));
    gGame.window = &window_;
    gGame.init(640, 480);
    gGame.startPending = false;
    ASSERT_TRUE(gGame.InitDirectInput());
    ASSERT_NE(gGame.mouse, nullptr);
    gGame.StartGame();
    // The game start installed the script system's hooks; these tests watch the text handed to them.
    SetScriptTextHooks(&script_);
    glwfc.SetGameReady(true);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    platform::ResetInput();
  }
  void TearDown() override {
    glwfc.GetConsole().Reset();
    gGame.StopGame();
    gGame.ReleaseDirectInput();
    glwfc.SetGameReady(false);
    gGame.running = false;
    gGame.window = nullptr;
    window_.Destroy();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    gGameFeel = nullptr;
    gGlobalTimer.SetGameHold(nullptr);
    platform::SetPerformanceClock(nullptr);
    gGlobalTimer = CGlobalTimer();
    SetProgramDirectory("");
  }
  void Frame(double seconds = 0.05) {
    clock_.AdvanceSeconds(seconds);
    gGame.Update();
  }
  // Frames of 50 ms for that long (the game clock steps at most 0.1 s a frame).
  void Wait(double seconds) {
    for (; seconds > 1e-9; seconds -= 0.05) Frame(seconds < 0.05 ? seconds : 0.05);
  }
  void Key(SDL_Scancode key, bool down) { Push(KeyEvent(down, key)); }

  platform::CManualClock clock_{1'000'000, 5'000'000};
  test::CTempDir dir_;
  CGameFeel feel_{FEEL_SCOPE_LOCAL, nullptr};
  platform::CMainWindow window_;
  test::CScriptRecorder script_;
};

TEST(GameKeyTable, KeyboardGameKeysMapToTheirScanCodes) {
  const int expected[CGame::kLastKeyboardGameKey + 1] = {
      0,   30,  48,  46, 32, 18, 33, 34,  35, 23,  36, 37,  38,  50,  49,  24,  25,  16,  19,  31,  20,
      22,  47,  17,  45, 21, 44, 11, 2,   3,  4,   5,  6,   7,   8,   9,   10,  203, 205, 200, 208, 57,
      82,  79,  80,  81, 75, 76, 77, 71,  72, 73,  83, 42,  51,  52,  53,  54,  43,  29,  219, 56,  184,
      220, 221, 157, 15, 26, 27, 28, 58,  39, 40,  41, 12,  13,  14,  59,  60,  61,  62,  63,  64,  65,
      66,  67,  68,  87, 88, 74, 78, 156, 1,  183, 70, 197, 210, 199, 201, 211, 207, 209, 69,  181, 55};
  for (int key = 0; key <= CGame::kLastKeyboardGameKey; ++key) {
    EXPECT_EQ(CGame::GameKeyScanCode(key), expected[key]) << "game key " << key;
  }
  for (const int key : {-1, 105, 140, 141, 143, 144, INT_MAX})
    EXPECT_EQ(CGame::GameKeyScanCode(key), 0) << key;
  EXPECT_EQ(CGameFeel(FEEL_SCOPE_LOCAL, nullptr).Move_forward, kW);
  EXPECT_EQ(CGame::GameKeyScanCode(kW), 17);  // W
}

TEST_F(GameKeys, WMovesForwardAndNumbersOutsideTheKeysAreNeverDown) {
  Frame();  // arms every key that is up
  Key(SDL_SCANCODE_W, true);
  Frame();
  EXPECT_TRUE(gGame.IsGameKeyPressed(kW));
  EXPECT_EQ(gGame.controlInput.moveForward, -1.0f);

  // Every number is safe to ask for; only 1 to 104 and 141 to 143 can ever be down.
  gGame.keyboardState.fill(0x80);
  gGame.mouseButtons.fill(1);
  gGame.gameKeyLatches.fill(1);
  for (const int key : {INT_MIN, -1, 0, 105, 120, 140, 144, 1000, INT_MAX}) {
    bool wentDown = true;
    EXPECT_FALSE(gGame.GetGameKeyState(key, wentDown)) << key;
    EXPECT_EQ(wentDown, key != 0) << key;  // left as it was for the numbers without a key
  }
  bool wentDown = false;
  EXPECT_TRUE(gGame.IsGameKeyUp(0, wentDown));
  EXPECT_TRUE(wentDown);
  EXPECT_TRUE(gGame.IsGameKeyPressed(104));
  EXPECT_TRUE(gGame.IsGameKeyPressed(143));
}

TEST_F(GameKeys, AKeyHeldWhenTheGameStartsCountsOnlyAfterItsRelease) {
  Key(SDL_SCANCODE_W, true);
  struct Step {
    bool down;
    bool pressed;
    bool firstTime;
  };
  const Step steps[] = {{true, false, false},   // held from the start: not armed
                        {true, false, false},   // still held
                        {false, false, false},  // released: armed
                        {true, true, true},     // pressed: down and went down
                        {true, true, false},    // held across a frame: down, not again
                        {false, false, false}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    Key(SDL_SCANCODE_W, steps[i].down);
    Frame();
    EXPECT_EQ(gGame.IsGameKeyPressed(kW), steps[i].pressed) << "frame " << i;
    EXPECT_EQ(gGame.IsGameKeyFirstTimePressed(kW), steps[i].firstTime) << "frame " << i;
  }
  // Control mode 1 does not consult the latches.
  gGame.ResetKeyboard();
  gGame.controlMode = 1;
  Key(SDL_SCANCODE_W, true);
  Frame();
  EXPECT_TRUE(gGame.IsGameKeyPressed(kW));
}

TEST_F(GameKeys, TwoTapsOfOneMoveKeyWithinRollTimeRollOnce) {
  struct Case {
    const char* name;
    SDL_Scancode first, second;
    double gap;  // seconds from the first press to the second
    bool roll;
  };
  const Case cases[] = {{"W twice quickly", SDL_SCANCODE_W, SDL_SCANCODE_W, 0.2, true},
                        {"W twice slowly", SDL_SCANCODE_W, SDL_SCANCODE_W, 0.5, false},
                        {"W then A", SDL_SCANCODE_W, SDL_SCANCODE_A, 0.2, false}};
  for (const Case& c : cases) {
    Wait(1.0);  // any earlier tap has timed out
    Key(c.first, true);
    Frame();
    EXPECT_EQ(gGame.controlInput.moveFlags & MOVE_ROLL, 0) << c.name;
    Key(c.first, false);
    Wait(c.gap - 0.05);
    Key(c.second, true);
    Frame();
    EXPECT_EQ((gGame.controlInput.moveFlags & MOVE_ROLL) != 0, c.roll) << c.name;
    if (c.roll) {
      EXPECT_EQ(gGame.controlInput.doubleTapKey, kW) << c.name;
    }
    Key(c.second, false);
    Frame();
    EXPECT_EQ(gGame.controlInput.moveFlags & MOVE_ROLL, 0) << c.name;
  }
}

TEST_F(GameKeys, TheJoystickSettingDecidesWhichMoveKeysCount) {
  struct Case {
    int joystick;
    float forward, strafe;
  };
  const Case cases[] = {{0, -1, -1}, {1, 0, -1}, {2, 0, 0}};
  Frame();
  Key(SDL_SCANCODE_W, true);
  Key(SDL_SCANCODE_A, true);
  for (const Case& c : cases) {
    feel_.Analog_joystick = c.joystick;
    Frame();
    EXPECT_EQ(gGame.controlInput.moveForward, c.forward) << c.joystick;
    EXPECT_EQ(gGame.controlInput.moveStrafe, c.strafe) << c.joystick;
  }
}

TEST_F(GameKeys, MouseButtonsRequestActionsAndBlockWins) {
  Frame();
  Push(ButtonEvent(true, SDL_BUTTON_LEFT));  // Action
  Frame();                                   // the mouse's events count from the next frame on
  EXPECT_EQ(gGame.controlInput.actionRequest, ACTION_REQUEST_NONE);
  Frame();
  EXPECT_TRUE(gGame.IsGameKeyFirstTimePressed(CGame::kFirstMouseGameKey));
  EXPECT_EQ(gGame.controlInput.actionRequest, ACTION_REQUEST_ACTION);
  Frame();  // held without a player character: repeats
  EXPECT_EQ(gGame.controlInput.actionRequest, ACTION_REQUEST_ACTION);
  Push(ButtonEvent(true, SDL_BUTTON_RIGHT));  // Block, with Action still held
  Frame();
  Frame();
  EXPECT_EQ(gGame.controlInput.actionRequest, ACTION_REQUEST_BLOCK);
  Key(SDL_SCANCODE_R, true);  // Reload overrides
  Frame();
  EXPECT_EQ(gGame.controlInput.actionRequest, ACTION_REQUEST_RELOAD);
}

TEST_F(GameKeys, JumpRunAndTheScreenshotKey) {
  Frame();
  Key(SDL_SCANCODE_SPACE, true);
  Key(SDL_SCANCODE_LSHIFT, true);
  gGame.screenshotSeries = 1;
  Key(SDL_SCANCODE_F4, true);
  Frame();
  EXPECT_TRUE(gGame.controlInput.jumpKeyDown);
  EXPECT_EQ(gGame.controlInput.moveFlags, MOVE_JUMP | MOVE_SPECIAL);
  EXPECT_EQ(gGame.pendingScreenshots, 1);
  EXPECT_EQ(gGame.screenshotSeries, 0);
  Frame();
  EXPECT_EQ(gGame.controlInput.moveFlags, MOVE_SPECIAL);  // the jump only when it went down

  // Control mode 1 looks at the screenshot key alone.
  gGame.SetControlMode(1);
  Key(SDL_SCANCODE_F4, false);
  Frame();
  gGame.pendingScreenshots = 0;
  Key(SDL_SCANCODE_F4, true);
  Frame();
  EXPECT_EQ(gGame.pendingScreenshots, 1);
  EXPECT_FALSE(gGame.controlInput.jumpKeyDown);
}

TEST_F(GameKeys, BoundCommandsRunWhenTheirKeyGoesDownAndNotWhileInputIsBlocked) {
  ASSERT_NE(gKeyBinds, nullptr);
  gKeyBinds->ExecuteLine("bind w Forward");
  Frame();
  Key(SDL_SCANCODE_W, true);
  Frame();
  Frame();
  Key(SDL_SCANCODE_W, false);
  Frame();
  gGame.BlockInput(true);
  Key(SDL_SCANCODE_W, true);
  Frame();
  EXPECT_EQ(gGame.controlInput.moveForward, 0.0f);
  EXPECT_EQ(script_.Take(), std::vector<std::string>{"Forward()"});
}

TEST_F(GameKeys, AMonitoredPressGoesToTheMonitorOnlyAndOnce) {
  static std::vector<int> captured;
  captured.clear();
  gGame.keyCaptureCallback = [](int key) { captured.push_back(key); };
  gKeyBinds->ExecuteLine("bind e Pickup");
  Frame();
  gGame.StartMonitorInput("OnKey");
  Key(SDL_SCANCODE_E, true);
  Frame();
  EXPECT_EQ(captured, std::vector<int>{kE});
  EXPECT_EQ(script_.Take(), std::vector<std::string>{"OnKey(5)"});  // not the binding
  EXPECT_EQ(gGame.controlInput.actionRequest, ACTION_REQUEST_NONE);
  EXPECT_FALSE(gGame.monitorInput);
  Frame();  // still held: it counts only after its release, and its binding does not run either
  EXPECT_FALSE(gGame.IsGameKeyPressed(kE));
  EXPECT_TRUE(script_.Take().empty());
  Key(SDL_SCANCODE_Q, true);
  Frame();
  EXPECT_EQ(captured, std::vector<int>{kE});
  EXPECT_TRUE(gGame.IsGameKeyPressed(kQ));
  gGame.keyCaptureCallback = nullptr;
}

// The drop-down console has the keyboard while it is shown: what is typed there does not press the
// game keys that scripts poll, and neither does the console key that opens or closes it.
TEST_F(GameKeys, TheConsoleKeepsTheKeysTypedIntoItFromTheGame) {
  constexpr int kN = 14, kTilde = 73;
  CDropDownConsoleWindow& console = glwfc.GetConsole();
  gGame.consoleKeyEnabled = true;
  Frame();  // arms every key that is up
  Key(SDL_SCANCODE_GRAVE, true);
  Frame();
  ASSERT_TRUE(console.IsShown());
  EXPECT_FALSE(gGame.IsGameKeyFirstTimePressed(kTilde));
  Key(SDL_SCANCODE_GRAVE, false);
  Frame();
  for (int i = 0; i < 2; ++i) {
    Key(SDL_SCANCODE_N, true);
    Frame();
    bool wentDown = false;
    EXPECT_FALSE(gGame.GetGameKeyState(kN, wentDown)) << "press " << i;
    EXPECT_FALSE(gGame.IsGameKeyPressed(kN)) << "press " << i;
    EXPECT_FALSE(gGame.IsGameKeyFirstTimePressed(kN)) << "press " << i;
    Key(SDL_SCANCODE_N, false);
    Frame();
  }
  // In control mode 1 the latches are not asked; the console still keeps the key.
  gGame.controlMode = 1;
  Key(SDL_SCANCODE_N, true);
  Frame();
  EXPECT_FALSE(gGame.IsGameKeyPressed(kN));
  Key(SDL_SCANCODE_N, false);
  Frame();
  gGame.controlMode = 0;

  // The console key closes it, and that press is the console's too; a key held while it closes
  // counts after its release.
  Key(SDL_SCANCODE_N, true);
  Key(SDL_SCANCODE_GRAVE, true);
  Frame();
  ASSERT_FALSE(console.IsShown());
  EXPECT_FALSE(gGame.IsGameKeyFirstTimePressed(kTilde));
  EXPECT_FALSE(gGame.IsGameKeyPressed(kN));
  Key(SDL_SCANCODE_GRAVE, false);
  Key(SDL_SCANCODE_N, false);
  Frame();
  Key(SDL_SCANCODE_N, true);
  Frame();
  EXPECT_TRUE(gGame.IsGameKeyFirstTimePressed(kN));
}

TEST_F(GameKeys, TheMouseMovesTheCursorAndLooksAroundAndResetCentresIt) {
  Push(test::MotionEvent(30, -20));
  Push(test::WheelEvent(2));
  Frame();
  EXPECT_EQ(gGame.controlInput.wheel, 2);
  EXPECT_EQ(gGame.mouseX, 350);
  EXPECT_EQ(gGame.mouseY, 220);
  EXPECT_EQ(gGame.controlInput.mouseLookYaw, -30.0f);
  EXPECT_EQ(gGame.controlInput.mouseLookPitch, -20.0f);  // Invert_mouse keeps the vertical move
  Frame();
  EXPECT_EQ(gGame.controlInput.wheel, 0);
  EXPECT_EQ(gGame.GetMouseCursorX(), 350.0f);
  gGame.ResetKeyboard();
  EXPECT_EQ(gGame.GetMouseCursorX(), 320.0f);
  EXPECT_EQ(gGame.GetMouseCursorY(), 240.0f);

  // Before a scene is ready the cursor stays in the centre.
  glwfc.SetGameReady(false);
  Push(test::MotionEvent(30, 30));
  gGame.ReadKeyboard();
  EXPECT_EQ(gGame.GetMouseCursorX(), 320.0f);
}

}  // namespace

namespace {

// The window messages of pushed events handed to the game as the main window's procedure does.
void PumpKeyMessages() {
  platform::CWindowMessage message;
  while (platform::PeekMessage(message)) {
    if (message.message == platform::WM_KEYDOWN) gGame.OnKeyDown(static_cast<int>(message.wParam));
    if (message.message == platform::WM_CHAR) gGame.OnChar(static_cast<int>(message.wParam));
  }
}

SDL_Event TextEvent(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  event.text.windowID = 0;
  std::snprintf(event.text.text, sizeof(event.text.text), "%s", text);
  return event;
}

}  // namespace

TEST_F(GameKeys, ConsoleKeyTogglesTheConsoleWhichTakesTypedLinesAndKeepsKeysFromTheGame) {
  CDropDownConsoleWindow& console = glwfc.GetConsole();
  console.Reset();
  gKeyBinds->ExecuteLine("bind q Jump");
  Frame();
  Key(SDL_SCANCODE_GRAVE, true);
  Frame();
  EXPECT_TRUE(console.IsShown());
  Key(SDL_SCANCODE_GRAVE, false);
  Frame();
  EXPECT_TRUE(console.IsShown());
  // While shown, bound keys and game keys do nothing.
  Key(SDL_SCANCODE_Q, true);
  Frame();
  Key(SDL_SCANCODE_Q, false);
  EXPECT_TRUE(script_.Take().empty());
  // A typed line reaches the script system through the key-binding store.
  SDL_Event text = TextEvent("x = 1");
  text.text.windowID = SDL_GetWindowID(window_.GetSDLWindow());
  Push(text);
  Key(SDL_SCANCODE_RETURN, true);
  PumpKeyMessages();
  EXPECT_EQ(script_.Take(), std::vector<std::string>{"x = 1"});
  Key(SDL_SCANCODE_RETURN, false);
  Key(SDL_SCANCODE_GRAVE, true);
  Frame();
  EXPECT_FALSE(console.IsShown());
  Key(SDL_SCANCODE_GRAVE, false);
  Frame();
  // With the console key switched off the key does nothing.
  gGame.consoleKeyEnabled = false;
  Key(SDL_SCANCODE_GRAVE, true);
  Frame();
  EXPECT_FALSE(console.IsShown());
  gGame.consoleKeyEnabled = true;
  PumpKeyMessages();
}
