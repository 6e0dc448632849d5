/*
 * Saves and loads the settings groups as text files and checks the group list behind them. A file
 * opens with the word "settings" and holds one block per group, from a Name line to end-variables;
 * loading finds a block's group by name and puts the values into the live group object. The
 * fixture mounts fresh locals and globals folders and registers the groups before each test, so
 * results are read back through the global group pointers.
 */
#include "app/settings/FeelManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/log/LogSettings.h"
#include "app/settings/Feel.h"
#include "tests/app/settings/SettingsFixture.h"

namespace {

using Settings = test::SettingsFixture;

TEST_F(Settings, SavedLocalFileHoldsTheBlocksInRegistrationOrder) {
  // The constructor registers the new group, and the fixture's DeleteAll frees it in TearDown.
  new CFeel(FEEL_SCOPE_GLOBAL, "Globals");  // another scope: not in the local file
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  const std::string text = Local("standard_game.feel");
  // rfind with position 0 can match only at the start, so the heading word and the Directories
  // block must open the file.
  EXPECT_EQ(
      text.rfind(
          "settings\n    Name Directories\n    Main_data_directory .\n    Templates_directory Templates\n",
          0),
      0u)
      << text;
  EXPECT_NE(
      text.find("    Project_name default\n    Import_from_current_dir 0\n    Scenes_from_current_dir 0\n"
                "end-variables\n\n    Name Editor\n"),
      std::string::npos);
  EXPECT_NE(text.find("end-variables\n\n    Name Engine\n    Use_SSE_extension 1\n"), std::string::npos);
  EXPECT_NE(text.find("    Console_X_coordinate -1.000000\n"), std::string::npos);
  EXPECT_NE(text.find("    AI_Map_Generation 1\nend-variables\n\n    Name Game\n"), std::string::npos);
  EXPECT_EQ(text.find("Name Globals"), std::string::npos);
  EXPECT_EQ(text.find("Data_directories"), std::string::npos);  // headings write nothing
}

TEST_F(Settings, LoadAppliesBlocksByCaseInsensitiveGroupName) {
  // The unknown block is skipped as a whole, so its Main_data_directory line does not reach the
  // Directories group. "engine" matches in another case and with a CRLF ending, and a value keeps
  // its inner blank, as in My Scenes.
  Put("locals/standard_game.feel",
      "settings\n"
      "    Name Unknown group\n"
      "    Main_data_directory lost\n"
      "end-variables\n\n"
      "    Name engine\r\n"
      "    Break_on_assert 1\n"
      "    Console_width 0.25\n"
      "end-variables\n\n"
      "    Name  Directories\n"  // two blanks: matches no group
      "    Project_name nope\n"
      "end-variables\n\n"
      "    Name DIRECTORIES\n"
      "    Scenes_directory My Scenes\n"
      "end-variables\n\n");
  ASSERT_TRUE(manager_->Load("standard_game", false));
  EXPECT_EQ(gEngineFeel->Break_on_assert, 1);
  EXPECT_EQ(gEngineFeel->Console_width, 0.25f);
  EXPECT_STREQ(gMainFeel->Main_data_directory, ".");
  EXPECT_STREQ(gMainFeel->Project_name, "default");
  EXPECT_STREQ(gMainFeel->Scenes_directory, "My Scenes");
  EXPECT_TRUE(Logged("(load settings) Loading settings engine"));
  EXPECT_TRUE(Logged("(load settings) Loading file standard_game"));
}

TEST_F(Settings, LoadRefusesAFileWithoutTheHeadingWord) {
  Put("locals/bad.feel", "Settings\n    Name Engine\n    Break_on_assert 1\nend-variables\n");
  EXPECT_FALSE(manager_->Load("bad", false));
  EXPECT_FALSE(manager_->Load("missing", false));
  EXPECT_EQ(gEngineFeel->Break_on_assert, 0);
  Put("locals/other.feel", "settings\n    Engine\n    Break_on_assert 1\n");
  EXPECT_TRUE(manager_->Load("other", false));  // a word other than "Name" ends the block list
  EXPECT_EQ(gEngineFeel->Break_on_assert, 0);
  const std::vector<std::string> lines = Lines();
  // No group line follows the file line: the load succeeded but applied no block.
  EXPECT_EQ(lines.back(), "(load settings) Loading file other");
}

TEST_F(Settings, GlobalFilesComeFromTheGlobalsMount) {
  Put("globals/default.feel", "settings\n    Name Engine\n    LUA_gc_call_interval 4\nend-variables\n\n");
  // false looks in locals, where no default.feel exists; true looks in globals.
  EXPECT_FALSE(manager_->Load("default", false));
  EXPECT_TRUE(manager_->Load(gMainFeel->Project_name, true));
  EXPECT_EQ(gEngineFeel->LUA_gc_call_interval, 4);
}

TEST_F(Settings, SavedValuesLoadIntoFreshGroups) {
  std::snprintf(gMainFeel->Textures_directory, sizeof gMainFeel->Textures_directory, "D:\\Tex tures");
  gEngineFeel->Textures_memory_buffer_in_MB = 256;
  // 0.125 is exact both in binary and in six decimals, so the value read back from text can be
  // compared with ==.
  gEngineFeel->Console_Y_coordinate = 0.125f;
  ASSERT_TRUE(manager_->Save("round", FEEL_SCOPE_LOCAL));
  // New group objects start from their defaults, so the values can only come from the file.
  DeleteGroups();
  MakeGroups();
  ASSERT_TRUE(manager_->Load("round", false));
  EXPECT_STREQ(gMainFeel->Textures_directory, "D:\\Tex tures");
  EXPECT_EQ(gEngineFeel->Textures_memory_buffer_in_MB, 256);
  EXPECT_EQ(gEngineFeel->Console_Y_coordinate, 0.125f);
}

TEST_F(Settings, RemovingTheLastGroupUnlinksIt) {
  CFeel* scene = gSceneFeel;
  CFeel* unnamed = new CFeel(FEEL_SCOPE_SCENE, nullptr);
  EXPECT_EQ(manager_->Find("current SCENE"), scene);
  EXPECT_EQ(manager_->Find(""), nullptr);  // the unnamed group is not registered
  // Remove unlinks without deleting: the previous group becomes the last, its next link is null,
  // and the caller still has to delete scene.
  manager_->Remove(scene);
  EXPECT_EQ(manager_->Find("Current scene"), nullptr);
  EXPECT_EQ(manager_->GetLast(), gUserInterfaceFeel);
  EXPECT_EQ(gUserInterfaceFeel->GetNext(), nullptr);
  delete scene;  // as at release: removed, then deleted on its own
  gSceneFeel = gActiveSceneFeel = nullptr;
  // This group was never registered, so DeleteAll in TearDown would not free it.
  delete unnamed;
}

TEST_F(Settings, TheEngineGroupSuppliesTheLogOptions) {
  EXPECT_TRUE(GetLogOptions().saveConsoleToFile);
  gEngineFeel->Save_console_to_file = 0;
  EXPECT_FALSE(GetLogOptions().saveConsoleToFile);
  gEngineFeel->Break_on_assert = 1;
  EXPECT_TRUE(GetLogOptions().breakOnAssert);
  CEngineFeel unnamed(FEEL_SCOPE_LOCAL, nullptr);  // only the registered group stands for the Engine group
  unnamed.Break_on_assert = 0;
  EXPECT_TRUE(GetLogOptions().breakOnAssert);
  DeleteGroups();
  EXPECT_EQ(GetLogOptions(), CLogOptions{});  // no group: every option off
  MakeGroups();
}

}  // namespace
