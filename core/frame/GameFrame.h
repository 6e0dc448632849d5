#pragma once
// CGameFrame: the running game's state that every layer reads: the clocks and number of the frame, its
// seconds, the view size and the main window, the run, pause and load state, the draw filter, the
// screenshot series, and the profiler counters the frame and the subsystems bracket.
//
// The game object is one (CGame derives from it) and installs itself as the state in force when it is
// made; until then, and in programs without a game (tools, tests of the lower layers), a state at rest
// stands in: paused, not running, no view. Main thread only, but for the draw filter, which the sound
// thread reads too.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/log/PerfCounter.h"
#include "core/time/GameTime.h"

namespace platform {
class CMainWindow;
}

enum EGameState : int32_t {
  GAME_STATE_RUNNING = 0,
  GAME_STATE_SAVING = 1,
  GAME_STATE_LOADING = 2,
  GAME_STATE_STOPPING = 3,
  GAME_STATE_STARTING = 4,
};

// The draw filter's bits as the scripts name them (gDebug:SetDrawFilter with the game package's DISABLE_*
// constants): a set bit switches its feature off.
enum EDrawFilter : int32_t {
  DISABLE_NPC = 1,                 // characters other than the player's are invisible
  DISABLE_PC = 2,                  // the player's characters are invisible
  DISABLE_PARTICLES = 4,           // particle systems are invisible and emit nothing
  DISABLE_MESHES = 8,              // mesh objects other than characters are invisible
  DISABLE_BILLBOARDS = 16,         // billboards and billboard containers are invisible
  DISABLE_EFFECTS = 32,            // the effects pass draws no combat or special effect
  DISABLE_ANIMATIONS = 64,         // no animation update and no channel blending
  DISABLE_TERRAIN = 128,           // the sector walk collects no terrain tiles
  DISABLE_SKY = 256,               // the scene root answers invisible; the front end's windows are not drawn
  DISABLE_ANIMATION_SOUNDS = 512,  // the sound stubs' animation sounds and the effects' sounds are silent
  DISABLE_SHADOWS = 1024,          // no projected shadows
  DISABLE_ANIMBUF = 2048,          // no processor skinning into the animation buffer
};

// One row of the profiler counter table.
struct CGameCounterRow {
  const char* name;
  int32_t kind;  // 1 timer (a CPerfCounter), 0 a value the frame writes
  float graphMin;
  float graphMax;
  uint8_t display[3];
};

class CGameFrame {
 public:
  static constexpr int kCounterCount = 61;
  // The profiler counter table, in row order ("FPS" first).
  static const CGameCounterRow kCounterRows[kCounterCount];
  // Row indices the frame writes or brackets.
  enum ECounter : int {
    COUNTER_FPS = 0,
    COUNTER_CLIENT = 3,
    COUNTER_RENDERING = 4,
    COUNTER_INPUT = 5,
    COUNTER_TRIANGLES = 8,
    COUNTER_TERRAIN_TRIANGLES = 9,
    COUNTER_SKINNING = 12,
    COUNTER_EFFECTS = 14,
    COUNTER_LUA = 15,
    COUNTER_SHADERS = 16,
    COUNTER_ANIM_BUF = 17,
    COUNTER_FLUSH = 18,
    COUNTER_TEXTURES = 19,
    COUNTER_TEXTURE_COUNT = 20,
    COUNTER_AGP_MEM = 21,
    COUNTER_SHADOW_TRIANGLES = 22,
    COUNTER_KARMA = 23,
    COUNTER_COLLISION = 24,
    COUNTER_TEST4 = 26,
    COUNTER_TOTAL_TEXTURES = 29,
    COUNTER_TESTC = 34,
    COUNTER_TESTD = 35,
    COUNTER_TESTE = 36,
    COUNTER_FSE = 37,
    COUNTER_AGP_TIME = 38,
    COUNTER_AGP_COPY = 39,
    COUNTER_TESTI = 40,
    COUNTER_OBJ_COUNT = 42,
    COUNTER_VIS_COUNT = 43,
    COUNTER_DRAW = 55,
    COUNTER_UPDATE_LOCATION = 58,
  };

  struct CProfilerRecord {
    std::unique_ptr<CPerfCounter> counter;  // timer rows only
    float value = 0;
    bool enabled = false;
  };

  // Every timer row gets its counter; the state is at rest.
  CGameFrame();
  ~CGameFrame();
  CGameFrame(const CGameFrame&) = delete;
  CGameFrame& operator=(const CGameFrame&) = delete;

  // The profiler record of a counter row.
  CProfilerRecord& Counter(int row) { return counters_[row]; }
  // Start and stop a timer row's counter; a value row does nothing.
  void BeginCounter(int row);
  void EndCounter(int row);

  void SetState(int32_t state) { state_ = state; }
  int32_t GetState() const { return state_; }

  CGameTime CurrentFrameTime;   // the game clock of this frame
  CGameTime CurrentSystemTime;  // universal time of this frame
  CGameTime previousGameTime;
  float CurrentFrameElapsedTime = 0;  // frame seconds
  uint32_t CurrentFrame = 0;
  // EDrawFilter bits (CDebug::SetDrawFilter); the sound thread reads the animation sounds' bit.
  std::atomic<int32_t> drawFilter{0};
  bool running = false;
  int32_t paused = 1;
  CGameTime pauseTime;
  int32_t displayWidth = 0;
  int32_t displayHeight = 0;
  platform::CMainWindow* window = nullptr;
  int32_t screenshotSeries = 0;

 protected:
  std::array<CProfilerRecord, kCounterCount> counters_;

 private:
  int32_t state_ = GAME_STATE_RUNNING;
};

// The state in force: the game's once it exists, else the state at rest. Never null.
extern CGameFrame* gGameFrame;
inline CGameFrame& GameFrame() {
  return *gGameFrame;
}
// Installs the state in force (the game installs itself); null restores the state at rest.
void SetGameFrame(CGameFrame* frame);
