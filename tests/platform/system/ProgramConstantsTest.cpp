// The program's read-only data: its literals are constants, texts in any writable memory are not.
#include "platform/system/ProgramConstants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// An array initialised from a literal is a writable copy, unlike the pointer below, which refers
// to the literal itself.
char gWritableText[] = "Knock";
const char* const kLiteral = "Knock";

TEST(ProgramConstants, OnlyTheProgramsReadOnlyDataIsConstant) {
  char onTheStack[] = "Knock";
  // 64 characters exceed the inline buffer of the common std::string implementations, so the text
  // is allocated on the heap.
  const std::string onTheHeap(64, 'k');
  const auto block = std::make_unique<char[]>(16);
  std::strcpy(block.get(), "Knock");
  // Static lifetime does not make it constant: a non-const array stays writable.
  static char staticBuffer[8] = "Knock";
  EXPECT_TRUE(IsProgramConstant(kLiteral));
  EXPECT_TRUE(IsProgramConstant("another literal"));
  EXPECT_FALSE(IsProgramConstant(onTheStack));
  EXPECT_FALSE(IsProgramConstant(onTheHeap.c_str()));
  EXPECT_FALSE(IsProgramConstant(block.get()));
  EXPECT_FALSE(IsProgramConstant(gWritableText));
  EXPECT_FALSE(IsProgramConstant(staticBuffer));
  EXPECT_FALSE(IsProgramConstant(nullptr));
}

}  // namespace
