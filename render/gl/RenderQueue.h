#pragma once
// The render queue: the frame's list of render items. Objects append items while the scene is drawn;
// FlushRenderQueue orders them by bucket (a counting sort that keeps the order of addition inside a
// bucket), sorts bucket 6 back to front from the rendering camera's eye (ties by ascending translucent
// priority), optionally bands bucket 2 front to back (the Rendering setting Front_to_back_sort), and
// draws each item through the render-state cache and its effect's passes. The queue holds pointers:
// items must stay alive until the flush. Its arrays keep their capacity from frame to frame.
//
// Frame protocol: ResetRenderQueue, AddToRenderQueue..., FlushRenderQueue. Main thread only, with the
// GL context current.

#include <cstdint>

class CPerfCounter;
class CRenderItem;

// Bits of the render-queue debug flag word (CDebug::SetNRAFlag); the queue reads only NRA_NODRAW.
enum ENRAFlags : int32_t {
  NRA_SORT = 1,
  NRA_BIND_TEXTURES = 2,
  NRA_LIGHTMAP = 4,
  NRA_LIGHTS = 8,
  NRA_STENCIL = 16,
  NRA_NODRAW = 32,  // nothing is drawn; the queue is still emptied
};
inline constexpr int32_t kDefaultNRAFlags =
    NRA_SORT | NRA_BIND_TEXTURES | NRA_LIGHTMAP | NRA_LIGHTS | NRA_STENCIL;
extern int32_t gNRAFlags;

// Where the queue reports to the profiler display; null entries are not reported.
struct CRenderQueueCounters {
  CPerfCounter* flush = nullptr;    // "Flush": the whole flush
  CPerfCounter* draw = nullptr;     // "Draw": every draw call
  CPerfCounter* effects = nullptr;  // "Effects": a batcher object from BeginObject to EndObject
  float* objectCount = nullptr;     // "ObjCount", "VisCount": cleared at every reset
  float* visibleCount = nullptr;
  float* shaders = nullptr;    // "Shaders": items queued at the flush
  float* agpMemory = nullptr;  // "AGPMem": KB in GL vertex and index buffers
  float* agpCopy = nullptr;    // "AGPCopy": KB copied into GL buffers since the last flush
  // "ShdTri": the projected shadows' triangles of the frame (receiver passes and blobs), written when the
  // flush ends the shadow manager's frame.
  float* shadowTriangles = nullptr;
};
extern CRenderQueueCounters gRenderQueueCounters;

// Queues the item for this frame; an item without primitives, or whose first primitive counts 0 or
// less, is not queued. Queuing an item twice draws it twice.
void AddToRenderQueue(CRenderItem* item);
// Starts a frame: clears "ObjCount" and "VisCount", resets the animation buffer when asked (a window
// that renders on its own) and both geometry-batcher pools.
void ResetRenderQueue(bool resetAnimationBuffer);
// Draws everything queued and empties the queue. gameSeconds is the game's time while a game runs
// (negative when none runs): the effect clock, which the render clock replaces when negative.
void FlushRenderQueue(float gameSeconds);
// Draws the item now; 0 when it has no primitives or no vertices (nothing drawn, no GL change), else 1.
int DrawRenderItem(CRenderItem* item);

// The clocks of the last flush in seconds: the global timer's, and the game's (or the global timer's
// when no game ran). Read by the render effects.
float GetRenderClock();
float GetEffectClock();
// Sets both clocks (the flush does, at its start).
void SetRenderClocks(float renderSeconds, float effectSeconds);

// The items queued so far this frame, and the render list's capacity (it grows before it is full).
int GetRenderQueueCount();
CRenderItem* GetRenderQueueItem(int index);
int GetRenderQueueCapacity();
