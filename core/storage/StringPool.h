#pragma once
// CStringPool: the global pool of interned texts (gStringPool). A text gets a stable index for the whole
// run, so event names are kept and compared as integers. The fourteen fixed animation events are added
// when the pool is built, in the order of kFixedEventNames, so their indices are 0 to 13; index 0 is
// "NONE", the event that is never sent, and also the index of every blank text (empty or spaces only). Texts
// are never removed. Lookup is a linear, case-sensitive search: pooling happens while loading, not per frame.
// Main thread only; the pool takes no lock.

#include <cstdint>
#include <vector>

using CPooledStringId = int32_t;

// The fixed events, interned in this order.
inline constexpr int kFixedEventCount = 14;
inline constexpr const char* kFixedEventNames[kFixedEventCount] = {
    "NONE",        "DEATH",       "!PICKUP",          "!ACTION",
    "!ATTACK",     "!JUMP",       "!SFX-WEAPON-SHOW", "!SFX-WEAPON-HIDE",
    "SFX-PHASE-0", "SFX-PHASE-1", "SFX-PHASE-2",      "SFX-PHASE-3",
    "!DLGANIMEND", "LUA-CALL"};

class CStringPool {
 public:
  // Adds the fixed events as indices 0 to 13 and sets their id globals.
  CStringPool();
  CStringPool(const CStringPool&) = delete;
  CStringPool& operator=(const CStringPool&) = delete;

  // Makes the index refer to the text: 0 for a blank text; unchanged when it already refers to an equal
  // text; otherwise the first equal text's index, the text being added when it is new.
  void Intern(CPooledStringId& index, const char* text);
  // The index of the text, added when new; 0 for a blank text.
  CPooledStringId FindOrAdd(const char* text);
  // The index of an equal text, or -1 (blank texts: 0). Adds nothing.
  CPooledStringId Find(const char* text) const;

  // The text of an index; null for an index the pool does not hold.
  const char* GetText(CPooledStringId index) const;
  int32_t GetCount() const { return static_cast<int32_t>(offsets_.size()); }

  // A blank text: empty, null or spaces only (other whitespace is not blank).
  static bool IsBlank(const char* text);

 private:
  CPooledStringId Add(const char* text);

  std::vector<char> store_;       // every text with its terminator, one after the other
  std::vector<int32_t> offsets_;  // entry i: where the text of index i begins
};

extern CStringPool gStringPool;

// The ids of the fixed events, set when gStringPool is built (0 before).
extern CPooledStringId EventNone, EventDeath, EventPickup, EventAction, EventAttack, EventJump,
    EventWeaponShow, EventWeaponHide, EventPhase0, EventPhase1, EventPhase2, EventPhase3, EventDialogAnimEnd,
    EventLuaCall;
