#include "script/LuaObjects.h"

#include <cstring>

#include "core/value/Value.h"
#include "core/time/GameTime.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/OctBox.h"
#include "math/Vector.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "platform/tolua/ToLua.h"
#include "scene/ObjectManager.h"
#include "script/LuaSystem.h"

bool IsLiveScriptObject(const void* object) {
  return object && gObjectManager &&
         gObjectManager->IsObjectPointerValid(static_cast<const CBaseObject*>(object));
}

void* PushScriptObjectByName(lua_State* L, const char* name) {
  CBaseObject* object = gObjectManager ? gObjectManager->FindObjectByName(name) : nullptr;
  PushScriptObject(L, object);
  return object;
}

void PushScriptObject(lua_State* L, void* object) {
  auto* scene = static_cast<CBaseObject*>(object);
  if (L == gLua.GetState()) {
    gLua.PushObject(scene);
  } else {
    tolua_pushusertype(L, scene, scene ? tolua_tag(L, scene->GetLuaClassName()) : -1);
  }
}

bool PushExistingScriptObject(lua_State* L, const void* object) {
  const auto* scene = static_cast<const CBaseObject*>(object);
  if (!scene) return false;
  const int tag = tolua_tag(L, scene->GetLuaClassName());
  return tag >= TOLUA_FIRST_USERTAG && tolua_pushexisting(L, const_cast<CBaseObject*>(scene), tag);
}

const char* ScriptObjectName(const void* object) {
  return object ? static_cast<const CBaseObject*>(object)->Name : "";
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
