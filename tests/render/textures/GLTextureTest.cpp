/*
 * Runs the texture functions against a real GL context and reads the result back through GL
 * queries, texture images or drawn pixels. New() creates a texture and leaves it bound, and the
 * uploads and queries that follow act on that binding. Several tests switch fields of the shared
 * gGLCaps to send the same call down another path, such as decoding DXT data on the CPU. The
 * texture environment tests add a one-texel texture and draw a quad for each pair of modes, so
 * state left by an earlier draw matters there.
 */
#include "render/textures/GLTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "render/textures/RenderStatistics.h"
#include "tests/render/RenderFixture.h"

namespace {

class GLTextures : public test::RenderFixture {
 protected:
  // The names are deleted before the base class tears down, since glDeleteTextures needs a current
  // context. A name that a test has already deleted is silently ignored by GL.
  void TearDown() override {
    for (GLuint name : names_) glDeleteTextures(1, &name);
    RenderFixture::TearDown();
  }
  // Creation also binds the texture, which the tests rely on: UploadTexture and the query helpers
  // take no name.
  GLuint New() {
    const GLuint name = CreateGLTexture(false);
    names_.push_back(name);
    return name;
  }
  static GLint Parameter(GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
  }
  // A level that was never defined answers width 0, which the tests use to show that nothing was
  // uploaded there.
  static GLint Level(int level, GLenum name) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
  }
  // GL expands a compressed level to RGBA on this read, so both upload paths can be compared byte
  // by byte. The buffer is sized from the level itself.
  static std::vector<uint8_t> LevelPixels(int level) {
    std::vector<uint8_t> pixels(static_cast<size_t>(Level(level, GL_TEXTURE_WIDTH)) *
                                Level(level, GL_TEXTURE_HEIGHT) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  std::vector<GLuint> names_;
};

// A DXT1 chain of deterministic blocks: four-colour blocks whose 5- and 6-bit channels keep their top
// two bits clear, where widening by shift and by bit replication agree.
std::vector<uint8_t> Dxt1Chain(int width, int height) {
  std::vector<uint8_t> data(CompressedChainSize(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, width, height));
  uint32_t seed = 12345;
  // A fixed seed makes the blocks repeatable. The low eight bits are dropped because those of such
  // a generator repeat after short periods.
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (size_t at = 0; at + 8 <= data.size(); at += 8) {
    // Red and blue stay at most 3 and green at most 15. Blue 3 widens to 24 by shift, and
    // replication would add 3 >> 2 = 0; green 15 becomes 60 either way.
    uint16_t c0 = static_cast<uint16_t>(((next() % 4) << 11) | ((next() % 16) << 5) | (next() % 4));
    uint16_t c1 = static_cast<uint16_t>(((next() % 4) << 11) | ((next() % 16) << 5) | (next() % 4));
    if (c0 == c1) c0 = static_cast<uint16_t>(c0 | 0x0800);
    // The larger value goes first, because c0 < c1 would select the three-colour mode with its
    // transparent index.
    if (c0 < c1) std::swap(c0, c1);
    // One draw yields only 24 bits, so a second one shifted by 16 fills the top of the 32 index
    // bits.
    const uint32_t indices = static_cast<uint32_t>(next()) ^ (static_cast<uint32_t>(next()) << 16);
    const uint8_t block[8] = {static_cast<uint8_t>(c0),
                              static_cast<uint8_t>(c0 >> 8),
                              static_cast<uint8_t>(c1),
                              static_cast<uint8_t>(c1 >> 8),
                              static_cast<uint8_t>(indices),
                              static_cast<uint8_t>(indices >> 8),
                              static_cast<uint8_t>(indices >> 16),
                              static_cast<uint8_t>(indices >> 24)};
    std::copy(block, block + 8, data.begin() + static_cast<long>(at));
  }
  return data;
}

// Follows one texture through creation, upload, counting and deletion. The upload must come before
// the counted frame, because the byte count depends on the texture's size and format.
TEST_F(GLTextures, NamesAreCreatedBoundCountedAndDeletedOnlyWhenTheyAreTextures) {
  gRenderStatistics.enabled = true;
  gRenderStatistics.BeginFrame();
  const GLuint name = New();
  EXPECT_NE(name, kUncreatedTextureName);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), name);
  const std::vector<uint8_t> pixels(64 * 64 * 4, 200);
  UploadTexture(GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, 64, 64, pixels.data(), 0);

