/*
 * Joins box elements that together fill a larger box into shared element groups of the map.
 * Optimize wraps the box elements in records and runs the phases in a fixed order, as each reads
 * what the last one left: neighbour lists, layers of connected boxes, models of one or two boxes,
 * then repeated merging of models. Visited is scratch state that BuildLayers and BuildModels each
 * clear first. The optimiser owns boxes, layers and models, which point at one another by raw
 * pointers. The map owns the groups, and they outlive the run except for those of absorbed models,
 * which Release deletes.
 */
#include "world/freespace/FSMOptimizer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/log/Console.h"
#include "scene/StepTimer.h"
#include "world/freespace/FSMElement.h"
#include "world/freespace/FSMElementGroup.h"
#include "world/freespace/FreeSpaceMap.h"

namespace {

constexpr float kNeighbourMargin = 0.1f;
constexpr float kVolumeTolerance = 0.5f;
constexpr float kRotationTolerance = 1e-6f;

// The eight corners of the box from min to max through the matrix.
CFSMCorners CornersOf(const Vector& min, const Vector& max, const Matrix& m) {
  CFSMCorners corners;
  // Bit 0 of the index picks x, bit 1 y and bit 2 z, so corner 5 (binary 101) is max.x, min.y,
  // max.z.
  for (int i = 0; i < 8; ++i) {
    const CVector3 local((i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z);
    corners[i] = Vector(m.MultFrom3To3(local), 1.0f);
  }
  return corners;
}

void Grow(Vector& min, Vector& max, const CVector3& p) {
  min.x = std::min(min.x, p.x);
  min.y = std::min(min.y, p.y);
  min.z = std::min(min.z, p.z);
  max.x = std::max(max.x, p.x);
  max.y = std::max(max.y, p.y);
  max.z = std::max(max.z, p.z);
}

float Volume(const Vector& min, const Vector& max) {
  return (max.x - min.x) * (max.y - min.y) * (max.z - min.z);
}

float Volume(const CVector3& min, const CVector3& max) {
  return (max.x - min.x) * (max.y - min.y) * (max.z - min.z);
}

// The corners taken into the frame of `inverse`, grown into the box (min, max).
void GrowByCorners(Vector& min, Vector& max, const CFSMCorners& corners, const Matrix& inverse) {
  // The result stays aligned with the axes of that frame, so a slanted box grows the bounds by
  // more than its own volume. That is what lets the volume tests in CanMerge refuse it.
  for (const Vector& c : corners) Grow(min, max, inverse.MultFrom3To3(CVector3(c.x, c.y, c.z)));
}

// The order of boxes in a layer and among a box's neighbours: more neighbours first, then the smaller
// key of the position (a sweep along z rows, then x, then height).
bool BoxBefore(const CFSMOptimizerBox* a, const CFSMOptimizerBox* b) {
  if (a->Neighbours.size() != b->Neighbours.size()) return a->Neighbours.size() > b->Neighbours.size();
  // With equal neighbour counts, a box at (10, 2, 3) has the key 1 + 30 + 2 = 33 and one at (20,
  // 2, 2) has 2 + 20 + 2 = 24, so the second goes first.
  const float ka = a->Position[0] * 0.1f + a->Position[2] * 10.0f + a->Position[1];
  const float kb = b->Position[0] * 0.1f + b->Position[2] * 10.0f + b->Position[1];
  return ka < kb;
}

// Pairs of boxes (by their place in the box list, smaller first) whose intervals on one axis overlap.
std::vector<std::pair<int32_t, int32_t>> OverlappingPairs(
    const std::vector<std::unique_ptr<CFSMOptimizerBox>>& boxes, int axis) {
  struct CEndPoint {
    float value;
    bool start;
    int32_t box;
  };
  std::vector<CEndPoint> points;
  points.reserve(boxes.size() * 2);
  for (size_t i = 0; i < boxes.size(); ++i) {
    const float lo = axis == 0 ? boxes[i]->WorldMin.x : boxes[i]->WorldMin.z;
    const float hi = axis == 0 ? boxes[i]->WorldMax.x : boxes[i]->WorldMax.z;
    // Both ends are widened, so a gap of up to 0.2 still counts as an overlap: an end at 4.0 and a
    // start at 4.15 become 4.1 and 4.05.
    points.push_back({lo - kNeighbourMargin, true, static_cast<int32_t>(i)});
    points.push_back({hi + kNeighbourMargin, false, static_cast<int32_t>(i)});
  }
  // At equal values starts go before ends, so intervals that just touch still pair. A box's own
  // start also stays ahead of its end, which the erase below needs in order to find the box among
  // the open ones.
  std::stable_sort(points.begin(), points.end(), [](const CEndPoint& a, const CEndPoint& b) {
    if (a.value != b.value) return a.value < b.value;
    return a.start && !b.start;
  });
  std::vector<std::pair<int32_t, int32_t>> pairs;
  std::vector<int32_t> open;
  for (const CEndPoint& p : points) {
    if (p.start) {
      // Whatever is still open when an interval starts overlaps it. Each box opens once, so a pair
      // comes up at most once per axis.
      for (int32_t other : open) pairs.emplace_back(std::min(p.box, other), std::max(p.box, other));
      open.push_back(p.box);
    } else {
      open.erase(std::find(open.begin(), open.end(), p.box));
    }
  }
  // FindNeighbours walks the x and z lists side by side and depends on both being in this
  // ascending order.
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

}  // namespace

// ---- Boxes -------------------------------------------------------------------------------------------

CFSMOptimizerBox::CFSMOptimizerBox(CFSMElement* element) : Element(element) {
  for (int k = 0; k < 3; ++k) Position[k] = element->GameMatrix.m[3][k];
  const CFSMCorners& corners = GetWorldCorners();
  // Seeded from a real corner: growing from the zero defaults would pull the world origin into the
  // bounds.
  WorldMin = WorldMax = corners[0];
  for (const Vector& c : corners) Grow(WorldMin, WorldMax, CVector3(c.x, c.y, c.z));
}

const CFSMCorners& CFSMOptimizerBox::GetWorldCorners(bool recompute) {
  // The cache does not notice a later change of the element's matrix or local box; a caller that
  // changes either has to pass recompute.
  if (!WorldCorners || recompute) {
    const Vector min(Element->LocalMin, 1.0f), max(Element->LocalMax, 1.0f);
    WorldCorners = std::make_unique<CFSMCorners>(CornersOf(min, max, Element->GameMatrix));
  }
  return *WorldCorners;
}

bool CFSMOptimizerBox::CanMerge(CFSMOptimizerBox& other) {
  const CFSMElement& b = *Element;
  const CFSMElement& f = *other.Element;
  if (f.KindFlags & CFSMElement::KIND_FLAG_LADDER) return false;
  if (f.KindFlags != b.KindFlags || f.Material != b.Material) return false;
  // Rotation is not compared here. The other box is measured in this element's frame, so one
  // standing at a quarter turn can still pass if it fills the joint box.
  const Matrix frame = b.GameMatrix.InverseMatrix();
  Vector min(b.LocalMin, 1.0f), max(b.LocalMax, 1.0f);
  GrowByCorners(min, max, other.GetWorldCorners(), frame);
  const float sum = Volume(b.LocalMin, b.LocalMax) + Volume(f.LocalMin, f.LocalMax);
  // Two walls of 4 x 3 x 0.5 have 6 each. End to end their joint box has 12, a difference of 0,
  // and they merge. With one raised by 1 it is 8 x 4 x 0.5 = 16, a difference of 4, and they do
  // not. Two walls in the same place fail as well: 12 against 6.
  return std::fabs(sum - Volume(min, max)) < kVolumeTolerance;
}

// ---- Models ------------------------------------------------------------------------------------------

void CFSMOptimizerModel::AddBox(CFSMOptimizerBox* box) {
  Boxes.push_back(box);
  CFSMElement* element = box->Element;
  if (!Initialised) {
    Material = element->Material;
    KindFlags = element->KindFlags;
    ModelMatrix = element->GameMatrix;
    InverseMatrix = element->GameMatrixInverse;
    LocalMin = Vector(element->LocalMin, 1.0f);
    LocalMax = Vector(element->LocalMax, 1.0f);
    if (!Group) {
      auto group = std::make_unique<CFSMElementGroup>();
      // The table size counts emptied slots too. This code resets slots but does not erase them,
      // so an id taken from the size is not handed out again.
      group->Id = static_cast<int32_t>(map_.Groups.size());
      Group = group.get();
      map_.Groups.push_back(std::move(group));
      std::stable_sort(
          map_.Groups.begin(), map_.Groups.end(),
          [](const std::unique_ptr<CFSMElementGroup>& a, const std::unique_ptr<CFSMElementGroup>& b) {
            // Emptied slots keep their places at the end of the order.
            if (!a || !b) return a && !b;
            return a->Id < b->Id;
          });
    }
    Group->GroupMatrix = ModelMatrix;
    Group->BoxMin = LocalMin;
    Group->BoxMax = LocalMax;
    Group->AxisSignX = element->AxisSignX;
    Group->AxisSignY = element->AxisSignY;
    Group->AxisSignZ = element->AxisSignZ;
    Initialised = 1;
  } else {
    // The frame stays that of the first box. WorldCorners is not refreshed here, which works
    // because the corners are first asked for by CanMerge, after BuildModels has added its last
    // box.
    GrowByCorners(LocalMin, LocalMax, box->GetWorldCorners(), InverseMatrix);
    Group->BoxMin = LocalMin;
    Group->BoxMax = LocalMax;
  }
  // The whole list is walked again for each added box; the search keeps an element from being
  // entered in the group twice.
  for (CFSMOptimizerBox* member : Boxes) {
    CFSMElement* e = member->Element;
    if (std::find(Group->Members.begin(), Group->Members.end(), e) == Group->Members.end()) {
      Group->AddMember(e);
    } else {
      e->Group = Group;
    }
  }
}

const CFSMCorners& CFSMOptimizerModel::GetWorldCorners(bool recompute) {
  if (!WorldCorners || recompute)
    WorldCorners = std::make_unique<CFSMCorners>(CornersOf(LocalMin, LocalMax, ModelMatrix));
  return *WorldCorners;
}

bool CFSMOptimizerModel::CanMerge(CFSMOptimizerModel& other) {
  if (KindFlags != other.KindFlags || (KindFlags & CFSMElement::KIND_FLAG_LADDER)) return false;
  if (Material != other.Material) return false;
  // Rows 0 to 2 hold the axes. Row 3, the translation, is left out because models worth joining
  // stand in different places. The negated range test also refuses NaN.
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 4; ++k) {
      const float a = ModelMatrix.m[r][k], b = other.ModelMatrix.m[r][k];
      if (!(a > b - kRotationTolerance && a < b + kRotationTolerance)) return false;
    }
  }
  GetWorldCorners();
  const CFSMCorners& corners = other.GetWorldCorners();
  const Matrix frame = ModelMatrix.InverseMatrix();
  Vector min = LocalMin, max = LocalMax;
  GrowByCorners(min, max, corners, frame);
  const float sum = Volume(other.LocalMin, other.LocalMax) + Volume(LocalMin, LocalMax);
  return std::fabs(sum - Volume(min, max)) < kVolumeTolerance;
}

