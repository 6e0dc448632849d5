// COctElement and COctBox for scripts: cells of the coarse grid as 16-bit components that wrap when
// stored (numbers truncated toward zero, low 16 bits kept), their measures in 32 bits, and boxes of cells
// with growth, overlap, nearness and their world box. "instance" without arguments makes the cell
// (0, 0, 0), so that no script reads unset components.

#include "bindings/BindingSupport.h"
#include "bindings/MathPackage.h"
#include "math/BoundingBox.h"
#include "math/OctBox.h"
#include "math/Vector.h"

namespace {

using namespace bind;
using math_package::kVector;

// Registers two value classes, a cell and a box of cells, and turns script calls on them into
// calls on the C++ objects. A binding checks the stack with Args, resolves reference arguments
// before self, calls the object and pushes the result. Overloaded names are chains: the link with
// the highest number is tried first and hands the untouched stack to the next lower one, and link
// 1 raises the error when nothing fits. Results are pushed as values of their own, except a box's
// corners, which are views into the box. OpenOct ties the functions to their script names.
constexpr char kCell[] = "COctElement";
// In the argument lists a const name marks something the call only reads. It accepts plain values
// too, such as the cells "instance" makes, while a plain name refuses const ones.
constexpr char kConstCell[] = "const COctElement";
constexpr char kBox[] = "COctBox";
constexpr char kConstBox[] = "const COctBox";
using math_package::kBoundingBox;

// A number as a component: truncated toward zero, low 16 bits as signed.
int16_t Component(lua_State* L, int index) {
  // The cast keeps the low 16 bits: 40000 becomes 40000 - 65536 = -25536, and 70000 becomes 4464.
  // A fraction is cut first, so -1.9 gives -1.
  return static_cast<int16_t>(Int(L, index));
}

// The result carries the plain class name, so a script may change it even when it was worked out
// from const cells.
void PushCell(lua_State* L, const COctElement& value) {
  PushCollected(L, value, kCell);
}

void PushBox(lua_State* L, const COctBox& value) {
  PushCollected(L, value, kBox);
}

// ---- COctElement: x, y, z ----

template <int16_t COctElement::*kAxis>
constexpr const char* kAxisName = kAxis == &COctElement::x   ? "x"
                                  : kAxis == &COctElement::y ? "y"
                                                             : "z";

template <int16_t COctElement::*kAxis>
int GetAxis(lua_State* L) {
  const auto* self = static_cast<const COctElement*>(tolua_getusertype(L, 1, nullptr));
  // The raise must not return, because the next line reads through the pointer.
  if (!self) RaiseInvalidVariableSelf(L, kAxisName<kAxis>);
  lua_pushnumber(L, self->*kAxis);
  return 1;
}

// A const cell refuses the assignment.
template <int16_t COctElement::*kAxis>
int SetAxis(lua_State* L) {
  auto* self = static_cast<COctElement*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kAxisName<kAxis>);
  // The cast above drops constness, so this test on the plain tag is what keeps a const cell from
  // being written. It has to come before the store.
  if (!tolua_istype(L, 1, tolua_tag(L, kCell), 0) || !tolua_istype(L, 2, LUA_TNUMBER, 0))
    tolua_error(L, "#vinvalid type in variable assignment.");
  self->*kAxis = Component(L, 2);
  return 0;
}

// ---- COctElement: instance (3 links: none, three numbers, a cell to copy) ----

int CellInstance1(lua_State* L) {
  // Checking starts at index 2 because index 1 holds the class on which "instance" is called; the
  // arguments proper follow it.
  if (!Args(L, 2, {})) FunctionError(L, "instance");
  PushCell(L, COctElement(0, 0, 0));
  return 1;
}

int CellInstance2(lua_State* L) {
  if (!Args(L, 2, {{"number"}, {"number"}, {"number"}})) return CellInstance1(L);
  PushCell(L, COctElement(Component(L, 2), Component(L, 3), Component(L, 4)));
  return 1;
}

// Entry of the chain. For instance(1, 2, 3) this link fails, since a number is not a cell, and
// CellInstance2 builds the cell (1, 2, 3). For instance() both fail and CellInstance1 answers.
int CellInstance3(lua_State* L) {
  if (!Args(L, 2, {{kConstCell}})) return CellInstance2(L);
  PushCell(L, Ref<COctElement>(L, 2));
  return 1;
}

