#include "character/MovementMode.h"

#include <array>

namespace {

constexpr int kKindCount = MM_CLIMB_START_DOWN + 1;

constexpr std::array<const char*, kKindCount> kNames = {
    nullptr, "run",         "jump_run",     "jump_walk",   "ladder", "walk",  "sneak",
    "catch", "silentkill",  "roll",         "wallwalk",    "block",  "block", "movetopoint",
    "carry", "TunelJumpIn", "TunelJumpOut", "sneak_tunel", "lean",   nullptr, "ladder_jump",
    nullptr, nullptr,       nullptr,        nullptr};

std::array<CMovementMode::Maker, kKindCount>& Makers() {
  static std::array<CMovementMode::Maker, kKindCount> makers{};
  return makers;
}

}  // namespace

CMovementMode::CMovementMode(CBaseCharacterObject* owner, int32_t kind)
    : Owner(owner), Name(NameOfKind(kind)), Kind(kind) {}

const char* CMovementMode::NameOfKind(int32_t kind) {
  return kind >= 0 && kind < kKindCount ? kNames[static_cast<size_t>(kind)] : nullptr;
}

std::unique_ptr<CMovementMode> CMovementMode::Make(CBaseCharacterObject& owner, int32_t kind) {
  if (kind >= 0 && kind < kKindCount) {
    if (Maker maker = Makers()[static_cast<size_t>(kind)]) return maker(owner);
  }
  return std::make_unique<CMovementMode>(&owner, kind);
}

void CMovementMode::RegisterMaker(int32_t kind, Maker maker) {
  if (kind >= 0 && kind < kKindCount) Makers()[static_cast<size_t>(kind)] = maker;
}
