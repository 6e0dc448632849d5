// Vector for scripts: the components, Epsilon and the constants ZERO and ZERO4 (pushed const), the six
// "instance" forms, element access, the arithmetic (a collected value for each result, the Matrix
// product among them), the measures, the comparisons and the plane intersection. The engine's class
// does the work.
//
// Safe forms where the engine's would misbehave: a component index outside 0..3 refuses the call; the
// one-number "instance" builds (n, 0, 0, 0) instead of reading four floats from one number; the text
// of print is cut to the table's 64 entries; a const vector (ZERO, ZERO4, a row read from a Matrix)
// refuses a component assignment. The triangle operations read three consecutive corners, which a
// script's single vector is not: they refuse every call from a script, as CVector3's do.

#include <cmath>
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
using math_package::kVector;
using math_package::kVector3;

constexpr const char* kV = kVector;
constexpr const char* kCV = kConstVector;

// Gives a mutable reference even for a const vector, so a binding that changes self must have
// asked for kV in its Args list.
Vector& Self(lua_State* L, const char* method) {
  return *SelfOf<Vector>(L, method);
}

// Stores a value of its own in the script's object. Bindings pass temporaries as well as
// references to engine objects, and neither may be tied to the lifetime of what the script holds.
void Push(lua_State* L, const Vector& value) {
  PushCollected(L, value, kVector);
}

void PushFlag(lua_State* L, bool value) {
  tolua_pushbool(L, value);
}

// The component index at argument 2, 0 to 3; anything else refuses the call.
int Index(lua_State* L, const char* script) {
  const int32_t i = Int(L, 2);
  // Four components, so 3 is accepted and reaches w, where CVector3's bindings stop at 2. The
  // check precedes the class's operator[], so 4 or -1 does not get that far.
  if (i < 0 || i > 3) {
    tolua_keepfailure(L, 2, "index 0, 1, 2 or 3");
    FunctionError(L, script);
  }
  return i;
}

// ---- variables ----

template <int kAxis>
constexpr const char* kAxisName = kAxis == 0   ? "x"
                                  : kAxis == 1 ? "y"
                                  : kAxis == 2 ? "z"
                                               : "w";

// One getter per component, reading through the class's operator[]. The number chosen in
// OpenVector must therefore match the name registered with it: 3 goes with w.
template <int kAxis>
int GetAxis(lua_State* L) {
  const auto* self = static_cast<const Vector*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kAxisName<kAxis>);
  lua_pushnumber(L, (*self)[kAxis]);
  return 1;
}

// A const vector (ZERO and ZERO4 among them) refuses the assignment.
template <int kAxis>
int SetAxis(lua_State* L) {
  auto* self = static_cast<Vector*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kAxisName<kAxis>);
  // The tag test is what tells a const vector from a changeable one, since the pointer looks the
  // same for both. It has to stay ahead of the store.
  if (!tolua_istype(L, 1, tolua_tag(L, kV), 0) || !tolua_istype(L, 2, LUA_TNUMBER, 0))
    tolua_error(L, "#vinvalid type in variable assignment.");
  (*self)[kAxis] = Float(L, 2);
  return 0;
}

int GetEpsilon(lua_State* L) {
  // The script gets a plain number. It is the same constant that equalXYZ and equalXZ use when no
  // tolerance is passed, so a script can read the tolerance it gets by default.
  lua_pushnumber(L, Vector::Epsilon);
  return 1;
}

int GetZero(lua_State* L) {
  // No copy is made: the const tag alone stands between a script and the engine's shared object.
  // The same holds for ZERO4 below.
  tolua_pushusertype(L, const_cast<Vector*>(&Vector::ZERO), tolua_tag(L, kCV));
  return 1;
}

int GetZero4(lua_State* L) {
  tolua_pushusertype(L, const_cast<Vector*>(&Vector::ZERO4), tolua_tag(L, kCV));
  return 1;
}

// ---- instance (6 links: none, two vectors, two to four numbers, one number, a Vector, a CVector3) ----

int Instance1(lua_State* L) {
  if (!Args(L, 2, {})) FunctionError(L, "instance");
  // w is 0 here, while the links taking two or more numbers or a CVector3 set w to 1 unless told
  // otherwise.
  Push(L, Vector(0, 0, 0, 0));
  return 1;
}

