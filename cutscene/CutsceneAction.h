#pragma once
// CCutsceneAction: one timed action of a cutscene (a camera key, a fade, a sound, a script line, ...).
// The timeline begins an action when the cutscene time reaches its start, updates it while it runs and
// finishes it when the time leaves its interval; the kinds differ in what they do then. This file holds
// what every kind shares: the fields, the common file items, the start and length rules, the volume
// envelope of the sound-like kinds, the conversion of cutscene time into game time and the factory that
// makes an action from its type name. Main thread.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/reflection/Item.h"
#include "core/time/GameTime.h"

class CBaseObject;
class CBoundingBox;
class ChunkSaver;
class CPropertyList;

// A point of a volume envelope: seconds from the action's start and the volume factor there.
struct CEnvelopePoint {
  float time = 0.0f;
  float factor = 1.0f;
  uint8_t flag = 0;  // not stored in files
};

// The volume over an action's length: a fresh one holds (0, 1) and (length, 1).
struct CVolumeEnvelope {
  std::vector<CEnvelopePoint> points;
};

class CCutsceneAction : public CItem {
 public:
  CCutsceneAction();
  ~CCutsceneAction() override;
  CCutsceneAction(const CCutsceneAction&) = delete;
  CCutsceneAction& operator=(const CCutsceneAction&) = delete;

  const char* GetClassName() const override { return "CCutsceneAction"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  // Applies the properties, keeps the start at 0 or later and a fixed length as it was fitted, and makes
  // the next timeline step start over.
  void UpdateProperties() override;

  // An empty box; object actions answer their target's global box.
  virtual void GetBoundingBox(CBoundingBox& out) const;
  // 2: the action names a scene object; 4: the object is a mesh with animation channels.
  virtual int32_t GetTargetFlags() const { return 0; }
  // The text of log lines: the type caption unless a kind formats its own.
  virtual const char* GetDescription() const { return GetTypeCaption(); }
  // Whether the length may be edited; false: the kind fixes it itself.
  virtual bool HasFreeLength() const { return true; }
  virtual void SetEditMode(uint8_t mode) { editState_ = mode; }
  // The base rule: the other action is of the same kind.
  virtual bool ConflictsWith(const CCutsceneAction& other) const;
  // Finds the target (kinds without one are always resolved); sets Resolved.
  virtual bool ResolveTarget();
  // The timeline reached the start; alreadyOver: the step time lies at or past the end (Finish follows
  // at once, Update does not).
  virtual void Begin(bool alreadyOver) = 0;
  // time: the absolute cutscene time of the step.
  virtual void Update(float time) = 0;
  virtual void Finish() = 0;
  // Undoes what the action changed on its target.
  virtual void ResetTarget() = 0;
  virtual void Prepare() {}
  virtual void Cleanup() {}
  // The kind's type name of the factory table.
  virtual const char* GetTypeCaption() const = 0;
  // The common items, then the kind's own; null or the cutscene's error text. A start or length read
  // that is no number or lies outside 0..CCutscene::kMaxSeconds is brought into it (logged).
  virtual const char* Serialize(ChunkSaver& saver);
  virtual const char* SetTargetFromSelection() { return nullptr; }
  virtual const char* CheckTarget() { return nullptr; }
  virtual void OnLoaded() {}
  virtual void RegisterUsedFiles() {}
  // The object is being destroyed: a kind that keeps a pointer to it drops it.
  virtual void ForgetObject(CBaseObject* object) {}
  virtual CVolumeEnvelope* GetVolumeEnvelope() { return nullptr; }
  virtual void FitEnvelopeToLength() {}

  // A negative start is stored as 0.
  void SetStartTime(float seconds) { startTime_ = seconds < 0.0f ? 0.0f : seconds; }
  float GetStartTime() const { return startTime_; }
  float GetLength() const { return length_; }
  // Nothing for a fixed-length kind; else max(seconds, 0), then the envelope follows.
  void SetLength(float seconds);
  // Always: max(seconds, 0) as the length and the fitted length, then the envelope follows.
  void SetFixedLength(float seconds);
  float GetFittedLength() const { return fittedLength_; }

  // The envelope of GetVolumeEnvelope fitted to the length: the first point at 0, the last at the
  // length, the inner ones scaled (kept as they are when the last point stood at 0).
  void FitEnvelope();
  // "ENVs" and the "EP%02d" groups (at most kMaxEnvelopePoints points: more are not written, a stored count
  // outside 0..100 is ignored); reading adds the points the file counts and keeps the extra ones.
  static constexpr int32_t kMaxEnvelopePoints = 100;
  void SerializeEnvelope(ChunkSaver& saver);
  static void SerializeEnvelopePoint(ChunkSaver& saver, CEnvelopePoint& point);
  // The factor at seconds from the start, between the points around it (1 for an empty envelope).
  float EvaluateEnvelope(float seconds);

  int32_t TrackNumber = 0;
  uint8_t Resolved = 0;
  uint8_t Suppressed = 0;
  // The links of the cutscene's active list (not owned) and the membership.
  CCutsceneAction* activeNext = nullptr;
  CCutsceneAction* activePrev = nullptr;
  uint8_t IsActive = 0;
  uint8_t Enabled = 1;
  uint8_t EventFlag = 0;

 protected:
  float startTime_ = 0.0f;
  float length_ = 0.0f;
  uint8_t editState_ = 0;
  float fittedLength_ = 0.0f;
};

// A number item of a cutscene file (a float, a vector, a colour: floats only). Written as it is; read
// into the field only when every component is a finite number, else the field keeps its value and the
// item is logged (a warning naming the kind and the tag).
void SaveCutsceneNumbers(ChunkSaver& saver, const char* kind, const char* tag, float* values, int32_t count);
template <typename T>
void SaveCutsceneNumbers(ChunkSaver& saver, const char* kind, const char* tag, T& value) {
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(float) == 0, "floats only");
  SaveCutsceneNumbers(saver, kind, tag, reinterpret_cast<float*>(&value),
                      static_cast<int32_t>(sizeof(T) / sizeof(float)));
}
// A volume factor of the file as a 0..63 channel volume (a factor that is no finite number is 0).
int CutsceneChannelVolume(float factor);

// The game time of cutscene time t: the play start plus t; during the closing step a time that would
// lie after the current game time is dated `back` seconds before it instead.
CGameTime CutsceneTimeToGameTime(float t, float back);

// The action of the type name (exact, case-sensitive, in the factory table's order), or null.
CCutsceneAction* CreateCutsceneAction(const char* typeName);

// Type names of the kinds.
const char* CameraCtrlTypeName();
const char* ScreenFadeTypeName();
const char* MusicTypeName();
const char* SoundTypeName();
const char* LuaScriptTypeName();
const char* LuaObjectScriptTypeName();
