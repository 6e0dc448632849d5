#pragma once
// The binding runtime between engine classes and Lua 5.1 scripts: type registration with a class
// hierarchy, argument checks and getters, pushing values and engine pointers, script ownership of heap
// copies ("clones"), and the registry tables scripts and the saved-globals code walk.
//
// Every type has a tag (an int). Lua's own types keep Lua's numbers ("number" is LUA_TNUMBER, ...);
// "bool" is TOLUA_TBOOL; usertypes get tags from TOLUA_FIRST_USERTAG on, and each usertype "T" comes with
// its constant variant "const T". An engine pointer reaches scripts as one userdata per (pointer, type):
// pushing the same pointer with the same tag again gives the same userdata. Fields a script assigns to
// such a userdata live in its "mate", a table kept in the registry table "tolua_tbl_mate".
//
// Registry tables:
//   "tolua_tbl_mate"       userdata -> mate table
//   "tolua_tbl_class"      tag -> class table (the global table of the class; "const T" shares T's)
//   "tolua_tbl_hierarchy"  class table -> base class table
// A class table holds the class's functions; its ".get" and ".set" tables hold variable accessors
// (getter(self) -> value, setter(self, value)); reading a variable from the class table itself calls
// its getter with the class table as self (the class constants, such as CVector3.ZERO). Reading a field of a
// userdata looks at its mate first, then up the class hierarchy (accessors before plain entries); assigning
// calls a setter up the hierarchy, else stores the value in the mate. Every class table has a metatable whose
// __newindex stores a new key raw and counts it as a change of the class (tolua_version); a derived class's
// also reaches its base for static lookups (Derived.Method). A numeric key reads through the class's
// "operator_get" (self, key) and writes through its "operator_set" (self, key, value). The events
// add, sub, mul and div call "operator_add" ... of the left operand's class (of the right one when the
// left is no tolua userdata) with both operands; lt calls "operator_lt" the same way, and its nil or 0 is
// false. Every metatable shares one lt closure, so values of different types, "const T" and T, compare;
// a userdata and a number do not (Lua 5.1 raises "attempt to compare ..."). The tables are meant to change
// only through registrations and assignments: a script that rawsets into a class table or into
// "tolua_tbl_mate" goes past that count, and past the runtime's own caches: where a key was found in the
// class chain is kept per type until the classes change (the class that holds it is read again each
// time, so replacing or removing an entry is seen), and a userdata that never had a mate (through an
// assignment to it or to "tolua_tbl_mate", or tolua_clearmate) is read from its class at once. Calling a
// userdata's metamethods by hand with another value raises "attempt to index ..."; its __gc on a live
// userdata leaves it empty, as tolua_release does (a clone is deleted once).
//
// A clone is an engine object made for scripts: once registered with tolua_doclone, the collector
// deletes it through its class's "tolua_raw_delete" when its userdata is freed. The clone registry is
// made with the first clone and lives as long as the state.
//
// Only the thread that owns the state calls these.

#include <cstddef>
#include <cstdint>

#include <lua.hpp>

enum : int {
  TOLUA_TBOOL = 50,
  TOLUA_FIRST_USERTAG = 100,
};

// Makes the registry tables and the runtime of the state; a second call does nothing.
void tolua_open(lua_State* L);

// Registers the usertype and its "const" variant; the tag of the type (an existing type keeps its tag).
int tolua_usertype(lua_State* L, const char* type);
// The tag of a type name ("number", "string", "table", "function", "nil", "bool" or a usertype); -1 when
// the name is unknown.
int tolua_tag(lua_State* L, const char* type);
// tolua_tag of a name whose text never changes (a constant): after the first call the name is known by its
// address alone.
int tolua_constanttag(lua_State* L, const char* type);
// The name of a tag; "" when unknown.
const char* tolua_typename(lua_State* L, int tag);
// The tolua type name of a value: a usertype's name for a tolua userdata, else Lua's type name.
const char* tolua_type(lua_State* L, int index);
// The tag of a tolua userdata at the index; -1 for any other value.
int tolua_valuetag(lua_State* L, int index);

