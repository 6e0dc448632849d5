#pragma once
// Joint-state records: the whole state of one kit constraint, taken from it (Capture), written to and
// read from the savegame (Serialize, through gChunkSaver), and given back to a constraint made anew
// (Apply). One record kind per saved joint kind; each block is a fixed little-endian image of the
// 32-bit format, written field by field. A block read back with another size, or holding a number that
// is not finite, is refused (logged) and the record keeps its fields. Main thread.

#include <cstdint>
#include <memory>

#include "platform/karma/KaAsset.h"

struct MdtBody;
struct MdtConstraint;

namespace scene_savegame {
class CRecord;
}

// The state every record holds ("INFO", 185 bytes).
struct CJointInfo {
  static constexpr int32_t kSize = 185;
  float attachment[2][3] = {};  // per body, world coordinates
  float axisPrimary[3] = {};    // the second body's axes, for the axis setter
  float axisOrthogonal[3] = {};
  float bodyPrimary[2][3] = {};  // per body, world coordinates
  float bodyOrthogonal[2][3] = {};
  float constraintVectors[2][2][3] = {};  // [vector][body]: values this kit does not have (kept 0)
  float vectorValues[2][3] = {};
  float reference[3] = {};  // the constraint's position, world coordinates
  uint8_t enabled = 1;
  void Visit(scene_savegame::CRecord& record);
  bool IsFinite() const;
};

class CJointState {
 public:
  CJointState() = default;
  virtual ~CJointState() = default;
  CJointState(const CJointState&) = delete;
  CJointState& operator=(const CJointState&) = delete;

  // Reads the state from the attached constraint; nothing without one.
  virtual void Capture();
  // Gives the state to the attached constraint, then enables or disables it as saved; nothing without
  // one.
  virtual void Apply();
  // Mode 0 writes the record into gChunkSaver, mode 1 reads it; gChunkSaver must be open in that mode
  // (otherwise logged, nothing done).
  virtual void Serialize(int32_t mode);
  virtual KaJointKind GetKind() const { return KA_JOINT_BALL_AND_SOCKET; }

  void Attach(MdtConstraint* constraint) { constraint_ = constraint; }
  MdtConstraint* GetConstraint() const { return constraint_; }
  // The bodies the last Capture found (null: the world).
  MdtBody* GetFirstBody() const { return firstBody_; }
  MdtBody* GetSecondBody() const { return secondBody_; }
  CJointInfo& Info() { return info_; }
  const CJointInfo& Info() const { return info_; }

  // A new record of the kind; null for the fixed path (logged: it is saved by its bodies and kind
  // only) and for any kind that is not saved.
  static std::unique_ptr<CJointState> Create(KaJointKind kind);

 protected:
  // Whether the mode is the saver's; logs when not.
  static bool ModeMatches(int32_t mode);
  // What a kind adds, after the base part (the constraint is the attached one, never null).
  virtual void CaptureKind(MdtConstraint*) {}
  virtual void ApplyKind(MdtConstraint*) {}
  virtual void SerializeKind() {}

 private:
  void CaptureBase(MdtConstraint* c);
  void ApplyBase(MdtConstraint* c);

  MdtBody* firstBody_ = nullptr;
  MdtBody* secondBody_ = nullptr;
  CJointInfo info_;
  MdtConstraint* constraint_ = nullptr;
};

// Hinge and prismatic: the limit block ("JLI1", 62 bytes).
struct CJointLimitBlock {
  static constexpr int32_t kSize = 62;
  struct CStop {
    float stiffness = 0;
    float damping = 0;
    float restitution = 1.0f;
    float position = 0;
  };
  uint8_t holdsLimit = 0;
  uint8_t hasLower = 0;
  CStop lower;
  uint8_t hasUpper = 0;
  CStop upper;
  float position = 0;
  uint8_t driven = 0;
  uint8_t limited = 0;
  float driveVelocity = 0;
  float driveForce = 0;
  float forceMixing = 0;
  uint8_t softStops = 1;
  uint8_t bounce = 0;
  void Visit(scene_savegame::CRecord& record);
  bool IsFinite() const;
};

class CLimitedJointState : public CJointState {
 public:
  explicit CLimitedJointState(KaJointKind kind) : kind_(kind) {}
  KaJointKind GetKind() const override { return kind_; }
  CJointLimitBlock& Limit() { return limit_; }

 protected:
  void CaptureKind(MdtConstraint* c) override;
  void ApplyKind(MdtConstraint* c) override;
  void SerializeKind() override;

 private:
  KaJointKind kind_;
  CJointLimitBlock limit_;
};

