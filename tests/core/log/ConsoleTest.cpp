/*
 * Follows text from the printing calls through the console's own thread to its stored lines and
 * its HTML log. Printing only posts, so the tests call Flush before they read lines, progress, the
 * pending stream line or the file. The fixture's StartConsole and StopConsole bound each console's
 * life, and a test may run several in turn. The options in settings_ and the global gEngineMode
 * are shared with the running console, so changing them between prints changes what happens to
 * later text.
 */
#include "core/log/Console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/MessageBox.h"
#include "tests/core/log/ConsoleFixture.h"

namespace {

using Console = test::ConsoleFixture;

TEST_F(Console, LogStartsWithTheFixedHeader) {
  StartConsole().Flush();
  const std::string log = Log();
  // Only the time stamp varies. regex_match has to cover the whole log, so with nothing printed
  // the file must end right after the header.
  const std::regex header(
      "<html>\n<head>\n<title>Stellwright console debug output</title>\n</head>\n"
      "<body text=\"#FFFFFF\" bgcolor=\"#000090\">\n<center><font size=\\+2>Console debug output<br>\n"
      "created [0-1][0-9]/[0-3][0-9]/[0-9][0-9], [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\n</font></center>"
      "<font face=\"Arial,Helvetica\"><font size=-1>\n");
  EXPECT_TRUE(std::regex_match(log, header)) << log;
  EXPECT_EQ(console_->GetLogPath(), (dir_ / "console_output.html").string());
}

// The prefix joins the state strings in force, oldest first, and becomes part of the stored line.
// The colour tags exist in the log alone, and a line of the default type gets none.
TEST_F(Console, LinesCarryTheirColourAndTheStateStringPrefix) {
  CConsole& console = StartConsole();
  console.print("plain %d", 1);
  console.PushStateString("A");
  console.PushStateString("B");
  console.print(1, "x");
  console.PopStateString();
  console.print(5, "loading");
  console.Flush();
  EXPECT_EQ(LogLines(),
            "plain 1<br>\n"
            "<font color=\"#FF4040\">(A, B) x</font><br>\n"
            "<font color=\"#8080FF\">(A) loading</font><br>\n");
  ASSERT_EQ(console.GetLineCount(), 3);
  EXPECT_STREQ(console.GetLine(1), "(A, B) x");
  EXPECT_EQ(console.GetLineType(1), 1);
}

TEST_F(Console, WhatIsPrintedBeforeTheThreadStartsReachesTheLogFirst) {
  console_ = std::make_unique<CConsole>();
  gConsole = console_.get();
  console_->PushStateString("load settings");
  console_->print("Loading file %s", "standard_game");
  // The state string is popped before the thread runs, yet its line still carries "(load
  // settings)": the prefix is fixed when the text is printed, not when the thread handles it.
  console_->PopStateString();
  console_->print(2, "early warning");
  console_->Start();
  console_->print("after the start");
  console_->Flush();
  EXPECT_EQ(LogLines(),
            "(load settings) Loading file standard_game<br>\n"
            "<font color=\"#FFFF00\">early warning</font><br>\n"
            "after the start<br>\n");
  ASSERT_EQ(console_->GetLineCount(), 3);
  EXPECT_STREQ(console_->GetLine(0), "(load settings) Loading file standard_game");
}

TEST_F(Console, TextIsSplitAtNewlinesAndEmptyPiecesVanish) {
  // All four texts hold the same three non-empty pieces, so leading, doubled and trailing newlines
  // must make no difference. A new console for each text starts the line count from zero again.
  for (const char* text : {"a\nb\nc", "a\nb\nc\n", "a\n\nb\n\n\nc\n", "\na\nb\nc"}) {
    CConsole& console = StartConsole();
    console.print("%s", text);
    console.Flush();
    ASSERT_EQ(console.GetLineCount(), 3) << text;
    EXPECT_STREQ(console.GetLine(0), "a");
    EXPECT_STREQ(console.GetLine(2), "c");
    StopConsole();
  }
}

TEST_F(Console, PostedLinesAreCutTo297Characters) {
  CConsole& console = StartConsole();
  console.print("%s", std::string(400, 'q').c_str());
  console.Flush();
  ASSERT_EQ(console.GetLineCount(), 1);
  EXPECT_EQ(std::string(console.GetLine(0)), std::string(297, 'q'));
}

TEST_F(Console, TheThousandthLineDropsTheTwentyOldest) {
  CConsole& console = StartConsole();
  for (int i = 0; i < 1000; ++i) console.print("line %d", i);
  console.Flush();
  ASSERT_EQ(console.GetLineCount(), 1000);
  console.print("line 1000");
  console.Flush();
  ASSERT_EQ(console.GetLineCount(), 981);
  EXPECT_STREQ(console.GetLine(0), "line 20");
  EXPECT_STREQ(console.GetLine(980), "line 1000");
}

TEST_F(Console, LinesAreCopiedWholeWhileAnotherThreadPrints) {
  CConsole& console = StartConsole();
  console.print("first");
  std::thread other([&] {
    for (int i = 0; i < 2000; ++i) console.print("other %d", i);
  });
  // Each copy holds only whole lines of the other thread's (the console may add its own line about a long
  // queue, and drops the oldest lines past its thousand).
  int broken = 0, empty = 0;
  for (int copy = 0; copy < 50; ++copy) {
    // No Flush comes before the copy, yet it may not be empty: "first" was posted before the loop
    // began, so CopyLines has to take in what was already posted.
    const std::vector<std::string> lines = console.CopyLines();
    empty += lines.empty() ? 1 : 0;
    for (const std::string& line : lines) {
      int number = -1;
      // The rfind call is a prefix test. Rebuilding the line from its number catches trailing text
      // that sscanf lets pass: "other 12x" reads as 12 but differs from "other 12".
      if (line.rfind("other ", 0) == 0 &&
          (std::sscanf(line.c_str(), "other %d", &number) != 1 || number < 0 || number > 1999 ||
           line != "other " + std::to_string(number)))
        ++broken;
    }
  }
  other.join();
  EXPECT_EQ(broken, 0);
  EXPECT_EQ(empty, 0);
  // Once the thread is joined its last line has been posted, and as one of the newest it cannot be
  // among the dropped ones.
  const std::vector<std::string> last = console.CopyLines();
  EXPECT_NE(std::find(last.begin(), last.end(), "other 1999"), last.end());
}

TEST_F(Console, LongPrefixedLinesNeverOverrunTheTextStore) {
  CConsole& console = StartConsole();
  const std::string state(300, 's');  // kept as 255 characters
  // One push more than the limit; the count checked below shows that the extra string is not kept.
  for (int i = 0; i < CConsole::kMaxStateStrings + 1; ++i) console.PushStateString(state.c_str());
  for (int i = 0; i < 1000; ++i) console.print("%04d%s", i, std::string(290, 't').c_str());
  console.Flush();
  EXPECT_EQ(console.GetStateStringCount(), CConsole::kMaxStateStrings);
  const std::string last = console.GetLine(console.GetLineCount() - 1);
  // An opening bracket, ten state strings of 255, nine separators of two, the closing bracket with
  // its blank, and 4 digits plus 290 letters: 2865 characters. The printed 294 stay under the 297
  // cut, which does not count the prefix.
  EXPECT_EQ(last.size(), 1 + 10 * 255 + 9 * 2 + 2 + 294u);
  EXPECT_NE(last.find("0999"), std::string::npos);
  EXPECT_LT(console.GetLineCount(), 1000);  // old lines made room
  const std::string first = console.GetLine(0);
  // Equal lengths show that room is made by dropping whole lines, so the oldest one left is not
  // cut at its start.
  EXPECT_EQ(first.size(), last.size());
}

// Within a pre block a newline alone ends the line, since a break tag would double the spacing.
// The opening line already counts as inside, while the closing one gets its break again.
TEST_F(Console, PreBlocksEndTheirLinesWithoutBreaks) {
  CConsole& console = StartConsole();
  console.print("<pre>");
  console.print("inside");
  console.print("</pre>");
  console.print("after");
  console.Flush();
  EXPECT_EQ(LogLines(), "<pre>\ninside\n</pre><br>\nafter<br>\n");
}

TEST_F(Console, ProgressIsCappedAndAZeroTotalShowsZero) {
  CConsole& console = StartConsole();
  console.BeginProgress("Loading");
  // The two-argument form takes the part done and the total: 3 of 2 would be 150 percent and is
  // held at 100, and 1 of 3 gives 33.
  console.ShowProgress(3, 2);
  console.Flush();
  EXPECT_TRUE(console.IsProgressVisible());
  EXPECT_STREQ(console.GetProgressCaption(), "Loading");
  EXPECT_EQ(console.GetProgressPercent(), 100);
  console.ShowProgress(150.0f);
  console.Flush();
  EXPECT_EQ(console.GetProgressPercent(), 100);
  console.ShowProgress(1, 3);
  console.Flush();
  EXPECT_EQ(console.GetProgressPercent(), 33);
  // A zero total has no ratio to compute, so it must give 0 instead of dividing.
  console.ShowProgress(5, 0);
  console.Flush();
  EXPECT_EQ(console.GetProgressPercent(), 0);
  console.EndProgress();
  console.Flush();
  EXPECT_FALSE(console.IsProgressVisible());
}

TEST_F(Console, StreamLinesAreEmittedOnlyByEndStreamLineZero) {
  CConsole& console = StartConsole();
  console.SetStreamType(1);
  console << "Loaded in " << 2.5 << " sec. " << 7;
  // A non-zero argument leaves the text pending. Zero posts it with the type set earlier, then
  // clears both text and type, so the next stream line starts from the default.
  console.EndStreamLine(1);
  console.Flush();
  EXPECT_EQ(console.GetLineCount(), 0);
  // A double is streamed with three decimals, an integer without any.
  EXPECT_STREQ(console.GetPendingStreamLine(), "Loaded in 2.500 sec. 7");
  console.EndStreamLine(0);
  console.Flush();
  ASSERT_EQ(console.GetLineCount(), 1);
  EXPECT_STREQ(console.GetLine(0), "Loaded in 2.500 sec. 7");
  EXPECT_EQ(console.GetLineType(0), 1);
  EXPECT_EQ(console.GetPendingStreamType(), 0);
  EXPECT_STREQ(console.GetPendingStreamLine(), "");
}

// Four pieces of 100 characters make 400, of which 299 stay. This limit belongs to the pending
// line and differs from the 297 of a posted one.
TEST_F(Console, PendingStreamLineKeepsAtMost299Characters) {
  CConsole& console = StartConsole();
  for (int i = 0; i < 4; ++i) console << std::string(100, 'a' + i);
  console.Flush();
  EXPECT_EQ(std::string(console.GetPendingStreamLine()).size(), 299u);
}

// One console goes through all three states, so options and mode must be looked at for each print
// and not just at the start. Muted text is dropped, not held back: after the switch to the editor
// only "kept" is counted.
TEST_F(Console, GameWithoutALogFileIsMute) {
  settings_.saveConsoleToFile = false;
  CConsole& console = StartConsole();
  console.print("nothing");
  console << "nothing";
  console.Flush();
  EXPECT_EQ(console.GetLineCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "console_output.html"));

