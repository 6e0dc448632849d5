// Lightmap pages and the pack file without GL: the file's bytes, the older versions, the checks of a
// damaged file, removing and re-adding an object's pages, the empty pack, the page file names and the
// picture a page writes.
#include "render/textures/LightmapTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "render/textures/TextureImage.h"
#include "tests/core/settings/SettingsFixture.h"
#include "tests/render/textures/TextureFiles.h"

namespace {

// Consecutive values, wrapping at 256, let the first byte of a page tell which page it came from.
std::vector<uint8_t> Bytes(int n, uint8_t seed) {
  std::vector<uint8_t> b(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + i);
  return b;
}

// The tile fields keep their default of -1, which marks the entry as an object page.
CLightmapPakEntry ObjectEntry(int32_t id, int32_t page, int32_t w, int32_t h, uint8_t format) {
  CLightmapPakEntry e;
  e.objectId = id;
  e.page = page;
  e.width = w;
  e.height = h;
  e.format = format;
  return e;
}

// Here the object id keeps its default of -1, so the tile alone identifies the entry.
CLightmapPakEntry TileEntry(int32_t x, int32_t z) {
  CLightmapPakEntry e;
  e.tileX = x;
  e.tileZ = z;
  e.width = 4;
  e.height = 4;
  e.format = 1;
  return e;
}

void PutI32(std::vector<uint8_t>& out, int32_t v) {
  // The bytes go out lowest first. The unsigned cast makes the shift of a negative number well
  // defined, and -1 becomes four FF bytes.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

int32_t I32(const std::vector<uint8_t>& b, size_t at) {
  int32_t v = 0;
  // Entries are 29 bytes long, so most of their integers are unaligned and have to be copied out
  // rather than read through a pointer.
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

class LightmapPakTest : public test::SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    // The placeholder file brings the folder into being, so that the tests have somewhere to
    // write.
    Put("level/Lightmaps/.keep", "");
    ASSERT_TRUE(fs_.MountDirectory("level", Path("level").c_str()));
    SetCurrentSceneFolder("level");
  }
  void TearDown() override {
    // The scene folder is global state and would otherwise carry over into the next test.
    SetCurrentSceneFolder(nullptr);
    SettingsFixture::TearDown();
  }
  // One object of three pages (sizes 8, 16, 32) and one tile (8), own blocks.
  void FillFour(CLightmapPak& pak) {
    // The sizes do not match the mip chains of the dimensions: 4 x 4 of format 1 would need 24
    // bytes. AddEntry, Write and Read accept this, as the whole-chain check is a separate
    // function.
    const int sizes[3] = {8, 16, 32};
    for (int p = 0; p < 3; ++p) {
      // This buffer dies at the end of each round, so the pack has to keep a copy of its own.
      const auto bytes = Bytes(sizes[p], static_cast<uint8_t>(p * 50));
      pak.AddEntry(ObjectEntry(7, p, 4, 4 * (p + 1), static_cast<uint8_t>(p + 1)), bytes.data(), sizes[p],
                   false);
    }
    const auto tile = Bytes(8, 200);
    pak.AddEntry(TileEntry(3, 5), tile.data(), 8, false);
  }
};

TEST_F(LightmapPakTest, AThreePageObjectAndATileWriteVersionThreeWithOffsetsInEntryOrder) {
  CLightmapPak pak;
  FillFour(pak);
  std::vector<uint8_t> file;
  ASSERT_TRUE(pak.Write(file, 0));
  const std::vector<uint8_t> head = {3, 0, 0, 0, 4, 0, 0, 0};
  ASSERT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 8), head);
  // The header is the version and the count. Each entry is seven int32 values and a format byte:
  // id, tile x, tile z, width, height, size, page and format. With 64 bytes of page data the file
  // has 8 + 116 + 64 = 188.
  ASSERT_EQ(file.size(), 8u + 4 * 29 + 8 + 16 + 32 + 8);
  // The tile's entry: id FF FF FF FF, tile 3, 5, 4 x 4, size 8, page 0, format 1.
  const size_t tile = 8 + 3 * 29;
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + tile, file.begin() + tile + 4),
            (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff}));
  EXPECT_EQ(I32(file, tile + 4), 3);
  EXPECT_EQ(I32(file, tile + 8), 5);
  EXPECT_EQ(I32(file, tile + 20), 8);
  EXPECT_EQ(I32(file, tile + 24), 0);
  EXPECT_EQ(file[tile + 28], 1);
  // The second object page: id 7, tile -1, -1, 4 x 8, size 16, page 1, format 2.
  EXPECT_EQ(I32(file, 8 + 29), 7);
  EXPECT_EQ(I32(file, 8 + 29 + 4), -1);
  EXPECT_EQ(I32(file, 8 + 29 + 16), 8);
  EXPECT_EQ(I32(file, 8 + 29 + 24), 1);

  CLightmapPak back;
  // Read answers the number of page bytes, not the number of entries.
  ASSERT_EQ(back.Read(file.data(), file.size(), "test"), 64);
  ASSERT_EQ(back.entries.size(), 4u);
  // Offsets are not stored in the file. Read rebuilds them as the running sum of the sizes 8, 16,
  // 32, so the data must follow in entry order.
  const int32_t offsets[4] = {0, 8, 24, 56};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(back.entries[i].offset, offsets[i]) << i;
    const uint8_t* data = back.EntryData(back.entries[i]);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, pak.EntryData(pak.entries[i]), static_cast<size_t>(pak.entries[i].dataSize)),
              0);
  }
  // The finders return pointers into the entries vector, which adding or removing an entry can
  // invalidate.
  EXPECT_EQ(back.FindTerrainPage(3, 5), &back.entries[3]);
  EXPECT_EQ(back.FindObjectPage(7, 2), &back.entries[2]);
  EXPECT_EQ(back.FindObjectPage(7, 3), nullptr);

  // Written again from the packed data in one piece, the file is the same.
  std::vector<uint8_t> again;
  ASSERT_TRUE(back.Write(again, back.packedSize));
  EXPECT_EQ(again, file);
}

