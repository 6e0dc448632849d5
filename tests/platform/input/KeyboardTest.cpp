/*
 * Pushes made-up SDL key events and checks the 256-byte state that ReadKeyboardState fills, where
 * the index is a DirectInput scan code and the value is 0x80 for a held key and 0 for a released
 * one. The tests make no pump call between a push and a read, so a read has to reflect what was
 * pushed before it. The fixture's tests run with collection started, while the last one starts and
 * stops it itself.
 */
#include "platform/input/Keyboard.h"

#include <gtest/gtest.h>

#include "tests/platform/input/InputTestSupport.h"

namespace {

using test::KeyEvent;
using test::Push;

class Keyboard : public test::InputFixture {};

// Every key the game keys name, by position, with its DirectInput scan code.
TEST_F(Keyboard, EveryGameKeyArrivesAtItsScanCode) {
  struct Case {
    SDL_Scancode scancode;
    int code;
  };
  // Keys of the extended set sit 128 above their plain partner: left control is 29 and right
  // control 157, main return 28 and keypad enter 156, keypad period 83 and delete 211.
  const Case cases[] = {
      {SDL_SCANCODE_A, 30},
      {SDL_SCANCODE_W, 17},
      {SDL_SCANCODE_Z, 44},
      {SDL_SCANCODE_0, 11},
      {SDL_SCANCODE_1, 2},
      {SDL_SCANCODE_9, 10},
      {SDL_SCANCODE_LEFT, 203},
      {SDL_SCANCODE_RIGHT, 205},
      {SDL_SCANCODE_UP, 200},
      {SDL_SCANCODE_DOWN, 208},
      {SDL_SCANCODE_SPACE, 57},
      {SDL_SCANCODE_KP_0, 82},
      {SDL_SCANCODE_KP_1, 79},
      {SDL_SCANCODE_KP_5, 76},
      {SDL_SCANCODE_KP_9, 73},
      {SDL_SCANCODE_KP_PERIOD, 83},
      {SDL_SCANCODE_LSHIFT, 42},
      {SDL_SCANCODE_COMMA, 51},
      {SDL_SCANCODE_PERIOD, 52},
      {SDL_SCANCODE_SLASH, 53},
      {SDL_SCANCODE_RSHIFT, 54},
      {SDL_SCANCODE_BACKSLASH, 43},
      {SDL_SCANCODE_LCTRL, 29},
      {SDL_SCANCODE_LGUI, 219},
      {SDL_SCANCODE_LALT, 56},
      {SDL_SCANCODE_RALT, 184},
      {SDL_SCANCODE_RGUI, 220},
      {SDL_SCANCODE_APPLICATION, 221},
      {SDL_SCANCODE_RCTRL, 157},
      {SDL_SCANCODE_TAB, 15},
      {SDL_SCANCODE_LEFTBRACKET, 26},
      {SDL_SCANCODE_RIGHTBRACKET, 27},
      {SDL_SCANCODE_RETURN, 28},
      {SDL_SCANCODE_CAPSLOCK, 58},
      {SDL_SCANCODE_SEMICOLON, 39},
      {SDL_SCANCODE_APOSTROPHE, 40},
      {SDL_SCANCODE_GRAVE, 41},
      {SDL_SCANCODE_MINUS, 12},
      {SDL_SCANCODE_EQUALS, 13},
      {SDL_SCANCODE_BACKSPACE, 14},
      {SDL_SCANCODE_F1, 59},
      {SDL_SCANCODE_F10, 68},
      {SDL_SCANCODE_F11, 87},
      {SDL_SCANCODE_F12, 88},
      {SDL_SCANCODE_KP_MINUS, 74},
      {SDL_SCANCODE_KP_PLUS, 78},
      {SDL_SCANCODE_KP_ENTER, 156},
      {SDL_SCANCODE_ESCAPE, 1},
      {SDL_SCANCODE_PRINTSCREEN, 183},
      {SDL_SCANCODE_SCROLLLOCK, 70},
      {SDL_SCANCODE_PAUSE, 197},
      {SDL_SCANCODE_INSERT, 210},
      {SDL_SCANCODE_HOME, 199},
      {SDL_SCANCODE_PAGEUP, 201},
      {SDL_SCANCODE_DELETE, 211},
      {SDL_SCANCODE_END, 207},
      {SDL_SCANCODE_PAGEDOWN, 209},
      {SDL_SCANCODE_NUMLOCKCLEAR, 69},
      {SDL_SCANCODE_KP_DIVIDE, 181},
      {SDL_SCANCODE_KP_MULTIPLY, 55},
  };
  uint8_t state[256];
  for (const Case& c : cases) {
    Push(KeyEvent(true, c.scancode));
    ASSERT_TRUE(platform::ReadKeyboardState(state));
    // The whole array is compared, so a key that also shows up at a second index fails, as does
    // one left down by an earlier round.
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(state[i], i == c.code ? 0x80 : 0) << SDL_GetScancodeName(c.scancode) << " at " << i;
    }
    Push(KeyEvent(false, c.scancode));
    ASSERT_TRUE(platform::ReadKeyboardState(state));
    EXPECT_EQ(state[c.code], 0) << SDL_GetScancodeName(c.scancode);
  }
}

TEST_F(Keyboard, HeldKeysStayDownUntilReleasedAndFocusLossReleasesAll) {
  Push(KeyEvent(true, SDL_SCANCODE_W));
  Push(KeyEvent(true, SDL_SCANCODE_LSHIFT));
  uint8_t state[256];
  ASSERT_TRUE(platform::ReadKeyboardState(state));
  ASSERT_TRUE(platform::ReadKeyboardState(state));  // reading does not consume
  EXPECT_EQ(state[17], 0x80);
  EXPECT_EQ(state[42], 0x80);
  // No key-up is pushed for either key, so the focus loss alone has to clear both bytes.
  Push(test::FocusEvent(false));
  ASSERT_TRUE(platform::ReadKeyboardState(state));
  EXPECT_EQ(state[17], 0);
  EXPECT_EQ(state[42], 0);
}

// A plain TEST without the fixture, because collection has to stop in the middle of the test.
TEST(KeyboardStopped, ReadsNothingWhileTheLayerIsNotCollecting) {
  ASSERT_TRUE(platform::StartInput());
  Push(KeyEvent(true, SDL_SCANCODE_W));
  platform::StopInput();
  uint8_t state[256];
  // Preset to held, so the 0 found below proves that a refused read still clears the buffer.
  state[17] = 0x80;
  EXPECT_FALSE(platform::ReadKeyboardState(state));
  EXPECT_EQ(state[17], 0);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace
