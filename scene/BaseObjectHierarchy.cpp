// The object tree: children chains, moving between parents, reordering, the schematic layout,
// unlinking, deleting and duplicating subtrees.

#include <algorithm>
#include <vector>

#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTransform.h"

namespace {

// Keeps the object tree as doubly linked sibling chains, with objfirst and objlast in the parent
// and prev, next and belongsTo in the child. ChangeParent is the route for moving an object: it
// detaches, reattaches and rebuilds the matrices so that the object stays where it was in the
// scene. Unlinking sends the children through that same route, while deletion empties the chain
// first. Duplication recurses over a snapshot shared through a file-level pointer, so only one
// duplication can run at a time.
constexpr float kSchematicStepX = 60.0f;
constexpr float kSchematicStepY = 30.0f;
constexpr int kSchematicRow = 6;
constexpr float kDuplicateShiftX = 30.0f;

// While a duplication runs: the objects of the subtree being copied, sorted by address, as they were
// before the first copy was made. Copies are never among them, so a copy placed inside the subtree is
// not copied again.
const std::vector<CBaseObject*>* gDuplicationSources = nullptr;

bool IsDuplicationSource(CBaseObject* object) {
  return std::binary_search(gDuplicationSources->begin(), gDuplicationSources->end(), object);
}

}  // namespace

void CBaseObject::AddChild(CBaseObject* child) {
  if (!objfirst) {
    objfirst = objlast = child;
    child->prev = child->next = nullptr;
  } else if (child->typeBits & TYPE_ITEM) {
    child->prev = nullptr;
    child->next = objfirst;
    objfirst->prev = child;
    objfirst = child;
  } else {
    child->next = nullptr;
    child->prev = objlast;
    objlast->next = child;
    objlast = child;
  }
  child->belongsTo = this;
  HierarchyNoOp(child);
  ArrangeSchematicChildren();
}

// Expects a child of this object. The child's own prev and next keep their old values, which is
// why ChangeParent clears them afterwards.
void CBaseObject::RemoveChild(CBaseObject* child) {
  child->belongsTo = nullptr;
  if (child == objfirst) {
    objfirst = child->next;
    if (objfirst) objfirst->prev = nullptr;
  }
  if (child == objlast) {
    objlast = child->prev;
    if (objlast) objlast->next = nullptr;
  }
  if (child->prev) child->prev->next = child->next;
  if (child->next) child->next->prev = child->prev;
}

// The walk starts at the object itself, so an object counts as part of its own subtree.
bool CBaseObject::IsInSubtreeOf(const CBaseObject* ancestor) const {
  for (const CBaseObject* object = this; object; object = object->belongsTo) {
    if (object == ancestor) return true;
  }
  return false;
}

// Stops below the scene object: for scene > A > B > C, calling it on C gives A.
CBaseObject* CBaseObject::GetTopParent() {
  CBaseObject* top = this;
  while (top->belongsTo && !(top->belongsTo->typeBits & TYPE_SCENE)) top = top->belongsTo;
  return top;
}

void CBaseObject::ChangeParent(CBaseObject* newParent) {
  if (!newParent) newParent = gObjectManager ? gObjectManager->GetRoot() : nullptr;
  if (!newParent || newParent == this || newParent == belongsTo) return;
  // A deleted object waits for its freeing off the scene: it takes no parent, and none takes it.
  if (deleted || newParent->deleted) return;
  if (Optimized == 2 || newParent->Optimized == 2) return;
  // Hanging an object below itself or its own descendant would close belongsTo into a loop, and
  // the walks up and down the tree would not end.
  if (newParent->IsInSubtreeOf(this)) return;
  // The global matrix times the new parent's inverse is the local matrix that gives the same
  // global place there. It is taken before UpdateLocation rebuilds renderMatrix.
  const Matrix local = MultiplyTransforms(renderMatrix, newParent->inverseRenderMatrix);
  if (belongsTo) belongsTo->RemoveChild(this);
  prev = next = nullptr;
  newParent->AddChild(this);
  DecomposeTransform(local, Position, Scale, Rotation);
  UpdateLocation(true, true);
}

// A null "after" puts the child at the front. With the chain A, B, C, moving A behind B gives B,
// A, C.
void CBaseObject::SetChildAfter(CBaseObject* child, CBaseObject* after) {
  if (!child || child->belongsTo != this || (after && after->belongsTo != this)) return;
  if (after == child) return;
  if (after ? after->next == child : objfirst == child) return;
  // Out of the chain.
  if (child->next) child->next->prev = child->prev;
  if (child->prev) child->prev->next = child->next;
  if (objlast == child) objlast = child->prev;
  if (objfirst == child) objfirst = child->next;
  if (after) {
    child->prev = after;
    child->next = after->next;
    if (after->next) after->next->prev = child;
    after->next = child;
    if (!child->next) objlast = child;
  } else {
    child->prev = nullptr;
    child->next = objfirst;
    if (objfirst) objfirst->prev = child;
    objfirst = child;
    if (!objlast) objlast = child;
  }
  ArrangeSchematicChildren();
}

