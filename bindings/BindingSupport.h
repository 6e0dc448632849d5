#pragma once
// Helpers of the hand-written bindings, one set for every package. A raised error leaves the binding by
// a long jump, so a binding keeps no object with a destructor alive across a check.
//
// A binding tests its arguments in order (Args), fetches them (Float, Int, Ref, ...), tests references
// before self, calls the engine and pushes its results. An overloaded script name is a chain: each link
// tests its own signature and on a mismatch hands the call to the link registered before it; the first
// link raises the name's "#ferror in function" message. Only a failed type test hands on: a nil reference
// or a null self found after the tests passed raises at once.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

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

// The rest of the set lives in `bind`.
namespace bind {

// Raises "#ferror in function '<script name>'." (expanded with the failed argument and its types).
[[noreturn]] inline void FunctionError(lua_State* L, const char* script) {
  char message[160];
  std::snprintf(message, sizeof message, "#ferror in function '%s'.", script);
  tolua_error(L, message);
}

// Raises "invalid 'self' in accessing variable '<name>'".
[[noreturn]] inline void RaiseInvalidVariableSelf(lua_State* L, const char* variable) {
  char message[160];
  std::snprintf(message, sizeof message, "invalid 'self' in accessing variable '%s'", variable);
  tolua_error(L, message);
}

// One argument of a signature: a type name ("number", "string", "bool", a class or "const <class>") and
// whether it may be left out (optional trailing arguments only). A bare type name is a required
// argument, so a signature reads {kSelf, "number", Opt("bool")}.
struct CArg {
  constexpr CArg(const char* type, bool optional = false) : type(type), optional(optional) {}
  const char* type;
  bool optional = false;
};

// An optional trailing argument of the type.
constexpr CArg Opt(const char* type) {
  return {type, true};
}

// The tag of a type name: Lua's basic types, "bool" and the usertypes.
inline int TagOf(lua_State* L, const char* type) {
  return tolua_tag(L, type);
}

// Tests the arguments from index `first` in order, then that nothing follows the last one.
inline bool Args(lua_State* L, int first, std::initializer_list<CArg> args) {
  int index = first;
  for (const CArg& arg : args) {
    if (!tolua_istype(L, index, TagOf(L, arg.type), arg.optional ? 1 : 0)) return false;
    ++index;
  }
  return tolua_isnoobj(L, index);
}

// Args for a signature of class arguments alone (the names as template arguments), in one runtime call:
// the same tests and kept failures; `out` gets the engine pointers (null for nil) for RefTo and SelfFrom,
// so that the hot bindings test each userdata once.
template <const char*... kTypes>
bool UserArgs(lua_State* L, int first, void* (&out)[sizeof...(kTypes)]) {
  static constexpr const char* kNames[] = {kTypes...};
  return tolua_checkusertypes(L, first, kNames, static_cast<int>(sizeof...(kTypes)), out);
}

// Raises "#ferror (nil passed as reference)" naming the argument at the index and the type it was
// tested against.
[[noreturn]] inline void NilReference(lua_State* L, int index) {
  tolua_keepfailure(L, index, tolua_testedtype(L, index));
  tolua_error(L, "#ferror (nil passed as reference)");
}

// Ref of a pointer UserArgs handed out for the argument at the index.
template <typename T>
T& RefTo(lua_State* L, void* value, int index) {
  if (!value) NilReference(L, index);
  return *static_cast<T*>(value);
}

// SelfOf of a pointer UserArgs handed out.
template <typename T>
T& SelfFrom(lua_State* L, void* value, const char* method) {
  if (!value) RaiseInvalidSelf(L, method);
  return *static_cast<T*>(value);
}

// A number argument in single precision (an absent optional one takes `def`). Outside the float range
// the value rounds to the nearest end or to an infinity, as an IEEE conversion does.
inline float Float(lua_State* L, int index, double def = 0) {
  const double value = tolua_getnumber(L, index, def);
  constexpr double kMax = std::numeric_limits<float>::max();
  constexpr double kHalfStepAboveMax = 0x1p103;  // half the spacing of floats at the top of the range
  if (std::fabs(value) > kMax) {
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    const float end = std::fabs(value) < kMax + kHalfStepAboveMax ? std::numeric_limits<float>::max()
                                                                  : std::numeric_limits<float>::infinity();
    return value < 0 ? -end : end;
  }
  return static_cast<float>(value);
}

// A "number int" argument: truncated toward zero, then its low 32 bits read as signed (4294967295 gives
// -1); NaN and the infinities give 0.
inline int32_t Int(lua_State* L, int index, double def = 0) {
  const double value = tolua_getnumber(L, index, def);
  if (!std::isfinite(value)) return 0;
  double low = std::fmod(std::trunc(value), 4294967296.0);  // exact for every double
  if (low < 0) low += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(low));
}

// Raises "#vinvalid type in variable assignment." (expanded with the type of the value assigned, at index
// 2, and the type it was tested against).
[[noreturn]] inline void InvalidAssignment(lua_State* L) {
  tolua_keepfailure(L, 2, tolua_testedtype(L, 2));
  tolua_error(L, "#vinvalid type in variable assignment.");
}

