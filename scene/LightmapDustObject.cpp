// Lightmap dust quads and spheres: their texture, the filter and tint that the baking asks of them,
// their editor drawing and their savegame items.

#include "scene/LightmapDustObject.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "core/storage/ChunkSaver.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "render/batcher/MeshDataPool.h"
#include "render/textures/TextureImage.h"
#include "render/textures/TextureManager.h"
#include "scene/ObjectTypes.h"
#include "scene/SavegameRecord.h"

namespace {

constexpr int32_t kDustDisplayFlag = 2048;
constexpr int32_t kDebugPass = 11;
constexpr size_t kQuadRecordSize = 48;
constexpr size_t kSphereRecordSize = 32;
constexpr float kPi = 3.14159265358979f;

// Transforms a point as a row vector, so the translation sits in row 3 of the matrix: the point
// (0, 0, 0) comes out as m[3][0..2].
CVector3 RowPoint(const Matrix& m, const CVector3& p) {
  return CVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

// The remainder in C++ takes the sign of the dividend, so a negative one is moved up by one size:
// Wrap(-1, 8) gets -1 and returns 7. The size must be above 0.
int32_t Wrap(int32_t value, int32_t size) {
  int32_t r = value % size;
  return r < 0 ? r + size : r;
}

// Truncation of a float to a texel index that stays defined for any value.
int32_t TexelIndex(float value) {
  // Converting NaN, an infinity or a float beyond the int32_t range to an integer is undefined;
  // the limit of 1e9 fits the type.
  if (!std::isfinite(value)) return 0;
  return static_cast<int32_t>(std::clamp(value, -1.0e9f, 1.0e9f));
}

}  // namespace

// ---- shared

CLightmapDustBase::~CLightmapDustBase() {
  ReleaseTexture();
}

bool CLightmapDustBase::IsVisible(const Vector* frustum, int32_t passType, int32_t flags) {
  if (!(flags & kDustDisplayFlag) || passType == kDebugPass) return false;
  return CBaseObject::IsVisible(frustum, passType, flags);
}

bool CLightmapDustBase::HasTexture() const {
  // An id alone is not enough: when the file could not be read as a 24 or 32 bit image,
  // UpdateTexture still keeps the id but no pixels, and the baking then treats the object as
  // untextured.
  return textureId > 0 && image_ && image_->GetData();
}

void CLightmapDustBase::SetTextureImage(std::unique_ptr<CTextureImage> image, int32_t id) {
  image_ = std::move(image);
  textureId = id;
}

// Resets the id to -1 and drops the pixels even when there is no texture manager, so a repeated
// call, such as the destructor's after an update with an empty file name, finds nothing left to
// release.
void CLightmapDustBase::ReleaseTexture() {
  if (textureId > 0 && gTextureManager) {
    if (CTexture* texture = gTextureManager->GetTexture(textureId)) {
      texture->Unbind();
      texture->UnloadToDisk();
    }
  }
  textureId = -1;
  image_.reset();
}

void CLightmapDustBase::UpdateTexture(bool clamp) {
  ReleaseTexture();
  if (Texture_file.IsEmpty()) return;
  // The baking reads the pixels; the texture manager drops its copy once the texture is bound.
  auto image = std::make_unique<CTextureImage>();
  const std::string path = std::string(GetTextureKindDirectory(TEXTURE_OBJECT)) + Texture_file.c_str();
  // Pixel steps by 3 or 4 bytes, so other depths are refused here. The positive sizes keep Wrap
  // from dividing by zero and keep the ranges 0 to size - 1 valid for the clamps.
  const bool read = image->LoadTGA(path.c_str(), true) && image->GetData() &&
                    (image->bitsPerPixel == 24 || image->bitsPerPixel == 32) && image->width > 0 &&
                    image->height > 0;
  if (!gTextureManager) return;
  const int32_t id = gTextureManager->RegisterTexture(Texture_file.c_str(), TEXTURE_OBJECT);
  CTexture* texture = gTextureManager->GetTexture(id);
  // An id of 0 counts as no texture, matching the test in HasTexture and ReleaseTexture; textureId
  // then stays -1 from the release above.
  if (!texture || id <= 0) return;
  // The flags are set first so that they are in place when Load and Bind run.
  texture->clampS = clamp;
  texture->clampT = clamp;
  texture->filtering = true;
  texture->mipmaps = true;
  texture->Load(TEXTURE_LOAD_NORMAL);
  texture->Bind();
  textureId = id;
  if (read) image_ = std::move(image);
}

// Needs an image and a column and row inside it; nothing is checked here, so callers wrap or clamp
// first. In a 24 bit image 4 pixels wide, column 1 of row 2 starts at byte (2 * 4 + 1) * 3 = 27.
// The size_t cast keeps the product from overflowing an int.
void CLightmapDustBase::Pixel(int32_t column, int32_t row, float rgb[3], float& alpha) const {
  const int32_t bytes = image_->bitsPerPixel / 8;
  const uint8_t* p = image_->GetData() + (static_cast<size_t>(row) * image_->width + column) * bytes;
  for (int c = 0; c < 3; ++c) rgb[c] = p[c] / 255.0f;
  alpha = bytes == 4 ? p[3] / 255.0f : 1.0f;
}

// ---- the quad

CLightmapDustObject::CLightmapDustObject() {
  typeBits |= TYPE_LIGHTMAP_DUST;
}

CPropertyList* CLightmapDustObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CLightmapDustObject);
}

