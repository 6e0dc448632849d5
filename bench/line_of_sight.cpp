// The line-of-sight query over a built scene: 16 hilly terrain tiles, 600 wall pieces of the free-space
// map and 200 mesh objects, asked along random segments of up to 400 units. The engine's query (grid
// walk, box candidates nearest first, precise triangles) against a brute-force test of every triangle
// of the scene. Prints segments per second of both, their ratio, and how many answers disagree.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "core/settings/GlobalFeel.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "physics/LOSData.h"
#include "physics/PhysicsWorld.h"
#include "properties/PropertyRegistry.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "world/WorldLayer.h"
#include "world/freespace/FreeSpaceMap.h"
#include "world/terrain/TerrainTile.h"

namespace {

constexpr int kTiles = 4;  // per side
constexpr int kWalls = 600;
constexpr int kObjects = 200;
constexpr int kSegments = 20000;
// Each tile is 160 units on a side, 16 cells of 10, so the scene covers 0 to 640 in x and z.
constexpr float kSpan = 160.0f * kTiles;

// A square wall, two triangles in the plane x = 0, 40 wide and 40 high, standing on y = 0.
void MakeWallMesh(CMeshTemplate& tmpl) {
  CMeshData& mesh = tmpl.GetMesh();
  for (const CVector3& p :
       {CVector3(0, 0, -20), CVector3(0, 40, -20), CVector3(0, 40, 20), CVector3(0, 0, 20)}) {
    CVertex32 v{};
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    mesh.vertices.push_back(v);
  }
  mesh.triangles = {{{0, 1, 2}}, {{0, 2, 3}}};
  CMeshMaterial material;
  material.endTriangle = 2;
  material.obstacle = 1;
  // BruteForce accepts hits on either face of a triangle, so the wall has to count from both sides
  // for the answers to be comparable.
  material.twoSided = 1;
  mesh.materials.push_back(material);
  // The wall has no thickness, so the box is widened by one unit either way in x.
  mesh.boundingBox = CBoundingBox(CVector3(-1, 0, -20), CVector3(1, 40, 20));
}

// Turns by yaw (radians) about the y axis, then moves to (x, y, z). At a yaw of a quarter turn the
// local z axis maps to x, so a wall that ran along z runs along x.
Matrix Placement(float x, float y, float z, float yaw) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  return Matrix(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, x, y, z, 1);
}

struct CTriangle {
  CVector3 a, b, c;
};

// The nearest hit distance along the segment over every triangle (game units); -1 for none.
float BruteForce(const std::vector<CTriangle>& triangles, const CVector3& from, const CVector3& to) {
  const CVector3 delta = to - from;
  const float length = delta.length();
  // With a unit direction, the solved parameter is itself a distance in game units and can be
  // checked against length. The two ends must differ, or the division has no meaning.
  const CVector3 d = delta * (1.0f / length);
  float best = -1.0f;
  for (const CTriangle& t : triangles) {
    // Moller-Trumbore: solves from + d * at = a + u * e1 + v * e2 for u, v and at, without needing
    // the plane of the triangle first.
    const CVector3 e1 = t.b - t.a, e2 = t.c - t.a;
    const CVector3 p = d.cross(e2);
    const float det = e1.dot(p);
    // A determinant near zero means that the segment runs parallel to the triangle or that the
    // triangle has no area. Its sign is ignored, which is what lets both faces count.
    if (std::fabs(det) < 1e-6f) continue;
    const float inverse = 1.0f / det;
    const CVector3 s = from - t.a;
    const float u = s.dot(p) * inverse;
    if (u < 0.0f || u > 1.0f) continue;
    const CVector3 q = s.cross(e1);
    const float v = d.dot(q) * inverse;
    // Both weights can be in range and the point still lie beyond the edge b-c: u = 0.7 and v =
    // 0.5 sum to 1.2, a miss.
    if (v < 0.0f || u + v > 1.0f) continue;
    const float at = e2.dot(q) * inverse;
    // Hits exactly at either end are dropped. Accepted distances are therefore above zero, and a
    // negative best can stand for "nothing yet".
    if (at <= 0.0f || at >= length) continue;
    if (best < 0.0f || at < best) best = at;
  }
  return best;
}

}  // namespace

