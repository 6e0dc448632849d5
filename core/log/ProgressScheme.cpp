/*
 * Walks one flat table of weighted blocks and adds up the weights of the finished ones to place
 * the loading bar. StartScheme and ChangeScheme pick a run of the table and its total weight,
 * StartBlock closes the previous block and takes the next entry, NextElement moves within the
 * block, and EndScheme shows a full bar and resets. While a scheme is active they all go through
 * UpdateProgress, which computes the fraction and may call the redraw hook. The finished part is
 * kept twice: elapsed_ as a weight, base_ as a share of total_.
 */
#include "core/log/ProgressScheme.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "core/log/Console.h"
#include "core/threads/MainThreadBeat.h"
#include "core/time/GlobalTimer.h"

CProgressScheme gProgressScheme;
// While this is false even a forced update does not redraw, but the fraction is still kept up to
// date.
bool CProgressScheme::sRedrawAllowed = true;

namespace {

// clang-format off
const CProgressScheme::Entry kTable[] = {
    // 0 NONE
    {PB_NONE, 0.0f},
    // 1 START_GAME_ONLY
    {PB_REMOVE_UNUSED_OBJS, 1.5f}, {PB_BUILD_SECTORS, 1.5f}, {PB_VARIOUS_INITS, 0.1f}, {PB_SCENE_UL, 0.2f}, {PB_INIT_TERRAIN, 0.1f}, {PB_INIT_M3, 0.1f}, {PB_INIT_M2, 0.1f}, {PB_INIT_M1, 0.1f}, {PB_INIT_SOUND_SOURCES, 0.1f}, {PB_INIT_SCRIPTS, 0.1f}, {PB_LUA_GLOBAL, 4.5f}, {PB_TRANSFER, 0.1f}, {PB_BEGIN_GAME_PASS_0, 3.5f}, {PB_BEGIN_GAME_PASS_1, 0.2f}, {PB_INIT_DMGSFX, 0.1f}, {PB_LUA_BINARY, 0.1f}, {PB_LUA_LOCAL, 0.1f}, {PB_BEGIN_GAME_PASS_SCRIPTS, 12.0f}, {PB_BEGIN_GAME_PASS_LEVEL_RELOADED, 0.2f}, {PB_BEGIN_GAME_PASS_2, 0.1f}, {PB_TERRAIN_CLRREF, 0.1f}, {PB_TERRAIN_OBJS, 0.1f}, {PB_TERRAIN_LIGHTS, 0.1f}, {PB_TERRAIN_BB, 0.1f}, {PB_BUILD_SECTORS, 1.0f}, {PB_OBJS_CBEGINGAME, 2.5f}, {PB_TERRAIN_CBEGINGAME, 5.0f}, {PB_NONE, 0.0f},
    // 2 LOAD_SCENE_AND_START_GAME
    {PB_TEMPLATES, 0.1f}, {PB_FSMAP, 0.1f}, {PB_OBJECTS, 0.1f}, {PB_BUILD_SECTORS, 0.1f}, {PB_TERRAIN_INIT_TEX, 0.1f}, {PB_INIT_TERRAIN_CLIENT, 0.1f}, {PB_LOAD_PAKFILES, 0.1f}, {PB_REMOVE_UNUSED_OBJS, 1.0f}, {PB_BUILD_SECTORS, 0.7f}, {PB_VARIOUS_INITS, 0.1f}, {PB_SCENE_UL, 0.1f}, {PB_INIT_TERRAIN, 0.1f}, {PB_INIT_M3, 0.1f}, {PB_INIT_M2, 0.1f}, {PB_INIT_M1, 0.1f}, {PB_INIT_SOUND_SOURCES, 0.1f}, {PB_INIT_SCRIPTS, 0.1f}, {PB_LUA_GLOBAL, 5.0f}, {PB_TRANSFER, 0.1f}, {PB_BEGIN_GAME_PASS_0, 0.1f}, {PB_BEGIN_GAME_PASS_1, 0.1f}, {PB_INIT_DMGSFX, 0.1f}, {PB_LUA_BINARY, 0.1f}, {PB_LUA_LOCAL, 0.1f}, {PB_BEGIN_GAME_PASS_SCRIPTS, 0.1f}, {PB_BEGIN_GAME_PASS_LEVEL_RELOADED, 0.1f}, {PB_BEGIN_GAME_PASS_2, 0.1f}, {PB_TERRAIN_CLRREF, 0.1f}, {PB_TERRAIN_OBJS, 0.1f}, {PB_TERRAIN_LIGHTS, 0.1f}, {PB_TERRAIN_BB, 0.1f}, {PB_BUILD_SECTORS, 0.1f}, {PB_OBJS_CBEGINGAME, 0.1f}, {PB_TERRAIN_CBEGINGAME, 1.0f}, {PB_NONE, 0.0f},
    // 3 SWITCH_TO_SCENE
    {PB_TEMPLATES, 20.0f}, {PB_FSMAP, 6.0f}, {PB_OBJECTS, 60.0f}, {PB_BUILD_SECTORS, 0.5f}, {PB_TERRAIN_INIT_TEX, 0.1f}, {PB_INIT_TERRAIN_CLIENT, 0.2f}, {PB_LOAD_PAKFILES, 7.5f}, {PB_UNLOAD_UNUSED_TPLS, 0.5f}, {PB_REMOVE_UNUSED_OBJS, 5.0f}, {PB_BUILD_SECTORS, 0.5f}, {PB_VARIOUS_INITS, 0.1f}, {PB_SCENE_UL, 0.1f}, {PB_INIT_TERRAIN, 0.1f}, {PB_INIT_M3, 0.1f}, {PB_INIT_M2, 0.1f}, {PB_INIT_M1, 0.1f}, {PB_INIT_SOUND_SOURCES, 0.1f}, {PB_INIT_SCRIPTS, 0.1f}, {PB_LUA_GLOBAL, 0.5f}, {PB_TRANSFER, 0.1f}, {PB_LUA_BINARY, 0.2f}, {PB_BEGIN_GAME_PASS_0, 2.0f}, {PB_BEGIN_GAME_PASS_1, 0.1f}, {PB_INIT_DMGSFX, 0.1f}, {PB_LUA_LOCAL, 1.0f}, {PB_BEGIN_GAME_PASS_SCRIPTS, 9.0f}, {PB_BEGIN_GAME_PASS_LEVEL_RELOADED, 0.3f}, {PB_BEGIN_GAME_PASS_2, 0.1f}, {PB_TERRAIN_CLRREF, 0.1f}, {PB_TERRAIN_OBJS, 0.1f}, {PB_TERRAIN_LIGHTS, 0.1f}, {PB_TERRAIN_BB, 0.1f}, {PB_BUILD_SECTORS, 0.1f}, {PB_RESUME_SE, 1.0f}, {PB_OBJS_CBEGINGAME, 2.0f}, {PB_TERRAIN_CBEGINGAME, 1.0f}, {PB_GAME_CBEGINGAME, 0.1f}, {PB_NONE, 0.0f},
    // 4 SWITCH_TO_SAVEGAME
    {PB_GAME_REINIT, 0.1f}, {PB_SOUNDENGINE_MARK, 0.5f}, {PB_SAVE_INIT, 0.1f}, {PB_SAVE_LUAENV, 0.1f}, {PB_LUA_SAVE, 0.1f}, {PB_SAVE_LUABIN, 1.5f}, {PB_SAVE_INFO, 0.1f}, {PB_SAVE_TPLS, 0.1f}, {PB_TEMPLATES, 0.1f}, {PB_SAVE_OBJS, 0.1f}, {PB_FSMAP, 0.1f}, {PB_OBJECTS, 3.5f}, {PB_SAVE_COMPRESS, 0.5f}, {PB_PLAY_SWITCHLEVEL, 0.2f}, {PB_LUA_VALIDATE, 0.1f}, {PB_DEL_OBJMGR, 5.0f}, {PB_SAVE_INIT, 3.0f}, {PB_SAVE_LUAENV, 0.1f}, {PB_SAVE_LUABIN, 0.1f}, {PB_SAVE_INFO, 3.0f}, {PB_SAVE_TPLS, 0.1f}, {PB_TEMPLATES, 0.2f}, {PB_SAVE_OBJS, 0.2f}, {PB_FSMAP, 2.0f}, {PB_OBJECTS, 10.5f}, {PB_SAVE_COMPRESS, 0.1f}, {PB_SAVE_SET_PTRTABLE, 0.1f}, {PB_POINTERS_CONVERSION, 0.1f}, {PB_SAVE_UPDATE_AL, 0.1f}, {PB_UNLOAD_UNUSED_TPLS, 0.2f}, {PB_TERRAIN_INIT_TEX, 0.1f}, {PB_INIT_TERRAIN_CLIENT, 0.1f}, {PB_LOAD_PAKFILES, 3.0f}, {PB_REMOVE_UNUSED_OBJS, 0.1f}, {PB_BUILD_SECTORS, 0.5f}, {PB_VARIOUS_INITS, 0.1f}, {PB_SCENE_UL, 0.1f}, {PB_INIT_TERRAIN, 0.1f}, {PB_INIT_M3, 0.1f}, {PB_INIT_M2, 0.1f}, {PB_INIT_M1, 0.1f}, {PB_INIT_SOUND_SOURCES, 0.1f}, {PB_INIT_SCRIPTS, 0.1f}, {PB_LUA_GLOBAL, 0.5f}, {PB_TRANSFER, 1.5f}, {PB_BEGIN_GAME_PASS_0, 0.1f}, {PB_BEGIN_GAME_PASS_1, 0.1f}, {PB_INIT_DMGSFX, 0.1f}, {PB_LUA_BINARY, 2.5f}, {PB_LUA_LOCAL, 0.1f}, {PB_LUA_SV, 0.1f}, {PB_BEGIN_GAME_PASS_SCRIPTS, 0.2f}, {PB_BEGIN_GAME_PASS_LEVEL_RELOADED, 0.1f}, {PB_BEGIN_GAME_PASS_2, 0.1f}, {PB_TERRAIN_CLRREF, 0.1f}, {PB_TERRAIN_OBJS, 0.1f}, {PB_TERRAIN_LIGHTS, 0.1f}, {PB_TERRAIN_BB, 0.1f}, {PB_BUILD_SECTORS, 0.5f}, {PB_RESUME_SE, 1.0f}, {PB_OBJS_CBEGINGAME, 2.0f}, {PB_TERRAIN_CBEGINGAME, 1.0f}, {PB_GAME_CBEGINGAME, 0.1f}, {PB_NONE, 0.0f},
    // 5 LOAD_SAVEGAME
    {PB_GAME_REINIT, 0.1f}, {PB_SOUNDENGINE_MARK, 0.5f}, {PB_LUA_VALIDATE, 6.0f}, {PB_DEL_OBJMGR, 7.0f}, {PB_SAVE_INIT, 0.5f}, {PB_SAVE_LUAENV, 0.1f}, {PB_SAVE_LUABIN, 0.1f}, {PB_SAVE_INFO, 3.0f}, {PB_SAVE_TPLS, 0.1f}, {PB_TEMPLATES, 0.2f}, {PB_SAVE_OBJS, 0.3f}, {PB_FSMAP, 3.0f}, {PB_OBJECTS, 10.0f}, {PB_SAVE_COMPRESS, 0.1f}, {PB_SAVE_SET_PTRTABLE, 0.1f}, {PB_POINTERS_CONVERSION, 0.1f}, {PB_SAVE_UPDATE_AL, 0.2f}, {PB_UNLOAD_UNUSED_TPLS, 0.1f}, {PB_TERRAIN_INIT_TEX, 0.1f}, {PB_INIT_TERRAIN_CLIENT, 0.1f}, {PB_LOAD_PAKFILES, 6.0f}, {PB_REMOVE_UNUSED_OBJS, 0.1f}, {PB_BUILD_SECTORS, 0.5f}, {PB_VARIOUS_INITS, 0.1f}, {PB_SCENE_UL, 0.1f}, {PB_INIT_TERRAIN, 0.1f}, {PB_INIT_M3, 0.1f}, {PB_INIT_M2, 0.1f}, {PB_INIT_M1, 0.1f}, {PB_INIT_SOUND_SOURCES, 0.1f}, {PB_INIT_SCRIPTS, 0.1f}, {PB_LUA_GLOBAL, 0.5f}, {PB_TRANSFER, 0.1f}, {PB_LUA_BINARY, 4.0f}, {PB_BEGIN_GAME_PASS_0, 0.1f}, {PB_BEGIN_GAME_PASS_1, 0.1f}, {PB_INIT_DMGSFX, 0.1f}, {PB_LUA_LOCAL, 0.1f}, {PB_LUA_SV, 0.1f}, {PB_BEGIN_GAME_PASS_SCRIPTS, 0.1f}, {PB_BEGIN_GAME_PASS_LEVEL_RELOADED, 0.5f}, {PB_BEGIN_GAME_PASS_2, 0.1f}, {PB_TERRAIN_CLRREF, 0.1f}, {PB_TERRAIN_OBJS, 0.1f}, {PB_TERRAIN_LIGHTS, 0.4f}, {PB_TERRAIN_BB, 0.1f}, {PB_BUILD_SECTORS, 0.5f}, {PB_RESUME_SE, 3.0f}, {PB_OBJS_CBEGINGAME, 5.0f}, {PB_TERRAIN_CBEGINGAME, 1.0f}, {PB_GAME_CBEGINGAME, 0.1f}, {PB_NONE, 0.0f},
    // 6 FINISH_GAME
    {PB_FINISH_TEMPLATES, 20.5f}, {PB_TEMPLATES, 1.0f}, {PB_FSMAP, 5.0f}, {PB_OBJECTS, 10.0f}, {PB_BUILD_SECTORS, 0.5f}, {PB_TERRAIN_INIT_TEX, 1.0f}, {PB_INIT_TERRAIN_CLIENT, 0.1f}, {PB_LOAD_PAKFILES, 5.0f}, {PB_NONE, 0.0f},
    // 7 SAVE_GAME
    {PB_SAVE_INIT, 0.5f}, {PB_SAVE_LUAENV, 0.1f}, {PB_LUA_SAVE, 0.2f}, {PB_SAVE_LUABIN, 1.5f}, {PB_SAVE_INFO, 0.1f}, {PB_SAVE_TPLS, 0.1f}, {PB_TEMPLATES, 0.1f}, {PB_SAVE_OBJS, 0.1f}, {PB_FSMAP, 0.0f}, {PB_OBJECTS, 5.0f}, {PB_SAVE_COMPRESS, 2.0f}, {PB_NONE, 0.0f},
    // 8 ZERO
    {PB_NONE, 0.0f},
    // 9 FULL
    {PB_NONE, 0.0f},
};
// clang-format on

const char* const kSchemeNames[] = {"NONE",
                                    "START_GAME_ONLY",
                                    "LOAD_SCENE_AND_START_GAME",
                                    "SWITCH_TO_SCENE",
                                    "SWITCH_TO_SAVEGAME",
                                    "LOAD_SAVEGAME",
                                    "FINISH_GAME",
                                    "SAVE_GAME",
                                    "ZERO",
                                    "FULL"};

// Indexed by block id, so the order must follow EProgressBlockId; the assertion below checks the
// number of names, not their order.
const char* const kBlockNames[] = {"NONE",
                                   "POINTERS_CONVERSION",
                                   "TEMPLATES",
                                   "OBJECTS",
                                   "INIT_TERRAIN_CLIENT",
                                   "BEGIN_GAME_PASS_0",
                                   "BEGIN_GAME_PASS_1",
                                   "BEGIN_GAME_PASS_SCRIPTS",
                                   "BEGIN_GAME_PASS_2",
                                   "FINISH_TEMPLATES",
                                   "FSMAP",
                                   "LUA_SAVE",
                                   "GAME_REINIT",
                                   "SOUNDENGINE_MARK",
                                   "PLAY_SWITCHLEVEL",
                                   "LUA_VALIDATE",
                                   "DEL_OBJMGR",
                                   "UNLOAD_UNUSED_TPLS",
                                   "RESUME_SE",
                                   "OBJS_CBEGINGAME",
                                   "TERRAIN_CBEGINGAME",
                                   "PARSE_TPL_SFX",
                                   "GAME_CBEGINGAME",
                                   "TERRAIN_INIT_TEX",
                                   "LOAD_PAKFILES",
                                   "REMOVE_UNUSED_OBJS",
                                   "BUILD_SECTORS",
                                   "VARIOUS_INITS",
                                   "SCENE_UL",
                                   "INIT_TERRAIN",
                                   "INIT_M3",
                                   "INIT_M2",
                                   "INIT_M1",
                                   "INIT_SOUND_SOURCES",
                                   "INIT_SCRIPTS",
                                   "LUA_GLOBAL",
                                   "TRANSFER",
                                   "INIT_DMGSFX",
                                   "LUA_BINARY",
                                   "LUA_LOCAL",
                                   "LUA_SV",
                                   "BEGIN_GAME_PASS_LEVEL_RELOADED",
                                   "TERRAIN_CLRREF",
                                   "TERRAIN_OBJS",
                                   "TERRAIN_LIGHTS",
                                   "TERRAIN_BB",
                                   "SAVE_INIT",
                                   "SAVE_LUAENV",
                                   "SAVE_LUABIN",
                                   "SAVE_INFO",
                                   "SAVE_TPLS",
                                   "SAVE_OBJS",
                                   "SAVE_DIALOGS",
                                   "SAVE_COMPRESS",
                                   "SAVE_SET_PTRTABLE",
                                   "SAVE_UPDATE_AL"};

// Pins the table's length, so an entry lost or added by accident stops the build; a deliberate
// change must update the number as well.
static_assert(std::size(kTable) == 241);
static_assert(std::size(kBlockNames) == PB_COUNT);

// Shared by every CProgressScheme object, as the hooks are set through a static method.
CProgressSchemeHooks gHooks;

int64_t Now() {
  return gGlobalTimer.GetUniversalTime().Ticks();
}

}  // namespace

