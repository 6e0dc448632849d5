#pragma once
// CFSMOptimizer: joins the free-space map's box elements that sit side by side with one orientation
// (wall segments, floor plates) into element groups, so that each group stands in the physics world as
// one box. Boxes whose bounds come within 0.2 of each other in x and z are neighbours; clusters of
// neighbours ("layers") are merged into "models" only among themselves. A merge is taken when the box
// around both is no larger than the two (within 0.5 cubic units), so only boxes that fill their joint
// box together merge. The optimiser lives for one run; it leaves the groups in the map's table (a model
// taken over by another leaves its slot emptied) and the elements' group references. Main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "math/Matrix.h"
#include "math/Vector.h"

class CFreeSpaceMap;
class CFSMElement;
class CFSMElementGroup;

using CFSMCorners = std::array<Vector, 8>;

class CFSMOptimizerBox {
 public:
  explicit CFSMOptimizerBox(CFSMElement* element);
  // The element's local box corners through its game matrix, made on first use (or again on request).
  const CFSMCorners& GetWorldCorners(bool recompute = false);
  // Whether the other box may join this one: not a ladder, the same kind flags and material, and the
  // box around both (in this element's frame) no larger than the two together.
  bool CanMerge(CFSMOptimizerBox& other);

  std::unique_ptr<CFSMCorners> WorldCorners;
  uint8_t Visited = 0;
  Vector WorldMin{0, 0, 0, 1};
  Vector WorldMax{0, 0, 0, 1};
  CFSMElement* Element = nullptr;
  float Position[3] = {0, 0, 0};
  std::vector<CFSMOptimizerBox*> Neighbours;
};

class CFSMOptimizerModel;

struct CFSMOptimizerLayer {
  std::vector<CFSMOptimizerBox*> Boxes;
  std::vector<CFSMOptimizerModel*> Models;
};

class CFSMOptimizerModel {
 public:
  explicit CFSMOptimizerModel(CFreeSpaceMap& map) : map_(map) {}
  // The first box sets the frame, material and kind and makes the model's group in the map's table;
  // later ones grow the local box. Every box's element ends in the group.
  void AddBox(CFSMOptimizerBox* box);
  // Same kind flags (no ladder), same material, rotation rows within 1e-6, and the box around both no
  // larger than the two.
  bool CanMerge(CFSMOptimizerModel& other);
  const CFSMCorners& GetWorldCorners(bool recompute = false);

  int32_t Material = 0;
  int32_t KindFlags = 0;
  uint8_t Absorbed = 0;
  CFSMElementGroup* Group = nullptr;
  Matrix ModelMatrix = Matrix::Identity();
  Vector LocalMin{0, 0, 0, 1};
  Vector LocalMax{0, 0, 0, 1};
  Matrix InverseMatrix = Matrix::Identity();
  uint8_t Initialised = 0;
  std::vector<CFSMOptimizerBox*> Boxes;
  std::unique_ptr<CFSMCorners> WorldCorners;

 private:
  CFreeSpaceMap& map_;
};

class CFSMOptimizer {
 public:
  explicit CFSMOptimizer(CFreeSpaceMap& map) : map_(map) {}
  ~CFSMOptimizer();
  CFSMOptimizer(const CFSMOptimizer&) = delete;
  CFSMOptimizer& operator=(const CFSMOptimizer&) = delete;

  // The whole run over the list from `first` (followed through Next): the box elements are grouped,
  // the phases timed and logged, the optimiser's own records freed.
  void Optimize(CFSMElement* first);

  // The phases.
  void AddBox(CFSMElement* element);
  void FindNeighbours();
  void BuildLayers();
  void BuildModels();
  void OptimizeModels();
  // B's boxes join A when the two models may merge; true then.
  bool MergeModels(CFSMOptimizerModel* a, CFSMOptimizerModel* b);

  int32_t MergeCount = 0;
  std::vector<std::unique_ptr<CFSMOptimizerBox>> Boxes;
  std::vector<std::unique_ptr<CFSMOptimizerLayer>> Layers;
  std::vector<std::unique_ptr<CFSMOptimizerModel>> Models;

 private:
  // Frees boxes, layers and models; an absorbed model's group leaves the table (its slot stays empty).
  void Release();

  CFreeSpaceMap& map_;
};
