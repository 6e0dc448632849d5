// The game control for scripts, CGameControl (gGame.Control, and the global gGameControl, nil while no
// game runs): the camera modes and their poses, the camera effects, the settings records handed over
// with UseNewSettings, the player's vehicle, the input lock and the embedded targetter.
//
// Safe forms: camera poses take no number or vector that is not finite; the camera pose getters hand
// out references that the camera releases when it is deleted (a held one then raises "invalid 'self'");
// nil is refused as the targetter.

#include <cmath>
#include <cstdio>

#include "bindings/BindingSupport.h"
#include "bindings/GamePackage.h"
#include "bindings/MathPackage.h"
#include "character/GameControl.h"
#include "character/vehicles/VehicleObject.h"
#include "game/Game.h"
#include "render/camera/Camera.h"
#include "render/camera/GameCamera.h"

namespace {

using namespace bind;
using math_package::kConstVector;
using math_package::kConstVector3;
using math_package::kVector3;

// Exposes the camera and vehicle control of the running game to Lua. Handlers check the stack,
// turn script values into finite floats, vectors and object pointers, and then call CGameControl;
// templates cover the methods that share a shape. Most calls work on the receiver, but the camera
// pose getters read the current camera, and the targetter rotation also takes the aim point from
// gGame. Some results are live references into the control or the camera, others are separate
// values, and this decides what a script sees after a later frame. OpenGameControl registers
// everything.
constexpr const char* kControl = "CGameControl";
constexpr const char* kObject = "CBaseObject";
constexpr const char* kMesh = "CMeshObject";
constexpr const char* kCameraObject = "CCameraObject";
constexpr const char* kPathObject = "CPathObject";
constexpr const char* kVehicle = "CVehicleObject";
constexpr const char* kConstTime = "const CGameTime";
constexpr const char* kTargetter = "CTargetter";

// Fetches the receiver of a method call from the script; handlers call it after Args and use the
// pointer without testing it.
CGameControl* Self(lua_State* L, const char* method) {
  return SelfOf<CGameControl>(L, method);
}

// The counterpart for variables, whose access does not go through Args, so a missing receiver has
// to be caught here before it is dereferenced.
CGameControl* VariableSelf(lua_State* L, const char* variable) {
  auto* self = static_cast<CGameControl*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, variable);
  return self;
}

// The cast checks nothing, so Args must already have accepted the class at this index. An optional
// object that was left out comes back as null.
CBaseObject* ObjectAt(lua_State* L, int index) {
  return static_cast<CBaseObject*>(tolua_getusertype(L, index, nullptr));
}

void PushVector3(lua_State* L, const CVector3& value) {
  PushCollected(L, value, kVector3);
}

// A finite number, or the error naming the function: camera poses take no NaN or infinity.
float Finite(lua_State* L, int index, const char* name, double def = 0) {
  // The default stands in for an omitted argument, so it matters only where the handler declares
  // that argument optional.
  return FiniteFloat(L, index, name, def);
}

CVector3 FiniteVector(lua_State* L, int index, const char* name) {
  return FiniteRef<CVector3>(L, index, name);
}

// A Vector passed by value: its x, y and z.
CVector3 FiniteVectorOf4(lua_State* L, int index, const char* name) {
  // The reference points at the script's own vector; the return below copies the three parts out,
  // so later changes to that vector do not reach the camera.
  const Vector& v = Ref<Vector>(L, index);
  // Only x, y and z are tested, because they are the parts passed on. One NaN or infinity among
  // them is enough to refuse the whole vector.
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) NotFinite(L, index, "vector", name);
  return CVector3(v.x, v.y, v.z);
}

// ---- variables ----

int GetForceObjectBlending(lua_State* L) {
  // The field is a number in the control, and any nonzero value reads as true.
  tolua_pushbool(L, VariableSelf(L, "ForceObjectBlending")->ForceObjectBlending != 0);
  return 1;
}

int SetForceObjectBlending(lua_State* L) {
  CGameControl* self = VariableSelf(L, "ForceObjectBlending");
  // Without this check a value of the wrong type would quietly turn into the fallback false
  // instead of raising an error.
  if (!tolua_istype(L, 2, tolua_tag(L, "bool"), 0)) InvalidAssignment(L);
  // Stores exactly 1 or 0, which matches the nonzero test in the getter.
  self->ForceObjectBlending = tolua_getbool(L, 2, false) ? 1 : 0;
  return 0;
}

