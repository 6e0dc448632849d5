#include "core/settings/EngineFeel.h"

#include <gtest/gtest.h>

#include <string>

#include "math/MathHooks.h"
#include "tests/core/settings/SettingsFixture.h"

namespace {

using EngineGroup = test::SettingsFixture;

// The console thread writes from its own copy of the group's options: deleting the groups while it is
// still writing the lines posted before leaves every one of them in the log, and nothing after.
TEST_F(EngineGroup, DeletedWhileTheConsoleWritesItKeepsEveryLinePostedBefore) {
  std::string expected;
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 400; ++i) {
      console_->print("round %d line %d", round, i);
      expected += "round " + std::to_string(round) + " line " + std::to_string(i) + "<br>\n";
    }
    DeleteGroups();  // the console thread has most of the lines still before it
    console_->print("not written: without the Engine group the game's console is mute");
    console_->Flush();
    MakeGroups();
  }
  EXPECT_EQ(LogLines(), expected);
}

TEST_F(EngineGroup, UseSSEExtensionSwitchesTheBoundingBoxSSEPath) {
  EXPECT_TRUE(UseSSEPath());
  Put("locals/standard_game.feel", "settings\n    Name Engine\n    Use_SSE_extension 0\nend-variables\n\n");
  ASSERT_TRUE(manager_->Load("standard_game", false));
  EXPECT_FALSE(UseSSEPath());
  gEngineFeel->Use_SSE_extension = 1;
  EXPECT_TRUE(UseSSEPath());
  SetSSESupportWord(0);  // a processor without SSE
  EXPECT_FALSE(UseSSEPath());
  SetSSESupportWord(2);
  gEngineFeel->Use_SSE_extension = 0;
  DeleteGroups();
  EXPECT_TRUE(UseSSEPath());  // no group: the default, never the deleted group
  MakeGroups();
}

}  // namespace
