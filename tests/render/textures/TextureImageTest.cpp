// Texture images without GL: the TGA reader and writer, the TEXTURE cache file, DXT compression through
// the NVIDIA texture tools, the cube-map split, the shrink of compressed images and the PIC reader.
#include "render/textures/TextureImage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/log/ProcessInfo.h"
#include "render/gl/GLExtensions.h"
#include "render/textures/PicImage.h"
#include "tests/core/settings/SettingsFixture.h"
#include "tests/render/textures/TextureFiles.h"

namespace {

using test::MakeCache;
using test::MakeTga;

// Checks the texture readers, writers, cache code, compressor and PIC decoder by building small
// files byte by byte and comparing the results with values worked out by hand. Tests that need
// only bytes use Read, a CMemoryByteSource or, for PIC data, a memory stream. Tests that load or
// save by name put files under the two directories SetUp mounts, then count log lines with
// CountLogged. TearDown puts gGLCaps and gEngineMode back, so a test can change the engine mode
// without passing it on to the next. The PIC tests use neither the fixture nor its mounts.
class TextureImageTest : public test::SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    // Writing an empty file makes the directory exist on disk before MountDirectory is asked to
    // mount it.
    Put("textures/.keep", "");
    Put("compressed textures/.keep", "");
    ASSERT_TRUE(fs_.MountDirectory("textures", Path("textures").c_str()));
    ASSERT_TRUE(fs_.MountDirectory("compressed textures", Path("compressed textures").c_str()));
    savedCaps_ = gGLCaps;
  }
  void TearDown() override {
    // The globals are put back before the base class takes its own state down. The caps come from
    // the copy made in SetUp, while the mode goes back to a fixed value.
    gGLCaps = savedCaps_;
    gEngineMode = ENGINE_LOCAL_GAME;
    SettingsFixture::TearDown();
  }
  // Counts log lines that contain the text, not occurrences: a line holding it twice adds one. The
  // lines add up over a whole test, so a check for zero has to come before the step that may log.
  int CountLogged(const std::string& text) {
    int n = 0;
    for (const std::string& line : Lines()) n += line.find(text) != std::string::npos;
    return n;
  }
  // The source points into the string's bytes. Callers pass a temporary that is gone once the
  // statement ends, yet they look at the pixels afterwards, so the image has to own its data.
  static ETgaResult Read(CTextureImage& image, const std::string& file, bool bgra = false) {
    CMemoryByteSource source(file.data(), file.size());
    return image.ReadTGAStream(source, bgra);
  }
  CGLCapabilities savedCaps_{};
};

// ---- TGA

TEST_F(TextureImageTest, ReadsTheThreeTgaKindsBottomUpAndSwapsToRedFirst) {
  // The reader swaps the outer two bytes of each pixel: (1,2,3) becomes (3,2,1) and (4,5,6)
  // becomes (6,5,4). Row order stays, since descriptor 0 means the bottom row comes first. 2 x 2
  // pixels of 3 bytes make 12.
  const std::vector<uint8_t> bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2, bottom row first
  CTextureImage image;
  ASSERT_EQ(Read(image, MakeTga(2, 2, 24, bgr)), ETgaResult::ok);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.loadedHeight, 2);
  EXPECT_EQ(image.bitsPerPixel, 24);
  EXPECT_EQ(image.dataSize, 12);
  EXPECT_FALSE(image.bgrOrder);
  EXPECT_EQ(std::vector<uint8_t>(image.data.get(), image.data.get() + 6),
            (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));

  CTextureImage bgra;
  // With bgra set the bytes stay in file order, so the first one is still the blue 1, and bgrOrder
  // tells later code about it.
  ASSERT_EQ(Read(bgra, MakeTga(2, 2, 24, bgr), true), ETgaResult::ok);
  EXPECT_TRUE(bgra.bgrOrder);
  EXPECT_EQ(bgra.data[0], 1);

  CTextureImage alpha;
  // Type 1 is the colour-mapped kind, but this file declares no map. The 8-bit values come back as
  // they are, without a lookup.
  ASSERT_EQ(Read(alpha, MakeTga(3, 1, 8, {9, 8, 7}, {.type = 1})), ETgaResult::ok);
  EXPECT_EQ(alpha.bitsPerPixel, 8);
  EXPECT_EQ(alpha.data[2], 7);
}

