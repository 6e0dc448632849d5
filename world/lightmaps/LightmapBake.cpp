// Lightmap baking of mesh objects and terrain tiles, and the object manager's lightmap pack.

#include "world/lightmaps/LightmapBake.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/log/Console.h"
#include "core/log/ProgressScheme.h"
#include "core/settings/RenderingFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "mesh/MeshData.h"
#include "mesh/MeshLightmapHooks.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/GLExtensions.h"
#include "render/textures/LightmapTexture.h"
#include "render/textures/TextureManager.h"
#include "scene/LightmapDustObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/SceneIterator.h"
#include "scene/SceneLightmapHooks.h"
#include "scene/SceneParamsBoxObject.h"
#include "scene/TerrainManager.h"
#include "scene/lights/LightObject.h"
#include "world/farm/NetCalcController.h"
#include "world/lightmaps/LightmapShadow.h"
#include "world/lightmaps/TerrainLightmapParts.h"
#include "world/terrain/TerrainTile.h"

namespace {

// The farm's controller shows the bake's progress (its agents send it in their PINGs).
void ReportFarmProgress(int32_t k, int32_t count) {
  // The controller pointer is read once, so the test and the call use the same one. A count of 0
  // would divide by zero.
  if (CNetCalcController* farm = gNetCalcController.load(); farm && count > 0)
    farm->SetLocalProgress(static_cast<float>(k) / static_cast<float>(count));
}

}  // namespace

namespace {

// A texel's owner word holds the triangle index in its low 24 bits. Bit 24 marks a texel whose
// centre lies inside the triangle, bit 25 one without an owner. Triangle 5 gives 0x01000005 to a
// texel inside it and 0x00000005 to one it was spread to. An index therefore has to stay below
// 16777216.
constexpr uint32_t kNoOwner = 1u << 25;
constexpr uint32_t kInside = 1u << 24;
constexpr uint32_t kIndexMask = kInside - 1;
// A light whose attenuation at the near side of the receiver's bounding sphere is below this is
// left out of the bake.
constexpr float kLightThreshold = 0.027777778f;
constexpr int32_t kMaxTerrainLights = 10000;

CVector3 V3(const Vector& v) {
  return CVector3(v.x, v.y, v.z);
}

// Points are row vectors, so the matrix's row 3 is added as the translation.
CVector3 RowPoint(const Matrix& m, const CVector3& p) {
  return CVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

// Without the translation, for normals; a scale in the matrix changes their length, so the caller
// normalises the result.
CVector3 RowDirection(const Matrix& m, const CVector3& d) {
  return CVector3(d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
                  d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
                  d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]);
}

// A zero, infinite or NaN length gives the x axis, so later arithmetic gets a usable direction
// instead of a division by zero.
CVector3 Unit(const CVector3& v) {
  const float length = v.length();
  return length > 0.0f && std::isfinite(length) ? v * (1.0f / length) : CVector3(1.0f, 0.0f, 0.0f);
}

// Boxes that merely touch do not overlap, and neither does a flat box lying exactly on the other's
// face.
bool OverlapsStrictly(const CBoundingBox& a, const CBoundingBox& b) {
  return a.min.x < b.max.x && a.max.x > b.min.x && a.min.y < b.max.y && a.max.y > b.min.y &&
         a.min.z < b.max.z && a.max.z > b.min.z;
}

bool SceneSwitch(int32_t CSceneMainFeel::*member, bool fallback) {
  return gSceneFeel ? gSceneFeel->*member != 0 : fallback;
}

const CMeshMaterial* MaterialOf(const CMeshData& mesh, int32_t triangle) {
  // Relies on the materials being ordered by endTriangle, which is exclusive: with ends 10 and 25,
  // triangle 9 belongs to the first, 10 to the second and 25 to none.
  for (const CMeshMaterial& material : mesh.materials) {
    if (material.endTriangle > triangle) return &material;
  }
  return nullptr;
}

// A triangle takes part when its material needs a lightmap; one without a material counts too.
bool TriangleIsLightmapped(const CMeshData& mesh, int32_t triangle, const CMeshMaterial*& material) {
  material = MaterialOf(mesh, triangle);
  return !material || MaterialNeedsLightmap(*material);
}

bool TemplateUsesLightmaps(const CMeshData& mesh) {
  for (const CMeshMaterial& material : mesh.materials) {
    if (MaterialNeedsLightmap(material)) return true;
  }
  return false;
}

CVector3 LightPositionOf(const CLightObject& light) {
  return V3(light.GetLightSource().position);
}

bool IsDirectional(const CLightObject& light) {
  return light.GetLightSource().IsDirectional();
}

// The nearest point of the triangle b1 >= 0, b2 >= 0, b1 + b2 <= 1 (Euclidean in barycentric space).
void ClampBarycentric(float& b1, float& b2) {
  // Outside the triangle the nearest point on each of the three edges is found and the closest one
  // wins. For (0.8, 0.6) the edges offer (0.8, 0), (0, 0.6) and (0.6, 0.4); the last is nearest
  // with a squared distance of 0.08.
  if (b1 >= 0.0f && b2 >= 0.0f && b1 + b2 <= 1.0f) return;
  const auto onSegment = [](float ax, float ay, float bx, float by, float px, float py, float& ox,
                            float& oy) {
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    ox = ax + t * dx;
    oy = ay + t * dy;
  };
  float best = 1e30f, bx = 0.0f, by = 0.0f;
  const float edges[3][4] = {{0, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 1}};
  for (const auto& e : edges) {
    float ox = 0.0f, oy = 0.0f;
    onSegment(e[0], e[1], e[2], e[3], b1, b2, ox, oy);
    const float d = (ox - b1) * (ox - b1) + (oy - b2) * (oy - b2);
    if (d < best) best = d, bx = ox, by = oy;
  }
  b1 = bx;
  b2 = by;
}

// The texel point of (x, y), moved one texel inward at the rectangle's edges.
void TexelPoint(int32_t x, int32_t y, int32_t w, int32_t h, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                float& u, float& v) {
  u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
  v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
  // On a page 64 wide the first column, 10, is sampled at 11.5 / 64 instead of 10.5 / 64. In a
  // rectangle one texel wide both shifts apply and cancel out.
  if (x == x0) u += 1.0f / static_cast<float>(w);
  if (x == x1) u -= 1.0f / static_cast<float>(w);
  if (y == y0) v += 1.0f / static_cast<float>(h);
  if (y == y1) v -= 1.0f / static_cast<float>(h);
}

// One lightmapped triangle in world space.
struct CWorldTriangle {
  CVector3 p[3];
  CVector3 n[3];
  const CLightmapUV* uv[3];
  // Inclusive on both sides and already clamped to the page, so loops over it can index the texel
  // arrays directly.
  int32_t x0, x1, y0, y1;
  bool twoSided;
  const CMeshMaterial* material;
};

CWorldTriangle WorldTriangle(const CMeshData& mesh, int32_t t, const Matrix& world, int32_t w, int32_t h) {
  CWorldTriangle tri{};
  const CVertex32* v[3];
  mesh.GetTriangleVertices(t, v);
  mesh.GetTriangleLightmapUVs(t, tri.uv);
  for (int j = 0; j < 3; ++j) {
    tri.p[j] = RowPoint(world, CVector3(v[j]->x, v[j]->y, v[j]->z));
    // Normalised here and again after interpolation, because a blend of unit normals is shorter
    // than 1.
    tri.n[j] = Unit(RowDirection(world, CVector3(v[j]->nx, v[j]->ny, v[j]->nz)));
  }
  GetTriangleTexelRect(mesh, t, w, h, tri.x0, tri.x1, tri.y0, tri.y1);
  tri.material = MaterialOf(mesh, t);
  tri.twoSided = tri.material && tri.material->twoSided;
  return tri;
}

// The sphere-dust objects with a texture whose world box overlaps the box.
std::vector<CLightmapSphereDustObject*> CollectSphereDust(const CBoundingBox& box) {
  std::vector<CLightmapSphereDustObject*> out;
  // Without scene settings the dust counts as switched on.
  if (!SceneSwitch(&CSceneMainFeel::Lightmap_dust, true)) return out;
  CSceneIterator it(2);
  while (CBaseObject* object = it.Next()) {
    if (!(object->GetType() & TYPE_LIGHTMAP_SPHERE_DUST)) continue;
    auto* dust = static_cast<CLightmapSphereDustObject*>(object);
    if (!dust->HasTexture()) continue;
    CBoundingBox dustBox;
    dust->GetGlobalBB(dustBox);
    if (OverlapsStrictly(box, dustBox)) out.push_back(dust);
  }
  return out;
}

void ApplySphereDust(CMeshObject& object, const CMeshData& mesh, int32_t w, int32_t h,
                     std::vector<float>& colour, const std::vector<uint32_t>& owner,
                     std::vector<int32_t>& marks) {
  CBoundingBox box;
  object.GetGlobalBB(box);
  const std::vector<CLightmapSphereDustObject*> dust = CollectSphereDust(box);
  if (dust.empty()) return;
  // The light passes left their light numbers in this array. Here -1 means not yet dusted and 0
  // means done, so a texel is multiplied once per sphere.
  std::fill(marks.begin(), marks.end(), -1);
  for (int32_t t = 0; t < mesh.GetTriangleCount(); ++t) {
    const CMeshMaterial* material = nullptr;
    if (!TriangleIsLightmapped(mesh, t, material)) continue;
    const CWorldTriangle tri = WorldTriangle(mesh, t, object.renderMatrix, w, h);
    for (int32_t y = tri.y0; y <= tri.y1; ++y) {
      for (int32_t x = tri.x0; x <= tri.x1; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        // The same ownership rule as in the light pass: a texel in several triangles' rectangles
        // is handled for its owner alone.
        if ((owner[i] & kNoOwner) || static_cast<int32_t>(owner[i] & kIndexMask) != t || marks[i] != -1)
          continue;
        float u = 0.0f, v = 0.0f, b1 = 0.0f, b2 = 0.0f;
        TexelPoint(x, y, w, h, tri.x0, tri.x1, tri.y0, tri.y1, u, v);
        if (!SolveLightmapBarycentric(u, v, tri.uv, b1, b2)) continue;
        const float b0 = 1.0f - b1 - b2;
        const CVector3 p = tri.p[0] * b0 + tri.p[1] * b1 + tri.p[2] * b2;
        const CVector3 n = Unit(tri.n[0] * b0 + tri.n[1] * b1 + tri.n[2] * b2);
        marks[i] = 0;
        for (CLightmapSphereDustObject* sphere : dust) {
          const CVector3 f = sphere->GetColorAt(p, n);
          // Factors multiply, so two spheres of 0.5 leave a quarter of the light; the fourth
          // channel stays as it is.
          for (int c = 0; c < 3; ++c) colour[i * 4 + c] *= f[c];
        }
      }
    }
  }
}

}  // namespace

