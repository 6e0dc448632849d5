// CVector3 for scripts: the constant ZERO, the components, element access, the comparisons, the
// arithmetic (a collected value for each result), the measures and the geometry tests. The engine's
// operations do the work; the bindings keep the script's forms where they differ from the engine's
// class ("operator_div" by 0 gives non-finite components, not the class's FLT_MAX).
//
// Scripts hold single vectors, so the triangle operations (which read three consecutive corners) refuse
// every call from a script; engine code calls them on its arrays.

#include <cmath>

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
using math_package::kVector3;

constexpr const char* kV = kVector3;
constexpr const char* kCV = kConstVector3;

// Gives a mutable reference whatever the caller's Args list accepted. Bindings that took self as
// kCV bind it to a const reference or call const operations on it, and new ones should do the
// same.
CVector3& Self(lua_State* L, const char* method) {
  return *SelfOf<CVector3>(L, method);
}

// The result has the non-const type, so it can go straight into bindings that demand kV, such as
// normalize or Set.
void Push(lua_State* L, const CVector3& value) {
  PushCollected(L, value, kVector3);
}

void PushFlag(lua_State* L, bool value) {
  tolua_pushbool(L, value);
}

// ---- variables ----

int GetZero(lua_State* L) {
  // Each read gives the same engine object under the const tag. Pushed as kV, one script's
  // assignment to ZERO.x would change the constant for the engine too.
  tolua_pushusertype(L, const_cast<CVector3*>(&CVector3::ZERO), tolua_tag(L, kCV));
  return 1;
}

// Used for the error text alone; the component itself is reached by number, so 0, 1 and 2 here
// must keep the order of the class's operator[].
template <int kAxis>
constexpr const char* kAxisName = kAxis == 0   ? "x"
                                  : kAxis == 1 ? "y"
                                               : "z";

template <int kAxis>
int GetAxis(lua_State* L) {
  // A const self is accepted for reading, so ZERO.x works although assigning to it does not.
  const auto* self = static_cast<const CVector3*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kAxisName<kAxis>);
  lua_pushnumber(L, (*self)[kAxis]);
  return 1;
}

// A const vector (ZERO among them) refuses the assignment.
template <int kAxis>
int SetAxis(lua_State* L) {
  auto* self = static_cast<CVector3*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kAxisName<kAxis>);
  // Both the target and the new value are tested before the store: self must have the non-const
  // type and argument 2 must be a number. A failed test raises an error and leaves the component
  // unchanged.
  if (!tolua_istype(L, 1, tolua_tag(L, kV), 0) || !tolua_istype(L, 2, LUA_TNUMBER, 0))
    tolua_error(L, "#vinvalid type in variable assignment.");
  (*self)[kAxis] = Float(L, 2);
  return 0;
}

// ---- instance (5 links: none, three numbers, a CVector3, a CVector2, a Vector) ----

int Instance1(lua_State* L) {
  // The end of the instance chain. A call that fits none of the five links arrives here with
  // arguments left over and is refused, so this is the link whose error the script sees.
  if (!Args(L, 2, {})) FunctionError(L, "instance");
  Push(L, CVector3(0, 0, 0));
  return 1;
}

int Instance2(lua_State* L) {
  // All three numbers are required. A call with two numbers falls through to Instance1 and is
  // refused, since no link fills in a missing z.
  if (!Args(L, 2, {{"number"}, {"number"}, {"number"}})) return Instance1(L);
  Push(L, CVector3(Float(L, 2), Float(L, 3), Float(L, 4)));
  return 1;
}

int Instance3(lua_State* L) {
  if (!Args(L, 2, {{kCV}})) return Instance2(L);
  // Gives the script a separate vector, so changing the new one leaves the argument alone. This is
  // how a script gets a changeable copy of ZERO.
  Push(L, Ref<CVector3>(L, 2));
  return 1;
}

int Instance4(lua_State* L) {
  if (!Args(L, 2, {{kConstVector2}})) return Instance3(L);
  const CVector2& v = Ref<CVector2>(L, 2);
  // The missing component becomes z = 0: (3, 4) gives (3, 4, 0), so the CVector2's y stays y and
  // does not become z.
  Push(L, CVector3(v.x, v.y, 0));
  return 1;
}

