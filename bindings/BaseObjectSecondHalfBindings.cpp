// CBaseObject for scripts, the second half of its members in their order: selection and display,
// visibility and collision, duplication and template change, blending, attributes, special effects,
// hits, noise and explosions, sound, events, timed calls, the script callback switches and physics.
// IsPhysicsActive stands with the first half.
//
// Overloaded names are chains: the link registered last is tried first and hands a call whose types do
// not match to the one before it; the first link raises "#ferror in function '<name>'.".
//
// Safe forms: Freeze's BOOL is a reference, so nil raises "#ferror (nil passed as reference)" before the
// engine reads it; ApplyImpulse with a nil hit acts as an empty hit (nothing happens); a nil vector of any
// member raises the same nil-reference error, and one with a component that is not finite the not-finite
// error naming the member. Numbers that are not finite are refused (and logged) by the engine's physics
// and location operations.

#include <cstdint>

#include "bindings/BindingSupport.h"
#include "bindings/MathPackage.h"
#include "bindings/ObjectsPackage.h"
#include "effects/HitRecord.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "scene/BaseObject.h"
#include "sound/SoundEngine.h"
#include "sound/SoundStub.h"

namespace {

using namespace bind;
using math_package::kConstVector;
using math_package::kConstVector3;
using math_package::kMatrix;
using math_package::kVector3;

constexpr char kObject[] = "CBaseObject";
constexpr char kConstObject[] = "const CBaseObject";
constexpr int32_t kTickRepeat = 1;

CBaseObject* Self(lua_State* L, const char* method) {
  return SelfOf<CBaseObject>(L, method);
}

void Check(lua_State* L, std::initializer_list<CArg> args, const char* script) {
  if (!Args(L, 1, args)) FunctionError(L, script);
}

// ---- selection, display, visibility, collision, object management ----

int SetDrawColor(lua_State* L) {
  Check(L, {kObject, kConstVector}, "SetDrawColor");
  const Vector& colour = FiniteRef<Vector>(L, 2, "SetDrawColor");
  Self(L, "SetDrawColor")->drawColour = colour;
  return 0;
}

int Select(lua_State* L) {
  Check(L, {kObject, "number"}, "Select");
  Self(L, "Select")->Select(Int(L, 2));
  return 0;
}

int UpdateProperties(lua_State* L) {
  Check(L, {kObject}, "UpdateProperties");
  Self(L, "UpdateProperties")->UpdateProperties();
  return 0;
}

// Freeze (BOOL): the flag comes as a BOOL value, which nil does not hold.
int Freeze(lua_State* L) {
  Check(L, {kObject, "BOOL"}, "Freeze");
  const int32_t& flag = Ref<int32_t>(L, 2);
  Self(L, "Freeze")->Freeze(flag != 0);
  return 0;
}

int Hide(lua_State* L) {
  Check(L, {kObject, "bool", Opt("bool")}, "Hide");
  Self(L, "Hide")->Hide(tolua_getbool(L, 2, false), tolua_getbool(L, 3, false));
  return 0;
}

int EnableCollision(lua_State* L) {
  Check(L, {kObject, "bool", "bool", "bool", Opt("bool")}, "EnableCollision");
  Self(L, "EnableCollision")
      ->EnableCollision(tolua_getbool(L, 2, false), tolua_getbool(L, 3, false), tolua_getbool(L, 4, false),
                        tolua_getbool(L, 5, false));
  return 0;
}

// EnableCollisionWithObject (object, enable true): nothing for nil.
int EnableCollisionWithObject(lua_State* L) {
  Check(L, {kObject, kObject, Opt("bool")}, "EnableCollisionWithObject");
  auto* other = static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr));
  CBaseObject* self = Self(L, "EnableCollisionWithObject");
  if (other) self->EnableCollisionWithObject(other, tolua_getbool(L, 3, true));
  return 0;
}

// DuplicateMeAndChildren (parent nil: the object's own) -> the copy or nil.
int DuplicateMeAndChildren(lua_State* L) {
  Check(L, {kObject, Opt(kObject)}, "DuplicateMeAndChildren");
  auto* parent = static_cast<CBaseObject*>(tolua_getusertype(L, 2, nullptr));
  CBaseObject* self = Self(L, "DuplicateMeAndChildren");
  PushSceneObject(L, self->DuplicateMeAndChildren(parent ? parent : self->belongsTo));
  return 1;
}