// ---- The run -----------------------------------------------------------------------------------------

CFSMOptimizer::~CFSMOptimizer() {
  Release();
}

void CFSMOptimizer::AddBox(CFSMElement* element) {
  Boxes.push_back(std::make_unique<CFSMOptimizerBox>(element));
}

void CFSMOptimizer::FindNeighbours() {
  const auto alongX = OverlappingPairs(Boxes, 0);
  const auto alongZ = OverlappingPairs(Boxes, 2);
  size_t i = 0, j = 0;
  // Keeps the pairs found on both axes. With (0,1), (0,2) along x and (0,2), (1,2) along z, the
  // first pair is skipped and only (0,2) is linked. Height is not tested, so boxes stacked far
  // apart are neighbours too, and the volume test sorts them out later.
  while (i < alongX.size() && j < alongZ.size()) {
    if (alongX[i] < alongZ[j]) {
      ++i;
    } else if (alongZ[j] < alongX[i]) {
      ++j;
    } else {
      CFSMOptimizerBox* a = Boxes[alongX[i].first].get();
      CFSMOptimizerBox* b = Boxes[alongX[i].second].get();
      a->Neighbours.push_back(b);
      b->Neighbours.push_back(a);
      ++i;
      ++j;
    }
  }
}

void CFSMOptimizer::BuildLayers() {
  for (auto& box : Boxes) box->Visited = 0;
  for (auto& start : Boxes) {
    if (start->Visited) continue;
    start->Visited = 1;
    auto layer = std::make_unique<CFSMOptimizerLayer>();
    std::vector<CFSMOptimizerBox*> queue{start.get()};
    // Walked by index because the loop body appends to the queue, which may move its storage.
    for (size_t next = 0; next < queue.size(); ++next) {
      CFSMOptimizerBox* box = queue[next];
      layer->Boxes.push_back(box);
      for (CFSMOptimizerBox* neighbour : box->Neighbours) {
        if (neighbour->Visited) continue;
        // Marked when queued, not when taken out, so a box reached from two neighbours enters the
        // layer once.
        neighbour->Visited = 1;
        queue.push_back(neighbour);
      }
    }
    Layers.push_back(std::move(layer));
  }
}

