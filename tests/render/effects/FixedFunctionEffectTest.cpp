// The built-in fixed-function effects drawn through the render queue on quads, checked by reading the
// pixels back, and their table answers, parameters and defaults.
#include "render/effects/FixedFunctionEffects.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/reflection/PropertyList.h"
#include "properties/HardwareShaderParamPackage.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderStateCache.h"
#include "render/textures/GLTexture.h"
#include "tests/render/lights/LightFixture.h"

namespace test {
namespace {

// A quad from (x0, y0) to (x1, y1) facing +z, with texture coordinates 0..1 and optional vertex colours,
// drawn with a built-in effect.
struct CEffectQuad {
  // The item is built from the addresses of the vertices and range members, so a quad has to stay
  // alive and in place until Flush has drawn it. The members are declared in that order so that
  // the item, declared last, is destroyed first.
  CEffectQuad(float x0, float y0, float x1, float y1, int effect, const uint32_t* colours = nullptr)
      : vertices(true), range(nullptr, PRIM_QUADS) {
    const CVector3 corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    const CVector3 normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const CVector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The same coordinates go in as both sets, so an effect that reads the second set, such as the
    // lightmap one, samples the quad just as one that reads the first.
    vertices.SetArrays(4, corners, normals, uv, uv, colours, nullptr);
    range.SetRange(0, 4);
    item = std::make_unique<CRenderItem>(&range, &vertices, nullptr);
    // Elsewhere in these tests a reference from GetBuiltInEffect is given back with ReleaseEffect.
    // Here it is handed to the item, so there is no release.
    item->SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(effect));
  }
  // Forwards to the item, so quad->params and quad->flags are the item's own, while quad.item is
  // the pointer that the render queue takes. Loops over pointers to quads therefore need
  // (*quad)->.
  CRenderItem* operator->() { return item.get(); }

  CVertexBuffer vertices;
  CAGPIndexBufferRange range;
  std::unique_ptr<CRenderItem> item;
};

class FixedFunctionEffects : public LightFixture {
 protected:
  // The textures go before the base fixture is torn down, because deleting a GL name needs a
  // current context.
  void TearDown() override {
    for (GLuint name : textures_) DeleteGLTexture(name);
    LightFixture::TearDown();
  }
  // A 2 x 2 texture of one colour.
  GLint Texture(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t texel[4] = {r, g, b, a};
    std::vector<uint8_t> pixels;
    // Four copies of the four bytes make the 16 bytes of a 2 x 2 RGBA image. With all texels
    // equal, a sample gives the same colour whatever coordinates an effect generates, so the
    // expected pixels depend only on how the effect combines its inputs.
    for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), texel, texel + 4);
    // UploadTexture is given a target but no name, so it fills the texture that CreateGLTexture
    // left bound. Nothing may bind another texture between the two calls.
    const GLuint name = CreateGLTexture(false);
    UploadTexture(GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, 2, 2, pixels.data(), TEX_CLAMP_S | TEX_CLAMP_T);
    textures_.push_back(name);
    return static_cast<GLint>(name);
  }
  // A white diffuse material without ambient: the lit colour is the light's colour times N.L.
  static void WhiteMaterial() {
    // Black ambient is needed as well as white diffuse: otherwise GL's global ambient light would
    // be added to the result and shift the expected values. The material is context state, so it
    // is set before the Flush that draws with it.
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
  }

  // Names made by Texture and owned by the fixture. Tests put them into items but don't delete
  // them, so several items can share one texture.
  std::vector<GLuint> textures_;
};

