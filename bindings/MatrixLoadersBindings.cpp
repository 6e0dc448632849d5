// The free functions that build new matrices for scripts: rotations about the three axes (degrees),
// the look-at frame and the identity, each a collected "Matrix".

#include "bindings/BindingSupport.h"
#include "bindings/MathPackage.h"
#include "math/Matrix.h"
#include "math/MatrixLoaders.h"
#include "math/Vector3.h"

namespace {

using namespace bind;
using math_package::kConstVector3;

// The type name each pushed matrix carries, spelled the same as math_package::kMatrix, so scripts
// can call the members registered for Matrix on the result.
constexpr char kMatrix[] = "Matrix";

using Rotation = Matrix (*)(float);
// A lua_CFunction takes only the state, so the loader is a template argument and the small
// wrappers below supply the name for the error.
template <Rotation kRotation>
int RotationBinding(lua_State* L, const char* name) {
  if (!Args(L, 1, {{"number"}})) FunctionError(L, name);
  PushCollected(L, kRotation(Float(L, 1)), kMatrix);
  return 1;
}
int XRotation(lua_State* L) {
  return RotationBinding<LoadXRotation>(L, "LoadXRotation");
}
int YRotation(lua_State* L) {
  return RotationBinding<LoadYRotation>(L, "LoadYRotation");
}
int ZRotation(lua_State* L) {
  return RotationBinding<LoadZRotation>(L, "LoadZRotation");
}

// Both references are taken before the loader runs, so a nil eye raises ahead of a nil target.
int LookAt(lua_State* L) {
  if (!Args(L, 1, {{kConstVector3}, {kConstVector3}})) FunctionError(L, "LoadLookAtMatrix");
  const CVector3& eye = Ref<CVector3>(L, 1);
  const CVector3& target = Ref<CVector3>(L, 2);
  PushCollected(L, LoadLookAtMatrix(eye, target), kMatrix);
  return 1;
}

int Identity(lua_State* L) {
  if (!Args(L, 1, {})) FunctionError(L, "LoadIdentity");
  PushCollected(L, LoadIdentity(), kMatrix);
  return 1;
}

}  // namespace

// The null class name makes these globals. The names also stand in the list of MathGlobals, which
// CloseMathScriptPackage closes, so a new loader belongs in both.
void math_package::OpenMatrixLoaders(lua_State* L) {
  tolua_function(L, nullptr, "LoadXRotation", XRotation);
  tolua_function(L, nullptr, "LoadYRotation", YRotation);
  tolua_function(L, nullptr, "LoadZRotation", ZRotation);
  tolua_function(L, nullptr, "LoadLookAtMatrix", LookAt);
  tolua_function(L, nullptr, "LoadIdentity", Identity);
}
