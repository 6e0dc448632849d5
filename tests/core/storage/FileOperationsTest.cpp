#include "core/storage/FileOperations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/storage/DirectoryDrive.h"
#include "core/storage/DiskFileUtils.h"
#include "core/storage/FileSystem.h"
#include "core/storage/OutputFile.h"
#include "tests/core/storage/PackFixture.h"

namespace {

namespace fs = std::filesystem;

class FileOperations : public test::PackFixture {
 protected:
  void SetUp() override {
    PackFixture::SetUp();
    fs::create_directories(Path("data"));
    fs::create_directories(Path("backup"));
    ASSERT_TRUE(fs_.MountDirectory("globals", Path("data").c_str()));
    ASSERT_TRUE(fs_.MountDirectory("backup", Path("backup").c_str()));
  }
  bool Exists(const std::string& relative) { return fs::exists(fs::symlink_status(Path(relative))); }
  std::string Content(const std::string& relative) { return test::ReadFile(Path(relative)); }
};

TEST_F(FileOperations, CopyingAFileOntoAFolderOrAMissingPath) {
  Put("data/a.txt", "alpha");
  Put("backup/dir/keep.txt", "");
  // Onto an existing folder: inside it, under the source's name.
  ASSERT_TRUE(fs_.CopyFile("A.TXT", nullptr, "globals", "DIR", nullptr, "backup", false, false));
  EXPECT_EQ(Content("backup/dir/a.txt"), "alpha");
  // Onto a missing path: its folders are made first.
  ASSERT_TRUE(fs_.CopyFile("a", "txt", "globals", "new\\deeper\\b.txt", nullptr, "backup", false, false));
  EXPECT_EQ(Content("backup/new/deeper/b.txt"), "alpha");
  // Over an existing file, keeping the source's time.
  Put("backup/over.txt", "old");
  const auto time = fs::last_write_time(Path("data/a.txt")) - std::chrono::hours(30);
  fs::last_write_time(Path("data/a.txt"), time);
  ASSERT_TRUE(fs_.CopyFile("a.txt", nullptr, "globals", "over.txt", nullptr, "backup", false, false));
  EXPECT_EQ(Content("backup/over.txt"), "alpha");
  EXPECT_EQ(fs::last_write_time(Path("backup/over.txt")), time);
  // Between absolute disk paths.
  ASSERT_TRUE(fs_.CopyFile(Path("data/a.txt").c_str(), nullptr, nullptr, Path("abs/x.txt").c_str(), nullptr,
                           nullptr, false, false));
  EXPECT_EQ(Content("abs/x.txt"), "alpha");
}

TEST_F(FileOperations, CopyingSourcesThatAreNotThere) {
  ASSERT_TRUE(test::WriteZip(Path("globals.zip"), {{"packed.txt", "p"}}));
  ASSERT_TRUE(fs_.MountArchive("globals", Path("globals.zip").c_str()));
  // A file only the archive holds is not on the local disk.
  EXPECT_FALSE(fs_.CopyFile("packed.txt", nullptr, "globals", "p.txt", nullptr, "backup", false, false));
  EXPECT_TRUE(Logged("CopyFile: nie znaleziono pliku: \\packed.txt"));
  EXPECT_FALSE(fs_.CopyFile("x", nullptr, "nomount", "x", nullptr, "backup", false, false));
  EXPECT_TRUE(Logged("CopyFile: nie znaleziono mount pointu lub nie ma on katalogu lokalnego."));
  EXPECT_FALSE(fs_.CopyFile("..\\outside", nullptr, "globals", "x", nullptr, "backup", false, false));
  EXPECT_TRUE(Logged("CopyFile: proba dostepu do pliku \\..\\outside, znajdujacego sie poza katalogiem " +
                     Absolute("data") + "."));
  EXPECT_FALSE(Exists("backup/p.txt"));
}

TEST_F(FileOperations, CopyingFolders) {
  Put("data/src/one.txt", "1");
  Put("data/src/sub/two.txt", "2");
  Put("backup/target/old.txt", "");

  // Onto an existing folder: a subfolder of the source's name; contents only: straight in.
  ASSERT_TRUE(fs_.CopyFile("src", nullptr, "globals", "target", nullptr, "backup", true, false));
  EXPECT_EQ(Content("backup/target/src/one.txt"), "1");
  EXPECT_EQ(Content("backup/target/src/sub/two.txt"), "2");
  // Copied again, the tree is refreshed in place, not nested one deeper.
  Put("data/src/sub/two.txt", "2b");
  ASSERT_TRUE(fs_.CopyFile("src", nullptr, "globals", "target", nullptr, "backup", true, false));
  EXPECT_EQ(Content("backup/target/src/sub/two.txt"), "2b");
  EXPECT_FALSE(Exists("backup/target/src/sub/sub"));
  EXPECT_FALSE(Exists("backup/target/src/src"));

  ASSERT_TRUE(fs_.CopyFile("src", nullptr, "globals", "flat", nullptr, "backup", true, true));
  EXPECT_EQ(Content("backup/flat/one.txt"), "1");
  EXPECT_EQ(Content("backup/flat/sub/two.txt"), "2b");
  Put("backup/flat2/x", "");
  ASSERT_TRUE(fs_.CopyFile("src", nullptr, "globals", "flat2", nullptr, "backup", true, true));
  EXPECT_EQ(Content("backup/flat2/one.txt"), "1");

  // Without recursive only the folder's own files go.
  ASSERT_TRUE(fs_.CopyFile("src", nullptr, "globals", "shallow", nullptr, "backup", false, false));
  EXPECT_EQ(Content("backup/shallow/one.txt"), "1");
  EXPECT_FALSE(Exists("backup/shallow/sub"));
}

TEST_F(FileOperations, CopyingAFolderIntoItselfIsRefusedFirst) {
  Put("data/src/one.txt", "1");
  Put("data/src/inner/keep", "");
  const std::string source = Absolute("data") + "\\src";
  EXPECT_FALSE(fs_.CopyFile("src", nullptr, "globals", "src\\inner", nullptr, "globals", true, false));
  EXPECT_TRUE(Logged("Wykryto zachodzenie katalogow " + source + " i " + source + "\\inner."));
  EXPECT_FALSE(fs_.CopyFile("src", nullptr, "globals", "src", nullptr, "globals", true, false));
  EXPECT_FALSE(Exists("data/src/inner/src"));
  EXPECT_FALSE(Exists("data/src/src"));
}

TEST_F(FileOperations, DeletingFilesAndFolders) {
  Put("data/f.txt", "");
  Put("data/tree/own.txt", "");
  Put("data/tree/sub/deep.txt", "");
  ASSERT_TRUE(fs_.KillFile("F", "TXT", "globals", false));
  EXPECT_FALSE(Exists("data/f.txt"));
  EXPECT_FALSE(fs_.KillFile("f.txt", nullptr, "globals", false));
  EXPECT_TRUE(Logged("KillFile: nie znaleziono pliku: \\f.txt"));

  // Not recursive: the own files go, the subfolders and the folder stay, and that is success.
  ASSERT_TRUE(fs_.KillFile("tree", nullptr, "globals", false));
  EXPECT_FALSE(Exists("data/tree/own.txt"));
  EXPECT_TRUE(Exists("data/tree/sub/deep.txt"));
  ASSERT_TRUE(fs_.KillFile("tree", nullptr, "globals", true));
  EXPECT_FALSE(Exists("data/tree"));

  // An empty folder goes without recursive.
  fs::create_directories(Path("data/empty"));
  ASSERT_TRUE(fs_.KillFile("empty", nullptr, "globals", false));
  EXPECT_FALSE(Exists("data/empty"));
}

TEST_F(FileOperations, DeletingNeverReachesBeyondWhatWasNamed) {
  Put("data/keep.txt", "");
  Put("outside/precious.txt", "p");
  // A mount point's root.
  EXPECT_FALSE(fs_.KillFile("", nullptr, "globals", true));
  EXPECT_FALSE(fs_.KillFile("\\", nullptr, "globals", true));
  // Above it: a ".." at the end too.
  EXPECT_FALSE(fs_.KillFile("..", nullptr, "globals", true));
  EXPECT_FALSE(fs_.KillFile("sub\\..\\..", nullptr, "globals", true));
  EXPECT_FALSE(fs_.KillFile("..\\outside", nullptr, "globals", true));
  // The disk's root by a path of separators only.
  EXPECT_FALSE(fs_.KillFile("\\\\", nullptr, nullptr, true));
  EXPECT_FALSE(fs_.KillFile("/", nullptr, nullptr, true));
  EXPECT_TRUE(Exists("data/keep.txt"));
  EXPECT_TRUE(Exists("outside/precious.txt"));

  // A folder holding a mounted folder.
  Put("data/holder/mounted/m.txt", "");
  fs_.UnmountDirectory("globals");
  ASSERT_TRUE(fs_.MountDirectory("inner", Path("data/holder/mounted").c_str()));
  ASSERT_TRUE(fs_.MountDirectory("top", Path("data").c_str()) == false);  // overlap refused
  EXPECT_FALSE(fs_.KillFile(Path("data/holder").c_str(), nullptr, nullptr, true));
  EXPECT_TRUE(Logged("KillFile: nie mozna usunac katalogu " + Absolute("data/holder") +
                     ", gdyz jego podkatalog " + Absolute("data/holder/mounted") + " jest zamontowany."));
  EXPECT_TRUE(Exists("data/holder/mounted/m.txt"));
}

TEST_F(FileOperations, SymbolicLinksAreRemovedNotFollowed) {
  Put("outside/precious.txt", "p");
  Put("data/tree/own.txt", "");
  fs::create_directory_symlink(Path("outside"), Path("data/tree/link"));
  fs::create_directory_symlink(Path("outside"), Path("data/direct"));
  ASSERT_TRUE(fs_.KillFile("tree", nullptr, "globals", true));
  EXPECT_FALSE(Exists("data/tree"));
  ASSERT_TRUE(fs_.KillFile("direct", nullptr, "globals", true));
  EXPECT_FALSE(Exists("data/direct"));
  EXPECT_EQ(Content("outside/precious.txt"), "p");
}

// Paths that name more than they seem to, against every operation that deletes, copies, makes folders or
// writes. The mounted folder "m" holds a link to a folder outside it; the sandbox holds a link to that
// folder too, and a folder whose subfolder is a link. Whatever each call does, nothing outside what the
// folded, link-free path names may change: the canaries outside, the mounted folder and its parent.
TEST_F(FileOperations, HostilePathsNeverReachPastWhatTheyName) {
  Put("outside/canary.txt", "c");
  Put("outside/sub/canary.txt", "s");
  Put("parent/mounted/keep.txt", "k");
  Put("parent/mounted/a/inner.txt", "i");
  Put("parent/other/x/file.txt", "x");
  Put("parent/trap/own.txt", "t");
  Put("source/new.txt", "new");
  Put("source/folder/f.txt", "f");
  fs::create_directory_symlink(Path("outside"), Path("parent/mounted/link"));
  fs::create_directory_symlink(Path("outside"), Path("outside-link"));
  fs::create_directory_symlink(Path("outside/sub"), Path("parent/trap/a"));
  ASSERT_TRUE(fs_.MountDirectory("m", Path("parent/mounted").c_str()));
  const std::string mounted = Path("parent/mounted");
  const std::string parent = Path("parent");

  struct CHostileCase {
    const char* what;
    std::function<bool()> call;
    bool result;
  };
  const CHostileCase cases[] = {
      // Deleting: "a\\.." and "." fold to the mounted folder, "other\\.." to the folder holding it.
      {"KillFile <mounted>/a/..",
       [&] { return fs_.KillFile((mounted + "/a/..").c_str(), nullptr, nullptr, true); }, false},
      {"KillFile <mounted>/.", [&] { return fs_.KillFile((mounted + "/.").c_str(), nullptr, nullptr, true); },
       false},
      {"KillFile <mounted>", [&] { return fs_.KillFile(mounted.c_str(), nullptr, nullptr, true); }, false},
      {"KillFile <parent>/other/..",
       [&] { return fs_.KillFile((parent + "/other/..").c_str(), nullptr, nullptr, true); }, false},
      {"KillFile m link\\canary.txt", [&] { return fs_.KillFile("link\\canary.txt", nullptr, "m", false); },
       false},
      {"KillFile m link\\sub", [&] { return fs_.KillFile("link\\sub", nullptr, "m", true); }, false},
      {"KillFile <mounted>/link/sub",
       [&] { return fs_.KillFile((mounted + "/link/sub").c_str(), nullptr, nullptr, true); }, false},
      {"KillFile m a\\..\\..\\other", [&] { return fs_.KillFile("a\\..\\..\\other", nullptr, "m", true); },
       false},
      // Copying onto, into and out of a linked folder.
      {"CopyFile onto m link\\canary.txt",
       [&] {
         return fs_.CopyFile(Path("source/new.txt").c_str(), nullptr, nullptr, "link\\canary.txt", nullptr,
                             "m", false, false);
       },
       false},
      {"CopyFile a folder into m link",
       [&] {
         return fs_.CopyFile(Path("source").c_str(), nullptr, nullptr, "link", nullptr, "m", true, true);
       },
       false},
      {"CopyFile onto <sandbox>/outside-link/canary.txt",
       [&] {
         return fs_.CopyFile(Path("source/new.txt").c_str(), nullptr, nullptr,
                             Path("outside-link/canary.txt").c_str(), nullptr, nullptr, false, false);
       },
       false},
      {"CopyFile from m link\\canary.txt",
       [&] {
         return fs_.CopyFile("link\\canary.txt", nullptr, "m", Path("source/copied.txt").c_str(), nullptr,
                             nullptr, false, false);
       },
       false},
      // Making folders and writing files.
      {"CreateFileDirectories m link\\made",
       [&] { return fs_.CreateFileDirectories("link\\made", nullptr, "m"); }, false},
      {"CreateFileDirectories <sandbox>/outside-link/made",
       [&] { return fs_.CreateFileDirectories(Path("outside-link/made").c_str(), nullptr, nullptr); }, false},
      {"COutputFile m link\\canary.txt",
       [&] {
         COutputFile file("link\\canary", 0, "txt", "m");
         return file.IsOpen() && file.Printf("overwritten") > 0 && file.Close();
       },
       false},
      {"COutputFile <sandbox>/outside-link/canary.txt",
       [&] {
         COutputFile file(Path("outside-link/canary.txt").c_str(), 0);
         return file.IsOpen() && file.Printf("overwritten") > 0 && file.Close();
       },
       false},
      // The disk utilities: a linked folder inside the path is refused; "a\\.." where a is a link is
      // the folder holding a, whose link is then removed itself.
      {"RemoveDirectoryTree <mounted>/link/sub",
       [&] { return RemoveDirectoryTree((mounted + "/link/sub").c_str()) == 0; }, false},
      {"RemoveDirectoryTree <parent>/trap/a/..",
       [&] { return RemoveDirectoryTree((parent + "/trap/a/..").c_str()) == 0; }, true},
      {"MakeDirectoryPath <sandbox>/outside-link/made/",
       [&] {
         MakeDirectoryPath(Path("outside-link/made/").c_str());
         return fs::exists(Path("outside/made"));
       },
       false},
      {"CopyDiskFile onto <sandbox>/outside-link/canary.txt",
       [&] {
         return CopyDiskFile(Path("source/new.txt").c_str(), Path("outside-link/canary.txt").c_str()) == 0;
       },
       false},
      {"GzipPackFile onto <sandbox>/outside-link/canary.txt",
       [&] {
         return GzipPackFile(Path("source/new.txt").c_str(), Path("outside-link/canary.txt").c_str()) == 0;
       },
       false},
  };
  for (const CHostileCase& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.what;
    EXPECT_EQ(Content("outside/canary.txt"), "c") << c.what;
    EXPECT_EQ(Content("outside/sub/canary.txt"), "s") << c.what;
    EXPECT_EQ(Content("parent/mounted/keep.txt"), "k") << c.what;
    EXPECT_EQ(Content("parent/mounted/a/inner.txt"), "i") << c.what;
    EXPECT_EQ(Content("parent/other/x/file.txt"), "x") << c.what;
    EXPECT_TRUE(fs::is_symlink(Path("parent/mounted/link"))) << c.what;
    EXPECT_FALSE(Exists("outside/made") || Exists("outside/folder") || Exists("outside/new.txt") ||
                 Exists("source/copied.txt"))
        << c.what;
  }
  // The one call that deleted something deleted the folder its folded path names, and only that.
  EXPECT_FALSE(Exists("parent/trap"));
  EXPECT_TRUE(Logged("KillFile: sciezka " + Absolute("parent/mounted") +
                     "\\link\\canary.txt prowadzi przez dowiazanie symboliczne " +
                     Path("parent/mounted/link") + "."));
  EXPECT_TRUE(Logged("KillFile: nie mozna usunac katalogu " + Absolute("parent/mounted") +
                     ", gdyz jest zamontowany."));
}

TEST_F(FileOperations, MakingFolderTrees) {
  ASSERT_TRUE(fs_.CreateFileDirectories("a\\b\\c", nullptr, "globals"));
  EXPECT_TRUE(fs::is_directory(Path("data/a/b/c")));
  ASSERT_TRUE(fs_.CreateFileDirectories("A/B/d", nullptr, "globals"));
  EXPECT_TRUE(fs::is_directory(Path("data/a/b/d")));
  EXPECT_TRUE(fs_.CreateFileDirectories("", nullptr, "globals"));
  EXPECT_FALSE(fs_.CreateFileDirectories("x", nullptr, "nomount"));
  EXPECT_FALSE(fs_.CreateFileDirectories("..\\escaped", nullptr, "globals"));
  EXPECT_FALSE(Exists("escaped"));
  ASSERT_TRUE(fs_.CreateFileDirectories(Path("abs/one").c_str(), nullptr, nullptr));
  EXPECT_TRUE(fs::is_directory(Path("abs/one")));

  // A file in the way.
  Put("data/file", "");
  EXPECT_FALSE(fs_.CreateFileDirectories("file\\below", nullptr, "globals"));
  EXPECT_TRUE(Logged("Nie mozna utworzyc drzewa katalogow dla \\file\\below, sciezka " + Absolute("data") +
                     "\\file wskazuje na istniejacy plik."));

  // A doubled separator fails after the folders before it.
  const CMountPoint& mount = fs_.GetMountPoints().find("globals")->second;
  EXPECT_FALSE(CreateDirectoryTree(mount.folderDrive.get(), "", "\\p\\q\\\\r"));
  EXPECT_TRUE(Logged("Nie mozna utworzyc katalogu, niepoprawna sciezka \\p\\q\\\\r"));
  EXPECT_TRUE(fs::is_directory(Path("data/p/q")));
  EXPECT_FALSE(Exists("data/p/q/r"));
}

}  // namespace