// The vector from a to b.
int Instance2(lua_State* L) {
  if (!Args(L, 2, {{kCV}, {kCV}})) return Instance1(L);
  const Vector& a = Ref<Vector>(L, 2);
  const Vector& b = Ref<Vector>(L, 3);
  // The order counts: from (1, 1, 1) to (4, 5, 6) the x, y and z are 3, 4 and 5, and swapping the
  // arguments reverses the direction.
  Push(L, Vector(a, b));
  return 1;
}

int Instance3(lua_State* L) {
  // The first two numbers are required and the last two optional. A call with a single number does
  // not fit here; Instance4 has already taken it.
  if (!Args(L, 2, {{"number"}, {"number"}, {"number", true}, {"number", true}})) return Instance2(L);
  // A missing z becomes 0 and a missing w becomes 1: instance(2, 3) gives (2, 3, 0, 1).
  Push(L, Vector(Float(L, 2), Float(L, 3), Float(L, 4, 0), Float(L, 5, 1)));
  return 1;
}

// (n, 0, 0, 0), and the number again.
int Instance4(lua_State* L) {
  if (!Args(L, 2, {{"number"}})) return Instance3(L);
  // w is 0 here, not the 1 that Instance3 fills in: 5 gives (5, 0, 0, 0).
  Push(L, Vector(Float(L, 2), 0, 0, 0));
  // The second result is read from the stack afresh, so it keeps the script's full precision,
  // while the vector's x holds a float: 0.1 comes back as it went in. The count of 2 below must
  // match the two pushes.
  lua_pushnumber(L, tolua_getnumber(L, 2, 0));
  return 2;
}

int Instance5(lua_State* L) {
  if (!Args(L, 2, {{kCV}})) return Instance4(L);
  // All four components are copied, w included. A script can use this to get a changeable vector
  // from ZERO or another const one.
  Push(L, Ref<Vector>(L, 2));
  return 1;
}

int Instance6(lua_State* L) {
  // The entry point of the chain; a call that does not fit works its way back from Instance5 to
  // Instance1, which reports the error.
  if (!Args(L, 2, {{kConstVector3}, {"number", true}})) return Instance5(L);
  const CVector3& v = Ref<CVector3>(L, 2);
  // w is the optional number or 1: (1, 2, 3) gives (1, 2, 3, 1), and with an extra 0 it gives (1,
  // 2, 3, 0).
  Push(L, Vector(v, Float(L, 3, 1)));
  return 1;
}

// ---- element access and assignment ----

int Set1(lua_State* L) {
  if (!Args(L, 1, {{kV}, {"number"}, {"number"}, {"number", true}, {"number", true}}))
    FunctionError(L, "Set");
  // Components left out are overwritten, not kept: Set(7, 8) on (1, 2, 3, 4) passes on 7, 8, 0 and
  // 1.
  Self(L, "Set").Set(Float(L, 2), Float(L, 3), Float(L, 4, 0), Float(L, 5, 1));
  return 0;
}

int Set2(lua_State* L) {
  if (!Args(L, 1, {{kV}, {kCV}})) return Set1(L);
  const Vector& v = Ref<Vector>(L, 2);
  // Copies w as well, unlike the CVector3 form, which takes w from its optional number.
  Self(L, "Set") = v;
  return 0;
}

int Set3(lua_State* L) {
  if (!Args(L, 1, {{kV}, {kConstVector3}, {"number", true}})) return Set2(L);
  const CVector3& v = Ref<CVector3>(L, 2);
  // Without the number w is set to 1, whatever it was before. To keep the old w, a script has to
  // pass it.
  Self(L, "Set").Set(v, Float(L, 3, 1));
  return 0;
}

int OperatorSet(lua_State* L) {
  if (!Args(L, 1, {{kV}, {"number"}, {"number"}})) FunctionError(L, "operator_set");
  Vector& self = Self(L, "operator&[]");
  // Index raises its error before anything is stored, so a refused call leaves all four components
  // as they were.
  self[Index(L, "operator_set")] = Float(L, 3);
  return 0;
}

int OperatorGet1(lua_State* L) {
  // The end of the operator_get chain: a call that neither link accepts gets its error from here.
  if (!Args(L, 1, {{kV}, {"number"}})) FunctionError(L, "operator_get");
  const Vector& self = Self(L, "operator[]");
  lua_pushnumber(L, self[Index(L, "operator_get")]);
  return 1;
}

// The const link, tried first: every vector, ZERO among them, can be indexed.
int OperatorGet2(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {"number"}})) return OperatorGet1(L);
  const Vector& self = Self(L, "operator[]");
  lua_pushnumber(L, self[Index(L, "operator_get")]);
  return 1;
}

