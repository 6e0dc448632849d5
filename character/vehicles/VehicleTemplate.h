#pragma once
// CVehicleTemplate (type code 262152): the mesh template of every drivable vehicle, with the drive,
// brake, steering, tyre-slip, engine, gearbox and chase-camera settings and three axis records of
// procedural wheel and steering rotations. Its CreateObject is the vehicle factory: Vehicle_type picks
// the class (0 car, 1 helicopter, 2 scooter, 3 pontoon, 4 motorcycle).
// Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "math/Vector.h"
#include "math/Vector3.h"
#include "mesh/MeshTemplate.h"

class CMeshPose;
class CProcAnimRotation;

class CVehicleTemplate : public CMeshTemplate {
 public:
  // One axis: two mesh nodes (the two wheels, or the two parts a steering axis turns) and their sources.
  struct CAxisRecord {
    int32_t sourceA = -1;
    int32_t sourceB = -1;
    int32_t nodeA = -1;
    int32_t nodeB = -1;
    CVector3 restTranslationA{0, 0, 0};
    CVector3 restTranslationB{0, 0, 0};
    CVector3 restAnglesA{0, 0, 0};  // degrees in [0, 360)
    CVector3 restAnglesB{0, 0, 0};
    bool IsSetUp() const { return sourceA >= 0 && sourceB >= 0 && nodeA >= 0 && nodeB >= 0; }
  };
  static constexpr int32_t kAxisCount = 3;
  // Longest node name a procedural source keeps.
  static constexpr int kMaxSourceName = 60;

  CVehicleTemplate();
  CVehicleTemplate(int32_t slotIndex, const char* name, const char* filePath);
  ~CVehicleTemplate() override;

  const char* GetClassName() const override { return "CVehicleTemplate"; }
  // 0 "CCarObject", 1 "CHelicopterObject", 2 "CScooterObject", 3 "CPontoonObject", 4
  // "CMotorcycleObject", any other "CVehicleObject".
  const char* GetObjectClassName() const override;
  CPropertyList* GetPropertyList() const override;
  // The mesh defaults, the vehicle bit (262144) and the vehicle's own defaults.
  void SetDefaults() override;
  // The vehicle factory: refuses an uninitialised template, reads the data when needed, builds the
  // class of Vehicle_type (null, logged, for a type outside the built classes).
  CBaseObject* CreateObject() override;

  // ---- axis operations; an index outside 0..2 answers false (or null) and changes nothing.
  bool SetupAxisProceduralAnimation(int32_t axis, const char* nodeA, const char* nodeB);
  bool ApplyAxisAnimation(CMeshPose& pose, int32_t axis, float angleA, float angleB);
  void ApplyDriverAnimations(CMeshPose& pose, int32_t axis);
  CProcAnimRotation* GetDriverAnimationRecord(int32_t axis, bool first);
  bool GetAxisRestPose(int32_t axis, bool first, CVector3& position, CVector3& angles) const;
  const CAxisRecord* GetAxisRecord(int32_t axis) const;
  int32_t GetSourceCount() const { return static_cast<int32_t>(sources_.size()); }
  // Euler angles (degrees, each in [0, 360)) of a local matrix's rotation rows, and its translation.
  static void DecomposeRest(const Matrix& local, CVector3& translation, CVector3& angles);

