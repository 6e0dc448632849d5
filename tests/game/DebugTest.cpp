/*
 * Drives gDebug's operations by name, pattern or flag and checks what they leave in the global
 * game state, the settings objects, the log and the drop-down console. Because that state outlives
 * a single test, the fixture's TearDown switches the counters off and zeroes the screenshot and
 * draw filter values, while a test that touches gNRAFlags or the console puts that back itself.
 * Changed feel values are not restored here, yet several tests expect Roll_Time to start at 0.33,
 * so each needs freshly loaded settings.
 */
#include "game/Debug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "game/FrontendHost.h"
#include "game/Game.h"
#include "render/gl/RenderQueue.h"
#include "tests/core/settings/SettingsFixture.h"

namespace {

class Debug : public test::SettingsFixture {
 protected:
  void TearDown() override {
    // A counter has two switches, the flag in its row and the state of its counter object; the
    // object may be absent, hence the null test.
    for (int i = 0; i < CGame::kCounterCount; ++i) {
      gGame.Counter(i).enabled = false;
      if (gGame.Counter(i).counter) gGame.Counter(i).counter->Enable(false);
    }
    gGame.drawFilter = 0;
    gGame.pendingScreenshots = 0;
    gGame.screenshotSeries = 0;
    SettingsFixture::TearDown();
  }
  // Tests only the two ends of a line, so the old value in the middle may be anything; an empty
  // end accepts every line with the right start.
  bool LoggedStartingWith(const std::string& start, const std::string& end) {
    for (const std::string& line : Lines()) {
      if (line.rfind(start, 0) == 0 && line.size() >= end.size() &&
          line.compare(line.size() - end.size(), end.size(), end) == 0)
        return true;
    }
    return false;
  }
};

TEST_F(Debug, SettingAVariableByNameChangesItAndRunsTheUpdatePass) {
  gDebug.SetFeelAttribute("game DEBUG", "Selected_events", "\"onhit\"");
  // The Game debug group's update pass turns the event names to upper case.
  EXPECT_STREQ(gGameDebugFeel->Selected_events, "\"ONHIT\"");
  // The log repeats the group as typed and the value as passed, before the update pass changed its
  // case.
  EXPECT_TRUE(LoggedStartingWith("Changed game DEBUG.Selected_events from ", " to \"onhit\""));

  gDebug.SetFeelAttribute("Game", "Roll_Time", "0.5");
  EXPECT_FLOAT_EQ(gGameFeel->Roll_Time, 0.5f);
  EXPECT_TRUE(LoggedStartingWith("Changed Game.Roll_Time from 0.33", " to 0.5"));

  // Unknown groups and variables change nothing and say nothing.
  const size_t lines = Lines().size();
  gDebug.SetFeelAttribute("Gamex", "Roll_Time", "2");
  gDebug.SetFeelAttribute("Game", "Roll_Timex", "2");
  // Setting does not take an underscore for the space in "Game debug", although
  // GetStringFeelAttribute does.
  gDebug.SetFeelAttribute("Game_debug", "Selected_events", "x");
  EXPECT_FLOAT_EQ(gGameFeel->Roll_Time, 0.5f);
  EXPECT_STREQ(gGameDebugFeel->Selected_events, "\"ONHIT\"");
  EXPECT_EQ(Lines().size(), lines);
}

// What the operations print reaches the drop-down console, where the user typed the command.
TEST_F(Debug, PrintedLinesReachTheDropDownConsole) {
  // Emptied first, so that front() is the line printed by the change below.
  glwfc.GetConsole().Clear();
  gDebug.SetFeelAttribute("Game", "Roll_Time", "0.5");
  gDebug.ListFeelAttributes("Game");
  const std::deque<std::string>& lines = glwfc.GetConsole().GetLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().rfind("Changed Game.Roll_Time from 0.33", 0), 0u) << lines.front();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("Roll_Time = 0.5", 0) == 0; }));
  glwfc.GetConsole().Clear();
}

TEST_F(Debug, NumbersAndTextsByName) {
  EXPECT_FLOAT_EQ(static_cast<float>(gDebug.GetFloatFeelAttribute("GAME", "Roll_Time")), 0.33f);
  // An unknown name gives 0.0, which a caller cannot tell from a variable that holds zero.
  EXPECT_EQ(gDebug.GetFloatFeelAttribute("Game", "Nothing"), 0.0);
  EXPECT_EQ(gDebug.GetFloatFeelAttribute("Game_debug", "Force_freelook"), 0.0);  // no underscore rule here

  std::strcpy(gGameDebugFeel->Selected_events, "\"OnHit\"");
  // A writable array, so that a lookup replacing the underscore in place would show in the
  // comparison below.
  char group[] = "game_debug";
  EXPECT_EQ(gDebug.GetStringFeelAttribute(group, "Selected_events"), std::optional<std::string>("\"OnHit\""));
  EXPECT_STREQ(group, "game_debug");  // the caller's text is its own
  // A text variable that exists but is not set also gives no value.
  EXPECT_EQ(gDebug.GetStringFeelAttribute("Game", "Keyboard_configuration"), std::nullopt);
  gGameFeel->Keyboard_configuration.Set("arrows");
  EXPECT_EQ(gDebug.GetStringFeelAttribute("Game", "Keyboard_configuration"),
            std::optional<std::string>("arrows"));
  EXPECT_EQ(gDebug.GetStringFeelAttribute("Game", "Roll_Time"), std::nullopt);  // not a text
  // A full fixed text without terminator is read up to its capacity.
  std::memset(gGameDebugFeel->Selected_events, 'E', sizeof gGameDebugFeel->Selected_events);
  EXPECT_EQ(gDebug.GetStringFeelAttribute("Game debug", "Selected_events")->size(),
            static_cast<size_t>(CGameDebugFeel::kSelectedEventsSize));
}