int SetUsabilityFlag(lua_State* L) {
  Check(L, {kObject, "number"}, "SetUsabilityFlag");
  Self(L, "SetUsabilityFlag")->SetUsabilityFlag(Int(L, 2));
  return 0;
}

int ChangeTemplate(lua_State* L) {
  Check(L, {kObject, "string"}, "ChangeTemplate");
  const char* name = tolua_getstring(L, 2, nullptr);
  CBaseObject* self = Self(L, "ChangeTemplate");
  tolua_pushbool(L, name && self->ChangeTemplate(name));
  return 1;
}

int BlendObject(lua_State* L) {
  Check(L, {kObject, "number", "number", Opt("number")}, "BlendObject");
  Self(L, "BlendObject")->BlendObject(Float(L, 2), Float(L, 3), Int(L, 4, 0));
  return 0;
}

int SpecialBlendMode(lua_State* L) {
  Check(L, {kObject}, "SpecialBlendMode");
  tolua_pushbool(L, Self(L, "SpecialBlendMode")->SpecialBlendMode());
  return 1;
}

// TotalDisable (disable true, downtree false, physics true) -> whether it was on the Update list.
int TotalDisable(lua_State* L) {
  Check(L, {kObject, Opt("bool"), Opt("bool"), Opt("bool")}, "TotalDisable");
  CBaseObject* self = Self(L, "TotalDisable");
  tolua_pushbool(L, self->TotalDisable(tolua_getbool(L, 2, true), tolua_getbool(L, 3, false),
                                       tolua_getbool(L, 4, true)));
  return 1;
}

// SetDebugString (text): nil or an empty text clears it.
int SetDebugString(lua_State* L) {
  Check(L, {kObject, "string"}, "SetDebugString");
  Self(L, "SetDebugString")->SetDebugString(tolua_getstring(L, 2, nullptr));
  return 0;
}

int DBGMoveToTileAt(lua_State* L) {
  Check(L, {kObject, kConstVector3, Opt("number")}, "DBGMoveToTileAt");
  const CVector3& target = FiniteRef<CVector3>(L, 2, "DBGMoveToTileAt");
  Self(L, "DBGMoveToTileAt")->DBGMoveToTileAt(target, Int(L, 3, 0));
  return 0;
}

// ---- attributes ----

template <bool kTemplate>
int GetStringAttribute(lua_State* L) {
  const char* name = kTemplate ? "GetStringTemplateAttribute" : "GetStringObjectAttribute";
  Check(L, {kConstObject, "string"}, name);
  const CBaseObject* self = Self(L, name);
  const char* key = tolua_getstring(L, 2, nullptr);
  tolua_pushstring(L,
                   kTemplate ? self->GetStringTemplateAttribute(key) : self->GetStringObjectAttribute(key));
  return 1;
}

template <bool kTemplate>
int GetFloatAttribute(lua_State* L) {
  const char* name = kTemplate ? "GetFloatTemplateAttribute" : "GetFloatObjectAttribute";
  Check(L, {kConstObject, "string"}, name);
  const CBaseObject* self = Self(L, name);
  const char* key = tolua_getstring(L, 2, nullptr);
  tolua_pushnumber(L, kTemplate ? self->GetFloatTemplateAttribute(key) : self->GetFloatObjectAttribute(key));
  return 1;
}

template <bool kTemplate>
int SetAttribute(lua_State* L) {
  const char* name = kTemplate ? "SetTemplateAttribute" : "SetObjectAttribute";
  Check(L, {kObject, "string", "string"}, name);
  CBaseObject* self = Self(L, name);
  const char* key = tolua_getstring(L, 2, nullptr);
  const char* text = tolua_getstring(L, 3, nullptr);
  if (kTemplate) {
    self->SetTemplateAttribute(key, text);
  } else {
    self->SetObjectAttribute(key, text);
  }
  return 0;
}