TEST_F(FixedFunctionEffects, TheRegistryHoldsTheBuiltInsByIndexWithTheirTableAnswers) {
  struct CRow {
    int index;
    const char* name;
    bool listed, lights, normals;
    // The texture coordinate set that the effect reads for each purpose, or -1 when it reads none.
    int baseSet, lightmapSet;
  };
  // Lights and normals agree in every row, as lighting is what needs the normals. Only rows 1, 5
  // and 6 have a lightmap set, so those three must also answer true to NeedsLightmap.
  const CRow rows[] = {
      {0, "#Texture&Light", true, true, true, 0, -1},
      {1, "#Texture&Lightmap", true, true, true, 0, 1},
      {2, "#Texture&ConstantColor", true, false, false, 0, -1},
      {3, "#NoTextureLight", true, true, true, -1, -1},
      {4, "#NoTextureConstantColor", true, false, false, -1, -1},
      {5, "#LightmapOnly", true, false, false, -1, 1},
      {6, "#TwoTerrainTexturesLightmapAndVertexAlpha", false, true, true, 0, 1},
      {7, "#TwoTerrainTexturesLightAndVertexAlpha", false, true, true, 0, -1},
      {8, "#TwoTerrainTexturesVertexAlpha", false, false, false, 0, -1},
      {9, "#ComposeTwoTexturesAndModulate", false, false, false, 0, -1},
      {10, "#Sky-Basic", true, false, false, 0, -1},
      {11, "#AlphaFromTexture&ConstantColor", false, false, false, 0, -1},
      {12, "#ProjectedShadow", false, false, false, -1, -1},
      {13, "#ProjectedShadowAlphaTexture", false, false, false, 0, -1},
      {14, "#StandardShaderShadowToTexture", false, false, false, -1, -1},
      {15, "#CStandardShaderAlphaFromTextureConstantColor&ConstantColor", false, false, false, 0, -1},
      {16, "#SimpleWater", true, true, true, 0, -1},
  };
  for (const CRow& row : rows) {
    SCOPED_TRACE(row.name);
    CRenderEffect* effect = gHardwareShaderManager.GetBuiltInEffect(row.index);
    ASSERT_NE(effect, nullptr);
    EXPECT_STREQ(effect->GetName(), row.name);
    EXPECT_TRUE(effect->IsBuiltIn());
    EXPECT_EQ(effect->IsListed(), row.listed);
    EXPECT_EQ(effect->NeedsGLLights(), row.lights);
    EXPECT_EQ(effect->UsesNormals(), row.normals);
    EXPECT_EQ(effect->GetBaseTexCoordSet(), row.baseSet);
    EXPECT_EQ(effect->GetLightmapTexCoordSet(), row.lightmapSet);
    EXPECT_EQ(effect->NeedsLightmap(), row.lightmapSet >= 0);
    EXPECT_TRUE(effect->IsValid());
    EXPECT_FALSE(effect->IsProgrammable());
    ASSERT_NE(effect->GetParameterList(), nullptr);
    // Only the presence of the descriptor is checked here, so no object is supplied for it to
    // point into.
    void* at = nullptr;
    EXPECT_NE(effect->GetParameterList()->Find("Alpha_test_level", at), nullptr);
    // Found by name too, case-insensitively.
    std::string lower = row.name;
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    CRenderEffect* byName = gHardwareShaderManager.FindEffect(lower.c_str(), false);
    EXPECT_EQ(byName, effect);
    // The lookup by index and the lookup by name each took a reference to the same effect, so
    // there are two releases.
    gHardwareShaderManager.ReleaseEffect(byName);
    gHardwareShaderManager.ReleaseEffect(effect);
  }
  EXPECT_STREQ(gHardwareShaderManager.GetDefaultEffect()->GetName(), "#Texture&ConstantColor");
}

