/*
 * Owns the output device and everything that plays on it: the sources, the reverb, the list of
 * stubs and the listener. Init opens the device on a separate thread and waits for an answer or
 * for GiveUpOpen; without a device the game runs silently. sources_ holds the masters, which carry
 * the sound data, before preloadMark_ and the playing duplicates after it, and creating, deleting
 * and rebuilding all keep to that split. The listener is written by SetListener and picked up by
 * TakeListener through a locked copy.
 */
#include "sound/SoundDevice.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "platform/sound/AudioDevice.h"
#include "sound/EAXPresets.h"
#include "sound/SoundEngine.h"
#include "sound/SoundSource.h"
#include "sound/SoundStub.h"
#include "sound/StreamedSound.h"

// Error values without a text here are passed over silently.
void LogSoundError(platform::EAudioError error) {
  const char* text = nullptr;
  switch (error) {
    case platform::EAudioError::INVALID_ENUM:
      text = "The specified wave format is not supported.";
      break;
    case platform::EAudioError::INVALID_VALUE:
      text = "An invalid parameter was passed to the returning function";
      break;
    case platform::EAudioError::INVALID_OPERATION:
      text = "This function is not valid for the current state of this object";
      break;
    case platform::EAudioError::OUT_OF_MEMORY:
      text =
          "The DirectSound subsystem could not allocate sufficient memory to complete the caller's request";
      break;
    default:
      break;
  }
  if (text && gConsole) gConsole->print(2, "%s", text);
}

namespace {

std::mutex gOpenerLock;
SoundDeviceOpener gOpener;

// A playing source's name: the pattern around its master's name, cut to the record's size.
void NameDuplicate(char (&out)[260], const char* prefix, const char* masterName) {
  std::string name = std::string(prefix) + masterName + ">";
  // Leaves room for the terminating zero, so at most 259 characters are kept. "a.wav" with the
  // prefix "(d)<" becomes "(d)<a.wav>"; a name that is too long loses its end, the closing bracket
  // included.
  name.resize(std::min(name.size(), sizeof out - 1));
  std::memcpy(out, name.c_str(), name.size() + 1);
}

}  // namespace

void SetSoundDeviceOpener(SoundDeviceOpener opener) {
  std::lock_guard lock(gOpenerLock);
  // An empty opener brings back the platform's own open. An attempt that has already taken its
  // copy is not affected.
  gOpener = std::move(opener);
}

CSoundDevice::CSoundDevice(CSoundEngine& engine) : engine_(engine) {}

CSoundDevice::~CSoundDevice() {
  Release();
}

// One device open, shared by the thread that waits for it and the thread that makes it. The open runs
// on a thread of its own, so that a driver that never answers holds up only that thread; it is left
// behind when the wait is given up and keeps this record (and its opener) alive for as long as it runs.
struct CDeviceOpen {
  // Guards all the fields below, which both threads touch.
  std::mutex lock;
  std::condition_variable answered;
  bool done = false;
  // Set by GiveUpOpen; whichever side then holds the device closes it.
  bool abandoned = false;
  std::unique_ptr<platform::CAudioDevice> device;
  std::string error;
  uint32_t code = 0;
};

// Without this, each open after GiveUpOpen would return at once as given up.
void CSoundDevice::AllowOpen() {
  std::lock_guard lock(openLock_);
  openGivenUp_ = false;
}

// Works before, during and after an open: the flag stops an attempt that has not started yet, and
// the shared record wakes one that is waiting.
void CSoundDevice::GiveUpOpen() {
  std::shared_ptr<CDeviceOpen> attempt;
  {
    std::lock_guard lock(openLock_);
    openGivenUp_ = true;
    // The copy keeps the record alive once openLock_ is released, so the two locks are never held
    // together.
    attempt = opening_;
  }
  if (!attempt) return;
  {
    std::lock_guard lock(attempt->lock);
    attempt->abandoned = true;
  }
  attempt->answered.notify_all();
}