// GetVectorObjectAttribute (name) -> the property's Vector by reference, read only.
int GetVectorObjectAttribute(lua_State* L) {
  Check(L, {kConstObject, "string"}, "GetVectorObjectAttribute");
  const Vector& value =
      Self(L, "GetVectorObjectAttribute")->GetVectorObjectAttribute(tolua_getstring(L, 2, nullptr));
  tolua_pushusertype(L, const_cast<Vector*>(&value), tolua_tag(L, kConstVector));
  return 1;
}

// ---- special effects, hits, noise, explosions ----

// StartSpecialEffect (name, number 0, precise hit nil, only when visible false, use the current hit
// false, matrix nil).
int StartSpecialEffect(lua_State* L) {
  Check(L, {kObject, "string", Opt("number"), Opt("sPreciseHitWrp"), Opt("bool"), Opt("bool"), Opt(kMatrix)},
        "StartSpecialEffect");
  const auto* hit = static_cast<const CHitRecord*>(tolua_getusertype(L, 4, nullptr));
  const Matrix* matrix = FiniteOrNull<Matrix>(L, 7, "StartSpecialEffect");
  Self(L, "StartSpecialEffect")
      ->StartSpecialEffect(tolua_getstring(L, 2, nullptr), Float(L, 3, 0), hit, tolua_getbool(L, 5, false),
                           tolua_getbool(L, 6, false), matrix);
  return 0;
}

int StopSpecialEffects(lua_State* L) {
  Check(L, {kObject}, "StopSpecialEffects");
  Self(L, "StopSpecialEffects")->StopSpecialEffects();
  return 0;
}

// SendEventToSpecialEffects (event name); nil does nothing.
int SendEventToSpecialEffects(lua_State* L) {
  Check(L, {kObject, "string"}, "SendEventToSpecialEffects");
  CBaseObject* self = Self(L, "SendEventToSpecialEffects");
  if (const char* name = tolua_getstring(L, 2, nullptr)) self->SendEventToSpecialEffects(name);
  return 0;
}

template <bool kSecond>
int CurrentHitMatrix(lua_State* L) {
  const char* name = kSecond ? "GetCurrentHitTMatrix" : "GetCurrentHitMatrix";
  Check(L, {kObject}, name);
  const CBaseObject* self = Self(L, name);
  PushCollected(L, kSecond ? self->GetCurrentHitTMatrix() : self->GetCurrentHitMatrix(), kMatrix);
  return 1;
}

// GenerateNoise (kind, range, nearest only false): from the object's line-of-sight end.
int GenerateNoise(lua_State* L) {
  Check(L, {kObject, "number", "number", Opt("bool")}, "GenerateNoise");
  Self(L, "GenerateNoise")->GenerateNoise(Int(L, 2), Float(L, 3), tolua_getbool(L, 4, false));
  return 0;
}

// GenerateNoiseV (kind, position, range): every character in range hears it.
int GenerateNoiseV(lua_State* L) {
  Check(L, {kObject, "number", kConstVector3, "number"}, "GenerateNoiseV");
  const CVector3& position = FiniteRef<CVector3>(L, 3, "GenerateNoiseV");
  Self(L, "GenerateNoise")->GenerateNoise(Int(L, 2), position, Float(L, 4), false);
  return 0;
}

// Shoot (weapon, attacker nil): nothing without a weapon.
int Shoot(lua_State* L) {
  Check(L, {kObject, "CWeaponObject", Opt(kObject)}, "Shoot");
  auto* weapon = static_cast<CWeaponObject*>(tolua_getusertype(L, 2, nullptr));
  auto* attacker = static_cast<CBaseObject*>(tolua_getusertype(L, 3, nullptr));
  CBaseObject* self = Self(L, "Shoot");
  if (weapon) self->Shoot(weapon, attacker);
  return 0;
}

// GenerateExplosionWave (strength, inner 20, outer 100, line of sight false, height offset 0): the
// physics world's wave from the object's global centre raised by 5, the object its source.
int GenerateExplosionWave(lua_State* L) {
  Check(L, {kObject, "number", Opt("number"), Opt("number"), Opt("bool"), Opt("number")},
        "GenerateExplosionWave");
  CBaseObject* self = Self(L, "GenerateExplosionWave");
  if (!gPhysicsDetail) return 0;
  const Vector centre = objects_package::GlobalCenterOf(*self);
  gPhysicsDetail->GenerateExplosionWave(CVector3(centre.x, centre.y + 5.0f, centre.z), Float(L, 2),
                                        Float(L, 3, 20), Float(L, 4, 100), tolua_getbool(L, 5, false), self,
                                        4.0f, Float(L, 6, 0));
  return 0;
}

