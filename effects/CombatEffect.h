#pragma once
// CCombatEffect: one running attack's effect: the elements one shot or blow started, with the objects,
// points and times they read. It lives on the object manager's combat-effects list, steps through three
// phases (start of the attack, the hit, waiting for its elements) and deletes itself once its last
// element has ended. CSpecialEffect, derived from it, is an effect a script or the game started on an
// object (or at a point): it lives on the special-effects list, follows its owner and stays there idle
// once its elements have ended. Both own their elements. Main thread only.

#include <cstdint>

#include "core/storage/StringPool.h"
#include "core/time/GameTime.h"
#include "effects/HitRecord.h"
#include "math/Vector3.h"
#include "scene/DynArray.h"

class CBaseObject;
class CBaseTemplate;
class CObjectManager;
class CSfxCommonElement;
class CSfxElement;
class CSpecialEffect;

// Attack result codes and their names.
enum ECombatResult : int32_t {
  RESULT_NONE = 0,
  RESULT_OUT_OF_RANGE = 1,
  RESULT_INVALID_ANGLE = 2,
  RESULT_NO_TARGET = 3,
  RESULT_ROLL_MISSED = 4,
  RESULT_NO_LINE_OF_SIGHT = 5,
  RESULT_HIT = 6,
};
const char* GetCombatResultName(int32_t result);

// The section codes of an effect description: the moment a start is made for.
enum EEffectSectionCode : int32_t {
  SECTION_BEFORE = 0,      // "BE"
  SECTION_ATTACK = 1,      // "AT"
  SECTION_HIT = 2,         // "HT"
  SECTION_UNPREFIXED = 4,  // no prefix: the start of an attack
  SECTION_PHASE0 = 5,      // "P0" .. "P3": 5 .. 8
  SECTION_DAMAGE = 9,      // prefix equal to the name
  SECTION_SPECIAL = 10,    // prefix equal to the name
};

class CCombatEffect {
 public:
  static constexpr int kNameSize = 64;

  CCombatEffect();
  virtual ~CCombatEffect();
  CCombatEffect(const CCombatEffect&) = delete;
  CCombatEffect& operator=(const CCombatEffect&) = delete;

  // The source, target, hit object or weapon.
  virtual bool IsAssociatedWith(const CBaseObject* object) const;
  // Every element hears of the object, then every field that names it is cleared.
  virtual void DropAssociations(CBaseObject* object);
  // Draws the running elements that are in the view.
  virtual void Render(bool skip);
  virtual void ReplaceObjectReference(CBaseObject* oldObject, CBaseObject* newObject);
  // Every element gets the event at now.
  virtual void SendEvent(CPooledStringId event);

  // Reads the description and starts the elements of the sections that fit the code (see
  // EffectDescription.h). materialIndex decides the conditions of codes 0 to 8; sectionName is the
  // prefix of codes 9 and 10. False when a taken section was "no-commons"; a null text gives true.
  bool StartEffectDescription(int32_t code, const char* text, int32_t trajectory, float speed,
                              float parameterA, CSfxCommonElement* common, int32_t materialIndex,
                              const char* sectionName, const CGameTime* start);

  // The phase step, once a frame before Update; may delete the instance.
  void Step();
  // The hit of the attack (phase 1): the ray or the player's targetter, the hit record, the accuracy
  // roll, the "AT" and "HT" sections, the target's callbacks and impulses, noise and ammunition.
  void ResolveHit();
  // Replaces the shot line: the start point and the shot vector (a direction times the shot length).
  void SetShotLine(const CVector3& start, float x, float y, float z);
  // The elements' update at now plus the time offset; finished elements are removed.
  void Update();
  // Every element stops now and is finished.
  void StopAll();
  // An animation's "SFX-PHASE-<i>": the elements hear it and the "P<i>" sections start.
  void SignalPhase(int32_t phase);
  void AbortWithAttack();
  void DestroyAttackerIfFlagged();

  CDynArray<CSfxElement*>& GetElements() { return elements; }
  int32_t GetId() const { return id_; }
  // Now as the instances see it: the frame's game time.
  static CGameTime Now();

