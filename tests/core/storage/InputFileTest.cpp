#include "core/storage/InputFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>

#include "core/storage/OutputFile.h"
#include "tests/core/storage/StorageFixture.h"
#include "tests/support/FileSizeLimit.h"

namespace {

using test::WriteZip;

// Each test runs on a loose file ("disk") and on a deflated zip entry ("zip") of the same bytes.
class InputFile : public test::StorageFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    Put("disk/.keep", "");
    ASSERT_TRUE(fs_.MountDirectory("disk", Path("disk").c_str()));
  }
  // Opens a file holding the bytes (text mode).
  CInputFile& Open(const std::string& bytes) {
    const std::string name = "t" + std::to_string(counter_++);
    Put("disk/" + name + ".txt", bytes);
    const std::string zip = Path(name + ".zip");
    EXPECT_TRUE(WriteZip(zip, {{name + ".txt", bytes}}));
    EXPECT_TRUE(fs_.MountArchive("zip", zip.c_str()));
    file_.Open(name.c_str(), 0, "txt", GetParam());
    EXPECT_TRUE(file_.IsOpen() || bytes.empty());
    return file_;
  }
  // What the handle has not read yet.
  std::string Rest() { return test::ReadAll(file_.GetStream()); }

  CInputFile file_;
  int counter_ = 0;
};

TEST_P(InputFile, ReadLineTakesLfAndCrLfAndKeepsALoneCr) {
  CInputFile& file = Open("one\r\ntwo\nthree\rstill three\n\nlast");
  char line[64];
  const char* expected[] = {"one", "two", "three\rstill three", "", "last"};
  for (const char* want : expected) {
    ASSERT_TRUE(file.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, want);
  }
  EXPECT_FALSE(file.ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "");
  EXPECT_TRUE(file.IsEof());
}

TEST_P(InputFile, ReadLineDeliversALongLineInPieces) {
  CInputFile& file = Open("abcdefg\r\nh");
  char line[4];
  const char* pieces[] = {"abc", "def", "g", "h"};
  for (const char* piece : pieces) {
    ASSERT_TRUE(file.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, piece);
  }
  EXPECT_FALSE(file.ReadLine(line, sizeof line));
}

TEST_P(InputFile, ReadWideLineEndsAtCrAndDropsLf) {
  // "Ab" CR LF "\u0142x" CR LF "cut" (no CR at the end), as little-endian UTF-16.
  static const char kBytes[] = "A\0b\0\r\0\n\0\x42\x01x\0\r\0\n\0c\0u\0t\0";
  const std::string bytes(kBytes,
                          sizeof kBytes - 1);  // the literal's own terminator is not a byte of the file
  ASSERT_EQ(bytes.size(), 22u);
  CInputFile& file = Open(bytes);
  char16_t line[16];
  ASSERT_TRUE(file.ReadWideLine(line, sizeof line));
  EXPECT_EQ(std::u16string(line), u"Ab");
  ASSERT_TRUE(file.ReadWideLine(line, sizeof line));
  EXPECT_EQ(std::u16string(line), u"\u0142x");
  // The end before a CR: false, the cut line left in the buffer.
  EXPECT_FALSE(file.ReadWideLine(line, sizeof line));
  EXPECT_EQ(std::u16string(line), u"cut");
  EXPECT_FALSE(file.ReadWideLine(line, sizeof line));

  // A small buffer keeps bytes / 2 - 1 units and drops the rest of the line.
  CInputFile& again = Open(bytes);
  char16_t small[2];
  ASSERT_TRUE(again.ReadWideLine(small, sizeof small));
  EXPECT_EQ(std::u16string(small), u"A");
  ASSERT_TRUE(again.ReadWideLine(small, sizeof small));
  EXPECT_EQ(std::u16string(small), u"\u0142");
}

