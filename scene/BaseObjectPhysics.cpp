// The object's physics operations: collision switches, ghost mode, velocities and forces, pushes and
// body parameters, each handed to the object's physics instance through the physics layer's hooks, and
// the change of template.

#include <strings.h>

#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ScenePhysicsHooks.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"

namespace {

// Passes physics requests from an object to the physics layer, which does the work behind
// CScenePhysicsHooks. The helper here yields hooks only for an object that has a physics instance,
// so for other objects the requests do nothing and the questions answer false, zero or null.
// Switches with a recursive flag walk the children as well, and each child makes the same test for
// itself. ChangeTemplate stands apart: it swaps the reference-counted template and rebuilds the
// render data.
CScenePhysicsHooks* Physics(const CBaseObject* object) {
  return object->physicsInst ? GetScenePhysicsHooks() : nullptr;
}

}  // namespace

void CBaseObject::DestroyPhysics() {
  if (!physicsInst) return;
  // The terrain cells drop the object while its instance still exists; the instance is destroyed
  // after that.
  if (gObjectManager) gObjectManager->GetTerrain().RemovePhysicsObjectFromCells(this);
  if (CScenePhysicsHooks* hooks = GetScenePhysicsHooks()) hooks->DestroyInstance(this);
}

// The state flag is set even without a physics instance, so it records the wish for objects that
// have no body. The two "seenBy" arguments are not stored here; they only reach the hooks.
void CBaseObject::EnableCollision(bool enable, bool seenByBullets, bool seenByOthers, bool recursive) {
  if (enable) {
    stateFlags |= STATE_COLLISION_ENABLED;
  } else {
    stateFlags &= static_cast<uint8_t>(~STATE_COLLISION_ENABLED);
  }
  if (CScenePhysicsHooks* hooks = Physics(this))
    hooks->EnableCollision(this, enable, seenByBullets, seenByOthers);
  if (!recursive) return;
  for (CBaseObject* child = objfirst; child; child = child->next)
    child->EnableCollision(enable, seenByBullets, seenByOthers, true);
}

// Both objects need a physics instance, otherwise there is no pair to switch.
void CBaseObject::EnableCollisionWithObject(CBaseObject* other, bool enable) {
  if (!other || !other->physicsInst) return;
  if (CScenePhysicsHooks* hooks = Physics(this)) hooks->EnableCollisionWithObject(this, other, enable);
}

// Children are handled before the object itself, and their results are dropped: the answer tells
// only how the call went for this object, and is false when it has no physics.
bool CBaseObject::SetPhysicsGhostMode(bool ghost, bool recursive) {
  if (recursive) {
    for (CBaseObject* child = objfirst; child; child = child->next) child->SetPhysicsGhostMode(ghost, true);
  }
  CScenePhysicsHooks* hooks = Physics(this);
  return hooks ? hooks->SetFrozen(this, ghost) : false;
}

void CBaseObject::SetOffscreenFreezing(bool allowed) {
  if (CScenePhysicsHooks* hooks = Physics(this)) hooks->SetOffscreenFreezing(this, allowed);
}

bool CBaseObject::IsPhysicsActive() const {
  CScenePhysicsHooks* hooks = Physics(this);
  return hooks && hooks->IsPhysicsActive(this);
}

CVector3 CBaseObject::GetPhysicsVelocityVector() const {
  CScenePhysicsHooks* hooks = Physics(this);
  // The last argument picks the kind of velocity: false for the linear one, true for the angular
  // one, in GetVelocity and SetVelocity alike.
  return hooks ? hooks->GetVelocity(this, false) : CVector3(0, 0, 0);
}

void CBaseObject::SetPhysicsVelocityVector(const CVector3& velocity) {
  if (CScenePhysicsHooks* hooks = Physics(this)) hooks->SetVelocity(this, velocity, false);
}

CVector3 CBaseObject::GetPhysicsAngularVelocityVector() const {
  CScenePhysicsHooks* hooks = Physics(this);
  return hooks ? hooks->GetVelocity(this, true) : CVector3(0, 0, 0);
}

void CBaseObject::SetPhysicsAngularVelocityVector(const CVector3& velocity) {
  if (CScenePhysicsHooks* hooks = Physics(this)) hooks->SetVelocity(this, velocity, true);
}

void CBaseObject::AddPhysicsForceVector(const CVector3& force) {
  if (CScenePhysicsHooks* hooks = Physics(this)) hooks->AddForce(this, force);
}

