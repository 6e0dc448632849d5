/*
 * Turns scene pointers into typed Lua values by asking the one installed hooks pointer about them.
 * Both ways of pushing an object take its type from ScriptObjectClassName, whose null answer ends
 * in nil or in no push. Math values need no hooks: their bytes go into a new heap object that is
 * pushed as owned.
 */
#include "script/LuaObjects.h"

#include <cstring>

#include "core/time/GameTime.h"
#include "core/value/Value.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/OctBox.h"
#include "math/Vector.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "platform/tolua/ToLua.h"
#include "script/LuaSystem.h"

namespace {
CScriptSceneHooks* gSceneHooks = nullptr;
}  // namespace

CScriptSceneHooks* GetScriptSceneHooks() {
  return gSceneHooks;
}

void SetScriptSceneHooks(CScriptSceneHooks* hooks) {
  gSceneHooks = hooks;
}

bool IsLiveScriptObject(const void* object) {
  return object && gSceneHooks && gSceneHooks->IsLiveObject(object);
}

void* PushScriptObjectByName(lua_State* L, const char* name) {
  CBaseObject* object = gSceneHooks ? gSceneHooks->FindObjectByName(name) : nullptr;
  PushScriptObject(L, object);
  return object;
}

void PushScriptObject(lua_State* L, void* object) {
  auto* scene = static_cast<CBaseObject*>(object);
  // gLua.PushObject pushes on the main state's stack and may reuse the cached userdata, so it
  // serves only when L is that state. Another thread, such as a coroutine, gets the value on its
  // own stack.
  if (L == gLua.GetState()) {
    gLua.PushObject(scene);
  } else {
    const char* type = ScriptObjectClassName(scene);
    tolua_pushusertype(L, scene, type ? tolua_tag(L, type) : -1);
  }
}

bool PushExistingScriptObject(lua_State* L, const void* object) {
  const char* type = ScriptObjectClassName(object);
  if (!type) return false;
  const int tag = tolua_tag(L, type);
  // A tag below the first user tag means the class is not registered, so there is no userdata to
  // look up.
  return tag >= TOLUA_FIRST_USERTAG && tolua_pushexisting(L, const_cast<void*>(object), tag);
}

const char* ScriptObjectClassName(const void* object) {
  if (!object || !gSceneHooks) return nullptr;
  return gSceneHooks->GetLuaClassName(static_cast<const CBaseObject*>(object));
}

const char* ScriptObjectName(const void* object) {
  if (!object || !gSceneHooks) return "";
  return gSceneHooks->GetName(static_cast<const CBaseObject*>(object));
}

namespace {

template <typename T>
void PushCopy(lua_State* L, const char* type, const unsigned char* bytes) {
  T* value = new T;
  // Reads exactly sizeof(T) bytes, so the caller's record must hold at least that many; it need
  // not be aligned for T.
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
  // An unknown type name still pushes one value, which keeps the stack count the same for the
  // caller.
  lua_pushnil(L);
}
