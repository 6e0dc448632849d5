#pragma once
// CCharacterAction: what a player character does with its hands (nothing in particular, shooting,
// reloading, drawing or hiding the weapon, throwing high or low, blocking). A player character owns one
// action of every kind, made once at its game start or load and kept sorted by kind; exactly one is current.
// Every frame the player control hands the player's request to the current action's Update; the free
// action turns requests into changes of action, the others run their animation and timers and hand
// over to the free action when they end. The concrete actions (CharacterActions.h) register their
// makers by kind; a kind without a maker gets the base, which does nothing. Main thread.

#include <cstdint>
#include <memory>

#include "core/time/GameTime.h"

class CBaseCharacterObject;
class CBaseObject;

enum ECharacterActionKind : int32_t {
  AM_FREE = 0,
  AM_HIDE_WEAPON = 1,
  AM_DRAW_WEAPON = 2,
  AM_ATTACK = 3,
  AM_RELOAD = 4,
  AM_THROW = 5,
  AM_THROW_LOW = 6,
  AM_BLOCK = 7,
};

class CCharacterAction {
 public:
  static constexpr int32_t kKindCount = AM_BLOCK + 1;
  static constexpr int32_t kSavedBlockSize = 33;
  // The player's action requests (what the game control passes on, and the weapon change's codes).
  enum ERequest : int32_t {
    REQUEST_NONE = 0,
    REQUEST_ATTACK = 1,
    REQUEST_RELOAD = 3,
    REQUEST_DRAW = 4,
    REQUEST_HIDE = 5,
    REQUEST_BLOCK = 6,
  };

  CCharacterAction(CBaseCharacterObject* owner, int32_t kind);
  virtual ~CCharacterAction() = default;
  CCharacterAction(const CCharacterAction&) = delete;
  CCharacterAction& operator=(const CCharacterAction&) = delete;

  // ---- the four operations, with the base behaviour
  // The action may be left again (a forced change runs it on the action left).
  virtual void Abort() { CanLeave = 1; }
  virtual void Start() {}
  // The player's requested action of the frame; the base does nothing.
  virtual void Update(int32_t request) {}
  // Mode 0 writes, 1 reads: "ac_C" (33 bytes) and "mmod" (the previous action's kind, -1 for none);
  // the kinds add their own chunks after them.
  virtual void Serialize(int32_t mode);
  // The object is being deleted: the action drops every reference it holds to it.
  virtual void OnObjectDeleted(CBaseObject* object) {}
  // The shoot action's burst flag (a shot was performed in the running series); 0 for other kinds.
  virtual uint8_t GetBurstFlag() const { return 0; }
  virtual void ClearBurstFlag() {}

  // ---- the protocol, called on the owner's current action
  // Makes the owner's action of the kind current (see the source); in the block mode the change always
  // goes to the free action, by force.
  void ChangeAction(int32_t kind, bool forced);
  // The player's request: 0 free, 1 the scripts choose the attack ("SelectShootMode"), 3 reload, 4 draw,
  // 5 hide, 6 block; a mode that allows no action answers every request with the free action.
  void HandleRequest(int32_t request);
  // The action a change would go to, or null (no owner, not to be left, no such action, already current).
  CCharacterAction* FindActionToSwitch(int32_t kind, bool forced);
  // "OnFinishShooting" (and the player action "None" for a weapon of Category 10) when a burst ran and
  // the mode does not aim out.
  void EndBurstIfNeeded(uint8_t burst);
  // Seconds to the named key in an animation the owner picks for the type (any column); 0 when none.
  float GetAnimationKeyTime(const char* key, int32_t type) const;

  int32_t GetKind() const { return Kind; }
  const char* GetName() const { return Name; }
  CBaseCharacterObject* GetOwner() const { return Owner; }
  // "free", "hide_weapon", "draw_weapon", "shoot", "reload", "throw", "throwlow", "block"; null otherwise.
  static const char* NameOfKind(int32_t kind);

  static std::unique_ptr<CCharacterAction> Make(CBaseCharacterObject& owner, int32_t kind);
  using Maker = std::unique_ptr<CCharacterAction> (*)(CBaseCharacterObject& owner);
  static void RegisterMaker(int32_t kind, Maker maker);

  CBaseCharacterObject* Owner = nullptr;
  const char* Name = nullptr;
  int32_t Kind = AM_FREE;
  CCharacterAction* Previous = nullptr;
  // ---- the saved block "ac_C"
  uint8_t reservedByte = 0;
  uint8_t CanLeave = 1;
  CGameTime TimeA;
  CGameTime TimeB;
  CGameTime TimeC;
  uint8_t constructedFlag = 0;

 protected:
  // The frame's clock.
  static CGameTime Now();
  static bool IsSet(CGameTime time) { return time != CGameTime::ZERO; }
  static bool HasPassed(CGameTime time) { return Now() >= time; }
  // The owner's action of the kind becomes current with `previous` as its previous action; a burst of
  // a shoot action left for another kind ends.
  void MakeCurrent(CCharacterAction* next, CCharacterAction* previous);
  // The owner's current mode's kind, 0 without one.
  int32_t ModeKind() const;
};

// Registers the seven actions' makers.
void RegisterCharacterActions();