void CBaseObject::ApplyImpulse(const CVector3& impulse) {
  if (CScenePhysicsHooks* hooks = Physics(this)) hooks->ApplyImpulse(this, impulse);
}

void CBaseObject::ApplyImpulseAtLocalPos(const CVector3& impulse, const CVector3& local) {
  if (CScenePhysicsHooks* hooks = Physics(this)) hooks->ApplyImpulseAtLocalPos(this, impulse, local);
}

void CBaseObject::SteerIntoDirection(const CVector3& direction, float force, bool brake) {
  if (CScenePhysicsHooks* hooks = Physics(this)) hooks->SteerIntoDirection(this, direction, force, brake);
}

int32_t CBaseObject::GetPhysicsIgnoreFlags() const {
  CScenePhysicsHooks* hooks = Physics(this);
  return hooks ? hooks->GetIgnoreFlags(this) : 0;
}

McdModel* CBaseObject::GetPhysicsModel() const {
  CScenePhysicsHooks* hooks = Physics(this);
  return hooks ? hooks->GetPhysicsModel(this) : nullptr;
}

void CBaseObject::SetPhysicsIgnoreFlags(int32_t flags) {
  if (CScenePhysicsHooks* hooks = Physics(this)) hooks->SetIgnoreFlags(this, flags);
}

// A missing body name is ignored silently, while an object without physics gets a console line, so
// a script's mistake shows up in the log.
void CBaseObject::SetBodyParams(const char* bodyName, float firstDamping, float secondDamping,
                                const char* materialName) {
  if (!bodyName) return;
  if (!physicsInst) {
    if (gConsole) gConsole->print(1, "SetBodyParams: object %s doesn't have physics", Name);
    return;
  }
  if (CScenePhysicsHooks* hooks = Physics(this))
    hooks->SetBodyParams(this, bodyName, firstDamping, secondDamping, materialName);
}

void CBaseObject::TeleportDollToBigRoot() {
  CScenePhysicsHooks* hooks = Physics(this);
  CVector3 root;
  // The root position is read before the teleport, because Teleport hands the new place to the
  // physics as well. The object then stands at the doll's root with zero rotation, and the doll is
  // reseated on it.
  if (!hooks || !hooks->GetDollRootPosition(this, root)) return;
  Teleport(root, CVector3(0, 0, 0));
  hooks->ReseatDoll(this);
}

void CBaseObject::MoveDollBody(const char* bodyName, const CVector3& direction, float factor) {
  if (!bodyName) return;
  // The hooks get one scaled vector: direction (0, 1, 0) with factor 5 arrives as (0, 5, 0).
  if (CScenePhysicsHooks* hooks = Physics(this)) hooks->MoveDollBody(this, bodyName, direction * factor);
}

void CBaseObject::BrakeJoint(const char* jointName) {
  if (!jointName) return;
  if (CScenePhysicsHooks* hooks = Physics(this)) hooks->BrakeJoint(this, jointName);
}

void CBaseObject::SetPhysicsMotorPosition(const char* motorName, float target, bool report, float value,
                                          float force, float speed) {
  if (!motorName) return;
  if (CScenePhysicsHooks* hooks = Physics(this))
    hooks->SetPhysicsMotorPosition(this, motorName, target, report, value, force, speed);
}

// The checks all come before the first change, so a false result leaves the object with its old
// template and render data.
bool CBaseObject::ChangeTemplate(const char* templateFileName) {
  if (!gTemplateManager || !templateFileName) return false;
  const int32_t slot = gTemplateManager->FindTemplateByFileName(templateFileName);
  if (slot < 0) return false;
  CBaseTemplate* replacement = gTemplateManager->GetTemplate(slot);
  if (!replacement) return false;
  // Only a template of the same type is accepted, and an object without a template is refused with
  // the same message. Past this line baseTemplate is not null.
  if (!baseTemplate || replacement->GetType() != baseTemplate->GetType()) {
    if (gConsole) gConsole->print(1, "Error! Cannot change the template to the one of a different type");
    return false;
  }
  // The render data is released while baseTemplate still points to the old template, and rebuilt
  // only once the new one is in place.
  ReleaseRenderData();
  baseTemplate->ReleaseReference();
  replacement->AddReference();
  baseTemplate = replacement;
  RebuildRenderData(false);
  return true;
}