void CLightmapDustObject::UpdateProperties() {
  CBaseObject::UpdateProperties();
  UpdateTexture(Clamp_texture != 0);
}

// Finds where the line crosses the plane z = 0, turns that point into a texel and blends the
// texel's colour with white. For s = (0, 0, -1) and e = (0, 0, 1), dz is 2 and a is 0.5, which
// gives cx = cy = 0.5, the middle of the quad.
CVector3 CLightmapDustObject::GetFilter(const CVector3& s, const CVector3& e) const {
  const CVector3 pass(1.0f, 1.0f, 1.0f);
  if (s.z > 0.0f && !Two_sided) return pass;
  // A line (nearly) parallel to the quad's plane meets it nowhere: the light passes.
  const float dz = e.z - s.z;
  if (std::fabs(dz) < 1e-6f) return pass;
  const float a = -s.z / dz;
  const float cx = (s.x + a * (e.x - s.x) + 1.0f) * 0.5f;
  const float cy = (s.y + a * (e.y - s.y) + 1.0f) * 0.5f;
  // Written as a negated range test so that a NaN coordinate counts as a miss too.
  if (!(cx >= 0.0f && cx <= 1.0f && cy >= 0.0f && cy <= 1.0f)) return pass;
  if (!HasTexture()) return CVector3(0.0f, 0.0f, 0.0f);
  const int32_t w = image_->width, h = image_->height;
  // Tiling and start offset apply before the scaling to texels. With cx = 0.75, a tile of 2, no
  // offset and 64 columns the index is 96, which clamps to 63 or wraps to 32.
  int32_t column = TexelIndex((cx * Texture_tile_x + Texture_start_x) * static_cast<float>(w));
  int32_t row = TexelIndex((cy * Texture_tile_y + Texture_start_y) * static_cast<float>(h));
  if (Clamp_texture) {
    column = std::clamp(column, 0, w - 1);
    row = std::clamp(row, 0, h - 1);
  } else {
    column = Wrap(column, w);
    row = Wrap(row, h);
  }
  float rgb[3];
  float weight = 1.0f;
  Pixel(column, row, rgb, weight);
  // Texture alpha and Intensity together set how strongly the quad filters; the clamp keeps the
  // blend below between white and the tinted texel.
  weight = std::clamp(weight * Intensity, 0.0f, 1.0f);
  const float colour[3] = {Color.x, Color.y, Color.z};
  CVector3 out;
  // Weight 0 leaves the light unchanged and weight 1 multiplies it by colour times texel. With
  // weight 0.5, colour 1 and texel 0.5 the channel is 0.5 + 0.25 = 0.75.
  for (int c = 0; c < 3; ++c) out[c] = (1.0f - weight) + weight * colour[c] * rgb[c];
  return out;
}

void CLightmapDustObject::GetMyBoundingBox(CBoundingBox& out) const {
  // Flat in z, and the same square that GetFilter tests and Render outlines; the three must change
  // together.
  out = CBoundingBox(CVector3(-1.0f, -1.0f, 0.0f), CVector3(1.0f, 1.0f, 0.0f));
}

void CLightmapDustObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  CBaseObject::Render(passType, argument2, argument3);
  if (!gMeshEffects.IsAllocated()) return;
  gMeshEffects.pickName = static_cast<int32_t>(id);
  if (IsSelected()) gMeshEffects.AddAxisCross(1.0f, GetDrawColor(), renderMatrix);
  // Set again before the next item, so the box carries the object's id whatever the previous call
  // leaves in pickName.
  gMeshEffects.pickName = static_cast<int32_t>(id);
  gMeshEffects.AddWireBoxFromCorners(CVector3(-1.0f, -1.0f, 0.0f), CVector3(1.0f, 1.0f, 0.0f), GetDrawColor(),
                                     renderMatrix, 1.0f);
}