// The embedded targetter as a reference into the control.
int GetTargetter(lua_State* L) {
  CGameControl* self = VariableSelf(L, "Targetter");
  // Since this is no copy, changes a script makes through the result reach the control directly.
  // Index 1 is the control that contains the targetter.
  PushReference(L, &self->Targetter, kTargetter, 1);
  return 1;
}

// Copies a whole targetter into the embedded one; nil leaves nothing to copy and is refused.
int SetTargetter(lua_State* L) {
  CGameControl* self = VariableSelf(L, "Targetter");
  // The const tag is enough because the source is only read.
  if (!tolua_istype(L, 2, tolua_tag(L, "const CTargetter"), 0)) InvalidAssignment(L);
  const auto* from = static_cast<const CTargetter*>(tolua_getusertype(L, 2, nullptr));
  // The copy below dereferences the pointer, so null has to stop here.
  if (!from) InvalidAssignment(L);
  // The contents are replaced while the embedded object keeps its address, so a reference fetched
  // earlier through the getter shows the new values.
  game_package::CopyTargetter(self->Targetter, *from);
  return 0;
}

// ---- methods ----

template <void (CGameControl::*kCall)(), const char* kName>
int Plain(lua_State* L) {
  // Only the receiver is listed, so this shape fits methods without arguments; the command is not
  // run when the check fails.
  if (!Args(L, 1, {kControl})) FunctionError(L, kName);
  (Self(L, kName)->*kCall)();
  return 0;
}
constexpr char kStopBackShockEffect[] = "StopBackShockEffect";
constexpr char kStopQuakeEffect[] = "StopQuakeEffect";
constexpr char kUseFreeCameraPlayer[] = "UseFreeCameraPlayer";
constexpr char kUseScreenShotCamera[] = "UseScreenShotCamera";
constexpr char kApplyCurrentSettings[] = "ApplyCurrentSettings";
constexpr char kResetCameraToPlayer[] = "ResetCameraToPlayer";
constexpr char kApplySettingsNow[] = "ApplySettingsNow";
constexpr char kResetVehicleCamera[] = "ResetVehicleCamera";
constexpr char kLockInput[] = "LockInput";
constexpr char kUnlockInput[] = "UnlockInput";

template <void (CGameControl::*kCall)(float), const char* kName>
int NumberCall(lua_State* L) {
  // Every method bound through this template gets the finite check on its number, so adding one
  // here needs no check of its own.
  if (!Args(L, 1, {kControl, "number"})) FunctionError(L, kName);
  (Self(L, kName)->*kCall)(Finite(L, 2, kName));
  return 0;
}
constexpr char kSetMouseSensitivityMultiplier[] = "SetMouseSensitivityMultiplier";
constexpr char kAddCameraLenghtDistance[] = "AddCameraLenghtDistance";
constexpr char kSetCameraFOV[] = "SetCameraFOV";
constexpr char kSetFov[] = "SetFov";

template <void (CGameControl::*kCall)(bool), const char* kName>
int BoolCall(lua_State* L) {
  if (!Args(L, 1, {kControl, "bool"})) FunctionError(L, kName);
  (Self(L, kName)->*kCall)(tolua_getbool(L, 2, false));
  return 0;
}
constexpr char kSetMouseLookMode[] = "SetMouseLookMode";
constexpr char kSetTPPMode[] = "SetTPPMode";

template <bool (CGameControl::*kQuery)() const, const char* kName>
int Query(lua_State* L) {
  if (!Args(L, 1, {kControl})) FunctionError(L, kName);
  // The member pointer type requires a const method, so a query bound here cannot be one declared
  // as changing the control.
  tolua_pushbool(L, (Self(L, kName)->*kQuery)());
  return 1;
}
constexpr char kIsPropertyTransitionActive[] = "IsPropertyTransitionActive";
constexpr char kIsInterpolating[] = "IsInterpolating";
constexpr char kIsFreeCamera[] = "IsFreeCamera";
constexpr char kIsMouseLookMode[] = "IsMouseLookMode";

template <float (CGameControl::*kQuery)() const, const char* kName>
int NumberQuery(lua_State* L) {
  if (!Args(L, 1, {kControl})) FunctionError(L, kName);
  tolua_pushnumber(L, (Self(L, kName)->*kQuery)());
  return 1;
}
constexpr char kGetMouseSensitivityMultiplier[] = "GetMouseSensitivityMultiplier";
constexpr char kGetCameraFOV[] = "GetCameraFOV";

