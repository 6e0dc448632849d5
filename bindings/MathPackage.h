#pragma once
// The pieces of the math package: each value class's registration, called by OpenMathScriptPackage in
// the package's order.

struct lua_State;

namespace math_package {

inline constexpr char kVector2[] = "CVector2";
inline constexpr char kConstVector2[] = "const CVector2";
inline constexpr char kVector3[] = "CVector3";
inline constexpr char kConstVector3[] = "const CVector3";
inline constexpr char kVector[] = "Vector";
inline constexpr char kConstVector[] = "const Vector";
inline constexpr char kMatrix[] = "Matrix";
inline constexpr char kConstMatrix[] = "const Matrix";
inline constexpr char kBoundingBox[] = "CBoundingBox";

// The class table and every member, in registration order.
void OpenVector2(lua_State* L);
void OpenVector3(lua_State* L);
void OpenVector(lua_State* L);
void OpenMatrix(lua_State* L);
void OpenBoundingBox(lua_State* L);
// COctElement, then COctBox.
void OpenOct(lua_State* L);
// The free functions LoadXRotation, LoadYRotation, LoadZRotation, LoadLookAtMatrix and LoadIdentity.
void OpenMatrixLoaders(lua_State* L);

}  // namespace math_package
