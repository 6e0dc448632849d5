// Saved script globals: the "<savegame>.lb" file with the globals and the fields ("mates") of engine
// objects, its reader, and the clearing of script references to objects that do not survive a scene
// change.
//
// The file is one chunk "LuaE" whose payload is a table body: entries of a key record and a value record,
// ended by record 17. Every record starts with its type byte; integers and floats are little-endian; a
// length counts the terminating zero, which is written.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/storage/ChunkSaver.h"
#include "core/time/GameTime.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/OctBox.h"
#include "math/Vector.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "platform/tolua/ToLua.h"
#include "script/LuaObjects.h"
#include "script/LuaSystem.h"

namespace {

enum ERecord : uint8_t {
  REC_VECTOR = 1,
  REC_VECTOR3 = 2,
  REC_VECTOR2 = 3,
  REC_MATRIX = 4,
  REC_GAMETIME = 5,
  REC_BOX = 6,
  REC_OCT_ELEMENT = 7,
  REC_OCT_BOX = 8,
  REC_OBJECT = 9,
  REC_STRING = 10,
  REC_NUMBER = 11,
  REC_TABLE = 12,
  REC_STRING_KEY = 13,
  REC_NUMBER_KEY = 14,
  REC_MATE = 15,
  REC_NONE = 16,
  REC_END = 17,
};

constexpr int kMaxStringBytes = 2048;  // a name or string record, terminator included
constexpr int kMaxObjectName = 1024;   // the current object's name
constexpr int kMaxDepth = 200;         // nested tables, both ways
constexpr uint32_t kMaxPayload = 64u << 20;

const char* const kExcluded[] = {"gSave", "true", "gInterfaceScreens", "gKeyboard", "gComLink"};
const char* const kMerged[] = {"gAttackManager"};

bool InList(const char* name, const char* const* list, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (std::strcmp(name, list[i]) == 0) return true;
  }
  return false;
}

bool IsExcluded(const char* name) {
  return InList(name, kExcluded, std::size(kExcluded));
}

// The math records and the tolua type names they come from (the const forms too).
struct CMathRecord {
  const char* type;
  uint8_t record;
  int size;
};
constexpr CMathRecord kMathRecords[] = {
    {"Vector", REC_VECTOR, 16},          {"CVector3", REC_VECTOR3, 12},  {"CVector2", REC_VECTOR2, 8},
    {"Matrix", REC_MATRIX, 64},          {"CGameTime", REC_GAMETIME, 8}, {"CBoundingBox", REC_BOX, 32},
    {"COctElement", REC_OCT_ELEMENT, 6}, {"COctBox", REC_OCT_BOX, 12},
};

const CMathRecord* MathRecordOfType(const char* type) {
  if (std::strncmp(type, "const ", 6) == 0) type += 6;
  for (const CMathRecord& m : kMathRecords) {
    if (std::strcmp(m.type, type) == 0) return &m;
  }
  return nullptr;
}

const CMathRecord* MathRecordOfNumber(uint8_t record) {
  for (const CMathRecord& m : kMathRecords) {
    if (m.record == record) return &m;
  }
  return nullptr;
}

// ---- engine objects on the script side ----

// Whether the userdata's class, or a base class, has a readable "Name": then it is an engine object.
bool IsEngineObjectType(lua_State* L, int index) {
  const int tag = tolua_valuetag(L, index);
  if (tag < 0) return false;
  const int top = lua_gettop(L);
  lua_getfield(L, LUA_REGISTRYINDEX, "tolua_tbl_hierarchy");
  const int hierarchy = lua_gettop(L);
  tolua_pushclass(L, tag);
  bool found = false;
  for (int guard = 0; guard < 64 && lua_istable(L, -1) && !found; ++guard) {
    const int cls = lua_gettop(L);
    lua_getfield(L, cls, ".get");
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, "Name");
      found = lua_isfunction(L, -1);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, cls);
    lua_rawget(L, hierarchy);
    if (lua_rawequal(L, -1, cls)) break;
  }
  lua_settop(L, top);
  return found;
}

// A live engine object at the index: its pointer, else null.
void* LiveEngineObject(lua_State* L, int index) {
  if (!IsEngineObjectType(L, index)) return nullptr;
  void* object = tolua_getusertype(L, index, nullptr);
  return object && IsLiveScriptObject(object) ? object : nullptr;
}