// ---- sizes

// Barycentric weights (b1 of B, b2 of C) of the point (u, v) over the lightmap corners; false when the
// solve divides by zero or gives no finite answer.
bool SolveLightmapBarycentric(float u, float v, const CLightmapUV* const* c, float& b1, float& b2) {
  // Solves (u, v) = A + b1 (B - A) + b2 (C - A) by elimination. The first two cases exist because
  // a near-zero eu or ev cannot serve as a divisor. With A (0, 0), B (0, 1) and C (1, 0), the
  // point (0.25, 0.5) takes the first case and gives b2 0.25 and b1 0.5.
  const float du = u - c[0]->u, dv = v - c[0]->v;
  const float eu = c[1]->u - c[0]->u, ev = c[1]->v - c[0]->v;
  const float fu = c[2]->u - c[0]->u, fv = c[2]->v - c[0]->v;
  if (std::fabs(eu) < 1e-6f) {
    b2 = du / fu;
    b1 = (dv - fv * b2) / ev;
  } else if (std::fabs(ev) < 1e-6f) {
    b2 = dv / fv;
    b1 = (du - fu * b2) / eu;
  } else {
    b2 = (dv - ev * du / eu) / (fv - fu * ev / eu);
    b1 = (du - fu * b2) / eu;
  }
  // Corners on one line make a divisor 0, which shows up here as an infinity or NaN, so no
  // separate test of the triangle is needed.
  return std::isfinite(b1) && std::isfinite(b2);
}

bool MaterialNeedsLightmap(const CMeshMaterial& material) {
  const CRenderEffect* effect = material.GetActiveEffect();
  // A material without an active effect needs no lightmap.
  return effect && effect->NeedsLightmap();
}