int Instance5(lua_State* L) {
  // The entry point of the chain, being the last one registered. Each link tests the whole
  // argument list, and a mismatch moves one link back: 5, 4, 3, 2, 1.
  if (!Args(L, 2, {{kConstVector}})) return Instance4(L);
  const Vector& v = Ref<Vector>(L, 2);
  // w is dropped without dividing by it: (2, 4, 6, 2) gives (2, 4, 6).
  Push(L, CVector3(v.x, v.y, v.z));
  return 1;
}

// ---- element access ----

// The component index, 0 to 2; anything else refuses the call.
int Index(lua_State* L, const char* script) {
  const int32_t i = Int(L, 2);
  // The class's operator[] receives the index just as it leaves this function, so the range has to
  // be settled here: 2 reaches z, while 3 and -1 end in an error.
  if (i < 0 || i > 2) {
    tolua_keepfailure(L, 2, "index 0, 1 or 2");
    FunctionError(L, script);
  }
  return i;
}

int OperatorSet(lua_State* L) {
  if (!Args(L, 1, {{kV}, {"number"}, {"number"}})) FunctionError(L, "operator_set");
  CVector3& self = Self(L, "operator&[]");
  // The store needs the index that Index returns, and Index does not return for a bad one, so a
  // refused call leaves the vector untouched.
  self[Index(L, "operator_set")] = Float(L, 3);
  return 0;
}

int OperatorGet(lua_State* L) {
  // Self is asked for as kV, so a const vector is not indexed through this binding; its components
  // are read as x, y and z.
  if (!Args(L, 1, {{kV}, {"number"}})) FunctionError(L, "operator_get");
  const CVector3& self = Self(L, "operator[]");
  lua_pushnumber(L, self[Index(L, "operator_get")]);
  return 1;
}

// ---- Set (3 links), Interpolate, InterpolateFree ----

int Set1(lua_State* L) {
  if (!Args(L, 1, {{kV}, {"number"}, {"number"}, {"number"}})) FunctionError(L, "Set");
  Self(L, "Set").Set(Float(L, 2), Float(L, 3), Float(L, 4));
  return 0;
}

int Set2(lua_State* L) {
  // Reached when the argument is not a Vector. Three separate numbers fail this test as well and
  // go on to Set1, which reports the error if they do not fit either.
  if (!Args(L, 1, {{kV}, {kCV}})) return Set1(L);
  const CVector3& v = Ref<CVector3>(L, 2);
  Self(L, "Set") = v;
  return 0;
}

int Set3(lua_State* L) {
  // The first Set link tried. It copies x, y and z and ignores the Vector's w.
  if (!Args(L, 1, {{kV}, {kConstVector}})) return Set2(L);
  const Vector& v = Ref<Vector>(L, 2);
  Self(L, "Set").Set(v.x, v.y, v.z);
  return 0;
}

// The flag picks both the engine method and the name shown in errors. The outcome is stored in
// self and nothing is pushed, so a script reads it from the vector it called the method on.
template <bool kClamped>
int InterpolateBinding(lua_State* L) {
  const char* name = kClamped ? "Interpolate" : "InterpolateFree";
  if (!Args(L, 1, {{kV}, {kCV}, {kCV}, {"number"}})) FunctionError(L, name);
  const CVector3& a = Ref<CVector3>(L, 2);
  const CVector3& b = Ref<CVector3>(L, 3);
  CVector3& self = Self(L, name);
  if (kClamped) {
    self.Interpolate(a, b, Float(L, 4));
  } else {
    self.InterpolateFree(a, b, Float(L, 4));
  }
  return 0;
}

// ---- comparisons ----

int Equal(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}, {"number", true}})) FunctionError(L, "equal");
  const CVector3& v = Ref<CVector3>(L, 2);
  // The default here is kEqualTolerance, while equalXYZ and equalXZ fall back on kTolerance. The
  // constants are separate, so changing one does not move the other comparisons.
  PushFlag(L, Self(L, "equal").equal(v, Float(L, 3, CVector3::kEqualTolerance)));
  return 1;
}