// Makes the class table `name` (a global; an existing one is kept) with `base` as its base class (empty
// or null: none). Both usertypes are registered when missing.
void tolua_cclass(lua_State* L, const char* name, const char* base);
// Makes the global table `name` (kept when it exists).
void tolua_module(lua_State* L, const char* name);
// Sets a function in a class or module table (`parent`), or a global one (null parent). A second
// registration of one name replaces the first; the binding of the later one calls the earlier itself.
// Every function and accessor that the registrations below store runs through the runtime: a C++
// exception that leaves it is turned into the script error "error in function '<name>': <what>" (none
// crosses the Lua C API), and a failed check kept by an earlier call is forgotten. A "tolua_raw_delete"
// of a class frees only what scripts own: the collector's deletion of a clone, or a script's call with the
// userdata of a clone or of an object made by "new" (tolua_donew) of that class or of one derived from
// it; anything else (an engine object, a constant, a value in its userdata, a field) raises
// "#ferror in function 'tolua_raw_delete'.", and after the deletion every userdata of the object and every
// reference into it is emptied.
void tolua_function(lua_State* L, const char* parent, const char* name, lua_CFunction function);
// Sets a number in a class or module table, or a global one (null parent).
void tolua_constant(lua_State* L, const char* parent, const char* name, double value);
// A class variable: getter(self) -> 1 value; setter(self, value) (null: read-only).
void tolua_tablevar(lua_State* L, const char* cls, const char* name, lua_CFunction get, lua_CFunction set);
// A global variable, read and written through the accessors: getter(nil) -> 1 value; setter(nil, value).
// Without a setter, assigning the global raises "value of const variable cannot be changed".
void tolua_globalvar(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set);

// Argument checks. The value at narg matches the tag: a number or a string that converts to one for
// "number"; a string (or a number) or
// nil for "string"; nil, a number or a boolean for "bool"; nil or a userdata of that type, of a type
// derived from it, or of its non-constant variant for a usertype; a table, a function for those. With
// def set an absent argument matches too. A failed check is kept for tolua_error.
bool tolua_istype(lua_State* L, int narg, int tag, int def);
// True when there is no argument at narg (no surplus argument); else the failure is kept.
bool tolua_isnoobj(lua_State* L, int narg);
// The tests of a binding whose arguments from `first` on are usertypes alone, in one call: each is
// tolua_istype(type, no default) and nothing follows them (tolua_isnoobj); out[i] gets the pointer of
// argument first + i (null for nil). The names must be constants (their text never changes): after the
// first call they are known by their address. Stops at the first failure, kept as those calls keep it.
bool tolua_checkusertypes(lua_State* L, int first, const char* const* types, int count, void** out);

// Keeps a failed check of the argument at narg (expected: what it should have been) for tolua_error,
// for the tests a binding makes beyond the types (a range, a count, a nil reference).
void tolua_keepfailure(lua_State* L, int narg, const char* expected);
// The type name the argument at narg was last tested against (tolua_istype, tolua_checkusertypes); ""
// before any test.
const char* tolua_testedtype(lua_State* L, int narg);

// Getters: an absent argument gives the default; nil gives null (strings, usertypes) or false (bool).
double tolua_getnumber(lua_State* L, int narg, double def);
const char* tolua_getstring(lua_State* L, int narg, const char* def);
void* tolua_getusertype(lua_State* L, int narg, void* def);
// A flag: false for nil and 0, true for other numbers; booleans as they are.
bool tolua_getbool(lua_State* L, int narg, bool def);

void tolua_pushnumber(lua_State* L, double value);
void tolua_pushstring(lua_State* L, const char* text);
// A flag goes to scripts as the number 1 or nil.
void tolua_pushbool(lua_State* L, bool value);
// The userdata of (value, tag); nil for a null pointer or an unknown tag.
void tolua_pushusertype(lua_State* L, void* value, int tag);

// Makes a value of the tag that lives in its userdata's own block: pushes the userdata and returns the
// value's storage (size bytes at a 16-byte boundary, uninitialised), which the caller fills before anything
// else runs on the state; null (and nil pushed) for an unknown tag. The value goes with its userdata
// without a destructor call, so it is for trivially destructible types. It is no clone (tolua_releaseclone
// refuses it) and no engine pointer; pushing its address under its tag again gives the same userdata, and
// a reference to one of its fields keeps it alive, as a clone's does.
void* tolua_newvalue(lua_State* L, int tag, size_t size);

