#pragma once
// CPhysicsWorld: the static holder through which the engine reaches the physics world. It owns the one
// CPhysicsDetail for the whole run (made before main, destroyed at exit) and forwards the world calls.
// Main thread only.

#include <cstdint>
#include <vector>

#include "physics/LOSData.h"

class CBaseObject;
class CPhysicsDetail;

class CPhysicsWorld {
 public:
  // Makes the world of the scene (the scene root's hook calls it).
  static void CreateWorld();
  static void DestroyWorld();
  // Once per game frame, before the objects update.
  static void Update();
  // No catch-up steps after this: at game start and after a level switch.
  static void ResetStepTime();
  static int32_t GetStepCount();
  static bool IsStepping();
  // Whether a step ran in this frame.
  static bool SteppedThisFrame();
  static void RenderNotificationStarted(bool started);
  // The nearest thing on the segment from start to end (game units) by the flags (ECollisionFlags),
  // never one of the two ignored objects; with an explicit list only its records are candidates. The
  // point comes back in game units (zero when nothing was hit). Refused (nothing hit, logged) for a
  // point that is not finite.
  static LOSData LineOfSight(const CVector3& start, const CVector3& end, int32_t flags,
                             CBaseObject* ignore1 = nullptr, CBaseObject* ignore2 = nullptr,
                             const std::vector<ModelUserData*>* explicitList = nullptr);
  // The one detail object; never null while the program runs.
  static CPhysicsDetail* GetDetail();
};
