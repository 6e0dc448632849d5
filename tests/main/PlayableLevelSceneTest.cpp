// The demo level's cutscenes and effects in the real game, headless: Escape skips the intro the level
// plays at its begin (the game's main in this process, so that the test presses the key in its SDL
// queue); the trigger box in the gate plays the gate's cutscene when the player enters it, with its
// subtitle in the picture and its music and speech line heard in their intervals (OpenAL Soft's wave
// writer); the fire by the gate draws its particles; the pond's translucent water shows its bed round the
// floating box.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/storage/FileSystem.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneScriptActions.h"
#include "game/Program.h"
#include "tests/main/DemoLevelDriver.h"
#include "tests/main/InProcessInput.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TempDir.h"

namespace {

using test::PushKeyState;
using test::WaitFor;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Instance(const char* what) {
  return std::string("stellwright-scene-") + what + "." + std::to_string(getpid());
}

using test::ErrorLines;

// Expects the lines in the log in this order.
void ExpectInOrder(const std::string& log, std::initializer_list<const char*> lines) {
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" missing or out of order in\n" << log;
    at = found;
  }
}

// The number after the text in the log (-1 without it).
int NumberAfter(const std::string& log, const std::string& text) {
  const size_t at = log.find(text);
  return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + text.size());
}

class PlayableLevelScene : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyDemoData(data_);
    test::WriteDemoLocalSettings(program_);
  }

  // Runs the game on the driver until it prints "e2e: played on" and ends it on SIGTERM; the log, or an
  // empty one after a failure.
  std::string Play(const char* name, const char* driver) {
    test::AppendDemoDriver(data_, driver, true);
    test::CDemoGame game(program_, data_, Instance(name));
    if (!game.Start(program_ / (std::string(name) + ".wav"))) {
      ADD_FAILURE() << "the game did not start";
      return "";
    }
    const bool playedOn = game.WaitForLog("e2e: played on");
    const bool ended = game.StopCleanly();
    const std::string log = game.Log();
    if (!playedOn || !ended) {
      ADD_FAILURE() << (playedOn ? "the game did not end cleanly on SIGTERM\n" : "the game did not play on\n")
                    << log;
      return "";
    }
    return log;
  }

  test::CRgbImage Picture(const std::string& name) {
    test::CRgbImage image;
    EXPECT_TRUE(test::ReadTga24((program_ / (name + ".tga")).string(), image)) << name << " was not saved";
    return image;
  }

  test::CTempDir program_;
  test::CTempDir data_;  // apart from the program folder: mounts may not overlap
};

// The gate driver: the intro counts as played; at frame 5 the player stands in the gate's
// opening. Pictures 30 frames after the trigger (the cutscene's still camera, the hero's line) and 60
// frames after it (control back).
#define GATE_DRIVER                                                                                         \
  "gDemoIntroPlayed = 1\n" DEMO_DRIVER_HEAD                                                                 \
  "local enterFrame\n"                                                                                      \
  "local gateEnter = DemoGateTrigger.OnEnter\n"                                                             \
  "function DemoGateTrigger:OnEnter(object)\n"                                                              \
  "  if not enterFrame then enterFrame = e2eFrame end\n"                                                    \
  "  gateEnter(self, object)\n"                                                                             \
  "end\n"                                                                                                   \
  "function DemoLevel:GameUpdateCallback()\n"                                                               \
  "  levelUpdate(self)\n"                                                                                   \
  "  e2eFrame = e2eFrame + 1\n"                                                                             \
  "  if e2eFrame == 5 then\n"                                                                               \
  "    gObjectManager:FindObjectByName('Hero'):Teleport3(CVector3:instance(3950, 0, 4066),\n"               \
  "                                                      CVector3:instance(0, 0, 0))\n"                     \
  "  end\n"                                                                                                 \
  "  if enterFrame and e2eFrame == enterFrame + 30 then\n"                                                  \
  "    gConsole:print('e2e: in the gate cutscene ' .. tostring(gGame:IsCutsceneActive()))\n"                \
  "    Shot('scene_gate_cutscene')\n"                                                                       \
  "  end\n"                                                                                                 \
  "  if enterFrame and e2eFrame == enterFrame + 60 then\n"                                                  \
  "    gConsole:print('e2e: after the gate ' .. tostring(gGame:IsCutsceneActive()) .. ' free camera ' ..\n" \
  "                   tostring(gGameControl:IsFreeCamera()))\n"                                             \
  "    Shot('scene_after_gate')\n"                                                                          \
  "  end\n"                                                                                                 \
  "  if enterFrame and e2eFrame == enterFrame + 61 then gConsole:print('e2e: played on') end\n"             \
  "end\n"

// The player steps into the gate: the trigger plays the gate's cutscene once, whose frame shows the
// gate through the cutscene camera with the hero's line as its subtitle; after it the game camera and
// the control are back and the subtitle is gone.
TEST_F(PlayableLevelScene, TheGateTriggerPlaysTheGateCutsceneWithItsSubtitleOnce) {
  const std::string log = Play("gate", GATE_DRIVER);
  ASSERT_FALSE(log.empty());
  ExpectInOrder(
      log, {"Demo level: Hero at the gate", "Demo level: gate cutscene", "Demo level: subtitle of Hero",
            "e2e: in the gate cutscene 1", "e2e: picture scene_gate_cutscene", "Demo level: subtitle cleared",
            "Demo level: cutscene ended 1", "e2e: after the gate nil free camera 1",
            "e2e: picture scene_after_gate"});
  const std::string entered = "Demo level: Hero at the gate";
  EXPECT_EQ(log.find(entered, log.find(entered) + entered.size()), std::string::npos)
      << "the gate's cutscene plays once\n"
      << log;
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  EXPECT_EQ(log.find("LUA: "), std::string::npos) << log;
  const test::CRgbImage inside = Picture("scene_gate_cutscene");
  const test::CRgbImage after = Picture("scene_after_gate");
  ASSERT_EQ(inside.width, 320);
  ASSERT_EQ(after.width, 320);
  // The subtitle's light letters at the foot of the cutscene frame, none there after it.
  const auto white = [](const test::CRgbImage& image, int y0, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < image.width; ++x) {
        const size_t i =
            (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 3;
        count += image.rgb[i] > 150 && image.rgb[i + 1] > 150 && image.rgb[i + 2] > 150;
      }
    return count;
  };
  EXPECT_GT(white(inside, 220, 236), 60) << "no subtitle in the cutscene frame";
  EXPECT_EQ(white(after, 220, 236), 0) << "the subtitle stayed";
  // The frame through the cutscene's still camera (the music's start shifts its clock by a frame or so);
  // the one after it is not compared: the game camera's blend back behind the player depends on where
  // the cutscene's end fell.
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "scene_gate_cutscene", inside, 8, 40);
}