// Replaces the whole set: an entry left null here also switches off a hook that was set earlier.
void CProgressScheme::SetHooks(const CProgressSchemeHooks& hooks) {
  gHooks = hooks;
}

// Accepts any number, since the reports pass the caller's id before it is clamped; an id out of
// range reads "?".
const char* CProgressScheme::GetSchemeName(int32_t scheme) {
  return scheme >= 0 && scheme < PS_COUNT ? kSchemeNames[scheme] : "?";
}

const char* CProgressScheme::GetBlockName(int32_t block) {
  return block >= 0 && block < PB_COUNT ? kBlockNames[block] : "?";
}

// The count includes the PB_NONE terminators, so a reader can split the table into schemes by
// them.
const CProgressScheme::Entry* CProgressScheme::GetTable(int32_t& count) {
  count = static_cast<int32_t>(std::size(kTable));
  return kTable;
}

// Prints nothing unless the reportsEnabled hook is set and returns true and a console exists. That
// holds for the type 1 error lines too, so a misuse of the schemes shows up only with reports on.
void CProgressScheme::Report(int type, const char* format, ...) {
  if (!gHooks.reportsEnabled || !gHooks.reportsEnabled() || !gConsole) return;
  va_list args;
  va_start(args, format);
  gConsole->vprint(type, format, args);
  va_end(args);
}

