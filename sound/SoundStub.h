#pragma once
// CSoundStub: the point in the world from which an object's sounds come. An object makes its stub on
// first use; every wave, speech and animation sound of the object plays on it. The main thread creates,
// moves and deletes stubs and writes their position, material, range, occlusion and animation tracks;
// the sound thread keeps them in the device's stub list, reads those fields every pass and writes the
// play-list links, the last updated position and the mouth value. What both threads touch (owner,
// position, material, range, occlusion, room, animation slots) sits under the stub's own lock: the
// sound thread takes a copy of it once a pass, so it never sees a half-written update.

#include <atomic>
#include <cstdint>
#include <mutex>

class CBaseObject;
class CBaseTemplate;
class CSoundMaterialBlockList;
class CSoundSource;
class CSoundStub;

// What a stub asks of its owner, a scene object, and of the scene: its list of sound sources and its
// room boxes. Scene objects live above the sound engine: the scene installs the hooks when it starts
// (InstallSceneHooks). Without them a stub takes nothing from its owner (no template, range 0, position
// unchanged, no name), no scene list holds it and it is in no room. Main thread, but for GetOwnerName,
// which the sound thread calls for a report.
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
  // The reverb preset index (EAX_Environment) of the room box that holds the point; 0 in no room.
  virtual int32_t GetRoomEnvironmentAt(float x, float y, float z) = 0;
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
    uint8_t retrigger = 0;  // fire from the start; the sound thread takes it
    const CSoundMaterialBlockList* blocks = nullptr;
    float clipStart = 0.0f, clipEnd = 100.0f;
  };
  // One consistent copy of what the main thread writes.
  struct CState {
    CBaseObject* owner = nullptr;
    float position[3] = {0.0f, 0.0f, 0.0f};
    int32_t surfaceMaterial = -1;
    float soundRange = 0.0f;
    float minRangePercentage = 0.0f;
    int32_t roomEnvironment = 0;
    int32_t occlusionType = 0;
    float occlusionLevel = 0.0f;
    float occlusionLFRatio = 0.25f;
    float occlusionRoomRatio = 0.5f;
    int64_t lastOcclusionTest = 0;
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
  // Everything the main thread writes, as one copy (any thread).
  CState GetState() const;
  CBaseObject* GetOwner() const;
  // The owner goes away: the sound thread no longer reaches it.
  void ClearOwner();
  void SetSoundRange(float range);
  void SetSoundRange(float range, float minRangePercentage);
  void SetSurfaceMaterial(int32_t material);
  void SetRoomEnvironment(int32_t environment);
  // The room environment becomes that of the room box at the stub's position (0 in none).
  void UpdateRoomEnvironment();
  // Writes the four occlusion values (the wall-occlusion test).
  void SetOcclusion(int type, float level, float lowFrequencyRatio, int roomRatio);
  void SetLastOcclusionTest(int64_t time);
  // Copies the owner's two animation tracks into the slots; unless noRetrigger, a slot whose animation
  // changed (or started again) is marked to fire from its start.
  void SetAnimationSounds(const CAnimationSoundState& state, bool noRetrigger);
  void ClearAnimationSounds();
  // A copy of both slots (any thread).
  void GetAnimationSlots(CSlot out[2]) const;
  // Sound thread: a copy of both slots with their retrigger flags, which are cleared in the stub.
  void TakeAnimationSlots(CSlot out[2]);
  // The speech's playing flag: set by the owner as it starts a speech, cleared by the sound thread.
  void SetSpeaking(uint8_t value);
  uint8_t IsSpeaking() const;
  uint8_t* GetSpeakingFlag() { return &speaking; }

  // Play list (sound thread). The head may be read on any thread, but only the sound thread may follow
  // it: the main thread asks only whether anything plays on the stub.
  void AddSource(CSoundSource* source);
  void RemoveSource(CSoundSource* source);
  CSoundSource* GetFirstSource() const { return firstSource.load(); }

  // The counter of stubs ever made (tests read it to see consecutive ids).
  static int PeekNextId();

  int32_t id = 0;
  bool hasOwner = false;                   // set once by the constructor
  CBaseTemplate* ownerTemplate = nullptr;  // set once by the constructor
  std::atomic<float> mouthValue{0.0f};
  CSoundStub* prevStub = nullptr;  // device stub list (sound thread)
  CSoundStub* nextStub = nullptr;
  std::atomic<CSoundSource*> firstSource{nullptr};
  float lastUpdatedPosition[3] = {0, 0, 0};
  // The links of the object manager's list of sound sources (main thread).
  uint8_t isOnSoundSourcesList = 0;
  CSoundStub* soundSourcesPrev = nullptr;
  CSoundStub* soundSourcesNext = nullptr;

 private:
  mutable std::mutex lock_;
  CState state_;
  CSlot slots_[2];
  // Written through std::atomic_ref by both threads (the speech holds its address).
  uint8_t speaking = 0;
};
