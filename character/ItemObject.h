#pragma once
// The carried objects: CItemObject, a mesh object that lies in the scene or is carried by a character
// as its child (in the backpack or in the hand); CWeaponObject, an item that attacks and, when its
// template names ammunition letters, shoots the rounds of the magazine it loaded; CWeaponModuleObject,
// the magazine, an item with a round count that weapons load from the magazines their character
// carries. The character decides when to take, drop, draw, shoot and reload (CharacterItems.cpp).
// Main thread.
//
// Savegame chunks after the mesh object's: "iNam" (the display name), "io_1" (12 bytes: the saved
// block's marker, the flags, the carried position); a weapon adds "wbk1" (27 bytes: 7 reserved, the
// last shot and last action times, the time-to-aim multiplier), "CuAm" (the loaded magazine) and
// "NrOt" (the template of the magazine that last ran dry); a magazine adds "CuBu" (int32 rounds) and
// "AcMt" (float accuracy multiplier). A chunk of the wrong size is logged and keeps its field.

#include <cstdint>
#include <string>

#include "core/time/GameTime.h"
#include "mesh/MeshObject.h"
#include "properties/DynamicString.h"

class CBaseCharacterObject;
class CItemTemplate;
class CWeaponTemplate;
class CWeaponModuleObject;
class CWeaponModuleTemplate;

class CItemObject : public CMeshObject {
 public:
  enum : int32_t { FLAG_HIDDEN = 1, FLAG_CARRIED = 2 };
  enum : int32_t { PLACE_NONE = 0, PLACE_BACKPACK = 1, PLACE_HAND = 2 };
  static constexpr int32_t kSavedBlockSize = 12;

  CItemObject();
  ~CItemObject() override = default;

  const char* GetClassName() const override { return "CItemObject"; }
  CPropertyList* GetPropertyList() const override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CItemObject)); }
  // The mesh binding, then the template's icons registered.
  void SetTemplate(CBaseTemplate* objectTemplate) override;
  // Leaving a character: its hand items let go of this item and, when it is its current weapon, it
  // holds none; then the base move.
  void ChangeParent(CBaseObject* newParent) override;
  // False while hidden, or carried and not in the hand; else the mesh answer.
  bool IsVisible(const Vector* frustum, int32_t passType, int32_t flags) override;
  // Hidden, carried and not in the hand, or a parent hidden by its own parent.
  bool IsHiddenByParent() const override;
  bool NeedsUpdate() const override { return true; }
  // Phase 0 rebuilds the display name from the template's initializer; phase 1 (not on a reload): an
  // item under a character is taken by it, any other is not carried and is placed.
  void GameStart(CGameTime startTime, int32_t phase, bool reloaded) override;
  // The base, then the physics made to match the carried state (silently).
  bool EnsureRenderDataAt(CGameTime time) override;
  void SerializeSavegame(int32_t pass) override;

  // ---- the operations the item kinds add
  // Into the hand of the character it belongs to (the left hand with Uses_left_hand).
  virtual void GoToHand();
  // Into the backpack: out of the character's hands, out of the terrain cells and every sector.
  virtual void GoToBackpack();
  // Told by the character after taking or dropping: carried, the physics goes and (unless silent) the
  // effects stop and "OnPickedUp" is raised; not carried, the physics comes back and (unless silent)
  // "OnDropped". Each with the character.
  virtual void OnCarriedChanged(CBaseCharacterObject* character, bool silent);
  // The template's Item_groupable.
  virtual bool IsGroupable() const;
  // The template's Item_inventory_priority.
  virtual float InventoryPriority() const;

  CItemTemplate* GetItemTemplate() const;
  // The character this item is a child of, or null.
  CBaseCharacterObject* GetCarrier() const;
  bool IsCarried() const { return (flags & FLAG_CARRIED) != 0; }
  bool IsInHand() const { return carriedPosition == PLACE_HAND; }
  void SetCarried(bool carried) { flags = carried ? (flags | FLAG_CARRIED) : (flags & ~FLAG_CARRIED); }
  // The display name the initializer built; null when none.
  const char* GetDisplayName() const { return displayName.Get(); }
  // The matrix the item is held by in a hand: its template's OnGoToHandOffset as a translation.
  Matrix GetHandOffsetMatrix() const;

  // ---- the record
  CDynamicString Forced_initializer;
  int32_t s_itemobject_blk1_begin = 0;
  int32_t flags = 0;
  int32_t carriedPosition = PLACE_NONE;
  CDynamicString displayName;
  // Cleared when the item is dropped: its placement is done again.
  uint8_t pendingPlacement[2] = {};
  // Set on the weapon in its character's hand.
  uint8_t activeInHand = 0;
};

