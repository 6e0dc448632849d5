// Script lines against the running demo level in the real game program, headless, on the fixed frame
// step: the lines a review found ending, hanging or corrupting the game each answer soundly or fail
// with an error the script catches, callbacks of every frame and step that loop for ever cost the time
// limit once, and every bound member of the live registry, called with hostile arguments on live and
// deleted objects, leaves the level playing. The game must end cleanly on SIGTERM afterwards: in the
// sanitizer tree any report of AddressSanitizer, UndefinedBehaviorSanitizer or LeakSanitizer ends it
// otherwise. The drivers are tests/fixtures/scripts/script_faults.lua and registry_calls.lua.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "script/ScriptEvents.h"
#include "tests/main/DemoLevelDriver.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/TempDir.h"

namespace {

// The lines of the log that begin with the prefix, the prefix taken off (the HTML of the line ends
// them).
std::vector<std::string> LinesAfter(const std::string& log, const std::string& prefix) {
  std::vector<std::string> lines;
  for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) {
    const size_t start = at + prefix.size();
    size_t end = log.find_first_of("<\n", start);
    if (end == std::string::npos) end = log.size();
    lines.push_back(log.substr(start, end - start));
  }
  return lines;
}

// What each case of a driver logged ("e2e: case <name>: <answer>"), by its name.
std::map<std::string, std::string> CaseAnswers(const std::string& log) {
  std::map<std::string, std::string> answers;
  for (const std::string& line : LinesAfter(log, "e2e: case ")) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) answers[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return answers;
}

// How often the text occurs in the log.
int Occurrences(const std::string& log, const std::string& text) {
  int count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

class ScriptFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyDemoData(data_);
    // No intro screens; a short script time limit, so that the looping callbacks cost little.
    UseScriptTimeLimit("0.5");
  }

  // The time limit of the game's script calls (the drivers that make many calls a frame take a long
  // one: a loaded machine must not break them).
  void UseScriptTimeLimit(const char* seconds) {
    test::WriteFile(program_ / "standard_game.feel",
                    std::string("settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n\n"
                                "    Name Game debug\n    Script_time_limit ") +
                        seconds + "\nend-variables\n\n");
  }

  // Runs the game on the driver (after `prefix`) until it prints "e2e: played on", then ends it with
  // SIGTERM; the log, empty after a failure (a crash, a hang, an end that is not clean).
  std::string Play(const char* name, const char* driverFile, const std::string& prefix = "") {
    const std::filesystem::path fixtures(SCRIPT_FIXTURES_DIR);
    const std::string driver =
        prefix + test::ReadFile(fixtures / "driver_phase.lua") + test::ReadFile(fixtures / driverFile);
    test::AppendDemoDriver(data_, driver.c_str());
    test::CDemoGame game(program_, data_,
                         std::string("stellwright-faults-") + name + "." + std::to_string(getpid()));
    if (!game.Start("")) {
      ADD_FAILURE() << "the game did not start";
      return "";
    }
    const bool playedOn = game.WaitForLog("e2e: played on");
    const bool ended = game.StopCleanly();
    const std::string log = game.Log();
    if (!playedOn || !ended) {
      ADD_FAILURE() << (playedOn ? "the game did not end cleanly on SIGTERM\n"
                                 : "the level did not play on\n")
                    << log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
      return "";
    }
    return log;
  }

  test::CTempDir data_;
  test::CTempDir program_;
};