// Finds a scheme's first entry by skipping one terminator for each scheme before it. Scheme 0 is a
// lone terminator at index 0, so scheme 1 starts at 1; its 27 blocks fill 1 to 27 and its
// terminator is at 28, so scheme 2 starts at 29.
int32_t CProgressScheme::FirstEntry(int32_t scheme) const {
  int32_t index = 0;
  const int32_t count = static_cast<int32_t>(std::size(kTable));
  for (int32_t s = 0; s < scheme && index < count; ++s) {
    while (index < count && kTable[index].block != PB_NONE) ++index;
    ++index;  // past the terminator
  }
  // Keeps the index inside the table: a scheme past the end lands on the last terminator, which
  // reads as a scheme without blocks.
  return std::min(index, count - 1);
}

// Sums the entries up to the terminator, whose own weight is 0. PS_SAVE_GAME gives 9.7, while
// PS_NONE, PS_ZERO and PS_FULL give 0, which is why the callers test total_ before dividing by it.
float CProgressScheme::TotalWeight(int32_t scheme) const {
  float total = 0;
  const int32_t count = static_cast<int32_t>(std::size(kTable));
  for (int32_t i = FirstEntry(scheme); i < count; ++i) {
    total += kTable[i].weight;
    if (kTable[i].block == PB_NONE) break;
  }
  return total;
}