void CLightmapDustObject::SerializeSavegame(int32_t pass) {
  CBaseObject::SerializeSavegame(pass);
  ChunkSaver& saver = gChunkSaver;
  if (!saver.IsReading() && !saver.IsWriting()) return;
  // The record is the marker, two flags, a four-float colour and five floats: 4 + 8 + 16 + 20 = 48
  // bytes. The order of the fields is the stored layout, so moving, adding or removing one changes
  // how existing savegames read.
  scene_savegame::RawRecord<kQuadRecordSize>(
      "ld_1",
      [this](scene_savegame::CRecord& r) {
        r.Field(s_lightmapdustobject_blk1_begin);
        r.Field(Clamp_texture);
        r.Field(Two_sided);
        r.Vector4(Color);
        r.Field(Intensity);
        r.Field(Texture_tile_x);
        r.Field(Texture_tile_y);
        r.Field(Texture_start_x);
        r.Field(Texture_start_y);
      },
      Name);
  // One call serves both directions: the text starts as the current name, and only when reading is
  // it copied back. The texture itself is brought in by UpdateProperties.
  std::string text = Texture_file.c_str();
  saver.SaveString("tx_f", text);
  if (saver.IsReading()) Texture_file.Set(text.c_str());
}

// ---- the sphere

CLightmapSphereDustObject::CLightmapSphereDustObject() {
  typeBits |= TYPE_LIGHTMAP_SPHERE_DUST;
}

CPropertyList* CLightmapSphereDustObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CLightmapSphereDustObject);
}

void CLightmapSphereDustObject::UpdateProperties() {
  CBaseObject::UpdateProperties();
  UpdateTexture(true);
}

// Takes the two radii in the order GetScale returns them and ignores z. When they cross, the
// handle that moved wins. From radii 1 and 5, x = 6 pushes the end out to 6.3; from 4 and 5, y = 3
// pulls the start in to 2.85.
void CLightmapSphereDustObject::SetScale(float x, float y, float) {
  if (x > y && x > Start_falloff) {
    Start_falloff = x;
    End_falloff = 1.05f * x;
  } else if (x > y) {
    Start_falloff = 0.95f * y;
    End_falloff = y;
  } else {
    Start_falloff = x;
    End_falloff = y;
  }
}

CVector3 CLightmapSphereDustObject::GetColorAt(const CVector3& p, const CVector3& n) const {
  const CVector3 centre(renderMatrix.m[3][0], renderMatrix.m[3][1], renderMatrix.m[3][2]);
  // Only the sign of the dot product matters, so neither vector needs unit length. A surface
  // edge-on to the centre gives 0 and is still tinted.
  if ((centre - p).dot(n) < 0.0f) return CVector3(1.0f, 1.0f, 1.0f);
  const float d = (p - centre).length();
  float f = 0.0f;
  if (d < Start_falloff) {
    f = 1.0f;
  } else if (d > End_falloff) {
    f = 0.0f;
  } else {
    const float span = End_falloff - Start_falloff;
    // With radii 1 and 5, a point at distance 2 gets (5 - 2) / 4 = 0.75. Equal radii reach this
    // line only at exactly that distance, where the guard avoids dividing by zero. If the start
    // lies beyond the end, this branch is not reached and the tint stops sharply at the start.
    f = span > 0.0f ? (End_falloff - d) / span : 1.0f;
  }
  float b = f * Intensity;
  if (b > 0.0f && HasTexture()) {
    // In local space the direction turns with the object, and so does the texture wrapped around
    // it.
    CVector3 dir = RowPoint(inverseRenderMatrix, p);
    // At the centre itself the vector is near zero and has no direction to normalize.
    if (std::fabs(dir.x) > 1e-6f || std::fabs(dir.y) > 1e-6f || std::fabs(dir.z) > 1e-6f) dir.normalize();
    // Longitude around y and latitude from it, each mapped to 0 to 1: the direction (1, 0, 0)
    // gives s = t = 0.5. Clamping dir.y matters because rounding can leave it just above 1, where
    // asin returns NaN.
    const float s = (std::atan2(dir.z, dir.x) + kPi) / (2.0f * kPi);
    const float t = (std::asin(std::clamp(dir.y, -1.0f, 1.0f)) + kPi / 2.0f) / kPi;
    const int32_t w = image_->width, h = image_->height;
    // The last column meets the first around the sphere, so s = 1 wraps to column 0; the poles do
    // not join, so t = 1 clamps to the top row index h - 1.
    const int32_t column = Wrap(TexelIndex(s * static_cast<float>(w)), w);
    const int32_t row = std::clamp(TexelIndex(t * static_cast<float>(h)), 0, h - 1);
    float rgb[3];
    float alpha = 1.0f;
    Pixel(column, row, rgb, alpha);
    b = std::clamp(b * alpha, 0.0f, 1.0f);
    const float colour[3] = {Color.x, Color.y, Color.z};
    CVector3 out;
    for (int c = 0; c < 3; ++c) out[c] = (1.0f - b) + b * colour[c] * rgb[c];
    return out;
  }
  // Without a usable texture the tint is a plain grey that ignores Color: f = 0.75 at Intensity 1
  // gives 0.25 in each channel.
  return CVector3(1.0f - b, 1.0f - b, 1.0f - b);
}