// RunScriptForEachCharacterInRange (method, range, line of sight true, height offset 0).
int RunScriptForEachCharacterInRange(lua_State* L) {
  Check(L, {kObject, "string", "number", Opt("bool"), Opt("number")}, "RunScriptForEachCharacterInRange");
  Self(L, "RunScriptForEachCharacterInRange")
      ->RunScriptForEachCharacterInRange(tolua_getstring(L, 2, nullptr), Float(L, 3),
                                         tolua_getbool(L, 4, true), Float(L, 5, 0));
  return 0;
}

// ---- sound ----

// PlayWave / Play2D (name, looping false, volume 1, pitch randomisation 0) -> play id.
template <bool k2D>
int PlayWave(lua_State* L) {
  const char* name = k2D ? "Play2D" : "PlayWave";
  Check(L, {kObject, "string", Opt("bool"), Opt("number"), Opt("number")}, name);
  CBaseObject* self = Self(L, name);
  const char* wave = tolua_getstring(L, 2, nullptr);
  const bool looping = tolua_getbool(L, 3, false);
  const float volume = Float(L, 4, 1), pitch = Float(L, 5, 0);
  lua_pushnumber(
      L, k2D ? self->Play2D(wave, looping, volume, pitch) : self->PlayWave(wave, looping, volume, pitch));
  return 1;
}

int PlaySpeech(lua_State* L) {
  Check(L, {kObject, "string", Opt("bool")}, "PlaySpeech");
  Self(L, "PlaySpeech")->PlaySpeech(tolua_getstring(L, 2, nullptr), tolua_getbool(L, 3, true));
  return 0;
}

int StopSpeech(lua_State* L) {
  Check(L, {kObject}, "StopSpeech");
  Self(L, "StopSpeech")->StopSpeech();
  return 0;
}

// StopWaves (play id -1): negative stops every wave of the object.
int StopWaves(lua_State* L) {
  Check(L, {kObject, Opt("number")}, "StopWaves");
  Self(L, "StopWaves")->StopWaves(Int(L, 2, -1));
  return 0;
}

int FadeWaves(lua_State* L) {
  Check(L, {kObject, "number", "number", Opt("number")}, "FadeWaves");
  Self(L, "FadeWaves")->FadeWaves(Float(L, 2), Float(L, 3), Int(L, 4, -1));
  return 0;
}

int SetWaveFrequency(lua_State* L) {
  Check(L, {kObject, "number", "number", "number"}, "SetWaveFrequency");
  Self(L, "SetWaveFrequency")->SetWaveFrequency(static_cast<float>(Int(L, 2)), Float(L, 3), Int(L, 4));
  return 0;
}

int StoreWavesVolume(lua_State* L) {
  Check(L, {kObject, Opt("number")}, "StoreWavesVolume");
  Self(L, "StoreWavesVolume")->StoreWavesVolume(Int(L, 2, -1));
  return 0;
}

int RestoreWavesVolume(lua_State* L) {
  Check(L, {kObject, "number", Opt("number")}, "RestoreWavesVolume");
  Self(L, "RestoreWavesVolume")->RestoreWavesVolume(Float(L, 2), Int(L, 3, -1));
  return 0;
}

int SetWaveLoopingMode(lua_State* L) {
  Check(L, {kObject, "bool", Opt("number")}, "SetWaveLoopingMode");
  Self(L, "SetWaveLoopingMode")->SetWaveLoopingMode(tolua_getbool(L, 2, false), Int(L, 3, -1));
  return 0;
}

int SetSoundRange(lua_State* L) {
  Check(L, {kObject, "number", "number"}, "SetSoundRange");
  Self(L, "SetSoundRange")->SetSoundRange(Float(L, 2), Float(L, 3));
  return 0;
}

