// CMeshObject for scripts: animation playback, the physics animation and rag-doll, contacts, mounts and
// the hierarchy, materials, shaders, destruction and statistics, in their order. Value results are
// collected copies; engine-side failures are results (false, 0, -1, nil, the identity or the object's
// own matrix), never script errors.
//
// A script class may name any object, so every member first makes sure self is a mesh ("invalid 'self'"
// otherwise). Vector arguments are references: nil raises "#ferror (nil passed as reference)", each in
// argument order before self is tested.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bindings/BindingSupport.h"
#include "bindings/MathPackage.h"
#include "bindings/ObjectsPackage.h"
#include "core/time/GameTime.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "physics/PhysicsInst.h"
#include "physics/RagDoll.h"
#include "render/textures/TextureImage.h"
#include "render/textures/TextureManager.h"

namespace {

using namespace bind;
using math_package::kBoundingBox;
using math_package::kConstMatrix;
using math_package::kConstVector;
using math_package::kConstVector3;
using math_package::kMatrix;
using math_package::kVector3;

// The type names the argument checks compare with. kMesh is also the class that Function registers
// members in, kConstMesh serves the members that only read, and kObject admits objects that need
// not be meshes.
constexpr char kMesh[] = "CMeshObject";
constexpr char kConstMesh[] = "const CMeshObject";
constexpr char kObject[] = "CBaseObject";

// For members with a single form. Callers read their arguments straight after it, so they rely on
// FunctionError not returning. A member with a second form to try calls Args itself, as
// SetExtraAmbientNumbers does.
void Check(lua_State* L, std::initializer_list<CArg> args, const char* script) {
  if (!Args(L, 1, args)) FunctionError(L, script);
}

// The static_cast tests nothing at run time, so IsMesh has to be asked while the pointer is still
// a CBaseObject. The method name is used only for the error text.
CMeshObject* Self(lua_State* L, const char* method) {
  CBaseObject* object = SelfOf<CBaseObject>(L, method);
  if (!object->IsMesh()) RaiseInvalidSelf(L, method);
  return static_cast<CMeshObject*>(object);
}

// An optional mesh argument: null for nil and for an object that is no mesh.
CMeshObject* MeshArgument(lua_State* L, int index) {
  // The type is not raised on here: callers turn a null into a false result or pass it on as "no
  // mesh", so a wrong object never reaches the cast.
  auto* object = static_cast<CBaseObject*>(tolua_getusertype(L, index, nullptr));
  return object && object->IsMesh() ? static_cast<CMeshObject*>(object) : nullptr;
}

// Gives null for a nil or missing string, which is why callers test the pointer before handing it
// to the engine. The characters belong to Lua and stay valid while the argument is on the stack.
const char* Text(lua_State* L, int index) {
  return tolua_getstring(L, index, nullptr);
}

// ---- animation ----

// ActivateAnimation (name, flags ACTANIM_SOUND, end method nil, start nil, time scale 1, start offset 0,
// blend time -1) -> the started length in seconds times the time scale; 0 for nil or a name the mesh
// lacks.
int ActivateAnimation(lua_State* L) {
  // The six arguments after the name may be left out from the end. Each one then takes the default
  // given where it is read, so the defaults live in the engine call below and not in this list.
  Check(L,
        {kMesh, "string", Opt("number"), Opt("string"), Opt("CGameTime"), Opt("number"), Opt("number"),
         Opt("number")},
        "ActivateAnimation");
  CMeshObject* self = Self(L, "ActivateAnimation");
  // A nil name ends the call with 0 before the engine sees a null string. Self has been resolved
  // by then, so a wrong self still raises, even with a nil name.
  const char* name = Text(L, 2);
  if (!name) {
    lua_pushnumber(L, 0);
    return 1;
  }
  // Stays null when the script gives no start time, and the engine receives that null. It is a
  // pointer and not a reference because a nil here is a legal argument, not an error.
  const auto* start = static_cast<const CGameTime*>(tolua_getusertype(L, 5, nullptr));
  lua_pushnumber(L, self->ActivateAnimation(name, Int(L, 3, 2), Text(L, 4), start, Float(L, 6, 1),
                                            Float(L, 7, 0), Float(L, 8, -1)));
  return 1;
}

int ReverseAnimation(lua_State* L) {
  Check(L, {kMesh, "bool"}, "ReverseAnimation");
  Self(L, "ReverseAnimation")->ReverseAnimation(tolua_getbool(L, 2, false));
  return 0;
}

// A nil name gives 0 without asking the mesh.
int GetAnimationTime(lua_State* L) {
  Check(L, {kMesh, "string"}, "GetAnimationTime");
  const CMeshObject* self = Self(L, "GetAnimationTime");
  const char* name = Text(L, 2);
  lua_pushnumber(L, name ? self->GetAnimationTime(name) : 0.0f);
  return 1;
}

// Both names are needed: if either is nil, the result is 0 and the mesh is not asked.
int GetEventTime(lua_State* L) {
  Check(L, {kMesh, "string", "string"}, "GetEventTime");
  const CMeshObject* self = Self(L, "GetEventTime");
  const char* animation = Text(L, 2);
  const char* event = Text(L, 3);
  lua_pushnumber(L, animation && event ? self->GetEventTime(animation, event) : 0.0f);
  return 1;
}

int PauseAnimation(lua_State* L) {
  Check(L, {kMesh, "bool"}, "PauseAnimation");
  Self(L, "PauseAnimation")->PauseAnimation(tolua_getbool(L, 2, false));
  return 0;
}

// ---- physics animation and rag-doll ----

int ActivatePhysicsAnimation(lua_State* L) {
  // The three numbers default to -1 one by one, so a script may give only the first. A partner
  // that is nil, left out or not a mesh becomes null, and the activation still goes ahead without
  // it.
  Check(L, {kMesh, Opt("number"), Opt("number"), Opt("number"), Opt(kMesh)}, "ActivatePhysicsAnimation");
  CMeshObject* partner = MeshArgument(L, 5);
  CMeshObject* self = Self(L, "ActivatePhysicsAnimation");
  tolua_pushbool(L,
                 self->ActivatePhysicsAnimation(Float(L, 2, -1), Float(L, 3, -1), Float(L, 4, -1), partner));
  return 1;
}

int DeactivatePhysicsAnimation(lua_State* L) {
  Check(L, {kMesh}, "DeactivatePhysicsAnimation");
  tolua_pushbool(L, Self(L, "DeactivatePhysicsAnimation")->DeactivatePhysicsAnimation());
  return 1;
}

// SetDollGhostMode (flag) -> false when the object has no rag-doll.
int SetDollGhostMode(lua_State* L) {
  Check(L, {kMesh, "bool"}, "SetDollGhostMode");
  CMeshObject* self = Self(L, "SetDollGhostMode");
  // physicsInst is tested first because the rag-doll is reached through it. The answer is kept in
  // one variable, since it both guards the engine call and is the result: true says that a doll
  // was there, not which mode it is in now.
  const bool hasDoll = self->physicsInst && self->physicsInst->GetRagDoll();
  if (hasDoll) self->SetDollGhostMode(tolua_getbool(L, 2, false));
  tolua_pushbool(L, hasDoll);
  return 1;
}

int IsDollInGhostMode(lua_State* L) {
  Check(L, {kMesh}, "IsDollInGhostMode");
  tolua_pushbool(L, Self(L, "IsDollInGhostMode")->IsDollInGhostMode());
  return 1;
}

int EnableDoll(lua_State* L) {
  Check(L, {kMesh, "bool"}, "EnableDoll");
  Self(L, "EnableDoll")->EnableDoll(tolua_getbool(L, 2, false));
  return 0;
}

// The && chain stops at the first nil name, so the engine gets two real strings or is not called,
// and the script then receives false.
int EnableConstraintsForDoll(lua_State* L) {
  Check(L, {kMesh, "string", "string", "bool"}, "EnableConstraintsForDoll");
  CMeshObject* self = Self(L, "EnableConstraintsForDoll");
  const char* first = Text(L, 2);
  const char* second = Text(L, 3);
  tolua_pushbool(
      L, first && second && self->EnableConstraintsForDoll(first, second, tolua_getbool(L, 4, false)));
  return 1;
}

// One body serves both getters: kRotation picks the engine call and the name used in errors.
// Scripts reach it under the two names registered at the end of OpenMeshObject, and the flag there
// must agree with the name chosen here.
template <bool kRotation>
int DollElementInitial(lua_State* L) {
  const char* name = kRotation ? "GetDollElementInitialRot" : "GetDollElementInitialPos";
  Check(L, {kMesh, "string"}, name);
  const CMeshObject* self = Self(L, name);
  const char* element = Text(L, 2);
  // The zero vector is the result for a nil element name, so the script still receives a CVector3
  // and not nil.
  CVector3 value(0.0f, 0.0f, 0.0f);
  if (element)
    value = kRotation ? self->GetDollElementInitialRot(element) : self->GetDollElementInitialPos(element);
  PushCollected(L, value, kVector3);
  return 1;
}

int IsUsingDoll(lua_State* L) {
  Check(L, {kMesh}, "IsUsingDoll");
  tolua_pushbool(L, Self(L, "IsUsingDoll")->IsUsingDoll());
  return 1;
}

// SetSkeletalDollJointAngularDrive (joint, three drive vectors): the engine's drive takes the first two.
int SetSkeletalDollJointAngularDrive(lua_State* L) {
  Check(L, {kMesh, "string", kConstVector3, kConstVector3, kConstVector3},
        "SetSkeletalDollJointAngularDrive");
  const CVector3& first = FiniteRef<CVector3>(L, 3, "SetSkeletalDollJointAngularDrive");
  const CVector3& second = FiniteRef<CVector3>(L, 4, "SetSkeletalDollJointAngularDrive");
  // The returned reference is dropped on purpose. The call stays for its check: without it a nil
  // third vector would be accepted, while a nil in the first two raises.
  Ref<CVector3>(L, 5);
  CMeshObject* self = Self(L, "SetSkeletalDollJointAngularDrive");
  // A nil joint leaves the doll unchanged. The member has no result, so the script sees no
  // difference from a call that took effect.
  if (const char* joint = Text(L, 2)) self->SetSkeletalDollJointAngularDrive(joint, first, second);
  return 0;
}

// The three limits are read only when there is a joint name, and a nil name makes the call do
// nothing. The freeze members below report the same case as false.
int SetSkeletalDollJointHardLimits(lua_State* L) {
  Check(L, {kMesh, "string", "number", "number", "number"}, "SetSkeletalDollJointHardLimits");
  CMeshObject* self = Self(L, "SetSkeletalDollJointHardLimits");
  if (const char* joint = Text(L, 2))
    self->SetSkeletalDollJointHardLimits(joint, Float(L, 3), Float(L, 4), Float(L, 5));
  return 0;
}

int EnableSkeletalDollJointAngularDrive(lua_State* L) {
  Check(L, {kMesh, "string", "bool"}, "EnableSkeletalDollJointAngularDrive");
  CMeshObject* self = Self(L, "EnableSkeletalDollJointAngularDrive");
  if (const char* joint = Text(L, 2))
    self->EnableSkeletalDollJointAngularDrive(joint, tolua_getbool(L, 3, false));
  return 0;
}

// Argument 6 is read as an integer and the other four numbers as floats, matching the engine's
// parameters. A nil joint gives false before any of the numbers is read.
int FreezeDollHingeJoint(lua_State* L) {
  Check(L, {kMesh, "string", "number", "number", "number", "number", "number"}, "FreezeDollHingeJoint");
  CMeshObject* self = Self(L, "FreezeDollHingeJoint");
  const char* joint = Text(L, 2);
  tolua_pushbool(L, joint && self->FreezeDollHingeJoint(joint, Float(L, 3), Float(L, 4), Float(L, 5),
                                                        Int(L, 6), Float(L, 7)));
  return 1;
}

int FreezeDollSkeletalJoint(lua_State* L) {
  Check(L, {kMesh, "string"}, "FreezeDollSkeletalJoint");
  CMeshObject* self = Self(L, "FreezeDollSkeletalJoint");
  const char* joint = Text(L, 2);
  tolua_pushbool(L, joint && self->FreezeDollSkeletalJoint(joint));
  return 1;
}

// EnableCollisionWithDoll (flag, own element, other mesh, its element): false for a nil mesh.
int EnableCollisionWithDoll(lua_State* L) {
  Check(L, {kMesh, "bool", "string", kMesh, "string"}, "EnableCollisionWithDoll");
  // Nil and an object that is no mesh both come back as null here, so either one makes the result
  // false. The test of all three pointers below comes before the engine call because the engine is
  // handed them directly.
  CMeshObject* other = MeshArgument(L, 4);
  CMeshObject* self = Self(L, "EnableCollisionWithDoll");
  const char* element = Text(L, 3);
  const char* otherElement = Text(L, 5);
  tolua_pushbool(L,
                 other && element && otherElement &&
                     self->EnableCollisionWithDoll(tolua_getbool(L, 2, false), element, other, otherElement));
  return 1;
}

// ---- collision and contacts ----

int IsObstacle(lua_State* L) {
  Check(L, {kMesh}, "IsObstacle");
  tolua_pushbool(L, Self(L, "IsObstacle")->IsObstacle());
  return 1;
}

// Called with no arguments it passes true, false, true. The defaults apply by position, so to
// change only the third flag a script has to give the first two as well.
int TotalDisable(lua_State* L) {
  Check(L, {kMesh, Opt("bool"), Opt("bool"), Opt("bool")}, "TotalDisable");
  CMeshObject* self = Self(L, "TotalDisable");
  tolua_pushbool(L, self->TotalDisable(tolua_getbool(L, 2, true), tolua_getbool(L, 3, false),
                                       tolua_getbool(L, 4, true)));
  return 1;
}

// Differs from Text in that it never returns null: a missing body name is replaced by a string
// literal, so the contact flag members can call the engine without a test of their own.
const char* BodyName(lua_State* L, int index) {
  const char* name = Text(L, index);
  return name ? name : "";
}

// kPost selects the postprocessing or the processing flags, and with them the name shown in
// errors. The optional body name is argument 2 here but argument 3 in the setter, where the flags
// come first.
template <bool kPost>
int GetContactFlags(lua_State* L) {
  const char* name = kPost ? "GetContactPostprocessingFlags" : "GetContactProcessingFlags";
  Check(L, {kMesh, Opt("string")}, name);
  const CMeshObject* self = Self(L, name);
  const char* body = BodyName(L, 2);
  lua_pushnumber(L,
                 kPost ? self->GetContactPostprocessingFlags(body) : self->GetContactProcessingFlags(body));
  return 1;
}

template <bool kPost>
int SetContactFlags(lua_State* L) {
  const char* name = kPost ? "SetContactPostprocessingFlags" : "SetContactProcessingFlags";
  Check(L, {kMesh, "number", Opt("string")}, name);
  CMeshObject* self = Self(L, name);
  const char* body = BodyName(L, 3);
  // Both branches compile in both instances, so the two engine setters must keep the same
  // parameters. The flags are read as an integer and replace or combine as the engine's setter
  // decides.
  if (kPost) {
    self->SetContactPostprocessingFlags(Int(L, 2), body);
  } else {
    self->SetContactProcessingFlags(Int(L, 2), body);
  }
  return 0;
}

int IsInWater(lua_State* L) {
  Check(L, {kMesh}, "IsInWater");
  tolua_pushbool(L, Self(L, "IsInWater")->IsInWater());
  return 1;
}

// GetRollingVolume (axis, up, largest axis-up alignment, smallest velocity-axis alignment, smallest
// speed, speed range): from the main body's velocity; 0 without a physics body.
int GetRollingVolume(lua_State* L) {
  Check(L, {kMesh, "number", kConstVector3, "number", "number", "number", "number"}, "GetRollingVolume");
  const CVector3& up = FiniteRef<CVector3>(L, 3, "GetRollingVolume");
  const CMeshObject* self = Self(L, "GetRollingVolume");
  // The index selects the mode: below 0 the result depends on speed alone and neither alignment
  // limit is used; 0, 1 and 2 name an axis of the object; anything larger counts as 2.
  const int32_t axisIndex = Int(L, 2);
  const float maxUpAlignment = Float(L, 4), minAlignment = Float(L, 5), minSpeed = Float(L, 6),
              speedRange = Float(L, 7);
  // Every test that fails below leaves this 0 in place, so silence is the result without a body,
  // when too slow, or when the axis is out of its limits.
  float volume = 0.0f;
  if (self->physicsInst) {
    const CVector3 v = self->GetPhysicsVelocityVector();
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // speed > 0 is tested apart from the minimum because a script may pass a minimum of 0 or less,
    // and the speed is a divisor further down. isfinite keeps a NaN or infinite velocity out of
    // the volume.
    if (std::isfinite(speed) && speed >= minSpeed && speed > 0.0f) {
      // Rises from 0 at minSpeed to 1 at minSpeed + speedRange. With a minimum of 2 and a range of
      // 4, speed 3 gives 0.25, speed 5 gives 0.75 and speed 6 or more gives 1. A range of 0 or
      // less skips the division and gives full volume at once.
      const float ramp = speedRange > 0.0f ? std::min(1.0f, (speed - minSpeed) / speedRange) : 1.0f;
      if (axisIndex < 0) {
        // This form is scaled by the speed itself and so is not held to 1: with the same limits,
        // speed 3 gives 0.75 and speed 10 gives 10. The axis form below stays between 0 and 1.
        volume = speed * ramp;
      } else {
        // Only the upper end needs a limit, since negative indexes took the other branch.
        const CVector3 a = self->GetLocalAxisInGlobalCoords(std::min(axisIndex, 2));
        const float length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        const float upLength = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
        // Both lengths are divisors below. A zero up vector or a collapsed axis therefore gives 0
        // and not a NaN.
        if (length > 0.0f && upLength > 0.0f) {
          // The cosine of the angle between axis and up, without its sign: 0 when they are
          // perpendicular, 1 when parallel either way. Dividing by the lengths means neither
          // vector has to be normalized by the caller.
          const float upAlignment = std::fabs((a.x * up.x + a.y * up.y + a.z * up.z) / (length * upLength));
          // Taken the same way against the velocity, so rolling forwards and backwards sound
          // alike. An axis (1, 0, 0) and a velocity (3, 0, 4) have speed 5 and alignment 3 / 5 =
          // 0.6.
          const float alignment = std::fabs((a.x * v.x + a.y * v.y + a.z * v.z) / (length * speed));
          // Both limits are inclusive. With alignment 0.6 and the ramp of 0.75 from speed 5 above,
          // the volume is 0.45, provided minAlignment is at most 0.6.
          if (upAlignment <= maxUpAlignment && alignment >= minAlignment) volume = alignment * ramp;
        }
      }
    }
  }
  lua_pushnumber(L, volume);
  return 1;
}

int GetCollisionTypeString(lua_State* L) {
  Check(L, {kMesh}, "GetCollisionTypeString");
  tolua_pushstring(L, Self(L, "GetCollisionTypeString")->GetCollisionTypeString());
  return 1;
}

int HasCollisionGeometry(lua_State* L) {
  Check(L, {kMesh}, "HasCollisionGeometry");
  tolua_pushbool(L, Self(L, "HasCollisionGeometry")->HasCollisionGeometry());
  return 1;
}

// ---- mounts, hierarchy, geometry ----

int GetMyBoundingBox(lua_State* L) {
  // Asks for the const type because it changes nothing on the mesh, so a script holding a const
  // object may call it as well as one holding a plain object.
  Check(L, {kConstMesh}, "GetMyBoundingBox");
  CBoundingBox box;
  Self(L, "GetMyBoundingBox")->GetMyBoundingBox(box);
  PushCollected(L, box, kBoundingBox);
  return 1;
}

// The engine writes into a matrix passed by reference, while the script gets a return value. The
// local bridges the two, and the collected copy outlives it. GetMyBoundingBox and GunitoBarrello
// work the same way.
int GetMountPosition(lua_State* L) {
  Check(L, {kMesh, "number"}, "GetMountPosition");
  Matrix out;
  Self(L, "GetMountPosition")->GetMountPosition(out, Int(L, 2));
  PushCollected(L, out, kMatrix);
  return 1;
}

int GetPureMountPosition(lua_State* L) {
  Check(L, {kMesh, "number"}, "GetPureMountPosition");
  PushCollected(L, Self(L, "GetPureMountPosition")->GetPureMountPosition(Int(L, 2)), kMatrix);
  return 1;
}

int GetMountPositionVectorOnly(lua_State* L) {
  Check(L, {kMesh, "number"}, "GetMountPositionVectorOnly");
  // Set to zero first, so the pushed vector has defined numbers even where the engine leaves it
  // unwritten.
  CVector3 out(0.0f, 0.0f, 0.0f);
  Self(L, "GetMountPositionVectorOnly")->GetMountPositionVectorOnly(out, Int(L, 2));
  PushCollected(L, out, kVector3);
  return 1;
}

int GunitoBarrello(lua_State* L) {
  Check(L, {kMesh}, "GunitoBarrello");
  Matrix out;
  Self(L, "GunitoBarrello")->GunitoBarrello(out);
  PushCollected(L, out, kMatrix);
  return 1;
}

int AlignChildObjectsToMountPositions(lua_State* L) {
  Check(L, {kMesh}, "AlignChildObjectsToMountPositions");
  Self(L, "AlignChildObjectsToMountPositions")->AlignChildObjectsToMountPositions();
  return 0;
}

// MountToHierarchy (object, bone, mode, matrix nil) -> the bone's index; -1 for a nil object.
int MountToHierarchy(lua_State* L) {
  Check(L, {kMesh, kObject, "string", "number", Opt(kConstMatrix)}, "MountToHierarchy");
  // Any object may be mounted, not only a mesh, so this is a plain cast and not MeshArgument.
  auto* object = static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr));
  const auto* offset = static_cast<const Matrix*>(tolua_getusertype(L, 5, nullptr));
  CMeshObject* self = Self(L, "MountToHierarchy");
  const char* bone = Text(L, 3);
  // A nil bone name gives -1 just as a nil object does. A missing offset matrix is no failure: it
  // goes to the engine as null.
  lua_pushnumber(L, object && bone ? self->MountToHierarchy(object, bone, Int(L, 4), offset) : -1);
  return 1;
}

