/*
 * Feeds SDL events and posted messages into the window layer and checks the Win32-style messages
 * that come out. Most tests push events, drain the queue with Messages() and compare message,
 * wParam and lParam. Tests about what the window procedure does go through DispatchAll or
 * SendMessage instead, and those that need their own procedure destroy window_ and create it
 * again. The character code page and the raw event hook are set outside the window, so a test that
 * changes one puts it back itself.
 */
#include "platform/window/WindowMessage.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/window/KeyCodes.h"
#include "tests/platform/window/WindowFixture.h"

namespace {

using namespace platform;

class WindowMessages : public test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // The window has to exist before a test body runs, because Text() stamps its id on the events
    // it builds.
    CreateWindow(CWindowDesc{"", 320, 200, false, 32});
  }
  SDL_Event Text(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window_.GetWindowId();
    // The copy stops one byte short of the field. The event was zero-initialised, so the last byte
    // stays 0 and a longer text is cut but still terminated.
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    return event;
  }
};

struct KeyCase {
  const char* name;
  SDL_Keycode sym;
  SDL_Scancode scancode;
  uint16_t mod;
  uint32_t message;
  int virtualKey;
  int character;  // the WM_CHAR that follows, 0 for none
};

TEST_F(WindowMessages, KeyDownGivesTheVirtualKeyAndTheTranslatedCharacter) {
  // Plain letters and digits expect no WM_CHAR here, since their characters come from
  // SDL_TEXTINPUT. Ctrl with a letter gives the letter's place in the alphabet: C is 3, V is 22, X
  // is 24. The AZERTY row has the scancode of Q but expects 'A', so the keycode decides and not
  // the position. Alt turns the message into WM_SYSKEYDOWN, but Ctrl and Alt together give a plain
  // WM_KEYDOWN with no character.
  const KeyCase cases[] = {
      {"a", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, WM_KEYDOWN, 'A', 0},
      {"Ctrl+C", SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, WM_KEYDOWN, 'C', 3},
      {"Ctrl+X", SDLK_x, SDL_SCANCODE_X, KMOD_RCTRL, WM_KEYDOWN, 'X', 24},
      {"Ctrl+V", SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL, WM_KEYDOWN, 'V', 22},
      {"AZERTY a", SDLK_a, SDL_SCANCODE_Q, KMOD_NONE, WM_KEYDOWN, 'A', 0},
      {"7", SDLK_7, SDL_SCANCODE_7, KMOD_NONE, WM_KEYDOWN, '7', 0},
      {"Escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, WM_KEYDOWN, VK_ESCAPE, 27},
      {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, WM_KEYDOWN, VK_RETURN, 13},
      {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, WM_KEYDOWN, VK_BACK, 8},
      {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, WM_KEYDOWN, VK_TAB, 9},
      {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, WM_KEYDOWN, VK_LEFT, 0},
      {"grave", SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, KMOD_NONE, WM_KEYDOWN, VK_OEM_3, 0},
      {"semicolon", SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, KMOD_NONE, WM_KEYDOWN, VK_OEM_1, 0},
      {"keypad 1, NUM LOCK on", SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_NUM, WM_KEYDOWN, VK_NUMPAD0 + 1, 0},
      {"keypad 1, NUM LOCK off", SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_NONE, WM_KEYDOWN, VK_END, 0},
      {"right shift", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_RSHIFT, WM_KEYDOWN, VK_SHIFT, 0},
      {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, WM_KEYDOWN, VK_F1, 0},
      {"F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, WM_SYSKEYDOWN, VK_F10, 0},
      {"Alt+X", SDLK_x, SDL_SCANCODE_X, KMOD_LALT, WM_SYSKEYDOWN, 'X', 0},
      {"Ctrl+Alt+X", SDLK_x, SDL_SCANCODE_X, KMOD_LALT | KMOD_LCTRL, WM_KEYDOWN, 'X', 0},
  };
  for (const KeyCase& c : cases) {
    Push(Key(SDL_KEYDOWN, c.sym, c.scancode, c.mod));
    const std::vector<CWindowMessage> messages = Messages();
    // Messages() empties the queue, so each row starts clean. ASSERT leaves the test on a wrong
    // size before messages[0] or messages[1] is indexed out of bounds.
    ASSERT_EQ(messages.size(), c.character ? 2u : 1u) << c.name;
    EXPECT_EQ(messages[0].window, &window_) << c.name;
    EXPECT_EQ(messages[0].message, c.message) << c.name;
    EXPECT_EQ(messages[0].wParam, static_cast<uintptr_t>(c.virtualKey)) << c.name;
    if (c.character) {
      EXPECT_EQ(messages[1].message, WM_CHAR) << c.name;
      EXPECT_EQ(messages[1].wParam, static_cast<uintptr_t>(c.character)) << c.name;
    }
  }
}

// The Win32 layout of lParam: bits 0-15 repeat count, 16-23 scan code, 24 extended key, 29 Alt
// held, 30 key was down before, 31 key is being released.
TEST_F(WindowMessages, KeyParameterCarriesScanCodeExtendedAltAndRepeatBits) {
  Push(Key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE));
  Push(Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_NONE, true));
  Push(Key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A, KMOD_NONE));
  Push(Key(SDL_KEYDOWN, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT));
  const std::vector<CWindowMessage> m = Messages();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(static_cast<uint32_t>(m[0].lParam), 0x014B0001u);  // scan code 0x4B, extended
  EXPECT_EQ(static_cast<uint32_t>(m[1].lParam), 0x401E0001u);  // repeat: previous state down
  EXPECT_EQ(m[2].message, WM_KEYUP);
  // A release sets both bit 31 and bit 30, because the key was down until now: 0xC0000000 plus
  // scan code 0x1E shifted left by 16 plus a count of 1.
  EXPECT_EQ(static_cast<uint32_t>(m[2].lParam), 0xC01E0001u);
  EXPECT_EQ(m[3].message, WM_SYSKEYDOWN);
  EXPECT_EQ(static_cast<uint32_t>(m[3].lParam), 0x203E0001u);  // Alt context bit
}