// Pushes the mate table of the userdata at the index, or nil.
void PushMate(lua_State* L, int index) {
  index = lua_gettop(L) + 1 + (index < 0 ? index : index - lua_gettop(L) - 1);
  lua_getfield(L, LUA_REGISTRYINDEX, "tolua_tbl_mate");
  lua_pushvalue(L, index);
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

// ---- writing ----

struct CWriter {
  std::vector<uint8_t>* out;
  int visited;  // stack index of the table of tables being written (cycles are written as no value)
};

void Put(CWriter& w, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  w.out->insert(w.out->end(), bytes, bytes + size);
}

void PutByte(CWriter& w, uint8_t value) {
  w.out->push_back(value);
}

void PutU32(CWriter& w, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  Put(w, bytes, 4);
}

void PutDouble(CWriter& w, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  for (int i = 0; i < 8; ++i) PutByte(w, static_cast<uint8_t>(bits >> (8 * i)));
}

void PutText(CWriter& w, uint8_t record, const char* text, size_t length) {
  PutByte(w, record);
  PutU32(w, static_cast<uint32_t>(length + 1));
  Put(w, text, length);
  PutByte(w, 0);
}

// The object's name through its class's "Name" accessor; false when it gives none.
bool ObjectName(lua_State* L, int index, const char*& name, size_t& length) {
  lua_getfield(L, index, "Name");
  if (!lua_isstring(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  name = lua_tolstring(L, -1, &length);
  return true;  // the name stays on the stack for the caller to pop
}

void WriteBody(lua_State* L, CWriter& w, int table, bool top, bool gObjects, int depth);

// A mate record: 15, the mate's entries (flag off), 17; nothing when the object has no mate table.
void WriteMate(lua_State* L, CWriter& w, int object, int depth) {
  PushMate(L, object);
  if (lua_istable(L, -1)) {
    PutByte(w, REC_MATE);
    WriteBody(L, w, lua_gettop(L), false, false, depth + 1);
  }
  lua_pop(L, 1);
}

// Writes the value at the index; true when the value was a live engine object.
bool WriteValue(lua_State* L, CWriter& w, int index, bool gObjects, int depth) {
  switch (lua_type(L, index)) {
    case LUA_TNUMBER:
      PutByte(w, REC_NUMBER);
      PutDouble(w, lua_tonumber(L, index));
      return false;
    case LUA_TSTRING: {
      size_t length = 0;
      const char* text = lua_tolstring(L, index, &length);
      PutText(w, REC_STRING, text, length);
      return false;
    }
    case LUA_TTABLE:
      if (std::strcmp(tolua_type(L, index), "table") == 0) {
        lua_pushvalue(L, index);
        lua_rawget(L, w.visited);
        const bool cycle = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (cycle || depth >= kMaxDepth) {
          PutByte(w, REC_NONE);
          return false;
        }
        PutByte(w, REC_TABLE);
        WriteBody(L, w, index, false, gObjects, depth + 1);
        return false;
      }
      break;
    default:
      break;
  }
  // A userdata: a math value, a live engine object, or nothing worth keeping.
  if (const CMathRecord* math =
          tolua_valuetag(L, index) >= 0 ? MathRecordOfType(tolua_type(L, index)) : nullptr) {
    const void* data = tolua_getusertype(L, index, nullptr);
    if (data) {
      PutByte(w, math->record);
      Put(w, data, static_cast<size_t>(math->size));
      return false;
    }
  }
  if (LiveEngineObject(L, index)) {
    const char* name = nullptr;
    size_t length = 0;
    if (ObjectName(L, index, name, length)) {
      PutText(w, REC_OBJECT, name, length);
      lua_pop(L, 1);
      if (gObjects) WriteMate(L, w, index, depth);
      return true;
    }
  }
  PutByte(w, REC_NONE);
  return false;
}

// Whether a string key is written: top-level names begin with 'g'; '.' names, the excluded names, and
// outside the "gObjects" tree constant-like names (no lowercase letter) and "Categ?_" names are skipped.
bool KeepStringKey(const char* key, bool top, bool gObjects) {
  if (IsExcluded(key)) return false;
  if (top) return key[0] == 'g';
  if (key[0] == '.') return false;
  if (gObjects) return true;
  bool lower = false;
  for (const char* c = key; *c; ++c) lower |= *c >= 'a' && *c <= 'z';
  if (!lower) return false;
  return !(std::strncmp(key, "Categ", 5) == 0 && std::strlen(key) >= 7 && key[6] == '_');
}

void WriteBody(lua_State* L, CWriter& w, int table, bool top, bool gObjects, int depth) {
  lua_pushvalue(L, table);
  lua_pushboolean(L, 1);
  lua_rawset(L, w.visited);
  lua_pushnil(L);
  while (lua_next(L, table)) {
    const int key = lua_gettop(L) - 1;
    const int value = key + 1;
    const int valueType = lua_type(L, value);
    if (valueType != LUA_TSTRING && valueType != LUA_TNUMBER && valueType != LUA_TTABLE &&
        valueType != LUA_TUSERDATA) {
      lua_pop(L, 1);
      continue;
    }
    bool childFlag = top ? false : gObjects;
    bool keyMate = false;
    switch (lua_type(L, key)) {
      case LUA_TNUMBER:
        PutByte(w, REC_NUMBER_KEY);
        PutDouble(w, lua_tonumber(L, key));
        break;
      case LUA_TSTRING: {
        size_t length = 0;
        const char* name = lua_tolstring(L, key, &length);
        if (std::strlen(name) != length || !KeepStringKey(name, top, gObjects)) {
          lua_pop(L, 1);
          continue;
        }
        PutText(w, REC_STRING_KEY, name, length);
        if (top) childFlag = std::strcmp(name, "gObjects") == 0;
        break;
      }
      case LUA_TUSERDATA: {
        const char* name = nullptr;
        size_t length = 0;
        if (!LiveEngineObject(L, key) || !ObjectName(L, key, name, length)) {
          lua_pop(L, 1);
          continue;
        }
        PutText(w, REC_OBJECT, name, length);
        lua_pop(L, 1);
        keyMate = !top && gObjects;
        break;
      }
      default:
        lua_pop(L, 1);
        continue;
    }
    const bool valueIsObject = WriteValue(L, w, value, childFlag, depth);
    // The key object's mate follows the whole entry, while it is still the object read last.
    if (keyMate && !valueIsObject) WriteMate(L, w, key, depth);
    lua_pop(L, 1);
  }
  PutByte(w, REC_END);
  lua_pushvalue(L, table);
  lua_pushnil(L);
  lua_rawset(L, w.visited);
}

// Protected: (lightuserdata output vector).
int WriteGlobals(lua_State* L) {
  CWriter w{static_cast<std::vector<uint8_t>*>(lua_touserdata(L, 1)), 0};
  lua_newtable(L);
  w.visited = lua_gettop(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  WriteBody(L, w, lua_gettop(L), true, false, 0);
  return 0;
}

// ---- reading ----

// The reader runs twice: a checking pass over the whole file that touches nothing, then a staging pass
// that reads it into fresh tables (the globals into one table, each merged table's and each object's
// fields into tables of their own), which is published whole or not at all.
struct CReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool apply = false;  // false: the checking pass, which touches nothing
  // Staging: stack indices of the lists of merged tables {live table, staged fields, ...} and of object
  // fields {object, staged fields, name, ...}.
  int merges = 0;
  int mates = 0;
  int work = LUA_NOREF;  // registry reference of the staged file {globals, merges, mates, journal}
  // The current object: the one the last object record named.
  void* currentObject = nullptr;
  bool hasCurrent = false;
  char currentName[kMaxObjectName] = {};
  const std::vector<CBaseObject*>* transferred = nullptr;
  int failure = 0;  // 0 valid, else the "invalid file format" number
  const char* problem = nullptr;

  bool Take(void* out, size_t count) {
    if (size - at < count) return false;
    if (out) std::memcpy(out, data + at, count);
    at += count;
    return true;
  }
  bool Byte(uint8_t& value) { return Take(&value, 1); }
  bool U32(uint32_t& value) {
    uint8_t b[4];
    if (!Take(b, 4)) return false;
    value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
            static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
  }
  bool Double(double& value) {
    uint64_t bits = 0;
    uint8_t b[8];
    if (!Take(b, 8)) return false;
    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(b[i]) << (8 * i);
    std::memcpy(&value, &bits, 8);
    return true;
  }
  // A text record's body: its length (within the limit, counting the zero) and bytes; the text stays in
  // the buffer.
  bool Text(const char*& text, uint32_t& length, uint32_t limit) {
    if (!U32(length) || length == 0 || length > limit || size - at < length || data[at + length - 1] != 0) {
      problem = "a text length outside the file or its limit";
      return false;
    }
    text = reinterpret_cast<const char*>(data + at);
    at += length;
    return true;
  }
};

// The body's entries go into the table at the index. With `published` the table is staged for
// assignment into live tables (the globals, a merged table, an object's fields), where a nil value must
// still clear what it replaces: it is kept as the no-value mark.
bool ReadBody(lua_State* L, CReader& r, int table, bool published, int depth);

// A value that stands for nil in staged tables and in the journal.
char gNoValue;

// Pushes the object of the name (nil when the scene lacks it) and makes it the current object.
void ReadObject(lua_State* L, CReader& r, const char* name, uint32_t length) {
  std::memcpy(r.currentName, name, length);
  r.hasCurrent = true;
  r.currentObject = nullptr;
  if (!r.apply) return;
  r.currentObject = PushScriptObjectByName(L, name);
}

bool ReadValue(lua_State* L, CReader& r, int table, bool published, int depth) {
  uint8_t type = 0;
  if (!r.Byte(type)) {
    r.problem = "a value record cut short";
    return false;
  }
  if (const CMathRecord* math = MathRecordOfNumber(type)) {
    uint8_t bytes[64];
    if (!r.Take(bytes, static_cast<size_t>(math->size))) {
      r.problem = "a math value cut short";
      return false;
    }
    if (!r.apply) return true;
    PushScriptValueCopy(L, math->type, bytes);
    lua_settable(L, table);
    return true;
  }
  switch (type) {
    case REC_OBJECT: {
      const char* name = nullptr;
      uint32_t length = 0;
      if (!r.Text(name, length, kMaxObjectName)) return false;
      ReadObject(L, r, name, length);
      if (!r.apply) return true;
      if (published && lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushlightuserdata(L, &gNoValue);
      }
      lua_settable(L, table);
      return true;
    }
    case REC_STRING: {
      const char* text = nullptr;
      uint32_t length = 0;
      if (!r.Text(text, length, kMaxStringBytes)) return false;
      if (r.apply) {
        lua_pushlstring(L, text, length - 1);
        lua_settable(L, table);
      }
      return true;
    }
    case REC_NUMBER: {
      double value = 0;
      if (!r.Double(value)) {
        r.problem = "a number cut short";
        return false;
      }
      if (r.apply) {
        lua_pushnumber(L, value);
        lua_settable(L, table);
      }
      return true;
    }
    case REC_TABLE: {
      if (depth >= kMaxDepth) {
        r.problem = "tables nested too deep";
        return false;
      }
      if (!r.apply) return ReadBody(L, r, 0, false, depth + 1);
      bool merged = false;
      if (lua_type(L, -1) == LUA_TSTRING && InList(lua_tostring(L, -1), kMerged, std::size(kMerged))) {
        lua_pushvalue(L, -1);
        lua_gettable(L, LUA_GLOBALSINDEX);
        merged = lua_istable(L, -1);
        if (!merged) lua_pop(L, 1);
      }
      if (!merged) {
        lua_newtable(L);
        if (!ReadBody(L, r, lua_gettop(L), false, depth + 1)) return false;
        lua_settable(L, table);
        return true;
      }
      // The live table is stored as it is; its new fields wait in a table of their own.
      const int live = lua_gettop(L);
      lua_newtable(L);
      if (!ReadBody(L, r, live + 1, true, depth + 1)) return false;
      const int count = static_cast<int>(lua_objlen(L, r.merges));
      lua_pushvalue(L, live);
      lua_rawseti(L, r.merges, count + 1);
      lua_rawseti(L, r.merges, count + 2);
      lua_settable(L, table);
      return true;
    }
    case REC_NONE:
      if (r.apply) lua_pop(L, 1);
      return true;
    default:
      r.failure = 1;
      return false;
  }
}

// A mate record: the fields of the current object.
bool ReadMate(lua_State* L, CReader& r, int depth) {
  if (!r.apply) return ReadBody(L, r, 0, false, depth + 1);
  if (!r.hasCurrent || !r.currentObject) {
    if (gConsole)
      gConsole->print(3, "info: omitting mate for unknown transferable (%s)",
                      r.hasCurrent ? r.currentName : "");
    lua_newtable(L);
    const bool ok = ReadBody(L, r, lua_gettop(L), false, depth + 1);
    lua_pop(L, 1);
    return ok;
  }
  bool transferred = false;
  if (r.transferred) {
    for (CBaseObject* object : *r.transferred) transferred |= object == r.currentObject;
  }
  if (transferred) {
    if (gConsole) gConsole->print(3, "info: omitting mate for transferable %s", r.currentName);
    lua_newtable(L);
    const bool ok = ReadBody(L, r, lua_gettop(L), false, depth + 1);
    lua_pop(L, 1);
    return ok;
  }
  // The fields wait in a table of their own until the file is published.
  lua_newtable(L);
  const int fields = lua_gettop(L);
  if (!ReadBody(L, r, fields, true, depth + 1)) return false;
  const int count = static_cast<int>(lua_objlen(L, r.mates));
  PushScriptObject(L, r.currentObject);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 2);  // no script type to reach it by: its fields are dropped
    return true;
  }
  lua_rawseti(L, r.mates, count + 1);
  lua_rawseti(L, r.mates, count + 2);
  lua_pushstring(L, r.currentName);
  lua_rawseti(L, r.mates, count + 3);
  return true;
}

// Reads entries into the table at the index (ignored while checking) up to the end record.
bool ReadBody(lua_State* L, CReader& r, int table, bool published, int depth) {
  for (;;) {
    uint8_t type = 0;
    if (!r.Byte(type)) {
      r.problem = "a table without its end";
      return false;
    }
    switch (type) {
      case REC_OBJECT: {
        const char* name = nullptr;
        uint32_t length = 0;
        if (!r.Text(name, length, kMaxObjectName)) return false;
        ReadObject(L, r, name, length);
        if (r.apply && lua_isnil(L, -1)) {
          // No object of that name: its value is read into a scratch table and dropped.
          lua_pop(L, 1);
          lua_newtable(L);
          lua_pushboolean(L, 1);
          if (!ReadValue(L, r, lua_gettop(L) - 1, false, depth)) return false;
          lua_pop(L, 1);
          continue;
        }
        break;
      }
      case REC_STRING_KEY: {
        const char* name = nullptr;
        uint32_t length = 0;
        if (!r.Text(name, length, kMaxStringBytes)) return false;
        if (r.apply) lua_pushlstring(L, name, length - 1);
        break;
      }
      case REC_NUMBER_KEY: {
        double value = 0;
        if (!r.Double(value)) {
          r.problem = "a number key cut short";
          return false;
        }
        if (value != value) {
          r.problem = "a number key that is not a number";
          return false;
        }
        if (r.apply) lua_pushnumber(L, value);
        break;
      }
      case REC_MATE:
        if (!ReadMate(L, r, depth)) return false;
        continue;
      case REC_END:
        return true;
      default:
        r.failure = 2;
        return false;
    }
    if (!ReadValue(L, r, table, published, depth)) return false;
  }
}

enum EStaged { STAGED_GLOBALS = 1, STAGED_MERGES, STAGED_MATES, STAGED_JOURNAL };

// Protected: (lightuserdata reader). Reads the whole file into fresh tables and keeps them in the
// registry (the reader's work reference); the live state is not touched.
int StageGlobals(lua_State* L) {
  CReader& r = *static_cast<CReader*>(lua_touserdata(L, 1));
  lua_createtable(L, 4, 0);
  const int work = lua_gettop(L);
  for (int i = STAGED_GLOBALS; i <= STAGED_JOURNAL; ++i) {
    lua_newtable(L);
    lua_rawseti(L, work, i);
  }
  lua_rawgeti(L, work, STAGED_GLOBALS);
  lua_rawgeti(L, work, STAGED_MERGES);
  r.merges = lua_gettop(L);
  lua_rawgeti(L, work, STAGED_MATES);
  r.mates = lua_gettop(L);
  if (!ReadBody(L, r, work + 1, true, 0)) {
    lua_pushstring(L, r.problem ? r.problem : "the file cannot be read");
    lua_error(L);
  }
  lua_pushvalue(L, work);
  r.work = luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}

// Records the raw value of table[key] (both on the stack) in the journal before it changes.
void Journal(lua_State* L, int journal, int table, int key) {
  const int count = static_cast<int>(lua_objlen(L, journal));
  lua_pushvalue(L, table);
  lua_rawseti(L, journal, count + 1);
  lua_pushvalue(L, key);
  lua_rawseti(L, journal, count + 2);
  lua_pushvalue(L, key);
  lua_rawget(L, table);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushlightuserdata(L, &gNoValue);
  }
  lua_rawseti(L, journal, count + 3);
}