// The sound run: the level's own sound stays off and the intro counts as played; at frame 30 the
// player steps into the gate; 8 frames after the cutscene's end the run is over. The captured sound
// follows the game clock, frame by frame.
constexpr const char* kGateSoundDriver =
    "gDemoMusic, gDemoHum, gDemoIntroPlayed = 0, 0, 1\n" DEMO_DRIVER_HEAD
    "local endedAt\n"
    "local levelEnd = DemoLevel.OnCutsceneEnd\n"
    "function DemoLevel:OnCutsceneEnd(whole)\n"
    "  levelEnd(self, whole)\n"
    "  if gDemoGatePlayed == 1 then endedAt = e2eFrame end\n"
    "end\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 30 then\n"
    "    gObjectManager:FindObjectByName('Hero'):Teleport3(CVector3:instance(3950, 0, 4066),\n"
    "                                                      CVector3:instance(0, 0, 0))\n"
    "  end\n"
    "  if endedAt and e2eFrame == endedAt + 8 then gConsole:print('e2e: played on') end\n"
    "end\n";

// The amplitude of one frequency in a stretch of the mono mix (Goertzel's recurrence).
double Amplitude(const std::vector<float>& mono, size_t begin, size_t count, int rate, double hz) {
  const double w = 2.0 * M_PI * hz / rate, c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = begin; i < begin + count; ++i) {
    const double s0 = mono[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return 2.0 * std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) / static_cast<double>(count);
}

// The first and last window whose value is above the share of the largest (-1, -1 for none).
std::pair<int, int> Span(const std::vector<double>& values, double share) {
  const double top = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  int first = -1, last = -1;
  for (size_t i = 0; i < values.size(); ++i) {
    if (top <= 0 || values[i] < share * top) continue;
    if (first < 0) first = static_cast<int>(i);
    last = static_cast<int>(i);
  }
  return {first, last};
}

// The gate's cutscene heard: its music cue (the demo music, whose first chords hold an A of 220 Hz)
// plays the cutscene's 4 s; the hero's line (a voice whose formants lie far above the music's tones)
// comes in a second after the music and ends before it; before and after them the level is silent.
TEST_F(PlayableLevelScene, TheGateCutscenesMusicAndLineAreHeardInTheirIntervals) {
  const std::string log = Play("gate-sound", kGateSoundDriver);
  ASSERT_FALSE(log.empty());
  ExpectInOrder(log, {"Demo level: Hero at the gate", "Demo level: gate cutscene",
                      "Demo level: subtitle of Hero", "Demo level: cutscene ended 1", "e2e: played on"});
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  int rate = 0, channels = 0;
  const std::vector<float> samples = test::ReadWave(program_ / "gate-sound.wav", rate, channels);
  ASSERT_GT(rate, 0) << "no wave written";
  ASSERT_GT(channels, 0);
  std::vector<float> mono(samples.size() / static_cast<size_t>(channels));
  for (size_t i = 0; i < mono.size(); ++i) {
    float sum = 0;
    for (int c = 0; c < channels; ++c)
      sum += samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)];
    mono[i] = sum / static_cast<float>(channels);
  }
  // Windows of 0.1 s: the music's A, the voice's share above 600 Hz (a second difference keeps it and
  // all but removes the music's tones below 400 Hz), and the whole level.
  const size_t window = static_cast<size_t>(rate) / 10;
  std::vector<double> music, voice, level;
  for (size_t at = 0; at + window <= mono.size(); at += window) {
    music.push_back(Amplitude(mono, at, window, rate, 220.0));
    double high = 0, all = 0;
    for (size_t i = at + 2; i < at + window; ++i) {
      const double d = mono[i] - 2.0 * mono[i - 1] + mono[i - 2];
      high += d * d;
      all += static_cast<double>(mono[i]) * mono[i];
    }
    voice.push_back(std::sqrt(high / static_cast<double>(window)));
    level.push_back(std::sqrt(all / static_cast<double>(window)));
  }
  const auto [musicFirst, musicLast] = Span(music, 0.2);
  ASSERT_GE(musicFirst, 0) << "no music heard";
  // The voice against the music's own share above 600 Hz in its first half second, before the line
  // (the median of five windows): half as much again, in a window with such a neighbour. The music's
  // beat (a pulse every half second) lifts single windows only; the voice's syllables last a quarter
  // second. Inside the music, but for its first and last windows (the clicks of its start and stop).
  ASSERT_GE(musicLast - musicFirst, 10);
  std::vector<double> first(voice.begin() + musicFirst + 1, voice.begin() + musicFirst + 6);
  std::nth_element(first.begin(), first.begin() + 2, first.end());
  const double floor = first[2];
  const auto loud = [&](int i) {
    return i > musicFirst && i < musicLast && voice[static_cast<size_t>(i)] > 1.5 * floor;
  };
  int voiceFirst = -1, voiceLast = -1;
  for (int i = musicFirst + 1; i < musicLast; ++i) {
    if (!loud(i) || !(loud(i - 1) || loud(i + 1))) continue;
    if (voiceFirst < 0) voiceFirst = i;
    voiceLast = i;
  }
  std::string trace;
  for (size_t i = 0; i < music.size(); ++i)
    trace += std::to_string(i) + ": " + std::to_string(music[i]) + " " + std::to_string(voice[i]) + " " +
             std::to_string(level[i]) + "\n";
  ASSERT_GE(voiceFirst, 0) << "no line heard\n" << trace;
  // The music lasts the cutscene's 4 s of game time, which the wall clock may stretch (the game clock
  // follows it at most 0.1 s a frame); the line of 1.6 s comes in a second of game time after it and
  // ends well before it (1.4 s of game time).
  EXPECT_GE((musicLast - musicFirst + 1) * 0.1, 3.6) << trace;
  EXPECT_LE((musicLast - musicFirst + 1) * 0.1, 8.0) << trace;
  EXPECT_GE((voiceFirst - musicFirst) * 0.1, 0.8) << trace;
  EXPECT_NEAR((voiceLast - voiceFirst + 1) * 0.1, 1.6, 0.4) << trace;
  EXPECT_LE(voiceLast + 5, musicLast) << trace;
  // Silence in the half second before the music (its onset may open the window before the first one
  // counted) and from 0.3 s after it to the end of the run.
  ASSERT_GE(musicFirst, 6) << trace;
  for (int i = musicFirst - 6; i < musicFirst - 1; ++i)
    EXPECT_LT(level[static_cast<size_t>(i)], 1e-3) << i << "\n" << trace;
  ASSERT_GT(level.size(), static_cast<size_t>(musicLast) + 6) << trace;
  for (size_t i = static_cast<size_t>(musicLast) + 3; i < level.size(); ++i)
    EXPECT_LT(level[i], 1e-3) << i << "\n" << trace;
}