int SetW1(lua_State* L) {
  if (!Args(L, 1, {{kV}})) FunctionError(L, "SetW1");
  Self(L, "SetW1").SetW1();
  // Returns self, not a copy, so the call can be chained and the result is the same object.
  lua_pushvalue(L, 1);
  return 1;
}

int Clamp(lua_State* L) {
  if (!Args(L, 1, {{kV}})) FunctionError(L, "clamp");
  Self(L, "clamp").clamp();
  return 0;
}

int PreMul3(lua_State* L) {
  if (!Args(L, 1, {{kV}, {kConstMatrix}})) FunctionError(L, "PreMul3");
  const Matrix& m = Ref<Matrix>(L, 2);
  // Changes self and pushes nothing. To keep the original, a script uses operator_mul with the
  // matrix, which gives a new vector.
  Self(L, "PreMul3").PreMul3(m);
  return 0;
}

int Scale(lua_State* L) {
  // Self must be non-const although a result is pushed, so a const vector can be the factor but
  // not the vector the method is called on.
  if (!Args(L, 1, {{kV}, {kCV}})) FunctionError(L, "scale");
  const Vector& v = Ref<Vector>(L, 2);
  Push(L, Self(L, "scale").scale(v));
  return 1;
}

int Normalize(lua_State* L) {
  if (!Args(L, 1, {{kV}})) FunctionError(L, "normalize");
  // The script receives a separate vector, where CVector3's normalize hands back self. Later
  // changes to the result therefore do not reach the vector the method was called on.
  Push(L, Self(L, "normalize").normalize());
  return 1;
}

int Normalized(lua_State* L) {
  if (!Args(L, 1, {{kV}})) FunctionError(L, "normalized");
  Push(L, Self(L, "normalized").normalized());
  return 1;
}

int CorrectRotation(lua_State* L) {
  if (!Args(L, 1, {{kV}})) FunctionError(L, "CorrectRotation");
  Self(L, "CorrectRotation").CorrectRotation();
  return 0;
}

// The table's entries 1 to 64 lend the text buffer: read as signed bytes, written back whole.
int Print(lua_State* L) {
  constexpr int kSize = 64;
  if (!Args(L, 1, {{kV}, {"table"}})) FunctionError(L, "print");
  char text[kSize];
  // The table has to hold numbers at 1 to 64 before the call; a missing entry reads as nil and is
  // refused. Since all entries are read before print runs, a refused call leaves the table
  // unchanged.
  for (int i = 0; i < kSize; ++i) {
    lua_rawgeti(L, 2, i + 1);
    // Lua's lua_isnumber also accepts a string that converts to a number, so such an entry passes
    // and comes back as a number.
    if (!lua_isnumber(L, -1)) {
      lua_pop(L, 1);
      tolua_keepfailure(L, 2, "a table of 64 numbers");
      FunctionError(L, "print");
    }
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    // Reduces the entry to 0..255 first, because converting an out-of-range double to a small
    // integer type is undefined. 300 becomes 44; 200 stays 200 and is read as -56; -1.5 is cut to
    // -1, becomes 255 and is read as -1. Infinity and NaN become 0.
    const double low = std::isfinite(value) ? std::fmod(std::trunc(value), 256.0) : 0.0;
    text[i] = static_cast<char>(static_cast<int8_t>(static_cast<uint8_t>(low < 0 ? low + 256.0 : low)));
  }
  Self(L, "print").print(text);
  // All 64 bytes go back, not just the text, so an entry print did not touch returns in its
  // reduced form: 300 comes back as 44.
  for (int i = 0; i < kSize; ++i) {
    // The cast fixes the sign, since plain char is signed on some platforms and unsigned on
    // others: byte 233 is pushed as -23 on both.
    lua_pushnumber(L, static_cast<int8_t>(text[i]));
    lua_rawseti(L, 2, i + 1);
  }
  return 0;
}

// ---- arithmetic ----

// The one-operand link, registered first: the negated vector.
int OperatorSub1(lua_State* L) {
  if (!Args(L, 1, {{kCV}})) FunctionError(L, "operator_sub");
  Push(L, -Self(L, "operator-"));
  return 1;
}

int OperatorAdd(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}})) FunctionError(L, "operator_add");
  const Vector& v = Ref<Vector>(L, 2);
  Push(L, Self(L, "operator+") + v);
  return 1;
}