// This rotates the chain instead of moving one child: with A, B, C, D, making B the last gives C,
// D, A, B, so the siblings behind B come to the front.
void CBaseObject::SetLastChild(CBaseObject* child) {
  if (!child || child->belongsTo != this || !child->next) return;
  // Close the chain into a ring, then open it behind the child.
  objlast->next = objfirst;
  objfirst->prev = objlast;
  objfirst = child->next;
  objfirst->prev = nullptr;
  objlast = child;
  child->next = nullptr;
  ArrangeSchematicChildren();
}

void CBaseObject::ArrangeSchematicChildren() {
  int count = 0;
  for (const CBaseObject* child = objfirst; child; child = child->next) ++count;
  if (count == 0) return;
  // A short row is centred under the parent: three children span 120, at -60, 0 and +60 from its
  // X. From six children on the width is a full row's 300, so with eight the last two start a
  // second row at -150.
  const float width = count < kSchematicRow ? static_cast<float>(count - 1) * kSchematicStepX
                                            : static_cast<float>(kSchematicRow - 1) * kSchematicStepX;
  const float rowStart = Schematic_position_X - width * 0.5f;
  float x = rowStart;
  float y = Schematic_position_Y - kSchematicStepY;
  int inRow = 0;
  for (CBaseObject* child = objfirst; child; child = child->next) {
    child->Schematic_position_X = x;
    child->Schematic_position_Y = y;
    child->ArrangeSchematicChildren();
    if (++inRow == kSchematicRow) {
      inRow = 0;
      x = rowStart;
      y -= kSchematicStepY;
    } else {
      x += kSchematicStepX;
    }
  }
}

void CBaseObject::UnlinkFromHierarchy() {
  RemoveFromManager();
  ReleaseRenderData();
  for (CBaseObject* child = objfirst; child;) {
    // ChangeParent relinks the child into another chain, so its successor has to be read first.
    // When belongsTo is null, ChangeParent falls back to the root.
    CBaseObject* following = child->next;
    child->ChangeParent(belongsTo);
    child = following;
  }
  if (belongsTo) belongsTo->RemoveChild(this);
}

void CBaseObject::DeleteChildrenAndUnlink() {
  while (CBaseObject* child = objfirst) {
    // Each child is cut out of the chain before its delete, so the loop moves on without reading
    // freed memory.
    objfirst = child->next;
    if (objfirst) objfirst->prev = nullptr;
    child->next = child->prev = nullptr;
    delete child;
  }
  objfirst = objlast = nullptr;
  UnlinkFromHierarchy();
}

CBaseObject* CBaseObject::DuplicateMeAndChildren(CBaseObject* parent) {
  // The outermost call takes the snapshot of the subtree; the calls for the children share it.
  std::vector<CBaseObject*> sources;
  const bool outermost = gDuplicationSources == nullptr;
  if (outermost) {
    CollectDowntree(sources, false);
    std::sort(sources.begin(), sources.end());
    gDuplicationSources = &sources;
  }
  // The destructor clears the shared pointer on each way out, including the early null returns, so
  // it never outlives the local vector it points to.
  struct CEndDuplication {
    bool outermost;
    ~CEndDuplication() {
      if (outermost) gDuplicationSources = nullptr;
    }
  } end{outermost};

  // The children are listed before the copy is created, because creating it can add to this very
  // chain. Group members are left out together with whatever hangs below them.
  std::vector<CBaseObject*> children;
  for (CBaseObject* child = objfirst; child; child = child->next) {
    if (!(child->stateFlags & STATE_GROUP_MEMBER) && IsDuplicationSource(child)) children.push_back(child);
  }
  CObjectManager* manager = gObjectManager;
  if (!manager || !baseTemplate) return nullptr;
  if (!parent) parent = belongsTo;
  CBaseObject* copy = manager->CreateObjectFromTemplateObject(baseTemplate, parent);
  if (!copy) return nullptr;
  CItem::CopyVariables(copy, this);
  copy->MakeNameUnique(Name);
  manager->AddToNameIndex(copy);
  copy->Schematic_position_X = Schematic_position_X + kDuplicateShiftX;
  copy->Schematic_position_Y = Schematic_position_Y;
  copy->UpdateLocation(true, true);
  copy->UpdateProperties();
  for (CBaseObject* child : children) child->DuplicateMeAndChildren(copy);
  return copy;
}

// Counts the object itself, so a childless object gives 1.
int32_t CBaseObject::CountAllDowntree() const {
  int32_t count = 1;
  for (const CBaseObject* child = objfirst; child; child = child->next) count += child->CountAllDowntree();
  return count;
}

void CBaseObject::CollectDowntree(std::vector<CBaseObject*>& objects, bool unique) {
  if (!unique || std::find(objects.begin(), objects.end(), this) == objects.end()) objects.push_back(this);
  for (CBaseObject* child = objfirst; child; child = child->next) child->CollectDowntree(objects, unique);
}
