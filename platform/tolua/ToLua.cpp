#include "platform/tolua/ToLua.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The block of every tolua userdata. `seal` is the block's own address mixed with the runtime key: a
// userdata of the same size that some other code made never holds it, so a value is known for ours from
// its block alone (without fetching its metatable).
struct CBox {
  void* pointer;
  int tag;
  int flags;
  uintptr_t seal;
};

enum : int {
  // The userdata has or had a mate, or its mate was rewritten (tolua_clearmate): reads look in the mate
  // first. A userdata without it has no fields of its own and reads go to its class at once.
  BOX_MATE = 1,
  // The value lives in the userdata's own block (tolua_newvalue): it dies with the userdata, which is no
  // clone and no engine pointer.
  BOX_VALUE = 2,
};

// Where a value of tolua_newvalue starts in its block: after the box, at a 16-byte boundary.
constexpr size_t kValueAlign = 16;

struct CTagInfo {
  std::string name;
  int ubox = LUA_NOREF;       // registry reference of the tag's userdata cache
  int meta = LUA_NOREF;       // registry reference of the tag's metatable
  int valueMeta = LUA_NOREF;  // the same for the tag's values in their own blocks
  int classRef = LUA_NOREF;   // registry reference of the class table, when the tag has a class
  int base = -1;              // tag of the base class, -1 for none
  // Registry reference of the tag's lookup cache: key -> the class table holding it as a plain entry, or
  // the getter of the variable it names, as UserdataIndex found it while the classes had `cacheVersion`.
  int cache = LUA_NOREF;
  uint32_t cacheVersion = 0;
  // The keys of that cache that the tag's own class holds as plain entries, by the address of the key's
  // text: a Lua string lives (the cache holds it) and is the only one with its text, so the address names
  // it. Emptied with the cache.
  static constexpr size_t kOwnKeys = 32;
  const char* ownKeys[kOwnKeys] = {};
  static size_t KeySlot(const char* text) { return (reinterpret_cast<uintptr_t>(text) >> 4) % kOwnKeys; }
  size_t cached = 0;  // userdata in the cache, and the most it held since it was last rebuilt
  size_t peak = 0;
  // Values (tolua_newvalue) put in the cache in this collection cycle, and the most in one cycle since the
  // cache was last rebuilt.
  size_t values = 0;
  size_t valuePeak = 0;
  int variant = -1;  // the other variant: "const T" for T and T for "const T"
  bool isConst = false;
  // The class's own "tolua_raw_delete" as its package registered it: the collector frees a clone
  // through this, never through the class table's entry, which a script may replace.
  lua_CFunction rawDelete = nullptr;
};

struct CRuntime {
  std::vector<CTagInfo> tags;  // tag - TOLUA_FIRST_USERTAG
  struct CHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, int, CHash, std::equal_to<>> byName;
  std::unique_ptr<std::unordered_map<void*, int>> clones;
  // The tags under which a pointer may have a userdata: added when one is made, removed when the
  // collector frees it and no newer one of that tag took its place. tolua_release finds them here.
  std::unordered_multimap<void*, int> pushed;
  // What the packages' "new" made (pointer -> tag): only these may go through "delete".
  std::unordered_map<void*, int> made;
  // Fields of engine objects that scripts hold by reference (object -> field and tag): they die with
  // the object.
  std::unordered_multimap<void*, std::pair<void*, int>> fields;
  // Registry references of the tables.
  int mate = LUA_NOREF;
  int classes = LUA_NOREF;
  int hierarchy = LUA_NOREF;
  int ubox = LUA_NOREF;       // tag -> weak-valued table pointer -> userdata
  int metas = LUA_NOREF;      // tag -> metatable of the tag's userdata
  int getName = LUA_NOREF;    // the string ".get"
  int lessThan = LUA_NOREF;   // the one __lt closure of every metatable (Lua 5.1 compares only equal ones)
  int owners = LUA_NOREF;     // weak-keyed table: reference userdata -> the collected value it points into
  int cycleMeta = LUA_NOREF;  // metatable of the userdata whose finalizer marks each collection cycle
  // The names of fields ever given to a mate (string -> true), the metatable of every mate the runtime
  // makes (its __newindex adds a new key's name), how many names there are, and a number that changes
  // when one is added. `mateKeysOpen`: any name may be a field of a mate (a script gave a userdata a table
  // of its own as its mate, or the names grew past kMaxMateKeys); the set is then no longer kept.
  int mateKeys = LUA_NOREF;
  int mateMeta = LUA_NOREF;
  size_t mateKeyCount = 0;
  uint32_t mateKeysVersion = 1;
  bool mateKeysOpen = false;
  static constexpr size_t kMaxMateKeys = 4096;
  // Changes whenever a class, a class entry, an accessor or a mate appears (see tolua_version).
  uint32_t version = 1;
  // Changes with the classes, their entries and accessors alone (not with mates): the lookup caches.
  uint32_t classVersion = 1;
  // tolua_tag's answers by the address of the name asked for (checked against the name on each use, so
  // that a reused buffer with other text is looked up again).
  struct CTagMemo {
    const char* text = nullptr;
    int tag = -1;
  };
  static constexpr size_t kTagMemos = 64;
  CTagMemo tagMemo[kTagMemos];
  // The same for names whose text never changes (tolua_checkusertypes): the address alone decides.
  CTagMemo constantMemo[kTagMemos];

  static size_t MemoSlot(const char* text) {
    const auto address = reinterpret_cast<uintptr_t>(text);
    return (address ^ (address >> 6)) % kTagMemos;
  }
  // The tag each argument (by its index) was last tested against: the type an error about that argument
  // names, also after its test passed (a nil reference, a number out of range).
  // Bindings test every argument before they read it, so the tag kept for an index is the current call's
  // whenever a binding raises an error about that argument.
  static constexpr int kTestedArgs = 32;
  int testedTag[kTestedArgs] = {};
  void Tested(int narg, int tag) {
    if (static_cast<unsigned>(narg) < kTestedArgs) testedTag[narg] = tag;
  }
  // A binding call begins: no failure of an earlier one counts.
  void BeginCall() { failedArg = 0; }
  // The last failed check (0: none in this call of a binding).
  int failedArg = 0;
  std::string provided;
  std::string expected;
  bool variableFailure = false;

  CTagInfo* Info(int tag) {
    const int i = tag - TOLUA_FIRST_USERTAG;
    return i >= 0 && i < static_cast<int>(tags.size()) ? &tags[static_cast<size_t>(i)] : nullptr;
  }
};

char gRuntimeKey;
// The runtimes found last, so that the calls of a state and its threads skip the registry lookup.
struct CKnownState {
  lua_State* state = nullptr;
  CRuntime* runtime = nullptr;
};
CKnownState gKnown[2];

CRuntime* FindRuntime(lua_State* L) {
  if (L == gKnown[1].state) {
    std::swap(gKnown[0], gKnown[1]);
    return gKnown[0].runtime;
  }
  lua_pushlightuserdata(L, &gRuntimeKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* runtime = static_cast<CRuntime*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (runtime) {
    gKnown[1] = gKnown[0];
    gKnown[0] = {L, runtime};
  }
  return runtime;
}

// The runtime of the state, or null (a state without one, or one that is closing).
[[gnu::always_inline]] inline CRuntime* Runtime(lua_State* L) {
  return L == gKnown[0].state ? gKnown[0].runtime : FindRuntime(L);
}

void Bump(CRuntime* runtime) {
  if (runtime && ++runtime->version == 0) runtime->version = 1;
}

// A change of a class: its entries, accessors or base.
void BumpClasses(CRuntime* runtime) {
  Bump(runtime);
  if (runtime && ++runtime->classVersion == 0) runtime->classVersion = 1;
}

// __newindex of every class table: a key the class did not have is a change of the class.
int ClassNewIndex(lua_State* L) {
  BumpClasses(Runtime(L));
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 0;
}

// __index of every class table: a class variable (its getter, called with the class table as self, as
// the class constants' getters are), then the entries and variables of the base classes.
// Upvalue 1: the hierarchy table.
int ClassIndex(lua_State* L) {
  lua_settop(L, 2);
  lua_pushvalue(L, 1);
  for (int guard = 0; lua_istable(L, -1) && guard < 256; ++guard) {
    const int cls = lua_gettop(L);
    if (guard > 0) {
      lua_pushvalue(L, 2);
      lua_rawget(L, cls);
      if (!lua_isnil(L, -1)) return 1;
      lua_pop(L, 1);
    }
    lua_pushliteral(L, ".get");
    lua_rawget(L, cls);
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, 2);
      lua_rawget(L, -2);
      if (lua_isfunction(L, -1)) {
        // A member variable's getter refuses the class table as self: the class has no such value.
        lua_pushvalue(L, 1);
        if (lua_pcall(L, 1, 1, 0) != 0) lua_pushnil(L);
        return 1;
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, cls);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_rawequal(L, -1, cls)) break;
  }
  lua_pushnil(L);
  return 1;
}