// Skeletal: "Skel" (148 bytes) and the five mode words.
struct CSkeletalBlock {
  static constexpr int32_t kSize = 148;
  float drive[4] = {};           // desired velocity about three axes, largest torque
  float coneAngle = 0;           // value A, with the cone's stiffness, damping and restitution
  float coneSecondaryAngle = 0;  // value B, with its stiffness and damping
  float twistAngle = 0;          // value C, with its stiffness and damping
  float cone[3] = {};
  float coneSecondary[2] = {};
  float twist[2] = {};
  float axisForceMixing[3] = {};  // per axis
  float axisFudge[3] = {};
  float axisAngle[3] = {};
  float vectors[4][3] = {};  // the three motor axes and the relative angular velocity
  void Visit(scene_savegame::CRecord& record);
  bool IsFinite() const;
};

class CSkeletalJointState : public CJointState {
 public:
  KaJointKind GetKind() const override { return KA_JOINT_SKELETAL; }
  CSkeletalBlock& Skeletal() { return skeletal_; }
  // "HdLi", "CoLi", "SoLi", "DrAn", "DrLi".
  int32_t modes[5] = {0, 0, 0, 0, 0};

 protected:
  void CaptureKind(MdtConstraint* c) override;
  void ApplyKind(MdtConstraint* c) override;
  void SerializeKind() override;

 private:
  CSkeletalBlock skeletal_;
};

// Car wheel: "CarW" (96 bytes).
struct CCarWheelBlock {
  static constexpr int32_t kSize = 96;
  float steeringAxis[3] = {};
  float hingeAxis[3] = {};
  float steeringAngle = 0;
  float values[3] = {};  // the steering rate, the spin angle and the spin rate
  float steeringDrive[2] = {};
  uint8_t steeringLocked = 0;
  float hingeDrive[2] = {};
  float suspension[6] = {};
  float travel[2] = {};  // the suspension's travel and its rate
  void Visit(scene_savegame::CRecord& record);
  bool IsFinite() const;
};

class CCarWheelJointState : public CJointState {
 public:
  KaJointKind GetKind() const override { return KA_JOINT_CAR_WHEEL; }
  CCarWheelBlock& Wheel() { return wheel_; }

 protected:
  void CaptureKind(MdtConstraint* c) override;
  void ApplyKind(MdtConstraint* c) override;
  void SerializeKind() override;

 private:
  CCarWheelBlock wheel_;
};

// Angular3: "Ang3" (12 bytes).
struct CAngular3Block {
  static constexpr int32_t kSize = 12;
  uint8_t rotationEnabled = 0;
  float stiffness = 0;
  float damping = 0;
  void Visit(scene_savegame::CRecord& record);
  bool IsFinite() const;
};

class CAngular3JointState : public CJointState {
 public:
  KaJointKind GetKind() const override { return KA_JOINT_ANGULAR3; }
  CAngular3Block& Angular() { return angular_; }

 protected:
  void CaptureKind(MdtConstraint* c) override;
  void ApplyKind(MdtConstraint* c) override;
  void SerializeKind() override;

 private:
  CAngular3Block angular_;
};

// Spring6: "Ang3" (76 bytes).
struct CSpring6Block {
  static constexpr int32_t kSize = 76;
  float linearStiffness[3] = {};
  float linearDamping[3] = {};
  float angularStiffness[3] = {};
  float angularDamping[3] = {};
  float linearRest[3] = {};
  float angularRest[3] = {};
  void Visit(scene_savegame::CRecord& record);
  bool IsFinite() const;
};

class CSpring6JointState : public CJointState {
 public:
  KaJointKind GetKind() const override { return KA_JOINT_SPRING6; }
  CSpring6Block& Spring() { return spring_; }

 protected:
  void CaptureKind(MdtConstraint* c) override;
  void ApplyKind(MdtConstraint* c) override;
  void SerializeKind() override;

 private:
  CSpring6Block spring_;
};

// Cone limit: "CLIn" (16 bytes).
struct CConeLimitBlock {
  static constexpr int32_t kSize = 16;
  float halfAngle = 0;
  float stiffness = 0;
  float damping = 0;
  void Visit(scene_savegame::CRecord& record);
  bool IsFinite() const;
};

class CConeLimitJointState : public CJointState {
 public:
  KaJointKind GetKind() const override { return KA_JOINT_CONE_LIMIT; }
  CConeLimitBlock& Cone() { return cone_; }

 protected:
  void CaptureKind(MdtConstraint* c) override;
  void ApplyKind(MdtConstraint* c) override;
  void SerializeKind() override;

 private:
  CConeLimitBlock cone_;
};
