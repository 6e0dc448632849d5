/*
 * Queues speech sounds, either from a cutscene's speech actions or one name at a time, and plays
 * them in list order. Play puts the index before the first entry and lets StartNextEntry step onto
 * it; from then on RenderContent compares the clock with the start time and steps again once sound
 * and pause are over. StartNextEntry's result becomes playing_, so running off the end of the list
 * also ends playback. streaming_ records which of the two sound paths the current entry took,
 * because Stop has to silence the same one.
 */
#include "ui/UserInterfaceDialogPlayer.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log/Console.h"
#include "core/time/GameTime.h"
#include "core/time/GlobalTimer.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneCharacterActions.h"
#include "sound/OggDecoder.h"
#include "sound/SoundEngine.h"
#include "sound/SoundStub.h"
#include "ui/UserInterfaceGameHooks.h"
#include "ui/UserInterfaceScreen.h"
#include "ui/UserInterfaceText.h"

namespace {

// Speech streams at this volume (0..127).
constexpr int kSpeechVolume = 63;

// Hands the console two strings every time, so a format with one real argument ends in an extra %s
// that takes the empty b.
void Log(int type, const char* format, const char* a, const char* b = "") {
  if (gConsole) gConsole->print(type, format, a, b);
}

// Clock ticks per second; 1 stands in while no positive frequency is known, so a wait in seconds
// never turns into zero ticks by the multiplication.
double Frequency() {
  return gCounterFrequencyD > 0 ? gCounterFrequencyD : 1;
}

// True for a name without '.' or whose last '.' starts exactly ".ogg" (any case) at its end.
bool IsStreamCandidate(const std::string& name, bool& hasDot) {
  // Only the last dot counts: "a.ogg" has four characters from it and matches, "a.ogg.wav" is
  // compared by ".wav" and does not.
  const size_t dot = name.rfind('.');
  hasDot = dot != std::string::npos;
  if (!hasDot) return true;
  return name.size() - dot == 4 && strcasecmp(name.c_str() + dot, ".ogg") == 0;
}

}  // namespace

CLEUserInterfaceDialogPlayer::CLEUserInterfaceDialogPlayer() : CLEUserInterfaceElement(0, 0, 0, 0) {
  SetTag("CLEUserInterfaceDialogPlayer");
  stub_ = new CSoundStub(nullptr);
  gSoundEngine.AddSoundStub(stub_);
}

CLEUserInterfaceDialogPlayer::~CLEUserInterfaceDialogPlayer() {
  // Must come before DeleteSoundStub, as stopping a wave still passes stub_ to the engine.
  Stop();
  entries_.clear();
  gSoundEngine.DeleteSoundStub(stub_);
  stub_ = nullptr;
}

void CLEUserInterfaceDialogPlayer::LoadCutscene(const char* folder, const char* name, float pause) {
  if (!folder || !name) return;
  Stop();
  entries_.clear();
  char path[kCutscenePathSize];
  // snprintf returns the length the whole path needs, so a cut path shows as 261 or more; 260
  // characters still fit with the terminator. The old list is already empty at this point.
  const int length = std::snprintf(path, sizeof path, "%s\\cutscenes\\%s.cutscene", folder, name);
  if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
    Log(1, "Dialog player: cutscene path too long (%s, %s)", folder, name);
    return;
  }
  // A cutscene of its own for the reading: one that plays meanwhile plays on.
  CCutscene cutscene;
  const char* error = cutscene.Load(path, nullptr, false);
  // An error alone does not end the loading: actions that were read in spite of it are still
  // queued.
  if (error && cutscene.GetActions().empty()) {
    Log(1, "Dialog player: cannot read cutscene %s%s", path);
    return;
  }
  // Every speech line in the file's order, also when the file names characters the scene lacks.
  for (const CCutsceneAction* action : cutscene.GetActions()) {
    // The caption is what makes the cast below valid, so it has to be checked first.
    if (std::strcmp(action->GetTypeCaption(), "Speech") != 0) continue;
    const auto* speech = static_cast<const CCutsceneActionSpeech*>(action);
    if (!speech->HasSpeechFile()) continue;
    // A name of 260 characters or more skips this line only; the following speech lines are still
    // queued.
    if (std::strlen(speech->GetSpeechFile()) > kMaxNameLength) {
      Log(1, "Dialog player: sound name too long: %.64s...%s", speech->GetSpeechFile());
      continue;
    }
    CEntry entry;
    entry.name = speech->GetSpeechFile();
    entry.hasSubtitle = speech->HasText();
    if (entry.hasSubtitle) entry.subtitle = speech->GetText();
    entry.pause = pause;
    entries_.push_back(std::move(entry));
  }
}

