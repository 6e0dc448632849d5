// The user-interface script package: the usertypes, the constants and the classes of the screen, the
// element and the timed actions with their bindings. Every binding checks all its arguments first
// ("#ferror in function '<script name>'." on a mismatch, an overload falling back to the one registered
// before it), then self ("invalid 'self' in function '<engine method>'"), then reference arguments
// ("#ferror (nil passed as reference)"), then the range of every number ("argument #<n> out of range in
// function '<script name>': ..."), and only then calls the engine. A raised error leaves by a long
// jump, so no binding holds an object with a destructor across a check.

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <type_traits>

#include "bindings/BindingSupport.h"
#include "bindings/ScriptPackages.h"
#include "math/Vector.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "platform/tolua/ToLua.h"
#include "render/gl/GLState.h"
#include "render/textures/GLTexture.h"
#include "render/textures/TextureManager.h"
#include "scene/BaseObject.h"
#include "sound/EAXPresets.h"
#include "ui/UserInterfaceAction.h"
#include "ui/UserInterfaceBioRadar.h"
#include "ui/UserInterfaceCharacterWindow.h"
#include "ui/UserInterfaceDialogPlayer.h"
#include "ui/UserInterfaceElement.h"
#include "ui/UserInterfaceElementShader.h"
#include "ui/UserInterfaceMapWindow.h"
#include "ui/UserInterfacePicture.h"
#include "ui/UserInterfaceScreen.h"
#include "ui/UserInterfaceText.h"

namespace {

constexpr const char* kLua = "CLuaElement";
constexpr const char* kScreen = "CLEUserInterfaceScreen";
constexpr const char* kElement = "CLEUserInterfaceElement";
constexpr const char* kAction = "CLEUIAction";
constexpr const char* kPicture = "CLEUserInterfacePicture";
constexpr const char* kProgressBar = "CLEUserInterfaceProgressBar";
constexpr const char* kRadar = "CLEUserInterfaceBioRadar";
constexpr const char* kText = "CLEUserInterfaceText";
constexpr const char* kTimer = "CLEUserInterfaceTimer";
constexpr const char* kTextWindow = "CLEUserInterfaceTextWindow";
constexpr const char* kDialog = "CLEUserInterfaceDialogPlayer";
constexpr const char* kCharacterWindow = "CLEUserInterfaceCharacterWindow";
constexpr const char* kMapWindow = "CLEUserInterfaceHWMapWindow";
constexpr const char* kShader = "CLEUserInterfaceElementShader";
constexpr const char* kHelper = "CLEUIUnicodeHelper";
constexpr const char* kMaterial = "CEAXMaterial";
constexpr const char* kMaterialType = "eEAXMaterialType";

// The script type of each bound class.
template <typename T>
constexpr const char* TOLUA_CLASS_NAME = nullptr;
template <>
constexpr const char* TOLUA_CLASS_NAME<CLuaElement> = "CLuaElement";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUserInterfaceScreen> = "CLEUserInterfaceScreen";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUserInterfaceElement> = "CLEUserInterfaceElement";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUserInterfacePicture> = "CLEUserInterfacePicture";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUserInterfaceProgressBar> = "CLEUserInterfaceProgressBar";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUserInterfaceBioRadar> = "CLEUserInterfaceBioRadar";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUserInterfaceText> = "CLEUserInterfaceText";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUserInterfaceTimer> = "CLEUserInterfaceTimer";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUserInterfaceTextWindow> = "CLEUserInterfaceTextWindow";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUserInterfaceDialogPlayer> = "CLEUserInterfaceDialogPlayer";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUserInterfaceCharacterWindow> = "CLEUserInterfaceCharacterWindow";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUserInterfaceHWMapWindow> = "CLEUserInterfaceHWMapWindow";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUserInterfaceElementShader> = "CLEUserInterfaceElementShader";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUIUnicodeHelper> = "CLEUIUnicodeHelper";
template <>
constexpr const char* TOLUA_CLASS_NAME<CEAXMaterial> = "CEAXMaterial";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUIAction> = "CLEUIAction";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUIActionColor> = "CLEUIActionColor";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUIActionScale> = "CLEUIActionScale";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUIActionExtraFontXScale> = "CLEUIActionExtraFontXScale";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUIActionRotation> = "CLEUIActionRotation";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUIActionPosition> = "CLEUIActionPosition";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUIActionSize> = "CLEUIActionSize";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUIActionShowHide> = "CLEUIActionShowHide";
template <>
constexpr const char* TOLUA_CLASS_NAME<CLEUIActionProgress> = "CLEUIActionProgress";

using bind::Args;
using bind::FunctionError;
using bind::Opt;
using bind::Ref;

// An engine object of the package at the index (null for nil); the pointers reach scripts as their
// CLuaElement part.
template <typename T>
T* Obj(lua_State* L, int index) {
  return static_cast<T*>(static_cast<CLuaElement*>(tolua_getusertype(L, index, nullptr)));
}

// Tests the arguments (self first), then self; the script name goes into the argument message, the
// engine method into the self message.
template <typename T>
T* Self(lua_State* L, const char* script, const char* method, std::initializer_list<bind::CArg> args) {
  if (!Args(L, 1, args)) FunctionError(L, script);
  T* self = Obj<T>(L, 1);
  if (!self) RaiseInvalidSelf(L, method);
  return self;
}

// Self of a variable's get or set function.
template <typename T>
T* VariableSelf(lua_State* L, const char* variable) {
  T* self = Obj<T>(L, 1);
  if (!self) bind::RaiseInvalidVariableSelf(L, variable);
  return self;
}

// ---- the numbers scripts hand the interface ----
// Every number a binding passes on is checked against the range its element can use: NaN, the
// infinities and numbers outside the range raise a script error before anything changes, so the call
// is ignored and the script system reports it. The ranges are wide enough for any real screen; what
// they keep out are the values that would overflow a conversion, size an allocation or never end a
// loop further down.
struct CRange {
  double low, high;
};

// Interface units, pixels, world units, angles in degrees, colour components, field values.
constexpr CRange kUnits{-1e6, 1e6};
// Factors applied to units: scales, tilings, line spacing, ratios, a curve's mix.
constexpr CRange kFactor{-1e3, 1e3};
// A progress bar's values and a progress action's target.
constexpr CRange kValue{-1e9, 1e9};
// Durations and pauses in seconds.
constexpr CRange kSeconds{0, 1e7};
// A game time in seconds.
constexpr CRange kGameSeconds{-1e7, 1e7};
// A field of view in degrees; 0 takes the default.
constexpr CRange kFieldOfView{0, 179};
// An integer whose every value the engine answers (indices, slots and key codes outside their
// tables are ignored or answer nil, as each function says).
constexpr CRange kAnyInt{static_cast<double>(std::numeric_limits<int>::min()),
                         static_cast<double>(std::numeric_limits<int>::max())};
// The enumerations, from their first to their last constant.
constexpr CRange kBlendModes{R_NONE, R_ONE_SRC_ALPHA};
constexpr CRange kTextureKinds{0, TEXTURE_KIND_COUNT - 1};
constexpr CRange kTexCoordModes{UITEXCOORD_STANDARD, UITEXCOORD_SCREENMASK};
constexpr CRange kTexEnvModes{R_TEXENV_DEFAULT, R_TEXENV_MODULATE_WITH_TEXTURE_ALPHA};
// A negative alpha mode means "as the colour mode".
constexpr CRange kAlphaModes{kAnyInt.low, R_TEXENV_MODULATE_WITH_TEXTURE_ALPHA};
constexpr CRange kDataModes{UIDATA_NONE, UIDATA_MULTIPLYALPHA};
constexpr CRange kAlignments{0, 2};
constexpr CRange kCurves{UIACTION_LINEAR, UIACTION_SINE};
// Trail lengths up to the radar's own limit; a length below 1 is ignored by the radar.
constexpr CRange kTrackerLengths{kAnyInt.low, CLEUserInterfaceBioRadar::kMaxTrackerLength};
constexpr CRange kSpawnTimes{0, CLEUserInterfaceBioRadar::kMaxSpawnTime};

bool InRange(double v, CRange range) {
  return v >= range.low && v <= range.high;  // false for NaN
}

[[noreturn]] void RangeError(lua_State* L, int index, const char* script, double v, CRange range) {
  char message[200];
  std::snprintf(message, sizeof message, "argument #%d out of range in function '%s': %g, %g to %g expected",
                index, script, v, range.low, range.high);
  tolua_error(L, message);
}

[[noreturn]] void AssignmentRangeError(lua_State* L, const char* variable, double v, CRange range) {
  char message[200];
  std::snprintf(message, sizeof message, "value out of range in assignment of '%s': %g, %g to %g expected",
                variable, v, range.low, range.high);
  tolua_error(L, message);
}

// A number for a single-precision parameter.
float Float(lua_State* L, int index, const char* script, CRange range, double def = 0) {
  const double v = tolua_getnumber(L, index, def);
  if (!InRange(v, range)) RangeError(L, index, script, v, range);
  return bind::Float(L, index, def);
}

// A number for an integer parameter, truncated toward zero (2.9 gives 2, -2.9 gives -2).
int Int(lua_State* L, int index, const char* script, CRange range, double def = 0) {
  const double v = tolua_getnumber(L, index, def);
  if (!InRange(std::trunc(v), range)) RangeError(L, index, script, v, range);
  return bind::Int(L, index, def);
}

// The value of a number variable being assigned.
float AssignedFloat(lua_State* L, const char* variable, CRange range) {
  const double v = tolua_getnumber(L, 2, 0);
  if (!InRange(v, range)) AssignmentRangeError(L, variable, v, range);
  return bind::Float(L, 2);
}

void CheckComponents(lua_State* L, int index, const char* script, const float* c, int count, CRange range) {
  for (int i = 0; i < count; ++i) {
    if (!InRange(c[i], range)) RangeError(L, index, script, c[i], range);
  }
}

// Vectors passed by reference, their components in the range.
const CVector2& Vec2(lua_State* L, int index, const char* script, CRange range) {
  const CVector2& v = Ref<CVector2>(L, index);
  const float c[2] = {v.x, v.y};
  CheckComponents(L, index, script, c, 2, range);
  return v;
}

const CVector3& Vec3(lua_State* L, int index, const char* script, CRange range) {
  const CVector3& v = Ref<CVector3>(L, index);
  const float c[3] = {v.x, v.y, v.z};
  CheckComponents(L, index, script, c, 3, range);
  return v;
}

const Vector& Vec4(lua_State* L, int index, const char* script, CRange range) {
  const Vector& v = Ref<Vector>(L, index);
  const float c[4] = {v.x, v.y, v.z, v.w};
  CheckComponents(L, index, script, c, 4, range);
  return v;
}

// Destroys the object through its virtual destructor; one the collector owned leaves the collector's
// list first, so it is never deleted twice. An action whose own step is running goes when it returns.
template <typename T>
int Delete(lua_State* L) {
  T* self = Self<T>(L, "delete", "delete", {TOLUA_CLASS_NAME<T>});
  tolua_releaseclone(L, static_cast<CLuaElement*>(self));
  if constexpr (std::is_base_of_v<CLEUIAction, T>) {
    if (self->DeferDeletion()) return 0;
  }
  delete self;
  return 0;
}

// The collector's deletion of a collected object. Anything but an object of the class is refused.
template <typename T>
int RawDelete(lua_State* L) {
  if (!tolua_istype(L, 1, tolua_tag(L, TOLUA_CLASS_NAME<T>), 0) || lua_isnil(L, 1) || !tolua_isnoobj(L, 2))
    FunctionError(L, "tolua_raw_delete");
  T* self = Obj<T>(L, 1);
  if (!self) FunctionError(L, "tolua_raw_delete");
  tolua_releaseclone(L, static_cast<CLuaElement*>(self));
  delete self;
  return 0;
}

void Function(lua_State* L, const char* cls, const char* name, lua_CFunction function) {
  tolua_function(L, cls, name, function);
}

}  // namespace