// Returns the device, or null with either givenUp set or an error text. It blocks the calling
// thread until the open is answered or abandoned.
std::unique_ptr<platform::CAudioDevice> CSoundDevice::OpenDevice(std::string& error, uint32_t& code,
                                                                 bool& givenUp) {
  givenUp = false;
  auto attempt = std::make_shared<CDeviceOpen>();
  {
    std::lock_guard lock(openLock_);
    if (openGivenUp_) {
      givenUp = true;
      return nullptr;
    }
    // Published under the same lock as the check above, so GiveUpOpen either finds this attempt or
    // its flag is seen here; it cannot slip in between.
    opening_ = attempt;
  }
  SoundDeviceOpener opener;
  {
    std::lock_guard lock(gOpenerLock);
    // Copied so that the lock is not held during an open that may take long.
    opener = gOpener;
  }
  try {
    // The lambda holds its own reference to the record and touches nothing of CSoundDevice, so a
    // thread left behind can outlive this object.
    std::thread([attempt, opener = std::move(opener)] {
      std::string openError;
      uint32_t openCode = 0;
      std::unique_ptr<platform::CAudioDevice> device =
          opener ? opener(kFrequency, kStereoSourcesWanted, openError, openCode)
                 : platform::CAudioDevice::Open(kFrequency, kStereoSourcesWanted, openError, openCode);
      std::unique_lock lock(attempt->lock);
      if (attempt->abandoned) {
        // Nobody waits for it any more: a device that came too late is closed here.
        lock.unlock();
        // Closed after unlocking, so a slow driver does not hold the record's lock.
        device.reset();
        return;
      }
      attempt->device = std::move(device);
      attempt->error = std::move(openError);
      attempt->code = openCode;
      attempt->done = true;
      lock.unlock();
      attempt->answered.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    std::lock_guard lock(openLock_);
    opening_.reset();
    error = "no thread could be made for the device open";
    return nullptr;
  }
  std::unique_ptr<platform::CAudioDevice> device;
  {
    std::unique_lock lock(attempt->lock);
    // The condition is tested before sleeping, so an answer that came before this wait is not
    // missed, and a chance wake-up goes back to waiting.
    attempt->answered.wait(lock, [&] { return attempt->done || attempt->abandoned; });
    givenUp = attempt->abandoned;
    device = std::move(attempt->device);
    error = attempt->error;
    code = attempt->code;
  }
  {
    std::lock_guard lock(openLock_);
    opening_.reset();
  }
  // Given up as the device arrived: the start-up has gone on without sound, so it is closed again.
  if (givenUp) device.reset();
  return device;
}

bool CSoundDevice::Init() {
  std::string error;
  uint32_t code = 0;
  bool givenUp = false;
  audio_ = OpenDevice(error, code, givenUp);
  if (givenUp) {
    gConsole->print(2, "Sound output: the device did not answer in time; the game runs without sound");
    return false;
  }
  if (!audio_) {
    gConsole->print(1, "Couldn't create DirectSound. Error %08x", code);
    gConsole->print(2, "Sound output: %s; the game runs without sound", error.c_str());
    return false;
  }
  const int voices3D = audio_->GetMonoSources();
  const int voices2D = audio_->GetStereoSources();
  gConsole->print(2, "Available 3D HW voices : %d", voices3D);
  gConsole->print(2, "Available 2D HW voices : %d", voices2D);
  // Both counts must reach the limit; otherwise the engine's setting is left as it was.
  if (voices3D >= kHardwareVoicesNeeded && voices2D >= kHardwareVoicesNeeded)
    engine_.SetHardware3DCapable(true);
  if (audio_->HasEffects()) {
    reverb_ = std::make_unique<platform::CAudioReverb>();
    // An invalid reverb is dropped, so a non-null reverb_ is the one test for effects from here
    // on.
    if (!reverb_->IsValid()) reverb_.reset();
  }
  // No preset has this index, so the ApplyReverbPreset(0) below is not skipped as already applied.
  appliedPreset_ = -1;
  engine_.SetEAXAvailable(reverb_ != nullptr);
  if (reverb_) ApplyReverbPreset(0);
  return true;
}

void CSoundDevice::Release() {
  // Playing sources first: they hold on to their masters' buffers.
  for (size_t i = sources_.size(); i-- > 0;) sources_[i]->ReleaseBuffers();
  sources_.clear();
  oggSources_.clear();
  preloadMark_ = 0;
  // The stubs belong to their objects; the list forgets them.
  for (CSoundStub* s = stubs_; s;) {
    CSoundStub* next = s->nextStub;
    s->prevStub = s->nextStub = nullptr;
    // The sources are already destroyed, so the stub must not keep a pointer to one.
    s->firstSource = nullptr;
    s = next;
  }
  stubs_ = nullptr;
  reverb_.reset();
  appliedPreset_ = -1;
  engine_.SetEAXAvailable(false);
  // The device goes last, after the voices, buffers and reverb that were made on it.
  audio_.reset();
}

CSoundSource* CSoundDevice::CreateMasterSource(bool is3D) {
  if (!audio_) return nullptr;
  auto source = std::make_unique<CSoundSource>(*this);
  source->is3D = is3D;
  CSoundSource* made = source.get();
  // Masters are inserted at the mark and not appended: with 3 masters and 2 playing sources the
  // new one gets index 3, the playing ones move to 4 and 5, and the mark becomes 4.
  sources_.insert(sources_.begin() + preloadMark_, std::move(source));
  ++preloadMark_;
  return made;
}

// Makes a duplicate that plays the master's data. Null comes back without a device, for a master
// without data, or when a voice, buffer or decoder cannot be made; the half-built source is then
// freed, as it joins the lists only at the end.
CSoundSource* CSoundDevice::CreatePlayingSource(CSoundSource* master) {
  if (!master || !audio_ || !master->HasData()) return nullptr;
  auto source = std::make_unique<CSoundSource>(*this);
  source->dataSize = master->dataSize;
  source->maxDistance = master->maxDistance;
  source->is3D = master->is3D;
  source->length = master->length;
  source->channels = master->channels;
  source->rate = master->rate;
  source->bytesPerSecond = master->bytesPerSecond;
  source->frequency = master->rate;
  source->duplicate = true;
  source->master = master;
  source->voice = std::make_unique<platform::CAudioSource>();
  if (!source->voice->IsValid()) return nullptr;
  CSoundSource* made = source.get();
  // An Ogg duplicate gets its own decoder and buffers over the master's compressed block, so
  // several can play at different positions. Any other duplicate plays the master's one buffer.
  if (master->ogg) {
    source->ogg = master->ogg;
    source->stream = std::make_unique<COggStream>();
    for (auto& b : source->stream->buffers) {
      b = std::make_unique<platform::CAudioBuffer>();
      if (!b->IsValid()) return nullptr;
    }
    if (!source->stream->decoder.Open(nullptr, master->ogg->block.data(),
                                      static_cast<int32_t>(master->ogg->block.size()))) {
      return nullptr;
    }
    source->stream->decoding = true;
    NameDuplicate(source->name, "(d:s)<", master->name);
    sources_.push_back(std::move(source));
    // A plain pointer beside the owning list; DeleteSourceAt has to remove it from both.
    oggSources_.push_back(made);
  } else {
    source->voice->SetBuffer(master->buffer.get());
    NameDuplicate(source->name, "(d)<", master->name);
    sources_.push_back(std::move(source));
  }
  return made;
}

void CSoundDevice::DeleteSourceAt(size_t index) {
  CSoundSource* source = sources_[index].get();
  if (gGameDebugFeel && gGameDebugFeel->Report_all_played_sounds)
    gConsole->print("ReleaseSource [%s]", source->name);
  // Every list that points to the source lets go of it before the erase below frees it.
  std::erase(oggSources_, source);
  if (source->playListStub) source->playListStub->RemoveSource(source);
  source->EndFade();
  source->EndGlide();
  sources_.erase(sources_.begin() + static_cast<ptrdiff_t>(index));
  // Removing a master moves the boundary down: with the mark at 4, deleting index 1 leaves masters
  // 0 to 2 and the mark at 3.
  if (static_cast<int>(index) < preloadMark_) --preloadMark_;
}

// The pointer is only compared until it is found, so one that is no longer in the list is ignored.
void CSoundDevice::ReleaseSource(CSoundSource* source) {
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i].get() == source) {
      DeleteSourceAt(i);
      return;
    }
  }
}

