// The sound engine's music (a current stream and eight slots) and speech.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GlobalFeel.h"
#include "platform/sound/AudioDevice.h"
#include "platform/system/PerformanceCounter.h"
#include "sound/SoundEngine.h"
#include "sound/SoundStub.h"
#include "sound/StreamedSound.h"
#include "sound/VideoSound.h"

namespace {

bool Reporting() {
  return gGameDebugFeel && gGameDebugFeel->Report_music_operations != 0;
}

// "%s.%s" of the name and the music extension, cut to a file name's size.
void MusicFileName(char (&out)[CStreamedSound::kNameSize], const char* name) {
  // Without the global settings the extension falls back to "ogg", so "theme" becomes "theme.ogg".
  // A null name gives just ".ogg".
  const char* extension = gGlobalFeel ? gGlobalFeel->Music_files_extension : "ogg";
  std::snprintf(out, sizeof out, "%s.%s", name ? name : "", extension);
}

// The part of a name from "-id" on, or null.
const char* IdPart(const char* name) {
  // The scan runs from the left and ignores case, and the result points into the given string,
  // extension included: "town-ID3.ogg" gives "-ID3.ogg".
  for (const char* p = name; *p; ++p) {
    if (strncasecmp(p, "-id", 3) == 0) return p;
  }
  return nullptr;
}

}  // namespace

// ---- music (posting)

void CSoundEngine::_Music_Play(const char* name, bool startPaused, int volume, bool continueWithLoopFile,
                               bool scaleByMusicVolume) {
  // Cleared before the message is posted, so a caller that waits on IsMusicPlaying cannot take the
  // earlier piece's flag for this one's. StartMusic sets it again on the sound thread.
  musicPlaying_.store(false);
  // With no thread nobody would handle the message, so the flag and the start mark are set here
  // and waiting callers go on.
  if (!IsRunning()) {
    musicPlaying_.store(true);
    MarkMusicStart();
    return;
  }
  char file[CStreamedSound::kNameSize];
  MusicFileName(file, name);
  CThreadMessage message(MSG_MUSIC_PLAY);
  // The fields carry no names: HandleMusicMessage takes them out in exactly this order (text,
  // byte, int, byte, byte), so a change here needs the same change there.
  message.AddText(file);
  message.AddByte(startPaused ? 1 : 0);
  message.AddInt(volume);
  message.AddByte(continueWithLoopFile ? 1 : 0);
  message.AddByte(scaleByMusicVolume ? 1 : 0);
  PostMessage(message);
}

void CSoundEngine::_Music_Stop() {
  // With a running thread the flag is cleared by StopMusic once the message is handled; without
  // one it is cleared here.
  if (!IsRunning()) {
    musicPlaying_.store(false);
    return;
  }
  PostCode(MSG_MUSIC_STOP);
}

void CSoundEngine::_Music_Pause() {
  PostCode(MSG_MUSIC_PAUSE);
}

void CSoundEngine::_Music_Resume() {
  PostCode(MSG_MUSIC_RESUME);
}

void CSoundEngine::_Music_SetVolume(int volume) {
  CThreadMessage message(MSG_MUSIC_SET_VOLUME);
  message.AddInt(volume);
  PostMessage(message);
}

void CSoundEngine::_Music_FadeVolume(int volume, float seconds) {
  // A fade that no thread can carry out counts as finished at once, so a script waiting for its
  // end does not hang.
  if (!IsRunning()) {
    musicFadeFinished_.store(true);
    return;
  }
  // This must come before the post: cleared afterwards, it could wipe out the finish that the
  // sound thread had already reported for a very short fade.
  musicFadeFinished_.store(false);
  CThreadMessage message(MSG_MUSIC_FADE_VOLUME);
  message.AddInt(volume);
  message.AddFloat(seconds);
  PostMessage(message);
}

void CSoundEngine::_Music_Push() {
  PostCode(MSG_MUSIC_PUSH);
}

