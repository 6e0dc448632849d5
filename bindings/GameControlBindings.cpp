// The game control for scripts, CGameControl (global gGameControl, nil while no game runs): the camera
// modes and their poses, the camera settings records scripts build (CCameraSettings, "new" or
// "instance" giving the engine's defaults) and hand over with UseNewSettings.

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "bindings/BindingSupport.h"
#include "bindings/GamePackage.h"
#include "bindings/MathPackage.h"
#include "character/GameControl.h"
#include "core/settings/GlobalFeel.h"
#include "game/Game.h"
#include "render/camera/GameCamera.h"

namespace {

using namespace bind;
using math_package::kConstVector3;
using math_package::kVector3;

constexpr const char* kControl = "CGameControl";
constexpr const char* kObject = "CBaseObject";
constexpr char kSettings[] = "CCameraSettings";

CGameControl* Self(lua_State* L, const char* method) {
  return SelfOf<CGameControl>(L, method);
}

CBaseObject* ObjectAt(lua_State* L, int index) {
  return static_cast<CBaseObject*>(tolua_getusertype(L, index, nullptr));
}

void PushVector3(lua_State* L, const CVector3& value) {
  PushCollected(L, value, kVector3);
}

// Raises "#ferror (a <what> that is not finite) in function '<name>'.". The message is formatted on the
// stack: the error leaves this frame without running destructors.
[[noreturn]] void NotFinite(lua_State* L, const char* what, const char* name) {
  char message[160];
  std::snprintf(message, sizeof message, "#ferror (a %s that is not finite) in function '%s'.", what, name);
  tolua_error(L, message);
}

// A finite number, or the error naming the function: camera poses take no NaN or infinity.
float Finite(lua_State* L, int index, const char* name) {
  const float value = Float(L, index);
  if (!std::isfinite(value)) NotFinite(L, "number", name);
  return value;
}

CVector3 FiniteVector(lua_State* L, int index, const char* name) {
  const CVector3& v = Ref<CVector3>(L, index);
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) NotFinite(L, "vector", name);
  return v;
}

// A pose operation: no arguments, or (position, rotation, zoom).
template <void (CGameControl::*kPlain)(),
          void (CGameControl::*kPose)(const CVector3&, const CVector3&, float), const char* kName>
int PoseCall(lua_State* L) {
  if (Args(L, 1, {kControl})) {
    (Self(L, kName)->*kPlain)();
    return 0;
  }
  if (!Args(L, 1, {kControl, kConstVector3, kConstVector3, "number"})) FunctionError(L, kName);
  const CVector3 position = FiniteVector(L, 2, kName), rotation = FiniteVector(L, 3, kName);
  const float zoom = Finite(L, 4, kName);
  (Self(L, kName)->*kPose)(position, rotation, zoom);
  return 0;
}
constexpr char kUseFreeCamera[] = "UseFreeCamera";
constexpr char kUseLockedCamera[] = "UseLockedCamera";

int UseFreeCameraDelta(lua_State* L) {
  const char* name = "UseFreeCameraDelta";
  if (!Args(L, 1, {kControl, kConstVector3, kConstVector3, "number"})) FunctionError(L, name);
  Self(L, name)->UseFreeCameraDelta(FiniteVector(L, 2, name), FiniteVector(L, 3, name), Finite(L, 4, name));
  return 0;
}

template <void (CGameControl::*kCall)(), const char* kName>
int Plain(lua_State* L) {
  if (!Args(L, 1, {kControl})) FunctionError(L, kName);
  (Self(L, kName)->*kCall)();
  return 0;
}
constexpr char kUseFreeCameraPlayer[] = "UseFreeCameraPlayer";
constexpr char kResetCameraToPlayer[] = "ResetCameraToPlayer";
constexpr char kUseScreenShotCamera[] = "UseScreenShotCamera";
constexpr char kResetVehicleCamera[] = "ResetVehicleCamera";

