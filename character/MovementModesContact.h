#pragma once
// The player's close-contact modes with another character: carrying a body (kind 14, "carry"), which
// grabs a lying body's feet or hands with two ball joints at the grab animation's "!PICKUP" key and
// drags it backwards; catching (kind 7, "catch"), which holds a character 7 units in front and may kill
// it into its rag-doll; and the silent kill (kind 8, "silentkill"), which slides the player 8 units
// behind the victim in a quarter of a second and kills it at the knife animation's "!ATTACK" key. The
// other character is not owned: a mode forgets it when it is deleted. Main thread.

#include <cstdint>

#include "character/MovementMode.h"
#include "math/Matrix.h"

struct MdtConstraint;
class CRagDollElement;

class CMovementModeCarry final : public CMovementMode {
 public:
  static constexpr int32_t kBlockSize = 88;
  explicit CMovementModeCarry(CBaseCharacterObject* owner);

  float GetSpeed() override;
  void Reset() override;
  void Move(const CVector3& direction) override;
  int32_t ProcessInput(int32_t flags) override;
  float UpdateAnimation() override;
  // The base chunks, "mvM1" (88 bytes), "$gat" (the body), "%joL" and "%joR" (the joints).
  void Serialize(int32_t direction) override;
  // The body goes: its joints are destroyed and the carry ends.
  void OnObjectDeleted(CBaseObject* object) override;

  // The move-to-point mode hands the body over on arrival; a character becomes the carried body and
  // gets "OnPickedUp" with the player.
  void OnPickedUp(CBaseObject* object);
  // The drop: phase 2; with both joints the body is let go ("OnDropped") and the joints destroyed.
  void OnDropped();
  CBaseCharacterObject* GetCarried() const { return Carried; }
  // The limbs (feet or hands) that the grab takes: the pair whose summed distance from the point is
  // smaller (the feet on a tie); false when any of the four limb bodies is missing.
  static bool ChooseLimbs(CBaseCharacterObject& body, const CVector3& from, CRagDollElement*& left,
                          CRagDollElement*& right);

  uint8_t carrySpare = 0;
  uint8_t Fresh = 1;
  Matrix MountTransform = Matrix::Identity();
  float MassRatio = 1.0f;
  CGameTime PickupTime;
  CGameTime GrabEnd;
  MdtConstraint* JointLeft = nullptr;
  MdtConstraint* JointRight = nullptr;
  CRagDollElement* LimbLeft = nullptr;
  CRagDollElement* LimbRight = nullptr;
  CBaseCharacterObject* Carried = nullptr;

 private:
  void AttachCarried();
  void CreateJoints(CRagDollElement* left, CRagDollElement* right, const CVector3& leftPoint,
                    const CVector3& rightPoint);
  void DestroyJoints();
  void StoreMountTransform();
};

class CMovementModeCatch final : public CMovementMode {
 public:
  static constexpr int32_t kBlockSize = 8;
  explicit CMovementModeCatch(CBaseCharacterObject* owner);

  float GetSpeed() override;
  void Reset() override;
  void Move(const CVector3& direction) override;
  int32_t ProcessInput(int32_t flags) override;
  float UpdateAnimation() override;
  // The base chunks, "mvM1" (8 bytes) and the held character ("$hld"), whose pairing a load restores.
  void Serialize(int32_t direction) override;
  void OnObjectDeleted(CBaseObject* object) override;

  // The character is held: dead for its own updates, no collisions with the player, its body off.
  void SetHeld(CBaseCharacterObject* character);
  CBaseCharacterObject* GetHeld() const { return Held; }

  CBaseCharacterObject* Held = nullptr;
  uint8_t catchSpare = 0;
  uint8_t Fresh = 1;
  int32_t HeldAnimation = 0;
  // A load brought the held character back: its pairing is made again at the next frame.
  uint8_t PairingPending = 0;
};

class CMovementModeSilentKill final : public CMovementMode {
 public:
  static constexpr int32_t kBlockSize = 124;
  explicit CMovementModeSilentKill(CBaseCharacterObject* owner);

  void Reset() override;
  void Move(const CVector3& direction) override;
  int32_t ProcessInput(int32_t flags) override;
  float UpdateAnimation() override;
  int32_t GetCameraAnimation() override;
  // The base chunks, "mvM1" (124 bytes), "$ene" (the victim) and "MMod" (the kill kind).
  void Serialize(int32_t direction) override;
  void OnObjectDeleted(CBaseObject* object) override;

  void SetVictim(CBaseCharacterObject* victim, int32_t kind, float force);
  // The camera's matrix: the victim's rotation, 8 units behind it.
  Matrix GetKillCameraMatrix() const;

  CBaseCharacterObject* Victim = nullptr;
  int32_t killSpare0 = 0;
  int32_t VictimAnimation = 0;
  int32_t killSpare1 = 0;
  CGameTime KillTime;
  Matrix VictimMatrix = Matrix::Identity();
  CVector3 SlideStart{0.0f, 0.0f, 0.0f};
  float VictimYaw = 0.0f;
  float SlideBlend = 0.0f;
  float Force = 500.0f;
  int32_t Fresh = 1;
  int32_t killSpare2 = 0;
  CGameTime EndTime;
  int32_t KillKind = 0;

 private:
  void Kill();
};

// Switches off the collisions between the two characters, takes the other's model out of the
// collision space and disables its body.
void DetachFromPlayer(CBaseCharacterObject& player, CBaseCharacterObject& other);

// Registers the three modes' makers.
void RegisterContactMovementModes();
