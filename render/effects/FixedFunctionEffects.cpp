/*
 * Draws render items with fixed-function OpenGL. For each effect, BeginPass binds the vertex
 * arrays, loads textures, combiners and colours into the texture units and returns false when the
 * needed arrays cannot be bound; EndPass undoes that state, since GL keeps it for the next item.
 * Effect settings are read straight from the item's parameter block by byte offset, and the same
 * offsets serve the property declarations and defaults. Helpers act on the currently selected
 * texture unit, so the order of unit selection and setup matters throughout.
 * CreateFixedFunctionEffect turns an index into a new effect object.
 */
#include "render/effects/FixedFunctionEffects.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/reflection/PropertyList.h"
#include "core/settings/SceneMainFeel.h"
#include "math/Random.h"
#include "properties/HardwareShaderParamPackage.h"
#include "properties/PropertyKinds.h"
#include "render/buffers/VertexBuffer.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "render/gl/RenderStateCache.h"
#include "render/textures/GLTexture.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int kRandomStream = 3;
// 0 until CreateFixedFunctionResources has run; CNoTextureLight then skips the bind.
GLuint gWhiteTexture = 0;

// ---- Reading the item ----

const float* BlockFloats(const CRenderItem& item, int offset) {
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(&item.params) + offset);
}
int32_t BlockInt(const void* block, int offset) {
  int32_t value = 0;
  // Copying the bytes avoids any demand on the alignment or declared type of the block.
  std::memcpy(&value, static_cast<const char*>(block) + offset, sizeof value);
  return value;
}
float BlockFloat(const void* block, int offset) {
  float value = 0;
  std::memcpy(&value, static_cast<const char*>(block) + offset, sizeof value);
  return value;
}

// A buffer flagged VB_RAW describes its components in the view layout, so tests for a component
// such as VB_COLOR must go through here.
int ActiveLayout(const CVertexBuffer& buffer) {
  return (buffer.GetLayout() & VB_RAW) ? buffer.GetViewLayout() : buffer.GetLayout();
}
bool VertexColoursInUse(const CRenderItem& item) {
  return (item.flags & RI_VERTEX_COLOURS) && item.vertexBuffer &&
         (ActiveLayout(*item.vertexBuffer) & VB_COLOR);
}
bool InverseAlpha(const CRenderItem& item) {
  return item.blendSource == GL_ONE_MINUS_SRC_ALPHA;
}
// a': the opacity, or 1 minus it in inverse-alpha mode.
float EffectiveAlpha(const CRenderItem& item) {
  // Inverse mode stores transparency in alpha: an opacity of 0.25 gives 0.75.
  return InverseAlpha(item) ? 1.0f - item.opacity : item.opacity;
}
// f: the alpha operator.
GLenum AlphaOperator(const CRenderItem& item) {
  // Transparencies add where opacities multiply. With texture alpha 0.5 and opacity 0.75, the
  // normal mode gives 0.5 x 0.75 = 0.375, while inverse mode gives 0.5 + 0.25 = 0.75, and GL
  // clamps sums above 1.
  return InverseAlpha(item) ? GL_ADD : GL_MODULATE;
}
bool SlotSet(const CRenderItem& item, int slot) {
  return item.params.textureNames[slot] > 0;
}

// ---- Texture units ----

void SelectUnit(int unit) {
  GlActiveTexture(GL_TEXTURE0_ARB + unit);
  GlClientActiveTexture(GL_TEXTURE0_ARB + unit);
}
// Selects the unit and, when the slot holds a texture, enables 2D texturing and binds it. True when set.
bool BindSlot(const CRenderItem& item, int slot, int unit) {
  SelectUnit(unit);
  if (!SlotSet(item, slot)) return false;
  glEnable(GL_TEXTURE_2D);
  BindGLTexture(static_cast<GLuint>(item.params.textureNames[slot]), false);
  return true;
}
// Leaves the released unit selected. Multi-unit effects therefore release from the highest unit
// down and end on unit 0. The environment colour and texture matrix are not touched here; effects
// that change them reset them separately.
void ReleaseUnit(int unit) {
  SelectUnit(unit);
  glDisable(GL_TEXTURE_2D);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}
void EnvColour(float r, float g, float b, float a) {
  const float colour[4] = {r, g, b, a};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
}
void EnvColour(const float* colour) {
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
}

// One combiner input: a source and its operand (0: the part's default, SRC_COLOR or SRC_ALPHA).
struct CInput {
  GLenum source = 0;
  GLenum operand = 0;
};
constexpr CInput Tex{GL_TEXTURE, 0};
constexpr CInput Previous{GL_PREVIOUS_ARB, 0};
constexpr CInput Primary{GL_PRIMARY_COLOR_ARB, 0};
constexpr CInput Constant{GL_CONSTANT_ARB, 0};
// Names a given unit's texture as a source, whichever unit is active. Reading another unit's
// texture this way needs the crossbar or combine4 extension, and that other unit must have its
// texture enabled.
constexpr CInput TexOfUnit(int unit) {
  return {static_cast<GLenum>(GL_TEXTURE0_ARB + unit), 0};
}

// The active unit's combiner part: RGB (alpha = false) or alpha = op(inputs) in GL_COMBINE mode.
void Combine(bool alpha, GLenum op, CInput a, CInput b = {}, CInput c = {}) {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
  glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA_ARB : GL_COMBINE_RGB_ARB, static_cast<GLint>(op));
  const GLenum sources[3] = {GLenum(alpha ? GL_SOURCE0_ALPHA_ARB : GL_SOURCE0_RGB_ARB),
                             GLenum(alpha ? GL_SOURCE1_ALPHA_ARB : GL_SOURCE1_RGB_ARB),
                             GLenum(alpha ? GL_SOURCE2_ALPHA_ARB : GL_SOURCE2_RGB_ARB)};
  const GLenum operands[3] = {GLenum(alpha ? GL_OPERAND0_ALPHA_ARB : GL_OPERAND0_RGB_ARB),
                              GLenum(alpha ? GL_OPERAND1_ALPHA_ARB : GL_OPERAND1_RGB_ARB),
                              GLenum(alpha ? GL_OPERAND2_ALPHA_ARB : GL_OPERAND2_RGB_ARB)};
  const CInput inputs[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    // An input left at its default has source 0 and is skipped; the operators used with fewer
    // inputs ignore the remaining arguments.
    if (!inputs[i].source) continue;
    glTexEnvi(GL_TEXTURE_ENV, sources[i], static_cast<GLint>(inputs[i].source));
    // An explicit operand can cross the parts: {GL_TEXTURE, GL_SRC_ALPHA} in the RGB part spreads
    // the texture's alpha over all three colour channels.
    const GLenum operand = inputs[i].operand ? inputs[i].operand : (alpha ? GL_SRC_ALPHA : GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, operands[i], static_cast<GLint>(operand));
  }
  // GL_INTERPOLATE weighs by source 2's alpha.
  if (op == GL_INTERPOLATE_ARB && !alpha) glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_ALPHA);
}
void CombineRgb(GLenum op, CInput a, CInput b = {}, CInput c = {}) {
  Combine(false, op, a, b, c);
}
void CombineAlpha(GLenum op, CInput a, CInput b = {}, CInput c = {}) {
  Combine(true, op, a, b, c);
}