TEST_F(FixedFunctionEffects, ParameterSetsAndDefaultsLandAtTheirBlockOffsets) {
  CRenderEffect* colour = gHardwareShaderManager.GetBuiltInEffect(FX_TEXTURE_CONSTANT_COLOR);
  CRenderEffect* sky = gHardwareShaderManager.GetBuiltInEffect(FX_SKY_BASIC);
  CRenderEffect* water = gHardwareShaderManager.GetBuiltInEffect(FX_SIMPLE_WATER);
  std::vector<std::string> names;
  // The descriptors form a linked list, and the comparison covers their order as well as their
  // names.
  for (const CPropertyDesc* d = colour->GetParameterList()->GetFirst(); d; d = d->GetNext())
    names.push_back(d->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha_test_level", "Constant_color", "Secondary_color",
                                             "Color_animation", "Cycle_time", "Cycle_offset"}));

  // Reads a float at a byte offset from the start of the block. The memcpy avoids reading the
  // block through a pointer of another type.
  const auto floatAt = [](const CHardwareShaderParamPackage& p, int offset) {
    float v;
    std::memcpy(&v, reinterpret_cast<const char*>(&p.block) + offset, sizeof v);
    return v;
  };
  CHardwareShaderParamPackage package;
  colour->InitParameterDefaults(package);
  EXPECT_FLOAT_EQ(floatAt(package, 224), 0.2f);
  // Offsets 32, 36, 40 and 44 are the four components of the constant colour, which defaults to
  // opaque white.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(floatAt(package, 32 + 4 * i), 1.0f);
  // The secondary colour starts at 48, so 48 + 3 x 4 = 60 is its alpha.
  EXPECT_FLOAT_EQ(floatAt(package, 60), 0.5f);
  // Offset 196 is the cycle time, the first of the two cycle values that the animation test writes
  // there.
  EXPECT_FLOAT_EQ(floatAt(package, 196), 1.0f);

  CHardwareShaderParamPackage skyPackage;
  sky->InitParameterDefaults(skyPackage);
  EXPECT_FLOAT_EQ(floatAt(skyPackage, 48), 1.0f);
  EXPECT_FLOAT_EQ(floatAt(skyPackage, 96), 1.0f);
  // Effects lay out the same block differently: offset 32 is 1 in the constant colour effect's
  // defaults but 0 in the sky's. An offset has meaning only together with its effect.
  EXPECT_FLOAT_EQ(floatAt(skyPackage, 32), 0.0f);
  // The descriptor of "Texture_2_scale" writes into the package's block at 96.
  void* at = &skyPackage;
  const CPropertyDesc* scale = sky->GetParameterList()->Find("Texture_2_scale", at);
  ASSERT_NE(scale, nullptr);
  // The text holds four numbers; the first lands at 96 and the second at 100, replacing the
  // default of 1 checked above.
  scale->ParseText(at, "3 4 0 0");
  EXPECT_FLOAT_EQ(floatAt(skyPackage, 96), 3.0f);
  EXPECT_FLOAT_EQ(floatAt(skyPackage, 100), 4.0f);

  CHardwareShaderParamPackage waterPackage;
  water->InitParameterDefaults(waterPackage);
  EXPECT_FLOAT_EQ(floatAt(waterPackage, 48), 1.0f);
  EXPECT_FLOAT_EQ(floatAt(waterPackage, 68), 1.0f);
  for (CRenderEffect* e : {colour, sky, water}) gHardwareShaderManager.ReleaseEffect(e);
}

TEST_F(FixedFunctionEffects, SineColourAnimationRunsFromTheConstantToTheSecondaryColour) {
  CShaderParamBlock block;
  const float constant[4] = {1, 0, 0, 1}, secondary[4] = {0, 0, 1, 0.5f};
  // The kind of animation is stored as a 32-bit integer, between floats, so it must not be written
  // as 1.0f.
  const int32_t sine = 1;
  // Cycle time and cycle offset, stored next to each other at 196 and 200.
  const float cycle[2] = {1.0f, 0.0f};
  char* bytes = reinterpret_cast<char*>(&block);
  std::memcpy(bytes + 32, constant, sizeof constant);
  std::memcpy(bytes + 48, secondary, sizeof secondary);
  std::memcpy(bytes + 192, &sine, sizeof sine);
  std::memcpy(bytes + 196, cycle, sizeof cycle);
  float out[4];
  ComputeColorAnimation(&block, 0.0f, out);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_NEAR(out[2], 0.0f, 1e-6);
  // Half way through a cycle of 1 the secondary colour is reached in full: red falls from 1 to 0,
  // blue rises from 0 to 1 and alpha ends at 0.5. The sine isn't exact in floating point, hence
  // the small tolerances.
  ComputeColorAnimation(&block, 0.5f, out);
  EXPECT_NEAR(out[0], 0.0f, 1e-6);
  EXPECT_NEAR(out[2], 1.0f, 1e-6);
  EXPECT_NEAR(out[3], 0.5f, 1e-6);
  const int32_t none = 0;
  // With kind 0 the same time of 0.5 gives the constant colour again, so red goes back from 0 to
  // 1.
  std::memcpy(bytes + 192, &none, sizeof none);
  ComputeColorAnimation(&block, 0.5f, out);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
}