TEST_F(TextureImageTest, ATopDownFileGivesTheSameImageAsItsBottomUpTwin) {
  const std::vector<uint8_t> bottomUp = test::CountingPixels(4, 3, 32);
  std::vector<uint8_t> topDown;
  // A row is 4 pixels of 4 bytes, 16 in all. Copying rows 2, 1, 0 gives the same picture stored
  // from the top.
  for (int row = 2; row >= 0; --row) {
    topDown.insert(topDown.end(), bottomUp.begin() + row * 16, bottomUp.begin() + row * 16 + 16);
  }
  CTextureImage a, b;
  ASSERT_EQ(Read(a, MakeTga(4, 3, 32, bottomUp)), ETgaResult::ok);
  // Bit 0x20 of the descriptor says that the first row in the file is the top one, so the reader
  // has to reverse the rows. All 3 x 16 = 48 bytes must then match the bottom-up file.
  ASSERT_EQ(Read(b, MakeTga(4, 3, 32, topDown, {.descriptor = 0x20})), ETgaResult::ok);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a.data.get()), 48),
            std::string(reinterpret_cast<char*>(b.data.get()), 48));
}

TEST_F(TextureImageTest, TheIdFieldAndTheColourMapAreSkipped) {
  const std::vector<uint8_t> pixels = {10, 20, 30};
  CTextureImage image;
  // The ID takes 12 bytes and the map 4 x 3 = 12, so the pixel starts at 18 + 12 + 12 = 42. The
  // type is still 2, so the map must be skipped even though the pixels do not use it. Skipping
  // just one of the two would return 0x55 map bytes or ID text.
  ASSERT_EQ(Read(image, MakeTga(1, 1, 24, pixels, {.id = "made by hand", .mapEntries = 4})), ETgaResult::ok);
  EXPECT_EQ(image.data[0], 30);
  EXPECT_EQ(image.data[2], 10);
}

TEST_F(TextureImageTest, UnsupportedHeadersAndShortFilesFail) {
  struct Case {
    const char* what;
    std::string file;
    ETgaResult result;
  };
  // This file is 18 + 4 x 4 x 3 = 66 bytes long; the truncated cases below cut it inside the
  // header, right after it and one byte before the end.
  const std::string good = MakeTga(4, 4, 24, test::CountingPixels(4, 4, 24));
  // Eight bits are refused with type 2, though the first test reads them with type 1. The last
  // entry holds its 200 x 3 = 600 map bytes in full and no pixel bytes, so its shortage shows up
  // only after the map.
  const Case cases[] = {
      {"run-length colour", MakeTga(1, 1, 24, {1, 2, 3}, {.type = 10}), ETgaResult::unsupported},
      {"16 bits", MakeTga(1, 1, 16, {1, 2}), ETgaResult::unsupported},
      {"8-bit colour image", MakeTga(1, 1, 8, {1}, {.type = 2}), ETgaResult::unsupported},
      {"zero width", MakeTga(0, 4, 24, {}), ETgaResult::unsupported},
      {"header only", good.substr(0, 18), ETgaResult::truncated},
      {"short header", good.substr(0, 10), ETgaResult::truncated},
      {"last byte missing", good.substr(0, good.size() - 1), ETgaResult::truncated},
      {"colour map cut", MakeTga(1, 1, 24, {}, {.mapEntries = 200}), ETgaResult::truncated},
  };
  for (const Case& c : cases) {
    CTextureImage image;
    EXPECT_EQ(Read(image, c.file), c.result) << c.what;
    // A failed read leaves no buffer behind, so a caller cannot pick up half-read pixels.
    EXPECT_EQ(image.data, nullptr) << c.what;
  }
}

TEST_F(TextureImageTest, LoadTgaLogsOneLineForEachKindOfFailure) {
  Put("textures/run.tga", MakeTga(1, 1, 24, {1, 2, 3}, {.type = 9}));
  // The full file would be 18 + 8 x 8 x 3 = 210 bytes. It is cut to 100, and the log line must
  // give that real length.
  const std::string good = MakeTga(8, 8, 24, test::CountingPixels(8, 8, 24));
  Put("textures/short.tga", good.substr(0, 100));
  CTextureImage image;
  EXPECT_FALSE(image.LoadTGA("textures\\run.tga", true));
  EXPECT_FALSE(image.LoadTGA("textures\\short.tga", true));
  EXPECT_FALSE(image.LoadTGA("textures\\missing.tga", true));
  EXPECT_EQ(CountLogged("Unsupported format in texture 'textures\\run.tga'"), 1);
  EXPECT_EQ(CountLogged("Texture 'textures\\short.tga' is shorter than its pixels: 100 bytes"), 1);
}

