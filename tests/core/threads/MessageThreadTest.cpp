/*
 * Drives CMessageThread through a recording subclass and checks what reaches the handler, in which
 * order, and when callers have to wait. Posts go into a bounded ring that is emptied by the
 * object's own thread or, without one, by whoever calls Pump; a send to a running thread returns
 * after its message was handled. Tests that need a full ring hold the thread inside its start
 * message, fill the ring and then let go. Results are read after a send, a Flush or a join,
 * because the thread may still be recording before that.
 */
#include "core/threads/MessageThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/Thread.h"

namespace {

using namespace std::chrono_literals;

// A worker that records what it handles; its start message can be held until the test lets it go.
class CRecorder : public CMessageThread {
 public:
  explicit CRecorder(int32_t waitMs = -1, bool ownThread = true) : CMessageThread(waitMs, ownThread) {
    SetName("Recorder");
  }
  // The thread calls this class's overrides and uses its members, so it has to end here, before
  // they are destroyed and the base destructor runs.
  ~CRecorder() override { Stop(); }

  // Returns a copy made under the lock, so a test can compare it while the thread goes on
  // recording.
  std::vector<int> Codes() {
    std::lock_guard lock(mutex);
    return codes;
  }

  // Has to be set before Start, because the start message is the first one handled.
  std::atomic<bool> holdStart{false};
  platform::CEvent startEntered, startRelease;
  std::atomic<int> handled{0};
  std::atomic<int> lastReadOffset{-1};
  // 99 lies outside the niceness range, so it cannot pass for a measured value.
  std::atomic<int> niceSeen{99};
  std::atomic<bool> slowDone{false};
  std::atomic<bool> slowTickAfterQuit{false};
  std::atomic<bool> tickAfterQuitDone{false};
  std::mutex mutex;
  std::vector<int> codes;
  std::vector<int> values;  // of code 42

 protected:
  void HandleMessage(int32_t code, CThreadMessage& message) override {
    if (code == MSG_THREAD_STARTED && holdStart) {
      startEntered.Set();
      startRelease.Wait();
    }
    if (code == 40) niceSeen = platform::GetThreadNice(platform::CurrentThreadId());
    if (code == 41) {
      std::this_thread::sleep_for(50ms);
      slowDone = true;
    }
    // Taken before GetInt below, which moves the offset.
    lastReadOffset = message.readOffset;
    {
      std::lock_guard lock(mutex);
      codes.push_back(code);
      if (code == 42) values.push_back(message.GetInt());
    }
    // Counted after the code is stored, so a test that sees the count also finds the code.
    ++handled;
    if (code == MSG_THREAD_QUIT) quitHandled_ = true;
  }
  // Once the quit has been handled, this keeps the thread busy for another 100 ms. The flag is set
  // last, so it tells whether Stop waited for the end.
  void Tick() override {
    if (!quitHandled_ || !slowTickAfterQuit) return;
    std::this_thread::sleep_for(100ms);
    tickAfterQuitDone = true;
  }

 private:
  bool quitHandled_ = false;  // the ring's thread only
};

TEST(MessageThread, FullRingBlocksThePosterUntilAMessageIsHandled) {
  CRecorder thread;
  thread.holdStart = true;
  thread.Start();
  ASSERT_TRUE(thread.startEntered.Wait(5000));  // the thread sits in its start message

  // The start message being handled takes up none of these places, so exactly kMaxQueued posts fit
  // without blocking.
  for (int i = 0; i < CMessageThread::kMaxQueued; ++i) thread.PostCode(100);
  std::atomic<bool> posted{false};
  std::thread poster([&] {
    thread.PostCode(101);
    posted = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(posted.load());
  thread.startRelease.Set();
  poster.join();
  EXPECT_TRUE(posted.load());
  thread.Flush();
  const std::vector<int> codes = thread.Codes();
  // The start message, the posts that filled the ring, and the one that had to wait.
  ASSERT_EQ(codes.size(), 1u + CMessageThread::kMaxQueued + 1u);
  EXPECT_EQ(codes.back(), 101);  // nothing was dropped or overwritten, order kept
}

// Several posters wait on the full ring at once; each message handled lets one more in, and in the end
// every message has arrived, each poster's in the order it posted them.
TEST(MessageThread, PostersBlockedOnAFullRingAllGetThroughInOrder) {
  constexpr int kPosters = 4;
  constexpr int kEach = 3000;
  CRecorder thread;
  thread.holdStart = true;
  thread.Start();
  ASSERT_TRUE(thread.startEntered.Wait(5000));
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&thread, p] {
      for (int i = 0; i < kEach; ++i) {
        CThreadMessage message(42);
        // Packs poster and sequence into one number: 6004 is message 4 of poster 2, as 6004 / 3000
        // = 2 and 6004 % 3000 = 4.
        message.AddInt(p * kEach + i);
        thread.PostMessage(message);
      }
    });
  }
  std::this_thread::sleep_for(50ms);  // the ring fills and the posters wait
  thread.startRelease.Set();
  for (std::thread& poster : posters) poster.join();
  thread.Flush();
  std::vector<int> next(kPosters, 0);
  // Declared after thread, so it is released before the destructor stops a thread whose handler
  // may want the mutex.
  std::lock_guard lock(thread.mutex);
  ASSERT_EQ(thread.values.size(), static_cast<size_t>(kPosters * kEach));
  for (int value : thread.values) {
    const int p = value / kEach;
    ASSERT_EQ(value % kEach, next[p]) << "poster " << p;
    ++next[p];
  }
}

