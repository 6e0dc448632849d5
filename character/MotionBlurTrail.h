#pragma once
// CMotionBlurTrail: the motion blur a character trails behind it. The character's pose (world matrix
// and skin matrices) is recorded 30 times a second into a ring of 16 records; each frame the pose of a
// moment up to half a second back is interpolated from two records and the mesh is skinned with it into
// the animation buffer, once per animation-buffer frame however many passes ask. A length programme
// fades the trail's length in, holds it and fades it out along a quarter sine. The character owns the
// trail. Main thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/time/GameTime.h"
#include "math/Matrix.h"

class CMeshObject;
class CRenderEffect;
class CRenderItem;

// One recorded pose: its time, the world matrix and the mesh's skin matrices.
class CMotionBlurPose {
 public:
  virtual ~CMotionBlurPose() = default;
  // Matrices for the bone count, identities.
  void Allocate(int32_t bones);
  // Time, world matrix and bone matrices of the other pose (as many bones as both hold).
  void CopyFrom(const CMotionBlurPose& other);
  // a x (1 - t) + b x t, element by element: the time, the world matrix and every bone matrix.
  void Lerp(const CMotionBlurPose& a, const CMotionBlurPose& b, float t);

  uint8_t reserved[8] = {};
  CGameTime time = CGameTime::ZERO;
  Matrix world = Matrix::Identity();
  int32_t boneCount = 0;
  std::vector<Matrix> bones;
};

class CMotionBlurTrail {
 public:
  static constexpr int32_t kCapacity = 16;
  static constexpr float kMaxLength = 0.5f;
  static constexpr int32_t kRecordsPerSecond = 30;
  // The sizes of the saved items "bc_1" and "bck1".
  static constexpr int32_t kSavedBlockSize = 68;
  static constexpr int32_t kSavedRecordSize = 84;

  // The ring with the bone count of the character's main mesh; both effects taken.
  explicit CMotionBlurTrail(CMeshObject* character);
  virtual ~CMotionBlurTrail();
  CMotionBlurTrail(const CMotionBlurTrail&) = delete;
  CMotionBlurTrail& operator=(const CMotionBlurTrail&) = delete;

  // The ring emptied, intensity 0, the length (at most 0.5); recording from now.
  void Start(float length);
  // A length programme towards the target (at most 0.5) with the three phase times; all three 0 set the
  // target (not limited) at once with intensity 1.
  void SetTime(float target, float fadeIn, float hold, float fadeOut);
  // The programme's length and intensity at now.
  void UpdateProgramme();
  // Records the pose when the next record is due and the trail is on.
  void RecordPose(const Matrix& world, const Matrix* boneMatrices, int32_t count);
  // The old pose chosen and skinned into the animation buffer, once per buffer frame; false when there
  // is nothing to draw.
  bool Prepare();
  // The character's enabled main parts drawn once more over the old pose: additive, after the additive
  // items (bucket 7), with the current and old vertices as the two streams and the two world matrices
  // as the bone palette. False when there is nothing to draw.
  bool Render();
  // The same for the character's shadow-caster parts, drawn at once inside the current projected-shadow
  // pass with the shadow effect (depth test always, alpha written); only for a character that casts a
  // projected shadow. False when nothing was drawn.
  bool RenderShadow();
  // Reading and writing "bc_1", then per record "bck1" and "Mtrc" (mode 0 writes, 1 reads). A saved
  // capacity other than 16 or an index outside the ring leaves no usable trail: false, logged.
  bool Serialize(int32_t mode);

  float GetLength() const { return length_; }
  float GetIntensity() const { return intensity_; }
  float GetTargetLength() const { return targetLength_; }
  bool IsFading() const { return fading_ != 0; }
  int32_t GetOldest() const { return oldest_; }
  int32_t GetNext() const { return next_; }
  int32_t GetCapacity() const { return capacity_; }
  int32_t GetBoneCount() const { return boneCount_; }
  int32_t GetVertexOffset() const { return vertexOffset_; }
  int32_t GetPrepareCount() const { return prepareCount_; }
  const CMotionBlurPose& GetRecord(int32_t index) const { return records_[static_cast<size_t>(index)]; }
  // The interpolated old pose and the two world matrices (transposed) the shader stretches between.
  const CMotionBlurPose& GetOldPose() const { return scratch_; }
  const Matrix& GetCurrentMatrix() const { return palette_[0]; }
  const Matrix& GetOldMatrix() const { return palette_[1]; }
  // The items the last Render queued.
  int32_t GetQueuedItemCount() const { return queuedItems_; }
  CRenderEffect* GetTrailEffect() const { return trailEffect_; }
  CRenderEffect* GetShadowEffect() const { return shadowEffect_; }

 private:
  void ClearProgramme();
  void AllocateRecords(int32_t count);
  // The choice of step 7: the old pose from the ring for the target time.
  void ChooseOldPose(CGameTime target);

  CMeshObject* character_;
  std::vector<CMotionBlurPose> records_;
  int32_t capacity_ = kCapacity;
  int32_t oldest_ = 0;
  int32_t next_ = 0;
  CGameTime nextRecordTime_ = CGameTime::ZERO;
  float length_ = 0.0f;
  CGameTime fadeStart_ = CGameTime::ZERO;
  uint8_t fading_ = 0;
  float startLength_ = 0.0f;
  float targetLength_ = 0.0f;
  float fadeIn_ = 0.0f;
  float hold_ = 0.0f;
  float fadeOut_ = 0.0f;
  float intensity_ = 0.0f;
  // The bone palette the shader reads: the current world matrix, then the old one (both transposed).
  Matrix palette_[2] = {Matrix::Identity(), Matrix::Identity()};
  CMotionBlurPose scratch_;
  int32_t vertexOffset_ = 0;
  int32_t frameId_ = -1;
  int32_t boneCount_ = 0;
  int32_t prepareCount_ = 0;
  // The part items drawn once more: made from the character's items each time they are drawn.
  void SetUpItem(CRenderItem& item, CRenderEffect* effect);

  std::vector<std::unique_ptr<CRenderItem>> items_;
  std::vector<std::unique_ptr<CRenderItem>> shadowItems_;
  int32_t queuedItems_ = 0;
  // The queue holds the items until its flush: a second pass in the same animation-buffer frame takes
  // slots after the first pass's, and only a later frame reuses them.
  int32_t itemsFrame_ = -1;
  size_t usedItems_ = 0;
  CRenderEffect* trailEffect_ = nullptr;
  CRenderEffect* shadowEffect_ = nullptr;
};