TEST_F(TextureImageTest, AConstantAlphaOf255Or0IsDroppedButNotOneOf254) {
  struct Case {
    // The first three pixels take the alpha in first and the fourth takes the one in other; bits
    // is the depth expected after loading.
    uint8_t first, other;
    int bits;
  };
  // The alpha is dropped when all pixels have 255 or all have 0. One 254 among 255s keeps it, and
  // so does a constant 200, because being constant is not enough.
  for (const Case c : {Case{255, 255, 24}, Case{0, 0, 24}, Case{255, 254, 32}, Case{200, 200, 32}}) {
    std::vector<uint8_t> pixels = test::CountingPixels(2, 2, 32);
    for (int i = 0; i < 4; ++i) pixels[i * 4 + 3] = i == 3 ? c.other : c.first;
    Put("textures/a.tga", MakeTga(2, 2, 32, pixels));
    CTextureImage image;
    ASSERT_TRUE(image.LoadTGA("textures\\a.tga", true));
    EXPECT_EQ(image.bitsPerPixel, c.bits) << int(c.first) << " " << int(c.other);
    EXPECT_EQ(image.dataSize, 4 * c.bits / 8);
    if (c.bits == 24) {
      // On file the second pixel is bytes 4 to 7, blue first, so its red is byte 6. After the
      // alpha is dropped the pixels are 3 bytes long and red first, which puts that red at byte 3.
      EXPECT_EQ(image.data[3], pixels[6]);  // the second pixel's red, moved up
    }
  }
  // Four files were loaded, but only the two that lost their alpha log a conversion.
  EXPECT_EQ(CountLogged("Converting texture textures\\a.tga to 24bpp."), 2);
}

TEST_F(TextureImageTest, SaveTgaWritesWhatLoadTgaReads) {
  CTextureImage image;
  std::vector<uint8_t> rgba = test::CountingPixels(4, 2, 32);
  // An alpha of 17 is neither 0 nor 255, so LoadTGA cannot treat the channel as constant and drop
  // it. Otherwise the 32-byte comparison below would not hold.
  rgba[3] = 17;
  ASSERT_TRUE(image.SetFromBytes(rgba.data(), 4, 2, 32));
  ASSERT_TRUE(image.SaveTGA("textures\\out.tga"));
  const std::string file = test::ReadFile(dir_ / "textures" / "out.tga");
  ASSERT_EQ(file.size(), 18u + 32u);
  EXPECT_EQ(file[2], 2);
  // The descriptor carries the 8 alpha bits and leaves 0x20 clear, so the rows are written bottom
  // first, as they lie in memory.
  EXPECT_EQ(file[17], 8);
  EXPECT_EQ(static_cast<uint8_t>(file[18]), rgba[2]);  // blue first on file
  CTextureImage back;
  ASSERT_TRUE(back.LoadTGA("textures\\out.tga", true));
  // The swap to blue first on saving and the swap back on loading cancel out, so the bytes match
  // the ones the image was set from.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back.data.get()), 32), std::string(rgba.begin(), rgba.end()));
  EXPECT_FALSE(image.SaveTGA("nomount\\out.tga"));
  EXPECT_EQ(CountLogged("Couldn't write texture 'nomount\\out.tga'"), 1);
}

// ---- cache paths and files

TEST_F(TextureImageTest, CachePaths) {
  // The textures prefix is matched in any letter case and replaced, and the rest is lowered. The
  // third name is cut at its first ".tga", not at its last. A path outside textures keeps its
  // folder and gets just the new extension.
  const std::pair<const char*, const char*> cases[] = {
      {"textures\\Characters\\Hero.tga", "compressed textures\\characters\\hero.texture"},
      {"textures\\UI\\Menu.TGA", "compressed textures\\ui\\menu.texture"},
      {"TEXTURES\\a.tga.old.tga", "compressed textures\\a.texture"},
      {"locals\\shot.tga", "locals\\shot.texture"},
  };
  for (const auto& [tga, cache] : cases) {
    char out[260];
    GetTextureCachePath(tga, out, sizeof out);
    EXPECT_STREQ(out, cache);
  }
  // Twelve bytes leave room for 11 characters and the terminator, so the path is cut after
  // "compressed " instead of running past the buffer.
  char small[12];
  GetTextureCachePath("textures\\Characters\\Hero.tga", small, sizeof small);
  EXPECT_STREQ(small, "compressed ");
}

