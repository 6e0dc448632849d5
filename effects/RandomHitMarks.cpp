/*
 * Chooses a set of ray directions, gathers the collision geometry near the centre once, then casts
 * the rays against that list and leaves decals at the hits. The whole set is drawn before the
 * first cast, so the random draws depend on count and shaped and not on what is hit. The geometry
 * list holds bare pointers into physics data that stays with its owners, so it serves the one call
 * and is not kept.
 */
#include "effects/RandomHitMarks.h"

#include <algorithm>
#include <cmath>

#include "core/settings/RenderingFeel.h"
#include "math/MatrixLoaders.h"
#include "math/RuntimeRandom.h"
#include "mesh/MeshObject.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsQueryHooks.h"
#include "physics/PhysicsWorld.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/TerrainManager.h"
#include "world/terrain/TerrainTile.h"

namespace {

constexpr int32_t kRayFlags =
    COLLISION_FLAG_SINGLE_SIDED | COLLISION_FLAG_AS_BULLET | COLLISION_IGNORE_CHARACTERS;

bool Tiny(const CVector3& v) {
  return std::fabs(v.x) <= 1e-6f && std::fabs(v.y) <= 1e-6f && std::fabs(v.z) <= 1e-6f;
}

float Random() {
  return static_cast<float>(RuntimeRand()) / 32767.0f;
}

// The cast truncates and the clamp follows, so a point off the grid counts for the nearest border
// slot instead of indexing outside it.
int SlotOf(float coordinate) {
  return std::clamp(static_cast<int>(coordinate / CTerrainManager::kSlotSize), 0,
                    CTerrainManager::kGridSize - 1);
}

}  // namespace

std::vector<CVector3> RandomHitMarkDirections(int32_t count, bool shaped) {
  std::vector<CVector3> directions;
  Matrix turn = Matrix::Identity();
  // The four level rays lie 90 degrees apart, so a turn between 0 and 90 degrees is enough to give
  // the cross any orientation.
  if (shaped) turn = LoadYRotation(static_cast<float>(RuntimeRand()) * 90.0f / 32767.0f);
  const CVector3 first(turn.m[0][0], turn.m[0][1], turn.m[0][2]);
  const CVector3 third(turn.m[2][0], turn.m[2][1], turn.m[2][2]);
  for (int32_t i = 0; i < count; ++i) {
    CVector3 d;
    if (shaped && i < 6) {
      const CVector3 fixed[6] = {CVector3(0.1f, -1.0f, 0.1f), first, first * -1.0f, third, third * -1.0f,
                                 CVector3(0.0f, 1.0f, 0.0f)};
      d = fixed[i];
    } else {
      d.x = Random() - 0.5f;
      d.y = Random() - 0.5f;
      d.z = Random() - 0.5f;
      // Flattened before normalising, so the ray keeps unit length while its slope shrinks.
      if (shaped) d.y *= 0.2f;
      d.normalize();
      // Turns the first half of the set downward. The index counts the fixed rays too: shaped with
      // count 20, rays 6 to 9 are flipped if they rise; with count 12 no random ray is.
      if (i < count / 2 && d.y > 0.0f) d.y = -d.y;
    }
    directions.push_back(d);
  }
  return directions;
}

void ComputeRandomHitMarks(const CVector3& centre, float radius, float size, const char* decalName,
                           int32_t count, int32_t option1, int32_t option2, float fraction,
                           CBaseObject* source, bool shaped) {
  if (gRenderingFeel && gRenderingFeel->Enable_decal_textures == 0) return;
  CObjectManager* manager = gObjectManager;
  if (!manager || count <= 0) return;
  CTerrainManager& grid = manager->GetTerrain();

  // The geometry of the slots around the centre: plain mesh objects with a physics instance and the
  // static collision records (terrain pieces and static elements).
  std::vector<ModelUserData*> geometry;
  const int x0 = std::min(SlotOf(centre.x - radius), SlotOf(centre.x)),
            x1 = std::max(SlotOf(centre.x + radius), SlotOf(centre.x));
  const int z0 = std::min(SlotOf(centre.z - radius), SlotOf(centre.z)),
            z1 = std::max(SlotOf(centre.z + radius), SlotOf(centre.z));
  CPhysicsQueryHooks* queries = GetPhysicsQueryHooks();
  for (int x = x0; x <= x1; ++x) {
    for (int z = z0; z <= z1; ++z) {
      if (CTerrainTileCell* cell = grid.GetTileCell(x, z)) {
        for (CBaseObject* object : cell->Objects) {
          if (object && object->GetType() == TYPE_MESH && object->physicsInst)
            geometry.push_back(&object->physicsInst->GetUserData());
        }
      }
      if (queries) queries->CollectStaticRecords(x, z, geometry);
    }
  }
  // An object may be listed in several slots; sorting by address brings duplicates together for
  // unique to drop.
  std::sort(geometry.begin(), geometry.end());
  geometry.erase(std::unique(geometry.begin(), geometry.end()), geometry.end());

  CVector3 base(0.0f, 0.0f, 0.0f);
  if (source) {
    // Leans the rays away from the source. The sum of two unit vectors is up to 2 long, so a ray
    // can reach twice the radius.
    base = centre - source->GetLOSStart();
    if (!Tiny(base)) base.normalize();
  }
  for (const CVector3& d : RandomHitMarkDirections(count, shaped)) {
    const CVector3 end = centre + (base + d) * radius;
    const LOSData hit = CPhysicsWorld::LineOfSight(centre, end, kRayFlags, source, nullptr, &geometry);
    if (hit.Type == P_LOS_NONE) continue;
    float factor = 1.0f;
    if (shaped) {
      const float distance = (hit.Point - centre).length();
      // Marks shrink with distance beyond 1 unit: with radius 5, a hit at 3 gives 1 - 2/4 = 0.5,
      // and one at 5 or farther gives 0 and is dropped below. A radius of exactly 1 would divide
      // by zero.
      if (distance > 1.0f && radius != 1.0f)
        factor = 1.0f - std::min(1.0f, (distance - 1.0f) / (radius - 1.0f));
    }
    if (!(factor > 0.0f)) continue;
    if (hit.Type == P_LOS_STATIC_TERRAIN) {
      if (CTerrainTile* tile = grid.GetTileAt(centre.x, centre.z))
        tile->Decals.AddProjectedDecal(grid, hit.Point, hit.Normal, d, size * factor, decalName, option1,
                                       option2, fraction);
    } else if (auto* mesh = hit.Target && (hit.Target->GetType() & TYPE_MESH)
                                ? dynamic_cast<CMeshObject*>(hit.Target)
                                : nullptr) {
      mesh->GetDecalSet().AddDecal(mesh, hit.Point, hit.Normal, d, size * factor, decalName, option1, option2,
                                   fraction);
    }
  }
}
