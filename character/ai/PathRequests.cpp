/*
 * Lets characters wait in line for one shared search per map. The scene reaches it through the
 * hooks object, which looks up the map's queue with Of and forwards the call; each frame the queue
 * resumes the pathfinder, answers the head and starts the next one. The pathfinder keeps no note
 * of whom it searches for: a search in progress counts as the head's, so moves that displace the
 * head clear the search first. RegisterCharacterAI has to run before Of can create a queue. The
 * debug search borrows the same pathfinder.
 */
#include "character/ai/PathRequests.h"

#include "character/CharacterObject.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/time/GlobalTimer.h"
#include "math/Matrix.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/gl/RenderItem.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/SceneAIHooks.h"

namespace {

// The profiler row of the frame's path finding ("Pathfinding").
constexpr int kPathfindingCounter = 13;
// A deadline more than eleven days away, so a search given it runs to its end instead of being
// cut.
constexpr double kDebugSearchSeconds = 1000000.0;
constexpr int32_t kBlendAlpha = 4;
constexpr float kDebugPathWidth = 5.0f;
const Vector kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const Vector kDebugPathColour(1.0f, 0.0f, 0.0f, 0.6f);

CGameTime DeadlineAfter(double seconds) {
  return gGlobalTimer.GetUniversalTime() + CGameTime::FromSeconds(seconds);
}

// The address of its single instance doubles as a type tag: Of compares it before casting, and the
// cast in ClearSearch relies on getting only pathfinders that CreatePathfinder made.
class CPathfinderFactory final : public CAIMapPathfinderFactory {
 public:
  CAIMapPathfinder* CreatePathfinder(CAIMap& map) override { return new CPathRequestQueue(map); }
  void ClearSearch(CAIMapPathfinder& pathfinder) override {
    static_cast<CPathRequestQueue&>(pathfinder).Pathfinder.ClearSearch();
  }
  void DestroyPathfinder(CAIMapPathfinder* pathfinder) override { delete pathfinder; }
};

CPathfinderFactory gFactory;

class CCharacterAIHooks final : public CSceneAIHooks {
 public:
  void OnNoiseHeard(CBaseObject& listener, int32_t kind, const CVector3& position, float strength,
                    float loudness, CBaseObject* source) override {
    // The type bit stands in for a checked cast; a listener that is no character ignores the
    // noise.
    if (!(listener.typeBits & TYPE_BASE_CHARACTER)) return;
    static_cast<CBaseCharacterObject&>(listener).OnNoiseHeard(kind, position, strength, loudness, source);
  }
  void ForgetDeletedObject(CBaseObject& object) override {
    CBaseCharacterObject::ForgetObjectEverywhere(&object);
  }
  void ProcessPathRequests(CObjectManager& manager, float budgetMilliseconds) override {
    if (CPathRequestQueue* queue = CPathRequestQueue::Of(GetAIMap(&manager)))
      queue->ProcessPathRequests(budgetMilliseconds);
  }
  void RenderPathDebug(CObjectManager& manager) override {
    if (CPathRequestQueue* queue = CPathRequestQueue::Of(GetAIMap(&manager))) queue->RenderPathDebug();
  }
  bool FindPathNow(CObjectManager& manager, const CVector3& start, const CVector3& destination,
                   int32_t flags) override {
    CPathRequestQueue* queue = CPathRequestQueue::Of(GetAIMap(&manager));
    // True also without a queue, as the queue's FindPathNow returns true whether or not it finds a
    // path.
    return queue ? queue->FindPathNow(start, destination, flags) : true;
  }
};

CCharacterAIHooks gHooks;

}  // namespace

void RegisterCharacterAI() {
  SetAIMapPathfinderFactory(&gFactory);
  SetSceneAIHooks(&gHooks);
}

CPathRequestQueue::CPathRequestQueue(CAIMap& map) : Map(map), Pathfinder(map) {}

CPathRequestQueue::~CPathRequestQueue() {
  // The marks in the map's nodes are wiped first, which needs the nodes still alive; then the
  // characters are unlinked so that none keeps an owner pointer to a destroyed queue.
  Pathfinder.ClearSearch();
  ClearQueue();
}

CPathRequestQueue* CPathRequestQueue::Of(CAIMap* map) {
  if (!map) return nullptr;
  // Factory and pathfinder are stored together, because the last line takes the factory pointer as
  // proof of the pathfinder's class.
  if (!map->Pathfinder && GetAIMapPathfinderFactory() == &gFactory) {
    map->PathfinderFactory = &gFactory;
    map->Pathfinder = gFactory.CreatePathfinder(*map);
  }
  return map->PathfinderFactory == &gFactory ? static_cast<CPathRequestQueue*>(map->Pathfinder) : nullptr;
}

// --- The queue ---------------------------------------------------------------------------------------------