namespace {

// ---- constants ----

using bind::CConstant;
using bind::RegisterConstants;

// The standard key codes: in order from 0, one apart, with the joypad keys 1..31 (106..136) left out.
const char* const kKeyNames[] = {"NONE",
                                 "A",
                                 "B",
                                 "C",
                                 "D",
                                 "E",
                                 "F",
                                 "G",
                                 "H",
                                 "I",
                                 "J",
                                 "K",
                                 "L",
                                 "M",
                                 "N",
                                 "O",
                                 "P",
                                 "Q",
                                 "R",
                                 "S",
                                 "T",
                                 "U",
                                 "V",
                                 "W",
                                 "X",
                                 "Y",
                                 "Z",
                                 "0",
                                 "1",
                                 "2",
                                 "3",
                                 "4",
                                 "5",
                                 "6",
                                 "7",
                                 "8",
                                 "9",
                                 "ARROW_LEFT",
                                 "ARROW_RIGHT",
                                 "ARROW_UP",
                                 "ARROW_DOWN",
                                 "SPACE",
                                 "NUMPAD0",
                                 "NUMPAD1",
                                 "NUMPAD2",
                                 "NUMPAD3",
                                 "NUMPAD4",
                                 "NUMPAD5",
                                 "NUMPAD6",
                                 "NUMPAD7",
                                 "NUMPAD8",
                                 "NUMPAD9",
                                 "NUMPAD_DEL",
                                 "SHIFT",
                                 "COMMA",
                                 "PERIOD",
                                 "SLASH",
                                 "RSHIFT",
                                 "BACKSLASH",
                                 "CTRL",
                                 "LWIN",
                                 "ALT",
                                 "RALT",
                                 "RWIN",
                                 "APPS",
                                 "RCTRL",
                                 "TAB",
                                 "LBRACKET",
                                 "RBRACKET",
                                 "ENTER",
                                 "CAPSLOCK",
                                 "SEMICOLON",
                                 "APOSTROPHE",
                                 "TILDE",
                                 "MINUS",
                                 "EQUALS",
                                 "BACKSPACE",
                                 "F1",
                                 "F2",
                                 "F3",
                                 "F4",
                                 "F5",
                                 "F6",
                                 "F7",
                                 "F8",
                                 "F9",
                                 "F10",
                                 "F11",
                                 "F12",
                                 "NUMPAD_MINUS",
                                 "NUMPAD_PLUS",
                                 "NUMPAD_ENTER",
                                 "ESCAPE",
                                 "SYSRQ",
                                 "SCROLL",
                                 "PAUSE",
                                 "INSERT",
                                 "HOME",
                                 "PGUP",
                                 "DELETE",
                                 "END",
                                 "PGDN",
                                 "NUMLOCK",
                                 "NUMPAD_DIVIDE",
                                 "NUMPAD_MULTIPLY",
                                 "JOYPAD_0",
                                 "JOYPAD_UP",
                                 "JOYPAD_DOWN",
                                 "JOYPAD_LEFT",
                                 "JOYPAD_RIGHT",
                                 "MOUSE_0",
                                 "MOUSE_1",
                                 "MOUSE_2",
                                 "MAX"};
constexpr int kKeyNameCount = sizeof(kKeyNames) / sizeof(kKeyNames[0]);
static_assert(kKeyNameCount == 114);
constexpr int kFirstJoypadGap = 106, kJoypadGap = 31;

const CConstant kFirstConstants[] = {{"R_NONE", 0},
                                     {"R_ADD", 1},
                                     {"R_ADD_WITH_ALPHA", 2},
                                     {"R_MODULATE", 3},
                                     {"R_ALPHA", 4},
                                     {"R_INV_ALPHA", 5},
                                     {"R_SRC_ALPHA_ZERO", 6},
                                     {"R_MODULATE2", 7},
                                     {"R_MODULATE_ADD_SRC", 8},
                                     {"R_ONE_SRC_ALPHA", 9},
                                     {"TEXTURE_OBJECT", 0},
                                     {"TEXTURE_CHARACTER", 1},
                                     {"TEXTURE_SFX", 2},
                                     {"TEXTURE_ABS_PATH", 3},
                                     {"TEXTURE_LOCAL_FILE", 4},
                                     {"MARK_UI", 5},
                                     {"TEXTURE_SYSTEM", 6},
                                     {"TEXTURE_UI", 7},
                                     {"TEXTURE_UI_LARGE", 8},
                                     {"TEXTURE_UI_CLAMPED", 9},
                                     {"MARK_NON_SCALABLE", 10},
                                     {"TEXTURE_UI_NON_SCALABLE", 11},
                                     {"LIGHTMAP", 12},
                                     {"R_TEXENV_DEFAULT", 0},
                                     {"R_TEXENV_ADD", 1},
                                     {"R_TEXENV_MODULATE", 2},
                                     {"R_TEXENV_ALPHA", 3},
                                     {"R_TEXENV_REPLACE", 4},
                                     {"R_TEXENV_INV_MODULATE", 5},
                                     {"R_TEXENV_MODULATE_PRIMARY_ADD_PREVIOUS", 6},
                                     {"R_TEXENV_PREVIOUS", 7},
                                     {"R_TEXENV_MODULATE_WITH_TEXTURE_ALPHA", 8},
                                     {"UICLIP_LEFT", UICLIP_LEFT},
                                     {"UICLIP_RIGHT", UICLIP_RIGHT},
                                     {"UICLIP_TOP", UICLIP_TOP},
                                     {"UICLIP_BOTTOM", UICLIP_BOTTOM},
                                     {"UICLIP_ALL", UICLIP_ALL}};
const CConstant kElementConstants[] = {{"UITEXCOORD_STANDARD", 0},
                                       {"UITEXCOORD_SCREENMASK", 1},
                                       {"UIDATA_NONE", UIDATA_NONE},
                                       {"UIDATA_COPYCOLOR", UIDATA_COPYCOLOR},
                                       {"UIDATA_COPYALPHA", UIDATA_COPYALPHA},
                                       {"UIDATA_MULTIPLYCOLOR", UIDATA_MULTIPLYCOLOR},
                                       {"UIDATA_MULTIPLYALPHA", UIDATA_MULTIPLYALPHA}};
const CConstant kTextConstants[] = {
    {"UITEXTALIGN_LEFT", 0}, {"UITEXTALIGN_CENTER", 1}, {"UITEXTALIGN_RIGHT", 2}};
const CConstant kCurveConstants[] = {{"UIACTION_LINEAR", UIACTION_LINEAR},
                                     {"UIACTION_HALFSINE", UIACTION_HALFSINE},
                                     {"UIACTION_INVHALFSINE", UIACTION_INVHALFSINE},
                                     {"UIACTION_SINE", UIACTION_SINE}};
const CConstant kEaxConstants[] = {{"EAX_MATERIAL_OCCLUDE", 0}, {"EAX_MATERIAL_OBSTRUCT", 1}};

int KeyValue(int index) {
  return index < kFirstJoypadGap ? index : index + kJoypadGap;
}

template <size_t N>
void ClearConstants(lua_State* L, const CConstant (&table)[N]) {
  for (const CConstant& c : table) {
    lua_pushnil(L);
    lua_setglobal(L, c.name);
  }
}

const char* const kUsertypes[] = {"CVector3",
                                  "CLEUserInterfacePicture",
                                  "CLEUserInterfaceHWMapWindow",
                                  "CLEUserInterfaceTimer",
                                  "CLEUIActionExtraFontXScale",
                                  "CLEUserInterfaceText",
                                  "CBaseObject",
                                  "Vector",
                                  "CLEUserInterfaceBioRadar",
                                  "CLEUIActionPosition",
                                  "CLEUIActionScale",
                                  "CLEUIAction",
                                  "CLEUserInterfaceScreen",
                                  "CLEUserInterfaceProgressBar",
                                  "CLEUIActionRotation",
                                  "CLEUserInterfaceTextWindow",
                                  "CLEUserInterfaceElementShader",
                                  "CLEUserInterfaceCharacterWindow",
                                  "CVector2",
                                  "CLEUserInterfaceElement",
                                  "CEAXMaterial",
                                  "CLEUIActionShowHide",
                                  "eEAXMaterialType",
                                  "CLEUIUnicodeHelper",
                                  "CLEUserInterfaceDialogPlayer",
                                  "CLEUIActionSize",
                                  "CLEUIActionProgress",
                                  "CLuaElement",
                                  "CLEUIActionColor"};
static_assert(sizeof(kUsertypes) / sizeof(kUsertypes[0]) == 29);

// The classes this package opens, in the order of registration.
const char* const kClasses[] = {"CLuaElement",
                                "CLEUserInterfaceScreen",
                                "CLEUserInterfaceElement",
                                "CLEUserInterfacePicture",
                                "CLEUserInterfaceProgressBar",
                                "CLEUserInterfaceBioRadar",
                                "CLEUserInterfaceDialogPlayer",
                                "CLEUserInterfaceText",
                                "CLEUserInterfaceTimer",
                                "CLEUserInterfaceTextWindow",
                                "CLEUserInterfaceCharacterWindow",
                                "CLEUserInterfaceHWMapWindow",
                                "CLEUserInterfaceElementShader",
                                "CLEUIAction",
                                "CLEUIActionColor",
                                "CLEUIActionScale",
                                "CLEUIActionExtraFontXScale",
                                "CLEUIActionRotation",
                                "CLEUIActionPosition",
                                "CLEUIActionSize",
                                "CLEUIActionShowHide",
                                "CLEUIActionProgress",
                                "CLEUIUnicodeHelper",
                                "CEAXMaterial"};

#define FN(cls, name) Function(L, cls, name, [](lua_State* L) -> int

// ---- CLuaElement ----

void OpenLuaElement(lua_State* L) {
  tolua_cclass(L, kLua, "");
  FN(kLua, "new") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "new");
    CLuaElement* element = new CLuaElement();
    tolua_pushusertype(L, element, tolua_tag(L, kLua));
    return 1;
  });
  FN(kLua, "delete") {
    return Delete<CLuaElement>(L);
  });
  FN(kLua, "tolua_raw_delete") {
    return RawDelete<CLuaElement>(L);
  });
  FN(kLua, "instance") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "instance");
    bind::Collect(L, new CLuaElement(), kLua);
    return 1;
  });
  FN(kLua, "SetTag") {
    CLuaElement* self = Self<CLuaElement>(L, "SetTag", "SetTag", {kLua, "string"});
    self->SetTag(tolua_getstring(L, 2, nullptr));
    return 0;
  });
}

// ---- CLEUserInterfaceScreen ----

using Screen = CLEUserInterfaceScreen;
using Element = CLEUserInterfaceElement;

int GetFadeColor(lua_State* L) {
  Screen* self = VariableSelf<Screen>(L, "FadeColor");
  tolua_pushusertype(L, reinterpret_cast<Vector*>(self->FadeColor), tolua_tag(L, "Vector"));
  return 1;
}

int SetFadeColor(lua_State* L) {
  Screen* self = VariableSelf<Screen>(L, "FadeColor");
  if (!tolua_istype(L, 2, tolua_tag(L, "Vector"), 0) || lua_isnil(L, 2)) bind::InvalidAssignment(L);
  const Vector& v = *static_cast<Vector*>(tolua_getusertype(L, 2, nullptr));
  for (const float c : {v.x, v.y, v.z, v.w}) {
    if (!InRange(c, kUnits)) AssignmentRangeError(L, "FadeColor", c, kUnits);
  }
  self->FadeColor[0] = v.x;
  self->FadeColor[1] = v.y;
  self->FadeColor[2] = v.z;
  self->FadeColor[3] = v.w;
  return 0;
}

int GetFadeTime(lua_State* L) {
  Screen* self = VariableSelf<Screen>(L, "FadeTime");
  tolua_pushnumber(L, self->FadeTime);
  return 1;
}