TEST_F(FixedFunctionEffects, TextureAndLightIsTheTextureTimesTheLightColour) {
  WhiteMaterial();
  CLightSource sun;
  // A w of 0 makes the light directional, so N.L is 1 over the whole quad and one pixel can stand
  // for all of it.
  sun.position = Vector(0, 0, 1, 0);  // from +z, straight onto the quad
  sun.SetColor(Vector(1.0f, 0.5f, 0.25f, 1.0f));
  // The lit tests fill the global light set before they construct the quad. An item has a light
  // set of its own, as the pass count test shows, so keep this order.
  gCurrentLightSet.BeginLights();
  gCurrentLightSet.AddLight(&sun);
  CEffectQuad quad(40, 40, 280, 200, FX_TEXTURE_LIGHT);
  quad->params.textureNames[0] = Texture(200, 160, 240, 255);
  AddToRenderQueue(quad.item.get());
  Flush();
  // Red is 200 x 1 = 200, green 160 x 0.5 = 80 and blue 240 x 0.25 = 60. The tolerance of 2 allows
  // for rounding to 8 bits along the way.
  EXPECT_TRUE(Near(Pixel(160, 120), Bytes(200 / 255.0f, 0.5f * 160 / 255.0f, 0.25f * 240 / 255.0f), 2));
  EXPECT_TRUE(Near(Pixel(10, 10), Bytes(0, 0, 0), 0));
  // The set was given the address of a local light, so it is emptied before that light goes out of
  // scope and before another test draws with it.
  gCurrentLightSet = CGLLightCache();
}

// A receiver pass of a projected shadow over a white frame: the shadow texture white everywhere, the
// light's view 10 units in front, intensity `factor` (the scene's shadow alpha defaults to 0.5), the
// receiver texture's alpha 0, optionally inverted.
TEST_F(FixedFunctionEffects, ProjectedShadowReceiverPassesDarkenByIntensityAndTheReceiverAlpha) {
  struct CCase {
    const char* name;
    int effect;
    float factor;
    float invert;
    int expected;
  };
  // A full shadow leaves 255 x (1 - 1.0 x 0.5) = 127.5, about 128, and intensity 0 leaves 255. The
  // alpha texture effect also scales the shadow by the receiver's alpha: 0 removes it, and
  // inverted, 1 - 0 = 1 brings back the 128.
  const CCase cases[] = {
      {"plain shadow", FX_PROJECTED_SHADOW, 1.0f, 0.0f, 128},
      {"intensity 0", FX_PROJECTED_SHADOW, 0.0f, 0.0f, 255},
      {"receiver alpha 0 cuts the shadow", FX_PROJECTED_SHADOW_ALPHA_TEXTURE, 1.0f, 0.0f, 255},
      {"inverted receiver alpha", FX_PROJECTED_SHADOW_ALPHA_TEXTURE, 1.0f, 1.0f, 128},
  };
  ASSERT_GE(gGLCaps.textureUnits, 4);
  const GLint shadow = Texture(255, 255, 255, 255);
  const GLint receiver = Texture(255, 255, 255, 0);
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The passes darken what is already in the frame, so each case has to start from white again.
    Clear(1, 1, 1, 1);
    CEffectQuad quad(100, 80, 220, 160, c.effect);
    quad->params.textureNames[0] = shadow;
    // The receiver is set for the plain effect too. Its alpha of 0 would cancel the shadow if that
    // effect used it, so the expected 128 also shows that it doesn't.
    quad->params.textureNames[1] = receiver;
    float* block = reinterpret_cast<float*>(&quad->params);
    // Offsets are written in bytes and divided by the size of a float to index the block: 44 / 4
    // is element 11.
    block[44 / 4] = c.factor;
    const float frustum[8] = {-1, 1, -1, 1, 1, 100, 1, 0};
    std::memcpy(block + 64 / 4, frustum, sizeof frustum);
    // A column-major matrix whose last four values are the translation: -10 in z puts the quad, at
    // z = 0, 10 units in front of the light.
    const float light[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
    std::memcpy(block + 96 / 4, light, sizeof light);
    // The inversion flag is a float here, although the colour animation keeps an integer at the
    // same offset.
    block[192 / 4] = c.invert;
    const float square[4] = {0, 0, 1, 1};
    std::memcpy(block + 208 / 4, square, sizeof square);
    AddToRenderQueue(quad.item.get());
    Flush();
    EXPECT_TRUE(
        Near(Pixel(160, 120), Bytes(c.expected / 255.0f, c.expected / 255.0f, c.expected / 255.0f), 2));
    EXPECT_TRUE(Near(Pixel(10, 10), Bytes(1, 1, 1), 0));
  }
}

