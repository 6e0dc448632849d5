#pragma once
// Helpers of the hand-written bindings. A raised error leaves the binding by a long jump, so a binding
// keeps no object with a destructor alive across a check.

#include <cstdio>

#include "platform/tolua/ToLua.h"

// Raises "invalid 'self' in function '<method>'".
[[noreturn]] inline void RaiseInvalidSelf(lua_State* L, const char* method) {
  char message[160];
  std::snprintf(message, sizeof message, "invalid 'self' in function '%s'", method);
  tolua_error(L, message);
}

// The engine object at index 1, or the "invalid 'self'" error naming the engine method.
template <typename T>
T* SelfOf(lua_State* L, const char* method) {
  T* self = static_cast<T*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidSelf(L, method);
  return self;
}