  // The next frame binds it twice: two binds, one repeated, one distinct texture of 64 x 64 x 32 bits.
  gRenderStatistics.BeginFrame();
  BindGLTexture(name, false);
  BindGLTexture(name, false);
  EXPECT_EQ(gRenderStatistics.binds, 2);
  EXPECT_EQ(gRenderStatistics.repeatedBinds, 1);
  EXPECT_EQ(gRenderStatistics.distinctTextures, 1);
  // The texture is counted once although it was bound twice. The estimate is 16384 bytes plus a
  // third for mip maps, 21845, even though this upload asked for none.
  EXPECT_EQ(gRenderStatistics.textureBytes, 32 * 64 * 64 / 8 * 4 / 3);
  gRenderStatistics.BeginFrame();
  EXPECT_EQ(gRenderStatistics.binds, 0);
  EXPECT_EQ(gRenderStatistics.textureBytes, 0);
  // BeginFrame also forgets which textures were seen, so the same name counts as distinct again.
  BindGLTexture(name, false);
  EXPECT_EQ(gRenderStatistics.distinctTextures, 1);
  gRenderStatistics.enabled = false;
  // With the statistics disabled the bind counter still advances, from 1 to 2, but the texture is
  // no longer added to the distinct ones.
  BindGLTexture(0, false);
  EXPECT_EQ(gRenderStatistics.distinctTextures, 1);
  EXPECT_EQ(gRenderStatistics.binds, 2);

  DeleteGLTexture(12345678);  // not a texture: ignored
  DeleteGLTexture(name);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTextures, WithoutAContextTheNameStaysThePreset) {
  MakeGLContextCurrent(-1, false);
  EXPECT_EQ(CreateGLTexture(false), kUncreatedTextureName);
  // The context has to be current again before TearDown makes its GL calls.
  MakeGLContextCurrent(0, false);
}

// Sized, unsized and BGR formats share one table. A format it does not know, here GL_LUMINANCE8,
// counts as 0 bits and so adds nothing to the byte total.
TEST_F(GLTextures, BitsPerTexelOfTheStatistics) {
  struct Case {
    GLenum format;
    int bits;
  } cases[] = {{GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 4},
               {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 8},
               {GL_ALPHA8, 8},
               {GL_RGB5_A1, 16},
               {GL_RGB8, 24},
               {GL_BGR_EXT, 24},
               {GL_RGBA, 32},
               {GL_BGRA_EXT, 32},
               {GL_LUMINANCE8, 0}};
  for (const Case& c : cases) EXPECT_EQ(CRenderStatistics::BitsPerTexel(c.format), c.bits) << c.format;
}

// TEX_LINEAR alone decides the magnification filter. TEX_TRILINEAR blends between mip levels and,
// even without TEX_LINEAR, makes the minification linear inside a level. Without mip maps it only
// turns the minification filter to GL_LINEAR.
TEST_F(GLTextures, UploadFlagsChooseFiltersAndWrapping) {
  struct Case {
    uint8_t flags;
    GLint minFilter, magFilter;
  } cases[] = {
      {0, GL_NEAREST, GL_NEAREST},
      {TEX_LINEAR, GL_LINEAR, GL_LINEAR},
      {TEX_TRILINEAR, GL_LINEAR, GL_NEAREST},
      {TEX_TRILINEAR | TEX_LINEAR, GL_LINEAR, GL_LINEAR},
      {TEX_MIPMAPS, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
      {TEX_MIPMAPS | TEX_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
      {TEX_MIPMAPS | TEX_TRILINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST},
      {TEX_MIPMAPS | TEX_TRILINEAR | TEX_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
  };
  // A side of 16 gives the levels 16, 8, 4, 2 and 1, so level 4 is the last of a full chain.
  const std::vector<uint8_t> pixels(16 * 16 * 4, 90);
  for (const Case& c : cases) {
    // A fresh texture for each case keeps the filters and levels of the previous one from showing
    // through.
    New();
    UploadTexture(GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, 16, 16, pixels.data(), c.flags);
    EXPECT_EQ(Parameter(GL_TEXTURE_MIN_FILTER), c.minFilter) << int(c.flags);
    EXPECT_EQ(Parameter(GL_TEXTURE_MAG_FILTER), c.magFilter) << int(c.flags);
    EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    // Mip maps are built down to 1 x 1 only when asked for.
    EXPECT_EQ(Level(4, GL_TEXTURE_WIDTH), (c.flags & TEX_MIPMAPS) ? 1 : 0) << int(c.flags);
  }
  New();
  UploadTexture(GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, 16, 16, pixels.data(), TEX_CLAMP_S);
  // Clamping S must leave T repeating. The wrap mode depends on the capability, so the expected
  // value is chosen the same way.
  EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_S), gGLCaps.textureEdgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP);
  EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
  // Switching the capability off forces the plain GL_CLAMP fallback, checked here on the other
  // axis.
  gGLCaps.textureEdgeClamp = false;
  New();
  UploadTexture(GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, 16, 16, pixels.data(), TEX_CLAMP_T);
  EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_T), GL_CLAMP);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The estimate follows the internal format, not the four-byte source pixels: GL_RGB5 counts two
