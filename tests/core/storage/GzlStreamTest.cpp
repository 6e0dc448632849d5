/*
 * Checks the gzl stream functions byte by byte: a gzip stream with an 8-byte prefix that holds the
 * uncompressed and the compressed length, both little-endian. Tests write a stream with the
 * functions, often patch single bytes of the file, and read it back to see the data, the return
 * codes and the file position. The compressed length bounds what a reader may take, which lets a
 * stream sit inside a larger file. Misuse gives -2; bad data gives -1 from a read and -3 from the
 * close.
 */
#include "core/storage/GzlStream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>

#include "tests/support/TempDir.h"

namespace {

using test::ReadFile;
using test::WriteFile;

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

class GzlStreamFile : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  // Writes the text as one stream and closes it; the close result.
  int Write(const std::string& path, const std::string& text, const char* mode = "wb") {
    GzlStream* stream = gzlopen(path.c_str(), mode);
    // A value apart from the codes that the tests expect of gzlclose, so a failed open shows up as
    // such.
    if (!stream) return -100;
    EXPECT_EQ(gzlwrite(stream, text.data(), static_cast<uint32_t>(text.size())),
              static_cast<int>(text.size()));
    return gzlclose(stream);
  }
  // Everything the stream delivers, in reads of the given size.
  static std::string ReadAll(GzlStream* stream, uint32_t block = 4096) {
    std::string out;
    std::string buffer(block, '\0');
    int got;
    // The loop ends on 0 and on a negative result alike, so tests that care about errors also
    // check gzlread directly or the close result.
    while ((got = gzlread(stream, buffer.data(), block)) > 0)
      out.append(buffer.data(), static_cast<size_t>(got));
    return out;
  }

  test::CTempDir dir_;
};