TEST_F(FixedFunctionEffects, TextureAndLightWithoutATextureCannotBind) {
  CEffectQuad quad(40, 40, 280, 200, FX_TEXTURE_LIGHT);
  AddToRenderQueue(quad.item.get());
  Flush();
  // The failed bind must be reported once for the one queued item, and the item must not be drawn:
  // the pixel in the middle of the quad stays black.
  EXPECT_EQ(CountContaining("Shader cannot bind!"), 1);
  EXPECT_TRUE(Near(Pixel(160, 120), Bytes(0, 0, 0), 0));
}

TEST_F(FixedFunctionEffects, ConstantColourModulatesTheTextureOnOneOrTwoUnits) {
  // Without vertex colours the colour is the current colour; with vertex colours and a colour that is
  // not white, a second unit multiplies by it.
  const uint32_t grey[4] = {0xff808080u, 0xff808080u, 0xff808080u, 0xff808080u};
  CEffectQuad plain(0, 0, 160, 240, FX_TEXTURE_CONSTANT_COLOR);
  CEffectQuad coloured(160, 0, 320, 240, FX_TEXTURE_CONSTANT_COLOR, grey);
  const GLint texture = Texture(255, 128, 64, 255);
  for (CEffectQuad* quad : {&plain, &coloured}) {
    (*quad)->params.textureNames[0] = texture;
    (*quad)->SetConstantColour(0.5f, 1.0f, 1.0f, 1.0f);
  }
  // Colours in the vertex buffer are not enough; the item has to be flagged to use them.
  // CEffectQuad leaves that to the test, while CTerrainQuad sets the flag itself.
  coloured->flags |= RI_VERTEX_COLOURS;
  AddToRenderQueue(plain.item.get());
  AddToRenderQueue(coloured.item.get());
  Flush();
  EXPECT_TRUE(Near(Pixel(80, 120), Bytes(0.5f, 128 / 255.0f, 64 / 255.0f), 2));
  const float g = 128 / 255.0f;
  // The grey scales the plain result by 128 / 255: red 127.5 becomes 64, green 128 becomes 64 and
  // blue 64 becomes 32.
  EXPECT_TRUE(Near(Pixel(240, 120), Bytes(0.5f * g, g * 128 / 255.0f, g * 64 / 255.0f), 2));
}

TEST_F(FixedFunctionEffects, NoTextureConstantColourTakesTheOpacityAndInverseAlphaOnlyTheOthers) {
  // Blended with SRC_ALPHA over black, the colour shows the alpha each effect computed.
  CEffectQuad plain(0, 0, 160, 240, FX_NO_TEXTURE_CONSTANT_COLOR);
  CEffectQuad textured(160, 0, 320, 240, FX_TEXTURE_CONSTANT_COLOR);
  // The item's texture-alpha flag (on by default) adds the texture's alpha, 0, in inverse-alpha mode.
  textured->params.textureNames[0] = Texture(255, 255, 255, 0);
  for (CEffectQuad* quad : {&plain, &textured}) {
    (*quad)->SetConstantColour(1, 1, 1, 1);
    (*quad)->opacity = 0.25f;
    (*quad)->blendSource = GL_ONE_MINUS_SRC_ALPHA;
    (*quad)->blendDestination = GL_SRC_ALPHA;
    AddToRenderQueue(quad->item.get());
  }
  Flush();
  // Inverse alpha: colour x (1 - alpha); the plain effect's alpha is 0.25, the textured one's 0.75.
  EXPECT_TRUE(Near(Pixel(80, 120), Bytes(0.75f, 0.75f, 0.75f), 2));
  EXPECT_TRUE(Near(Pixel(240, 120), Bytes(0.25f, 0.25f, 0.25f), 2));
}

