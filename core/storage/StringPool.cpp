/*
 * Keeps texts one after another in a single character buffer, with a table of their starting
 * offsets, and hands out table positions as ids. Intern and FindOrAdd search first and append
 * through Add only when no equal text exists. Since entries are only appended, an id stays valid
 * while the buffer itself may move.
 */
#include "core/storage/StringPool.h"

#include <algorithm>
#include <cstring>

CPooledStringId EventNone, EventDeath, EventPickup, EventAction, EventAttack, EventJump, EventWeaponShow,
    EventWeaponHide, EventPhase0, EventPhase1, EventPhase2, EventPhase3, EventDialogAnimEnd, EventLuaCall;

CStringPool gStringPool;

CStringPool::CStringPool() {
  // Must follow the order of kFixedEventNames: the two lists are paired by position, and "NONE"
  // has to come first because blank texts map to 0.
  CPooledStringId* const ids[kFixedEventCount] = {
      &EventNone,   &EventDeath,      &EventPickup,        &EventAction, &EventAttack,
      &EventJump,   &EventWeaponShow, &EventWeaponHide,    &EventPhase0, &EventPhase1,
      &EventPhase2, &EventPhase3,     &EventDialogAnimEnd, &EventLuaCall};
  for (int i = 0; i < kFixedEventCount; ++i) *ids[i] = Add(kFixedEventNames[i]);
}

bool CStringPool::IsBlank(const char* text) {
  if (!text) return true;
  while (*text == ' ') ++text;
  return *text == '\0';
}

const char* CStringPool::GetText(CPooledStringId index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  // Points into the buffer, so it holds only until a text is added, which may move the store.
  return store_.data() + offsets_[static_cast<size_t>(index)];
}

CPooledStringId CStringPool::Find(const char* text) const {
  if (IsBlank(text)) return 0;
  const int32_t count = GetCount();
  for (int32_t i = 0; i < count; ++i) {
    if (std::strcmp(store_.data() + offsets_[static_cast<size_t>(i)], text) == 0) return i;
  }
  return -1;
}

void CStringPool::Intern(CPooledStringId& index, const char* text) {
  if (IsBlank(text)) {
    index = 0;
    return;
  }
  // Re-interning what the index already holds costs no search.
  if (const char* current = GetText(index); current && std::strcmp(current, text) == 0) return;
  index = FindOrAdd(text);
}

CPooledStringId CStringPool::FindOrAdd(const char* text) {
  if (IsBlank(text)) return 0;
  const CPooledStringId found = Find(text);
  return found >= 0 ? found : Add(text);
}

// Does not look for duplicates; FindOrAdd does that first.
CPooledStringId CStringPool::Add(const char* text) {
  const size_t length = std::strlen(text);
  const size_t used = store_.size();
  if (used + length + 1 > store_.capacity()) {
    // Grows by at least half the store (2 bytes when small), or doubles.
    const size_t grown = used + std::max<size_t>(used / 2, 2) + length + 1;
    store_.reserve(std::max(grown, store_.capacity() * 2));
  }
  // The offset table grows early, once it is more than nine tenths full.
  const size_t count = offsets_.size();
  // With room for 16 entries, the 15th still fits (140 is not above 144), and the 16th makes the
  // table grow to 32 (150 is).
  if (count == offsets_.capacity() || count * 10 > offsets_.capacity() * 9) {
    offsets_.reserve(offsets_.capacity() == 0 ? 2 : offsets_.capacity() * 2);
  }
  offsets_.push_back(static_cast<int32_t>(used));
  store_.insert(store_.end(), text, text + length + 1);
  return static_cast<CPooledStringId>(count);
}
