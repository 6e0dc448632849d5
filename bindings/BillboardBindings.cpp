// The billboard objects' script methods - SetBaseColor and SetSecondaryColor (a Vector, or red, green,
// blue and alpha = 1), SetAnimationMode, and the system object's SetSizeAndAspect - and the object
// manager's scene optimisation commands: OptimizeMeshHierarchy (root), OptimizeBillboardHierarchy
// (root), OptimizeScene (selected only = false) and RemoveOptimization (selected only = false).

#include "bindings/BindingSupport.h"
#include "bindings/ObjectsPackage.h"
#include "effects/SceneOptimizer.h"
#include "effects/billboards/BillboardObjects.h"
#include "math/Vector.h"

namespace {

using namespace bind;

constexpr const char* kBillboard = "CBillboardObject";
constexpr const char* kSystemObject = "CBillboardSystemObject";
constexpr const char* kManager = "CObjectManager";

// The billboard of either kind at index 1.
CBillboardObjectBase* Billboard(lua_State* L, const char* method) {
  // Each kind is fetched as its own class and only then converted to the shared base, because the
  // userdata yields an untyped pointer and a cast straight to the base would skip any adjustment.
  // A nil passes the type test, so it takes this branch and raises the invalid 'self' error.
  if (tolua_istype(L, 1, TagOf(L, kBillboard), 0)) return SelfOf<CBillboardObject>(L, method);
  if (tolua_istype(L, 1, TagOf(L, kSystemObject), 0)) return SelfOf<CBillboardSystemObject>(L, method);
  FunctionError(L, method);
}

// The colour at index 2: a Vector, or red, green, blue and an optional alpha (1).
Vector ColourArgument(lua_State* L, const char* method) {
  // Index 1 is already tested by Billboard. Script arguments 1, 0.5, 0 fill indexes 2 to 4 and
  // give Vector(1, 0.5, 0, 1); when this form does not match, the Vector test below decides
  // whether the call fails.
  if (Args(L, 2, {"number", "number", "number", Opt("number")}))
    return Vector(Float(L, 2), Float(L, 3), Float(L, 4), Float(L, 5, 1.0));
  if (!Args(L, 2, {"const Vector"})) FunctionError(L, method);
  return FiniteRef<Vector>(L, 2, method);
}

// Self is resolved before the colour is read, and an error in either leaves by a long jump before
// the setter runs.
int SetBaseColor(lua_State* L) {
  CBillboardObjectBase* billboard = Billboard(L, "SetBaseColor");
  billboard->SetBaseColor(ColourArgument(L, "SetBaseColor"));
  return 0;
}

int SetSecondaryColor(lua_State* L) {
  CBillboardObjectBase* billboard = Billboard(L, "SetSecondaryColor");
  billboard->SetSecondaryColor(ColourArgument(L, "SetSecondaryColor"));
  return 0;
}

int SetAnimationMode(lua_State* L) {
  CBillboardObjectBase* billboard = Billboard(L, "SetAnimationMode");
  if (!Args(L, 2, {"number"})) FunctionError(L, "SetAnimationMode");
  // Int drops the fraction toward zero, so 2.9 passes mode 2.
  billboard->SetAnimationMode(Int(L, 2));
  return 0;
}

int SetSizeAndAspect(lua_State* L) {
  if (!Args(L, 1, {kSystemObject, "number", "number"})) FunctionError(L, "SetSizeAndAspect");
  SelfOf<CBillboardSystemObject>(L, "SetSizeAndAspect")->SetSizeAndAspect(Float(L, 2), Float(L, 3));
  return 0;
}

int OptimizeMeshHierarchyCommand(lua_State* L) {
  if (!Args(L, 1, {kManager, "CBaseObject"})) FunctionError(L, "OptimizeMeshHierarchy");
  // The manager is tested but not fetched, since the work is done by a free function. A nil root
  // passes the class test and arrives here as a null pointer.
  OptimizeMeshHierarchy(static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr)));
  return 0;
}

int OptimizeBillboardHierarchyCommand(lua_State* L) {
  if (!Args(L, 1, {kManager, "CBaseObject"})) FunctionError(L, "OptimizeBillboardHierarchy");
  OptimizeBillboardHierarchy(static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr)));
  return 0;
}

// The Command suffix matters: a binding named OptimizeScene would hide the engine function inside
// this namespace, and the call with a bool would not compile.
int OptimizeSceneCommand(lua_State* L) {
  if (!Args(L, 1, {kManager, Opt("bool")})) FunctionError(L, "OptimizeScene");
  OptimizeScene(tolua_getbool(L, 2, false));
  return 0;
}

int RemoveOptimizationCommand(lua_State* L) {
  if (!Args(L, 1, {kManager, Opt("bool")})) FunctionError(L, "RemoveOptimization");
  RemoveOptimization(tolua_getbool(L, 2, false));
  return 0;
}

}  // namespace

void objects_package::OpenBillboard(lua_State* L) {
  // Both classes can share these functions because Billboard picks the class from the argument's
  // tag on each call.
  for (const char* type : {kBillboard, kSystemObject}) {
    tolua_function(L, type, "SetBaseColor", SetBaseColor);
    tolua_function(L, type, "SetSecondaryColor", SetSecondaryColor);
    tolua_function(L, type, "SetAnimationMode", SetAnimationMode);
  }
  tolua_function(L, kSystemObject, "SetSizeAndAspect", SetSizeAndAspect);
}

void objects_package::OpenSceneOptimizer(lua_State* L) {
  tolua_function(L, kManager, "OptimizeMeshHierarchy", OptimizeMeshHierarchyCommand);
  tolua_function(L, kManager, "OptimizeBillboardHierarchy", OptimizeBillboardHierarchyCommand);
  tolua_function(L, kManager, "OptimizeScene", OptimizeSceneCommand);
  tolua_function(L, kManager, "RemoveOptimization", RemoveOptimizationCommand);
}
