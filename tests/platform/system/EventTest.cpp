/*
 * Checks that one wait uses up a signal, and that a Set on another thread ends an unlimited wait.
 */
#include "platform/system/Event.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Event, SignalIsConsumedByOneWait) {
  platform::CEvent event;
  event.Set();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0));  // auto-reset
  EXPECT_FALSE(event.Wait(10));
}

TEST(Event, WakesAWaiterOnAnotherThread) {
  platform::CEvent event;
  // The Set may come before or after the wait begins; both orders must pass.
  std::thread setter([&] { event.Set(); });
  EXPECT_TRUE(event.Wait(platform::kInfinite));
  setter.join();
}

}  // namespace