int OperatorSub2(lua_State* L) {
  // Tried first here, the reverse of CVector2 and CVector3, where the negation is. The outcome is
  // the same, as the number of operands decides: self alone fails this test and goes to
  // OperatorSub1.
  if (!Args(L, 1, {{kCV}, {kCV}})) return OperatorSub1(L);
  const Vector& v = Ref<Vector>(L, 2);
  Push(L, Self(L, "operator-") - v);
  return 1;
}

// Component by component.
int OperatorMul1(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}})) FunctionError(L, "operator_mul");
  const Vector& v = Ref<Vector>(L, 2);
  Push(L, Self(L, "operator*") * v);
  return 1;
}

int OperatorMul2(lua_State* L) {
  // The middle link: it is reached when the operand is not a Matrix, and passes anything but a
  // number on to OperatorMul1.
  if (!Args(L, 1, {{kCV}, {"number"}})) return OperatorMul1(L);
  const float s = Float(L, 2);
  Push(L, Self(L, "operator*") * s);
  return 1;
}

int OperatorDiv(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {"number"}})) FunctionError(L, "operator_div");
  const float s = Float(L, 2);
  Push(L, Self(L, "operator/") / s);
  return 1;
}

// v * m: row i of m . v.
int OperatorMul3(lua_State* L) {
  // The entry point of operator_mul. The operand's type picks the product: a Matrix here, a number
  // in OperatorMul2, a Vector in OperatorMul1, whose error covers everything else.
  if (!Args(L, 1, {{kCV}, {kConstMatrix}})) return OperatorMul2(L);
  const Matrix& m = Ref<Matrix>(L, 2);
  Push(L, Self(L, "operator*") * m);
  return 1;
}

int GetT(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}, {kCV}})) FunctionError(L, "GetT");
  const Vector& b = Ref<Vector>(L, 2);
  const Vector& d = Ref<Vector>(L, 3);
  lua_pushnumber(L, Self(L, "GetT").GetT(b, d));
  return 1;
}

int Cross(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}})) FunctionError(L, "cross");
  const Vector& v = Ref<Vector>(L, 2);
  Push(L, Self(L, "cross").cross(v));
  return 1;
}

int Dot3First(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}})) FunctionError(L, "dot3");
  const Vector& v = Ref<Vector>(L, 2);
  lua_pushnumber(L, Self(L, "dot3").dot3(v));
  return 1;
}

int Dot3Second(lua_State* L) {
  // A CVector3 operand is handled here and a Vector falls back to Dot3First, so scripts can mix
  // the two classes without converting.
  if (!Args(L, 1, {{kCV}, {kConstVector3}})) return Dot3First(L);
  const CVector3& v = Ref<CVector3>(L, 2);
  lua_pushnumber(L, Self(L, "dot3").dot3(v));
  return 1;
}

int Dot4(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}})) FunctionError(L, "dot4");
  const Vector& v = Ref<Vector>(L, 2);
  lua_pushnumber(L, Self(L, "dot4").dot4(v));
  return 1;
}

// A number of a const self alone.
using Measure = double (*)(const Vector&);
// The small functions below give the class's methods one common signature and convert whatever
// number each returns to double, so a single body can push them all. Every one of them accepts a
// const self.
template <Measure kMeasure>
int MeasureBinding(lua_State* L, const char* name) {
  if (!Args(L, 1, {{kCV}})) FunctionError(L, name);
  lua_pushnumber(L, kMeasure(Self(L, name)));
  return 1;
}
double Length2Of(const Vector& v) {
  return v.length2();
}
double LengthOf(const Vector& v) {
  return v.length();
}
double LengthXZOf(const Vector& v) {
  return v.lengthXZ();
}
double MaxLengthOf(const Vector& v) {
  return v.max_length();
}
double Sign3Of(const Vector& v) {
  return v.sign3();
}
double ProjectionAxisOf(const Vector& v) {
  return v.projectionAxis();
}
int Length2(lua_State* L) {
  return MeasureBinding<Length2Of>(L, "length2");
}
int Length(lua_State* L) {
  return MeasureBinding<LengthOf>(L, "length");
}
int LengthXZ(lua_State* L) {
  return MeasureBinding<LengthXZOf>(L, "lengthXZ");
}
int MaxLength(lua_State* L) {
  return MeasureBinding<MaxLengthOf>(L, "max_length");
}
int Sign3(lua_State* L) {
  return MeasureBinding<Sign3Of>(L, "sign3");
}
int ProjectionAxis(lua_State* L) {
  return MeasureBinding<ProjectionAxisOf>(L, "projectionAxis");
}