int SetFadeTime(lua_State* L) {
  Screen* self = VariableSelf<Screen>(L, "FadeTime");
  if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) bind::InvalidAssignment(L);
  self->FadeTime = AssignedFloat(L, "FadeTime", kSeconds);
  return 0;
}

int GetSupportsProgress(lua_State* L) {
  Screen* self = VariableSelf<Screen>(L, "supportsProgress");
  tolua_pushbool(L, self->supportsProgress);
  return 1;
}

int SetSupportsProgress(lua_State* L) {
  Screen* self = VariableSelf<Screen>(L, "supportsProgress");
  if (!tolua_istype(L, 2, TOLUA_TBOOL, 0)) bind::InvalidAssignment(L);
  self->supportsProgress = tolua_getbool(L, 2, false);
  return 0;
}

// UIToScreen / ScreenToUI: no self, the vector after the class table.
template <void (*Convert)(CVector2&)>
int ConvertVector(lua_State* L, const char* name) {
  if (!tolua_istype(L, 2, tolua_tag(L, "CVector2"), 0) || !tolua_isnoobj(L, 3)) FunctionError(L, name);
  Vec2(L, 2, name, kUnits);
  Convert(Ref<CVector2>(L, 2));
  return 0;
}

void OpenScreen(lua_State* L) {
  tolua_cclass(L, kScreen, kLua);
  tolua_tablevar(L, kScreen, "FadeColor", GetFadeColor, SetFadeColor);
  tolua_tablevar(L, kScreen, "FadeTime", GetFadeTime, SetFadeTime);
  tolua_tablevar(L, kScreen, "supportsProgress", GetSupportsProgress, SetSupportsProgress);
  FN(kScreen, "new") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "new");
    bind::PushTagged(L, new Screen(), kScreen);
    return 1;
  });
  FN(kScreen, "delete") {
    return Delete<Screen>(L);
  });
  FN(kScreen, "tolua_raw_delete") {
    return RawDelete<Screen>(L);
  });
  FN(kScreen, "instance") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "instance");
    bind::Collect(L, new Screen(), kScreen);
    return 1;
  });
  FN(kScreen, "UIToScreen") {
    return ConvertVector<&Screen::UIToScreen>(L, "UIToScreen");
  });
  FN(kScreen, "ScreenToUI") {
    return ConvertVector<&Screen::ScreenToUI>(L, "ScreenToUI");
  });
  FN(kScreen, "Add") {
    Screen* self = Self<Screen>(L, "Add", "Add", {kScreen, kElement});
    self->Add(Obj<Element>(L, 2));
    return 0;
  });
  FN(kScreen, "Insert") {
    Screen* self = Self<Screen>(L, "Insert", "Insert", {kScreen, kElement, "number"});
    Element* element = Obj<Element>(L, 2);
    const int index = Int(L, 3, "Insert", kAnyInt);
    if (element && (index < 0 || index > self->GetElementCount()))
      tolua_error(L, "index out of range in function 'Insert'");
    self->Insert(element, index);
    return 0;
  });
  FN(kScreen, "Remove") {
    Self<Screen>(L, "Remove", "Remove", {kScreen, kElement})->Remove(Obj<Element>(L, 2));
    return 0;
  });
  FN(kScreen, "DeleteContent") {
    Self<Screen>(L, "DeleteContent", "DeleteContent", {kScreen})->DeleteContent();
    return 0;
  });
  FN(kScreen, "AppendSpeakerName") {
    Self<Screen>(L, "AppendSpeakerName", "AppendSpeakerName", {kScreen, Opt(kText)})
        ->AppendSpeakerName(Obj<CLEUserInterfaceText>(L, 2));
    return 0;
  });
  FN(kScreen, "AppendDialogText") {
    Self<Screen>(L, "AppendDialogText", "AppendDialogText", {kScreen, Opt(kText)})
        ->AppendDialogText(Obj<CLEUserInterfaceText>(L, 2));
    return 0;
  });
  FN(kScreen, "GetElementCount") {
    tolua_pushnumber(L, Self<Screen>(L, "GetElementCount", "GetElementCount", {kScreen})->GetElementCount());
    return 1;
  });
  FN(kScreen, "GetElementByIndex") {
    Screen* self = Self<Screen>(L, "GetElementByIndex", "GetElementByIndex", {kScreen, "number"});
    bind::PushTagged(L, self->GetElementByIndex(Int(L, 2, "GetElementByIndex", kAnyInt)), kElement);
    return 1;
  });
  FN(kScreen, "EnableMouse") {
    Self<Screen>(L, "EnableMouse", "EnableMouse", {kScreen, Opt("bool")})
        ->EnableMouse(tolua_getbool(L, 2, true));
    return 0;
  });
  FN(kScreen, "SetCurrentCursor") {
    Self<Screen>(L, "SetCurrentCursor", "SetCurrentCursor", {kScreen, "number"})
        ->SetCurrentCursor(Int(L, 2, "SetCurrentCursor", kAnyInt));
    return 0;
  });
  FN(kScreen, "LoadMouseCursor") {
    Screen* self = Self<Screen>(L, "LoadMouseCursor", "LoadMouseCursor", {kScreen, "number", "string"});
    self->LoadMouseCursor(Int(L, 2, "LoadMouseCursor", kAnyInt), tolua_getstring(L, 3, nullptr));
    return 0;
  });
  FN(kScreen, "RemoveMouseCursor") {
    Self<Screen>(L, "RemoveMouseCursor", "RemoveMouseCursor", {kScreen, "number"})
        ->RemoveMouseCursor(Int(L, 2, "RemoveMouseCursor", kAnyInt));
    return 0;
  });
  FN(kScreen, "GetCursorPosition") {
    bind::PushCollected(
        L, Self<Screen>(L, "GetCursorPosition", "GetCursorPosition", {kScreen})->GetCursorPosition(),
        "CVector2");
    return 1;
  });
  FN(kScreen, "SetCursorPositionV") {
    Screen* self = Self<Screen>(L, "SetCursorPositionV", "SetCursorPosition", {kScreen, "const CVector2"});
    const CVector2& v = Vec2(L, 2, "SetCursorPositionV", kUnits);
    self->SetCursorPosition(v.x, v.y);
    return 0;
  });
  FN(kScreen, "SetCursorPosition") {
    Screen* self = Self<Screen>(L, "SetCursorPosition", "SetCursorPosition", {kScreen, "number", "number"});
    const float x = Float(L, 2, "SetCursorPosition", kUnits), y = Float(L, 3, "SetCursorPosition", kUnits);
    self->SetCursorPosition(x, y);
    return 0;
  });
  FN(kScreen, "GetMouseLimit") {
    const float* m = Self<Screen>(L, "GetMouseLimit", "GetMouseLimit", {kScreen})->GetMouseLimit();
    bind::PushCollected(L, Vector(m[0], m[1], m[2], m[3]), "Vector");
    return 1;
  });
  FN(kScreen, "SetMouseLimitV") {
    Screen* self = Self<Screen>(L, "SetMouseLimitV", "SetMouseLimit", {kScreen, "const Vector"});
    const Vector& v = Vec4(L, 2, "SetMouseLimitV", kUnits);
    self->SetMouseLimit(v.x, v.y, v.z, v.w);
    return 0;
  });
  FN(kScreen, "SetMouseLimit") {
    Screen* self =
        Self<Screen>(L, "SetMouseLimit", "SetMouseLimit", {kScreen, "number", "number", "number", "number"});
    float limit[4];
    for (int i = 0; i < 4; ++i) limit[i] = Float(L, 2 + i, "SetMouseLimit", kUnits);
    self->SetMouseLimit(limit[0], limit[1], limit[2], limit[3]);
    return 0;
  });
  FN(kScreen, "KeyPressed") {
    tolua_pushbool(L, Self<Screen>(L, "KeyPressed", "KeyPressed", {kScreen, "number"})
                          ->KeyPressed(Int(L, 2, "KeyPressed", kAnyInt)));
    return 1;
  });
  FN(kScreen, "KeyPressedForTheFirstTime") {
    Screen* self =
        Self<Screen>(L, "KeyPressedForTheFirstTime", "KeyPressedForTheFirstTime", {kScreen, "number"});
    tolua_pushbool(L, self->KeyPressedForTheFirstTime(Int(L, 2, "KeyPressedForTheFirstTime", kAnyInt)));
    return 1;
  });
  FN(kScreen, "KeyReleasedForTheFirstTime") {
    Screen* self =
        Self<Screen>(L, "KeyReleasedForTheFirstTime", "KeyReleasedForTheFirstTime", {kScreen, "number"});
    tolua_pushbool(L, self->KeyReleasedForTheFirstTime(Int(L, 2, "KeyReleasedForTheFirstTime", kAnyInt)));
    return 1;
  });
  FN(kScreen, "ResetKeyboard") {
    Self<Screen>(L, "ResetKeyboard", "ResetKeyboard", {kScreen})->ResetKeyboard();
    return 0;
  });
  FN(kScreen, "SetFullScreen") {
    Self<Screen>(L, "SetFullScreen", "SetFullScreen", {kScreen, "bool"})
        ->SetFullScreen(tolua_getbool(L, 2, false));
    return 0;
  });
  FN(kScreen, "IsFullScreen") {
    tolua_pushbool(L, Self<Screen>(L, "IsFullScreen", "IsFullScreen", {kScreen})->IsFullScreen());
    return 1;
  });
  FN(kScreen, "OnDeleteObject") {
    Screen* self = Self<Screen>(L, "OnDeleteObject", "OnDeleteObject", {kScreen, "CBaseObject"});
    self->OnDeleteObject(static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr)));
    return 0;
  });
  FN(kScreen, "Enter3DMode") {
    Self<Screen>(L, "Enter3DMode", "Enter3DMode", {kScreen})->Enter3DMode();
    return 0;
  });
  FN(kScreen, "Exit3DMode") {
    Self<Screen>(L, "Exit3DMode", "Exit3DMode", {kScreen})->Exit3DMode();
    return 0;
  });
  FN(kScreen, "PauseAware") {
    Screen* self = Self<Screen>(L, "PauseAware", "PauseAware", {kScreen, "bool", Opt("bool")});
    self->PauseAware(tolua_getbool(L, 2, false), tolua_getbool(L, 3, true));
    return 0;
  });
  FN(kScreen, "CallScript") {
    Screen* self = Self<Screen>(L, "CallScript", "CallScript", {kScreen, "string", Opt("bool")});
    self->CallScript(tolua_getstring(L, 2, nullptr), tolua_getbool(L, 3, true));
    return 0;
  });
  FN(kScreen, "Render") {
    Self<Screen>(L, "Render", "Render", {kScreen})->Render();
    return 0;
  });
  FN(kScreen, "PureRender") {
    Self<Screen>(L, "PureRender", "PureRender", {kScreen})->PureRender();
    return 0;
  });
  FN(kScreen, "RenderFreeElement") {
    Screen* self = Self<Screen>(L, "RenderFreeElement", "RenderFreeElement", {kScreen, kElement});
    self->RenderFreeElement(Obj<Element>(L, 2));
    return 0;
  });
  FN(kScreen, "ReturnBool") {
    Self<Screen>(L, "ReturnBool", "ReturnBool", {kScreen, "bool"})->ReturnBool(tolua_getbool(L, 2, false));
    return 0;
  });
}

// ---- CLEUserInterfaceElement ----

int GetRelativeCursor(lua_State* L) {
  Element* self = VariableSelf<Element>(L, "relativeCursorPosition");
  tolua_pushusertype(L, &self->relativeCursorPosition, tolua_tag(L, "CVector2"));
  return 1;
}

int SetRelativeCursor(lua_State* L) {
  Element* self = VariableSelf<Element>(L, "relativeCursorPosition");
  if (!tolua_istype(L, 2, tolua_tag(L, "CVector2"), 0) || lua_isnil(L, 2)) bind::InvalidAssignment(L);
  const CVector2& v = *static_cast<CVector2*>(tolua_getusertype(L, 2, nullptr));
  for (const float c : {v.x, v.y}) {
    if (!InRange(c, kUnits)) AssignmentRangeError(L, "relativeCursorPosition", c, kUnits);
  }
  self->relativeCursorPosition = v;
  return 0;
}

