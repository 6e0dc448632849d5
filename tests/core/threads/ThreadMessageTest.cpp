/*
 * Writes values into a CThreadMessage behind its 4-byte code and reads them back from the front,
 * including past the end and with a full payload.
 */
#include "core/threads/ThreadMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ThreadMessage, ValuesAreReadBackInTheOrderWritten) {
  CThreadMessage message(26);
  EXPECT_EQ(message.length, 4);
  message.AddInt(-7);
  message.AddText("hello");
  message.AddFloat(2.5f);
  message.AddByte(1);
  // Code, int, hello with its terminator, float and byte: 19 bytes.
  EXPECT_EQ(message.length, 4 + 4 + 6 + 4 + 1);

  EXPECT_EQ(message.GetInt(), 26);
  EXPECT_EQ(message.GetInt(), -7);
  EXPECT_STREQ(message.GetText(), "hello");
  EXPECT_EQ(message.GetFloat(), 2.5f);
  EXPECT_EQ(message.GetByte(), 1);
  EXPECT_EQ(message.GetInt(), 0);  // nothing left: reads as zero
  EXPECT_STREQ(message.GetText(), "");
}

TEST(ThreadMessage, TextIsCutToTheRoomInThePayload) {
  CThreadMessage message(28);
  const std::string huge(2000, 'x');
  message.AddText(huge.c_str());
  EXPECT_EQ(message.length, CThreadMessage::kPayloadSize);
  message.GetInt();
  // The code takes 4 bytes and the terminator 1, which leaves kPayloadSize - 5 for characters.
  EXPECT_EQ(std::string(message.GetText()), std::string(CThreadMessage::kPayloadSize - 5, 'x'));
  EXPECT_FALSE(message.AddInt(1));  // full: nothing written past the payload
  message.AddText("more");
  EXPECT_EQ(message.length, CThreadMessage::kPayloadSize);
}

}  // namespace