// Version 0 entries have neither page nor format, version 1 adds the page, and version 2 the
// format byte. The absent fields read as page 0 and format 2. A version above the known ones is
// read with the newest layout.
TEST_F(LightmapPakTest, OlderVersionsReadTheirShorterEntries) {
  struct Case {
    int32_t version;
    size_t entryBytes;
    int32_t page;
    uint8_t format;
  };
  for (const Case& c : {Case{0, 24, 0, 2}, Case{1, 28, 4, 2}, Case{2, 29, 4, 3}, Case{9, 29, 4, 3}}) {
    std::vector<uint8_t> file;
    PutI32(file, c.version);
    PutI32(file, 2);
    for (int i = 0; i < 2; ++i) {
      for (int32_t v : {11 + i, -1, -1, 4, 4, 3 + i}) PutI32(file, v);
      if (c.entryBytes >= 28) PutI32(file, 4);
      if (c.entryBytes == 29) file.push_back(3);
    }
    for (uint8_t b : Bytes(7, 1)) file.push_back(b);
    CLightmapPak pak;
    ASSERT_EQ(pak.Read(file.data(), file.size(), "old"), 7) << c.version;
    ASSERT_EQ(pak.entries.size(), 2u);
    for (const CLightmapPakEntry& e : pak.entries) {
      EXPECT_EQ(e.page, c.page) << c.version;
      EXPECT_EQ(e.format, c.format) << c.version;
    }
    // The sizes are 3 and 4, so the second page starts at offset 3. The data counts up from 1,
    // which makes its first byte 4.
    EXPECT_EQ(pak.entries[1].offset, 3);
    EXPECT_EQ(pak.EntryData(pak.entries[1])[0], 4);
  }
}