void CPathRequestQueue::Dequeue(CBaseCharacterObject* c) {
  // Only unlinks: the search is left alone, so a caller that removes a searching head has to clear
  // it. A character waiting elsewhere or not at all is ignored.
  if (!c || !c->pathQueued_ || c->pathQueueOwner != this) return;
  c->pathQueued_ = 0;
  if (c->pathQueuePrev)
    c->pathQueuePrev->pathQueueNext = c->pathQueueNext;
  else if (QueueHead == c)
    QueueHead = c->pathQueueNext;
  if (c->pathQueueNext)
    c->pathQueueNext->pathQueuePrev = c->pathQueuePrev;
  else if (QueueTail == c)
    QueueTail = c->pathQueuePrev;
  c->pathQueuePrev = nullptr;
  c->pathQueueNext = nullptr;
  c->pathQueueOwner = nullptr;
}

void CPathRequestQueue::Enqueue(CBaseCharacterObject* c) {
  if (!c || c->pathQueued_) return;
  c->pathQueued_ = 1;
  c->pathQueueOwner = this;
  c->pathQueuePrev = QueueTail;
  c->pathQueueNext = nullptr;
  if (QueueTail)
    QueueTail->pathQueueNext = c;
  else
    QueueHead = c;
  QueueTail = c;
}

void CPathRequestQueue::QueuePathRequest(CBaseCharacterObject* c) {
  if (!c) return;
  // A character waiting in another map's queue leaves it first.
  if (c->pathQueued_ && c->pathQueueOwner && c->pathQueueOwner != this)
    c->pathQueueOwner->CancelPathRequest(c);
  // Run would otherwise carry on the old search and its result would go to whichever character is
  // head by then. A character further back only loses its place and has no search to stop.
  if (c->pathQueued_ && QueueHead == c) Pathfinder.ClearSearch();
  Dequeue(c);
  Enqueue(c);
}

void CPathRequestQueue::CancelPathRequest(CBaseCharacterObject* c) {
  if (!c || !c->pathQueued_ || c->pathQueueOwner != this) return;
  if (QueueHead == c) Pathfinder.ClearSearch();
  Dequeue(c);
}

// Gives the characters no answer and leaves the search as it is. The loop ends because Dequeue
// moves QueueHead on, which needs each linked character to be flagged as queued with this queue as
// its owner.
void CPathRequestQueue::ClearQueue() {
  while (QueueHead) Dequeue(QueueHead);
}

CBaseCharacterObject* CPathRequestQueue::FindQueued(int32_t id) const {
  for (CBaseCharacterObject* c = QueueHead; c; c = c->pathQueueNext)
    if (c->id == id) return c;
  return nullptr;
}

bool CPathRequestQueue::IsQueued(const CBaseCharacterObject* character) const {
  return character && character->pathQueued_ && character->pathQueueOwner == this;
}

void CPathRequestQueue::MoveAfter(CBaseCharacterObject* c, CBaseCharacterObject* after) {
  if (!c || !after || c == after || !IsQueued(c) || !IsQueued(after)) return;
  if (QueueHead == c) Pathfinder.ClearSearch();
  Dequeue(c);
  c->pathQueued_ = 1;
  c->pathQueueOwner = this;
  c->pathQueuePrev = after;
  // Read after the Dequeue: if c stood right behind the other character, this link would otherwise
  // still point to c itself. With A, B, C queued, moving A after C gives B, C, A.
  c->pathQueueNext = after->pathQueueNext;
  if (after->pathQueueNext)
    after->pathQueueNext->pathQueuePrev = c;
  else
    QueueTail = c;
  after->pathQueueNext = c;
}

void CPathRequestQueue::MoveToFront(CBaseCharacterObject* c) {
  if (!IsQueued(c) || QueueHead == c) return;
  // The head's search stops: the new head starts its own.
  Pathfinder.ClearSearch();
  Dequeue(c);
  c->pathQueued_ = 1;
  c->pathQueueOwner = this;
  c->pathQueuePrev = nullptr;
  c->pathQueueNext = QueueHead;
  if (QueueHead) QueueHead->pathQueuePrev = c;
  QueueHead = c;
  if (!QueueTail) QueueTail = c;
}

// --- Serving requests -------------------------------------------------------------------------------------

bool CPathRequestQueue::StartNextRequest() {
  while (CBaseCharacterObject* head = QueueHead) {
    const CVector3 from = head->GetLocalPosition();
    if (Pathfinder.BeginSearch(from, head->pathTarget, head->pathFlags)) return true;
    if (gConsole) gConsole->print(1, "Pathfinder (%s): No source or destination tile found\n", head->Name);
    Pathfinder.ClearSearch();
    // Unlinked before the answer, so OnNoPath can queue the character again; the loop reads
    // QueueHead afresh.
    Dequeue(head);
    head->OnNoPath();
  }
  return false;
}