// True when no block is left to announce. It is also true before any scheme has run, because
// nextEntry_ starts at 0, the terminator of PS_NONE.
bool CProgressScheme::AtTerminator() const {
  return kTable[nextEntry_].block == PB_NONE;
}

void CProgressScheme::StartScheme(int32_t scheme) {
  // Forgets the previous redraw, so that one made for an earlier scheme does not hold back the
  // first picture of this one.
  lastRedraw_ = 0;
  // PS_ZERO only holds the bar at 0, so another scheme may replace it without the error below.
  if (active_ && scheme_ == PS_ZERO) active_ = false;
  Report(4, "** STARTS * scheme_id = %s", GetSchemeName(scheme));
  // A scheme that is still running is reported but then replaced all the same; its progress is
  // dropped.
  if (active_) {
    Report(1, "Error: Progress scheme %s started - active scheme %s", GetSchemeName(scheme),
           GetSchemeName(scheme_));
  }
  progress_ = base_ = elapsed_ = 0;
  block_ = elementCount_ = element_ = 0;
  blockWeight_ = total_ = 0;
  // An id out of range is moved to the nearest valid one: -1 becomes PS_NONE and 12 becomes
  // PS_FULL. The total and the first entry below must be taken from this clamped value.
  scheme_ = std::clamp<int32_t>(scheme, 0, PS_COUNT - 1);
  active_ = true;
  // Makes UpdateProgress give 0 until the first StartBlock.
  blockStarted_ = false;
  total_ = TotalWeight(scheme_);
  nextEntry_ = FirstEntry(scheme_);
  blockStart_ = Now();
  UpdateProgress(false);
}