class CWeaponObject : public CItemObject {
 public:
  static constexpr int32_t kSavedBlockSize = 27;

  CWeaponObject();
  // A weapon that is its character's current weapon lets go of it first.
  ~CWeaponObject() override;

  const char* GetClassName() const override { return "CWeaponObject"; }
  CPropertyList* GetPropertyList() const override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CWeaponObject)); }
  // Leaving a character only puts the character's current weapon down; then the base move.
  void ChangeParent(CBaseObject* newParent) override;
  // Phase 0 clears the times; phase 2 (not on a reload) unloads and, using ammunition, reloads.
  void GameStart(CGameTime startTime, int32_t phase, bool reloaded) override;
  void SerializeSavegame(int32_t pass) override;
  // The item's, then the magazine goes when the weapon is not carried.
  void OnCarriedChanged(CBaseCharacterObject* character, bool silent) override;
  // A weapon destroyed while it is its character's current weapon: the character holds none first.
  void OnDelete() override;

  CWeaponTemplate* GetWeaponTemplate() const;
  CWeaponModuleTemplate* GetCurrentModuleTemplate() const;

  // ---- ammunition
  // count in: rounds wanted; out: rounds taken. True when the magazine ran dry in this call ("ZERO
  // BULLETS!": refilled with Infinite_number or a shooter with InfiniteAmmo, else deleted; unloaded).
  bool ConsumeAmmo(int32_t& count, CBaseObject* shooter);
  void ThrowAwayCurrentAmmoClip();
  bool UsesAmmo() const;
  // The rounds of the carrier's magazines of the template; 0 without a carrier.
  int32_t CountCarriedAmmo(const CWeaponModuleTemplate* moduleTemplate) const;
  // Loads a magazine of the carrier that fits (see the source); flags bit 0 cycles to the next one.
  bool ReloadAmmo(const char* types, const CWeaponModuleTemplate* moduleTemplate = nullptr,
                  bool checkOnly = false, int32_t reloadFlags = 0);
  bool ReloadAmmoWithModule(const char* types, CWeaponModuleObject* module);
  bool HasAmmo(bool autoReload = false);
  void Unload() { CurrentAmmo = nullptr; }
  // Whether the magazine supplies one of the weapon's letters.
  bool AcceptsModule(const CWeaponModuleTemplate* moduleTemplate) const;

  // ---- timing (seconds of game time)
  bool ReadyToShoot() const;
  float GetReloadingProgress() const;
  void MarkShot(float delay = 0.0f);
  void MarkIdleTargeting();
  void SetLastActionTime() { lastActionTime = CGameTime::ZERO; }
  bool IsBusy() const;
  void SetTimeToAimMultiplier(float value) { timeToAimMultiplier = value; }

  // ---- damage, accuracy, range
  float GetDamage(bool special, bool melee) const;
  float GetAmmoEffectValue() const;
  float GetAccuracy(float distance) const;
  float GetRange() const;

  // ---- the record
  CGameTime lastShotTime;
  CGameTime lastActionTime;
  float timeToAimMultiplier = 1.0f;
  CWeaponModuleObject* CurrentAmmo = nullptr;
  CBaseTemplate* spentModuleTemplate = nullptr;

 private:
  // Categories 1 and 13 keep no action time and are never busy.
  bool IsIdleCategory() const;
};

class CWeaponModuleObject : public CItemObject {
 public:
  CWeaponModuleObject();
  ~CWeaponModuleObject() override = default;

  const char* GetClassName() const override { return "CWeaponModuleObject"; }
  CPropertyList* GetPropertyList() const override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CWeaponModuleObject)); }
  // Phase 0 (not on a reload) fills the magazine to the template's Size.
  void GameStart(CGameTime startTime, int32_t phase, bool reloaded) override;
  void SerializeSavegame(int32_t pass) override;
  // The item's; a magazine dropped by a character leaves every weapon of that character.
  void OnCarriedChanged(CBaseCharacterObject* character, bool silent) override;
  // The weapons of the carrier unload it first.
  void OnDelete() override;
  bool IsGroupable() const override { return CurrentBullets != 0; }

  CWeaponModuleTemplate* GetModuleTemplate() const;
  // Every weapon among the character's children whose magazine this is unloads it.
  void UnloadFromWeaponsOf(CBaseObject* character);
  void SetAccuracyMultiplier(float value) { accuracyMultiplier = value; }

  // ---- the record
  int32_t CurrentBullets = -1;
  float accuracyMultiplier = 1.0f;
};