// bytes per texel. Mip maps add a third, rounded down, so 8192 bytes become 8192 * 4 / 3 = 10922.
TEST_F(GLTextures, UploadEstimatesItsBytes) {
  struct Case {
    GLint format;
    uint8_t flags;
    int32_t bytes;
  } cases[] = {
      {GL_RGBA8, 0, 64 * 64 * 4},       {GL_RGBA8, TEX_MIPMAPS, 21845}, {GL_RGB8, 0, 64 * 64 * 3},
      {GL_RGB5, 0, 64 * 64 * 2},        {GL_RGB5_A1, 0, 64 * 64 * 2},   {GL_ALPHA8, 0, 64 * 64},
      {GL_RGB5_A1, TEX_MIPMAPS, 10922},
  };
  const std::vector<uint8_t> pixels(64 * 64 * 4, 7);
  for (const Case& c : cases) {
    New();
    EXPECT_EQ(UploadTexture(GL_TEXTURE_2D, GL_RGBA, c.format, 64, 64, pixels.data(), c.flags), c.bytes)
        << c.format;
  }
}

TEST_F(GLTextures, AnAlphaImageKeepsWhiteColourChannels) {
  // Rows are two bytes long. With an unpack alignment of 4 the second row would be read from byte
  // 4, past the end of this vector.
  const std::vector<uint8_t> alpha = {0, 64, 128, 255};
  New();
  UploadTexture(GL_TEXTURE_2D, GL_ALPHA, GL_RGBA8, 2, 2, alpha.data(), 0);
  const std::vector<uint8_t> pixels = LevelPixels(0);
  for (int i = 0; i < 4; ++i) {
    // GL fills the colours of a GL_ALPHA image with 0, so white has to come from the upload
    // itself.
    EXPECT_EQ(pixels[i * 4], 255) << i;
    EXPECT_EQ(pixels[i * 4 + 2], 255) << i;
    EXPECT_EQ(pixels[i * 4 + 3], alpha[i]) << i;
  }
  // The red bias must be back at 0 after the upload, or it would brighten later pixel transfers
  // too.
  float bias = 1;
  glGetFloatv(GL_RED_BIAS, &bias);
  EXPECT_FLOAT_EQ(bias, 0);
}

