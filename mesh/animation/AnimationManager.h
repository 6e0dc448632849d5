#pragma once
// CAnimationManager (gAnimationManager): every loaded skeletal animation, shared by reference count in a
// fixed pool of 1000 stubs, and the name registry that gives every animation and node name an index
// (names match after their last '.', ignoring case), so channels meet skeleton nodes by integer.
// CAnimationSet: one loaded animation: a name, a duration in seconds and one channel (an animation
// source) per animated node, in the mesh's node order.
//
// Sets come from the binary animation file (name + ".bin" in the "animations" mount, magic "XSIBIN ")
// or the hierarchy text format. A reader checks a whole file before it changes the set: a damaged file
// logs an error naming it and leaves the set empty. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mesh/animation/AnimSource.h"

class CBoundingBox;
class CMeshData;
class CMeshPose;

// Equal after their last '.', ignoring case.
bool AnimationNamesMatch(const char* a, const char* b);
// Equal ignoring case up to the end of either name or its first '_'.
bool AnimationNamesMatchToUnderscore(const char* a, const char* b);

class CAnimationSet {
 public:
  enum EState : int32_t { STATE_TEXT = 1, STATE_BINARY = 2, STATE_NOT_LOADED = 3 };
  static constexpr int kMaxName = 59;
  static constexpr int32_t kBinaryVersion = 4;

  CAnimationSet();
  virtual ~CAnimationSet();
  CAnimationSet(const CAnimationSet&) = delete;
  CAnimationSet& operator=(const CAnimationSet&) = delete;

  // Deletes the owned channels and the key blocks; state, name and duration stay.
  void Clear();
  // Appends a channel; the set deletes it on Clear when its owned flag is set.
  void AddChannel(CAnimSource* source);
  // Clears this set and moves the other set's state, name, duration and channels into it.
  void TakeChannels(CAnimationSet& other);

  // Reads "<name>.bin" from the "animations" mount; false (set empty, error logged with the file name)
  // when it is missing or damaged.
  bool LoadBinary(const char* name);
  // The same over bytes in memory; `fileName` names them in messages.
  bool LoadBinaryBytes(const uint8_t* data, size_t size, const char* fileName);
  // Writes "<name>.bin" in the "animations" mount, version 4; false when it cannot be written whole.
  bool SaveBinary(const char* name) const;
  void SaveBinaryBytes(std::vector<uint8_t>& out) const;
  // Reads the hierarchy text format from a file opened as named (no mount added).
  bool LoadText(const char* fileName);
  bool LoadTextBytes(const char* data, size_t size, const char* fileName);

  CAnimSource* FindChannel(const char* nodeName) const;
  bool ChannelAnimatesRotationOrScale(const char* nodeName) const;
  CAnimSource* FindChannelByOwnerId(int32_t ownerId) const;
  // The largest channel length; 0 for an empty set.
  float ComputeDuration() const;
  // Grows the boxes over the skinned mesh at 30 frames a second of the animation.
  void ComputeAnimatedBounds(CMeshData& mesh, CBoundingBox& boxA, CBoundingBox& boxB, CMeshPose& pose);
  // Sets of state 1: each node's channel moved to the node's position, with the node's local matrix as
  // its base pose.
  void BindToMeshNodes(CMeshData& mesh);

  int32_t GetChannelCount() const { return static_cast<int32_t>(channels_.size()); }
  CAnimSource* GetChannel(int32_t index) const { return channels_[static_cast<size_t>(index)]; }
  CAnimSource* const* GetChannels() const { return channels_.data(); }

  int32_t state = STATE_NOT_LOADED;
  std::string name = "<Not_loaded>";
  std::string sourceFile;
  float duration = 1.0f;

 private:
  std::vector<CAnimSource*> channels_;
  std::unique_ptr<CKeyedAnimSource[]> keyedBlock_;
  std::unique_ptr<float[][4]> rotationBlock_;
};

class CAnimationManager {
 public:
  static constexpr int kStubCount = 1000;
  static constexpr int kMaxFileName = 255;
  static constexpr int kMaxRegistryName = 127;

  CAnimationManager();
  ~CAnimationManager();
  CAnimationManager(const CAnimationManager&) = delete;
  CAnimationManager& operator=(const CAnimationManager&) = delete;

  // Finds or allocates the stub of the file (names compared exactly), loads it and hands out its set.
  // A file that cannot be loaded gives an empty set that stays listed, so it is released like any
  // other. A forced acquire of a loaded file reloads it into the same set, which every holder keeps.
  // False (nothing handed out) only when the pool is full.
  bool AcquireAnimation(const char* fileName, CAnimationSet*& out, bool forceReload);
  // Drops one reference of the stub holding the set; frees the stub at 0. False when none holds it.
  bool ReleaseAnimation(CAnimationSet* set);

  // The registry index of the name, added when new; -1 for a null or empty name.
  int32_t FindAnimation(const char* name);
  const char* GetAnimationName(int32_t index) const;
  int32_t GetNameCount() const { return static_cast<int32_t>(names_.size()); }

  // The number of stubs in use, and a stub's reference count (0 when no stub holds the set).
  int32_t GetUsedStubCount() const;
  int32_t GetReferenceCount(const CAnimationSet* set) const;

 private:
  struct CAnimationStub {
    int32_t references = 0;
    CAnimationStub* previous = nullptr;
    CAnimationStub* next = nullptr;
    std::string fileName;
    std::unique_ptr<CAnimationSet> set;
    bool reload = false;
    bool IsFree() const { return set == nullptr; }
  };

  CAnimationStub* AllocateStub(const char* fileName);
  CAnimationStub* FindStubByName(const char* fileName) const;
  CAnimationStub* FindStubBySet(const CAnimationSet* set) const;
  void FreeStub(CAnimationStub* stub);
  // Loads the file into the stub's set; the set object itself stays (holders keep their pointer).
  bool Load(CAnimationStub& stub);
  // The dotXSI import of an animation in the "animations" mount into the set; in animation-only mode
  // the binary file is written beside it.
  bool ImportXsiAnimation(CAnimationSet& set, const char* name);

  std::unique_ptr<CAnimationStub[]> stubs_;
  CAnimationStub* first_ = nullptr;
  CAnimationStub* last_ = nullptr;
  std::vector<std::string> names_;
};

extern CAnimationManager* gAnimationManager;