TEST_P(InputFile, SeekStaysInsideTheFile) {
  CInputFile& file = Open("0123456789");
  EXPECT_EQ(file.GetSize(), 10u);
  EXPECT_NE(file.GetFileTime(), 0u);
  ASSERT_TRUE(file.Seek(0, 2));
  EXPECT_EQ(file.Tell(), 10);
  EXPECT_FALSE(file.Seek(1, 2));
  EXPECT_FALSE(file.Seek(-1, 0));
  EXPECT_FALSE(file.Seek(0, 3));
  EXPECT_EQ(file.Tell(), 10);
  ASSERT_TRUE(file.Seek(-4, 2));
  ASSERT_TRUE(file.Seek(-2, 1));
  EXPECT_EQ(Rest(), "456789");
  ASSERT_TRUE(file.Seek(3, 0));
  EXPECT_EQ(Rest(), "3456789");
}

TEST_P(InputFile, ScanfIntegerTable) {
  struct Case {
    const char* input;
    const char* format;
    int result;
    int32_t a, b;
    const char* rest;
  };
  const Case cases[] = {
      {"12\r\n-7", "%d %d", 2, 12, -7, ""},
      {"12 x", "%d %d", 1, 12, 0, "x"},
      {"+ 5", "%d %d", 0, 0, 0, " 5"},
      {"word 5", "%*s %d", 1, 5, 0, ""},
      {"0x1F", "%x", 1, 31, 0, ""},
      {"1f g", "%X", 1, 31, 0, " g"},
      {"010", "%i", 1, 8, 0, ""},
      {"0x10", "%i", 1, 16, 0, ""},
      {"-0x10", "%i", 1, -16, 0, ""},
      {"19", "%i", 1, 19, 0, ""},
      {"778", "%o", 1, 63, 0, "8"},
      {"12345", "%3d%d", 2, 123, 45, ""},
      {"-", "%d", 0, 0, 0, ""},
      {"99999999999 -99999999999", "%d %d", 2, INT32_MAX, INT32_MIN, ""},
      {"-1", "%u", 1, -1, 0, ""},
      {"abd5", "abc%d", 0, 0, 0, "5"},
      {"a=1,b=2", "a=%d,b=%d", 2, 1, 2, ""},
      {"  7  8", " %d%d", 2, 7, 8, ""},
      {"5%", "%d%%", 1, 5, 0, ""},
      {"5x", "%d%%", 1, 5, 0, ""},
      {"12 34", "%d%n", 1, 12, 2, " 34"},
      {"  12 34", "%*d %d%n", 1, 34, 7, ""},
      {"7", "%0d", 0, 0, 0, "7"},
      {"7 8", "%*ld %d", 0, 0, 0, "7 8"},
      {"7", "%q", 0, 0, 0, "7"},
  };
  for (const Case& c : cases) {
    CInputFile& file = Open(c.input);
    int32_t a = 0, b = 0;
    EXPECT_EQ(file.Scanf(c.format, &a, &b), c.result) << c.format << " on " << c.input;
    EXPECT_EQ(a, c.a) << c.format << " on " << c.input;
    EXPECT_EQ(b, c.b) << c.format << " on " << c.input;
    EXPECT_EQ(Rest(), c.rest) << c.format << " on " << c.input;
  }
}

TEST_P(InputFile, ScanfStoresByTheDestinationsType) {
  CInputFile& file = Open("1.5 2.25e1 -3 70000 4000000000 9");
  float f = 0;
  double d = 0;
  int16_t h = 0;
  int16_t truncated = 0;
  uint32_t u = 0;
  int64_t wide = 0;
  EXPECT_EQ(file.Scanf("%f %lf %hd %hd %u %ld", &f, &d, &h, &truncated, &u, &wide), 6);
  EXPECT_FLOAT_EQ(f, 1.5f);
  EXPECT_DOUBLE_EQ(d, 22.5);
  EXPECT_EQ(h, -3);
  EXPECT_EQ(truncated, static_cast<int16_t>(70000));
  EXPECT_EQ(u, 4000000000u);
  EXPECT_EQ(wide, 9);

  CInputFile& floats = Open("-.5e-2x 1e 3.1.4");
  float a = 0, b = 0, c = 0;
  EXPECT_EQ(floats.Scanf("%f%*c %f %f", &a, &b, &c), 3);
  EXPECT_FLOAT_EQ(a, -0.005f);
  EXPECT_FLOAT_EQ(b, 1.0f);
  EXPECT_FLOAT_EQ(c, 3.1f);
  EXPECT_EQ(Rest(), ".4");
}

