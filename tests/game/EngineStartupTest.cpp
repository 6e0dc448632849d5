// Start-up phases and the release, in this process: phases 0 and 1 on a small data tree of the test's
// own, and phases 0 to 3 on the demo data.
#include "game/EngineStartup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/data/CategoryLists.h"
#include "core/data/EnvironmentMaterialManager.h"
#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/storage/OutputFile.h"
#include "scene/ObjectManager.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"
#include "tests/support/TempDir.h"

namespace {

class EngineStart : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("GAME_PROGRAM_DIR", program_.Folder().c_str(), 1);
    test::WriteFile(program_ / "standard_game.feel",
                    "settings\n    Name Directories\n    Main_data_directory " + data_.Path().string() +
                        "\nend-variables\n\n");
    std::filesystem::create_directories(data_ / "globals");
    // Each line: the list letter, a separator, the value and one character the reader drops.
    test::WriteFile(data_ / "globals" / "Categories.set", "; comment\nW Katana;\nE Friendly;\n");
    test::WriteFile(data_ / "globals" / "Material.set", "2\r\nwood\r\nwood:oak\r\n*end\r\n");
  }
  void TearDown() override { unsetenv("GAME_PROGRAM_DIR"); }

  test::CTempDir program_;
  test::CTempDir data_;
};

TEST_F(EngineStart, PhaseOneLoadsTheCategoryAndMaterialListsAndEarlyLinesReachTheLog) {
  EngineStartup(ENGINE_LOCAL_GAME, 0);
  EngineStartup(ENGINE_LOCAL_GAME, 1);

  ASSERT_EQ(gCategoryLists->GetListCount(), CCategoryLists::kListCount);
  const CCategoryList& weapons = gCategoryLists->GetList(CATEGORY_WEAPON_TYPES);
  ASSERT_EQ(weapons.GetCount(), 17);  // 16 built in, one from the file
  EXPECT_STREQ(weapons.GetValue(16), "Katana");
  ASSERT_EQ(gCategoryLists->GetList(CATEGORY_ATTITUDES).GetCount(), 1);
  EXPECT_STREQ(gCategoryLists->GetList(CATEGORY_ATTITUDES).GetValue(0), "Friendly");

  ASSERT_EQ(gMaterialManager->GetCount(), 2);
  EXPECT_STREQ(gMaterialManager->GetEntry(1).name, "wood:oak");
  EXPECT_EQ(gMaterialManager->GetEntry(1).parent, 0);
  EXPECT_FALSE(gMaterialManager->IsModified());

  gConsole->Flush();
  const std::string log = test::ReadFile(program_ / "console_output.html");
  EngineRelease();
  // The local settings are read before the console thread starts; their line is in the log all the same,
  // ahead of the lines printed after the start.
  const size_t early = log.find("(load settings) Loading file standard_game<br>");
  const size_t mounting = log.find("Mounting file system");
  ASSERT_NE(early, std::string::npos) << log;
  ASSERT_NE(mounting, std::string::npos) << log;
  EXPECT_LT(early, mounting);
  EXPECT_NE(log.find("(load settings) Loading file default<br>", mounting), std::string::npos) << log;
}