TEST_F(WindowMessages, TextInputGivesCharactersInTheCodePage) {
  // Nine UTF-8 bytes make four characters (1, 2, 3 and 3 bytes), and the test expects one WM_CHAR
  // for each character, not for each byte.
  Push(Text("a\xC5\xBC\xE2\x82\xAC\xE4\xB8\xAD"));  // a, z with dot above, euro sign, a CJK character
  std::vector<CWindowMessage> m = Messages();
  ASSERT_EQ(m.size(), 4u);
  for (const auto& message : m) EXPECT_EQ(message.message, WM_CHAR);
  EXPECT_EQ(m[0].wParam, uintptr_t{'a'});
  EXPECT_EQ(m[1].wParam, uintptr_t{0xBF});  // CP1250
  EXPECT_EQ(m[2].wParam, uintptr_t{0x80});
  // A character the code page cannot express arrives as a question mark instead of vanishing, so
  // the message count still matches the text.
  EXPECT_EQ(m[3].wParam, uintptr_t{'?'});

  SetCharacterCodePage("ISO-8859-1");
  Push(Text("\xC3\xA9"));  // e acute
  m = Messages();
  // Reset before the ASSERT below, which returns from the test on failure and would otherwise
  // leave ISO-8859-1 set for the tests that follow.
  SetCharacterCodePage(nullptr);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].wParam, uintptr_t{0xE9});
}

// Five focus events give three messages: the second gain and the second loss repeat the known
// state and are swallowed. The first gain does count, so the window starts out as inactive.
TEST_F(WindowMessages, ActivationIsReportedOnlyWhenItChanges) {
  Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
  const std::vector<CWindowMessage> m = Messages();
  ASSERT_EQ(m.size(), 3u);
  const uintptr_t expected[] = {1, 0, 1};
  for (size_t i = 0; i < m.size(); ++i) {
    EXPECT_EQ(m[i].message, WM_ACTIVATEAPP);
    EXPECT_EQ(m[i].wParam, expected[i]);
  }
}

TEST_F(WindowMessages, CloseButtonAndAltF4AreSystemCommandsThatASwallowingProcedureKeeps) {
  window_.Destroy();
  ASSERT_TRUE(window_.Create(CWindowDesc{}, [](CMainWindow& w, const CWindowMessage& m) -> intptr_t {
    if (m.message == WM_SYSCOMMAND) return 0;  // every system command swallowed
    return w.DefaultProcedure(m);
  }));
  Flush();
  Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
  Push(Key(SDL_KEYDOWN, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT));
  DispatchAll();
  // Both routes arrive as WM_SYSCOMMAND, and closing is left to the default procedure. Returning 0
  // for that message therefore keeps the window, which would be gone if either event closed it
  // directly.
  EXPECT_TRUE(window_.IsCreated());
}

// The default handling runs as a chain, from WM_SYSCOMMAND to WM_CLOSE to WM_DESTROY, and the
// procedure sees each step before the window is gone.
TEST_F(WindowMessages, DefaultProcedureClosesTheWindowOnTheCloseButton) {
  Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
  DispatchAll();
  EXPECT_TRUE(Handled(WM_SYSCOMMAND));
  EXPECT_TRUE(Handled(WM_CLOSE));
  EXPECT_TRUE(Handled(WM_DESTROY));
  EXPECT_FALSE(window_.IsCreated());
}

TEST_F(WindowMessages, QuitRequestBecomesCloseOfTheMainWindow) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  const std::vector<CWindowMessage> m = Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, WM_CLOSE);
  EXPECT_EQ(m[0].window, &window_);
}

// The quit is posted between two messages but read after both, so it is held apart from the queue
// and given out only when the queue is empty. It belongs to no window and carries the exit code in
// wParam.
TEST_F(WindowMessages, QuitComesOnceAfterTheWaitingMessages) {
  window_.PostMessage(WM_USER, 1, 2);
  PostQuitMessage(5);
  window_.PostMessage(WM_USER + 1, 0, 0);
  const std::vector<CWindowMessage> m = Messages();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].message, WM_USER);
  EXPECT_EQ(m[1].message, WM_USER + 1);
  EXPECT_EQ(m[2].message, WM_QUIT);
  EXPECT_EQ(m[2].window, nullptr);
  EXPECT_EQ(m[2].wParam, 5u);
  CWindowMessage again;
  EXPECT_FALSE(PeekMessage(again));
}