// ---- comparisons and geometry ----

int EqualXyz1(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}, {"number", true}})) FunctionError(L, "equalXYZ");
  const Vector& v = Ref<Vector>(L, 2);
  // One tolerance, or Vector::Epsilon when it is left out, goes to the class's two-argument form.
  PushFlag(L, Self(L, "equalXYZ").equalXYZ(v, Float(L, 3, Vector::Epsilon)));
  return 1;
}

int EqualXyz2(lua_State* L) {
  // Needs exactly three tolerances. With none or one the call goes back to EqualXyz1, and with two
  // it is refused there.
  if (!Args(L, 1, {{kCV}, {kCV}, {"number"}, {"number"}, {"number"}})) return EqualXyz1(L);
  const Vector& v = Ref<Vector>(L, 2);
  PushFlag(L, Self(L, "equalXYZ").equalXYZ(v, Float(L, 3), Float(L, 4), Float(L, 5)));
  return 1;
}

int EqualXz(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}, {"number", true}})) FunctionError(L, "equalXZ");
  const Vector& v = Ref<Vector>(L, 2);
  PushFlag(L, Self(L, "equalXZ").equalXZ(v, Float(L, 3, Vector::Epsilon)));
  return 1;
}

using Between = bool (Vector::*)(const Vector&, const Vector&) const;
// Shared by the tests of self against two vectors. The name given to the wrapper appears in errors
// and should match the one registered in OpenVector.
template <Between kTest>
int BetweenBinding(lua_State* L, const char* name) {
  if (!Args(L, 1, {{kCV}, {kCV}, {kCV}})) FunctionError(L, name);
  const Vector& a = Ref<Vector>(L, 2);
  const Vector& b = Ref<Vector>(L, 3);
  PushFlag(L, (Self(L, name).*kTest)(a, b));
  return 1;
}
int IsBetween(lua_State* L) {
  return BetweenBinding<&Vector::isBetween>(L, "isBetween");
}
int IsOnLeftSideXZ(lua_State* L) {
  return BetweenBinding<&Vector::isOnLeftSideXZ>(L, "isOnLeftSideXZ");
}
int IsOnLeftSideYZ(lua_State* L) {
  return BetweenBinding<&Vector::isOnLeftSideYZ>(L, "isOnLeftSideYZ");
}
int IsOnLeftSideXY(lua_State* L) {
  return BetweenBinding<&Vector::isOnLeftSideXY>(L, "isOnLeftSideXY");
}

// A script's vector is a single point, never the first of three corners: the call is refused after the
// argument tests (a nil corner as a nil reference).
template <typename TCorner>
[[noreturn]] void RefuseTriangle(lua_State* L, const char* name) {
  // The corner's class is a parameter because isInsideTriangle takes a Vector and the two XZ tests
  // a CVector3. The reference is not used; the call exists to report a nil corner as such before
  // the general refusal.
  Ref<TCorner>(L, 2);
  tolua_keepfailure(L, 2, "three consecutive corners");
  FunctionError(L, name);
}

int IsInsideTriangle(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}, {kCV}})) FunctionError(L, "isInsideTriangle");
  // Checks argument 3 ahead of the corner, so a nil there is reported first.
  Ref<Vector>(L, 3);
  RefuseTriangle<Vector>(L, "isInsideTriangle");
}

int IsInsideTriangleXZ(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kConstVector3}})) FunctionError(L, "isInsideTriangleXZ");
  RefuseTriangle<CVector3>(L, "isInsideTriangleXZ");
}

int IntersectTriangleXZ(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kConstVector3}})) FunctionError(L, "IntersectTriangleXZ");
  RefuseTriangle<CVector3>(L, "IntersectTriangleXZ");
}

int PlanePlaneIntersection(lua_State* L) {
  // The last two arguments are asked for as non-const CVector3 because the engine receives them as
  // mutable references. A script creates both before the call, and CVector3's ZERO is refused in
  // either place.
  if (!Args(L, 1, {{kCV}, {kCV}, {kVector3}, {kVector3}})) FunctionError(L, "PlanePlaneIntersection");
  const Vector& plane = Ref<Vector>(L, 2);
  CVector3& point = Ref<CVector3>(L, 3);
  CVector3& direction = Ref<CVector3>(L, 4);
  // The bool is the sole value pushed; point and direction reach the script through the vectors it
  // passed in.
  PushFlag(L, Self(L, "PlanePlaneIntersection").PlanePlaneIntersection(plane, point, direction));
  return 1;
}

}  // namespace