// Takes the larger of a size from the triangle count and one from the surface area, times 8. With
// 200 triangles the count gives 10, rounded up to 16; an area of 1000000 gives 2^(10 - 3) = 128,
// so the page is 1024 wide. A single tiny triangle gives 8, and no counted triangle gives 0.
int32_t ComputeAutoLightmapSize(const CMeshData& mesh, const Matrix* matrix) {
  double area = 0.0;
  int64_t count = 0;
  int32_t first = 0;
  const int32_t triangles = mesh.GetTriangleCount();
  for (const CMeshMaterial& material : mesh.materials) {
    const int32_t end = std::min(material.endTriangle, triangles);
    // Triangles of a material that is not enabled add nothing to the size.
    if (MaterialNeedsLightmap(material) && material.enabledMode != 0) {
      for (int32_t t = first; t < end; ++t) {
        CVector3 p[3];
        mesh.GetTrianglePositions(t, p);
        if (matrix) {
          // With a matrix the area is measured in the world, so scale counts; without one it is
          // the mesh's own.
          for (CVector3& q : p) q = RowPoint(*matrix, q);
        }
        const double a = (p[1] - p[0]).length(), b = (p[2] - p[1]).length(), c = (p[0] - p[2]).length();
        const double s = (a + b + c) / 2.0;
        const double heron = s * (s - a) * (s - b) * (s - c);
        // Rounding can push the product of a sliver to 0 or below, which has no usable root. Such
        // a triangle adds no area but is still counted.
        if (heron > 0.0 && std::isfinite(heron)) area += std::sqrt(heron);
        ++count;
      }
    }
    // Moves on past skipped materials too, since each range starts where the one before ended; the
    // maximum keeps it from going back.
    first = std::max(first, end);
  }
  if (count < 1) return 0;
  const double s1 = std::pow(2.0, std::ceil(std::log2(std::sqrt(0.5 * static_cast<double>(count)))));
  // An area of 0 has no logarithm: s2 then stays below every s1.
  const double s2 = area > 0.0 ? std::pow(2.0, std::ceil(0.5 * std::log2(0.3 * area)) - 3.0) : 0.0;
  // The area's share is limited before the conversion, so a huge mesh cannot overflow the integer;
  // the final size stops at 65536.
  const int64_t size = 8 * std::max(static_cast<int64_t>(s1), static_cast<int64_t>(std::min(s2, 1.0e6)));
  return static_cast<int32_t>(std::min<int64_t>(size, 1 << 16));
}

void GetLightmapResolution(const CMeshData& mesh, const CMeshTemplate* meshTemplate, int32_t& width,
                           int32_t& height, const Matrix* matrix) {
  const int32_t nx = meshTemplate ? meshTemplate->Lightmap_resolution_x : 0;
  const int32_t ny = meshTemplate ? meshTemplate->Lightmap_resolution_y : 0;
  // Settings 1 to 10 mean 1 to 512 texels, and other values ask for the automatic size. A height
  // without a valid setting follows the width, so 8 and 0 give 128 x 128.
  width = nx > 0 && nx <= 10 ? 1 << (nx - 1) : ComputeAutoLightmapSize(mesh, matrix);
  height = ny > 0 && ny <= 10 ? 1 << (ny - 1) : width;
}

void GetTriangleTexelRect(const CMeshData& mesh, int32_t triangle, int32_t width, int32_t height, int32_t& x0,
                          int32_t& x1, int32_t& y0, int32_t& y1) {
  const CLightmapUV* uv[3];
  mesh.GetTriangleLightmapUVs(triangle, uv);
  const float minU = std::min({uv[0]->u, uv[1]->u, uv[2]->u}),
              maxU = std::max({uv[0]->u, uv[1]->u, uv[2]->u});
  const float minV = std::min({uv[0]->v, uv[1]->v, uv[2]->v}),
              maxV = std::max({uv[0]->v, uv[1]->v, uv[2]->v});
  const auto index = [](float value, int32_t size) {
    // Limited before the cast, because converting a float outside the integer's range is
    // undefined; a coordinate that is not finite counts as 0.
    const float clamped = std::isfinite(value) ? std::clamp(value, -1.0e6f, 1.0e6f) : 0.0f;
    return std::clamp(static_cast<int32_t>(clamped), 0, size - 1);
  };
  // Half a texel of margin on each side: on a page 64 wide, u from 0.25 to 0.5 gives 15.5 and
  // 32.5, so columns 15 to 32.
  x0 = index(minU * static_cast<float>(width) - 0.5f, width);
  x1 = index(maxU * static_cast<float>(width) + 0.5f, width);
  y0 = index(minV * static_cast<float>(height) - 0.5f, height);
  y1 = index(maxV * static_cast<float>(height) + 0.5f, height);
}

Vector GetLightmapAmbient(const CBoundingBox& worldBox) {
  Vector ambient = gSceneFeel ? gSceneFeel->Scene_ambient_color : Vector(0.2f, 0.2f, 0.2f, 1.0f);
  if (!gObjectManager) return ambient;
  for (CTestBoxObject* box = gObjectManager->GetTestBoxesList().GetFirst(); box;
       box = CTestBoxesListLinks::Next(box)) {
    if (!(box->GetType() & TYPE_SCENE_PARAMETERS_BOX)) continue;
    CBoundingBox zone;
    box->GetGlobalBB(zone);
    // The loop does not stop at the first match, so where several boxes overlap the object the
    // last one in the list decides.
    if (OverlapsStrictly(worldBox, zone))
      ambient = static_cast<CSceneParamsBoxObject*>(box)->SceneParams.Scene_ambient_color;
  }
  return ambient;
}

static void PlaceInGrid(CBaseObject* object) {
  for (CBaseObject* child = object->objfirst; child; child = child->next) {
    // A first cell of -1 marks an object that has no place yet. Placed ones are left alone, but
    // their children are still visited, since a child can be unplaced under a placed parent.
    if (child->cellRange[0] == -1) child->UpdateSectorPlacement();
    PlaceInGrid(child);
  }
}

void PlaceSceneObjectsInGrid() {
  // The root itself is not placed, just what hangs below it. Repeated calls are harmless, and each
  // bake starts with one.
  if (gObjectManager && gObjectManager->GetRoot()) PlaceInGrid(gObjectManager->GetRoot());
}

// ---- one object page

bool GetObjectLightmapPageSize(const CMeshObject& object, const CMeshData* mesh, int32_t& w, int32_t& h) {
  // Cleared first, so a refusal for a mesh or object without lightmaps leaves a size of 0 x 0.
  w = h = 0;
  if (object.Optimized == 1) return false;
  // There has to be a lightmap coordinate for each vertex, because triangles look both up.
  if (!mesh || !mesh->hasLightmapUVs || mesh->lightmapUVs.size() < mesh->vertices.size()) return false;
  if (!TemplateUsesLightmaps(*mesh)) return false;
  // No matrix is passed, so the automatic size comes from the mesh alone and objects sharing a
  // mesh get equal pages whatever their scale.
  GetLightmapResolution(*mesh, object.GetMeshTemplate(), w, h, nullptr);
  return w > 0 && h > 0;
}