// The state closes. Later finalizers find no runtime.
int RuntimeGc(lua_State* L) {
  gKnown[0] = gKnown[1] = CKnownState();
  lua_pushlightuserdata(L, &gRuntimeKey);
  lua_pushnil(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
  static_cast<CRuntime*>(lua_touserdata(L, 1))->~CRuntime();
  return 0;
}

struct CBasicType {
  const char* name;
  int tag;
};
constexpr CBasicType kBasicTypes[] = {
    {"nil", LUA_TNIL},           {"number", LUA_TNUMBER},     {"string", LUA_TSTRING}, {"table", LUA_TTABLE},
    {"function", LUA_TFUNCTION}, {"userdata", LUA_TUSERDATA}, {"bool", TOLUA_TBOOL},
};

uintptr_t SealOf(const CBox* box) {
  return reinterpret_cast<uintptr_t>(box) ^ reinterpret_cast<uintptr_t>(&gRuntimeKey);
}

// The box of a tolua userdata at the index, or null. lua_objlen is asked of userdata only (it would turn
// a number into a string in place); a light userdata's length is 0.
CBox* ToBox(lua_State* L, int index) {
  auto* box = static_cast<CBox*>(lua_touserdata(L, index));
  if (!box || lua_objlen(L, index) < sizeof(CBox)) return nullptr;
  return box->seal == SealOf(box) ? box : nullptr;
}

void BumpMateKeys(CRuntime* runtime) {
  if (++runtime->mateKeysVersion == 0) runtime->mateKeysVersion = 1;
}

// Every name may be a field of a mate from now on: the set of names goes.
void OpenMateKeys(lua_State* L, CRuntime* runtime) {
  if (!runtime || runtime->mateKeysOpen) return;
  runtime->mateKeysOpen = true;
  luaL_unref(L, LUA_REGISTRYINDEX, runtime->mateKeys);
  runtime->mateKeys = LUA_NOREF;
  runtime->mateKeyCount = 0;
  BumpMateKeys(runtime);
}

// __newindex of every mate the runtime makes (t, key, value): the key is new to this mate; a string
// key's name joins the names of mate fields.
int MateFieldNewIndex(lua_State* L) {
  lua_settop(L, 3);
  CRuntime* runtime = Runtime(L);
  if (runtime && !runtime->mateKeysOpen && lua_type(L, 2) == LUA_TSTRING && !lua_isnil(L, 3)) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->mateKeys);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    const bool known = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!known) {
      if (runtime->mateKeyCount >= CRuntime::kMaxMateKeys) {
        lua_pop(L, 1);
        OpenMateKeys(L, runtime);
      } else {
        lua_pushvalue(L, 2);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        ++runtime->mateKeyCount;
        BumpMateKeys(runtime);
      }
    } else {
      lua_pop(L, 1);
    }
  }
  lua_rawset(L, 1);
  return 0;
}

// __newindex of "tolua_tbl_mate": a new mate assigned by a script (t[userdata] = fields). Its fields are
// the script's to change behind the runtime's back: every name may be one from now on.
int MateNewIndex(lua_State* L) {
  if (CBox* box = ToBox(L, 2)) box->flags |= BOX_MATE;
  Bump(Runtime(L));
  OpenMateKeys(L, Runtime(L));
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 0;
}

// Pushes the global table of that name, made when it is missing (an existing table is kept).
void PushGlobalTable(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setglobal(L, name);
}

// Pushes the table that registrations of `parent` go into: the class or module table, or the globals.
void PushParent(lua_State* L, const char* parent) {
  if (parent && *parent) {
    PushGlobalTable(L, parent);
  } else {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
  }
}

// Pushes t[field] of the table at the index, made as a new table when it is missing.
void PushSubtable(lua_State* L, int index, const char* field) {
  index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
  lua_pushstring(L, field);
  lua_rawget(L, index);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushstring(L, field);
  lua_pushvalue(L, -2);
  lua_rawset(L, index);
}

void PushClassEntry(lua_State* L, CRuntime* runtime, int cls, const char* name);

// Pushes the entry `name` up the class chain of the tag, or nil.
void PushTagEntry(lua_State* L, CRuntime* runtime, int tag, const char* name) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->classes);
  lua_rawgeti(L, -1, tag);
  PushClassEntry(L, runtime, lua_gettop(L), name);
  lua_replace(L, -3);
  lua_pop(L, 1);
}

// The cache of the tag's lookups (created or emptied when the classes changed since it was filled).
void PushLookupCache(lua_State* L, CRuntime* runtime, CTagInfo* info) {
  if (info->cacheVersion != runtime->classVersion) {
    lua_newtable(L);
    lua_pushvalue(L, -1);
    if (info->cache == LUA_NOREF) {
      info->cache = luaL_ref(L, LUA_REGISTRYINDEX);
    } else {
      lua_rawseti(L, LUA_REGISTRYINDEX, info->cache);
    }
    info->cacheVersion = runtime->classVersion;
    std::fill(std::begin(info->ownKeys), std::end(info->ownKeys), nullptr);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, info->cache);
}

// Keeps where UserdataIndex found the key (at 2): `found` (an absolute index) holds the class table or
// the getter; `own` says that the class table is the first of the chain.
void CacheLookup(lua_State* L, CRuntime* runtime, int tag, int found, bool own) {
  CTagInfo* info = runtime ? runtime->Info(tag) : nullptr;
  if (!info) return;
  PushLookupCache(L, runtime, info);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, found);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  if (own && lua_type(L, 2) == LUA_TSTRING && info->classRef != LUA_NOREF) {
    // The fast read goes to the class the tag was registered with: the one the lookup started from.
    lua_rawgeti(L, LUA_REGISTRYINDEX, info->classRef);
    const bool registered = lua_rawequal(L, -1, found) != 0;
    lua_pop(L, 1);
    const char* key = lua_tostring(L, 2);
    if (registered) info->ownKeys[CTagInfo::KeySlot(key)] = key;
  }
}

// Upvalues of the accessors of userdata: 1 mate, 2 classes, 3 hierarchy, 4 ".get", 5 ".set"; the reader
// has a sixth, the class table of its tag (nil until the tag has a class).
// A key is looked for in the mate, then (a number) through "operator_get", else up the class chain;
// where a string key was found in the chain is cached per tag until the classes change, and a cached
// class table is asked again on every read (a script may replace or remove the entry it holds).
int UserdataIndex(lua_State* L) {
  const CBox* box = ToBox(L, 1);
  if (!box) return luaL_error(L, "attempt to index a %s value", luaL_typename(L, 1));
  if (box->flags & BOX_MATE) {
    lua_pushvalue(L, 1);
    lua_rawget(L, lua_upvalueindex(1));
    if (lua_type(L, -1) == LUA_TTABLE) {
      lua_pushvalue(L, 2);
      lua_rawget(L, -2);
      if (!lua_isnil(L, -1)) return 1;
    }
    lua_settop(L, 2);
  }
  CRuntime* runtime = Runtime(L);
  if (CTagInfo* info = runtime ? runtime->Info(box->tag) : nullptr;
      info && info->cacheVersion == runtime->classVersion) {
    // A method of the class itself: one read of the class table.
    if (lua_type(L, 2) == LUA_TSTRING) {
      const char* key = lua_tostring(L, 2);
      if (info->ownKeys[CTagInfo::KeySlot(key)] == key) {
        // Only a tag with a class keeps own keys, and its reader holds that class.
        lua_pushvalue(L, 2);
        lua_rawget(L, lua_upvalueindex(6));
        if (!lua_isnil(L, -1)) return 1;
        lua_settop(L, 2);
      }
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, info->cache);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    switch (lua_type(L, -1)) {
      case LUA_TTABLE:
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (!lua_isnil(L, -1)) return 1;
        break;
      case LUA_TFUNCTION:
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
        return 1;
      default:
        break;
    }
    lua_settop(L, 2);
  }
  // A numeric key reads through the class's "operator_get" (self, key); numbers are never cached.
  if (lua_type(L, 2) == LUA_TNUMBER) {
    if (!runtime) return 0;
    PushTagEntry(L, runtime, box->tag, "operator_get");
    if (!lua_isfunction(L, -1)) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 1);
    return 1;
  }
  lua_rawgeti(L, lua_upvalueindex(2), box->tag);
  const int own = lua_gettop(L);
  for (int guard = 0; lua_istable(L, -1) && guard < 256; ++guard) {
    const int cls = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(4));
    lua_rawget(L, cls);
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, 2);
      lua_rawget(L, -2);
      if (lua_isfunction(L, -1)) {
        CacheLookup(L, runtime, box->tag, lua_gettop(L), false);
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
        return 1;
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, cls);
    if (!lua_isnil(L, -1)) {
      CacheLookup(L, runtime, box->tag, cls, cls == own);
      return 1;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, cls);
    lua_rawget(L, lua_upvalueindex(3));
    if (lua_rawequal(L, -1, cls)) break;
    lua_remove(L, cls);
  }
  lua_pushnil(L);
  return 1;
}

