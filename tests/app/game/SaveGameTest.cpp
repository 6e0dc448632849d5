/*
 * Saves and loads through the one SaveGame call, where a first argument of 0 writes and 1 reads,
 * and checks the file bytes and the restored state. The fixture gives each test its own program
 * folder and points the global settings groups at its own members, because a load puts values back
 * through those globals. The round trip changes the fog setting and the scene path between save
 * and load, so the restored values can only come from the file.
 */
#include "app/SaveGame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/log/ProcessInfo.h"
#include "app/settings/GameDebugFeel.h"
#include "app/settings/SceneMainFeel.h"
#include "app/time/GlobalTimer.h"
#include "properties/PropertyRegistry.h"
#include "tests/support/TempDir.h"

namespace {

// The tags of the chunks directly inside the payload [begin, end) of a group.
std::vector<std::string> ChildTags(const std::string& bytes, size_t begin, size_t end) {
  std::vector<std::string> tags;
  // A chunk is a 4-byte tag, a 4-byte payload size and the payload. Fewer than 8 bytes left cannot
  // hold another header, so the walk stops.
  while (begin + 8 <= end) {
    tags.push_back(bytes.substr(begin, 4));
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + begin + 4, 4);
    // The stored size leaves out the header: a payload of 20 moves begin on by 28.
    begin += 8 + size;
  }
  return tags;
}

class Savegame : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramDirectory(dir_.Folder());
    RegisterSettingsPropertyLists();
    InitPropertyLists();
    gGameDebugFeel = &debug_;
    gSceneFeel = gActiveSceneFeel = &scene_;
    SetSavegameScenePath("scenes\\level\\one.scene");
  }
  void TearDown() override {
    // The groups are fixture members, so the globals must not outlive them.
    gGameDebugFeel = nullptr;
    gSceneFeel = gActiveSceneFeel = nullptr;
    SetProgramDirectory("");
  }
  std::string SavePath(const char* name) const {
    return (dir_ / "current-save" / (std::string(name) + ".savegame")).string();
  }

  test::CTempDir dir_;
  CGameDebugFeel debug_{1, nullptr};
  CSceneMainFeel scene_{2, nullptr};
};

TEST_F(Savegame, PlainFormHoldsTheInfoItemsAndSectionsInOrder) {
  debug_.Use_uncompressed_savegame_format = 1;
  CGameTime time(123456);
  ASSERT_TRUE(SaveGame(0, &time, "slot"));
  const std::string bytes = test::ReadFile(SavePath("slot"));
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 4), "SAVE");
  // Bytes 0 to 7 are the SAVE tag and size; its children start at 8.
  EXPECT_EQ(ChildTags(bytes, 8, bytes.size()),
            (std::vector<std::string>{"INFO", "GAME", "SCRT", "TPLM", "OBJM", "PHIS", "ADDS"}));
  uint32_t infoSize = 0;
  // INFO is the first child: tag at 8, size at 12, payload from 16.
  std::memcpy(&infoSize, bytes.data() + 12, 4);
  EXPECT_EQ(ChildTags(bytes, 16, 16 + infoSize), (std::vector<std::string>{"SCEN", "TIME", "PFTM", "MXID"}));
  EXPECT_NE(bytes.find("scenes\\level\\one.scene"), std::string::npos);
  EXPECT_NE(bytes.find("sc_1"), std::string::npos);
}

TEST_F(Savegame, BothFormsLoadBackWhateverTheSetting) {
  for (int uncompressed : {0, 1}) {
    debug_.Use_uncompressed_savegame_format = uncompressed;
    scene_.Linear_fog_end = 777.5f;
    CGameTime time(99'000'000);
    ASSERT_TRUE(SaveGame(0, &time, "both"));
    const std::string bytes = test::ReadFile(SavePath("both"));
    if (uncompressed) {
      EXPECT_EQ(bytes.substr(0, 4), "SAVE");
    } else {
      ASSERT_GE(bytes.size(), 10u);
      // The packed form keeps the 8-byte header, and its payload begins with the gzip signature 1F
      // 8B.
      EXPECT_EQ(static_cast<unsigned char>(bytes[8]), 0x1F);
      EXPECT_EQ(static_cast<unsigned char>(bytes[9]), 0x8B);
    }
    debug_.Use_uncompressed_savegame_format = 1 - uncompressed;  // the reader does not trust the setting
    scene_.Linear_fog_end = 1.0f;
    SetSavegameScenePath("scenes\\other.scene");
    CGameTime loaded;
    ASSERT_TRUE(SaveGame(1, &loaded, "both")) << uncompressed;
    EXPECT_EQ(loaded, time);
    EXPECT_EQ(gGame.CurrentFrameTime, time);
    EXPECT_EQ(scene_.Linear_fog_end, 777.5f);
    EXPECT_EQ(GetSavegameScenePath(), "scenes\\level\\one.scene");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path() / "current-save") == false);
}

TEST_F(Savegame, DamagedOrCutSavegamesFailAndChangeNothing) {
  for (int uncompressed : {0, 1}) {
    debug_.Use_uncompressed_savegame_format = uncompressed;
    CGameTime time(5'000'000);
    ASSERT_TRUE(SaveGame(0, &time, "cut"));
    std::string bytes = test::ReadFile(SavePath("cut"));
    // Half the file is gone, and the load must fail before it changes anything: the out time keeps
    // 42, the fog end 3 and the scene path its new text.
    test::WriteFile(SavePath("cut"), bytes.substr(0, bytes.size() / 2));
    scene_.Linear_fog_end = 3.0f;
    SetSavegameScenePath("scenes\\kept.scene");
    CGameTime loaded(42);
    EXPECT_FALSE(SaveGame(1, &loaded, "cut")) << uncompressed;
    EXPECT_EQ(loaded, CGameTime(42));
    EXPECT_EQ(scene_.Linear_fog_end, 3.0f);
    EXPECT_EQ(GetSavegameScenePath(), "scenes\\kept.scene");
  }
  CGameTime none;
  EXPECT_FALSE(SaveGame(1, &none, "never-saved"));
}

TEST_F(Savegame, AFailedWriteKeepsThePreviousSavegame) {
  debug_.Use_uncompressed_savegame_format = 1;
  CGameTime time(1000);
  ASSERT_TRUE(SaveGame(0, &time, "keep"));
  const std::string before = test::ReadFile(SavePath("keep"));
  // A folder that already has this name makes opening the new file fail, and the savegame from the
  // first call must survive byte for byte.
  std::filesystem::create_directories(SavePath("keep") + ".new");  // the new file cannot be made
  CGameTime later(2000);
  EXPECT_FALSE(SaveGame(0, &later, "keep"));
  EXPECT_EQ(test::ReadFile(SavePath("keep")), before);
}

TEST_F(Savegame, NamesStayInsideTheCurrentSaveFolder) {
  CGameTime time;
  for (const char* name : {"", "..", ".", "../escape", "a/b", "a\\b"}) {
    EXPECT_FALSE(IsValidSaveName(name)) << name;
    EXPECT_FALSE(SaveGame(0, &time, name)) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "escape.savegame"));
  // The first folder is dropped and the remaining separators of either kind become underscores;
  // the extension stays. A path without a separator gives no name.
  EXPECT_EQ(GetSceneSaveName("scenes/a/b"), "a_b");
  EXPECT_EQ(GetSceneSaveName("scenes\\lvl\\x.scene"), "lvl_x.scene");
  EXPECT_EQ(GetSceneSaveName("short"), "");
}

}  // namespace