std::vector<std::string> GetObjectLightmapPagePaths(CMeshObject& object) {
  std::vector<std::string> paths;
  for (int32_t level = 0; level < CMeshObject::kLightmapPageCount; ++level) {
    // Levels without a mesh are passed over; level 0 needs no test here because the size check
    // refuses a null mesh.
    if (level > 0 && !object.GetMeshDataOfLod(level)) continue;
    int32_t w = 0, h = 0;
    if (!GetObjectLightmapPageSize(object, object.GetMeshDataOfLod(level), w, h)) continue;
    CObjectLightmapTexture* page = object.GetLightmapPage(level);
    char path[600];
    if (page && page->GetFileName(path, sizeof path)) paths.push_back(path);
  }
  return paths;
}

// Works in stages that depend on each other: fill with ambient, give each texel an owning
// triangle, spread owners over the borders, add the lights one by one, clamp, apply the dust and
// save. Everything after the ownership stage trusts the owner array to say which triangle colours
// a texel.
bool BuildObjectLightmap(CObjectLightmapTexture& page, CMeshObject& object) {
  CMeshData* mesh = object.GetLodMeshData();
  int32_t w = 0, h = 0;
  if (!GetObjectLightmapPageSize(object, mesh, w, h)) return true;  // nothing to bake
  PlaceSceneObjectsInGrid();
  if (gConsole) {
    gConsole->print("Lightmap res: %dx%d\n", w, h);
    gConsole->BeginProgress(object.Name);
  }
  // The page has to know its size and mesh before the shadow tests and the save, which both
  // receive it.
  page.width = w;
  page.height = h;
  page.mesh = mesh;
  const Matrix& world = object.renderMatrix;
  CBoundingBox objectBox;
  object.GetGlobalBB(objectBox);

  const Vector ambient = GetLightmapAmbient(objectBox);
  const size_t texels = static_cast<size_t>(w) * static_cast<size_t>(h);
  std::vector<float> colour(texels * 4);
  std::vector<uint32_t> owner(texels, kNoOwner);
  // The number of the last light added to a texel, -1 for none yet.
  std::vector<int32_t> marks(texels, -1);
  for (size_t i = 0; i < texels; ++i) {
    colour[i * 4 + 0] = ambient.x;
    colour[i * 4 + 1] = ambient.y;
    colour[i * 4 + 2] = ambient.z;
    colour[i * 4 + 3] = 0.0f;
  }

  // Rasterise: texel centres inside a triangle take its index.
  const int32_t triangles = mesh->GetTriangleCount();
  for (int32_t t = 0; t < triangles; ++t) {
    const CMeshMaterial* material = nullptr;
    if (!TriangleIsLightmapped(*mesh, t, material)) continue;
    int32_t x0, x1, y0, y1;
    GetTriangleTexelRect(*mesh, t, w, h, x0, x1, y0, y1);
    const CLightmapUV* uv[3];
    mesh->GetTriangleLightmapUVs(t, uv);
    // The outermost rows and columns are left out: columns 15 to 32 are tested from 16 to 31. The
    // spreading below fills the border from the texels found here.
    for (int32_t y = y0 + 1; y < y1; ++y) {
      for (int32_t x = x0 + 1; x < x1; ++x) {
        const float px = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
        const float py = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
        const auto cross = [px, py](const CLightmapUV* a, const CLightmapUV* b) {
          return (a->u - px) * (b->v - py) - (a->v - py) * (b->u - px);
        };
        // The signs tell on which side of each edge the centre lies. Both all-negative and
        // all-positive are accepted, so mirrored coordinates count as inside too. Where triangles
        // overlap on the page, the later one takes the texel.
        const float ab = cross(uv[0], uv[1]), bc = cross(uv[1], uv[2]), ca = cross(uv[2], uv[0]);
        const bool inside =
            (ab < 0.0f && bc <= 0.0f && ca <= 0.0f) || (ab >= 0.0f && bc >= 0.0f && ca >= 0.0f);
        if (inside) owner[static_cast<size_t>(y) * w + x] = static_cast<uint32_t>(t) | kInside;
      }
    }
  }
  // Dilate: the 3 x 3 neighbours of every inside texel, then the 2 x 2 blocks.
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t o = owner[static_cast<size_t>(y) * w + x];
      // Only texels with the inside bit spread. Those filled here lack it, so the growth stops
      // after one texel although the array is changed while it is read.
      if (!(o & kInside) || (o & kNoOwner)) continue;
      for (int32_t ny = std::max(0, y - 1); ny <= std::min(h - 1, y + 1); ++ny) {
        for (int32_t nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx) {
          uint32_t& n = owner[static_cast<size_t>(ny) * w + nx];
          // Texels that already have an owner are left alone, so a neighbouring triangle's area is
          // not overwritten.
          if (n & kNoOwner) n = o & kIndexMask;
        }
      }
    }
  }
  for (int32_t y = 0; y < h; y += 2) {
    for (int32_t x = 0; x < w; x += 2) {
      // A block with at least one owned texel gives that owner to its empty ones; with several
      // owners the last in the block's order is used. Blocks without any stay empty and keep the
      // ambient colour.
      uint32_t found = kNoOwner;
      const int32_t block[4][2] = {{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}};
      for (const auto& b : block) {
        if (b[0] < w && b[1] < h && !(owner[static_cast<size_t>(b[1]) * w + b[0]] & kNoOwner))
          found = owner[static_cast<size_t>(b[1]) * w + b[0]];
      }
      if (found & kNoOwner) continue;
      for (const auto& b : block) {
        if (b[0] < w && b[1] < h) {
          uint32_t& n = owner[static_cast<size_t>(b[1]) * w + b[0]];
          if (n & kNoOwner) n = found & kIndexMask;
        }
      }
    }
  }

  // The lights that reach the object.
  const CVector3 centre = V3(objectBox.min + objectBox.max) * 0.5f;
  // The sphere around the box's corners stands in for the object's real shape when lights are
  // chosen.
  const float radius = V3(objectBox.max - objectBox.min).length() * 0.5f;
  std::vector<CLightObject*> lights;
  // Cleared so that the first shadow ray does not start from a blocker remembered from an earlier
  // bake.
  page.lastBlocker = nullptr;
  if (gObjectManager) {
    for (CLightObject* light = gObjectManager->GetLightsList().GetFirst(); light;
         light = CLightsListLinks::Next(light)) {
      if (light->Dynamic_light || !light->Affects_lightmaps || !light->CanLightObject(&object)) continue;
      const CVector3 l = IsDirectional(*light) ? Unit(LightPositionOf(*light)) : LightPositionOf(*light);
      // Distance from the light to the sphere's surface, 0 when the light is inside it. A light
      // 500 away from an object of radius 100 is judged at 400, its square being what the
      // attenuation takes.
      const float d = std::max(0.0f, (l - centre).length() - radius);
      if (light->GetLightmapAttenuation(d * d) >= kLightThreshold) lights.push_back(light);
    }
  }
  // Asked once for the whole object; without it lights add their full colour and no ray is cast.
  const bool receives = object.ReceivesLightmapShadow();
  const int32_t count = static_cast<int32_t>(lights.size());
  for (int32_t k = 0; k < count; ++k) {
    CLightObject& light = *lights[static_cast<size_t>(k)];
    ReportFarmProgress(k, count);
    if (gConsole) {
      gConsole->ShowProgress(k, count);
      gConsole->print("using light %s (%d objs)", light.Name, light.GetOccluders().Count());
    }
    auto timer = std::chrono::steady_clock::now();
    const CVector3 lightPosition = LightPositionOf(light);
    const CVector3 spot = V3(light.GetLightSource().spotDirection);
    const bool directional = (light.GetType() & TYPE_LIGHT_DIRECTIONAL) != 0 || IsDirectional(light);
    for (int32_t t = 0; t < triangles; ++t) {
      if (t % 100 == 0 && gConsole) {
        // The time printed covers the last hundred triangles, because the timer restarts at each
        // report.
        const auto now = std::chrono::steady_clock::now();
        gConsole->print("%d/%d, %f", t, triangles, std::chrono::duration<double>(now - timer).count());
        timer = now;
      }
      const CMeshMaterial* material = nullptr;
      // Triangles without a material own texels but get no light here, so they stay at ambient.
      if (!TriangleIsLightmapped(*mesh, t, material) || !material) continue;
      const CWorldTriangle tri = WorldTriangle(*mesh, t, world, w, h);
      CBoundingBox triangleBox;
      for (const CVector3& p : tri.p) triangleBox.Expand(p);
      // Marks the cells for this one triangle before its texels are tested; the list is cleared
      // again after them, so the next triangle starts without old marks.
      light.FlagOccluderCells(&object, triangleBox);
      for (int32_t y = tri.y0; y <= tri.y1; ++y) {
        for (int32_t x = tri.x0; x <= tri.x1; ++x) {
          const size_t i = static_cast<size_t>(y) * w + x;
          // A texel gets each light at most once, and just from its owner.
          if ((owner[i] & kNoOwner) || static_cast<int32_t>(owner[i] & kIndexMask) != t || marks[i] == k)
            continue;
          float u = 0.0f, v = 0.0f, b1 = 0.0f, b2 = 0.0f;
          TexelPoint(x, y, w, h, tri.x0, tri.x1, tri.y0, tri.y1, u, v);
          // A texel whose solve divides by zero has no point on the triangle: it keeps what it has.
          if (!SolveLightmapBarycentric(u, v, tri.uv, b1, b2)) continue;
          const float b0 = 1.0f - b1 - b2;
          const CVector3 p = tri.p[0] * b0 + tri.p[1] * b1 + tri.p[2] * b2;
          const CVector3 n = Unit(tri.n[0] * b0 + tri.n[1] * b1 + tri.n[2] * b2);
          const float intensity = light.GetIntensityAt(p, n, lightPosition, spot, tri.twoSided);
          // Also drops a NaN, which fails the first comparison and would otherwise spoil the sum.
          if (intensity > 0.0f && std::isfinite(intensity)) {
            const CVector3 contribution = V3(light.Color) * intensity;
            CVector3 factor(1.0f, 1.0f, 1.0f);
            if (light.Cast_shadows && receives) {
              float c1 = b1, c2 = b2;
              // A texel that was spread to lies beside the triangle, so its weights can fall
              // outside it. Light is computed at that point, but the shadow ray starts from the
              // nearest point on the triangle, as one from beyond the edge could begin inside
              // neighbouring geometry.
              ClampBarycentric(c1, c2);
              const CVector3 s = tri.p[0] * (1.0f - c1 - c2) + tri.p[1] * c1 + tri.p[2] * c2;
              // For a directional light the position is used as the direction towards it, so the
              // ray aims 1000 units that way instead of at a place.
              const CVector3 target = directional ? s + Unit(lightPosition) * 1000.0f : lightPosition;
              factor = ComputeShadow(page, s, target, light, &object, material, t);
            }
            // The factor is applied per channel, so a shadow can tint the light as well as dim it.
            for (int c = 0; c < 3; ++c) colour[i * 4 + c] += factor[c] * contribution[c];
          }
          marks[i] = k;
        }
      }
      light.ClearCellList();
    }
  }
  for (size_t i = 0; i < texels * 4; ++i) {
    // Clamped before the dust is applied: a sum of 1.8 becomes 1 and a dust factor of 0.5 then
    // darkens it to 0.5, where the raw sum would have hidden most of the effect.
    const float v = colour[i];
    colour[i] = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
  }
  // The lights add to the first three channels, so the fourth still holds its starting 0 and comes
  // out as 1.
  for (size_t i = 0; i < texels; ++i) colour[i * 4 + 3] = 1.0f - colour[i * 4 + 3];
  ApplySphereDust(object, *mesh, w, h, colour, owner, marks);
  const bool written = page.SaveImage(colour.data(), w, h);
  if (gConsole) gConsole->EndProgress();
  return written;
}