void CFSMOptimizer::BuildModels() {
  for (auto& layer : Layers)
    for (CFSMOptimizerBox* box : layer->Boxes) box->Visited = 0;
  for (auto& layer : Layers) {
    // The neighbour counts are final by now, so the sort key does not change while boxes are being
    // taken.
    std::stable_sort(layer->Boxes.begin(), layer->Boxes.end(), BoxBefore);
    for (CFSMOptimizerBox* seed : layer->Boxes) {
      if (seed->Visited) continue;
      seed->Visited = 1;
      Models.push_back(std::make_unique<CFSMOptimizerModel>(map_));
      // The vector holds owning pointers, so the address kept in the layer stays valid when Models
      // grows.
      CFSMOptimizerModel* model = Models.back().get();
      layer->Models.push_back(model);
      // A model starts with the seed and at most one neighbour that may join it.
      std::vector<CFSMOptimizerBox*> queue{seed};
      for (size_t next = 0; next < queue.size(); ++next) {
        CFSMOptimizerBox* box = queue[next];
        model->AddBox(box);
        std::stable_sort(box->Neighbours.begin(), box->Neighbours.end(), BoxBefore);
        for (CFSMOptimizerBox* neighbour : box->Neighbours) {
          if (neighbour->Visited || !box->CanMerge(*neighbour)) continue;
          // Once a pair is complete, further candidates stay unvisited and become seeds of their
          // own. Joining more than two boxes is left to OptimizeModels.
          if (queue.size() < 2) {
            neighbour->Visited = 1;
            queue.push_back(neighbour);
          }
        }
      }
    }
  }
}