TEST_F(TextureImageTest, ACacheIsReadOnlyWhenEveryFieldAgreesWithItsData) {
  // DXT1 stores 4 x 4 pixels in 8 bytes. The levels 64x32, 32x16, 16x8, 8x4, 4x2, 2x1 and 1x1 take
  // 128 + 32 + 8 + 2 + 1 + 1 + 1 = 173 blocks, which is 1384 bytes.
  const uint32_t chain64x32 = 1384;
  {
    const std::string file = MakeCache("S3TC", "DXT1", 64, 32, chain64x32);
    CMemoryByteSource source(file.data(), file.size());
    CTextureImage image;
    const char* reason = "";
    ASSERT_TRUE(image.ReadCompressedCache(source, reason));
    EXPECT_EQ(image.compression, TEXTURE_COMPRESSION_DXT1);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.loadedHeight, 32);
    EXPECT_EQ(image.dataSize, 1384);
    EXPECT_EQ(image.bitsPerPixel, 24);
  }
  struct Case {
    const char* what;
    std::string file;
  };
  // Apart from the short header, each entry spoils one aspect of the file. 48 is no power of two,
  // and the size entry is one block too small. The cube entry declares the 48 bytes of a single
  // face where six need 288. The short data entry has a correct header but just 1000 of its 1384
  // bytes.
  const Case bad[] = {
      {"tag", MakeCache("S3TD", "DXT1", 64, 32, chain64x32)},
      {"format", MakeCache("S3TC", "DXT2", 64, 32, chain64x32)},
      {"width", MakeCache("S3TC", "DXT1", 48, 32, 1384)},
      {"zero height", MakeCache("S3TC", "DXT1", 64, 0, 0)},
      {"huge", MakeCache("S3TC", "DXT1", 0x80000000u, 1, 64, 24, false, 64)},
      {"size", MakeCache("S3TC", "DXT1", 64, 32, chain64x32 - 8)},
      {"cube size", MakeCache("S3TC", "DXT5", 4, 4, 48, 32, true)},
      {"short data", MakeCache("S3TC", "DXT1", 64, 32, chain64x32, 24, false, 1000)},
      {"short header", std::string("S3TCDXT1", 8)},
  };
  for (const Case& c : bad) {
    CMemoryByteSource source(c.file.data(), c.file.size());
    CTextureImage image;
    // Starting from null proves that the reader itself supplied a reason. Callers can log it
    // without a check of their own.
    const char* reason = nullptr;
    EXPECT_FALSE(image.ReadCompressedCache(source, reason)) << c.what;
    EXPECT_NE(reason, nullptr) << c.what;
    EXPECT_EQ(image.data, nullptr) << c.what;
    EXPECT_EQ(image.compression, 0) << c.what;
  }
  // Six faces of a 4 x 4 DXT5 chain (16 + 16 + 16 bytes each).
  const std::string cube = MakeCache("S3TC", "DXT5", 4, 4, 6 * 48, 32, true);
  CMemoryByteSource source(cube.data(), cube.size());
  CTextureImage image;
  const char* reason = "";
  EXPECT_TRUE(image.ReadCompressedCache(source, reason));
  EXPECT_TRUE(image.cubeMap);
}

TEST_F(TextureImageTest, ADamagedCacheIsLoggedAndRefused) {
  gEngineMode = ENGINE_LOCAL_GAME;
  // The header promises 1384 bytes and 77 follow. The logged path is the one of the cache, not
  // that of the TGA that was asked for.
  Put("compressed textures/bad.texture", MakeCache("S3TC", "DXT1", 64, 32, 1384, 24, false, 77));
  CTextureImage image;
  EXPECT_FALSE(image.LoadCompressedCache("textures\\bad.tga", true));
  EXPECT_EQ(CountLogged("Damaged TEXTURE file compressed textures\\bad.texture (shorter than its data)"), 1);
}

