/*
 * Searches hexagonal node grids, joined tile to tile by bridges, with an A* whose bookkeeping
 * lives in the map's own nodes. While a node is open its word holds its heap position, once closed
 * the direction it was reached by. BeginSearch resolves both ends, chooses the normal or the
 * hiding rules and pushes the start node; Run pops and relaxes until a goal, a limit or the
 * deadline, and can be called again to go on. ExtractPath follows the marks back from the goal, so
 * it has to come before ClearSearch, which wipes them for the next search.
 */
#include "character/ai/TilePathfinder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "core/log/Console.h"
#include "core/time/GlobalTimer.h"
#include "math/RuntimeRandom.h"
#include "world/aimap/AIMap.h"
#include "world/aimap/AIMapTile.h"

namespace {

constexpr int32_t kBridgeDirection = 6;
constexpr float kBridgeStepCost = 5.0f;
constexpr float kBorderFactor = 3.0f;
constexpr float kCorridorStepCost = 30.0f;
// The 7 x 7 search around the cell under a position, and how far beside a tile it is tried.
constexpr int32_t kNearbyReach = 3;
constexpr float kNearbyWiden = 40.0f;
constexpr int32_t kRandomSteps = 8;
constexpr float kRandomStepLength = 5.0f;

int64_t UniversalTicks() {
  return gGlobalTimer.GetUniversalTime().Ticks();
}

double TicksToMilliseconds(int64_t ticks) {
  const double frequency = static_cast<double>(CGameTime::FromSeconds(1.0).Ticks());
  return frequency > 0.0 ? static_cast<double>(ticks) * 1000.0 / frequency : 0.0;
}

bool InsideXZ(const CBoundingBox& b, const CVector3& p, float widen) {
  return p.x >= b.min.x - widen && p.x <= b.max.x + widen && p.z >= b.min.z - widen && p.z <= b.max.z + widen;
}

// The grid lookups of the search's inner loop, inline: the answers of CAIMapTile::GetNode and
// CAIMapTile::GetNodeLink without a call for every step.
inline CAIMapNode* NodeAt(const CAIMapTile& tile, int32_t c, int32_t r) {
  if (!tile.IsInGrid(c, r)) return nullptr;
  // Stored row by row: column 2 of row 3 in a tile 10 columns wide is index 32. The sum is 64-bit
  // so that it cannot overflow before the bounds check.
  const int64_t at = int64_t{c} + int64_t{r} * tile.Columns;
  return at < tile.Grid.Count() ? tile.Grid[static_cast<int32_t>(at)] : nullptr;
}

inline const CAIMapLinkEntry* LinkOf(const CAIMapTile& tile, const CAIMapNode& node) {
  // Link numbers count from 1 and 0 means no entry, so number 1 reads LinkTable[0].
  if (node.LinkNumber == 0 || node.LinkNumber > tile.LinkTable.Count()) return nullptr;
  return &tile.LinkTable[node.LinkNumber - 1];
}

// A node's word takes its 1-based heap position.
inline void PlaceNode(CAIMapNode* node, size_t at) {
  // Storing at + 1 leaves 0 free to mean not in the heap. The low bits are not the search's and
  // are kept.
  node->Word = (node->Word & CTilePathfinder::kLowMask) |
               (static_cast<uint32_t>(at + 1) << CTilePathfinder::kHighShift);
}

// The directions tried from a node: after a neighbour step in direction a, a - 1, a and a + 1 (mod 6);
// after the start or a bridge step all six.
constexpr int32_t kAround[6][3] = {{5, 0, 1}, {0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5, 0}};
constexpr int32_t kAllDirections[6] = {0, 1, 2, 3, 4, 5};

// A bridge leaving a tile: its node in the tile and the record.
struct CTileBridge {
  int32_t Column;
  int32_t Row;
  const CAIMapBridge* Bridge;
};

// The bridges of a tile in grid order (the chains of the nodes' link entries).
void CollectBridges(const CAIMapTile& tile, std::vector<CTileBridge>& out) {
  out.clear();
  // Caps the walk along a chain at the tile's bridge count, so that even a chain that loops ends.
  const int32_t guardLimit = static_cast<int32_t>(tile.Bridges.size());
  for (int32_t r = 0; r < tile.Rows; ++r) {
    for (int32_t c = 0; c < tile.Columns; ++c) {
      const CAIMapNode* node = tile.GetNode(c, r);
      const CAIMapLinkEntry* link = node ? tile.GetNodeLink(*node) : nullptr;
      if (!link) continue;
      int32_t guard = guardLimit;
      for (const CAIMapBridge* b = link->FirstBridge; b && guard-- > 0; b = b->Next)
        if (b->TargetTile) out.push_back({c, r, b});
    }
  }
}

}  // namespace

// --- The node lookup --------------------------------------------------------------------------------------

