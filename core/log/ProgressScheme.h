#pragma once
// CProgressScheme (gProgressScheme): turns a long operation's announced blocks and elements into one
// loading fraction 0..1, checks the announced order against the operation's scheme, reports timing
// lines for tuning the weights and redraws the loading screen at most five times a second.
// Main thread only.

#include <cstdint>

enum EProgressSchemeId : int32_t {
  PS_NONE = 0,
  PS_START_GAME_ONLY = 1,
  PS_LOAD_SCENE_AND_START_GAME = 2,
  PS_SWITCH_TO_SCENE = 3,
  PS_SWITCH_TO_SAVEGAME = 4,
  PS_LOAD_SAVEGAME = 5,
  PS_FINISH_GAME = 6,
  PS_SAVE_GAME = 7,
  PS_ZERO = 8,
  PS_FULL = 9,
  PS_COUNT
};

enum EProgressBlockId : int32_t {
  PB_NONE = 0,
  PB_POINTERS_CONVERSION = 1,
  PB_TEMPLATES = 2,
  PB_OBJECTS = 3,
  PB_INIT_TERRAIN_CLIENT = 4,
  PB_BEGIN_GAME_PASS_0 = 5,
  PB_BEGIN_GAME_PASS_1 = 6,
  PB_BEGIN_GAME_PASS_SCRIPTS = 7,
  PB_BEGIN_GAME_PASS_2 = 8,
  PB_FINISH_TEMPLATES = 9,
  PB_FSMAP = 10,
  PB_LUA_SAVE = 11,
  PB_GAME_REINIT = 12,
  PB_SOUNDENGINE_MARK = 13,
  PB_PLAY_SWITCHLEVEL = 14,
  PB_LUA_VALIDATE = 15,
  PB_DEL_OBJMGR = 16,
  PB_UNLOAD_UNUSED_TPLS = 17,
  PB_RESUME_SE = 18,
  PB_OBJS_CBEGINGAME = 19,
  PB_TERRAIN_CBEGINGAME = 20,
  PB_PARSE_TPL_SFX = 21,
  PB_GAME_CBEGINGAME = 22,
  PB_TERRAIN_INIT_TEX = 23,
  PB_LOAD_PAKFILES = 24,
  PB_REMOVE_UNUSED_OBJS = 25,
  PB_BUILD_SECTORS = 26,
  PB_VARIOUS_INITS = 27,
  PB_SCENE_UL = 28,
  PB_INIT_TERRAIN = 29,
  PB_INIT_M3 = 30,
  PB_INIT_M2 = 31,
  PB_INIT_M1 = 32,
  PB_INIT_SOUND_SOURCES = 33,
  PB_INIT_SCRIPTS = 34,
  PB_LUA_GLOBAL = 35,
  PB_TRANSFER = 36,
  PB_INIT_DMGSFX = 37,
  PB_LUA_BINARY = 38,
  PB_LUA_LOCAL = 39,
  PB_LUA_SV = 40,
  PB_BEGIN_GAME_PASS_LEVEL_RELOADED = 41,
  PB_TERRAIN_CLRREF = 42,
  PB_TERRAIN_OBJS = 43,
  PB_TERRAIN_LIGHTS = 44,
  PB_TERRAIN_BB = 45,
  PB_SAVE_INIT = 46,
  PB_SAVE_LUAENV = 47,
  PB_SAVE_LUABIN = 48,
  PB_SAVE_INFO = 49,
  PB_SAVE_TPLS = 50,
  PB_SAVE_OBJS = 51,
  PB_SAVE_DIALOGS = 52,
  PB_SAVE_COMPRESS = 53,
  PB_SAVE_SET_PTRTABLE = 54,
  PB_SAVE_UPDATE_AL = 55,
  PB_COUNT
};

// What the schemes need of the layers above: whether reports are wanted (the Game debug group's
// Report_progress_scheme_blocks_and_comments), the loading-screen redraw, and the user-interface
// screen's "OnEndScheme". Unset entries do nothing (reports off).
struct CProgressSchemeHooks {
  bool (*reportsEnabled)() = nullptr;
  void (*redrawLoadingScreen)() = nullptr;
  void (*onEndScheme)() = nullptr;
};

class CProgressScheme {
 public:
  struct Entry {
    int32_t block;
    float weight;
  };

  void StartScheme(int32_t scheme);
  // Goes on with another scheme, keeping the progress reached.
  void ChangeScheme(int32_t scheme);
  void StartBlock(int32_t block, int32_t elementCount);
  // -1 steps to the next element.
  void NextElement(int32_t element = -1);
  void EndScheme();
  // Recomputes the fraction; redraws when forced or 0.2 s after the last redraw.
  void UpdateProgress(bool force);

  float GetProgress() const { return progress_; }
  bool IsActive() const { return active_; }
  int32_t GetScheme() const { return scheme_; }
  int32_t GetBlock() const { return block_; }

  static const char* GetSchemeName(int32_t scheme);
  static const char* GetBlockName(int32_t block);
  // The whole table: the schemes in id order, each ended by a PB_NONE entry.
  static const Entry* GetTable(int32_t& count);

  static void SetHooks(const CProgressSchemeHooks& hooks);
  // Allows the loading-screen redraw (cleared while a savegame is written).
  static bool sRedrawAllowed;

 private:
  void Report(int type, const char* format, ...) __attribute__((format(printf, 3, 4)));
  int32_t FirstEntry(int32_t scheme) const;
  float TotalWeight(int32_t scheme) const;
  bool AtTerminator() const;

  float progress_ = 0;
  float base_ = 0;
  float elapsed_ = 0;
  int32_t block_ = 0;
  int32_t elementCount_ = 0;
  int32_t element_ = 0;
  float blockWeight_ = 0;
  float total_ = 0;
  int32_t scheme_ = 0;
  int64_t blockStart_ = 0;
  int32_t nextEntry_ = 0;
  bool active_ = false;
  bool blockStarted_ = false;
  int64_t lastRedraw_ = 0;
  bool overflowReported_ = false;
};

extern CProgressScheme gProgressScheme;
