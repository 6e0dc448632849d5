/*
 * Drives the engine's file system against a temporary folder tree and small zip files, and checks
 * which bytes come back and which log lines appear. A test puts files on disk, mounts a folder or
 * an archive under a name in fs_, then reads through CInputFile or writes through COutputFile by
 * that mount name. Neither class is handed fs_, so both must reach the file system that the
 * fixture set up. Expected messages are spelled out in full, so a change to their wording or path
 * form in the engine needs the same change here.
 */
#include "core/storage/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "tests/core/storage/StorageFixture.h"

namespace {

using test::CZipItem;
using test::WriteZip;

// Failures come back as marker strings, so a single EXPECT_EQ tells a wrong text from a failed
// open.
class FileSystem : public test::StorageFixture {
 protected:
  // The text of a file opened by name through the file system; "<missing>" when it does not open.
  std::string Text(const char* name, const char* mount) {
    CInputFile file(name, 1, nullptr, mount);
    if (!file.IsOpen()) return "<missing>";
    std::string text(file.GetSize(), '\0');
    // An empty file gives an empty string without a Read call. A failed read has its own marker,
    // so it is not mistaken for a missing file.
    if (!text.empty() && !file.Read(text.data(), static_cast<int32_t>(text.size()))) return "<short>";
    return text;
  }
  // The engine's absolute form of a fixture path.
  std::string Absolute(const std::string& relative) {
    std::string out;
    fs_.MakeAbsolutePath(Path(relative), out);
    return out;
  }
};

TEST_F(FileSystem, FolderAndZipUnderOneNameWithTheLooseFileFirst) {
  Put("data/shared.txt", "loose");
  Put("data/only_loose.txt", "L");
  ASSERT_TRUE(WriteZip(Path("data.zip"),
                       {{"shared.txt", "packed"}, {"only_packed.txt", "P"}, {"sub/inner/deep.txt", "D"}}));
  // One mount point can hold a folder and an archive together. The folder is tried first, so
  // shared.txt gives "loose" although the zip has it too, while only_packed.txt falls through to
  // the zip.
  ASSERT_TRUE(fs_.MountDirectory("globals", Path("data").c_str()));
  ASSERT_TRUE(fs_.MountArchive("globals", Path("data.zip").c_str()));

  EXPECT_EQ(Text("shared.txt", "globals"), "loose");
  EXPECT_EQ(Text("only_loose.txt", "globals"), "L");
  EXPECT_EQ(Text("only_packed.txt", "globals"), "P");
  EXPECT_EQ(Text("sub\\inner\\deep.txt", "globals"), "D");
  EXPECT_EQ(Text("nothing.txt", "globals"), "<missing>");

  // A folder that only the archive holds exists, as do its files.
  EXPECT_TRUE(fs_.FileExists("sub\\inner", nullptr, "globals"));
  // No entry named "sub" was given to WriteZip, so this folder has to be derived from the path
  // sub/inner/deep.txt.
  EXPECT_TRUE(fs_.FileExists("sub", nullptr, "globals"));
  EXPECT_TRUE(fs_.FileExists("only_packed", "txt", "globals"));
  EXPECT_FALSE(fs_.FileExists("sub\\other", nullptr, "globals"));
  // The time is in the packed DOS form that zip uses. The upper 16 bits hold the year since 1980
  // from bit 9, the month from bit 5 and the day; the lower 16 hold the hour from bit 11 and the
  // minute from bit 5, with the seconds zero.
  EXPECT_EQ(fs_.GetFileTime("only_packed", "txt", "globals"),
            (((2003u - 1980) << 9 | 12 << 5 | 24) << 16) | (12u << 11 | 30 << 5));

  // Unmounting the folder leaves the archive's copy.
  fs_.UnmountDirectory("globals");
  EXPECT_EQ(Text("shared.txt", "globals"), "packed");
  // The folder is already gone, so this takes away the last drive, and the mount point itself must
  // then leave the map.
  fs_.UnmountArchive("globals");
  EXPECT_TRUE(fs_.GetMountPoints().empty());
  EXPECT_EQ(Text("shared.txt", "globals"), "<missing>");
}

TEST_F(FileSystem, MixedCaseAndBackslashPathsFindALowerCaseTree) {
  // Exact.tga and exact.TGA must exist side by side, so the test needs a disk that tells upper
  // from lower case.
  Put("tree/textures/ui/font.tga", "font");
  Put("tree/textures/ui/Exact.tga", "exact");
  Put("tree/textures/ui/exact.TGA", "other");
  ASSERT_TRUE(fs_.MountDirectory("Textures", Path("tree/textures").c_str()));
  const char* names[] = {"UI\\Font", "ui/FONT", "Ui\\font", "\\ui\\FoNt"};
  for (const char* name : names)
    EXPECT_EQ(Text((std::string(name) + ".TGA").c_str(), "textures"), "font") << name;
  // The mount argument may carry a subfolder: it is joined with the file name first, and the mount
  // name is then matched at the front of the result.
  EXPECT_EQ(Text("font.tga", "TEXTURES\\UI"), "font");
  // An exact spelling wins over a folded one.
  EXPECT_EQ(Text("ui\\Exact.tga", "textures"), "exact");
  EXPECT_EQ(Text("ui\\exact.TGA", "textures"), "other");
  EXPECT_TRUE(fs_.FileExists("UI\\FONT", "TGA", "textures"));

  // A file made after the folder was listed is found too.
  Put("tree/textures/ui/late.tga", "late");
  // The spelling differs from the one on disk, so an exact open cannot find it; the case-folding
  // search has to notice the new entry.
  EXPECT_EQ(Text("UI\\LATE.tga", "textures"), "late");

  // Writing through another spelling replaces the file instead of adding a second one.
  {
    // The inner scope matters: the new content takes the old file's place when the stream is
    // closed, here by its destructor, so the disk is checked after the brace.
    COutputFile out("UI\\FONT", 1, "TGA", "textures");
    ASSERT_TRUE(out.IsOpen());
    ASSERT_TRUE(out.Write("new", 3));
  }
  EXPECT_EQ(test::ReadFile(dir_ / "tree/textures/ui/font.tga"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "tree/textures/ui/FONT.TGA"));
}

TEST_F(FileSystem, MountMessagesAreThePolishOnes) {
  Put("root/inner/f.txt", "x");
  Put("other/f.txt", "y");
  const std::string root = Path("root");
  const std::string inner = Path("root/inner");

  ASSERT_TRUE(fs_.MountDirectory("a", root.c_str()));
  // The same folder under a second name is fine, with or without a trailing separator.
  EXPECT_TRUE(fs_.MountDirectory("b", (root + "/").c_str()));
  // A folder inside a mounted one, and one that holds a mounted one, are refused.
  EXPECT_FALSE(fs_.MountDirectory("c", inner.c_str()));
  // The refused folder is quoted as the caller passed it, the mounted one in its absolute form.
  const std::string overlap = "Wykryto probe podlaczenia katalogu " + inner +
                              ", ktory \"zachodzi\" na zamontowany wczesniej katalog " + Absolute("root") +
                              ".";
  EXPECT_TRUE(Logged(overlap)) << overlap;
  // Both names hold the same folder, so both must go before its inner folder can be mounted.
  fs_.UnmountDirectory("a");
  fs_.UnmountDirectory("b");
  ASSERT_TRUE(fs_.MountDirectory("c", inner.c_str()));
  EXPECT_FALSE(fs_.MountDirectory("d", root.c_str()));
  EXPECT_TRUE(Logged("Wykryto probe podlaczenia katalogu " + root +
                     ", ktory \"zachodzi\" na zamontowany wczesniej katalog " + Absolute("root/inner") +
                     "."));
  EXPECT_TRUE(fs_.MountDirectory("e", Path("other").c_str()));

  EXPECT_FALSE(fs_.MountDirectory("f", Path("missing").c_str()));
  EXPECT_TRUE(Logged("Proba zamontowania nie istniejacego katalogu " + Path("missing") + "."));

  // An unknown archive type leaves an empty mount point.
  Put("pack.rar", "r");
  EXPECT_FALSE(fs_.MountArchive("g", Path("pack.rar").c_str()));
  EXPECT_TRUE(Logged("Nieznany typ archiwum " + Absolute("pack.rar") + "."));
  // Checked with ASSERT because at("g") below would throw if the failed mount had left no entry.
  ASSERT_EQ(fs_.GetMountPoints().count("g"), 1u);
  EXPECT_FALSE(fs_.GetMountPoints().at("g").archiveDrive);
  EXPECT_EQ(fs_.GetMountPoints().at("g").archivePath, Absolute("pack.rar"));

  // A ".ZIP" name is a zip; one that is not a zip at all cannot be mounted.
  Put("broken.ZIP", "not a zip");
  EXPECT_FALSE(fs_.MountArchive("h", Path("broken.ZIP").c_str()));
  EXPECT_TRUE(Logged("Nie mozna podlaczyc archiwum " + Absolute("broken.ZIP") + "."));
  ASSERT_TRUE(WriteZip(Path("good.ZIP"), {{"z.txt", "z"}}));
  // The failed attempt must not block the name "h" for a later archive.
  EXPECT_TRUE(fs_.MountArchive("h", Path("good.ZIP").c_str()));
  EXPECT_EQ(Text("z.txt", "h"), "z");
}

TEST_F(FileSystem, WritingNeedsAMountedFolder) {
  ASSERT_TRUE(WriteZip(Path("pack.zip"), {{"a.txt", "a"}}));
  ASSERT_TRUE(fs_.MountArchive("packed", Path("pack.zip").c_str()));
  // This mount point exists but has only an archive, and archives are not written to. An unknown
  // mount name is refused as well.
  COutputFile out("a", 0, "txt", "packed");
  EXPECT_FALSE(out.IsOpen());
  EXPECT_TRUE(
      Logged("Zapis do pliku: Nie znaleziono mount pointa lub nie jest do niego podlaczony katalog "
             "lokalny."));
  EXPECT_FALSE(COutputFile("a", 0, "txt", "unknown").IsOpen());

  Put("locals/keep.txt", "k");
  ASSERT_TRUE(fs_.MountDirectory("locals", Path("locals").c_str()));
  {
    COutputFile file("settings", 0, "ini", "locals");
    ASSERT_TRUE(file.IsOpen());
    // PutLine stops at the first newline and adds one of its own, so "two" is dropped and the file
    // holds "one\n" before the Printf.
    EXPECT_TRUE(file.PutLine("one\ntwo"));
    EXPECT_EQ(file.Printf("%d-%s", 7, "x"), 3);
  }
  EXPECT_EQ(test::ReadFile(dir_ / "locals/settings.ini"), "one\n7-x");
  // A path that climbs above the mounted folder is refused.
  EXPECT_FALSE(COutputFile("..\\escaped", 0, "txt", "locals").IsOpen());
  // locals/.. is the fixture folder, so this is where the file would have landed.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "escaped.txt"));
  EXPECT_TRUE(
      Logged("Proba dostepu do pliku/katalogu \\..\\escaped.txt, ktory znajduje sie w katalogu "
             "nadrzednym do zamontowanego " +
             Absolute("locals") + "."));
  // Folders are not created.
  EXPECT_FALSE(COutputFile("new\\file", 0, "txt", "locals").IsOpen());
}

TEST_F(FileSystem, MountNamesMatchWholeComponents) {
  Put("scenes/x.txt", "scenes");
  Put("scenes2/x.txt", "scenes2");
  // Laid out to catch plain prefix matching: "textures\a.txt" minus "tex" leaves "tures\a.txt",
  // which exists in this folder and would wrongly give "inside tex".
  Put("tex/tures/a.txt", "inside tex");
  Put("textures/a.txt", "textures");
  ASSERT_TRUE(fs_.MountDirectory("scenes", Path("scenes").c_str()));
  ASSERT_TRUE(fs_.MountDirectory("scenes2", Path("scenes2").c_str()));
  ASSERT_TRUE(fs_.MountDirectory("tex", Path("tex").c_str()));
  EXPECT_EQ(Text("x.txt", "scenes"), "scenes");
  EXPECT_EQ(Text("x.txt", "scenes2"), "scenes2");
  // "textures\\a" is not a path below the mount "tex".
  EXPECT_EQ(Text("a.txt", "textures"), "<missing>");

  // FindMountPoint edits its argument. On a match, which ignores case, it cuts off the mount name
  // and keeps the separator; without a match the path stays as it was.
  std::string path = "SCENES\\x.txt";
  CMountPoint* mount = fs_.FindMountPoint(path);
  ASSERT_NE(mount, nullptr);
  EXPECT_EQ(path, "\\x.txt");
  path = "scenes";
  EXPECT_NE(fs_.FindMountPoint(path), nullptr);
  EXPECT_EQ(path, "");
  path = "scenes3\\x";
  EXPECT_EQ(fs_.FindMountPoint(path), nullptr);
  EXPECT_EQ(path, "scenes3\\x");
}

TEST_F(FileSystem, AbsolutePathsGoStraightToTheDisk) {
  const std::string file = Put("disk/f.txt", "disk");
  EXPECT_EQ(Text(file.c_str(), nullptr), "disk");
  std::string backslashed = file;
  ReplaceChar(backslashed, '/', '\\');
  EXPECT_EQ(Text(backslashed.c_str(), nullptr), "disk");
  EXPECT_TRUE(fs_.FileExists(file.c_str(), nullptr, nullptr));
  EXPECT_NE(fs_.GetFileTime(file.c_str(), nullptr, nullptr), 0u);
  EXPECT_EQ(Text(Path("disk/none.txt").c_str(), nullptr), "<missing>");
  // Covers the calls above, including the open of disk/none.txt: a file that is simply absent is
  // not reported.
  EXPECT_TRUE(Lines().empty());
  // A folder is not a file: the open fails with its message.
  EXPECT_EQ(Text(Path("disk").c_str(), nullptr), "<missing>");
  std::string folder = Path("disk");
  ReplaceChar(folder, '/', '\\');
  EXPECT_TRUE(Logged("Nie mozna otworzyc pliku " + folder + "."));
}

TEST_F(FileSystem, RemountingReplacesOnlyTheDriveOfThatKind) {
  Put("one/f.txt", "one");
  Put("two/f.txt", "two");
  ASSERT_TRUE(WriteZip(Path("p.zip"), {{"g.txt", "g"}}));
  // The trailing separator is not part of the name, so "m/" and "m" are one mount point, as the
  // count of 1 at the end confirms.
  ASSERT_TRUE(fs_.MountDirectory("m/", Path("one").c_str()));
  ASSERT_TRUE(fs_.MountArchive("m", Path("p.zip").c_str()));
  ASSERT_TRUE(fs_.MountDirectory("m", Path("two").c_str()));
  EXPECT_EQ(Text("f.txt", "m"), "two");
  EXPECT_EQ(Text("g.txt", "m"), "g");
  // A failed archive mount keeps the previous archive.
  EXPECT_FALSE(fs_.MountArchive("m", Path("none.zip").c_str()));
  EXPECT_EQ(Text("g.txt", "m"), "g");
  EXPECT_EQ(fs_.GetMountPoints().size(), 1u);
}

TEST_F(FileSystem, StreamsOutliveTheirUnmountedArchive) {
  ASSERT_TRUE(WriteZip(Path("p.zip"), {{"a.txt", std::string(20000, 'a')}}));
  ASSERT_TRUE(fs_.MountArchive("m", Path("p.zip").c_str()));
  CInputFile file("a.txt", 1, nullptr, "m");
  ASSERT_TRUE(file.IsOpen());
  // The file is open but nothing has been read through it yet, so the stream has to keep whatever
  // it needs of the archive alive by itself.
  fs_.UnmountArchive("m");
  std::string text(20000, '\0');
  EXPECT_TRUE(file.Read(text.data(), 20000));
  EXPECT_EQ(text, std::string(20000, 'a'));
}

TEST_F(FileSystem, RuntimeFileAccessIsReportedWhileTheGameRuns) {
  Put("d/f.txt", "x");
  ASSERT_TRUE(fs_.MountDirectory("d", Path("d").c_str()));
  // Static, so that the lambda below can read it without a capture.
  static bool running = false;
  CInputFile::SetGameRunningQuery([] { return running; });
  EXPECT_TRUE(CInputFile("f.txt", 0, nullptr, "d").IsOpen());
  running = true;
  EXPECT_TRUE(CInputFile("f.txt", 0, nullptr, "d").IsOpen());
  // The query belongs to the class, not to a file object, and would stay in force for later tests
  // if it were not cleared here.
  CInputFile::SetGameRunningQuery(nullptr);
  EXPECT_TRUE(CInputFile("f.txt", 0, nullptr, "d").IsOpen());
  const auto lines = Lines();
  // Three opens but one line: the first ran while the query said false, the last with no query
  // set.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Runtime file access: d\\f.txt");
  EXPECT_EQ(console_->GetLineType(0), 2);
}

}  // namespace