// The active unit's texture matrix: identity, optionally scaled, then scrolled by the drift at the
// effect clock plus the offset, wrapped at the modulus. The model-view mode is restored.
void ScrollTextureMatrix(const float* scale, const float* drift, const float* offset, float modulus) {
  const float t = GetEffectClock();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  if (scale) glScalef(scale[0], scale[1], 1.0f);
  const float ox = offset ? offset[0] : 0.0f, oy = offset ? offset[1] : 0.0f;
  glTranslatef(-std::fmod(t * drift[0] + ox, modulus), -std::fmod(t * drift[1] + oy, modulus), 0.0f);
  glMatrixMode(GL_MODELVIEW);
}
void ResetTextureMatrix() {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

// ---- Binding arrays ----

// The components with their four-float-position fallback; sets 0/1/2 to the units.
bool BindWithFallback(CVertexBuffer& buffer, int components, int u0, int u1, int u2) {
  if (buffer.BindArrays(VB_POSITION | components, 0, u0, u1, u2)) return true;
  return buffer.BindArrays(VB_POSITION4 | components, 0, u0, u1, u2);
}
// Asking for normals also turns GL_LIGHTING off, so lit effects must pass true to leave lighting
// disabled. Texture coordinate arrays belong to units and are released with those.
void DisableArrays(bool normals, bool colours) {
  glDisableClientState(GL_VERTEX_ARRAY);
  if (normals) {
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisable(GL_LIGHTING);
  }
  if (colours) glDisableClientState(GL_COLOR_ARRAY);
}
CVertexBuffer* LightmapBuffer(const CRenderItem& item) {
  // Lightmap coordinates may sit in a buffer of their own; otherwise the item's main buffer must
  // hold them. The result is null only when both are missing.
  return item.secondVertexBuffer ? item.secondVertexBuffer : item.vertexBuffer;
}

// The animated colour with its alpha times a' (or times the opacity).
void AnimatedColour(const CRenderItem& item, float factor, float out[4]) {
  ComputeColorAnimation(&item.params, GetEffectClock(), out);
  out[3] *= factor;
}

// ---- Parameter declarations ----

constexpr const char* kAnimationNames[] = {"No animation", "Sine", "Random", nullptr};

// The offset is relative to the parameter block; BlockOffset turns it into the place within the
// package that the descriptor stores. The list takes ownership of the descriptor.
void AddVector(CPropertyList& list, const char* name, int offset) {
  auto desc = std::make_unique<CVectorPropertyDesc>(name);
  desc->PlaceAt(CHardwareShaderParamPackage::BlockOffset(offset));
  list.Add(std::move(desc));
}
void AddFloat(CPropertyList& list, const char* name, int offset) {
  auto desc = std::make_unique<CFloatPropertyDesc>(name);
  desc->PlaceAt(CHardwareShaderParamPackage::BlockOffset(offset));
  list.Add(std::move(desc));
}
// A texture file name of the package's name slot (loaded with the package's textures).
void AddNameSlot(CPropertyList& list, const char* name, int slot) {
  auto desc = std::make_unique<CDynamicStringPropertyDesc>(name);
  desc->PlaceAt(CHardwareShaderParamPackage::NameSlotOffset(slot));
  list.Add(std::move(desc));
}
// Offset is in bytes but count is in floats: 4 values cover 16 bytes. The caller must keep the
// whole range within the block.
void SetBlock(CHardwareShaderParamPackage& package, int offset, const float* values, int count) {
  std::memcpy(reinterpret_cast<char*>(&package.block) + offset, values,
              sizeof(float) * static_cast<size_t>(count));
}
void SetBlock4(CHardwareShaderParamPackage& package, int offset, float a, float b, float c, float d) {
  const float v[4] = {a, b, c, d};
  SetBlock(package, offset, v, 4);
}

// ---- The effects ----

// A built-in effect with the table's answers.
class CBuiltIn : public CFixedFunctionEffect {
 public:
  // The constructors fill this by position, so the order of the fields must not change. {true,
  // true, true, 0, 1} is listed, lit, with normals, base coordinates in set 0 and lightmap
  // coordinates in set 1; -1 stands for no set.
  struct CTraits {
    bool listed, lights, normals;
    int baseSet, lightmapSet;
  };
  CBuiltIn(const char* name, CTraits traits) : CFixedFunctionEffect(name), traits_(traits) {}
  bool IsListed() const override { return traits_.listed; }
  bool NeedsGLLights() const override { return traits_.lights; }
  bool UsesNormals() const override { return traits_.normals; }
  int GetBaseTexCoordSet() const override { return traits_.baseSet; }
  int GetLightmapTexCoordSet() const override { return traits_.lightmapSet; }

 private:
  CTraits traits_;
};

// Effects with the colour set: "Constant_color", "Secondary_color", "Color_animation", "Cycle_time",
// "Cycle_offset".
class CColourEffect : public CBuiltIn {
 public:
  using CBuiltIn::CBuiltIn;
  void DeclareParameters() override {
    CRenderEffect::DeclareParameters();
    CPropertyList& list = *GetParameterList();
    AddVector(list, "Constant_color", fxparam::kConstantColor);
    AddVector(list, "Secondary_color", fxparam::kSecondaryColor);
    auto animation = std::make_unique<CEnumPropertyDesc>("Color_animation", kAnimationNames);
    animation->PlaceAt(CHardwareShaderParamPackage::BlockOffset(fxparam::kColorAnimation));
    list.Add(std::move(animation));
    AddFloat(list, "Cycle_time", fxparam::kCycleTime);
    AddFloat(list, "Cycle_offset", fxparam::kCycleOffset);
  }
  void InitParameterDefaults(CHardwareShaderParamPackage& package) const override {
    CRenderEffect::InitParameterDefaults(package);
    SetBlock4(package, fxparam::kConstantColor, 1, 1, 1, 1);
    // Differs from the constant colour only in alpha, so turning an animation on without other
    // changes fades white between alpha 1 and 0.5.
    SetBlock4(package, fxparam::kSecondaryColor, 1, 1, 1, 0.5f);
    const int32_t none = 0;
    std::memcpy(reinterpret_cast<char*>(&package.block) + fxparam::kColorAnimation, &none, sizeof none);
    const float cycle[2] = {1.0f, 0.0f};
    // Writes time and offset in one copy, which relies on the offset field lying directly after
    // the time field. The time starts at 1 because the sine animation divides by it.
    SetBlock(package, fxparam::kCycleTime, cycle, 2);
  }
};

// Unit 0's alpha for a textured, lit pass without vertex colours: from the texture when the item asks,
// else the constant a'.
void TextureAlphaOrConstant(const CRenderItem& item) {
  if (item.flags & RI_TEXTURE_ALPHA)
    CombineAlpha(AlphaOperator(item), Tex, Constant);
  else
    CombineAlpha(GL_REPLACE, Constant);
}

class CTextureLight final : public CBuiltIn {
 public:
  CTextureLight() : CBuiltIn("#Texture&Light", {true, true, true, 0, -1}) {}
  bool BeginPass(CRenderItem& item, int) override {
    CVertexBuffer& buffer = *item.vertexBuffer;
    const bool colours = VertexColoursInUse(item);
    if (!buffer.BindArrays(VB_POSITION | VB_NORMAL | VB_TEXCOORD0 | (colours ? VB_COLOR : 0), 0, 0, 1, 2) &&
        !buffer.BindArrays(VB_POSITION4 | VB_NORMAL | VB_TEXCOORD0, 0, 0, 1, 2))
      return false;
    SelectUnit(0);
    // An item without a base texture is refused here, unlike in most of the other textured
    // effects, which carry on.
    if (!BindSlot(item, 0, 0)) return false;
    CombineRgb(GL_MODULATE, Tex, Previous);
    if (colours) {
      // The colour material mode is chosen before it is enabled, because enabling copies the
      // current colour into whatever material the mode names at that moment. Lighting then takes
      // ambient and diffuse from the vertex colours, so GL_PREVIOUS already contains them, the
      // vertex alpha included.
      glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
      glEnable(GL_COLOR_MATERIAL);
      CombineAlpha(AlphaOperator(item), Tex, Previous);
    } else {
      EnvColour(1, 1, 1, EffectiveAlpha(item));
      TextureAlphaOrConstant(item);
    }
    return true;
  }
  void EndPass(CRenderItem& item) override {
    ReleaseUnit(0);
    EnvColour(0, 0, 0, 0);
    DisableArrays(true, false);
    // Tests the same condition as BeginPass, so the item's flags and buffer must not change
    // between the two, or the colour state would stay enabled.
    if (VertexColoursInUse(item)) {
      glDisableClientState(GL_COLOR_ARRAY);
      glDisable(GL_COLOR_MATERIAL);
    }
  }
};

// Computes (lit colour + lightmap) x texture: unit 0 adds the lightmap to the lighting and unit 1
// multiplies by the base texture. With light 0.3, lightmap 0.4 and texture 0.5 this gives 0.7 x
// 0.5 = 0.35.
class CTextureLightmap final : public CBuiltIn {
 public:
  CTextureLightmap() : CBuiltIn("#Texture&Lightmap", {true, true, true, 0, 1}) {}
  bool BeginPass(CRenderItem& item, int) override {
    CVertexBuffer* lightmap = LightmapBuffer(item);
    if (!lightmap) return false;
    if (!lightmap->BindArrays(VB_TEXCOORD1, 0, 1, 0, 2)) return false;
    // The unit arguments are swapped against the usual order: coordinate set 0 feeds unit 1 and
    // set 1 feeds unit 0, because the sum has to be formed before the multiplication.
    if (!BindWithFallback(*item.vertexBuffer, VB_NORMAL | VB_TEXCOORD0, 1, 0, 2)) return false;
    if (BindSlot(item, 1, 0)) SetTextureEnvMode(R_TEXENV_ADD, R_TEXENV_DEFAULT);
    SelectUnit(1);
    // Without a base texture the item is still drawn, with lighting and lightmap alone.
    if (!SlotSet(item, 0)) return true;
    BindSlot(item, 0, 1);
    CombineRgb(GL_MODULATE, Tex, Previous);
    EnvColour(1, 1, 1, EffectiveAlpha(item));
    TextureAlphaOrConstant(item);
    return true;
  }
  void EndPass(CRenderItem&) override {
    ReleaseUnit(1);
    EnvColour(0, 0, 0, 0);
    SelectUnit(0);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    SetTextureEnvMode(R_TEXENV_DEFAULT, R_TEXENV_DEFAULT);
    DisableArrays(true, false);
  }
};

// Multiplies texture, vertex colours and the animated constant colour. One unit is enough while
// either the vertex colours or the constant colour are absent, since only one of them can be the
// primary colour.
class CTextureConstantColour final : public CColourEffect {
 public:
  CTextureConstantColour() : CColourEffect("#Texture&ConstantColor", {true, false, false, 0, -1}) {}
  bool BeginPass(CRenderItem& item, int) override {
    const bool colours = VertexColoursInUse(item);
    if (!BindWithFallback(*item.vertexBuffer, VB_TEXCOORD0 | (colours ? VB_COLOR : 0), 0, 1, 2)) return false;
    BindSlot(item, 0, 0);
    float colour[4];
    AnimatedColour(item, EffectiveAlpha(item), colour);
    CombineRgb(GL_MODULATE, Tex, Previous);
    // Without the texture-alpha flag the alpha is the current colour's (a' already applied).
    if (item.flags & RI_TEXTURE_ALPHA)
      CombineAlpha(AlphaOperator(item), Tex, Previous);
    else
      CombineAlpha(GL_REPLACE, Previous);
    // Alpha counts too, and it already includes a', so in normal blending a white item at opacity
    // 0.5 still needs the second unit when it has vertex colours.
    const bool white = colour[0] == 1.0f && colour[1] == 1.0f && colour[2] == 1.0f && colour[3] == 1.0f;
    if (!colours || white) {
      glColor4fv(colour);
      return true;
    }
    // Vertex colours and a colour of its own: a second unit multiplies by it.
    glColor4f(1, 1, 1, 1);
    // The second unit's combiner reads only the previous result and the constant. The texture is
    // bound again just because a unit without an enabled texture is skipped. With texture 0.8,
    // vertex colour 0.5 and constant 0.5 the result is 0.4 x 0.5 = 0.2.
    BindSlot(item, 0, 1);
    EnvColour(colour);
    CombineRgb(GL_MODULATE, Previous, Constant);
    CombineAlpha(GL_MODULATE, Previous, Constant);
    return true;
  }
  void EndPass(CRenderItem&) override {
    // Unit 1 is released even when the pass used unit 0 alone; the calls then merely repeat the
    // disabled state.
    ReleaseUnit(1);
    EnvColour(0, 0, 0, 0);
    ReleaseUnit(0);
    DisableArrays(false, true);
  }
};

class CNoTextureLight final : public CColourEffect {
 public:
  CNoTextureLight() : CColourEffect("#NoTextureLight", {true, true, true, -1, -1}) {}
  bool BeginPass(CRenderItem& item, int) override {
    if (!BindWithFallback(*item.vertexBuffer, VB_NORMAL, 0, 1, 2)) return false;
    float colour[4];
    AnimatedColour(item, EffectiveAlpha(item), colour);
    SelectUnit(0);
    glEnable(GL_TEXTURE_2D);
    // The combiner never reads the texel, yet the unit works only with texturing enabled and a
    // usable texture bound. The white texture fills that need, and one fixed coordinate is enough
    // because no coordinate array is bound.
    if (gWhiteTexture) BindGLTexture(gWhiteTexture, false);
    glTexCoord2f(0, 0);
    EnvColour(colour);
    CombineRgb(GL_MODULATE, Constant, Previous);
    CombineAlpha(AlphaOperator(item), Constant, Previous);
    return true;
  }
  void EndPass(CRenderItem&) override {
    SelectUnit(0);
    EnvColour(0, 0, 0, 0);
    ReleaseUnit(0);
    DisableArrays(true, false);
  }
};

// Draws with a plain primary colour and no texture unit. Vertex colours, when in use, replace the
// constant colour altogether, so neither the animation nor the opacity applies to them.
class CNoTextureConstantColour final : public CColourEffect {
 public:
  CNoTextureConstantColour() : CColourEffect("#NoTextureConstantColor", {true, false, false, -1, -1}) {}
  bool BeginPass(CRenderItem& item, int) override {
    const bool colours = VertexColoursInUse(item);
    if (!BindWithFallback(*item.vertexBuffer, colours ? VB_COLOR : 0, 0, 1, 2)) return false;
    if (colours) return true;
    // This effect multiplies by the opacity whatever the blend mode.
    float colour[4];
    AnimatedColour(item, item.opacity, colour);
    glColor4fv(colour);
    return true;
  }
  void EndPass(CRenderItem&) override { DisableArrays(false, true); }
};

class CLightmapOnly final : public CBuiltIn {
 public:
  CLightmapOnly() : CBuiltIn("#LightmapOnly", {true, false, false, -1, 1}) {}
  bool BeginPass(CRenderItem& item, int) override {
    CVertexBuffer* lightmap = LightmapBuffer(item);
    if (!lightmap) return false;
    if (!lightmap->BindArrays(VB_TEXCOORD1, 0, 1, 0, 2)) return false;
    if (!BindWithFallback(*item.vertexBuffer, 0, 0, 1, 2)) return false;
    BindSlot(item, 1, 0);
    // White keeps the current colour of an earlier item from tinting the lightmap, as the unit
    // multiplies the two in its modulate mode.
    glColor4f(1, 1, 1, 1);
    return true;
  }
  void EndPass(CRenderItem&) override {
    SelectUnit(0);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    DisableArrays(false, false);
  }
};

// Colour is texture 0 x constant colour; alpha is constant alpha x texture 1's alpha. A constant
// alpha of 0.5 and a texture alpha of 0.6 give 0.3. The second texture's colour is never used.
class CComposeTwoTextures final : public CBuiltIn {
 public:
  CComposeTwoTextures() : CBuiltIn("#ComposeTwoTexturesAndModulate", {false, false, false, 0, -1}) {}
  bool BeginPass(CRenderItem& item, int) override {
    if (!item.vertexBuffer->BindArrays(VB_POSITION | VB_TEXCOORD0 | VB_TEXCOORD1, 0, 0, 1, 2)) return false;
    if (!BindSlot(item, 0, 0)) return true;
    EnvColour(BlockFloats(item, fxparam::kConstantColor));
    CombineRgb(GL_MODULATE, Tex, Constant);
    CombineAlpha(GL_REPLACE, Constant);
    if (!BindSlot(item, 1, 1)) return true;
    // Hands unit 0's colour on unchanged, so that this unit affects alpha only.
    CombineRgb(GL_REPLACE, Previous);
    CombineAlpha(GL_MODULATE, Previous, Tex);
    return true;
  }
  void EndPass(CRenderItem&) override {
    ReleaseUnit(1);
    ReleaseUnit(0);
    EnvColour(0, 0, 0, 0);
    DisableArrays(false, false);
  }
};

// Blends two scrolling layers, the second over the first by the second's own alpha. Scale, offset
// and drift act through the texture matrix of each unit, so both layers can share one coordinate
// set.
class CSkyBasic final : public CBuiltIn {
 public:
  CSkyBasic() : CBuiltIn("#Sky-Basic", {true, false, false, 0, -1}) {}
  void DeclareParameters() override {
    CRenderEffect::DeclareParameters();
    CPropertyList& list = *GetParameterList();
    AddNameSlot(list, "Texture_1", 0);
    AddVector(list, "Texture_1_scale", fxparam::kTexture1Scale);
    AddVector(list, "Texture_1_offset", fxparam::kTexture1Offset);
    AddVector(list, "Texture_1_drift", fxparam::kTexture1Drift);
    AddNameSlot(list, "Texture_2", 1);
    AddVector(list, "Texture_2_scale", fxparam::kTexture2Scale);
    AddVector(list, "Texture_2_offset", fxparam::kTexture2Offset);
    AddVector(list, "Texture_2_drift", fxparam::kTexture2Drift);
  }
  void InitParameterDefaults(CHardwareShaderParamPackage& package) const override {
    CRenderEffect::InitParameterDefaults(package);
    // Scale must start at 1: a scale of 0 would collapse every coordinate to a single texel.
    SetBlock4(package, fxparam::kTexture1Scale, 1, 1, 0, 0);
    SetBlock4(package, fxparam::kTexture2Scale, 1, 1, 0, 0);
  }
  bool BeginPass(CRenderItem& item, int) override {
    CVertexBuffer& buffer = *item.vertexBuffer;
    // Colours are used whenever the buffer has them; the item's RI_VERTEX_COLOURS flag is not
    // consulted here.
    const int colours = (ActiveLayout(buffer) & VB_COLOR) ? VB_COLOR : 0;
    if (!buffer.BindArrays(VB_POSITION | VB_TEXCOORD0 | colours, 0, 0, 1, 2)) return false;
    if (BindSlot(item, 0, 0)) {
      ScrollTextureMatrix(BlockFloats(item, fxparam::kTexture1Scale),
                          BlockFloats(item, fxparam::kTexture1Drift),
                          BlockFloats(item, fxparam::kTexture1Offset), 1.0f);
      CombineRgb(GL_MODULATE, Tex, Primary);
      CombineAlpha(GL_MODULATE, Tex, Primary);
    }
    if (BindSlot(item, 1, 1)) {
      // Feeds coordinate set 0 to unit 1 as well; the earlier bind gave it to unit 0 only.
      buffer.BindArrays(VB_TEXCOORD0, 0, 1, -1, -1);
      ScrollTextureMatrix(BlockFloats(item, fxparam::kTexture2Scale),
                          BlockFloats(item, fxparam::kTexture2Drift),
                          BlockFloats(item, fxparam::kTexture2Offset), 2.0f);
      // With second layer 0.8 at alpha 0.25 over 0.4, the result is 0.8 x 0.25 + 0.4 x 0.75 = 0.5.
      // The alpha of the first layer passes through untouched.
      CombineRgb(GL_INTERPOLATE_ARB, Tex, Previous, Tex);
      CombineAlpha(GL_REPLACE, Previous);
    }
    // Serves as the primary colour when the buffer has no colour array, leaving the first layer
    // untinted.
    glColor4f(1, 1, 1, 1);
    return true;
  }
  void EndPass(CRenderItem&) override {
    for (int unit : {1, 0}) {
      ReleaseUnit(unit);
      // Each unit has its own texture matrix, so the reset must happen while that unit is
      // selected.
      ResetTextureMatrix();
    }
    DisableArrays(false, true);
  }
};

// Uses the texture as a mask: its alpha scales the primary colour and also becomes the output
// alpha, while its RGB is ignored. Alpha 0.5 with a red of 0.8 gives red 0.4 and alpha 0.5.
class CAlphaFromTextureConstantColour final : public CBuiltIn {
 public:
  CAlphaFromTextureConstantColour()
      : CBuiltIn("#AlphaFromTexture&ConstantColor", {false, false, false, 0, -1}) {}
  bool BeginPass(CRenderItem& item, int) override {
    const bool colours = VertexColoursInUse(item);
    if (!BindWithFallback(*item.vertexBuffer, VB_TEXCOORD0 | (colours ? VB_COLOR : 0), 0, 1, 2)) return false;
    BindSlot(item, 0, 0);
    CombineRgb(GL_MODULATE, {GL_TEXTURE, GL_SRC_ALPHA}, Previous);
    CombineAlpha(GL_REPLACE, Tex);
    // A constant colour would have no effect beside a bound colour array, so it is set only
    // without one.
    if (!colours) glColor4fv(BlockFloats(item, fxparam::kConstantColor));
    return true;
  }
  void EndPass(CRenderItem&) override {
    ReleaseUnit(0);
    DisableArrays(false, true);
  }
};

// Lays one texture over itself with two different drifts. Unit 0 multiplies the first copy by the
// lit colour, and unit 1 mixes in the second copy by that copy's own alpha.
class CSimpleWater final : public CBuiltIn {
 public:
  CSimpleWater() : CBuiltIn("#SimpleWater", {true, true, true, 0, -1}) {}
  void DeclareParameters() override {
    CRenderEffect::DeclareParameters();
    AddVector(*GetParameterList(), "Txt1_drift", fxparam::kWater1Drift);
    AddVector(*GetParameterList(), "Txt2_drift", fxparam::kWater2Drift);
  }
  void InitParameterDefaults(CHardwareShaderParamPackage& package) const override {
    CRenderEffect::InitParameterDefaults(package);
    // The defaults move the copies along different axes, one along s and one along t, each by a
    // full repeat per unit of the effect clock.
    SetBlock4(package, fxparam::kWater1Drift, 1, 0, 0, 0);
    SetBlock4(package, fxparam::kWater2Drift, 0, 1, 0, 0);
  }
  bool BeginPass(CRenderItem& item, int) override {
    CVertexBuffer& buffer = *item.vertexBuffer;
    if (!BindWithFallback(buffer, VB_NORMAL | VB_TEXCOORD0, 0, 1, 2)) return false;
    // The first bind connected coordinate set 0 to unit 0; this one repeats the set for unit 1,
    // since both copies use the same coordinates.
    if (!buffer.BindArrays(VB_TEXCOORD0, 0, 1, 1, 2)) return false;
    if (BindSlot(item, 0, 0)) {
      CombineRgb(GL_MODULATE, Tex, Previous);
      CombineAlpha(GL_REPLACE, Tex);
      ScrollTextureMatrix(nullptr, BlockFloats(item, fxparam::kWater1Drift), nullptr, 1.0f);
    }
    if (BindSlot(item, 0, 1)) {
      CombineRgb(GL_INTERPOLATE_ARB, TexOfUnit(1), Previous, Tex);
      // Alpha is mixed with the same weight: a texel alpha of 0.5 over a previous 0.8 gives 0.5 x
      // 0.5 + 0.8 x 0.5 = 0.65.
      CombineAlpha(GL_INTERPOLATE_ARB, TexOfUnit(1), Previous, Tex);
      ScrollTextureMatrix(nullptr, BlockFloats(item, fxparam::kWater2Drift), nullptr, 1.0f);
    }
    return true;
  }
  void EndPass(CRenderItem&) override {
    for (int unit : {1, 0}) {
      SelectUnit(unit);
      glDisable(GL_TEXTURE_2D);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      ResetTextureMatrix();
    }
    DisableArrays(true, false);
  }
};

// ---- Terrain blending ----

// Both parts of the combine4 unit's sum of products: RGB = a * b + c * d.
void Combine4Rgb(CInput a, CInput b, CInput c, CInput d) {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE4_NV);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_ADD);
  const GLenum sources[4] = {GL_SOURCE0_RGB_ARB, GL_SOURCE1_RGB_ARB, GL_SOURCE2_RGB_ARB, GL_SOURCE3_RGB_NV};
  const GLenum operands[4] = {GL_OPERAND0_RGB_ARB, GL_OPERAND1_RGB_ARB, GL_OPERAND2_RGB_ARB,
                              GL_OPERAND3_RGB_NV};
  const CInput inputs[4] = {a, b, c, d};
  for (int i = 0; i < 4; ++i) {
    glTexEnvi(GL_TEXTURE_ENV, sources[i], static_cast<GLint>(inputs[i].source));
    glTexEnvi(GL_TEXTURE_ENV, operands[i], GL_SRC_COLOR);
  }
}
// The alpha part in combine4 mode: REPLACE(PREVIOUS) is PREVIOUS * 1 + 0 * 0.
void Combine4AlphaPrevious() {
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_ADD);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_PREVIOUS_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA_ARB, GL_SRC_ALPHA);
  // A zero source seen through one minus alpha yields the factor 1. These arguments are set
  // directly because Combine treats source 0 as absent and would leave the old state in place.
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, GL_ZERO);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA_ARB, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_ALPHA_ARB, GL_ZERO);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_ALPHA_ARB, GL_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE3_ALPHA_NV, GL_ZERO);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND3_ALPHA_NV, GL_SRC_ALPHA);
}
void ColourMaterialOn() {
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
}
// The pass set its own blending: the next item applies its blend again.
void ForgetCachedBlend() {
  // -1 is no GL blend factor, so it cannot be mistaken for one that an item asks for.
  CRenderStateCache::Cached().blendSource = -1;
}
void DisableTerrainArrays() {
  glDisableClientState(GL_COLOR_ARRAY);
  DisableArrays(true, false);
}

