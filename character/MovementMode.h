#pragma once
// CMovementMode: the state object of one way a player character moves (run, walk, sneak, jump,
// ladder, ...). A player character owns one mode of every kind, made once at its game start or load
// and kept sorted by kind; exactly one is current. The concrete modes derive from this base and
// register their makers by kind; a kind without a maker gets the base, which moves nothing.
// Main thread.

#include <cstdint>
#include <memory>

class CBaseCharacterObject;
class CBaseObject;

enum EMovementModeKind : int32_t {
  MM_NONE = 0,
  MM_RUN = 1,
  MM_JUMP = 2,
  MM_JUMP_WALK = 3,
  MM_CLIMB = 4,
  MM_WALK = 5,
  MM_SNEAK = 6,
  MM_CATCH = 7,
  MM_SILENTKILL = 8,
  MM_ROLL = 9,
  MM_WALL_WALK = 10,
  MM_NULL = 11,
  MM_BLOCK = 12,
  MM_TOPOINT = 13,
  MM_CARRY = 14,
  MM_TUNEL_JUMP_IN = 15,
  MM_TUNEL_JUMP_OUT = 16,
  MM_SNEAK_TUNEL = 17,
  MM_LEAN = 18,  // no script constant names it
  MM_USER = 19,
  MM_CLIMB_JUMP = 20,
  MM_CLIMB_END_UP = 21,
  MM_CLIMB_END_DOWN = 22,
  MM_CLIMB_START_UP = 23,
  MM_CLIMB_START_DOWN = 24,
};

class CMovementMode {
 public:
  CMovementMode(CBaseCharacterObject* owner, int32_t kind);
  virtual ~CMovementMode() = default;
  CMovementMode(const CMovementMode&) = delete;
  CMovementMode& operator=(const CMovementMode&) = delete;

  // The object is being deleted: the mode drops every reference it holds to it.
  virtual void OnObjectDeleted(CBaseObject* object) {}

  int32_t GetKind() const { return Kind; }
  const char* GetName() const { return Name; }
  CBaseCharacterObject* GetOwner() const { return Owner; }
  // The mode's name string by kind ("run", "jump_run", ...); null for a kind without a mode.
  static const char* NameOfKind(int32_t kind);

  // A mode of the kind for the character: the registered maker's, else the base.
  static std::unique_ptr<CMovementMode> Make(CBaseCharacterObject& owner, int32_t kind);
  using Maker = std::unique_ptr<CMovementMode> (*)(CBaseCharacterObject& owner);
  static void RegisterMaker(int32_t kind, Maker maker);

  // 0: the mode allows no hand action (the current action is forced free).
  uint8_t ActionFlag = 0;
  CBaseCharacterObject* Owner = nullptr;
  const char* Name = nullptr;
  int32_t Kind = MM_NONE;
};
