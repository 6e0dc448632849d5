#pragma once
// CPhysicsWorld: the static holder through which the engine reaches the physics world. It owns the one
// CPhysicsDetail for the whole run (made before main, destroyed at exit) and forwards the world calls.
// Main thread only.

#include <cstdint>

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
  // The one detail object; never null while the program runs.
  static CPhysicsDetail* GetDetail();
};