TEST_F(WindowMessages, MessagesOfADestroyedWindowAreDropped) {
  window_.PostMessage(WM_USER, 0, 0);
  // Posted to no window, so destroying window_ must not take this message away with the WM_USER
  // above.
  PostMessage(nullptr, WM_USER + 2, 0, 0);
  window_.Destroy();
  const std::vector<CWindowMessage> m = Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, WM_USER + 2);
}

TEST_F(WindowMessages, RegisteredMessageReachesTheProcedureWithItsAnswer) {
  const uint32_t id = RegisterWindowMessage("<Tavikmoor_game_only_one_instance_allowed>");
  EXPECT_GE(id, kFirstRegisteredMessage);
  EXPECT_EQ(RegisterWindowMessage("<Tavikmoor_game_only_one_instance_allowed>"), id);
  EXPECT_NE(RegisterWindowMessage("another"), id);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  window_.Destroy();
  // The id is captured by value because the window keeps the procedure. SendMessage must return
  // exactly what the procedure answers.
  ASSERT_TRUE(window_.Create(CWindowDesc{}, [id](CMainWindow& w, const CWindowMessage& m) -> intptr_t {
    if (m.message == id) return 0x424D5144;
    return w.DefaultProcedure(m);
  }));
  EXPECT_EQ(window_.SendMessage(id), 0x424D5144);
}

TEST_F(WindowMessages, RawHookSeesEveryEventFirst) {
  int seen = 0;
  SetRawEventHook(
      [](const SDL_Event& event, void* user) {
        if (event.type == SDL_KEYDOWN) ++*static_cast<int*>(user);
      },
      &seen);
  Push(Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_NONE));
  Messages();
  // The hook holds a pointer to the local variable seen, so it has to be removed before this
  // function returns.
  SetRawEventHook(nullptr, nullptr);
  EXPECT_EQ(seen, 1);
}

TEST(KeyCodes, DirectInputScanCodesOfTheEngineKeys) {
  EXPECT_EQ(DirectInputScanCodeFromSDL(SDL_SCANCODE_ESCAPE), 1);
  EXPECT_EQ(DirectInputScanCodeFromSDL(SDL_SCANCODE_0), 11);
  // Extended keys have 128 added to the plain scan code: Left is 128 + 0x4B = 203, and keypad
  // Enter is 128 + 0x1C = 156.
  EXPECT_EQ(DirectInputScanCodeFromSDL(SDL_SCANCODE_LEFT), 203);
  EXPECT_EQ(DirectInputScanCodeFromSDL(SDL_SCANCODE_KP_ENTER), 156);
  EXPECT_EQ(DirectInputScanCodeFromSDL(SDL_SCANCODE_F11), 87);
  EXPECT_EQ(DirectInputScanCodeFromSDL(SDL_SCANCODE_RALT), 184);
  EXPECT_EQ(DirectInputScanCodeFromSDL(SDL_SCANCODE_UNKNOWN), 0);
  // Negative and too large scancodes must give 0, the answer for an unknown key, and not index
  // outside a table.
  EXPECT_EQ(DirectInputScanCodeFromSDL(-5), 0);
  EXPECT_EQ(VirtualKeyFromSDL(SDLK_UNKNOWN, SDL_NUM_SCANCODES + 3, 0), 0);
}

// The main loop waits here between frames: an event from any thread ends the wait and becomes its
// message, and a message already waiting or a pending quit never waits.
TEST_F(WindowMessages, WaitEndsWithTheEventThatArrivesAndNeverHoldsAWaitingMessage) {
  std::atomic<bool> pushed{false};
  std::thread pusher([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Set before the push, so a wait that ended because of this event is sure to find the flag
    // true.
    pushed = true;
    Push(Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_NONE));
  });
  const bool woken = WaitMessage(60'000);
  // Joined before any check that can leave the test: destroying a joinable std::thread ends the
  // program, and the thread uses locals of this function.
  pusher.join();
  EXPECT_TRUE(woken);
  EXPECT_TRUE(pushed.load());
  CWindowMessage message;
  ASSERT_TRUE(PeekMessage(message));
  EXPECT_EQ(message.message, WM_KEYDOWN);

  ASSERT_TRUE(PostMessage(&window_, WM_USER, 0, 0));
  EXPECT_TRUE(WaitMessage(60'000));
  ASSERT_TRUE(PeekMessage(message));
  EXPECT_EQ(message.message, WM_USER);

  // A pending quit is no queued message, yet it has to end the wait too, or the main loop would
  // sleep through its own exit.
  PostQuitMessage(0);
  EXPECT_TRUE(WaitMessage(60'000));
  ASSERT_TRUE(PeekMessage(message));
  EXPECT_EQ(message.message, WM_QUIT);

  EXPECT_FALSE(WaitMessage(1));  // nothing came
}

}  // namespace