  // ---- the properties, in the order of the property list
  int32_t Vehicle_type = 0;
  float Vehicle_forward_max = 50.0f;
  float Vehicle_backward_max = 10.0f;
  float Vehicle_CX = 0.3f;
  float Vehicle_front_area = 1.8f;
  float Min_audible_secondary_slip = 0.0f;
  float Max_audible_secondary_slip = 1.0f;
  float Min_audible_wheel_diff = 0.0f;
  float Max_audible_wheel_diff = 1.0f;
  float TCS_min_rot_diff = 100.0f;
  float TCS_max_rot_diff = 1000.0f;
  float Hand_break_TCS_min_rot_diff = 100.0f;
  float Hand_break_TCS_max_rot_diff = 1000.0f;
  float Breaking_force = 200.0f;
  float Full_break_time = 0.5f;
  float Breaking_forward_ratio = 0.5f;
  int32_t Hand_break_available = 1;
  float Hand_break_forward_ratio = 0.2f;
  float Hand_break_force = 100.0f;
  float Full_hand_break_time = 0.5f;
  float Min_velocity_to_dir_breaking = 5.0f;
  float Sterring_scale_at_max_speed = 1.0f;
  float Sterring_max = 45.0f;
  float Sterring_multiplier = 1.0f;
  float Steering_wheel_max = 45.0f;
  float Differential_sterring = 0.0f;
  float Full_sterring_time = 0.5f;
  float Sterring_auto_center_scale = 10.0f;
  float Max_camera_yaw = 0.0f;
  float Max_chassis_angular_velocity = 0.0f;
  Vector View0_target{0.0f, 0.0f, 0.0f, 1.0f};
  Vector View0_position{0.0f, 40.0f, -100.0f, 1.0f};
  float Camera_Tgt_Spring_Const = 7.0f;
  float Camera_Tgt_Damping_Const = 1.0f;
  float Camera_Tgt_Spring_Length = 1.0f;
  float Camera_Pos_Spring_Const = 7.0f;
  float Camera_Pos_Damping_Const = 1.0f;
  float Camera_Pos_Spring_Length = 1.0f;
  float CameraSpeed_Pos_Spring_Const = 7.0f;
  float CameraSpeed_Pos_Damping_Const = 1.0f;
  float CameraSpeed_Pos_Spring_Length = 1.0f;
  float Extra_gravity_0_speed = 0.0f;
  float Extra_gravity_max_speed = 0.0f;
  float Extra_dir_force_max_speed = 0.0f;
  float Normal_fwd_primary = 0.00005f;
  float Normal_fwd_secondary = 0.0005f;
  float Normal_fwd_secondary_ds = 0.001f;
  float Hand_break_fwd_primary = 0.00005f;
  float Hand_break_fwd_secondary = 0.0005f;
  float Hand_break_fwd_secondary_ds = 0.001f;
  float Normal_bwd_primary = 0.00005f;
  float Normal_bwd_secondary = 0.0005f;
  float Normal_bwd_secondary_ds = 0.001f;
  float Hand_break_bwd_primary = 0.00005f;
  float Hand_break_bwd_secondary = 0.0005f;
  float Hand_break_bwd_secondary_ds = 0.001f;
  float Forward_ratio = 0.5f;
  float Forward_wheel_radius = 0.295f;
  float Backward_wheel_radius = 0.295f;
  int32_t Wheels_contact_processing = 0;
  int32_t Engine_rpm_acceleration = 2500;
  int32_t Engine_rpm_inertia = 5000;
  int32_t Min_RPM = 1000;
  int32_t RPM_with_max_torque = 4500;
  int32_t Max_RPM = 6000;
  int32_t AutomaticGear_min_RPM_forward2N = 1050;
  int32_t AutomaticGear_min_RPM_backward2N = 2000;
  int32_t AutomaticGear_min_RPM_from_N = 1050;
  int32_t AutomaticGear_min_RPM = 1000;
  int32_t AutomaticGear_max_RPM = 5500;
  int32_t AutomaticGear_rpm_barrier = 2500;
  float AutomaticGear_reaction_time = 0.5f;
  float Min_RPM_torque = 400.0f;
  float Max_torque = 500.0f;
  float Max_RPM_torque = 400.0f;
  float Differential_ratio = 3.4f;
  int32_t Gears_number = 1;
  float Gear_reverse = 1.0f;
  float Gear_1 = 1.0f;
  float Gear_2 = 1.0f;
  float Gear_3 = 1.0f;
  float Gear_4 = 1.0f;

 private:
  void ResetAxes();

  std::vector<std::unique_ptr<CProcAnimRotation>> sources_;
  CAxisRecord axes_[kAxisCount];
};

// Registers the vehicle template kind and the property lists of the template and the vehicle classes.
void RegisterVehicleKinds();
