#pragma once
// What the physics asks of the game's control, which lives in a layer above it: whether a cutscene runs
// (characters then get no movement from the world), and the camera's collision state and points for the
// player's camera volumes. The game control installs the hooks; without them no cutscene runs, camera
// collisions are neither suspended nor on (touches are recorded, nothing is hidden) and the camera
// points are unknown. Main thread.

#include "math/Matrix.h"
#include "math/Vector3.h"

class CPhysicsControlHooks {
 public:
  virtual ~CPhysicsControlHooks() = default;
  virtual bool IsCutsceneRunning() const = 0;
  // Camera collisions switched off for a while (the camera contact then does nothing).
  virtual bool AreCameraCollisionsSuspended() const = 0;
  // Camera collisions on: the occluder volume hides what it touches.
  virtual bool AreCameraCollisionsOn() const = 0;
  virtual bool IsFreeCamera() const = 0;
  // The "hide occluders" option of the camera.
  virtual bool IsOccluderHidingOn() const = 0;
  // The player's centre and eye point (game units); false when there is none.
  virtual bool GetPlayerPoints(CVector3& centre, CVector3& eye) const = 0;
  // The camera's matrix (game units).
  virtual bool GetCameraMatrix(Matrix& camera) const = 0;
};

// The installed hooks, or null; install null before destroying them.
CPhysicsControlHooks* GetPhysicsControlHooks();
void SetPhysicsControlHooks(CPhysicsControlHooks* hooks);