int ApplyCamera(lua_State* L) {
  const char* name = "ApplyCamera";
  if (!Args(L, 1, {kControl, "number", "number"})) FunctionError(L, name);
  Self(L, name)->ApplyCamera(Finite(L, 2, name), Int(L, 3));
  return 0;
}

int UseObjectCamera(lua_State* L) {
  const char* name = "UseObjectCamera";
  if (!Args(L, 1, {kControl, kObject, Opt("number")})) FunctionError(L, name);
  Self(L, name)->UseObjectCamera(ObjectAt(L, 2), lua_gettop(L) >= 3 ? Finite(L, 3, name) : 0.0f);
  return 0;
}

int UseLinkedCamera(lua_State* L) {
  const char* name = "UseLinkedCamera";
  if (!Args(L, 1, {kControl, kObject, kConstVector3, kConstVector3, "number", Opt("bool")}))
    FunctionError(L, name);
  Self(L, name)->UseLinkedCamera(ObjectAt(L, 2), FiniteVector(L, 3, name), FiniteVector(L, 4, name),
                                 Finite(L, 5, name), tolua_getbool(L, 6, false));
  return 0;
}

int UseAssociatedCamera(lua_State* L) {
  const char* name = "UseAssociatedCamera";
  if (!Args(L, 1, {kControl, kObject, "string", Opt("bool")})) FunctionError(L, name);
  tolua_pushbool(L, Self(L, name)->UseAssociatedCamera(ObjectAt(L, 2), tolua_getstring(L, 3, nullptr),
                                                       tolua_getbool(L, 4, false)));
  return 1;
}

int SetLinkedCameraDollObject(lua_State* L) {
  const char* name = "SetLinkedCameraDollObject";
  if (!Args(L, 1, {kControl, kObject, "string"})) FunctionError(L, name);
  Self(L, name)->SetLinkedCameraDollObject(ObjectAt(L, 2), tolua_getstring(L, 3, nullptr));
  return 0;
}

int UsePathCamera(lua_State* L) {
  const char* name = "UsePathCamera";
  if (!Args(L, 1, {kControl, kObject})) FunctionError(L, name);
  Self(L, name)->UsePathCamera(ObjectAt(L, 2));
  return 0;
}

int UseSpringCamera(lua_State* L) {
  const char* name = "UseSpringCamera";
  if (!Args(L, 1, {kControl, kObject, "number", "number", "number", Opt(kObject)})) FunctionError(L, name);
  Self(L, name)->UseSpringCamera(ObjectAt(L, 2), Finite(L, 3, name), Finite(L, 4, name), Finite(L, 5, name),
                                 lua_gettop(L) >= 6 ? ObjectAt(L, 6) : nullptr);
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
  Self(L, name)->AddSpringCameraBias(FiniteVector(L, 2, name));
  return 0;
}

int AddCameraLenghtDistance(lua_State* L) {
  const char* name = "AddCameraLenghtDistance";
  if (!Args(L, 1, {kControl, "number"})) FunctionError(L, name);
  Self(L, name)->AddCameraLenghtDistance(Finite(L, 2, name));
  return 0;
}

int SetCurrentCameraRotation(lua_State* L) {
  const char* name = "SetCurrentCameraRotation";
  if (!Args(L, 1, {kControl, "number", "number"})) FunctionError(L, name);
  Self(L, name)->SetCurrentCameraRotation(Finite(L, 2, name), Finite(L, 3, name));
  return 0;
}

int ComputeForwardAngle(lua_State* L) {
  if (!Args(L, 1, {kControl})) FunctionError(L, "ComputeForwardAngle");
  tolua_pushnumber(L, Self(L, "ComputeForwardAngle")->ComputeForwardAngle());
  return 1;
}

int GetTargetterRotation(lua_State* L) {
  if (!Args(L, 1, {kControl})) FunctionError(L, "GetTargetterRotation");
  const CVector2 aim = gGame.GetTargetterPosition();
  PushVector3(L, Self(L, "GetTargetterRotation")->GetTargetterRotation(aim.x, aim.y));
  return 1;
}