void CSoundDevice::ReleaseEndedSources(double now) {
  // Runs backwards because each deletion shifts the sources behind it, which have been visited
  // already. Masters lie below the mark and are not looked at.
  for (size_t i = sources_.size(); i-- > static_cast<size_t>(preloadMark_);) {
    const CSoundSource& s = *sources_[i];
    if (s.duplicate && s.autoRelease && s.endTime <= now) DeleteSourceAt(i);
  }
}

void CSoundDevice::ReleasePlayingSources() {
  for (size_t i = sources_.size(); i-- > 0;) {
    // Goes by the flag and not by the mark, so every master stays loaded.
    if (sources_[i]->duplicate) DeleteSourceAt(i);
  }
}

void CSoundDevice::ReleaseSourcesAboveMark() {
  while (static_cast<int>(sources_.size()) > preloadMark_) DeleteSourceAt(sources_.size() - 1);
}

// Rebuilds the library objects in three steps whose order matters: the playing sources let go of
// the masters' buffers, the masters load their files again, and then the playing sources get new
// voices on the new buffers.
void CSoundDevice::RecreateBuffers(double now) {
  if (!audio_) return;
  struct CWas {
    CSoundSource* source;
    bool restart;
  };
  std::vector<CWas> playing;
  for (size_t i = static_cast<size_t>(preloadMark_); i < sources_.size(); ++i) {
    CSoundSource* s = sources_[i].get();
    // Noted before ReleaseBuffers. A looping source is started again even if it was not audible
    // just then.
    playing.push_back({s, s->audible || s->mode == CSoundSource::MODE_LOOPING});
    s->ReleaseBuffers();
  }
  for (int i = 0; i < preloadMark_; ++i) {
    CSoundSource* m = sources_[static_cast<size_t>(i)].get();
    if (m->ogg) continue;  // nothing of an Ogg master lives in the library
    // Copied so that the name handed to LoadFromFile does not point into the object being
    // reloaded.
    char fileName[sizeof m->name];
    std::memcpy(fileName, m->name, sizeof fileName);
    m->ReleaseBuffers();
    // The old size is taken off the engine's total and then zeroed, so a file that fails to load
    // again is not still counted.
    engine_.AddLoadedSoundData(-m->dataSize);
    m->dataSize = 0;
    if (m->LoadFromFile(fileName) != 0) gConsole->print(2, "Load wave failed '%s' LoadReturned -1", fileName);
  }
  for (const CWas& was : playing) {
    CSoundSource* s = was.source;
    // A source whose master did not come back stays in the list without a voice.
    if (!s->master || !s->master->HasData()) continue;
    s->voice = std::make_unique<platform::CAudioSource>();
    if (!s->voice->IsValid()) {
      s->voice.reset();
      continue;
    }
    if (s->stream) {
      // The decoder is new too, so an Ogg source begins again at the start of its stream.
      s->stream = std::make_unique<COggStream>();
      for (auto& b : s->stream->buffers) b = std::make_unique<platform::CAudioBuffer>();
      s->stream->decoding =
          s->stream->decoder.Open(nullptr, s->ogg->block.data(), static_cast<int32_t>(s->ogg->block.size()));
    } else {
      s->voice->SetBuffer(s->master->buffer.get());
      s->voice->SetLooping(s->mode == CSoundSource::MODE_LOOPING);
    }
    // The remembered volume went to the old voice; the new one has not been given any yet.
    s->lastAppliedVolume = -1.0f;
    if (was.restart) {
      s->waitingToStart = true;
      s->Update(now);
    }
  }
}