// Blends terrain textures A (slot 0) and B (slot 2) by the vertex alpha and applies lighting and
// the lightmap (slot 1). Three paths reach this with the units available; the two-pass path lets
// the frame buffer do the blend.
class CTerrainLightmapVertexAlpha final : public CBuiltIn {
 public:
  CTerrainLightmapVertexAlpha()
      : CBuiltIn("#TwoTerrainTexturesLightmapAndVertexAlpha", {false, true, true, 0, 1}) {}
  enum EPath { PATH_COMBINE4, PATH_FOUR_UNITS, PATH_TWO_PASSES };
  // Depends only on the capabilities and on whether the item has lights. Without combine4, four
  // units serve an unlit item in one pass, but the same item with one light takes two passes. Pass
  // count, BeginPass and EndPass each ask again, so the light list must not change in between.
  static EPath PathOf(const CRenderItem& item) {
    if (gGLCaps.textureEnvCombine4 && gGLCaps.textureUnits > 2) return PATH_COMBINE4;
    if (item.lights.GetCount() == 0 && gGLCaps.textureUnits > 3) return PATH_FOUR_UNITS;
    return PATH_TWO_PASSES;
  }
  int GetPassCount(const CRenderItem& item) const override { return PathOf(item) == PATH_TWO_PASSES ? 2 : 1; }
  bool BeginPass(CRenderItem& item, int pass) override {
    CVertexBuffer& buffer = *item.vertexBuffer;
    const EPath path = PathOf(item);
    if (path == PATH_TWO_PASSES) return pass == 0 ? FirstPass(item) : SecondPass(item);
    const int normals = path == PATH_COMBINE4 ? VB_NORMAL : 0;
    // Coordinate set 1 goes to unit 2 for the lightmap and set 2 to unit 1 for texture B. Normals
    // are bound only for the combine4 path, the one of these two that lights the item.
    if (!buffer.BindArrays(VB_POSITION | normals | VB_TEXCOORD0 | VB_TEXCOORD1 | VB_TEXCOORD2 | VB_COLOR, 0,
                           0, 2, 1))
      return false;
    if (path == PATH_COMBINE4) ColourMaterialOn();
    // Unit 0 blends texture A (its own) and B (unit 1's) by the vertex alpha.
    if (BindSlot(item, 0, 0)) {
      // Vertex alpha 0 shows A alone and 1 shows B alone. With alpha 0.25, B 0.8 and A 0.4 the
      // blend is 0.2 + 0.3 = 0.5.
      CombineRgb(GL_INTERPOLATE_ARB, TexOfUnit(1), TexOfUnit(0), Primary);
      CombineAlpha(GL_INTERPOLATE_ARB, TexOfUnit(1), TexOfUnit(0), Primary);
    }
    if (BindSlot(item, 2, 1)) {
      if (path == PATH_COMBINE4) {
        // previous x (lightmap + lit colour)
        Combine4Rgb(TexOfUnit(2), Previous, Primary, Previous);
        Combine4AlphaPrevious();
      } else {
        CombineRgb(GL_MODULATE, TexOfUnit(2), Previous);
        CombineAlpha(GL_REPLACE, Previous);
      }
    }
    if (BindSlot(item, 1, 2)) {
      // Unit 2 adds nothing of its own. It has to be enabled with the lightmap bound so that unit
      // 1 can read that texture.
      CombineRgb(GL_REPLACE, Previous);
      CombineAlpha(GL_REPLACE, Previous);
    }
    return true;
  }
  void EndPass(CRenderItem& item) override {
    const EPath path = PathOf(item);
    if (path != PATH_TWO_PASSES) ReleaseUnit(2);
    ReleaseUnit(1);
    ReleaseUnit(0);
    // The four-unit path never enables colour material, hence the exception.
    if (path != PATH_FOUR_UNITS) glDisable(GL_COLOR_MATERIAL);
    DisableTerrainArrays();
  }

