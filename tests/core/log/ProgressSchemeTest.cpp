/*
 * Runs progress schemes on a manual clock and checks the fraction they report, the redraws they
 * ask for and the trace lines they print to the console. A scheme is started, each block is opened
 * with its element count, NextElement moves through it, and EndScheme closes the run. Errors in
 * that order are printed, not thrown, so the tests look for them in the console's lines. The last
 * test checks the table of blocks and weights itself.
 */
#include "core/log/ProgressScheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/time/GlobalTimer.h"
#include "platform/system/PerformanceCounter.h"
#include "tests/core/log/ConsoleFixture.h"

namespace {

// The hooks count into globals because they capture nothing; SetUp clears both, or counts would
// carry over between tests.
int gRedraws = 0;
int gEnds = 0;

class ProgressScheme : public test::ConsoleFixture {
 protected:
  void SetUp() override {
    ConsoleFixture::SetUp();
    platform::SetPerformanceClock(&clock_);
    // The timer is replaced once the manual clock is in place, and again in TearDown after it is
    // removed, so no state of one clock is used with the other.
    gGlobalTimer = CGlobalTimer();
    StartConsole();
    gRedraws = gEnds = 0;
    CProgressSchemeHooks hooks;
    hooks.reportsEnabled = [] { return true; };
    hooks.redrawLoadingScreen = [] { ++gRedraws; };
    hooks.onEndScheme = [] { ++gEnds; };
    CProgressScheme::SetHooks(hooks);
  }
  void TearDown() override {
    CProgressScheme::SetHooks({});
    // clock_ is a member of the fixture, so the platform must let go of it before the fixture is
    // destroyed.
    platform::SetPerformanceClock(nullptr);
    gGlobalTimer = CGlobalTimer();
    ConsoleFixture::TearDown();
  }
  std::vector<std::string> Lines() {
    console_->Flush();
    std::vector<std::string> lines;
    for (int i = 0; i < console_->GetLineCount(); ++i) lines.emplace_back(console_->GetLine(i));
    return lines;
  }
  platform::CManualClock clock_{1'000'000, 0};
  CProgressScheme scheme_;
};

TEST_F(ProgressScheme, FinishGameRunsToFullInOrder) {
  // These are the scheme's blocks in the order it expects. Run completely, their weights must add
  // up to the whole, and progress may never step back where one block ends and the next begins.
  const EProgressBlockId blocks[] = {
      PB_FINISH_TEMPLATES, PB_TEMPLATES,           PB_FSMAP,        PB_OBJECTS, PB_BUILD_SECTORS,
      PB_TERRAIN_INIT_TEX, PB_INIT_TERRAIN_CLIENT, PB_LOAD_PAKFILES};
  scheme_.StartScheme(PS_FINISH_GAME);
  float last = 0;
  for (EProgressBlockId block : blocks) {
    scheme_.StartBlock(block, 4);
    for (int i = 0; i < 4; ++i) {
      scheme_.NextElement();
      EXPECT_GE(scheme_.GetProgress(), last);
      last = scheme_.GetProgress();
    }
  }
  EXPECT_NEAR(scheme_.GetProgress(), 1.0f, 1e-5);
  scheme_.EndScheme();
  EXPECT_FALSE(scheme_.IsActive());
  EXPECT_EQ(gEnds, 1);
  // The clock never moves in this test, which is why the trace shows times of 0.00.
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "** STARTS * scheme_id = FINISH_GAME");
  EXPECT_EQ(lines[1], "** STARTB scheme = FINISH_GAME, prev block = NONE, time = 0.00, progress 0.00");
  EXPECT_EQ(lines[2], "** STARTB * block_id = FINISH_TEMPLATES");
  EXPECT_EQ(lines.back(), "** END scheme = FINISH_GAME, block = LOAD_PAKFILES, time = 0.00");
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("Error"), std::string::npos) << line;
    EXPECT_EQ(line.find("expected"), std::string::npos) << line;
  }
}