// Unlike StartScheme, this carries the weight done so far into the new scheme and computes the
// fraction anew against the larger total.
void CProgressScheme::ChangeScheme(int32_t scheme) {
  lastRedraw_ = 0;
  if (active_ && scheme_ == PS_ZERO) active_ = false;
  Report(4, "** CHANGES * scheme_id = %s", GetSchemeName(scheme));
  if (!active_)
    Report(1, "Error: Changed progress scheme to %s without active scheme", GetSchemeName(scheme));
  // Closes the running block with its whole weight, however many of its elements were reached.
  elapsed_ += blockWeight_;
  if (total_ > 0) base_ += blockWeight_ / total_;  // no scheme ran: nothing to close
  block_ = elementCount_ = element_ = 0;
  scheme_ = std::clamp<int32_t>(scheme, 0, PS_COUNT - 1);
  blockWeight_ = 0;
  // With blockStarted_ set, UpdateProgress does not fall back to 0 while the new scheme waits for
  // its first block.
  active_ = blockStarted_ = true;
  // After a complete PS_SAVE_GAME (9.7), a change to PS_FINISH_GAME (43.1) gives a total of 52.8
  // and a base of 9.7 / 52.8, about 0.18. The bar can therefore move at the change itself.
  total_ = TotalWeight(scheme_) + elapsed_;
  nextEntry_ = FirstEntry(scheme_);
  base_ = total_ > 0 ? elapsed_ / total_ : 0;
  // Has to be set here: elementCount_ is 0 now, so UpdateProgress leaves progress_ as it is for an
  // ordinary scheme.
  progress_ = base_;
  blockStart_ = Now();
  UpdateProgress(false);
}