// The control's zoom request does nothing: the wheel and the settings drive the camera distance.
int Zoom(lua_State* L) {
  if (!Args(L, 1, {kControl, "number"})) FunctionError(L, "Zoom");
  // The result is dropped on purpose: the call stays for its check of the receiver.
  Self(L, "Zoom");
  return 0;
}

int StartBackShockEffect(lua_State* L) {
  const char* name = "StartBackShockEffect";
  if (!Args(L, 1, {kControl, kConstTime, "number", "number", Opt("number")})) FunctionError(L, name);
  // Copied into a local, so the effect's start time does not depend on the script's clock object,
  // which may be a live reference such as gGame.CurrentFrameTime.
  const CGameTime start = Ref<CGameTime>(L, 2);
  // Only the last number is optional, and it becomes 0.5 when left out.
  Self(L, name)->StartBackShockEffect(start, Finite(L, 3, name), Finite(L, 4, name), Finite(L, 5, name, 0.5));
  return 0;
}

int StartQuakeEffect(lua_State* L) {
  const char* name = "StartQuakeEffect";
  if (!Args(L, 1, {kControl, kConstTime, "number", "number", "number", "number", "number"}))
    FunctionError(L, name);
  // The start time is copied as in StartBackShockEffect, but here all five numbers are required.
  const CGameTime start = Ref<CGameTime>(L, 2);
  Self(L, name)->StartQuakeEffect(start, Finite(L, 3, name), Finite(L, 4, name), Finite(L, 5, name),
                                  Finite(L, 6, name), Finite(L, 7, name));
  return 0;
}

int SetLinkedCameraDollObject(lua_State* L) {
  const char* name = "SetLinkedCameraDollObject";
  if (!Args(L, 1, {kControl, kMesh, "string"})) FunctionError(L, name);
  // The object is declared as a mesh in the argument list and passed on as its base type; the
  // string goes along unchanged.
  Self(L, name)->SetLinkedCameraDollObject(ObjectAt(L, 2), tolua_getstring(L, 3, nullptr));
  return 0;
}

int UseLinkedCamera(lua_State* L) {
  const char* name = "UseLinkedCamera";
  // Position and rotation are Vector here, while the free and locked camera poses take Vector3,
  // hence the separate conversion helper.
  if (!Args(L, 1, {kControl, kMesh, kConstVector, kConstVector, "number", Opt("bool")}))
    FunctionError(L, name);
  // The values are read into locals one after the other, so the first bad one is the one reported,
  // and all of them are checked before the camera mode changes.
  const CVector3 position = FiniteVectorOf4(L, 3, name), rotation = FiniteVectorOf4(L, 4, name);
  const float zoom = Finite(L, 5, name);
  Self(L, name)->UseLinkedCamera(ObjectAt(L, 2), position, rotation, zoom, tolua_getbool(L, 6, false));
  return 0;
}

int UseAssociatedCamera(lua_State* L) {
  const char* name = "UseAssociatedCamera";
  if (!Args(L, 1, {kControl, kMesh, "string", Opt("bool")})) FunctionError(L, name);
  // The optional flag at index 4 is false when left out.
  Self(L, name)->UseAssociatedCamera(ObjectAt(L, 2), tolua_getstring(L, 3, nullptr),
                                     tolua_getbool(L, 4, false));
  return 0;
}

int UseObjectCamera(lua_State* L) {
  const char* name = "UseObjectCamera";
  if (!Args(L, 1, {kControl, kCameraObject, Opt("number")})) FunctionError(L, name);
  // The optional number is 0 when left out, and a given one must be finite like any other camera
  // value.
  Self(L, name)->UseObjectCamera(ObjectAt(L, 2), Finite(L, 3, name, 0));
  return 0;
}

// A pose operation with two forms: no arguments, or (position, rotation, zoom).
template <void (CGameControl::*kPlain)(),
          void (CGameControl::*kPose)(const CVector3&, const CVector3&, float), const char* kName>