TEST_F(GzlStreamFile, SmallTextHasItsPrefixHeaderAndTrailer) {
  const std::string path = Path("abc.gz");
  ASSERT_EQ(Write(path, "abc"), 0);
  // 10 header bytes, 5 of deflate data and 8 of trailer make the 23 in the prefix; the prefix does
  // not count itself.
  const std::string file = ReadFile(path);
  // Prefix (3, size - 8), the header as written, deflate data, CRC-32 of "abc", length 3.
  EXPECT_EQ(file, Bytes({3, 0,    0,    0,    23,   0,    0,    0,    0x1F, 0x8B, 8,    0, 0, 0, 0, 0,
                         0, 0x0B, 0x4B, 0x4C, 0x4A, 0x06, 0x00, 0xC2, 0x41, 0x24, 0x35, 3, 0, 0, 0}));

  GzlStream* stream = gzlopen(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(gzluncompressedlength(stream), 3u);
  EXPECT_EQ(ReadAll(stream), "abc");
  EXPECT_EQ(gzlread(stream, nullptr, 0), 0);
  EXPECT_EQ(gzlclose(stream), 0);
}

TEST_F(GzlStreamFile, EmptyStreamIsTwentyBytesAfterItsPrefix) {
  const std::string path = Path("empty.gz");
  ASSERT_EQ(Write(path, ""), 0);
  // 10 header bytes, the 2 bytes of an empty deflate block and 8 zero trailer bytes make 20.
  EXPECT_EQ(ReadFile(path), Bytes({0, 0, 0, 0,    20, 0, 0, 0, 0x1F, 0x8B, 8, 0, 0, 0,
                                   0, 0, 0, 0x0B, 3,  0, 0, 0, 0,    0,    0, 0, 0, 0}));
  GzlStream* stream = gzlopen(path.c_str(), "rb");
  char c;
  EXPECT_EQ(gzlread(stream, &c, 1), 0);
  EXPECT_EQ(gzlclose(stream), 0);
}

TEST_F(GzlStreamFile, OptionalHeaderFieldsAreSkipped) {
  const std::string path = Path("fields.gz");
  ASSERT_EQ(Write(path, "abc"), 0);
  std::string file = ReadFile(path);
  // Extra field (length 3), file name, comment and header CRC after the 10 header bytes.
  const std::string fields = Bytes({3, 0, 'x', 'y', 'z'}) + std::string("name\0comment\0", 13) + "\x12\x34";
  // The flags are byte 3 of the gzip header, behind the 8-byte prefix. 0x1E sets header CRC (2),
  // extra field (4), name (8) and comment (16).
  file[8 + 3] = 0x1E;
  file.insert(18, fields);
  // The prefix must grow with the file or the reader would stop early. 31 + 20 bytes give 51, less
  // 8 is 43, which fits the lowest byte, so the other three stay zero.
  file[4] = static_cast<char>(file.size() - 8);
  WriteFile(path, file);
  GzlStream* stream = gzlopen(path.c_str(), "rb");
  EXPECT_EQ(ReadAll(stream), "abc");
  EXPECT_EQ(gzlclose(stream), 0);

  file[8 + 3] = 0x20;  // a reserved flag: data error
  WriteFile(path, file);
  stream = gzlopen(path.c_str(), "rb");
  char c;
  EXPECT_EQ(gzlread(stream, &c, 1), -1);
  EXPECT_EQ(gzlclose(stream), -3);
}

TEST_F(GzlStreamFile, StreamInsideAFileReadsExactlyItsOwnBytes) {
  std::mt19937 random(7);
  std::string payload(100000, '\0');
  // A fixed seed and six letters give data that is the same on each run and compresses without
  // being trivial.
  for (char& c : payload) c = static_cast<char>('a' + random() % 6);
  const std::string path = Path("inside.bin");
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(write(fd, "HEAD", 4), 4);
    // The duplicate shares its file position with fd, and fd stays usable after the stream is
    // closed. The stream starts at offset 4, so its prefix has to go there and not to the start of
    // the file.
    GzlStream* stream = gzldopen(dup(fd), "wb9");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(gzlwrite(stream, payload.data(), static_cast<uint32_t>(payload.size())), 100000);
    ASSERT_EQ(gzlclose(stream), 0);
    ASSERT_EQ(write(fd, "TAIL", 4), 4);  // the shared position is behind the stream
    close(fd);
  }
  const int fd = open(path.c_str(), O_RDONLY);
  ASSERT_EQ(lseek(fd, 4, SEEK_SET), 4);
  GzlStream* stream = gzldopen(dup(fd), "rb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(gzluncompressedlength(stream), 100000u);
  EXPECT_EQ(ReadAll(stream, 20000), payload);
  EXPECT_EQ(gzlclose(stream), 0);
  // Nothing after the stream was taken: the tail follows at once.
  char tail[5] = {};
  EXPECT_EQ(read(fd, tail, 4), 4);
  EXPECT_STREQ(tail, "TAIL");
  close(fd);
}

TEST_F(GzlStreamFile, AShortPrefixEndsTheStreamEarly) {
  const std::string path = Path("short.gz");
  std::string payload;
  for (int i = 0; i < 20000; ++i) payload += std::to_string(i * 7919 % 10007);
  ASSERT_EQ(Write(path, payload), 0);
  std::string file = ReadFile(path);
  // Half the compressed length, stored low byte first. The payload has at most 100000 digits, so
  // three bytes are enough and the fourth is zero.
  const uint32_t cut = static_cast<uint32_t>(file.size() - 8) / 2;
  file[4] = static_cast<char>(cut);
  file[5] = static_cast<char>(cut >> 8);
  file[6] = static_cast<char>(cut >> 16);
  file[7] = 0;
  WriteFile(path, file);

  GzlStream* stream = gzlopen(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  std::string buffer(payload.size(), '\0');
  const int got = gzlread(stream, buffer.data(), static_cast<uint32_t>(buffer.size()));
  EXPECT_GT(got, 0);
  EXPECT_LT(got, static_cast<int>(payload.size()));
  EXPECT_EQ(buffer.substr(0, static_cast<size_t>(got)), payload.substr(0, static_cast<size_t>(got)));
  // Running out of the stated length counts as the end of the data, so this is 0 and not -1.
  EXPECT_EQ(gzlread(stream, buffer.data(), 100), 0);
  gzlclose(stream);
}

TEST_F(GzlStreamFile, ACorruptCrcGivesTheBytesThenAnError) {
  const std::string path = Path("crc.gz");
  ASSERT_EQ(Write(path, "hello, world"), 0);
  std::string file = ReadFile(path);
  // The trailer is the CRC and then the length, 4 bytes each, so the CRC begins 8 bytes from the
  // end.
  file[file.size() - 8] ^= 0x55;  // the first CRC byte
  WriteFile(path, file);
  GzlStream* stream = gzlopen(path.c_str(), "rb");
  char buffer[64];
  // The 12 bytes are delivered before the mismatch is reported; the error comes with the next read
  // and is repeated by the close.
  EXPECT_EQ(gzlread(stream, buffer, sizeof buffer), 12);
  EXPECT_EQ(gzlread(stream, buffer, sizeof buffer), -1);
  EXPECT_EQ(gzlclose(stream), -3);
}

TEST_F(GzlStreamFile, DataThatIsNotGzipPassesThroughWithinItsLength) {
  const std::string path = Path("plain.bin");
  // Without the gzip mark the bytes are copied as they are, but the length of 5 still applies, so
  // "MORE" is not delivered.
  WriteFile(path, Bytes({5, 0, 0, 0, 5, 0, 0, 0}) + "plainMORE");
  GzlStream* stream = gzlopen(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadAll(stream, 2), "plain");
  gzlclose(stream);

  // The length of 1 hides the second mark byte from the reader, so 0x1F alone is passed through as
  // plain data.
  WriteFile(path, Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0x1F, 0x8B}));  // one byte of a header
  stream = gzlopen(path.c_str(), "rb");
  EXPECT_EQ(ReadAll(stream), "\x1F");
  gzlclose(stream);
}