void CSoundEngine::_Music_Pop() {
  PostCode(MSG_MUSIC_POP);
}

// The slot is not checked here. GoToMusicSlot tests the range and treats a bad number like an
// empty slot.
void CSoundEngine::_Music_GoTo(int slot, bool resume) {
  CThreadMessage message(MSG_MUSIC_GOTO);
  message.AddInt(slot);
  message.AddByte(resume ? 1 : 0);
  PostMessage(message);
}

void CSoundEngine::_Music_Clear() {
  PostCode(MSG_MUSIC_CLEAR);
}

void CSoundEngine::_Music_SetFile(int slot, const char* name) {
  char file[CStreamedSound::kNameSize];
  MusicFileName(file, name);
  CThreadMessage message(MSG_MUSIC_SET_FILE);
  message.AddInt(slot);
  message.AddText(file);
  PostMessage(message);
}

void CSoundEngine::_Music_SetLoopFile(int slot, const char* name) {
  // The buffer starts as zeros, so an empty or null name is posted as an empty text and not as a
  // bare extension such as ".ogg".
  char file[CStreamedSound::kNameSize] = {};
  if (name && *name) MusicFileName(file, name);
  CThreadMessage message(MSG_MUSIC_SET_LOOP_FILE);
  message.AddInt(slot);
  message.AddText(file);
  PostMessage(message);
}

void CSoundEngine::_OnActivateApplication() {
  if (initialized_.load()) PostCode(MSG_ACTIVATE_APPLICATION);
}

// ---- speech (posting)

void CSoundEngine::PlaySpeech(const char* file, uint8_t* playingFlag, CSoundStub* stub, bool positional,
                              int volume) {
  if (!initialized_.load() || !IsRunning()) return;
  CThreadMessage message(MSG_PLAY_SPEECH);
  message.AddText(file ? file : "");
  // Flag and stub travel as plain pointers and are used later on the sound thread, so both must
  // stay alive while the speech can still use them. The flag may be null.
  message.AddPointer(playingFlag);
  message.AddPointer(stub);
  message.AddByte(positional ? 1 : 0);
  message.AddInt(volume);
  PostMessage(message);
}

void CSoundEngine::StopSpeech(CSoundStub* stub) {
  if (!initialized_.load() || !IsRunning()) return;
  CThreadMessage message(MSG_STOP_SPEECH);
  message.AddPointer(stub);
  PostMessage(message);
}

void CSoundEngine::PlayVideoSound(const char* path, double startSeconds) {
  if (!initialized_.load() || !IsRunning()) return;
  CThreadMessage message(MSG_VIDEO_SOUND_PLAY);
  // The start in microseconds of the counter's clock, split into two words.
  const auto start = static_cast<uint64_t>(static_cast<int64_t>(startSeconds * 1e6));
  // The low word goes first. A start of 5000 s is 5,000,000,000 microseconds, which makes a low
  // word of 705,032,704 and a high word of 1.
  message.AddUInt(static_cast<uint32_t>(start & 0xFFFFFFFFu));
  message.AddUInt(static_cast<uint32_t>(start >> 32));
  message.AddText(path ? path : "");
  PostMessage(message);
}

void CSoundEngine::StopVideoSound() {
  if (!IsRunning()) return;
  PostCode(MSG_VIDEO_SOUND_STOP);
}

void CSoundEngine::StartVideoSound(const char* path, double offsetSeconds) {
  // The earlier sound goes before anything can fail, so without a device, or with a file that
  // gives no sound, no video sound is left.
  videoSound_.reset();
  if (!device_.HasDevice()) return;
  videoSound_ = CVideoSound::Create(path);
  if (videoSound_) videoSound_->Start(offsetSeconds);
}

