/*
 * Checks the editor's settings group in two ways: by the text a fresh one is saved as, and by the
 * operation code it derives from its selection behaviour.
 */
#include "core/settings/EditFeel.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/settings/SettingsFixture.h"

namespace {

using EditGroup = test::SettingsFixture;

TEST_F(EditGroup, AFreshGroupWritesItsWindowAndEmptyShortcuts) {
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  const std::string text = Local("standard_game.feel");
  EXPECT_NE(text.find("    Name Editor\n    Snap_to_ground 1\n    Show_snap_buttons 1\n"), std::string::npos);
  EXPECT_NE(text.find("    Grid_size1 5 5 1 1\n"), std::string::npos);
  EXPECT_NE(text.find("    SectorBox_grid_size 0.5 0.5 0.5 1\n"), std::string::npos);
  EXPECT_NE(text.find("    Wnd_Right 1000\n    Wnd_Top 0\n    Wnd_Bottom 700\n"), std::string::npos);
  // An empty string still writes its name and the blank after it, so the line is present.
  EXPECT_NE(text.find("    Template_shortcut_1 \n"), std::string::npos);
  EXPECT_NE(text.find("    Template_shortcut_9 \nend-variables\n\n    Name Engine\n"), std::string::npos);
}

TEST_F(EditGroup, SelectionBehaviourGivesItsOperationCode) {
  // Behaviours 0 to 3 have codes and other values give -1; 17 is a code, not a behaviour, so it is
  // refused too.
  const struct {
    int behaviour;
    int code;
  } cases[] = {{0, 4}, {1, 1}, {2, 2}, {3, 17}, {4, -1}, {-1, -1}, {17, -1}};
  for (const auto& c : cases) {
    gEditFeel->Default_selection_behaviour = c.behaviour;
    EXPECT_EQ(gEditFeel->GetSelectionOperation(), c.code) << c.behaviour;
  }
}

}  // namespace
