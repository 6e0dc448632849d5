#pragma once
// What the scene asks of the physics world, which lives in a layer above it: the world of the scene
// root, and the operations of objects' physics instances (CBaseObject's physics methods forward here).
// The physics layer installs the hooks when its world holder is made; without them (the scene alone, in
// tools and tests of the lower layers) no world is made and objects have no physics. Main thread.

#include "math/Matrix.h"
#include "math/Vector3.h"

struct McdModel;

class CBaseObject;

class CScenePhysicsHooks {
 public:
  virtual ~CScenePhysicsHooks() = default;
  // A scene root was made. Roots made while another one lives (a savegame being read beside the
  // running scene) share the world, which exists from the first root to the last.
  virtual void CreateWorld() = 0;
  // A scene root was deleted, after all its objects.
  virtual void DestroyWorld() = 0;
  // An object is being destroyed: the world forgets it (script calls queued for it).
  virtual void ForgetObject(CBaseObject* object) = 0;

  // The operations on an object's physics instance; each does nothing (false, zero) without one.
  // Destroys and deletes the instance.
  virtual void DestroyInstance(CBaseObject* object) = 0;
  virtual void EnableCollision(CBaseObject* object, bool enable, bool seenByBullets, bool seenByOthers) = 0;
  // Collision between the two objects' models.
  virtual void EnableCollisionWithObject(CBaseObject* object, CBaseObject* other, bool enable) = 0;
  virtual bool SetFrozen(CBaseObject* object, bool frozen) = 0;
  virtual void SetOffscreenFreezing(CBaseObject* object, bool allowed) = 0;
  virtual bool IsPhysicsActive(const CBaseObject* object) = 0;
  virtual void Activate(CBaseObject* object) = 0;
  // Moves the body with the object; false when it has no model in the world.
  virtual bool Teleport(CBaseObject* object, const CVector3& position, const CVector3& angles,
                        int32_t flag) = 0;
  // Whether the object's physics instance can stand at the position (game units): false, logged with
  // the object's name, where its body or model would lie beyond the physics world's range.
  virtual bool AcceptsPlace(const CBaseObject* object, const CVector3& position) = 0;
  // Velocities (physics units per second) and forces.
  virtual CVector3 GetVelocity(const CBaseObject* object, bool angular) = 0;
  virtual void SetVelocity(CBaseObject* object, const CVector3& velocity, bool angular) = 0;
  virtual void AddForce(CBaseObject* object, const CVector3& force) = 0;
  virtual void ApplyImpulse(CBaseObject* object, const CVector3& impulse) = 0;
  virtual void ApplyImpulseAtLocalPos(CBaseObject* object, const CVector3& impulse,
                                      const CVector3& local) = 0;
  virtual void SteerIntoDirection(CBaseObject* object, const CVector3& direction, float force,
                                  bool brake) = 0;
  virtual int32_t GetIgnoreFlags(const CBaseObject* object) = 0;
  virtual void SetIgnoreFlags(CBaseObject* object, int32_t flags) = 0;

  // The trigger volume of a test box (a sphere of radius size.x for a TYPE_TEST_SPHERE box) becomes the
  // box's physics instance, with a body when asked; false when nothing was made (no world, or the box
  // has an instance).
  virtual bool CreateTriggerVolume(CBaseObject* box, const CVector3& size, bool withBody) = 0;
  // Places the box's volume at the global matrix (game units); resizes it. Nothing without one.
  virtual void PlaceTriggerVolume(CBaseObject* box, const Matrix& global) = 0;
  virtual void ResizeTriggerVolume(CBaseObject* box, const CVector3& size) = 0;
  // The collision model of the object's physics instance (a test box's: its volume's), or null.
  virtual McdModel* GetPhysicsModel(const CBaseObject* object) = 0;
  // The debug drawing of the collision geometry of the object's physics instance (a test box's volume)
  // into the effects batcher; nothing without an instance.
  virtual void DrawCollisionGeometry(CBaseObject* object) = 0;
  // The script method with the object argument: at once, or queued while the world steps (run in order
  // after the frame's step loop).
  virtual void CallObjectMethodObject(CBaseObject* object, const char* name, CBaseObject* argument) = 0;
  // A rag-doll body's dampings (a negative value keeps one) and material (null keeps it), with the
  // object's physics instance; logs what it cannot do.
  virtual void SetBodyParams(CBaseObject* object, const char* bodyName, float firstDamping,
                             float secondDamping, const char* materialName) = 0;
  // Whether the object's instance is meant to be a rag-doll and has none, or a frozen one.
  virtual bool IsDollMissingOrFrozen(const CBaseObject* object) = 0;
  // The root body's position (game units) of the instance's active doll; false without one.
  virtual bool GetDollRootPosition(const CBaseObject* object, CVector3& position) = 0;
  // Places every element of the active doll at its pose on the owner again.
  virtual void ReseatDoll(CBaseObject* object) = 0;
  virtual void MoveDollBody(CBaseObject* object, const char* bodyName, const CVector3& velocity) = 0;
  virtual void BrakeJoint(CBaseObject* object, const char* jointName) = 0;
  virtual void SetPhysicsMotorPosition(CBaseObject* object, const char* motorName, float target, bool report,
                                       float value, float force, float speed) = 0;
};

// The installed hooks, or null; install null before destroying them.
CScenePhysicsHooks* GetScenePhysicsHooks();
void SetScenePhysicsHooks(CScenePhysicsHooks* hooks);