  SetLogSettings(nullptr);  // no Engine group at all
  console.print("nothing");
  console.Flush();
  EXPECT_EQ(console.GetLineCount(), 0);

  gEngineMode = ENGINE_LOCAL_EDITOR;  // outside the game lines are kept without a log file
  console.print("kept");
  console.Flush();
  EXPECT_EQ(console.GetLineCount(), 1);
}

TEST_F(Console, FastSavingKeepsTheStreamOpenUntilTheConsoleIsDeleted) {
  settings_.unsafeButFastConsoleSaving = true;
  CConsole& console = StartConsole();
  console.print("one");
  console.print("two");
  console.Flush();
  // The console has to be deleted before the log is read, because with this option lines may still
  // sit in the open stream's buffer until it is closed.
  StopConsole();
  EXPECT_EQ(LogLines(), "one<br>\ntwo<br>\n");
}

// The log file is opened once: a line written after the file was moved away still lands in it (a file
// opened again for every line would start a new one at the old name), and each line is on the system's
// side of the stream once handled, readable through another handle while the console holds its own.
TEST_F(Console, TheLogStaysOpenAndEveryLineIsFlushed) {
  CConsole& console = StartConsole();
  console.print("first");
  console.Flush();
  EXPECT_EQ(LogLines(), "first<br>\n");
  std::filesystem::rename(dir_ / "console_output.html", dir_ / "moved.html");
  console.print(2, "second");
  console.Flush();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "console_output.html"));
  const std::string moved = test::ReadFile(dir_ / "moved.html");
  EXPECT_NE(moved.find("first<br>\n<font color=\"#FFFF00\">second</font><br>\n"), std::string::npos) << moved;
}