int main() {
  RegisterScenePropertyLists();
  RegisterWorldLayer();
  InitPropertyLists();
  CGlobalFeel feel{0, nullptr};
  gGlobalFeel = &feel;
  int status = 0;
  {
    auto manager = std::make_unique<CObjectManager>();
    manager->CreateSceneRoot();
    CFreeSpaceMap* map = GetFreeSpaceMap(manager.get());
    map->Reset();
    // The fixed seed repeats the same random sequence on every run, so that timings of one build
    // refer to the same scene and segments.
    std::mt19937 random(7);
    // The margin of 20 is half a wall's width, so a wall stays within 0 to 640 whatever its yaw.
    std::uniform_real_distribution<float> across(20.0f, kSpan - 20.0f), turn(0.0f, 6.2831853f);
    std::vector<CTriangle> triangles;

    // Hilly terrain.
    CTerrainManager& grid = manager->GetTerrain();
    for (int tx = 0; tx < kTiles; ++tx) {
      for (int tz = 0; tz < kTiles; ++tz) {
        grid.CreateTile(tx, tz);
        CTerrainTile& tile = *grid.GetTile(tx, tz);
        // Sixteen cells need 17 heights a side. The height depends on the world position alone, so
        // neighbouring tiles agree on their shared edge: ix = 16 of tile 0 and ix = 0 of tile 1
        // are both x = 160.
        for (int ix = 0; ix <= 16; ++ix)
          for (int iz = 0; iz <= 16; ++iz) {
            const float x = 160.0f * tx + 10.0f * ix, z = 160.0f * tz + 10.0f * iz;
            tile.SetHeight(ix, iz, 15.0f * std::sin(x / 45.0f) * std::cos(z / 60.0f) - 20.0f);
          }
        grid.UpdateTileBounds(tx, tz);
        auto element = std::make_unique<CFSMTerrainElement>();
        element->Tile = &tile;
        element->BuildGeometry(*map);
        for (int cell = 0; cell < 256; ++cell) {
          CVector3 cellTriangles[2][3];
          // The triangles come from the element itself, so the brute force sees the same split of
          // each cell as the map. Cell 35 is column 3, row 2.
          const int count = element->GetCellTriangles(cell % 16, cell / 16, cellTriangles);
          for (int t = 0; t < count; ++t)
            triangles.push_back({cellTriangles[t][0], cellTriangles[t][1], cellTriangles[t][2]});
        }
        CFSMElement::Append(map->Root.get(), std::move(element));
      }
    }

    // Walls of the map, one geometry shared.
    auto wall = std::make_unique<CMeshTemplate>(40, "Wall", nullptr);
    wall->SetDefaults();
    wall->Collision_Type = 6;
    MakeWallMesh(*wall);
    const CMeshData& wallMesh = wall->GetMesh();
    const auto addTriangles = [&](const Matrix& m) {
      for (const CMeshTriangle& t : wallMesh.triangles) {
        CVector3 p[3];
        for (int k = 0; k < 3; ++k) {
          const CVertex32& v = wallMesh.vertices[t.v[k]];
          p[k] = m.MultFrom3To3(CVector3(v.x, v.y, v.z));
        }
        triangles.push_back({p[0], p[1], p[2]});
      }
    };
    for (int i = 0; i < kWalls; ++i) {
      auto element = std::make_unique<CFSMFaceElement>();
      element->Template = wall.get();
      element->MeshData = &wallMesh;
      const Matrix m = Placement(across(random), -20.0f, across(random), turn(random));
      element->SetMatrix(m);
      // Searched before this element is appended, so a match can only be one already in the tree;
      // BuildGeometry runs once the source is set.
      element->GeometrySource = CFSMElement::FindGeometrySource(map->Root.get(), element.get());
      element->BuildGeometry(*map);
      // Takes the matrix the element holds rather than m, and must come before the move below
      // empties the pointer.
      addTriangles(element->GameMatrix);
      CFSMElement::Append(map->Root.get(), std::move(element));
    }
    CFSMElement::AddToEngine(map->Root.get(), CPhysicsWorld::GetDetail());

    // Mesh objects of the same wall, each with its physics.
    for (int i = 0; i < kObjects; ++i) {
      auto* object = new CMeshObject();
      wall->AddReference();
      object->SetTemplate(wall.get());
      manager->AddObject(object, nullptr);
      object->SetPosition(CVector3(across(random), -20.0f, across(random)));
      // The factor is 180 / pi: turn gives radians, and 3.14159 becomes 180 degrees here.
      object->SetRotation(CVector3(0.0f, turn(random) * 57.29578f, 0.0f));
      object->CreatePhysics(0);
      object->UpdateSectorPlacement();
      // Read after the object is fully placed, so the brute-force copy uses the pose the object
      // ended up with.
      addTriangles(object->renderMatrix);
    }

    std::vector<std::pair<CVector3, CVector3>> segments;
    std::uniform_real_distribution<float> height(-30.0f, 30.0f), reach(-200.0f, 200.0f);
    for (int i = 0; i < kSegments; ++i) {
      const CVector3 from(across(random), height(random), across(random));
      // The longest possible offset is (200, 30, 200), about 284 units. An end may fall outside
      // the terrain, since a start at 620 can reach 820.
      segments.push_back({from, from + CVector3(reach(random), height(random), reach(random))});
    }

    std::vector<float> engine(segments.size()), brute(segments.size());
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < segments.size(); ++i) {
      const LOSData r = CPhysicsWorld::LineOfSight(segments[i].first, segments[i].second, 0);
      // Brought to BruteForce's form, a distance from the start or -1, so the two arrays compare
      // directly.
      engine[i] = r.Type == P_LOS_NONE ? -1.0f : (r.Point - segments[i].first).length();
    }
    const double engineSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The brute force runs on the first tenth only, 2000 of 20000 segments. Each rate is divided
    // by its own count, so the ratio still holds.
    const size_t bruteCount = segments.size() / 10;
    start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < bruteCount; ++i)
      brute[i] = BruteForce(triangles, segments[i].first, segments[i].second);
    const double bruteSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int disagree = 0, hits = 0;
    for (size_t i = 0; i < bruteCount; ++i) {
      if (brute[i] >= 0.0f) ++hits;
      // Two misses are both -1 and agree. Only the distance is compared, not which object was hit.
      if ((engine[i] < 0.0f) != (brute[i] < 0.0f) || std::fabs(engine[i] - brute[i]) > 0.05f) ++disagree;
    }
    const double enginePerSecond = static_cast<double>(segments.size()) / engineSeconds;
    const double brutePerSecond = static_cast<double>(bruteCount) / bruteSeconds;
    std::printf("scene: %zu triangles (%d tiles, %d walls, %d objects)\n", triangles.size(), kTiles * kTiles,
                kWalls, kObjects);
    std::printf("engine query: %.0f segments/s\n", enginePerSecond);
    std::printf("brute force:  %.0f segments/s\n", brutePerSecond);
    std::printf("ratio: %.1f x\n", enginePerSecond / brutePerSecond);
    std::printf("answers compared: %zu, hits %d, disagreeing %d\n", bruteCount, hits, disagree);
    // Fails above one percent: of 2000 answers, 20 disagreeing still pass and 21 do not.
    if (disagree * 100 > static_cast<int>(bruteCount)) status = 1;
    // The wall template was declared after the manager, so plain scope exit would destroy it
    // first, while the objects were set up with its raw pointer.
    manager.reset();
  }
  gGlobalFeel = nullptr;
  return status;
}