TEST_F(Debug, ListingPrintsEveryVariableWithItsValue) {
  gDebug.ListFeelAttributes("game");
  EXPECT_TRUE(LoggedStartingWith("Roll_Time = 0.33", ""));
  EXPECT_TRUE(Logged("Name = Game"));
}

TEST_F(Debug, StatisticsSwitchByPatternAndAreKeptInTheSettings) {
  gDebug.EnableStats("se:*", true);
  for (int i = 0; i < CGame::kCounterCount; ++i) {
    const bool se = i == 1 || i == 2;  // "SE:Stubs", "SE:Sources"
    EXPECT_EQ(gGame.Counter(i).enabled, se) << CGame::kCounterRows[i].name;
    // Visible_statistics holds one character per counter, at the counter's index.
    EXPECT_EQ(gGameDebugFeel->Visible_statistics[i], se ? '1' : '0') << i;
  }
  gDebug.EnableStats("INPUT", true);
  EXPECT_TRUE(gGame.Counter(CGame::COUNTER_INPUT).enabled);
  EXPECT_TRUE(gGame.Counter(CGame::COUNTER_INPUT).counter->IsEnabled());
  EXPECT_FALSE(gGame.Counter(3).enabled);  // "Client" is not "Input"

  // A null pattern selects every counter.
  gDebug.EnableStats(nullptr, false);
  for (int i = 0; i < CGame::kCounterCount; ++i) EXPECT_FALSE(gGame.Counter(i).enabled) << i;

  // A short text is filled up so that the choice is saved.
  std::strcpy(gGameDebugFeel->Visible_statistics, "1");
  gDebug.EnableStats("FSM", true);
  // FSM has index 7, so the gap is filled with zeros. The leading 1 stays although counter 0 was
  // just switched off: only matched counters have their character rewritten.
  EXPECT_STREQ(gGameDebugFeel->Visible_statistics, "10000001");
}

TEST_F(Debug, ScreenshotsSeriesDrawFilterAndQuit) {
  gGame.pendingScreenshots = 0;
  gDebug.EnableTgaSeries(true);
  EXPECT_EQ(gGame.screenshotSeries, 1);
  gDebug.MakeScreenshot();
  // A single screenshot and a series exclude each other: requesting one clears the other.
  EXPECT_EQ(gGame.pendingScreenshots, 1);
  EXPECT_EQ(gGame.screenshotSeries, 0);
  gDebug.EnableTgaSeries(true);
  EXPECT_EQ(gGame.pendingScreenshots, 0);
  gDebug.EnableTgaSeries(false);
  EXPECT_EQ(gGame.screenshotSeries, 0);

  gDebug.SetDrawFilter(DISABLE_TERRAIN | DISABLE_MESHES, true);
  gDebug.SetDrawFilter(DISABLE_MESHES, false);
  EXPECT_EQ(gGame.drawFilter, DISABLE_TERRAIN);
  gDebug.SetDrawFilter(DISABLE_TERRAIN, false);

  // The render queue's flag word starts with the five lower bits; a clear and a set bring it back.
  EXPECT_EQ(gNRAFlags, 31);
  gDebug.SetNRAFlag(NRA_LIGHTS, false);
  EXPECT_EQ(gNRAFlags, 31 & ~NRA_LIGHTS);
  gDebug.SetNRAFlag(NRA_LIGHTS, true);
  EXPECT_EQ(gNRAFlags, 31);
  gDebug.SetNRAFlag(NRA_NODRAW, true);
  EXPECT_EQ(gNRAFlags & NRA_NODRAW, NRA_NODRAW);
  // TearDown leaves this word alone, so without this line NRA_NODRAW would stay set for later
  // tests.
  gNRAFlags = kDefaultNRAFlags;

  // Set first, so that the check cannot pass on a flag that was already false.
  gGame.running = true;
  gDebug.Quit();
  EXPECT_FALSE(gGame.running);
}

TEST_F(Debug, SavingTheUserSettingsWritesTheProfilesLocalFile) {
  gGameFeel->Roll_Time = 0.75f;
  gDebug.SaveUserSettings();
  EXPECT_NE(Local("standard_game.feel").find("Roll_Time"), std::string::npos);
  EXPECT_EQ(Local("standard_game.feel").find("Mouse_dbl_click_time"), std::string::npos);  // a global one
}

}  // namespace
