// The bit library: integer bit operations on Lua numbers, as global functions.

#include <cstdint>

#include "bindings/BindingSupport.h"
#include "bindings/ScriptPackages.h"

namespace {

// A Lua number as 32 bits, read as a "number int" (4294967295 is -1); anything but a number is the
// library's argument error.
uint32_t Bits(lua_State* L, int narg) {
  luaL_checknumber(L, narg);
  return static_cast<uint32_t>(bind::Int(L, narg));
}

int PushSigned(lua_State* L, uint32_t bits) {
  lua_pushnumber(L, static_cast<int32_t>(bits));
  return 1;
}

int PushUnsigned(lua_State* L, uint32_t bits) {
  lua_pushnumber(L, bits);
  return 1;
}

int BitNot(lua_State* L) {
  return PushSigned(L, ~Bits(L, 1));
}

// The remainder of truncating division; a zero divisor, or the one quotient that does not fit
// (-2147483648 / -1), is a script error.
int BitMod(lua_State* L) {
  const int32_t a = static_cast<int32_t>(Bits(L, 1));
  const int32_t b = static_cast<int32_t>(Bits(L, 2));
  if (b == 0) return luaL_error(L, "imod: division by zero");
  if (a == INT32_MIN && b == -1) return luaL_error(L, "imod: -2147483648 divided by -1 does not fit");
  lua_pushnumber(L, a % b);
  return 1;
}

template <uint32_t (*Combine)(uint32_t, uint32_t)>
int Fold(lua_State* L) {
  uint32_t bits = Bits(L, 1);
  const int count = lua_gettop(L);
  for (int i = 2; i <= count; ++i) bits = Combine(bits, Bits(L, i));
  return PushSigned(L, bits);
}

uint32_t And(uint32_t a, uint32_t b) {
  return a & b;
}
uint32_t Or(uint32_t a, uint32_t b) {
  return a | b;
}
uint32_t Xor(uint32_t a, uint32_t b) {
  return a ^ b;
}

int ShiftLeft(lua_State* L) {
  return PushSigned(L, Bits(L, 1) << (Bits(L, 2) & 31));
}

int ShiftRight(lua_State* L) {
  return PushUnsigned(L, Bits(L, 1) >> (Bits(L, 2) & 31));
}

int ShiftRightArithmetic(lua_State* L) {
  const int32_t a = static_cast<int32_t>(Bits(L, 1));
  return PushSigned(L, static_cast<uint32_t>(a >> (Bits(L, 2) & 31)));
}

// (a AND NOT mask) OR b, unsigned; b is not masked.
int BitChange(lua_State* L) {
  const uint32_t a = Bits(L, 1);
  const uint32_t b = Bits(L, 2);
  const uint32_t mask = Bits(L, 3);
  return PushUnsigned(L, (a & ~mask) | b);
}

}  // namespace

void OpenBitLibrary(lua_State* L) {
  const luaL_Reg functions[] = {
      {"bnot", BitNot},    {"imod", BitMod},      {"band", Fold<And>},    {"bor", Fold<Or>},
      {"bxor", Fold<Xor>}, {"lshift", ShiftLeft}, {"rshift", ShiftRight}, {"arshift", ShiftRightArithmetic},
      {"bchg", BitChange},
  };
  for (const luaL_Reg& function : functions) lua_register(L, function.name, function.func);
}