// ---- COctElement: arithmetic and measures ----

template <bool kAdd>
int CellArithmetic(lua_State* L) {
  // Two spellings are in use: the registered script name goes with a mismatch of arguments, the
  // C++ operator name with the lookup of self.
  const char* script = kAdd ? "operator_add" : "operator_sub";
  if (!Args(L, 1, {{kConstCell}, {kConstCell}})) FunctionError(L, script);
  const COctElement& b = Ref<COctElement>(L, 2);
  const COctElement& self = *SelfOf<COctElement>(L, kAdd ? "operator+" : "operator-");
  PushCell(L, kAdd ? self + b : self - b);
  return 1;
}

int CellSet(lua_State* L) {
  // The cell is asked for under its plain name because Set changes it, so a const cell fails here.
  if (!Args(L, 1, {{kCell}, {"number"}, {"number"}, {"number"}})) FunctionError(L, "Set");
  const int16_t x = Component(L, 2), y = Component(L, 3), z = Component(L, 4);
  SelfOf<COctElement>(L, "Set")->Set(x, y, z);
  return 0;
}

using CellMeasure = int32_t (COctElement::*)() const;
// Shared body of the six measures. The extra name parameter means it does not fit lua_CFunction,
// so a small wrapper for each measure supplies the member function and its script name.
template <CellMeasure kMeasure>
int CellMeasureBinding(lua_State* L, const char* name) {
  if (!Args(L, 1, {{kConstCell}})) FunctionError(L, name);
  lua_pushnumber(L, (SelfOf<COctElement>(L, name)->*kMeasure)());
  return 1;
}
int ManhattanDistance(lua_State* L) {
  return CellMeasureBinding<&COctElement::manhattan_distance>(L, "manhattan_distance");
}
int ManhattanDistanceXZ(lua_State* L) {
  return CellMeasureBinding<&COctElement::manhattan_distance_xz>(L, "manhattan_distance_xz");
}
int MaxDistanceOfCell(lua_State* L) {
  return CellMeasureBinding<&COctElement::max_distance>(L, "max_distance");
}
int MaxDistanceXZ(lua_State* L) {
  return CellMeasureBinding<&COctElement::max_distance_xz>(L, "max_distance_xz");
}
int Distance(lua_State* L) {
  return CellMeasureBinding<&COctElement::distance>(L, "distance");
}
int DistanceXZ(lua_State* L) {
  return CellMeasureBinding<&COctElement::distance_xz>(L, "distance_xz");
}

// ---- COctBox: min, max ----

template <COctElement COctBox::*kCorner>
constexpr const char* kCornerName = kCorner == &COctBox::min ? "min" : "max";

// A view into the box: a const box gives a const cell.
template <COctElement COctBox::*kCorner>
int GetCorner(lua_State* L) {
  auto* self = static_cast<COctBox*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kCornerName<kCorner>);
  // The pointer itself no longer tells whether the box was const, so the tag decides. Without
  // this, a script could change a const box through box.min.x = 5, as the pushed cell points into
  // the box.
  const bool constant = tolua_valuetag(L, 1) == tolua_tag(L, kConstBox);
  PushReference(L, &(self->*kCorner), constant ? kConstCell : kCell, 1);
  return 1;
}

// Copies the three components; a const box, a nil or a const cell is refused.
template <COctElement COctBox::*kCorner>
int SetCorner(lua_State* L) {
  auto* self = static_cast<COctBox*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, kCornerName<kCorner>);
  // Nil is tested on its own because the copy below dereferences the cell. A const box gets past
  // the null test above and is stopped here by its tag.
  if (!tolua_istype(L, 1, tolua_tag(L, kBox), 0) || !tolua_istype(L, 2, tolua_tag(L, kCell), 0) ||
      lua_isnil(L, 2))
    tolua_error(L, "#vinvalid type in variable assignment.");
  self->*kCorner = *static_cast<const COctElement*>(tolua_getusertype(L, 2, nullptr));
  return 0;
}

