#pragma once
// How the script system reaches scene objects: liveness, lookup by name, the type a scene object is
// pushed with, and its name. Main thread.

struct lua_State;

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
// The scene object's name ("" for null).
const char* ScriptObjectName(const void* object);
// A new heap copy of a math value (type "Vector" ... "COctBox", the record's little-endian bytes), handed
// to the collector and pushed with its type.
void PushScriptValueCopy(lua_State* L, const char* type, const unsigned char* bytes);