// Whether the child is the element or one of its ancestors (the tree would become a loop).
bool WouldCycle(const Element* self, const Element* child) {
  for (const Element* e = self; e; e = e->GetParent()) {
    if (e == child) return true;
  }
  return false;
}

int NewElement(lua_State* L) {
  if (!Args(L, 1, {"table"})) FunctionError(L, "new");
  bind::PushTagged(L, new Element(), kElement);
  return 1;
}

int InstanceElement(lua_State* L) {
  if (!Args(L, 1, {"table"})) FunctionError(L, "instance");
  bind::Collect(L, new Element(), kElement);
  return 1;
}

// An element's place and size from the arguments at 2 to 5, read before the element is made.
struct CRect {
  float x, y, width, height;
};

CRect RectArgs(lua_State* L, const char* script) {
  return {Float(L, 2, script, kUnits), Float(L, 3, script, kUnits), Float(L, 4, script, kUnits),
          Float(L, 5, script, kUnits)};
}

void OpenElement(lua_State* L) {
  tolua_cclass(L, kElement, kLua);
  tolua_tablevar(L, kElement, "relativeCursorPosition", GetRelativeCursor, SetRelativeCursor);
  Function(L, kElement, "new", NewElement);
  FN(kElement, "new") {
    if (!Args(L, 1, {"table", "number", "number", "number", "number"})) return NewElement(L);
    const CRect r = RectArgs(L, "new");
    bind::PushTagged(L, new Element(r.x, r.y, r.width, r.height), kElement);
    return 1;
  });
  FN(kElement, "delete") {
    return Delete<Element>(L);
  });
  FN(kElement, "tolua_raw_delete") {
    return RawDelete<Element>(L);
  });
  Function(L, kElement, "instance", InstanceElement);
  FN(kElement, "instance") {
    if (!Args(L, 1, {"table", "number", "number", "number", "number"})) return InstanceElement(L);
    const CRect r = RectArgs(L, "instance");
    bind::Collect(L, new Element(r.x, r.y, r.width, r.height), kElement);
    return 1;
  });
  FN(kElement, "SetParent") {
    Self<Element>(L, "SetParent", "SetParent", {kElement, kElement})->SetParent(Obj<Element>(L, 2));
    return 0;
  });
  FN(kElement, "GetScreen") {
    bind::PushTagged(L, Self<Element>(L, "GetScreen", "GetScreen", {kElement})->GetScreen(), kScreen);
    return 1;
  });
  FN(kElement, "GetParent") {
    bind::PushTagged(L, Self<Element>(L, "GetParent", "GetParent", {kElement})->GetParent(), kElement);
    return 1;
  });
  FN(kElement, "SetDepth") {
    Self<Element>(L, "SetDepth", "SetDepth", {kElement, "number"})->SetDepth(Float(L, 2, "SetDepth", kUnits));
    return 0;
  });
  FN(kElement, "AddChild") {
    Element* self = Self<Element>(L, "AddChild", "AddChild", {kElement, kElement});
    Element* child = Obj<Element>(L, 2);
    if (WouldCycle(self, child))
      tolua_error(L, "an element cannot be its own descendant in function 'AddChild'");
    self->AddChild(child);
    return 0;
  });
  FN(kElement, "InsertChild") {
    Element* self = Self<Element>(L, "InsertChild", "InsertChild", {kElement, kElement, "number"});
    Element* child = Obj<Element>(L, 2);
    const int index = Int(L, 3, "InsertChild", kAnyInt);
    if (child && (index < 0 || index > self->GetElementCount()))
      tolua_error(L, "index out of range in function 'InsertChild'");
    if (WouldCycle(self, child))
      tolua_error(L, "an element cannot be its own descendant in function 'InsertChild'");
    self->InsertChild(child, index);
    return 0;
  });
  FN(kElement, "RemoveChild") {
    Self<Element>(L, "RemoveChild", "RemoveChild", {kElement, kElement})->RemoveChild(Obj<Element>(L, 2));
    return 0;
  });
  FN(kElement, "GetElementCount") {
    tolua_pushnumber(L,
                     Self<Element>(L, "GetElementCount", "GetElementCount", {kElement})->GetElementCount());
    return 1;
  });
  FN(kElement, "GetElementByIndex") {
    Element* self = Self<Element>(L, "GetElementByIndex", "GetElementByIndex", {kElement, "number"});
    bind::PushTagged(L, self->GetElementByIndex(Int(L, 2, "GetElementByIndex", kAnyInt)), kElement);
    return 1;
  });
  FN(kElement, "Show") {
    Self<Element>(L, "Show", "Show", {kElement})->Show();
    return 0;
  });
  FN(kElement, "Hide") {
    Self<Element>(L, "Hide", "Hide", {kElement})->Hide();
    return 0;
  });
  FN(kElement, "IsVisible") {
    tolua_pushbool(L, Self<Element>(L, "IsVisible", "IsVisible", {kElement})->IsVisible());
    return 1;
  });
  FN(kElement, "GetPosition") {
    Element* self = Self<Element>(L, "GetPosition", "GetPosition", {kElement});
    tolua_pushusertype(L, &self->PositionRef(), tolua_tag(L, "const CVector2"));
    return 1;
  });
  FN(kElement, "SetPositionV") {
    Element* self = Self<Element>(L, "SetPositionV", "SetPosition", {kElement, "const CVector2"});
    const CVector2& v = Vec2(L, 2, "SetPositionV", kUnits);
    self->SetPosition(v.x, v.y);
    return 0;
  });
  FN(kElement, "SetPosition") {
    Element* self = Self<Element>(L, "SetPosition", "SetPosition", {kElement, "number", "number"});
    const float x = Float(L, 2, "SetPosition", kUnits), y = Float(L, 3, "SetPosition", kUnits);
    self->SetPosition(x, y);
    return 0;
  });
  FN(kElement, "GetTargetPosition") {
    Element* self = Self<Element>(L, "GetTargetPosition", "GetTargetPosition", {kElement});
    tolua_pushusertype(L, &self->PositionRef(), tolua_tag(L, "CVector2"));
    return 1;
  });
  FN(kElement, "SetCenterV") {
    Element* self = Self<Element>(L, "SetCenterV", "SetCenter", {kElement, "const CVector2"});
    const CVector2& v = Vec2(L, 2, "SetCenterV", kUnits);
    self->SetCenter(v.x, v.y);
    return 0;
  });
  FN(kElement, "SetCenter") {
    Element* self = Self<Element>(L, "SetCenter", "SetCenter", {kElement, "number", "number"});
    const float x = Float(L, 2, "SetCenter", kUnits), y = Float(L, 3, "SetCenter", kUnits);
    self->SetCenter(x, y);
    return 0;
  });
  FN(kElement, "SetSizeV") {
    Element* self = Self<Element>(L, "SetSizeV", "SetSize", {kElement, "const CVector2"});
    const CVector2& v = Vec2(L, 2, "SetSizeV", kUnits);
    self->SetSize(v.x, v.y);
    return 0;
  });
  FN(kElement, "SetSize") {
    Element* self = Self<Element>(L, "SetSize", "SetSize", {kElement, "number", "number"});
    const float x = Float(L, 2, "SetSize", kUnits), y = Float(L, 3, "SetSize", kUnits);
    self->SetSize(x, y);
    return 0;
  });
  FN(kElement, "SetScale") {
    Self<Element>(L, "SetScale", "SetScale", {kElement, "number"})
        ->SetScale(Float(L, 2, "SetScale", kFactor));
    return 0;
  });
  FN(kElement, "GetScale") {
    tolua_pushnumber(L, Self<Element>(L, "GetScale", "GetScale", {kElement})->GetScale());
    return 1;
  });
  FN(kElement, "SetRotation") {
    Self<Element>(L, "SetRotation", "SetRotation", {kElement, "number"})
        ->SetRotation(Float(L, 2, "SetRotation", kUnits));
    return 0;
  });
  FN(kElement, "Rotation") {
    tolua_pushnumber(L, Self<Element>(L, "Rotation", "Rotation", {kElement})->Rotation());
    return 1;
  });
  FN(kElement, "SizeX") {
    tolua_pushnumber(L, Self<Element>(L, "SizeX", "SizeX", {kElement})->SizeX());
    return 1;
  });
  FN(kElement, "SizeY") {
    tolua_pushnumber(L, Self<Element>(L, "SizeY", "SizeY", {kElement})->SizeY());
    return 1;
  });
  FN(kElement, "SetColorV") {
    Element* self = Self<Element>(L, "SetColorV", "SetColor", {kElement, "const Vector"});
    const Vector& v = Vec4(L, 2, "SetColorV", kUnits);
    self->SetColor(v.x, v.y, v.z, v.w);
    return 0;
  });
  FN(kElement, "SetColor") {
    Element* self =
        Self<Element>(L, "SetColor", "SetColor", {kElement, "number", "number", "number", "number"});
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = Float(L, 2 + i, "SetColor", kUnits);
    self->SetColor(c[0], c[1], c[2], c[3]);
    return 0;
  });
  FN(kElement, "GetColor") {
    Element* self = Self<Element>(L, "GetColor", "GetColor", {kElement});
    tolua_pushusertype(L, reinterpret_cast<Vector*>(self->ColorRef()), tolua_tag(L, "const Vector"));
    return 1;
  });
  FN(kElement, "SetTransparent") {
    Self<Element>(L, "SetTransparent", "SetTransparent", {kElement, "bool"})
        ->SetTransparent(tolua_getbool(L, 2, false));
    return 0;
  });
  FN(kElement, "IsTransparent") {
    tolua_pushbool(L, Self<Element>(L, "IsTransparent", "IsTransparent", {kElement})->IsTransparent());
    return 1;
  });
  FN(kElement, "SetFocusable") {
    Self<Element>(L, "SetFocusable", "SetFocusable", {kElement, "bool"})
        ->SetFocusable(tolua_getbool(L, 2, false));
    return 0;
  });
  FN(kElement, "IsFocusable") {
    tolua_pushbool(L, Self<Element>(L, "IsFocusable", "IsFocusable", {kElement})->IsFocusable());
    return 1;
  });
  FN(kElement, "SetBlendMode") {
    Self<Element>(L, "SetBlendMode", "SetBlendMode", {kElement, "number"})
        ->SetBlendMode(Int(L, 2, "SetBlendMode", kBlendModes));
    return 0;
  });
  FN(kElement, "BlendMode") {
    tolua_pushnumber(L, Self<Element>(L, "BlendMode", "BlendMode", {kElement})->BlendMode());
    return 1;
  });
  FN(kElement, "ClipChildren") {
    Self<Element>(L, "ClipChildren", "ClipChildren", {kElement, "bool"})
        ->ClipChildren(tolua_getbool(L, 2, false));
    return 0;
  });
  FN(kElement, "SetClipFlags") {
    Element* self = Self<Element>(L, "SetClipFlags", "SetClipFlags", {kElement, "number"});
    // A value outside 0..15 is refused: false, the flags unchanged.
    tolua_pushbool(L, self->SetClipFlags(Int(L, 2, "SetClipFlags", kAnyInt)));
    return 1;
  });
  FN(kElement, "GetGlobalPosition") {
    Element* self = Self<Element>(L, "GetGlobalPosition", "GetGlobalPosition", {kElement, "CVector2"});
    Ref<CVector2>(L, 2) = self->GetGlobalPosition();
    return 0;
  });
  FN(kElement, "GetWindowUnderCursor") {
    Element* self = Self<Element>(L, "GetWindowUnderCursor", "GetWindowUnderCursor", {kElement, Opt("bool")});
    const CVector2 p = self->GetPosition();
    const CVector2 at(self->relativeCursorPosition.x + p.x, self->relativeCursorPosition.y + p.y);
    bind::PushTagged(L, self->FindElementAt(at, tolua_getbool(L, 2, false)), kElement);
    return 1;
  });
  FN(kElement, "PauseAware") {
    Element* self = Self<Element>(L, "PauseAware", "PauseAware", {kElement, "bool", Opt("bool")});
    self->PauseAware(tolua_getbool(L, 2, false), tolua_getbool(L, 3, true));
    return 0;
  });
  FN(kElement, "CallScript") {
    Element* self = Self<Element>(L, "CallScript", "CallScript", {kElement, "string", Opt("bool")});
    self->CallScript(tolua_getstring(L, 2, nullptr), tolua_getbool(L, 3, true));
    return 0;
  });
  FN(kElement, "AddUIAction") {
    Self<Element>(L, "AddUIAction", "AddUIAction", {kElement, kAction})->AddUIAction(Obj<CLEUIAction>(L, 2));
    return 0;
  });
  FN(kElement, "RemoveUIAction") {
    Element* self = Self<Element>(L, "RemoveUIAction", "RemoveUIAction", {kElement, kAction});
    self->RemoveUIAction(Obj<CLEUIAction>(L, 2));
    return 0;
  });
  FN(kElement, "RemoveAllUIActions") {
    Self<Element>(L, "RemoveAllUIActions", "RemoveAllUIActions", {kElement})->RemoveAllUIActions();
    return 0;
  });
  FN(kElement, "ProcessUIActions") {
    Self<Element>(L, "ProcessUIActions", "ProcessUIActions", {kElement})->ProcessUIActions();
    return 0;
  });
  FN(kElement, "IsUIActionActive") {
    tolua_pushbool(L,
                   Self<Element>(L, "IsUIActionActive", "IsUIActionActive", {kElement})->IsUIActionActive());
    return 1;
  });
  FN(kElement, "SetDataSource") {
    Element* self =
        Self<Element>(L, "SetDataSource", "SetDataSource", {kElement, kElement, "number", Opt("number")});
    const int mode = Int(L, 3, "SetDataSource", kDataModes), slot = Int(L, 4, "SetDataSource", kAnyInt, 0);
    self->SetDataSource(Obj<Element>(L, 2), mode, slot);
    return 0;
  });
  FN(kElement, "EnableRenderCallbacks") {
    Element* self = Self<Element>(L, "EnableRenderCallbacks", "EnableRenderCallbacks",
                                  {kElement, Opt("bool"), Opt("bool")});
    self->EnableRenderCallbacks(tolua_getbool(L, 2, false), tolua_getbool(L, 3, false));
    return 0;
  });
  FN(kElement, "RenderFreeChild") {
    Element* self = Self<Element>(L, "RenderFreeChild", "RenderFreeChild", {kElement, kElement});
    self->RenderFreeChild(Obj<Element>(L, 2));
    return 0;
  });
  FN(kElement, "ReturnBool") {
    Self<Element>(L, "ReturnBool", "ReturnBool", {kElement, "bool"})->ReturnBool(tolua_getbool(L, 2, false));
    return 0;
  });
}

