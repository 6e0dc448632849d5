#include "character/Targetter.h"

#include <cstring>

#include "character/CharacterEvents.h"
#include "character/ChunkTransfer.h"
#include "core/frame/GameFrame.h"
#include "core/storage/ChunkSaver.h"

namespace {

using character_chunks::CBlockCursor;

// Offsets of the stored layout.
constexpr size_t kLineOfSight = 40;

// The record in its stored layout, both directions. References (the line of sight's target and hit
// model, focus, selection, the held line of sight) are stored as zero and never read back.
void Image(CTargetter& t, uint8_t* bytes, bool writing) {
  CBlockCursor c(bytes, writing);
  c.At(4, t.Mode);
  c.At(8, t.FocusEnabled);
  c.At(9, t.TargetterType);
  c.At(12, t.Range);
  c.At(16, t.TargetRagDoll);
  c.At(24, t.LastNoTargetTime);
  c.At(32, t.AimStart);
  LOSData& los = t.LineOfSight;
  c.At(kLineOfSight + 4, los.Type);
  c.At(kLineOfSight + 8, los.Point);
  c.At(kLineOfSight + 20, los.Normal);
  c.At(kLineOfSight + 32, los.Material);
  c.At(kLineOfSight + 44, los.TriangleFlags);
  c.At(kLineOfSight + 45, los.GlassOnTheWay);
  c.At(kLineOfSight + 46, los.HitGlass);
  c.At(88, t.RayStart);
  c.At(100, t.TargetPoint);
  c.At(112, t.AimPoint);
  c.At(124, t.AimStartPoint);
  c.At(136, t.autotargetterScreenPosition);
  c.At(144, t.MinAccuracy);
  c.At(148, t.MaxAccuracy);
  c.At(152, t.CurrentAccuracy);
  c.At(156, t.IntersectDead);
  c.At(157, t.SightFlag);
  c.At(160, t.LineOfSightAllowance);
  c.At(176, t.HeldType);
}

}  // namespace

CTargetter::CTargetter() {
  LineOfSight.Material = -1;
}

CTargetter::~CTargetter() {
  Reset();
}

void CTargetter::DropFocus() {
  CBaseObject* focus = Focus;
  Focus = nullptr;
  if (focus) RaiseCharacterEvent<SCRIPT_EVENT_ON_LOOSE_FOCUS>(focus);
}

void CTargetter::Reset() {
  DropFocus();
  HeldLineOfSight = nullptr;
  HeldType = P_LOS_NONE;
  LineOfSight = LOSData();
  AimStart = CGameTime();
  LastNoTargetTime = CGameTime();
  TargetRagDoll = 0;
  Range = kDefaultRange;
}

void CTargetter::ChangeMode(int32_t mode, bool focus) {
  if (Mode == mode && (FocusEnabled != 0) == focus) return;
  Mode = mode;
  FocusEnabled = focus ? 1 : 0;
  Reset();
}

void CTargetter::ChangeTargetterType(bool type, float range) {
  TargetterType = type ? 1 : 0;
  Range = range;
}

void CTargetter::RestartAiming() {
  AimStart = GameFrame().CurrentFrameTime;
  AimStartPoint = AimPoint;
}

void CTargetter::InvalidateObject(CBaseObject* object) {
  if (!object) return;
  if (LineOfSight.Target == object) {
    LineOfSight.Target = nullptr;
    LineOfSight.Type = P_LOS_NONE;
    LineOfSight.UserData = ModelUserData{MODEL_USER_OBJECT, nullptr};
  }
  if (Selected == object) Selected = nullptr;
  if (Focus == object) DropFocus();
}

void CTargetter::ToImage(uint8_t (&image)[kStoredSize]) const {
  std::memset(image, 0, sizeof image);
  Image(const_cast<CTargetter&>(*this), image, true);
}

void CTargetter::FromImage(const uint8_t (&image)[kStoredSize]) {
  Image(*this, const_cast<uint8_t*>(image), false);
  LineOfSight.Target = nullptr;
  LineOfSight.UserData = ModelUserData{MODEL_USER_OBJECT, nullptr};
}

void CTargetter::Serialize(ChunkSaver& saver) {
  uint8_t image[kStoredSize];
  ToImage(image);
  const bool first =
      character_chunks::TransferExact(saver, "tar1", image, kFirstImageSize, "GAME", "Game control");
  const bool second = character_chunks::TransferExact(saver, "tar2", image + kSecondImageStart,
                                                      kSecondImageSize, "GAME", "Game control");
  if (first || second) FromImage(image);
}
