// Moves the ten top objects of a four-level tree of 10,000 scene objects every frame, so that the
// location update runs for every object, and compares the location updates per second with a plain
// loop that multiplies the same matrices (each object's global matrix and its inverse from its parent's)
// in the same order. Prints both rates and their ratio, once with the objects outside the terrain grid
// and once with every object placed in it.
//   bench_update_location [frames]   (default 300)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "math/Matrix.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"

namespace {

// Children per object on the way down: 10 top objects, 90, 900 and 9,000 below them.
constexpr int kBranching[4] = {10, 9, 10, 10};

inline Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] =
          a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

void Build(CObjectManager& manager, CBaseObject* parent, int level, std::vector<CBaseObject*>& objects,
           std::vector<CBaseObject*>& top) {
  for (int i = 0; i < kBranching[level]; ++i) {
    CBaseObject* object = manager.AddObject(new CBaseObject(), parent);
    objects.push_back(object);
    if (level == 0) {
      top.push_back(object);
      object->SetPosition(1000.0f + 800.0f * static_cast<float>(i), 0.0f, 5000.0f);
    } else {
      const float spread = 200.0f / static_cast<float>(level * level);
      object->SetPosition(spread * static_cast<float>(i % 3 - 1), 2.0f * static_cast<float>(level),
                          spread * static_cast<float>(i / 3 - 1));
      object->SetRotation(CVector3(0.0f, 37.0f * static_cast<float>(i), 0.0f));
    }
    if (level + 1 < 4) Build(manager, object, level + 1, objects, top);
  }
}

// Location updates per second over `frames` frames of moving the top objects.
double UpdateRate(const std::vector<CBaseObject*>& top, int frames, size_t objectCount) {
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < frames; ++frame) {
    const float step = static_cast<float>(frame % 64);
    for (CBaseObject* object : top) {
      // One update of the whole subtree per top object and frame: position and rotation change together.
      object->Position.x += (frame & 1) ? -0.5f : 0.5f;
      object->Rotation.y = step;
      object->UpdateLocation(true, true);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(objectCount) * frames / seconds;
}

// The same products in a plain loop: parents come before their children in `objects`.
double PlainRate(const std::vector<CBaseObject*>& objects, int frames, float& checksum) {
  const size_t n = objects.size();
  std::vector<Matrix> local(n), inverseLocal(n), global(n), inverse(n);
  std::vector<int> parent(n, -1);
  std::unordered_map<const CBaseObject*, int> index;
  for (size_t i = 0; i < n; ++i) {
    local[i] = objects[i]->locationMatrix;
    inverseLocal[i] = objects[i]->inverseLocationMatrix;
    index[objects[i]] = static_cast<int>(i);
    const auto found = index.find(objects[i]->belongsTo);
    if (found != index.end()) parent[i] = found->second;
  }
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < frames; ++frame) {
    for (size_t i = 0; i < n; ++i) {
      if (parent[i] < 0) {
        local[i].m[3][0] += (frame & 1) ? -0.5f : 0.5f;
        global[i] = local[i];
        inverse[i] = inverseLocal[i];
      } else {
        global[i] = Multiply(local[i], global[static_cast<size_t>(parent[i])]);
        inverse[i] = Multiply(inverse[static_cast<size_t>(parent[i])], inverseLocal[i]);
      }
    }
    checksum += global[n - 1].m[3][0] + inverse[n - 1].m[3][2];
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(n) * frames / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  if (frames < 1) return 1;

  auto* manager = new CObjectManager();
  manager->CreateSceneRoot();
  std::vector<CBaseObject*> objects, top;
  Build(*manager, nullptr, 0, objects, top);

  float checksum = 0.0f;
  const double plain = PlainRate(objects, frames, checksum);
  const double outside = UpdateRate(top, frames, objects.size());
  for (CBaseObject* object : objects) object->UpdateSectorPlacement();
  const double inGrid = UpdateRate(top, frames, objects.size());

  std::printf("%zu objects in a 4-level tree, %d frames\n", objects.size(), frames);
  std::printf("plain matrix loop:                      %12.0f objects/s\n", plain);
  std::printf("UpdateLocation, objects not in the grid: %12.0f objects/s   plain / UpdateLocation %.2f\n",
              outside, plain / outside);
  std::printf("UpdateLocation, objects in the grid:     %12.0f objects/s   plain / UpdateLocation %.2f\n",
              inGrid, plain / inGrid);
  delete manager;
  return checksum == 12345.0f ? 2 : 0;
}