// Pushes the staged value at the index, nil for the no-value mark.
void PushStagedValue(lua_State* L, int index) {
  if (lua_touserdata(L, index) == &gNoValue) {
    lua_pushnil(L);
  } else {
    lua_pushvalue(L, index);
  }
}

// Sets every entry of `fields` into the table at `target` through its rules, each recorded first.
void PublishFields(lua_State* L, int journal, int target, int fields) {
  lua_pushnil(L);
  while (lua_next(L, fields)) {
    const int key = lua_gettop(L) - 1;
    Journal(L, journal, target, key);
    lua_pushvalue(L, key);
    PushStagedValue(L, key + 1);
    lua_settable(L, target);
    lua_pop(L, 1);
  }
}

// Protected: (lightuserdata reader). Publishes the staged file: the merged tables' fields, the objects'
// fields (each object's old fields go), then the globals. Every change is journaled first, so that a
// failure part-way can be taken back.
int PublishGlobals(lua_State* L) {
  const CReader& r = *static_cast<const CReader*>(lua_touserdata(L, 1));
  lua_rawgeti(L, LUA_REGISTRYINDEX, r.work);
  const int work = lua_gettop(L);
  lua_rawgeti(L, work, STAGED_JOURNAL);
  const int journal = lua_gettop(L);
  lua_rawgeti(L, work, STAGED_MERGES);
  const int merges = lua_gettop(L);
  for (int i = 1, n = static_cast<int>(lua_objlen(L, merges)); i < n; i += 2) {
    lua_rawgeti(L, merges, i);
    lua_rawgeti(L, merges, i + 1);
    PublishFields(L, journal, lua_gettop(L) - 1, lua_gettop(L));
    lua_pop(L, 2);
  }
  lua_getfield(L, LUA_REGISTRYINDEX, "tolua_tbl_mate");
  const int mateTable = lua_gettop(L);
  lua_rawgeti(L, work, STAGED_MATES);
  const int mates = lua_gettop(L);
  for (int i = 1, n = static_cast<int>(lua_objlen(L, mates)); i + 2 <= n; i += 3) {
    lua_rawgeti(L, mates, i);
    const int object = lua_gettop(L);
    lua_rawgeti(L, mates, i + 1);
    const int fields = object + 1;
    Journal(L, journal, mateTable, object);
    if (tolua_pushmate(L, object) || !lua_isnil(L, -1)) {
      lua_rawgeti(L, mates, i + 2);
      if (gConsole) gConsole->print(1, "warning: found mate in non-transferable %s", lua_tostring(L, -1));
      lua_pop(L, 1);
      tolua_clearmate(L, object);
    }
    lua_pop(L, 1);
    // Each field is assigned through the object's access rules, so that it lands in its new mate.
    lua_pushnil(L);
    while (lua_next(L, fields)) {
      lua_pushvalue(L, -2);
      PushStagedValue(L, -2);
      lua_settable(L, object);
      lua_pop(L, 1);
    }
    lua_settop(L, object - 1);
  }
  lua_rawgeti(L, work, STAGED_GLOBALS);
  PublishFields(L, journal, LUA_GLOBALSINDEX, lua_gettop(L));
  return 0;
}