// A class argument the engine takes by reference: nil raises "#ferror (nil passed as reference)".
template <typename T>
T& Ref(lua_State* L, int index) {
  T* value = static_cast<T*>(tolua_getusertype(L, index, nullptr));
  if (!value) NilReference(L, index);
  return *value;
}

// Raises "#ferror (a <what> that is not finite) in function '<name>'." naming the argument.
[[noreturn]] inline void NotFinite(lua_State* L, int index, const char* what, const char* name) {
  char expected[96];
  std::snprintf(expected, sizeof expected, "%s with finite %s", tolua_testedtype(L, index),
                std::strcmp(what, "number") == 0 ? "value" : "components");
  tolua_keepfailure(L, index, expected);
  char message[192];
  std::snprintf(message, sizeof message, "#ferror (a %s that is not finite) in function '%s'.", what, name);
  tolua_error(L, message);
}

// The components of a value argument that must be finite before the engine takes it: the math types
// (x, y, z and w, sixteen matrix entries, a box's corners) as their floats.
template <typename T>
bool AllFinite(const T& value) {
  static_assert(
      std::is_trivially_copyable_v<T> && alignof(T) == alignof(float) && sizeof(T) % sizeof(float) == 0,
      "floats alone");
  float components[sizeof(T) / sizeof(float)];
  std::memcpy(components, &value, sizeof components);
  for (float c : components) {
    if (!std::isfinite(c)) return false;
  }
  return true;
}

// A number argument that must be finite (a position, a distance, a time the engine acts on).
inline double FiniteNumber(lua_State* L, int index, const char* name, double def = 0) {
  const double value = tolua_getnumber(L, index, def);
  if (!std::isfinite(value)) NotFinite(L, index, "number", name);
  return value;
}
// The same in single precision: a number that rounds to an infinity is refused too.
inline float FiniteFloat(lua_State* L, int index, const char* name, double def = 0) {
  const float value = Float(L, index, def);
  if (!std::isfinite(value)) NotFinite(L, index, "number", name);
  return value;
}

// A vector, matrix or box argument the engine acts on: nil raises the nil-reference error, a component
// that is not finite (NaN, an infinity) the not-finite error naming the function.
template <typename T>
const T& FiniteRef(lua_State* L, int index, const char* name) {
  const T& value = Ref<T>(L, index);
  if (!AllFinite(value)) NotFinite(L, index, "vector", name);
  return value;
}
// FiniteRef of a pointer UserArgs handed out.
template <typename T>
const T& FiniteRefTo(lua_State* L, void* pointer, int index, const char* name) {
  const T& value = RefTo<T>(L, pointer, index);
  if (!AllFinite(value)) NotFinite(L, index, "vector", name);
  return value;
}
// An optional one: nil or absent gives null.
template <typename T>
const T* FiniteOrNull(lua_State* L, int index, const char* name) {
  const T* value = static_cast<const T*>(tolua_getusertype(L, index, nullptr));
  if (value && !AllFinite(*value)) NotFinite(L, index, "vector", name);
  return value;
}

// A count or size from a script within [low, high] (truncated toward zero); anything else, NaN and the
// infinities included, raises "#ferror (<what> outside <low>..<high>) in function '<name>'.".
inline int32_t IntInRange(lua_State* L, int index, int32_t low, int32_t high, const char* what,
                          const char* name, double def = 0) {
  const double value = std::trunc(tolua_getnumber(L, index, def));
  if (!(value >= low && value <= high)) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "number from %d to %d", low, high);
    tolua_keepfailure(L, index, expected);
    char message[192];
    std::snprintf(message, sizeof message, "#ferror (%s outside %d..%d) in function '%s'.", what, low, high,
                  name);
    tolua_error(L, message);
  }
  return static_cast<int32_t>(value);
}

// Pushes a heap object under `type` and hands it to the collector, which frees it through the class's
// "tolua_raw_delete" once scripts let go of it.
template <typename T>
void Collect(lua_State* L, T* object, const char* type) {
  const int tag = tolua_tag(L, type);
  tolua_doclone(L, object, tag);
  tolua_pushusertype(L, object, tag);
}

// Pushes a value result under `type` (a constant name), owned by scripts: a trivially destructible value
// lives in its userdata's own block, any other is a heap copy handed to the collector.
template <typename T>
void PushCollected(lua_State* L, const T& value, const char* type) {
  if constexpr (std::is_trivially_destructible_v<T>) {
    static_assert(alignof(T) <= 16);
    if (void* storage = tolua_newvalue(L, tolua_constanttag(L, type), sizeof(T))) new (storage) T(value);
  } else {
    Collect(L, new T(value), type);
  }
}

// Pushes a field of the object whose userdata is at `owner` as a live view: a field of a collected value
// keeps the value alive; a field of an engine object dies with the object.
inline void PushReference(lua_State* L, void* field, const char* type, int owner) {
  tolua_pushreference(L, field, tolua_tag(L, type), owner);
}

