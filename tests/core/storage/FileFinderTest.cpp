/*
 * Checks two finders that hand out names one at a time: CFileFinder searches a mount name across
 * its folder and archives, CDriveFinder walks one folder of a given drive. Both follow the same
 * cycle: start, call Next until it returns null, and ask IsDirectory about the entry just
 * returned. The tests pin down the order of results, the pattern handling and what a restart or a
 * refused path leaves behind.
 */
#include "core/storage/FileFinder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/storage/DirectoryDrive.h"
#include "core/storage/DriveFinder.h"
#include "core/storage/FileSystem.h"
#include "tests/core/storage/PackFixture.h"

namespace {

using Names = std::vector<std::string>;

class FileFinders : public test::PackFixture {
 protected:
  // Every name a finder lists ("/" after a folder's name).
  static Names List(const char* folder, const char* pattern) {
    Names names;
    CFileFinder finder(folder, pattern);
    while (const char* name = finder.Next())
      names.push_back(std::string(name) + (finder.IsDirectory() ? "/" : ""));
    // Reaching null ends the search by itself and clears the folder flag, even when the last entry
    // was a folder.
    EXPECT_FALSE(finder.IsSearching());
    EXPECT_FALSE(finder.IsDirectory());
    return names;
  }
};

TEST_F(FileFinders, FolderEntriesFirstThenTheArchivesDuplicatesIncluded) {
  Put("data/shared.txt", "");
  Put("data/loose.cg", "");
  Put("data/Shaders/a.cg", "");
  ASSERT_TRUE(
      test::WriteZip(Path("data.zip"), {{"shared.txt", "x"}, {"packed.cg", "y"}, {"shaders/b.cg", "z"}}));
  ASSERT_TRUE(fs_.MountDirectory("globals", Path("data").c_str()));
  ASSERT_TRUE(fs_.MountArchive("globals", Path("data.zip").c_str()));
  // Each source is sorted on its own and the lists are joined without merging, so shared.txt
  // appears twice and Shaders/ and shaders/ both stay.
  EXPECT_EQ(List("globals", nullptr),
            (Names{"loose.cg", "Shaders/", "shared.txt", "packed.cg", "shaders/", "shared.txt"}));
  EXPECT_EQ(List("globals\\Shaders\\", "*.cg"), (Names{"a.cg", "b.cg"}));
  EXPECT_EQ(List("globals/shaders", "*.cg"), (Names{"a.cg", "b.cg"}));
  // "*.*" and "**" are every entry.
  EXPECT_EQ(List("globals", "*.*"), List("globals", ""));
  EXPECT_EQ(List("globals", "**.cg"), List("globals", "*.cg"));
  // The folder's Shaders/ fails the pattern and is dropped, while the archive lists shaders/
  // whatever the pattern.
  EXPECT_EQ(List("globals", "*.cg"), (Names{"loose.cg", "packed.cg", "shaders/"}));
  // An unknown mount name gives nothing at once.
  CFileFinder unknown("nothing\\here", nullptr);
  EXPECT_FALSE(unknown.IsSearching());
  EXPECT_EQ(unknown.Next(), nullptr);
}

TEST_F(FileFinders, APackListsSubfoldersThenFiles) {
  ASSERT_TRUE(WritePack("p.zap", {{"b.txt", "b"}, {"dir\\x.txt", "x"}, {"a.txt", "a"}}));
  ASSERT_TRUE(fs_.MountArchive("pack", Path("p.zap").c_str()));
  EXPECT_EQ(List("pack", nullptr), (Names{"dir/", "a.txt", "b.txt"}));
  EXPECT_EQ(List("pack\\DIR", "*.txt"), (Names{"x.txt"}));
  // Restarting a finder ends its running search first.
  CFileFinder finder("pack", nullptr);
  // One of three entries is taken, so the search is still open when Start runs; getting x.txt next
  // shows that the old results are gone.
  ASSERT_NE(finder.Next(), nullptr);
  ASSERT_TRUE(finder.Start("pack\\dir", nullptr));
  ASSERT_STREQ(finder.Next(), "x.txt");
  EXPECT_EQ(finder.Next(), nullptr);
}

TEST_F(FileFinders, DriveFinderListsOneFolder) {
  Put("root/only/.hidden", "");
  std::filesystem::create_directories(Path("root/empty"));
  Put("root/b.txt", "");
  Put("root/A.txt", "");
  Put("root/sub/c.txt", "");
  CDirectoryDrive drive(Absolute("root"));
  ASSERT_TRUE(drive.IsOk());
  CDriveFinder finder;
  finder.Start(&drive, "\\empty", "*.*");
  EXPECT_EQ(finder.Next(), nullptr);

  Names names;
  finder.Start(&drive, "", "*.*");
  while (const char* name = finder.Next())
    names.push_back(std::string(name) + (finder.IsDirectory() ? "/" : ""));
  EXPECT_EQ(names, (Names{"A.txt", "b.txt", "empty/", "only/", "sub/"}));
  EXPECT_FALSE(finder.IsDirectory());

  // To the caller a refused folder looks just like an empty one; the log entry makes the
  // difference.
  finder.Start(&drive, "\\..", "*.*");
  EXPECT_EQ(finder.Next(), nullptr);
  EXPECT_TRUE(Logged(
      "Proba dostepu do pliku/katalogu .., ktory znajduje sie w katalogu nadrzednym do zamontowanego " +
      Absolute("root") + "."));
}

}  // namespace
