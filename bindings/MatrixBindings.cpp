// Matrix for scripts: the five "instance" forms, rows through [] (always a const copy) and Set, the
// element-wise and product operators, the two Mult forms, the vector transforms, the queries and the
// derived matrices. The engine's class does the work; a * b and Mult(a, b) are its script product,
// b acting first.
//
// Safe forms where the engine's would misbehave: a row index outside 0..3 refuses the call; assigning
// nil to a row raises "#ferror (nil passed as reference)"; Mult forms its product apart, so that self
// may be one of its operands.

#include <cstdint>

#include "bindings/BindingSupport.h"
#include "bindings/MathPackage.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"

namespace {

using namespace bind;
using math_package::kConstMatrix;
using math_package::kConstVector;
using math_package::kConstVector3;
using math_package::kMatrix;
using math_package::kVector;
using math_package::kVector3;

constexpr const char* kM = kMatrix;
constexpr const char* kCM = kConstMatrix;
constexpr int kElements = 16;

Matrix& Self(lua_State* L, const char* method) {
  return *SelfOf<Matrix>(L, method);
}

void Push(lua_State* L, const Matrix& value) {
  PushCollected(L, value, kMatrix);
}

// The row index at argument 2, 0 to 3; anything else refuses the call.
int RowIndex(lua_State* L, const char* script) {
  const int32_t i = Int(L, 2);
  if (i < 0 || i > 3) {
    tolua_keepfailure(L, 2, "row 0, 1, 2 or 3");
    FunctionError(L, script);
  }
  return i;
}

// Whether the table at the index holds numbers at 1 to 16 (else the failure is kept).
bool IsTableOf16(lua_State* L, int index) {
  if (!tolua_istype(L, index, LUA_TTABLE, 0)) return false;
  for (int i = 1; i <= kElements; ++i) {
    lua_rawgeti(L, index, i);
    const bool number = lua_isnumber(L, -1);
    lua_pop(L, 1);
    if (!number) {
      tolua_keepfailure(L, index, "a table of 16 numbers");
      return false;
    }
  }
  return true;
}

// ---- instance (5 links: none, four rows, a table of 16, a Matrix, 16 numbers) ----

int Instance1(lua_State* L) {
  if (!Args(L, 2, {})) FunctionError(L, "instance");
  Push(L, Matrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  return 1;
}

int Instance2(lua_State* L) {
  if (!Args(L, 2, {{kConstVector}, {kConstVector}, {kConstVector}, {kConstVector}})) return Instance1(L);
  const Vector& r0 = Ref<Vector>(L, 2);
  const Vector& r1 = Ref<Vector>(L, 3);
  const Vector& r2 = Ref<Vector>(L, 4);
  const Vector& r3 = Ref<Vector>(L, 5);
  Push(L, Matrix(r0, r1, r2, r3));
  return 1;
}

// The numbers t[1] to t[16] in memory order; the table gets them back rounded to floats.
int Instance3(lua_State* L) {
  if (!IsTableOf16(L, 2) || !tolua_isnoobj(L, 3)) return Instance2(L);
  float elements[kElements];
  for (int i = 0; i < kElements; ++i) {
    lua_rawgeti(L, 2, i + 1);
    elements[i] = Float(L, lua_gettop(L));
    lua_pop(L, 1);
  }
  for (int i = 0; i < kElements; ++i) {
    lua_pushnumber(L, elements[i]);
    lua_rawseti(L, 2, i + 1);
  }
  Push(L, Matrix(elements));
  return 1;
}

int Instance4(lua_State* L) {
  if (!Args(L, 2, {{kCM}})) return Instance3(L);
  Push(L, Ref<Matrix>(L, 2));
  return 1;
}

int Instance5(lua_State* L) {
  for (int i = 0; i < kElements; ++i) {
    if (!tolua_istype(L, 2 + i, LUA_TNUMBER, 0)) return Instance4(L);
  }
  if (!tolua_isnoobj(L, 2 + kElements)) return Instance4(L);
  float elements[kElements];
  for (int i = 0; i < kElements; ++i) elements[i] = Float(L, 2 + i);
  Push(L, Matrix(elements));
  return 1;
}

// ---- rows ----

// m[i] = row; the row is a plain (non-const) Vector.
int OperatorSet(lua_State* L) {
  if (!Args(L, 1, {{kM}, {"number"}, {kVector}})) FunctionError(L, "operator_set");
  const Vector& row = Ref<Vector>(L, 3);
  Matrix& self = Self(L, "operator&[]");
  self.SetRow(RowIndex(L, "operator_set"), row);
  return 0;
}

int OperatorGet1(lua_State* L) {
  if (!Args(L, 1, {{kM}, {"number"}})) FunctionError(L, "operator_get");
  const Matrix& self = Self(L, "operator[]");
  PushCollected(L, self.Row(RowIndex(L, "operator_get")), kVector);
  return 1;
}

// The const link, tried first: it serves every matrix, so m[i] is always a const copy of the row.
int OperatorGet2(lua_State* L) {
  if (!Args(L, 1, {{kCM}, {"number"}})) return OperatorGet1(L);
  const Matrix& self = Self(L, "operator[]");
  PushCollected(L, self.Row(RowIndex(L, "operator_get")), kConstVector);
  return 1;
}

int Set1(lua_State* L) {
  if (!Args(L, 1, {{kM}, {"number"}, {kConstVector}})) FunctionError(L, "Set");
  const Vector& row = Ref<Vector>(L, 3);
  Matrix& self = Self(L, "Set");
  self.SetRow(RowIndex(L, "Set"), row);
  return 0;
}

int Set2(lua_State* L) {
  if (!Args(L, 1, {{kM}, {"number"}, {kConstVector3}, {"number", true}})) return Set1(L);
  const CVector3& v = Ref<CVector3>(L, 3);
  Matrix& self = Self(L, "Set");
  self.SetRow(RowIndex(L, "Set"), Vector(v, Float(L, 4, 1)));
  return 0;
}

int Normalize(lua_State* L) {
  if (!Args(L, 1, {{kM}})) FunctionError(L, "Normalize");
  Self(L, "Normalize").Normalize();
  return 0;
}

// ---- products ----

int OperatorAdd(lua_State* L) {
  if (!Args(L, 1, {{kCM}, {kCM}})) FunctionError(L, "operator_add");
  const Matrix& b = Ref<Matrix>(L, 2);
  Push(L, Self(L, "operator+") + b);
  return 1;
}

int OperatorSub(lua_State* L) {
  if (!Args(L, 1, {{kCM}, {kCM}})) FunctionError(L, "operator_sub");
  const Matrix& b = Ref<Matrix>(L, 2);
  Push(L, Self(L, "operator-") - b);
  return 1;
}

int OperatorMul1(lua_State* L) {
  if (!Args(L, 1, {{kCM}, {"number"}})) FunctionError(L, "operator_mul");
  const float s = Float(L, 2);
  Push(L, Self(L, "operator*") * s);
  return 1;
}

// m * v: v transformed by m.
int OperatorMul2(lua_State* L) {
  if (!Args(L, 1, {{kCM}, {kConstVector}})) return OperatorMul1(L);
  const Vector& v = Ref<Vector>(L, 2);
  PushCollected(L, Self(L, "operator*") * v, kVector);
  return 1;
}

// a * b: b acts first, then a.
int OperatorMul3(lua_State* L) {
  void* args[2];
  if (!UserArgs<kConstMatrix, kConstMatrix>(L, 1, args)) return OperatorMul2(L);
  const Matrix& b = RefTo<Matrix>(L, args[1], 2);
  Push(L, SelfFrom<Matrix>(L, args[0], "operator*") * b);
  return 1;
}

template <bool kSse>
int MultBinding(lua_State* L) {
  const char* name = kSse ? "Mult_SSE" : "Mult";
  if (!Args(L, 1, {{kM}, {kCM}, {kCM}})) FunctionError(L, name);
  const Matrix& a = Ref<Matrix>(L, 2);
  const Matrix& b = Ref<Matrix>(L, 3);
  Matrix& self = Self(L, name);
  if (kSse) {
    self.Mult_SSE(a, b);
  } else {
    self.Mult(a, b);
  }
  return 0;
}

using Transform = CVector3 (Matrix::*)(const CVector3&) const;
template <Transform kTransform>
int TransformBinding(lua_State* L, const char* name) {
  if (!Args(L, 1, {{kCM}, {kConstVector3}})) FunctionError(L, name);
  const CVector3& v = Ref<CVector3>(L, 2);
  PushCollected(L, (Self(L, name).*kTransform)(v), kVector3);
  return 1;
}
int MultFrom3To3(lua_State* L) {
  return TransformBinding<&Matrix::MultFrom3To3>(L, "MultFrom3To3");
}
int Mult3(lua_State* L) {
  return TransformBinding<&Matrix::Mult3>(L, "Mult3");
}
int TransMult3(lua_State* L) {
  return TransformBinding<&Matrix::TransMult3>(L, "TransMult3");
}

// ---- queries and derived matrices ----

using Query = double (Matrix::*)() const;
template <Query kQuery>
int QueryBinding(lua_State* L, const char* name) {
  if (!Args(L, 1, {{kCM}})) FunctionError(L, name);
  lua_pushnumber(L, (Self(L, name).*kQuery)());
  return 1;
}
int Max(lua_State* L) {
  return QueryBinding<&Matrix::Max>(L, "Max");
}
int AbsMax(lua_State* L) {
  return QueryBinding<&Matrix::AbsMax>(L, "AbsMax");
}
int Min(lua_State* L) {
  return QueryBinding<&Matrix::Min>(L, "Min");
}
int Det(lua_State* L) {
  return QueryBinding<&Matrix::Det>(L, "Det");
}

int IsIdentity(lua_State* L) {
  if (!Args(L, 1, {{kCM}})) FunctionError(L, "IsIdentity");
  tolua_pushbool(L, Self(L, "IsIdentity").IsIdentity());
  return 1;
}

int DecomposeLocationMatrix(lua_State* L) {
  if (!Args(L, 1, {{kCM}, {kVector}, {kVector}, {kVector}})) FunctionError(L, "DecomposeLocationMatrix");
  Vector& translation = Ref<Vector>(L, 2);
  Vector& rotation = Ref<Vector>(L, 3);
  Vector& scale = Ref<Vector>(L, 4);
  Self(L, "DecomposeLocationMatrix").DecomposeLocationMatrix(translation, rotation, scale);
  return 0;
}

int InverseMatrix(lua_State* L) {
  if (!Args(L, 1, {{kCM}})) FunctionError(L, "InverseMatrix");
  Push(L, Self(L, "InverseMatrix").InverseMatrix());
  return 1;
}

int Adjoint(lua_State* L) {
  if (!Args(L, 1, {{kCM}})) FunctionError(L, "Adjoint");
  Push(L, Self(L, "Adjoint").Adjoint());
  return 1;
}

int LinearEquation2(lua_State* L) {
  if (!Args(L, 1, {{kM}, {kVector}})) FunctionError(L, "LinearEquation2");
  const Vector& q = Ref<Vector>(L, 2);
  PushCollected(L, Self(L, "LinearEquation2").LinearEquation2(q), kVector);
  return 1;
}

}  // namespace

void math_package::OpenMatrix(lua_State* L) {
  tolua_cclass(L, kM, "");
  tolua_function(L, kM, "delete", Delete<Matrix, kMatrix>);
  tolua_function(L, kM, "tolua_raw_delete", RawDelete<Matrix>);
  for (lua_CFunction instance : {Instance1, Instance2, Instance3, Instance4, Instance5})
    tolua_function(L, kM, "instance", instance);
  tolua_function(L, kM, "operator_set", OperatorSet);
  tolua_function(L, kM, "operator_get", OperatorGet1);
  tolua_function(L, kM, "operator_get", OperatorGet2);
  tolua_function(L, kM, "Set", Set1);
  tolua_function(L, kM, "Set", Set2);
  tolua_function(L, kM, "operator_add", OperatorAdd);
  tolua_function(L, kM, "operator_sub", OperatorSub);
  for (lua_CFunction mul : {OperatorMul1, OperatorMul2, OperatorMul3})
    tolua_function(L, kM, "operator_mul", mul);
  tolua_function(L, kM, "Mult", MultBinding<false>);
  tolua_function(L, kM, "Mult_SSE", MultBinding<true>);
  tolua_function(L, kM, "MultFrom3To3", MultFrom3To3);
  tolua_function(L, kM, "Mult3", Mult3);
  tolua_function(L, kM, "TransMult3", TransMult3);
  tolua_function(L, kM, "Max", Max);
  tolua_function(L, kM, "AbsMax", AbsMax);
  tolua_function(L, kM, "Min", Min);
  tolua_function(L, kM, "IsIdentity", IsIdentity);
  tolua_function(L, kM, "Normalize", Normalize);
  tolua_function(L, kM, "DecomposeLocationMatrix", DecomposeLocationMatrix);
  tolua_function(L, kM, "InverseMatrix", InverseMatrix);
  tolua_function(L, kM, "Det", Det);
  tolua_function(L, kM, "Adjoint", Adjoint);
  tolua_function(L, kM, "LinearEquation2", LinearEquation2);
}