bool FindNode(const CAIMap& map, const CVector3& position, CAIMapTile*& tile, int32_t& column, int32_t& row,
              float low, float high) {
  // First pass: the cell right under the position in each tile. The node with the smallest height
  // difference not below low wins, so with low 0 and high 100 a position at height 50 over nodes
  // at 20 and 45 takes the one at 45.
  const std::span<CAIMapTile* const> leaf = map.LookupTiles(position);
  bool found = false;
  for (CAIMapTile* t : leaf) {
    if (!t) continue;
    const CBoundingBox& b = t->Bounds;
    if (!InsideXZ(b, position, 0.0f) || b.min.y + low > position.y || position.y > b.max.y + high) continue;
    int32_t c = 0;
    int32_t r = 0;
    t->PositionToNode(position, c, r);
    const CAIMapNode* node = t->GetNode(c, r);
    if (!node) continue;
    const float d = position.y - node->GetHeight();
    if (d >= low && d < high) {
      found = true;
      high = d;
      tile = t;
      column = c;
      row = r;
    }
  }
  if (found) return true;
  // Second pass, reached only when the first found nothing, so high still has the caller's value.
  // Height now just filters; the smallest horizontal distance wins, and on a tie the first one
  // found stays.
  float best = FLT_MAX;
  for (CAIMapTile* t : leaf) {
    if (!t) continue;
    const CBoundingBox& b = t->Bounds;
    if (!InsideXZ(b, position, kNearbyWiden) || b.min.y + low > position.y || position.y > b.max.y + high)
      continue;
    int32_t c0 = 0;
    int32_t r0 = 0;
    t->PositionToNode(position, c0, r0);
    if (c0 == -1 && r0 == -1) continue;
    for (int32_t dc = -kNearbyReach; dc <= kNearbyReach; ++dc) {
      for (int32_t dr = -kNearbyReach; dr <= kNearbyReach; ++dr) {
        const int32_t c = c0 + dc;
        const int32_t r = r0 + dr;
        const CAIMapNode* node = t->GetNode(c, r);
        if (!node) continue;
        const float d = position.y - node->GetHeight();
        if (!(d >= low && d < high)) continue;
        const CVector3 p = t->GetNodePosition(c, r);
        const float dx = p.x - position.x;
        const float dz = p.z - position.z;
        const float distance = dx * dx + dz * dz;
        if (distance < best) {
          best = distance;
          found = true;
          tile = t;
          column = c;
          row = r;
        }
      }
    }
  }
  return found;
}

// --- Life
// ---------------------------------------------------------------------------------------------------

CTilePathfinder::CTilePathfinder(CAIMap& map) : Map(map) {}

CTilePathfinder::~CTilePathfinder() = default;

// --- Node words and the heap ------------------------------------------------------------------------------

bool CTilePathfinder::IsClosed(const CAIMapNode* node) {
  return (node->Word & kClosedBit) != 0;
}

uint32_t CTilePathfinder::HeapPosition(const CAIMapNode* node) {
  // The closed test comes first because a closed node keeps its direction in the same bits, which
  // would read as a position. The result is 0 for closed and untouched nodes alike.
  return IsClosed(node) ? 0u : (node->Word >> kHighShift) & kHighMax;
}

void CTilePathfinder::Place(size_t at) {
  PlaceNode(Open[at].Node, at);
}

// The heap's moves work on the array and count into locals: a node word written through a pointer
// could be any 32-bit field, so counters kept in members would be stored and read again at every step.
void CTilePathfinder::MoveUp(size_t at, int32_t& iterations) {
  CPathSearchEntry* heap = Open.data();
  const CPathSearchEntry moving = heap[at];
  const float key = moving.Key();
  int32_t steps = 0;
  // The moving entry is held aside while larger parents slide down into the hole, and is written
  // once at the end. Slot 5 has its parent at slot 2. An equal key stops the climb.
  while (at > 0) {
    const size_t parent = (at - 1) / 2;
    if (!(key < heap[parent].Key())) break;
    heap[at] = heap[parent];
    PlaceNode(heap[at].Node, at);
    at = parent;
    ++steps;
  }
  heap[at] = moving;
  PlaceNode(moving.Node, at);
  iterations += steps;
}

// Returns false for callers to pass on, and sets the flag as well because Run looks at the flag
// rather than at the result of Relax.
bool CTilePathfinder::Overflow(const char* what) {
  overflow_ = true;
  if (gConsole)
    gConsole->print(1, "Pathfinder: the search passed %s; no path (the map is too large for one search)\n",
                    what);
  return false;
}