// Does not stop playback: an entry added while the list plays is reached when the index gets
// there.
void CLEUserInterfaceDialogPlayer::AddWave(const char* name, float pause) {
  if (!name) return;
  if (std::strlen(name) > kMaxNameLength) {
    Log(1, "Dialog player: sound name too long: %.64s...%s", name);
    return;
  }
  CEntry entry;
  entry.name = name;
  entry.pause = pause;
  entries_.push_back(std::move(entry));
}

void CLEUserInterfaceDialogPlayer::ClearData() {
  Stop();
  entries_.clear();
}

void CLEUserInterfaceDialogPlayer::Play() {
  Stop();
  // StartNextEntry raises the index before using it, so -1 leads to entry 0. With an empty list it
  // returns false and the player stays idle.
  current_ = -1;
  playing_ = StartNextEntry();
}

void CLEUserInterfaceDialogPlayer::Stop() {
  if (!playing_) return;
  if (streaming_) {
    gSoundEngine.StopSpeech(nullptr);
  } else {
    gSoundEngine.StopWaves(stub_, -1);
  }
  // The state is idle before the screen is told, so a CopySubtitleTo made during that call yields
  // an empty text.
  playing_ = false;
  streaming_ = false;
  current_ = -1;
  SetDialogText(nullptr);
}

void CLEUserInterfaceDialogPlayer::CopySubtitleTo(CLEUserInterfaceText* text) const {
  if (!text) return;
  text->SetText(nullptr);
  if (playing_ && current_ >= 0 && current_ < GetEntryCount()) {
    const CEntry& entry = entries_[static_cast<size_t>(current_)];
    if (entry.hasSubtitle) text->AppendWideText(entry.subtitle.c_str());
  }
}

// A null text stands for no subtitle. Without game hooks or a current screen the call does
// nothing.
void CLEUserInterfaceDialogPlayer::SetDialogText(const char16_t* text) {
  CUserInterfaceGameHooks* game = GetUserInterfaceGameHooks();
  if (CLEUserInterfaceScreen* screen = game ? game->GetCurrentScreen() : nullptr)
    screen->OnSetDialogText(nullptr, nullptr, text);
}

bool CLEUserInterfaceDialogPlayer::StartNextEntry() {
  ++current_;
  if (current_ < 0 || current_ >= GetEntryCount()) {
    // The list is done: back to idle.
    current_ = -1;
    streaming_ = false;
    SetDialogText(nullptr);
    return false;
  }
  CEntry& entry = entries_[static_cast<size_t>(current_)];
  duration_ = 0;
  streaming_ = false;
  bool hasDot = false;
  if (IsStreamCandidate(entry.name, hasDot)) {
    std::string path = entry.name;
    // "hello" is looked up as "hello.ogg"; the entry keeps its own name, which the wave path below
    // uses unchanged.
    if (!hasDot && path.size() < 256) path += ".ogg";
    duration_ = GetOggSoundLength(path.c_str());
    if (duration_ > 0) {
      streaming_ = true;
      gSoundEngine.PlaySpeech(path.c_str(), nullptr, nullptr, true, kSpeechVolume);
    }
  }
  // Reached for names that cannot stream and for streams without a positive length. If the wave
  // has no length either, the entry still counts as started and lasts about as long as its pause.
  if (duration_ <= 0) {
    duration_ = gSoundEngine._PreloadFreeWave(entry.name.c_str(), false);
    gSoundEngine.PlayWave(stub_, entry.name.c_str(), false, true, 1.0f, 0.0f);
    if (duration_ <= 0 && !entry.reportedMissing) {
      entry.reportedMissing = true;
      Log(2, "Dialog player: sound %s not found%s", entry.name.c_str());
    }
  }
  // Taken after the sound was looked up and started, so the time spent on that does not shorten
  // the wait.
  startTime_ = gGlobalTimer.GetUniversalTime().Ticks();
  SetDialogText(entry.hasSubtitle ? entry.subtitle.c_str() : nullptr);
  return true;
}

void CLEUserInterfaceDialogPlayer::RenderContent() {
  if (!playing_ || current_ < 0 || current_ >= GetEntryCount()) return;
  // The sound's length plus the pause, in whole clock ticks; counted in doubles, so that no pause
  // overflows the tick count.
  const float pause = entries_[static_cast<size_t>(current_)].pause;
  // A sound of 2.5 s with a pause of 0.3 s at 1000 ticks per second waits 2800 ticks; rounding
  // removes the small error of the float pause.
  const double wait = std::round((static_cast<double>(duration_) + pause) * Frequency());
  const double since = static_cast<double>(gGlobalTimer.GetUniversalTime().Ticks() - startTime_);
  // At most one entry starts per drawing, and its wait counts from its own start, so a long gap
  // between drawings does not skip entries.
  if (since >= wait) playing_ = StartNextEntry();
}
