// Camera settings records for scripts, CCameraSettings: "instance" gives a zeroed record (collected),
// whose 57 fields scripts fill and hand to the game control (UseNewSettings copies it). The two vector
// fields are pushed as live references into the record, which they keep alive.
//
// Safe forms: a number that is not finite is refused (it would reach the camera's poses), and so is nil
// for a vector field (there is nothing to copy from).

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "bindings/BindingSupport.h"
#include "bindings/GamePackage.h"
#include "bindings/MathPackage.h"
#include "character/CameraSettings.h"

namespace {

using namespace bind;
using math_package::kConstVector3;
using math_package::kVector3;

constexpr char kSettings[] = "CCameraSettings";

CCameraSettings* SettingsSelf(lua_State* L, const char* field) {
  auto* self = static_cast<CCameraSettings*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, field);
  return self;
}

int InstanceSettings(lua_State* L) {
  if (!Args(L, 2, {})) FunctionError(L, "instance");
  PushCollected(L, CCameraSettings(), kSettings);
  return 1;
}

// A field as a number (integer and float fields) or a boolean (byte fields).
template <auto kMember, const char* kName>
int GetSetting(lua_State* L) {
  const CCameraSettings* self = SettingsSelf(L, kName);
  using T = std::remove_cvref_t<decltype(self->*kMember)>;
  if constexpr (std::is_same_v<T, uint8_t>) {
    tolua_pushbool(L, (self->*kMember) != 0);
  } else {
    lua_pushnumber(L, static_cast<double>(self->*kMember));
  }
  return 1;
}

// A boolean stores 1 or 0; a number rounds to single precision for a float field and is truncated
// toward zero for an integer field.
template <auto kMember, const char* kName>
int SetSetting(lua_State* L) {
  CCameraSettings* self = SettingsSelf(L, kName);
  using T = std::remove_cvref_t<decltype(self->*kMember)>;
  if constexpr (std::is_same_v<T, uint8_t>) {
    if (!tolua_istype(L, 2, tolua_tag(L, "bool"), 0)) InvalidAssignment(L);
    self->*kMember = tolua_getbool(L, 2, false) ? 1 : 0;
  } else {
    if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) InvalidAssignment(L);
    const double value = lua_tonumber(L, 2);
    if (!std::isfinite(value)) tolua_error(L, "#vinvalid value (not finite) in variable assignment.");
    if constexpr (std::is_same_v<T, int32_t>) {
      self->*kMember = Int(L, 2);
    } else {
      self->*kMember = Float(L, 2);
    }
  }
  return 0;
}

// The vector of an assignment: a CVector3 with finite components; nil and other values are refused.
const CVector3& AssignedVector(lua_State* L) {
  if (!tolua_istype(L, 2, tolua_tag(L, kConstVector3), 0)) InvalidAssignment(L);
  const auto* v = static_cast<const CVector3*>(tolua_getusertype(L, 2, nullptr));
  if (!v) InvalidAssignment(L);
  if (!std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z))
    tolua_error(L, "#vinvalid value (not finite) in variable assignment.");
  return *v;
}

int GetXRotationTranslation(lua_State* L) {
  CCameraSettings* self = SettingsSelf(L, "XRotationTranslation");
  PushReference(L, &self->XRotationTranslation, kVector3, 1);
  return 1;
}

int SetXRotationTranslation(lua_State* L) {
  CCameraSettings* self = SettingsSelf(L, "XRotationTranslation");
  const CVector3& v = AssignedVector(L);
  self->XRotationTranslation = CVector3(v.x, v.y, v.z);
  return 0;
}

// The look-at point is four floats; scripts see its x, y and z as a CVector3.
int GetLookAtPoint(lua_State* L) {
  CCameraSettings* self = SettingsSelf(L, "LookAtPoint");
  PushReference(L, self->LookAtPoint, kVector3, 1);
  return 1;
}

int SetLookAtPoint(lua_State* L) {
  CCameraSettings* self = SettingsSelf(L, "LookAtPoint");
  const CVector3& v = AssignedVector(L);
  self->LookAtPoint[0] = v.x;
  self->LookAtPoint[1] = v.y;
  self->LookAtPoint[2] = v.z;
  self->LookAtPoint[3] = 1;
  return 0;
}

#define CAMERA_SETTING(field)                                                        \
  constexpr char kField_##field[] = #field;                                          \
  constexpr auto kGet_##field = GetSetting<&CCameraSettings::field, kField_##field>; \
  constexpr auto kSet_##field = SetSetting<&CCameraSettings::field, kField_##field>;
// The fields in their registration order, the two vectors (V) among them.
// clang-format off
#define CAMERA_SETTINGS(X, V)                                                                              \
  X(ID) X(InterpolationType) X(Collision) X(AllowYRotation) X(AllowXRotation)                              \
  X(IsometricCameraXRotation) X(IsometricCameraMinXRotation) X(IsometricCameraYRotation)                   \
  X(IsometricCameraMinYRotation) X(IsometricCameraDistance) X(IsometricCameraMinDistance)                  \
  X(IsometricCameraDefaultRotation) X(IsometricCameraDefaultXRotation) X(IsometricCameraDefaultYRotation)  \
  X(MouseWheelZoomSensitivity) X(ZoomControlsXRotation) X(XRotationControlsZoom) X(CurrentFOV) X(OldFOV)   \
  X(NearClipPlane) X(TPPHeight) X(DisableCharactersCollidingWithCamera) X(CameraCollisionsDistance)        \
  X(MaxBlendDistance) X(MinBlendDistance) X(CameraFwTranslation) X(CameraLeftTranslation)                  \
  X(CameraZRotation) X(CameraCrouchYTranslation) X(EnableCameraCollisions) X(MinCollisionDistance)         \
  X(BlendObjectsCollidingWithCamera) X(BlendingTime) X(BlendingValue) X(TargetingSystem)                   \
  X(MouseControlsFOV) X(MinFOV) X(MaxFOV) V(XRotationTranslation) X(CameraSpeed) X(CameraSpringSpeedZoom)  \
  X(CameraSpringSpeedUnZoom) X(BackToDefaultSpeed) X(ToPlayerDistance) X(forwardDistance)                  \
  X(backDistance) X(DownLimit) X(UpLimit) X(CameraDistance) X(CameraSpringDistance) V(LookAtPoint)         \
  X(UpDown_Jump_Distance) X(UpDown_Jump_Time) X(ChangeCameraTime) X(YRotationRange) X(DownToHeadMult)      \
  X(DontUseSectorBox)
// clang-format on
#define NO_SETTING(field)
CAMERA_SETTINGS(CAMERA_SETTING, NO_SETTING)
#undef CAMERA_SETTING

}  // namespace

void game_package::OpenCameraSettings(lua_State* L) {
  tolua_cclass(L, kSettings, "");
#define CAMERA_SETTING(field) tolua_tablevar(L, kSettings, #field, kGet_##field, kSet_##field);
#define VECTOR_SETTING(field) tolua_tablevar(L, kSettings, #field, Get##field, Set##field);
  CAMERA_SETTINGS(CAMERA_SETTING, VECTOR_SETTING)
#undef CAMERA_SETTING
#undef VECTOR_SETTING
  tolua_function(L, kSettings, "instance", InstanceSettings);
  tolua_function(L, kSettings, "delete", Delete<CCameraSettings, kSettings>);
  tolua_function(L, kSettings, "tolua_raw_delete", RawDelete<CCameraSettings>);
}
