// Text read through every kind of stream, with the awkward bytes (a CR LF, a lone CR, a word, a number,
// a line end) placed on the edges of the blocks the streams read in: 8 KiB for archive entries, 64 KiB
// for loose files. Lines, words, positions and seeks must come out as if the file were read byte by
// byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/storage/InputFile.h"
#include "tests/core/storage/PackFixture.h"

namespace {

constexpr size_t kArchiveBlock = 8192;
constexpr size_t kDiskBlock = 65536;

struct CLine {
  std::string text;
  int32_t start;  // where the line begins
  int32_t end;    // where the next one begins
};

// The lines as ReadLine gives them: LF and CR LF end a line, a lone CR belongs to it.
std::vector<CLine> SplitLines(const std::string& bytes) {
  std::vector<CLine> lines;
  std::string text;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const bool crlf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
    if (bytes[i] != '\n' && !crlf) {
      text += bytes[i];
      continue;
    }
    if (crlf) ++i;
    lines.push_back({text, static_cast<int32_t>(start), static_cast<int32_t>(i + 1)});
    text.clear();
    start = i + 1;
  }
  if (start < bytes.size())
    lines.push_back({text, static_cast<int32_t>(start), static_cast<int32_t>(bytes.size())});
  return lines;
}

std::vector<std::string> SplitWords(const std::string& bytes) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : bytes) {
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Filler lines up to `at`, then `spot` placed so that its byte `offset` lands on `at`.
void Place(std::string& text, size_t at, const std::string& spot, size_t offset) {
  const size_t begin = at - offset;
  while (text.size() + 40 < begin) text += "filler " + std::to_string(text.size()) + " words\n";
  text.append(begin - text.size(), 'f');
  text += spot;
}

std::string MakeText() {
  std::string text;
  // One awkward spot on each archive block edge, and on the loose file's. The first edge of each
  // kind (the only one where a word reader's look past a CR falls on it for sure) has a lone CR.
  Place(text, 1 * kArchiveBlock, " a\rx lone cr\n", 3);  // a lone CR last in a block
  Place(text, 2 * kArchiveBlock, "crlf\r\nnext", 5);     // CR last in a block, LF first in the next
  Place(text, 3 * kArchiveBlock, " cut\r\n", 6);         // the line ends right at the edge
  Place(text, 4 * kArchiveBlock, " straddling_word\n", 6);
  Place(text, 5 * kArchiveBlock, "\nnumber 1234567 here\n", 11);
  Place(text, 6 * kArchiveBlock, "lf first\n", 8);          // LF first in a block
  Place(text, 7 * kArchiveBlock, "cr first\r\n", 8);        // CR first in a block
  Place(text, kDiskBlock, "disk edge\rx lone\n", 10);       // a lone CR last in the loose file's block
  Place(text, 2 * kDiskBlock, "crlf again\r\nnext\n", 11);  // and its CR LF on the next edge
  // A line longer than any block, then a last line without a line end.
  text += std::string(100'000, 'L') + "\r\n";
  text += "last words";
  return text;
}

// The same text as a loose file, a zip entry, a stored and a deflated ZAP file.
class TextAcrossBlocks : public test::PackFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    PackFixture::SetUp();
    text_ = MakeText();
    lines_ = SplitLines(text_);
    const std::string kind = GetParam();
    if (kind == "disk") {
      Put("disk/t.txt", text_);
      ASSERT_TRUE(fs_.MountDirectory("disk", Path("disk").c_str()));
      name_ = "t";
    } else if (kind == "zip") {
      ASSERT_TRUE(test::WriteZip(Path("t.zip"), {{"t.txt", text_}}));
      ASSERT_TRUE(fs_.MountArchive("zip", Path("t.zip").c_str()));
      name_ = "t";
    } else {
      ASSERT_TRUE(WritePack("t.zap", {{"raw.txt", text_, false}, {"packed.txt", text_, true}}));
      ASSERT_TRUE(fs_.MountArchive("zap", Path("t.zap").c_str()));
      name_ = kind == "zap-stored" ? "raw" : "packed";
    }
  }
  void Open() {
    const std::string kind = GetParam();
    ASSERT_TRUE(file_.Open(name_.c_str(), 0, "txt", kind.substr(0, 3) == "zap" ? "zap" : kind.c_str()));
    ASSERT_EQ(file_.GetSize(), text_.size());
    ASSERT_EQ(file_.IsCompressed(), kind == "zip" || kind == "zap-deflated");
  }
  // The line that holds the byte at `at`.
  const CLine& LineAt(size_t at) const {
    for (const CLine& line : lines_) {
      if (static_cast<size_t>(line.end) > at) return line;
    }
    return lines_.back();
  }

  std::string text_;
  std::vector<CLine> lines_;
  std::string name_;
  CInputFile file_;
};

