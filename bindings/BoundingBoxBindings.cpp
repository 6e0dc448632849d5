// CBoundingBox for scripts: the corners as live views, the three "instance" forms, the measures (in
// double, so that the empty box's huge corners do not overflow), the gaps, growth and the containment
// tests of the engine's class. "operator_mul" scales the box itself and returns a copy of it.

#include "bindings/BindingSupport.h"
#include "bindings/MathPackage.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"

namespace {

using namespace bind;
using math_package::kConstVector;
using math_package::kConstVector3;
using math_package::kVector;
using math_package::kVector3;

// These are arrays, not pointers to literals, so that they can be template arguments, as in
// Delete<CBoundingBox, kBox>. The choice between the first two is a rule for every method below:
// kConstBox admits const and plain boxes, kBox refuses a const one.
constexpr char kBox[] = "CBoundingBox";
constexpr char kConstBox[] = "const CBoundingBox";
constexpr char kConstMatrix[] = "const Matrix";

// Never yields a null reference, as SelfOf raises first. The bindings call it after fetching their
// reference arguments, so a nil argument is reported ahead of a null self.
CBoundingBox& Self(lua_State* L, const char* method) {
  return *SelfOf<CBoundingBox>(L, method);
}

// Scripts receive their own copy, so later changes to it do not reach the box it was made from.
void Push(lua_State* L, const CBoundingBox& value) {
  PushCollected(L, value, kBox);
}

// ---- min, max ----

template <Vector CBoundingBox::*kCorner>
constexpr const char* kCornerName = kCorner == &CBoundingBox::min ? "min" : "max";

// A view into the box: a const box gives a const corner.
template <Vector CBoundingBox::*kCorner>
int GetCorner(lua_State* L) {
  auto* self = static_cast<CBoundingBox*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kCornerName<kCorner>);
  // Constness is read from the userdata's own tag and carried over to the corner; otherwise a
  // script could alter a const box through its min or max.
  const bool constant = tolua_valuetag(L, 1) == tolua_tag(L, kConstBox);
  // Passing index 1 as the owner keeps a collected box alive for as long as the script holds the
  // corner.
  PushReference(L, &(self->*kCorner), constant ? kConstVector : kVector, 1);
  return 1;
}

// Copies all four components; a const box, a nil or a const vector is refused.
template <Vector CBoundingBox::*kCorner>
int SetCorner(lua_State* L) {
  auto* self = static_cast<CBoundingBox*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kCornerName<kCorner>);
  // The separate nil check is needed because nil passes the type test, and the copy below would
  // then read through a null pointer.
  if (!tolua_istype(L, 1, tolua_tag(L, kBox), 0) || !tolua_istype(L, 2, tolua_tag(L, kVector), 0) ||
      lua_isnil(L, 2))
    tolua_error(L, "#vinvalid type in variable assignment.");
  // The components are written into the box itself, so a view of this corner fetched earlier shows
  // the new values.
  self->*kCorner = *static_cast<const Vector*>(tolua_getusertype(L, 2, nullptr));
  return 0;
}

// ---- instance (3 links: a box to copy, none, two corners) ----

int Instance1(lua_State* L) {
  // Tests start at index 2 because an instance call has no box as self. This is the end of the
  // chain, so a mismatch raises the error here.
  if (!Args(L, 2, {{kConstBox}})) FunctionError(L, "instance");
  Push(L, Ref<CBoundingBox>(L, 2));
  return 1;
}

// The empty signature matches only when nothing stands at index 2.
int Instance2(lua_State* L) {
  if (!Args(L, 2, {})) return Instance1(L);
  Push(L, CBoundingBox());
  return 1;
}

// Entry point of the chain. For instance(box) this test fails, Instance2 fails because index 2 is
// filled, and Instance1 makes the copy.
int Instance3(lua_State* L) {
  if (!Args(L, 2, {{kConstVector3}, {kConstVector3}})) return Instance2(L);
  const CVector3& lower = Ref<CVector3>(L, 2);
  const CVector3& upper = Ref<CVector3>(L, 3);
  Push(L, CBoundingBox(lower, upper));
  return 1;
}

// ---- measures ----

