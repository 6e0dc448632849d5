// The carried things for scripts: an item's flag word and its hand and backpack moves, an ammunition
// clip's bullets and accuracy multiplier, and a weapon's clip, reloading, shooting marks and measures.
// Numbers written to the integer fields are truncated toward zero; float fields take the number in
// single precision. Nothing is clamped.

#include "bindings/BindingSupport.h"
#include "bindings/ObjectsPackage.h"
#include "character/ItemObject.h"

namespace {

using namespace bind;

// Binds three engine classes to Lua through tolua. A method entry written out here tests the
// argument types with Args, fetches the object at stack index 1 through SelfOf and makes one
// member call; a variable entry reaches its object through VariableSelf and reads or writes one
// field. Either way the C++ return value is the number of results left on the Lua stack. The
// entries keep no state of their own, and scripts reach them only after the Open functions at the
// end have registered them on their class tables.
constexpr char kItem[] = "CItemObject";
constexpr char kModule[] = "CWeaponModuleObject";
constexpr char kWeapon[] = "CWeaponObject";
constexpr char kFlags[] = "flags";
constexpr char kCurrentBullets[] = "CurrentBullets";
constexpr char kCurrentAmmo[] = "CurrentAmmo";

// Fetches the object behind a variable access. A nil self arrives as a null pointer and raises an
// error that carries the variable's name, so callers can use the reference directly.
template <typename T>
T& VariableSelf(lua_State* L, const char* variable) {
  auto* self = static_cast<T*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, variable);
  return *self;
}

// An integer field of the object as a read-write variable.
template <typename T, int32_t T::*kField, const char* kName>
int GetIntField(lua_State* L) {
  // The field is signed, so a flag word with its top bit set reads as a negative number in the
  // script.
  lua_pushnumber(L, VariableSelf<T>(L, kName).*kField);
  return 1;
}
template <typename T, int32_t T::*kField, const char* kName>
int SetIntField(lua_State* L) {
  // The value is tested before the object is touched, so a value of the wrong type leaves the
  // field as it was.
  if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) InvalidAssignment(L);
  // Writing 7.9 stores 7, and writing -1.5 stores -1.
  VariableSelf<T>(L, kName).*kField = Int(L, 2);
  return 0;
}

// --- CItemObject --------------------------------------------------------------------------------------

int InventoryPriority(lua_State* L) {
  if (!Args(L, 1, {kItem})) FunctionError(L, "InventoryPriority");
  lua_pushnumber(L, SelfOf<CItemObject>(L, "InventoryPriority")->InventoryPriority());
  return 1;
}

// These names are arrays with static storage because they are also passed as template arguments,
// where C++ does not accept a string literal.
constexpr char kGoToHand[] = "GoToHand";
constexpr char kGoToBackpack[] = "GoToBackpack";

// --- CWeaponModuleObject ------------------------------------------------------------------------------

int SetAccuracyMultiplier(lua_State* L) {
  if (!Args(L, 1, {kModule, "number"})) FunctionError(L, "SetAccuracyMultiplier");
  SelfOf<CWeaponModuleObject>(L, "SetAccuracyMultiplier")->SetAccuracyMultiplier(Float(L, 2));
  return 0;
}

// --- CWeaponObject ------------------------------------------------------------------------------------

int GetCurrentAmmo(lua_State* L) {
  // Without a clip the pointer is null and the script reads nil.
  PushSceneObject(L, VariableSelf<CWeaponObject>(L, kCurrentAmmo).CurrentAmmo);
  return 1;
}

// Stores the clip (nil: none) and nothing else.
int SetCurrentAmmo(lua_State* L) {
  // The cast below starts from a void pointer and checks nothing itself, so this type test has to
  // come first. Nil passes it and is stored as a null pointer.
  if (!tolua_istype(L, 2, TagOf(L, kModule), 0)) InvalidAssignment(L);
  VariableSelf<CWeaponObject>(L, kCurrentAmmo).CurrentAmmo =
      static_cast<CWeaponModuleObject*>(tolua_getusertype(L, 2, nullptr));
  return 0;
}

// Shorthand for the weapon entries, which call it after Args has matched. They use the result
// without a null test, and the name passed in is that of the script call.
CWeaponObject* Weapon(lua_State* L, const char* name) {
  return SelfOf<CWeaponObject>(L, name);
}

int ReloadAmmo(lua_State* L) {
  if (!Args(L, 1, {kWeapon, "string"})) FunctionError(L, "ReloadAmmo");
  // Only the first argument comes from the script; the other three are fixed here, so a script
  // cannot vary them. A nil string is handed on as a null pointer.
  tolua_pushbool(L, Weapon(L, "ReloadAmmo")->ReloadAmmo(tolua_getstring(L, 2, nullptr), nullptr, false, 0));
  return 1;
}

// ReloadAmmoWithModule (types or nil, clip or nil).
int ReloadAmmoWithModule(lua_State* L) {
  if (!Args(L, 1, {kWeapon, "string", kModule})) FunctionError(L, "ReloadAmmoWithModule");
  CWeaponObject* self = Weapon(L, "ReloadAmmoWithModule");
  // Nil for either argument is passed on as a null pointer rather than refused here, so the member
  // function receives both cases.
  tolua_pushbool(L, self->ReloadAmmoWithModule(tolua_getstring(L, 2, nullptr),
                                               static_cast<CWeaponModuleObject*>(tolua_getusertype(L, 3, nullptr))));
  return 1;
}

