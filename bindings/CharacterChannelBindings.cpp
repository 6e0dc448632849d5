// The characters' animation channel methods for scripts: hierarchy channels and their bones, channel
// animations and base poses, the mimicry channel with the speech-driven jaw, and the eyelid channels with
// their actions and winks. Ids are the script's own; each method takes them as numbers.

#include "bindings/BindingSupport.h"
#include "bindings/ObjectsPackage.h"
#include "character/CharacterObject.h"
#include "core/time/GameTime.h"

namespace {

using namespace bind;

// Exposes a set of C++ member functions to Lua under one class name and forwards each script call
// to the object it was made on. A call enters a small wrapper, which gives Checked the expected
// argument types, gets the object back and reads the other arguments from the Lua stack. The
// wrappers keep no state between calls and all return 0, so a script gets no result from them.
// OpenCharacterChannels ties the wrappers to their script names and has to run on a Lua state
// before scripts there can use them.
constexpr const char* kCharacter = "CBaseCharacterObject";

// The character at index 1 after the signature (self first) matched, else the error naming the method.
CBaseCharacterObject* Checked(lua_State* L, const char* method, std::initializer_list<CArg> args) {
  // The list starts at stack index 2 because self is tested separately against the class tag. For
  // AddHierarchyChannel, index 1 is the character and the two numbers are at 2 and 3, so each
  // wrapper's first read is index 2.
  if (!Args(L, 2, args) || !tolua_istype(L, 1, TagOf(L, kCharacter), 0)) FunctionError(L, method);
  return SelfOf<CBaseCharacterObject>(L, method);
}

int AddHierarchyChannel(lua_State* L) {
  // The object expression is sequenced before the call's arguments in C++17, so Checked has tested
  // the types before Int reads the stack. The other wrappers written as one chained call rely on
  // the same order.
  Checked(L, "AddHierarchyChannel", {"number", "number"})->AddHierarchyChannel(Int(L, 2), Int(L, 3));
  return 0;
}

int RemoveHierarchyChannel(lua_State* L) {
  // Called without an id, this passes -1 on.
  Checked(L, "RemoveHierarchyChannel", {Opt("number")})->RemoveHierarchyChannel(Int(L, 2, -1));
  return 0;
}

int AddBoneToHierarchyChannel(lua_State* L) {
  Checked(L, "AddBoneToHierarchyChannel", {"number", "string"})
      ->AddBoneToHierarchyChannel(Int(L, 2), tolua_getstring(L, 3, ""));
  return 0;
}

int RemoveBoneFromHierarchyChannel(lua_State* L) {
  Checked(L, "RemoveBoneFromHierarchyChannel", {"number", "string"})
      ->RemoveBoneFromHierarchyChannel(Int(L, 2), tolua_getstring(L, 3, ""));
  return 0;
}

int AddBonesChildrenToHierarchyChannel(lua_State* L) {
  Checked(L, "AddBonesChildrenToHierarchyChannel", {"number", "string", "bool"})
      ->AddBonesChildrenToHierarchyChannel(Int(L, 2), tolua_getstring(L, 3, ""), tolua_getbool(L, 4, false));
  return 0;
}

// (id, slot name, flags = 0, start time (none: the frame's clock), end script, time scale = 1, offset = 0)
int ActivateChannelAnimation(lua_State* L) {
  CBaseCharacterObject* self = Checked(L, "ActivateChannelAnimation",
                                       {"number", "string", Opt("number"), Opt("const CGameTime"),
                                        Opt("string"), Opt("number"), Opt("number")});
  // Stays null when the script gives no start time, and null is what the member receives in that
  // case.
  const auto* start = static_cast<const CGameTime*>(tolua_getusertype(L, 5, nullptr));
  // The two strings have different fallbacks: the slot name is never replaced by null, while a
  // missing end script is passed as null and so differs from an empty one. A call with just (3,
  // "walk") arrives as 3, "walk", 0, null, null, 1.0, 0.0.
  self->ActivateChannelAnimation(Int(L, 2), tolua_getstring(L, 3, ""), Int(L, 4, 0), start,
                                 tolua_getstring(L, 6, nullptr), Float(L, 7, 1.0), Float(L, 8, 0.0));
  return 0;
}

int SetupBasePoseInAnimationChannel(lua_State* L) {
  Checked(L, "SetupBasePoseInAnimationChannel", {"number", "string", Opt("number")})
      ->SetupBasePoseInAnimationChannel(Int(L, 2), tolua_getstring(L, 3, ""), Int(L, 4, 0));
  return 0;
}

int SetBasePoseFactorInAnimationChannel(lua_State* L) {
  Checked(L, "SetBasePoseFactorInAnimationChannel", {"number", "number"})
      ->SetBasePoseFactorInAnimationChannel(Int(L, 2), Float(L, 3));
  return 0;
}

int SwitchBasePoseInAnimationChannel(lua_State* L) {
  Checked(L, "SwitchBasePoseInAnimationChannel", {"number", Opt("number")})
      ->SwitchBasePoseInAnimationChannel(Int(L, 2), Int(L, 3, -1));
  return 0;
}

int SetupMimicry(lua_State* L) {
  // All three arguments are optional: a bare SetupMimicry() passes 1, 0 and true.
  Checked(L, "SetupMimicry", {Opt("number"), Opt("number"), Opt("bool")})
      ->SetupMimicry(Float(L, 2, 1), Int(L, 3, 0), tolua_getbool(L, 4, true));
  return 0;
}

int DestroyMimicryHierarchyChannels(lua_State* L) {
  Checked(L, "DestroyMimicryHierarchyChannels", {})->DestroyMimicryHierarchyChannels();
  return 0;
}

int SetupEyesLids(lua_State* L) {
  Checked(L, "SetupEyesLids", {"number", "number", "number"})
      ->SetupEyesLids(Float(L, 2), Int(L, 3), Int(L, 4));
  return 0;
}

int AddEyeLidsAction(lua_State* L) {
  // The last flag is the only optional one and counts as false when left out.
  Checked(L, "AddEyeLidsAction", {"bool", "bool", "number", "number", "number", Opt("bool")})
      ->AddEyeLidsAction(tolua_getbool(L, 2, false), tolua_getbool(L, 3, false), Float(L, 4), Float(L, 5),
                         Float(L, 6), tolua_getbool(L, 7, false));
  return 0;
}

int EnableEyesLidsWink(lua_State* L) {
  Checked(L, "EnableEyesLidsWink", {"bool", "number", "number", "number"})
      ->EnableEyesLidsWink(tolua_getbool(L, 2, false), Float(L, 3), Float(L, 4), Float(L, 5));
  return 0;
}

}  // namespace