bool CFSMOptimizer::MergeModels(CFSMOptimizerModel* a, CFSMOptimizerModel* b) {
  if (!a->CanMerge(*b)) return false;
  GrowByCorners(a->LocalMin, a->LocalMax, b->GetWorldCorners(), a->InverseMatrix);
  // Without the recompute, a later CanMerge that takes A as the other model would measure it at
  // its size before the merge.
  a->GetWorldCorners(true);
  a->Group->BoxMin = a->LocalMin;
  a->Group->BoxMax = a->LocalMax;
  for (CFSMOptimizerBox* box : b->Boxes) {
    if (CFSMElementGroup* old = box->Element->Group; old && old != a->Group) old->ReleaseMembers();
    a->Boxes.push_back(box);
    a->Group->AddMember(box->Element);
  }
  // B loses its boxes but keeps its Group pointer, by which Release finds the slot to empty.
  b->Boxes.clear();
  // All elements must point at the surviving group before Release deletes B's, or they would be
  // left with dangling references.
  for (CFSMOptimizerBox* box : a->Boxes) box->Element->Group = a->Group;
  return true;
}

void CFSMOptimizer::OptimizeModels() {
  for (auto& layer : Layers) {
    std::vector<CFSMOptimizerModel*>& models = layer->Models;
    bool merged = true;
    // A merge can make a pair fit that was refused earlier in the pass. Take a 2 x 1 plate beside
    // two 1 x 1 plates, all of height 1: the large one refuses each small one (3 against 4), the
    // small ones join, and the next pass joins the two 2 x 1 halves. Each merge absorbs a model,
    // so the loop ends.
    while (merged) {
      merged = false;
      for (size_t j = 0; j < models.size(); ++j) {
        for (size_t k = j + 1; k < models.size(); ++k) {
          if (models[j]->Absorbed || models[k]->Absorbed) continue;
          if (!MergeModels(models[j], models[k])) continue;
          ++MergeCount;
          models[k]->Absorbed = 1;
          merged = true;
        }
      }
    }
  }
}