 private:
  // Texture A lit and lightmapped, opaque.
  static bool FirstPass(CRenderItem& item) {
    // Set 0 feeds unit 1 and set 1 feeds unit 0, so the lightmap is added to the lighting before
    // texture A multiplies the sum.
    if (!item.vertexBuffer->BindArrays(VB_POSITION | VB_NORMAL | VB_TEXCOORD0 | VB_TEXCOORD1, 0, 1, 0, 2))
      return false;
    if (BindSlot(item, 1, 0)) SetTextureEnvMode(R_TEXENV_ADD, R_TEXENV_DEFAULT);
    if (BindSlot(item, 0, 1)) SetTextureEnvMode(R_TEXENV_MODULATE, R_TEXENV_DEFAULT);
    glDisable(GL_BLEND);
    ForgetCachedBlend();
    return true;
  }
  // Texture B lit and lightmapped, blended over by the vertex alpha (drawn with depth GL_EQUAL).
  static bool SecondPass(CRenderItem& item) {
    // Clears the units of the first pass itself, so that texture A's coordinate array and
    // environment modes do not leak into this pass.
    ReleaseUnit(1);
    ReleaseUnit(0);
    if (!item.vertexBuffer->BindArrays(VB_POSITION | VB_NORMAL | VB_TEXCOORD1 | VB_TEXCOORD2 | VB_COLOR, 0,
                                       -1, 0, 1))
      return false;
    ColourMaterialOn();
    if (BindSlot(item, 1, 0)) {
      CombineRgb(GL_ADD, Tex, Previous);
      CombineAlpha(GL_REPLACE, Previous);
    }
    if (BindSlot(item, 2, 1)) {
      CombineRgb(GL_MODULATE, Tex, Previous);
      CombineAlpha(GL_REPLACE, Previous);
    }
    // The vertex alpha reaches the output through colour material and both combiners. At alpha
    // 0.25 the frame buffer keeps 0.75 of the first pass, the same mix the single-pass paths form
    // in unit 0.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    ForgetCachedBlend();
    return true;
  }
};