TEST(MessageThread, SendIntoAFullRingLogsTheDelay) {
  // Static, so that the lambda can reach it without a capture.
  static std::atomic<int> delayLines{0};
  SetThreadLogFunction([](int type, const char* text) {
    if (type == 1 && std::string(text) == "Message queue on Recorder thread causes delay.") ++delayLines;
  });
  CRecorder thread;
  thread.holdStart = true;
  thread.Start();
  ASSERT_TRUE(thread.startEntered.Wait(5000));
  for (int i = 0; i < CMessageThread::kMaxQueued; ++i) thread.PostCode(100);
  std::thread sender([&] { thread.SendCode(102); });
  // Waits up to a second for the line while the ring is still full; releasing the thread earlier
  // could let the send in without a delay.
  for (int i = 0; i < 200 && delayLines.load() == 0; ++i) std::this_thread::sleep_for(5ms);
  thread.startRelease.Set();
  sender.join();
  SetThreadLogFunction(nullptr);
  EXPECT_GE(delayLines.load(), 1);
  EXPECT_EQ(thread.Codes().back(), 102);
}

TEST(MessageThread, CodeOnlyMessageReachesTheHandlerWithTheOffsetBehindTheCode) {
  CRecorder thread;
  thread.Start();
  thread.SendCode(50);
  // The 4 bytes of the code have already been read when the handler gets the message.
  EXPECT_EQ(thread.lastReadOffset.load(), 4);
}

TEST(MessageThread, SendReturnsOnlyAfterTheHandlerReturned) {
  CRecorder thread;
  thread.Start();
  thread.SendCode(41);
  EXPECT_TRUE(thread.slowDone.load());
}

TEST(MessageThread, PostingToAThreadThatNeverStartedDoesNothing) {
  CRecorder thread;
  for (int i = 0; i < 2 * CMessageThread::kRingSize; ++i) thread.PostCode(100);  // would fill the ring
  thread.SendCode(100);                                                          // returns at once
  thread.Start();
  thread.Flush();
  // None of the early posts was kept for the start.
  EXPECT_EQ(thread.Codes(), (std::vector<int>{CMessageThread::MSG_THREAD_STARTED}));
}

TEST(MessageThread, QuitCodeFromAnyCallerEndsTheThread) {
  CRecorder thread;
  thread.Start();
  // When this returns the object already counts as not running, and the Stop below adds no second
  // quit code.
  thread.SendCode(CMessageThread::MSG_THREAD_QUIT);
  EXPECT_FALSE(thread.IsRunning());
  thread.Stop();
  EXPECT_EQ(thread.Codes(),
            (std::vector<int>{CMessageThread::MSG_THREAD_STARTED, CMessageThread::MSG_THREAD_QUIT}));
}

// The thread goes on into its idle hook after the quit; Stop must not return (and let the derived part
// be destroyed) before the thread has ended.
TEST(MessageThread, StopAfterAQuitFromElsewhereWaitsUntilTheThreadHasEnded) {
  CRecorder thread;
  thread.slowTickAfterQuit = true;
  thread.Start();
  // Returns once the handler is done, while the slow idle call still lies ahead or is under way,
  // so Stop meets a living thread.
  thread.SendCode(CMessageThread::MSG_THREAD_QUIT);
  thread.Stop();
  EXPECT_TRUE(thread.IsFinished());
  EXPECT_TRUE(thread.tickAfterQuitDone.load());
  // quitHandled_ stays true across the restart, so without this the new thread would sleep in its
  // idle calls.
  thread.slowTickAfterQuit = false;
  thread.Start();  // and the object starts again
  thread.SendCode(50);
  EXPECT_EQ(thread.Codes().back(), 50);
}

TEST(MessageThread, PriorityMessageChangesTheRingThreadFromAnotherThread) {
  // The caller keeps the niceness it had (the suite may itself run niced).
  const int callerNice = platform::GetThreadNice(platform::CurrentThreadId());
  CRecorder thread;
  thread.Start();
  thread.SetPriority(platform::THREAD_PRIORITY_LOWEST);
  // Handled after the priority change, so the niceness is measured once that has taken effect.
  thread.SendCode(40);
  EXPECT_EQ(thread.niceSeen.load(), 10);
  EXPECT_EQ(platform::GetThreadNice(platform::CurrentThreadId()), callerNice);
}

