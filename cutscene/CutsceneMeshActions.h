#pragma once
// The cutscene actions that change how a scene object looks or where it stands: an animation of a mesh
// stretched over the action (or looping at its own speed), a blend that fades any object between two
// opacities, a teleport to a stored place, and a move along a path of keys (straight or Bezier) with an
// accelerate, cruise and decelerate profile that turns the object towards its way and lets a character
// walk, sneak or run. Each looks its object up by name when it begins and keeps the pointer only while it
// runs (a destroyed object is forgotten at once). Main thread.

#include <cstdint>
#include <vector>

#include "cutscene/CutsceneObjectAction.h"
#include "math/Vector3.h"

class CBaseObject;
class CMeshObject;

// The animation names the editor offers (at most 600, then a null entry), sorted ignoring case.
constexpr int kCutsceneAnimationNameCount = 600;
extern const char* CutsceneAnimationNames[kCutsceneAnimationNameCount + 1];

// The object in its unanimated pose, off the animated list: both tracks cleared, and for a character
// its remembered animation types and its animation channels too.
void ResetObjectAnimation(CBaseObject* object);

class CCutsceneActionAnimation : public CCutsceneMeshAction {
 public:
  static constexpr int kNameSize = 60;

  CCutsceneActionAnimation();
  const char* GetClassName() const override { return "CCutsceneActionAnimation"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  void UpdateProperties() override;
  // "Anim [<animation>]@ <mesh>", and " (<p>%)" when not looping and the duration is not the
  // animation's own part (p = length x 100 / (animation length x (end - begin)), truncated).
  const char* GetDescription() const override;
  // Resolved when the mesh exists and its template has the animation.
  bool ResolveTarget() override;
  void Begin(bool alreadyOver) override;
  void Update(float) override {}
  void Finish() override;
  void ResetTarget() override;
  const char* GetTypeCaption() const override { return "Animation"; }
  // The common items, "AarN", "ALop", "AAbl", "AAbt", "Aanm", "AAbg", "AAed".
  const char* Serialize(ChunkSaver& saver) override;
  const char* SetTargetFromSelection() override;
  const char* CheckTarget() override;
  void OnLoaded() override;
  void ForgetObject(CBaseObject* object) override;
  uint32_t GetChannelMask() const override { return 2; }

  void SetAnimationName(const char* name);
  const char* GetAnimationName() const { return animationName_; }
  float GetAnimationLength() const { return animationLength_; }
  // The stretch of the animation: 1 when looping; else length / ((end - begin) x animation length), and
  // 1 where that has no value (end = begin or an animation of length 0).
  float GetTimeScale() const;
  // The slot (0..599) of the object's template named exactly as the animation; -1 when none.
  int32_t FindAnimationIndex(const CBaseObject* object) const;
  static const char* GetObjectAnimationName(const CBaseObject* object, int32_t slot);
  CMeshObject* GetTarget() const { return target_; }
  bool IsStarted() const { return started_ != 0; }

  int32_t AnimationIndex = 0;
  int32_t Loop = 0;
  int32_t BlendWithPrevious = 1;
  float BlendTime = -1.0f;
  float AnimationBegin = 0.0f;
  float AnimationEnd = 1.0f;

 private:
  CMeshObject* LookUp() const;
  // The named animation's length on the target, the action's length without one.
  float TakeAnimationLength() const;

  char animationName_[kNameSize] = {};
  float animationLength_ = 0.0f;
  CMeshObject* target_ = nullptr;
  uint8_t started_ = 0;
  mutable char description_[160] = {};
};

class CCutsceneActionBlend : public CCutsceneObjectAction {
 public:
  CCutsceneActionBlend();
  const char* GetClassName() const override { return "CCutsceneActionBlend"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  // Each alpha clamped into 0..1, then the base update.
  void UpdateProperties() override;
  const char* GetDescription() const override;
  void Begin(bool alreadyOver) override;
  void Update(float time) override;
  void Finish() override;
  void ResetTarget() override;
  const char* GetTypeCaption() const override { return "Blend"; }
  // The common items with the length taken as fixed, "AarN", "BLEb", "BLEe".
  const char* Serialize(ChunkSaver& saver) override;
  void ForgetObject(CBaseObject* object) override;
  CBaseObject* GetTarget() const { return target_; }

  float BeginAlpha = 1.0f;
  float EndAlpha = 0.0f;

 private:
  CBaseObject* target_ = nullptr;
  mutable char description_[128] = {};
};

class CCutsceneActionTeleport : public CCutsceneMeshAction {
 public:
  const char* GetClassName() const override { return "CCutsceneActionTeleport"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  // The length stays 0: a teleport is instantaneous.
  void UpdateProperties() override;
  // 5 units round the position along each axis.
  void GetBoundingBox(CBoundingBox& out) const override;
  const char* GetDescription() const override;
  bool HasFreeLength() const override { return false; }
  void Begin(bool alreadyOver) override;
  void Update(float) override {}
  void Finish() override {}
  void ResetTarget() override {}
  const char* GetTypeCaption() const override { return "Teleport"; }
  // The common items with a fixed length, "AarN", "TPps", "TPrt".
  const char* Serialize(ChunkSaver& saver) override;
  // The selected mesh's name, world position and local angles.
  const char* SetTargetFromSelection() override;
  uint32_t GetChannelMask() const override { return 1; }

  CVector3 Position{0.0f, 0.0f, 0.0f};
  float Rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z degrees; the fourth is stored, not used

 private:
  mutable char description_[96] = {};
};

// A key of a move path: the segment from the key before ends here.
struct CMoveKey {
  static constexpr int32_t kStraight = 2;
  static constexpr int32_t kBezier = 3;
  CVector3 controlBefore{0.0f, 0.0f, 0.0f};
  CVector3 controlAfter{0.0f, 0.0f, 0.0f};
  float subLengths[3] = {0.0f, 0.0f, 0.0f};
  CVector3 position{0.0f, 0.0f, 0.0f};
  int32_t interpolation = kStraight;
  uint8_t flags[4] = {1, 0, 0, 0};
  float segmentLength = 0.0f;
};

class CCutsceneActionMove : public CCutsceneMeshAction {
 public:
  enum EMode : int32_t { MODE_CUSTOM = 0, MODE_SNEAK = 1, MODE_WALK = 2, MODE_RUN = 3, MODE_AUTO_VELOCITY = 4 };
  // "Mk%02d" tells 100 key groups apart: a path of more is saved with its first 100 (logged), and a
  // stored count outside 0..100 is ignored.
  static constexpr int32_t kMaxKeys = 100;
  static constexpr int kNameSize = 60;

