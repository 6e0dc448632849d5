/*
 * Interns texts as small indices and checks that equal texts share an index, that index 0 stands
 * for no text, and that growth leaves stored texts readable. Each test starts with a new pool.
 */
#include "app/storage/StringPool.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StringPool, NoneIsIndexZeroAndEveryBlankTextMapsToIt) {
  CStringPool pool;
  EXPECT_EQ(pool.GetCount(), 1);
  EXPECT_STREQ(pool.GetText(0), "NONE");
  EXPECT_EQ(pool.FindOrAdd("NONE"), 0);
  for (const char* blank : {"", "   ", static_cast<const char*>(nullptr)}) {
    // Starting from 5 shows that Intern overwrites the index instead of leaving it alone.
    CPooledStringId index = 5;
    pool.Intern(index, blank);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(pool.FindOrAdd(blank), 0);
  }
  // Only spaces are blank.
  EXPECT_EQ(pool.FindOrAdd("\t"), 1);
  EXPECT_EQ(pool.GetCount(), 2);
}

TEST(StringPool, InterningFindsTheSameIndexAndComparesCase) {
  CStringPool pool;
  CPooledStringId a = -1, b = 12345;  // indices the pool does not hold
  pool.Intern(a, "!ACTION");
  pool.Intern(b, "!ACTION");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  pool.Intern(a, "!ACTION");
  EXPECT_EQ(pool.GetCount(), 2);
  EXPECT_EQ(pool.FindOrAdd("!action"), 2);
  EXPECT_EQ(pool.Find("!Action"), -1);
  // An index already holding another text moves to the new one.
  pool.Intern(a, "!action");
  EXPECT_EQ(a, 2);
}

TEST(StringPool, TextsStayIntactWhileThePoolGrows) {
  CStringPool pool;
  // NONE holds index 0, so the i-th new text gets exactly i. Reading back waits until all 2000 are
  // in.
  for (int i = 1; i <= 2000; ++i) EXPECT_EQ(pool.FindOrAdd(("event-" + std::to_string(i)).c_str()), i);
  for (int i = 1; i <= 2000; ++i) EXPECT_EQ(std::string(pool.GetText(i)), "event-" + std::to_string(i));
  EXPECT_EQ(pool.GetText(2001), nullptr);
  EXPECT_EQ(pool.GetText(-1), nullptr);
}

}  // namespace