// Blends texture A (slot 0) and B (slot 1) by the vertex alpha and multiplies by the lighting.
// Where unit 0 cannot read unit 1's texture, the unlit blend is drawn first and a second pass
// multiplies the lighting in.
class CTerrainLightVertexAlpha final : public CBuiltIn {
 public:
  CTerrainLightVertexAlpha()
      : CBuiltIn("#TwoTerrainTexturesLightAndVertexAlpha", {false, true, true, 0, -1}) {}
  static bool OnePass() { return gGLCaps.textureEnvCrossbar || gGLCaps.textureEnvCombine4; }
  int GetPassCount(const CRenderItem&) const override { return OnePass() ? 1 : 2; }
  bool BeginPass(CRenderItem& item, int pass) override {
    CVertexBuffer& buffer = *item.vertexBuffer;
    if (OnePass()) {
      if (!buffer.BindArrays(VB_POSITION | VB_NORMAL | VB_TEXCOORD0 | VB_TEXCOORD2 | VB_COLOR, 0, 0, -1, 1))
        return false;
      ColourMaterialOn();
      if (BindSlot(item, 0, 0)) CombineRgb(GL_INTERPOLATE_ARB, TexOfUnit(1), TexOfUnit(0), Primary);
      // Runs after the blend: the primary colour here is the lit colour, while its alpha, taken
      // from the vertices, has already served as the weight in unit 0.
      if (BindSlot(item, 1, 1)) CombineRgb(GL_MODULATE, Previous, Primary);
      return true;
    }
    if (pass == 0) {
      if (!buffer.BindArrays(VB_POSITION | VB_TEXCOORD0 | VB_TEXCOORD2 | VB_COLOR, 0, 0, -1, 1)) return false;
      if (BindSlot(item, 0, 0)) SetTextureEnvMode(R_TEXENV_REPLACE, R_TEXENV_DEFAULT);
      // Needs no access to another unit's texture: A arrives as the previous result and B is this
      // unit's own.
      if (BindSlot(item, 1, 1)) CombineRgb(GL_INTERPOLATE_ARB, Tex, Previous, Primary);
      return true;
    }
    // The lit colour multiplies the first pass.
    ReleaseUnit(1);
    ReleaseUnit(0);
    // The vertex colours served as blend weights in the first pass and must not take part in the
    // lighting pass.
    glDisableClientState(GL_COLOR_ARRAY);
    if (!BindWithFallback(buffer, VB_NORMAL, 0, 1, 2)) return false;
    // The output becomes frame buffer x lit colour: a blend of 0.5 under a light of 0.6 ends as
    // 0.3.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glEnable(GL_BLEND);
    ForgetCachedBlend();
    return true;
  }
  void EndPass(CRenderItem&) override {
    // In the two-pass case the second BeginPass has already released the units and the colour
    // array, and colour material was never enabled.
    if (OnePass()) {
      ReleaseUnit(1);
      ReleaseUnit(0);
      glDisable(GL_COLOR_MATERIAL);
      glDisableClientState(GL_COLOR_ARRAY);
    }
    DisableArrays(true, false);
  }
};

