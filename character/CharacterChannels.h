#pragma once
// Animation channels of a character: subsets of its skeleton that play one of the template's animation
// slots on top of the main animation. A hierarchy channel (type 1) blends in from the previous pose and
// may layer one of two stored base poses; a mimicry channel (type 2) drives its bones from procedural
// sources of its own set, and an eyelid channel moves two lid bones through a queue of timed actions
// and random winks. The character keeps its channels ordered by id and applies them after its main
// animation. Main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/time/GameTime.h"
#include "math/Vector3.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/animation/AnimationManager.h"

class CBaseCharacterObject;
class CMeshPose;
class CProcAnimRotation;

// A growable set of bits: bit i is bit (i mod 8) of byte i / 8.
class CBitVector {
 public:
  // n bits in n / 8 + 1 bytes (none for 0); old bytes kept, new ones clear.
  void Resize(int32_t bits);
  bool Get(int32_t bit) const;
  void Set(int32_t bit, bool on);
  int32_t GetBitCount() const { return bitCount_; }
  int32_t GetByteSize() const { return static_cast<int32_t>(bytes_.size()); }
  // The set bits as the mesh's node bits.
  CNodeBits ToNodeBits() const;
  // "BVsi", "BVab", "BVar" (mode 0 writes, 1 reads). Reading refuses a bit count above maxBits or a
  // byte size that does not fit it (logged, false; the vector is then empty of bits but sized).
  bool Serialize(int32_t mode, int32_t maxBits);

 private:
  std::vector<uint8_t> bytes_;
  int32_t bitCount_ = 0;
};

class CAnimationChannel {
 public:
  enum : int32_t { TYPE_HIERARCHY = 1, TYPE_MIMICRY = 2 };
  // The size of the saved item "HC01".
  static constexpr int32_t kSavedBlockSize = 72;

  CAnimationChannel(int32_t type, int32_t id, CBaseCharacterObject* owner);
  virtual ~CAnimationChannel() = default;
  CAnimationChannel(const CAnimationChannel&) = delete;
  CAnimationChannel& operator=(const CAnimationChannel&) = delete;

  // "HC01" and the bone mask; false when something read was refused.
  virtual bool Serialize(int32_t mode);
  // The track stopped and every time cleared.
  virtual void Reset();
  virtual void AddBone(int32_t bit, const char* name, bool basePoseFlag);
  virtual void RemoveBone(int32_t bit);
  virtual void Update(CGameTime now, float step, int32_t flags) = 0;

  int32_t GetType() const { return type_; }
  int32_t GetId() const { return id_; }
  CBaseCharacterObject* GetOwner() const { return owner_; }
  const CBitVector& GetBones() const { return boneMask_; }

  int32_t reserved0 = 0;
  int32_t reserved1 = 0;
  CChannelTrack track;
  float interpolationTime = 0.0f;
  int32_t reserved2 = 0;

 protected:
  int32_t type_;
  int32_t id_;
  CBaseCharacterObject* owner_;
  CBitVector boneMask_;
};

class CHierarchyChannel : public CAnimationChannel {
 public:
  struct CBasePose {
    std::unique_ptr<CMeshPose> pose;
    int32_t slot = 0;
  };

  CHierarchyChannel(int32_t id, CBaseCharacterObject* owner);
  ~CHierarchyChannel() override;

  // The base part, then "AC01", "ACes", "Acba" twice (each rebuilding its base pose) and the base-pose
  // mask.
  bool Serialize(int32_t mode) override;
  void AddBone(int32_t bit, const char* name, bool basePoseFlag) override;
  void RemoveBone(int32_t bit) override;
  // The position inside the slot's range; the end script at the end of an unlooped animation (not with
  // flags 4).
  void Update(CGameTime now, float step, int32_t flags) override;

