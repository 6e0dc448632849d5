#pragma once
// The cutscene's sound action: one sample played during the action's interval, flat or as a positioned
// source, under a volume envelope, optionally looping, through a sound stub of its own. A sample that
// cannot be read has length 0: the action does not resolve and never plays. Main thread.

#include <cstdint>
#include <string>

#include "cutscene/CutsceneAction.h"
#include "math/Vector3.h"

class CSoundStub;

class CCutsceneActionSound : public CCutsceneAction {
 public:
  enum EMode : int32_t { MODE_2D = 0, MODE_3D = 1 };

  // The defaults, the envelope (0, 1) (length, 1) and a stub without owner handed to the sound engine.
  CCutsceneActionSound();
  // The stub goes through the sound engine; the measured wave is marked for release.
  ~CCutsceneActionSound() override;

  const char* GetClassName() const override { return "CCutsceneActionSound"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  const char* GetTypeCaption() const override { return SoundTypeName(); }
  // Measures a changed sample, snaps a non-looping length to the sample's, keeps the volume in 0..1.
  void UpdateProperties() override;
  // In 3D the cube reaching 5 units from the position; in 2D the empty box.
  void GetBoundingBox(CBoundingBox& out) const override;
  // "Sound [<file or ?>] <2D or 3D>".
  const char* GetDescription() const override;
  bool HasFreeLength() const override { return Loop != 0; }
  bool ConflictsWith(const CCutsceneAction&) const override { return false; }
  // Resolved when the sample has a length.
  bool ResolveTarget() override;
  // Starts the sample (only in an active cutscene and when the interval is not already over).
  void Begin(bool alreadyOver) override;
  // Fades to silence while a skip runs, else follows the envelope.
  void Update(float t) override;
  void Finish() override;
  void ResetTarget() override;
  // The common items, "SouF", "SouM", "SouP", "SouL", "SouR", "Sour", "SouV", then the envelope.
  const char* Serialize(ChunkSaver& saver) override;
  void OnLoaded() override { MeasureSample(); }
  void RegisterUsedFiles() override;
  CVolumeEnvelope* GetVolumeEnvelope() override { return &envelope_; }
  void FitEnvelopeToLength() override { FitEnvelope(); }

  void SetSoundFile(const char* name) { soundFile_ = name ? name : ""; }
  const char* GetSoundFile() const { return soundFile_.empty() ? nullptr : soundFile_.c_str(); }
  int32_t GetSoundMode() const { return Mode; }
  void SetSoundMode(int32_t mode) { Mode = mode; }
  float GetSampleLength() const { return sampleLength_; }
  int GetPlayId() const { return playId_; }
  CSoundStub* GetStub() const { return stub_; }
  // Takes the sample's length (a non-looping action takes it as its own length).
  void MeasureSample();
  // True when the text after the name's last dot equals ".ogg" (any case): the dot is compared too, so
  // no name ever matches, and every sample, Ogg ones too, is measured as a wave.
  static bool IsOggSoundFile(const char* name);

  int32_t Mode = MODE_2D;
  int32_t Loop = 0;
  float Volume = 1.0f;
  float WorkingRange = 200.0f;
  float SmallWorkingRange = 20.0f;
  CVector3 Position{0.0f, 0.0f, 0.0f};

 private:
  std::string soundFile_;
  CSoundStub* stub_ = nullptr;
  int playId_ = -1;
  int waveIndex_ = -1;
  CVolumeEnvelope envelope_;
  int32_t envelopeIndex_ = 0;
  float sampleLength_ = 0.0f;
  std::string lastMeasured_;  // the name the property update measured last
  mutable char description_[128] = {};
};
