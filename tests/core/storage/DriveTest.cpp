/*
 * Checks CZipDrive and CDirectoryDrive directly, without mounting them, through lookups, opening
 * and listing. Tests build a zip or a folder tree with the fixture, then open a drive on its
 * absolute path and assert IsOk before relying on its answers. Listings go through one helper that
 * takes the common base class, so the expected names show where the two drives differ, above all
 * in how a pattern treats folders. A refused listing or opening shows as an empty or null result
 * plus a logged message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/storage/DirectoryDrive.h"
#include "core/storage/FileFinder.h"
#include "core/storage/ZipDrive.h"
#include "tests/core/storage/StorageFixture.h"

namespace {

using test::WriteZip;

class Drives : public test::StorageFixture {
 protected:
  // The log checks compare against this same absolute form, so the drives are opened with it too.
  std::string EngineRoot(const std::string& relative) {
    std::string out;
    fs_.MakeAbsolutePath(Path(relative), out);
    return out;
  }
  static std::vector<std::string> List(CFileDrive& drive, const std::string& folder,
                                       const std::string& pattern) {
    return test::ListDrive(drive, folder, pattern);
  }
};

using Names = std::vector<std::string>;

TEST_F(Drives, ZipEntriesIncludeTheFoldersAboveThem) {
  // The zip is given three file entries and none for folders, so \a and \a\b have to be derived
  // from the path of a/b/c.txt.
  ASSERT_TRUE(WriteZip(Path("a.zip"), {{"a/b/c.txt", "c"}, {"d.txt", "d"}, {"empty.txt", ""}}));
  CZipDrive drive(EngineRoot("a.zip"));
  ASSERT_TRUE(drive.IsOk());
  EXPECT_TRUE(drive.Exists("\\a\\b"));
  EXPECT_TRUE(drive.Exists("\\A\\B\\C.TXT"));
  EXPECT_FALSE(drive.Exists("\\a\\c"));
  CFileInfo info;
  ASSERT_TRUE(drive.GetFileInfo("\\a\\b", info));
  EXPECT_EQ(info.isDirectory, 1);
  // A derived folder has no record of its own to take a time or size from, hence the zeros; d.txt
  // holds one byte and carries a time.
  EXPECT_EQ(info.dosDateTime, 0u);
  EXPECT_EQ(info.size, 0u);
  ASSERT_TRUE(drive.GetFileInfo("\\d.txt", info));
  EXPECT_EQ(info.isDirectory, 0);
  EXPECT_EQ(info.size, 1u);
  EXPECT_NE(info.dosDateTime, 0u);

  // An empty file is the shared null stream: it reads nothing.
  CStreamPtr empty = drive.OpenFile("\\empty.txt", true);
  ASSERT_EQ(empty.get(), GetNullFileStream());
  char c;
  EXPECT_FALSE(empty->ReadChar(c));
  EXPECT_TRUE(empty->IsEof());
  // A folder entry has size 0: the null stream as well.
  EXPECT_EQ(drive.OpenFile("\\a\\b", true).get(), GetNullFileStream());
  // A missing entry gives a null pointer, an empty one a real stream object, so callers can tell
  // the two apart.
  EXPECT_EQ(drive.OpenFile("\\missing", true), nullptr);

  // The pattern filters files but not folders: a/ is listed although it does not match *.txt.
  EXPECT_EQ(List(drive, "", "*.txt"), (Names{"a/", "d.txt", "empty.txt"}));
  EXPECT_EQ(List(drive, "", ""), (Names{"a/", "d.txt", "empty.txt"}));
  EXPECT_EQ(List(drive, "a", ""), (Names{"b/"}));
  EXPECT_EQ(List(drive, "A\\b", "*.TXT"), (Names{"c.txt"}));
  EXPECT_EQ(List(drive, "a\\b", "*.tga"), (Names{}));
  EXPECT_EQ(List(drive, "nothing", ""), (Names{}));
}

TEST_F(Drives, ZipListingKeepsToTheFolderInTableOrder) {
  ASSERT_TRUE(WriteZip(Path("l.zip"), {{"ab/x.txt", "1"},
                                       {"ab/sub/y.txt", "2"},
                                       {"abc", "3"},
                                       {"Beta.tga", "4"},
                                       {"alpha.TGA", "5"},
                                       {"b/c.txt", "6"},
                                       {"b.txt", "7"},
                                       {"b/d/e.tga", "8"},
                                       {"zeta/", ""}}));
  CZipDrive drive(EngineRoot("l.zip"));
  ASSERT_TRUE(drive.IsOk());
  // Folders regardless of the pattern, in the order of the case-folded table.
  EXPECT_EQ(List(drive, "", "*.tga"), (Names{"ab/", "alpha.TGA", "b/", "Beta.tga", "zeta/"}));
  // "b.txt" sorts between the folder "b" and its contents; the contents stay out of the root's list.
  EXPECT_EQ(List(drive, "", ""), (Names{"ab/", "abc", "alpha.TGA", "b/", "b.txt", "Beta.tga", "zeta/"}));
  EXPECT_EQ(List(drive, "ab", ""), (Names{"sub/", "x.txt"}));
  // Folders are not grouped ahead of files: c.txt comes before d/ by name, just as sub/ came
  // before x.txt.
  EXPECT_EQ(List(drive, "b", "*.*"), (Names{"c.txt", "d/"}));
  // An empty folder and an unknown one both list nothing; Exists tells them apart.
  EXPECT_EQ(List(drive, "zeta", ""), (Names{}));
  EXPECT_TRUE(drive.Exists("\\zeta"));
}

TEST_F(Drives, FolderDriveListsSortedAndMatchesFoldersToo) {
  Put("f/b.tga", "");
  Put("f/A.TGA", "");
  Put("f/c.txt", "");
  Put("f/dir.tga/x", "");
  Put("f/plain/y", "");
  CDirectoryDrive drive(EngineRoot("f"));
  ASSERT_TRUE(drive.IsOk());
  // Here the pattern is applied to folders as well: dir.tga/ matches and stays, plain/ is dropped.
  EXPECT_EQ(List(drive, "", "*.tga"), (Names{"A.TGA", "b.tga", "dir.tga/"}));
  EXPECT_EQ(List(drive, "", "*.*"), (Names{"A.TGA", "b.tga", "c.txt", "dir.tga/", "plain/"}));
  EXPECT_EQ(List(drive, "PLAIN", ""), (Names{"y"}));
  EXPECT_EQ(List(drive, "missing", ""), (Names{}));
  // A listing above the root is refused.
  EXPECT_EQ(List(drive, "..", ""), (Names{}));
  EXPECT_TRUE(
      Logged("Proba dostepu do pliku/katalogu .., ktory znajduje sie w katalogu nadrzednym do "
             "zamontowanego " +
             EngineRoot("f") + "."));
}

TEST_F(Drives, FolderDriveKeepsOpeningInsideItsRoot) {
  Put("outside.txt", "secret");
  Put("root/in.txt", "in");
  CDirectoryDrive drive(EngineRoot("root"));
  ASSERT_TRUE(drive.IsOk());
  EXPECT_NE(drive.OpenFile("\\in.txt", true), nullptr);
  // The root has no folder sub, so this succeeds because sub\.. is folded away by name before the
  // lookup.
  EXPECT_NE(drive.OpenFile("\\sub\\..\\in.txt", true), nullptr);
  EXPECT_EQ(drive.OpenFile("\\..\\outside.txt", true), nullptr);
  EXPECT_TRUE(
      Logged("Proba dostepu do pliku/katalogu \\..\\outside.txt, ktory znajduje sie w katalogu "
             "nadrzednym do zamontowanego " +
             EngineRoot("root") + "."));
  CFileInfo info;
  EXPECT_FALSE(drive.GetFileInfo("\\..\\outside.txt", info));
  // Existence is answered for any path, as the disk has it.
  EXPECT_TRUE(drive.Exists("\\..\\outside.txt"));
  // A folder is not opened as a file.
  EXPECT_EQ(drive.OpenFile("", true), nullptr);
  // The empty path names the drive's root, which has information but no stream.
  ASSERT_TRUE(drive.GetFileInfo("", info));
  EXPECT_EQ(info.isDirectory, 1);

  CDirectoryDrive missing(EngineRoot("nowhere"));
  EXPECT_FALSE(missing.IsOk());
  EXPECT_TRUE(Logged("Nie mozna pobrac informacji o katalogu? (" + EngineRoot("nowhere") + ")"));
}

}  // namespace
