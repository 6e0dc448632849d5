#pragma once
// CTargetter: what the player aims at and what the player can use. It lives inside the game control,
// which saves it and resets it; its frame step (aim ray, automatic choice, focus search, accuracy) is
// run by the player character. Held objects are dropped through InvalidateObject when they are deleted.
// Main thread.

#include <cstdint>

#include "core/time/GameTime.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "physics/LOSData.h"

class CBaseCharacterObject;
class CBaseObject;
class ChunkSaver;
struct McdModel;

class CTargetter {
 public:
  enum EMode : int32_t { MODE_AUTOMATIC = 0, MODE_MANUAL = 1 };
  // The saved images: "tar1" the record's first 17 bytes, "tar2" its bytes 18 to 159, in the record's
  // stored layout (184 bytes, the line of sight at 40).
  static constexpr int32_t kFirstImageSize = 17;
  static constexpr int32_t kSecondImageStart = 18;
  static constexpr int32_t kSecondImageSize = 142;
  static constexpr int32_t kStoredSize = 184;
  static constexpr float kDefaultRange = 30.0f;

  CTargetter();
  // As Reset.
  ~CTargetter();
  CTargetter(const CTargetter&) = delete;
  CTargetter& operator=(const CTargetter&) = delete;

  // A focused object hears "OnLooseFocus" and is forgotten; the held line of sight, the line of sight,
  // the aim times and TargetRagDoll are cleared and Range is 30.
  void Reset();
  // Nothing when both equal the current values; else they are stored and the targetter is reset.
  void ChangeMode(int32_t mode, bool focus);
  void ChangeTargetterType(bool type, float range);
  // AimStart := now, AimStartPoint := AimPoint (a weapon change, an attack).
  void RestartAiming();
  // The frame step, run by the player character: the manual or automatic choice of the target, the
  // focus search, the selected object and the accuracy.
  void Update();
  // The line of sight's target and type are cleared when it is the object; a focused object hears
  // "OnLooseFocus" and is forgotten; the selected object is forgotten too, so that nothing keeps it.
  void InvalidateObject(CBaseObject* object);
  // Selected when TargetterType is set, else Focus.
  CBaseObject* GetSelectedObject() const { return TargetterType ? Selected : Focus; }
  CBaseObject* GetTargettedObject() const { return LineOfSight.Target; }

  // The two saved images through the saver in its direction; on reading the line of sight's references
  // are cleared (the next update refills them). A chunk of another size is logged and ignored.
  void Serialize(ChunkSaver& saver);
  // The stored layout of the record, references as zero (tests and the savegame).
  void ToImage(uint8_t (&image)[kStoredSize]) const;
  void FromImage(const uint8_t (&image)[kStoredSize]);

  int32_t Mode = MODE_MANUAL;
  uint8_t FocusEnabled = 0;
  uint8_t TargetterType = 0;
  float Range = kDefaultRange;
  uint8_t TargetRagDoll = 0;
  CGameTime LastNoTargetTime;
  CGameTime AimStart;
  LOSData LineOfSight;
  CVector3 RayStart{0, 0, 0};
  CVector3 TargetPoint{0, 0, 0};
  CVector3 AimPoint{0, 0, 0};
  CVector3 AimStartPoint{0, 0, 0};
  CVector2 autotargetterScreenPosition{0, 0};
  float MinAccuracy = 0;
  float MaxAccuracy = 0;
  float CurrentAccuracy = 0;
  uint8_t IntersectDead = 0;
  uint8_t SightFlag = 0;
  float LineOfSightAllowance = 0;
  CBaseObject* Focus = nullptr;
  CBaseObject* Selected = nullptr;
  LOSData* HeldLineOfSight = nullptr;
  int32_t HeldType = P_LOS_NONE;

  // The screen aim point (normalised device coordinates, -1 .. 1; the centre by default) of the manual
  // ray and the focus test. Not saved.
  CVector2 ScreenAimPoint{0, 0};

  // The player's aim collision model: a thin cylinder of the physics kit (radius 0.02, the reach long,
  // in physics units) that the manual selection lays along the aim ray, centred half the reach along
  // it. Null until the first manual selection with a player body. It is kept out of the physics
  // world's space: nothing collides with it and the aim ray's line of sight cannot meet it. Owned.
  const McdModel* GetAimModel() const { return aimModel_; }
  // The reach the model's length was made for (game units).
  float GetAimModelReach() const { return aimModelReach_; }

 private:
  void PlaceAimModel(const CVector3& start, const CVector3& direction, float reach);
  McdModel* aimModel_ = nullptr;
  float aimModelReach_ = 0;
  float aimTransform_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  void DropFocus();
  void ClearHeld();
  void SelectManually(CBaseCharacterObject& player);
  // The automatic choice; with figuresOnly, only characters are candidates.
  void SelectAutomatically(CBaseCharacterObject& player, bool figuresOnly = false);
  void SearchFocus(CBaseCharacterObject& player, bool manual);
  void UpdateAccuracy(CBaseCharacterObject& player);
};