// The index passed to the engine is -1 when the script leaves it out. A nil object gives false
// without an engine call.
int UnmountFromHierarchy(lua_State* L) {
  Check(L, {kMesh, kObject, Opt("number")}, "UnmountFromHierarchy");
  auto* object = static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr));
  CMeshObject* self = Self(L, "UnmountFromHierarchy");
  tolua_pushbool(L, object && self->UnmountFromHierarchy(object, Int(L, 3, -1)));
  return 1;
}

// GetLocalAxisInGlobalCoords (axis): row 0, 1 or 2 of the world matrix, the index clamped.
int GetLocalAxisInGlobalCoords(lua_State* L) {
  Check(L, {kMesh, "number"}, "GetLocalAxisInGlobalCoords");
  const CMeshObject* self = Self(L, "GetLocalAxisInGlobalCoords");
  // The clamp makes every integer a valid row: -5 gives row 0 and 7 gives row 2. GetRollingVolume
  // treats a negative index differently, as its mode without an axis.
  PushCollected(L, self->GetLocalAxisInGlobalCoords(std::clamp(Int(L, 2), 0, 2)), kVector3);
  return 1;
}

// ---- materials, shaders, destruction, statistics ----

// SetShaderByRange and DisableMaterial take their arguments and change nothing.
int SetShaderByRange(lua_State* L) {
  // The arguments are checked although none is used, so a script with a wrong call is still
  // refused here, and a wrong self still raises.
  Check(L, {kMesh, "string", "number", "number", Opt("bool")}, "SetShaderByRange");
  Self(L, "SetShaderByRange")->SetShaderByRange();
  return 0;
}

