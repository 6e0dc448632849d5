// CVector2 for scripts: the constant ZERO, the components, the six "instance" forms, the arithmetic
// and the plane tests of the engine's class. A script holds single vectors, so insideConvexPolygon
// takes only the count 1 from scripts (engine code calls the class with its corner arrays).

#include "bindings/BindingSupport.h"
#include "bindings/MathPackage.h"
#include "math/Vector.h"
#include "math/Vector2.h"
#include "math/Vector3.h"

namespace {

using namespace bind;
using math_package::kConstVector;
using math_package::kConstVector2;
using math_package::kConstVector3;
using math_package::kVector2;

// The type name in an Args list decides which vectors a binding takes: kV admits vectors a script
// may change, kCV also admits const ones such as ZERO. A binding that changes its self or an
// argument has to ask for kV.
constexpr const char* kV = kVector2;
constexpr const char* kCV = kConstVector2;

// The reference is mutable even when the caller's Args list accepted a const vector, so the
// compiler does not stop a write to one; the kV test made before the call does.
CVector2& Self(lua_State* L, const char* method) {
  return *SelfOf<CVector2>(L, method);
}

// Results carry the non-const type, so a script may assign to their components or call Set on
// them. Many callers pass a temporary that dies at the end of the statement, so the script's
// object has to hold a value of its own.
void Push(lua_State* L, const CVector2& value) {
  PushCollected(L, value, kVector2);
}

int GetZero(lua_State* L) {
  // This pushes the engine's own constant and not a copy, so the const tag is what keeps a script
  // from changing ZERO for every user of it. The const_cast just satisfies the untyped pointer
  // parameter.
  tolua_pushusertype(L, const_cast<CVector2*>(&CVector2::ZERO), tolua_tag(L, kCV));
  return 1;
}

template <int kAxis>
int GetAxis(lua_State* L) {
  // Reading makes a null test but no test of constness, which is why x and y of ZERO can be read.
  const auto* self = static_cast<const CVector2*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kAxis == 0 ? "x" : "y");
  lua_pushnumber(L, kAxis == 0 ? self->x : self->y);
  return 1;
}

// A const vector (ZERO among them) refuses the assignment.
template <int kAxis>
int SetAxis(lua_State* L) {
  auto* self = static_cast<CVector2*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kAxis == 0 ? "x" : "y");
  // The pointer fetched above says nothing about constness. The test against the non-const tag
  // does, and it comes before the store, so a refused assignment leaves the vector as it was.
  if (!tolua_istype(L, 1, tolua_tag(L, kV), 0) || !tolua_istype(L, 2, LUA_TNUMBER, 0))
    tolua_error(L, "#vinvalid type in variable assignment.");
  (kAxis == 0 ? self->x : self->y) = Float(L, 2);
  return 0;
}

// ---- instance (6 links; the second also serves the call without arguments) ----

int Instance1(lua_State* L) {
  if (!Args(L, 2, {})) FunctionError(L, "instance");
  Push(L, CVector2(0, 0));
  return 1;
}

int Instance2(lua_State* L) {
  // The empty call has to be caught before the Args test below, which demands two numbers and ends
  // the chain with an error.
  if (tolua_isnoobj(L, 2)) {
    Push(L, CVector2(0, 0));
    return 1;
  }
  // Checking starts at 2 because instance is called on the class itself, which takes up position
  // 1. Member functions start at 1, where self is.
  if (!Args(L, 2, {{"number"}, {"number"}})) FunctionError(L, "instance");
  Push(L, CVector2(Float(L, 2), Float(L, 3)));
  return 1;
}

int Instance3(lua_State* L) {
  if (!Args(L, 2, {{kConstVector3}})) return Instance2(L);
  const CVector3& a = Ref<CVector3>(L, 2);
  // z is dropped: (1, 2, 3) gives (1, 2).
  Push(L, CVector2(a.x, a.y));
  return 1;
}

int Instance4(lua_State* L) {
  if (!Args(L, 2, {{kCV}})) return Instance3(L);
  Push(L, Ref<CVector2>(L, 2));
  return 1;
}