int PoseCall(lua_State* L) {
  // A mismatch here is not an error yet; it only means that something follows the receiver, and
  // the pose form is tried next.
  if (Args(L, 1, {kControl})) {
    (Self(L, kName)->*kPlain)();
    return 0;
  }
  // The second mismatch is the one that raises. A call with a position alone fits neither form and
  // ends here, so the three pose values come together or not at all.
  if (!Args(L, 1, {kControl, kConstVector3, kConstVector3, "number"})) FunctionError(L, kName);
  // All three values are checked before the control is called, so a bad zoom does not leave a
  // half-applied pose.
  const CVector3 position = FiniteVector(L, 2, kName), rotation = FiniteVector(L, 3, kName);
  const float zoom = Finite(L, 4, kName);
  (Self(L, kName)->*kPose)(position, rotation, zoom);
  return 0;
}
constexpr char kUseFreeCamera[] = "UseFreeCamera";
constexpr char kUseLockedCamera[] = "UseLockedCamera";

int UsePathCamera(lua_State* L) {
  const char* name = "UsePathCamera";
  if (!Args(L, 1, {kControl, kPathObject})) FunctionError(L, name);
  Self(L, name)->UsePathCamera(ObjectAt(L, 2));
  return 0;
}

int UseFreeCameraDelta(lua_State* L) {
  const char* name = "UseFreeCameraDelta";
  if (!Args(L, 1, {kControl, kConstVector3, kConstVector3, "number"})) FunctionError(L, name);
  // All three parts go through the finite check, because an increment of NaN would spoil whatever
  // it is added to.
  Self(L, name)->UseFreeCameraDelta(FiniteVector(L, 2, name), FiniteVector(L, 3, name), Finite(L, 4, name));
  return 0;
}

int SetSpringCameraTarget(lua_State* L) {
  const char* name = "SetSpringCameraTarget";
  if (!Args(L, 1, {kControl, kObject})) FunctionError(L, name);
  Self(L, name)->SetSpringCameraTarget(ObjectAt(L, 2));
  return 0;
}

int AddSpringCameraBias(lua_State* L) {
  const char* name = "AddSpringCameraBias";
  if (!Args(L, 1, {kControl, kConstVector3})) FunctionError(L, name);
  // The bias is checked like a pose, since it too ends up in the camera.
  Self(L, name)->AddSpringCameraBias(FiniteVector(L, 2, name));
  return 0;
}

int SetCurrentCameraRotation(lua_State* L) {
  const char* name = "SetCurrentCameraRotation";
  if (!Args(L, 1, {kControl, "number", "number"})) FunctionError(L, name);
  Self(L, name)->SetCurrentCameraRotation(Finite(L, 2, name), Finite(L, 3, name));
  return 0;
}

// The record is copied into the control's own settings; the number is not used by the transition.
int UseNewSettings(lua_State* L) {
  const char* name = "UseNewSettings";
  if (!Args(L, 1, {kControl, "const CCameraSettings", Opt("number"), Opt("bool")})) FunctionError(L, name);
  const CCameraSettings& settings = Ref<CCameraSettings>(L, 2);
  // The flag sits at index 4, behind the unused number, so a script has to fill that place to
  // reach it, for example UseNewSettings(settings, 0, true). With fewer arguments the flag is
  // false.
  Self(L, name)->UseNewSettings(settings, tolua_getbool(L, 4, false));
  return 0;
}

int ApplyCamera(lua_State* L) {
  const char* name = "ApplyCamera";
  if (!Args(L, 1, {kControl, Opt("number"), Opt("number")})) FunctionError(L, name);
  // Called without arguments this passes 0 and 1. The first number must be finite, the second is
  // converted to an integer.
  Self(L, name)->ApplyCamera(Finite(L, 2, name, 0), Int(L, 3, 1));
  return 0;
}