// Pushes a scene object under its script class (GetLuaClassName); nil for a null pointer and for an
// object deleted and waiting to be freed.
template <typename T>
void PushSceneObject(lua_State* L, T* object) {
  bool gone = !object;
  if constexpr (requires { object->deleted; }) gone = gone || object->deleted;
  if (gone) {
    lua_pushnil(L);
    return;
  }
  tolua_pushusertype(L, object, tolua_tag(L, object->GetLuaClassName()));
}

// Pushes an object that names its own script type (GetTag, as the interface's elements do) under that
// type, or under `fallback` when it names none that tolua knows; nil for a null pointer.
template <typename T>
void PushTagged(lua_State* L, T* object, const char* fallback) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  int tag = object->GetTag() ? tolua_tag(L, object->GetTag()) : -1;
  if (tag < 0) tag = tolua_tag(L, fallback);
  tolua_pushusertype(L, object, tag);
}

// The bindings every value class shares. `kType` names the class ("CVector3").

// "tolua_raw_delete": the collector deletes a collected value through it. The runtime lets nothing else
// reach it but a script's call on what scripts own (see tolua_function).
template <typename T>
int RawDelete(lua_State* L) {
  delete static_cast<T*>(tolua_getusertype(L, 1, nullptr));
  return 0;
}

// "new" without arguments: a script-owned object, recorded so that "delete" may free it.
template <typename T, const char* kType>
int New(lua_State* L) {
  if (!Args(L, 2, {})) FunctionError(L, "new");
  const int tag = tolua_tag(L, kType);
  T* object = new T();
  tolua_donew(L, object, tag);
  tolua_pushusertype(L, object, tag);
  return 1;
}

// "delete": frees only what "new" made; anything else (a collected value, an engine object or one of
// its fields) raises "#ferror in function 'delete'.".
template <typename T, const char* kType>
int Delete(lua_State* L) {
  if (!tolua_istype(L, 1, tolua_tag(L, kType), 0) || !tolua_isnoobj(L, 2)) FunctionError(L, "delete");
  T* self = SelfOf<T>(L, "delete");
  if (!tolua_isnew(L, 1)) FunctionError(L, "delete");
  tolua_releasenew(L, self);
  tolua_release(L, self);  // every userdata of it now raises "invalid 'self'"
  delete self;
  return 0;
}

// "instance" without arguments: a collected value of the class's default (zeroed) state.
template <typename T, const char* kType>
int InstanceDefault(lua_State* L) {
  if (!Args(L, 2, {})) FunctionError(L, "instance");
  PushCollected(L, T{}, kType);
  return 1;
}

// The get function of a global that stands for one static engine object: the object under its class.
template <auto* kObject, const char* kType>
int GetStaticObject(lua_State* L) {
  tolua_pushusertype(L, kObject, tolua_tag(L, kType));
  return 1;
}

// A method without arguments or results: self tested, then called.
template <typename T, const char* kType, void (T::*kCall)(), const char* kName>
int CallWithoutArguments(lua_State* L) {
  if (!Args(L, 1, {{kType}})) FunctionError(L, kName);
  (SelfOf<T>(L, kName)->*kCall)();
  return 0;
}

// The set function of a global that stands for one static engine object (gLua, gSoundEngine, gDebug,
// ...): the value must pass the type's test, which nil passes too. Scripts can reach only the object
// itself, so nothing is copied and the object stays as it is (copying it onto itself could lose or race
// its state).
inline int AssignStaticObject(lua_State* L, const char* type) {
  if (!tolua_istype(L, 2, tolua_tag(L, type), 0)) tolua_error(L, "#vinvalid type in variable assignment.");
  return 0;
}
template <const char* kType>
int SetStaticObject(lua_State* L) {
  return AssignStaticObject(L, kType);
}

// A named number of a package.
struct CConstant {
  const char* name;
  int value;
};

// Registers the table's numbers as global constants, in its order.
template <size_t N>
void RegisterConstants(lua_State* L, const CConstant (&table)[N]) {
  for (const CConstant& c : table) tolua_constant(L, nullptr, c.name, c.value);
}

// The global names a package's open makes, in the order it makes them, for its close: names are set to
// nil, global variables removed raw (their setters are not called). Types stay registered.
class CPackageGlobals {
 public:
  CPackageGlobals(std::initializer_list<const char*> names, std::initializer_list<const char*> variables = {})
      : names_(names), variables_(variables) {}
  CPackageGlobals(std::vector<const char*> names, std::vector<const char*> variables)
      : names_(std::move(names)), variables_(std::move(variables)) {}
  void Close(lua_State* L) const {
    for (const char* name : names_) {
      lua_pushstring(L, name);
      lua_pushnil(L);
      lua_rawset(L, LUA_GLOBALSINDEX);
    }
    for (const char* name : variables_) tolua_removeglobalvar(L, name);
  }

 private:
  std::vector<const char*> names_;
  std::vector<const char*> variables_;
};

}  // namespace bind