TEST_F(FixedFunctionEffects, NoTextureLightIsTheConstantColourTimesTheLight) {
  WhiteMaterial();
  CLightSource sun;
  sun.position = Vector(0, 0, 1, 0);
  sun.SetColor(Vector(0.5f, 1.0f, 1.0f, 1.0f));
  gCurrentLightSet.BeginLights();
  gCurrentLightSet.AddLight(&sun);
  CEffectQuad quad(40, 40, 280, 200, FX_NO_TEXTURE_LIGHT);
  quad->SetConstantColour(1.0f, 0.5f, 0.25f, 1.0f);
  AddToRenderQueue(quad.item.get());
  Flush();
  // The white material takes the constant colour's place nowhere: the result is light times
  // constant colour, 0.5 x 1, 1 x 0.5 and 1 x 0.25.
  EXPECT_TRUE(Near(Pixel(160, 120), Bytes(0.5f, 0.5f, 0.25f), 2));
  gCurrentLightSet = CGLLightCache();
}

TEST_F(FixedFunctionEffects, LightmapOnlyDrawsTheSecondSlotWithTheSecondCoordinateSet) {
  CEffectQuad quad(40, 40, 280, 200, FX_LIGHTMAP_ONLY);
  // Slot 0 is left empty on purpose. This effect has to bind without a base texture, unlike the
  // texture and light effect above.
  quad->params.textureNames[1] = Texture(90, 180, 30, 255);
  AddToRenderQueue(quad.item.get());
  Flush();
  EXPECT_TRUE(Near(Pixel(160, 120), Bytes(90 / 255.0f, 180 / 255.0f, 30 / 255.0f), 1));
}

TEST_F(FixedFunctionEffects, TheSkyInterpolatesItsSecondTextureOverItsFirstByItsAlpha) {
  CEffectQuad quad(40, 40, 280, 200, FX_SKY_BASIC);
  CHardwareShaderParamPackage defaults;
  quad->effect->InitParameterDefaults(defaults);
  // The sky needs its defaults, among them the texture scale of 1. The assignment replaces the
  // whole block, texture names included, so it has to come before the names are set.
  quad->params = defaults.block;
  quad->params.textureNames[0] = Texture(0, 0, 255, 255);
  quad->params.textureNames[1] = Texture(255, 255, 255, 64);
  AddToRenderQueue(quad.item.get());
  Flush();
  const float w = 64 / 255.0f;
  // The white second texture has weight 64 / 255 over the blue first one: red and green are 0 x (1
  // - w) + 1 x w = w, while blue is 1 in both textures and stays 1.
  EXPECT_TRUE(Near(Pixel(160, 120), Bytes(w, w, 1.0f), 2));
}

TEST_F(FixedFunctionEffects, WaterBlendsTheTextureOverItselfByItsAlpha) {
  // No light is added here. The expected black primary colour relies on the lit tests having
  // emptied the global light set when they finished.
  CEffectQuad quad(40, 40, 280, 200, FX_SIMPLE_WATER);
  quad->params.textureNames[0] = Texture(100, 200, 50, 255);
  AddToRenderQueue(quad.item.get());
  Flush();
  // Unlit (no light, white material): the primary colour is the ambient term, black; the first unit
  // gives texture x black, the second interpolates to the texture by its alpha (1).
  EXPECT_TRUE(Near(Pixel(160, 120), Bytes(100 / 255.0f, 200 / 255.0f, 50 / 255.0f), 2));
}

// A terrain quad: positions, normals, coordinate sets 0 to 2 and one vertex colour whose alpha is the
// blend weight between texture A and texture B.
struct CTerrainQuad {
  CTerrainQuad(float x0, float y0, float x1, float y1, int effect, uint8_t weight)
      : vertices(true), range(nullptr, PRIM_QUADS) {
    // One interleaved vertex: 12 bytes of position, 12 of normal, 3 x 8 of coordinates and 4 of
    // colour make 52. The assertion below rules out padding, which would shift the later vertices.
    struct CVertex {
      float position[3], normal[3], uv0[2], uv1[2], uv2[2];
      uint8_t colour[4];
    };
    static_assert(sizeof(CVertex) == 52);
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    CVertex data[4];
    for (int i = 0; i < 4; ++i) {
      data[i] = CVertex{{corners[i][0], corners[i][1], 0},
                        {0, 0, 1},
                        {uv[i][0], uv[i][1]},
                        {uv[i][0], uv[i][1]},
                        {uv[i][0], uv[i][1]},
                        {255, 255, 255, weight}};
    }
    // SetData receives the layout flags but no stride, so the size that the buffer derives from
    // the flags must match the struct.
    EXPECT_EQ(CVertexBuffer::GetVertexSize(kLayout), static_cast<int>(sizeof(CVertex)));
    vertices.SetData(kLayout, 4, data, true);
    range.SetRange(0, 4);
    item = std::make_unique<CRenderItem>(&range, &vertices, nullptr);
    item->SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(effect));
    // Always set, because the blend weight travels in the vertex colour's alpha.
    item->flags |= RI_VERTEX_COLOURS;
  }
  CRenderItem* operator->() { return item.get(); }
  // Describes the fields of CVertex; a change to one needs the same change to the other.
  static constexpr int kLayout =
      VB_POSITION | VB_NORMAL | VB_TEXCOORD0 | VB_TEXCOORD1 | VB_TEXCOORD2 | VB_COLOR;

  CVertexBuffer vertices;
  CAGPIndexBufferRange range;
  std::unique_ptr<CRenderItem> item;
};