// The current camera's position, rotation (any camera) and rotated position (a game camera's) as
// references into the camera, which releases them when it is deleted; a zero vector without one.
template <int kWhich, const char* kName>
int CameraPose(lua_State* L) {
  if (!Args(L, 1, {kControl})) FunctionError(L, kName);
  // Run for the receiver check alone; the pose itself comes from the current camera and not from
  // this control.
  Self(L, kName);
  // A borrowed pointer: the global keeps ownership, and nothing here extends the camera's life.
  CCamera* camera = gCurrentCamera.get();
  // Stays null when there is no suitable camera, which leads to the zero vector below.
  Vector* field = nullptr;
  if (camera && kWhich == 0) field = &camera->camPosition;
  if (camera && kWhich == 1) field = &camera->camRotation;
  // The rotated position exists only on a GameCamera, so it is looked up separately. With a camera
  // of another kind in use, the first two getters still answer with its pose while this one gives
  // the zero vector.
  if (GameCamera* game = CGameControl::GetGameCamera(); game && kWhich == 2) field = &game->rotatedPosition;
  if (!field) {
    // This zero is a separate value, not a reference: a script that keeps it will not see a camera
    // that appears later and has to ask again.
    PushCollected(L, CVector3(0, 0, 0), kConstVector3);
    return 1;
  }
  // The result follows the camera as it moves, and the const tag marks it as read-only. To compare
  // two moments, a script must save x, y and z as numbers.
  tolua_pushusertype(L, field, tolua_tag(L, kConstVector3));
  return 1;
}
constexpr char kGetCameraPosition[] = "GetCameraPosition";
constexpr char kGetCameraRotation[] = "GetCameraRotation";
constexpr char kGetRotatedCameraPosition[] = "GetRotatedCameraPosition";

int GetCameraZoom(lua_State* L) {
  if (!Args(L, 1, {kControl})) FunctionError(L, "GetCameraZoom");
  Self(L, "GetCameraZoom");
  // Unlike the poses, the zoom is pushed as a plain number, so a kept value does not change;
  // without a camera it is 0.
  tolua_pushnumber(L, gCurrentCamera ? gCurrentCamera->camZoom : 0.0);
  return 1;
}

int UseSpringCamera(lua_State* L) {
  const char* name = "UseSpringCamera";
  if (!Args(L, 1, {kControl, kObject, "number", "number", "number", Opt(kObject)})) FunctionError(L, name);
  // The three numbers are required and must be finite. The second object, at index 6, is optional
  // and passed as null when left out.
  Self(L, name)->UseSpringCamera(ObjectAt(L, 2), Finite(L, 3, name), Finite(L, 4, name), Finite(L, 5, name),
                                 ObjectAt(L, 6));
  return 0;
}

int SetPlayerVehicle(lua_State* L) {
  const char* name = "SetPlayerVehicle";
  if (!Args(L, 1, {kControl, kVehicle})) FunctionError(L, name);
  // Args has accepted a CVehicleObject at index 2, which is what makes this unchecked cast valid.
  auto* vehicle = static_cast<CVehicleObject*>(tolua_getusertype(L, 2, nullptr));
  Self(L, name)->SetPlayerVehicle(vehicle);
  return 0;
}

int SetVehicleView(lua_State* L) {
  if (!Args(L, 1, {kControl, "number"})) FunctionError(L, "SetVehicleView");
  // The view is chosen by a whole number; a fraction is cut off, so 1.9 selects view 1.
  Self(L, "SetVehicleView")->SetVehicleView(Int(L, 2));
  return 0;
}

int GetPlayerVehicle(lua_State* L) {
  if (!Args(L, 1, {kControl})) FunctionError(L, "GetPlayerVehicle");
  PushSceneObject(L, Self(L, "GetPlayerVehicle")->GetPlayerVehicle());
  return 1;
}

int LockVehicleControl(lua_State* L) {
  // All three flags are required, so a script has to state each lock on every call.
  if (!Args(L, 1, {kControl, "bool", "bool", "bool"})) FunctionError(L, "LockVehicleControl");
  Self(L, "LockVehicleControl")
      ->LockVehicleControl(tolua_getbool(L, 2, false), tolua_getbool(L, 3, false),
                           tolua_getbool(L, 4, false));
  return 0;
}

int SetSpecialCameraMode(lua_State* L) {
  if (!Args(L, 1, {kControl, "bool", Opt("bool")})) FunctionError(L, "SetSpecialCameraMode");
  // The second flag is optional and counts as false when left out.
  Self(L, "SetSpecialCameraMode")
      ->SetSpecialCameraMode(tolua_getbool(L, 2, false), tolua_getbool(L, 3, false));
  return 0;
}

// The argument is taken and does not change the answer.
int IsSpecialCameraMode(lua_State* L) {
  if (!Args(L, 1, {kControl, Opt("bool")})) FunctionError(L, "IsSpecialCameraMode");
  tolua_pushbool(L, Self(L, "IsSpecialCameraMode")->IsSpecialCameraMode());
  return 1;
}