// The player holds Escape from the level's start: the intro's own skip runs (its frames log the skipping
// factor) and ends it about a second after it began instead of its 3 s (30 frames); the level's object
// hears the end and the game camera and the control come back. The driver spends some wall time in each
// of the intro's frames, so that the key arrives while it plays.
TEST_F(PlayableLevelScene, EscapeSkipsTheIntroThroughItsOwnSkip) {
  test::WriteFile(program_ / "standard_game.feel",
                  "settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n"
                  "    Name Game debug\n    Report_Cutscene_actions 1\nend-variables\n\n");
  test::AppendDemoDriver(
      data_,
      DEMO_DRIVER_HEAD
      "local levelEnd = DemoLevel.OnCutsceneEnd\n"
      "function DemoLevel:OnCutsceneEnd(whole)\n"
      "  gConsole:print('e2e: intro ended at frame ' .. e2eFrame)\n"
      "  levelEnd(self, whole)\n"
      "end\n"
      "function DemoLevel:GameUpdateCallback()\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  if gGame:IsCutsceneActive() then\n"
      "    local n = 0\n"
      "    for i = 1, 3000000 do n = n + i end\n"
      "  end\n"
      "  if e2eFrame == 50 then\n"
      "    gConsole:print('e2e: after ' .. tostring(gGame:IsCutsceneActive()) .. ' free camera ' ..\n"
      "                   tostring(gGameControl:IsFreeCamera()))\n"
      "  end\n"
      "end\n",
      true);
  ASSERT_TRUE(test::EnterDemoRun(program_, data_, Instance("escape")));
  const auto log = [&] { return test::ReadFile(program_ / "console_output.html"); };
  bool welcomed = false, ended = false, after = false;
  std::thread user([&] {
    welcomed = WaitFor([&] { return log().find("Demo level: welcome") != std::string::npos; });
    if (welcomed) {
      PushKeyState(SDL_SCANCODE_ESCAPE, true);
      ended = WaitFor([&] { return log().find("e2e: intro ended") != std::string::npos; });
      PushKeyState(SDL_SCANCODE_ESCAPE, false);
      after = ended && WaitFor([&] { return log().find("e2e: after") != std::string::npos; });
    }
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window console");
  user.join();
  ASSERT_TRUE(test::LeaveDemoRun());
  const std::string text = log();
  ASSERT_TRUE(welcomed) << text;
  ASSERT_TRUE(ended) << text;
  ASSERT_TRUE(after) << text;
  EXPECT_EQ(code, 0);
  ExpectInOrder(text, {"Demo level: intro cutscene", "Cutscene skipping factor", "e2e: intro ended at frame",
                       "Demo level: cutscene ended 1", "e2e: after nil free camera 1"});
  const int frame = NumberAfter(text, "e2e: intro ended at frame ");
  EXPECT_GE(frame, 8) << "the skip fades out for about a second\n" << text;
  EXPECT_LT(frame, 25) << "the intro was not skipped\n" << text;
  for (const std::string& line : ErrorLines(text)) ADD_FAILURE() << "error line: " << line;
}

// How often the text stands in the log.
int Count(const std::string& log, const std::string& text) {
  int count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
  return count;
}

// Escape goes down 1 s into the intro (the level holds at that frame until the key is pushed) and up
// again three frames later: the skip ends the intro about a second later, and no action of it runs a
// second time: its script line and the guard's call (whose subtitle shows once) begin once, the
// timeline takes its first-frame path once.
TEST_F(PlayableLevelScene, EscapeDuringTheIntroRunsNoActionTwice) {
  test::WriteFile(program_ / "standard_game.feel",
                  "settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n"
                  "    Name Game debug\n    Report_Cutscene_actions 1\nend-variables\n\n");
  test::AppendDemoDriver(
      data_,
      DEMO_DRIVER_HEAD DEMO_HOLD_FUNCTION
      "local levelEnd = DemoLevel.OnCutsceneEnd\n"
      "function DemoLevel:OnCutsceneEnd(whole)\n"
      "  gConsole:print('e2e: intro ended at frame ' .. e2eFrame)\n"
      "  levelEnd(self, whole)\n"
      "end\n"
      "function DemoLevel:GameUpdateCallback()\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  if e2eFrame == 11 or e2eFrame == 14 then Hold(e2eFrame) end\n"
      "  if e2eFrame == 50 then\n"
      "    gConsole:print('e2e: after ' .. tostring(gGame:IsCutsceneActive()) .. ' free camera ' ..\n"
      "                   tostring(gGameControl:IsFreeCamera()))\n"
      "  end\n"
      "end\n",
      true);
  ASSERT_TRUE(test::EnterDemoRun(program_, data_, Instance("escape-once")));
  const auto log = [&] { return test::ReadFile(program_ / "console_output.html"); };
  const fs::path folder = data_.Folder();
  const auto keyAt = [&](int frame, bool down) {
    return test::AtHeldFrame(folder, frame, [&] { PushKeyState(SDL_SCANCODE_ESCAPE, down); });
  };
  bool keys = false, after = false;
  std::thread user([&] {
    keys = keyAt(11, true) && keyAt(14, false);
    if (keys) after = WaitFor([&] { return log().find("e2e: after") != std::string::npos; });
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window console");
  user.join();
  ASSERT_TRUE(test::LeaveDemoRun());
  const std::string text = log();
  ASSERT_TRUE(keys) << text;
  ASSERT_TRUE(after) << text;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(text.find("e2e: no keys came"), std::string::npos) << text;
  ExpectInOrder(
      text, {"Demo level: intro cutscene", "Demo level: subtitle of Guard", "Cutscene skipping factor",
             "e2e: intro ended at frame", "Demo level: cutscene ended 1", "e2e: after nil free camera 1"});
  EXPECT_EQ(Count(text, "Demo level: intro cutscene"), 1) << text;
  EXPECT_EQ(Count(text, "Demo level: subtitle of Guard"), 1) << text;
  EXPECT_EQ(Count(text, "Cutscene:first frame"), 1) << text;
  // The skip begins at frame 12 and ends the intro within its second (frames of 0.1 s), before the 3 s.
  const int frame = NumberAfter(text, "e2e: intro ended at frame ");
  EXPECT_GE(frame, 20) << text;
  EXPECT_LE(frame, 24) << text;
  for (const std::string& line : ErrorLines(text)) ADD_FAILURE() << "error line: " << line;
}

// The hero's state as the driver logs it: hidden, whether a cutscene plays, the free camera (each 1 or nil).
#define HERO_STATE                                                                                       \
  "local function HeroState()\n"                                                                         \
  "  local hero = gObjectManager:FindObjectByName('Hero')\n"                                             \
  "  return 'hidden ' .. tostring(hero.Hidden) .. ' cutscene ' .. tostring(gGame:IsCutsceneActive()) \n" \
  "         .. ' free camera ' .. tostring(gGameControl:IsFreeCamera())\n"                               \
  "end\n"

// A save asked for while the intro plays (the hero hidden as one of its bystanders) is refused with its
// reason and a false answer, and no slot is written; once the intro is over a save works, and that game
// loaded shows the hero with the control back and no cutscene. The level's own music stays off, so that
// the loaded level starts none over it.
TEST_F(PlayableLevelScene, ASaveDuringTheIntroIsRefusedAndOneAfterItLoadsTheHeroInPlay) {
  const std::string log =
      Play("save-intro",
           "gDemoMusic = 0\n" DEMO_DRIVER_HEAD HERO_STATE
           "local saving = false\n"
           "function DemoLevel:GameUpdateCallback()\n"
           "  if saving then return end  -- the save pauses the game, which updates once\n"
           "  levelUpdate(self)\n"
           "  e2eFrame = e2eFrame + 1\n"
           "  if not e2eLoading then\n"
           "    if e2eFrame == 5 or e2eFrame == 50 then\n"
           "      local state = HeroState()\n"
           "      saving = true\n"
           "      local saved = gSceneLoader:SaveGame('savegame-' .. e2eFrame)\n"
           "      saving = false\n"
           "      gConsole:print('e2e: saved at ' .. e2eFrame .. ' ' .. tostring(saved) .. ', ' .. state)\n"
           "    end\n"
           "    if e2eFrame == 52 then\n"
           "      e2eLoading = 1\n"
           "      gConsole:print('e2e: load ' .. tostring(gSceneLoader:LoadGame('savegame-50')))\n"
           "    end\n"
           "  elseif e2eFrame == 3 then\n"
           "    gConsole:print('e2e: loaded, ' .. HeroState())\n"
           "    gConsole:print('e2e: played on')\n"
           "  end\n"
           "end\n");
  ASSERT_FALSE(log.empty());
  ExpectInOrder(log,
                {"Demo level: intro cutscene", "Saving the game refused: a cutscene is playing",
                 "Saving the game into savegame-5 failed; the previous savegame of the slot is kept",
                 "e2e: saved at 5 nil, hidden 1 cutscene 1 free camera nil", "Demo level: cutscene ended 1",
                 "e2e: saved at 50 1, hidden nil cutscene nil free camera 1", "e2e: load 1",
                 "e2e: loaded, hidden nil cutscene nil free camera 1"});
  EXPECT_FALSE(fs::exists(program_ / "savegame-5")) << "a refused save writes no slot";
  EXPECT_TRUE(fs::exists(program_ / "savegame-50" / "-(MAIN)-.savegame"));
  EXPECT_EQ(Count(log, "Demo level: intro cutscene"), 1) << "the loaded game does not play the intro again\n"
                                                         << log;
  for (const std::string& line : ErrorLines(log)) {
    if (line.find("Saving the game") == std::string::npos) ADD_FAILURE() << "error line: " << line;
  }
}

// A savegame loaded while the gate's cutscene plays (the level's own music off, so that the loaded level
// starts none): the cutscene ends before the scene goes (its caller hears the end, its script line ran
// once, its timeline took one first frame), and the loaded game plays on without it, the hero shown and
// in control.
TEST_F(PlayableLevelScene, ALoadDuringTheGateCutsceneEndsItFirst) {
  test::WriteFile(program_ / "standard_game.feel",
                  "settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n"
                  "    Name Game debug\n    Report_Cutscene_actions 1\nend-variables\n\n");
  const std::string log = Play(
      "load-gate",
      "gDemoIntroPlayed, gDemoMusic = 1, 0\n" DEMO_DRIVER_HEAD HERO_STATE
      "local saving = false\n"
      "function DemoLevel:GameUpdateCallback()\n"
      "  if saving then return end\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  if not e2eLoading then\n"
      "    if e2eFrame == 3 then\n"
      "      saving = true\n"
      "      gConsole:print('e2e: saved ' .. tostring(gSceneLoader:SaveGame('savegame-1')))\n"
      "      saving = false\n"
      "    end\n"
      "    if e2eFrame == 5 then\n"
      "      gObjectManager:FindObjectByName('Hero'):Teleport3(CVector3:instance(3950, 0, 4066),\n"
      "                                                        CVector3:instance(0, 0, 0))\n"
      "    end\n"
      "    if gGame:IsCutsceneActive() and not e2eLoading then\n"
      "      e2eLoading = 1\n"
      "      gConsole:print('e2e: load in the cutscene ' .. tostring(gSceneLoader:LoadGame('savegame-1')))\n"
      "    end\n"
      "  elseif e2eFrame == 3 then\n"
      "    gConsole:print('e2e: loaded, ' .. HeroState())\n"
      "  elseif e2eFrame == 20 then\n"
      "    gConsole:print('e2e: later, ' .. HeroState())\n"
      "    gConsole:print('e2e: played on')\n"
      "  end\n"
      "end\n");
  ASSERT_FALSE(log.empty());
  ExpectInOrder(log, {"e2e: saved 1", "Demo level: gate cutscene", "e2e: load in the cutscene 1",
                      "Scene loader mode: LOAD SAVEGAME", "Demo level: cutscene ended 1",
                      "Switching scene to", "e2e: loaded, hidden nil cutscene nil free camera 1",
                      "e2e: later, hidden nil cutscene nil free camera 1"});
  EXPECT_EQ(Count(log, "Demo level: gate cutscene"), 1) << log;
  EXPECT_EQ(Count(log, "Cutscene:first frame"), 1) << log;
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
}

// The intro's file cut to its first 700 bytes (of 1,675): the level's play request logs the damage with
// the file's name and plays nothing; the level's object hears the end at once, and the hero stays shown
// and in control.
TEST_F(PlayableLevelScene, ATruncatedIntroIsLoggedAndPlaysNothing) {
  const fs::path intro = data_ / "scenes/demo.scene/cutscenes/intro.cutscene";
  const std::string whole = test::ReadFile(intro);
  ASSERT_EQ(whole.size(), 1675u);
  test::WriteFile(intro, whole.substr(0, 700));
  const std::string log = Play("truncated", DEMO_DRIVER_HEAD HERO_STATE
                               "function DemoLevel:GameUpdateCallback()\n"
                               "  levelUpdate(self)\n"
                               "  e2eFrame = e2eFrame + 1\n"
                               "  if e2eFrame == 10 then\n"
                               "    gConsole:print('e2e: at 10, ' .. HeroState())\n"
                               "    gConsole:print('e2e: played on')\n"
                               "  end\n"
                               "end\n");
  ASSERT_FALSE(log.empty());
  ExpectInOrder(log, {"PlayCutscene: can't load cutscene", "error: Damaged cutscene file:", "intro.cutscene.",
                      "Demo level: cutscene ended nil", "e2e: at 10, hidden nil cutscene nil free camera 1"});
  EXPECT_EQ(log.find("Demo level: intro cutscene"), std::string::npos) << log;
  EXPECT_EQ(log.find("Demo level: subtitle of Guard"), std::string::npos) << log;
  for (const std::string& line : ErrorLines(log)) {
    if (line.find("intro.cutscene") == std::string::npos) ADD_FAILURE() << "error line: " << line;
  }
}

// The sound run of the hum's fade: the level's music off and its own cutscenes played, the camera locked
// at its start-up pose looking over the level (as the hum's own runs do). 2 s (20 frames) after the
// level began it plays the cutscene "hum" (4 s, a script line only), and the camera is locked there
// again at its end; 3 s (30 frames) after the end the run is over.
constexpr const char* kHumFadeDriver =
    "gDemoMusic, gDemoIntroPlayed, gDemoGatePlayed = 0, 1, 1\n" DEMO_DRIVER_HEAD
    "local endedAt\n"
    "local levelEnd = DemoLevel.OnCutsceneEnd\n"
    "function DemoLevel:OnCutsceneEnd(whole)\n"
    "  levelEnd(self, whole)\n" DEMO_LOCK_START_CAMERA
    "  endedAt = e2eFrame\n"
    "end\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 1 then\n" DEMO_LOCK_START_CAMERA
    "  end\n"
    "  if e2eFrame == 21 then gGame:PlayCutscene('hum', self) end\n"
    "  if endedAt and e2eFrame == endedAt + 30 then gConsole:print('e2e: played on') end\n"
    "end\n";

// The column's hum heard through a cutscene with the scene sounds' fade set to 1 s: at its level before
// the cutscene and through its first seconds, it falls over the cutscene's last second to all but
// silence and rises again over the second after its end, back to its level (its tone's amplitude in
// 0.1 s windows of the captured sound, one window a frame).
TEST_F(PlayableLevelScene, TheColumnsHumFadesOutForACutscenesEndAndComesBack) {
  {
    // The cutscene, written by the engine's own writer.
    CFileSystem files;
    CFileSystem* saved = gFileSystem;
    gFileSystem = &files;
    CCutscene hum;
    hum.TotalTime = 4.0f;
    auto* line = new CCutsceneActionLuaScript();
    line->SetScript("gConsole:print('e2e: hum cutscene')");
    hum.AddAction(line);
    const std::string path = (data_ / "scenes/demo.scene/cutscenes/hum.cutscene").string();
    EXPECT_EQ(hum.Save(path.c_str(), nullptr), nullptr);
    gFileSystem = saved;
  }
  const fs::path feel = data_ / "globals/default.feel";
  std::string globals = test::ReadFile(feel);
  const std::string fade = "Cutscene_scene_sounds_volume_fade 0.500000";
  const size_t at = globals.find(fade);
  ASSERT_NE(at, std::string::npos);
  globals.replace(at, fade.size(), "Cutscene_scene_sounds_volume_fade 1.000000");
  test::WriteFile(feel, globals);
  const std::string log = Play("hum-fade", kHumFadeDriver);
  ASSERT_FALSE(log.empty());
  ExpectInOrder(log, {"e2e: hum cutscene", "Demo level: cutscene ended 1", "e2e: played on"});
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  int rate = 0, channels = 0;
  const std::vector<float> samples = test::ReadWave(program_ / "hum-fade.wav", rate, channels);
  ASSERT_GT(rate, 0) << "no wave written";
  ASSERT_GT(channels, 0);
  // The hum's tone (440 Hz) in each channel, and their power together: the level's other sounds (the
  // figures' steps) all but leave it, and so does the hum's pan.
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  std::vector<std::vector<float>> channel(static_cast<size_t>(channels), std::vector<float>(frames));
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < channel.size(); ++c) channel[c][i] = samples[i * channel.size() + c];
  const size_t window = static_cast<size_t>(rate) / 10;
  std::vector<double> level;
  for (size_t from = 0; from + window <= frames; from += window) {
    double power = 0;
    for (const std::vector<float>& one : channel)
      power += std::pow(Amplitude(one, from, window, rate, 440.0), 2);
    level.push_back(std::sqrt(power));
  }
  std::string trace;
  for (size_t i = 0; i < level.size(); ++i)
    trace += std::to_string(i) + ": " + std::to_string(level[i]) + "\n";
  const double loudest = level.empty() ? 0 : *std::max_element(level.begin(), level.end());
  ASSERT_GT(loudest, 0.005) << "no hum heard\n" << trace;
  // The hum's first window, and its level over the second after it (the cutscene begins 2 s in).
  size_t first = 0;
  while (first < level.size() && level[first] < 0.3 * loudest) ++first;
  ASSERT_GT(level.size(), first + 14) << trace;
  std::vector<double> steady(level.begin() + static_cast<long>(first) + 3,
                             level.begin() + static_cast<long>(first) + 13);
  std::nth_element(steady.begin(), steady.begin() + 5, steady.end());
  const double before = steady[5];
  // The fade: the quietest window after that second, and the last before it at 90 % of the level.
  size_t low = first + 13;
  for (size_t i = low; i < level.size(); ++i)
    if (level[i] < level[low]) low = i;
  size_t out = low;
  while (out > first && level[out] < 0.9 * before) --out;
  EXPECT_LT(level[low], 0.2 * before) << "the hum did not fade\n" << trace;
  // It begins in the cutscene's last second (the cutscene begins 2 s in, its fade 3 s later).
  EXPECT_GE((out - first) * 0.1, 4.0) << "it faded before the cutscene's end\n" << trace;
  EXPECT_NEAR((low - out) * 0.1, 1.0, 0.5) << trace;
  // Before it, the cutscene's first seconds included, the hum kept its level (the turret's shots at the
  // hero, broadband bangs, move a window by a little).
  for (size_t i = first + 3; i < out; ++i) EXPECT_GT(level[i], 0.7 * before) << i << "\n" << trace;
  // Back after it (the fade in lasts a second; the camera that comes back behind the player for a
  // moment is locked again by then).
  ASSERT_GT(level.size(), low + 25) << "the run ended too soon\n" << trace;
  for (size_t i = low + 15; i < low + 25; ++i) EXPECT_GT(level[i], 0.7 * before) << i << "\n" << trace;
}

// The fire by the gate, through a camera locked on it: its glowing particles rise from the ground under
// the smoke, a flickering orange flame that is not the same in two frames running.
TEST_F(PlayableLevelScene, TheFireByTheGateDrawsItsParticles) {
  test::AppendDemoDriver(data_, DEMO_DRIVER_HEAD
                         "function DemoLevel:GameUpdateCallback()\n"
                         "  levelUpdate(self)\n"
                         "  e2eFrame = e2eFrame + 1\n"
                         "  if e2eFrame == 1 then\n"
                         "    gGameControl:UseLockedCamera(CVector3:instance(3922, 10, 4058), "
                         "CVector3:instance(0, 180, 0), 70)\n"
                         "    gGameControl:ApplyCamera(0, 0)\n"
                         "  end\n"
                         "  if e2eFrame == 20 then Shot('scene_fire') end\n"
                         "  if e2eFrame == 21 then Shot('scene_fire_next') end\n"
                         "  if e2eFrame == 22 then gConsole:print('e2e: played on') end\n"
                         "end\n");
  // The driver above keeps no cutscene: Play would keep them, so the game runs here.
  test::CDemoGame game(program_, data_, Instance("fire"));
  ASSERT_TRUE(game.Start(program_ / "fire.wav"));
  ASSERT_TRUE(game.WaitForLog("e2e: played on")) << game.Log();
  EXPECT_TRUE(game.StopCleanly());
  const std::string log = game.Log();
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  const test::CRgbImage fire = Picture("scene_fire");
  const test::CRgbImage next = Picture("scene_fire_next");
  ASSERT_EQ(fire.width, 320);
  ASSERT_EQ(next.rgb.size(), fire.rgb.size());
  int orange = 0, changed = 0;
  for (size_t i = 0; i + 2 < fire.rgb.size(); i += 3) {
    orange += fire.rgb[i] > 200 && fire.rgb[i + 1] > 80 && fire.rgb[i + 1] < 220 && fire.rgb[i + 2] < 120;
    int d = 0;
    for (size_t c = i; c < i + 3; ++c) d = std::max(d, std::abs(fire.rgb[c] - next.rgb[c]));
    changed += d > 24;
  }
  EXPECT_GT(orange, 50) << "no flame drawn";
  EXPECT_GT(changed, 30) << "the flame stands still";
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "scene_fire", fire, 8, 40);
}

// The pond west of the floor through a camera locked on it, once the box "PondBox" dropped into it
// floats at rest: the water is drawn translucent over the pond's rocky bed, whose dark joints show
// through its blue, with the box afloat in it.
TEST_F(PlayableLevelScene, ThePondsWaterShowsItsBedThroughItAroundTheFloatingBox) {
  test::AppendDemoDriver(
      data_, DEMO_DRIVER_HEAD
      "function DemoLevel:GameUpdateCallback()\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  if e2eFrame == 1 then\n"
      "    gGameControl:UseLockedCamera(CVector3:instance(3870, -2, 4010), "
      "CVector3:instance(-35, 90, 0), 70)\n"
      "    gGameControl:ApplyCamera(0, 0)\n"
      "  end\n"
      "  if e2eFrame == 80 then\n"
      "    local p = gObjectManager:FindObjectByName('PondBox'):GetPosition()\n"
      "    gConsole:print(string.format('e2e: pond box at %.2f %.2f %.2f', p.x, p.y, p.z))\n"
      "    Shot('scene_pond')\n"
      "  end\n"
      "  if e2eFrame == 81 then gConsole:print('e2e: played on') end\n"
      "end\n");
  // The driver above keeps no cutscene: Play would keep them, so the game runs here.
  test::CDemoGame game(program_, data_, Instance("pond"));
  ASSERT_TRUE(game.Start(program_ / "pond.wav"));
  ASSERT_TRUE(game.WaitForLog("e2e: played on")) << game.Log();
  EXPECT_TRUE(game.StopCleanly());
  const std::string log = game.Log();
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  // The box floats: its bottom a little under the surface at -2, far above the pond's bed at -14.
  const size_t box = log.find("e2e: pond box at ");
  ASSERT_NE(box, std::string::npos) << log;
  double x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + box, "e2e: pond box at %lf %lf %lf", &x, &y, &z), 3);
  EXPECT_NEAR(y, -2.15, 0.3) << "not afloat";
  const test::CRgbImage pond = Picture("scene_pond");
  ASSERT_EQ(pond.width, 320);
  test::ExpectMatchesReference(DEMO_FIXTURES_DIR, "scene_pond", pond, 8, 40);
}