template <bool (CGameControl::*kQuery)() const, const char* kName>
int Query(lua_State* L) {
  if (!Args(L, 1, {kControl})) FunctionError(L, kName);
  tolua_pushbool(L, (Self(L, kName)->*kQuery)());
  return 1;
}
constexpr char kIsInterpolating[] = "IsInterpolating";
constexpr char kIsFreeCamera[] = "IsFreeCamera";

// The current game camera's pose; zero without one.
template <int kWhich, const char* kName>
int CameraPose(lua_State* L) {
  if (!Args(L, 1, {kControl})) FunctionError(L, kName);
  Self(L, kName);
  const GameCamera* camera = CGameControl::GetGameCamera();
  if (kWhich == 3) {
    tolua_pushnumber(L, camera ? camera->camZoom : 0.0);
    return 1;
  }
  CVector3 out(0, 0, 0);
  if (camera) {
    const Vector& v = kWhich == 0   ? camera->camPosition
                      : kWhich == 1 ? camera->camRotation
                                    : camera->rotatedPosition;
    out = CVector3(v.x, v.y, v.z);
  }
  PushVector3(L, out);
  return 1;
}
constexpr char kGetCameraPosition[] = "GetCameraPosition";
constexpr char kGetCameraRotation[] = "GetCameraRotation";
constexpr char kGetRotatedCameraPosition[] = "GetRotatedCameraPosition";
constexpr char kGetCameraZoom[] = "GetCameraZoom";

// ---- CCameraSettings ----

CCameraSettings DefaultSettings() {
  CCameraSettings settings;
  settings.SetGlobalDefaults(gGlobalFeel);
  settings.SetLateDefaults();
  settings.ID = 0;
  return settings;
}

int NewSettings(lua_State* L) {
  if (!Args(L, 2, {})) FunctionError(L, "new");
  const int tag = tolua_tag(L, kSettings);
  auto* settings = new CCameraSettings(DefaultSettings());
  tolua_donew(L, settings, tag);
  tolua_pushusertype(L, settings, tag);
  return 1;
}

int InstanceSettings(lua_State* L) {
  if (!Args(L, 2, {})) FunctionError(L, "instance");
  PushCollected(L, DefaultSettings(), kSettings);
  return 1;
}

CCameraSettings* SettingsSelf(lua_State* L, const char* field) {
  auto* self = static_cast<CCameraSettings*>(tolua_getusertype(L, 1, nullptr));
  if (!self) RaiseInvalidVariableSelf(L, field);
  return self;
}

// A field as a number (int and float fields) or a bool (byte fields); a number that is not finite is
// refused.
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

template <auto kMember, const char* kName>
int SetSetting(lua_State* L) {
  CCameraSettings* self = SettingsSelf(L, kName);
  using T = std::remove_cvref_t<decltype(self->*kMember)>;
  if constexpr (std::is_same_v<T, uint8_t>) {
    if (!lua_isboolean(L, 2) && !lua_isnumber(L, 2)) tolua_error(L, "#vinvalid type in variable assignment.");
    self->*kMember = lua_isboolean(L, 2) ? (lua_toboolean(L, 2) ? 1 : 0) : (lua_tonumber(L, 2) != 0 ? 1 : 0);
  } else {
    if (!tolua_istype(L, 2, LUA_TNUMBER, 0)) tolua_error(L, "#vinvalid type in variable assignment.");
    const double value = lua_tonumber(L, 2);
    if (!std::isfinite(value)) tolua_error(L, "#vinvalid value (not finite) in variable assignment.");
    self->*kMember = static_cast<T>(value);
  }
  return 0;
}

int GetLookAtPoint(lua_State* L) {
  const CCameraSettings* self = SettingsSelf(L, "LookAtPoint");
  PushVector3(L, CVector3(self->LookAtPoint[0], self->LookAtPoint[1], self->LookAtPoint[2]));
  return 1;
}