int Instance5(lua_State* L) {
  if (!Args(L, 2, {{kConstVector}})) return Instance4(L);
  const Vector& a = Ref<Vector>(L, 2);
  // Both z and w are dropped, and x and y are not divided by w.
  Push(L, CVector2(a.x, a.y));
  return 1;
}

// The coefficients (s, t) with s A + t B = C.
int Instance6(lua_State* L) {
  if (!Args(L, 2, {{kCV}, {kCV}, {kCV}})) return Instance5(L);
  const CVector2& a = Ref<CVector2>(L, 2);
  const CVector2& b = Ref<CVector2>(L, 3);
  const CVector2& c = Ref<CVector2>(L, 4);
  // With A = (2, 0), B = (0, 4) and C = (6, 8) the equation gives s = 3 and t = 2, so the script
  // receives the vector (3, 2).
  Push(L, CVector2::Solve(a, b, c));
  return 1;
}

// ---- members ----

int Set(lua_State* L) {
  if (!Args(L, 1, {{kV}, {"number"}, {"number"}})) FunctionError(L, "Set");
  CVector2& self = Self(L, "Set");
  self.x = Float(L, 2);
  self.y = Float(L, 3);
  return 0;
}

int Equal(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}, {"number", true}})) FunctionError(L, "equal");
  const CVector2& a = Ref<CVector2>(L, 2);
  // The tolerance may be left out. Its default is written here, so a change to a tolerance in the
  // engine's class does not change what scripts get.
  tolua_pushbool(L, Self(L, "equal").equal(a, Float(L, 3, 1.1920928955078125e-7)));
  return 1;
}

int OperatorAdd(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}})) FunctionError(L, "operator_add");
  const CVector2& a = Ref<CVector2>(L, 2);
  Push(L, Self(L, "operator+") + a);
  return 1;
}

int OperatorSub1(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}})) FunctionError(L, "operator_sub");
  const CVector2& a = Ref<CVector2>(L, 2);
  Push(L, Self(L, "operator-") - a);
  return 1;
}

// The one-operand link: the negated vector.
int OperatorSub2(lua_State* L) {
  // This link is tried first. A second operand makes its test fail, and the call passes on to the
  // subtraction.
  if (!Args(L, 1, {{kCV}})) return OperatorSub1(L);
  Push(L, -Self(L, "operator-"));
  return 1;
}

int OperatorMul(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {"number"}})) FunctionError(L, "operator_mul");
  Push(L, Self(L, "operator*") * Float(L, 2));
  return 1;
}

int OperatorDiv(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {"number"}})) FunctionError(L, "operator_div");
  // A divisor of 0 is not caught here; the class's operator/ decides what the script receives.
  Push(L, Self(L, "operator/") / Float(L, 2));
  return 1;
}

int Length(lua_State* L) {
  if (!Args(L, 1, {{kCV}})) FunctionError(L, "length");
  lua_pushnumber(L, Self(L, "length").length());
  return 1;
}

int Length2(lua_State* L) {
  if (!Args(L, 1, {{kCV}})) FunctionError(L, "length2");
  lua_pushnumber(L, Self(L, "length2").length2());
  return 1;
}

using LineTest = bool (CVector2::*)(const CVector2&, const CVector2&) const;
// One body serves the tests that take two vectors and give a bool. The method is a template
// argument, and the name passed beside it is what errors report, so the two must be changed
// together.
template <LineTest kTest>
int LineBinding(lua_State* L, const char* name) {
  if (!Args(L, 1, {{kCV}, {kCV}, {kCV}})) FunctionError(L, name);
  const CVector2& a = Ref<CVector2>(L, 2);
  const CVector2& b = Ref<CVector2>(L, 3);
  tolua_pushbool(L, (Self(L, name).*kTest)(a, b));
  return 1;
}
int LeftOfLine(lua_State* L) {
  return LineBinding<&CVector2::leftOfLine>(L, "leftOfLine");
}
int RightOfLine(lua_State* L) {
  return LineBinding<&CVector2::rightOfLine>(L, "rightOfLine");
}
int OnLine(lua_State* L) {
  return LineBinding<&CVector2::onLine>(L, "onLine");
}
int InsideBox(lua_State* L) {
  return LineBinding<&CVector2::insideBox>(L, "insideBox");
}