int GetTargetterRotation(lua_State* L) {
  if (!Args(L, 1, {kControl})) FunctionError(L, "GetTargetterRotation");
  // The aim point belongs to the game object, not to the control. After
  // gGame:SetTargetterPosition(0.5, 0.5) the rotation is worked out for whatever point the game
  // then reports, so the two bindings have to be used together.
  const CVector2 aim = gGame.GetTargetterPosition();
  // The computed rotation goes out as a value of its own, so it does not follow the aim point; a
  // script asks again after moving it.
  PushVector3(L, Self(L, "GetTargetterRotation")->GetTargetterRotation(aim.x, aim.y));
  return 1;
}

int ComputeForwardAngle(lua_State* L) {
  if (!Args(L, 1, {kControl})) FunctionError(L, "ComputeForwardAngle");
  tolua_pushnumber(L, Self(L, "ComputeForwardAngle")->ComputeForwardAngle());
  return 1;
}

int GetGameControl(lua_State* L) {
  // Tested on each access, so the script's global follows the pointer: it turns nil when the
  // control goes away and comes back with a new one.
  if (gGameControl) {
    tolua_pushusertype(L, gGameControl, tolua_tag(L, kControl));
  } else {
    lua_pushnil(L);
  }
  return 1;
}

}  // namespace

