#include "core/settings/GameDebugFeel.h"

#include <gtest/gtest.h>

#include <string>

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
  EXPECT_EQ(gGameDebugFeel->Report_generated_events, 3);
  // Letters beyond ASCII are left as they are.
  EXPECT_STREQ(gGameDebugFeel->Selected_events, "\"ONHIT\" \"ONBECOMEACTIVE\" \"ZAMEK_\xc3\xb3\"");
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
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
  EXPECT_EQ(std::string(gGameDebugFeel->Selected_events, sizeof gGameDebugFeel->Selected_events),
            std::string(CGameDebugFeel::kSelectedEventsSize, 'E'));
  EXPECT_EQ(gGameDebugFeel->Report_LUA_validation, 97);
}

TEST_F(GameDebugGroup, VisibleStatisticsHoldExactlyItsCapacity) {
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  EXPECT_NE(Local("standard_game.feel").find("    Visible_statistics " + std::string(100, '0') + "\n"),
            std::string::npos);

  const std::string rows = std::string(10, '1') + std::string(110, '0');
  Put("locals/debug.feel",
      "settings\n    Name Game debug\n    Visible_statistics " + rows + "\nend-variables\n\n");
  ASSERT_TRUE(manager_->Load("debug", false));
  EXPECT_EQ(std::string(gGameDebugFeel->Visible_statistics, 100), rows.substr(0, 100));
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  EXPECT_NE(Local("standard_game.feel").find("    Visible_statistics " + rows.substr(0, 100) + "\n"),
            std::string::npos);
}

}  // namespace
