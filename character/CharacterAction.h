#pragma once
// CCharacterAction: what a player character does with its hands (nothing in particular, shooting,
// reloading, drawing or hiding the weapon, throwing high or low). A player character owns one action
// of every kind, made once at its game start or load and kept sorted by kind; exactly one is current.
// The concrete actions derive from this base and register their makers by kind; a kind without a
// maker gets the base, which does nothing. Main thread.

#include <cstdint>
#include <memory>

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
};

class CCharacterAction {
 public:
  static constexpr int32_t kKindCount = AM_THROW_LOW + 1;

  CCharacterAction(CBaseCharacterObject* owner, int32_t kind);
  virtual ~CCharacterAction() = default;
  CCharacterAction(const CCharacterAction&) = delete;
  CCharacterAction& operator=(const CCharacterAction&) = delete;

  // The object is being deleted: the action drops every reference it holds to it.
  virtual void OnObjectDeleted(CBaseObject* object) {}
  // The player's requested action of the frame; the base does nothing.
  virtual void Update(int32_t request) {}

  int32_t GetKind() const { return Kind; }
  const char* GetName() const { return Name; }
  // "free", "hide_weapon", "draw_weapon", "shoot", "reload", "throw", "throwlow"; null otherwise.
  static const char* NameOfKind(int32_t kind);

  static std::unique_ptr<CCharacterAction> Make(CBaseCharacterObject& owner, int32_t kind);
  using Maker = std::unique_ptr<CCharacterAction> (*)(CBaseCharacterObject& owner);
  static void RegisterMaker(int32_t kind, Maker maker);

  CBaseCharacterObject* Owner = nullptr;
  const char* Name = nullptr;
  int32_t Kind = AM_FREE;
  CCharacterAction* Previous = nullptr;
};