bool CTilePathfinder::Push(const CPathSearchEntry& entry) {
  // The position has to fit in the high bits of the node's word, which bounds the heap.
  if (static_cast<int32_t>(Open.size()) >= kMaxOpen) return Overflow("32767 open nodes");
  ++stats_.Added;
  Open.push_back(entry);
  MoveUp(Open.size() - 1, stats_.InsertIterations);
  return true;
}

CPathSearchEntry CTilePathfinder::Pop() {
  // Needs a non-empty heap. The taken node is closed for the rest of the search: Run skips closed
  // nodes and Propagate changes only open ones.
  ++stats_.Removed;
  CPathSearchEntry* heap = Open.data();
  const CPathSearchEntry top = heap[0];
  // Closed, with the arrival direction in the high bits.
  top.Node->Word = (top.Node->Word & kLowMask) | kClosedBit |
                   ((static_cast<uint32_t>(top.Direction) & kHighMax) << kHighShift);
  Visited.push_back(top.Node);
  // The last entry sinks from the top into the hole, past every child with a smaller key (the right
  // child only when it is smaller than the left).
  const size_t count = Open.size() - 1;
  if (count == 0) {
    Open.pop_back();
    return top;
  }
  const CPathSearchEntry last = heap[count];
  const float key = last.Key();
  size_t at = 0;
  int32_t steps = 0;
  for (;;) {
    size_t child = 2 * at + 1;
    if (child >= count) break;
    float childKey = heap[child].Key();
    if (child + 1 < count) {
      // Without a branch: which child is smaller is a coin toss the processor cannot predict.
      const float rightKey = heap[child + 1].Key();
      const bool right = rightKey < childKey;
      child += right ? 1u : 0u;
      childKey = right ? rightKey : childKey;
    }
    if (!(childKey < key)) break;
    heap[at] = heap[child];
    PlaceNode(heap[at].Node, at);
    at = child;
    ++steps;
  }
  heap[at] = last;
  PlaceNode(last.Node, at);
  Open.pop_back();
  stats_.RemoveIterations += steps;
  return top;
}

bool CTilePathfinder::Relax(const CPathSearchEntry& to, uint32_t position) {
  if (position == 0) return Push(to);
  ++stats_.Searched;
  CPathSearchEntry& open = Open[position - 1];
  // An equal cost changes nothing, so the first way found stays. H is kept when the cost drops, as
  // it depends on the node and not on the way to it.
  if (!(to.G < open.G)) return true;
  open.G = to.G;
  open.Direction = to.Direction;
  ++stats_.Positive;
  MoveUp(position - 1, stats_.ImproveIterations);
  // MoveUp may have put another entry in the old slot, so the entry is found again through its
  // node's word instead of the reference.
  return Propagate(Open[HeapPosition(to.Node) - 1]);
}

bool CTilePathfinder::Propagate(const CPathSearchEntry& improved) {
  // Spreads a lower cost through neighbours that are still open, at once rather than when the node
  // is popped. Only the node of a stacked entry is used: the current cost is read from the heap,
  // because the entry may have moved or improved since it was stacked.
  PropagationStack.clear();
  PropagationStack.push_back(improved);
  while (!PropagationStack.empty()) {
    const CPathSearchEntry popped = PropagationStack.back();
    PropagationStack.pop_back();
    ++stats_.PropagationIterations;
    const uint32_t at = HeapPosition(popped.Node);
    if (at == 0) continue;  // closed, or no longer open
    const CPathSearchEntry from = Open[at - 1];
    // A cheaper way into an open neighbour: stored, moved up and propagated further. A bridge step
    // records the popped node as its predecessor.
    bool full = false;
    const auto improve = [&](CAIMapTile* tile, int32_t c, int32_t r, CAIMapNode* node, bool bridge) {
      const uint32_t position = HeapPosition(node);
      if (position == 0) return;
      const int32_t step = bridge ? kBridgeDirection : 0;
      const CPathSearchEntry target{tile, node, c, r, step, 0.0f, 0.0f};
      const float g = from.G + StepCost(from, target, step);
      if (!(g < Open[position - 1].G)) return;
      if (bridge && static_cast<int32_t>(BridgeSteps.size()) >= kMaxBridgeSteps) {
        full = true;
        return;
      }
      CPathSearchEntry& open = Open[position - 1];
      open.G = g;
      ++stats_.PropagationImprovements;
      MoveUp(position - 1, stats_.ImproveIterations);
      PropagationStack.push_back(Open[HeapPosition(node) - 1]);
      if (bridge) {
        // The record's index is folded into the direction: the record at index 4 gives direction
        // 10, and ExtractPath subtracts 6 to get back to it.
        Open[HeapPosition(node) - 1].Direction = kBridgeDirection + static_cast<int32_t>(BridgeSteps.size());
        BridgeSteps.push_back(from);
      }
    };
    const int32_t(*steps)[2] = CAIMapTile::kNeighbourSteps[from.Column & 1];
    for (int32_t d = 0; d < CAIMapTile::kDirectionCount; ++d) {
      const int32_t c = from.Column + steps[d][0];
      const int32_t r = from.Row + steps[d][1];
      CAIMapNode* node = NodeAt(*from.Tile, c, r);
      if (!node) continue;
      // The lambda does not say whether it changed anything, so the cost before and after is
      // compared, and the direction is written only where the cost fell. A node outside the heap
      // has position 0 both times and is left alone.
      const uint32_t before = HeapPosition(node);
      const float g = before ? Open[before - 1].G : 0.0f;
      improve(from.Tile, c, r, node, false);
      const uint32_t after = HeapPosition(node);
      if (after && Open[after - 1].G < g) Open[after - 1].Direction = d;
    }
    const CAIMapLinkEntry* link = LinkOf(*from.Tile, *from.Node);
    if (!link) continue;
    int32_t guard = static_cast<int32_t>(from.Tile->Bridges.size());
    for (const CAIMapBridge* b = link->FirstBridge; b && guard-- > 0 && !full; b = b->Next) {
      // The normal search stays on the corridor's tiles, while hiding may cross any bridge that
      // has a target tile.
      if (!b->TargetTile || (!hide_ && !IsCorridor(b->TargetTile))) continue;
      CAIMapNode* node = NodeAt(*b->TargetTile, b->TargetColumn, b->TargetRow);
      if (node) improve(b->TargetTile, b->TargetColumn, b->TargetRow, node, true);
    }
    if (full) return Overflow("32762 bridge steps");
  }
  return true;
}

