/*
 * Builds small DXT blocks by hand, decodes them and compares single texels with values worked out
 * from the format. ColourBlock packs the colours and indices, the decoder turns the bytes into
 * four-byte texels, and At picks one of them out. The DXT3 and DXT5 tests put eight alpha bytes in
 * front of the same kind of colour block. The later tests turn to levels smaller than a block,
 * truncated data and refused arguments.
 */
#include "render/textures/DXTDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Texel = std::array<int, 4>;

Texel At(const DXTDecoder& d, int x, int y) {
  // Rows are as wide as the image, not as the 4 x 4 block, with four bytes per texel. There is no
  // bounds check, so the texel must lie inside GetOutput().
  const uint8_t* p = d.GetOutput() + (static_cast<size_t>(y) * d.GetWidth() + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// A colour block: two 5-6-5 colours and the sixteen 2-bit indices, the first texel in the lowest bits.
std::array<uint8_t, 8> ColourBlock(uint16_t c0, uint16_t c1, const int (&indices)[16]) {
  uint32_t bits = 0;
  // Texel i takes bits 2i and 2i + 1. The indices 0, 1, 2, 3 give 0 + 4 + 32 + 192 = 0xE4 as the
  // first index byte.
  for (int i = 0; i < 16; ++i) bits |= static_cast<uint32_t>(indices[i] & 3) << (2 * i);
  return {static_cast<uint8_t>(c0),         static_cast<uint8_t>(c0 >> 8),   static_cast<uint8_t>(c1),
          static_cast<uint8_t>(c1 >> 8),    static_cast<uint8_t>(bits),      static_cast<uint8_t>(bits >> 8),
          static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

// The twelve values left out are zero, so the lower three rows select the first colour.
constexpr int kFirstRow0123[16] = {0, 1, 2, 3};

// Five-bit channels are widened by << 3 and six-bit ones by << 2, so full red is 248 and full
// green 252, not 255. With c0 > c1 the two mixes are thirds: (2 * 248 + 0) / 3 = 165 and 248 / 3 =
// 82. Otherwise the third colour is the average, 248 / 2 = 124, and index 3 is transparent. Equal
// colours fall on that second side.
TEST(DXTDecoder, ColourBlocksWidenByShiftAndFollowTheTwoColourModes) {
  struct Case {
    const char* what;
    uint16_t c0, c1;
    Texel expected[4];  // texels 0..3 of the first row
  } cases[] = {
      {"four colours",
       0xF800,
       0x001F,
       {{248, 0, 0, 255}, {0, 0, 248, 255}, {165, 0, 82, 255}, {82, 0, 165, 255}}},
      {"three colours and the transparent fourth",
       0x001F,
       0xF800,
       {{0, 0, 248, 255}, {248, 0, 0, 255}, {124, 0, 124, 255}, {0, 255, 255, 0}}},
      {"six-bit green",
       0x07E0,
       0x0000,
       {{0, 252, 0, 255}, {0, 0, 0, 255}, {0, 168, 0, 255}, {0, 84, 0, 255}}},
      {"equal colours use three",
       0x8410,
       0x8410,
       {{128, 128, 128, 255}, {128, 128, 128, 255}, {128, 128, 128, 255}, {0, 255, 255, 0}}},
  };
  for (const Case& c : cases) {
    const auto block = ColourBlock(c.c0, c.c1, kFirstRow0123);
    DXTDecoder decoder(block.data(), block.size(), 1, 4, 4);
    ASSERT_TRUE(decoder.Decode()) << c.what;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(At(decoder, i, 0), c.expected[i]) << c.what << " texel " << i;
    EXPECT_EQ(At(decoder, 0, 3), c.expected[0]) << c.what;  // index 0 elsewhere
  }
}

// Each alpha nibble is scaled by 17, so 15 reaches exactly 255 and 8 becomes 136. The low nibble
// of a byte belongs to the earlier texel: 0xF1 gives 17 and then 255.
TEST(DXTDecoder, Dxt3AlphaIsTheNibbleTimesSeventeen) {
  std::vector<uint8_t> data(16, 0);
  data[0] = 0xF1;                                                  // texel 0: 1, texel 1: 15
  data[1] = 0x08;                                                  // texel 2: 8, texel 3: 0
  const auto colour = ColourBlock(0x001F, 0xF800, kFirstRow0123);  // three-colour mode
  // In the 16-byte formats the colour block follows eight bytes of alpha.
  std::copy(colour.begin(), colour.end(), data.begin() + 8);
  DXTDecoder decoder(data.data(), data.size(), 3, 4, 4);
  ASSERT_TRUE(decoder.Decode());
  EXPECT_EQ(At(decoder, 0, 0), (Texel{0, 0, 248, 17}));
  EXPECT_EQ(At(decoder, 1, 0), (Texel{248, 0, 0, 255}));
  EXPECT_EQ(At(decoder, 2, 0), (Texel{124, 0, 124, 136}));
  EXPECT_EQ(At(decoder, 3, 0), (Texel{0, 255, 255, 0}));  // the fourth colour keeps the block's alpha
}

// With a0 > a1 indices 2 to 7 step by sevenths: index 2 is 6 * 255 / 7 = 218 and index 7 is 255 /
// 7 = 36. Otherwise indices 2 to 5 step by fifths, the first being 255 / 5 = 51, and indices 6 and
// 7 are fixed at 0 and 255.
TEST(DXTDecoder, Dxt5AlphaTablesOfSevenAndFiveSteps) {
  struct Case {
    uint8_t a0, a1;
    int expected[8];  // the value of each 3-bit index
  } cases[] = {
      {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
      {0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
  };
  for (const Case& c : cases) {
    // Texels 0..7 take the indices 0..7, read least significant bit first.
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(i) << (3 * i);
    std::vector<uint8_t> data(16, 0);
    data[0] = c.a0;
    data[1] = c.a1;
    // Eight 3-bit indices fill only the first three of these six bytes. The rest stay zero, which
    // gives the lower two rows index 0.
    for (int i = 0; i < 6; ++i) data[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
    const auto colour = ColourBlock(0xFFFF, 0x0000, kFirstRow0123);
    std::copy(colour.begin(), colour.end(), data.begin() + 8);
    DXTDecoder decoder(data.data(), data.size(), 5, 4, 4);
    ASSERT_TRUE(decoder.Decode());
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(At(decoder, i % 4, i / 4)[3], c.expected[i]) << int(c.a0) << " index " << i;
  }
}

TEST(DXTDecoder, SmallLevelsAreOneBlockAndOnlyTheirTexelsAreWritten) {
  int indices[16];
  // Column 0 of the block selects the second colour and the other columns the first, so the two
  // texels kept from the block must differ.
  for (int i = 0; i < 16; ++i) indices[i] = i % 4 == 0 ? 1 : 0;
  const auto block = ColourBlock(0xF800, 0x001F, indices);
  DXTDecoder decoder(block.data(), block.size(), 1, 2, 1);
  ASSERT_TRUE(decoder.Decode());
  ASSERT_EQ(decoder.GetOutputSize(), 8u);
  EXPECT_EQ(At(decoder, 0, 0), (Texel{0, 0, 248, 255}));
  EXPECT_EQ(At(decoder, 1, 0), (Texel{248, 0, 0, 255}));
  EXPECT_EQ(DXTDecoder::LevelSize(1, 2, 1), 8u);
  // Sides round up to whole blocks: 5 x 9 texels take 2 x 3 blocks of 16 bytes.
  EXPECT_EQ(DXTDecoder::LevelSize(5, 5, 9), 6u * 16u);
}

TEST(DXTDecoder, ShortOrUnknownDataDecodesOnlyWhatIsThere) {
  // 8 x 4 pixels need two blocks; one is given.
  const auto block = ColourBlock(0xF800, 0x001F, kFirstRow0123);
  DXTDecoder shortData(block.data(), block.size(), 1, 8, 4);
  EXPECT_FALSE(shortData.Decode());
  // The output has its full size although Decode() fails, and the texels of the absent block read
  // as zero.
  ASSERT_EQ(shortData.GetOutputSize(), 8u * 4u * 4u);
  EXPECT_EQ(At(shortData, 0, 0), (Texel{248, 0, 0, 255}));
  EXPECT_EQ(At(shortData, 4, 0), (Texel{0, 0, 0, 0}));

  for (int format : {0, 2, 4, 6}) {
    DXTDecoder unknown(block.data(), block.size(), format, 4, 4);
    EXPECT_FALSE(unknown.Decode()) << format;
    EXPECT_EQ(unknown.GetOutputSize(), 0u) << format;
  }
  DXTDecoder none(nullptr, 100, 1, 4, 4);
  EXPECT_FALSE(none.Decode());
  // A side over the limit leaves no output at all, unlike short data.
  DXTDecoder huge(block.data(), block.size(), 1, DXTDecoder::kMaxSide + 1, 4);
  EXPECT_FALSE(huge.Decode());
  EXPECT_EQ(huge.GetOutputSize(), 0u);
}

}  // namespace