// ---- one terrain tile

void BakeTerrainLightmapRows(CTerrainLightmapTexture& page, CTerrainTile& tile, int32_t size,
                             int32_t firstRow, int32_t rowCount, float* out) {
  // A size of 1 would divide by zero in the step below. The row test subtracts rather than adds,
  // so large values cannot overflow. On a refusal the output is not touched.
  if (size < 2 || !gObjectManager || !out || firstRow < 0 || rowCount < 1 || rowCount > size - firstRow)
    return;
  CBoundingBox tileBox;
  if (tile.Cell) {
    tileBox.min = tile.Cell->TileMin;
    tileBox.max = tile.Cell->TileMax;
  }
  const Vector ambient = GetLightmapAmbient(tileBox);
  // The output holds just the requested rows, four floats a texel, with firstRow at its start.
  const size_t texels = static_cast<size_t>(rowCount) * static_cast<size_t>(size);
  float* colour = out;
  for (size_t i = 0; i < texels; ++i) {
    colour[i * 4 + 0] = ambient.x;
    colour[i * 4 + 1] = ambient.y;
    colour[i * 4 + 2] = ambient.z;
    // Unlike an object page, a tile keeps the ambient colour's fourth value, and it is clamped
    // with the others at the end.
    colour[i * 4 + 3] = ambient.w;
  }
  const CVector3 centre = V3(tileBox.min + tileBox.max) * 0.5f;
  const float radius = V3(tileBox.max - tileBox.min).length() * 0.5f;
  const CVector3 firstVertex = V3(tile.GetVertexPosition(0, 0));
  std::vector<CLightObject*> lights;
  for (CLightObject* light = gObjectManager->GetLightsList().GetFirst(); light;
       light = CLightsListLinks::Next(light)) {
    // The list stops growing here; lights further down the manager's list are not used for this
    // tile.
    if (static_cast<int32_t>(lights.size()) >= kMaxTerrainLights) break;
    if (light->Dynamic_light || !light->Affects_lightmaps || !light->CanLightTile(firstVertex)) continue;
    const float d = std::max(0.0f, (LightPositionOf(*light) - centre).length() - radius);
    if (light->GetLightmapAttenuation(d * d) >= kLightThreshold) lights.push_back(light);
  }
  CTerrainManager& terrain = gObjectManager->GetTerrain();
  const int32_t count = static_cast<int32_t>(lights.size());
  // The texels run from edge to edge of the tile's 16 cells. With size 33 the step is 0.5, and
  // column 32 falls on 16.0, the same place as column 0 of the next tile, so both sides sample one
  // point at the seam.
  const float step = 16.0f / static_cast<float>(size - 1);
  for (int32_t k = 0; k < count; ++k) {
    CLightObject& light = *lights[static_cast<size_t>(k)];
    ReportFarmProgress(k, count);
    if (gConsole) gConsole->ShowProgress(k, count);
    // Done once per light for the whole tile, where the object bake does it for each triangle.
    light.FlagLitCells(tile.TileX, tile.TileZ);
    const CVector3 lightPosition = LightPositionOf(light);
    const CVector3 spot = V3(light.GetLightSource().spotDirection);
    const bool directional = IsDirectional(light);
    for (int32_t row = firstRow; row < firstRow + rowCount; ++row) {
      // Every band starts the shadow test's caches afresh: a band baked alone gives the same texels.
      if (row % kTerrainLightmapBandRows == 0 || row == firstRow) ResetShadowCaches(page);
      for (int32_t column = 0; column < size; ++column) {
        // The texel's cell and fractions, global over the grid.
        const float cx = static_cast<float>(column) * step, cz = static_cast<float>(row) * step;
        // The last texel would fall into cell 16, which is the neighbour's. It is held in cell 15
        // with a fraction of 1 instead.
        int32_t ix = std::min(static_cast<int32_t>(cx), 15), iz = std::min(static_cast<int32_t>(cz), 15);
        const float fx = cx - static_cast<float>(ix), fz = cz - static_cast<float>(iz);
        const int32_t gx = tile.TileX * 16 + ix, gz = tile.TileZ * 16 + iz;
        const CVector3 p = V3(terrain.GetCellPoint(gx, gz, fx, fz));
        const CVector3 n = terrain.GetNormal(gx, gz, fx, fz);
        const float intensity = light.GetIntensityAt(p, n, lightPosition, spot, false);
        if (!(intensity > 0.0f) || !std::isfinite(intensity)) continue;
        CVector3 add = V3(light.Color) * intensity;
        if (light.Cast_shadows) {
          const CVector3 target = directional ? p + Unit(lightPosition) * 1000.0f : lightPosition;
          // Terrain has no mesh object, material or triangle to pass on, hence the nulls and -1.
          const CVector3 f = ComputeShadow(page, p, target, light, nullptr, nullptr, -1);
          add = CVector3(add.x * f.x, add.y * f.y, add.z * f.z);
        }
        // Rows count from the start of the band: with firstRow 32 and size 65, row 33 and column 2
        // is texel 67.
        const size_t i = static_cast<size_t>(row - firstRow) * size + column;
        for (int c = 0; c < 3; ++c) colour[i * 4 + c] += add[c];
      }
    }
    light.ClearCellList();
  }
  for (size_t i = 0; i < texels * 4; ++i) {
    float& v = colour[i];
    v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
  }
  // As for objects, the dust comes after the clamp. It depends on the texel's place alone, so
  // separately baked bands match.
  const std::vector<CLightmapSphereDustObject*> dust = CollectSphereDust(tileBox);
  if (!dust.empty()) {
    for (int32_t row = firstRow; row < firstRow + rowCount; ++row) {
      for (int32_t column = 0; column < size; ++column) {
        const float cx = static_cast<float>(column) * step, cz = static_cast<float>(row) * step;
        int32_t ix = std::min(static_cast<int32_t>(cx), 15), iz = std::min(static_cast<int32_t>(cz), 15);
        const int32_t gx = tile.TileX * 16 + ix, gz = tile.TileZ * 16 + iz;
        const float fx = cx - static_cast<float>(ix), fz = cz - static_cast<float>(iz);
        const CVector3 p = V3(terrain.GetCellPoint(gx, gz, fx, fz));
        const CVector3 n = terrain.GetNormal(gx, gz, fx, fz);
        const size_t i = static_cast<size_t>(row - firstRow) * size + column;
        for (CLightmapSphereDustObject* sphere : dust) {
          const CVector3 f = sphere->GetColorAt(p, n);
          for (int c = 0; c < 3; ++c) colour[i * 4 + c] *= f[c];
        }
      }
    }
  }
}

