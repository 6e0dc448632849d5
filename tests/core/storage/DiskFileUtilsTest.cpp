/*
 * Tests the disk file helpers by running them on real files and then reading back what is left on
 * disk. Put writes an input under the fixture's folder and returns its path, Path builds the other
 * names, and ReadFile or std::filesystem inspects the outcome. Result codes are part of what is
 * pinned down, and they differ between helpers: packing returns 0 on success, while unpacking
 * returns 1 on success and 0 on failure. Failure cases also check that existing files keep their
 * content.
 */
#include "core/storage/DiskFileUtils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>

#include "tests/core/storage/StorageFixture.h"

namespace {

namespace fs = std::filesystem;
using test::ReadFile;

class DiskFiles : public test::StorageFixture {
 protected:
  // The caller's seed fixes the noise, so a failing size can be reproduced. Bytes 0 to 1023 are
  // noise, 1024 to 2047 are text, and so on; the text follows the absolute index, so byte 1024 is
  // "stream"[4], an 'a'.
  std::string Random(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    // Half noise, half repeated text, so that deflate has work of both kinds.
    for (size_t i = 0; i < size; ++i)
      bytes[i] = i % 2048 < 1024 ? static_cast<char>(random()) : "stream"[i % 6];
    return bytes;
  }
};

TEST_F(DiskFiles, PackThenUnpackRestoresEveryByte) {
  for (const size_t size : {size_t{0}, size_t{1}, size_t{19999}, size_t{20000}, size_t{250001}}) {
    const std::string plain = Put("plain.bin", Random(size, static_cast<unsigned>(size)));
    ASSERT_EQ(GzipPackFile(plain.c_str(), Path("packed.gz").c_str()), 0);
    const std::string packed = ReadFile(Path("packed.gz"));
    // 28 is the smallest possible result: 8 prefix bytes, a 10-byte gzip header, 2 bytes of
    // deflate data for empty input and an 8-byte trailer. The assertion also guards the index
    // below.
    ASSERT_GE(packed.size(), 28u);
    // The gzip stream starts after the 8-byte prefix, so its first magic byte is at offset 8.
    EXPECT_EQ(static_cast<unsigned char>(packed[8]), 0x1F);
    ASSERT_EQ(GzipUnpackFile(Path("packed.gz").c_str(), Path("back.bin").c_str()), 1);
    EXPECT_EQ(ReadFile(Path("back.bin")), ReadFile(plain)) << size;
  }
}

TEST_F(DiskFiles, UnpackFailsOnATruncatedOrDamagedStream) {
  const std::string plain = Put("plain.bin", Random(100000, 3));
  ASSERT_EQ(GzipPackFile(plain.c_str(), Path("packed.gz").c_str()), 0);
  const std::string packed = ReadFile(Path("packed.gz"));

  Put("cut.gz", packed.substr(0, packed.size() / 2));
  EXPECT_EQ(GzipUnpackFile(Path("cut.gz").c_str(), Path("out.bin").c_str()), 0);
  EXPECT_TRUE(Logged("GzipUnpackFile: '" + Path("cut.gz") + "' is truncated or damaged"));

  std::string damaged = packed;
  // Offset 40 is past the prefix and the gzip header, which end at 18, so this inverts 20 bytes of
  // compressed data and leaves the headers readable.
  for (size_t i = 40; i < 60; ++i) damaged[i] = static_cast<char>(~damaged[i]);
  Put("damaged.gz", damaged);
  EXPECT_EQ(GzipUnpackFile(Path("damaged.gz").c_str(), Path("out.bin").c_str()), 0);

  EXPECT_EQ(GzipUnpackFile(Path("missing.gz").c_str(), Path("out.bin").c_str()), 0);
  // The source is good here; the call fails because missing parent folders of the destination are
  // not created.
  EXPECT_EQ(GzipUnpackFile(Path("packed.gz").c_str(), Path("no/such/folder/out.bin").c_str()), 0);
}

// Every integrity field of the stream counts: one flipped byte in the payload, the CRC, the stored
// length or either prefix word, or a file cut anywhere (the first 8 bytes included), fails the unpacking,
// and the destination keeps what it held.
TEST_F(DiskFiles, UnpackChecksEveryIntegrityFieldAndKeepsTheDestination) {
  const std::string plain = Put("plain.bin", Random(30000, 7));
  ASSERT_EQ(GzipPackFile(plain.c_str(), Path("packed.gz").c_str()), 0);
  const std::string packed = ReadFile(Path("packed.gz"));
  // Keeps the offsets below inside the file and apart from each other; with fewer than 26 bytes
  // the unsigned subtraction would wrap.
  ASSERT_GT(packed.size(), 100u);
  struct CDamage {
    std::string what;
    std::string bytes;
  };
  std::vector<CDamage> cases;
  const auto flipped = [&](size_t at) {
    std::string bytes = packed;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    return bytes;
  };
  // The deflate data runs from offset 18 to 8 bytes before the end, so this hits its middle: a
  // 1026-byte file would be changed at 18 + 500 = 518. The last 8 bytes are the CRC and then the
  // stored length, 4 bytes each, so the next two cases change the second byte of each.
  cases.push_back({"payload byte", flipped(18 + (packed.size() - 26) / 2)});
  cases.push_back({"CRC", flipped(packed.size() - 7)});
  cases.push_back({"stored length", flipped(packed.size() - 3)});
  cases.push_back({"prefix: uncompressed length", flipped(0)});
  cases.push_back({"prefix: compressed length", flipped(5)});
  for (size_t cut = 0; cut <= 8; ++cut)
    cases.push_back({"cut at " + std::to_string(cut), packed.substr(0, cut)});
  cases.push_back({"cut mid-stream", packed.substr(0, packed.size() / 2)});
  cases.push_back({"cut before the last byte", packed.substr(0, packed.size() - 1)});
  // The gzip stream itself is intact here, so a decoder that stops at the trailer would miss the
  // extra byte.
  cases.push_back({"a byte appended", packed + "x"});

  for (const CDamage& c : cases) {
    Put("damaged.gz", c.bytes);
    // Written anew for each case, so that damage done by one case cannot carry over into the next.
    Put("out.bin", "what was there");
    EXPECT_EQ(GzipUnpackFile(Path("damaged.gz").c_str(), Path("out.bin").c_str()), 0) << c.what;
    EXPECT_EQ(ReadFile(Path("out.bin")), "what was there") << c.what;
  }
  // Failed unpackings must not leave temporary files beside the destination either.
  for (const auto& entry : fs::directory_iterator(dir_.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  // The undamaged file still unpacks over the existing destination, which shows that the failures
  // above came from the damage.
  ASSERT_EQ(GzipUnpackFile(Path("packed.gz").c_str(), Path("out.bin").c_str()), 1);
  EXPECT_EQ(ReadFile(Path("out.bin")), ReadFile(plain));
}

TEST_F(DiskFiles, PackReportsADestinationThatCannotBeMade) {
  const std::string plain = Put("plain.bin", "data");
  EXPECT_EQ(GzipPackFile(plain.c_str(), Path("no/such/folder/out.gz").c_str()), 1);
  // A missing source must fail without leaving an empty destination behind.
  EXPECT_EQ(GzipPackFile(Path("missing.bin").c_str(), Path("out.gz").c_str()), 1);
  EXPECT_FALSE(fs::exists(Path("out.gz")));
}

TEST_F(DiskFiles, RemoveDirectoryTreeDeletesLinksNotWhatTheyPointTo) {
  Put("tree/a.txt", "a");
  Put("tree/sub/b.txt", "b");
  Put("tree/sub/deeper/c.txt", "c");
  Put("keep/precious.txt", "keep");
  // A removal that followed this link would empty the keep folder, which lies outside the tree.
  fs::create_directory_symlink(Path("keep"), Path("tree/sub/link-to-keep"));
  fs::create_symlink(Path("keep/precious.txt"), Path("tree/file-link"));
  EXPECT_EQ(RemoveDirectoryTree(Path("tree").c_str()), 0);
  EXPECT_FALSE(fs::exists(Path("tree")));
  EXPECT_EQ(ReadFile(Path("keep/precious.txt")), "keep");

  // A link given as the folder goes itself.
  fs::create_directory_symlink(Path("keep"), Path("linked"));
  EXPECT_EQ(RemoveDirectoryTree(Path("linked").c_str()), 0);
  // is_symlink looks at the link itself, where exists would follow it to the target.
  EXPECT_FALSE(fs::is_symlink(Path("linked")));
  EXPECT_TRUE(fs::exists(Path("keep/precious.txt")));

  EXPECT_EQ(RemoveDirectoryTree(Path("missing").c_str()), -1);
}

TEST_F(DiskFiles, RemoveDirectoryTreeLeavesShortPathsAlone) {
  Put("ab/file", "x");
  const fs::path previous = fs::current_path();
  // The relative name "ab" must reach the real folder, or the test would pass without proving
  // anything. The working directory belongs to the whole process, so it is restored below; EXPECT
  // rather than ASSERT lets that happen after a failed check.
  fs::current_path(dir_.Path());
  // The result is 0 although nothing is removed, so 0 alone does not tell a caller that the folder
  // is gone.
  EXPECT_EQ(RemoveDirectoryTree("ab"), 0);
  EXPECT_EQ(RemoveDirectoryTree("C:\\ab"), 0);
  fs::current_path(previous);
  EXPECT_TRUE(fs::exists(Path("ab/file")));
}

TEST_F(DiskFiles, CopyDirectoryTreeReplacesTheDestination) {
  Put("src/a.txt", "a");
  Put("src/sub/b.txt", "b");
  Put("dst/old.txt", "old");
  EXPECT_EQ(CopyDirectoryTree(Path("src").c_str(), Path("dst").c_str()), 0);
  EXPECT_EQ(ReadFile(Path("dst/a.txt")), "a");
  EXPECT_EQ(ReadFile(Path("dst/sub/b.txt")), "b");
  EXPECT_FALSE(fs::exists(Path("dst/old.txt")));
}

TEST_F(DiskFiles, CopyDiskFileAndItsResults) {
  const std::string source = Put("one.txt", "content");
  // Copying a file onto itself is refused; opening it for writing first would have emptied the
  // source.
  EXPECT_EQ(CopyDiskFile(source.c_str(), source.c_str()), 1);
  EXPECT_EQ(ReadFile(source), "content");
  // The source is found without regard to case; backslashes separate.
  const std::string shouted = Path("ONE.TXT");
  EXPECT_EQ(CopyDiskFile(shouted.c_str(), (dir_.Path().string() + "\\two.txt").c_str()), 0);
  EXPECT_EQ(ReadFile(Path("two.txt")), "content");
  EXPECT_EQ(CopyDiskFile(Path("missing").c_str(), Path("three.txt").c_str()), 1);
  EXPECT_EQ(CopyDiskFile(source.c_str(), Path("no/folder/x").c_str()), 1);
}

TEST_F(DiskFiles, ExistenceWithWildcards) {
  Put("saves/slot1.savegame", "");
  Put("saves/readme", "");
  struct {
    const char* pattern;
    bool exists;
  } cases[] = {{"saves/slot1.savegame", true},
               {"saves\\SLOT1.SAVEGAME", true},
               {"saves/*.savegame", true},
               {"saves/slot?.SAVEGAME", true},
               {"saves/*.*", true},
               {"saves/*.lb", false},
               {"saves/slot2.savegame", false},
               {"nothing/*", false}};
  for (const auto& c : cases) EXPECT_EQ(DiskFileExists(Path(c.pattern).c_str()), c.exists) << c.pattern;
}

TEST_F(DiskFiles, MakeDirectoryPathTakesTheLastNameAsAFile) {
  MakeDirectoryPath(Path("a/b\\c/file.txt").c_str());
  EXPECT_TRUE(fs::is_directory(Path("a/b/c")));
  EXPECT_FALSE(fs::exists(Path("a/b/c/file.txt")));
  // The trailing slash leaves the last name empty, so y is made as a folder too.
  MakeDirectoryPath(Path("x/y/").c_str());
  EXPECT_TRUE(fs::is_directory(Path("x/y")));
  // An existing folder spelt in another case is used, not doubled.
  MakeDirectoryPath(Path("A/B/new/").c_str());
  EXPECT_TRUE(fs::is_directory(Path("a/b/new")));
  EXPECT_FALSE(fs::exists(Path("A")));
}

TEST_F(DiskFiles, ReadWholeFileIsTerminated) {
  // Starts at a wrong value, so the 0 checked below must have been written by the call.
  size_t size = 99;
  auto empty = ReadWholeDiskFile(Put("empty", "").c_str(), "rb", &size);
  // An empty file gives a buffer holding just the terminator, which the size does not count; only
  // a missing file gives null.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(empty[0], '\0');
  auto text = ReadWholeDiskFile(Put("text", "line\n").c_str(), "r");
  EXPECT_STREQ(text.get(), "line\n");
  EXPECT_EQ(ReadWholeDiskFile(Path("missing").c_str(), "rb"), nullptr);
}

TEST_F(DiskFiles, IsOlderOrMissing) {
  const std::string older = Put("older", "");
  const std::string newer = Put("newer", "");
  // Sets access and modification time to 1000 seconds after the epoch, since two files written
  // back to back could carry equal times.
  const timespec times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, older.c_str(), times, 0), 0);
  EXPECT_TRUE(IsOlderOrMissing(older.c_str(), newer.c_str()));
  EXPECT_FALSE(IsOlderOrMissing(newer.c_str(), older.c_str()));
  EXPECT_TRUE(IsOlderOrMissing(Path("missing").c_str(), newer.c_str()));
}

}  // namespace