// Protected: (lightuserdata reader). Takes back what a failed publication changed, newest first, with raw
// sets; a restored object's fields count as a change of its mate.
int TakeBackGlobals(lua_State* L) {
  const CReader& r = *static_cast<const CReader*>(lua_touserdata(L, 1));
  lua_rawgeti(L, LUA_REGISTRYINDEX, r.work);
  lua_rawgeti(L, -1, STAGED_JOURNAL);
  const int journal = lua_gettop(L);
  lua_getfield(L, LUA_REGISTRYINDEX, "tolua_tbl_mate");
  const int mateTable = lua_gettop(L);
  for (int i = static_cast<int>(lua_objlen(L, journal)) - 2; i >= 1; i -= 3) {
    lua_rawgeti(L, journal, i);
    const int table = lua_gettop(L);
    lua_rawgeti(L, journal, i + 1);
    if (lua_rawequal(L, table, mateTable)) tolua_clearmate(L, table + 1);
    lua_rawgeti(L, journal, i + 2);
    if (lua_touserdata(L, -1) == &gNoValue) {
      lua_pop(L, 1);
      lua_pushnil(L);
    }
    lua_rawset(L, table);
    lua_settop(L, mateTable);
  }
  return 0;
}

// ---- validation of references ----

struct CValidation {
  const std::vector<void*>* survivors;
  int clears;  // stack index of the list {table, key, table, key, ...} of references to clear
  int count = 0;
  bool report = false;
};