// --- Strategies
// ---------------------------------------------------------------------------------------------

float CTilePathfinder::HexEstimate(int32_t c0, int32_t r0, int32_t c1, int32_t r1) const {
  // Half the straight length plus the longer axis: from (0, 0) to (3, 4) this is 0.5 * 5 + 4 =
  // 6.5.
  const float dc = static_cast<float>(std::abs(c0 - c1));
  const float dr = static_cast<float>(std::abs(r0 - r1));
  return std::sqrt(dc * dc + dr * dr) * 0.5f + std::max(dc, dr);
}

float CTilePathfinder::Bias(const CVector3& position) const {
  // The unit vector from the start node, normalised as CVector3::normalize does it (in double; a
  // vector within 1e-6 of zero kept as it is), written out so that the estimate of every new node
  // costs no call.
  float x = position.x - StartNodePosition.x;
  float y = position.y - StartNodePosition.y;
  float z = position.z - StartNodePosition.z;
  constexpr float kTolerance = CVector3::kTolerance;
  if (!(std::fabs(x) <= kTolerance && std::fabs(y) <= kTolerance && std::fabs(z) <= kTolerance)) {
    const double r =
        1.0 / std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z);
    x = static_cast<float>(x * r);
    y = static_cast<float>(y * r);
    z = static_cast<float>(z * r);
  }
  // Scales an estimate between 0.9 for a node straight along BiasDirection from the start and 1.1
  // for one straight against it; at the start node itself the factor is 1.
  return 1.0f - 0.1f * (x * BiasDirection.x + y * BiasDirection.y + z * BiasDirection.z);
}

void CTilePathfinder::ReadHeightRange() {
  heightMinimum_ = GetAIMapHeightMinimum();
  heightMaximum_ = GetAIMapHeightMaximum();
}

CVector3 CTilePathfinder::EntryPosition(const CPathSearchEntry& e) const {
  return e.Tile->GetNodePosition(e.Column, e.Row, e.Node, heightMinimum_, heightMaximum_);
}

float CTilePathfinder::NormalHeuristic(const CPathSearchEntry& e, const CPathSearchEntry& goal) const {
  // In a corridor tile before the goal's, the aim is the node where the corridor leaves the tile,
  // and SearchCost adds the estimate for the tiles beyond; the bias scales only the part inside
  // this tile.
  if (e.Tile != goal.Tile && e.Tile->SearchColumn != -1) {
    return HexEstimate(e.Column, e.Row, e.Tile->SearchColumn, e.Tile->SearchRow) * Bias(EntryPosition(e)) +
           e.Tile->SearchCost;
  }
  return HexEstimate(e.Column, e.Row, goal.Column, goal.Row) * Bias(EntryPosition(e));
}

float CTilePathfinder::Heuristic(const CPathSearchEntry& e, const CPathSearchEntry& goal) const {
  if (!hide_) return NormalHeuristic(e, goal);
  const CVector3 p = EntryPosition(e);
  // Lower is better and the goal is not used: nodes with a small WallDistance and at least 60
  // units from the threat score best. A WallDistance of 10 at 20 units gives 13 + 16 = 29 before
  // the bias.
  const float b = static_cast<float>(e.Node ? e.Node->WallDistance : 0);
  const float d = (p - ThreatPosition).length();
  return (1.3f * b + 0.4f * std::max(0.0f, 60.0f - d)) * Bias(p);
}