TEST_F(FixedFunctionEffects, TerrainVertexAlphaBlendsTheTwoTexturesByTheVertexAlpha) {
  const GLint a = Texture(200, 0, 0, 255), b = Texture(0, 0, 200, 255);
  const uint8_t weights[3] = {0, 255, 128};
  // Held by pointer so that the quads don't move when the vector grows: their items are already in
  // the queue by then. The vector must outlive the Flush.
  std::vector<std::unique_ptr<CTerrainQuad>> quads;
  for (int i = 0; i < 3; ++i) {
    quads.push_back(std::make_unique<CTerrainQuad>(i * 100.0f, 0, i * 100.0f + 100, 240,
                                                   FX_TERRAIN_VERTEX_ALPHA, weights[i]));
    (*quads.back())->params.textureNames[0] = a;
    (*quads.back())->params.textureNames[1] = b;
    AddToRenderQueue(quads.back()->item.get());
  }
  Flush();
  const float w = 128 / 255.0f, c = 200 / 255.0f;
  EXPECT_TRUE(Near(Pixel(50, 120), Bytes(c, 0, 0), 2));
  EXPECT_TRUE(Near(Pixel(150, 120), Bytes(0, 0, c), 2));
  // With w = 128 / 255 the mix is about 200 x 0.498 = 100 red and 200 x 0.502 = 100 blue. Weights
  // 0 and 255 above give texture A alone and texture B alone.
  EXPECT_TRUE(Near(Pixel(250, 120), Bytes(c * (1 - w), 0, c * w), 2));
}

TEST_F(FixedFunctionEffects, TerrainLightBlendsUnderTheLightInOneOrTwoPasses) {
  WhiteMaterial();
  CLightSource sun;
  sun.position = Vector(0, 0, 1, 0);
  sun.SetColor(Vector(1.0f, 0.5f, 1.0f, 1.0f));
  const GLint a = Texture(200, 200, 0, 255), b = Texture(0, 200, 200, 255);
  const float w = 64 / 255.0f, c = 200 / 255.0f;
  // The capabilities are global, so they are copied here and put back after the loop. The checks
  // inside are EXPECT, not ASSERT, so a failed one still reaches the restore.
  const CGLCapabilities real = gGLCaps;
  for (bool onePass : {true, false}) {
    SCOPED_TRACE(onePass ? "crossbar" : "two passes");
    // Either extension is enough for one pass. Each is combined with the real capability so that
    // the test doesn't switch on something the GL lacks; the second round turns both off to force
    // two passes.
    gGLCaps.textureEnvCrossbar = onePass && real.textureEnvCrossbar;
    gGLCaps.textureEnvCombine4 = onePass && real.textureEnvCombine4;
    if (onePass && !gGLCaps.textureEnvCrossbar && !gGLCaps.textureEnvCombine4) continue;
    Clear(0, 0, 0, 0);
    gCurrentLightSet.BeginLights();
    gCurrentLightSet.AddLight(&sun);
    CTerrainQuad quad(40, 40, 280, 200, FX_TERRAIN_LIGHT_VERTEX_ALPHA, 64);
    EXPECT_EQ(quad->effect->GetPassCount(*quad.item), onePass ? 1 : 2);
    quad->params.textureNames[0] = a;
    quad->params.textureNames[1] = b;
    AddToRenderQueue(quad.item.get());
    Flush();
    // With w = 64 / 255, red is 200 x 0.749 = 150 and blue 200 x 0.251 = 50. Green is 200 in both
    // textures, so it shows only the light's 0.5: 100.
    EXPECT_TRUE(Near(Pixel(160, 120), Bytes(c * (1 - w), 0.5f * c, c * w), 2));
    if (!onePass) {
      // The two-pass path must leave the cached source factor at -1, which is no GL blend factor,
      // so a later request can't match it and be skipped.
      EXPECT_EQ(CRenderStateCache::Cached().blendSource, -1);
    }
    gCurrentLightSet = CGLLightCache();
  }
  gGLCaps = real;
}