  // The pending end script is taken and called on the owner (none: nothing).
  void RunEndScript();
  const CBitVector& GetBasePoseBones() const { return basePoseMask_; }
  bool HasEndScript() const { return hasEndScript_; }
  const std::string& GetEndScript() const { return endScript_; }
  void SetEndScript(const char* script);

  int32_t reserved3 = 0;
  int32_t activeBasePose = 0;
  float basePoseFactor = 0.0f;
  CBasePose basePoses[2];

 private:
  std::string endScript_;
  bool hasEndScript_ = false;
  CBitVector basePoseMask_;
};

// A channel that drives its bones from procedural sources of its own set, one per bone, ordered by
// node position. Its track does not blend.
class CMimicryChannel : public CAnimationChannel {
 public:
  CMimicryChannel(int32_t id, CBaseCharacterObject* owner);
  ~CMimicryChannel() override;

  void AddBone(int32_t bit, const char* name, bool basePoseFlag) override;
  void RemoveBone(int32_t bit) override;
  void Update(CGameTime /*now*/, float /*step*/, int32_t /*flags*/) override {}

  CAnimationSet& GetOwnSet() { return ownSet_; }
  // The source of the node, or null.
  CProcAnimRotation* FindSource(int32_t node) const;

 protected:
  CAnimationSet ownSet_;
};

struct CEyeLidsAction {
  float upperTarget = 1.0f;
  float lowerTarget = 1.0f;
  float duration = 0.0f;
  uint8_t keep = 0;
};

class CEyeLidsChannel : public CMimicryChannel {
 public:
  struct CLidPositions {
    CVector3 upperClosed, upperOpen, lowerClosed, lowerOpen, upperRotation, lowerRotation;
  };
  CEyeLidsChannel(int32_t id, CBaseCharacterObject* owner, const char* upperBone, const char* lowerBone,
                  const CLidPositions& positions);

  // The queue, then the winks.
  void Update(CGameTime now, float step, int32_t flags) override;
  void ProcessActions(float step);
  void AddAction(const CEyeLidsAction& action) { queue_.push_back(action); }
  void ClearActions() { queue_.clear(); }
  void EnableWink(bool enable, float duration, float minimum, float maximum, CEyeLidsChannel* paired);

  const std::vector<CEyeLidsAction>& GetQueue() const { return queue_; }
  CProcAnimRotation* GetUpperSource() const { return FindSource(upperNode_); }
  CProcAnimRotation* GetLowerSource() const { return FindSource(lowerNode_); }
  const CLidPositions& GetPositions() const { return positions_; }
  float GetWinkCountdown() const { return winkCountdown_; }

 private:
  void PlaceLids(float upper, float lower);

  std::vector<CEyeLidsAction> queue_;
  float lowerValue_ = 1.0f;
  float upperValue_ = 1.0f;
  float elapsed_ = 0.0f;
  CLidPositions positions_;
  uint8_t winkEnabled_ = 0;
  float winkDuration_ = 0.0f;
  float winkMinimum_ = 0.0f;
  float winkMaximum_ = 0.0f;
  float winkCountdown_ = 0.0f;
  CEyeLidsChannel* paired_ = nullptr;
  int32_t upperNode_ = -1;
  int32_t lowerNode_ = -1;
};

// A channel of the type (1 hierarchy, 2 mimicry), or null for another type.
std::unique_ptr<CAnimationChannel> CreateAnimationChannel(CBaseCharacterObject* owner, int32_t id,
                                                          int32_t type);

// The character's mimicry settings: the speech level, the jaw's amplitude and channel, and the lids.
struct CMimicrySettings {
  float speechLevel = 0.0f;
  float mimicryFactor = 1.0f;
  int32_t mimicryChannelId = 0;
  float upperLidFactor = 1.0f;
  float lowerLidFactor = 1.0f;
  int32_t leftEyeLidChannelId = -1;
  int32_t rightEyeLidChannelId = -1;
  uint8_t jawFlag = 1;
};
