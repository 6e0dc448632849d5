// Test entry: every test runs headless, so message boxes are answered instead of shown; each test's wait
// budget starts with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/TestDeadline.h"

namespace {

std::atomic<std::chrono::steady_clock::rep> gTestStart{
    std::chrono::steady_clock::now().time_since_epoch().count()};

class CDeadlineListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    gTestStart = std::chrono::steady_clock::now().time_since_epoch().count();
  }
};

std::chrono::seconds WaitBudget() {
  const char* text = std::getenv("ENGINE_TEST_WAIT_BUDGET");
  const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
  return std::chrono::seconds(seconds > 0 && seconds <= 86400 ? seconds : 600);
}

}  // namespace

namespace test {

std::chrono::steady_clock::time_point TestDeadline() {
  const std::chrono::steady_clock::time_point start{std::chrono::steady_clock::duration(gTestStart.load())};
  return start + WaitBudget();
}

bool WaitUntilDeadline(const std::function<bool()>& done, std::chrono::milliseconds poll) {
  const auto end = TestDeadline();
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace test

int main(int argc, char** argv) {
  setenv("GAME_HEADLESS", "1", 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // A single-instance name of this process's own, so that games of other test programs (or of another
  // checkout's suite on the same machine) never answer for this one; a test that names one keeps it.
  setenv("GAME_INSTANCE_NAME", ("stellwright-test." + std::to_string(getpid())).c_str(), 0);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new CDeadlineListener);
  return RUN_ALL_TESTS();
}