TEST_F(TextureImageTest, TheTimeCheckRunsOutsideTheGameOnly) {
  // No cache is written for this TGA, so both loads fail. What differs between the modes is the
  // log line.
  Put("textures/t.tga", MakeTga(4, 4, 24, test::CountingPixels(4, 4, 24)));
  gEngineMode = ENGINE_LOCAL_GAME;
  CTextureImage image;
  EXPECT_FALSE(image.LoadCompressedCache("textures\\t.tga", true));
  EXPECT_EQ(CountLogged("TGA is newer than the TEXTURE files"), 0);
  gEngineMode = ENGINE_LOCAL_EDITOR;
  EXPECT_FALSE(image.LoadCompressedCache("textures\\t.tga", true));
  // The expected text is built from the file's own time, cast to int because the message prints it
  // signed. The cache that does not exist counts as time 0.
  const uint32_t time = fs_.GetFileTime("textures\\t.tga", nullptr, nullptr);
  EXPECT_EQ(
      CountLogged("TGA is newer than the TEXTURE files: " + std::to_string(static_cast<int>(time)) + " vs 0"),
      1);
}

// ---- compression

TEST_F(TextureImageTest, CompressionChoosesDxt1ForOpaqueImagesAndDxt5ForAlpha) {
  struct Case {
    int bits;
    uint8_t lowestAlpha;
    // A compression of 1 means DXT1 with 8-byte blocks and 3 means DXT5 with 16-byte blocks. A
    // request may also be 4, which leaves the choice to the image's alpha.
    int request;
    int expected;
  };
  // With request 4 the limit lies between 249 and 250: a lowest alpha of 250 still counts as
  // opaque and gives DXT1, while 249 gives DXT5. Request 1 forces DXT1 even with an alpha of 0,
  // and requests 3 and 0 give DXT5 even for a 24-bit image.
  const Case cases[] = {{24, 255, 4, 1}, {32, 250, 4, 1}, {32, 249, 4, 3},
                        {32, 0, 1, 1},   {24, 255, 3, 3}, {24, 255, 0, 3}};
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels = test::CountingPixels(16, 8, c.bits);
    if (c.bits == 32) {
      for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
      // Byte 7 is the alpha of the second pixel. One pixel below the limit is enough to change the
      // format of the whole image.
      pixels[7] = c.lowestAlpha;
    }
    CCompressedFace face;
    ASSERT_TRUE(CompressTextureImage(face, pixels.data(), 16, 8, c.bits, false, c.request));
    EXPECT_EQ(face.compression, c.expected) << c.bits << " " << int(c.lowestAlpha) << " " << c.request;
    EXPECT_EQ(face.width, 16);
    EXPECT_EQ(face.height, 8);
    // 16x8, 8x4, 4x2, 2x1, 1x1: 8 + 2 + 1 + 1 + 1 blocks.
    EXPECT_EQ(face.size, (c.expected == 1 ? 8 : 16) * 13);
  }
}

TEST_F(TextureImageTest, CompressionReducesOtherSizesToThePowerOfTwoBelow) {
  const std::vector<uint8_t> pixels = test::CountingPixels(100, 70, 24);
  CCompressedFace face;
  ASSERT_TRUE(CompressTextureImage(face, pixels.data(), 100, 70, 24, true, 4));
  // Each side goes down on its own to a power of two, 100 to 64 and 70 to 64, so the result need
  // not keep the aspect ratio. The chain is then 256 + 64 + 16 + 4 + 1 + 1 + 1 = 343 blocks, or
  // 2744 bytes.
  EXPECT_EQ(face.width, 64);
  EXPECT_EQ(face.height, 64);
  EXPECT_EQ(static_cast<uint64_t>(face.size), TextureChainSize(1, 64, 64));
  EXPECT_FALSE(CompressTextureImage(face, pixels.data(), 100, 70, 8, false, 4));
  EXPECT_FALSE(CompressTextureImage(face, pixels.data(), 0, 70, 24, false, 4));
}

