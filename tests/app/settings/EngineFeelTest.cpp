#include "app/settings/EngineFeel.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/app/settings/SettingsFixture.h"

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

}  // namespace