// DeleteSoundStubIfIdle () -> true without a stub or after deleting an idle one; false while it plays.
int DeleteSoundStubIfIdle(lua_State* L) {
  Check(L, {kObject}, "DeleteSoundStubIfIdle");
  CBaseObject* self = Self(L, "DeleteSoundStubIfIdle");
  bool deleted = true;
  if (self->soundStub) {
    deleted = self->soundStub->GetFirstSource() == nullptr;
    if (deleted) {
      gSoundEngine.DeleteSoundStub(self->soundStub);
      self->soundStub = nullptr;
    }
  }
  tolua_pushbool(L, deleted);
  return 1;
}

// ---- events, timed calls, callbacks ----

int SendEvent(lua_State* L) {
  Check(L, {kObject, "string"}, "SendEvent");
  Self(L, "SendEvent")->SendEvent(tolua_getstring(L, 2, nullptr));
  return 0;
}

// AddTimerCall (method, delay, flags 0): due at the frame's game time plus the delay; TICK_REPEAT repeats
// it with the delay as interval.
int AddTimerCall(lua_State* L) {
  Check(L, {kObject, "string", "number", Opt("number")}, "AddTimerCall");
  Self(L, "AddTimerCall")
      ->AddTimerCall(tolua_getstring(L, 2, nullptr), Float(L, 3), (Int(L, 4, 0) & kTickRepeat) != 0);
  return 0;
}

int DeleteTimerCalls(lua_State* L) {
  Check(L, {kObject, Opt("string")}, "DeleteTimerCalls");
  Self(L, "DeleteTimerCalls")->DeleteTimerCalls(tolua_getstring(L, 2, nullptr));
  return 0;
}

// The three switches of the script callbacks: the game update, the location rebuild, the physics step.
template <uint8_t kBit>
int EnableCallback(lua_State* L) {
  const char* name = kBit == CBaseObject::STATE_GAME_UPDATE_CALLBACK ? "EnableLUAGameUpdateCallback"
                     : kBit == CBaseObject::STATE_LOCATION_CALLBACK  ? "EnableLUALocationUpdateCallback"
                                                                     : "EnableLUAPhysicsUpdateCallback";
  Check(L, {kObject, "bool"}, name);
  CBaseObject* self = Self(L, name);
  if (tolua_getbool(L, 2, false)) {
    self->stateFlags |= kBit;
  } else {
    self->stateFlags &= static_cast<uint8_t>(~kBit);
  }
  return 0;
}

// ---- physics ----

// ApplyImpulse (hit, strength): the chain's first link. A nil hit is an empty one: nothing happens.
int ApplyImpulseHit(lua_State* L) {
  Check(L, {kObject, "sPreciseHitWrp", "number"}, "ApplyImpulse");
  const auto* hit = static_cast<const CHitRecord*>(tolua_getusertype(L, 2, nullptr));
  CBaseObject* self = Self(L, "ApplyImpulse");
  if (!hit || !self->physicsInst) return 0;
  CBaseObject* hitObject = hit->object ? hit->object : self;
  self->physicsInst->ApplyImpulse(hit->valid, hit->point, hit->direction, hitObject->GetPhysicsModel(),
                                  Float(L, 3));
  return 0;
}

// ApplyImpulse (vector).
int ApplyImpulseVector(lua_State* L) {
  if (!Args(L, 1, {kObject, kConstVector3})) return ApplyImpulseHit(L);
  const CVector3& impulse = FiniteRef<CVector3>(L, 2, "ApplyImpulse");
  Self(L, "ApplyImpulse")->ApplyImpulse(impulse);
  return 0;
}

// ApplyImpulse (x, y, z).
int ApplyImpulseNumbers(lua_State* L) {
  if (!Args(L, 1, {kObject, "number", "number", "number"})) return ApplyImpulseVector(L);
  Self(L, "ApplyImpulse")->ApplyImpulse(CVector3(Float(L, 2), Float(L, 3), Float(L, 4)));
  return 0;
}

