/*
 * Supplies the pointer behind GameFrame() and the profiler counters of a frame object. A static
 * resting frame is in force at program start, SetGameFrame swaps in another one, and a null brings
 * the resting one back, so callers can dereference without a test. The constructor reads the
 * counter table and gives timer rows a CPerfCounter; BeginCounter and EndCounter go by the
 * presence of that object, not by the table.
 */
#include "core/frame/GameFrame.h"

// A row's position is its index in counters_ and must agree with ECounter: "Draw" has to stay the
// 56th row because COUNTER_DRAW is 55.
const CGameCounterRow CGameFrame::kCounterRows[kCounterCount] = {
    {"FPS", 0, 0.0f, 60.0f, {1, 1, 1}},
    {"SE:Stubs", 0, 0.0f, 100.0f, {1, 0, 1}},
    {"SE:Sources", 0, 0.0f, 1000.0f, {1, 0, 1}},
    {"Client", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Rendering", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Input", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"C:Activities", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"FSM", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Triangles", 0, 0.0f, 50000.0f, {0, 1, 1}},
    {"TerrainTrg", 0, 0.0f, 50000.0f, {0, 1, 1}},
    {"Updates", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"CA:Effects", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Skinning", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Pathfinding", 1, 0.0f, 1000.0f, {0, 1, 1}},
    {"Effects", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"LUA", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Shaders", 0, 0.0f, 500.0f, {0, 1, 1}},
    {"AnimBuf", 0, 0.0f, 100.0f, {0, 1, 1}},
    {"Flush", 1, 0.0f, 50.0f, {0, 1, 1}},
    {"Textures", 0, 0.0f, 65536.0f, {0, 1, 1}},
    {"TexNo", 0, 0.0f, 512.0f, {1, 1, 1}},
    {"AGPMem", 0, 0.0f, 65536.0f, {0, 1, 1}},
    {"ShdTri", 0, 0.0f, 32768.0f, {0, 1, 1}},
    {"Karma", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Collision", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"PhEnt", 0, 0.0f, 10000.0f, {0, 1, 1}},
    {"Test4", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Fits", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Eax", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"TotalTxt", 0, 0.0f, 262144.0f, {0, 1, 1}},
    {"ObjCr", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Test9", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"TestA", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"EnableDolls", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"TestC", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"TestD", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"TestE", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"FSE", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"AGPTime", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"AGPCopy", 0, 0.0f, 4096.0f, {0, 1, 1}},
    {"TestI", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Lua1", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"ObjCount", 0, 0.0f, 10000.0f, {0, 1, 1}},
    {"VisCount", 0, 0.0f, 10000.0f, {0, 1, 1}},
    {"Lua4", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Lua5", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Lua6", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Lua7", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Lua8", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Lua9", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"PlayAnimated", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"LightSelection", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"ObjSelection", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"RenderPass", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"TerrainRendPass", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Draw", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"UseRagdoll", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Facecallback", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Updatelocation", 1, 0.0f, 100.0f, {1, 1, 1}},
    {"Testbox", 1, 0.0f, 100.0f, {0, 1, 1}},
    {"Callback", 1, 0.0f, 100.0f, {0, 1, 1}},
};

namespace {
// Its constructor reads kCounterRows, which holds constants alone and so is filled before dynamic
// initialisation begins.
CGameFrame gRestingFrame;
}  // namespace

CGameFrame* gGameFrame = &gRestingFrame;

void SetGameFrame(CGameFrame* frame) {
  // The pointer is borrowed, so a frame has to be replaced here before it is destroyed.
  gGameFrame = frame ? frame : &gRestingFrame;
}

CGameFrame::CGameFrame() {
  for (int i = 0; i < kCounterCount; ++i) {
    if (kCounterRows[i].kind == 1) counters_[i].counter = std::make_unique<CPerfCounter>();
  }
}

CGameFrame::~CGameFrame() = default;

void CGameFrame::BeginCounter(int row) {
  // The row must be 0 to 60, as the access is unchecked. COUNTER_CLIENT (3) is a timer and starts;
  // COUNTER_TRIANGLES (8) has kind 0, hence a null counter, and is passed over.
  if (CPerfCounter* c = counters_[row].counter.get()) c->Begin();
}

// Has to reach the same frame object as its BeginCounter, or the pair is split over two counters.
void CGameFrame::EndCounter(int row) {
  if (CPerfCounter* c = counters_[row].counter.get()) c->End();
}