// ---- COctBox: instance (3 links: none, a box to copy, two cells) ----

int BoxInstance1(lua_State* L) {
  if (!Args(L, 2, {})) FunctionError(L, "instance");
  PushBox(L, COctBox());
  return 1;
}

int BoxInstance2(lua_State* L) {
  if (!Args(L, 2, {{kConstBox}})) return BoxInstance1(L);
  PushBox(L, Ref<COctBox>(L, 2));
  return 1;
}

// Two cells are tried first, then a box to copy, then no arguments. The corners are passed on in
// the order given; nothing here sorts them.
int BoxInstance3(lua_State* L) {
  if (!Args(L, 2, {{kConstCell}, {kConstCell}})) return BoxInstance2(L);
  const COctElement& lower = Ref<COctElement>(L, 2);
  const COctElement& upper = Ref<COctElement>(L, 3);
  PushBox(L, COctBox(lower, upper));
  return 1;
}

// ---- COctBox: Expand (2 links: a cell, a box) ----

int Expand1(lua_State* L) {
  if (!Args(L, 1, {{kBox}, {kConstCell}})) FunctionError(L, "Expand");
  const COctElement& cell = Ref<COctElement>(L, 2);
  SelfOf<COctBox>(L, "Expand")->Expand(cell);
  return 0;
}

int Expand2(lua_State* L) {
  if (!Args(L, 1, {{kBox}, {kConstBox}})) return Expand1(L);
  const COctBox& other = Ref<COctBox>(L, 2);
  SelfOf<COctBox>(L, "Expand")->Expand(other);
  return 0;
}

// ---- COctBox: Intersects (2 links: a box, a moving box walked towards a target box's min) ----

int Intersects1(lua_State* L) {
  if (!Args(L, 1, {{kConstBox}, {kConstBox}})) FunctionError(L, "Intersects");
  const COctBox& other = Ref<COctBox>(L, 2);
  tolua_pushbool(L, SelfOf<COctBox>(L, "Intersects")->Intersects(other));
  return 1;
}

// The hit flag, then t (as given when there is no hit); the plane is written in place on a hit.
int Intersects2(lua_State* L) {
  // The five-argument form is tried first; a call with one other box falls through to Intersects1
  // and gets a single result. The vector is asked for under its plain name because it is written
  // to.
  if (!Args(L, 1, {{kConstBox}, {kConstBox}, {kConstBox}, {"number"}, {kVector}})) return Intersects1(L);
  // A script number cannot be changed in place, so t is copied to a local that the engine may
  // update, and is handed back as the second result.
  float t = Float(L, 4);
  const COctBox& moving = Ref<COctBox>(L, 2);
  const COctBox& target = Ref<COctBox>(L, 3);
  Vector& plane = Ref<Vector>(L, 5);
  // Only the target's min corner is used; its max has no effect on the answer.
  const bool hit = SelfOf<COctBox>(L, "Intersects")->Intersects(moving, target.min, t, plane);
  tolua_pushbool(L, hit);
  lua_pushnumber(L, t);
  return 2;
}

int Size(lua_State* L) {
  if (!Args(L, 1, {{kConstBox}})) FunctionError(L, "Size");
  PushCell(L, SelfOf<COctBox>(L, "Size")->Size());
  return 1;
}

// ---- COctBox: IsNear (2 links: a cell, a box), MaxDistance, ConvertToTileForm ----

int IsNear1(lua_State* L) {
  if (!Args(L, 1, {{kConstBox}, {kConstCell}, {"number"}, {"number"}, {"number"}}))
    FunctionError(L, "IsNear");
  // The distances stay 32-bit and do not pass through Component, so 40000 remains 40000 here,
  // where a cell would hold -25536.
  const int32_t dx = Int(L, 3), dy = Int(L, 4), dz = Int(L, 5);
  const COctElement& cell = Ref<COctElement>(L, 2);
  tolua_pushbool(L, SelfOf<COctBox>(L, "IsNear")->IsNear(cell, dx, dy, dz));
  return 1;
}

