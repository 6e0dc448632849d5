#pragma once
// CLEUserInterfaceDialogPlayer: plays a list of speech sounds one after another, each followed by a
// pause, and shows each entry's subtitle through the current screen's "OnSetDialogText". A name without
// extension or ending ".ogg" streams as speech when the Ogg file exists; anything else plays as a wave
// on the player's own sound stub. The player draws nothing; it advances its list from RenderContent on
// universal time, so it runs on while the game is paused but only while it is drawn. Main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/UserInterfaceElement.h"

class CSoundStub;

class CLEUserInterfaceDialogPlayer : public CLEUserInterfaceElement {
 public:
  static constexpr float kDefaultPause = 0.3f;
  // The longest sound name an entry keeps (longer names are refused with a logged line).
  static constexpr size_t kMaxNameLength = 259;
  // The cutscene path's buffer, terminator included.
  static constexpr size_t kCutscenePathSize = 261;

  struct CEntry {
    std::string name;
    std::u16string subtitle;
    bool hasSubtitle = false;
    float pause = kDefaultPause;
    bool reportedMissing = false;  // a missing sound is logged once
  };

  // Position and size 0; a sound stub of its own joins the sound engine.
  CLEUserInterfaceDialogPlayer();
  // Stops playback (the subtitle is cleared once), frees the entries and hands the stub back.
  ~CLEUserInterfaceDialogPlayer() override;

  // Stops, empties the list and queues the speech lines of "<folder>\cutscenes\<name>.cutscene" in
  // order (those with a sound file), each with its text and the pause. A file that cannot be read leaves
  // the list empty (logged); a folder and name too long for the path are refused with a logged line.
  // Null folder or name: nothing changes.
  void LoadCutscene(const char* folder, const char* name, float pause = kDefaultPause);
  // Appends an entry without subtitle; a null name changes nothing.
  void AddWave(const char* name, float pause = kDefaultPause);
  // Stop, then every entry freed.
  void ClearData();
  // Stop, then the first entry starts.
  void Play();
  // While playing: the sound stops, the index goes back to -1 and the subtitle is cleared.
  void Stop();
  // The text's content becomes the current subtitle (empty when nothing plays).
  void CopySubtitleTo(class CLEUserInterfaceText* text) const;

  // Starts the next entry after the pause of the current one has passed.
  void RenderContent() override;

  bool IsPlaying() const { return playing_; }
  bool IsStreaming() const { return streaming_; }
  int GetCurrentIndex() const { return current_; }
  float GetDuration() const { return duration_; }
  int GetEntryCount() const { return static_cast<int>(entries_.size()); }
  const CEntry& GetEntry(int index) const { return entries_[static_cast<size_t>(index)]; }
  CSoundStub* GetSoundStub() const { return stub_; }

 private:
  // The index grows by one; true when an entry there was started, else the subtitle is cleared.
  bool StartNextEntry();
  static void SetDialogText(const char16_t* text);

  std::vector<CEntry> entries_;
  bool playing_ = false;
  bool streaming_ = false;
  int current_ = -1;
  float duration_ = 0;
  int64_t startTime_ = 0;
  // Made here, deleted by the sound engine once it lets go of it.
  CSoundStub* stub_ = nullptr;
};
