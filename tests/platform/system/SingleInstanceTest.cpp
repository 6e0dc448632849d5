#include "platform/system/SingleInstance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/TempDir.h"

namespace {

// A name of this test process alone, so parallel tests and a running game never meet.
std::string UniqueName(const char* what) {
  return std::string(platform::kSingleInstanceMessage) + "." + what + "." + std::to_string(getpid());
}

TEST(SingleInstance, MessageNameAndAnswerAreTheProgramsOwn) {
  EXPECT_STREQ(platform::kSingleInstanceMessage, "<Tavikmoor_game_only_one_instance_allowed>");
  EXPECT_EQ(platform::kSingleInstanceAnswer, 0x424D5144u);
}

TEST(SingleInstance, SecondProcessLearnsThatTheFirstRuns) {
  const std::string name = UniqueName("fork");
  platform::CSingleInstance first(name.c_str());
  ASSERT_TRUE(first.Listen()) << first.GetError();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The second process: exit 0 only when the answer is the magic value, twice in a row.
    uint32_t answer = 0;
    bool ok = platform::QuerySingleInstance(name.c_str(), answer, 2000) && answer == 0x424D5144u;
    ok = ok && platform::IsAnotherInstanceRunning(name.c_str(), 2000);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(first.GetAnsweredCount(), 2);
}

// The count is what a caller reads right after its answer arrived: each answer is counted before it
// is sent.
TEST(SingleInstance, EveryAnswerIsCountedBeforeTheAskerHasIt) {
  const std::string name = UniqueName("count");
  platform::CSingleInstance first(name.c_str());
  ASSERT_TRUE(first.Listen()) << first.GetError();
  for (int i = 1; i <= 200; ++i) {
    ASSERT_TRUE(platform::IsAnotherInstanceRunning(name.c_str(), 2000)) << i;
    ASSERT_EQ(first.GetAnsweredCount(), i);
  }
}

TEST(SingleInstance, NameTakenWhileTheFirstListensAndFreeAfterItStops) {
  const std::string name = UniqueName("taken");
  platform::CSingleInstance first(name.c_str());
  ASSERT_TRUE(first.Listen());
  platform::CSingleInstance second(name.c_str());
  EXPECT_FALSE(second.Listen());
  EXPECT_EQ(second.GetError(), EADDRINUSE);
  first.Stop();
  EXPECT_FALSE(platform::IsAnotherInstanceRunning(name.c_str(), 100));
  EXPECT_TRUE(second.Listen());
  EXPECT_TRUE(platform::IsAnotherInstanceRunning(name.c_str()));
}

TEST(SingleInstance, NobodyListeningAndOverlongNamesAnswerNothing) {
  uint32_t answer = 7;
  EXPECT_FALSE(platform::QuerySingleInstance(UniqueName("none").c_str(), answer, 100));
  EXPECT_EQ(answer, 7u);
  const std::string longName(200, 'x');
  platform::CSingleInstance tooLong(longName.c_str());
  EXPECT_FALSE(tooLong.Listen());
  EXPECT_FALSE(platform::QuerySingleInstance(longName.c_str(), answer, 100));
  EXPECT_FALSE(platform::QuerySingleInstance("", answer, 100));
}

// Another user can take the name first; its answer does not say that this user's game runs.
TEST(SingleInstance, AListenerOfAnotherUserIsNotTheFirstInstance) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to run a listener as another user";
  const std::string name = UniqueName("other-user");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    platform::CSingleInstance impostor(name.c_str());
    if (!impostor.Listen()) _exit(3);
    [[maybe_unused]] const ssize_t n = write(ready[1], "r", 1);
    pause();  // until killed
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  uint32_t answer = 0;
  const bool answered = platform::QuerySingleInstance(name.c_str(), answer, 1000);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(answered);
  EXPECT_FALSE(platform::IsAnotherInstanceRunning(name.c_str(), 100));  // and nobody listens now
}

TEST(InstanceLock, OneHolderAtATimeUntilItIsReleased) {
  test::CTempDir dir;
  const std::string path = (dir / "game.lock").string();
  auto first = std::make_unique<platform::CInstanceLock>();
  ASSERT_TRUE(first->Acquire(path.c_str())) << first->GetError();
  EXPECT_TRUE(std::filesystem::exists(path));
  platform::CInstanceLock second;
  EXPECT_FALSE(second.Acquire(path.c_str()));
  EXPECT_TRUE(second.IsHeldElsewhere());
  EXPECT_FALSE(second.IsHeld());
  first.reset();
  EXPECT_TRUE(second.Acquire(path.c_str()));
  EXPECT_FALSE(second.IsHeldElsewhere());

  platform::CInstanceLock missing;  // a folder that does not exist: a failure, not another holder
  EXPECT_FALSE(missing.Acquire((dir / "no folder" / "game.lock").c_str()));
  EXPECT_FALSE(missing.IsHeldElsewhere());
  EXPECT_EQ(missing.GetError(), ENOENT);
}

}  // namespace