void CSoundEngine::SetSpeechVolume(int volume, float seconds, CSoundStub* stub) {
  if (!initialized_.load() || !IsRunning()) return;
  CThreadMessage message(MSG_SET_SPEECH_VOLUME);
  message.AddInt(volume);
  message.AddFloat(seconds);
  message.AddPointer(stub);
  PostMessage(message);
}

// ---- sound thread

void CSoundEngine::HandleMusicMessage(int32_t code, CThreadMessage& message, double now) {
  switch (code) {
    case MSG_MUSIC_PLAY: {
      char name[CStreamedSound::kNameSize];
      std::snprintf(name, sizeof name, "%s", message.GetText());
      const bool paused = message.GetByte() != 0;
      const int volume = message.GetInt();
      const bool loop = message.GetByte() != 0;
      const bool scale = message.GetByte() != 0;
      StartMusic(name, paused, volume, loop, scale, now);
      break;
    }
    case MSG_MUSIC_STOP:
      StopMusic();
      break;
    case MSG_MUSIC_PAUSE:
      if (currentMusic_) {
        musicPlaying_.store(false);
        currentMusic_->Pause();
        if (Reporting()) gConsole->print("CSoundEngine: music paused");
      }
      break;
    case MSG_MUSIC_RESUME:
      if (currentMusic_) {
        currentMusic_->SetVolume(currentMusic_->volume);
        currentMusic_->Play();
        if (Reporting()) gConsole->print("CSoundEngine: music resumed");
        musicPlaying_.store(true);
      }
      break;
    case MSG_MUSIC_SET_VOLUME: {
      const int volume = message.GetInt();
      if (currentMusic_) currentMusic_->SetVolume(volume);
      break;
    }
    case MSG_MUSIC_FADE_VOLUME: {
      const int volume = message.GetInt();
      const float seconds = message.GetFloat();
      // Without music there is nothing to fade, and the fade is reported as finished so that a
      // waiting caller goes on.
      if (currentMusic_)
        currentMusic_->StartFade(volume, seconds, now);
      else
        musicFadeFinished_.store(true);
      break;
    }
    case MSG_MUSIC_PUSH:
      // The music takes the first free slot but stays current and keeps playing. Being held in a
      // slot is what makes a later StartMusic pause it instead of deleting it. With all eight
      // slots taken nothing is stored.
      if (currentMusic_) {
        for (CStreamedSound*& slot : slots_) {
          if (!slot) {
            slot = currentMusic_;
            break;
          }
        }
      }
      break;
    case MSG_MUSIC_POP:
      // The current piece is deleted even when a slot holds it too. With A in slot 0 and B
      // current, a pop deletes B, and A leaves its slot and plays on.
      StopMusic();
      // Pushes fill the lowest free slot and StopMusic closes gaps, so searching from the top
      // takes back the latest piece first. With no slot filled, no music is current afterwards.
      for (int i = kMusicSlots - 1; i >= 0; --i) {
        if (!slots_[i]) continue;
        currentMusic_ = slots_[i];
        slots_[i] = nullptr;
        currentMusic_->SetVolume(currentMusic_->volume);
        currentMusic_->Play();
        break;
      }
      break;
    case MSG_MUSIC_GOTO: {
      const int slot = message.GetInt();
      const bool resume = message.GetByte() != 0;
      GoToMusicSlot(slot, resume, now);
      break;
    }
    case MSG_MUSIC_CLEAR:
      StopMusic();
      for (CStreamedSound*& slot : slots_) {
        // The pointer is passed by value, so it survives the clearing of the slots inside the
        // call. A stream held in two slots has both cleared and is deleted once.
        if (slot) DeleteMusicStream(slot);
        slot = nullptr;
      }
      break;
    case MSG_MUSIC_SET_FILE:
    case MSG_MUSIC_SET_LOOP_FILE: {
      const int slot = message.GetInt();
      const char* name = message.GetText();
      // Only a slot that already holds a stream can be renamed; a bad or empty slot leaves
      // everything as it is.
      if (slot < 0 || slot >= kMusicSlots || !slots_[slot]) break;
      CStreamedSound& music = *slots_[slot];
      // Setting the file replaces both names, so the piece also becomes its own loop file; the
      // other message changes the loop name alone.
      if (code == MSG_MUSIC_SET_FILE) std::snprintf(music.fileName, sizeof music.fileName, "%s", name);
      std::snprintf(music.loopFileName, sizeof music.loopFileName, "%s", name);
      break;
    }
    case MSG_ACTIVATE_APPLICATION:
      RestoreMusicAfterActivation(now);
      break;
    case MSG_PLAY_SPEECH: {
      char file[CStreamedSound::kNameSize];
      std::snprintf(file, sizeof file, "%s", message.GetText());
      // The two pointers are told apart only by their order: the flag was added first, then the
      // stub.
      auto* flag = static_cast<uint8_t*>(message.GetPointer());
      auto* stub = static_cast<CSoundStub*>(message.GetPointer());
      const bool positional = message.GetByte() != 0;
      const int volume = message.GetInt();
      StartSpeech(file, flag, stub, positional, volume, now);
      break;
    }
    case MSG_STOP_SPEECH:
      StopSpeechSound(static_cast<CSoundStub*>(message.GetPointer()));
      break;
    case MSG_SET_SPEECH_VOLUME: {
      const int volume = message.GetInt();
      const float seconds = message.GetFloat();
      SetSpeechSoundVolume(volume, seconds, static_cast<CSoundStub*>(message.GetPointer()), now);
      break;
    }
    default:
      break;
  }
  // Published before the message counts as handled: a caller that flushed reads the new volume.
  PublishMusicVolume();
}