// The class is created before its members, which are attached to it by name. Where a name array
// appears twice in a registration, the first use sets the script name and the second the name in
// error messages, so both must be the same array.
void game_package::OpenGameControl(lua_State* L) {
  tolua_cclass(L, kControl, "");
  tolua_tablevar(L, kControl, "ForceObjectBlending", GetForceObjectBlending, SetForceObjectBlending);
  tolua_function(L, kControl, "Zoom", Zoom);
  tolua_function(L, kControl, kSetMouseSensitivityMultiplier,
                 NumberCall<&CGameControl::SetMouseSensitivityMultiplier, kSetMouseSensitivityMultiplier>);
  tolua_function(L, kControl, kGetMouseSensitivityMultiplier,
                 NumberQuery<&CGameControl::GetMouseSensitivityMultiplier, kGetMouseSensitivityMultiplier>);
  tolua_function(L, kControl, "StartBackShockEffect", StartBackShockEffect);
  tolua_function(L, kControl, "StartQuakeEffect", StartQuakeEffect);
  tolua_function(L, kControl, kStopBackShockEffect,
                 Plain<&CGameControl::StopBackShockEffect, kStopBackShockEffect>);
  tolua_function(L, kControl, kStopQuakeEffect, Plain<&CGameControl::StopQuakeEffect, kStopQuakeEffect>);
  tolua_function(L, kControl, "SetLinkedCameraDollObject", SetLinkedCameraDollObject);
  tolua_function(L, kControl, "UseLinkedCamera", UseLinkedCamera);
  tolua_function(L, kControl, "UseAssociatedCamera", UseAssociatedCamera);
  tolua_function(L, kControl, "UseObjectCamera", UseObjectCamera);
  // Both forms of UseLockedCamera and of UseFreeCamera are one binding each: the pose form, else the
  // form without arguments.
  tolua_function(L, kControl, kUseLockedCamera,
                 PoseCall<&CGameControl::UseLockedCamera, &CGameControl::UseLockedCamera, kUseLockedCamera>);
  tolua_function(L, kControl, "UsePathCamera", UsePathCamera);
  // The two identical member names pick different overloads: the template's parameter types select
  // the form without arguments for the first and the pose form for the second.
  tolua_function(L, kControl, kUseFreeCamera,
                 PoseCall<&CGameControl::UseFreeCamera, &CGameControl::UseFreeCamera, kUseFreeCamera>);
  tolua_function(L, kControl, "UseFreeCameraDelta", UseFreeCameraDelta);
  tolua_function(L, kControl, kUseFreeCameraPlayer,
                 Plain<&CGameControl::UseFreeCameraPlayer, kUseFreeCameraPlayer>);
  tolua_function(L, kControl, kUseScreenShotCamera,
                 Plain<&CGameControl::UseScreenShotCamera, kUseScreenShotCamera>);
  tolua_function(L, kControl, kAddCameraLenghtDistance,
                 NumberCall<&CGameControl::AddCameraLenghtDistance, kAddCameraLenghtDistance>);
  tolua_function(L, kControl, "SetSpringCameraTarget", SetSpringCameraTarget);
  tolua_function(L, kControl, "AddSpringCameraBias", AddSpringCameraBias);
  tolua_function(L, kControl, "SetCurrentCameraRotation", SetCurrentCameraRotation);
  tolua_function(L, kControl, "UseNewSettings", UseNewSettings);
  tolua_function(L, kControl, kSetMouseLookMode,
                 BoolCall<&CGameControl::SetMouseLookMode, kSetMouseLookMode>);
  tolua_function(L, kControl, "ApplyCamera", ApplyCamera);
  // The number selects the field: 0 is the camera position, 1 its rotation and 2 the game camera's
  // rotated position. It must match the name beside it, since nothing else ties the two together.
  tolua_function(L, kControl, kGetCameraPosition, CameraPose<0, kGetCameraPosition>);
  tolua_function(L, kControl, kGetCameraRotation, CameraPose<1, kGetCameraRotation>);
  tolua_function(L, kControl, kGetRotatedCameraPosition, CameraPose<2, kGetRotatedCameraPosition>);
  tolua_function(L, kControl, "GetCameraZoom", GetCameraZoom);
  tolua_function(L, kControl, kGetCameraFOV, NumberQuery<&CGameControl::GetCameraFOV, kGetCameraFOV>);
  tolua_function(L, kControl, kApplyCurrentSettings,
                 Plain<&CGameControl::ApplyCurrentSettings, kApplyCurrentSettings>);
  tolua_function(L, kControl, kResetCameraToPlayer,
                 Plain<&CGameControl::ResetCameraToPlayer, kResetCameraToPlayer>);
  tolua_function(L, kControl, kIsPropertyTransitionActive,
                 Query<&CGameControl::IsPropertyTransitionActive, kIsPropertyTransitionActive>);
  tolua_function(L, kControl, kApplySettingsNow, Plain<&CGameControl::ApplySettingsNow, kApplySettingsNow>);
  tolua_function(L, kControl, kIsInterpolating, Query<&CGameControl::IsInterpolating, kIsInterpolating>);
  tolua_function(L, kControl, kIsFreeCamera, Query<&CGameControl::IsFreeCamera, kIsFreeCamera>);
  tolua_function(L, kControl, kIsMouseLookMode, Query<&CGameControl::IsMouseLookMode, kIsMouseLookMode>);
  tolua_function(L, kControl, kSetCameraFOV, NumberCall<&CGameControl::SetCameraFOV, kSetCameraFOV>);
  tolua_function(L, kControl, kSetFov, NumberCall<&CGameControl::SetFov, kSetFov>);
  tolua_function(L, kControl, kSetTPPMode, BoolCall<&CGameControl::SetTPPMode, kSetTPPMode>);
  tolua_function(L, kControl, "UseSpringCamera", UseSpringCamera);
  tolua_function(L, kControl, "SetPlayerVehicle", SetPlayerVehicle);
  tolua_function(L, kControl, "SetVehicleView", SetVehicleView);
  tolua_function(L, kControl, "GetPlayerVehicle", GetPlayerVehicle);
  tolua_function(L, kControl, kResetVehicleCamera,
                 Plain<&CGameControl::ResetVehicleCamera, kResetVehicleCamera>);
  tolua_function(L, kControl, "LockVehicleControl", LockVehicleControl);
  tolua_function(L, kControl, "SetSpecialCameraMode", SetSpecialCameraMode);
  tolua_function(L, kControl, "IsSpecialCameraMode", IsSpecialCameraMode);
  tolua_function(L, kControl, "GetTargetterRotation", GetTargetterRotation);
  tolua_function(L, kControl, "ComputeForwardAngle", ComputeForwardAngle);
  tolua_function(L, kControl, kLockInput, Plain<&CGameControl::LockInput, kLockInput>);
  tolua_function(L, kControl, kUnlockInput, Plain<&CGameControl::UnlockInput, kUnlockInput>);
  // Reading gives a live reference and assigning copies into it, so the control keeps the same
  // embedded targetter for its whole life.
  tolua_tablevar(L, kControl, "Targetter", GetTargetter, SetTargetter);
  // No setter is given, so a script cannot install another control through this name; the
  // assignable one is gGame.Control.
  tolua_globalvar(L, "gGameControl", GetGameControl, nullptr);
}
