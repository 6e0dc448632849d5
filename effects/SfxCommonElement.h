#pragma once
// CSfxCommonElement: the carrier of one start's elements. It draws nothing; it moves along the attack's
// trajectory (static, linear, heat-seeking, thrown or scattered) and its frame places the elements that
// depend on it. It finishes as soon as no element depends on it (or its own duration ends), and its
// removal removes its dependents first. Main thread only.

#include <cstdint>

#include "effects/SfxElement.h"

class CSfxCommonElement : public CSfxElement {
 public:
  // The trajectories: the templates' "Ammo_trajectory" 1 to 4, and 5 (scattered) for callers.
  enum ETrajectory : int32_t {
    TRAJECTORY_STATIC = 1,
    TRAJECTORY_LINEAR = 2,
    TRAJECTORY_HEAT_SEEK = 3,
    TRAJECTORY_THROWN = 4,
    TRAJECTORY_SCATTERED = 5,
  };
  // Heat-seeking starts looking for a target after this much travel.
  static constexpr float kHeatSeekTravel = 5.0f;

  CSfxCommonElement() = default;
  ~CSfxCommonElement() override = default;

  // The base's timing, then the move of the trajectory while running; finished once nothing depends on
  // it.
  void Update(CCombatEffect* instance, CGameTime time) override;
  // The dependent elements go first, then the carrier.
  void Remove(CCombatEffect* instance) override;
  // A carrier is never stopped by time.
  void Stop(CGameTime /*time*/) override {}
  bool IsCarrier() const override { return true; }
  bool IsDrawn() const override { return false; }
  // No contact along a segment.
  virtual bool TestSegment(const CVector3& /*from*/, const CVector3& /*to*/) { return false; }

  // Places the carrier at the start with the source object's angles, joins the instance and prepares the
  // trajectory's motion towards the instance's target point along the direction.
  virtual void Setup(CCombatEffect* instance, int32_t trajectory, float speed, float parameterA,
                     const CVector3& start, const CVector3& direction);

  // A static carrier put at the point (its frame keeps its axes).
  void MoveTo(const CVector3& point);

  // The frame of the rotation angles (degrees) at the position.
  static Matrix FrameFromAngles(const CVector3& angles, const CVector3& position);
  // The frame whose Z axis is the direction ((1, 0, 0) when it is zero) at the position.
  static Matrix FrameAlong(const CVector3& direction, const CVector3& position);

  int32_t moving = 0;
  Vector previousPosition{0.0f, 0.0f, 0.0f, 1.0f};
  Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  Vector sourceAngles{0.0f, 0.0f, 0.0f, 1.0f};
  Matrix frame = Matrix::Identity();
  Vector travel{0.0f, 0.0f, 0.0f, 1.0f};
  Vector velocity{0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t seeking = 0;
  float speed = 0.0f;
  int32_t dependentCount = 0;
  float gravityScale = 0.0f;
  float parameterA = 0.0f;
  Vector startPosition{0.0f, 0.0f, 0.0f, 1.0f};
  Vector target{0.0f, 0.0f, 0.0f, 1.0f};
  float bulletLength = 0.0f;
  float launchSpeed = 0.0f;
  int32_t trajectory = 0;
  Vector launchVelocity{0.0f, 0.0f, 0.0f, 0.0f};
  Vector launchPosition{0.0f, 0.0f, 0.0f, 1.0f};

 private:
  // The thrown launch towards the target; out of reach the carrier flies straight at it.
  void SetupThrow(const CVector3& start, const CVector3& direction);
  void SeekTarget(CCombatEffect* instance);
};
