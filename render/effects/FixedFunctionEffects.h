#pragma once
// The built-in fixed-function render effects: OpenGL 1.x vertex arrays, up to four texture units and the
// texture-environment combiners (GL_ARB_texture_env_combine, with GL_NV_texture_env_combine4 and
// GL_ARB_texture_env_crossbar where a pass samples another unit's texture). The registry makes one of
// each at start-up by its fixed index; every pass reads only its render item (texture names at the head
// of the parameter block, parameter values, opacity, blend factors, flags and vertex buffers).
//
// Main thread, with the GL context current.

#include <memory>

class CRenderEffect;

// The registry indices of the built-in effects.
enum EBuiltInEffect : int {
  FX_TEXTURE_LIGHT = 0,
  FX_TEXTURE_LIGHTMAP = 1,
  FX_TEXTURE_CONSTANT_COLOR = 2,
  FX_NO_TEXTURE_LIGHT = 3,
  FX_NO_TEXTURE_CONSTANT_COLOR = 4,
  FX_LIGHTMAP_ONLY = 5,
  FX_TERRAIN_LIGHTMAP_VERTEX_ALPHA = 6,
  FX_TERRAIN_LIGHT_VERTEX_ALPHA = 7,
  FX_TERRAIN_VERTEX_ALPHA = 8,
  FX_COMPOSE_TWO_TEXTURES = 9,
  FX_SKY_BASIC = 10,
  FX_ALPHA_FROM_TEXTURE_CONSTANT_COLOR = 11,
  FX_PROJECTED_SHADOW = 12,
  FX_PROJECTED_SHADOW_ALPHA_TEXTURE = 13,
  FX_SHADOW_TO_TEXTURE = 14,
  FX_SHADOW_ALPHA_FROM_TEXTURE = 15,
  FX_SIMPLE_WATER = 16,
};

// The byte offsets of the built-in effects' parameters in the 228-byte parameter block.
namespace fxparam {
inline constexpr int kConstantColor = 32;
inline constexpr int kSecondaryColor = 48;
inline constexpr int kColorAnimation = 192;
inline constexpr int kCycleTime = 196;
inline constexpr int kCycleOffset = 200;
inline constexpr int kTexture1Drift = 32;
inline constexpr int kTexture1Scale = 48;
inline constexpr int kTexture1Offset = 64;
inline constexpr int kTexture2Drift = 80;
inline constexpr int kTexture2Scale = 96;
inline constexpr int kTexture2Offset = 112;
inline constexpr int kWater1Drift = 48;
inline constexpr int kWater2Drift = 64;
}  // namespace fxparam

// The built-in effect of the index with its name, its parameters not yet declared; null for an index
// outside 0..16.
std::unique_ptr<CRenderEffect> CreateFixedFunctionEffect(int index);

// The 1 x 1 white texture a pass enables on a unit that samples no texture of its own (a unit whose
// texture is incomplete is off, and its combiner would not run). Made and deleted with the registry,
// with the GL context current.
void CreateFixedFunctionResources();
void ReleaseFixedFunctionResources();

// The animated colour of a parameter block: "Constant_color" K, "Secondary_color" S, "Color_animation",
// "Cycle_time" and "Cycle_offset" at the effect clock t (seconds). Sine: c = (cos(2 pi (t - O) / T) + 1) / 2;
// Random: c from random stream 3; the result c K + (1 - c) S; K for no animation and other values.
void ComputeColorAnimation(const void* block, float t, float out[4]);
