/*
 * Records which files are asked for while collection is on, packs them into an archive when it is
 * finished, then mounts the archive and compares it with the loose files. The order matters: the
 * mount point must know its folder and its archive path before collecting starts, and the result
 * has to be mounted before it can be read. Both archive kinds go through the same recorded set,
 * and a failed write must leave the archive already there as it was.
 */
#include "core/storage/ArchiveSet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/storage/DirectoryDrive.h"
#include "core/storage/FileFinder.h"
#include "core/storage/FileSystem.h"
#include "tests/core/storage/PackFixture.h"

namespace {

class ArchiveSets : public test::PackFixture {
 protected:
  // Loose files in "data/" mounted as "globals", whose archive is "globals.zip" (not there yet).
  void MountData() {
    Put("data/a.txt", "alpha");
    // Large enough to need more than a few small reads. The tests compare it with == inside
    // EXPECT_TRUE, so a failure does not print 200000 characters.
    Put("data/Sub/B.txt", std::string(200000, 'b'));
    Put("data/Sub/raw.bin", "raw");
    Put("data/empty.txt", "");
    Put("data/unused.txt", "never read");
    ASSERT_TRUE(fs_.MountDirectory("globals", Path("data").c_str()));
    // The result is not checked because the file does not exist yet. The call still matters: it
    // gives the mount point the archive path that the finished collection is written to.
    fs_.MountArchive("globals", Path("globals.zip").c_str());
  }
  // Asks for eight files, of which four become entries. Names are matched without regard to case
  // or to the kind of slash, so "a" with extension "txt" and "A.TXT" are one entry.
  void Record() {
    fs_.CollectFile("a", true, "txt", "globals");
    fs_.CollectFile("A.TXT", true, nullptr, "globals");  // the same file again
    fs_.CollectFile("sub\\b.txt", true, nullptr, "globals");
    fs_.CollectFile("sub/raw.bin", false, nullptr, "globals");
    fs_.CollectFile("empty.txt", true, nullptr, "globals");
    fs_.CollectFile("sub", true, nullptr, "globals");          // a folder: nothing
    fs_.CollectFile("missing.txt", true, nullptr, "globals");  // unknown: nothing
    fs_.CollectFile("x.txt", true, nullptr, "unmounted");      // no mount point: nothing
  }
  // Lists one folder level, with a slash behind the names of folders. The order is the one the
  // finder gives, and the tests depend on it.
  std::vector<std::string> ListAll(const char* folder) {
    std::vector<std::string> names;
    CFileFinder finder(folder, nullptr);
    while (const char* name = finder.Next())
      names.push_back(std::string(name) + (finder.IsDirectory() ? "/" : ""));
    return names;
  }
};

// Keeps the texts reported during packing so that their number and order can be checked.
struct CProgress : CCollectProgress {
  void Report(const char* text) override { texts.emplace_back(text); }
  std::vector<std::string> texts;
};

using Names = std::vector<std::string>;

TEST_F(ArchiveSets, ZipFromARecordedSetListsAndReadsBack) {
  MountData();
  fs_.CollectFile("a.txt", true, nullptr, "globals");  // collection is off: nothing
  CProgress progress;
  fs_.SetCollectProgress(&progress);
  fs_.StartCollecting(true);
  EXPECT_TRUE(fs_.IsCollecting());
  Record();
  fs_.FinishCollecting();
  fs_.SetCollectProgress(nullptr);
  EXPECT_FALSE(fs_.IsCollecting());
  // The entries are packed in sorted order, not in the order they were recorded: "empty.txt" was
  // asked for after the files in "sub" but comes before them.
  EXPECT_EQ(progress.texts, (Names{"a.txt", "empty.txt", "sub\\b.txt", "sub\\raw.bin"}));
  EXPECT_FALSE(std::filesystem::exists(Path("globals.zip.tmp")));
  ASSERT_TRUE(std::filesystem::exists(Path("globals.zip")));

  // The new archive is not mounted; mounted, it gives back every recorded file and nothing else.
  fs_.UnmountDirectory("globals");
  // The folder was unmounted first, so a file found now can come from nowhere but the archive.
  ASSERT_TRUE(fs_.MountArchive("globals", Path("globals.zip").c_str()));
  EXPECT_EQ(ListAll("globals"), (Names{"a.txt", "empty.txt", "sub/"}));
  EXPECT_EQ(ListAll("globals\\sub"), (Names{"b.txt", "raw.bin"}));
  EXPECT_EQ(Text("a.txt", "globals"), "alpha");
  EXPECT_TRUE(Text("sub\\b.txt", "globals") == std::string(200000, 'b'));
  EXPECT_EQ(Text("sub\\raw.bin", "globals"), "raw");
  EXPECT_EQ(Text("empty.txt", "globals"), "");
  EXPECT_EQ(Text("unused.txt", "globals"), "<missing>");
  // The packed file must keep the time of the loose one. The mount "globals" now leads to the
  // archive, so a second file system reads the time from the folder.
  EXPECT_EQ(fs_.GetFileTime("sub\\raw.bin", nullptr, "globals"), [&] {
    CFileSystem other;
    other.MountDirectory("d", Path("data").c_str());
    return other.GetFileTime("sub\\raw.bin", nullptr, "d");
  }());
}

TEST_F(ArchiveSets, ZapFromARecordedSetReplacesTheExtensionAndMounts) {
  MountData();
  // False selects the other archive kind: the mount point names "globals.zip", and the result is
  // written to "globals.zap" beside it.
  fs_.StartCollecting(false);
  Record();
  fs_.FinishCollecting();
  EXPECT_FALSE(std::filesystem::exists(Path("globals.zip")));
  EXPECT_FALSE(std::filesystem::exists(Path("globals.zap.tmp")));
  ASSERT_TRUE(fs_.MountArchive("packed", Path("globals.zap").c_str()));
  // This kind lists folders before files, unlike the zip above.
  EXPECT_EQ(ListAll("packed"), (Names{"sub/", "a.txt", "empty.txt"}));
  EXPECT_TRUE(Text("SUB\\b.TXT", "packed") == std::string(200000, 'b'));
  EXPECT_EQ(Text("/sub/raw.bin", "packed"), "raw");
  EXPECT_EQ(Text("unused.txt", "packed"), "<missing>");
}

TEST_F(ArchiveSets, AFailedWriteKeepsThePreviousArchive) {
  MountData();
  Put("globals.zap", "previous");
  fs_.StartCollecting(false);
  Record();
  // The file vanishes after it was recorded, so packing fails when it gets to it. The output goes
  // to a temporary file first, which is removed again, and the earlier archive is not replaced.
  std::filesystem::remove(Path("data/Sub/raw.bin"));
  fs_.FinishCollecting();
  EXPECT_EQ(test::ReadFile(Path("globals.zap")), "previous");
  EXPECT_FALSE(std::filesystem::exists(Path("globals.zap.tmp")));

  // A set without entries writes nothing and removes nothing.
  fs_.StartCollecting(false);
  fs_.FinishCollecting();
  EXPECT_EQ(test::ReadFile(Path("globals.zap")), "previous");
}

TEST_F(ArchiveSets, ARecordedPathMayNotLeaveTheMountFolder) {
  Put("data/in.txt", "in");
  Put("outside.txt", "out");
  ASSERT_TRUE(fs_.MountDirectory("globals", Path("data").c_str()));
  // The set is used directly here, so the test takes the folder drive out of the mount point
  // itself.
  const CMountPoint& mount = fs_.GetMountPoints().find("globals")->second;
  CArchiveSet set(Absolute("x.zap"), "globals", false);
  set.AddFile(*mount.folderDrive, "\\..\\outside.txt", CArchiveSetEntry{});
  EXPECT_TRUE(Logged("Proba dodania do archiwum pliku \\..\\outside.txt, ktory wychodzi poza zbior " +
                     Absolute("data") + "."));
  // This path goes through ".." too but ends inside the folder, so it is accepted and stored in
  // its shortened form. The count of one also shows that the path before it was not added.
  set.AddFile(*mount.folderDrive, "\\sub\\..\\in.txt", CArchiveSetEntry{});
  ASSERT_EQ(set.GetEntries().size(), 1u);
  EXPECT_EQ(set.GetEntries().begin()->first, "in.txt");
}

}  // namespace