using Compare = bool (CVector3::*)(const CVector3&) const;
// The four ordered comparisons differ only in the class method, which is fixed at compile time.
// Each wrapper adds the script's name, because a lua_CFunction has no room for a second parameter.
template <Compare kCompare>
int CompareBinding(lua_State* L, const char* name) {
  if (!Args(L, 1, {{kCV}, {kCV}})) FunctionError(L, name);
  const CVector3& v = Ref<CVector3>(L, 2);
  // The inner parentheses are needed: a call binds tighter than .* and would otherwise be applied
  // to kCompare alone.
  PushFlag(L, (Self(L, name).*kCompare)(v));
  return 1;
}
int XyzG(lua_State* L) {
  return CompareBinding<&CVector3::XYZ_G>(L, "XYZ_G");
}
int XyzL(lua_State* L) {
  return CompareBinding<&CVector3::XYZ_L>(L, "XYZ_L");
}
int XyzGE(lua_State* L) {
  return CompareBinding<&CVector3::XYZ_GE>(L, "XYZ_GE");
}
int XyzLE(lua_State* L) {
  return CompareBinding<&CVector3::XYZ_LE>(L, "XYZ_LE");
}

int EqualXyz1(lua_State* L) {
  // Takes no tolerance or one for all three axes. Two tolerances fit neither this link nor
  // EqualXyz2, so such a call is refused here.
  if (!Args(L, 1, {{kCV}, {kCV}, {"number", true}})) FunctionError(L, "equalXYZ");
  const CVector3& v = Ref<CVector3>(L, 2);
  PushFlag(L, Self(L, "equalXYZ").equalXYZ(v, Float(L, 3, CVector3::kTolerance)));
  return 1;
}

int EqualXyz2(lua_State* L) {
  // Tried first, and it needs all three tolerances, passed on in the order x, y, z of the
  // arguments. Fewer of them send the call to EqualXyz1.
  if (!Args(L, 1, {{kCV}, {kCV}, {"number"}, {"number"}, {"number"}})) return EqualXyz1(L);
  const CVector3& v = Ref<CVector3>(L, 2);
  PushFlag(L, Self(L, "equalXYZ").equalXYZ(v, Float(L, 3), Float(L, 4), Float(L, 5)));
  return 1;
}

int EqualXz(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}, {"number", true}})) FunctionError(L, "equalXZ");
  const CVector3& v = Ref<CVector3>(L, 2);
  PushFlag(L, Self(L, "equalXZ").equalXZ(v, Float(L, 3, CVector3::kTolerance)));
  return 1;
}

int InsideBox(lua_State* L) {
  // Argument 2 is taken as the lower corner and argument 3 as the upper one; they are passed on as
  // given, without being sorted here.
  if (!Args(L, 1, {{kCV}, {kCV}, {kCV}})) FunctionError(L, "insideBox");
  const CVector3& min = Ref<CVector3>(L, 2);
  const CVector3& max = Ref<CVector3>(L, 3);
  PushFlag(L, Self(L, "insideBox").insideBox(min, max));
  return 1;
}

int InsideSphere(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}, {"number"}})) FunctionError(L, "insideSphere");
  const CVector3& centre = Ref<CVector3>(L, 2);
  PushFlag(L, Self(L, "insideSphere").insideSphere(centre, Float(L, 3)));
  return 1;
}

// ---- arithmetic ----

int OperatorAdd(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}})) FunctionError(L, "operator_add");
  const CVector3& v = Ref<CVector3>(L, 2);
  const CVector3& self = Self(L, "operator+");
  // Each sum is formed in double and rounded to float once. The result is a new vector, and
  // neither operand changes.
  Push(L, CVector3(static_cast<float>(static_cast<double>(self.x) + v.x),
                   static_cast<float>(static_cast<double>(self.y) + v.y),
                   static_cast<float>(static_cast<double>(self.z) + v.z)));
  return 1;
}

int OperatorSub1(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}})) FunctionError(L, "operator_sub");
  const CVector3& v = Ref<CVector3>(L, 2);
  const CVector3& self = Self(L, "operator-");
  // Self is the left operand: (5, 5, 5) with the argument (1, 2, 3) gives (4, 3, 2).
  Push(L, CVector3(static_cast<float>(static_cast<double>(self.x) - v.x),
                   static_cast<float>(static_cast<double>(self.y) - v.y),
                   static_cast<float>(static_cast<double>(self.z) - v.z)));
  return 1;
}

