// The light and the scene root for scripts: a light's fade, switches, colours and animation mode; the
// root's sky switch, alternative fog and background colour.
//
// A colour is red, green, blue and an optional alpha (1), or a Vector; the numbers are tried first, and
// a call that fits neither raises the call's error. A nil colour or fog colour is a nil reference.

#include "bindings/BindingSupport.h"
#include "bindings/MathPackage.h"
#include "bindings/ObjectsPackage.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "scene/Scene.h"
#include "scene/lights/LightObject.h"

namespace {

using namespace bind;
using math_package::kConstVector;
using math_package::kConstVector3;

constexpr char kLight[] = "CLightObject";
constexpr char kScene[] = "CScene";
constexpr char kSkyEnabled[] = "SkyEnabled";

// The colour from index 2 on for the call `name` of a self of type `type`.
Vector ColourArgument(lua_State* L, const char* type, const char* name) {
  if (Args(L, 1, {type, "number", "number", "number", Opt("number")}))
    return Vector(Float(L, 2), Float(L, 3), Float(L, 4), Float(L, 5, 1.0));
  if (!Args(L, 1, {type, kConstVector})) FunctionError(L, name);
  return FiniteRef<Vector>(L, 2, name);
}

// --- CLightObject -------------------------------------------------------------------------------------

CLightObject* Light(lua_State* L, const char* name) {
  return SelfOf<CLightObject>(L, name);
}

int Fade(lua_State* L) {
  if (!Args(L, 1, {kLight, "number", "number"})) FunctionError(L, "Fade");
  Light(L, "Fade")->Fade(Float(L, 2), Float(L, 3));
  return 0;
}

int Enable(lua_State* L) {
  if (!Args(L, 1, {kLight, "bool"})) FunctionError(L, "Enable");
  Light(L, "Enable")->Enable(tolua_getbool(L, 2, false));
  return 0;
}

int EnableAnimation(lua_State* L) {
  if (!Args(L, 1, {kLight, "bool"})) FunctionError(L, "EnableAnimation");
  Light(L, "EnableAnimation")->EnableAnimation(tolua_getbool(L, 2, false));
  return 0;
}

int SetBaseColor(lua_State* L) {
  const Vector colour = ColourArgument(L, kLight, "SetBaseColor");
  Light(L, "SetBaseColor")->SetBaseColor(colour);
  return 0;
}

int SetSecondaryColor(lua_State* L) {
  const Vector colour = ColourArgument(L, kLight, "SetSecondaryColor");
  Light(L, "SetSecondaryColor")->SetSecondaryColor(colour);
  return 0;
}

int SetAnimationMode(lua_State* L) {
  if (!Args(L, 1, {kLight, "number"})) FunctionError(L, "SetAnimationMode");
  Light(L, "SetAnimationMode")->SetAnimationMode(Int(L, 2));
  return 0;
}

// --- CScene -------------------------------------------------------------------------------------------

CScene& VariableScene(lua_State* L) {
  auto* self = static_cast<CScene*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kSkyEnabled);
  return *self;
}

int GetSkyEnabled(lua_State* L) {
  tolua_pushbool(L, VariableScene(L).GetSkySwitch() != 0);
  return 1;
}

// Stored as 0 or 1.
int SetSkyEnabled(lua_State* L) {
  if (!tolua_istype(L, 2, TOLUA_TBOOL, 0)) InvalidAssignment(L);
  VariableScene(L).SetSkySwitch(tolua_getbool(L, 2, false));
  return 0;
}

// SetAlternativeFogParams (blend factor, colour, start, end).
int SetAlternativeFogParams(lua_State* L) {
  if (!Args(L, 1, {kScene, "number", kConstVector3, "number", "number"}))
    FunctionError(L, "SetAlternativeFogParams");
  const CVector3& colour = FiniteRef<CVector3>(L, 3, "SetAlternativeFogParams");
  CScene* self = SelfOf<CScene>(L, "SetAlternativeFogParams");
  self->SetAlternativeFogParams(Float(L, 2), Vector(colour.x, colour.y, colour.z, 1.0f), Float(L, 4),
                                Float(L, 5));
  return 0;
}

int SetBackgroundColor(lua_State* L) {
  const Vector colour = ColourArgument(L, kScene, "SetBackgroundColor");
  SelfOf<CScene>(L, "SetBackgroundColor")->SetBackgroundColor(colour);
  return 0;
}

}  // namespace

void objects_package::OpenLight(lua_State* L) {
  tolua_function(L, kLight, "Fade", Fade);
  tolua_function(L, kLight, "Enable", Enable);
  tolua_function(L, kLight, "EnableAnimation", EnableAnimation);
  tolua_function(L, kLight, "SetBaseColor", SetBaseColor);
  tolua_function(L, kLight, "SetSecondaryColor", SetSecondaryColor);
  tolua_function(L, kLight, "SetAnimationMode", SetAnimationMode);
}

void objects_package::OpenScene(lua_State* L) {
  tolua_tablevar(L, kScene, kSkyEnabled, GetSkyEnabled, SetSkyEnabled);
  tolua_function(L, kScene, "SetAlternativeFogParams", SetAlternativeFogParams);
  tolua_function(L, kScene, "SetBackgroundColor", SetBackgroundColor);
}