int DisableMaterial(lua_State* L) {
  Check(L, {kMesh, "number", Opt("bool")}, "DisableMaterial");
  Self(L, "DisableMaterial")->DisableMaterial();
  return 0;
}

int IsDestroyed(lua_State* L) {
  Check(L, {kMesh}, "IsDestroyed");
  tolua_pushbool(L, Self(L, "IsDestroyed")->IsDestroyed());
  return 1;
}

// Without arguments it passes 0 and true.
int Destroy(lua_State* L) {
  Check(L, {kMesh, Opt("number"), Opt("bool")}, "Destroy");
  Self(L, "Destroy")->Destroy(Float(L, 2, 0), tolua_getbool(L, 3, true));
  return 0;
}

int InitSelectionOverride(lua_State* L) {
  Check(L, {kMesh}, "InitSelectionOverride");
  Self(L, "InitSelectionOverride")->InitSelectionOverride();
  return 0;
}

int ReleaseSelectionOverride(lua_State* L) {
  Check(L, {kMesh}, "ReleaseSelectionOverride");
  Self(L, "ReleaseSelectionOverride")->ReleaseSelectionOverride();
  return 0;
}

int GetMeshTriangleCount(lua_State* L) {
  Check(L, {kConstMesh}, "GetMeshTriangleCount");
  lua_pushnumber(L, Self(L, "GetMeshTriangleCount")->GetMeshTriangleCount());
  return 1;
}