// The unlit form of the blend: A replaces the primary colour in unit 0, and unit 1 mixes B over it
// by the vertex alpha, in colour and alpha alike. Without B, texture A is drawn alone.
class CTerrainVertexAlpha final : public CBuiltIn {
 public:
  CTerrainVertexAlpha() : CBuiltIn("#TwoTerrainTexturesVertexAlpha", {false, false, false, 0, -1}) {}
  bool BeginPass(CRenderItem& item, int) override {
    if (!item.vertexBuffer->BindArrays(VB_POSITION | VB_TEXCOORD0 | VB_TEXCOORD2 | VB_COLOR, 0, 0, 1, 1))
      return false;
    if (BindSlot(item, 0, 0)) SetTextureEnvMode(R_TEXENV_REPLACE, R_TEXENV_DEFAULT);
    if (!BindSlot(item, 1, 1)) return true;
    CombineRgb(GL_INTERPOLATE_ARB, Tex, Previous, Primary);
    CombineAlpha(GL_INTERPOLATE_ARB, Tex, Previous, Primary);
    return true;
  }
  void EndPass(CRenderItem&) override {
    ReleaseUnit(1);
    ReleaseUnit(0);
    DisableArrays(false, true);
  }
};

// ---- Projected shadows ----

// The block fields the receiver effects read (the shadow manager writes them).
constexpr int kShadowIntensity = 44;
constexpr int kShadowFrustum = 64;  // left, right, bottom, top, near, far, ramp scale, ramp bias
// Sixteen floats in GL column order, filling bytes 96 to 159, between the eight frustum floats and
// the scissor rectangle.
constexpr int kShadowLightMatrix = 96;
constexpr int kShadowInvertAlpha = 192;
constexpr int kShadowSquare = 208;  // x, y, w, h in texture coordinates
// x, y, w, h in window pixels: the part of the window the shadow can change (the shadow manager bounds
// its volume there); w 0: the whole viewport.
constexpr int kShadowScissor = 160;