using Measure = double (CBoundingBox::*)() const;
// The measure is a template argument, but the name is an ordinary parameter, so each measure needs
// a small wrapper with the plain lua_CFunction signature that tolua_function takes.
template <Measure kMeasure>
int MeasureBinding(lua_State* L, const char* name) {
  if (!Args(L, 1, {{kConstBox}})) FunctionError(L, name);
  lua_pushnumber(L, (Self(L, name).*kMeasure)());
  return 1;
}
int SizeX(lua_State* L) {
  return MeasureBinding<&CBoundingBox::SizeX>(L, "SizeX");
}
int SizeY(lua_State* L) {
  return MeasureBinding<&CBoundingBox::SizeY>(L, "SizeY");
}
int SizeZ(lua_State* L) {
  return MeasureBinding<&CBoundingBox::SizeZ>(L, "SizeZ");
}
int GetBoundingSphereRadius(lua_State* L) {
  return MeasureBinding<&CBoundingBox::GetBoundingSphereRadius>(L, "GetBoundingSphereRadius");
}
int GetXZRadius(lua_State* L) {
  return MeasureBinding<&CBoundingBox::GetXZRadius>(L, "GetXZRadius");
}

int OperatorMul(lua_State* L) {
  // Self must be a plain box because the multiplication writes to it. The two error texts differ
  // on purpose of use: a failed type test names the script method, a null self names the engine's
  // operator.
  if (!Args(L, 1, {{kBox}, {"number"}})) FunctionError(L, "operator_mul");
  const float s = Float(L, 2);
  CBoundingBox& self = Self(L, "operator*");
  self *= s;
  Push(L, self);
  return 1;
}

int GetCenter(lua_State* L) {
  if (!Args(L, 1, {{kConstBox}})) FunctionError(L, "GetCenter");
  // Unlike min and max, the centre is a computed value, so scripts get an independent vector;
  // changing it does not move the box.
  PushCollected(L, Self(L, "GetCenter").GetCenter(), kVector3);
  return 1;
}

// Two links of one gap measure: another box (first), a point (tried first).
using BoxGap = double (CBoundingBox::*)(const CBoundingBox&) const;
using PointGap = double (CBoundingBox::*)(const CVector3&) const;

// Last link of a gap measure, hence the raised error where PointGapBinding hands the call on.
template <BoxGap kGap>
int BoxGapBinding(lua_State* L, const char* name) {
  if (!Args(L, 1, {{kConstBox}, {kConstBox}})) FunctionError(L, name);
  const CBoundingBox& other = Ref<CBoundingBox>(L, 2);
  lua_pushnumber(L, (Self(L, name).*kGap)(other));
  return 1;
}

// On a mismatch the untouched arguments go to `previous`. A nil at index 2 passes the point test,
// so MaxDistance(nil) raises the nil-reference error here and never reaches the box form.
template <PointGap kGap>
int PointGapBinding(lua_State* L, const char* name, lua_CFunction previous) {
  if (!Args(L, 1, {{kConstBox}, {kConstVector3}})) return previous(L);
  const CVector3& point = Ref<CVector3>(L, 2);
  lua_pushnumber(L, (Self(L, name).*kGap)(point));
  return 1;
}

// The engine method is overloaded; the type of the template parameter, BoxGap here and PointGap in
// the next wrapper, selects the overload.
int OrvansteadDistance1(lua_State* L) {
  return BoxGapBinding<&CBoundingBox::OrvansteadDistance>(L, "OrvansteadDistance");
}
int OrvansteadDistance2(lua_State* L) {
  return PointGapBinding<&CBoundingBox::OrvansteadDistance>(L, "OrvansteadDistance", OrvansteadDistance1);
}
int MaxDistance1(lua_State* L) {
  return BoxGapBinding<&CBoundingBox::MaxDistance>(L, "MaxDistance");
}
int MaxDistance2(lua_State* L) {
  return PointGapBinding<&CBoundingBox::MaxDistance>(L, "MaxDistance", MaxDistance1);
}

int VectorFromPoint(lua_State* L) {
  // Self is tested as kBox, so a const box is refused here although the result is a separate
  // vector.
  if (!Args(L, 1, {{kBox}, {kConstVector3}, {kConstMatrix}})) FunctionError(L, "VectorFromPoint");
  const CVector3& point = Ref<CVector3>(L, 2);
  const Matrix& m = Ref<Matrix>(L, 3);
  PushCollected(L, Self(L, "VectorFromPoint").VectorFromPoint(point, m), kVector3);
  return 1;
}