TEST_F(LightmapPakTest, ADamagedFileLeavesThePackEmptyAndAnswersZero) {
  CLightmapPak good;
  FillFour(good);
  std::vector<uint8_t> file;
  ASSERT_TRUE(good.Write(file, 0));
  struct Case {
    const char* what;
    size_t at;  // an int32 to replace, or SIZE_MAX to cut the file
    int32_t value;
    size_t cut;
  };
  const size_t none = std::numeric_limits<size_t>::max();
  // The size field lies 20 bytes into an entry, so 8 + 20 is the first entry's and 8 + 29 + 20 the
  // second's. A first size of 0x7fffffff is a valid int32 alone, but adding the next 16 overflows
  // one. The cuts leave 37 bytes, one entry of the four, and 5 bytes, less than a header.
  const Case cases[] = {
      {"negative count", 4, -1, 0},
      {"count beyond the file", 4, 1000000, 0},
      {"negative size", 8 + 20, -8, 0},
      {"sizes beyond the file", 8 + 29 + 20, 0x7ffffff0, 0},
      {"sizes whose sum wraps", 8 + 20, 0x7fffffff, 0},
      {"short page data", none, 0, 1},
      {"short entries", none, 0, file.size() - 8 - 29},
      {"short header", none, 0, file.size() - 5},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = file;
    if (c.at != none) std::memcpy(bad.data() + c.at, &c.value, 4);
    bad.resize(bad.size() - c.cut);
    CLightmapPak pak;
    // The pack starts out filled, so finding it empty proves that a failed Read clears it.
    FillFour(pak);
    const size_t logged = Lines().size();
    EXPECT_EQ(pak.Read(bad.data(), bad.size(), "bad"), 0) << c.what;
    EXPECT_TRUE(pak.entries.empty()) << c.what;
    EXPECT_EQ(pak.packedSize, 0) << c.what;
    EXPECT_GT(Lines().size(), logged) << c.what;
  }
}

TEST_F(LightmapPakTest, LoadAnswersZeroAndKeepsThePackWhenTheFileIsMissing) {
  CLightmapPak pak;
  FillFour(pak);
  // A missing file leaves the pack as it was, whereas a damaged one empties it. Both answer 0, so
  // the return value alone does not tell them apart.
  EXPECT_EQ(pak.Load("level\\Lightmaps\\lightmaps_texture.pak"), 0);
  EXPECT_EQ(pak.entries.size(), 4u);
  ASSERT_TRUE(pak.Save("level\\Lightmaps\\lightmaps_texture.pak", 0));
  CLightmapPak back;
  EXPECT_EQ(back.Load("level\\Lightmaps\\lightmaps_texture.pak"), 64);
  EXPECT_EQ(back.entries.size(), 4u);
}