bool Survives(const CValidation& v, void* object) {
  for (void* s : *v.survivors) {
    if (s == object) return true;
  }
  return false;
}

void WalkReferences(lua_State* L, CValidation& v, int table, char* path, size_t pathLength, int depth,
                    int visited) {
  lua_pushvalue(L, table);
  lua_rawget(L, visited);
  const bool seen = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (seen || depth >= kMaxDepth) return;
  lua_pushvalue(L, table);
  lua_pushboolean(L, 1);
  lua_rawset(L, visited);
  lua_pushnil(L);
  while (lua_next(L, table)) {
    const int key = lua_gettop(L) - 1;
    const int value = key + 1;
    char step[160];
    switch (lua_type(L, key)) {
      case LUA_TNUMBER:
        std::snprintf(step, sizeof step, "[%.16g]", lua_tonumber(L, key));
        break;
      case LUA_TSTRING:
        std::snprintf(step, sizeof step, "['%.120s']", lua_tostring(L, key));
        break;
      default:
        std::snprintf(step, sizeof step, "[--invalid table index type--]");
    }
    const size_t stepLength = std::strlen(step);
    const bool fits = pathLength + stepLength < 1024;
    if (fits) std::memcpy(path + pathLength, step, stepLength + 1);
    if (lua_istable(L, value)) {
      if (fits) WalkReferences(L, v, value, path, pathLength + stepLength, depth + 1, visited);
    } else if (lua_type(L, value) == LUA_TUSERDATA && IsEngineObjectType(L, value)) {
      void* object = tolua_getusertype(L, value, nullptr);
      if (object && !Survives(v, object)) {
        if (v.report && gConsole) gConsole->print(0, "validate: %s", path);
        lua_pushvalue(L, table);
        lua_rawseti(L, v.clears, ++v.count);
        lua_pushvalue(L, key);
        lua_rawseti(L, v.clears, ++v.count);
      }
    }
    path[pathLength] = 0;
    lua_pop(L, 1);
  }
}