int ApplyImpulseAtLocalPos(lua_State* L) {
  Check(L, {kObject, kConstVector3, kConstVector3}, "ApplyImpulseAtLocalPos");
  const CVector3& impulse = FiniteRef<CVector3>(L, 2, "ApplyImpulseAtLocalPos");
  const CVector3& local = FiniteRef<CVector3>(L, 3, "ApplyImpulseAtLocalPos");
  Self(L, "ApplyImpulseAtLocalPos")->ApplyImpulseAtLocalPos(impulse, local);
  return 0;
}

int SetPhysicsMotorPosition(lua_State* L) {
  Check(L, {kObject, "string", "number", Opt("bool"), Opt("number"), Opt("number"), Opt("number")},
        "SetPhysicsMotorPosition");
  const char* motor = tolua_getstring(L, 2, nullptr);
  CBaseObject* self = Self(L, "SetPhysicsMotorPosition");
  if (motor)
    self->SetPhysicsMotorPosition(motor, Float(L, 3), tolua_getbool(L, 4, false), Float(L, 5, 0),
                                  Float(L, 6, 0), Float(L, 7, 0));
  return 0;
}

int BrakeJoint(lua_State* L) {
  Check(L, {kObject, "string"}, "BrakeJoint");
  const char* joint = tolua_getstring(L, 2, nullptr);
  CBaseObject* self = Self(L, "BrakeJoint");
  if (joint) self->BrakeJoint(joint);
  return 0;
}

int TeleportDollToBigRoot(lua_State* L) {
  Check(L, {kObject}, "TeleportDollToBigRoot");
  Self(L, "TeleportDollToBigRoot")->TeleportDollToBigRoot();
  return 0;
}

int SetOffscreenFreezing(lua_State* L) {
  Check(L, {kObject, "bool"}, "SetOffscreenFreezing");
  Self(L, "SetOffscreenFreezing")->SetOffscreenFreezing(tolua_getbool(L, 2, false));
  return 0;
}

template <bool kAngular>
int GetVelocity(lua_State* L) {
  const char* name = kAngular ? "GetPhysicsAngularVelocityVector" : "GetPhysicsVelocityVector";
  Check(L, {kObject}, name);
  const CBaseObject* self = Self(L, name);
  PushCollected(L, kAngular ? self->GetPhysicsAngularVelocityVector() : self->GetPhysicsVelocityVector(),
                kVector3);
  return 1;
}

template <bool kAngular>
int SetVelocity(lua_State* L) {
  const char* name = kAngular ? "SetPhysicsAngularVelocityVector" : "SetPhysicsVelocityVector";
  Check(L, {kObject, kConstVector3}, name);
  const CVector3& velocity = FiniteRef<CVector3>(L, 2, name);
  CBaseObject* self = Self(L, name);
  if (kAngular) {
    self->SetPhysicsAngularVelocityVector(velocity);
  } else {
    self->SetPhysicsVelocityVector(velocity);
  }
  return 0;
}

// AddPhysicsForceVector (vector), then (x, y, z).
int AddForceVector(lua_State* L) {
  Check(L, {kObject, kConstVector3}, "AddPhysicsForceVector");
  const CVector3& force = FiniteRef<CVector3>(L, 2, "AddPhysicsForceVector");
  Self(L, "AddPhysicsForceVector")->AddPhysicsForceVector(force);
  return 0;
}

int AddForceNumbers(lua_State* L) {
  if (!Args(L, 1, {kObject, "number", "number", "number"})) return AddForceVector(L);
  Self(L, "AddPhysicsForceVector")->AddPhysicsForceVector(CVector3(Float(L, 2), Float(L, 3), Float(L, 4)));
  return 0;
}

// SteerIntoDirection (direction, strength, flag true), then (x, y, z, strength, flag true).
int SteerVector(lua_State* L) {
  Check(L, {kObject, kConstVector3, "number", Opt("bool")}, "SteerIntoDirection");
  const CVector3& direction = FiniteRef<CVector3>(L, 2, "SteerIntoDirection");
  Self(L, "SteerIntoDirection")->SteerIntoDirection(direction, Float(L, 3), tolua_getbool(L, 4, true));
  return 0;
}