TEST_F(GzlStreamFile, ModesAndArgumentsAreChecked) {
  EXPECT_EQ(gzlopen(Path("x").c_str(), "b"), nullptr);
  EXPECT_EQ(gzlopen(nullptr, "wb"), nullptr);
  EXPECT_EQ(gzldopen(-1, "rb"), nullptr);
  EXPECT_EQ(gzlopen(Path("missing").c_str(), "rb"), nullptr);
  GzlStream* stream = gzlopen(Path("w.gz").c_str(), "wb1h");
  char c = 'x';
  EXPECT_EQ(gzlread(stream, &c, 1), -2);
  EXPECT_EQ(gzluncompressedlength(stream), 0u);
  // The refused read above must leave the stream fit for writing; the refused write below is the
  // same check on a reader.
  EXPECT_EQ(gzlwrite(stream, &c, 1), 1);
  EXPECT_EQ(gzlclose(stream), 0);
  stream = gzlopen(Path("w.gz").c_str(), "rb");
  EXPECT_EQ(gzlwrite(stream, &c, 1), -2);
  EXPECT_EQ(ReadAll(stream), "x");
  EXPECT_EQ(gzlclose(stream), 0);
  EXPECT_EQ(gzlread(nullptr, &c, 1), -2);
  EXPECT_EQ(gzlclose(nullptr), -2);
}

TEST_F(GzlStreamFile, AppendingPutsASecondStreamBehindTheFirst) {
  const std::string path = Path("two.gz");
  ASSERT_EQ(Write(path, "first"), 0);
  const size_t firstSize = ReadFile(path).size();
  // The second stream has its own prefix, and filling it in must not touch the one at the start of
  // the file.
  ASSERT_EQ(Write(path, "second", "ab"), 0);
  const int fd = open(path.c_str(), O_RDONLY);
  GzlStream* stream = gzldopen(dup(fd), "rb");
  EXPECT_EQ(ReadAll(stream), "first");
  gzlclose(stream);
  // The reader may not run past its own stream, or the next gzldopen would start in the middle of
  // the second one.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(firstSize));
  stream = gzldopen(dup(fd), "rb");
  EXPECT_EQ(ReadAll(stream), "second");
  gzlclose(stream);
  close(fd);
}

}  // namespace