void CSoundDevice::FrameUpdate(double now) {
  // Ended sources go first, so no decoding is spent on them in the loop below.
  ReleaseEndedSources(now);
  for (CSoundSource* s : oggSources_) {
    if (s->audible) s->Refill(false);
  }
  engine_.UpdateStreams(now);
}

void CSoundDevice::UpdateAllSources(double now) {
  // Starts at the mark, since masters only hold data and do not play.
  for (size_t i = static_cast<size_t>(preloadMark_); i < sources_.size(); ++i) sources_[i]->Update(now);
}

// Links the stub in at the head, so it must not be in the list already.
void CSoundDevice::AddStub(CSoundStub* stub) {
  stub->prevStub = nullptr;
  stub->nextStub = stubs_;
  if (stubs_) stubs_->prevStub = stub;
  stubs_ = stub;
}

void CSoundDevice::DeleteStub(CSoundStub* stub) {
  gConsole->print(2, "Deleting sound stub\n");
  for (int i = 0; i < engine_.GetSpeechCount(); ++i) {
    CSpeechSound* speech = engine_.GetSpeech(i);
    if (speech->stub == stub) {
      // Detached first, so the speech does not keep a pointer to the stub deleted below. The
      // search stops at the first match.
      speech->Detach();
      break;
    }
  }
  // A stub with no predecessor that is not the head either was never linked, or was dropped by
  // Release; unlinking it would overwrite the head of the list.
  bool listed = stubs_ == stub || stub->prevStub;
  if (listed) {
    if (stub->prevStub)
      stub->prevStub->nextStub = stub->nextStub;
    else
      stubs_ = stub->nextStub;
    if (stub->nextStub) stub->nextStub->prevStub = stub->prevStub;
  }
  // The loop ends only because RemoveSource takes the source off the stub's list each time.
  // Looping sources are released with the stub; the others stay in the device's list without an
  // owner.
  while (CSoundSource* source = stub->firstSource) {
    stub->RemoveSource(source);
    source->ownerStub = nullptr;
    if (source->mode == CSoundSource::MODE_LOOPING) ReleaseSource(source);
  }
  delete stub;
}