// ---- the widgets: picture, progress bar, bio radar, texts

// A layer argument outside the picture's four layers is the script's error.
int Layer(lua_State* L, int index, const char* script, int def = 0) {
  const int layer = Int(L, index, script, kAnyInt, def);
  if (layer < 0 || layer >= CLEUserInterfacePicture::kLayerCount) {
    char message[160];
    std::snprintf(message, sizeof message, "layer out of range in function '%s'", script);
    tolua_error(L, message);
  }
  return layer;
}

using Picture = CLEUserInterfacePicture;
using ProgressBar = CLEUserInterfaceProgressBar;
using Radar = CLEUserInterfaceBioRadar;
using Text = CLEUserInterfaceText;

void OpenPicture(lua_State* L) {
  tolua_cclass(L, kPicture, kElement);
  // The texture name must be given (nil is a name); instance may leave it out.
  FN(kPicture, "new") {
    if (!Args(L, 1, {"table", "string", Opt("number"), Opt("number"), Opt("number")}))
      FunctionError(L, "new");
    const float x = Float(L, 3, "new", kUnits), y = Float(L, 4, "new", kUnits);
    const int kind = Int(L, 5, "new", kTextureKinds, TEXTURE_UI);
    bind::PushTagged(L, new Picture(tolua_getstring(L, 2, nullptr), x, y, kind), kPicture);
    return 1;
  });
  Function(L, kPicture, "delete", Delete<Picture>);
  Function(L, kPicture, "tolua_raw_delete", RawDelete<Picture>);
  FN(kPicture, "instance") {
    if (!Args(L, 1, {"table", Opt("string"), Opt("number"), Opt("number"), Opt("number")}))
      FunctionError(L, "instance");
    const float x = Float(L, 3, "instance", kUnits), y = Float(L, 4, "instance", kUnits);
    const int kind = Int(L, 5, "instance", kTextureKinds, TEXTURE_UI);
    bind::Collect(L, new Picture(tolua_getstring(L, 2, nullptr), x, y, kind), kPicture);
    return 1;
  });
  FN(kPicture, "CurrentFrame") {
    tolua_pushnumber(L, Self<Picture>(L, "CurrentFrame", "CurrentFrame", {kPicture})->CurrentFrame());
    return 1;
  });
  FN(kPicture, "FrameCount") {
    tolua_pushnumber(L, Self<Picture>(L, "FrameCount", "FrameCount", {kPicture})->FrameCount());
    return 1;
  });
  FN(kPicture, "SetItemIcon") {
    Picture* self = Self<Picture>(L, "SetItemIcon", "SetItemIcon", {kPicture, "CBaseObject", Opt("bool")});
    self->SetItemIcon(static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr)),
                      tolua_getbool(L, 3, false));
    return 0;
  });
  FN(kPicture, "SetTexture") {
    Picture* self = Self<Picture>(L, "SetTexture", "SetTexture",
                                  {kPicture, "string", Opt("number"), Opt("number"), Opt("bool")});
    const int layer = Layer(L, 3, "SetTexture");
    const int kind = Int(L, 4, "SetTexture", kTextureKinds, TEXTURE_UI);
    tolua_pushbool(L,
                   self->SetTexture(tolua_getstring(L, 2, nullptr), layer, kind, tolua_getbool(L, 5, false)));
    return 1;
  });
  FN(kPicture, "SetTexCoordMode") {
    Picture* self =
        Self<Picture>(L, "SetTexCoordMode", "SetTexCoordMode",
                      {kPicture, "number", "number", Opt("number"), Opt("number"), Opt("number"),
                       Opt("number"), Opt("number"), Opt("number"), Opt("CLEUserInterfaceElement")});
    const char* script = "SetTexCoordMode";
    const int layer = Layer(L, 2, script);
    const int mode = Int(L, 3, script, kTexCoordModes);
    const float x0 = Float(L, 4, script, kUnits, 0), y0 = Float(L, 5, script, kUnits, 0);
    const float x1 = Float(L, 6, script, kUnits, 1), y1 = Float(L, 7, script, kUnits, 1);
    const int colourMode = Int(L, 8, script, kTexEnvModes, R_TEXENV_MODULATE);
    const int alphaMode = Int(L, 9, script, kAlphaModes, -1);
    self->SetTexCoordMode(layer, mode, x0, y0, x1, y1, colourMode, alphaMode, Obj<Element>(L, 10));
    return 0;
  });
  FN(kPicture, "CropV") {
    Picture* self = Self<Picture>(L, "CropV", "Crop", {kPicture, "const Vector"});
    self->Crop(Vec4(L, 2, "CropV", kUnits));
    return 0;
  });
  FN(kPicture, "Crop") {
    Picture* self = Self<Picture>(L, "Crop", "Crop", {kPicture, "number", "number", "number", "number"});
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = Float(L, 2 + i, "Crop", kUnits);
    self->Crop(c[0], c[1], c[2], c[3]);
    return 0;
  });
  FN(kPicture, "OverridePictureSize") {
    Picture* self =
        Self<Picture>(L, "OverridePictureSize", "OverridePictureSize", {kPicture, "number", "number"});
    const float w = Float(L, 2, "OverridePictureSize", kUnits),
                h = Float(L, 3, "OverridePictureSize", kUnits);
    self->OverridePictureSize(w, h);
    return 0;
  });
  FN(kPicture, "DefineAnimation") {
    Picture* self =
        Self<Picture>(L, "DefineAnimation", "DefineAnimation", {kPicture, "number", "number", "number"});
    const int w = Int(L, 2, "DefineAnimation", kUnits), h = Int(L, 3, "DefineAnimation", kUnits);
    self->DefineAnimation(w, h, Int(L, 4, "DefineAnimation", kAnyInt));
    return 0;
  });
  FN(kPicture, "SetAnimationFrame") {
    Picture* self = Self<Picture>(L, "SetAnimationFrame", "SetAnimationFrame", {kPicture, "number"});
    // Without frames (no DefineAnimation, or one of 0 frames) the frame stays as it is.
    self->SetAnimationFrame(Int(L, 2, "SetAnimationFrame", kAnyInt));
    return 0;
  });
}

ProgressBar* NewProgressBar(lua_State* L, const char* name) {
  if (!Args(L, 1,
            {"table", Opt("string"), Opt("string"), Opt("number"), Opt("number"), Opt("number"),
             Opt("number")}))
    FunctionError(L, name);
  const float x = Float(L, 4, name, kUnits), y = Float(L, 5, name, kUnits);
  const float minimum = Float(L, 6, name, kValue, 0), maximum = Float(L, 7, name, kValue, 100);
  return new ProgressBar(tolua_getstring(L, 2, nullptr), tolua_getstring(L, 3, nullptr), x, y, minimum,
                         maximum);
}

void OpenProgressBar(lua_State* L) {
  tolua_cclass(L, kProgressBar, kPicture);
  FN(kProgressBar, "new") {
    bind::PushTagged(L, NewProgressBar(L, "new"), kProgressBar);
    return 1;
  });
  Function(L, kProgressBar, "delete", Delete<ProgressBar>);
  Function(L, kProgressBar, "tolua_raw_delete", RawDelete<ProgressBar>);
  FN(kProgressBar, "instance") {
    bind::Collect(L, NewProgressBar(L, "instance"), kProgressBar);
    return 1;
  });
  FN(kProgressBar, "SetMaxValue") {
    Self<ProgressBar>(L, "SetMaxValue", "SetMaxValue", {kProgressBar, "number"})
        ->SetMaxValue(Float(L, 2, "SetMaxValue", kValue));
    return 0;
  });
  FN(kProgressBar, "MaxValue") {
    tolua_pushnumber(L, Self<ProgressBar>(L, "MaxValue", "MaxValue", {kProgressBar})->MaxValue());
    return 1;
  });
  FN(kProgressBar, "SetMinValue") {
    Self<ProgressBar>(L, "SetMinValue", "SetMinValue", {kProgressBar, "number"})
        ->SetMinValue(Float(L, 2, "SetMinValue", kValue));
    return 0;
  });
  FN(kProgressBar, "MinValue") {
    tolua_pushnumber(L, Self<ProgressBar>(L, "MinValue", "MinValue", {kProgressBar})->MinValue());
    return 1;
  });
  FN(kProgressBar, "SetCurrentValue") {
    Self<ProgressBar>(L, "SetCurrentValue", "SetCurrentValue", {kProgressBar, "number"})
        ->SetCurrentValue(Float(L, 2, "SetCurrentValue", kValue));
    return 0;
  });
  FN(kProgressBar, "CurrentValue") {
    tolua_pushnumber(L, Self<ProgressBar>(L, "CurrentValue", "CurrentValue", {kProgressBar})->CurrentValue());
    return 1;
  });
  FN(kProgressBar, "SetBackgroundColorV") {
    ProgressBar* self =
        Self<ProgressBar>(L, "SetBackgroundColorV", "SetBackgroundColor", {kProgressBar, "const Vector"});
    self->SetBackgroundColor(Vec4(L, 2, "SetBackgroundColorV", kUnits));
    return 0;
  });
  FN(kProgressBar, "SetBackgroundColor") {
    ProgressBar* self = Self<ProgressBar>(L, "SetBackgroundColor", "SetBackgroundColor",
                                          {kProgressBar, "number", "number", "number", "number"});
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = Float(L, 2 + i, "SetBackgroundColor", kUnits);
    self->SetBackgroundColor(c[0], c[1], c[2], c[3]);
    return 0;
  });
}