  CCutsceneActionMove();
  const char* GetClassName() const override { return "CCutsceneActionMove"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  void UpdateProperties() override;
  // The box of the key positions.
  void GetBoundingBox(CBoundingBox& out) const override;
  const char* GetDescription() const override;
  void SetEditMode(uint8_t mode) override;
  void Begin(bool alreadyOver) override;
  void Update(float time) override;
  void Finish() override;
  void ResetTarget() override;
  const char* GetTypeCaption() const override { return "Move"; }
  const char* Serialize(ChunkSaver& saver) override;
  const char* SetTargetFromSelection() override;
  const char* CheckTarget() override;
  void OnLoaded() override;
  void ForgetObject(CBaseObject* object) override;
  // 3 for the gaits (the object's place and its walking animation), else 1.
  uint32_t GetChannelMask() const override;

  static const char* ModeName(int32_t mode);

  // ---- the path
  std::vector<CMoveKey>& GetKeys() { return keys_; }
  void InsertKey(size_t index);
  // count < 1: every key from first on.
  void ComputeControlPoints(size_t first, int32_t count);
  float ComputePathLength();
  float GetPathLength() const { return pathLength_; }
  CVector3 EvaluateSegment(const CMoveKey& a, float u, const CMoveKey& b) const;
  CVector3 GetPointAtDistance(float s) const;
  // The distance along the path at cutscene time t (the speed profile).
  float DistanceAt(float t) const;
  void MoveTargetTo(float s, float dt);
  void StartMovementAnimation(int32_t mode, bool finishing);
  float GetGaitSpeed(int32_t mode) const;
  float GetGaitTurnSpeed(int32_t mode) const;
  // The index of the floor material name in the environment material list (-1 when it is not there).
  int32_t FindFloorMaterial() const;
  // What Begin tells a character: the floor material's index, 255 when the list lacks it.
  int32_t GroundMaterial() const;
  void SetFloorMaterialName(const char* name);
  const char* GetFloorMaterialName() const { return floorMaterialName_; }
  CBaseObject* GetTarget() const { return target_; }

  // ---- editing
  void SelectAllKeys(bool flag);
  int32_t GetSelectedKey() const;
  bool DeleteSelectedKeys();
  bool InsertKeyAfterSelected();
  void ToggleSelectedKeyInterpolation();

  int32_t Mode = MODE_WALK;
  float Velocity = 1.0f;
  float AccelerateTime = 0.0f;
  float DecelerateTime = 0.0f;
  float TurnSpeed = -1.0f;
  int32_t FloorMaterial = 0;
  int32_t RotateObject = 1;
  float BlendTime = -1.0f;

 private:
  void SerializeKey(ChunkSaver& saver, CMoveKey& key);
  // The gait values of a character target for the modes 1 to 3; another target falls back to mode 0.
  void TakeGaitValues(CBaseObject* target, bool onlyWhenDifferent);

  std::vector<CMoveKey> keys_;
  float pathLength_ = 0.0f;
  CBaseObject* target_ = nullptr;
  char floorMaterialName_[kNameSize] = {};
  mutable char description_[128] = {};
};