int UserdataNewIndex(lua_State* L) {
  CBox* box = ToBox(L, 1);
  if (!box) return luaL_error(L, "attempt to index a %s value", luaL_typename(L, 1));
  // A numeric key writes through the class's "operator_set" (self, key, value) when it has one.
  if (lua_type(L, 2) == LUA_TNUMBER) {
    if (CRuntime* runtime = Runtime(L)) {
      PushTagEntry(L, runtime, box->tag, "operator_set");
      if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        lua_call(L, 3, 0);
        return 0;
      }
      lua_pop(L, 1);
    }
  }
  lua_rawgeti(L, lua_upvalueindex(2), box->tag);
  while (lua_istable(L, -1)) {
    const int cls = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(5));
    lua_rawget(L, cls);
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, 2);
      lua_rawget(L, -2);
      if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, cls);
    lua_rawget(L, lua_upvalueindex(3));
    if (lua_rawequal(L, -1, cls)) break;
    lua_remove(L, cls);
  }
  lua_settop(L, 3);
  lua_pushvalue(L, 1);
  lua_rawget(L, lua_upvalueindex(1));
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    if (CRuntime* runtime = Runtime(L)) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->mateMeta);
      lua_setmetatable(L, -2);
    }
    lua_pushvalue(L, 1);
    lua_pushvalue(L, -2);
    lua_rawset(L, lua_upvalueindex(1));
    box->flags |= BOX_MATE;
    Bump(Runtime(L));
  }
  // Through the mate's metatable: a key new to the mate names a field of a mate.
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_settable(L, -3);
  return 0;
}

// Pushes the first entry of the key (at the absolute index `key`) up the class hierarchy from the class at
// the index, or nil.
void PushClassEntryOfKey(lua_State* L, CRuntime* runtime, int cls, int key) {
  lua_pushvalue(L, cls);
  while (lua_istable(L, -1)) {
    const int current = lua_gettop(L);
    lua_pushvalue(L, key);
    lua_rawget(L, current);
    if (!lua_isnil(L, -1)) {
      lua_remove(L, current);
      return;
    }
    lua_pop(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->hierarchy);
    lua_pushvalue(L, current);
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (lua_rawequal(L, -1, current)) {
      lua_pop(L, 1);
      break;
    }
    lua_remove(L, current);
  }
  lua_pop(L, 1);
  lua_pushnil(L);
}

// Pushes the first entry `name` up the class hierarchy from the class at the index, or nil.
void PushClassEntry(lua_State* L, CRuntime* runtime, int cls, const char* name) {
  lua_pushstring(L, name);
  PushClassEntryOfKey(L, runtime, cls, lua_gettop(L));
  lua_remove(L, -2);
}

// Forgets that the pointer may have a userdata of the tag.
void ForgetPushed(CRuntime* runtime, void* pointer, int tag) {
  auto [first, last] = runtime->pushed.equal_range(pointer);
  for (auto it = first; it != last; ++it) {
    if (it->second == tag) {
      runtime->pushed.erase(it);
      return;
    }
  }
}

// A table that grew for many values gives its memory back once most of them are gone.
template <typename Map>
void Shrink(Map& map) {
  if (map.bucket_count() < 1024 || map.size() * 8 > map.bucket_count()) return;
  try {
    map.rehash(0);
  } catch (...) {
    // Keeping the larger table is as good.
  }
}

// Copies the tag's cache into a new table of the size its live entries need: Lua never shrinks a table
// that no key is added to.
void RebuildCache(lua_State* L, CRuntime* runtime, int tag) {
  CTagInfo* info = runtime->Info(tag);
  lua_rawgeti(L, LUA_REGISTRYINDEX, info->ubox);
  const int old = lua_gettop(L);
  lua_newtable(L);
  const int fresh = lua_gettop(L);
  lua_getmetatable(L, old);
  lua_setmetatable(L, fresh);
  size_t count = 0;
  for (lua_pushnil(L); lua_next(L, old);) {
    const CBox* box = ToBox(L, -1);
    if (!box || !(box->flags & BOX_VALUE)) ++count;  // values are not counted: they have no finalizer
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, fresh);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->ubox);
  lua_pushvalue(L, fresh);
  lua_rawseti(L, -2, tag);
  lua_pop(L, 1);
  lua_pushvalue(L, fresh);
  lua_rawseti(L, LUA_REGISTRYINDEX, info->ubox);  // the same reference now names the new table
  lua_settop(L, old - 1);
  info->cached = info->peak = count;
  info->values = info->valuePeak = 0;
  Shrink(runtime->pushed);
}

// A userdata of the tag left the cache. A cache that held many (a loop of results) and now holds a
// quarter of them is rebuilt.
void Uncache(lua_State* L, CRuntime* runtime, int tag) {
  CTagInfo* info = runtime->Info(tag);
  if (!info) return;
  if (info->cached > 0) --info->cached;
  if (info->peak < 1024 || info->cached * 4 > info->peak) return;
  RebuildCache(L, runtime, tag);
}

// Makes the userdata whose finalizer runs once the collector has finished a cycle (nothing holds it).
void ArmCycleHook(lua_State* L, CRuntime* runtime) {
  lua_newuserdata(L, 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->cycleMeta);
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
}

// A collection cycle ended: the collector has dropped the dead values from the caches. A cache that
// grew for many values in a cycle and took few in this one (a loop of results ended) is rebuilt; while
// the values keep coming the table reuses its free slots. Values have no finalizer to count them out.
int CycleGc(lua_State* L) {
  CRuntime* runtime = Runtime(L);
  if (!runtime) return 0;  // the state is closing
  constexpr size_t kManyValues = 256;
  for (size_t i = 0; i < runtime->tags.size(); ++i) {
    CTagInfo& info = runtime->tags[i];
    info.valuePeak = std::max(info.valuePeak, info.values);
    if (info.valuePeak >= kManyValues && info.values * 4 < info.valuePeak) {
      RebuildCache(L, runtime, TOLUA_FIRST_USERTAG + static_cast<int>(i));
    }
    info.values = 0;
  }
  ArmCycleHook(L, runtime);
  return 0;
}

int GuardedBinding(lua_State* L);

// The "tolua_raw_delete" its package registered for the tag's class or the nearest base that has one
// (the const variant's chain when the tag's own has none); null when none has.
lua_CFunction RawDeleteOf(CRuntime* runtime, int tag) {
  for (int start : {tag, runtime->Info(tag) ? runtime->Info(tag)->variant : -1}) {
    int guard = 0;
    for (const CTagInfo* info = runtime->Info(start); info && guard < 256; info = runtime->Info(info->base)) {
      if (info->rawDelete) return info->rawDelete;
      ++guard;
    }
  }
  return nullptr;
}

// The collector frees a userdata: a clone of this tag is deleted through its class's own
// "tolua_raw_delete".
int UserdataGc(lua_State* L) {
  CBox* box = ToBox(L, 1);
  CRuntime* runtime = Runtime(L);
  if (!runtime || !box || !box->pointer) return 0;
  void* const pointer = box->pointer;
  // The collector has already dropped the freed userdata from the tag's cache; one found there now is a
  // newer userdata of the same pointer. The userdata itself is found there while the state closes, or
  // when a script calls the finalizer of a live userdata (through getmetatable): the cache forgets it and
  // it ends empty, as a released one does, so that nothing reaches a deleted clone through it.
  bool live = false;
  if (const CTagInfo* info = runtime->Info(box->tag)) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, info->ubox);
    lua_pushlightuserdata(L, pointer);
    lua_rawget(L, -2);
    live = lua_rawequal(L, -1, 1) != 0;
    const bool newer = !live && !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (live) {
      lua_pushlightuserdata(L, pointer);
      lua_pushnil(L);
      lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    if (!newer) {
      if (!(box->flags & BOX_VALUE)) ForgetPushed(runtime, pointer, box->tag);
      Uncache(L, runtime, box->tag);
    }
  }
  bool freed = false;
  if (runtime->clones && !(box->flags & BOX_VALUE)) {
    auto found = runtime->clones->find(pointer);
    if (found != runtime->clones->end() && found->second == box->tag) {
      runtime->clones->erase(found);
      Shrink(*runtime->clones);
      if (const lua_CFunction free = RawDeleteOf(runtime, box->tag)) {
        lua_pushcfunction(L, free);
        lua_pushliteral(L, "tolua_raw_delete");
        lua_pushcclosure(L, GuardedBinding, 2);
        lua_pushvalue(L, 1);
        lua_pcall(L, 1, 0, 0);
        freed = true;
      }
    }
  }
  // A collected userdata is empty from here on: one that a finalizer brought back (kept past its
  // collection) reads "invalid 'self'", never what its pointer pointed at. Every other userdata of a
  // freed clone empties with it.
  if (!(box->flags & BOX_VALUE)) box->pointer = nullptr;
  if (freed && Runtime(L)) tolua_release(L, pointer);
  return 0;
}

int GlobalIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (!lua_isfunction(L, -1)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushnil(L);
  lua_call(L, 1, 1);
  return 1;
}

// Upvalues: 1 ".set", 2 ".get" of the global variables. A variable without a setter refuses writes
// (a raw write would shadow its getter).
int GlobalNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_isfunction(L, -1)) {
    lua_pushnil(L);
    lua_pushvalue(L, 3);
    lua_call(L, 2, 0);
    return 0;
  }
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(2));
  if (lua_isfunction(L, -1)) tolua_error(L, "value of const variable cannot be changed");
  lua_pop(L, 1);
  lua_rawset(L, 1);
  return 0;
}

// The arithmetic and order events: upvalue 1 is the class function ("operator_add", ...), taken from
// the class of the left operand when it is a tolua userdata, else of the right one (whose self test then
// refuses the number on the left). Called with both operands as they are.
int OperatorEvent(lua_State* L) {
  CRuntime* runtime = Runtime(L);
  const CBox* box = runtime ? ToBox(L, 1) : nullptr;
  if (!box && runtime) box = ToBox(L, 2);
  if (box) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->classes);
    lua_rawgeti(L, -1, box->tag);
    PushClassEntryOfKey(L, runtime, lua_gettop(L), lua_upvalueindex(1));
    if (lua_isfunction(L, -1)) {
      lua_pushvalue(L, 1);
      lua_pushvalue(L, 2);
      lua_call(L, 2, 1);
      return 1;
    }
  }
  return luaL_error(L, "attempt to perform arithmetic on a %s value (no '%s')", tolua_type(L, box ? 1 : 2),
                    lua_tostring(L, lua_upvalueindex(1)));
}

// "lt": the class's "operator_lt"; its nil, false or 0 is false.
int LessThanEvent(lua_State* L) {
  CRuntime* runtime = Runtime(L);
  const CBox* box = runtime ? ToBox(L, 1) : nullptr;
  if (!box) return luaL_error(L, "attempt to compare two %s values", tolua_type(L, 1));
  PushTagEntry(L, runtime, box->tag, "operator_lt");
  if (!lua_isfunction(L, -1)) return luaL_error(L, "attempt to compare two %s values", tolua_type(L, 1));
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_call(L, 2, 1);
  const bool less = lua_toboolean(L, -1) && !(lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) == 0);
  lua_pushboolean(L, less);
  return 1;
}

int NewTag(lua_State* L, CRuntime* runtime, const std::string& name, bool isConst) {
  const int tag = TOLUA_FIRST_USERTAG + static_cast<int>(runtime->tags.size());
  CTagInfo info;
  info.name = name;
  info.isConst = isConst;
  runtime->tags.push_back(info);
  runtime->byName[name] = tag;

  // The metatable of the tag's userdata.
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->metas);
  lua_newtable(L);
  lua_pushliteral(L, "tolua_tag");
  lua_pushnumber(L, tag);
  lua_rawset(L, -3);
  lua_pushlightuserdata(L, &gRuntimeKey);
  lua_rawseti(L, -2, 1);
  for (int i = 0; i < 2; ++i) {
    lua_pushstring(L, i == 0 ? "__index" : "__newindex");
    lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->mate);
    lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->classes);
    lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->hierarchy);
    lua_pushliteral(L, ".get");
    lua_pushliteral(L, ".set");
    if (i == 0) {
      lua_pushnil(L);  // the class, once the tag has one
      lua_pushcclosure(L, UserdataIndex, 6);
    } else {
      lua_pushcclosure(L, UserdataNewIndex, 5);
    }
    lua_rawset(L, -3);
  }
  lua_pushliteral(L, "__gc");
  lua_pushcfunction(L, UserdataGc);
  lua_rawset(L, -3);
  for (const char* event : {"add", "sub", "mul", "div"}) {
    lua_pushfstring(L, "__%s", event);
    lua_pushfstring(L, "operator_%s", event);
    lua_pushcclosure(L, OperatorEvent, 1);
    lua_rawset(L, -3);
  }
  lua_pushliteral(L, "__lt");
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->lessThan);
  lua_rawset(L, -3);
  lua_pushvalue(L, -1);
  runtime->tags.back().meta = luaL_ref(L, LUA_REGISTRYINDEX);
  // The metatable of the tag's values (tolua_newvalue): the same events without a finalizer, which a
  // value in its own block does not need; the collector frees such a userdata at once.
  lua_newtable(L);
  for (lua_pushnil(L); lua_next(L, -3);) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, -4);
  }
  lua_pushliteral(L, "__gc");
  lua_pushnil(L);
  lua_rawset(L, -3);
  runtime->tags.back().valueMeta = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_rawseti(L, -2, tag);
  lua_pop(L, 1);

  // Its cache of userdata, weak in the values.
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->ubox);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "__mode");
  lua_pushliteral(L, "v");
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  runtime->tags.back().ubox = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_rawseti(L, -2, tag);
  lua_pop(L, 1);
  return tag;
}

// Accepts, up the base classes.
bool AcceptsByBase(CRuntime* runtime, int have, int want) {
  for (int t = have, guard = 0; guard < 256; ++guard) {
    const CTagInfo* info = runtime->Info(t);
    if (!info) return false;
    if (t == want || (!info->isConst && info->variant == want)) return true;
    if (info->base == t || info->base < 0) return false;
    t = info->base;
  }
  return false;
}

// Whether a userdata of tag `have` passes for `want`: the same type, a type derived from it, or the
// non-constant variant of either.
[[gnu::always_inline]] inline bool Accepts(CRuntime* runtime, int have, int want) {
  if (const CTagInfo* info = runtime->Info(have);
      info && (have == want || (!info->isConst && info->variant == want)))
    return true;
  return AcceptsByBase(runtime, have, want);
}

void KeepFailure(CRuntime* runtime, lua_State* L, int narg, const char* expected) {
  runtime->failedArg = narg;
  runtime->provided = lua_isnone(L, narg) ? "no value" : tolua_type(L, narg);
  runtime->expected = expected;
  runtime->variableFailure = false;
}

// The tag without its "const ": ownership does not depend on how a value was typed.
int PlainTag(CRuntime* runtime, int tag) {
  const CTagInfo* info = runtime->Info(tag);
  return info && info->isConst ? info->variant : tag;
}

// Whether an object registered under `have` may be freed by the class of `want`: the same class, or one
// derived from it (whose class table reaches the base's entry, as the collector finds it).
bool FreedByClass(CRuntime* runtime, int have, int want) {
  want = PlainTag(runtime, want);
  for (int t = PlainTag(runtime, have), guard = 0; guard < 256; ++guard) {
    const CTagInfo* info = runtime->Info(t);
    if (!info) return false;
    if (t == want) return true;
    if (info->base == t || info->base < 0) return false;
    t = PlainTag(runtime, info->base);
  }
  return false;
}

// The text of an exception that left a binding, kept past its catch block (main thread only).
char gExceptionText[256];

// Raises "error in function '<name>': <the kept text>"; out of the catch block, as Lua's jump must be.
[[gnu::cold, gnu::noinline]] int RaiseKeptException(lua_State* L, const char* name) {
  lua_pushfstring(L, "error in function '%s': %s", name ? name : "?", gExceptionText);
  return lua_error(L);
}

[[gnu::cold, gnu::noinline]] void KeepException(const char* what) {
  std::snprintf(gExceptionText, sizeof gExceptionText, "%s", what ? what : "");
}

// Calls the binding with the arguments where they are; a C++ exception that leaves it is turned into a
// script error naming the function (`name`, or upvalue 2 when null), so that none crosses the Lua C API.
// A script error the binding raises leaves by Lua's own jump, past this frame, which holds nothing with a
// destructor.
inline int CallBinding(lua_State* L, lua_CFunction function, const char* name = nullptr) {
  try {
    return function(L);
  } catch (const std::bad_alloc&) {
    KeepException("not enough memory");
  } catch (const std::exception& failure) {
    KeepException(failure.what());
  } catch (...) {
    KeepException("an unknown exception");
  }
  return RaiseKeptException(L, name ? name : lua_tostring(L, lua_upvalueindex(2)));
}