void CFSMOptimizer::Optimize(CFSMElement* first) {
  MergeCount = 0;
  if (gConsole) gConsole->print(0, "FSM: Optimalization started...");
  for (CFSMElement* e = first; e; e = e->Next.get())
    if (e->Kind == CFSMElement::KIND_BOX) AddBox(e);
  const int32_t before = static_cast<int32_t>(Boxes.size());
  CStepTimer timer;
  FindNeighbours();
  timer.Line("FSM: Prepare neighbour list");
  BuildLayers();
  timer.Line("FSM: Prepare layer list: ");
  BuildModels();
  timer.Line("FSM: Prepare model list: ");
  OptimizeModels();
  timer.Line("FSM: Optimize model list: ");
  if (gConsole) {
    gConsole->print(0, "FSM: %d models before opimizing", before);
    // Absorbed models stay in the list until Release, hence the subtraction: 5 models and 2 merges
    // leave 3.
    gConsole->print(0, "FSM: %d models after opimizing", static_cast<int32_t>(Models.size()) - MergeCount);
  }
  // The lists are empty after this, so a further run starts afresh and the destructor's own call
  // finds nothing to do.
  Release();
}

void CFSMOptimizer::Release() {
  for (auto& model : Models) {
    if (!model->Absorbed || !model->Group) continue;
    // The slot whose index is the group's id, or wherever the table holds it.
    std::vector<std::unique_ptr<CFSMElementGroup>>& table = map_.Groups;
    // Index and id drift apart once AddBox has sorted emptied slots to the end. With ids 0, 1, 2
    // and slot 1 emptied, adding id 3 gives the order 0, 2, 3, empty, so group 2 sits at index 1
    // and has to be searched for.
    const int32_t id = model->Group->Id;
    auto slot =
        id >= 0 && id < static_cast<int32_t>(table.size()) && table[id].get() == model->Group
            ? table.begin() + id
            : std::find_if(table.begin(), table.end(), [&](const std::unique_ptr<CFSMElementGroup>& g) {
                return g.get() == model->Group;
              });
    if (slot != table.end()) slot->reset();
    model->Group = nullptr;
  }
  Models.clear();
  Layers.clear();
  Boxes.clear();
}
