#include "core/storage/FileStream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/FileSystem.h"
#include "tests/core/storage/StorageFixture.h"

namespace {

using test::ReadAll;
using test::WriteZip;

// Bytes that differ from position to position, so that a misplaced read shows.
std::string Pattern(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// The same file as a loose file ("disk") and as a deflated zip entry ("zip").
class Streams : public test::StorageFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    large_ = Pattern(100'000, 7);
    Put("disk/f.bin",
        "ab\xFF"
        "cd");
    Put("disk/large.bin", large_);
    ASSERT_TRUE(WriteZip(Path("z.zip"), {{"f.bin",
                                          "ab\xFF"
                                          "cd"},
                                         {"large.bin", large_}}));
    ASSERT_TRUE(fs_.MountDirectory("disk", Path("disk").c_str()));
    ASSERT_TRUE(fs_.MountArchive("zip", Path("z.zip").c_str()));
  }
  CStreamPtr Open(const char* name) {
    return fs_.OpenStream(CFileSystem::MakePath(name, nullptr, GetParam()).c_str(), true);
  }
  std::string large_;
};

TEST_P(Streams, ReadsPushBackAndEnd) {
  CStreamPtr stream = Open("f.bin");
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GetSize(), 5u);
  EXPECT_EQ(stream->IsCompressed(), std::string(GetParam()) == "zip");
  char none;
  EXPECT_TRUE(stream->Read(&none, 0));  // nothing asked, nothing missing
  char c;
  ASSERT_TRUE(stream->ReadChar(c));
  ASSERT_TRUE(stream->ReadChar(c));
  ASSERT_TRUE(stream->ReadChar(c));
  EXPECT_EQ(c, '\xFF');
  // The byte 0xFF is pushed back like any other.
  stream->UngetChar(c);
  // A zip entry's position does not count the pending byte; the C library's does.
  EXPECT_EQ(stream->Tell(), std::string(GetParam()) == "zip" ? 3 : 2);
  // Two bytes deep: the text reader may push back the byte after a lone CR and then the CR.
  stream->UngetChar('b');
  EXPECT_EQ(ReadAll(*stream),
            "b\xFF"
            "cd");
  EXPECT_TRUE(stream->IsEof());
  EXPECT_FALSE(stream->ReadChar(c));
  EXPECT_FALSE(stream->Read(&c, 1));
}

TEST_P(Streams, PendingByteAtTheEndIsNotTheEnd) {
  CStreamPtr stream = Open("f.bin");
  ASSERT_TRUE(stream->Seek(4));
  char c;
  ASSERT_TRUE(stream->ReadChar(c));
  EXPECT_EQ(c, 'd');
  stream->UngetChar(c);
  EXPECT_FALSE(stream->IsEof());
  EXPECT_EQ(stream->Tell(), 5 - (std::string(GetParam()) == "disk"));
  // Seeking to the current position drops a pending byte on a zip entry.
  if (std::string(GetParam()) == "zip") {
    ASSERT_TRUE(stream->Seek(5));
    EXPECT_FALSE(stream->ReadChar(c));
  }
}

