/*
 * Checks the two ways a message box is answered without a user: a preset answer and a handler
 * function.
 */
#include "platform/window/MessageBox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessageBox, HeadlessBoxesAreAnsweredWithTheFirstButtonOrTheConfiguredAnswer) {
  ASSERT_TRUE(platform::IsHeadless());
  EXPECT_EQ(platform::ShowMessageBox("text", "caption", platform::MB_OK), platform::IDOK);
  EXPECT_EQ(platform::ShowMessageBox("text", "caption", platform::MB_YESNO), platform::IDYES);
  platform::SetHeadlessMessageBoxAnswer(platform::IDCANCEL);
  // The first button here would give IDOK, so IDCANCEL shows that the configured answer wins.
  EXPECT_EQ(platform::ShowMessageBox("text", "caption", platform::MB_OKCANCEL), platform::IDCANCEL);
  platform::SetHeadlessMessageBoxAnswer(0);
}

TEST(MessageBox, HandlerSeesEveryBoxAndGivesTheAnswer) {
  std::string seen;
  platform::SetMessageBoxHandler([&](const char* text, const char* caption, uint32_t flags) {
    seen = std::string(caption) + "|" + text + "|" + std::to_string(flags);
    return platform::IDNO;
  });
  EXPECT_EQ(platform::ShowMessageBox("Really?", "Question", platform::MB_YESNO | platform::MB_SYSTEMMODAL),
            platform::IDNO);
  // The handler holds a reference to the local string, so it is removed before the test returns.
  platform::SetMessageBoxHandler({});
  // MB_YESNO is 4 and MB_SYSTEMMODAL is 4096, so the flags arrive unchanged as 4100.
  EXPECT_EQ(seen, "Question|Really?|4100");
}

}  // namespace