// The start removes what killed writes left in the program folder and the data folders, and only that;
// and the copies a killed savegame load left beside the working folder.
TEST_F(EngineStart, TheStartRemovesTheLeftoversOfKilledWritesAndNothingElse) {
  const struct {
    std::filesystem::path path;
    bool removed;
  } cases[] = {
      {program_ / "standard_game.feel.tmp-aB3xY9", true},
      {program_ / "keybinds.bin.tmp-000000", true},
      {program_ / "savegame-1" / "-(MAIN)-.savegame.tmp-Qwerty", true},
      {data_ / "templates" / "props" / "wall.xbn.tmp-zz9zz9", true},
      {data_ / "globals" / "Material.set.tmp-abcdef", true},
      {program_ / "notes.tmp-1", false},
      {program_ / "x.tmp-ABCDEFG", false},
      {data_ / "templates" / "props" / "wall.tmp-abc", false},
      {program_ / "savegame-1" / "-(MAIN)-.savegame", false},
  };
  const auto put = [](const std::filesystem::path& path, const char* text) {
    std::filesystem::create_directories(path.parent_path());
    test::WriteFile(path, text);
  };
  for (const auto& c : cases) put(c.path, "left");
  put(program_ / "current-save.new" / "-(MAIN)-.savegame", "copy of a killed load");
  put(program_ / "current-save.old" / "-(MAIN)-.savegame", "copy of a killed load");

  EngineStartup(ENGINE_LOCAL_GAME, 0);
  EngineStartup(ENGINE_LOCAL_GAME, 1);
  gConsole->Flush();
  const std::string log = test::ReadFile(program_ / "console_output.html");
  EngineRelease();
  for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(c.path), !c.removed) << c.path;
  EXPECT_FALSE(std::filesystem::exists(program_ / "current-save.new"));
  EXPECT_FALSE(std::filesystem::exists(program_ / "current-save.old"));
  EXPECT_NE(log.find("wall.xbn.tmp-zz9zz9, left by a write that did not finish"), std::string::npos) << log;
}

// Once started, a cache file that cannot be written (a folder stands in its place) is no failed file;
// a settings file in the same place still is.
TEST_F(EngineStart, ACacheThatCannotBeWrittenIsNoFailedFile) {
  for (const char* taken : {"templates/props/wall.xbn", "textures/stone.texture", "animations/walk.xsi.bin",
                            "globals/standard.feel"})
    std::filesystem::create_directories(data_ / taken);
  EngineStartup(ENGINE_LOCAL_GAME, 0);
  const int before = GetFailedWriteCount();
  const auto write = [](const char* name, const char* mount) {
    COutputFile file;
    if (!file.Open(name, 1, nullptr, mount)) return false;
    file.Printf("bytes");
    return file.Close();
  };
  EXPECT_FALSE(write("props\\wall.xbn", "templates"));
  EXPECT_FALSE(write("stone.texture", "textures"));
  EXPECT_FALSE(write("walk.xsi.bin", "animations"));
  EXPECT_EQ(GetFailedWriteCount(), before);
  EXPECT_FALSE(write("standard.feel", "globals"));
  EXPECT_EQ(GetFailedWriteCount(), before + 1);
  EngineRelease();
}

TEST(EngineStartup, PhaseThreeRegistersTheDemoTemplatesAfterTheBuiltInsAndTheReleaseDeletesThem) {
  test::CTempDir program;
  setenv("GAME_PROGRAM_DIR", program.Folder().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(ENGINE_DATA_DIR);

  EngineStartup(ENGINE_LOCAL_GAME, 0);
  EngineStartup(ENGINE_LOCAL_GAME, 1);
  ASSERT_NE(gTemplateManager, nullptr);
  ASSERT_NE(gObjectManager, nullptr);
  EXPECT_EQ(gTemplateManager->GetSlotCount(), CTemplateManager::kBuiltInCount);
  EngineStartup(ENGINE_LOCAL_GAME, 3);
  const int32_t crate = gTemplateManager->FindTemplateByFileName("crate");
  EXPECT_GE(crate, CTemplateManager::kBuiltInCount);
  CBaseTemplate* tmpl = gTemplateManager->GetTemplate(crate);
  ASSERT_NE(tmpl, nullptr);
  EXPECT_TRUE(tmpl->IsLoaded());
  EXPECT_STREQ(tmpl->Name, "Crate");
  EXPECT_STREQ(tmpl->GetFilePath(), "Templates\\props\\crate.tmpdata");
  EXPECT_STREQ(tmpl->Object_class.c_str(), "Container");

  EngineRelease();
  EXPECT_EQ(gTemplateManager, nullptr);
  EXPECT_EQ(gObjectManager, nullptr);
  std::filesystem::current_path(previous);
  unsetenv("GAME_PROGRAM_DIR");
}

}  // namespace
