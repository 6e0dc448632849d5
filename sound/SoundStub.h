#pragma once
// CSoundStub: the point in the world from which an object's sounds come. An object makes its stub on
// first use; every wave, speech and animation sound of the object plays on it. The main thread creates,
// moves and deletes stubs and writes their position, material, range, occlusion and animation tracks;
// the sound thread keeps them in the device's stub list, reads those fields every pass and writes the
// play-list links, the last updated position and the mouth value. The fields are plain values: a torn
// read gives at worst one pass with a stale value. The position, which the owner's every move writes
// while the sound thread reads it, is kept in atomics.

#include <atomic>
#include <cstdint>

class CBaseObject;
class CBaseTemplate;
class CSoundMaterialBlockList;
class CSoundSource;
class CSoundStub;

// What a stub asks of its owner, a scene object, and of the scene's list of sound sources. Scene objects
// live above the sound engine: the scene installs the hooks when it starts (InstallSceneHooks). Without
// them a stub takes nothing from its owner (no template, range 0, position unchanged, no name) and no
// scene list holds it. Main thread, but for GetOwnerName, which the sound thread calls for a report.
class CSoundStubHooks {
 public:
  virtual ~CSoundStubHooks() = default;
  // The owner's template with its sound range and small-range percentage.
  virtual CBaseTemplate* GetOwnerTemplate(const CBaseObject* owner, float& soundRange,
                                          float& minRangePercentage) = 0;
  // The centre of the owner's box in world space (turned by its global matrix unless the box already is).
  virtual void GetOwnerSoundPosition(const CBaseObject* owner, float& x, float& y, float& z) = 0;
  virtual const char* GetOwnerName(const CBaseObject* owner) = 0;
  // The object manager's list of sound sources.
  virtual void AddSoundSource(CSoundStub* stub) = 0;
  virtual void RemoveSoundSource(CSoundStub* stub) = 0;
};

// The installed hooks, or null; install null before destroying them.
CSoundStubHooks* GetSoundStubHooks();
void SetSoundStubHooks(CSoundStubHooks* hooks);

// One animation track as the mesh hands it over: what plays, since when and how long, and the sound
// data of the animation (its template's block list and the clip's range in percent).
struct CAnimationSoundTrack {
  int32_t animationIndex = -1;
  int32_t clipEntryIndex = -1;
  float length = 0.0f;    // seconds
  int64_t startTime = 0;  // game-clock ticks
  bool cycling = false;
  const CSoundMaterialBlockList* blocks = nullptr;
  float clipStart = 0.0f, clipEnd = 100.0f;
};

struct CAnimationSoundState {
  CAnimationSoundTrack tracks[2];
};

class CSoundStub {
 public:
  struct CSlot {
    int32_t animationIndex = -1;
    int32_t clipEntryIndex = -1;
    int64_t length = 0;     // ticks
    int64_t startTime = 0;  // ticks
    uint8_t cycling = 0;
    std::atomic<uint8_t> retrigger{0};  // the sound thread clears it
    const CSoundMaterialBlockList* blocks = nullptr;
    float clipStart = 0.0f, clipEnd = 100.0f;
  };

  // Takes the next id; with an owner: its template, position, and the template's sound range.
  explicit CSoundStub(CBaseObject* owner);
  virtual ~CSoundStub() = default;
  CSoundStub(const CSoundStub&) = delete;
  CSoundStub& operator=(const CSoundStub&) = delete;

  int GetId() const { return id; }
  // The centre of the owner's box, in world space (turned by its global matrix unless the box already
  // is).
  void UpdatePositionFromOwner(const CBaseObject* owner);
  void SetPosition(float x, float y, float z);
  // The position as one copy (any thread).
  void GetPosition(float out[3]) const;
  // Writes the four occlusion values (the wall-occlusion test).
  void SetOcclusion(int type, float level, float lowFrequencyRatio, int roomRatio);
  // Copies the owner's two animation tracks into the slots; unless noRetrigger, a slot whose animation
  // changed (or started again) is marked to fire from its start.
  void SetAnimationSounds(const CAnimationSoundState& state, bool noRetrigger);
  void ClearAnimationSounds();

  // Play list (sound thread).
  void AddSource(CSoundSource* source);
  void RemoveSource(CSoundSource* source);
  CSoundSource* GetFirstSource() const { return firstSource; }

  // The counter of stubs ever made (tests read it to see consecutive ids).
  static int PeekNextId();

  int64_t lastOcclusionTest = 0;
  int32_t occlusionType = 0;
  float occlusionLevel = 0.0f;
  float occlusionLFRatio = 0.25f;
  float occlusionRoomRatio = 0.5f;
  int32_t id = 0;
  bool hasOwner = false;
  CBaseObject* owner = nullptr;
  CBaseTemplate* ownerTemplate = nullptr;
  std::atomic<float> position[3] = {0.0f, 0.0f, 0.0f};
  int32_t surfaceMaterial = -1;
  float soundRange = 0.0f;
  float minRangePercentage = 0.0f;
  uint8_t speaking = 0;
  std::atomic<float> mouthValue{0.0f};
  int32_t roomEnvironment = 0;
  CSlot slots[2];
  CSoundStub* prevStub = nullptr;  // device stub list (sound thread)
  CSoundStub* nextStub = nullptr;
  CSoundSource* firstSource = nullptr;
  float lastUpdatedPosition[3] = {0, 0, 0};
  // The links of the object manager's list of sound sources (main thread).
  uint8_t isOnSoundSourcesList = 0;
  CSoundStub* soundSourcesPrev = nullptr;
  CSoundStub* soundSourcesNext = nullptr;
};