// Every function, accessor and global accessor a package registers runs through here or through one of
// the guards below. A call keeps no failure of an earlier one: an error names only what this call found.
// Upvalues: 1 the binding, 2 its name.
int GuardedBinding(lua_State* L) {
  if (CRuntime* runtime = Runtime(L)) runtime->BeginCall();
  return CallBinding(L, lua_tocfunction(L, lua_upvalueindex(1)));
}

// The guards of the bindings without upvalues: guard I calls the binding of slot I, so that a call reads
// no upvalue (a closure's would cost a call into Lua on every call of the binding). A slot is taken once
// for each binding and name, by every state alike, and never changes; bindings past the last slot get the
// closure above.
struct CBindingSlot {
  lua_CFunction function = nullptr;
  const char* name = nullptr;
};
constexpr size_t kBindingSlots = 4096;
CBindingSlot gBindingSlots[kBindingSlots];

template <size_t I>
int SlotBinding(lua_State* L) {
  if (CRuntime* runtime = Runtime(L)) runtime->BeginCall();
  return CallBinding(L, gBindingSlots[I].function, gBindingSlots[I].name);
}

template <size_t... I>
constexpr std::array<lua_CFunction, sizeof...(I)> MakeSlotGuards(std::index_sequence<I...>) {
  return {&SlotBinding<I>...};
}
constexpr std::array<lua_CFunction, kBindingSlots> kSlotGuards =
    MakeSlotGuards(std::make_index_sequence<kBindingSlots>());

// The guard of the slot of (binding, name), the slot taken when new; null when every slot is taken.
lua_CFunction SlotGuardOf(lua_CFunction function, const char* name) {
  static std::mutex lock;
  static std::map<std::pair<lua_CFunction, std::string>, size_t> slots;
  static std::deque<std::string> names;  // the slots' names, kept for the process
  static size_t used = 0;
  const std::lock_guard<std::mutex> guard(lock);
  auto key = std::make_pair(function, std::string(name));
  if (auto found = slots.find(key); found != slots.end()) return kSlotGuards[found->second];
  if (used == kBindingSlots) return nullptr;
  names.push_back(key.second);
  gBindingSlots[used] = {function, names.back().c_str()};
  slots.emplace(std::move(key), used);
  return kSlotGuards[used++];
}

// Empties every reference userdata that points into the clone (they kept it from the collector): it is
// being freed.
void EmptyReferencesInto(lua_State* L, CRuntime* runtime, void* pointer) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->owners);
  const int owners = lua_gettop(L);
  std::vector<CBox*> references;
  for (lua_pushnil(L); lua_next(L, owners);) {
    const CBox* owner = ToBox(L, -1);
    if (owner && owner->pointer == pointer) {
      if (CBox* reference = ToBox(L, -2)) references.push_back(reference);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  for (CBox* reference : references) {
    void* const field = reference->pointer;
    if (field) tolua_release(L, field);
    reference->pointer = nullptr;
  }
}

// "tolua_raw_delete" of a class (upvalues: 1 the binding, 2 its name, 3 the class's tag or -1): it frees
// only what scripts own. The collector's call for the clone it is freeing goes through; a script's call
// must give the userdata of a clone or of an object made by "new", of this class or one derived from it,
// and nothing after it; anything else (a constant, a value living in its userdata, a field of an engine
// or a collected object, an engine object) raises "#ferror in function 'tolua_raw_delete'.". A freed
// object's every userdata, and every reference into it, is emptied, so that later use raises
// "invalid 'self'".
int RawDeleteBinding(lua_State* L) {
  CRuntime* runtime = Runtime(L);
  const lua_CFunction function = lua_tocfunction(L, lua_upvalueindex(1));
  const CBox* box = runtime ? ToBox(L, 1) : nullptr;
  void* const pointer = box ? box->pointer : nullptr;
  int owned = -1;
  if (pointer && !(box->flags & BOX_VALUE)) {
    if (runtime->clones) {
      if (auto found = runtime->clones->find(pointer); found != runtime->clones->end()) owned = found->second;
    }
    if (auto found = runtime->made.find(pointer); owned < 0 && found != runtime->made.end())
      owned = found->second;
  }
  if (runtime) runtime->BeginCall();
  const int cls = static_cast<int>(lua_tointeger(L, lua_upvalueindex(3)));
  const bool ofClass = owned >= 0 && (cls < TOLUA_FIRST_USERTAG || FreedByClass(runtime, owned, cls));
  if (!runtime) return luaL_error(L, "error in function 'tolua_raw_delete'.");
  if (!ofClass || !tolua_isnoobj(L, 2)) {
    if (!ofClass) KeepFailure(runtime, L, 1, "object owned by the script");
    tolua_error(L, "#ferror in function 'tolua_raw_delete'.");
  }
  const int results = CallBinding(L, function);
  // Freed: nothing may reach it any more (the registries, every userdata and reference of it).
  if (CRuntime* still = Runtime(L)) {
    EmptyReferencesInto(L, still, pointer);
    tolua_release(L, pointer);
  }
  return results;
}

// Pushes the closure that registrations store for a binding.
void PushBinding(lua_State* L, const char* parent, const char* name, lua_CFunction function) {
  const bool rawDelete = name && std::strcmp(name, "tolua_raw_delete") == 0;
  if (!rawDelete) {
    if (const lua_CFunction guard = SlotGuardOf(function, name ? name : "")) {
      lua_pushcfunction(L, guard);
      return;
    }
  }
  lua_pushcfunction(L, function);
  lua_pushstring(L, name ? name : "");
  if (rawDelete) {
    lua_pushinteger(L, parent && *parent ? tolua_tag(L, parent) : -1);
    lua_pushcclosure(L, RawDeleteBinding, 3);
  } else {
    lua_pushcclosure(L, GuardedBinding, 2);
  }
}

}  // namespace

void tolua_open(lua_State* L) {
  if (Runtime(L)) return;
  lua_pushlightuserdata(L, &gRuntimeKey);
  void* block = lua_newuserdata(L, sizeof(CRuntime));
  CRuntime* runtime = new (block) CRuntime();
  lua_newtable(L);
  lua_pushliteral(L, "__gc");
  lua_pushcfunction(L, RuntimeGc);
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);

  struct {
    const char* name;
    int* ref;
  } tables[] = {{"tolua_tbl_mate", &runtime->mate},
                {"tolua_tbl_class", &runtime->classes},
                {"tolua_tbl_hierarchy", &runtime->hierarchy},
                {nullptr, &runtime->ubox},
                {nullptr, &runtime->metas}};
  for (auto& table : tables) {
    lua_newtable(L);
    if (table.name) {
      lua_pushstring(L, table.name);
      lua_pushvalue(L, -2);
      lua_rawset(L, LUA_REGISTRYINDEX);
    }
    *table.ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_newtable(L);
  runtime->mateKeys = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  lua_pushliteral(L, "__newindex");
  lua_pushcfunction(L, MateFieldNewIndex);
  lua_rawset(L, -3);
  runtime->mateMeta = luaL_ref(L, LUA_REGISTRYINDEX);
  // A script that assigns a mate of its own (not raw) is seen.
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->mate);
  lua_newtable(L);
  lua_pushliteral(L, "__newindex");
  lua_pushcfunction(L, MateNewIndex);
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
  lua_pushliteral(L, ".get");
  runtime->getName = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushcfunction(L, LessThanEvent);
  runtime->lessThan = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "__mode");
  lua_pushliteral(L, "k");
  lua_rawset(L, -3);
  lua_setmetatable(L, -2);
  runtime->owners = luaL_ref(L, LUA_REGISTRYINDEX);
}

int tolua_usertype(lua_State* L, const char* type) {
  CRuntime* runtime = Runtime(L);
  if (!runtime || !type || !*type) return -1;
  if (auto found = runtime->byName.find(std::string_view(type)); found != runtime->byName.end())
    return found->second;
  const int tag = NewTag(L, runtime, type, false);
  const int constTag = NewTag(L, runtime, std::string("const ") + type, true);
  runtime->Info(tag)->variant = constTag;
  runtime->Info(constTag)->variant = tag;
  // A new usertype may take a name the memos answered as a basic type.
  std::fill(std::begin(runtime->tagMemo), std::end(runtime->tagMemo), CRuntime::CTagMemo());
  std::fill(std::begin(runtime->constantMemo), std::end(runtime->constantMemo), CRuntime::CTagMemo());
  return tag;
}