void CLightmapSphereDustObject::GetMyBoundingBox(CBoundingBox& out) const {
  const float e = End_falloff;
  // Beyond End_falloff the tint is nothing, so that radius bounds the object's effect.
  out = CBoundingBox(CVector3(-e, -e, -e), CVector3(e, e, e));
}

void CLightmapSphereDustObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  CBaseObject::Render(passType, argument2, argument3);
  if (!gMeshEffects.IsAllocated()) return;
  const Vector colour = GetDrawColor();
  gMeshEffects.pickName = static_cast<int32_t>(id);
  gMeshEffects.AddAxisCross(1.0f, colour, renderMatrix);
  gMeshEffects.pickName = static_cast<int32_t>(id);
  // The end sphere is drawn darker than the start sphere, which tells the two radii apart.
  gMeshEffects.AddWireSphere(End_falloff, colour * 0.8f, renderMatrix, 4, 7);
  gMeshEffects.pickName = static_cast<int32_t>(id);
  gMeshEffects.AddWireSphere(Start_falloff, colour, renderMatrix, 4, 7);
}

void CLightmapSphereDustObject::SerializeSavegame(int32_t pass) {
  CBaseObject::SerializeSavegame(pass);
  ChunkSaver& saver = gChunkSaver;
  if (!saver.IsReading() && !saver.IsWriting()) return;
  // Marker, two radii, four-float colour and Intensity: 4 + 8 + 16 + 4 = 32 bytes, again in stored
  // order.
  scene_savegame::RawRecord<kSphereRecordSize>(
      "ld_1",
      [this](scene_savegame::CRecord& r) {
        r.Field(s_LightmapSphereDustobject_blk1_begin);
        r.Field(Start_falloff);
        r.Field(End_falloff);
        r.Vector4(Color);
        r.Field(Intensity);
      },
      Name);
  std::string text = Texture_file.c_str();
  saver.SaveString("tx_f", text);
  if (saver.IsReading()) Texture_file.Set(text.c_str());
}

// ---- property lists

namespace {

constexpr int kNotWritten = CPropertyDesc::FLAG_NOT_WRITTEN;

// The texture id and the pixels are left out because UpdateTexture derives them from Texture_file
// and Clamp_texture.
void BuildDustList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_DYNAMIC_STRING(b, CLightmapDustObject, Texture_file, 0);
  PROPERTY_INT(b, CLightmapDustObject, s_lightmapdustobject_blk1_begin).SetFlags(kNotWritten);
  PROPERTY_BOOL(b, CLightmapDustObject, Clamp_texture);
  PROPERTY_BOOL(b, CLightmapDustObject, Two_sided);
  PROPERTY_VECTOR(b, CLightmapDustObject, Color);
  PROPERTY_FLOAT(b, CLightmapDustObject, Intensity);
  PROPERTY_FLOAT(b, CLightmapDustObject, Texture_tile_x);
  PROPERTY_FLOAT(b, CLightmapDustObject, Texture_tile_y);
  PROPERTY_FLOAT(b, CLightmapDustObject, Texture_start_x);
  PROPERTY_FLOAT(b, CLightmapDustObject, Texture_start_y);
}

void BuildSphereDustList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_DYNAMIC_STRING(b, CLightmapSphereDustObject, Texture_file, 0);
  PROPERTY_INT(b, CLightmapSphereDustObject, s_LightmapSphereDustobject_blk1_begin).SetFlags(kNotWritten);
  PROPERTY_FLOAT(b, CLightmapSphereDustObject, Start_falloff);
  PROPERTY_FLOAT(b, CLightmapSphereDustObject, End_falloff);
  PROPERTY_VECTOR(b, CLightmapSphereDustObject, Color);
  PROPERTY_FLOAT(b, CLightmapSphereDustObject, Intensity);
}

}  // namespace

// Ties each builder to the id that the class's GetPropertyList looks up.
void RegisterLightmapDustPropertyLists() {
  RegisterPropertyListBuilder(PL_CLightmapDustObject, BuildDustList);
  RegisterPropertyListBuilder(PL_CLightmapSphereDustObject, BuildSphereDustList);
}