TEST_F(ProgressScheme, OutOfOrderBlockTakesTheExpectedWeightAndReportsIt) {
  scheme_.StartScheme(PS_SAVE_GAME);  // SAVE_INIT 0.5 first, out of a total of 9.7
  scheme_.StartBlock(PB_OBJECTS, 2);
  scheme_.NextElement(1);
  // The block takes the weight of the expected SAVE_INIT, not its own: one of two elements gives
  // half of 0.5 / 9.7, about 0.026.
  EXPECT_NEAR(scheme_.GetProgress(), 0.5f / 9.7f / 2, 1e-5);
  scheme_.NextElement(7);  // beyond the block: reported once, held at the last element
  scheme_.NextElement(8);
  EXPECT_NEAR(scheme_.GetProgress(), 0.5f / 9.7f, 1e-5);
  scheme_.EndScheme();
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines[3], "** STARTB * expected: SAVE_INIT");
  EXPECT_EQ(lines[4], "** NEXTBE * block_elem = 7, this block has 2 elems");
  EXPECT_EQ(lines[6], "** END * unfinished scheme");
  // The exact count shows that the second overrun, element 8, added no line.
  EXPECT_EQ(lines.size(), 7u);
}

TEST_F(ProgressScheme, StartingOverAnActiveSchemeIsAnErrorButNotOverZero) {
  // Three start lines and one error make four: replacing PS_ZERO is silent, and only the third
  // start finds a real scheme active.
  scheme_.StartScheme(PS_ZERO);
  scheme_.StartScheme(PS_SAVE_GAME);
  scheme_.StartScheme(PS_FINISH_GAME);
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "** STARTS * scheme_id = FINISH_GAME");
  EXPECT_EQ(lines[3], "Error: Progress scheme FINISH_GAME started - active scheme SAVE_GAME");
  EXPECT_EQ(console_->GetLineType(3), 1);
}

TEST_F(ProgressScheme, RedrawsAtMostFiveTimesASecondUnlessForced) {
  clock_.Set(10'000'000);
  scheme_.StartScheme(PS_SAVE_GAME);
  EXPECT_EQ(gRedraws, 1);
  scheme_.StartBlock(PB_SAVE_INIT, 10);
  // Five redraws a second means at least 0.2 seconds between them, so this step is too short and
  // only the forced update draws.
  clock_.Advance(100'000);  // 0.1 s
  scheme_.NextElement();
  EXPECT_EQ(gRedraws, 1);
  scheme_.UpdateProgress(true);
  EXPECT_EQ(gRedraws, 2);
  clock_.Advance(200'000);
  scheme_.NextElement();
  EXPECT_EQ(gRedraws, 3);
  // The switch outranks even a forced update. It is static, so it has to be set back for the tests
  // that follow.
  CProgressScheme::sRedrawAllowed = false;
  scheme_.UpdateProgress(true);
  CProgressScheme::sRedrawAllowed = true;
  EXPECT_EQ(gRedraws, 3);
}

TEST_F(ProgressScheme, ChangingWithoutAnActiveSchemeStartsFromZero) {
  scheme_.ChangeScheme(PS_LOAD_SAVEGAME);
  EXPECT_TRUE(scheme_.IsActive());
  EXPECT_EQ(scheme_.GetProgress(), 0.0f);
  scheme_.StartBlock(PB_GAME_REINIT, 1);
  scheme_.NextElement();
  EXPECT_GT(scheme_.GetProgress(), 0.0f);
  EXPECT_LT(scheme_.GetProgress(), 0.01f);
  // The missing scheme is reported, but the change still takes effect.
  EXPECT_EQ(Lines()[1], "Error: Changed progress scheme to LOAD_SAVEGAME without active scheme");
}

TEST(ProgressSchemeTable, SchemesFollowEachOtherEndedByTerminators) {
  int32_t count = 0;
  const CProgressScheme::Entry* table = CProgressScheme::GetTable(count);
  int terminators = 0;
  // Each comparison adds 0 or 1, which counts the closing entries.
  for (int32_t i = 0; i < count; ++i) terminators += table[i].block == PB_NONE;
  EXPECT_EQ(count, 241);
  EXPECT_EQ(terminators, 10);
  EXPECT_EQ(table[1].block, PB_REMOVE_UNUSED_OBJS);
  // Positions are counted from the table's end, so entries added behind SAVE_GAME shift this
  // index.
  EXPECT_EQ(table[count - 4].weight, 2.0f);  // SAVE_COMPRESS, last entry of SAVE_GAME
}

}  // namespace