int Set(lua_State* L) {
  if (!Args(L, 1, {{kBox}, {kConstVector3}, {kConstVector3}})) FunctionError(L, "Set");
  const CVector3& lower = Ref<CVector3>(L, 2);
  const CVector3& upper = Ref<CVector3>(L, 3);
  Self(L, "Set").Set(lower, upper);
  return 0;
}

// ---- Expand (4 links: a point, three numbers, a box, a box and a matrix) ----

int Expand1(lua_State* L) {
  // Reached only after the three other forms have failed, so any unmatched Expand call ends in
  // this error.
  if (!Args(L, 1, {{kBox}, {kConstVector3}})) FunctionError(L, "Expand");
  const CVector3& point = Ref<CVector3>(L, 2);
  Self(L, "Expand").Expand(point);
  return 0;
}

int Expand2(lua_State* L) {
  if (!Args(L, 1, {{kBox}, {"number"}, {"number"}, {"number"}})) return Expand1(L);
  Self(L, "Expand").Expand(Float(L, 2), Float(L, 3), Float(L, 4));
  return 0;
}

// With a lone box, Expand4 fails for want of a matrix and this link takes the call. Three numbers
// fail here too and go on to Expand2.
int Expand3(lua_State* L) {
  if (!Args(L, 1, {{kBox}, {kConstBox}})) return Expand2(L);
  const CBoundingBox& other = Ref<CBoundingBox>(L, 2);
  Self(L, "Expand").Expand(other);
  return 0;
}

// Must be tried with its matrix required: Expand(other, nil) passes the test and raises the
// nil-reference error instead of quietly falling back to the form without a matrix.
int Expand4(lua_State* L) {
  if (!Args(L, 1, {{kBox}, {kConstBox}, {kConstMatrix}})) return Expand3(L);
  const CBoundingBox& other = Ref<CBoundingBox>(L, 2);
  const Matrix& m = Ref<Matrix>(L, 3);
  Self(L, "Expand").Expand(other, m);
  return 0;
}

int Reset(lua_State* L) {
  if (!Args(L, 1, {{kBox}})) FunctionError(L, "Reset");
  Self(L, "Reset").Reset();
  return 0;
}

int IsValid(lua_State* L) {
  if (!Args(L, 1, {{kConstBox}})) FunctionError(L, "IsValid");
  tolua_pushbool(L, Self(L, "IsValid").IsValid());
  return 1;
}

// Writes the edge into the two vectors; an index outside 0 to 11 leaves them as they are.
int GetEdge(lua_State* L) {
  // The last two arguments are outputs, so they are tested as plain vectors and a const one is
  // refused. Nothing is returned on the Lua stack; the script reads its own two vectors
  // afterwards.
  if (!Args(L, 1, {{kConstBox}, {"number"}, {kVector3}, {kVector3}})) FunctionError(L, "GetEdge");
  // Truncation happens before the range matters: 11.9 means edge 11, while -0.5 and NaN both
  // become edge 0.
  const int32_t index = Int(L, 2);
  CVector3& start = Ref<CVector3>(L, 3);
  CVector3& vector = Ref<CVector3>(L, 4);
  Self(L, "GetEdge").GetEdge(index, start, vector);
  return 0;
}

// ---- tests ----

int CollidesWithAABB(lua_State* L) {
  if (!Args(L, 1, {{kConstBox}, {kConstBox}})) FunctionError(L, "CollidesWithAABB");
  const CBoundingBox& other = Ref<CBoundingBox>(L, 2);
  tolua_pushbool(L, Self(L, "CollidesWithAABB").CollidesWithAABB(other));
  return 1;
}

int CollidesWithInfiniteColumn(lua_State* L) {
  if (!Args(L, 1, {{kConstBox}, {"number"}, {"number"}, {"number"}, {"number"}}))
    FunctionError(L, "CollidesWithInfiniteColumn");
  // The order is both x values, then both z values, not two corner points: arguments 0, 4, 10, 20
  // give x0 = 0, x1 = 4, z0 = 10, z1 = 20.
  const float x0 = Float(L, 2), x1 = Float(L, 3), z0 = Float(L, 4), z1 = Float(L, 5);
  tolua_pushbool(L, Self(L, "CollidesWithInfiniteColumn").CollidesWithInfiniteColumn(x0, x1, z0, z1));
  return 1;
}

int CollidesWithVector(lua_State* L) {
  if (!Args(L, 1, {{kConstBox}, {kConstVector3}})) FunctionError(L, "CollidesWithVector");
  const CVector3& point = Ref<CVector3>(L, 2);
  tolua_pushbool(L, Self(L, "CollidesWithVector").CollidesWithVector(point));
  return 1;
}

