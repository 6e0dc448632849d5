#pragma once
// The cutscene's music action: starts a piece of music on the sound engine's music channel when the
// timeline enters its interval and keeps the cutscene in step with it: until the music has really
// started the cutscene clock is held at the action's start, and at the first update after that the clock
// is re-based on the music's real playing time. The envelope shapes the music volume; a skip fades the
// music out. Music plays only in a cutscene the game plays. Main thread.
//
// Log lines only while the "Game debug" setting Report_Cutscene_music_synch is on.

#include <cstdint>
#include <string>

#include "cutscene/CutsceneAction.h"

class CCutsceneActionMusic : public CCutsceneAction {
 public:
  enum EState : int32_t { IDLE = 0, WAITING = 1, PLAYING = 2, FADING = 3 };
  static constexpr size_t kMaxNameLength = 51;
  // How long the action holds the cutscene for a music start that does not come.
  static constexpr double kMostWaitSeconds = 2.0;

  CCutsceneActionMusic();
  const char* GetClassName() const override { return "CCutsceneActionMusic"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  const char* GetTypeCaption() const override { return MusicTypeName(); }
  // Measures a changed Ogg name; a non-looping action never outlasts its music.
  void UpdateProperties() override;
  // "Music [<file or ?>]".
  const char* GetDescription() const override;
  // Resolved when the action has a length.
  bool ResolveTarget() override;
  // Starts the music (not when already over, without a name, or outside a cutscene the game plays).
  void Begin(bool alreadyOver) override;
  // Holds the clock while waiting, synchronises once, then follows the envelope or fades for a skip.
  void Update(float t) override;
  void Finish() override;
  void ResetTarget() override;
  // The common items, "MUSf", "MUSl", then the envelope.
  const char* Serialize(ChunkSaver& saver) override;
  void OnLoaded() override;
  void RegisterUsedFiles() override;
  CVolumeEnvelope* GetVolumeEnvelope() override { return &envelope_; }
  void FitEnvelopeToLength() override { FitEnvelope(); }

  void SetMusicFile(const char* name) { musicFile_ = name ? name : ""; }
  const char* GetMusicFile() const { return musicFile_.empty() ? nullptr : musicFile_.c_str(); }
  int32_t GetState() const { return state_; }
  float GetMusicLength() const { return musicLength_; }

  int32_t Loop = 1;

 private:
  // The name without a trailing ".ogg" (any case).
  std::string PlayName() const;

  std::string musicFile_;
  CVolumeEnvelope envelope_;
  float musicLength_ = 0.0f;
  int32_t envelopeIndex_ = -1;
  int32_t state_ = IDLE;
  int64_t waitStart_ = 0;  // performance counter at the music start request
  std::string lastMeasured_;
  mutable char description_[96] = {};
};