TEST_P(InputFile, ScanfTextConversions) {
  CInputFile& blanks = Open("  \r\n");
  char word[16] = "unchanged";
  EXPECT_EQ(blanks.Scanf("%s", word), 0);
  EXPECT_STREQ(word, "unchanged");

  CInputFile& words = Open("first\r\nsecond third");
  std::string second;
  EXPECT_EQ(words.Scanf("%s %s", word, &second), 2);
  EXPECT_STREQ(word, "first");
  EXPECT_EQ(second, "second");
  EXPECT_EQ(Rest(), " third");

  const std::string longWord(100, 'w');
  CInputFile& wide = Open(longWord + " 5");
  char big[128];
  int n = 0;
  EXPECT_EQ(wide.Scanf("%80s", big), 1);
  EXPECT_EQ(std::string(big), std::string(80, 'w'));
  EXPECT_EQ(wide.Scanf("%s %d", big, &n), 2);
  EXPECT_EQ(std::string(big), std::string(20, 'w'));
  EXPECT_EQ(n, 5);

  CInputFile& sets = Open("abcd-]x\nrest of line\nnext");
  char run[16], dash[16], line[32];
  EXPECT_EQ(sets.Scanf("%[a-c]%[]-d]%*[^\n]\n%[^\n]", run, dash, line), 3);
  EXPECT_STREQ(run, "abc");
  EXPECT_STREQ(dash, "d-]");
  EXPECT_STREQ(line, "rest of line");
  char empty[4] = "zz";
  EXPECT_EQ(sets.Scanf("%[0-9]", empty), 1);  // counts even when nothing matched
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(sets.Scanf("%[a-z", empty), 0);  // no closing bracket

  CInputFile& chars = Open("xyz\r\nw");
  char three[3];
  char one = 0;
  EXPECT_EQ(chars.Scanf("%3c%*c%c", three, &one), 2);
  EXPECT_EQ(std::string(three, 3), "xyz");
  EXPECT_EQ(one, '\n');  // raw bytes: the CR was skipped by %*c
}

TEST_P(InputFile, ScanfBoundsEveryFixedBuffer) {
  CInputFile& file = Open("abcdefghijkl 5 mnopqrstu 6");
  char small[8];
  int n = 0;
  EXPECT_EQ(file.Scanf("%s %d", small, &n), 2);
  EXPECT_STREQ(small, "abcdefg");  // the rest of the word was read and dropped
  EXPECT_EQ(n, 5);
  char* pointer = small;
  EXPECT_EQ(file.Scanf("%s", pointer), 0);  // a buffer of unknown size needs a width
  EXPECT_EQ(file.Scanf("%4s", pointer), 1);
  EXPECT_STREQ(small, "mnop");
  EXPECT_EQ(file.Scanf("%s %d", CScanBuffer{small, 3}, &n), 2);
  EXPECT_STREQ(small, "qr");
  EXPECT_EQ(n, 6);
  // A destination of the wrong kind, or none, ends the call.
  CInputFile& more = Open("7 8");
  float f = 0;
  EXPECT_EQ(more.Scanf("%d", &f), 0);
  EXPECT_EQ(more.Scanf("%d %d", &n), 1);
  EXPECT_TRUE(Logged("CInputFile::Scanf: argument 1 does not fit the conversion %d"));
  EXPECT_TRUE(Logged("CInputFile::Scanf: no argument for the conversion %d"));
}