  char name[kNameSize] = {};
  int32_t weaponKind = 0;
  int32_t weaponCategory = 0;
  float rangeStep = 0.0f;
  float attackNoiseRange = 0.0f;
  int32_t detonationTrigger = 0;
  CBaseTemplate* weaponTemplate = nullptr;
  CBaseTemplate* ammunitionTemplate = nullptr;
  CBaseObject* weapon = nullptr;
  int32_t result = RESULT_NONE;
  int32_t phase = 0;
  float startSeconds = 0.0f;
  float ammunitionValue = 0.0f;
  float damage = 0.0f;
  float accuracy = 0.0f;
  char attackType[12] = {};
  int32_t userValue = 0;
  int32_t damageReference = -1;
  CHitRecord hit;
  int32_t material = -1;
  CBaseObject* sourceObject = nullptr;
  CBaseObject* targetObject = nullptr;
  CBaseObject* hitObject = nullptr;
  uint8_t hitTerrain = 0;
  CVector3 startPoint{0.0f, 0.0f, 0.0f};
  CVector3 shotVector{0.0f, 0.0f, 0.0f};
  CVector3 targetPoint{0.0f, 0.0f, 0.0f};
  uint8_t IsOnCombatEffectsList = 0;
  CCombatEffect* CombatEffects_prev = nullptr;
  CCombatEffect* CombatEffects_next = nullptr;
  uint8_t IsOnSpecialEffectsList = 0;
  CSpecialEffect* SpecialEffects_prev = nullptr;
  CSpecialEffect* SpecialEffects_next = nullptr;
  float updateSeconds = 0.0f;
  float timeOffset = 0.0f;
  CDynArray<CSfxElement*> elements;
  uint8_t destroyAttacker = 0;

 protected:
  // The chain of the unprefixed or phase sections: ammunition, weapon, then the Globals' ones.
  void StartChain(int32_t code, bool withTrajectory, bool globalsWithoutWeapon, int32_t materialIndex,
                  CSfxCommonElement* common = nullptr);

 private:
  int32_t id_;
};

class CSpecialEffect : public CCombatEffect {
 public:
  // The standard effects by index.
  static constexpr const char* kStandardEffectNames[4] = {"Item-floater", "Item-taken", "Item-drop",
                                                          "Appear-character"};

  CSpecialEffect() = default;
  ~CSpecialEffect() override;

  bool IsAssociatedWith(const CBaseObject* object) const override;

  // Starts on the owner (source and target): the named sections of the text, or without "#" the text as
  // the section name in the owner template's and then the Globals' "Special_effects". The elements
  // follow the owner (its barrel, its box, their anchors): no carrier holds them in one place. A second
  // start moves the points and times but starts no further elements. True.
  virtual bool StartOnObject(CBaseObject* owner, const char* text, double duration, float offset,
                             const CHitRecord* hitRecord);
  virtual void StartStandardEffect(CBaseObject* owner, int32_t index, double duration, float offset);
  virtual void StopElements();
  virtual void RemoveAllElements();
  virtual void FrameHook() {}
  // Follows the owner's box centre, then the elements' update.
  virtual void UpdateSpecial();

  // The start without an owner, at a point, delayed; without "#" the fallback description stands for the
  // owner template's. Every element is carried by a static carrier at the point. True.
  bool Start(const char* text, double duration, double delay, const char* fallback, float x, float y,
             float z);

  uint8_t running = 0;
  uint8_t started = 0;
  CGameTime specialStartTime;
  CGameTime specialEndTime;

 private:
  // The sections of a start: the named ones or the descriptions' ones by the text as a name, carried by
  // the carrier (null: the elements follow the owner).
  void StartSections(const char* text, const char* ownerDescription, const CGameTime& start,
                     CSfxCommonElement* carrier);
};

// Every special effect whose source is the object gets the event; the list may change meanwhile.
void SendEventToSpecialEffectsOfOwner(CBaseObject* object, CPooledStringId event);
// The per-frame order: every combat effect's Step, every special effect's FrameHook, every combat
// effect's Update, every running special effect's update.
void UpdateAllEffects();
// Pass 11 of the scene renderer.
void RenderCombatEffects();
void RenderSpecialEffects();
// The object is deleted: every instance associated with it drops it (logged).
void DropAssociationsWithObject(CBaseObject* object);
// Every effect whose source is the object stops: special effects, then combat effects.
void StopEffectsOfOwner(CBaseObject* object);
// Every combat effect, then every special effect, of the manager leaves its list and is deleted.
void DeleteAllEffects(CObjectManager& manager);

// A new attack of the attacker with the weapon at the target (or null), on the combat-effects list; null
// (nothing made) when a character's weapon has no ammunition or another attacker's weapon uses some.
CCombatEffect* CreateCombatEffect(CBaseObject* attacker, CBaseObject* target, CBaseObject* weapon,
                                  int32_t userValue);
// The instance whose hit a target's OnHit is being told of, or null outside that call.
CCombatEffect* GetResolvingCombatEffect();
// While it lives, the instance is the one whose hit is being told (the current hit); the one before
// comes back at its end.
class CResolvingScope {
 public:
  explicit CResolvingScope(CCombatEffect* effect);
  ~CResolvingScope();
  CResolvingScope(const CResolvingScope&) = delete;
  CResolvingScope& operator=(const CResolvingScope&) = delete;

 private:
  CCombatEffect* outer_;
};