// A program killed outright (SIGKILL: no destructor, no exit handler) leaves every line it had logged.
TEST_F(Console, AKilledProgramLosesNothingItLogged) {
  // The fast style forks at the statement, so the child logs into the folder this process made and
  // the log can be read here afterwards. A child started anew would build its own fixture with its
  // own dir_. The console thread starts inside the child, so the fork does not have to carry it
  // over.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        CConsole& console = StartConsole();
        for (int i = 0; i < 50; ++i) console.print("line %d", i);
        console.Flush();
        std::raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  // The child flushed before it raised the signal, so all fifty lines had been handled. Without
  // that Flush some could still have been queued and lost.
  const std::string lines = LogLines();
  for (int i = 0; i < 50; ++i) {
    const std::string line = "line " + std::to_string(i) + "<br>\n";
    EXPECT_NE(lines.find(line), std::string::npos) << line;
  }
}

// A write that fails (the log's name leads to a full device) drops the stream and counts the log as a
// file that could not be written, once however many lines fail; once the name leads to a writable file
// again, the next line opens it for appending.
TEST_F(Console, AFailedWriteOpensTheLogAgainForTheNextLine) {
  // /dev/full can be opened, but writes to it fail as if the disk were full, so the failure comes
  // from writing and not from opening.
  std::filesystem::create_symlink("/dev/full", dir_ / "console_output.html");
  const int failedBefore = GetFailedWriteCount();
  CConsole& console = StartConsole();
  for (int i = 0; i < 5; ++i) console.print("lost %d", i);
  console.Flush();
  EXPECT_EQ(GetFailedWriteCount(), failedBefore + 1);
  // This removes the link, not the device, and frees the name for an ordinary file.
  std::filesystem::remove(dir_ / "console_output.html");
  console.print("kept");
  console.Flush();
  // The whole file is one line: opening it again writes no header, and the five lost lines are not
  // tried again.
  EXPECT_EQ(Log(), "kept<br>\n");
}

