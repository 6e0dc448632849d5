/*
 * Covers the Game group of the local settings file: the defaults a new group writes, the values a
 * load takes over literally, and the numbers it refuses. Saved text is narrowed to the group's own
 * block before it is searched, because the file also holds the other local groups. Loaded values
 * are checked on gGameFeel, and the refusals also by their log lines and by a save that follows
 * the load.
 */
#include "core/settings/GameFeel.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/settings/SettingsFixture.h"

namespace {

using GameGroup = test::SettingsFixture;

// The lines of one group's block in a saved local file.
std::string Block(const std::string& text, const std::string& group) {
  // The newline after the name keeps "Game" from matching the block of "Game debug".
  const size_t at = text.find("    Name " + group + "\n");
  if (at == std::string::npos) return {};
  // The cut falls just before "end-variables", so the last variable line keeps its newline.
  return text.substr(at, text.find("end-variables\n", at) - at);
}

TEST_F(GameGroup, AFreshGroupWritesItsDefaults) {
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  const std::string block = Block(Local("standard_game.feel"), "Game");
  // Searching backwards from position 0 tries that position alone, which makes this a prefix test:
  // no heading line may stand between the name and the first variable.
  EXPECT_EQ(block.rfind("    Name Game\n    Start_game_in_fullscreen 0\n    ScreenWidth 640.000000\n", 0), 0u)
      << block;
  for (const char* line : {"    Move_forward 23\n", "    Action 141\n", "    Quick_slot_10 27\n",
                           "    First_level_scene [First level scene]\n", "    Game_options \n",
                           "    Difficulty_level 0\n", "    Roll_Time 0.330000\n"}) {
    EXPECT_NE(block.find(line), std::string::npos) << line;
  }
  // 15 is the length of the expected line: four blanks, eight letters, a blank, the digit and the
  // newline.
  EXPECT_EQ(block.substr(block.size() - 15), "    Subtitle 0\n");
  for (const char* heading : {"Misc", "Fonts", "Keyboard", "Mouse", "Joystick", "Sound"}) {
    // The blank after the heading matters: "Mouse " must be absent while a variable such as
    // Mouse_look may be there.
    EXPECT_EQ(block.find(std::string("    ") + heading + " "), std::string::npos) << heading;
  }
  EXPECT_EQ(gGameFeel->ScreenshotEveryFrame, 0);
  EXPECT_EQ(gGameFeel->DrawFrontEnd, 1);
}

TEST_F(GameGroup, ReadsKeysTextsAndHeadingLinesAsGiven) {
  Put("locals/game.feel",
      "settings\n"
      "    Name Game\n"
      "    Mouse 5\n"           // a heading: changes nothing
      "    Move_forward 200\n"  // beyond the key names: stored as it is
      "    Initial_script_command   StartLevel(\"intro\", 2)\n"
      "    Difficulty_level 4294967295\n"
      "    ScreenWidth 1024\n"
      "end-variables\n\n");
  ASSERT_TRUE(manager_->Load("game", false));
  EXPECT_EQ(gGameFeel->Move_forward, 200);
  // The three blanks before the value are dropped, while the one after the comma is kept.
  EXPECT_STREQ(gGameFeel->Initial_script_command.c_str(), "StartLevel(\"intro\", 2)");
  // The largest 32-bit unsigned number, which a signed conversion could not carry.
  EXPECT_EQ(gGameFeel->Difficulty_level, 4294967295u);
  EXPECT_EQ(gGameFeel->ScreenWidth, 1024.0f);
  EXPECT_EQ(gGameFeel->Invert_mouse, 1);
  EXPECT_EQ(gGameFeel->Mouse_look, 1);
}

TEST_F(GameGroup, NumbersTheFieldsCannotHoldAreRefusedAndNeverSavedBack) {
  Put("locals/hostile.feel",
      "settings\n"
      "    Name Game\n"
      "    ScreenWidth 1e39\n"
      "    ScreenHeight nan\n"
      "    Move_forward 99999999999\n"
      "    Difficulty_level -1\n"
      "    Roll_Time 0.5\n"
      "end-variables\n\n");
  // Refused values do not fail the load or end it: Roll_Time stands after the four bad lines and
  // is still read.
  ASSERT_TRUE(manager_->Load("hostile", false));
  // 1e39 is above the largest float, about 3.4e38, and would become infinity if it were stored.
  EXPECT_EQ(gGameFeel->ScreenWidth, 640.0f);
  EXPECT_EQ(gGameFeel->ScreenHeight, 480.0f);
  EXPECT_EQ(gGameFeel->Move_forward, 23);
  // Wrapped into the unsigned member, -1 would show up as 4294967295.
  EXPECT_EQ(gGameFeel->Difficulty_level, 0u);
  EXPECT_EQ(gGameFeel->Roll_Time, 0.5f);
  for (const char* line :
       {"Property ScreenWidth: the value '1e39'", "Property ScreenHeight: the value 'nan'",
        "Property Move_forward: the value '99999999999'", "Property Difficulty_level: the value '-1'"}) {
    EXPECT_TRUE(Logged(std::string("(load settings) ") + line +
                       " is not a number the property can hold; it keeps its value"))
        << line;
  }
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  const std::string block = Block(Local("standard_game.feel"), "Game");
  EXPECT_NE(block.find("    ScreenWidth 640.000000\n    ScreenHeight 480.000000\n"), std::string::npos)
      << block;
  // Both searches cover variable names as well as values, so a new variable of this group with
  // "inf" or "nan" in its name would trip them.
  EXPECT_EQ(block.find("inf"), std::string::npos);
  EXPECT_EQ(block.find("nan"), std::string::npos);
}

}  // namespace