// GetTotalTextureSize () -> the bytes of the loaded images of the distinct textures the mesh's materials
// name (a texture the texture manager does not hold counts 0).
int GetTotalTextureSize(lua_State* L) {
  Check(L, {kConstMesh}, "GetTotalTextureSize");
  const CMeshObject* self = Self(L, "GetTotalTextureSize");
  // A double holds whole byte counts exactly far past the 32-bit range, and it is the type
  // lua_pushnumber takes.
  double total = 0;
  const CMeshTemplate* tmpl = self->GetMeshTemplate();
  // Without a template or a texture manager there is nothing to look up, and the total stays 0.
  if (tmpl && gTextureManager) {
    // The ids already added. Several materials may share one texture: ids 4, 7, 4 with images of
    // 100 and 50 bytes come to 150, not 250.
    std::vector<int32_t> counted;
    for (const CMeshMaterial& material : tmpl->GetMesh().materials) {
      if (material.textureName.empty()) continue;
      // The lookup takes the kind along with the name, so the material's kind has to be translated
      // first: 1 is a character texture and any other value an object texture.
      const int32_t kind = material.textureKind == 1 ? TEXTURE_CHARACTER : TEXTURE_OBJECT;
      const int32_t id = gTextureManager->FindTexture(material.textureName.c_str(), kind);
      // The negative id must be ruled out before GetTexture is called with it. The search is
      // linear, which suits the short list of one mesh's textures.
      if (id < 0 || std::find(counted.begin(), counted.end(), id) != counted.end()) continue;
      counted.push_back(id);
      const CTexture* texture = gTextureManager->GetTexture(id);
      // A texture may be known to the manager without a loaded image, and it then adds nothing.
      if (texture && texture->image) total += texture->image->dataSize;
    }
  }
  lua_pushnumber(L, total);
  return 1;
}