TEST_F(ScriptFaults, EachLineOfTheReviewAnswersOrFailsWithAnErrorAndTheLevelPlaysOn) {
  const std::string log = Play("cases", "script_faults.lua");
  ASSERT_FALSE(log.empty());
  std::map<std::string, std::string> answers = CaseAnswers(log);
  const struct {
    const char* name;
    const char* answer;  // a part of what the case logs
  } cases[] = {
      {"raw delete of a value a script made",
       "error error in function 'tolua_raw_delete'. |      argument #1 is 'CVector3'; 'object owned by the "
       "script'"},
      {"raw delete of a constant", "argument #1 is 'const CVector3'; 'object owned by the script' expected."},
      {"raw delete of a field of the game", "argument #1 is 'const CGameTime'; 'object owned by the script'"},
      {"raw delete of a camera settings record",
       "argument #1 is 'CCameraSettings'; 'object owned by the script'"},
      {"next flag at 1e12", "answer Route_"},
      {"previous flag at 1e12", "answer Route_"},
      {"search by direction with a limit of two billion", "answer Route_"},
      {"screenshot of a huge size",
       "error (a width outside -2147483648..4096) in function "
       "'RenderToBackBufferAndMakeScreenshot'"},
      {"screenshot of no width", "error (the right edge is not right of the left one)"},
      {"hit marks of a billion rays",
       "error (a ray count outside 0..64) in function 'ComputeRandomHitMarks'"},
      {"movement mode step of 2147483648",
       "error (a step count outside -1000..1000) in function "
       "'AdvanceMovementMode'"},
      {"move to a point that is not finite",
       "error (a vector that is not finite) in function 'PlayerMoveToPoint'. |      argument #2 is "
       "'CVector3'; "
       "'const CVector3 with finite components' expected."},
      {"control with a direction that is not finite",
       "error (a vector that is not finite) in function 'ControlPlayerMovement'"},
      // The detail names this error's argument, not the string the failed overload test was given.
      {"a nil reference after a failed overload",
       "error (nil passed as reference) |      argument #2 is 'nil'; 'const CVector3' expected."},
      {"an assignment of the wrong type",
       "invalid type in variable assignment. |      value is 'string'; 'number'"},
      {"a body rotation weight without its table", "invalid 'self' in accessing variable 'HEAD_Y'"},
      {"a special effect with the current hit and a matrix", "answer nil"},
      {"the physics initial position", "answer unchanged"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(answers.count(c.name)) << c.name << " missing";
    EXPECT_NE(answers[c.name].find(c.answer), std::string::npos) << c.name << ": " << answers[c.name];
  }
  // The special effect started on the hero: its red flash covers the picture.
  test::CRgbImage flash;
  ASSERT_TRUE(test::ReadTga24((program_ / "faults_flash.tga").string(), flash));
  double red = 0.0, others = 0.0;
  for (size_t i = 0; i + 2 < flash.rgb.size(); i += 3) {
    red += flash.rgb[i];
    others += (flash.rgb[i + 1] + flash.rgb[i + 2]) / 2.0;
  }
  EXPECT_GT(red, 2.0 * others) << "red " << red << ", green and blue " << others;
  // The hero, whom the camera follows, is on the screen: its rectangle and target point inside it.
  const struct {
    const char* name;
    size_t numbers;
  } screen[] = {{"the hero on the screen", 4}, {"the hero as a target point", 2}};
  for (const auto& s : screen) {
    ASSERT_TRUE(answers.count(s.name)) << s.name;
    const std::string& text = answers[s.name];
    ASSERT_EQ(text.rfind("answer ", 0), 0u) << text;
    std::vector<double> values;
    for (const char* p = text.c_str() + 7; *p;) {
      char* end = nullptr;
      values.push_back(std::strtod(p, &end));
      if (end == p) break;
      p = end;
    }
    ASSERT_EQ(values.size(), s.numbers) << text;
    for (double v : values) {
      EXPECT_GT(v, 0.0) << text;
      EXPECT_LT(v, 1.0) << text;
    }
    if (s.numbers == 4) {
      EXPECT_LT(values[0], values[2]) << text;
      EXPECT_LT(values[1], values[3]) << text;
    }
  }
  // Each looping callback ran into the limit once and was not called again; the hero's update went on
  // every frame.
  const std::vector<std::string> spins = LinesAfter(log, "e2e: spins ");
  ASSERT_EQ(spins.size(), 1u);
  EXPECT_EQ(spins[0],
            "GameUpdate@Guard=1 GameUpdateCallback@Beacon_A=1 OnPlayerSeen@Guard=1 PhysicsSetupMotors@Car=1 "
            "PhysicsUpdateCallback@Car=1");
  for (const char* callback :
       {"GameUpdate", "GameUpdateCallback", "OnPlayerSeen", "PhysicsSetupMotors", "PhysicsUpdateCallback"}) {
    EXPECT_EQ(
        Occurrences(log, std::string("'") + callback + "' ran into the time limit: it is not called again"),
        1)
        << callback;
  }
  EXPECT_EQ(Occurrences(log, "script timeout: the call ran longer than 0.5 s"), 5);
  const std::vector<std::string> hero = LinesAfter(log, "e2e: hero updates ");
  ASSERT_EQ(hero.size(), 1u);
  EXPECT_GE(std::atoi(hero[0].c_str()), 30) << "the driver counts 37 frames";
}

TEST_F(ScriptFaults, EveryBoundMemberCalledWithHostileArgumentsLeavesTheLevelPlaying) {
  UseScriptTimeLimit("30");
  const std::string log = Play("registry", "registry_calls.lua");
  ASSERT_FALSE(log.empty());
  for (const std::string& line : LinesAfter(log, "e2e: the calls broke off")) ADD_FAILURE() << "broke off" << line;
  const std::vector<std::string> summary = LinesAfter(log, "e2e: ");
  int calls = 0, members = 0;
  for (const std::string& line : summary) {
    if (std::sscanf(line.c_str(), "%d calls of %d members", &calls, &members) == 2) break;
  }
  // About 1150 C functions are bound; a walk that reached far fewer lost its way.
  EXPECT_GT(members, 1000);
  EXPECT_GT(calls, 20 * members);
}

// Objects deleted inside the engine's callbacks and walks, the rag-doll's savegame loaded twice, and the
// collector with a hijacked free and a resurrected value: each case answers soundly or fails with an
// error, and the level plays on and ends cleanly (in the sanitizer tree: without a report).
TEST_F(ScriptFaults, ObjectsDeletedInsideCallbacksAndLoadsLeaveTheLevelPlaying) {
  UseScriptTimeLimit("30");
  const std::string log = Play("deletes", "callback_deletes.lua");
  ASSERT_FALSE(log.empty());
  std::map<std::string, std::string> answers = CaseAnswers(log);
  const struct {
    const char* name;
    const char* answer;
  } cases[] = {
      {"hijacked free", "answer collected, the script called 0 times"},
      {"resurrected answer", "error invalid 'self' in accessing variable 'Type'"},
      {"item deleted while it is made", "answer nil"},
      {"the guard is down", "answer 1"},
      {"saved with the doll", "answer 1"},
      {"loaded with the doll", "answer 1"},
      {"loaded again", "answer 1"},
      {"doll deleted and made again", "answer 1"},
      {"caught and carried", "answer nil"},
      {"parent deleted by a handler", "answer nil"},
      {"car deleted in its physics step", "answer nil after 1"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(answers.count(c.name)) << c.name << " missing";
    EXPECT_EQ(answers[c.name], c.answer) << c.name;
  }
  // The handlers ran: the wave reached the figures, and the renderer woke frozen guards.
  for (const char* counted : {"wave source deleted by a handler", "objects deleted by their freeze event"}) {
    ASSERT_TRUE(answers.count(counted)) << counted << " missing";
    EXPECT_GE(std::atoi(answers[counted].c_str() + std::strlen("answer ")), 1) << answers[counted];
  }
}

// A script that takes the time limit's hook off and loops for ever: SIGTERM still ends the game within
// a few seconds, in order. One whose own hook loops for ever cannot be broken: the watchdog ends the
// game, says why, and writes nothing (the local settings stay as they were).
TEST_F(ScriptFaults, SigtermEndsAGameStuckInAScriptWithinSeconds) {
  const struct {
    const char* name;
    const char* hang;
    int status;
    const char* logged;
  } cases[] = {
      {"loop", "debug.sethook() while true do end", 0, "script stopped: the game is ending"},
      {"hook", "debug.sethook(function() while true do end end, '', 1) local n = 0", 3,
       "The game cannot end in order"},
  };
  for (const auto& c : cases) {
    test::CTempDir data, program;
    test::CopyDemoData(data);
    const std::string settings =
        "settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n\n";
    test::WriteFile(program / "standard_game.feel", settings);
    test::AppendDemoDriver(data, (std::string("local frame = 0\n"
                                              "local levelUpdate = DemoLevel.GameUpdateCallback\n"
                                              "function DemoLevel:GameUpdateCallback()\n"
                                              "  levelUpdate(self)\n"
                                              "  frame = frame + 1\n"
                                              "  if frame == 3 then\n"
                                              "    gConsole:print('e2e: hanging')\n    ") +
                                  c.hang + "\n  end\nend\n")
                                     .c_str());
    test::CDemoGame game(program, data, std::string("stellwright-stuck-") + c.name + "." + std::to_string(getpid()));
    ASSERT_TRUE(game.Start("")) << c.name;
    ASSERT_TRUE(game.WaitForLog("e2e: hanging")) << c.name;
    double seconds = 0.0;
    const int status = game.Terminate(seconds);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_LT(seconds, 5.0) << c.name;
    EXPECT_NE(game.Log().find(c.logged), std::string::npos) << c.name;
    if (c.status != 0) {
      EXPECT_EQ(test::ReadFile(program / "standard_game.feel"), settings) << c.name;
    }
  }
}

// Every object event of the engine's table, raised in the running level with handlers that delete the
// receiver, its parent, the other party or any object, collect values a finalizer brings back, and load
// a savegame from inside the callback: the level plays on and ends cleanly (in the sanitizer tree:
// without a report).
TEST_F(ScriptFaults, CallbacksThatDeleteCollectAndLoadLeaveTheLevelPlaying) {
  std::string events = "e2eEvents = {";
  for (const CScriptEvent& event : kScriptEvents) {
    if (event.receiver >= SCRIPT_RECEIVER_OBJECT && event.receiver <= SCRIPT_RECEIVER_MESH)
      events += std::string("'") + event.name + "', ";
  }
  events += "}\n";
  UseScriptTimeLimit("30");
  const std::string log = Play("chaos", "callback_chaos.lua", events);
  ASSERT_FALSE(log.empty());
  const std::vector<std::string> counts = LinesAfter(log, "e2e: chaos ");
  ASSERT_EQ(counts.size(), 1u);
  int raised = 0, deleted = 0, parents = 0, others = 0, random = 0, collected = 0, loads = 0;
  ASSERT_EQ(std::sscanf(counts[0].c_str(),
                        "%d events raised, %d deleted, %d parents, %d others, %d random, %d collections, "
                        "%d loads",
                        &raised, &deleted, &parents, &others, &random, &collected, &loads),
            7)
      << counts[0];
  for (const std::string& names : LinesAfter(log, "e2e: events raised ")) std::printf("events: %s\n", names.c_str());
  std::printf("%s\n", counts[0].c_str());
  EXPECT_GE(raised, 15) << counts[0];
  for (const int n : {deleted, parents, others, random, collected}) EXPECT_GE(n, 1) << counts[0];
  EXPECT_EQ(loads, 1) << counts[0];
}

}  // namespace