int SetLookAtPoint(lua_State* L) {
  CCameraSettings* self = SettingsSelf(L, "LookAtPoint");
  if (!tolua_istype(L, 2, tolua_tag(L, kConstVector3), 0))
    tolua_error(L, "#vinvalid type in variable assignment.");
  const CVector3& v = Ref<CVector3>(L, 2);
  if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
    tolua_error(L, "#vinvalid value (not finite) in variable assignment.");
  self->LookAtPoint[0] = v.x;
  self->LookAtPoint[1] = v.y;
  self->LookAtPoint[2] = v.z;
  return 0;
}

#define CAMERA_SETTING(field)                                                        \
  constexpr char kField_##field[] = #field;                                          \
  constexpr auto kGet_##field = GetSetting<&CCameraSettings::field, kField_##field>; \
  constexpr auto kSet_##field = SetSetting<&CCameraSettings::field, kField_##field>;
#define CAMERA_SETTINGS(X)                                                                                   \
  X(ID)                                                                                                      \
  X(InterpolationType)                                                                                       \
  X(Collision) X(AllowYRotation) X(AllowXRotation) X(IsometricCameraXRotation)                               \
      X(IsometricCameraMinXRotation) X(IsometricCameraYRotation) X(IsometricCameraMinYRotation)              \
          X(IsometricCameraDefaultRotation) X(IsometricCameraDefaultXRotation)                               \
              X(IsometricCameraDefaultYRotation) X(IsometricCameraDistance) X(IsometricCameraMinDistance) X( \
                  MouseWheelZoomSensitivity) X(ZoomControlsXRotation) X(XRotationControlsZoom) X(CurrentFOV) \
                  X(OldFOV) X(NearClipPlane) X(TPPHeight) X(DisableCharactersCollidingWithCamera)            \
                      X(CameraCollisionsDistance) X(MaxBlendDistance) X(MinBlendDistance)                    \
                          X(CameraFwTranslation) X(CameraLeftTranslation) X(CameraZRotation)                 \
                              X(CameraCrouchYTranslation) X(EnableCameraCollisions) X(MinCollisionDistance)  \
                                  X(BlendObjectsCollidingWithCamera) X(BlendingTime) X(BlendingValue)        \
                                      X(TargetingSystem) X(MouseControlsFOV) X(MinFOV) X(MaxFOV)             \
                                          X(CameraSpeed) X(CameraSpringSpeedZoom) X(CameraSpringSpeedUnZoom) \
                                              X(forwardDistance) X(backDistance) X(BackToDefaultSpeed)       \
                                                  X(ToPlayerDistance) X(DownLimit) X(UpLimit)                \
                                                      X(CameraDistance) X(CameraSpringDistance)              \
                                                          X(UpDown_Jump_Distance) X(UpDown_Jump_Time)        \
                                                              X(ChangeCameraTime) X(YRotationRange)          \
                                                                  X(DownToHeadMult) X(DontUseSectorBox)
CAMERA_SETTINGS(CAMERA_SETTING)
#undef CAMERA_SETTING

void OpenCameraSettings(lua_State* L) {
  tolua_cclass(L, kSettings, "");
  tolua_function(L, kSettings, "new", NewSettings);
  tolua_function(L, kSettings, "instance", InstanceSettings);
  tolua_function(L, kSettings, "delete", Delete<CCameraSettings, kSettings>);
  tolua_function(L, kSettings, "tolua_raw_delete", RawDelete<CCameraSettings>);
#define CAMERA_SETTING(field) tolua_tablevar(L, kSettings, #field, kGet_##field, kSet_##field);
  CAMERA_SETTINGS(CAMERA_SETTING)
#undef CAMERA_SETTING
  tolua_tablevar(L, kSettings, "LookAtPoint", GetLookAtPoint, SetLookAtPoint);
}