int HasAmmo(lua_State* L) {
  if (!Args(L, 1, {kWeapon, Opt("bool")})) FunctionError(L, "HasAmmo");
  // Calling HasAmmo() without the flag is the same as HasAmmo(false).
  tolua_pushbool(L, Weapon(L, "HasAmmo")->HasAmmo(tolua_getbool(L, 2, false)));
  return 1;
}

int ReadyToShoot(lua_State* L) {
  if (!Args(L, 1, {kWeapon})) FunctionError(L, "ReadyToShoot");
  tolua_pushbool(L, Weapon(L, "ReadyToShoot")->ReadyToShoot());
  return 1;
}

int GetReloadingProgress(lua_State* L) {
  if (!Args(L, 1, {kWeapon})) FunctionError(L, "GetReloadingProgress");
  lua_pushnumber(L, Weapon(L, "GetReloadingProgress")->GetReloadingProgress());
  return 1;
}

constexpr char kThrowAwayCurrentAmmoClip[] = "ThrowAwayCurrentAmmoClip";
constexpr char kMarkIdleTargeting[] = "MarkIdleTargeting";

int MarkShot(lua_State* L) {
  if (!Args(L, 1, {kWeapon, Opt("number")})) FunctionError(L, "MarkShot");
  // The number may be left out, in which case MarkShot receives 0.
  Weapon(L, "MarkShot")->MarkShot(Float(L, 2, 0.0));
  return 0;
}

int SetTimeToAimMultiplier(lua_State* L) {
  if (!Args(L, 1, {kWeapon, "number"})) FunctionError(L, "SetTimeToAimMultiplier");
  Weapon(L, "SetTimeToAimMultiplier")->SetTimeToAimMultiplier(Float(L, 2));
  return 0;
}

int GetRange(lua_State* L) {
  if (!Args(L, 1, {kWeapon})) FunctionError(L, "GetRange");
  lua_pushnumber(L, Weapon(L, "GetRange")->GetRange());
  return 1;
}

int GetAccuracy(lua_State* L) {
  if (!Args(L, 1, {kWeapon, "number"})) FunctionError(L, "GetAccuracy");
  // The argument is narrowed to single precision before the call, so a script value such as 0.1
  // arrives slightly rounded.
  lua_pushnumber(L, Weapon(L, "GetAccuracy")->GetAccuracy(Float(L, 2)));
  return 1;
}

}  // namespace

// Each name constant is used both as the registered name and as the template argument for errors,
// so the two stay the same.
void objects_package::OpenItem(lua_State* L) {
  tolua_tablevar(L, kItem, kFlags, GetIntField<CItemObject, &CItemObject::flags, kFlags>,
                 SetIntField<CItemObject, &CItemObject::flags, kFlags>);
  tolua_function(L, kItem, "InventoryPriority", InventoryPriority);
  tolua_function(L, kItem, kGoToHand, CallWithoutArguments<CItemObject, kItem, &CItemObject::GoToHand, kGoToHand>);
  tolua_function(L, kItem, kGoToBackpack,
                 CallWithoutArguments<CItemObject, kItem, &CItemObject::GoToBackpack, kGoToBackpack>);
}

// The bullet count is a readable and writable variable, while the accuracy multiplier is
// registered here only as a setter.
void objects_package::OpenWeaponModule(lua_State* L) {
  tolua_tablevar(L, kModule, kCurrentBullets,
                 GetIntField<CWeaponModuleObject, &CWeaponModuleObject::CurrentBullets, kCurrentBullets>,
                 SetIntField<CWeaponModuleObject, &CWeaponModuleObject::CurrentBullets, kCurrentBullets>);
  tolua_function(L, kModule, "SetAccuracyMultiplier", SetAccuracyMultiplier);
}

void objects_package::OpenWeapon(lua_State* L) {
  // The clip has its own accessor pair because it is an object pointer, which the integer field
  // templates cannot carry.
  tolua_tablevar(L, kWeapon, kCurrentAmmo, GetCurrentAmmo, SetCurrentAmmo);
  tolua_function(L, kWeapon, "ReloadAmmo", ReloadAmmo);
  tolua_function(L, kWeapon, "ReloadAmmoWithModule", ReloadAmmoWithModule);
  tolua_function(L, kWeapon, "HasAmmo", HasAmmo);
  tolua_function(L, kWeapon, "ReadyToShoot", ReadyToShoot);
  tolua_function(L, kWeapon, "GetReloadingProgress", GetReloadingProgress);
  tolua_function(L, kWeapon, kThrowAwayCurrentAmmoClip,
                 CallWithoutArguments<CWeaponObject, kWeapon, &CWeaponObject::ThrowAwayCurrentAmmoClip,
                                      kThrowAwayCurrentAmmoClip>);
  tolua_function(L, kWeapon, "MarkShot", MarkShot);
  tolua_function(L, kWeapon, kMarkIdleTargeting,
                 CallWithoutArguments<CWeaponObject, kWeapon, &CWeaponObject::MarkIdleTargeting, kMarkIdleTargeting>);
  tolua_function(L, kWeapon, "SetTimeToAimMultiplier", SetTimeToAimMultiplier);
  tolua_function(L, kWeapon, "GetRange", GetRange);
  tolua_function(L, kWeapon, "GetAccuracy", GetAccuracy);
}