float CTilePathfinder::StepCost(const CPathSearchEntry& /*from*/, const CPathSearchEntry& to,
                                int32_t direction) const {
  // A neighbour step costs 1 and a bridge 5, tripled to 3 and 15 when it enters a border node.
  // When hiding, a border node whose link has a direction is not tripled, as only nodes with such
  // a link can pass IsGoal.
  float cost = direction >= kBridgeDirection ? kBridgeStepCost : 1.0f;
  if (to.Node && to.Node->IsBorder()) {
    bool covered = false;
    if (hide_) {
      const CAIMapLinkEntry* link = LinkOf(*to.Tile, *to.Node);
      covered = link && link->Direction != 0;
    }
    if (!covered) cost *= kBorderFactor;
  }
  return cost;
}

bool CTilePathfinder::IsGoal(const CPathSearchEntry& e, const CPathSearchEntry& goal) const {
  if (!hide_) return e.Tile == goal.Tile && e.Column == goal.Column && e.Row == goal.Row;
  const CAIMapLinkEntry* link = LinkOf(*e.Tile, *e.Node);
  if (!link || link->Direction == 0) return false;
  const CAIMapDirection& cover = DecodeDirectionByte(link->Direction);
  const CVector3 p = EntryPosition(e);
  const float vx = ThreatPosition.x - p.x;
  const float vz = ThreatPosition.z - p.z;
  // Negative when the cover direction points away from the threat. The squared ratio then asks how
  // well the two line up: a threat offset of (-10, 0) with cover (1, 0) gives 100 / 100 = 1, above
  // 0.2. The place must also be 20 units or more from the start, and v2 is tested before it
  // divides.
  const float g = vx * cover.x + vz * cover.z;
  const float v2 = vx * vx + vz * vz;
  return g < 0.0f && (p - StartNodePosition).length2() >= 400.0f && v2 > 0.0f && g * g / v2 > 0.2f;
}

// --- The corridor -----------------------------------------------------------------------------------------

void CTilePathfinder::AddCorridor(CAIMapTile* tile) {
  if (corridorSet_.insert(tile).second) Corridor.push_back(tile);
}

void CTilePathfinder::BuildCorridor() {
  // Runs breadth first over whole tiles, from the start tile across bridges to the goal tile, then
  // walks back over the parents. If the goal tile is not reached, the corridor stays the start
  // tile alone.
  AddCorridor(StartEntry.Tile);
  if (StartEntry.Tile == GoalEntry.Tile) return;
  struct CRecord {
    CAIMapTile* Tile;
    int32_t Parent;
    const CAIMapBridge* Bridge;  // the bridge from the parent
    int32_t BridgeColumn;        // its node in the parent
    int32_t BridgeRow;
    int32_t Column;  // the entry node in this tile
    int32_t Row;
    float Estimate;
  };
  std::vector<CRecord> records;
  std::unordered_set<const CAIMapTile*> visited;
  std::vector<CTileBridge> bridges;
  records.push_back({StartEntry.Tile, -1, nullptr, -1, -1, StartEntry.Column, StartEntry.Row, 0.0f});
  visited.insert(StartEntry.Tile);
  int32_t reached = -1;
  for (size_t at = 0; at < records.size(); ++at) {
    const CRecord taken = records[at];
    if (taken.Tile == GoalEntry.Tile) {
      reached = static_cast<int32_t>(at);
      break;
    }
    CollectBridges(*taken.Tile, bridges);
    const size_t first = records.size();
    for (const CTileBridge& b : bridges) {
      CAIMapTile* target = b.Bridge->TargetTile;
      if (visited.count(target)) continue;
      visited.insert(target);
      records.push_back({target, static_cast<int32_t>(at), b.Bridge, b.Column, b.Row, b.Bridge->TargetColumn,
                         b.Bridge->TargetRow, HexEstimate(taken.Column, taken.Row, b.Column, b.Row)});
    }
    // Sorts only the records just added; earlier ones must keep their index, since Parent refers
    // to it.
    std::stable_sort(records.begin() + static_cast<std::ptrdiff_t>(first), records.end(),
                     [](const CRecord& a, const CRecord& b) { return a.Estimate < b.Estimate; });
  }
  if (reached < 0) return;
  float sum = 0.0f;
  int32_t column = GoalEntry.Column;
  int32_t row = GoalEntry.Row;
  // From the goal tile back, each tile gets the node to head for and the estimate from there on.
  // With in-tile estimates of 12 in the goal tile and 8 in one between, SearchCost is 0 for the
  // goal tile, 12 + 30 = 42 for the middle one and 42 + 8 + 30 = 80 for the start tile.
  for (int32_t at = reached; at >= 0; at = records[static_cast<size_t>(at)].Parent) {
    const CRecord& record = records[static_cast<size_t>(at)];
    record.Tile->SearchCost = sum;
    record.Tile->SearchColumn = column;
    record.Tile->SearchRow = row;
    AddCorridor(record.Tile);
    if (record.Parent < 0) break;
    sum += HexEstimate(record.Column, record.Row, column, row) + kCorridorStepCost;
    column = record.BridgeColumn;
    row = record.BridgeRow;
  }
}