void CPathRequestQueue::ProcessPathRequests(float budgetMilliseconds) {
  GameFrame().BeginCounter(kPathfindingCounter);
  // On a fixed frame step (recorded runs) the frame's searches are not cut by the wall clock: a path is
  // found in the same frame on any machine, so a run plays the same however loaded the machine is.
  const bool repeatable = gGlobalTimer.GetFixedStep().Ticks() > 0;
  // A budget of 2 milliseconds becomes 0.002 seconds from now; on a fixed step the budget is
  // ignored.
  const CGameTime deadline =
      DeadlineAfter(repeatable ? kDebugSearchSeconds : static_cast<double>(budgetMilliseconds) * 0.001);
  while (CBaseCharacterObject* head = QueueHead) {
    if (gGlobalTimer.GetUniversalTime() >= deadline) break;
    const int32_t result = Pathfinder.Run(deadline);
    // The head keeps its place and the search its state, so the next frame resumes here.
    if (result == CTilePathfinder::RESULT_DEADLINE) break;
    // Idle means no search is open, for example after a cancelled head or a debug search; the
    // head's search is started and the loop runs it under the same deadline.
    if (result == CTilePathfinder::RESULT_IDLE) {
      if (!StartNextRequest()) break;
      continue;
    }
    // The answer: the head leaves the queue before its script hears of it (the script may ask again).
    if (result == CTilePathfinder::RESULT_FOUND) {
      head->ReleasePathNodeReferences();
      Pathfinder.ExtractPath(head->GetPathNodes());
    }
    // Wiping comes after ExtractPath, which walks back over the node marks and bridge records, and
    // before the answer, so that the character's callback meets no finished search.
    Pathfinder.ClearSearch();
    Dequeue(head);
    if (result == CTilePathfinder::RESULT_FOUND)
      head->OnPathFound();
    else
      head->OnNoPath();
    StartNextRequest();
  }
  GameFrame().EndCounter(kPathfindingCounter);
}

bool CPathRequestQueue::FindPathNow(const CVector3& start, const CVector3& destination, int32_t flags) {
  Map.DebugPath.Clear();
  // The queue's search in progress starts again afterwards.
  if (QueueHead) Pathfinder.ClearSearch();
  // Runs to its end within this call; when nothing is found, DebugPath stays empty. The queue's
  // head remains linked, and the next ProcessPathRequests sees an idle pathfinder and begins its
  // search anew.
  if (Pathfinder.BeginSearch(start, destination, flags) &&
      Pathfinder.Run(DeadlineAfter(kDebugSearchSeconds)) == CTilePathfinder::RESULT_FOUND) {
    std::vector<CVector3> path;
    Pathfinder.ExtractPath(path);
    for (const CVector3& p : path) Map.DebugPath.Add(p);
  }
  Pathfinder.ClearSearch();
  return true;
}

// --- Debug drawing
// ------------------------------------------------------------------------------------------

void CPathRequestQueue::RenderPathDebug() const {
  MeshDataPool& pool = gMeshEffects;
  if (!pool.IsAllocated()) return;
  if (Map.HasValidBounds()) pool.AddWireBox(Map.Bounds, kWhite, Matrix::Identity(), 1.0f);
  for (const std::unique_ptr<CAIMapTile>& tile : Map.Tiles) tile->Render();
  // The octree's leaves: each node's box is its parent's octant.
  if (!Map.OctreeNodes.IsEmpty() && Map.HasValidBounds()) {
    struct CVisit {
      int32_t Node;
      CBoundingBox Box;
    };
    std::vector<CVisit> stack{{0, Map.Bounds}};
    const int32_t count = Map.OctreeNodes.Count();
    while (!stack.empty()) {
      const CVisit visit = stack.back();
      stack.pop_back();
      const CAIMapOctreeNode& node = Map.OctreeNodes[visit.Node];
      bool leaf = true;
      for (int i = 0; i < 8; ++i) {
        const int32_t child = node.Children[i];
        // A child's index has to lie above its parent's, so index 0 counts as no child and the
        // walk cannot circle back.
        if (child <= visit.Node || child >= count) continue;  // none (a loaded tree is checked)
        leaf = false;
        stack.push_back({child, visit.Box.GetOctant(i)});
      }
      if (leaf) pool.AddWireBox(visit.Box, kWhite, Matrix::Identity(), 1.0f);
    }
  }
  const int32_t points = Map.DebugPath.Count();
  if (points < 2 || !pool.BeginObject(VB_POSITION | VB_COLOR, points)) return;
  *pool.GetCurrentMatrix() = Matrix::Identity();
  pool.GetCurrentItem()->lineWidth = kDebugPathWidth;
  pool.GetCurrentItem()->SetBlendMode(kBlendAlpha, false);
  if (!pool.BeginElement(PRIM_LINE_STRIP)) {
    pool.EndObject(false, false);
    return;
  }
  for (const CVector3& p : Map.DebugPath) {
    pool.SetColor(kDebugPathColour.x, kDebugPathColour.y, kDebugPathColour.z, kDebugPathColour.w);
    pool.AddPosition(p);
  }
  pool.EndElementNonIndexed(0);
  pool.EndObject(true, false);
}