TEST_F(FixedFunctionEffects, TerrainLightmapPassCountsFollowTheCardAndTheLights) {
  struct CCase {
    bool combine4;
    int units;
    bool lit;
    int passes;
  };
  // In these cases one pass takes more than two texture units and, when the item is lit, combine4
  // as well. Four units without combine4 do for an unlit item but not for a lit one, and combine4
  // with two units still needs two passes.
  const CCase cases[] = {{false, 2, false, 2},
                         {false, 4, false, 1},
                         {false, 4, true, 2},
                         {true, 4, true, 1},
                         {true, 2, true, 2}};
  const CGLCapabilities real = gGLCaps;
  // Declared before the quad, so it outlives the item whose light set holds its address.
  CLightSource sun;
  // One quad serves all cases because the pass count is worked out from the current capabilities
  // and lights at each call. Nothing is drawn, so the capabilities can be set to values the GL
  // doesn't have.
  CTerrainQuad quad(0, 0, 10, 10, FX_TERRAIN_LIGHTMAP_VERTEX_ALPHA, 0);
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.units);
    gGLCaps.textureEnvCombine4 = c.combine4;
    gGLCaps.textureUnits = c.units;
    // Emptied for each case so that the light of a lit case doesn't carry over into the next.
    quad->lights = CGLLightCache();
    if (c.lit) {
      quad->lights.BeginLights();
      quad->lights.AddLight(&sun);
    }
    EXPECT_EQ(quad->effect->GetPassCount(*quad.item), c.passes);
  }
  gGLCaps = real;
}

TEST_F(FixedFunctionEffects, TerrainLightmapAddsTheLightmapToTheLitBlend) {
  WhiteMaterial();
  CLightSource sun;
  sun.position = Vector(0, 0, 1, 0);
  sun.SetColor(Vector(0.5f, 0.5f, 0.5f, 1.0f));
  const GLint a = Texture(200, 0, 0, 255), b = Texture(0, 0, 200, 255), lightmap = Texture(64, 128, 64, 255);
  const float c = 200 / 255.0f;
  const CGLCapabilities real = gGLCaps;
  // The combine4 path where the GL has it, and the two-pass path of a two-unit card.
  for (bool combine4 : {true, false}) {
    SCOPED_TRACE(combine4 ? "combine4" : "two passes");
    // The same condition as for one lit pass in the test above: combine4 and more than two units.
    if (combine4 && !(real.textureEnvCombine4 && real.textureUnits > 2)) continue;
    gGLCaps.textureEnvCombine4 = combine4;
    gGLCaps.textureUnits = combine4 ? real.textureUnits : 2;
    Clear(0, 0, 0, 0);
    gCurrentLightSet.BeginLights();
    gCurrentLightSet.AddLight(&sun);
    CTerrainQuad quad(40, 40, 280, 200, FX_TERRAIN_LIGHTMAP_VERTEX_ALPHA, 255);
    quad->params.textureNames[0] = a;
    // The lightmap takes slot 1 here, which moves texture B to slot 2. In the terrain effects
    // without a lightmap, B is in slot 1.
    quad->params.textureNames[1] = lightmap;
    quad->params.textureNames[2] = b;
    AddToRenderQueue(quad.item.get());
    Flush();
    // Texture B x (lit colour 0.5 + lightmap).
    EXPECT_TRUE(Near(Pixel(160, 120), Bytes(0, 0, c * (0.5f + 64 / 255.0f)), 3));
    gCurrentLightSet = CGLLightCache();
  }
  // Puts the real capabilities back, since later tests choose their passes by them.
  gGLCaps = real;
}

}  // namespace
}  // namespace test
