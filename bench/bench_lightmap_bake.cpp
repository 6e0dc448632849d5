// Shadowed texels per second of the lightmap shadow test (bounding sphere, last blocking triangle first,
// early end) against a plain loop that tests every triangle with RayTriangle until one is hit, on a
// roof of 20,000 triangles over a patch of texels that it shadows wholly; prints both rates and the ratio.
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "mesh/MeshData.h"
#include "world/lightmaps/LightmapShadow.h"

namespace {

constexpr int kSide = 100;  // quads a side: 2 triangles each
constexpr int kTexels = 256;

void BuildRoof(CMeshData& mesh) {
  const float step = 1.0f;
  for (int z = 0; z <= kSide; ++z) {
    for (int x = 0; x <= kSide; ++x) {
      CVertex32 v{};
      v.x = static_cast<float>(x) * step;
      v.y = 10.0f;
      v.z = static_cast<float>(z) * step;
      v.ny = 1.0f;
      mesh.vertices.push_back(v);
    }
  }
  const auto at = [](int x, int z) { return static_cast<uint16_t>(z * (kSide + 1) + x); };
  for (int z = 0; z < kSide; ++z) {
    for (int x = 0; x < kSide; ++x) {
      mesh.triangles.push_back(CMeshTriangle{{at(x, z), at(x + 1, z), at(x + 1, z + 1)}});
      mesh.triangles.push_back(CMeshTriangle{{at(x, z), at(x + 1, z + 1), at(x, z + 1)}});
    }
  }
  mesh.materials.resize(1);
  mesh.materials[0].endTriangle = static_cast<int32_t>(mesh.triangles.size());
  mesh.boundingBox = CBoundingBox(CVector3(0, 9.9f, 0), CVector3(kSide, 10.1f, kSide));
}

// The texel's point under the roof and the light above it: the texels of one receiver patch of 20 x 20
// units, walked row by row as a bake walks a triangle's texels.
void Segment(int i, int j, Vector& s, Vector& t) {
  const float x = 40.0f + 20.0f * static_cast<float>(i) / kTexels;
  const float z = 40.0f + 20.0f * static_cast<float>(j) / kTexels;
  s = Vector(x, 0.0f, z, 1.0f);
  t = Vector(x + 0.3f, 20.0f, z + 0.2f, 1.0f);
}

}  // namespace

int main() {
  CMeshData mesh;
  BuildRoof(mesh);
  const int32_t count = mesh.GetTriangleCount();

  int shadowed = 0;
  auto start = std::chrono::steady_clock::now();
  for (int j = 0; j < kTexels; ++j) {
    for (int i = 0; i < kTexels; ++i) {
      Vector s, t;
      Segment(i, j, s, t);
      if (GetSegmentTransmission(mesh, s, t, nullptr, nullptr, -1, false, CShadowAlphaRule{}) <= 0.0f)
        ++shadowed;
    }
  }
  const double cached = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  int plainShadowed = 0;
  start = std::chrono::steady_clock::now();
  for (int j = 0; j < kTexels; ++j) {
    for (int i = 0; i < kTexels; ++i) {
      Vector s, t;
      Segment(i, j, s, t);
      const CVector3 origin(s.x, s.y, s.z), dir(t.x - s.x, t.y - s.y, t.z - s.z);
      for (int32_t k = 0; k < count; ++k) {
        CVector3 p[3];
        mesh.GetTrianglePositions(k, p);
        float hit = 0, u = 0, v = 0;
        if (RayTriangle(origin, dir, p[0], p[1], p[2], hit, u, v) && hit > 0.0001f && hit < 1.0f) {
          ++plainShadowed;
          break;
        }
      }
    }
  }
  const double plain = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const double texels = static_cast<double>(kTexels) * kTexels;
  std::printf("triangles %d, texels %.0f, shadowed %d (plain loop %d)\n", count, texels, shadowed,
              plainShadowed);
  std::printf("shadow test: %.0f shadowed texels/s\n", shadowed / cached);
  std::printf("plain RayTriangle loop: %.0f shadowed texels/s\n", plainShadowed / plain);
  std::printf("ratio: %.1f\n", plain / cached);
  return shadowed == plainShadowed ? 0 : 1;
}