TEST_P(InputFile, ScanfKeepsTheByteAfterALoneCr) {
  // The number ends at a lone CR: the byte after it and the CR itself are both pushed back.
  CInputFile& file = Open("12\rx");
  int n = 0;
  char word[8];
  EXPECT_EQ(file.Scanf("%d%s", &n, word), 2);
  EXPECT_EQ(n, 12);
  EXPECT_STREQ(word, "x");
  // A word may begin with the byte 0xFF.
  CInputFile& high = Open(" \xFFz");
  EXPECT_EQ(high.Scanf("%s", word), 1);
  EXPECT_STREQ(word, "\xFFz");
}

INSTANTIATE_TEST_SUITE_P(DiskAndZip, InputFile, ::testing::Values("disk", "zip"));

TEST(ClosedInputFile, ReadsNothing) {
  CInputFile file;
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.GetSize(), 0u);
  EXPECT_TRUE(file.IsEof());
  char buffer[4];
  EXPECT_FALSE(file.Read(buffer, 1));
  EXPECT_FALSE(file.Seek(0, 0));
  EXPECT_FALSE(file.ReadLine(buffer, sizeof buffer));
  EXPECT_EQ(file.Scanf("%s", buffer), 0);
  EXPECT_EQ(file.GetData(), nullptr);
  file.Close();
  EXPECT_FALSE(file.Open("missing", 0, nullptr, "nowhere"));
  EXPECT_FALSE(file.IsOpen());
}

using OutputFile = test::StorageFixture;

TEST_F(OutputFile, WritesLinesBlocksAndFormats) {
  Put("out/.keep", "");
  ASSERT_TRUE(fs_.MountDirectory("out", Path("out").c_str()));
  {
    COutputFile file("f", 1, "bin", "out");
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.Write("ab", 2));
    EXPECT_TRUE(file.Write("", 0));
    EXPECT_TRUE(file.PutLine("one\ntwo"));
    EXPECT_TRUE(file.PutLine(""));
    EXPECT_EQ(file.Tell(), 7);
    EXPECT_TRUE(file.Seek(0, SEEK_SET));
    EXPECT_TRUE(file.Write("A", 1));
  }
  EXPECT_EQ(test::ReadFile(dir_ / "out/f.bin"), "Abone\n\n");
  COutputFile closed;
  EXPECT_FALSE(closed.Write("a", 1));
  EXPECT_FALSE(closed.PutLine("a"));
  EXPECT_EQ(closed.Printf("%d", 1), 0);
  EXPECT_EQ(closed.Tell(), -1);
  EXPECT_FALSE(closed.Seek(0, SEEK_SET));
}

// A write that fails part-way (here the file size limit, as a full disk would) leaves the old file
// whole, is reported by Close, and leaves no temporary file behind.
TEST_F(OutputFile, AFailedWriteLeavesTheOldFileWhole) {
  Put("out/kept.txt", "the old content");
  ASSERT_TRUE(fs_.MountDirectory("out", Path("out").c_str()));
  {
    test::CFileSizeLimit limit(64);
    COutputFile file("kept", 0, "txt", "out");
    ASSERT_TRUE(file.IsOpen());
    for (int i = 0; i < 100; ++i) file.Printf("line %d of the new content\n", i);
    EXPECT_FALSE(file.Close());
  }
  EXPECT_EQ(test::ReadFile(dir_ / "out/kept.txt"), "the old content");
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(dir_ / "out"), std::filesystem::directory_iterator()),
      1);
  EXPECT_TRUE(Logged("Nie mozna zapisac pliku " + (dir_ / "out/kept.txt").string() + " (File too large)"));
  // Until it is closed, the new file is not in place; a handle dropped without closing keeps the old one.
  {
    COutputFile file("kept", 0, "txt", "out");
    file.Printf("never closed");
    EXPECT_EQ(test::ReadFile(dir_ / "out/kept.txt"), "the old content");
    file.Abandon();
  }
  EXPECT_EQ(test::ReadFile(dir_ / "out/kept.txt"), "the old content");
}

}  // namespace