void CSoundEngine::PublishMusicVolume() {
  musicVolume_.store(currentMusic_ ? currentMusic_->volume : -1);
}

void CSoundEngine::DeleteMusicStream(CStreamedSound* stream) {
  // The slots and currentMusic_ only point at streams that musicStreams_ owns. Every such pointer
  // is cleared before the erase destroys the stream, or it would dangle.
  for (CStreamedSound*& slot : slots_) {
    if (slot == stream) slot = nullptr;
  }
  if (currentMusic_ == stream) currentMusic_ = nullptr;
  std::erase_if(musicStreams_, [stream](const auto& s) { return s.get() == stream; });
}

void CSoundEngine::StartMusic(const char* name, bool startPaused, int volume, bool continueWithLoopFile,
                              bool scaleByMusicVolume, double now) {
  // A request that cannot be met still sets the flag and the start mark, because callers wait for
  // the answer and not for success.
  if (!initialized_.load() || !device_.HasDevice()) {
    musicPlaying_.store(true);
    MarkMusicStart();
    gConsole->print(1, "CSoundEngine:can't play music %s, sound not initialized", name);
    return;
  }
  // The names are compared with their extension and without regard to case. The request's volume
  // and loop settings are not applied and the start mark stays where it was.
  if (currentMusic_ && strcasecmp(currentMusic_->fileName, name) == 0) {
    // The piece goes on where it is.
    gConsole->print(1, "GSoundEngine: music %s is already playing", name);
    musicPlaying_.store(true);
    return;
  }
  // Only a piece that no slot holds is deleted here. One held in a slot is kept and paused further
  // down, once its successor exists.
  if (currentMusic_ && std::find(std::begin(slots_), std::end(slots_), currentMusic_) == std::end(slots_))
    StopMusic();
  std::unique_ptr<CStreamedSound> stream = CStreamedSound::Create(name);
  // If the stream cannot be made, a current piece held in a slot stays current and is not paused;
  // the flag and start mark are set all the same.
  if (stream) {
    CStreamedSound* made = stream.get();
    musicStreams_.push_back(std::move(stream));
    // Volumes run from 0 to 63, so a request for 80 plays at 63.
    made->volume = std::clamp(volume, 0, 63);
    made->scaleBySetting = scaleByMusicVolume;
    made->continueWithLoopFile = continueWithLoopFile;
    made->Restart(now);
    if (startPaused) made->Pause();
    if (currentMusic_) currentMusic_->Pause();  // held in a slot: it waits there
    currentMusic_ = made;
  }
  MarkMusicStart();
  musicPlaying_.store(true);
  if (Reporting()) gConsole->print("CSoundEngine: music play %s", name);
}