int UseNewSettings(lua_State* L) {
  const char* name = "UseNewSettings";
  if (!Args(L, 1, {kControl, "const CCameraSettings", Opt("bool")})) FunctionError(L, name);
  const CCameraSettings& settings = Ref<CCameraSettings>(L, 2);
  Self(L, name)->UseNewSettings(settings, lua_gettop(L) >= 3 ? tolua_getbool(L, 3, true) : true);
  return 0;
}

int GetGameControl(lua_State* L) {
  if (gGameControl) {
    tolua_pushusertype(L, gGameControl, tolua_tag(L, kControl));
  } else {
    lua_pushnil(L);
  }
  return 1;
}

}  // namespace

void game_package::OpenGameControl(lua_State* L) {
  OpenCameraSettings(L);
  tolua_cclass(L, kControl, "");
  tolua_function(L, kControl, "UseNewSettings", UseNewSettings);
  tolua_function(L, kControl, "UseFreeCamera",
                 PoseCall<&CGameControl::UseFreeCamera, &CGameControl::UseFreeCamera, kUseFreeCamera>);
  tolua_function(L, kControl, "UseLockedCamera",
                 PoseCall<&CGameControl::UseLockedCamera, &CGameControl::UseLockedCamera, kUseLockedCamera>);
  tolua_function(L, kControl, "UseFreeCameraDelta", UseFreeCameraDelta);
  tolua_function(L, kControl, "UseFreeCameraPlayer",
                 Plain<&CGameControl::UseFreeCameraPlayer, kUseFreeCameraPlayer>);
  tolua_function(L, kControl, "ResetCameraToPlayer",
                 Plain<&CGameControl::ResetCameraToPlayer, kResetCameraToPlayer>);
  tolua_function(L, kControl, "UseScreenShotCamera",
                 Plain<&CGameControl::UseScreenShotCamera, kUseScreenShotCamera>);
  tolua_function(L, kControl, "ResetVehicleCamera",
                 Plain<&CGameControl::ResetVehicleCamera, kResetVehicleCamera>);
  tolua_function(L, kControl, "ApplyCamera", ApplyCamera);
  tolua_function(L, kControl, "UseObjectCamera", UseObjectCamera);
  tolua_function(L, kControl, "UseLinkedCamera", UseLinkedCamera);
  tolua_function(L, kControl, "UseAssociatedCamera", UseAssociatedCamera);
  tolua_function(L, kControl, "SetLinkedCameraDollObject", SetLinkedCameraDollObject);
  tolua_function(L, kControl, "UsePathCamera", UsePathCamera);
  tolua_function(L, kControl, "UseSpringCamera", UseSpringCamera);
  tolua_function(L, kControl, "SetSpringCameraTarget", SetSpringCameraTarget);
  tolua_function(L, kControl, "AddSpringCameraBias", AddSpringCameraBias);
  tolua_function(L, kControl, "AddCameraLenghtDistance", AddCameraLenghtDistance);
  tolua_function(L, kControl, "SetCurrentCameraRotation", SetCurrentCameraRotation);
  tolua_function(L, kControl, "ComputeForwardAngle", ComputeForwardAngle);
  tolua_function(L, kControl, "GetTargetterRotation", GetTargetterRotation);
  tolua_function(L, kControl, "IsInterpolating", Query<&CGameControl::IsInterpolating, kIsInterpolating>);
  tolua_function(L, kControl, "IsFreeCamera", Query<&CGameControl::IsFreeCamera, kIsFreeCamera>);
  tolua_function(L, kControl, "GetCameraPosition", CameraPose<0, kGetCameraPosition>);
  tolua_function(L, kControl, "GetCameraRotation", CameraPose<1, kGetCameraRotation>);
  tolua_function(L, kControl, "GetRotatedCameraPosition", CameraPose<2, kGetRotatedCameraPosition>);
  tolua_function(L, kControl, "GetCameraZoom", CameraPose<3, kGetCameraZoom>);
  tolua_globalvar(L, "gGameControl", GetGameControl, nullptr);
}
