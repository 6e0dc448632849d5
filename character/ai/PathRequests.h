#pragma once
// CPathRequestQueue: what an AI map holds for path finding (made for it by the character layer's
// pathfinder factory): its one tile pathfinder and the queue of characters that wait for a path.
// Every frame ProcessPathRequests serves the queue within a wall-clock budget, resuming the head's
// search where the last frame stopped; finished requests are answered through the character
// (OnPathFound, OnNoPath). The queue's links live in the characters. Main thread.

#include <cstdint>
#include <vector>

#include "character/ai/TilePathfinder.h"
#include "world/aimap/AIMap.h"

class CBaseCharacterObject;

class CPathRequestQueue : public CAIMapPathfinder {
 public:
  explicit CPathRequestQueue(CAIMap& map);
  ~CPathRequestQueue() override;

  // The queue of the map (made now when the map has no pathfinder yet and the factory is installed);
  // null without a map, or for a map whose pathfinder is not one of these.
  static CPathRequestQueue* Of(CAIMap* map);

  // A waiting character moves to the end (its search restarts when it was the head); a new one joins.
  void QueuePathRequest(CBaseCharacterObject* character);
  // The character leaves the queue (its search ends when it was the head).
  void CancelPathRequest(CBaseCharacterObject* character);
  // Unlinks a waiting character, fixing the head and the tail.
  void Dequeue(CBaseCharacterObject* character);
  // Appends a character that is not waiting.
  void Enqueue(CBaseCharacterObject* character);
  void ClearQueue();
  // The first waiting character of the object id, or null.
  CBaseCharacterObject* FindQueued(int32_t id) const;
  bool IsQueued(const CBaseCharacterObject* character) const;
  // Moves a waiting character right behind another waiting one.
  void MoveAfter(CBaseCharacterObject* character, CBaseCharacterObject* after);
  void MoveToFront(CBaseCharacterObject* character);

  // The frame's step: the head's search runs until the budget (milliseconds of universal time) is
  // spent; answers go out and the next heads start in the same frame.
  void ProcessPathRequests(float budgetMilliseconds);
  // Starts the head's search; heads without a source or destination node are answered "no path"
  // (logged) until one starts or the queue is empty. False when none started.
  bool StartNextRequest();
  // The synchronous debug search; its path goes to the map's DebugPath. True.
  bool FindPathNow(const CVector3& start, const CVector3& destination, int32_t flags);
  // The map's box, its tiles, the octree leaves (white) and the debug path (red, alpha 0.6, width 5).
  void RenderPathDebug() const;

  CBaseCharacterObject* GetQueueHead() const { return QueueHead; }
  CBaseCharacterObject* GetQueueTail() const { return QueueTail; }

  CAIMap& Map;
  CTilePathfinder Pathfinder;
  CBaseCharacterObject* QueueHead = nullptr;
  CBaseCharacterObject* QueueTail = nullptr;
};

// The character layer's pathfinder factory and scene hooks, installed once.
void RegisterCharacterAI();
