#include "core/settings/FeelManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/log/LogSettings.h"
#include "core/settings/Feel.h"
#include "tests/core/settings/SettingsFixture.h"
#include "tests/support/FileSizeLimit.h"

namespace {

using Settings = test::SettingsFixture;

TEST_F(Settings, SavedLocalFileHoldsTheBlocksInRegistrationOrder) {
  new CFeel(FEEL_SCOPE_GLOBAL, "Globals");  // another scope: not in the local file
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  const std::string text = Local("standard_game.feel");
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
  EXPECT_EQ(lines.back(), "(load settings) Loading file other");
}

TEST_F(Settings, GlobalFilesComeFromTheGlobalsMount) {
  Put("globals/default.feel", "settings\n    Name Engine\n    LUA_gc_call_interval 4\nend-variables\n\n");
  EXPECT_FALSE(manager_->Load("default", false));
  EXPECT_TRUE(manager_->Load(gMainFeel->Project_name, true));
  EXPECT_EQ(gEngineFeel->LUA_gc_call_interval, 4);
}

// A write that fails part-way (the file size limit here, a full disk or a kill elsewhere) leaves the old
// file whole, and Save says so.
TEST_F(Settings, AFailedSaveKeepsTheOldFileAndIsReported) {
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  const std::string before = Local("standard_game.feel");
  ASSERT_GT(before.size(), 1000u);
  gEngineFeel->Console_width = 0.75f;
  {
    test::CFileSizeLimit limit(512);
    EXPECT_FALSE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  }
  EXPECT_EQ(Local("standard_game.feel"), before);
  EXPECT_TRUE(Logged("Cannot save the settings file standard_game.feel in \"locals\""));
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "locals"))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  // A folder where the file should be cannot be replaced either.
  std::filesystem::create_directories(dir_ / "locals" / "blocked.feel");
  EXPECT_FALSE(manager_->Save("blocked", FEEL_SCOPE_LOCAL));
}

TEST_F(Settings, SavingTheGlobalScopeKeepsTheFileInPlaceInBackup) {
  Put("backup/.keep", "");
  ASSERT_TRUE(fs_.MountDirectory("backup", Path("backup").c_str()));
  ASSERT_TRUE(manager_->Save("default", FEEL_SCOPE_GLOBAL));  // nothing in place yet: nothing to keep
  EXPECT_FALSE(std::filesystem::exists(dir_ / "backup" / "globals" / "default.feel"));
  const std::string first = test::ReadFile(dir_ / "globals" / "default.feel");
  ASSERT_NE(first.find("    Name Globals\n"), std::string::npos);
  gGlobalFeel->Thousands_effects_vertices_per_frame = 77;
  ASSERT_TRUE(manager_->Save("default", FEEL_SCOPE_GLOBAL));
  EXPECT_EQ(test::ReadFile(dir_ / "backup" / "globals" / "default.feel"), first);
  EXPECT_NE(test::ReadFile(dir_ / "globals" / "default.feel"), first);
}

// A local file that is there but cannot be read is reported and kept aside before the defaults replace
// it; a missing one (the first run) is no error; a global file refused is reported.
TEST_F(Settings, UnreadableFilesAreReportedAndALocalOneIsKept) {
  Put("locals/standard_game.feel", "cut off in the middle of a wri");
  EXPECT_FALSE(manager_->Load("standard_game", false));
  EXPECT_TRUE(
      Logged("Cannot read the local settings file standard_game.feel; it is kept as "
             "standard_game.feel.bad and the defaults are used"));
  EXPECT_EQ(Local("standard_game.feel.bad"), "cut off in the middle of a wri");
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  EXPECT_EQ(Local("standard_game.feel").rfind("settings\n", 0), 0u);
  EXPECT_EQ(Local("standard_game.feel.bad"), "cut off in the middle of a wri");

  const size_t errors = Lines().size();
  EXPECT_FALSE(manager_->Load("first_run", false));
  EXPECT_EQ(Lines().size(), errors + 1);  // only "Loading file first_run"
  EXPECT_FALSE(std::filesystem::exists(dir_ / "locals" / "first_run.feel.bad"));

  Put("globals/default.feel", "<html>not settings</html>");
  EXPECT_FALSE(manager_->Load("default", true));
  EXPECT_TRUE(Logged("Global settings file default.feel is no settings file; it is not used"));
  EXPECT_FALSE(manager_->Load("absent", true));
  EXPECT_TRUE(Logged("Cannot read the global settings file absent.feel"));
}

TEST_F(Settings, SavedValuesLoadIntoFreshGroups) {
  std::snprintf(gMainFeel->Textures_directory, sizeof gMainFeel->Textures_directory, "D:\\Tex tures");
  gEngineFeel->Textures_memory_buffer_in_MB = 256;
  gEngineFeel->Console_Y_coordinate = 0.125f;
  ASSERT_TRUE(manager_->Save("round", FEEL_SCOPE_LOCAL));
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
  manager_->Remove(scene);
  EXPECT_EQ(manager_->Find("Current scene"), nullptr);
  EXPECT_EQ(manager_->GetLast(), gUserInterfaceFeel);
  EXPECT_EQ(gUserInterfaceFeel->GetNext(), nullptr);
  delete scene;  // as at release: removed, then deleted on its own
  gSceneFeel = gActiveSceneFeel = nullptr;
  delete unnamed;
}