// Object-linear generation of S, T and R (and Q) with the identity planes on the active unit.
void ObjectLinearTexGen(bool withQ) {
  const float planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
  const GLenum enables[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
  for (int i = 0; i < (withQ ? 4 : 3); ++i) {
    glTexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(coords[i], GL_OBJECT_PLANE, planes[i]);
    glEnable(enables[i]);
  }
}
// The shadow's projection from the light onto the active unit's texture matrix (pushed).
void ProjectFromLight(const CRenderItem& item, float tx, float ty, float sx, float sy) {
  const float* f = BlockFloats(item, kShadowFrustum);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(tx, ty, 0.0f);
  glScalef(sx, sy, 1.0f);
  glFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
  glMultMatrixf(BlockFloats(item, kShadowLightMatrix));
}
// The depth ramp on the active unit: s = scale x depth + bias, t = 0.5, in the light's orthographic depth.
void SetupShadowOrthoTexGen(const CRenderItem& item) {
  ObjectLinearTexGen(true);
  // Clamping makes depths beyond either end of the ramp take the edge texel instead of wrapping
  // round. These settings belong to the bound texture and remain with it after the pass.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const float* f = BlockFloats(item, kShadowFrustum);
  // Rows (0, 0, scale, bias), (0, 0, 0, 0.5), (1, 0, 0, 0), (0, 0, 0, 1), in GL's column order.
  const float ramp[16] = {0, 0, 1, 0, 0, 0, 0, 0, f[6], 0, 0, 0, f[7], 0.5f, 0, 1};
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMultMatrixf(ramp);
  glOrtho(f[0], f[1], f[2], f[3], f[4], f[5]);
  glMultMatrixf(BlockFloats(item, kShadowLightMatrix));
}
void ModulatePrevious() {
  CombineRgb(GL_MODULATE, Tex, Previous);
  CombineAlpha(GL_MODULATE, Tex, Previous);
}
// Must run exactly once for each unit whose matrix was pushed, or the texture matrix stack goes
// out of step. Q generation is turned off as well, though only the ramp unit uses it.
void ReleaseShadowUnit(int unit) {
  SelectUnit(unit);
  glDisable(GL_TEXTURE_2D);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  for (GLenum gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q}) glDisable(gen);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// Darkens a receiver by multiplying shadow strength, the projected shadow (slot 0), a second
// light-projected texture (slot 3) and, given a third unit, the depth ramp (slot 2). The product
// acts as the blend weight against the frame buffer.
class CProjectedShadow : public CBuiltIn {
 public:
  CProjectedShadow() : CProjectedShadow("#ProjectedShadow", -1) {}
  bool BeginPass(CRenderItem& item, int) override {
    if (!BindWithFallback(*item.vertexBuffer, 0, 0, 1, 2)) return false;
    return SetUp(item);
  }
  void EndPass(CRenderItem&) override {
    TearDown();
    glDisableClientState(GL_VERTEX_ARRAY);
  }

 protected:
  CProjectedShadow(const char* name, int baseSet) : CBuiltIn(name, {false, false, false, baseSet, -1}) {}
  // Units 0 to 2 and the blending.
  static bool SetUp(CRenderItem& item) {
    const Vector shadow = gActiveSceneFeel ? gActiveSceneFeel->Shadow_color : Vector(0, 0, 0, 0.5f);
    // Without an active scene the strength is 0.5 before the item's intensity; an intensity of 0.8
    // then gives 0.4. It goes into all four channels, as the blend reads its weight from RGB.
    const float i = shadow.w * BlockFloat(&item.params, kShadowIntensity);
    glColor4f(i, i, i, i);
    const float* square = BlockFloats(item, kShadowSquare);
    // The result of the bind is not checked: with an empty slot the matrix is still pushed, so
    // TearDown's pops always balance.
    BindSlot(item, 0, 0);
    ObjectLinearTexGen(false);
    ProjectFromLight(item, square[2] / 2 + square[0], square[3] / 2 + square[1], square[2] / 2,
                     square[3] / 2);
    ModulatePrevious();
    BindSlot(item, 3, 1);
    ObjectLinearTexGen(false);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    ProjectFromLight(item, 0.5f, 0.5f, 0.5f, 0.5f);
    ModulatePrevious();
    // TearDown tests the same limit. With two units the shadow is drawn without the depth ramp.
    if (gGLCaps.textureUnits > 2) {
      BindSlot(item, 2, 2);
      SetupShadowOrthoTexGen(item);
      ModulatePrevious();
    }
    // The projection helpers leave the texture matrix mode selected.
    glMatrixMode(GL_MODELVIEW);
    if (gGLCaps.blendColor && gGLExt.glBlendColorEXT) {
      gGLExt.glBlendColorEXT(shadow.x, shadow.y, shadow.z, i);
      // Fades the frame buffer towards the shadow colour: with weight 0.4, shadow channel 0.2 and
      // background 1, the result is 0.08 + 0.6 = 0.68. Without a constant blend colour the branch
      // below fades towards black, giving 0.6.
      glBlendFunc(GL_CONSTANT_COLOR, GL_ONE_MINUS_SRC_COLOR);
    } else {
      glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
    }
    glEnable(GL_BLEND);
    ForgetCachedBlend();
    const float* scissor = BlockFloats(item, kShadowScissor);
    // Both sizes must be positive; otherwise the scissor test stays off and the pass covers the
    // whole viewport.
    if (scissor[2] > 0.0f && scissor[3] > 0.0f) {
      glScissor(static_cast<GLint>(scissor[0]), static_cast<GLint>(scissor[1]),
                static_cast<GLsizei>(scissor[2]), static_cast<GLsizei>(scissor[3]));
      glEnable(GL_SCISSOR_TEST);
    }
    return true;
  }
  static void TearDown() {
    glDisable(GL_SCISSOR_TEST);
    if (gGLCaps.textureUnits > 2) ReleaseShadowUnit(2);
    ReleaseShadowUnit(1);
    ReleaseShadowUnit(0);
  }
};

// Adds the receiver's own alpha texture (slot 1) on a fourth unit, so the shadow weakens where the
// receiver is see-through. With fewer than four units it draws the plain projected shadow.
class CProjectedShadowAlphaTexture final : public CProjectedShadow {
 public:
  CProjectedShadowAlphaTexture() : CProjectedShadow("#ProjectedShadowAlphaTexture", 0) {}
  bool BeginPass(CRenderItem& item, int) override {
    const int texture = gGLCaps.textureUnits >= 4 ? VB_TEXCOORD0 : 0;
    // Coordinate set 0 is sent to unit 3, because units 0 to 2 generate their coordinates from the
    // position.
    if (!BindWithFallback(*item.vertexBuffer, texture, 3, 1, 2)) return false;
    if (!SetUp(item)) return false;
    if (gGLCaps.textureUnits > 3) {
      BindSlot(item, 1, 3);
      // A texture alpha of 0.25 scales the shadow by 0.25, or by 0.75 when the block asks for
      // inversion.
      const GLenum operand =
          BlockFloat(&item.params, kShadowInvertAlpha) > 0.0f ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
      CombineRgb(GL_MODULATE, {GL_TEXTURE, operand}, Previous);
      CombineAlpha(GL_MODULATE, {GL_TEXTURE, operand}, Previous);
    }
    return true;
  }
  void EndPass(CRenderItem&) override {
    // Unit 3 goes first, so that TearDown finishes with unit 0 selected.
    if (gGLCaps.textureUnits > 3) ReleaseUnit(3);
    TearDown();
    glDisableClientState(GL_VERTEX_ARRAY);
  }
};

// Fills the geometry with one flat colour from the block, using positions alone and no texture
// unit.
class CShadowToTexture final : public CBuiltIn {
 public:
  CShadowToTexture() : CBuiltIn("#StandardShaderShadowToTexture", {false, false, false, -1, -1}) {}
  bool BeginPass(CRenderItem& item, int) override {
    if (!BindWithFallback(*item.vertexBuffer, 0, 0, 1, 2)) return false;
    glColor4fv(BlockFloats(item, fxparam::kConstantColor));
    return true;
  }
  void EndPass(CRenderItem&) override { glDisableClientState(GL_VERTEX_ARRAY); }
};

// Like the flat fill, but masked: the texture's alpha scales the block's colour and becomes the
// output alpha, so cut-out parts leave no solid shape.
class CShadowAlphaFromTexture final : public CBuiltIn {
 public:
  CShadowAlphaFromTexture()
      : CBuiltIn("#CStandardShaderAlphaFromTextureConstantColor&ConstantColor",
                 {false, false, false, 0, -1}) {}
  bool BeginPass(CRenderItem& item, int) override {
    if (!BindWithFallback(*item.vertexBuffer, VB_TEXCOORD0, 0, 1, 2)) return false;
    BindSlot(item, 0, 0);
    CombineRgb(GL_MODULATE, {GL_TEXTURE, GL_SRC_ALPHA}, Previous);
    CombineAlpha(GL_REPLACE, Tex);
    glColor4fv(BlockFloats(item, fxparam::kConstantColor));
    return true;
  }
  void EndPass(CRenderItem&) override {
    ReleaseUnit(0);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
};

}  // namespace

void CreateFixedFunctionResources() {
  // Repeated calls keep the existing texture, so no second one is created.
  if (gWhiteTexture) return;
  const uint8_t white[4] = {255, 255, 255, 255};
  gWhiteTexture = CreateGLTexture(false);
  UploadTexture(GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, 1, 1, white, TEX_CLAMP_S | TEX_CLAMP_T);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void ReleaseFixedFunctionResources() {
  if (gWhiteTexture) DeleteGLTexture(gWhiteTexture);
  // Resetting to 0 prevents a second delete and lets the resources be created again.
  gWhiteTexture = 0;
}

// Mixes the two block colours with one weight c for all four channels: c = 1 gives the constant
// colour, c = 0 the secondary.
void ComputeColorAnimation(const void* block, float t, float out[4]) {
  const char* bytes = static_cast<const char*>(block);
  float constant[4], secondary[4];
  std::memcpy(constant, bytes + fxparam::kConstantColor, sizeof constant);
  std::memcpy(secondary, bytes + fxparam::kSecondaryColor, sizeof secondary);
  float c = 1.0f;
  switch (BlockInt(block, fxparam::kColorAnimation)) {
    case 1:
      // The cosine makes c 1 at the cycle offset and 0 half a cycle later. With cycle time 2,
      // offset 0 and t = 0.5 the angle is a quarter turn, so c = 0.5. The cycle time must not be
      // 0.
      c = (std::cos(2.0f * kPi * (t - BlockFloat(block, fxparam::kCycleOffset)) /
                    BlockFloat(block, fxparam::kCycleTime)) +
           1.0f) /
          2.0f;
      break;
    case 2:
      // A new draw on each call, so the colour flickers independently of the clock.
      c = RandomFloat(kRandomStream);
      break;
    default:
      // No animation, and any unknown value, gives the constant colour; the secondary colour is
      // then ignored.
      std::memcpy(out, constant, sizeof constant);
      return;
  }
  for (int i = 0; i < 4; ++i) out[i] = c * constant[i] + (1.0f - c) * secondary[i];
}

// Each call makes a new object that the caller owns. An index without a fixed-function effect
// gives null, which the caller must check for.
std::unique_ptr<CRenderEffect> CreateFixedFunctionEffect(int index) {
  switch (index) {
    case FX_TEXTURE_LIGHT:
      return std::make_unique<CTextureLight>();
    case FX_TEXTURE_LIGHTMAP:
      return std::make_unique<CTextureLightmap>();
    case FX_TEXTURE_CONSTANT_COLOR:
      return std::make_unique<CTextureConstantColour>();
    case FX_NO_TEXTURE_LIGHT:
      return std::make_unique<CNoTextureLight>();
    case FX_NO_TEXTURE_CONSTANT_COLOR:
      return std::make_unique<CNoTextureConstantColour>();
    case FX_LIGHTMAP_ONLY:
      return std::make_unique<CLightmapOnly>();
    case FX_TERRAIN_LIGHTMAP_VERTEX_ALPHA:
      return std::make_unique<CTerrainLightmapVertexAlpha>();
    case FX_TERRAIN_LIGHT_VERTEX_ALPHA:
      return std::make_unique<CTerrainLightVertexAlpha>();
    case FX_TERRAIN_VERTEX_ALPHA:
      return std::make_unique<CTerrainVertexAlpha>();
    case FX_COMPOSE_TWO_TEXTURES:
      return std::make_unique<CComposeTwoTextures>();
    case FX_SKY_BASIC:
      return std::make_unique<CSkyBasic>();
    case FX_ALPHA_FROM_TEXTURE_CONSTANT_COLOR:
      return std::make_unique<CAlphaFromTextureConstantColour>();
    case FX_PROJECTED_SHADOW:
      return std::make_unique<CProjectedShadow>();
    case FX_PROJECTED_SHADOW_ALPHA_TEXTURE:
      return std::make_unique<CProjectedShadowAlphaTexture>();
    case FX_SHADOW_TO_TEXTURE:
      return std::make_unique<CShadowToTexture>();
    case FX_SHADOW_ALPHA_FROM_TEXTURE:
      return std::make_unique<CShadowAlphaFromTexture>();
    case FX_SIMPLE_WATER:
      return std::make_unique<CSimpleWater>();
    default:
      return nullptr;
  }
}