TEST_F(Console, SeparateFilesCarryTheDateInTheirName) {
  settings_.saveEachConsoleInASeparateFile = true;
  StartConsole().Flush();
  const std::string path = console_->GetLogPath();
  // The pattern is tied to the end of the path alone, since the folder in front of it differs from
  // run to run.
  EXPECT_TRUE(std::regex_search(
      path, std::regex("/console_output_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\\.html$")))
      << path;
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(Console, TypeColoursAreWindowsColourValues) {
  // Windows colour values keep red in the lowest byte, the reverse of HTML order: type 1 is
  // 0x4040FF here and #FF4040 in the log.
  const uint32_t expected[] = {0xFFFFFF, 0x4040FF, 0x00FFFF, 0x00FF00, 0xC080FF,
                               0xFF8080, 0x0090FF, 0xFFFF00, 0xFFFFFF};
  for (int type = 0; type < 9; ++type) EXPECT_EQ(CConsole::GetTypeColour(type), expected[type]) << type;
}

TEST_F(Console, RedErrorsBecomeBoxesOnlyInTheEditor) {
  settings_.showRedErrorsInAnnoyingMessageBoxes = true;
  int boxes = 0;
  platform::SetMessageBoxHandler([&](const char* text, const char* caption, uint32_t) {
    EXPECT_STREQ(caption, "Console error");
    EXPECT_STREQ(text, "bad\nthing");
    ++boxes;
    return platform::IDOK;
  });
  CConsole& console = StartConsole();
  // Of the three prints only the last is both of type 1 and made in the editor, so it alone raises
  // a box.
  console.print(1, "bad\nthing");
  gEngineMode = ENGINE_LOCAL_EDITOR;
  console.print(2, "bad\nthing");
  console.print(1, "bad\nthing");
  console.Flush();
  // The handler refers to the local counter and must be gone before the test returns.
  platform::SetMessageBoxHandler({});
  EXPECT_EQ(boxes, 1);
  // The box gets the text whole, but the console splits it at the newline: three prints of two
  // lines each give six.
  EXPECT_EQ(console.GetLineCount(), 6);
}

// The thread's listener hears what this thread prints, whole and with its type, also while the game's
// console is mute; another thread's lines and the listener's own prints do not reach it, and removing it
// ends the hearing.
TEST_F(Console, TheThreadListenerHearsThisThreadsTextsOnly) {
  struct CHeard {
    std::vector<std::pair<int, std::string>> texts;
  } heard;
  // The state travels through the user pointer, as the lambda captures nothing. Its own print must
  // not come back to it, or each echo would cause another without end.
  const auto listen = [](void* user, int type, const char* text) {
    static_cast<CHeard*>(user)->texts.emplace_back(type, text);
    gConsole->print("an echo of the listener");
  };
  for (const bool mute : {false, true}) {
    heard.texts.clear();
    settings_.saveConsoleToFile = !mute;
    CConsole& console = StartConsole();
    // The call returns the listener it replaces, which is put back below, so an outer listener
    // would survive a nested one.
    const CConsole::CThreadListener before = CConsole::SetThreadListener({listen, &heard});
    EXPECT_EQ(before.call, nullptr);
    console.print(1, "LUA: error in '%s'\nsecond line", "Boom");
    // The listener gets all 400 characters, although a stored line would be cut to 297.
    console.PostText(2, std::string(400, 'w').c_str());
    std::thread([&] { console.print("from another thread"); }).join();
    CConsole::SetThreadListener(before);
    console.print("after the listener");
    console.Flush();
    const std::vector<std::pair<int, std::string>> expected = {{1, "LUA: error in 'Boom'\nsecond line"},
                                                               {2, std::string(400, 'w')}};
    EXPECT_EQ(heard.texts, expected) << "mute " << mute;
    // The log keeps its own lines as before: the listener's echoes among them, none of the prints while
    // mute.
    const std::vector<std::string> lines = console.CopyLines();
    // One echo for each of the two texts heard; the other thread's line and the one printed after
    // removal cause none.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "an echo of the listener"), mute ? 0 : 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "after the listener"), mute ? 0 : 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "second line"), mute ? 0 : 1);
    StopConsole();
  }
}

TEST_F(Console, WorkerThreadLinesReachTheConsole) {
  CConsole& console = StartConsole();
  console.CreateTimer(3, 100000, [](uint32_t, uint32_t) {});
  console.DeleteTimer(3);
  // This Flush waits for the two timer requests. Handling them posts new lines behind it, and
  // those need the second Flush.
  console.Flush();
  console.Flush();  // the timer lines are posted from the console thread itself
  ASSERT_EQ(console.GetLineCount(), 2);
  EXPECT_STREQ(console.GetLine(0), "Creating timer 3");
  EXPECT_EQ(console.GetLineType(0), 2);
}

}  // namespace