// With the last argument true the pages share one packed block, so removing some moves the rest.
// The object's pages hold 4 + 5 + 6 + 7 + 8 = 30 bytes. Cutting them moves the other object from
// offset 30 to 0 and the tile from 36 to 6.
TEST_F(LightmapPakTest, RemovingAnObjectCutsItsBytesAndReAddingPutsItsPagesAtTheEnd) {
  CLightmapPak pak;
  for (int p = 0; p < 5; ++p) {
    const auto bytes = Bytes(4 + p, static_cast<uint8_t>(10 * p));
    pak.AddEntry(ObjectEntry(1, p, 4, 4, 1), bytes.data(), 4 + p, true);
  }
  const auto other = Bytes(6, 99);
  pak.AddEntry(ObjectEntry(2, 0, 4, 4, 1), other.data(), 6, true);
  const auto tile = Bytes(3, 77);
  pak.AddEntry(TileEntry(0, 0), tile.data(), 3, true);
  ASSERT_EQ(pak.packedSize, 4 + 5 + 6 + 7 + 8 + 6 + 3);

  pak.RemoveObjectLightmaps(1);
  ASSERT_EQ(pak.entries.size(), 2u);
  EXPECT_EQ(pak.packedSize, 9);
  EXPECT_EQ(pak.entries[0].offset, 0);
  EXPECT_EQ(pak.entries[1].offset, 6);
  EXPECT_EQ(pak.EntryData(pak.entries[0])[0], 99);
  EXPECT_EQ(pak.EntryData(pak.entries[1])[0], 77);

  for (int p = 0; p < 5; ++p) {
    const auto bytes = Bytes(4, static_cast<uint8_t>(p));
    pak.AddEntry(ObjectEntry(1, p, 4, 4, 1), bytes.data(), 4, true);
  }
  ASSERT_EQ(pak.entries.size(), 7u);
  for (int p = 0; p < 5; ++p) {
    const CLightmapPakEntry& e = pak.entries[2 + static_cast<size_t>(p)];
    EXPECT_EQ(e.objectId, 1);
    EXPECT_EQ(e.page, p);
    // The new pages go behind the 9 bytes that remained, four bytes each: 9, 13, 17, 21 and 25.
    EXPECT_EQ(e.offset, 9 + 4 * p);
    EXPECT_EQ(pak.EntryData(e)[0], p);
  }
  // A terrain page goes only by its tile; the id -1 of terrain removes no object pages.
  pak.RemoveObjectLightmaps(-1);
  EXPECT_EQ(pak.entries.size(), 7u);
  pak.RemoveTerrainLightmap(0, 0);
  EXPECT_EQ(pak.entries.size(), 6u);
  // Removing the tile cut 3 bytes in front of the object's pages, so the first of them moved from
  // 9 to 6.
  EXPECT_EQ(pak.entries[1].offset, 6);
}

TEST_F(LightmapPakTest, AnEmptyPackKeepsTheOldFileUnlessAnEmptyFileIsAskedFor) {
  const char* path = "level\\Lightmaps\\lightmaps_texture.pak";
  CLightmapPak four;
  FillFour(four);
  ASSERT_TRUE(four.Save(path, 0));
  CLightmapPak empty;
  EXPECT_FALSE(empty.Save(path, 0));
  CLightmapPak back;
  EXPECT_EQ(back.Load(path), 64);
  // The third argument allows an empty pack to replace the file, which then holds only the header
  // with version 3 and count 0.
  ASSERT_TRUE(empty.Save(path, 0, true));
  EXPECT_EQ(test::ReadFile(dir_ / "level" / "Lightmaps" / "lightmaps_texture.pak"),
            std::string("\x03\0\0\0\0\0\0\0", 8));
  // An empty file is valid and still answers 0. Loading it drops the four entries read before.
  EXPECT_EQ(back.Load(path), 0);
  EXPECT_TRUE(back.entries.empty());
}

// Page 0 has no suffix, later pages add two underscores and their number, and tile coordinates are
// padded to two digits.
TEST_F(LightmapPakTest, PageFileNames) {
  struct Case {
    int32_t page;
    const char* name;
  };
  for (const Case& c : {Case{0, "level\\Lightmaps\\crate.tga"}, Case{2, "level\\Lightmaps\\crate__2.tga"},
                        Case{4, "level\\Lightmaps\\crate__4.tga"}}) {
    CObjectLightmapTexture page(c.page, 1, "crate");
    char path[300];
    ASSERT_TRUE(page.GetFileName(path, sizeof path));
    EXPECT_STREQ(path, c.name);
  }
  CTerrainLightmapTexture tile(3, 12);
  char path[300];
  ASSERT_TRUE(tile.GetFileName(path, sizeof path));
  EXPECT_STREQ(path, "level\\Lightmaps\\terrain.03.12.tga");
  // An empty scene folder gives no lightmap directory, and without one a page cannot form a file
  // name.
  SetCurrentSceneFolder("");
  EXPECT_EQ(GetSceneLightmapsDirectory(), nullptr);
  EXPECT_FALSE(tile.GetFileName(path, sizeof path));
}

