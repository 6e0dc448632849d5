#pragma once
// Animation sources: what gives one skeleton node its local pose (scale, rotation, translation) at a
// time. CKeyedAnimSource evaluates nine key tracks (Euler rotation x, y, z in degrees, translation,
// scale) read from the binary animation file or the hierarchy text format; its rotation keys are turned
// into quaternions once at load, so evaluation only searches and interpolates and allocates nothing.
// CProcAnimRotation is a fixed rotation (three Euler angles) plus an offset, set by the facial code.
//
// Euler angles are degrees applied X first, then Y, then Z; quaternions are stored w first. Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "math/Matrix.h"
#include "math/TransformDecomposition.h"

class CTextCursor;
class CXSIModel;

// The quaternion (w, x, y, z) of Euler angles in degrees: qZ qY qX.
void EulerToQuaternion(float x, float y, float z, float out[4]);
// The blend of two quaternions, weight 1 - f and f, along the short way: spherical when 1 - d > 0.1
// (d the dot product), else linear; not normalised.
void BlendQuaternions(const float a[4], const float b[4], float f, float out[4]);
// The identity pose: scale 1, rotation (1, 0, 0, 0), translation 0.
CPoseTransform IdentityPose();
// The matrix of a pose: rows 0..2 the rotation rows times the scale, row 3 the translation.
Matrix PoseToMatrix(const CPoseTransform& pose);

class CAnimSource {
 public:
  enum EKind : int32_t { KIND_KEYED = 0, KIND_PROC_ROTATION = 2, KIND_NODE_MATRIX = 3, KIND_BASE = 4 };
  // A node name holds at most this many characters (longer ones are cut).
  static constexpr int kMaxName = 59;

  CAnimSource();
  CAnimSource(const char* name, int32_t ownerId);
  virtual ~CAnimSource() = default;

  // Writes the identity matrix; sources of kind 3 write the node's world matrix.
  virtual void GetNodeMatrix(Matrix& out, int32_t node) const;
  virtual void Evaluate(CPoseTransform& out, float time) const = 0;
  virtual float GetLength() const = 0;
  virtual void Update() {}

  // Copies the name (cut to 59 characters), looks up its registry index, stores the owner id.
  void SetName(const char* name, int32_t ownerId);
  void SetOwned(bool owned) { owned_ = owned; }
  bool IsOwned() const { return owned_; }
  const char* GetName() const { return name_; }
  int32_t GetOwnerId() const { return ownerId_; }
  int32_t GetNameIndex() const { return nameIndex_; }
  int32_t GetKind() const { return kind_; }

 protected:
  char name_[kMaxName + 1] = {};
  int32_t ownerId_ = -1;
  int32_t nameIndex_ = -1;
  int32_t kind_ = KIND_BASE;
  bool owned_ = true;
};

class CProcAnimRotation : public CAnimSource {
 public:
  CProcAnimRotation();
  CProcAnimRotation(const char* name, int32_t ownerId);

  // Scale 1, the rotation of the three angles, the offset as translation; the time is not used.
  void Evaluate(CPoseTransform& out, float time) const override;
  float GetLength() const override { return 1.0f; }

  void SetAngleX(float degrees) { angles_[0] = degrees; }
  void SetAngleY(float degrees) { angles_[1] = degrees; }
  void SetAngleZ(float degrees) { angles_[2] = degrees; }
  void SetOffset(const CVector3& offset) { offset_ = offset; }
  // Angles from a quaternion (w, x, y, z), each in [0, 360).
  void SetFromQuaternion(const float q[4]);
  // Offset = the pose's translation, angles from its rotation.
  void SetFromPose(const CPoseTransform& pose);
  const float* GetAngles() const { return angles_; }
  const CVector3& GetOffset() const { return offset_; }

 private:
  float angles_[3] = {0, 0, 0};
  CVector3 offset_{0, 0, 0};
};

// One key: value, then time in seconds.
struct CAnimKey {
  float value;
  float time;
  bool operator==(const CAnimKey&) const = default;
};