// The one-operand link: the negated vector.
int OperatorSub2(lua_State* L) {
  // The entry point for operator_sub: with self alone the vector is negated, and with a second
  // operand the call moves on to OperatorSub1.
  if (!Args(L, 1, {{kCV}})) return OperatorSub1(L);
  const CVector3& self = Self(L, "operator-");
  Push(L, CVector3(-self.x, -self.y, -self.z));
  return 1;
}

// Component by component (not a dot product).
int OperatorMul1(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}})) FunctionError(L, "operator_mul");
  const CVector3& v = Ref<CVector3>(L, 2);
  const CVector3& self = Self(L, "operator*");
  // (1, 2, 3) with (4, 5, 6) gives (4, 10, 18); the single number 32 comes from dot.
  Push(L, CVector3(static_cast<float>(static_cast<double>(self.x) * v.x),
                   static_cast<float>(static_cast<double>(self.y) * v.y),
                   static_cast<float>(static_cast<double>(self.z) * v.z)));
  return 1;
}

int OperatorMul2(lua_State* L) {
  // The scaling link is tried before the component product. The second argument's type decides
  // between them: a number stays here, a CVector3 goes to OperatorMul1.
  if (!Args(L, 1, {{kCV}, {"number"}})) return OperatorMul1(L);
  const double s = Float(L, 2);
  const CVector3& self = Self(L, "operator*");
  Push(L, CVector3(static_cast<float>(s * self.x), static_cast<float>(s * self.y),
                   static_cast<float>(s * self.z)));
  return 1;
}

// Multiplies by 1 / s: s = 0 gives non-finite components.
int OperatorDiv(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {"number"}})) FunctionError(L, "operator_div");
  // One reciprocal serves all three components: for s = 4, r is 0.25 and (8, 4, 2) gives (2, 1,
  // 0.5). For s = 0, r is infinite, so (2, 0, -4) gives infinity, NaN (0 times infinity) and
  // negative infinity.
  const double r = 1.0 / Float(L, 2);
  const CVector3& self = Self(L, "operator/");
  Push(L, CVector3(static_cast<float>(r * self.x), static_cast<float>(r * self.y),
                   static_cast<float>(r * self.z)));
  return 1;
}

int Cross(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}})) FunctionError(L, "cross");
  const CVector3& v = Ref<CVector3>(L, 2);
  const CVector3& s = Self(L, "cross");
  // A product of two floats fits a double exactly, so rounding starts no earlier than the
  // difference, which matters when the two products nearly cancel. The order is self x v: (1, 0,
  // 0) with (0, 1, 0) gives (0, 0, 1), and swapping the operands flips the sign.
  const double x = static_cast<double>(s.y) * v.z - static_cast<double>(s.z) * v.y;
  const double y = static_cast<double>(s.z) * v.x - static_cast<double>(s.x) * v.z;
  const double z = static_cast<double>(s.x) * v.y - static_cast<double>(s.y) * v.x;
  Push(L, CVector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
  return 1;
}

int Dot(lua_State* L) {
  void* args[2];
  // UserArgs tests the types and collects the pointers in one pass: args[0] is self from stack
  // position 1, args[1] the operand from position 2. The two lines below use those pointers
  // instead of fetching them again, and the template list must match the array's size.
  if (!UserArgs<kConstVector3, kConstVector3>(L, 1, args)) FunctionError(L, "dot");
  const CVector3& v = RefTo<CVector3>(L, args[1], 2);
  const CVector3& s = SelfFrom<CVector3>(L, args[0], "dot");
  // The sum stays in double all the way to the script and is not rounded to float: (1, 2, 3) with
  // (4, 5, 6) gives 32.
  lua_pushnumber(
      L, static_cast<double>(s.x) * v.x + static_cast<double>(s.y) * v.y + static_cast<double>(s.z) * v.z);
  return 1;
}

int Normalize(lua_State* L) {
  if (!Args(L, 1, {{kV}})) FunctionError(L, "normalize");
  Self(L, "normalize").normalize();
  // Pushes self again, not a copy, so calls can be chained and the value returned is the very
  // vector that was changed. Writing to one name of it is seen through the other.
  lua_pushvalue(L, 1);
  return 1;
}

