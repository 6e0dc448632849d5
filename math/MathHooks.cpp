/*
 * Four process-wide atomics, each with its own setter and no lock, so no two of them change
 * together. UseSSEPath combines the last two into one answer.
 */
#include "math/MathHooks.h"

#include <atomic>

namespace {

std::atomic<const CCullingContext*> gCullingContext{nullptr};
std::atomic<WireBoxHook> gWireBoxHook{nullptr};
std::atomic<int> gSSESupportWord{2};
std::atomic<UseSSEExtensionQuery> gUseSSEExtensionQuery{nullptr};

}  // namespace

void SetCullingContext(const CCullingContext* context) {
  // Release pairs with the acquire in GetCullingContext: a thread that sees the pointer also sees
  // what was written to the object before it was installed.
  gCullingContext.store(context, std::memory_order_release);
}

const CCullingContext* GetCullingContext() {
  return gCullingContext.load(std::memory_order_acquire);
}

void SetWireBoxHook(WireBoxHook hook) {
  gWireBoxHook.store(hook, std::memory_order_release);
}

WireBoxHook GetWireBoxHook() {
  return gWireBoxHook.load(std::memory_order_acquire);
}

void SetSSESupportWord(int word) {
  gSSESupportWord.store(word, std::memory_order_relaxed);
}

int GetSSESupportWord() {
  return gSSESupportWord.load(std::memory_order_relaxed);
}

void SetUseSSEExtensionQuery(UseSSEExtensionQuery query) {
  gUseSSEExtensionQuery.store(query, std::memory_order_release);
}

bool UseSSEPath() {
  if (gSSESupportWord.load(std::memory_order_relaxed) != 2) return false;
  // Loaded once, so the null test and the call use the same pointer even if another thread
  // replaces it in between.
  const UseSSEExtensionQuery query = gUseSSEExtensionQuery.load(std::memory_order_acquire);
  return !query || query();
}
