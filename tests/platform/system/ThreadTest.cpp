/*
 * Checks the table from thread priorities to nice values, then applies one priority to a live
 * worker and confirms that the calling thread keeps its own.
 */
#include "platform/system/Thread.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Thread, PrioritiesMapOntoNiceValues) {
  struct Case {
    int priority;
    int nice;
  };
  // The scale is inverted: a higher priority has a lower nice value, from 19 for idle to -20 for
  // time critical.
  const Case cases[] = {
      {platform::THREAD_PRIORITY_IDLE, 19},          {platform::THREAD_PRIORITY_LOWEST, 10},
      {platform::THREAD_PRIORITY_BELOW_NORMAL, 5},   {platform::THREAD_PRIORITY_NORMAL, 0},
      {platform::THREAD_PRIORITY_ABOVE_NORMAL, -5},  {platform::THREAD_PRIORITY_HIGHEST, -10},
      {platform::THREAD_PRIORITY_TIME_CRITICAL, -20}};
  for (const Case& c : cases) EXPECT_EQ(platform::NiceForPriority(c.priority), c.nice) << c.priority;
}

TEST(Thread, LoweringAThreadPriorityChangesOnlyThatThread) {
  const uint32_t self = platform::CurrentThreadId();
  const int niceBefore = platform::GetThreadNice(self);
  int niceInside = 0;
  std::thread worker([&] {
    // Raising a nice value needs no privilege on Linux, so this works for ordinary users.
    EXPECT_TRUE(platform::SetThreadPriority(platform::CurrentThreadId(), platform::THREAD_PRIORITY_LOWEST));
    niceInside = platform::GetThreadNice(platform::CurrentThreadId());
  });
  // The join must precede the read of niceInside, which the worker writes without a lock.
  worker.join();
  EXPECT_EQ(niceInside, 10);
  EXPECT_EQ(platform::GetThreadNice(self), niceBefore);
}

}  // namespace