// Each level takes whole 8-byte blocks: 64 x 16 is 16 * 4 blocks or 512 bytes, and 4 x 1, 2 x 1
// and 1 x 1 still take one block each. The sum is 712. The height reaches 1 at level 4 and stays
// there while the width goes on halving.
TEST_F(GLTextures, ADxt1ChainOf64By16UploadsSevenLevels) {
  const std::vector<uint8_t> chain = Dxt1Chain(64, 16);
  ASSERT_EQ(chain.size(), 712u);
  const int sizes[7] = {512, 128, 32, 16, 8, 8, 8};
  const int widths[7] = {64, 32, 16, 8, 4, 2, 1};
  const int heights[7] = {16, 8, 4, 2, 1, 1, 1};
  for (bool compressed : {true, false}) {
    gGLCaps.textureCompression = compressed;
    New();
    // The answer is the size of the compressed chain on both paths, even when the levels end up as
    // RGBA8.
    EXPECT_EQ(UploadCompressedTexture(GL_TEXTURE_2D, GL_RGBA, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 64, 16,
                                      chain.size(), chain.data(), TEX_LINEAR),
              712)
        << compressed;
    for (int level = 0; level < 7; ++level) {
      EXPECT_EQ(Level(level, GL_TEXTURE_WIDTH), widths[level]) << level;
      EXPECT_EQ(Level(level, GL_TEXTURE_HEIGHT), heights[level]) << level;
      EXPECT_EQ(Level(level, GL_TEXTURE_COMPRESSED), compressed ? 1 : 0) << level;
      if (compressed) {
        EXPECT_EQ(Level(level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), sizes[level]) << level;
      } else {
        EXPECT_EQ(Level(level, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8) << level;
      }
    }
    EXPECT_EQ(Level(7, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(Parameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The length is checked against the whole chain before the first level goes up. Level 0 stays
// undefined although its 512 bytes are present.
TEST_F(GLTextures, AChainShorterThanItsLevelsIsRefusedUnread) {
  StartConsole();
  const std::vector<uint8_t> chain = Dxt1Chain(64, 16);
  for (bool compressed : {true, false}) {
    gGLCaps.textureCompression = compressed;
    New();
    // One byte short: the last level would be read past the given size.
    std::vector<uint8_t> shortChain(chain.begin(), chain.end() - 1);
    EXPECT_EQ(UploadCompressedTexture(GL_TEXTURE_2D, GL_RGBA, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 64, 16,
                                      shortChain.size(), shortChain.data(), 0),
              0);
    EXPECT_EQ(Level(0, GL_TEXTURE_WIDTH), 0) << compressed;  // nothing uploaded
  }
  // One message comes from each of the two paths, so the check does not depend on compression
  // support.
  EXPECT_EQ(CountContaining("711 bytes given, its mip chain needs 712"), 2);
  // Formats that are not DXT and empty sizes are refused too.
  EXPECT_EQ(UploadCompressedTexture(GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, 64, 16, chain.size(), chain.data(), 0),
            0);
  EXPECT_EQ(UploadCompressedTexture(GL_TEXTURE_2D, GL_RGBA, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 16,
                                    chain.size(), chain.data(), 0),
            0);
}

TEST_F(GLTextures, Dxt1UploadsTheSamePixelsCompressedAndThroughTheDecoder) {
  const std::vector<uint8_t> chain = Dxt1Chain(64, 64);
  std::vector<uint8_t> pixels[2];
  for (int path = 0; path < 2; ++path) {
    gGLCaps.textureCompression = path == 0;
    New();
    ASSERT_GT(UploadCompressedTexture(GL_TEXTURE_2D, GL_RGBA, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 64, 64,
                                      chain.size(), chain.data(), 0),
              0);
    // Confirms that the switch really selected the path, as otherwise the comparison could pass by
    // taking the same one twice.
    EXPECT_EQ(Level(0, GL_TEXTURE_COMPRESSED), path == 0 ? 1 : 0);
    pixels[path] = LevelPixels(0);
  }
  ASSERT_EQ(pixels[0].size(), 64u * 64u * 4u);
  ASSERT_EQ(pixels[1].size(), pixels[0].size());
  int worst = 0;
  for (size_t i = 0; i < pixels[0].size(); ++i)
    worst = std::max(worst, std::abs(pixels[0][i] - pixels[1][i]));
  // Only the mixed colours may differ, by the rounding of their thirds, because the chain avoids
  // channel values that the two ways of widening treat differently.
  EXPECT_LE(worst, 1);
}

// One unit: the previous colour is the primary colour. Texture (0.4, 0.6, 0.8, 0.5), primary
// (0.5, 0.25, 1.0, 0.25).
class TexEnvModes : public GLTextures {
 protected:
  void SetUp() override {
    GLTextures::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so this one has to stop
    // by itself before making GL calls.
    if (HasFatalFailure()) return;
    // In 255ths these are 0.4, 0.6, 0.8 and about 0.502. A single texel gives the same sample at
    // any coordinate inside the quad.
    const uint8_t texel[4] = {102, 153, 204, 128};
    New();
    UploadTexture(GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, 1, 1, texel, 0);
    glEnable(GL_TEXTURE_2D);
    PixelProjection();
  }
  // Nothing resets the texture environment between calls, so whatever a mode leaves untouched
  // carries over from the draw before.
  test::Rgba Draw(int colourMode, int alphaMode) {
    Clear(0, 0, 0, 0);
    SetTextureEnvMode(colourMode, alphaMode);
    glColor4f(0.5f, 0.25f, 1.0f, 0.25f);
    Quad(10, 10, 30, 30);
    return Pixel(20, 20);
  }
  static GLint Env(GLenum name) {
    GLint value = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, name, &value);
    return value;
  }
};

// Modulating gives 0.4 * 0.5 = 0.2 for red, and adding clamps blue at 1. R_TEXENV_ALPHA blends by
// the texture's alpha: 0.4 * 0.5 + 0.5 * 0.5 = 0.45. R_TEXENV_INV_MODULATE multiplies the texture
// by one minus the previous colour, so green is 0.6 * 0.75 = 0.45 and blue 0. The modes with
// texture alpha scale the previous value by 0.5.
TEST_F(TexEnvModes, EachModeCombinesTextureAndPreviousColour) {
  struct Case {
    int colour, alpha;
    float rgba[4];
  } cases[] = {
      {R_TEXENV_DEFAULT, 0, {0.2f, 0.15f, 0.8f, 0.125f}},
      {R_TEXENV_ADD, R_TEXENV_MODULATE, {0.9f, 0.85f, 1.0f, 0.125f}},
      {R_TEXENV_MODULATE, R_TEXENV_REPLACE, {0.2f, 0.15f, 0.8f, 0.5f}},
      {R_TEXENV_ALPHA, R_TEXENV_PREVIOUS, {0.45f, 0.425f, 0.9f, 0.25f}},
      {R_TEXENV_REPLACE, R_TEXENV_MODULATE_WITH_TEXTURE_ALPHA, {0.4f, 0.6f, 0.8f, 0.125f}},
      {R_TEXENV_INV_MODULATE, R_TEXENV_REPLACE, {0.2f, 0.45f, 0.0f, 0.5f}},
      {R_TEXENV_PREVIOUS, R_TEXENV_DEFAULT, {0.5f, 0.25f, 1.0f, 0.125f}},
      {R_TEXENV_MODULATE_WITH_TEXTURE_ALPHA, R_TEXENV_PREVIOUS, {0.25f, 0.125f, 0.5f, 0.25f}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(Near(Draw(c.colour, c.alpha), Bytes(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]), 2, true))
        << "modes " << c.colour << ", " << c.alpha;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Colour and alpha are set separately, and some modes do not touch the alpha combiner. Each check
// therefore draws first with a pair that leaves a known state behind.
TEST_F(TexEnvModes, ModesThatLeaveTheAlphaCombinerKeepThePreviousOne) {
  Draw(R_TEXENV_REPLACE, R_TEXENV_REPLACE);
  // (1, 1): texture + previous colour; the alpha keeps the texture's alpha of the previous call.
  EXPECT_TRUE(Near(Draw(R_TEXENV_ADD, R_TEXENV_ADD), Bytes(0.9f, 0.85f, 1.0f, 0.5f), 2, true));
  EXPECT_EQ(Env(GL_COMBINE_ALPHA_ARB), GL_REPLACE);
  // (0, 4): plain GL_MODULATE; the combiner's alpha stays as it was.
  Draw(R_TEXENV_MODULATE, R_TEXENV_PREVIOUS);
  // Alpha is 0.5 * 0.25 = 0.125 rather than the texture's 0.5, so colour mode 0 ignores the alpha
  // mode it is given.
  EXPECT_TRUE(Near(Draw(R_TEXENV_DEFAULT, R_TEXENV_REPLACE), Bytes(0.2f, 0.15f, 0.8f, 0.125f), 2, true));
  EXPECT_EQ(Env(GL_TEXTURE_ENV_MODE), GL_MODULATE);
  EXPECT_EQ(Env(GL_COMBINE_ALPHA_ARB), GL_REPLACE);
  EXPECT_EQ(Env(GL_SOURCE0_ALPHA_ARB), GL_PREVIOUS_ARB);
  // A colour mode above 8 keeps the colour part.
  Draw(R_TEXENV_REPLACE, R_TEXENV_REPLACE);
  EXPECT_TRUE(Near(Draw(9, 9), Bytes(0.4f, 0.6f, 0.8f, 0.5f), 2, true));
  // Without the combiners only mode 0 does anything.
  gGLCaps.textureEnvCombine = false;
  // This call sets GL_MODULATE, the state that the ignored replace mode must leave in place.
  Draw(R_TEXENV_DEFAULT, 0);
  EXPECT_TRUE(Near(Draw(R_TEXENV_REPLACE, R_TEXENV_REPLACE), Bytes(0.2f, 0.15f, 0.8f, 0.125f), 2, true));
  EXPECT_EQ(Env(GL_TEXTURE_ENV_MODE), GL_MODULATE);
}

// The mode computes texture * primary + previous: red is 0.4 * 0.5 + 0.5 = 0.7, alpha 0.5 * 0.25 +
// 0.25 = 0.375, and blue clamps at 1. With neither extension the result is plain modulation, and
// one message is logged for the colour mode and one for the alpha mode.
TEST_F(TexEnvModes, ModulatePrimaryAddPreviousByEachCombinerAndTheFallback) {
  StartConsole();
  struct Case {
    const char* path;
    bool combine3, combine4;
    float rgba[4];
    int logged;
  } cases[] = {
      {"combine3", true, false, {0.7f, 0.4f, 1.0f, 0.375f}, 0},
      {"combine4", false, true, {0.7f, 0.4f, 1.0f, 0.375f}, 0},
      {"fallback", false, false, {0.2f, 0.15f, 0.8f, 0.125f}, 2},
  };
  // The log is not cleared between cases, so the expected count is a running sum.
  int total = 0;
  for (const Case& c : cases) {
    gGLCaps.textureEnvCombine3 = c.combine3;  // llvmpipe names it GL_ATI_: the same enumerants
    gGLCaps.textureEnvCombine4 = c.combine4;
    const test::Rgba pixel =
        Draw(R_TEXENV_MODULATE_PRIMARY_ADD_PREVIOUS, R_TEXENV_MODULATE_PRIMARY_ADD_PREVIOUS);
    EXPECT_TRUE(Near(pixel, Bytes(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]), 2, true)) << c.path;
    total += c.logged;
    EXPECT_EQ(CountContaining("R_TEXENV_MODULATE_PRIMARY_ADD_PREVIOUS mode not supported by this hardware"),
              total)
        << c.path;
  }
}

TEST_F(GLTextures, ScaleImageDataResamplesRawPixels) {
  // Two red rows over two blue ones, halved: one red row over one blue.
  uint8_t source[4 * 4 * 3] = {};
  for (int i = 0; i < 16; ++i) source[i * 3 + (i < 8 ? 0 : 2)] = 255;
  // Both images are tightly packed: the second scaled row starts at byte 6, not at a multiple of
  // four. Halving maps each target row to source rows of one colour, so the expected values are
  // exact.
  uint8_t scaled[2 * 2 * 3] = {};
  ASSERT_TRUE(ScaleImageData(4, 4, source, 2, 2, scaled, 24));
  const uint8_t expected[2 * 2 * 3] = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(scaled[i], expected[i]) << i;
}

// Modes 1 and 2 both leave coordinate generation on, and 0 turns it off for S and T together.
TEST_F(GLTextures, SphereMappingSwitchesBothCoordinates) {
  SetTexGenMode(1);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_T));
  GLint mode = 0;
  glGetTexGeniv(GL_T, GL_TEXTURE_GEN_MODE, &mode);
  EXPECT_EQ(mode, GL_SPHERE_MAP);
  SetTexGenMode(2);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
  SetTexGenMode(0);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
}

}  // namespace
