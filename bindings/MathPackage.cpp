// The math package: the value types of geometry that scripts build, combine and hand to the engine
// (CVector2, CVector3, Vector, Matrix, CBoundingBox, COctElement, COctBox). The classes that have no
// members of their own yet carry "delete" and "tolua_raw_delete", so that the values the engine hands
// to scripts are freed by the collector.

#include "bindings/MathPackage.h"

#include "bindings/BindingSupport.h"
#include "bindings/ScriptPackages.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/OctBox.h"
#include "math/Vector.h"

namespace {

constexpr char kBoundingBox[] = "CBoundingBox";
constexpr char kOctElement[] = "COctElement";
constexpr char kOctBox[] = "COctBox";

template <typename T, const char* kType>
void ValueClass(lua_State* L) {
  tolua_cclass(L, kType, "");
  tolua_function(L, kType, "delete", bind::Delete<T, kType>);
  tolua_function(L, kType, "tolua_raw_delete", bind::RawDelete<T>);
}

// The global names of the open, in its order.
const bind::CPackageGlobals& MathGlobals() {
  static const bind::CPackageGlobals globals({"CVector2", "CVector3", "Vector", "Matrix", "CBoundingBox",
                                              "COctElement", "COctBox", "LoadXRotation", "LoadYRotation",
                                              "LoadZRotation", "LoadLookAtMatrix", "LoadIdentity"});
  return globals;
}

}  // namespace

int OpenMathScriptPackage(lua_State* L) {
  using namespace math_package;
  tolua_open(L);
  for (const char* type : {kVector3, kVector, kOctElement, kOctBox, kBoundingBox, kMatrix, kVector2})
    tolua_usertype(L, type);
  OpenVector2(L);
  OpenVector3(L);
  OpenVector(L);
  OpenMatrix(L);
  ValueClass<CBoundingBox, kBoundingBox>(L);
  ValueClass<COctElement, kOctElement>(L);
  ValueClass<COctBox, kOctBox>(L);
  return 1;
}

void CloseMathScriptPackage(lua_State* L) {
  MathGlobals().Close(L);
}