int tolua_tag(lua_State* L, const char* type) {
  if (!type) return -1;
  CRuntime* runtime = Runtime(L);
  CRuntime::CTagMemo* memo = nullptr;
  if (runtime) {
    // Bindings ask with the same constant names on every call: the memo spares hashing them.
    memo = &runtime->tagMemo[CRuntime::MemoSlot(type)];
    if (memo->text == type) {
      const CTagInfo* info = runtime->Info(memo->tag);
      if (std::strcmp(info ? info->name.c_str() : tolua_typename(L, memo->tag), type) == 0) return memo->tag;
    }
  }
  int tag = -1;
  if (runtime) {
    auto found = runtime->byName.find(std::string_view(type));
    if (found != runtime->byName.end()) tag = found->second;
  }
  for (const CBasicType& basic : kBasicTypes) {
    if (tag < 0 && std::strcmp(basic.name, type) == 0) tag = basic.tag;
  }
  if (memo && tag >= 0) *memo = {type, tag};
  return tag;
}

const char* tolua_typename(lua_State* L, int tag) {
  for (const CBasicType& basic : kBasicTypes) {
    if (basic.tag == tag) return basic.name;
  }
  CRuntime* runtime = Runtime(L);
  const CTagInfo* info = runtime ? runtime->Info(tag) : nullptr;
  return info ? info->name.c_str() : "";
}

int tolua_valuetag(lua_State* L, int index) {
  const CBox* box = ToBox(L, index);
  return box ? box->tag : -1;
}

const char* tolua_type(lua_State* L, int index) {
  if (const CBox* box = ToBox(L, index)) return tolua_typename(L, box->tag);
  return lua_typename(L, lua_type(L, index));
}