// Logs the three crates of the stack by the gate: "e2e: crates <when> x y z x y z x y z".
#define CRATES_LOG                                                                    \
  "local function LogCrates(when)\n"                                                  \
  "  local line = 'e2e: crates ' .. when\n"                                           \
  "  for i = 1, 3 do\n"                                                               \
  "    local p = gObjectManager:FindObjectByName('CrateStack_' .. i):GetPosition()\n" \
  "    line = line .. string.format(' %.2f %.2f %.2f', p.x, p.y, p.z)\n"              \
  "  end\n"                                                                           \
  "  gConsole:print(line)\n"                                                          \
  "end\n"

// The crates' places after the text in the log, nine numbers.
std::vector<float> Crates(const std::string& log, const std::string& when) {
  std::vector<float> values(9, 0.0f);
  const std::string key = "e2e: crates " + when + " ";
  const size_t at = log.find(key);
  if (at == std::string::npos) return {};
  const char* text = log.c_str() + at + key.size();
  for (float& value : values) {
    char* end = nullptr;
    value = std::strtof(text, &end);
    text = end;
  }
  return values;
}

// The three crates by the gate fall from where the level puts them: the two below come to rest on the
// floor and the third on top of both, where they were put in x and z.
TEST_F(PlayableLevelScene, TheCratesFallAtTheStartAndStack) {
  test::AppendDemoDriver(data_, DEMO_DRIVER_HEAD CRATES_LOG
                         "function DemoLevel:GameUpdateCallback()\n"
                         "  levelUpdate(self)\n"
                         "  e2eFrame = e2eFrame + 1\n"
                         "  if e2eFrame == 2 then LogCrates('falling') end\n"
                         "  if e2eFrame == 40 then LogCrates('at rest') end\n"
                         "  if e2eFrame == 41 then gConsole:print('e2e: played on') end\n"
                         "end\n");
  test::CDemoGame game(program_, data_, Instance("crates"));
  ASSERT_TRUE(game.Start(program_ / "crates.wav"));
  ASSERT_TRUE(game.WaitForLog("e2e: played on")) << game.Log();
  EXPECT_TRUE(game.StopCleanly());
  const std::string log = game.Log();
  for (const std::string& line : ErrorLines(log)) ADD_FAILURE() << "error line: " << line;
  const std::vector<float> falling = Crates(log, "falling"), rest = Crates(log, "at rest");
  ASSERT_EQ(falling.size(), 9u) << log;
  ASSERT_EQ(rest.size(), 9u) << log;
  const float put[3][3] = {{4040, 6, 4048}, {4052, 6, 4048}, {4046, 24, 4048}};
  const float resting[3] = {0, 0, 10};  // the floor, and the top of a crate 10 high
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_LT(falling[i * 3 + 1], put[i][1]) << "crate " << i + 1 << " does not fall\n" << log;
    EXPECT_GT(falling[i * 3 + 1], resting[i] + 0.5f) << "crate " << i + 1 << " is down already\n" << log;
    EXPECT_NEAR(rest[i * 3 + 1], resting[i], 0.3f) << "crate " << i + 1 << "\n" << log;
    EXPECT_NEAR(rest[i * 3], put[i][0], 1.0f) << "crate " << i + 1 << "\n" << log;
    EXPECT_NEAR(rest[i * 3 + 2], put[i][2], 1.0f) << "crate " << i + 1 << "\n" << log;
  }
}