int Normalized(lua_State* L) {
  if (!Args(L, 1, {{kV}})) FunctionError(L, "normalized");
  // Gives a new vector, where normalize changes self. Self is still asked for as kV, so a const
  // vector is refused here too.
  Push(L, Self(L, "normalized").normalized());
  return 1;
}

int SetLength(lua_State* L) {
  if (!Args(L, 1, {{kV}, {"number"}})) FunctionError(L, "setLength");
  Self(L, "setLength").setLength(Float(L, 2));
  // As with normalize, the script gets its own vector back, already changed.
  lua_pushvalue(L, 1);
  return 1;
}

int SetLengthXZ(lua_State* L) {
  if (!Args(L, 1, {{kV}, {"number"}})) FunctionError(L, "setLengthXZ");
  Self(L, "setLengthXZ").setLengthXZ(Float(L, 2));
  lua_pushvalue(L, 1);
  return 1;
}

// ---- measures ----

using Distance = double (CVector3::*)(const CVector3&) const;
// The three distances share this body. The double from the class goes to the script without
// passing through a float.
template <Distance kDistance>
int DistanceBinding(lua_State* L, const char* name) {
  if (!Args(L, 1, {{kCV}, {kCV}})) FunctionError(L, name);
  const CVector3& v = Ref<CVector3>(L, 2);
  lua_pushnumber(L, (Self(L, name).*kDistance)(v));
  return 1;
}
int DistanceTo(lua_State* L) {
  return DistanceBinding<&CVector3::distance>(L, "distance");
}
int Distance2(lua_State* L) {
  return DistanceBinding<&CVector3::distance2>(L, "distance2");
}
int DistanceXZ(lua_State* L) {
  return DistanceBinding<&CVector3::distanceXZ>(L, "distanceXZ");
}

// A number of self alone; `kConstSelf` says whether a const vector is accepted.
using Measure = double (*)(const CVector3&);
// Self reaches the measure as a const reference, so a measure cannot change it even when
// kConstSelf is false. That flag affects the argument test alone.
template <Measure kMeasure, bool kConstSelf>
int MeasureBinding(lua_State* L, const char* name) {
  if (!Args(L, 1, {{kConstSelf ? kCV : kV}})) FunctionError(L, name);
  lua_pushnumber(L, kMeasure(Self(L, name)));
  return 1;
}
double LengthOf(const CVector3& v) {
  // The squares are summed in double, so even the largest finite float does not overflow when
  // squared, as it would in float. (2, 3, 6) gives the square root of 49, which is 7.
  return std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                   static_cast<double>(v.z) * v.z);
}
double Length2Of(const CVector3& v) {
  return static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y + static_cast<double>(v.z) * v.z;
}
double LengthXZOf(const CVector3& v) {
  // From here on the class computes the number; length and length2 are the two worked out in this
  // file, and so do not follow changes to the class's own versions.
  return v.lengthXZ();
}
double ManhattanOf(const CVector3& v) {
  return v.manhattan_length();
}
double MaxLengthOf(const CVector3& v) {
  return v.max_length();
}
double AngleXZOf(const CVector3& v) {
  return v.GetAngleXZ();
}
double AngleXYOf(const CVector3& v) {
  return v.GetAngleXY();
}
double AngleYZOf(const CVector3& v) {
  return v.GetAngleYZ();
}
int Length(lua_State* L) {
  return MeasureBinding<LengthOf, true>(L, "length");
}
int LengthXZ(lua_State* L) {
  return MeasureBinding<LengthXZOf, true>(L, "lengthXZ");
}
int ManhattanLength(lua_State* L) {
  return MeasureBinding<ManhattanOf, true>(L, "manhattan_length");
}
int Length2(lua_State* L) {
  return MeasureBinding<Length2Of, true>(L, "length2");
}
int MaxLength(lua_State* L) {
  return MeasureBinding<MaxLengthOf, true>(L, "max_length");
}
int GetAngleXZ(lua_State* L) {
  // The three angle bindings pass false and so refuse a const self, unlike the lengths above.
  return MeasureBinding<AngleXZOf, false>(L, "GetAngleXZ");
}
int GetAngleXY(lua_State* L) {
  return MeasureBinding<AngleXYOf, false>(L, "GetAngleXY");
}
int GetAngleYZ(lua_State* L) {
  return MeasureBinding<AngleYZOf, false>(L, "GetAngleYZ");
}

