#pragma once
// CPhysicsSettings (gPhysicsSettings): the world parameters that scripts may change while a world
// exists. Refresh pushes them, with the "Globals" solver settings, into the kit world. Main thread.

#include "math/Vector.h"

class CGlobalFeel;

class CPhysicsSettings {
 public:
  bool Enabled = true;  // false: the world is not stepped
  float Gravity = 9.81f;
  bool UseAutoDisable = true;
  float AutoDisableTime = 0.2f;  // the sleep window, seconds
  bool RenderDolls = false;

  // The water waves (each vector kept with a fourth component 0).
  bool WavesOn = false;
  Vector Waves[4];
  float WavesValue = 0.0f;

  // Pushes gravity, sleeping, the mass and inertia clamps and the solver settings into the current
  // world; nothing without one.
  void Refresh();
  // Stores the wave settings.
  void SetupWaterWaves(bool on, const CVector3& a, const CVector3& b, const CVector3& c, const CVector3& d,
                       float value);
};

extern CPhysicsSettings* gPhysicsSettings;

// The "Globals" settings group, or its defaults where there is none (tools and tests).
const CGlobalFeel& PhysicsGlobals();
// The length of one world step, the one place every reader takes it from: "Time_Step" when it is a
// step the world can take (0.001 to 1 second), otherwise the default 0.03 (logged once for each value
// refused).
float PhysicsTimeStep();
// A new world tells a refused "Time_Step" anew.
void ForgetTimeStepReport();
// The largest velocity damping a body takes: a larger one would reverse its velocity within a step
// (1 / (2 x step) - 0.1).
float PhysicsDampingLimit();