bool BakeTerrainLightmap(CTerrainLightmapTexture& page, CTerrainTile& tile, int32_t size) {
  // Too small a size counts as success here, with no picture written; a missing object manager is
  // a failure.
  if (size < 2) return true;  // nothing to bake
  if (!gObjectManager) return false;
  PlaceSceneObjectsInGrid();
  if (gConsole) {
    char caption[32];
    std::snprintf(caption, sizeof caption, "terrain %d:%d", tile.TileX, tile.TileZ);
    gConsole->BeginProgress(caption);
  }
  // Widened before multiplying, so the product is not formed in 32 bits. The vector starts as
  // zeros.
  std::vector<float> colour(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
  BakeTerrainLightmapRows(page, tile, size, 0, size, colour.data());
  const bool written = page.SaveImage(colour.data(), size, size);
  if (gConsole) gConsole->EndProgress();
  return written;
}

bool BakeTerrainLightmapPart(CTerrainLightmapTexture& page, CTerrainTile& tile, int32_t size,
                             const CTerrainLightmapRows& rows) {
  // Repeats the limits of the row bake, which returns silently when they fail. Without this check
  // a buffer of zeros would be written as if it had been baked.
  if (size < 2 || !gObjectManager || rows.First < 0 || rows.Count < 1 || rows.Count > size - rows.First) {
    if (gConsole)
      gConsole->print(1, "NC: terrain %d:%d has no rows %d+%d to bake", tile.TileX, tile.TileZ, rows.First,
                      rows.Count);
    return false;
  }
  PlaceSceneObjectsInGrid();
  if (gConsole) {
    char caption[32];
    std::snprintf(caption, sizeof caption, "terrain %d:%d", tile.TileX, tile.TileZ);
    gConsole->BeginProgress(caption);
  }
  std::vector<float> colour(static_cast<size_t>(rows.Count) * static_cast<size_t>(size) * 4);
  BakeTerrainLightmapRows(page, tile, size, rows.First, rows.Count, colour.data());
  // Writes the rows as a part of the tile and not through the page's SaveImage, which would need
  // the whole picture.
  const bool written = WriteTerrainLightmapPart(tile.TileX, tile.TileZ, size, rows, colour.data());
  if (gConsole) gConsole->EndProgress();
  return written;
}

void ComputeTerrainLightmaps(CTerrainManager& terrain, bool selectedOnly) {
  for (int z = 0; z < CTerrainManager::kGridSize; ++z) {
    for (int x = 0; x < CTerrainManager::kGridSize; ++x) {
      CTerrainTile* tile = terrain.GetTile(x, z);
      if (!tile) continue;
      if (selectedOnly) {
        const CTerrainTileCell* cell = terrain.GetTileCell(x, z);
        if (!cell || !cell->Selected) continue;
      }
      tile->ComputeLightmap();
      // Just a selected run records its tiles, in the form GenerateSceneLightmapPakFiles takes as
      // its list of updates.
      if (selectedOnly && gObjectManager) {
        CLightmapUpdate update;
        update.isObject = false;
        update.tileX = x;
        update.tileZ = z;
        gObjectManager->GetRecomputedLightmaps().push_back(update);
      }
    }
  }
}

// ---- the pack of the scene

void LoadSceneLightmaps(CObjectManager& manager) {
  gProgressScheme.StartBlock(PB_LOAD_PAKFILES, 5);
  CLightmapPak pak;
  if (gConsole) gConsole->BeginProgress("Loading Lightmaps");
  const char* folder = GetSceneLightmapsDirectory();
  if (folder) {
    // Compression needs both the user's setting and the graphics driver's support.
    const bool compressed = gRenderingFeel &&
                            gRenderingFeel->Use_texture_compression_extension_if_available &&
                            gGLCaps.textureCompressionS3TC;
    char path[300];
    std::snprintf(path, sizeof path, "%s\\%s", folder, "lightmaps_texture.pak");
    gProgressScheme.NextElement();
    manager.SetLightmapBytes(pak.Load(path));
    gProgressScheme.NextElement();
    gProgressScheme.NextElement();
    CSceneIterator objects(3);
    while (CBaseObject* object = objects.Next()) {
      auto* mesh = static_cast<CMeshObject*>(object);
      bool any = false;
      for (int32_t level = 0; level < CMeshObject::kLightmapPageCount; ++level) {
        CMeshTemplate* tmpl = mesh->GetMeshTemplate();
        if (!tmpl || !mesh->GetMeshDataOfLod(level)) continue;
        const CMeshData* data = mesh->GetMeshDataOfLod(level);
        // A level whose mesh has no lightmapped material is still uploaded when a page for it
        // exists already.
        if (!TemplateUsesLightmaps(*data) && !mesh->FindLightmapPage(level)) continue;
        CObjectLightmapTexture* page = mesh->GetLightmapPage(level);
        if (!page || !gTextureManager) continue;
        gTextureManager->UploadLightmapTexture(*page, pak, compressed, false);
        any = true;
      }
      // Once per object after all its levels, not once per page.
      if (any) object->RebuildRenderData(false);
    }
    gProgressScheme.NextElement();
    CTerrainManager& terrain = manager.GetTerrain();
    for (int z = 0; z < CTerrainManager::kGridSize; ++z) {
      for (int x = 0; x < CTerrainManager::kGridSize; ++x) {
        CTerrainTile* tile = terrain.GetTile(x, z);
        if (!tile) continue;
        // The texture has to exist before the upload, which dereferences it; the tile's textures
        // are set up again after that.
        if (!tile->Lightmap) tile->CreateLightmapTexture();
        if (gTextureManager) gTextureManager->UploadLightmapTexture(*tile->Lightmap, pak, compressed, true);
        tile->InitTextures();
      }
    }
  }
  if (gConsole) gConsole->EndProgress();
  pak.Clear();
}

namespace {

// The pack's path in the scene's lightmaps folder; false without one.
bool PackPath(char* path, size_t size) {
  const char* folder = GetSceneLightmapsDirectory();
  if (!folder) return false;
  const int written = std::snprintf(path, size, "%s\\lightmaps_texture.pak", folder);
  // A path cut short by the buffer is refused, since it would name a different file.
  return written > 0 && static_cast<size_t>(written) < size;
}

}  // namespace

bool LightmapPagePictureExists(const char* path) {
  if (!path || !gFileSystem || !gFileSystem->FileExists(path, nullptr, nullptr)) return false;
  // A folder of the picture's name is no picture: it must read as a file.
  CInputFile file;
  uint8_t first = 0;
  return file.Open(path, 1) && file.GetSize() > 0 && file.Read(&first, 1);
}

bool WriteSceneLightmapPack(CObjectManager& manager, bool renumber) {
  char path[300];
  if (!PackPath(path, sizeof path)) {
    if (gConsole) gConsole->print(1, "Lightmap pack: the scene has no lightmaps folder");
    return false;
  }
  if (renumber) {
    if (gConsole) gConsole->print("Cleaning up object ids");
    // Before any page is added, because the entries are stored under the object ids; numbers
    // changed later would no longer match them.
    manager.RenumberObjectIds();
    if (gConsole) gConsole->print("Done");
  }
  int32_t total = 0;
  {
    CSceneIterator objects(3);
    while (objects.Next()) ++total;
    CSceneIterator tiles(5);
    while (tiles.NextTile()) ++total;
  }
  if (gConsole) gConsole->print("Generating LightmapsPakFile TEXTURE");
  CLightmapPak pak;
  int32_t done = 0;
  // A page whose picture is there but does not go into the pack leaves the pack unwritten: a pack
  // short of a page would draw that surface unlit.
  const auto packed = [&](size_t before, const char* picture, int32_t page) {
    // Looks only at entries added since the caller noted the count, so a page of the same number
    // from an earlier object does not pass for this one. A page without a picture is accepted as
    // simply not baked.
    for (size_t i = before; i < pak.entries.size(); ++i) {
      if (pak.entries[i].page == page) return true;
    }
    if (!LightmapPagePictureExists(picture)) return true;
    if (gConsole) gConsole->print(1, "Lightmap pack: the page %s could not be packed", picture);
    return false;
  };
  bool whole = true;
  const char* folder = GetSceneLightmapsDirectory();
  CSceneIterator objects(3);
  while (CBaseObject* object = objects.Next()) {
    const size_t before = pak.entries.size();
    pak.AddObjectLightmaps(object->GetId(), object->Name, true, false);
    for (int32_t page = 0; page < CMeshObject::kLightmapPageCount && folder; ++page) {
      char picture[600];
      if (page == 0) {
        // Page 0 carries the bare object name and the others a suffix: "crate.tga", then
        // "crate__1.tga".
        std::snprintf(picture, sizeof picture, "%s\\%s.tga", folder, object->Name);
      } else {
        std::snprintf(picture, sizeof picture, "%s\\%s__%d.tga", folder, object->Name, page);
      }
      // The check stands first so that it runs even after a failure, and each missing page is
      // logged rather than just the first.
      whole = packed(before, picture, page) && whole;
    }
    if (gConsole) gConsole->ShowProgress(++done, total);
  }
  CSceneIterator tiles(5);
  while (CTerrainTile* tile = tiles.NextTile()) {
    const size_t before = pak.entries.size();
    pak.AddTerrainLightmap(tile->TileX, tile->TileZ, true, false);
    char picture[600];
    if (folder) {
      // Tile 3, 12 is looked for as "terrain.03.12.tga".
      std::snprintf(picture, sizeof picture, "%s\\terrain.%02d.%02d.tga", folder, tile->TileX, tile->TileZ);
      whole = packed(before, picture, 0) && whole;
    }
    if (gConsole) gConsole->ShowProgress(++done, total);
  }
  if (!whole) {
    if (gConsole)
      gConsole->print(1, "Lightmap pack %s not written: a page is missing from it; the old one stays", path);
    return false;
  }
  // Written whole beside the old pack and put in its place in one rename. A full build writes even an
  // empty pack: the old file's pages belong to the ids before the renumbering and would land on other
  // objects.
  if (!pak.Save(path, 0, true)) {
    if (gConsole) gConsole->print(1, "Lightmap pack %s could not be written; the old one stays", path);
    return false;
  }
  return true;
}

bool GenerateSceneLightmapPakFiles(CObjectManager& manager, const std::vector<CLightmapUpdate>* updates) {
  if (gConsole) {
    gConsole->AutoShow(true);
    gConsole->BeginProgress("Generating LightmapsPak Files");
  }
  bool written = false;
  char path[300];
  // Without a list the pack is built anew from the whole scene, ids included. With one, the
  // existing pack is loaded and patched, so pages not named in the list are carried over and the
  // ids stay as they are.
  if (!updates) {
    written = WriteSceneLightmapPack(manager, true);
  } else if (PackPath(path, sizeof path)) {
    CLightmapPak pak;
    if (gConsole) gConsole->print("Generating LightmapsPakFile TEXTURE");
    pak.Load(path);
    for (const CLightmapUpdate& update : *updates) {
      if (update.isObject) {
        if (!update.object) continue;
        // Removed before it is added again, otherwise the pack would hold the old and the new page
        // under one id.
        pak.RemoveObjectLightmaps(update.object->GetId());
        pak.AddObjectLightmaps(update.object->GetId(), update.object->Name, true, true);
      } else {
        pak.RemoveTerrainLightmap(update.tileX, update.tileZ);
        pak.AddTerrainLightmap(update.tileX, update.tileZ, true, true);
      }
    }
    written = pak.Save(path, pak.packedSize, false);
  }
  if (gConsole) gConsole->EndProgress();
  // Reloaded whether or not the write succeeded, so the scene shows what the pack on disk holds.
  manager.LoadLightmaps();
  if (gConsole) gConsole->AutoShow(false);
  return written;
}

// ---- hooks

namespace {

// One object serves both interfaces, so the mesh and scene layers reach the baking code without
// depending on it.
class CBakeHooks final : public CMeshLightmapHooks, public CSceneLightmapHooks {
 public:
  bool BuildPage(CObjectLightmapTexture& page, CMeshObject& object) override {
    return BuildObjectLightmap(page, object);
  }
  int32_t GetAutoLightmapSize(const CMeshData& mesh) override {
    // No matrix, so the size offered is that of the unscaled mesh, as in the page bake.
    return ComputeAutoLightmapSize(mesh, nullptr);
  }
  void LoadLightmaps(CObjectManager& manager) override { LoadSceneLightmaps(manager); }
  void GenerateLightmapPakFiles(CObjectManager& manager,
                                const std::vector<CLightmapUpdate>* updates) override {
    GenerateSceneLightmapPakFiles(manager, updates);
  }
};

// Lives as long as the program, because the registration keeps its address.
CBakeHooks gBakeHooks;

}  // namespace

void RegisterLightmapHooks() {
  SetMeshLightmapHooks(&gBakeHooks);
  SetSceneLightmapHooks(&gBakeHooks);
  // The texture statistics count the loaded pack's bytes.
  gTextureStatisticsSources.lightmapBytes = [] {
    // Looked up at each call, so the figure follows the current manager and is 0 when there is
    // none.
    return gObjectManager ? gObjectManager->GetLightmapBytes() : 0;
  };
}