// The radar's two number variables.
template <float Radar::*kMember>
int GetRadarNumber(lua_State* L, const char* name) {
  Radar* self = VariableSelf<Radar>(L, name);
  tolua_pushnumber(L, self->*kMember);
  return 1;
}

template <float Radar::*kMember>
int SetRadarNumber(lua_State* L, const char* name, CRange range) {
  Radar* self = VariableSelf<Radar>(L, name);
  if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) bind::InvalidAssignment(L);
  self->*kMember = AssignedFloat(L, name, range);
  return 0;
}

void OpenBioRadar(lua_State* L) {
  tolua_cclass(L, kRadar, kElement);
  tolua_tablevar(
      L, kRadar, "spawnTime", [](lua_State* L) { return GetRadarNumber<&Radar::spawnTime>(L, "spawnTime"); },
      [](lua_State* L) { return SetRadarNumber<&Radar::spawnTime>(L, "spawnTime", kSpawnTimes); });
  tolua_tablevar(
      L, kRadar, "pixelSize", [](lua_State* L) { return GetRadarNumber<&Radar::pixelSize>(L, "pixelSize"); },
      [](lua_State* L) { return SetRadarNumber<&Radar::pixelSize>(L, "pixelSize", kUnits); });
  FN(kRadar, "new") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "new");
    bind::PushTagged(L, new Radar(), kRadar);
    return 1;
  });
  Function(L, kRadar, "delete", Delete<Radar>);
  Function(L, kRadar, "tolua_raw_delete", RawDelete<Radar>);
  FN(kRadar, "SetMapExtents") {
    Radar* self =
        Self<Radar>(L, "SetMapExtents", "SetMapExtents", {kRadar, "const CVector2", "const CVector2"});
    const CVector2& minimum = Vec2(L, 2, "SetMapExtents", kUnits);
    self->SetMapExtents(minimum, Vec2(L, 3, "SetMapExtents", kUnits));
    return 0;
  });
  FN(kRadar, "SetMapSize") {
    Self<Radar>(L, "SetMapSize", "SetMapSize", {kRadar, "number", "number"})
        ->SetMapSize(Float(L, 2, "SetMapSize", kUnits), Float(L, 3, "SetMapSize", kUnits));
    return 0;
  });
  FN(kRadar, "SetTrackerLength") {
    Self<Radar>(L, "SetTrackerLength", "SetTrackerLength", {kRadar, "number"})
        ->SetTrackerLength(Int(L, 2, "SetTrackerLength", kTrackerLengths));
    return 0;
  });
  FN(kRadar, "SetObjectTexture") {
    Self<Radar>(L, "SetObjectTexture", "SetObjectTexture", {kRadar, "string"})
        ->SetObjectTexture(tolua_getstring(L, 2, nullptr));
    return 0;
  });
  FN(kRadar, "SetScale") {
    Self<Radar>(L, "SetScale", "SetScale", {kRadar, "number"})->SetScale(Float(L, 2, "SetScale", kFactor));
    return 0;
  });
  FN(kRadar, "Clear") {
    Self<Radar>(L, "Clear", "Clear", {kRadar})->Clear();
    return 0;
  });
  FN(kRadar, "GetScale") {
    tolua_pushnumber(L, Self<Radar>(L, "GetScale", "GetScale", {kRadar})->GetScale());
    return 1;
  });
  FN(kRadar, "AddObject") {
    Radar* self = Self<Radar>(L, "AddObject", "AddObject", {kRadar, "CBaseObject"});
    self->AddObject(static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr)));
    return 0;
  });
  FN(kRadar, "InvalidateObject") {
    Radar* self = Self<Radar>(L, "InvalidateObject", "InvalidateObject", {kRadar, "CBaseObject"});
    self->InvalidateObject(static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr)));
    return 0;
  });
}

void OpenDialogPlayer(lua_State* L) {
  using Player = CLEUserInterfaceDialogPlayer;
  tolua_cclass(L, kDialog, kElement);
  FN(kDialog, "new") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "new");
    bind::PushTagged(L, new Player(), kDialog);
    return 1;
  });
  Function(L, kDialog, "delete", Delete<Player>);
  Function(L, kDialog, "tolua_raw_delete", RawDelete<Player>);
  FN(kDialog, "LoadCutscene") {
    Player* self =
        Self<Player>(L, "LoadCutscene", "LoadCutscene", {kDialog, "string", "string", Opt("number")});
    const float pause = Float(L, 4, "LoadCutscene", kSeconds, Player::kDefaultPause);
    self->LoadCutscene(tolua_getstring(L, 2, nullptr), tolua_getstring(L, 3, nullptr), pause);
    return 0;
  });
  FN(kDialog, "AddWave") {
    Player* self = Self<Player>(L, "AddWave", "AddWave", {kDialog, "string", Opt("number")});
    self->AddWave(tolua_getstring(L, 2, nullptr), Float(L, 3, "AddWave", kSeconds, Player::kDefaultPause));
    return 0;
  });
  FN(kDialog, "ClearData") {
    Self<Player>(L, "ClearData", "ClearData", {kDialog})->ClearData();
    return 0;
  });
  FN(kDialog, "Play") {
    Self<Player>(L, "Play", "Play", {kDialog})->Play();
    return 0;
  });
  FN(kDialog, "Stop") {
    Self<Player>(L, "Stop", "Stop", {kDialog})->Stop();
    return 0;
  });
}

// The vector form of SetCameraRotation; the numbers form falls back to it.
int SetCameraRotationVector(lua_State* L) {
  auto* self = Self<CLEUserInterfaceCharacterWindow>(L, "SetCameraRotation", "SetCameraRotation",
                                                     {kCharacterWindow, "const CVector3"});
  self->SetCameraRotation(Vec3(L, 2, "SetCameraRotation", kUnits));
  return 0;
}

int SetCameraRotationNumbers(lua_State* L) {
  if (!Args(L, 1, {kCharacterWindow, "number", "number", "number"})) return SetCameraRotationVector(L);
  auto* self = Obj<CLEUserInterfaceCharacterWindow>(L, 1);
  if (!self) RaiseInvalidSelf(L, "SetCameraRotation");
  float r[3];
  for (int i = 0; i < 3; ++i) r[i] = Float(L, 2 + i, "SetCameraRotation", kUnits);
  self->SetCameraRotation(r[0], r[1], r[2]);
  return 0;
}

void OpenCharacterWindow(lua_State* L) {
  using Window = CLEUserInterfaceCharacterWindow;
  tolua_cclass(L, kCharacterWindow, kElement);
  FN(kCharacterWindow, "new") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "new");
    bind::PushTagged(L, new Window(), kCharacterWindow);
    return 1;
  });
  Function(L, kCharacterWindow, "delete", Delete<Window>);
  Function(L, kCharacterWindow, "tolua_raw_delete", RawDelete<Window>);
  FN(kCharacterWindow, "InvalidateObject") {
    Window* self = Self<Window>(L, "InvalidateObject", "InvalidateObject", {kCharacterWindow, "CBaseObject"});
    self->InvalidateObject(static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr)));
    return 0;
  });
  FN(kCharacterWindow, "SetCharacter") {
    Window* self = Self<Window>(L, "SetCharacter", "SetCharacter", {kCharacterWindow, "CBaseObject"});
    self->SetCharacter(static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr)));
    return 0;
  });
  FN(kCharacterWindow, "SetAssociatedCamera") {
    Window* self = Self<Window>(L, "SetAssociatedCamera", "SetAssociatedCamera",
                                {kCharacterWindow, "string", Opt("number"), Opt("number")});
    const float fieldOfView = Float(L, 3, "SetAssociatedCamera", kFieldOfView, 0);
    const float zoom = Float(L, 4, "SetAssociatedCamera", kUnits, 0);
    self->SetAssociatedCamera(tolua_getstring(L, 2, nullptr), fieldOfView, zoom);
    return 0;
  });
  Function(L, kCharacterWindow, "SetCameraRotation", SetCameraRotationVector);
  Function(L, kCharacterWindow, "SetCameraRotation", SetCameraRotationNumbers);
  FN(kCharacterWindow, "SetAmbient") {
    Self<Window>(L, "SetAmbient", "SetAmbient", {kCharacterWindow, "number", "number", "number"})
        ->SetAmbient(Float(L, 2, "SetAmbient", kUnits), Float(L, 3, "SetAmbient", kUnits),
                     Float(L, 4, "SetAmbient", kUnits));
    return 0;
  });
  FN(kCharacterWindow, "SetLightColor") {
    Self<Window>(L, "SetLightColor", "SetLightColor", {kCharacterWindow, "number", "number", "number"})
        ->SetLightColor(Float(L, 2, "SetLightColor", kUnits), Float(L, 3, "SetLightColor", kUnits),
                        Float(L, 4, "SetLightColor", kUnits));
    return 0;
  });
  FN(kCharacterWindow, "SetLightDir") {
    Self<Window>(L, "SetLightDir", "SetLightDir", {kCharacterWindow, "number", "number", "number"})
        ->SetLightDir(Float(L, 2, "SetLightDir", kUnits), Float(L, 3, "SetLightDir", kUnits),
                      Float(L, 4, "SetLightDir", kUnits));
    return 0;
  });
  FN(kCharacterWindow, "UseGameSystemTime") {
    Self<Window>(L, "UseGameSystemTime", "UseGameSystemTime", {kCharacterWindow, "bool"})
        ->UseGameSystemTime(tolua_getbool(L, 2, false));
    return 0;
  });
}

void OpenMapWindow(lua_State* L) {
  using Map = CLEUserInterfaceHWMapWindow;
  tolua_cclass(L, kMapWindow, kElement);
  FN(kMapWindow, "new") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "new");
    bind::PushTagged(L, new Map(), kMapWindow);
    return 1;
  });
  Function(L, kMapWindow, "delete", Delete<Map>);
  Function(L, kMapWindow, "tolua_raw_delete", RawDelete<Map>);
  FN(kMapWindow, "RenderEnemyIndicators") {
    Map* self =
        Self<Map>(L, "RenderEnemyIndicators", "RenderEnemyIndicators",
                  {kMapWindow, "const CVector2", "number", "number", "number", kPicture, "const CVector2",
                   "number", Opt("number"), Opt("number"), Opt("CVector3"), Opt("number"), Opt("number")});
    const char* script = "RenderEnemyIndicators";
    const CVector2& centre = Vec2(L, 2, script, kUnits);
    const CVector2& mapSize = Vec2(L, 7, script, kUnits);
    const float cosine = Float(L, 3, script, kUnits), sine = Float(L, 4, script, kUnits);
    const float scale = Float(L, 5, script, kUnits), rotationOffset = Float(L, 8, script, kUnits);
    const float edgeFade = Float(L, 9, script, kUnits, 3), edgeMargin = Float(L, 10, script, kUnits, 0);
    const auto* origin = static_cast<const CVector3*>(tolua_getusertype(L, 11, nullptr));
    if (origin) Vec3(L, 11, script, kUnits);
    const float nearRange = Float(L, 12, script, kUnits, 0), farRange = Float(L, 13, script, kUnits, 0);
    self->RenderEnemyIndicators(centre, cosine, sine, scale, Obj<Picture>(L, 6), mapSize, rotationOffset,
                                edgeFade, edgeMargin, origin, nearRange, farRange);
    return 0;
  });
}