// ---- geometry ----

// A script's vector is a single point, never the first of three corners: the call is refused after the
// argument tests (a nil corner as a nil reference).
[[noreturn]] void RefuseTriangle(lua_State* L, const char* name) {
  // Called for its check alone; the reference is dropped. It has to come before the refusal below,
  // or a nil corner would be reported as a wrong number of corners.
  Ref<CVector3>(L, 2);
  tolua_keepfailure(L, 2, "three consecutive corners");
  FunctionError(L, name);
}

int IntersectTriangleXZ(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}})) FunctionError(L, "IntersectTriangleXZ");
  // No return statement follows because RefuseTriangle is declared noreturn. Should it ever
  // return, this function and the two after it would need a result count.
  RefuseTriangle(L, "IntersectTriangleXZ");
}

int IsInsideTriangleXZ(lua_State* L) {
  if (!Args(L, 1, {{kCV}, {kCV}})) FunctionError(L, "isInsideTriangleXZ");
  RefuseTriangle(L, "isInsideTriangleXZ");
}

int IsInsideTriangle(lua_State* L) {
  if (!Args(L, 1, {{kV}, {kCV}, {kCV}})) FunctionError(L, "isInsideTriangle");
  // Argument 3 is checked before RefuseTriangle looks at argument 2, so when both are nil the
  // error names argument 3.
  Ref<CVector3>(L, 3);
  RefuseTriangle(L, "isInsideTriangle");
}

using Side = bool (CVector3::*)(const CVector3&, const CVector3&) const;
// Self is the point under test, and a and b are passed on in the script's order. The plane, XZ, YZ
// or XY, comes from the method given as the template argument.
template <Side kSide>
int SideBinding(lua_State* L, const char* name) {
  if (!Args(L, 1, {{kCV}, {kCV}, {kCV}})) FunctionError(L, name);
  const CVector3& a = Ref<CVector3>(L, 2);
  const CVector3& b = Ref<CVector3>(L, 3);
  PushFlag(L, (Self(L, name).*kSide)(a, b));
  return 1;
}
int IsOnLeftSideXZ(lua_State* L) {
  return SideBinding<&CVector3::isOnLeftSideXZ>(L, "isOnLeftSideXZ");
}
int IsOnLeftSideYZ(lua_State* L) {
  return SideBinding<&CVector3::isOnLeftSideYZ>(L, "isOnLeftSideYZ");
}
int IsOnLeftSideXY(lua_State* L) {
  return SideBinding<&CVector3::isOnLeftSideXY>(L, "isOnLeftSideXY");
}

int GetNearestPointOnSegment(lua_State* L) {
  if (!Args(L, 1, {{kV}, {kCV}, {kCV}})) FunctionError(L, "GetNearestPointOnSegment");
  const CVector3& a = Ref<CVector3>(L, 2);
  const CVector3& b = Ref<CVector3>(L, 3);
  // The point is pushed as a new vector, so changing it moves neither a nor b.
  Push(L, Self(L, "GetNearestPointOnSegment").GetNearestPointOnSegment(a, b));
  return 1;
}

int CorrectRotation(lua_State* L) {
  if (!Args(L, 1, {{kV}})) FunctionError(L, "CorrectRotation");
  // Changes self in place and pushes nothing, so unlike normalize it cannot be chained.
  Self(L, "CorrectRotation").CorrectRotation();
  return 0;
}

}  // namespace