void tolua_cclass(lua_State* L, const char* name, const char* base) {
  CRuntime* runtime = Runtime(L);
  if (!runtime || !name || !*name) return;
  const int tag = tolua_usertype(L, name);
  PushGlobalTable(L, name);
  const int cls = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->classes);
  lua_pushvalue(L, cls);
  lua_rawseti(L, -2, tag);
  lua_pushvalue(L, cls);
  lua_rawseti(L, -2, runtime->Info(tag)->variant);
  lua_pop(L, 1);
  for (int t : {tag, runtime->Info(tag)->variant}) {
    CTagInfo* info = runtime->Info(t);
    luaL_unref(L, LUA_REGISTRYINDEX, info->classRef);
    lua_pushvalue(L, cls);
    info->classRef = luaL_ref(L, LUA_REGISTRYINDEX);
    // The reader of the tag's userdata (its values' metatable shares it) holds the class too.
    lua_rawgeti(L, LUA_REGISTRYINDEX, info->meta);
    lua_pushliteral(L, "__index");
    lua_rawget(L, -2);
    if (lua_tocfunction(L, -1) == UserdataIndex) {
      lua_pushvalue(L, cls);
      if (!lua_setupvalue(L, -2, 6)) lua_pop(L, 1);
    }
    lua_pop(L, 2);
  }
  BumpClasses(runtime);
  if (base && *base && std::strcmp(base, name) != 0) {
    const int baseTag = tolua_usertype(L, base);
    runtime->Info(tag)->base = baseTag;
    runtime->Info(runtime->Info(tag)->variant)->base = runtime->Info(baseTag)->variant;
    lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->classes);
    lua_rawgeti(L, -1, baseTag);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 2);
      tolua_cclass(L, base, nullptr);
      lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->classes);
      lua_rawgeti(L, -1, baseTag);
    }
    const int baseCls = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->hierarchy);
    lua_pushvalue(L, cls);
    lua_pushvalue(L, baseCls);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    // Static lookups on the class table (Derived.Method) reach the base class too.
    lua_newtable(L);
    lua_pushliteral(L, "__index");
    lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->hierarchy);
    lua_pushcclosure(L, ClassIndex, 1);
    lua_rawset(L, -3);
    lua_pushliteral(L, "__newindex");
    lua_pushcfunction(L, ClassNewIndex);
    lua_rawset(L, -3);
    lua_setmetatable(L, cls);
    lua_pop(L, 2);
  } else if (!lua_getmetatable(L, cls)) {
    lua_newtable(L);
    lua_pushliteral(L, "__index");
    lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->hierarchy);
    lua_pushcclosure(L, ClassIndex, 1);
    lua_rawset(L, -3);
    lua_pushliteral(L, "__newindex");
    lua_pushcfunction(L, ClassNewIndex);
    lua_rawset(L, -3);
    lua_setmetatable(L, cls);
  } else {
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

void tolua_module(lua_State* L, const char* name) {
  if (!name || !*name) return;
  PushGlobalTable(L, name);
  lua_pop(L, 1);
}

void tolua_function(lua_State* L, const char* parent, const char* name, lua_CFunction function) {
  BumpClasses(Runtime(L));
  if (parent && *parent && name && std::strcmp(name, "tolua_raw_delete") == 0) {
    if (CRuntime* runtime = Runtime(L))
      if (CTagInfo* info = runtime->Info(tolua_tag(L, parent))) info->rawDelete = function;
  }
  PushParent(L, parent);
  lua_pushstring(L, name);
  PushBinding(L, parent, name, function);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void tolua_constant(lua_State* L, const char* parent, const char* name, double value) {
  BumpClasses(Runtime(L));
  PushParent(L, parent);
  lua_pushstring(L, name);
  lua_pushnumber(L, value);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void tolua_tablevar(lua_State* L, const char* cls, const char* name, lua_CFunction get, lua_CFunction set) {
  BumpClasses(Runtime(L));
  PushGlobalTable(L, cls);
  const int table = lua_gettop(L);
  if (get) {
    PushSubtable(L, table, ".get");
    lua_pushstring(L, name);
    PushBinding(L, cls, name, get);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
  if (set) {
    PushSubtable(L, table, ".set");
    lua_pushstring(L, name);
    PushBinding(L, cls, name, set);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

void tolua_globalvar(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set) {
  // The globals get a metatable whose accessors consult the ".get" and ".set" tables of the registry.
  if (!lua_getmetatable(L, LUA_GLOBALSINDEX)) {
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setmetatable(L, LUA_GLOBALSINDEX);
  }
  const int meta = lua_gettop(L);
  lua_pushliteral(L, "__index");
  lua_rawget(L, meta);
  const bool installed = lua_iscfunction(L, -1);
  lua_pop(L, 1);
  PushSubtable(L, meta, ".get");
  PushSubtable(L, meta, ".set");
  if (!installed) {
    lua_pushliteral(L, "__index");
    lua_pushvalue(L, -3);
    lua_pushcclosure(L, GlobalIndex, 1);
    lua_rawset(L, meta);
    lua_pushliteral(L, "__newindex");
    lua_pushvalue(L, -2);
    lua_pushvalue(L, -4);
    lua_pushcclosure(L, GlobalNewIndex, 2);
    lua_rawset(L, meta);
  }
  lua_pushstring(L, name);
  if (set) {
    PushBinding(L, nullptr, name, set);
  } else {
    lua_pushnil(L);
  }
  lua_rawset(L, -3);
  lua_pushstring(L, name);
  if (get) {
    PushBinding(L, nullptr, name, get);
  } else {
    lua_pushnil(L);
  }
  lua_rawset(L, -4);
  lua_pop(L, 3);
}

bool tolua_istype(lua_State* L, int narg, int tag, int def) {
  CRuntime* runtime = Runtime(L);
  if (!runtime) return false;
  runtime->Tested(narg, tag);
  // The common case first: a tolua userdata tested for a usertype.
  if (tag >= TOLUA_FIRST_USERTAG) {
    if (const CBox* box = ToBox(L, narg)) {
      if (Accepts(runtime, box->tag, tag)) return true;
      KeepFailure(runtime, L, narg, tolua_typename(L, tag));
      return false;
    }
  }
  if (lua_isnone(L, narg)) {
    if (def) return true;
    KeepFailure(runtime, L, narg, tolua_typename(L, tag));
    return false;
  }
  const int type = lua_type(L, narg);
  bool match = false;
  switch (tag) {
    case LUA_TNUMBER:
      match = lua_isnumber(L, narg) != 0;  // a string that converts is a number too
      break;
    case LUA_TSTRING:
      match = type == LUA_TSTRING || type == LUA_TNUMBER || type == LUA_TNIL;
      break;
    case TOLUA_TBOOL:
      match = type == LUA_TNIL || type == LUA_TNUMBER || type == LUA_TBOOLEAN;
      break;
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TNIL:
      match = type == tag;
      break;
    case LUA_TUSERDATA:
      match = type == LUA_TUSERDATA || type == LUA_TNIL;
      break;
    default: {
      // Any tolua userdata was tested above.
      match = type == LUA_TNIL && runtime->Info(tag) != nullptr;
    }
  }
  if (!match) KeepFailure(runtime, L, narg, tolua_typename(L, tag));
  return match;
}

int tolua_constanttag(lua_State* L, const char* type) {
  CRuntime* runtime = type ? Runtime(L) : nullptr;
  if (!runtime) return tolua_tag(L, type);
  CRuntime::CTagMemo& memo = runtime->constantMemo[CRuntime::MemoSlot(type)];
  if (memo.text == type) return memo.tag;
  const int tag = tolua_tag(L, type);
  if (tag >= TOLUA_FIRST_USERTAG) memo = {type, tag};
  return tag;
}

bool tolua_checkusertypes(lua_State* L, int first, const char* const* types, int count, void** out) {
  CRuntime* runtime = Runtime(L);
  if (!runtime) return false;
  for (int i = 0; i < count; ++i) {
    CRuntime::CTagMemo& memo = runtime->constantMemo[CRuntime::MemoSlot(types[i])];
    if (memo.text != types[i]) {
      const int tag = tolua_tag(L, types[i]);
      if (tag < TOLUA_FIRST_USERTAG) {
        out[i] = nullptr;
        if (!tolua_istype(L, first + i, tag, 0)) return false;
        continue;
      }
      memo = {types[i], tag};
    }
    const int narg = first + i;
    runtime->Tested(narg, memo.tag);
    if (const CBox* box = ToBox(L, narg)) {
      out[i] = box->pointer;
      if (Accepts(runtime, box->tag, memo.tag)) continue;
      KeepFailure(runtime, L, narg, tolua_typename(L, memo.tag));
      return false;
    }
    out[i] = nullptr;
    if (!tolua_istype(L, narg, memo.tag, 0)) return false;
  }
  const int rest = first + count;
  return (rest > 0 && rest > lua_gettop(L)) || tolua_isnoobj(L, rest);
}

bool tolua_isnoobj(lua_State* L, int narg) {
  if (narg > 0 ? narg > lua_gettop(L) : lua_isnone(L, narg)) return true;
  if (CRuntime* runtime = Runtime(L)) KeepFailure(runtime, L, narg, "no value");
  return false;
}

double tolua_getnumber(lua_State* L, int narg, double def) {
  return lua_isnone(L, narg) ? def : lua_tonumber(L, narg);
}

const char* tolua_getstring(lua_State* L, int narg, const char* def) {
  if (lua_isnone(L, narg)) return def;
  return lua_isnil(L, narg) ? nullptr : lua_tostring(L, narg);
}

void* tolua_getusertype(lua_State* L, int narg, void* def) {
  if (const CBox* box = ToBox(L, narg)) return box->pointer;
  return lua_isnone(L, narg) ? def : nullptr;
}

bool tolua_getbool(lua_State* L, int narg, bool def) {
  switch (lua_type(L, narg)) {
    case LUA_TNONE:
      return def;
    case LUA_TNUMBER:
      return lua_tonumber(L, narg) != 0;
    case LUA_TBOOLEAN:
      return lua_toboolean(L, narg) != 0;
    default:
      return false;
  }
}

void tolua_pushnumber(lua_State* L, double value) {
  lua_pushnumber(L, value);
}

void tolua_pushstring(lua_State* L, const char* text) {
  if (text) {
    lua_pushstring(L, text);
  } else {
    lua_pushnil(L);
  }
}

void tolua_pushbool(lua_State* L, bool value) {
  if (value) {
    lua_pushnumber(L, 1);
  } else {
    lua_pushnil(L);
  }
}

void tolua_pushusertype(lua_State* L, void* value, int tag) {
  CRuntime* runtime = value ? Runtime(L) : nullptr;
  const CTagInfo* info = runtime ? runtime->Info(tag) : nullptr;
  if (!info) {
    lua_pushnil(L);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, info->ubox);
  lua_pushlightuserdata(L, value);
  lua_rawget(L, -2);
  if (!lua_isnil(L, -1)) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  CBox* box = static_cast<CBox*>(lua_newuserdata(L, sizeof(CBox)));
  box->pointer = nullptr;  // set once it is recorded: an allocation failure below leaves a null box
  box->tag = tag;
  box->flags = 0;
  box->seal = SealOf(box);
  lua_rawgeti(L, LUA_REGISTRYINDEX, info->meta);
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, value);
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
  ForgetPushed(runtime, value, tag);  // a pointer of this tag is recorded once
  runtime->pushed.emplace(value, tag);
  box->pointer = value;
  CTagInfo* counted = runtime->Info(tag);
  if (++counted->cached > counted->peak) counted->peak = counted->cached;
}

void* tolua_newvalue(lua_State* L, int tag, size_t size) {
  CRuntime* runtime = Runtime(L);
  CTagInfo* info = runtime ? runtime->Info(tag) : nullptr;
  if (!info) {
    lua_pushnil(L);
    return nullptr;
  }
  // A new block's address is in no cache: the collector clears a cache entry before it frees the block.
  CBox* box = static_cast<CBox*>(lua_newuserdata(L, sizeof(CBox) + kValueAlign - 1 + size));
  const auto start = reinterpret_cast<uintptr_t>(box + 1);
  void* value = reinterpret_cast<void*>((start + kValueAlign - 1) & ~(kValueAlign - 1));
  box->pointer = nullptr;
  box->tag = tag;
  box->flags = BOX_VALUE;
  box->seal = SealOf(box);
  lua_rawgeti(L, LUA_REGISTRYINDEX, info->valueMeta);
  lua_setmetatable(L, -2);
  // In the cache (weak in its values, so that the entry goes with the userdata), so that a push of the
  // address gives this userdata and never a second one that would outlive the block.
  lua_rawgeti(L, LUA_REGISTRYINDEX, info->ubox);
  lua_pushlightuserdata(L, value);
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  box->pointer = value;
  if (runtime->cycleMeta == LUA_NOREF) {
    lua_newtable(L);
    lua_pushcfunction(L, CycleGc);
    lua_setfield(L, -2, "__gc");
    runtime->cycleMeta = luaL_ref(L, LUA_REGISTRYINDEX);
    ArmCycleHook(L, runtime);
  }
  ++info->values;
  return value;
}

bool tolua_pushexisting(lua_State* L, void* value, int tag) {
  CRuntime* runtime = value ? Runtime(L) : nullptr;
  if (!runtime || !runtime->Info(tag)) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->ubox);
  lua_rawgeti(L, -1, tag);
  lua_pushlightuserdata(L, value);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 3);
    return false;
  }
  lua_replace(L, -3);
  lua_pop(L, 1);
  return true;
}

void tolua_gettable(lua_State* L, int index) {
  CRuntime* runtime = Runtime(L);
  const CBox* box = runtime ? ToBox(L, index) : nullptr;
  if (!box) {
    lua_gettable(L, index);
    return;
  }
  index = index < 0 ? lua_gettop(L) + index + 1 : index;
  const int key = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->mate);
  lua_pushvalue(L, index);
  lua_rawget(L, -2);
  if (lua_istable(L, -1)) {
    lua_pushvalue(L, key);
    lua_rawget(L, -2);
    if (!lua_isnil(L, -1)) {
      lua_replace(L, key);
      lua_settop(L, key);
      return;
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 2);
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->classes);
  lua_rawgeti(L, -1, box->tag);
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->hierarchy);
  const int hierarchy = lua_gettop(L);
  lua_pushvalue(L, hierarchy - 1);
  while (lua_istable(L, -1)) {
    const int cls = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->getName);
    lua_rawget(L, cls);
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, key);
      lua_rawget(L, -2);
      if (lua_isfunction(L, -1)) {
        lua_pushvalue(L, index);
        lua_call(L, 1, 1);
        lua_replace(L, key);
        lua_settop(L, key);
        return;
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, key);
    lua_rawget(L, cls);
    if (!lua_isnil(L, -1)) {
      lua_replace(L, key);
      lua_settop(L, key);
      return;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, cls);
    lua_rawget(L, hierarchy);
    if (lua_rawequal(L, -1, cls)) break;
    lua_remove(L, cls);
  }
  lua_pushnil(L);
  lua_replace(L, key);
  lua_settop(L, key);
}

void tolua_pushclass(lua_State* L, int tag) {
  CRuntime* runtime = Runtime(L);
  if (!runtime) {
    lua_pushnil(L);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->classes);
  lua_rawgeti(L, -1, tag);
  lua_remove(L, -2);
}

void tolua_doclone(lua_State* L, void* value, int tag) {
  CRuntime* runtime = Runtime(L);
  if (!runtime || !value) return;
  if (!runtime->clones) runtime->clones = std::make_unique<std::unordered_map<void*, int>>();
  (*runtime->clones)[value] = tag;
}

bool tolua_hasclones(lua_State* L) {
  CRuntime* runtime = Runtime(L);
  return runtime && runtime->clones;
}

int tolua_releaseclone(lua_State* L, void* value) {
  CRuntime* runtime = Runtime(L);
  if (!runtime || !runtime->clones) return -1;
  auto found = runtime->clones->find(value);
  if (found == runtime->clones->end()) return -1;
  const int tag = found->second;
  runtime->clones->erase(found);
  return tag;
}