TEST_F(TextureImageTest, SaveCompressedCacheWritesTheHeaderAndTheChain) {
  gEngineMode = ENGINE_LOCAL_EDITOR;
  CTextureImage image;
  const std::vector<uint8_t> pixels = test::CountingPixels(64, 32, 24);
  ASSERT_TRUE(image.SetFromBytes(pixels.data(), 64, 32, 24));
  ASSERT_TRUE(image.SaveCompressedCache("textures\\Characters\\hero.tga"));
  EXPECT_EQ(CountLogged("Compressing texture: textures\\Characters\\hero.tga"), 1);
  // The cache path is in lower case although the TGA name is not. SetUp made no characters folder,
  // so saving has to create it.
  const std::string file = test::ReadFile(dir_ / "compressed textures" / "characters" / "hero.texture");
  // A 33-byte header and the 1384-byte chain make 1417. Width, height and data size are 32-bit
  // little-endian values at offsets 8, 12 and 16.
  ASSERT_EQ(file.size(), 1417u);
  EXPECT_EQ(file.substr(0, 8), "S3TCDXT1");
  EXPECT_EQ(test::LittleU32(file, 8), 0x40u);
  EXPECT_EQ(test::LittleU32(file, 12), 0x20u);
  EXPECT_EQ(test::LittleU32(file, 16), 0x568u);
  EXPECT_EQ(file[20], 0x18);
  // These bytes include the cube flag at offset 22, which has to be 0 for a flat image.
  EXPECT_EQ(file.substr(21, 12), std::string(12, '\0'));
  // Saving also changes the image in memory: its pixels are replaced by the compressed chain of
  // 0x568 = 1384 bytes.
  EXPECT_EQ(image.compression, TEXTURE_COMPRESSION_DXT1);
  EXPECT_EQ(image.dataSize, 0x568);

  // And it reads back as it was written.
  CTextureImage back;
  ASSERT_TRUE(back.LoadCompressedCache("textures\\Characters\\hero.tga", false));
  EXPECT_EQ(back.dataSize, 0x568);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back.data.get()), 0x568),
            std::string(reinterpret_cast<char*>(image.data.get()), 0x568));
}

TEST_F(TextureImageTest, AFailedCompressionWritesNothingAndKeepsTheOldCache) {
  Put("compressed textures/a.texture", "old");
  CTextureImage image;
  const std::vector<uint8_t> pixels(16, 7);
  ASSERT_TRUE(image.SetFromBytes(pixels.data(), 4, 4, 8));  // 8-bit images do not compress
  EXPECT_FALSE(image.SaveCompressedCache("textures\\a.tga"));
  // The old cache survives because the file is not emptied until there is compressed data to put
  // in it.
  EXPECT_EQ(test::ReadFile(dir_ / "compressed textures" / "a.texture"), "old");
  EXPECT_EQ(image.compression, 0);
  // This image still cannot be compressed, yet the line logged is about writing. The destination
  // is therefore tried before compression, and the check above shows that this leaves an existing
  // file alone.
  EXPECT_FALSE(image.SaveCompressedCache("nomount\\a.tga"));
  EXPECT_EQ(CountLogged("Unable to write to TEXTURE file: nomount\\a.texture"), 1);
}

// ---- cube maps and shrinking

TEST_F(TextureImageTest, ACrossSplitsIntoSixFacesWithMinusZTurned) {
  // 768 x 1024: each pixel holds its cell's column and row and its place inside the cell.
  const int w = 768, h = 1024, f = 256;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 3];
      // Rows run from 0 to 3, so column * 4 + row gives each of the 12 cells its own number.
      p[0] = static_cast<uint8_t>((x / f) * 4 + y / f);
      p[1] = static_cast<uint8_t>(x % f);
      p[2] = static_cast<uint8_t>(y % f);
    }
  }
  CTextureImage image;
  ASSERT_TRUE(image.SetFromBytes(pixels.data(), w, h, 24));
  ASSERT_TRUE(image.SplitCubeMap());
  EXPECT_TRUE(image.cubeMap);
  EXPECT_EQ(image.width, 256);
  EXPECT_EQ(image.height, 256);
  EXPECT_EQ(image.dataSize, 6 * 256 * 256 * 3);
  // The source cell of each face, in the cube-map order +X, -X, +Y, -Y, +Z, -Z. Rows count from
  // the first one in memory, so the last face, column 1 and row 0, has number 4.
  const int cells[6] = {2 * 4 + 2, 0 * 4 + 2, 1 * 4 + 1, 1 * 4 + 3, 1 * 4 + 2, 1 * 4 + 0};
  const size_t face = 256 * 256 * 3;
  for (int k = 0; k < 6; ++k) {
    const uint8_t* first = image.data.get() + face * k;
    EXPECT_EQ(first[0], cells[k]) << k;
    // The last face is turned by half a turn, so its first pixel comes from (255, 255) of its
    // cell. Both coordinates are checked, since a mirror image would reverse just one of them.
    EXPECT_EQ(first[1], k == 5 ? 255 : 0) << k;
    EXPECT_EQ(first[2], k == 5 ? 255 : 0) << k;
    // Row 10, column 20 checks the inside of the face as well. On the turned face it comes from
    // column 235 and row 245.
    const uint8_t* p = first + (static_cast<size_t>(10) * 256 + 20) * 3;
    EXPECT_EQ(p[1], k == 5 ? 255 - 20 : 20) << k;
    EXPECT_EQ(p[2], k == 5 ? 255 - 10 : 10) << k;
  }
}