TEST(MessageThread, ReservedCodesNeverReachTheHandler) {
  CRecorder thread;
  thread.Start();
  thread.AttachInput(1234);
  // True switches the boost off, as in the Win32 call SetThreadPriorityBoost, which is why it is
  // expected to be disabled below.
  thread.SetPriorityBoost(true);
  thread.SetPriority(platform::THREAD_PRIORITY_NORMAL);
  thread.DeleteTimer(9);
  thread.Flush();
  EXPECT_EQ(thread.Codes(), (std::vector<int>{CMessageThread::MSG_THREAD_STARTED}));
  EXPECT_EQ(thread.GetAttachedInputThread(), 1234u);
  EXPECT_TRUE(thread.IsPriorityBoostDisabled());
}

TEST(MessageThread, ObjectWithoutOwnThreadHandlesOnlyWhenPumped) {
  // Waits up to 30 ms and has no thread. It records no start message either: the first code seen
  // is 60.
  CRecorder agent(30, false);
  agent.Start();
  agent.PostCode(60);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(agent.handled.load(), 0);
  agent.Pump();
  EXPECT_EQ(agent.Codes(), std::vector<int>{60});

  const auto before = std::chrono::steady_clock::now();
  agent.Pump();  // nothing queued: waits its wait time
  // Leaves 5 ms of slack below the wait time of 30 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - before, 25ms);
  agent.Stop();
  EXPECT_FALSE(agent.IsRunning());
}

TEST(MessageThread, TryPostTakesMessagesOnlyBelowItsLimitAndNeverWaits) {
  CRecorder agent(30, false);
  agent.Start();
  CThreadMessage message(61);
  // The limit is held against what is already queued: with 0, 1 or 2 waiting the message is taken,
  // with 3 it is refused.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(agent.TryPostMessage(message, 3)) << i;
  EXPECT_FALSE(agent.TryPostMessage(message, 3));
  // Above the ring's own bound the bound holds: 509 queued, never more, and no wait.
  for (int i = 3; i < CMessageThread::kMaxQueued; ++i) ASSERT_TRUE(agent.TryPostMessage(message, 600)) << i;
  EXPECT_FALSE(agent.TryPostMessage(message, 600));
  // A single Pump handles everything queued, which makes room below the limit again.
  agent.Pump();
  EXPECT_EQ(agent.handled.load(), CMessageThread::kMaxQueued);
  EXPECT_TRUE(agent.TryPostMessage(message, 3));
  agent.Stop();
  EXPECT_FALSE(agent.TryPostMessage(message, 3));
}

// At namespace scope, so that lambdas without captures can reach them.
std::atomic<int> gTimerFired{0};
std::vector<std::string> gThreadLog;
std::mutex gThreadLogMutex;

TEST(MessageThread, TimersFireOnTheRingThreadUntilDeleted) {
  SetThreadLogFunction([](int type, const char* text) {
    std::lock_guard lock(gThreadLogMutex);
    gThreadLog.push_back(std::to_string(type) + ":" + text);
  });
  CRecorder thread;
  thread.Start();
  thread.CreateTimer(7, 5, [](uint32_t id, uint32_t) {
    if (id == 7) ++gTimerFired;
  });
  for (int i = 0; i < 200 && gTimerFired.load() < 3; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_GE(gTimerFired.load(), 3);
  thread.DeleteTimer(7);
  // The deletion goes through the ring as well, so the count is final only after it was handled.
  thread.Flush();
  const int fired = gTimerFired.load();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(gTimerFired.load(), fired);
  SetThreadLogFunction(nullptr);
  std::lock_guard lock(gThreadLogMutex);
  EXPECT_EQ(gThreadLog, (std::vector<std::string>{"2:Creating timer 7", "2:Deleting timer 7"}));
}

TEST(MessageThread, AfterAQuitRequestPostsAreDroppedAndSendsDoNotWait) {
  CRecorder thread;
  thread.Start();
  // Gets the start message handled before the quit request, so the list of codes at the end has it
  // for certain.
  thread.Flush();
  // Unlike MSG_THREAD_QUIT, this request ends the thread without reaching HandleMessage, and
  // IsRunning stays true until Stop.
  thread.PostQuit();
  for (int i = 0; i < 200 && !thread.IsFinished(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(thread.IsFinished());
  EXPECT_TRUE(thread.IsRunning());  // as a window quit message leaves it
  thread.SendCode(70);              // must not hang
  thread.Stop();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.Codes(), (std::vector<int>{CMessageThread::MSG_THREAD_STARTED}));
}

}  // namespace