// --- The search
// ---------------------------------------------------------------------------------------------

bool CTilePathfinder::BeginSearch(const CVector3& source, const CVector3& destination, int32_t flags) {
  // Marks of an earlier search would make nodes look open or closed, so they go first.
  ClearSearch();
  const int64_t began = UniversalTicks();
  ReadHeightRange();
  stats_ = CStatistics{};
  Flags = flags;
  SourcePosition = source;
  DestinationPosition = destination;
  CAIMapTile* sourceTile = nullptr;
  CAIMapTile* goalTile = nullptr;
  int32_t sc = 0, sr = 0, gc = 0, gr = 0;
  if (!FindNode(Map, source, sourceTile, sc, sr) || !FindNode(Map, destination, goalTile, gc, gr))
    return false;

  if (flags & PF_RANDOMPOSITION) {
    const float angle = static_cast<float>(RuntimeRand()) * 2.0f * std::numbers::pi_v<float> /
                        static_cast<float>(kRuntimeRandMax);
    const CVector3 step(std::cos(angle) * kRandomStepLength, 0.0f, std::sin(angle) * kRandomStepLength);
    CVector3 at = goalTile->GetNodePosition(gc, gr);
    int32_t bestC = gc, bestR = gr, taken = 0;
    // Walks up to 8 steps of 5 units in one random direction and keeps the last cell that has a
    // node; the first gap or grid edge ends the walk, so the goal stays in its own tile.
    for (int32_t i = 0; i < kRandomSteps; ++i) {
      at += step;
      int32_t c = 0, r = 0;
      goalTile->PositionToNode(at, c, r);
      if (!goalTile->GetNode(c, r)) break;
      bestC = c;
      bestR = r;
      ++taken;
    }
    if (taken > 0) {
      gc = bestC;
      gr = bestR;
      DestinationPosition = goalTile->GetNodePosition(gc, gr);
    }
  }

  // The start carries a bridge direction so that Run tries all six neighbours; ExtractPath stops
  // at this node before reading a direction.
  StartEntry =
      CPathSearchEntry{sourceTile, sourceTile->GetNode(sc, sr), sc, sr, kBridgeDirection, 0.0f, 0.0f};
  StartNodePosition = sourceTile->GetNodePosition(sc, sr);
  GoalEntry = CPathSearchEntry{goalTile, goalTile->GetNode(gc, gr), gc, gr, kBridgeDirection, 0.0f, 0.0f};
  BiasDirection = (goalTile->GetNodePosition(gc, gr) - StartNodePosition).normalized();
  // When hiding, the destination is where the threat stands. The reversed bias favours nodes away
  // from it, and no corridor is built because the search is not meant to end in the threat's tile.
  if (flags & PF_HIDE) {
    ThreatPosition = destination;
    BiasDirection = -BiasDirection;
    SetHideStrategies();
    MaxClosed = kHideClosedLimit;
    HideMode = 1;
  } else {
    SetNormalStrategies();
    MaxClosed = kNoLimit;
    HideMode = 0;
    BuildCorridor();
  }
  if (flags & PF_FEWSTEPSONLY) MaxClosed = kFewStepsClosedLimit;
  StartEntry.H = Heuristic(StartEntry, GoalEntry);
  Push(StartEntry);
  stats_.Milliseconds += static_cast<float>(TicksToMilliseconds(UniversalTicks() - began));
  return true;
}