int tolua_release(lua_State* L, void* value) {
  CRuntime* runtime = value ? Runtime(L) : nullptr;
  if (!runtime) return 0;
  if (runtime->clones) runtime->clones->erase(value);
  runtime->made.erase(value);
  // The fields scripts hold by reference die with the object.
  std::vector<void*> fields;
  auto [firstField, lastField] = runtime->fields.equal_range(value);
  for (auto it = firstField; it != lastField; ++it) fields.push_back(it->second.first);
  runtime->fields.erase(value);
  int released = 0;
  for (void* field : fields) {
    if (field != value) released += tolua_release(L, field);
  }
  auto [first, last] = runtime->pushed.equal_range(value);
  std::vector<int> tags;
  for (auto it = first; it != last; ++it) tags.push_back(it->second);
  runtime->pushed.erase(value);
  for (int tag : tags) {
    const CTagInfo* info = runtime->Info(tag);
    if (!info) continue;
    lua_rawgeti(L, LUA_REGISTRYINDEX, info->ubox);
    lua_pushlightuserdata(L, value);
    lua_rawget(L, -2);
    if (CBox* box = lua_isnil(L, -1) ? nullptr : ToBox(L, -1)) {
      box->pointer = nullptr;
      // Its fields go, and the cache forgets it: the next push of the address makes a new userdata.
      lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->mate);
      lua_pushvalue(L, -2);
      lua_rawget(L, -2);
      const bool mate = !lua_isnil(L, -1);
      lua_pop(L, 1);
      if (mate) {
        lua_pushvalue(L, -2);
        lua_pushnil(L);
        lua_rawset(L, -3);
        Bump(runtime);
      }
      lua_pop(L, 1);
      lua_pushlightuserdata(L, value);
      lua_pushnil(L);
      lua_rawset(L, -4);
      if (CTagInfo* counted = runtime->Info(tag); counted && counted->cached > 0) --counted->cached;
      ++released;
    }
    lua_pop(L, 2);
  }
  return released;
}

void tolua_error(lua_State* L, const char* message) {
  // lua_error leaves this frame by a long jump: nothing here may own memory.
  CRuntime* runtime = Runtime(L);
  char text[512];
  if (message && message[0] == '#' && (message[1] == 'f' || message[1] == 'v') && runtime &&
      runtime->failedArg == 0) {
    lua_pushstring(L, message + 2);
  } else if (message && message[0] == '#' && (message[1] == 'f' || message[1] == 'v') && runtime) {
    if (message[1] == 'f') {
      std::snprintf(text, sizeof text, "%s\n     argument #%d is '%s'; '%s' expected.", message + 2,
                    runtime->failedArg, runtime->provided.c_str(), runtime->expected.c_str());
    } else {
      std::snprintf(text, sizeof text, "%s\n     value is '%s'; '%s' expected.", message + 2,
                    runtime->provided.c_str(), runtime->expected.c_str());
    }
    lua_pushstring(L, text);
  } else {
    lua_pushstring(L, message ? message : "");
  }
  lua_error(L);
  __builtin_unreachable();
}

uint32_t tolua_version(lua_State* L) {
  CRuntime* runtime = Runtime(L);
  return runtime ? runtime->version : 0;
}

const uint32_t* tolua_versionaddress(lua_State* L) {
  CRuntime* runtime = Runtime(L);
  return runtime ? &runtime->version : nullptr;
}

int tolua_findclassentry(lua_State* L, int tag, int key) {
  CRuntime* runtime = Runtime(L);
  key = key < 0 && key > LUA_REGISTRYINDEX ? lua_gettop(L) + key + 1 : key;
  for (int t = tag, guard = 0; runtime && guard < 256; ++guard) {
    const CTagInfo* info = runtime->Info(t);
    if (!info || info->classRef == LUA_NOREF) break;
    lua_rawgeti(L, LUA_REGISTRYINDEX, info->classRef);
    const int cls = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->getName);
    lua_rawget(L, cls);
    if (lua_istable(L, -1)) {
      lua_pushvalue(L, key);
      lua_rawget(L, -2);
      if (lua_isfunction(L, -1)) {
        lua_replace(L, cls);
        lua_settop(L, cls);
        return 2;
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, key);
    lua_rawget(L, cls);
    const bool found = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (found) return 1;
    lua_pop(L, 1);
    if (info->base == t || info->base < 0) break;
    t = info->base;
  }
  lua_pushnil(L);
  return 0;
}

bool tolua_maybematekey(lua_State* L, int index) {
  CRuntime* runtime = Runtime(L);
  if (!runtime || runtime->mateKeysOpen) return true;
  if (lua_type(L, index) != LUA_TSTRING) return true;
  index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->mateKeys);
  lua_pushvalue(L, index);
  lua_rawget(L, -2);
  const bool known = !lua_isnil(L, -1);
  lua_pop(L, 2);
  return known;
}

const uint32_t* tolua_matekeysversionaddress(lua_State* L) {
  CRuntime* runtime = Runtime(L);
  return runtime ? &runtime->mateKeysVersion : nullptr;
}

bool tolua_pushmate(lua_State* L, int index) {
  CRuntime* runtime = Runtime(L);
  index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
  if (!runtime) {
    lua_pushnil(L);
    return false;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->mate);
  lua_pushvalue(L, index);
  lua_rawget(L, -2);
  lua_remove(L, -2);
  return lua_istable(L, -1);
}

void tolua_clearmate(lua_State* L, int index) {
  CRuntime* runtime = Runtime(L);
  if (!runtime) return;
  index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
  // Callers that take a change back write the earlier mate raw after this: reads keep looking, and any
  // name may be a field of that mate.
  if (CBox* box = ToBox(L, index)) box->flags |= BOX_MATE;
  OpenMateKeys(L, runtime);
  lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->mate);
  lua_pushvalue(L, index);
  lua_pushnil(L);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  Bump(runtime);
}

void tolua_donew(lua_State* L, void* value, int tag) {
  CRuntime* runtime = Runtime(L);
  if (runtime && value) runtime->made[value] = tag;
}

bool tolua_isnew(lua_State* L, int narg) {
  CRuntime* runtime = Runtime(L);
  if (!runtime) return false;
  const CBox* box = ToBox(L, narg);
  if (box && box->pointer && runtime->made.count(box->pointer)) return true;
  KeepFailure(runtime, L, narg, "object made by 'new'");
  return false;
}

int tolua_releasenew(lua_State* L, void* value) {
  CRuntime* runtime = Runtime(L);
  if (!runtime) return -1;
  auto found = runtime->made.find(value);
  if (found == runtime->made.end()) return -1;
  const int tag = found->second;
  runtime->made.erase(found);
  return tag;
}

void tolua_pushreference(lua_State* L, void* field, int tag, int owner) {
  CRuntime* runtime = Runtime(L);
  owner = owner < 0 && owner > LUA_REGISTRYINDEX ? lua_gettop(L) + owner + 1 : owner;
  const CBox* ownerBox = runtime ? ToBox(L, owner) : nullptr;
  tolua_pushusertype(L, field, tag);
  if (!ownerBox || !ownerBox->pointer || lua_isnil(L, -1) || lua_rawequal(L, -1, owner)) return;
  if ((ownerBox->flags & BOX_VALUE) || (runtime->clones && runtime->clones->count(ownerBox->pointer))) {
    // The collector keeps the value alive while the reference lives.
    lua_rawgeti(L, LUA_REGISTRYINDEX, runtime->owners);
    lua_pushvalue(L, -2);
    lua_pushvalue(L, owner);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return;
  }
  auto [first, last] = runtime->fields.equal_range(ownerBox->pointer);
  for (auto it = first; it != last; ++it) {
    if (it->second.first == field && it->second.second == tag) return;
  }
  runtime->fields.emplace(ownerBox->pointer, std::make_pair(field, tag));
}

void tolua_removeglobalvar(lua_State* L, const char* name) {
  if (!name) return;
  if (lua_getmetatable(L, LUA_GLOBALSINDEX)) {
    for (const char* table : {".get", ".set"}) {
      lua_pushstring(L, table);
      lua_rawget(L, -2);
      if (lua_istable(L, -1)) {
        lua_pushstring(L, name);
        lua_pushnil(L);
        lua_rawset(L, -3);
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  lua_pushstring(L, name);
  lua_pushnil(L);
  lua_rawset(L, LUA_GLOBALSINDEX);
}

void tolua_keepfailure(lua_State* L, int narg, const char* expected) {
  if (CRuntime* runtime = Runtime(L)) KeepFailure(runtime, L, narg, expected ? expected : "");
}

const char* tolua_testedtype(lua_State* L, int narg) {
  CRuntime* runtime = Runtime(L);
  if (!runtime || narg <= 0 || narg >= CRuntime::kTestedArgs) return "";
  return tolua_typename(L, runtime->testedTag[narg]);
}