void CSoundEngine::StopMusic() {
  musicPlaying_.store(false);
  if (currentMusic_) {
    CStreamedSound* stopped = currentMusic_;
    // The other slots keep their order and close up at the front.
    std::stable_partition(std::begin(slots_), std::end(slots_),
                          [stopped](CStreamedSound* s) { return s != nullptr && s != stopped; });
    // The partition has moved the stopped stream behind the kept ones: stopping B in A, B, C gives
    // A, C, B. Its entry is cleared here, leaving A, C and empty slots.
    for (CStreamedSound*& slot : slots_) {
      if (slot == stopped) slot = nullptr;
    }
    DeleteMusicStream(stopped);
  }
  if (Reporting()) gConsole->print("CSoundEngine: music stopped");
}

void CSoundEngine::GoToMusicSlot(int slot, bool resume, double now) {
  const bool valid = slot >= 0 && slot < kMusicSlots;
  // When the slot's piece already plays and the name now playing shares its "-id" part, it is not
  // interrupted; its main file only becomes the loop file. With fileName "town-id3.ogg" and
  // currentName "town_loop-id3.ogg" both parts are "-id3.ogg". Names without "-id" take the normal
  // way below.
  if (valid && currentMusic_ && currentMusic_ == slots_[slot] && currentMusic_->IsPlaying()) {
    const char* a = IdPart(currentMusic_->fileName);
    const char* b = IdPart(currentMusic_->currentName);
    if (a && b && strcasecmp(a, b) == 0) {
      std::snprintf(currentMusic_->loopFileName, sizeof currentMusic_->loopFileName, "%s",
                    currentMusic_->fileName);
      return;
    }
  }
  // A current music held in no slot would be lost: it is stopped and deleted first.
  if (currentMusic_ && std::find(std::begin(slots_), std::end(slots_), currentMusic_) == std::end(slots_)) {
    DeleteMusicStream(currentMusic_);
  }
  // An unheld piece has just been deleted and currentMusic_ cleared with it, so what is paused
  // here is held in a slot and can be returned to.
  if (currentMusic_) currentMusic_->Pause();
  // A slot that is empty or out of range leaves no current music.
  currentMusic_ = valid ? slots_[slot] : nullptr;
  if (!currentMusic_) return;
  if (resume) {
    currentMusic_->SetVolume(currentMusic_->volume);
    currentMusic_->Play();
  } else {
    currentMusic_->Restart(now);
  }
}

void CSoundEngine::RestoreMusicAfterActivation(double now) {
  if (!currentMusic_) return;
  // The target is read before the volume is set to 0, so the two-second fade climbs back to the
  // level the music had.
  const int volume = currentMusic_->volume;
  currentMusic_->SetVolume(0);
  currentMusic_->StartFade(volume, 2.0f, now);
}

CSpeechListener CSoundEngine::SpeechListener() const {
  CSpeechListener listener;
  listener.position = device_.GetListenerPosition();
  listener.matrix = device_.GetListenerMatrix();
  listener.hardware3D = IsHardware3DOn();
  listener.minDistanceMult = GetMinDistanceMult();
  listener.maxDistanceMult = GetMaxDistanceMult();
  return listener;
}