int CollidesWithLineSegment(lua_State* L) {
  if (!Args(L, 1, {{kConstBox}, {kConstVector3}, {kConstVector3}}))
    FunctionError(L, "CollidesWithLineSegment");
  const CVector3& a = Ref<CVector3>(L, 2);
  const CVector3& b = Ref<CVector3>(L, 3);
  tolua_pushbool(L, Self(L, "CollidesWithLineSegment").CollidesWithLineSegment(a, b));
  return 1;
}

int IsPointInside1(lua_State* L) {
  if (!Args(L, 1, {{kConstBox}, {kConstVector3}})) FunctionError(L, "IsPointInside");
  const CVector3& point = Ref<CVector3>(L, 2);
  tolua_pushbool(L, Self(L, "IsPointInside").IsPointInside(point));
  return 1;
}

// The four-component form is tried first, so a nil point is reported from here; a CVector3 fails
// the test and goes on to IsPointInside1.
int IsPointInside2(lua_State* L) {
  if (!Args(L, 1, {{kConstBox}, {kConstVector}})) return IsPointInside1(L);
  const Vector& point = Ref<Vector>(L, 2);
  tolua_pushbool(L, Self(L, "IsPointInside").IsPointInside(point));
  return 1;
}

}  // namespace

void math_package::OpenBoundingBox(lua_State* L) {
  // The class is declared first, without a base, because the registrations below attach to it by
  // name.
  tolua_cclass(L, kBox, "");
  tolua_tablevar(L, kBox, "min", GetCorner<&CBoundingBox::min>, SetCorner<&CBoundingBox::min>);
  tolua_tablevar(L, kBox, "max", GetCorner<&CBoundingBox::max>, SetCorner<&CBoundingBox::max>);
  // No "new" is registered here, and boxes from "instance" belong to the collector, so calling
  // "delete" on one of those raises an error.
  tolua_function(L, kBox, "delete", Delete<CBoundingBox, kBox>);
  tolua_function(L, kBox, "tolua_raw_delete", RawDelete<CBoundingBox>);
  // The order is part of the chain: the link registered last is the one a call enters, and it
  // falls back through direct C++ calls. A new form must be added at the end and call the link
  // before it.
  for (lua_CFunction instance : {Instance1, Instance2, Instance3})
    tolua_function(L, kBox, "instance", instance);
  tolua_function(L, kBox, "SizeX", SizeX);
  tolua_function(L, kBox, "SizeY", SizeY);
  tolua_function(L, kBox, "SizeZ", SizeZ);
  tolua_function(L, kBox, "operator_mul", OperatorMul);
  tolua_function(L, kBox, "GetCenter", GetCenter);
  tolua_function(L, kBox, "GetBoundingSphereRadius", GetBoundingSphereRadius);
  tolua_function(L, kBox, "GetXZRadius", GetXZRadius);
  tolua_function(L, kBox, "OrvansteadDistance", OrvansteadDistance1);
  tolua_function(L, kBox, "OrvansteadDistance", OrvansteadDistance2);
  tolua_function(L, kBox, "MaxDistance", MaxDistance1);
  tolua_function(L, kBox, "MaxDistance", MaxDistance2);
  tolua_function(L, kBox, "VectorFromPoint", VectorFromPoint);
  tolua_function(L, kBox, "Set", Set);
  // Expand4 has to stay last, since it alone leads through all four forms.
  for (lua_CFunction expand : {Expand1, Expand2, Expand3, Expand4}) tolua_function(L, kBox, "Expand", expand);
  tolua_function(L, kBox, "Reset", Reset);
  tolua_function(L, kBox, "IsValid", IsValid);
  tolua_function(L, kBox, "GetEdge", GetEdge);
  tolua_function(L, kBox, "CollidesWithAABB", CollidesWithAABB);
  tolua_function(L, kBox, "CollidesWithInfiniteColumn", CollidesWithInfiniteColumn);
  tolua_function(L, kBox, "CollidesWithVector", CollidesWithVector);
  tolua_function(L, kBox, "CollidesWithLineSegment", CollidesWithLineSegment);
  tolua_function(L, kBox, "IsPointInside", IsPointInside1);
  tolua_function(L, kBox, "IsPointInside", IsPointInside2);
}