TEST_F(TextureImageTest, AnImageThatIsNoCrossStaysTwoDimensional) {
  CTextureImage image;
  const std::vector<uint8_t> pixels(512 * 512 * 3, 1);
  ASSERT_TRUE(image.SetFromBytes(pixels.data(), 512, 512, 24));
  // A square image is refused before anything in it changes, so it can still be used as a flat
  // texture.
  EXPECT_FALSE(image.SplitCubeMap());
  EXPECT_FALSE(image.cubeMap);
  EXPECT_EQ(image.width, 512);
  EXPECT_EQ(CountLogged("The texture doesn't seem to be a valid cubemap. Aspect ratio of 3:4 is required"),
            1);
}

TEST_F(TextureImageTest, ShrinkingACompressedImageDropsItsLeadingLevels) {
  const std::vector<uint8_t> pixels = test::CountingPixels(256, 256, 24);
  CCompressedFace face;
  ASSERT_TRUE(CompressTextureImage(face, pixels.data(), 256, 256, 24, false, 1));
  CTextureImage image;
  image.data = std::move(face.data);
  image.dataSize = face.size;
  // The fields are filled by hand from the compressed face, so the current and the loaded sizes
  // both have to be set. Shrink changes the first and leaves the second.
  image.width = image.height = image.loadedWidth = image.loadedHeight = 256;
  image.bitsPerPixel = 24;
  image.compression = TEXTURE_COMPRESSION_DXT1;
  // The 256 level takes 64 x 64 x 8 = 32768 bytes and the 128 level 32 x 32 x 8 = 8192, so the 64
  // level starts at 40960. The tail is copied before Shrink changes the buffer.
  const std::string tail(reinterpret_cast<char*>(image.data.get()) + (32768 + 8192),
                         TextureChainSize(1, 64, 64));
  // An argument of 3 drops two levels, 256 and 128, and makes the third one the new top.
  image.Shrink(3);
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 64);
  EXPECT_EQ(image.loadedWidth, 256);
  EXPECT_EQ(static_cast<uint64_t>(image.dataSize), TextureChainSize(1, 64, 64));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image.data.get()), image.dataSize), tail);
}

// ---- PIC

// A PIC file: header, packets (chained, 8 bits, type, mask), then the scanline bytes.
std::string MakePic(int width, int height, const std::vector<std::array<uint8_t, 2>>& packets,
                    const std::vector<uint8_t>& lines) {
  // The reader checks the magic at 0 and "PICT" at 88; the other header bytes stay zero. Width and
  // height are stored high byte first, so 60000 becomes 0xEA 0x60.
  std::string file(104, '\0');
  const uint8_t magic[4] = {0x53, 0x80, 0xF6, 0x34};
  std::memcpy(file.data(), magic, 4);
  std::memcpy(file.data() + 88, "PICT", 4);
  file[92] = static_cast<char>(width >> 8);
  file[93] = static_cast<char>(width);
  file[94] = static_cast<char>(height >> 8);
  file[95] = static_cast<char>(height);
  for (size_t i = 0; i < packets.size(); ++i) {
    // The chained byte is 1 while another packet follows and 0 on the last, which is how the
    // reader knows where the scanlines start.
    file += static_cast<char>(i + 1 < packets.size() ? 1 : 0);
    file += '\x08';
    file += static_cast<char>(packets[i][0]);
    file += static_cast<char>(packets[i][1]);
  }
  file.append(lines.begin(), lines.end());
  return file;
}

std::unique_ptr<PicImage> ReadPic(const std::string& file) {
  // The cast is harmless because a stream opened with "rb" does not write to the buffer. This
  // function closes the stream, so the reader must leave it open.
  std::FILE* stream = fmemopen(const_cast<char*>(file.data()), file.size(), "rb");
  auto image = ReadPicImageStream(stream);
  std::fclose(stream);
  return image;
}

