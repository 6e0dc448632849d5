/*
 * Checks what a failed assertion leaves behind: a line in the console, a kept message, and message
 * boxes whose text appears on stderr at exit, or at once under breakOnAssert. Each body runs in a
 * death-test child, so the parent judges it by exit code and stderr text alone.
 */
#include "core/log/Assert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/core/log/ConsoleFixture.h"

namespace {

// Each case runs in a fresh child process: the handler's state lives to process exit.
class Assertion : public test::ConsoleFixture {
 protected:
  void SetUp() override {
    // The threadsafe style starts the test program again for the child instead of forking
    // mid-test, so this must be set before EXPECT_EXIT is reached.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ConsoleFixture::SetUp();
  }
};

// Two failures give two lines but one pair of boxes, and the second box quotes the later message,
// not "a > 0".
TEST_F(Assertion, FailuresBecomeErrorLinesAndOnePairOfBoxesAtExit) {
  EXPECT_EXIT(
      {
        CConsole& console = StartConsole();
        AssertionFailed("a > 0", "first.cpp", 10);
        ENGINE_ASSERT(1 + 1 == 3);
        console.Flush();
        if (console.GetLineCount() != 2 || console.GetLineType(0) != 1) std::exit(5);
        std::fprintf(stderr, "line: %s\n", console.GetLine(0));
        StopConsole();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "line: Assertion falied \\[a > 0\\], file first.cpp, line 10\n"
      "\\[message box\\] Assertion failed: Please send file <console_output.html> to programmer. -> 1\n"
      "\\[message box\\] Last assertion message: Assertion falied \\[1 \\+ 1 == 3\\], file .*AssertTest.cpp, "
      "line [0-9]+ -> 1\n$");
}

TEST_F(Assertion, BreakOnAssertEndsTheProgramAfterItsBoxWithoutExitBoxes) {
  // Exit code 3 instead of 0 proves that AssertionFailed did not return.
  settings_.breakOnAssert = true;
  EXPECT_EXIT(
      {
        AssertionFailed("x", "f.cpp", 1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(3),
      "^\\[message box\\] Assertion failed, program will be terminated: Assertion falied \\[x\\], file "
      "f.cpp, "
      "line 1 -> 1\n$");
}

TEST_F(Assertion, NoFailureShowsNoBoxAtExit) {
  EXPECT_EXIT(
      {
        ShowLastAssertion();
        std::fprintf(stderr, "end\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^end\n$");
}

TEST_F(Assertion, WithoutAConsoleTheMessageIsOnlyRecorded) {
  EXPECT_EXIT(
      {
        AssertionFailed("y", "g.cpp", 2);
        std::fprintf(stderr, "kept: %s\n", GetLastAssertionMessage());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^kept: Assertion falied \\[y\\], file g.cpp, line 2\n\\[message box\\]");
}

}  // namespace
