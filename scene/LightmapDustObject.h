#pragma once
// The two lightmap dust kinds: scene objects that colour the lightmaps and are seen only in the editor.
// CLightmapDustObject is a flat quad, the square (-1, -1) to (1, 1) of its local XY plane, that filters
// the light crossing it by its texture and colour; CLightmapSphereDustObject tints the surfaces around
// its centre, fully within Start_falloff, fading to nothing at End_falloff. The lightmap baking asks
// GetFilter per shadow segment and GetColorAt per texel. Main thread (the farm's computing thread reads
// them while the scene stands still).

#include <cstdint>
#include <memory>

#include "math/Vector.h"
#include "math/Vector3.h"
#include "properties/DynamicString.h"
#include "scene/BaseObject.h"

class CTextureImage;

// What both kinds share: the texture, registered with the texture manager at every property update
// and kept as pixels for the baking.
class CLightmapDustBase : public CBaseObject {
 public:
  ~CLightmapDustBase() override;

  bool IsStaticObject() const override { return true; }
  // Only in views that ask for dust objects (display flag 2048), never in the debug pass.
  bool IsVisible(const Vector* frustum, int32_t passType, int32_t flags) override;

  // The registered texture (above 0) and its pixels (bottom row first, red first, 24 or 32 bits).
  int32_t GetTextureId() const { return textureId; }
  const CTextureImage* GetTextureImage() const { return image_.get(); }
  bool HasTexture() const;
  // Gives the object a texture image made elsewhere, with the id it counts as registered under.
  void SetTextureImage(std::unique_ptr<CTextureImage> image, int32_t id);

  CDynamicString Texture_file;
  int32_t textureId = -1;

 protected:
  // Releases the previous texture, then registers, loads and binds Texture_file with the flags.
  void UpdateTexture(bool clamp);
  void ReleaseTexture();
  // The pixel (column, row) as three channel bytes and a weight (alpha / 255 for 32 bits, else 1).
  void Pixel(int32_t column, int32_t row, float rgb[3], float& alpha) const;

  std::unique_ptr<CTextureImage> image_;
};

class CLightmapDustObject : public CLightmapDustBase {
 public:
  CLightmapDustObject();

  const char* GetClassName() const override { return "CLightmapDustObject"; }
  CPropertyList* GetPropertyList() const override;
  // The base update, then the texture with clamping by Clamp_texture.
  void UpdateProperties() override;
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  void GetMyBoundingBox(CBoundingBox& out) const override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CLightmapDustObject)); }
  // The base chunks, "ld_1" (the 48 bytes from the block marker on) and "tx_f" (Texture_file).
  void SerializeSavegame(int32_t pass) override;

  // The RGB filter of the light on the line from s to e (both local): (1, 1, 1) when the line misses
  // the quad (or is parallel to it), from the positive side of a one-sided quad, or the texel passes
  // all; (0, 0, 0) for an untextured quad.
  CVector3 GetFilter(const CVector3& s, const CVector3& e) const;

  int32_t s_lightmapdustobject_blk1_begin = 0;
  int32_t Clamp_texture = 1;
  int32_t Two_sided = 1;
  Vector Color{1.0f, 1.0f, 1.0f, 1.0f};
  float Intensity = 1.0f;
  float Texture_tile_x = 1.0f;
  float Texture_tile_y = 1.0f;
  float Texture_start_x = 0.0f;
  float Texture_start_y = 0.0f;
};

class CLightmapSphereDustObject : public CLightmapDustBase {
 public:
  CLightmapSphereDustObject();

  const char* GetClassName() const override { return "CLightmapSphereDustObject"; }
  CPropertyList* GetPropertyList() const override;
  // The base update, then the texture, clamped, filtered and mipmapped.
  void UpdateProperties() override;
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  void GetMyBoundingBox(CBoundingBox& out) const override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CLightmapSphereDustObject)); }
  // The base chunks, "ld_1" (the 32 bytes from the block marker on) and "tx_f".
  void SerializeSavegame(int32_t pass) override;
  // The editor's scale handle: x drags the start falloff, y the end; the start never passes the end.
  using CBaseObject::SetScale;
  void SetScale(float x, float y, float z) override;
  CVector3 GetScale() const override { return CVector3(Start_falloff, End_falloff, 1.0f); }

  // The tint of a surface point p with normal n (world): (1, 1, 1) when the surface faces away.
  CVector3 GetColorAt(const CVector3& p, const CVector3& n) const;

  int32_t s_LightmapSphereDustobject_blk1_begin = 0;
  float Start_falloff = 1.0f;
  float End_falloff = 5.0f;
  Vector Color{1.0f, 1.0f, 1.0f, 1.0f};
  float Intensity = 1.0f;
};

// Registers the property list builders of both kinds.
void RegisterLightmapDustPropertyLists();