int SteerNumbers(lua_State* L) {
  if (!Args(L, 1, {kObject, "number", "number", "number", "number", Opt("bool")})) return SteerVector(L);
  Self(L, "SteerIntoDirection")
      ->SteerIntoDirection(CVector3(Float(L, 2), Float(L, 3), Float(L, 4)), Float(L, 5),
                           tolua_getbool(L, 6, true));
  return 0;
}

// PhysicsSetupInitialPosition (animation name, angle in degrees): sets the initial angle of the entries
// of the physics instance's physics-animation list that use the named animation. Nothing builds such a
// list (no physics instance keeps one), so after its checks the call changes nothing.
int PhysicsSetupInitialPosition(lua_State* L) {
  Check(L, {kObject, "string", "number"}, "PhysicsSetupInitialPosition");
  FiniteFloat(L, 3, "PhysicsSetupInitialPosition");
  Self(L, "PhysicsSetupInitialPosition");
  return 0;
}

int MoveDollBody(lua_State* L) {
  Check(L, {kObject, "string", kConstVector3, "number"}, "MoveDollBody");
  const CVector3& direction = FiniteRef<CVector3>(L, 3, "MoveDollBody");
  const char* body = tolua_getstring(L, 2, nullptr);
  CBaseObject* self = Self(L, "MoveDollBody");
  if (body) self->MoveDollBody(body, direction, Float(L, 4));
  return 0;
}

// SetBodyParams (body, damping, damping, material nil): nothing for a nil body name; the engine logs why
// it cannot.
int SetBodyParams(lua_State* L) {
  Check(L, {kObject, "string", "number", "number", Opt("string")}, "SetBodyParams");
  const char* body = tolua_getstring(L, 2, nullptr);
  CBaseObject* self = Self(L, "SetBodyParams");
  if (body) self->SetBodyParams(body, Float(L, 3), Float(L, 4), tolua_getstring(L, 5, nullptr));
  return 0;
}

int SetPhysicsGhostMode(lua_State* L) {
  Check(L, {kObject, "bool", Opt("bool")}, "SetPhysicsGhostMode");
  CBaseObject* self = Self(L, "SetPhysicsGhostMode");
  tolua_pushbool(L, self->SetPhysicsGhostMode(tolua_getbool(L, 2, false), tolua_getbool(L, 3, false)));
  return 1;
}

int SetPhysicsIgnoreFlags(lua_State* L) {
  Check(L, {kObject, "number"}, "SetPhysicsIgnoreFlags");
  Self(L, "SetPhysicsIgnoreFlags")->SetPhysicsIgnoreFlags(Int(L, 2));
  return 0;
}

int GetPhysicsIgnoreFlags(lua_State* L) {
  Check(L, {kObject}, "GetPhysicsIgnoreFlags");
  lua_pushnumber(L, Self(L, "GetPhysicsIgnoreFlags")->GetPhysicsIgnoreFlags());
  return 1;
}

void Function(lua_State* L, const char* name, lua_CFunction function) {
  tolua_function(L, kObject, name, function);
}

}  // namespace