void objects_package::OpenCharacterChannels(lua_State* L) {
  // Each name here is what scripts call, while the wrapper repeats it for its error message, so a
  // rename has to change both.
  static constexpr struct {
    const char* name;
    lua_CFunction function;
  } kMethods[] = {
      {"AddHierarchyChannel", AddHierarchyChannel},
      {"RemoveHierarchyChannel", RemoveHierarchyChannel},
      {"AddBonesChildrenToHierarchyChannel", AddBonesChildrenToHierarchyChannel},
      {"AddBoneToHierarchyChannel", AddBoneToHierarchyChannel},
      {"RemoveBoneFromHierarchyChannel", RemoveBoneFromHierarchyChannel},
      {"ActivateChannelAnimation", ActivateChannelAnimation},
      {"SetupBasePoseInAnimationChannel", SetupBasePoseInAnimationChannel},
      {"SetBasePoseFactorInAnimationChannel", SetBasePoseFactorInAnimationChannel},
      {"SwitchBasePoseInAnimationChannel", SwitchBasePoseInAnimationChannel},
      {"SetupMimicry", SetupMimicry},
      {"DestroyMimicryHierarchyChannels", DestroyMimicryHierarchyChannels},
      {"SetupEyesLids", SetupEyesLids},
      {"AddEyeLidsAction", AddEyeLidsAction},
      {"EnableEyesLidsWink", EnableEyesLidsWink},
  };
  // Only methods are added here; the class itself is not declared in this function.
  for (const auto& method : kMethods) tolua_function(L, kCharacter, method.name, method.function);
}