// Protected: (lightuserdata validation).
int ValidateReferences(lua_State* L) {
  CValidation& v = *static_cast<CValidation*>(lua_touserdata(L, 1));
  lua_newtable(L);
  v.clears = lua_gettop(L);
  lua_newtable(L);
  const int visited = lua_gettop(L);
  char path[1024];
  for (void* object : *v.survivors) {
    if (!PushExistingScriptObject(L, object)) continue;
    PushMate(L, -1);
    if (lua_istable(L, -1)) {
      std::snprintf(path, sizeof path, "obj('%.900s')", ScriptObjectName(object));
      WalkReferences(L, v, lua_gettop(L), path, std::strlen(path), 0, visited);
    }
    lua_pop(L, 2);
  }
  std::snprintf(path, sizeof path, "globals()");
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  WalkReferences(L, v, lua_gettop(L), path, std::strlen(path), 0, visited);
  lua_pop(L, 1);
  // Each dangling reference is cleared with a raw set, never by running text made of names and keys.
  for (int i = 1; i < v.count; i += 2) {
    lua_rawgeti(L, v.clears, i);
    lua_rawgeti(L, v.clears, i + 1);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
  return 0;
}

// ---- the mate check ----

void DumpMate(lua_State* L, int mate, const void* object) {
  gConsole->print("------- MATE %08lx --------",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)));
  if (!lua_istable(L, mate)) {
    gConsole->print("(mate type %d)", lua_type(L, mate));
  } else {
    lua_pushnil(L);
    while (lua_next(L, mate)) {
      switch (lua_type(L, -2)) {
        case LUA_TSTRING:
          gConsole->print("    field %s", lua_tostring(L, -2));
          break;
        case LUA_TNUMBER:
          gConsole->print("    field %.16g", lua_tonumber(L, -2));
          break;
        default:
          gConsole->print("    unknown key type");
      }
      lua_pop(L, 1);
    }
  }
  gConsole->print("-------END--------");
}