// The player runs into the crate stack: at frame 30 (the crates at rest) it stands in front of the stack
// facing it with the camera behind it (20 units), and the test holds the forward key from frame 30 to
// frame 45; the level waits at both frames until the key has changed. The crates it runs into slide
// along its way; the player stops at them rather than passing through, and once the key is up it stays
// where it stopped, pressed against them.
TEST_F(PlayableLevelScene, ThePlayerPushesTheCratesItRunsInto) {
  test::AppendDemoDriver(
      data_, DEMO_DRIVER_HEAD CRATES_LOG
      "local hero\n" DEMO_HOLD_FUNCTION
      "function DemoLevel:GameUpdateCallback()\n"
      "  levelUpdate(self)\n"
      "  e2eFrame = e2eFrame + 1\n"
      "  hero = hero or gObjectManager:FindObjectByName('Hero')\n"
      "  if e2eFrame == 20 then\n"
      "    hero:Teleport3(CVector3:instance(4052, 0, 4020), CVector3:instance(0, 0, 0))\n"
      "    gGameControl:ResetCameraToPlayer()\n"
      "  end\n"
      "  if e2eFrame == 30 then LogCrates('before') end\n"
      "  if e2eFrame % 5 == 0 or e2eFrame == 46 or e2eFrame == 56 then\n"
      "    local p = hero:GetPosition()\n"
      "    gConsole:print(string.format('e2e: frame %d hero %.3f %.3f', e2eFrame, p.x, p.z))\n"
      "  end\n"
      "  if e2eFrame == 30 or e2eFrame == 45 then Hold(e2eFrame) end\n"
      "  if e2eFrame == 100 then LogCrates('after'); gConsole:print('e2e: played on') end\n"
      "end\n");
  ASSERT_TRUE(test::EnterDemoRun(program_, data_, Instance("push")));
  const auto log = [&] { return test::ReadFile(program_ / "console_output.html"); };
  const fs::path folder = data_.Folder();
  // At the level's hold at the frame: the key changes, then the level goes on.
  const auto keyAt = [&](int frame, bool down) {
    return test::AtHeldFrame(folder, frame, [&] { PushKeyState(SDL_SCANCODE_W, down); });
  };
  bool ready = false, done = false;
  std::thread user([&] {
    ready = keyAt(30, true) && keyAt(45, false);
    if (ready) done = WaitFor([&] { return log().find("e2e: played on") != std::string::npos; });
    RequestGameQuit();
  });
  const int code = test::RunGameMain("window console");
  user.join();
  ASSERT_TRUE(test::LeaveDemoRun());
  const std::string text = log();
  ASSERT_TRUE(ready) << text;
  ASSERT_TRUE(done) << text;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(text.find("e2e: no keys came"), std::string::npos) << text;
  const std::vector<float> before = Crates(text, "before"), after = Crates(text, "after");
  ASSERT_EQ(before.size(), 9u) << text;
  ASSERT_EQ(after.size(), 9u) << text;
  // The lower crates stand across the player's way (+z): at least one of them went along it.
  const float pushed = std::max(after[2] - before[2], after[5] - before[5]);
  EXPECT_GT(pushed, 2.0f) << text;
  // The run may throw a pushed crate onto what stands behind it or off the floor onto the lower grass, but
  // none falls through the ground.
  for (size_t i : {0u, 1u, 2u}) EXPECT_GT(after[i * 3 + 1], -5.0f) << "a crate fell through\n" << text;
  // Where the game saw the key go up (in the frame after the level's hold, whose steps still ran the
  // player on), against the crates, the player stands a second later, and still later.
  const auto heroAt = [&](int frame) {
    const std::string key = "e2e: frame " + std::to_string(frame) + " hero ";
    const size_t at = text.find(key);
    std::vector<float> xz;
    if (at != std::string::npos) {
      char* end = nullptr;
      const char* from = text.c_str() + at + key.size();
      xz.push_back(std::strtof(from, &end));
      xz.push_back(std::strtof(end, nullptr));
    }
    return xz;
  };
  const std::vector<float> released = heroAt(46), second = heroAt(56), later = heroAt(100);
  ASSERT_EQ(released.size(), 2u) << text;
  ASSERT_EQ(second.size(), 2u) << text;
  ASSERT_EQ(later.size(), 2u) << text;
  EXPECT_GT(released[1], 4030.0f) << "it ran up to the crates\n" << text;
  EXPECT_GT(second[1] - released[1], -0.4f) << "it slid back from the crates\n" << text;
  EXPECT_LT(std::hypot(second[0] - released[0], second[1] - released[1]), 0.5f) << text;
  EXPECT_LT(std::hypot(later[0] - second[0], later[1] - second[1]), 0.1f) << text;
  for (const std::string& line : ErrorLines(text)) ADD_FAILURE() << "error line: " << line;
}

}  // namespace