TEST(PicImage, EveryEncodingGivesTheSameBgraImage) {
  // 2 x 2: top row (1,2,3,4) (5,6,7,8), bottom row (9,10,11,12) twice, red-green-blue-alpha.
  const std::vector<uint8_t> rgbaRaw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 9, 10, 11, 12};
  struct Case {
    const char* what;
    std::string file;
  };
  // Type 0 stores plain pixels and type 1 a count before each pixel. In type 2 a control byte
  // below 128 means that many plus one literals, so 1 gives two. Above 128 it means a run of the
  // value minus 127, so 129 gives two. 128 itself is followed by a two-byte count, high byte
  // first. With two packets, a line holds all its RGB bytes and then all its alpha bytes.
  const Case cases[] = {
      {"one RGBA packet", MakePic(2, 2, {{0, 0xF0}}, rgbaRaw)},
      {"RGB then alpha",
       MakePic(2, 2, {{0, 0xE0}, {0, 0x10}}, {1, 2, 3, 5, 6, 7, 4, 8, 9, 10, 11, 9, 10, 11, 12, 12})},
      {"pure runs", MakePic(2, 2, {{1, 0xF0}}, {1, 1, 2, 3, 4, 1, 5, 6, 7, 8, 2, 9, 10, 11, 12})},
      {"mixed runs", MakePic(2, 2, {{2, 0xF0}}, {1, 1, 2, 3, 4, 5, 6, 7, 8, 129, 9, 10, 11, 12})},
      {"mixed long run", MakePic(2, 2, {{2, 0xF0}}, {1, 1, 2, 3, 4, 5, 6, 7, 8, 128, 0, 2, 9, 10, 11, 12})},
  };
  for (const Case& c : cases) {
    auto image = ReadPic(c.file);
    ASSERT_NE(image, nullptr) << c.what;
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->alpha, 1);
    // Bottom row first, blue-green-red-alpha.
    const std::vector<uint8_t> expected = {11, 10, 9, 12, 11, 10, 9, 12, 3, 2, 1, 4, 7, 6, 5, 8};
    EXPECT_EQ(std::vector<uint8_t>(image->pixels.get(), image->pixels.get() + 16), expected) << c.what;
  }
}

TEST(PicImage, AMixedRunOf128With0x0100Repeats256TimesAndRgbOnlyKeepsAlpha255) {
  // 0x01 0x00 is 256 with the high byte first, enough to fill the line with a single pixel. Mask
  // 0xE0 stores no alpha, so alpha is 0 and the fourth byte of each pixel is filled with 255.
  auto image = ReadPic(MakePic(256, 1, {{2, 0xE0}}, {128, 0x01, 0x00, 40, 50, 60}));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->alpha, 0);
  for (int x = 0; x < 256; ++x) {
    const uint8_t* p = image->pixels.get() + x * 4;
    ASSERT_EQ(p[0], 60);
    ASSERT_EQ(p[2], 40);
    ASSERT_EQ(p[3], 255);
  }
}

TEST(PicImage, DamagedFilesGiveNull) {
  const std::string good = MakePic(2, 2, {{0, 0xF0}}, std::vector<uint8_t>(16, 1));
  std::string badMagic = good;
  badMagic[0] = 'X';
  std::string badPict = good;
  badPict[88] = 'Q';
  // At 4 bytes a pixel, 60000 x 60000 would take 14,400,000,000 bytes, more than 32 bits can
  // count. The first such file fills one line with its run of 0xEA60 = 60000 and then ends.
  const std::string cases[] = {
      good.substr(0, good.size() - 1),  // ends inside the last line
      badMagic,
      badPict,
      good.substr(0, 50),
      MakePic(2, 1, {{2, 0xF0}}, {2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),  // 3 literals on a line of 2
      MakePic(2, 1, {{2, 0xF0}}, {130, 1, 2, 3, 4}),                           // a run of 3 on a line of 2
      MakePic(2, 1, {{1, 0xF0}}, {3, 1, 2, 3, 4}),                             // a pure run past the line
      MakePic(60000, 60000, {{2, 0xF0}},
              {128, 0xEA, 0x60, 1, 2, 3, 4}),     // far more lines than the file holds
      MakePic(60000, 60000, {{0x0B, 0xF0}}, {}),  // no packet of a known kind: no pixel is ever read
      MakePic(60000, 60000, {{0, 0x00}}, {}),     // raw packets with no channels
  };
  for (const std::string& file : cases) EXPECT_EQ(ReadPic(file), nullptr);
  EXPECT_EQ(ReadPicImage("/nonexistent/a.pic"), nullptr);
}

}  // namespace
