// Shadow tests of the lightmap baking: rays against mesh triangles with their materials' alpha, the
// light's occluders with the last-blocker caches, terrain, dust quads and soft-shadow samples.

#include "world/lightmaps/LightmapShadow.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/settings/SceneMainFeel.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "render/textures/LightmapTexture.h"
#include "render/textures/TextureImage.h"
#include "render/textures/TextureManager.h"
#include "scene/LightmapDustObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/TerrainManager.h"
#include "scene/lights/LightObject.h"

// Works out how much of a light reaches a texel by multiplying together what the light's occluders
// let through. ComputeShadow traces the segment to the light with TraceShadowRay, repeats that for
// the soft-shadow points, averages the results and applies ComputeDustFilter. TraceShadowRay takes
// the segment into each mesh's local frame for GetSegmentTransmission, which multiplies the
// results of GetTriangleTransmission, where materials and texture alpha decide. The page's last
// blocker and this triangle index carry over from one ray to the next until ResetShadowCaches, and
// the texture pixels stay in memory until ClearShadowTextureCache.
int32_t gLastBlockingTriangle = 0;

void ResetShadowCaches(CLightmapTexture& page) {
  page.lastBlocker = nullptr;
  gLastBlockingTriangle = 0;
}

namespace {

constexpr int32_t kAlphaDefault = 0;
constexpr int32_t kAlphaForce = 1;
constexpr int32_t kAlphaDisable = 2;
constexpr int32_t kAlphaInvert = 3;
constexpr float kTwoPi = 6.28318530717958f;

// Row-vector product with the translation in the fourth row and no division by w, so the matrix
// must be affine.
CVector3 RowPoint(const Matrix& m, const CVector3& p) {
  return CVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

// Zero only when all three channels are zero, so the occluder loops use it to stop once no light
// of any colour is left.
float LargestChannel(const CVector3& v) {
  return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

CVector3 Unit(const CVector3& v, const CVector3& fallback) {
  const float length = v.length();
  return length > 0.0f ? v * (1.0f / length) : fallback;
}

// The first material whose end index is above the triangle's.
const CMeshMaterial* MaterialOf(const CMeshData& mesh, int32_t triangle) {
  // Materials own consecutive triangle ranges with exclusive ends: with ends 10 and 25, triangle
  // 10 belongs to the second. A triangle past the last end has no material.
  for (const CMeshMaterial& material : mesh.materials) {
    if (material.endTriangle > triangle) return &material;
  }
  return nullptr;
}

// The 32-bit pixels of a material's texture for the alpha test, read once per path.
std::mutex gTextureCacheMutex;
// A null entry records a texture that failed to load, so its file is not tried again for every
// ray.
std::map<std::string, std::unique_ptr<CTextureImage>> gTextureCache;

std::string TexturePathOf(const CMeshMaterial& material) {
  const int32_t kind = material.textureKind == 1 ? TEXTURE_CHARACTER : TEXTURE_OBJECT;
  return std::string(GetTextureKindDirectory(kind)) + material.textureName;
}

const CTextureImage* TextureImageOf(const CMeshMaterial& material) {
  if (material.textureName.empty()) return nullptr;
  const std::string path = TexturePathOf(material);
  // The lock covers the lookup and the load, but the returned pointer is used after it is
  // released. Clearing the cache or replacing this entry frees the image, so neither may happen
  // while a ray is being traced.
  std::lock_guard<std::mutex> lock(gTextureCacheMutex);
  auto found = gTextureCache.find(path);
  if (found == gTextureCache.end()) {
    auto image = std::make_unique<CTextureImage>();
    if (!image->LoadTGA(path.c_str(), false)) image.reset();
    found = gTextureCache.emplace(path, std::move(image)).first;
  }
  return found->second.get();
}

// Reads one scene setting by member pointer. The fallback applies without scene settings: the
// callers then get shadowing on, and soft and terrain shadowing off.
bool SceneSwitch(int32_t CSceneMainFeel::*member, bool fallback) {
  return gSceneFeel ? gSceneFeel->*member != 0 : fallback;
}

// The cast is unchecked: callers must have seen TYPE_MESH first. The result can be null, which
// TraceShadowRay treats as letting all light through.
CMeshData* CurrentMesh(CBaseObject* object) {
  return static_cast<CMeshObject*>(object)->GetLodMeshData();
}

CShadowAlphaRule RuleOf(CBaseObject* object) {
  return ShadowAlphaRuleOf(static_cast<CMeshObject*>(object)->GetMeshTemplate());
}

}  // namespace

void ClearShadowTextureCache() {
  std::lock_guard<std::mutex> lock(gTextureCacheMutex);
  gTextureCache.clear();
}

void SetShadowTextureImage(const CMeshMaterial& material, std::unique_ptr<CTextureImage> image) {
  std::lock_guard<std::mutex> lock(gTextureCacheMutex);
  gTextureCache[TexturePathOf(material)] = std::move(image);
}

CShadowAlphaRule ShadowAlphaRuleOf(const CMeshTemplate* meshTemplate) {
  CShadowAlphaRule rule;
  if (!meshTemplate) return rule;
  rule.fromTemplate = true;
  rule.usage = meshTemplate->Lightmap_shadow_alpha_usage;
  rule.multiplier = meshTemplate->Lightmap_shadow_alpha_multiplicator;
  rule.offset = meshTemplate->Lightmap_shadow_alpha_offset;
  return rule;
}

bool IsShadowTransparent(const CMeshMaterial& material) {
  const auto blends = [](int32_t mode) { return mode == 2 || mode == 4 || mode == 5 || mode == 6; };
  return blends(material.blendMode) || blends(material.shaderBlendMode);
}

// Accepts both signs of the determinant, so triangles block from either side. It does not limit t:
// a hit behind the origin also returns true, and the caller has to check the range. After false
// the outputs may be partly written.
bool RayTriangle(const CVector3& origin, const CVector3& dir, const CVector3& a, const CVector3& b,
                 const CVector3& c, float& t, float& u, float& v) {
  const CVector3 e1 = b - a;
  const CVector3 e2 = c - a;
  const CVector3 p = dir.cross(e2);
  const float det = e1.dot(p);
  if (det > -1e-6f && det < 1e-6f) return false;
  const float inverse = 1.0f / det;
  const CVector3 o = origin - a;
  u = o.dot(p) * inverse;
  if (u < 0.0f || u > 1.0f) return false;
  const CVector3 q = o.cross(e1);
  v = dir.dot(q) * inverse;
  if (v < 0.0f || u + v > 1.0f) return false;
  t = e2.dot(q) * inverse;
  return true;
}

float GetTriangleTransmission(const CMeshData& mesh, const Vector& s, const Vector& t, int32_t triangle,
                              const CMeshMaterial* receiverMaterial, const CShadowAlphaRule& rule) {
  const CMeshMaterial* material = MaterialOf(mesh, triangle);
  if (!material) return 1.0f;
  const int32_t mode = material->enabledMode;
  if (mode == 0 || mode == 3) return 1.0f;
  // Materials of mode 0 or 3 cast no shadow. The pair 4 and 5 below leave each other unshadowed as
  // well, in either direction.
  if (receiverMaterial) {
    const int32_t other = receiverMaterial->enabledMode;
    if ((mode == 5 && other == 4) || (mode == 4 && other == 5)) return 1.0f;
  }
  const CVector3 origin(s.x, s.y, s.z);
  const bool point = t.w != 0.0f;
  // The direction is left unnormalised, so for a point light the hit parameter runs from 0 at the
  // texel to 1 at the light.
  const CVector3 dir = point ? CVector3(t.x - s.x, t.y - s.y, t.z - s.z) : CVector3(t.x, t.y, t.z);
  CVector3 corners[3];
  mesh.GetTrianglePositions(triangle, corners);
  float hit = 0.0f, u = 0.0f, v = 0.0f;
  if (!RayTriangle(origin, dir, corners[0], corners[1], corners[2], hit, u, v)) return 1.0f;
  // The small lower bound keeps a surface from shadowing itself where the ray starts. For a point,
  // a hit at 1 or more lies at or beyond the light; a direction has no far limit.
  if (hit <= 0.0001f || (point && hit >= 1.0f)) return 1.0f;

  bool invert = false;
  if (rule.fromTemplate) {
    // Force and invert go on to the texture's alpha even for an opaque material, disable blocks
    // fully, and any other value reads alpha only for transparent materials.
    switch (rule.usage) {
      case kAlphaForce:
        break;
      case kAlphaDisable:
        return 0.0f;
      case kAlphaInvert:
        invert = true;
        break;
      case kAlphaDefault:
      default:
        if (!IsShadowTransparent(*material)) return 0.0f;
        break;
    }
  } else if (!IsShadowTransparent(*material)) {
    return 0.0f;
  }
  const CTextureImage* image = TextureImageOf(*material);
  // Without readable, uncompressed 32-bit pixels there is no alpha to look up, and the triangle
  // blocks completely.
  if (!image || image->bitsPerPixel != 32 || !image->GetData() || image->width < 1 || image->height < 1 ||
      image->compression != TEXTURE_COMPRESSION_NONE) {
    return 0.0f;
  }
  const CVertex32* v3[3];
  mesh.GetTriangleVertices(triangle, v3);
  // The weights are those of the hit, u for the second corner and v for the third, so the texture
  // coordinates are taken exactly where the ray crosses.
  const float w0 = 1.0f - u - v;
  float su = w0 * v3[0]->u + u * v3[1]->u + v * v3[2]->u;
  float tv = w0 * v3[0]->v + u * v3[1]->v + v * v3[2]->v;
  // Wraps the coordinate as a repeating texture does: fmod keeps the sign, so -0.25 stays -0.25
  // and becomes 0.75 after adding 1.
  su = std::fmod(su, 1.0f);
  if (su < 0.0f) su += 1.0f;
  tv = std::fmod(tv, 1.0f);
  if (tv < 0.0f) tv += 1.0f;
  // Must precede the conversions below, since casting a non-finite float to an integer is
  // undefined.
  if (!std::isfinite(su) || !std::isfinite(tv)) return 0.0f;
  // The clamp matters because adding 1 to a tiny negative remainder can round to exactly 1.0,
  // which would index one texel past the row.
  const int32_t x =
      std::clamp(static_cast<int32_t>(su * static_cast<float>(image->width)), 0, image->width - 1);
  const int32_t y =
      std::clamp(static_cast<int32_t>(tv * static_cast<float>(image->height)), 0, image->height - 1);
  const uint8_t alpha = image->GetData()[(static_cast<size_t>(y) * image->width + x) * 4 + 3];
  float j = alpha / 255.0f;
  if (invert) j = 1.0f - j;
  // Alpha here is opacity. With alpha 64, multiplier 2 and offset 0, j is about 0.25, then 0.50,
  // and about half the light passes. The clamp below keeps large multipliers or offsets within 0
  // to 1.
  j = j * rule.multiplier + rule.offset;
  return 1.0f - std::clamp(j, 0.0f, 1.0f);
}

float GetSegmentTransmission(const CMeshData& mesh, const Vector& s, const Vector& t,
                             const CMeshMaterial* receiverMaterial, const CMeshData* receiverMesh,
                             int32_t receiverTriangle, bool sameObject, const CShadowAlphaRule& rule) {
  // The bounding sphere against the segment's line.
  const CBoundingBox& box = mesh.boundingBox;
  const CVector3 low(box.min.x, box.min.y, box.min.z), high(box.max.x, box.max.y, box.max.z);
  const CVector3 centre = (low + high) * 0.5f;
  const float radius = (high - low).length() * 0.5f;
  const CVector3 start(s.x, s.y, s.z);
  const CVector3 delta = t.w != 0.0f ? CVector3(t.x - s.x, t.y - s.y, t.z - s.z) : CVector3(t.x, t.y, t.z);
  const float length2 = delta.length2();
  // Parameter of the point on the line nearest the sphere's centre. It is not clamped to the
  // segment, so this test may let a mesh through that the triangle tests then reject. A
  // zero-length segment uses its start.
  const float along = length2 > 0.0f ? (centre - start).dot(delta) / length2 : 0.0f;
  if ((start + delta * along - centre).length() >= radius) return 1.0f;

  const int32_t count = mesh.GetTriangleCount();
  // The index may come from a different mesh, hence the range check. Only a complete block ends
  // the query here; a partial one is left to the loop, so it is not multiplied in twice.
  const int32_t cached = gLastBlockingTriangle;
  if (cached >= 0 && cached < count) {
    // Skipping the receiver's triangle here loses only the shortcut, because the loop decides
    // again with sameObject.
    const bool own = &mesh == receiverMesh && cached == receiverTriangle;
    if (!own && GetTriangleTransmission(mesh, s, t, cached, receiverMaterial, rule) == 0.0f) return 0.0f;
  }
  float result = 1.0f;
  int32_t first = 0;
  for (const CMeshMaterial& material : mesh.materials) {
    const int32_t end = std::min(material.endTriangle, count);
    if (material.lightmapShadow) {
      for (int32_t i = first; i < end; ++i) {
        if (sameObject && i == receiverTriangle) continue;
        const float f = GetTriangleTransmission(mesh, s, t, i, receiverMaterial, rule);
        // A miss leaves the cached index alone. Partial blocks multiply: two layers that each pass
        // 0.5 leave 0.25.
        if (f == 1.0f) continue;
        gLastBlockingTriangle = i;
        result *= f;
        if (result <= 0.0f) return 0.0f;
      }
    }
    // Advances even when the material casts no shadow, so that the next range starts in the right
    // place; max keeps an out-of-order end from moving it back.
    first = std::max(first, end);
  }
  return result;
}

CVector3 TraceShadowRay(CLightmapTexture& page, const CVector3& s, const CVector3& t, CLightObject& light,
                        CBaseObject* receiver, const CMeshMaterial* receiverMaterial,
                        int32_t receiverTriangle) {
  CVector3 result(1.0f, 1.0f, 1.0f);
  const CMeshData* receiverMesh =
      receiver && receiver->GetType() == TYPE_MESH ? CurrentMesh(receiver) : nullptr;
  const auto through = [&](CBaseObject* object) {
    CMeshData* mesh = CurrentMesh(object);
    if (!mesh) return 1.0f;
    // Both ends go through the inverse matrix, so the mesh is tested untransformed. An affine map
    // keeps the segment's parameter, so the 0 to 1 range still holds.
    const Matrix& inverse = object->inverseRenderMatrix;
    const Vector ls(RowPoint(inverse, s), 1.0f);
    const Vector lt(RowPoint(inverse, t), 1.0f);
    return GetSegmentTransmission(*mesh, ls, lt, receiverMaterial, receiverMesh, receiverTriangle,
                                  object == receiver, RuleOf(object));
  };
  auto* last = const_cast<CBaseObject*>(static_cast<const CBaseObject*>(page.lastBlocker));
  // A full block by the previous blocker leaves nothing for the loop and the terrain test to do.
  if (last && last->GetType() == TYPE_MESH && through(last) <= 0.0f) result = CVector3(0.0f, 0.0f, 0.0f);
  const CDynArray<CBaseObject*>& occluders = light.GetOccluders();
  for (int32_t i = 0; i < occluders.Count() && LargestChannel(result) > 0.0f; ++i) {
    CBaseObject* object = occluders[i];
    if (!object || object->GetType() != TYPE_MESH) continue;
    if (!static_cast<CMeshObject*>(object)->HasLightmap()) continue;
    const float h = through(object);
    if (h < 1.0f) {
      result *= h;
      page.lastBlocker = object;
    }
  }
  // Terrain comes last and only while some light is left. It blocks completely or not at all.
  if (LargestChannel(result) > 0.0f && SceneSwitch(&CSceneMainFeel::Lightmap_terrain_shadowing, false) &&
      gObjectManager && gObjectManager->GetTerrain().IntersectsSegment(s, t - s)) {
    result = CVector3(0.0f, 0.0f, 0.0f);
  }
  return result;
}

CVector3 ComputeDustFilter(const CVector3& s, const CVector3& t, CLightObject& light) {
  CVector3 filter(1.0f, 1.0f, 1.0f);
  const CDynArray<CBaseObject*>& occluders = light.GetOccluders();
  for (int32_t i = 0; i < occluders.Count() && LargestChannel(filter) > 0.0f; ++i) {
    CBaseObject* object = occluders[i];
    if (!object || object->GetType() != TYPE_LIGHTMAP_DUST) continue;
    const Matrix& inverse = object->inverseRenderMatrix;
    const CVector3 f =
        static_cast<CLightmapDustObject*>(object)->GetFilter(RowPoint(inverse, s), RowPoint(inverse, t));
    // Filters multiply per channel: (1, 0.5, 0.5) followed by (0.5, 0.5, 1) gives (0.5, 0.25,
    // 0.5).
    if (f.x < 1.0f || f.y < 1.0f || f.z < 1.0f)
      filter = CVector3(filter.x * f.x, filter.y * f.y, filter.z * f.z);
  }
  return filter;
}

void SoftShadowSamples(const CVector3& s, const CVector3& t, float radius, int32_t count, CVector3* out) {
  const CVector3 d = Unit(t - s, CVector3(1.0f, 0.0f, 0.0f));
  CVector3 u(1.0f, 0.0f, 0.0f);
  // Picks the point with y = z = 1 on the plane through t perpendicular to d and takes the
  // direction to it from t. When d.x is 0 the x axis already lies in that plane, and dividing by
  // d.x would fail.
  if (d.x != 0.0f) {
    const CVector3 q((d.dot(t) - d.y - d.z) / d.x, 1.0f, 1.0f);
    u = Unit(q - t, CVector3(1.0f, 0.0f, 0.0f));
  }
  const CVector3 v = d.cross(u);
  for (int32_t i = 0; i < count; ++i) {
    // Even steps around the circle: four samples fall at t + r u, t + r v, t - r u and t - r v.
    const float a = static_cast<float>(i) * kTwoPi / static_cast<float>(count);
    out[i] = t + u * (radius * std::cos(a)) + v * (radius * std::sin(a));
  }
}

CVector3 ComputeShadow(CLightmapTexture& page, const CVector3& s, const CVector3& t, CLightObject& light,
                       CBaseObject* receiver, const CMeshMaterial* receiverMaterial,
                       int32_t receiverTriangle) {
  if (!SceneSwitch(&CSceneMainFeel::Lightmap_shadowing, true)) return CVector3(1.0f, 1.0f, 1.0f);
  // The ray to the light's own point is the first sample. If it passes and two of four soft
  // samples are blocked, the factor is (1 + 2) / 5 = 0.6.
  CVector3 sum = TraceShadowRay(page, s, t, light, receiver, receiverMaterial, receiverTriangle);
  int32_t samples = 1;
  const int32_t n = light.Soft_shader_sample_no;
  const float r = light.Soft_shadow_range;
  if (SceneSwitch(&CSceneMainFeel::Lightmap_soft_shadowing, false) && n > 0 && r > 0.0f) {
    // Caps the allocation and the rays traced for one texel, whatever the light asks for.
    const int32_t count = std::min(n, 1024);
    std::unique_ptr<CVector3[]> points(new CVector3[static_cast<size_t>(count)]);
    SoftShadowSamples(s, t, r, count, points.get());
    for (int32_t i = 0; i < count; ++i) {
      sum += TraceShadowRay(page, s, points[static_cast<size_t>(i)], light, receiver, receiverMaterial,
                            receiverTriangle);
      ++samples;
    }
  }
  const CVector3 factor = sum * (1.0f / static_cast<float>(samples));
  // Dust is filtered once along the central segment, not for each soft sample.
  const CVector3 dust = ComputeDustFilter(s, t, light);
  return CVector3(factor.x * dust.x, factor.y * dust.y, factor.z * dust.z);
}