// The class comes first, then its members. Where a name appears more than once, the last
// registration is the entry point and the earlier ones are reached through its fallbacks.
void math_package::OpenVector3(lua_State* L) {
  tolua_cclass(L, kV, "");
  // The null setter makes the name ZERO itself read-only; the const tag used by GetZero protects
  // its components.
  tolua_tablevar(L, kV, "ZERO", GetZero, nullptr);
  tolua_tablevar(L, kV, "x", GetAxis<0>, SetAxis<0>);
  tolua_tablevar(L, kV, "y", GetAxis<1>, SetAxis<1>);
  tolua_tablevar(L, kV, "z", GetAxis<2>, SetAxis<2>);
  tolua_function(L, kV, "delete", Delete<CVector3, kVector3>);
  tolua_function(L, kV, "tolua_raw_delete", RawDelete<CVector3>);
  // The array order is the reverse of the order in which the links are tried, so a new link
  // belongs at the end and must fall back on Instance5.
  for (lua_CFunction instance : {Instance1, Instance2, Instance3, Instance4, Instance5})
    tolua_function(L, kV, "instance", instance);
  tolua_function(L, kV, "operator_set", OperatorSet);
  tolua_function(L, kV, "operator_get", OperatorGet);
  for (lua_CFunction set : {Set1, Set2, Set3}) tolua_function(L, kV, "Set", set);
  // These two can be registered as they are because the flag already fixes their name, leaving the
  // plain lua_CFunction signature.
  tolua_function(L, kV, "Interpolate", InterpolateBinding<true>);
  tolua_function(L, kV, "InterpolateFree", InterpolateBinding<false>);
  tolua_function(L, kV, "equal", Equal);
  tolua_function(L, kV, "XYZ_G", XyzG);
  tolua_function(L, kV, "XYZ_L", XyzL);
  tolua_function(L, kV, "XYZ_GE", XyzGE);
  tolua_function(L, kV, "XYZ_LE", XyzLE);
  tolua_function(L, kV, "operator_add", OperatorAdd);
  tolua_function(L, kV, "operator_sub", OperatorSub1);
  tolua_function(L, kV, "operator_mul", OperatorMul1);
  tolua_function(L, kV, "operator_mul", OperatorMul2);
  tolua_function(L, kV, "operator_div", OperatorDiv);
  tolua_function(L, kV, "cross", Cross);
  tolua_function(L, kV, "dot", Dot);
  tolua_function(L, kV, "normalize", Normalize);
  tolua_function(L, kV, "normalized", Normalized);
  tolua_function(L, kV, "distance", DistanceTo);
  tolua_function(L, kV, "distance2", Distance2);
  tolua_function(L, kV, "distanceXZ", DistanceXZ);
  // Registered well after the two-operand link, but the distance does not matter; only being later
  // than OperatorSub1 does.
  tolua_function(L, kV, "operator_sub", OperatorSub2);
  tolua_function(L, kV, "length", Length);
  tolua_function(L, kV, "lengthXZ", LengthXZ);
  tolua_function(L, kV, "manhattan_length", ManhattanLength);
  tolua_function(L, kV, "length2", Length2);
  tolua_function(L, kV, "max_length", MaxLength);
  tolua_function(L, kV, "insideBox", InsideBox);
  tolua_function(L, kV, "insideSphere", InsideSphere);
  tolua_function(L, kV, "IntersectTriangleXZ", IntersectTriangleXZ);
  tolua_function(L, kV, "isInsideTriangleXZ", IsInsideTriangleXZ);
  tolua_function(L, kV, "isInsideTriangle", IsInsideTriangle);
  tolua_function(L, kV, "isOnLeftSideXZ", IsOnLeftSideXZ);
  tolua_function(L, kV, "isOnLeftSideYZ", IsOnLeftSideYZ);
  tolua_function(L, kV, "isOnLeftSideXY", IsOnLeftSideXY);
  tolua_function(L, kV, "equalXYZ", EqualXyz1);
  // The link with three tolerances must follow EqualXyz1, or calls with three tolerances would be
  // refused.
  tolua_function(L, kV, "equalXYZ", EqualXyz2);
  tolua_function(L, kV, "equalXZ", EqualXz);
  tolua_function(L, kV, "setLength", SetLength);
  tolua_function(L, kV, "setLengthXZ", SetLengthXZ);
  tolua_function(L, kV, "GetAngleXZ", GetAngleXZ);
  tolua_function(L, kV, "GetAngleXY", GetAngleXY);
  tolua_function(L, kV, "GetAngleYZ", GetAngleYZ);
  tolua_function(L, kV, "GetNearestPointOnSegment", GetNearestPointOnSegment);
  tolua_function(L, kV, "CorrectRotation", CorrectRotation);
}