void objects_package::OpenBaseObjectSecondHalf(lua_State* L) {
  using O = CBaseObject;
  Function(L, "SetDrawColor", SetDrawColor);
  Function(L, "Select", Select);
  Function(L, "UpdateProperties", UpdateProperties);
  Function(L, "Freeze", Freeze);
  Function(L, "Hide", Hide);
  Function(L, "EnableCollision", EnableCollision);
  Function(L, "EnableCollisionWithObject", EnableCollisionWithObject);
  Function(L, "DuplicateMeAndChildren", DuplicateMeAndChildren);
  Function(L, "GetStringTemplateAttribute", GetStringAttribute<true>);
  Function(L, "GetFloatTemplateAttribute", GetFloatAttribute<true>);
  Function(L, "SetTemplateAttribute", SetAttribute<true>);
  Function(L, "GetStringObjectAttribute", GetStringAttribute<false>);
  Function(L, "GetFloatObjectAttribute", GetFloatAttribute<false>);
  Function(L, "GetVectorObjectAttribute", GetVectorObjectAttribute);
  Function(L, "SetObjectAttribute", SetAttribute<false>);
  Function(L, "StartSpecialEffect", StartSpecialEffect);
  Function(L, "StopSpecialEffects", StopSpecialEffects);
  Function(L, "SendEventToSpecialEffects", SendEventToSpecialEffects);
  Function(L, "GetCurrentHitMatrix", CurrentHitMatrix<false>);
  Function(L, "GetCurrentHitTMatrix", CurrentHitMatrix<true>);
  Function(L, "PlayWave", PlayWave<false>);
  Function(L, "Play2D", PlayWave<true>);
  Function(L, "PlaySpeech", PlaySpeech);
  Function(L, "StopSpeech", StopSpeech);
  Function(L, "StopWaves", StopWaves);
  Function(L, "FadeWaves", FadeWaves);
  Function(L, "SetWaveFrequency", SetWaveFrequency);
  Function(L, "StoreWavesVolume", StoreWavesVolume);
  Function(L, "RestoreWavesVolume", RestoreWavesVolume);
  Function(L, "SetWaveLoopingMode", SetWaveLoopingMode);
  Function(L, "SetSoundRange", SetSoundRange);
  Function(L, "DeleteSoundStubIfIdle", DeleteSoundStubIfIdle);
  Function(L, "SendEvent", SendEvent);
  Function(L, "AddTimerCall", AddTimerCall);
  Function(L, "DeleteTimerCalls", DeleteTimerCalls);
  Function(L, "SetUsabilityFlag", SetUsabilityFlag);
  Function(L, "ChangeTemplate", ChangeTemplate);
  Function(L, "BlendObject", BlendObject);
  Function(L, "SpecialBlendMode", SpecialBlendMode);
  Function(L, "GenerateNoise", GenerateNoise);
  Function(L, "GenerateNoiseV", GenerateNoiseV);
  Function(L, "Shoot", Shoot);
  Function(L, "TotalDisable", TotalDisable);
  Function(L, "SetDebugString", SetDebugString);
  Function(L, "ApplyImpulse", ApplyImpulseHit);
  Function(L, "ApplyImpulse", ApplyImpulseVector);
  Function(L, "ApplyImpulse", ApplyImpulseNumbers);
  Function(L, "ApplyImpulseAtLocalPos", ApplyImpulseAtLocalPos);
  Function(L, "GenerateExplosionWave", GenerateExplosionWave);
  Function(L, "RunScriptForEachCharacterInRange", RunScriptForEachCharacterInRange);
  Function(L, "SetPhysicsMotorPosition", SetPhysicsMotorPosition);
  Function(L, "BrakeJoint", BrakeJoint);
  Function(L, "TeleportDollToBigRoot", TeleportDollToBigRoot);
  Function(L, "SetOffscreenFreezing", SetOffscreenFreezing);
  Function(L, "GetPhysicsVelocityVector", GetVelocity<false>);
  Function(L, "SetPhysicsVelocityVector", SetVelocity<false>);
  Function(L, "SetPhysicsAngularVelocityVector", SetVelocity<true>);
  Function(L, "GetPhysicsAngularVelocityVector", GetVelocity<true>);
  Function(L, "AddPhysicsForceVector", AddForceVector);
  Function(L, "AddPhysicsForceVector", AddForceNumbers);
  Function(L, "SteerIntoDirection", SteerVector);
  Function(L, "SteerIntoDirection", SteerNumbers);
  Function(L, "PhysicsSetupInitialPosition", PhysicsSetupInitialPosition);
  Function(L, "MoveDollBody", MoveDollBody);
  Function(L, "DBGMoveToTileAt", DBGMoveToTileAt);
  Function(L, "SetBodyParams", SetBodyParams);
  Function(L, "EnableLUAGameUpdateCallback", EnableCallback<O::STATE_GAME_UPDATE_CALLBACK>);
  Function(L, "EnableLUALocationUpdateCallback", EnableCallback<O::STATE_LOCATION_CALLBACK>);
  Function(L, "EnableLUAPhysicsUpdateCallback", EnableCallback<O::STATE_PHYSICS_CALLBACK>);
  Function(L, "SetPhysicsGhostMode", SetPhysicsGhostMode);
  Function(L, "SetPhysicsIgnoreFlags", SetPhysicsIgnoreFlags);
  Function(L, "GetPhysicsIgnoreFlags", GetPhysicsIgnoreFlags);
}