int32_t CTilePathfinder::Run(CGameTime deadline) {
  if (Open.empty()) return RESULT_IDLE;
  const int64_t began = UniversalTicks();
  if (began >= deadline.Ticks()) return RESULT_DEADLINE;
  ReadHeightRange();
  ++stats_.Runs;
  int32_t result = RESULT_NO_PATH;
  for (int32_t iteration = 1;; ++iteration) {
    // The clock is read only every kDeadlineCheckInterval rounds to keep its cost down. Stopping
    // here, before a node is popped, leaves the heap and the marks whole for the next Run.
    if (iteration % kDeadlineCheckInterval == 0 && UniversalTicks() > deadline.Ticks()) {
      result = RESULT_DEADLINE;
      break;
    }
    if (static_cast<int64_t>(Visited.size()) > MaxClosed) {
      if (!HideMode) {
        result = RESULT_NO_PATH;
        break;
      }
      // The hiding place is the open node farthest from the threat's node.
      const CVector3 goal = GoalEntry.Tile->GetNodePosition(GoalEntry.Column, GoalEntry.Row);
      size_t farthest = 0;
      float best = -1.0f;
      for (size_t i = 0; i < Open.size(); ++i) {
        const float d = (Open[i].Tile->GetNodePosition(Open[i].Column, Open[i].Row) - goal).length2();
        if (d > best) {
          best = d;
          farthest = i;
        }
      }
      // Closed by hand as Pop would do it, so that ExtractPath can read its direction from the
      // word.
      CPathSearchEntry chosen = Open[farthest];
      chosen.Node->Word = (chosen.Node->Word & kLowMask) | kClosedBit |
                          ((static_cast<uint32_t>(chosen.Direction) & kHighMax) << kHighShift);
      Visited.push_back(chosen.Node);
      // The rest of the heap is left; its nodes are no longer open for the extraction's walk.
      Open[farthest] = Open.back();
      Open.pop_back();
      // The entry moved into the gap needs its new position in its node; when the chosen one was
      // last, nothing moved. The heap order is not repaired, as this search pops nothing more.
      if (farthest < Open.size()) Place(farthest);
      GoalEntry = chosen;
      result = RESULT_FOUND;
      break;
    }
    stats_.OpenSum += static_cast<int64_t>(Open.size());
    stats_.OpenMax = std::max(stats_.OpenMax, static_cast<int32_t>(Open.size()));
    const CPathSearchEntry popped = Pop();
    if (IsGoal(popped, GoalEntry)) {
      // When hiding, this replaces the threat's node with the place found, which is where
      // ExtractPath begins.
      GoalEntry = popped;
      result = RESULT_FOUND;
      break;
    }
    overflow_ = false;
    // Neighbours: three around the arrival direction after a neighbour step, all six otherwise.
    const bool stepped = popped.Direction >= 0 && popped.Direction < CAIMapTile::kDirectionCount;
    const int32_t* directions = stepped ? kAround[popped.Direction] : kAllDirections;
    const int32_t count = stepped ? 3 : CAIMapTile::kDirectionCount;
    const int32_t(*steps)[2] = CAIMapTile::kNeighbourSteps[popped.Column & 1];
    // The neighbours first, then their estimates (independent of each other, so they overlap), then
    // the relaxations in direction order. Relaxing one neighbour never opens or closes another, so
    // which of them are new is known before any is relaxed.
    CPathSearchEntry* reached = reached_;
    bool* fresh = fresh_;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t d = directions[i];
      const int32_t c = popped.Column + steps[d][0];
      const int32_t r = popped.Row + steps[d][1];
      CAIMapNode* node = NodeAt(*popped.Tile, c, r);
      if (!node || IsClosed(node)) continue;
      CPathSearchEntry& to = reached[n];
      to = CPathSearchEntry{popped.Tile, node, c, r, d, 0.0f, 0.0f};
      // A step to a node that is no border node costs 1 in both strategies.
      to.G = popped.G + (node->IsBorder() ? StepCost(popped, to, d) : 1.0f);
      fresh[n++] = HeapPosition(node) == 0;
    }
    // Only a node that enters the heap takes the estimate; an open node keeps its own.
    for (int32_t k = 0; k < n; ++k)
      if (fresh[k]) reached[k].H = Heuristic(reached[k], GoalEntry);
    for (int32_t k = 0; k < n && !overflow_; ++k) Relax(reached[k], HeapPosition(reached[k].Node));
    if (const CAIMapLinkEntry* link = overflow_ ? nullptr : LinkOf(*popped.Tile, *popped.Node)) {
      int32_t guard = static_cast<int32_t>(popped.Tile->Bridges.size());
      for (const CAIMapBridge* b = link->FirstBridge; b && guard-- > 0 && !overflow_; b = b->Next) {
        if (!b->TargetTile || (!HideMode && !IsCorridor(b->TargetTile))) continue;
        CAIMapNode* node = NodeAt(*b->TargetTile, b->TargetColumn, b->TargetRow);
        if (!node || IsClosed(node)) continue;
        if (static_cast<int32_t>(BridgeSteps.size()) >= kMaxBridgeSteps) {
          Overflow("32762 bridge steps");
          break;
        }
        CPathSearchEntry to{b->TargetTile, node, b->TargetColumn, b->TargetRow, 0, 0.0f, 0.0f};
        to.G = popped.G + StepCost(popped, to, kBridgeDirection);
        const uint32_t position = HeapPosition(node);
        if (position == 0) to.H = Heuristic(to, GoalEntry);
        // The record is added before Relax decides, since the direction stored with the node names
        // its index; a rejected step leaves its record unused.
        to.Direction = kBridgeDirection + static_cast<int32_t>(BridgeSteps.size());
        BridgeSteps.push_back(popped);
        Relax(to, position);
      }
    }
    if (overflow_) {
      result = RESULT_NO_PATH;
      break;
    }
    if (Open.empty()) {
      result = RESULT_NO_PATH;
      break;
    }
  }
  stats_.Milliseconds += static_cast<float>(TicksToMilliseconds(UniversalTicks() - began));
  if (result == RESULT_DEADLINE) return result;
  if (gConsole) {
    const double average =
        stats_.Removed > 0 ? static_cast<double>(stats_.OpenSum) / static_cast<double>(stats_.Removed) : 0.0;
    gConsole->print(
        "PF stats: %d added, %d removed, %d searched (%d positive), %d ii, %d ri, %d imi, %d pi, %.2f avg. "
        "(%d max) open, %.2f ms, %d prop. imp., %d big iterations, %d brd conn.\n",
        stats_.Added, stats_.Removed, stats_.Searched, stats_.Positive, stats_.InsertIterations,
        stats_.RemoveIterations, stats_.ImproveIterations, stats_.PropagationIterations, average,
        stats_.OpenMax, static_cast<double>(stats_.Milliseconds), stats_.PropagationImprovements, stats_.Runs,
        static_cast<int32_t>(BridgeSteps.size()));
  }
  return result;
}