// The group names from first to last; empty when the backward links do not give the same list.
std::vector<std::string> Names(const CFeelManager& manager) {
  std::vector<std::string> forward, backward;
  for (CFeel* group = manager.GetFirst(); group; group = group->GetNext())
    forward.push_back(group->GetName());
  for (CFeel* group = manager.GetLast(); group; group = group->GetPrev())
    backward.insert(backward.begin(), group->GetName());
  return forward == backward ? forward : std::vector<std::string>{};
}

TEST_F(Settings, RemovingAGroupAnywhereKeepsTheOthersLinked) {
  CFeel unregistered(FEEL_SCOPE_SCENE, nullptr);
  for (const char* name : {"Game", "Directories", "Current scene", "Globals", "Rendering"}) {
    CFeel* group = manager_->Find(name);
    ASSERT_NE(group, nullptr) << name;
    std::vector<std::string> expected = Names(*manager_);
    ASSERT_EQ(expected.size(), 9u) << name;
    std::erase(expected, std::string(name));
    manager_->Remove(group);
    EXPECT_EQ(Names(*manager_), expected) << name;
    manager_->Remove(group);  // no longer in the list: nothing changes
    manager_->Remove(&unregistered);
    EXPECT_EQ(Names(*manager_), expected) << name;
    manager_->Add(group);  // back at the end, the list whole
    expected.push_back(name);
    EXPECT_EQ(Names(*manager_), expected) << name;
  }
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

// A damaged settings file, read the same from a folder and from a zip archive: its lines cross the
// read blocks of both (a line longer than any of them among them), they end in LF, CR LF and a lone CR,
// and the file ends inside a block.
class DamagedSettings : public test::SettingsFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedSettings, DamagedLinesAreRefusedOrCutAndTheRestIsRead) {
  const std::string text =
      "settings\r\n"
      "    Name Game\r\n"
      "    Difficulty_level 2\r\n"
      "    Difficulty_level nan\r\n"  // refused: the 2 stays
      "    Gamma_correction 1e39\n"   // beyond a float: refused
      "    Font_size_dialogs 17.5 and words\n"
      "    Roll_Time 0.25\rRoll_Time 9\n"  // a lone CR stays inside the line
      "    Not_a_variable 5 6 7\n"         // dropped word by word
      "    Autosave\n"                     // no value: 0
      "    First_level_scene " +
      std::string(70'000, 'S') +
      "\n"
      "    JPG_screenshots 0\n"
      "end-variables\r\n"
      "\r\n"
      "    Name Engine\r\n"
      "    LUA_gc_call_interval 7\r\n"
      "    Break_on_assert 1";  // the file ends inside the block
  if (std::string(GetParam()) == "zip") {
    fs_.UnmountDirectory("globals");
    ASSERT_TRUE(test::WriteZip(Path("globals.zip"), {{"damaged.feel", text}}));
    ASSERT_TRUE(fs_.MountArchive("globals", Path("globals.zip").c_str()));
  } else {
    Put("globals/damaged.feel", text);
  }
  ASSERT_TRUE(manager_->Load("damaged", true));
  EXPECT_EQ(gGameFeel->Difficulty_level, 2u);
  EXPECT_EQ(gGameFeel->Gamma_correction, 1.0f);
  EXPECT_EQ(gGameFeel->Font_size_dialogs, 17.5f);
  EXPECT_EQ(gGameFeel->Roll_Time, 0.25f);
  EXPECT_EQ(gGameFeel->Autosave, 0);
  EXPECT_EQ(std::string(gGameFeel->First_level_scene, sizeof gGameFeel->First_level_scene),
            std::string(sizeof gGameFeel->First_level_scene, 'S'));
  EXPECT_EQ(gGameFeel->JPG_screenshots, 0);
  EXPECT_EQ(gEngineFeel->LUA_gc_call_interval, 7);
  EXPECT_EQ(gEngineFeel->Break_on_assert, 1);
  const char* refused = " is not a number the property can hold; it keeps its value";
  EXPECT_TRUE(Logged(std::string("(load settings) Property Difficulty_level: the value 'nan'") + refused));
  EXPECT_TRUE(Logged(std::string("(load settings) Property Gamma_correction: the value '1e39'") + refused));
  EXPECT_TRUE(Logged("(load settings) Property First_level_scene: value longer than 65535 characters cut"));
  EXPECT_TRUE(Logged("(load settings) Loading settings Engine"));
}

INSTANTIATE_TEST_SUITE_P(FolderAndZip, DamagedSettings, ::testing::Values("folder", "zip"));

}  // namespace
