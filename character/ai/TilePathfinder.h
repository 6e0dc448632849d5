#pragma once
// CTilePathfinder: the A* search over an AI map's nodes (CAIMap, world/aimap). Every tile is a
// staggered grid whose nodes have six neighbours; bridges join nodes of different tiles. A normal
// search first finds a corridor of tiles by a breadth-first search over the bridges and then searches
// nodes only inside it, guided across tiles by each corridor tile's cost to the goal and exit node; a
// hide search looks for a node with cover away from a threat. A search runs until a deadline and
// resumes on the next Run. The search state lives in the nodes' words:
//
//   bits 0-15   the AI map's (height, border bit)
//   bit 16      closed
//   bits 17-31  while open: the 1-based heap position; once closed: the arrival direction (0..5 a
//               neighbour step, 6 + i the bridge step whose predecessor is BridgeSteps[i])
//
// 15 bits cap the heap at 32,767 entries and BridgeSteps at 32,762 (6 + index <= 32,767); a search
// that would pass either ends as "no path" (logged) instead of wrapping. One search per map at a time;
// the map's nodes carry it between BeginSearch and ClearSearch. Main thread.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/time/GameTime.h"
#include "math/Vector3.h"

class CAIMap;
class CAIMapNode;
class CAIMapTile;

// Request flags.
enum : int32_t { PF_HIDE = 1, PF_FEWSTEPSONLY = 2, PF_RANDOMPOSITION = 4 };

// The node of a map nearest below (or at most 3 above) a position: the leaf tiles of the octree, the
// node under the position in each whose height lies in [low, high) below the position (the highest
// wins); failing that, the horizontally nearest of the 7 x 7 nodes around it in tiles within 40.
bool FindNode(const CAIMap& map, const CVector3& position, CAIMapTile*& tile, int32_t& column, int32_t& row,
              float low = -3.0f, float high = 30.0f);

// One search entry: a node, how it was reached and its costs.
struct CPathSearchEntry {
  CAIMapTile* Tile = nullptr;
  CAIMapNode* Node = nullptr;
  int32_t Column = 0;
  int32_t Row = 0;
  int32_t Direction = 6;  // arrival direction; 6 for the start
  float G = 0.0f;         // cost from the start
  float H = 0.0f;         // estimate to the goal
  float Key() const { return G + H; }
};

class CTilePathfinder {
 public:
  enum EResult : int32_t { RESULT_IDLE = 0, RESULT_FOUND = 1, RESULT_NO_PATH = 2, RESULT_DEADLINE = 3 };
  static constexpr uint32_t kLowMask = 0xFFFFu;
  static constexpr uint32_t kClosedBit = 0x10000u;
  static constexpr int kHighShift = 17;
  static constexpr uint32_t kHighMax = 0x7FFFu;
  static constexpr int32_t kMaxOpen = 32767;
  static constexpr int32_t kMaxBridgeSteps = 32762;
  static constexpr int32_t kNoLimit = 2147483647;
  static constexpr int32_t kHideClosedLimit = 1600;
  static constexpr int32_t kFewStepsClosedLimit = 1024;
  static constexpr int32_t kDeadlineCheckInterval = 50;

  struct CStatistics {
    int32_t Runs = 0, Added = 0, Removed = 0, Searched = 0, Positive = 0;
    int32_t InsertIterations = 0, RemoveIterations = 0, ImproveIterations = 0;
    int32_t PropagationIterations = 0, PropagationImprovements = 0;
    int64_t OpenSum = 0;
    int32_t OpenMax = 0;
    float Milliseconds = 0.0f;
  };

  explicit CTilePathfinder(CAIMap& map);
  ~CTilePathfinder();
  CTilePathfinder(const CTilePathfinder&) = delete;
  CTilePathfinder& operator=(const CTilePathfinder&) = delete;

