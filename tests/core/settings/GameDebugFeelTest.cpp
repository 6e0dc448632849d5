/*
 * Loads small settings texts into the Game debug and User interface groups and checks what the
 * members hold afterwards and what a save writes back. The tests put a file in the locals folder,
 * load it through manager_ by its name without the extension, and read the result from the global
 * group objects. Loading does more than copy: it upper-cases event names, cuts texts to the size
 * of their member and brings durations into range, so most expectations differ from the text put
 * in.
 */
#include "core/settings/GameDebugFeel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings/UserInterfaceFeel.h"

#include "tests/core/settings/SettingsFixture.h"

namespace {

using GameDebugGroup = test::SettingsFixture;

TEST_F(GameDebugGroup, SelectedEventsAreStoredAndWrittenInUpperCase) {
  Put("locals/debug.feel",
      "settings\n"
      "    Name Game debug\n"
      "    Report_generated_events 3\n"
      "    Selected_events \"OnHit\" \"onBecomeActive\" \"zamek_\xc3\xb3\"\n"
      "end-variables\n\n");
  ASSERT_TRUE(manager_->Load("debug", false));
  // The quotes belong to the stored value; they do not delimit it.
  EXPECT_EQ(gGameDebugFeel->Report_generated_events, 3);
  // Letters beyond ASCII are left as they are.
  EXPECT_STREQ(gGameDebugFeel->Selected_events, "\"ONHIT\" \"ONBECOMEACTIVE\" \"ZAMEK_\xc3\xb3\"");
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  // The search text includes the indentation and the closing newline, so anything extra around the
  // value on that line makes it fail.
  EXPECT_NE(Local("standard_game.feel")
                .find("    Selected_events \"ONHIT\" \"ONBECOMEACTIVE\" \"ZAMEK_\xc3\xb3\"\n"),
            std::string::npos);
}

TEST_F(GameDebugGroup, AFullSelectedEventsTextIsUpperCasedWithinItsCapacity) {
  // 2100 letters fill the text with no terminator; the member after it holds the byte of 'a' (97).
  const std::string events(2100, 'e');
  Put("locals/debug.feel",
      "settings\n    Name Game debug\n    Report_LUA_validation 97\n    Selected_events " + events +
          "\nend-variables\n\n");
  ASSERT_TRUE(manager_->Load("debug", false));
  // The length is given explicitly because a full array has no terminator; a C string comparison
  // would read on into the next member.
  EXPECT_EQ(std::string(gGameDebugFeel->Selected_events, sizeof gGameDebugFeel->Selected_events),
            std::string(CGameDebugFeel::kSelectedEventsSize, 'E'));
  // Upper-casing that ran on to the next zero byte would turn this 'a' into 'A' and leave 65 here.
  EXPECT_EQ(gGameDebugFeel->Report_LUA_validation, 97);
}

TEST_F(GameDebugGroup, VisibleStatisticsHoldExactlyItsCapacity) {
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  EXPECT_NE(Local("standard_game.feel").find("    Visible_statistics " + std::string(100, '0') + "\n"),
            std::string::npos);

  // 120 characters for a member of 100: the cut keeps the ten ones and the first ninety zeros.
  const std::string rows = std::string(10, '1') + std::string(110, '0');
  Put("locals/debug.feel",
      "settings\n    Name Game debug\n    Visible_statistics " + rows + "\nend-variables\n\n");
  ASSERT_TRUE(manager_->Load("debug", false));
  EXPECT_EQ(std::string(gGameDebugFeel->Visible_statistics, 100), rows.substr(0, 100));
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  // The newline straight after the hundredth character shows that the writer stops at the
  // capacity, although no terminator ends the text.
  EXPECT_NE(Local("standard_game.feel").find("    Visible_statistics " + rows.substr(0, 100) + "\n"),
            std::string::npos);
}

// Durations that make the game wait are kept in their range when read; a value out of it is logged.
TEST_F(GameDebugGroup, OutOfRangeDurationsAreLoggedAndReplacedByTheNearestBound) {
  const struct {
    const char* group;
    const char* setting;
    const char* text;
    float expected;
    bool logged;
  } cases[] = {
      {"User interface", "Min_display_time", "100000", 60.0f, true},
      {"User interface", "Min_display_time", "60", 60.0f, false},
      {"User interface", "Min_display_time", "12.5", 12.5f, false},
      // Below zero the screens wait for nothing, as before.
      {"User interface", "Min_display_time", "-3", -3.0f, false},
      {"Game debug", "Script_time_limit", "0", 0.1f, true},
      {"Game debug", "Script_time_limit", "1e9", 600.0f, true},
      {"Game debug", "Script_time_limit", "-1", 0.1f, true},
      {"Game debug", "Script_time_limit", "2", 2.0f, false},
  };
  for (const auto& c : cases) {
    // The group objects live through the whole loop, so both members are reset. Otherwise the 60
    // left by the "100000" case would satisfy the "60" case even if nothing was read.
    gUserInterfaceFeel->Min_display_time = 0.0f;
    gGameDebugFeel->Script_time_limit = CGameDebugFeel::kScriptTimeLimitDefault;
    // Log lines add up over the cases; only those from this index on belong to the load below.
    const size_t before = Lines().size();
    Put("locals/durations.feel", std::string("settings\n    Name ") + c.group + "\n    " + c.setting + " " +
                                     c.text + "\nend-variables\n\n");
    ASSERT_TRUE(manager_->Load("durations", false)) << c.text;
    const bool display = std::string(c.setting) == "Min_display_time";
    EXPECT_FLOAT_EQ(display ? gUserInterfaceFeel->Min_display_time : gGameDebugFeel->Script_time_limit,
                    c.expected)
        << c.setting << " " << c.text;
    const std::vector<std::string> lines = Lines();
    bool logged = false;
    // The setting's name and the complaint must stand in the same line, so a message about another
    // setting does not count.
    for (size_t i = before; i < lines.size(); ++i)
      logged |= lines[i].find(std::string(c.setting) + " ") != std::string::npos &&
                lines[i].find("out of range") != std::string::npos;
    EXPECT_EQ(logged, c.logged) << c.setting << " " << c.text;
  }
}

}  // namespace