void CSoundEngine::StartSpeech(const char* file, uint8_t* playingFlag, CSoundStub* stub, bool positional,
                               int volume, double now) {
  // The first speech found on the same stub is detached but stays in the list. A null stub matches
  // a speech that has no stub.
  for (const auto& speech : speeches_) {
    if (speech->stub == stub && (stub || !speech->stub)) {
      speech->Detach();
      break;
    }
  }
  // A missing device and a file that cannot be opened end alike: no speech, and 0 in the caller's
  // flag.
  std::unique_ptr<CSpeechSound> speech = device_.HasDevice() ? CSpeechSound::Create(file) : nullptr;
  if (!speech) {
    // The flag is a plain byte that other threads may read, so it is written through an atomic
    // reference.
    if (playingFlag) std::atomic_ref<uint8_t>(*playingFlag).store(0);
    return;
  }
  speech->Bind(stub, playingFlag, now);
  // Without a stub there is no place to put the voice, so the request for a positional speech is
  // dropped.
  speech->positional = positional && stub;
  speech->SetSpeechVolume(volume, 0.0f, now);
  speech->Restart(now);
  const CSpeechListener listener = SpeechListener();
  // One update is made now, with the current listener, so the speech does not wait for the next
  // pass to be placed.
  speech->Update(now, &listener);
  speech->SetFlag(1);
  // Kept newest first: a stop without a stub takes the first entry, which is the speech started
  // last.
  speeches_.insert(speeches_.begin(), std::move(speech));
}

void CSoundEngine::StopSpeechSound(CSoundStub* stub) {
  for (auto it = speeches_.begin(); it != speeches_.end(); ++it) {
    CSpeechSound& speech = **it;
    // A null stub matches the first entry. One call ends at most one speech.
    if (stub && speech.stub != stub) continue;
    speech.Pause();
    // The mouth is closed before the erase, since the stub is reached through the speech that the
    // erase destroys.
    if (speech.playingFlag && speech.stub) speech.stub->mouthValue.store(0.0f);
    speeches_.erase(it);  // the destructor writes 0 into the caller's flag
    return;
  }
}

void CSoundEngine::SetSpeechSoundVolume(int volume, float seconds, CSoundStub* stub, double now) {
  for (const auto& speech : speeches_) {
    // Unlike the stop, this reaches every speech on the stub, and with a null stub all speeches.
    if (!stub || speech->stub == stub) speech->SetSpeechVolume(volume, seconds, now);
  }
}

void CSoundEngine::UpdateStreams(double now) {
  if (currentMusic_) {
    // The fade advances even while the music is paused; only the refill depends on it playing.
    if (currentMusic_->UpdateFade(now)) musicFadeFinished_.store(true);
    if (currentMusic_->IsPlaying()) currentMusic_->Refill(now);
  }
  // A running fade changes the volume from pass to pass without any message, so it is published
  // here too.
  PublishMusicVolume();
  if (videoSound_) {
    videoSound_->Refill();
    if (videoSound_->HasEnded()) videoSound_.reset();
  }
  for (auto it = speeches_.begin(); it != speeches_.end();) {
    CSpeechSound& speech = **it;
    // The refill comes before the end test, so the test sees the state that this refill leaves.
    speech.Refill(now);
    if (speech.endKnown && now >= speech.endTime) {
      speech.Pause();
      if (speech.stub && speech.playingFlag) speech.stub->mouthValue.store(0.0f);
      // Erasing invalidates the iterator, so the loop goes on from the one returned and skips the
      // increment.
      it = speeches_.erase(it);
      continue;
    }
    ++it;
  }
}

void CSoundEngine::ReleaseStreams() {
  videoSound_.reset();
  // Destroying the speeches writes 0 into their callers' flags, so those flags must still exist at
  // this point.
  speeches_.clear();
  // The slots and the current pointer are emptied before their owner, musicStreams_, destroys the
  // streams.
  for (CStreamedSound*& slot : slots_) slot = nullptr;
  currentMusic_ = nullptr;
  musicStreams_.clear();
  PublishMusicVolume();
}