void OpenElementShader(lua_State* L) {
  using Shader = CLEUserInterfaceElementShader;
  tolua_cclass(L, kShader, kElement);
  FN(kShader, "new") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "new");
    bind::PushTagged(L, new Shader(), kShader);
    return 1;
  });
  Function(L, kShader, "delete", Delete<Shader>);
  Function(L, kShader, "tolua_raw_delete", RawDelete<Shader>);
  FN(kShader, "SetShader") {
    Self<Shader>(L, "SetShader", "SetShader", {kShader, "string"})->SetShader(tolua_getstring(L, 2, nullptr));
    return 0;
  });
  FN(kShader, "SetShaderParameter") {
    Shader* self = Self<Shader>(L, "SetShaderParameter", "SetShaderParameter", {kShader, "string", "string"});
    self->SetShaderParameter(tolua_getstring(L, 2, nullptr), tolua_getstring(L, 3, nullptr));
    return 0;
  });
  FN(kShader, "SetTextureTiling") {
    Self<Shader>(L, "SetTextureTiling", "SetTextureTiling", {kShader, Opt("number"), Opt("number")})
        ->SetTextureTiling(Float(L, 2, "SetTextureTiling", kFactor, 1),
                           Float(L, 3, "SetTextureTiling", kFactor, 1));
    return 0;
  });
  FN(kShader, "SetTimeScale") {
    Self<Shader>(L, "SetTimeScale", "SetTimeScale", {kShader, Opt("number"), Opt("number")})
        ->SetTimeScale(Float(L, 2, "SetTimeScale", kFactor, 1), Float(L, 3, "SetTimeScale", kGameSeconds, 0));
    return 0;
  });
}

void OpenText(lua_State* L) {
  tolua_cclass(L, kText, kElement);
  FN(kText, "new") {
    if (!Args(L, 1, {"table", Opt("string")})) FunctionError(L, "new");
    bind::PushTagged(L, new Text(tolua_getstring(L, 2, nullptr)), kText);
    return 1;
  });
  Function(L, kText, "delete", Delete<Text>);
  Function(L, kText, "tolua_raw_delete", RawDelete<Text>);
  FN(kText, "instance") {
    if (!Args(L, 1, {"table", Opt("string")})) FunctionError(L, "instance");
    bind::Collect(L, new Text(tolua_getstring(L, 2, nullptr)), kText);
    return 1;
  });
  FN(kText, "SetText") {
    Self<Text>(L, "SetText", "SetText", {kText, Opt("string")})->SetText(tolua_getstring(L, 2, nullptr));
    return 0;
  });
  FN(kText, "SetGameText") {
    Text* self = Self<Text>(L, "SetGameText", "SetGameText", {kText, "string"});
    tolua_pushbool(L, self->SetGameText(tolua_getstring(L, 2, nullptr)));
    return 1;
  });
  FN(kText, "SetFont") {
    Self<Text>(L, "SetFont", "SetFont", {kText, "string"})->SetFont(tolua_getstring(L, 2, nullptr));
    return 0;
  });
  FN(kText, "SetAlignment") {
    Self<Text>(L, "SetAlignment", "SetAlignment", {kText, "number", Opt("number")})
        ->SetAlignment(Int(L, 2, "SetAlignment", kAlignments), Int(L, 3, "SetAlignment", kAlignments, 0));
    return 0;
  });
  FN(kText, "SetCharSpace") {
    Self<Text>(L, "SetCharSpace", "SetCharSpace", {kText, "number"})
        ->SetCharSpace(Float(L, 2, "SetCharSpace", kUnits));
    return 0;
  });
  FN(kText, "AppendText") {
    Self<Text>(L, "AppendText", "AppendText", {kText, "string"})->AppendText(tolua_getstring(L, 2, nullptr));
    return 0;
  });
  FN(kText, "AppendGameText") {
    Self<Text>(L, "AppendGameText", "AppendGameText", {kText, "string"})
        ->AppendGameText(tolua_getstring(L, 2, nullptr));
    return 0;
  });
  FN(kText, "SetExtraXScale") {
    Self<Text>(L, "SetExtraXScale", "SetExtraXScale", {kText, "number"})
        ->SetExtraXScale(Float(L, 2, "SetExtraXScale", kFactor));
    return 0;
  });
  FN(kText, "GetExtraXScale") {
    tolua_pushnumber(L, Self<Text>(L, "GetExtraXScale", "GetExtraXScale", {kText})->GetExtraXScale());
    return 1;
  });
}

void OpenTimer(lua_State* L) {
  tolua_cclass(L, kTimer, kText);
  FN(kTimer, "new") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "new");
    bind::PushTagged(L, new CLEUserInterfaceTimer(), kTimer);
    return 1;
  });
  Function(L, kTimer, "delete", Delete<CLEUserInterfaceTimer>);
  Function(L, kTimer, "tolua_raw_delete", RawDelete<CLEUserInterfaceTimer>);
  FN(kTimer, "instance") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "instance");
    bind::Collect(L, new CLEUserInterfaceTimer(), kTimer);
    return 1;
  });
  FN(kTimer, "SetGameStartTime") {
    auto* self = Self<CLEUserInterfaceTimer>(L, "SetGameStartTime", "SetGameStartTime",
                                             {kTimer, "number", Opt("bool")});
    self->SetGameStartTime(Float(L, 2, "SetGameStartTime", kGameSeconds), tolua_getbool(L, 3, false));
    return 0;
  });
}

void OpenTextWindow(lua_State* L) {
  tolua_cclass(L, kTextWindow, kText);
  FN(kTextWindow, "new") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "new");
    bind::PushTagged(L, new CLEUserInterfaceTextWindow(), kTextWindow);
    return 1;
  });
  Function(L, kTextWindow, "delete", Delete<CLEUserInterfaceTextWindow>);
  Function(L, kTextWindow, "tolua_raw_delete", RawDelete<CLEUserInterfaceTextWindow>);
  FN(kTextWindow, "instance") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "instance");
    bind::Collect(L, new CLEUserInterfaceTextWindow(), kTextWindow);
    return 1;
  });
  FN(kTextWindow, "SetLineSpacing") {
    Self<CLEUserInterfaceTextWindow>(L, "SetLineSpacing", "SetLineSpacing", {kTextWindow, "number"})
        ->SetLineSpacing(Float(L, 2, "SetLineSpacing", kFactor));
    return 0;
  });
  FN(kTextWindow, "SetYScalability") {
    Self<CLEUserInterfaceTextWindow>(L, "SetYScalability", "SetYScalability", {kTextWindow, "bool"})
        ->SetYScalability(tolua_getbool(L, 2, false));
    return 0;
  });
}

// ---- the actions ----

// The four settings after the target: blocking (true), curve (0), loop (false), mix (0), from `first`.
struct CActionSettings {
  bool blocking;
  int curve;
  bool loop;
  float mix;
};

CActionSettings Settings(lua_State* L, int first, const char* script) {
  return {tolua_getbool(L, first, true), Int(L, first + 1, script, kCurves, UIACTION_LINEAR),
          tolua_getbool(L, first + 2, false), Float(L, first + 3, script, kFactor, 0)};
}

// Makes the action from the arguments, pushed for `new` under its tag (the script owns it until
// "delete") or for `instance` as a collected object. Every argument is read (and checked) before the
// action is made.
template <typename T>
int PushAction(lua_State* L, T* action, bool collected) {
  if (collected) {
    bind::Collect(L, action, TOLUA_CLASS_NAME<T>);
  } else {
    bind::PushTagged(L, action, TOLUA_CLASS_NAME<T>);
  }
  return 1;
}

const char* ConstructorName(bool collected) {
  return collected ? "instance" : "new";
}

float Duration(lua_State* L, const char* script) {
  return Float(L, 2, script, kSeconds);
}

template <bool kCollected>
int NewBaseAction(lua_State* L) {
  const char* name = ConstructorName(kCollected);
  if (!Args(L, 1,
            {{"table"}, {"number"}, {"bool", true}, {"number", true}, {"bool", true}, {"number", true}}))
    FunctionError(L, name);
  const float duration = Duration(L, name);
  const CActionSettings a = Settings(L, 3, name);
  return PushAction(L, new CLEUIAction(duration, a.blocking, a.curve, a.loop, a.mix), kCollected);
}

// The range of each kind's one number target.
template <typename T>
constexpr CRange kNumberTarget = kUnits;
template <>
constexpr CRange kNumberTarget<CLEUIActionScale> = kFactor;
template <>
constexpr CRange kNumberTarget<CLEUIActionExtraFontXScale> = kFactor;
template <>
constexpr CRange kNumberTarget<CLEUIActionProgress> = kValue;

// The kinds with one number as target.
template <typename T, bool kCollected>
int NewNumberAction(lua_State* L) {
  const char* name = ConstructorName(kCollected);
  if (!Args(L, 1, {"table", "number", "number", Opt("bool"), Opt("number"), Opt("bool"), Opt("number")}))
    FunctionError(L, name);
  const float duration = Duration(L, name), target = Float(L, 3, name, kNumberTarget<T>);
  const CActionSettings a = Settings(L, 4, name);
  return PushAction(L, new T(duration, target, a.blocking, a.curve, a.loop, a.mix), kCollected);
}

template <bool kCollected>
int NewShowHide(lua_State* L) {
  const char* name = ConstructorName(kCollected);
  if (!Args(L, 1, {"table", "number", "bool", Opt("bool"), Opt("number"), Opt("bool"), Opt("number")}))
    FunctionError(L, name);
  const float duration = Duration(L, name);
  const CActionSettings a = Settings(L, 4, name);
  return PushAction(
      L, new CLEUIActionShowHide(duration, tolua_getbool(L, 3, false), a.blocking, a.curve, a.loop, a.mix),
      kCollected);
}

template <bool kCollected>
int NewColorVector(lua_State* L) {
  const char* name = ConstructorName(kCollected);
  if (!Args(L, 1,
            {"table", "number", "const Vector", Opt("bool"), Opt("number"), Opt("bool"), Opt("number")}))
    FunctionError(L, name);
  const Vector& target = Vec4(L, 3, name, kUnits);
  const float duration = Duration(L, name);
  const CActionSettings a = Settings(L, 4, name);
  return PushAction(L, new CLEUIActionColor(duration, target, a.blocking, a.curve, a.loop, a.mix),
                    kCollected);
}

template <bool kCollected>
int NewColorNumbers(lua_State* L) {
  if (!Args(L, 1,
            {"table", "number", "number", "number", "number", "number", Opt("bool"), Opt("number"),
             Opt("bool"), Opt("number")}))
    return NewColorVector<kCollected>(L);
  const char* name = ConstructorName(kCollected);
  const float duration = Duration(L, name);
  float c[4];
  for (int i = 0; i < 4; ++i) c[i] = Float(L, 3 + i, name, kUnits);
  const CActionSettings a = Settings(L, 7, name);
  return PushAction(
      L, new CLEUIActionColor(duration, c[0], c[1], c[2], c[3], a.blocking, a.curve, a.loop, a.mix),
      kCollected);
}

template <bool kCollected>
int NewPositionVector(lua_State* L) {
  const char* name = ConstructorName(kCollected);
  if (!Args(L, 1,
            {"table", "number", "const CVector2", Opt("bool"), Opt("number"), Opt("bool"), Opt("number"),
             Opt("number"), Opt("number")}))
    FunctionError(L, name);
  const CVector2& target = Vec2(L, 3, name, kUnits);
  const float duration = Duration(L, name);
  const CActionSettings a = Settings(L, 4, name);
  const float gridX = Float(L, 8, name, kUnits), gridY = Float(L, 9, name, kUnits);
  return PushAction(
      L, new CLEUIActionPosition(duration, target, a.blocking, a.curve, a.loop, a.mix, gridX, gridY),
      kCollected);
}