int ProjectOnLine(lua_State* L) {
  // The projection works on self and pushes no result, so self has to be non-const: ZERO is
  // refused.
  if (!Args(L, 1, {{kV}, {kCV}, {kCV}})) FunctionError(L, "projectOnLine");
  const CVector2& a = Ref<CVector2>(L, 2);
  const CVector2& b = Ref<CVector2>(L, 3);
  Self(L, "projectOnLine").projectOnLine(a, b);
  return 0;
}

int InsideTriangle(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}, {kCV}, {kCV}})) FunctionError(L, "insideTriangle");
  const CVector2& a = Ref<CVector2>(L, 2);
  const CVector2& b = Ref<CVector2>(L, 3);
  const CVector2& c = Ref<CVector2>(L, 4);
  tolua_pushbool(L, Self(L, "insideTriangle").insideTriangle(a, b, c));
  return 1;
}

// A script's vector is one corner: any count but 1 would read past it.
int InsideConvexPolygon(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}, {"number"}})) FunctionError(L, "insideConvexPolygon");
  const CVector2& corner = Ref<CVector2>(L, 2);
  // FunctionError does not return, so the engine call below is reached with the count 1 and no
  // other.
  if (Int(L, 3) != 1) {
    tolua_keepfailure(L, 3, "the corner count 1");
    FunctionError(L, "insideConvexPolygon");
  }
  tolua_pushbool(L, Self(L, "insideConvexPolygon").insideConvexPolygon(&corner, 1));
  return 1;
}

int InsideCircle(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}, {"number"}})) FunctionError(L, "insideCircle");
  const CVector2& centre = Ref<CVector2>(L, 2);
  tolua_pushbool(L, Self(L, "insideCircle").insideCircle(centre, Float(L, 3)));
  return 1;
}

}  // namespace

// Links that share a name are tried from the last registered back to the first, each calling the
// one before it when its arguments do not fit. Registering them in another order would cut links
// off.
void math_package::OpenVector2(lua_State* L) {
  tolua_cclass(L, kV, "");
  tolua_tablevar(L, kV, "ZERO", GetZero, nullptr);
  tolua_tablevar(L, kV, "x", GetAxis<0>, SetAxis<0>);
  tolua_tablevar(L, kV, "y", GetAxis<1>, SetAxis<1>);
  tolua_function(L, kV, "delete", Delete<CVector2, kVector2>);
  tolua_function(L, kV, "tolua_raw_delete", RawDelete<CVector2>);
  for (lua_CFunction instance : {Instance1, Instance2, Instance3, Instance4, Instance5, Instance6})
    tolua_function(L, kV, "instance", instance);
  tolua_function(L, kV, "Set", Set);
  tolua_function(L, kV, "equal", Equal);
  tolua_function(L, kV, "operator_add", OperatorAdd);
  tolua_function(L, kV, "operator_sub", OperatorSub1);
  tolua_function(L, kV, "operator_mul", OperatorMul);
  tolua_function(L, kV, "operator_div", OperatorDiv);
  // Has to stay after OperatorSub1: the one-operand link calls the two-operand link, not the other
  // way round.
  tolua_function(L, kV, "operator_sub", OperatorSub2);
  tolua_function(L, kV, "length", Length);
  tolua_function(L, kV, "length2", Length2);
  tolua_function(L, kV, "leftOfLine", LeftOfLine);
  tolua_function(L, kV, "rightOfLine", RightOfLine);
  tolua_function(L, kV, "onLine", OnLine);
  tolua_function(L, kV, "projectOnLine", ProjectOnLine);
  tolua_function(L, kV, "insideTriangle", InsideTriangle);
  tolua_function(L, kV, "insideConvexPolygon", InsideConvexPolygon);
  tolua_function(L, kV, "insideBox", InsideBox);
  tolua_function(L, kV, "insideCircle", InsideCircle);
}