void CTilePathfinder::ExtractPath(std::vector<CVector3>& out) const {
  std::vector<CVector3> points;
  // The exact destination ends a plain path. The other two kinds end on a node; for hiding, the
  // destination is the threat's position.
  if (!(Flags & (PF_HIDE | PF_FEWSTEPSONLY))) points.push_back(DestinationPosition);
  const size_t pointsBefore = points.size();
  CAIMapTile* tile = GoalEntry.Tile;
  int32_t c = GoalEntry.Column;
  int32_t r = GoalEntry.Row;
  // Every step goes to a node touched by the search: never more steps than those.
  size_t guard = Visited.size() + Open.size() + 1;
  while (tile && guard-- > 0) {
    if (tile == StartEntry.Tile && c == StartEntry.Column && r == StartEntry.Row) break;
    const CAIMapNode* node = tile->GetNode(c, r);
    if (!node) break;
    points.push_back(tile->GetNodePosition(c, r));
    int32_t direction = 0;
    // Closed nodes keep the direction in their word, open ones in their heap entry; either tells
    // how the node was entered.
    if (IsClosed(node)) {
      direction = static_cast<int32_t>((node->Word >> kHighShift) & kHighMax);
    } else {
      const uint32_t at = HeapPosition(node);
      if (at == 0 || at > Open.size()) break;
      direction = Open[at - 1].Direction;
    }
    if (direction >= kBridgeDirection) {
      const size_t index = static_cast<size_t>(direction - kBridgeDirection);
      if (index >= BridgeSteps.size()) break;
      // A bridge step cannot be undone by direction, so the record gives the tile and cell it came
      // from.
      tile = BridgeSteps[index].Tile;
      c = BridgeSteps[index].Column;
      r = BridgeSteps[index].Row;
    } else {
      // Three further round the six directions is the opposite one: a node entered by 4 is left by
      // (4 + 3) % 6 = 1.
      CAIMapTile::StepToNeighbour(c, r, (direction + 3) % 6);
    }
  }
  if (points.size() == pointsBefore && StartEntry.Tile)
    points.push_back(StartEntry.Tile->GetNodePosition(StartEntry.Column, StartEntry.Row));
  out.clear();
  if (points.size() == 1) {
    out.push_back(points[0]);
    return;
  }
  // From the start end: the last collected, the inner points averaged with both neighbours, the first.
  const size_t n = points.size();
  out.push_back(points[n - 1]);
  // Smooths the corners: a point at x = 3 between neighbours at 0 and 9 moves to 4. The collected
  // points are read throughout, not the smoothed ones, and both ends stay exact. With two points
  // the loop does not run.
  for (size_t i = n - 2; i >= 1; --i)
    out.push_back((points[i - 1] + points[i] + points[i + 1]) * (1.0f / 3.0f));
  out.push_back(points[0]);
}

void CTilePathfinder::ClearSearch() {
  // Every marked node is in Visited or Open, so the words are restored before the lists are
  // emptied. Only the search's bits go. With the heap empty, Run answers RESULT_IDLE until the
  // next BeginSearch.
  for (CAIMapNode* node : Visited) node->Word &= kLowMask;
  for (const CPathSearchEntry& entry : Open)
    if (entry.Node) entry.Node->Word &= kLowMask;
  Visited.clear();
  Open.clear();
  BridgeSteps.clear();
  PropagationStack.clear();
  Corridor.clear();
  corridorSet_.clear();
  overflow_ = false;
}