void CSoundDevice::ApplyReverbPreset(int index) {
  if (!reverb_) return;
  const int level = engine_.GetEAXGenericRoomLevel();
  // Only preset 0 depends on the room level. A changed level therefore applies preset 0 again,
  // while preset 5 set twice is skipped whatever the level.
  if (index == appliedPreset_ && (index != 0 || level == appliedRoomLevel_)) return;
  reverb_->Apply(ToReverbParameters(GetEAXPreset(index, level)));
  appliedPreset_ = index;
  appliedRoomLevel_ = level;
}

void CSoundDevice::SetListener(const float matrix[16], const float position[4]) {
  std::lock_guard lock(listenerLock_);
  std::memcpy(sharedMatrix_, matrix, sizeof sharedMatrix_);
  std::memcpy(sharedPosition_, position, sizeof sharedPosition_);
  // Counted under the lock together with the copy, so a reader sees a matrix, position and count
  // that belong together.
  ++listenerChanges_;
}

// Returns whether SetListener ran since the last call. Several calls in between count as one
// change, and the last one wins.
bool CSoundDevice::TakeListener() {
  int32_t changes;
  {
    std::lock_guard lock(listenerLock_);
    std::memcpy(listenerMatrix_, sharedMatrix_, sizeof listenerMatrix_);
    std::memcpy(listenerPosition_, sharedPosition_, sizeof listenerPosition_);
    changes = listenerChanges_;
  }
  // The comparison and the device call work on the private copies, so SetListener is not held up
  // by them.
  const bool changed = changes != listenerSeen_;
  listenerSeen_ = changes;
  if (changed && audio_) {
    // Front is minus the third column of the orientation, up its second (elements row by row).
    const float* m = listenerMatrix_;
    // The identity matrix gives front (0, 0, -1) and up (0, 1, 0).
    const float front[3] = {-m[2], -m[6], -m[10]};
    const float up[3] = {m[1], m[5], m[9]};
    audio_->SetListener(listenerPosition_, front, up);
  }
  return changed;
}