int IsNear2(lua_State* L) {
  if (!Args(L, 1, {{kConstBox}, {kConstBox}, {"number"}, {"number"}, {"number"}})) return IsNear1(L);
  const int32_t dx = Int(L, 3), dy = Int(L, 4), dz = Int(L, 5);
  const COctBox& other = Ref<COctBox>(L, 2);
  tolua_pushbool(L, SelfOf<COctBox>(L, "IsNear")->IsNear(other, dx, dy, dz));
  return 1;
}

int MaxDistanceOfBox(lua_State* L) {
  if (!Args(L, 1, {{kConstBox}, {kConstBox}})) FunctionError(L, "MaxDistance");
  const COctBox& other = Ref<COctBox>(L, 2);
  lua_pushnumber(L, SelfOf<COctBox>(L, "MaxDistance")->MaxDistance(other));
  return 1;
}

int ConvertToTileForm(lua_State* L) {
  if (!Args(L, 1, {{kConstBox}})) FunctionError(L, "ConvertToTileForm");
  // The world box is pushed as a value of its own, so changing it later leaves the cell box as it
  // was.
  PushCollected(L, SelfOf<COctBox>(L, "ConvertToTileForm")->ConvertToTileForm(), kBoundingBox);
  return 1;
}

}  // namespace

void math_package::OpenOct(lua_State* L) {
  // The class comes before its members, which are entered in its table.
  tolua_cclass(L, kCell, "");
  tolua_tablevar(L, kCell, "x", GetAxis<&COctElement::x>, SetAxis<&COctElement::x>);
  tolua_tablevar(L, kCell, "y", GetAxis<&COctElement::y>, SetAxis<&COctElement::y>);
  tolua_tablevar(L, kCell, "z", GetAxis<&COctElement::z>, SetAxis<&COctElement::z>);
  // kCell can be a template argument because it is an array with static storage; a pointer to a
  // string literal could not be one.
  tolua_function(L, kCell, "delete", Delete<COctElement, kCell>);
  tolua_function(L, kCell, "tolua_raw_delete", RawDelete<COctElement>);
  // The order is part of the chain: CellInstance3 must come last so that calls enter there.
  // Entered at CellInstance1, a call could only ever use the form without arguments.
  for (lua_CFunction instance : {CellInstance1, CellInstance2, CellInstance3})
    tolua_function(L, kCell, "instance", instance);
  tolua_function(L, kCell, "operator_add", CellArithmetic<true>);
  tolua_function(L, kCell, "operator_sub", CellArithmetic<false>);
  tolua_function(L, kCell, "Set", CellSet);
  tolua_function(L, kCell, "manhattan_distance", ManhattanDistance);
  tolua_function(L, kCell, "manhattan_distance_xz", ManhattanDistanceXZ);
  tolua_function(L, kCell, "max_distance", MaxDistanceOfCell);
  tolua_function(L, kCell, "max_distance_xz", MaxDistanceXZ);
  tolua_function(L, kCell, "distance", Distance);
  tolua_function(L, kCell, "distance_xz", DistanceXZ);

  tolua_cclass(L, kBox, "");
  tolua_tablevar(L, kBox, "min", GetCorner<&COctBox::min>, SetCorner<&COctBox::min>);
  tolua_tablevar(L, kBox, "max", GetCorner<&COctBox::max>, SetCorner<&COctBox::max>);
  tolua_function(L, kBox, "delete", Delete<COctBox, kBox>);
  tolua_function(L, kBox, "tolua_raw_delete", RawDelete<COctBox>);
  for (lua_CFunction instance : {BoxInstance1, BoxInstance2, BoxInstance3})
    tolua_function(L, kBox, "instance", instance);
  // The same rule holds for the pairs below: the link that falls back is registered after the one
  // it falls back on.
  tolua_function(L, kBox, "Expand", Expand1);
  tolua_function(L, kBox, "Expand", Expand2);
  tolua_function(L, kBox, "Intersects", Intersects1);
  tolua_function(L, kBox, "Intersects", Intersects2);
  tolua_function(L, kBox, "Size", Size);
  tolua_function(L, kBox, "IsNear", IsNear1);
  tolua_function(L, kBox, "IsNear", IsNear2);
  tolua_function(L, kBox, "MaxDistance", MaxDistanceOfBox);
  tolua_function(L, kBox, "ConvertToTileForm", ConvertToTileForm);
}