void CProgressScheme::StartBlock(int32_t block, int32_t elementCount) {
  // Comes before the test for an active scheme, so the beat is given for every announced block,
  // with or without a scheme.
  BeatMainThread();
  // Each block may report one element overflow of its own.
  overflowReported_ = false;
  if (!active_) {
    Report(4, "** STARTB scheme inactive, new block = %s", GetBlockName(block));
    return;
  }
  blockStarted_ = true;
  // Moves the base past the previous block, even if its elements were not all announced. For a
  // scheme's first block blockWeight_ is 0 and the base stays put. When the second block of
  // PS_SAVE_GAME starts, the base becomes 0.5 / 9.7, about 0.05.
  if (total_ > 0) base_ += blockWeight_ / total_;
  elapsed_ += blockWeight_;
  const int64_t now = Now();
  // Has to run before blockStart_ and block_ change, because it gives the time and name of the
  // block that just ended. For the first block it shows the time since the scheme started.
  Report(4, "** STARTB scheme = %s, prev block = %s, time = %.2f, progress %.2f", GetSchemeName(scheme_),
         GetBlockName(block_), static_cast<double>(now - blockStart_) / gCounterFrequencyD, base_);
  blockStart_ = now;
  Report(4, "** STARTB * block_id = %s", GetBlockName(block));
  const int32_t expected = kTable[nextEntry_].block;
  // A wrong block is only reported, and the table still moves on by one entry. After one extra or
  // left-out announcement, the following blocks are therefore measured with their neighbours'
  // weights.
  if (block != expected) Report(4, "** STARTB * expected: %s", GetBlockName(expected));
  if (!AtTerminator()) {
    block_ = block;
    element_ = 0;
    elementCount_ = elementCount;
    blockWeight_ = kTable[nextEntry_].weight;  // the expected entry's weight, whatever was announced
    // Stepped only when not at the terminator, so nextEntry_ never runs into the next scheme or
    // off the table.
    ++nextEntry_;
  } else {
    blockWeight_ = 0;  // past the scheme's end: the finished blocks are not counted twice
  }
  UpdateProgress(false);
}

