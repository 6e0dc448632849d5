#include "character/CharacterAction.h"

#include <array>

namespace {

constexpr std::array<const char*, CCharacterAction::kKindCount> kNames = {
    "free", "hide_weapon", "draw_weapon", "shoot", "reload", "throw", "throwlow"};

std::array<CCharacterAction::Maker, CCharacterAction::kKindCount>& Makers() {
  static std::array<CCharacterAction::Maker, CCharacterAction::kKindCount> makers{};
  return makers;
}

}  // namespace

CCharacterAction::CCharacterAction(CBaseCharacterObject* owner, int32_t kind)
    : Owner(owner), Name(NameOfKind(kind)), Kind(kind) {}

const char* CCharacterAction::NameOfKind(int32_t kind) {
  return kind >= 0 && kind < kKindCount ? kNames[static_cast<size_t>(kind)] : nullptr;
}

std::unique_ptr<CCharacterAction> CCharacterAction::Make(CBaseCharacterObject& owner, int32_t kind) {
  if (kind >= 0 && kind < kKindCount) {
    if (Maker maker = Makers()[static_cast<size_t>(kind)]) return maker(owner);
  }
  return std::make_unique<CCharacterAction>(&owner, kind);
}

void CCharacterAction::RegisterMaker(int32_t kind, Maker maker) {
  if (kind >= 0 && kind < kKindCount) Makers()[static_cast<size_t>(kind)] = maker;
}