template <bool kCollected>
int NewPositionNumbers(lua_State* L) {
  if (!Args(L, 1,
            {"table", "number", "number", "number", Opt("bool"), Opt("number"), Opt("bool"), Opt("number"),
             Opt("number"), Opt("number")}))
    return NewPositionVector<kCollected>(L);
  const char* name = ConstructorName(kCollected);
  const float duration = Duration(L, name), x = Float(L, 3, name, kUnits), y = Float(L, 4, name, kUnits);
  const CActionSettings a = Settings(L, 5, name);
  const float gridX = Float(L, 9, name, kUnits), gridY = Float(L, 10, name, kUnits);
  return PushAction(L,
                    new CLEUIActionPosition(duration, x, y, a.blocking, a.curve, a.loop, a.mix, gridX, gridY),
                    kCollected);
}

template <bool kCollected>
int NewSizeVector(lua_State* L) {
  const char* name = ConstructorName(kCollected);
  if (!Args(L, 1,
            {"table", "number", "const CVector2", Opt("bool"), Opt("number"), Opt("bool"), Opt("number")}))
    FunctionError(L, name);
  const CVector2& target = Vec2(L, 3, name, kUnits);
  const float duration = Duration(L, name);
  const CActionSettings a = Settings(L, 4, name);
  return PushAction(L, new CLEUIActionSize(duration, target, a.blocking, a.curve, a.loop, a.mix), kCollected);
}

template <bool kCollected>
int NewSizeNumbers(lua_State* L) {
  if (!Args(L, 1,
            {"table", "number", "number", "number", Opt("bool"), Opt("number"), Opt("bool"), Opt("number")}))
    return NewSizeVector<kCollected>(L);
  const char* name = ConstructorName(kCollected);
  const float duration = Duration(L, name), w = Float(L, 3, name, kUnits), h = Float(L, 4, name, kUnits);
  const CActionSettings a = Settings(L, 5, name);
  return PushAction(L, new CLEUIActionSize(duration, w, h, a.blocking, a.curve, a.loop, a.mix), kCollected);
}

template <typename T>
void ActionClass(lua_State* L, lua_CFunction create, lua_CFunction instance) {
  const char* name = TOLUA_CLASS_NAME<T>;
  tolua_cclass(L, name, kAction);
  Function(L, name, "new", create);
  Function(L, name, "delete", Delete<T>);
  Function(L, name, "tolua_raw_delete", RawDelete<T>);
  Function(L, name, "instance", instance);
}

void OpenActions(lua_State* L) {
  tolua_cclass(L, kAction, kLua);
  Function(L, kAction, "new", NewBaseAction<false>);
  Function(L, kAction, "delete", Delete<CLEUIAction>);
  Function(L, kAction, "tolua_raw_delete", RawDelete<CLEUIAction>);
  Function(L, kAction, "instance", NewBaseAction<true>);
  FN(kAction, "SetParent") {
    Self<CLEUIAction>(L, "SetParent", "SetParent", {kAction, kElement})->SetParent(Obj<Element>(L, 2));
    return 0;
  });
  FN(kAction, "GetParent") {
    bind::PushTagged(L, Self<CLEUIAction>(L, "GetParent", "GetParent", {kAction})->GetParent(), kElement);
    return 1;
  });
  FN(kAction, "GetFactor") {
    tolua_pushnumber(L, Self<CLEUIAction>(L, "GetFactor", "GetFactor", {kAction})->GetFactor());
    return 1;
  });
  FN(kAction, "EnableHandlers") {
    CLEUIAction* self = Self<CLEUIAction>(L, "EnableHandlers", "EnableHandlers",
                                          {kAction, Opt("bool"), Opt("bool"), Opt("bool")});
    self->EnableHandlers(tolua_getbool(L, 2, false), tolua_getbool(L, 3, false), tolua_getbool(L, 4, false));
    return 0;
  });

  // The kinds with two forms register the vector form first; the numbers form falls back to it.
  ActionClass<CLEUIActionColor>(L, NewColorVector<false>, NewColorVector<true>);
  Function(L, "CLEUIActionColor", "new", NewColorNumbers<false>);
  Function(L, "CLEUIActionColor", "instance", NewColorNumbers<true>);
  ActionClass<CLEUIActionScale>(L, NewNumberAction<CLEUIActionScale, false>,
                                NewNumberAction<CLEUIActionScale, true>);
  ActionClass<CLEUIActionExtraFontXScale>(L, NewNumberAction<CLEUIActionExtraFontXScale, false>,
                                          NewNumberAction<CLEUIActionExtraFontXScale, true>);
  ActionClass<CLEUIActionRotation>(L, NewNumberAction<CLEUIActionRotation, false>,
                                   NewNumberAction<CLEUIActionRotation, true>);
  ActionClass<CLEUIActionPosition>(L, NewPositionVector<false>, NewPositionVector<true>);
  Function(L, "CLEUIActionPosition", "new", NewPositionNumbers<false>);
  Function(L, "CLEUIActionPosition", "instance", NewPositionNumbers<true>);
  ActionClass<CLEUIActionSize>(L, NewSizeVector<false>, NewSizeVector<true>);
  Function(L, "CLEUIActionSize", "new", NewSizeNumbers<false>);
  Function(L, "CLEUIActionSize", "instance", NewSizeNumbers<true>);
  ActionClass<CLEUIActionShowHide>(L, NewShowHide<false>, NewShowHide<true>);
  ActionClass<CLEUIActionProgress>(L, NewNumberAction<CLEUIActionProgress, false>,
                                   NewNumberAction<CLEUIActionProgress, true>);
}

// ---- the unicode helper and the sound material ----

void OpenUnicodeHelper(lua_State* L) {
  using Helper = CLEUIUnicodeHelper;
  tolua_cclass(L, kHelper, kLua);
  FN(kHelper, "new") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "new");
    bind::PushTagged(L, new Helper(), kHelper);
    return 1;
  });
  Function(L, kHelper, "delete", Delete<Helper>);
  Function(L, kHelper, "tolua_raw_delete", RawDelete<Helper>);
  FN(kHelper, "instance") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "instance");
    bind::Collect(L, new Helper(), kHelper);
    return 1;
  });
  FN(kHelper, "OpenGameString") {
    Helper* self = Self<Helper>(L, "OpenGameString", "OpenGameString", {kHelper, "string"});
    tolua_pushbool(L, self->OpenGameString(tolua_getstring(L, 2, nullptr)));
    return 1;
  });
  FN(kHelper, "Clear") {
    Self<Helper>(L, "Clear", "Clear", {kHelper})->Clear();
    return 0;
  });
  FN(kHelper, "NextToken") {
    const char* token = Self<Helper>(L, "NextToken", "NextToken", {kHelper})->NextToken();
    if (token) {
      tolua_pushstring(L, token);
    } else {
      lua_pushnil(L);
    }
    return 1;
  });
  FN(kHelper, "PushCurrentTokenToUITextWindow") {
    Helper* self =
        Self<Helper>(L, "PushCurrentTokenToUITextWindow", "PushCurrentTokenToUITextWindow", {kHelper, kText});
    self->PushCurrentTokenToUITextWindow(Obj<Text>(L, 2));
    return 0;
  });
}

template <float CEAXMaterial::*kMember>
int GetMaterialNumber(lua_State* L, const char* name) {
  tolua_pushnumber(L, VariableSelf<CEAXMaterial>(L, name)->*kMember);
  return 1;
}

template <float CEAXMaterial::*kMember>
int SetMaterialNumber(lua_State* L, const char* name) {
  CEAXMaterial* self = VariableSelf<CEAXMaterial>(L, name);
  if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) bind::InvalidAssignment(L);
  self->*kMember = AssignedFloat(L, name, kFactor);
  return 0;
}

void OpenMaterial(lua_State* L) {
  tolua_cclass(L, kMaterial, kLua);
  tolua_tablevar(
      L, kMaterial, "MaterialType",
      [](lua_State* L) {
        CEAXMaterial* self = VariableSelf<CEAXMaterial>(L, "MaterialType");
        // A reference to the member itself, not a number.
        tolua_pushusertype(L, &self->MaterialType, tolua_tag(L, kMaterialType));
        return 1;
      },
      [](lua_State* L) {
        CEAXMaterial* self = VariableSelf<CEAXMaterial>(L, "MaterialType");
        if (lua_isnil(L, 2) || !tolua_istype(L, 2, tolua_tag(L, kMaterialType), 0))
          bind::InvalidAssignment(L);
        const void* source = tolua_getusertype(L, 2, nullptr);
        // A reference whose material is gone points into freed memory: refused, never read.
        if (!CEAXMaterial::IsLiveMaterialType(source))
          tolua_error(L, "#vMaterialType reference of a deleted material.");
        self->MaterialType = *static_cast<const int32_t*>(source);
        return 0;
      });
  tolua_tablevar(
      L, kMaterial, "Level",
      [](lua_State* L) {
        tolua_pushnumber(L, VariableSelf<CEAXMaterial>(L, "Level")->Level);
        return 1;
      },
      [](lua_State* L) {
        CEAXMaterial* self = VariableSelf<CEAXMaterial>(L, "Level");
        if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) bind::InvalidAssignment(L);
        self->SetLevel(AssignedFloat(L, "Level", kUnits));
        return 0;
      });
  tolua_tablevar(
      L, kMaterial, "LFRatio",
      [](lua_State* L) { return GetMaterialNumber<&CEAXMaterial::LFRatio>(L, "LFRatio"); },
      [](lua_State* L) { return SetMaterialNumber<&CEAXMaterial::LFRatio>(L, "LFRatio"); });
  tolua_tablevar(
      L, kMaterial, "RoomRatio",
      [](lua_State* L) { return GetMaterialNumber<&CEAXMaterial::RoomRatio>(L, "RoomRatio"); },
      [](lua_State* L) { return SetMaterialNumber<&CEAXMaterial::RoomRatio>(L, "RoomRatio"); });
  FN(kMaterial, "new") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "new");
    tolua_pushusertype(L, static_cast<CLuaElement*>(new CEAXMaterial()), tolua_tag(L, kMaterial));
    return 1;
  });
  Function(L, kMaterial, "delete", Delete<CEAXMaterial>);
  Function(L, kMaterial, "tolua_raw_delete", RawDelete<CEAXMaterial>);
  FN(kMaterial, "instance") {
    if (!Args(L, 1, {"table"})) FunctionError(L, "instance");
    bind::Collect(L, new CEAXMaterial(), kMaterial);
    return 1;
  });
}

#undef FN

}  // namespace

int OpenUserInterfaceScriptPackage(lua_State* L) {
  tolua_open(L);
  for (const char* type : kUsertypes) tolua_usertype(L, type);
  for (int i = 0; i < kKeyNameCount; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "STDKEY_%s", kKeyNames[i]);
    tolua_constant(L, nullptr, name, KeyValue(i));
  }
  RegisterConstants(L, kFirstConstants);
  OpenLuaElement(L);
  OpenScreen(L);
  OpenElement(L);
  RegisterConstants(L, kElementConstants);
  OpenPicture(L);
  OpenProgressBar(L);
  OpenBioRadar(L);
  OpenDialogPlayer(L);
  RegisterConstants(L, kTextConstants);
  OpenText(L);
  OpenTimer(L);
  OpenTextWindow(L);
  OpenCharacterWindow(L);
  OpenMapWindow(L);
  OpenElementShader(L);
  RegisterConstants(L, kCurveConstants);
  OpenActions(L);
  OpenUnicodeHelper(L);
  RegisterConstants(L, kEaxConstants);
  OpenMaterial(L);
  return 1;
}

void CloseUserInterfaceScriptPackage(lua_State* L) {
  for (int i = 0; i < kKeyNameCount; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "STDKEY_%s", kKeyNames[i]);
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  ClearConstants(L, kFirstConstants);
  ClearConstants(L, kElementConstants);
  ClearConstants(L, kTextConstants);
  ClearConstants(L, kCurveConstants);
  ClearConstants(L, kEaxConstants);
  for (const char* name : kClasses) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
}
