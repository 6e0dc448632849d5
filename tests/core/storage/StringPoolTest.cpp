/*
 * Pins down how the string pool numbers its texts. A new pool already holds the fixed events at 0
 * to 13, so the first text a test adds gets 14, and adding a known text returns its old index.
 * Most tests use a pool of their own, which keeps these numbers exact.
 */
#include "core/storage/StringPool.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StringPool, TheFixedEventsHoldIndicesZeroToThirteenInOrder) {
  CStringPool pool;
  ASSERT_EQ(pool.GetCount(), kFixedEventCount);
  for (int i = 0; i < kFixedEventCount; ++i) EXPECT_EQ(pool.Find(kFixedEventNames[i]), i);
  EXPECT_STREQ(pool.GetText(13), "LUA-CALL");
  EXPECT_STREQ(pool.GetText(3), "!ACTION");
  // The global pool's id globals.
  EXPECT_EQ(EventNone, 0);
  EXPECT_EQ(EventPickup, 2);
  EXPECT_EQ(EventLuaCall, 13);
  EXPECT_STREQ(gStringPool.GetText(EventDialogAnimEnd), "!DLGANIMEND");
}

TEST(StringPool, NoneIsIndexZeroAndEveryBlankTextMapsToIt) {
  CStringPool pool;
  EXPECT_EQ(pool.GetCount(), 14);
  EXPECT_STREQ(pool.GetText(0), "NONE");
  EXPECT_EQ(pool.FindOrAdd("NONE"), 0);
  for (const char* blank : {"", "   ", static_cast<const char*>(nullptr)}) {
    // Starting from 5 shows that Intern really resets the index to 0.
    CPooledStringId index = 5;
    pool.Intern(index, blank);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(pool.FindOrAdd(blank), 0);
  }
  // Only spaces are blank.
  EXPECT_EQ(pool.FindOrAdd("\t"), 14);
  EXPECT_EQ(pool.GetCount(), 15);
}

TEST(StringPool, InterningFindsTheSameIndexAndComparesCase) {
  CStringPool pool;
  CPooledStringId a = -1, b = 12345;  // indices the pool does not hold
  pool.Intern(a, "!OPEN");
  pool.Intern(b, "!OPEN");
  EXPECT_EQ(a, 14);
  EXPECT_EQ(b, 14);
  pool.Intern(a, "!OPEN");
  EXPECT_EQ(pool.GetCount(), 15);
  EXPECT_EQ(pool.FindOrAdd("!open"), 15);
  // Find only looks up: an unknown spelling gives -1 and is not added.
  EXPECT_EQ(pool.Find("!Open"), -1);
  // An index already holding another text moves to the new one.
  pool.Intern(a, "!open");
  EXPECT_EQ(a, 15);
}

TEST(StringPool, TextsStayIntactWhileThePoolGrows) {
  CStringPool pool;
  for (int i = 1; i <= 2000; ++i) EXPECT_EQ(pool.FindOrAdd(("event-" + std::to_string(i)).c_str()), 13 + i);
  // Checked in a second pass, after all growth, so that early texts damaged by later additions
  // would show. "event-2000" sits at 2013, which makes 2014 the first index past the end.
  for (int i = 1; i <= 2000; ++i) EXPECT_EQ(std::string(pool.GetText(13 + i)), "event-" + std::to_string(i));
  EXPECT_EQ(pool.GetText(2014), nullptr);
  EXPECT_EQ(pool.GetText(-1), nullptr);
}

}  // namespace