  // Ends any search, then starts one from the node of the source to the node of the destination (a
  // hide search away from the destination with PF_HIDE). False when either node is missing.
  bool BeginSearch(const CVector3& source, const CVector3& destination, int32_t flags);
  // Works until the deadline (universal time): RESULT_IDLE without a search, RESULT_DEADLINE while
  // time ran out, else the answer (logged with the "PF stats:" line).
  int32_t Run(CGameTime deadline);
  // The smoothed path of a found search, from the start end to the destination end: a normal search
  // ends at the destination point itself.
  void ExtractPath(std::vector<CVector3>& out) const;
  // Every touched node word back to its low 16 bits; the lists and the corridor emptied.
  void ClearSearch();

  void SetNormalStrategies() { hide_ = false; }
  void SetHideStrategies() { hide_ = true; }
  bool IsOpenEmpty() const { return Open.empty(); }
  int32_t GetOpenCount() const { return static_cast<int32_t>(Open.size()); }
  const CStatistics& GetStatistics() const { return stats_; }
  bool IsCorridor(const CAIMapTile* tile) const { return corridorSet_.count(tile) != 0; }

  CAIMap& Map;
  CVector3 SourcePosition{0.0f, 0.0f, 0.0f};
  CVector3 DestinationPosition{0.0f, 0.0f, 0.0f};
  CPathSearchEntry StartEntry;
  CPathSearchEntry GoalEntry;
  int32_t MaxClosed = kNoLimit;
  int32_t Flags = 0;
  uint8_t HideMode = 0;
  std::vector<CAIMapNode*> Visited;
  std::vector<CPathSearchEntry> PropagationStack;
  std::vector<CPathSearchEntry> Open;  // the heap; 0 is the top
  std::vector<CPathSearchEntry> BridgeSteps;
  std::vector<CAIMapTile*> Corridor;

  // The search's reference points (the start node's position, the unit bias toward the goal, the
  // threat of a hide search).
  CVector3 ThreatPosition{0.0f, 0.0f, 0.0f};
  CVector3 StartNodePosition{0.0f, 0.0f, 0.0f};
  CVector3 BiasDirection{0.0f, 0.0f, 0.0f};

 private:
  float Heuristic(const CPathSearchEntry& entry, const CPathSearchEntry& goal) const;
  float StepCost(const CPathSearchEntry& from, const CPathSearchEntry& to, int32_t direction) const;
  bool IsGoal(const CPathSearchEntry& entry, const CPathSearchEntry& goal) const;
  float NormalHeuristic(const CPathSearchEntry& entry, const CPathSearchEntry& goal) const;
  float HexEstimate(int32_t c0, int32_t r0, int32_t c1, int32_t r1) const;
  float Bias(const CVector3& position) const;
  // An entry's node position against the height range the search read (ReadHeightRange).
  CVector3 EntryPosition(const CPathSearchEntry& entry) const;
  void ReadHeightRange();
  void BuildCorridor();
  void AddCorridor(CAIMapTile* tile);

  // Heap operations; each move rewrites the node's heap position.
  bool Push(const CPathSearchEntry& entry);
  CPathSearchEntry Pop();
  void MoveUp(size_t at, int32_t& iterations);
  void Place(size_t at);
  // A better G for a node reached by `to` (position: its heap position, 0 when it is not open): pushed
  // when new, else decreased and propagated. False when the heap would pass its limit.
  bool Relax(const CPathSearchEntry& to, uint32_t position);
  bool Propagate(const CPathSearchEntry& improved);
  static bool IsClosed(const CAIMapNode* node);
  static uint32_t HeapPosition(const CAIMapNode* node);
  bool Overflow(const char* what);

  bool hide_ = false;
  bool overflow_ = false;
  // The AI map's height range, read at BeginSearch and at every Run (a map loaded between two runs
  // may change it).
  float heightMinimum_ = 0.0f;
  float heightMaximum_ = 0.0f;
  // The neighbours of the node being expanded, and which of them are new (a member: a local array of
  // entries would be cleared at every node).
  CPathSearchEntry reached_[6];
  bool fresh_[6] = {};
  std::unordered_set<const CAIMapTile*> corridorSet_;
  CStatistics stats_;
};
