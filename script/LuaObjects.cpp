#include "script/LuaObjects.h"

#include <cstring>

#include "app/reflection/Value.h"
#include "app/time/GameTime.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/OctBox.h"
#include "math/Vector.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "platform/tolua/ToLua.h"
#include "script/LuaSystem.h"

bool IsLiveScriptObject(const void* object) {
  return object && gObjectResolver &&
         gObjectResolver->IsObjectPointerValid(static_cast<const CBaseObject*>(object));
}

// Without an object manager the scene holds no objects: nothing is found by name.
void* PushScriptObjectByName(lua_State* L, const char* name) {
  lua_pushnil(L);
  return nullptr;
}

void PushScriptObject(lua_State* L, void* object) {
  lua_pushnil(L);
}

const char* ScriptObjectName(const void* object) {
  return "";
}

namespace {

template <typename T>
void PushCopy(lua_State* L, const char* type, const unsigned char* bytes) {
  T* value = new T;
  std::memcpy(static_cast<void*>(value), bytes, sizeof(T));
  gLua.PushObject(value, type, true);
}

}  // namespace

void PushScriptValueCopy(lua_State* L, const char* type, const unsigned char* bytes) {
  if (std::strcmp(type, "Vector") == 0) return PushCopy<Vector>(L, type, bytes);
  if (std::strcmp(type, "CVector3") == 0) return PushCopy<CVector3>(L, type, bytes);
  if (std::strcmp(type, "CVector2") == 0) return PushCopy<CVector2>(L, type, bytes);
  if (std::strcmp(type, "Matrix") == 0) return PushCopy<Matrix>(L, type, bytes);
  if (std::strcmp(type, "CGameTime") == 0) return PushCopy<CGameTime>(L, type, bytes);
  if (std::strcmp(type, "CBoundingBox") == 0) return PushCopy<CBoundingBox>(L, type, bytes);
  if (std::strcmp(type, "COctElement") == 0) return PushCopy<COctElement>(L, type, bytes);
  if (std::strcmp(type, "COctBox") == 0) return PushCopy<COctBox>(L, type, bytes);
  lua_pushnil(L);
}