// The transfer list (the objects that move) with their descendants, each once.
std::vector<CBaseObject*> WithDescendants(const std::vector<CBaseObject*>& transferList) {
  std::vector<CBaseObject*> objects;
  CScriptSceneHooks* scene = GetScriptSceneHooks();
  if (!scene) return objects;
  for (CBaseObject* object : transferList) {
    if (object) scene->CollectDowntree(object, objects, true);
  }
  return objects;
}

}  // namespace

namespace {

struct CMateCheck {
  const std::vector<CBaseObject*>* scene;
  const std::vector<CBaseObject*>* transferred;
};

// Protected: (lightuserdata CMateCheck).
int CheckMates(lua_State* L) {
  const CMateCheck& check = *static_cast<const CMateCheck*>(lua_touserdata(L, 1));
  const int top = lua_gettop(L);
  for (CBaseObject* object : *check.scene) {
    if (std::find(check.transferred->begin(), check.transferred->end(), object) != check.transferred->end())
      continue;
    if (!PushExistingScriptObject(L, object)) continue;
    PushMate(L, -1);
    if (!lua_isnil(L, -1)) {
      gConsole->print(2, "Nontransferable %s (%08lx) has mate", ScriptObjectName(object),
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)));
      DumpMate(L, lua_gettop(L), object);
    }
    lua_settop(L, top);
  }
  return 0;
}

}  // namespace

void CheckNontransferableMates(lua_State* L, const std::vector<CBaseObject*>& transferred) {
  if (!L || !gConsole) return;
  gConsole->print(3, "----=====Checking mates=====----");
  std::vector<CBaseObject*> scene;
  if (CScriptSceneHooks* hooks = GetScriptSceneHooks()) hooks->CollectSceneObjects(scene);
  CMateCheck check{&scene, &transferred};
  RunLuaProtected(L, CheckMates, &check, "CheckNontransferableMates");
  gConsole->print(3, "----=====Finished=====----");
}