// Values are scaled by 255 and cut, not rounded: 0.5 gives 127 and 0.999 gives 254. Infinity
// becomes 0 and not 255, so it is not treated like 1.5, which clamps to the top.
TEST_F(LightmapPakTest, SaveImageClampsTruncatesAndWritesZeroForNonFiniteValues) {
  CObjectLightmapTexture page(0, 1, "crate");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float pixels[8] = {0.5f, 1.5f, -0.25f, 1.0f, nan, inf, 0.999f, 0.0f};
  ASSERT_TRUE(page.SaveImage(pixels, 2, 1));
  CTextureImage image;
  ASSERT_TRUE(image.LoadTGA("level\\Lightmaps\\crate.tga", false));
  ASSERT_EQ(image.bitsPerPixel, 32);
  ASSERT_EQ(image.width, 2);
  const uint8_t expected[8] = {127, 255, 0, 255, 0, 0, 254, 0};
  EXPECT_EQ(std::memcmp(image.GetData(), expected, 8), 0);
}

TEST_F(LightmapPakTest, AddingFromTheCacheTakesTheCompressedBytesOfEveryPageThatExists) {
  Put("compressed textures/.keep", "");
  const std::vector<uint8_t> white(8 * 8 * 3, 0xff);
  Put("level/Lightmaps/crate.tga", test::MakeTga(8, 8, 24, white));
  // Pages 1 and 2 are left out on purpose, because a gap must not end the search for later pages.
  Put("level/Lightmaps/crate__3.tga", test::MakeTga(8, 8, 24, white));
  Put("level/Lightmaps/terrain.01.02.tga", test::MakeTga(8, 8, 24, white));
  CLightmapPak pak;
  pak.AddObjectLightmaps(5, "crate", true, false);
  pak.AddTerrainLightmap(1, 2, true, true);
  // This tile has no picture, and adding it must leave the pack unchanged.
  pak.AddTerrainLightmap(2, 2, true, true);
  ASSERT_EQ(pak.entries.size(), 3u);
  EXPECT_EQ(pak.entries[0].page, 0);
  EXPECT_EQ(pak.entries[1].page, 3);
  EXPECT_EQ(pak.entries[2].objectId, -1);
  for (const CLightmapPakEntry& e : pak.entries) {
    const char* reason = nullptr;
    EXPECT_EQ(e.width, 8);
    EXPECT_TRUE(LightmapEntryIsWhole(e, reason)) << (reason ? reason : "");
  }
  EXPECT_TRUE(pak.entries[0].ownData);
  EXPECT_FALSE(pak.entries[2].ownData);
  // Only the tile was added to the shared block. The object pages own their data and do not count
  // in packedSize.
  EXPECT_EQ(pak.packedSize, pak.entries[2].dataSize);
}

// Format 0 is measured like DXT1, so 24 bytes are whole for it too. The size must match the chain
// exactly, one byte less is refused, and a zero or negative side fails even when the size looks
// right.
TEST_F(LightmapPakTest, AnEntryIsWholeOnlyWhenItsSizeIsItsChain) {
  struct Case {
    int32_t w, h, size;
    uint8_t format;
    bool whole;
  };
  // 4 x 4: DXT1 8 + 8 + 8 bytes (4, 2, 1 levels), DXT3 and DXT5 16 each.
  for (const Case& c : {Case{4, 4, 24, 1, true}, Case{4, 4, 48, 2, true}, Case{4, 4, 48, 3, true},
                        Case{4, 4, 24, 0, true}, Case{4, 4, 24, 2, false}, Case{4, 4, 23, 1, false},
                        Case{0, 4, 0, 1, false}, Case{-4, 4, 24, 1, false}}) {
    CLightmapPakEntry e = ObjectEntry(1, 0, c.w, c.h, c.format);
    e.dataSize = c.size;
    const char* reason = nullptr;
    EXPECT_EQ(LightmapEntryIsWhole(e, reason), c.whole) << c.w << "x" << c.h << " " << c.size;
  }
}

}  // namespace
