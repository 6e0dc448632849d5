// The math package: the value types of geometry that scripts build, combine and hand to the engine
// (CVector2, CVector3, Vector, Matrix, CBoundingBox, COctElement, COctBox) with all their members, and
// the matrix loaders (LoadXRotation, LoadYRotation, LoadZRotation, LoadLookAtMatrix, LoadIdentity).

#include "bindings/MathPackage.h"

#include "bindings/BindingSupport.h"
#include "bindings/ScriptPackages.h"

namespace {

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
  for (const char* type : {kVector3, kVector, "COctElement", "COctBox", "CBoundingBox", kMatrix, kVector2})
    tolua_usertype(L, type);
  OpenVector2(L);
  OpenVector3(L);
  OpenVector(L);
  OpenMatrix(L);
  OpenBoundingBox(L);
  OpenOct(L);
  OpenMatrixLoaders(L);
  return 1;
}

void CloseMathScriptPackage(lua_State* L) {
  MathGlobals().Close(L);
}
