#pragma once
// The tunnel modes of the player: the jump into a tunnel or fan (kind 15, "TunelJumpIn"), which plays
// the jump-in animation while the body glides for half a second to the mouth at height 0 and ends in
// the crawl; the crawl (kind 17, "sneak_tunel") at the tunnel speeds; and the jump out (kind 16,
// "TunelJumpOut"), which ends in walk with the weapon drawn again. The tunnel object gets "Close" once
// the player has passed; the player's script "TunnelJumpInEnd" and "TunnelJumpOutEnd". The tunnel is
// not owned: a mode forgets it when it is deleted. Main thread.

#include <cstdint>

#include "character/MovementMode.h"

class CMovementModeTunnelJump final : public CMovementMode {
 public:
  static constexpr int32_t kInBlockSize = 56;
  static constexpr int32_t kOutBlockSize = 52;
  // Kind 15 or 16.
  CMovementModeTunnelJump(CBaseCharacterObject* owner, int32_t kind);

  void Reset() override;
  void Move(const CVector3& direction) override;
  int32_t ProcessInput(int32_t flags) override;
  float UpdateAnimation() override;
  // The base chunks, "mvM1" (56 bytes in, 52 out) and "$gat" (the tunnel).
  void Serialize(int32_t direction) override;
  // Never a character.
  bool CanTarget(CBaseObject* object) override;
  void OnObjectDeleted(CBaseObject* object) override;

  void SetFan(int32_t fan) { Fan = fan; }
  // Keeps the tunnel and computes where the glide ends.
  void SetTunnel(CBaseObject* tunnel);
  bool IsJumpIn() const { return Kind == MM_TUNEL_JUMP_IN; }

  int32_t tunnelSpare0 = 0;
  float StartYaw = 0.0f;
  float TargetYaw = 0.0f;
  int32_t tunnelSpare1 = 0;
  CGameTime GlideEnd;
  int32_t Fresh = 1;
  CVector3 Target{0.0f, 0.0f, 0.0f};
  CVector3 Start{0.0f, 0.0f, 0.0f};
  int32_t Fan = 0;
  CBaseObject* Tunnel = nullptr;
};

class CMovementModeSneakTunnel final : public CMovementMode {
 public:
  explicit CMovementModeSneakTunnel(CBaseCharacterObject* owner);

  float GetSpeed() override;
  int32_t ProcessInput(int32_t flags) override;
  float UpdateAnimation() override;
  bool CanTarget(CBaseObject* object) override;
};

// The Y angle of the tunnel's rotation in degrees (0..360).
float TunnelYaw(const CBaseObject& tunnel);
// Where a tunnel's mouth lies outside: 10 units in front of a fan, else (5 x XZ_tiles - 2 x the
// smallest extent of its template box) in front; the player's template gives XZ_tiles.
CVector3 TunnelEntryPoint(const CBaseObject& tunnel, const CBaseCharacterObject& player, bool fan);

// Registers the three modes' makers.
void RegisterTunnelMovementModes();
