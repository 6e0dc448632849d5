// Moves the ten top objects of a four-level tree of 10,000 scene objects every frame, so that the
// location update runs for every object, and compares the location updates per second with a plain
// loop that multiplies the same matrices (each object's global matrix and its inverse from its parent's)
// in the same order. Two equal trees are moved, one outside the terrain grid and one with every object
// placed in it. Paired rounds: each round times the plain loop and both trees (the order alternates
// from round to round); the ratios printed are the medians of the rounds' ratios of update time over
// plain time, with their range.
//   bench_update_location [frames per round] [rounds]   (default 30 and 21)

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "math/Matrix.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"

namespace {

// The thread's CPU time in seconds.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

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

// One round of moving the top objects for `frames` frames: seconds. `frame` runs on across rounds.
double UpdateRound(const std::vector<CBaseObject*>& top, int frames, int& frame) {
  const double start = ThreadCpuSeconds();
  for (int i = 0; i < frames; ++i, ++frame) {
    const float step = static_cast<float>(frame % 64);
    for (CBaseObject* object : top) {
      // One update of the whole subtree per top object and frame: position and rotation change together.
      object->Position.x += (frame & 1) ? -0.5f : 0.5f;
      object->Rotation.y = step;
      object->UpdateLocation(true, true);
    }
  }
  return ThreadCpuSeconds() - start;
}

// The same products in a plain loop: parents come before their children in `objects`.
class CPlainLoop {
 public:
  explicit CPlainLoop(const std::vector<CBaseObject*>& objects)
      : n_(objects.size()), local_(n_), inverseLocal_(n_), global_(n_), inverse_(n_), parent_(n_, -1) {
    std::unordered_map<const CBaseObject*, int> index;
    for (size_t i = 0; i < n_; ++i) {
      local_[i] = objects[i]->locationMatrix;
      inverseLocal_[i] = objects[i]->inverseLocationMatrix;
      index[objects[i]] = static_cast<int>(i);
      const auto found = index.find(objects[i]->belongsTo);
      if (found != index.end()) parent_[i] = found->second;
    }
  }

  // One round of `frames` frames: seconds.
  double Round(int frames) {
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < frames; ++i, ++frame_) {
      for (size_t k = 0; k < n_; ++k) {
        if (parent_[k] < 0) {
          local_[k].m[3][0] += (frame_ & 1) ? -0.5f : 0.5f;
          global_[k] = local_[k];
          inverse_[k] = inverseLocal_[k];
        } else {
          global_[k] = Multiply(local_[k], global_[static_cast<size_t>(parent_[k])]);
          inverse_[k] = Multiply(inverse_[static_cast<size_t>(parent_[k])], inverseLocal_[k]);
        }
      }
      checksum += global_[n_ - 1].m[3][0] + inverse_[n_ - 1].m[3][2];
    }
    return ThreadCpuSeconds() - start;
  }

  float checksum = 0.0f;

 private:
  size_t n_;
  std::vector<Matrix> local_, inverseLocal_, global_, inverse_;
  std::vector<int> parent_;
  int frame_ = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 30;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
  if (frames < 1 || rounds < 1) return 1;

  auto* manager = new CObjectManager();
  manager->CreateSceneRoot();
  // Two equal trees: one stays outside the grid, the other is placed in it.
  std::vector<CBaseObject*> outsideObjects, outsideTop, gridObjects, gridTop;
  Build(*manager, nullptr, 0, outsideObjects, outsideTop);
  Build(*manager, nullptr, 0, gridObjects, gridTop);
  for (CBaseObject* object : gridObjects) object->UpdateSectorPlacement();
  CPlainLoop plain(gridObjects);

  // Paired rounds: each round times the plain loop and both trees, in an order that alternates, and
  // gives the two ratios of update time over plain time.
  std::vector<double> outsideRatios, gridRatios, plainTimes, outsideTimes, gridTimes;
  int outsideFrame = 0, gridFrame = 0;
  for (int round = 0; round < rounds; ++round) {
    double tPlain, tOutside, tGrid;
    if (round % 2 == 0) {
      tPlain = plain.Round(frames);
      tOutside = UpdateRound(outsideTop, frames, outsideFrame);
      tGrid = UpdateRound(gridTop, frames, gridFrame);
    } else {
      tGrid = UpdateRound(gridTop, frames, gridFrame);
      tOutside = UpdateRound(outsideTop, frames, outsideFrame);
      tPlain = plain.Round(frames);
    }
    plainTimes.push_back(tPlain);
    outsideTimes.push_back(tOutside);
    gridTimes.push_back(tGrid);
    outsideRatios.push_back(tOutside / tPlain);
    gridRatios.push_back(tGrid / tPlain);
  }

  const double updates = static_cast<double>(gridObjects.size()) * frames;
  const auto range = [](const std::vector<double>& v) {
    return std::make_pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
  };
  const auto [outLow, outHigh] = range(outsideRatios);
  const auto [gridLow, gridHigh] = range(gridRatios);
  std::printf("%zu objects in a 4-level tree, %d paired rounds of %d frames\n", gridObjects.size(), rounds,
              frames);
  std::printf("plain matrix loop:                      %12.0f objects/s (median round)\n",
              updates / Median(plainTimes));
  std::printf(
      "UpdateLocation, objects not in the grid: %12.0f objects/s   plain / UpdateLocation %.2f (%.2f-%.2f)\n",
      updates / Median(outsideTimes), Median(outsideRatios), outLow, outHigh);
  std::printf(
      "UpdateLocation, objects in the grid:     %12.0f objects/s   plain / UpdateLocation %.2f (%.2f-%.2f)\n",
      updates / Median(gridTimes), Median(gridRatios), gridLow, gridHigh);
  delete manager;
  return plain.checksum == 12345.0f ? 2 : 0;
}