TEST_P(Streams, SeeksForwardBackwardAndPastTheEnd) {
  CStreamPtr stream = Open("large.bin");
  ASSERT_TRUE(stream);
  std::string piece(1000, '\0');
  const uint32_t positions[] = {0, 50'000, 10, 99'000, 8'191, 8'192, 60'000, 59'999, 0};
  for (const uint32_t at : positions) {
    ASSERT_TRUE(stream->Seek(at)) << at;
    ASSERT_EQ(stream->Tell(), static_cast<int32_t>(at));
    ASSERT_TRUE(stream->Read(piece.data(), 1000)) << at;
    ASSERT_EQ(piece, large_.substr(at, 1000)) << at;
  }
  ASSERT_TRUE(stream->Seek(100'000));
  EXPECT_FALSE(stream->Read(piece.data(), 1));
  if (std::string(GetParam()) == "zip") {
    EXPECT_FALSE(stream->Seek(100'001));
  }
  // Reads that straddle the read-ahead buffer.
  ASSERT_TRUE(stream->Seek(0));
  std::string whole;
  char c;
  for (int i = 0; i < 20'000; ++i) {
    ASSERT_TRUE(stream->ReadChar(c));
    whole += c;
  }
  std::string rest(80'000, '\0');
  ASSERT_TRUE(stream->Read(rest.data(), 80'000));
  EXPECT_EQ(whole + rest, large_);
  EXPECT_TRUE(stream->IsEof() || std::string(GetParam()) == "disk");
}

TEST_P(Streams, TwoStreamsOfOneFileReadAlternately) {
  CStreamPtr a = Open("large.bin");
  CStreamPtr b = Open("large.bin");
  ASSERT_TRUE(a && b);
  std::string fromA, fromB;
  std::string piece(777, '\0');
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(a->Read(piece.data(), 777));
    fromA += piece;
    ASSERT_TRUE(b->Read(piece.data(), 777));
    fromB += piece;
    if (i == 30) {
      // Seeking one back leaves the other where it was.
      ASSERT_TRUE(b->Seek(0));
      fromB.clear();
    }
  }
  EXPECT_EQ(fromA, large_.substr(0, fromA.size()));
  EXPECT_EQ(fromB, large_.substr(0, fromB.size()));
}

INSTANTIATE_TEST_SUITE_P(DiskAndZip, Streams, ::testing::Values("disk", "zip"));

TEST(NullStream, HoldsNothing) {
  CFileStream& stream = *GetNullFileStream();
  char c = 'x';
  EXPECT_TRUE(stream.IsEof());
  EXPECT_FALSE(stream.ReadChar(c));
  EXPECT_FALSE(stream.Read(&c, 1));
  EXPECT_FALSE(stream.Seek(0));
  EXPECT_EQ(stream.Tell(), -1);
  EXPECT_EQ(stream.GetSize(), 0u);
  EXPECT_EQ(stream.GetData(), nullptr);
  stream.UngetChar('a');
  EXPECT_FALSE(stream.ReadChar(c));
  // Its owner pointer never deletes it.
  { CStreamPtr held(GetNullFileStream()); }
  EXPECT_TRUE(GetNullFileStream()->IsEof());
}

using ZipThreads = test::StorageFixture;

TEST_F(ZipThreads, TwoThreadsReadDifferentEntriesOfOneZip) {
  std::vector<test::CZipItem> items;
  std::vector<std::string> contents;
  for (int i = 0; i < 8; ++i) {
    contents.push_back(Pattern(300'000 + i * 1'000, static_cast<uint32_t>(i)));
    items.push_back({"e" + std::to_string(i) + ".bin", contents.back()});
  }
  ASSERT_TRUE(WriteZip(Path("t.zip"), items));
  ASSERT_TRUE(fs_.MountArchive("t", Path("t.zip").c_str()));

  // Each thread reads its entries in small pieces, many times, while the other does the same.
  auto reader = [&](int first, bool& ok) {
    ok = true;
    for (int round = 0; round < 4; ++round) {
      for (int i = first; i < 8; i += 2) {
        const std::string path = CFileSystem::MakePath(("e" + std::to_string(i)).c_str(), "bin", "t");
        CStreamPtr stream = gFileSystem->OpenStream(path.c_str(), true);
        if (!stream) {
          ok = false;
          return;
        }
        std::string got(contents[i].size(), '\0');
        for (size_t at = 0; at < got.size(); at += 1'000) {
          const int32_t n = static_cast<int32_t>(std::min<size_t>(1'000, got.size() - at));
          if (!stream->Read(got.data() + at, n)) ok = false;
        }
        if (got != contents[i]) ok = false;
      }
    }
  };
  bool evenOk = false, oddOk = false;
  std::thread even(reader, 0, std::ref(evenOk));
  std::thread odd(reader, 1, std::ref(oddOk));
  even.join();
  odd.join();
  EXPECT_TRUE(evenOk);
  EXPECT_TRUE(oddOk);
}

}  // namespace