int GetMaterialCount(lua_State* L) {
  Check(L, {kConstMesh}, "GetMaterialCount");
  lua_pushnumber(L, Self(L, "GetMaterialCount")->GetMaterialCount());
  return 1;
}

int HasCollidingTexture(lua_State* L) {
  Check(L, {kConstMesh}, "HasCollidingTexture");
  tolua_pushbool(L, Self(L, "HasCollidingTexture")->HasCollidingTexture());
  return 1;
}

// GetEnvMaterialNameSlow (index) -> the name, "n/a" without one, nil past the last material.
int GetEnvMaterialNameSlow(lua_State* L) {
  Check(L, {kMesh, "number"}, "GetEnvMaterialNameSlow");
  // A null pointer from the engine becomes nil in Lua, which is how the script recognises an index
  // past the end and can stop a loop over the materials.
  tolua_pushstring(L, Self(L, "GetEnvMaterialNameSlow")->GetEnvMaterialNameSlow(Int(L, 2)));
  return 1;
}

int KillSolidShadersAndSwitchToConstantColor(lua_State* L) {
  Check(L, {kMesh, kConstVector}, "KillSolidShadersAndSwitchToConstantColor");
  // The colour reference is taken before Self, so when both are wrong the script sees the error
  // about the vector.
  const Vector& colour = FiniteRef<Vector>(L, 2, "KillSolidShadersAndSwitchToConstantColor");
  Self(L, "KillSolidShadersAndSwitchToConstantColor")->KillSolidShadersAndSwitchToConstantColor(colour);
  return 0;
}