void math_package::OpenVector(lua_State* L) {
  tolua_cclass(L, kV, "");
  tolua_tablevar(L, kV, "x", GetAxis<0>, SetAxis<0>);
  tolua_tablevar(L, kV, "y", GetAxis<1>, SetAxis<1>);
  tolua_tablevar(L, kV, "z", GetAxis<2>, SetAxis<2>);
  tolua_tablevar(L, kV, "w", GetAxis<3>, SetAxis<3>);
  // Epsilon, ZERO and ZERO4 have no setter, so a script can read these names but not assign to
  // them.
  tolua_tablevar(L, kV, "Epsilon", GetEpsilon, nullptr);
  tolua_tablevar(L, kV, "ZERO", GetZero, nullptr);
  tolua_tablevar(L, kV, "ZERO4", GetZero4, nullptr);
  tolua_function(L, kV, "delete", Delete<Vector, kVector>);
  tolua_function(L, kV, "tolua_raw_delete", RawDelete<Vector>);
  // The last link in this list is the first one tried, so the order must follow the fallbacks:
  // each link calls the one registered just before it.
  for (lua_CFunction instance : {Instance1, Instance2, Instance3, Instance4, Instance5, Instance6})
    tolua_function(L, kV, "instance", instance);
  for (lua_CFunction set : {Set1, Set2, Set3}) tolua_function(L, kV, "Set", set);
  tolua_function(L, kV, "operator_set", OperatorSet);
  tolua_function(L, kV, "operator_get", OperatorGet1);
  // Being registered second makes the const link the entry point. The other way round, ZERO and
  // matrix rows could not be indexed.
  tolua_function(L, kV, "operator_get", OperatorGet2);
  tolua_function(L, kV, "operator_sub", OperatorSub1);
  tolua_function(L, kV, "operator_add", OperatorAdd);
  tolua_function(L, kV, "operator_sub", OperatorSub2);
  tolua_function(L, kV, "operator_mul", OperatorMul1);
  tolua_function(L, kV, "operator_mul", OperatorMul2);
  tolua_function(L, kV, "operator_div", OperatorDiv);
  // Must come after the other two operator_mul links, as it alone leads to both of them.
  tolua_function(L, kV, "operator_mul", OperatorMul3);
  tolua_function(L, kV, "PreMul3", PreMul3);
  tolua_function(L, kV, "GetT", GetT);
  tolua_function(L, kV, "SetW1", SetW1);
  tolua_function(L, kV, "scale", Scale);
  tolua_function(L, kV, "cross", Cross);
  tolua_function(L, kV, "dot3", Dot3First);
  // Has to follow Dot3First; otherwise a CVector3 operand would be refused.
  tolua_function(L, kV, "dot3", Dot3Second);
  tolua_function(L, kV, "dot4", Dot4);
  tolua_function(L, kV, "length2", Length2);
  tolua_function(L, kV, "length", Length);
  tolua_function(L, kV, "lengthXZ", LengthXZ);
  tolua_function(L, kV, "max_length", MaxLength);
  tolua_function(L, kV, "normalize", Normalize);
  tolua_function(L, kV, "normalized", Normalized);
  tolua_function(L, kV, "clamp", Clamp);
  tolua_function(L, kV, "equalXYZ", EqualXyz1);
  tolua_function(L, kV, "equalXYZ", EqualXyz2);
  tolua_function(L, kV, "equalXZ", EqualXz);
  tolua_function(L, kV, "isBetween", IsBetween);
  tolua_function(L, kV, "isOnLeftSideXZ", IsOnLeftSideXZ);
  tolua_function(L, kV, "isOnLeftSideYZ", IsOnLeftSideYZ);
  tolua_function(L, kV, "isOnLeftSideXY", IsOnLeftSideXY);
  tolua_function(L, kV, "isInsideTriangle", IsInsideTriangle);
  tolua_function(L, kV, "isInsideTriangleXZ", IsInsideTriangleXZ);
  tolua_function(L, kV, "IntersectTriangleXZ", IntersectTriangleXZ);
  tolua_function(L, kV, "print", Print);
  tolua_function(L, kV, "sign3", Sign3);
  tolua_function(L, kV, "projectionAxis", ProjectionAxis);
  tolua_function(L, kV, "PlanePlaneIntersection", PlanePlaneIntersection);
  tolua_function(L, kV, "CorrectRotation", CorrectRotation);
}