// Registers value as a clone of the tag: the collector deletes it when its userdata of that tag is freed.
void tolua_doclone(lua_State* L, void* value, int tag);
// Whether the clone registry exists (it is made with the first clone).
bool tolua_hasclones(lua_State* L);
// Removes the value from the clone registry, so that the collector never deletes it; the tag it was
// registered with, or -1 when it was not registered.
int tolua_releaseclone(lua_State* L, void* value);

// The engine is deleting the value: every userdata that scripts have of it, of any type, is cleared (a
// binding then reads a null pointer, so that a method on it raises "invalid 'self'"), its mate goes, and
// the caches forget it, so that a later object at the same address gets new userdata; a clone of it is no
// longer deleted by the collector. The number of userdata cleared.
int tolua_release(lua_State* L, void* value);
// The userdata of (value, tag) when scripts have one; pushes it and returns true, else pushes nothing.
bool tolua_pushexisting(lua_State* L, void* value, int tag);
// lua_gettable for a tolua userdata at the index with the key on top, without the metamethod call: the
// mate, then the class hierarchy (a variable's getter is called). Any other value: lua_gettable.
void tolua_gettable(lua_State* L, int index);
// Pushes the class table of a tag, or nil.
void tolua_pushclass(lua_State* L, int tag);

// A number that changes whenever something appears that can change where a field of a userdata is
// found: a class or its base, a class entry (a registration, or a script assigning a key the class table
// did not hold), an accessor, or a userdata's first field (its mate) or its mate's removal. Callers that keep
// where a method was found (the script system's calls by name) look again when it changes. 0 without a
// runtime.
uint32_t tolua_version(lua_State* L);
// Where the version lives, for callers that read it on every call; valid while the state is open.
const uint32_t* tolua_versionaddress(lua_State* L);
// Where the key (at the index) is found in the class hierarchy of the tag, the mate aside, in the order
// of tolua_gettable: pushes the class table that holds it as a plain entry and returns 1; pushes the
// getter and returns 2 when an accessor of a class comes first; pushes nil and returns 0 when no class
// has it.
int tolua_findclassentry(lua_State* L, int tag, int key);
// Whether a mate may hold a field named by the string at the index: true once a field of that name was
// given to any mate the runtime made (by an assignment to a userdata, or to such a mate table), and for
// every name once a script gave a userdata a mate table of its own or tolua_clearmate ran; false for a
// name no mate ever held. A raw set into a mate goes past it, as a raw set into a class table goes past
// tolua_version. True for a key that is no string.
bool tolua_maybematekey(lua_State* L, int index);
// A number that changes whenever tolua_maybematekey's answer may change from false to true (a name is
// added); valid while the state is open, null without a runtime.
const uint32_t* tolua_matekeysversionaddress(lua_State* L);
// Pushes the mate of the userdata at the index (nil when it has none); true when it is a table.
bool tolua_pushmate(lua_State* L, int index);
// Removes the mate of the userdata at the index (its fields go); a change like those tolua_version counts.
void tolua_clearmate(lua_State* L, int index);

// Objects made by a package's "new" (script-owned): recorded here so that "delete" frees only them.
void tolua_donew(lua_State* L, void* value, int tag);
// Whether the userdata at narg holds an object recorded by tolua_donew; else the failure is kept.
bool tolua_isnew(lua_State* L, int narg);
// Forgets an object made by "new" (it is being deleted); its tag, or -1 when it was not recorded.
int tolua_releasenew(lua_State* L, void* value);

// Pushes the userdata of a field of the object whose userdata is at `owner` (a live view). When the
// owner is a clone the reference keeps it from the collector; when it is an engine object the reference
// is cleared with it (tolua_release of the owner releases its referenced fields too).
void tolua_pushreference(lua_State* L, void* field, int tag, int owner);

// Removes a global variable (its accessors and any raw global of that name) without calling its setter.
void tolua_removeglobalvar(lua_State* L, const char* name);

// Raises a script error. "#f<text>": a failed argument check of a function, with the argument number and
// the provided and expected types of the check kept in this call added; "#v<text>": a failed variable
// assignment, with the types added; without a kept check the text alone; any other text as it is.
[[noreturn]] void tolua_error(lua_State* L, const char* message);