bool CLuaSystem::SaveGlobals(const char* path) {
  if (!CanRun() || !path) return false;
  std::vector<uint8_t> payload;
  if (RunLuaProtected(state_, WriteGlobals, &payload, "SaveGlobals") != 0) return false;
  char name[1100];
  std::snprintf(name, sizeof name, "%s.lb", path);
  if (!gScriptChunkSaver.Open(ChunkSaver::MODE_WRITE, name)) {
    if (gConsole) gConsole->print(1, "Script globals: %s cannot be written", name);
    return false;
  }
  gScriptChunkSaver.BeginChunk("LuaE");
  gScriptChunkSaver.SaveRaw(payload.data(), static_cast<int32_t>(payload.size()));
  gScriptChunkSaver.EndChunk("LuaE");
  if (!gScriptChunkSaver.Close()) {
    if (gConsole) gConsole->print(1, "Script globals: %s could not be written whole", name);
    return false;
  }
  return true;
}

namespace {

// The "LuaE" payload of "<path>.lb" into `payload`; false, logged, when the file is missing or holds no
// globals.
bool ReadGlobalsPayload(const char* path, std::vector<uint8_t>& payload) {
  char name[1100];
  std::snprintf(name, sizeof name, "%s.lb", path);
  bool found = false;
  if (gScriptChunkSaver.Open(ChunkSaver::MODE_READ, name)) {
    gScriptChunkSaver.BeginChunk("LuaE");
    if (!gScriptChunkSaver.IsGroupMissing()) {
      const int32_t size = gScriptChunkSaver.GetFoundSize();
      if (size >= 0 && static_cast<uint32_t>(size) <= kMaxPayload) {
        payload.resize(static_cast<size_t>(size));
        found = size == 0 || gScriptChunkSaver.Serialize({ChunkOp::OP_RAW, nullptr, size, payload.data()});
      }
    }
    gScriptChunkSaver.EndChunk("LuaE");
    gScriptChunkSaver.Close();
  }
  if (!found && gConsole)
    gConsole->print(1, "Script globals: %s is missing or holds no globals; none restored", name);
  return found;
}

// The checking pass over a whole file, which touches nothing; false, logged, when it is damaged.
bool CheckGlobalsBytes(const uint8_t* data, size_t size) {
  CReader check{data, size};
  if (ReadBody(nullptr, check, 0, false, 0) && check.at == size) return true;
  if (gConsole) {
    if (check.failure) {
      gConsole->print(1, "Script globals: invalid file format 0x%d; none restored", check.failure);
    } else {
      gConsole->print(1, "Script globals: damaged file (%s); none restored",
                      check.problem ? check.problem : "bytes after the end");
    }
  }
  return false;
}

}  // namespace

bool CLuaSystem::LoadGlobals(const char* path, const std::vector<CBaseObject*>& transferList) {
  if (!CanRun() || !path) return false;
  const std::vector<CBaseObject*> transferred = WithDescendants(transferList);
  CheckNontransferableMates(state_, transferred);
  std::vector<uint8_t> payload;
  if (!ReadGlobalsPayload(path, payload)) return false;
  return LoadGlobalsFromBytes(payload.data(), payload.size(), transferred);
}

bool CLuaSystem::CheckGlobals(const char* path) {
  std::vector<uint8_t> payload;
  return path && ReadGlobalsPayload(path, payload) && CheckGlobalsBytes(payload.data(), payload.size());
}

bool CLuaSystem::LoadGlobalsFromBytes(const uint8_t* data, size_t size,
                                      const std::vector<CBaseObject*>& transferred) {
  if (!CanRun()) return false;
  // The whole file is checked before anything is applied.
  if (!CheckGlobalsBytes(data, size)) return false;
  // Then it is read into fresh tables and published whole; a failure in either step takes back
  // everything it changed.
  CReader apply{data, size};
  apply.apply = true;
  apply.transferred = &transferred;
  int code = RunLuaProtected(state_, StageGlobals, &apply, "LoadGlobals");
  if (code == 0) {
    code = RunLuaProtected(state_, PublishGlobals, &apply, "LoadGlobals");
    if (code != 0) RunLuaProtected(state_, TakeBackGlobals, &apply, "LoadGlobals (taking back)");
  }
  if (apply.work != LUA_NOREF)
    Guarded("LoadGlobals", [&] { luaL_unref(state_, LUA_REGISTRYINDEX, apply.work); });
  if (code != 0 && gConsole)
    gConsole->print(1, "Script globals: the file could not be applied; none restored");
  return code == 0;
}

void CLuaSystem::ValidateState(const std::vector<CBaseObject*>& transferList) {
  if (!CanRun()) return;
  std::vector<void*> unique;
  for (CBaseObject* object : WithDescendants(transferList)) unique.push_back(object);
  CValidation v{&unique, 0};
  v.report = gGameDebugFeel && gGameDebugFeel->Report_LUA_validation;
  RunLuaProtected(state_, ValidateReferences, &v, "ValidateState");
}

void OnLuaSceneSwitch() {}