int EnableSolidShaderByIndex(lua_State* L) {
  Check(L, {kMesh, "number", "bool"}, "EnableSolidShaderByIndex");
  Self(L, "EnableSolidShaderByIndex")->EnableSolidShaderByIndex(Int(L, 2), tolua_getbool(L, 3, false));
  return 0;
}

// SetExtraAmbient (vector), then (red, green, blue), which hands a mismatch to the vector form.
int SetExtraAmbientVector(lua_State* L) {
  // The last form to be tried, so a mismatch here is final and raises. When neither form fits, the
  // error therefore describes the vector form.
  Check(L, {kMesh, kConstVector3}, "SetExtraAmbient");
  const CVector3& colour = FiniteRef<CVector3>(L, 2, "SetExtraAmbient");
  Self(L, "SetExtraAmbient")->extraAmbient = colour;
  return 0;
}

int SetExtraAmbientNumbers(lua_State* L) {
  // Args only inspects the stack, so the vector form finds the arguments untouched. A call with
  // one CVector3 fails at argument 2 and is passed on, while (0.2, 0.3, 0.4) is taken here.
  if (!Args(L, 1, {kMesh, "number", "number", "number"})) return SetExtraAmbientVector(L);
  Self(L, "SetExtraAmbient")->extraAmbient = CVector3(Float(L, 2), Float(L, 3), Float(L, 4));
  return 0;
}

