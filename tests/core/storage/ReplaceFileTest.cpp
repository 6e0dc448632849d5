// Files written whole beside their place: the leftovers a killed write leaves, and cache files whose
// failed writes are not counted.
#include "core/storage/ReplaceFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/log/ProcessInfo.h"
#include "core/storage/OutputFile.h"
#include "tests/core/storage/StorageFixture.h"

namespace {

namespace fs = std::filesystem;

class ReplaceFile : public test::StorageFixture {
 protected:
  void TearDown() override {
    SetCacheFileSuffixes({});
    StorageFixture::TearDown();
  }
};

// Only plain files named exactly as the writer names its temporary files go; a file a live writer holds
// stays, and that writer still puts its file in place. Links are neither followed nor removed.
TEST_F(ReplaceFile, TheSweepRemovesOnlyTheLeftoversOfKilledWrites) {
  const struct {
    const char* name;
    bool removed;
  } cases[] = {
      {"settings.feel.tmp-Ab3dE9", true},
      {"templates/props/wall.xbn.tmp-zzzzzz", true},
      {"a/b/c/d/e.texture.tmp-000000", true},
      {"notes.tmp-1", false},
      {"x.tmp-ABCDEFG", false},
      {"x.tmp-ABCDE", false},
      {"x.tmp-ab_def", false},
      {"x.tmp-abcdef.txt", false},
      {".tmp-abcdef", false},
      {"x.TMP-abcdef", false},
      {"wall.xbn", false},
  };
  for (const auto& c : cases) Put(std::string("tree/") + c.name, "content");
  fs::create_directories(dir_ / "tree" / "folder.tmp-abcdef");
  Put("outside/canary.tmp-abcdef", "canary");
  fs::create_symlink(dir_ / "outside", dir_ / "tree" / "linked");
  fs::create_symlink(dir_ / "outside" / "canary.tmp-abcdef", dir_ / "tree" / "link.tmp-abcdef");

  CReplaceFile live;
  ASSERT_TRUE(live.Open(Path("tree/live.bin"), true));
  std::fputs("live", live.GetFile());
  std::string liveTemporary;
  for (const auto& entry : fs::directory_iterator(dir_ / "tree"))
    if (entry.path().filename().string().rfind("live.bin.tmp-", 0) == 0) liveTemporary = entry.path();
  ASSERT_FALSE(liveTemporary.empty());

  EXPECT_EQ(RemoveTemporaryLeftovers(Path("tree")), 3);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir_ / "tree" / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir_ / "tree" / "folder.tmp-abcdef"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "tree" / "link.tmp-abcdef"));
  EXPECT_EQ(test::ReadFile(dir_ / "outside" / "canary.tmp-abcdef"), "canary");
  EXPECT_TRUE(fs::exists(liveTemporary));
  EXPECT_TRUE(
      Logged("Removed " + Path("tree/settings.feel.tmp-Ab3dE9") + ", left by a write that did not finish"));

  EXPECT_TRUE(live.Commit());
  EXPECT_EQ(test::ReadFile(dir_ / "tree" / "live.bin"), "live");
  EXPECT_FALSE(fs::exists(liveTemporary));
  // Once committed, nothing of the writer is left for a sweep.
  EXPECT_EQ(RemoveTemporaryLeftovers(Path("tree")), 0);
}

TEST(TemporaryFileNames, AreTheWritersOwnPatternOnly) {
  EXPECT_TRUE(IsTemporaryFileName("a.tmp-abcXYZ"));
  EXPECT_TRUE(IsTemporaryFileName("keybinds.bin.tmp-012345"));
  EXPECT_FALSE(IsTemporaryFileName(".tmp-abcXYZ"));
  EXPECT_FALSE(IsTemporaryFileName("a.tmp-abcXY"));
  EXPECT_FALSE(IsTemporaryFileName("a.tmp-abcXYZW"));
  EXPECT_FALSE(IsTemporaryFileName("a.tmp-abc.YZ"));
  EXPECT_FALSE(IsTemporaryFileName("a-tmp-abcXYZ"));
}

// A cache file that cannot be written (here a folder stands in its place: a read-only folder does not
// stop a test run as root) is one warning for its folder and no failed file; a kept file that cannot be
// written in the same folder still counts.
TEST_F(ReplaceFile, ACacheThatCannotBeWrittenIsLoggedOnceAndNotCounted) {
  SetCacheFileSuffixes({".xbn", ".texture"});
  for (const char* taken : {"props/wall.xbn", "props/floor.xbn", "props/door.xbn", "other/stone.TEXTURE",
                            "props/standard_game.feel"})
    fs::create_directories(dir_ / "data" / taken);
  ASSERT_TRUE(fs_.MountDirectory("data", Path("data").c_str()));
  const int before = GetFailedWriteCount();
  const auto write = [](const char* name, const char* extension) {
    COutputFile file;
    if (!file.Open(name, 1, extension, "data")) return false;
    file.Printf("bytes");
    return file.Close();
  };
  for (const char* name : {"props\\wall", "props\\floor", "props\\door"}) EXPECT_FALSE(write(name, "xbn"));
  EXPECT_FALSE(write("other\\stone", "TEXTURE"));
  EXPECT_EQ(GetFailedWriteCount(), before);
  std::vector<std::string> warnings;
  for (const std::string& line : Lines())
    if (line.find("Cannot write the cache file") != std::string::npos) warnings.push_back(line);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "Cannot write the cache file " + Path("data/props/wall.xbn") +
                             " (Is a directory); the game goes on without it. Other cache files of " +
                             Path("data/props") + " that cannot be written are not logged");
  EXPECT_EQ(warnings[1].rfind("Cannot write the cache file " + Path("data/other/stone.TEXTURE"), 0), 0u);

  EXPECT_FALSE(write("props\\standard_game", "feel"));
  EXPECT_EQ(GetFailedWriteCount(), before + 1);
  EXPECT_TRUE(
      Logged("Nie mozna zapisac pliku " + Path("data/props/standard_game.feel") + " (Is a directory)"));
}

}  // namespace