class CKeyedAnimSource : public CAnimSource {
 public:
  enum ETrack { ROTX, ROTY, ROTZ, TRANSX, TRANSY, TRANSZ, SCALEX, SCALEY, SCALEZ, kTrackCount };
  static constexpr const char* kTrackNames[kTrackCount] = {"rotx",  "roty",  "rotz",  "etrnx", "etrny",
                                                           "etrnz", "scalx", "scaly", "scalz"};
  // Extrapolation: 0 and 1 hold the end key, 2 cycles, anything else extends the end segment.
  static constexpr int32_t kHold = 0;
  static constexpr int32_t kCycle = 2;
  static constexpr int32_t kExtend = 3;

  CKeyedAnimSource();
  CKeyedAnimSource(const char* name, int32_t ownerId);
  CKeyedAnimSource(const CKeyedAnimSource&) = delete;
  CKeyedAnimSource& operator=(const CKeyedAnimSource&) = delete;

  void Evaluate(CPoseTransform& out, float time) const override;
  // The largest last-key time of the nine tracks; 0 without keys.
  float GetLength() const override;

  // ---- reading and writing

  // The channel body of the binary animation file after the name: kind, base pose, (version 4) the key
  // total, nine tracks. `data`/`size` is what is left of the file; returns the bytes used or 0 when the
  // body does not fit or its counts are impossible (nothing of it is kept then).
  size_t ReadBinary(const uint8_t* data, size_t size, int32_t version);
  // The version-4 body.
  void WriteBinary(std::vector<uint8_t>& out) const;
  // One key track of the hierarchy text format; false when the track name matches no track or the
  // text ends early.
  bool ReadTextTrack(CTextCursor& text);
  // Fills the source from an imported dotXSI model: its static scaling, rotation and translation as the
  // base pose, its merged rotation, translation and scaling curves as tracks (hold at both ends).
  void FromXsiNode(const CXSIModel& model);

  // Rebuilds the rotation keys (quaternions of the Euler keys). With `own` they are allocated here;
  // otherwise they are written into `buffer` (part of the set's shared block). Returns the count.
  int32_t BuildRotationKeys(float (*buffer)[4], bool own);
  // 0 when a rotation track has no keys, else the smallest of the three counts.
  int32_t GetRotationKeyCount() const;

  float EvaluateTrack(int track, float time) const;
  void EvaluateRotation(float out[4], float time) const;
  void GetKeyPose(CPoseTransform& out, int32_t key) const;
  void GetKeyRotation(float out[4], int32_t key) const;
  bool HasKeys(bool rotation, bool translation, bool scale) const;
  // When one of the three tracks from `first` has the before (or after) mode, all three get it.
  void ShareCycling(int first, int32_t mode);

  // Replaces a track's keys (own array) and modes; clears the static flag when there are keys. The
  // caller rebuilds the rotation keys.
  void SetTrack(int track, std::vector<CAnimKey> keys, int32_t before, int32_t after);
  const CAnimKey* GetKeys(int track) const { return tracks_[track]; }
  int32_t GetKeyCount(int track) const { return counts_[track]; }
  int32_t GetBeforeMode(int track) const { return before_[track]; }
  int32_t GetAfterMode(int track) const { return after_[track]; }
  bool IsStatic() const { return static_; }
  const CPoseTransform& GetBasePose() const { return basePose_; }
  void SetBasePose(const CPoseTransform& pose) { basePose_ = pose; }

 private:
  // Brings t into the key range by the track's modes; false when a hold mode answers `held` instead.
  bool WrapTime(const CAnimKey* keys, int32_t count, int32_t before, int32_t after, float& t,
                int32_t& held) const;
  // The index hi of the bracketing pair (hi - 1, hi).
  static int32_t FindSegment(const CAnimKey* keys, int32_t count, float t);
  void PointTracksIntoBlock();

  std::vector<CAnimKey> block_;                  // storage mode 2: every key of the source
  std::vector<CAnimKey> separate_[kTrackCount];  // storage mode 1: one array per track
  int32_t offsets_[kTrackCount] = {};            // mode 2: where each track's run starts
  bool blockMode_ = false;
  const CAnimKey* tracks_[kTrackCount] = {};
  int32_t before_[kTrackCount];
  int32_t after_[kTrackCount];
  int32_t counts_[kTrackCount] = {};
  bool static_ = true;
  std::unique_ptr<float[][4]> ownRotations_;
  const float (*rotations_)[4] = nullptr;
  int32_t rotationCount_ = 0;
  CPoseTransform basePose_;
};