TEST_P(TextAcrossBlocks, LinesComeWholeAndTellWhereTheNextBegins) {
  Open();
  std::vector<char> buffer(200'000);
  for (const CLine& line : lines_) {
    ASSERT_TRUE(file_.ReadLine(buffer.data(), static_cast<int32_t>(buffer.size())));
    ASSERT_EQ(std::string(buffer.data()), line.text) << "line at " << line.start;
    ASSERT_EQ(file_.Tell(), line.end) << "line at " << line.start;
  }
  EXPECT_FALSE(file_.ReadLine(buffer.data(), static_cast<int32_t>(buffer.size())));
  EXPECT_TRUE(file_.IsEof());
}

TEST_P(TextAcrossBlocks, SeeksAfterBufferedLineReadsLandOnTheLine) {
  Open();
  std::vector<char> buffer(200'000);
  // Forward and backward, inside the block just read and far from it, on both sides of each edge.
  const size_t targets[] = {
      2 * kArchiveBlock,     2 * kArchiveBlock - 100, kDiskBlock + 5,      5,
      kDiskBlock - 30,       7 * kArchiveBlock,       2 * kDiskBlock + 50, 3 * kArchiveBlock,
      3 * kArchiveBlock + 1, text_.size() - 3};
  for (const size_t target : targets) {
    const CLine& line = LineAt(target);
    ASSERT_TRUE(file_.Seek(line.start, 0)) << target;
    ASSERT_EQ(file_.Tell(), line.start);
    ASSERT_TRUE(file_.ReadLine(buffer.data(), static_cast<int32_t>(buffer.size())));
    ASSERT_EQ(std::string(buffer.data()), line.text) << "line at " << line.start;
    ASSERT_EQ(file_.Tell(), line.end);
    // The line just read, again: a short step back.
    ASSERT_TRUE(file_.Seek(-(line.end - line.start), 1));
    ASSERT_TRUE(file_.ReadLine(buffer.data(), static_cast<int32_t>(buffer.size())));
    ASSERT_EQ(std::string(buffer.data()), line.text) << "again at " << line.start;
  }
}

TEST_P(TextAcrossBlocks, ALineLongerThanEveryBufferArrivesInPieces) {
  Open();
  const CLine& longLine = LineAt(text_.size() - 20);
  ASSERT_EQ(longLine.text.size(), 100'000u);
  ASSERT_TRUE(file_.Seek(longLine.start, 0));
  char piece[4096];
  std::string joined;
  int pieces = 0;
  while (joined.size() < longLine.text.size()) {
    ASSERT_TRUE(file_.ReadLine(piece, sizeof piece));
    ASSERT_EQ(std::string(piece).size(),
              std::min<size_t>(sizeof piece - 1, longLine.text.size() - joined.size()));
    joined += piece;
    ++pieces;
  }
  EXPECT_EQ(pieces, 25);
  EXPECT_EQ(joined, longLine.text);
  // The last piece took the CR LF with it.
  EXPECT_EQ(file_.Tell(), longLine.end);
  ASSERT_TRUE(file_.ReadLine(piece, sizeof piece));
  EXPECT_STREQ(piece, "last words");
  EXPECT_FALSE(file_.ReadLine(piece, sizeof piece));
}

TEST_P(TextAcrossBlocks, WordsAndNumbersComeWholeAcrossTheEdges) {
  Open();
  std::string word;
  std::vector<std::string> words;
  while (file_.Scanf("%s", &word) == 1) words.push_back(word);
  EXPECT_EQ(words, SplitWords(text_));
  EXPECT_TRUE(file_.IsEof());

  // A number cut by an edge, read as one field; the consumed count folds the CR LF that follows.
  const CLine& numberLine = LineAt(5 * kArchiveBlock);
  ASSERT_EQ(numberLine.text, "number 1234567 here");
  ASSERT_TRUE(file_.Seek(numberLine.start, 0));
  char name[16];
  int32_t number = 0;
  ASSERT_EQ(file_.Scanf("%15s %d", name, &number), 2);
  EXPECT_EQ(number, 1234567);
  // Of the CR LF that ends a word (cut here by an edge) the CR is taken and the LF is left, as a
  // pushed-back LF would be.
  const CLine& crlfLine = LineAt(2 * kArchiveBlock - 1);
  ASSERT_TRUE(file_.Seek(crlfLine.start, 0));
  ASSERT_EQ(file_.Scanf("%s", &word), 1);
  EXPECT_EQ(word, crlfLine.text);
  EXPECT_EQ(file_.Tell(), crlfLine.end - 1);
  char next = 0;
  ASSERT_EQ(file_.Scanf("%c", &next), 1);
  EXPECT_EQ(next, '\n');
  // The CR LF reads as one character of white space.
  ASSERT_TRUE(file_.Seek(crlfLine.start, 0));
  int consumed = 0;
  ASSERT_EQ(file_.Scanf("%s%*[\n]%n", &word, &consumed), 1);
  EXPECT_EQ(word, crlfLine.text);
  EXPECT_EQ(consumed, static_cast<int>(crlfLine.end - crlfLine.start) - 1);
  EXPECT_EQ(file_.Tell(), crlfLine.end);
}

TEST_P(TextAcrossBlocks, SeeksAfterAReadLargerThanTheBufferLandOnTheFileBytes) {
  Open();
  // A few bytes through the buffer, then a read so large that most of it bypasses the buffer; seeks
  // back into what it read, and into what the buffer held before it, give the file's own bytes.
  std::string bytes(150'000, '\0');
  ASSERT_TRUE(file_.Read(bytes.data(), 10));
  ASSERT_TRUE(file_.Read(bytes.data() + 10, static_cast<int32_t>(bytes.size()) - 10));
  ASSERT_EQ(bytes, text_.substr(0, bytes.size()));
  for (const int32_t target : {149'990, 140'000, 100'000, 30'000, 5}) {
    ASSERT_TRUE(file_.Seek(target, 0)) << target;
    ASSERT_EQ(file_.Tell(), target);
    char piece[50];
    ASSERT_TRUE(file_.Read(piece, sizeof piece)) << target;
    EXPECT_EQ(std::string(piece, sizeof piece), text_.substr(static_cast<size_t>(target), sizeof piece))
        << target;
  }
}

TEST_P(TextAcrossBlocks, PushedBackBytesComeBeforeTheNextBlock) {
  Open();
  std::vector<char> buffer(200'000);
  // Read over the first edge, push two bytes back, and read the line on.
  ASSERT_TRUE(file_.Seek(static_cast<int32_t>(kArchiveBlock) - 2, 0));
  char c;
  ASSERT_TRUE(file_.GetStream().ReadChar(c));
  ASSERT_TRUE(file_.GetStream().ReadChar(c));
  ASSERT_TRUE(file_.GetStream().ReadChar(c));
  EXPECT_EQ(c, text_[kArchiveBlock]);
  file_.GetStream().UngetChar('Q');
  file_.GetStream().UngetChar('P');
  ASSERT_TRUE(file_.ReadLine(buffer.data(), static_cast<int32_t>(buffer.size())));
  const CLine& line = LineAt(kArchiveBlock + 1);
  EXPECT_EQ(std::string(buffer.data()), "PQ" + text_.substr(kArchiveBlock + 1, line.end - kArchiveBlock - 2));
  EXPECT_EQ(file_.Tell(), line.end);

  // A CR pushed back before a LF that stands first in a block folds with it into one line end.
  const size_t lf = 6 * kArchiveBlock;
  ASSERT_EQ(text_.substr(lf - 8, 9), "lf first\n");
  ASSERT_TRUE(file_.Seek(static_cast<int32_t>(lf), 0));
  file_.GetStream().UngetChar('\r');
  ASSERT_TRUE(file_.ReadLine(buffer.data(), static_cast<int32_t>(buffer.size())));
  EXPECT_STREQ(buffer.data(), "");
  EXPECT_EQ(file_.Tell(), static_cast<int32_t>(lf) + 1);
  // And a pushed-back CR before a word is white space to the word reader.
  ASSERT_TRUE(file_.Seek(static_cast<int32_t>(lf), 0));
  file_.GetStream().UngetChar('\r');
  std::string word;
  ASSERT_EQ(file_.Scanf("%s", &word), 1);
  EXPECT_EQ(word, SplitWords(text_.substr(lf))[0]);
}

INSTANTIATE_TEST_SUITE_P(EveryStream, TextAcrossBlocks,
                         ::testing::Values("disk", "zip", "zap-stored", "zap-deflated"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