// Elements count from 1 when stepped: StartBlock sets element_ to 0, the first call with -1 makes
// it 1, and the tenth call fills a block of ten.
void CProgressScheme::NextElement(int32_t element) {
  BeatMainThread();
  if (!active_) return;
  if (element == -1) element = element_ + 1;
  // An eleventh step in a block of ten is reported once and not again until the next StartBlock. A
  // block announced with 0 elements reports at its first step.
  if (element > elementCount_ && !overflowReported_) {
    Report(4, "** NEXTBE * block_elem = %d, this block has %d elems", element, elementCount_);
    overflowReported_ = true;
  }
  // The cap holds the block at its full weight, so surplus steps cannot push the bar into the next
  // block's part.
  element_ = std::min(element, elementCount_);
  UpdateProgress(false);
}

void CProgressScheme::EndScheme() {
  if (!active_) return;
  Report(4, "** END scheme = %s, block = %s, time = %.2f", GetSchemeName(scheme_), GetBlockName(block_),
         static_cast<double>(Now() - blockStart_) / gCounterFrequencyD);
  // Starting the last block already moves nextEntry_ to the terminator, so this line appears only
  // when some blocks were never announced.
  if (!AtTerminator()) Report(4, "** END * unfinished scheme");
  // PS_FULL makes the forced update below set the fraction to 1, so the last picture shows a full
  // bar even if blocks were left out.
  scheme_ = PS_FULL;
  UpdateProgress(true);
  // Cleared only after that redraw, so GetProgress returns 0 once the scheme has ended.
  progress_ = 0;
  block_ = scheme_ = elementCount_ = element_ = 0;
  active_ = false;
  // Called last, when the object is already inactive: a hook that starts a new scheme gets no
  // error, and nothing here overwrites its state.
  if (gHooks.onEndScheme) gHooks.onEndScheme();
}

// The order of the cases matters: PS_ZERO gives 0 even when inactive, then PS_FULL or no active
// scheme gives 1, and only a running scheme with a started block gets a computed value. A block
// without elements keeps the old fraction; its weight shows up through base_ in a later block that
// has elements.
void CProgressScheme::UpdateProgress(bool force) {
  if (scheme_ == PS_ZERO) {
    progress_ = 0;
  } else if (scheme_ == PS_FULL || !active_) {
    progress_ = 1;
  } else if (!blockStarted_) {
    progress_ = 0;
  } else if (elementCount_ > 0 && total_ > 0) {
    // In PS_SAVE_GAME the blocks before PB_OBJECTS weigh 2.7 of 9.7, so base_ is about 0.28. With
    // PB_OBJECTS (weight 5) at element 50 of 100, 5 / 9.7 * 0.5 adds about 0.26, and the bar
    // stands at 0.54.
    const float value =
        blockWeight_ / total_ * static_cast<float>(element_) / static_cast<float>(elementCount_) + base_;
    if (value > 1.0f) {
      Report(1, "Error: Progress scheme %s, block %s, value %f", GetSchemeName(scheme_), GetBlockName(block_),
             value);
    }
    progress_ = std::min(value, 1.0f);
  }
  // Returns with lastRedraw_ untouched, so the time without redraws counts towards the gap.
  if (!sRedrawAllowed) return;
  const int64_t now = Now();
  // gCounterFrequencyD is the number of ticks in a second; at 10,000,000 the gap would be
  // 2,000,000 ticks.
  if (!force && now - lastRedraw_ < static_cast<int64_t>(gCounterFrequencyD * 0.2)) return;
  if (gHooks.redrawLoadingScreen) gHooks.redrawLoadingScreen();
  // The time was taken before the hook ran, so a slow redraw uses up part of the next gap. It is
  // also stored when no redraw hook is set.
  lastRedraw_ = now;
}
