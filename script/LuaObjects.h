#pragma once
// How the script system reaches scene objects: liveness, lookup by name, the type a scene object is
// pushed with, its name and id, the scene's objects, and notify events. Scene objects live above the
// script system: it asks the scene through CScriptSceneHooks, which the scene installs when it starts
// (InstallSceneHooks). Without them no object is live, none is found and pushing one pushes nil. Main
// thread.

#include <cstdint>
#include <vector>

#include "core/storage/StringPool.h"

struct lua_State;
class CBaseObject;
class CValue;

// What the script system asks of the scene. The objects stay opaque here.
class CScriptSceneHooks {
 public:
  virtual ~CScriptSceneHooks() = default;
  // The pointer is a live object of the scene.
  virtual bool IsLiveObject(const void* object) = 0;
  // The object of that name, or null.
  virtual CBaseObject* FindObjectByName(const char* name) = 0;
  // The script class name the object is pushed with; its name; its id.
  virtual const char* GetLuaClassName(const CBaseObject* object) = 0;
  virtual const char* GetName(const CBaseObject* object) = 0;
  virtual int32_t GetId(const CBaseObject* object) = 0;
  // Appends the object and its descendants, each once when `unique` (CBaseObject::CollectDowntree).
  virtual void CollectDowntree(CBaseObject* object, std::vector<CBaseObject*>& objects, bool unique) = 0;
  // Appends the scene root and everything under it; nothing without a scene.
  virtual void CollectSceneObjects(std::vector<CBaseObject*>& objects) = 0;
  // Hands a notify event (and its parameter) to the object's OnNotify.
  virtual void NotifyObject(CBaseObject* object, CPooledStringId event, int32_t parameter,
                            const CValue& source, const CValue& target) = 0;
  // The object manager, which scripts see typed "CObjectManager"; null when there is none.
  virtual void* GetObjectManager() = 0;
};

// The installed hooks, or null; install null before destroying them.
CScriptSceneHooks* GetScriptSceneHooks();
void SetScriptSceneHooks(CScriptSceneHooks* hooks);

// The pointer is a live object of the scene.
bool IsLiveScriptObject(const void* object);
// Finds the scene object of that name and pushes it typed by its script class (nil when there is none);
// the object, or null.
void* PushScriptObjectByName(lua_State* L, const char* name);
// Pushes a scene object typed by its script class (nil for null).
void PushScriptObject(lua_State* L, void* object);
// Pushes the userdata scripts already have for the scene object (typed by its script class) and returns
// true; pushes nothing and returns false when scripts never saw it.
bool PushExistingScriptObject(lua_State* L, const void* object);
// The scene object's script class name (null for null or without the scene's hooks).
const char* ScriptObjectClassName(const void* object);
// The scene object's name ("" for null).
const char* ScriptObjectName(const void* object);
// A new heap copy of a math value (type "Vector" ... "COctBox", the record's little-endian bytes), handed
// to the collector and pushed with its type.
void PushScriptValueCopy(lua_State* L, const char* type, const unsigned char* bytes);