int CheckMeshTextures(lua_State* L) {
  Check(L, {kMesh}, "CheckMeshTextures");
  // The named string keeps the characters alive until lua_pushstring has copied them.
  const std::string report = Self(L, "CheckMeshTextures")->CheckMeshTextures();
  lua_pushstring(L, report.c_str());
  return 1;
}

// Adds to the CMeshObject class table but does not create it. Unlike OpenMatrix, OpenMeshObject
// has no tolua_cclass call, so the class must be set up before it runs.
void Function(lua_State* L, const char* name, lua_CFunction function) {
  tolua_function(L, kMesh, name, function);
}

}  // namespace

void objects_package::OpenMeshObject(lua_State* L) {
  Function(L, "ActivateAnimation", ActivateAnimation);
  Function(L, "ReverseAnimation", ReverseAnimation);
  Function(L, "GetAnimationTime", GetAnimationTime);
  Function(L, "GetEventTime", GetEventTime);
  Function(L, "ActivatePhysicsAnimation", ActivatePhysicsAnimation);
  Function(L, "DeactivatePhysicsAnimation", DeactivatePhysicsAnimation);
  Function(L, "SetDollGhostMode", SetDollGhostMode);
  Function(L, "IsDollInGhostMode", IsDollInGhostMode);
  Function(L, "EnableDoll", EnableDoll);
  Function(L, "EnableConstraintsForDoll", EnableConstraintsForDoll);
  Function(L, "IsObstacle", IsObstacle);
  Function(L, "GetMyBoundingBox", GetMyBoundingBox);
  Function(L, "PauseAnimation", PauseAnimation);
  Function(L, "SetShaderByRange", SetShaderByRange);
  Function(L, "DisableMaterial", DisableMaterial);
  Function(L, "IsDestroyed", IsDestroyed);
  Function(L, "Destroy", Destroy);
  Function(L, "GetMountPosition", GetMountPosition);
  Function(L, "GetPureMountPosition", GetPureMountPosition);
  Function(L, "GetMountPositionVectorOnly", GetMountPositionVectorOnly);
  Function(L, "GunitoBarrello", GunitoBarrello);
  Function(L, "AlignChildObjectsToMountPositions", AlignChildObjectsToMountPositions);
  Function(L, "InitSelectionOverride", InitSelectionOverride);
  Function(L, "ReleaseSelectionOverride", ReleaseSelectionOverride);
  Function(L, "GetMeshTriangleCount", GetMeshTriangleCount);
  Function(L, "GetTotalTextureSize", GetTotalTextureSize);
  Function(L, "GetMaterialCount", GetMaterialCount);
  Function(L, "HasCollidingTexture", HasCollidingTexture);
  Function(L, "GetEnvMaterialNameSlow", GetEnvMaterialNameSlow);
  Function(L, "KillSolidShadersAndSwitchToConstantColor", KillSolidShadersAndSwitchToConstantColor);
  Function(L, "EnableSolidShaderByIndex", EnableSolidShaderByIndex);
  // The order of this pair matters: the second registration takes over the name, and its function
  // falls back to the first. Swapped, the vector form would answer alone and calls with three
  // numbers would be refused.
  Function(L, "SetExtraAmbient", SetExtraAmbientVector);
  Function(L, "SetExtraAmbient", SetExtraAmbientNumbers);
  Function(L, "TotalDisable", TotalDisable);
  // The template flag must agree with the registered name: false is processing, true is
  // postprocessing. A mix-up would still compile, but it would work on the other set of flags and
  // name the wrong member in errors.
  Function(L, "GetContactProcessingFlags", GetContactFlags<false>);
  Function(L, "SetContactProcessingFlags", SetContactFlags<false>);
  Function(L, "GetContactPostprocessingFlags", GetContactFlags<true>);
  Function(L, "SetContactPostprocessingFlags", SetContactFlags<true>);
  Function(L, "GetDollElementInitialPos", DollElementInitial<false>);
  Function(L, "GetDollElementInitialRot", DollElementInitial<true>);
  Function(L, "IsUsingDoll", IsUsingDoll);
  Function(L, "SetSkeletalDollJointAngularDrive", SetSkeletalDollJointAngularDrive);
  Function(L, "SetSkeletalDollJointHardLimits", SetSkeletalDollJointHardLimits);
  Function(L, "EnableSkeletalDollJointAngularDrive", EnableSkeletalDollJointAngularDrive);
  Function(L, "FreezeDollHingeJoint", FreezeDollHingeJoint);
  Function(L, "FreezeDollSkeletalJoint", FreezeDollSkeletalJoint);
  Function(L, "EnableCollisionWithDoll", EnableCollisionWithDoll);
  Function(L, "IsInWater", IsInWater);
  Function(L, "GetLocalAxisInGlobalCoords", GetLocalAxisInGlobalCoords);
  Function(L, "GetRollingVolume", GetRollingVolume);
  Function(L, "MountToHierarchy", MountToHierarchy);
  Function(L, "UnmountFromHierarchy", UnmountFromHierarchy);
  Function(L, "GetCollisionTypeString", GetCollisionTypeString);
  Function(L, "HasCollisionGeometry", HasCollisionGeometry);
  Function(L, "CheckMeshTextures", CheckMeshTextures);
}
