// The wave table of CSoundEngine: registration by name, loading on the sound thread, marking and
// deleting across level switches.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/storage/FileSystem.h"
#include "core/time/GameTime.h"
#include "sound/SoundEngine.h"
#include "sound/SoundNames.h"
#include "sound/SoundSource.h"

namespace {

// Two seconds in counter ticks, the length a wave reports until its file has been loaded.
int64_t UnloadedLength() {
  return 2 * gCounterFrequency;
}

}  // namespace

// Returns the index even when loading fails; only a null name gives -1. Records are not removed by
// the deletion below, so an index stays valid.
int CSoundEngine::RegisterWave(const char* name, bool is3D) {
  if (!name) return -1;
  char kept[CWaveRecord::kNameSize];
  // The search uses the shortened name, so a name that is too long finds its own record again
  // instead of adding another.
  std::snprintf(kept, sizeof kept, "%s", name);
  const uint8_t flag = is3D ? 1 : 0;
  std::unique_lock lock(lock_);
  int index = -1;
  for (size_t i = 0; i < waves_.size(); ++i) {
    const CWaveRecord& record = waves_[i];
    // The 3D flag is part of the key: one file can have a flat and a 3D record.
    if (record.name[0] == kept[0] && record.is3D == flag && strcasecmp(record.name, kept) == 0) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index < 0) {
    if (std::strlen(name) >= sizeof kept)
      gConsole->print(1, "Sound wave file name [%s] turncation to %d chars", name, CWaveRecord::kNameSize);
    CWaveRecord record;
    std::memcpy(record.name, kept, sizeof kept);
    record.length = UnloadedLength();
    record.is3D = flag;
    waves_.push_back(record);
    index = static_cast<int>(waves_.size() - 1);
  }
  LoadWave(index, is3D, lock);
  return index;
}

// Brings a record towards LOADED. The lock must be held on entry and is held again on return, but
// may be released in between.
void CSoundEngine::LoadWave(int index, bool is3D, std::unique_lock<std::mutex>& lock) {
  CWaveRecord& record = waves_[static_cast<size_t>(index)];
  // A marked wave still has its data, so registering it again rescues it without touching the
  // file.
  if (record.state == CWaveRecord::MARKED) {
    record.state = CWaveRecord::LOADED;
    return;
  }
  // This also stops waves in LOADING, the state in which every failed load below leaves its
  // record, so a missing file is not searched for again at each registration.
  if (record.state != CWaveRecord::REGISTERED) return;
  if (GameFrame().running && !GameFrame().screenshotSeries)
    gConsole->print(2, "Runtime sound registration: %s", record.name);
  record.state = CWaveRecord::LOADING;
  record.masterSource = nullptr;
  record.length = UnloadedLength();
  const std::string oggName = MakeOggVariant(record.name);
  // Either the name itself or its Ogg variant is enough.
  if (!gFileSystem->FileExists(record.name, nullptr, "sounds") &&
      !gFileSystem->FileExists(oggName.c_str(), nullptr, "sounds")) {
    gConsole->print(2, "Wave file '%s' not exists", record.name);
    return;
  }
  if (IsSoundThread()) {
    // Set back because LoadWaveOnSoundThread accepts only REGISTERED records.
    record.state = CWaveRecord::REGISTERED;
    LoadWaveOnSoundThread(index, is3D, lock);
    return;
  }
  if (!IsRunning()) {
    // No sound thread (no device, or stopped): nothing would answer; the wave stays unloaded.
    gConsole->print(2, "Sound engine not running: wave '%s' stays unloaded", record.name);
    return;
  }
  record.state = CWaveRecord::REGISTERED;
  CThreadMessage message(MSG_LOAD_WAVE);
  message.AddInt(index);
  message.AddByte(is3D ? 1 : 0);
  // The sound thread needs this lock to load the wave; waiting for it with the lock held would
  // block both threads.
  lock.unlock();
  SendMessage(message);
  lock.lock();
  // Looked up again by index: other threads may have added waves meanwhile, and the old reference
  // may no longer point to the record.
  CWaveRecord& after = waves_[static_cast<size_t>(index)];
  if (after.state == CWaveRecord::REGISTERED) {
    // The thread ended before it took the message.
    after.state = CWaveRecord::LOADING;
    gConsole->print(2, "Sound engine not running: wave '%s' stays unloaded", after.name);
  }
}

// Expects the lock held and returns with it held. The state is checked again because two threads
// may have asked for the same wave; the second request then finds it taken and does nothing.
void CSoundEngine::LoadWaveOnSoundThread(int index, bool is3D, std::unique_lock<std::mutex>& lock) {
  if (index < 0 || index >= static_cast<int>(waves_.size())) return;
  {
    CWaveRecord& record = waves_[static_cast<size_t>(index)];
    if (record.state == CWaveRecord::MARKED) record.state = CWaveRecord::LOADED;
    if (record.state != CWaveRecord::REGISTERED) return;
    record.state = CWaveRecord::LOADING;
    record.masterSource = nullptr;
    record.length = UnloadedLength();
  }
  // A copy, since the table may grow and move its records while the lock is released.
  char name[CWaveRecord::kNameSize];
  std::memcpy(name, waves_[static_cast<size_t>(index)].name, sizeof name);
  // The file work runs without the lock; the record is LOADING meanwhile, which nobody else changes.
  lock.unlock();
  if (gGameDebugFeel && gGameDebugFeel->Report_loading_sounds)
    gConsole->print("Loading sound: \"%s\" on '%s'", name, "sound");
  CSoundSource* source = device_.CreateMasterSource(is3D);
  int result = -1;
  if (!source) {
    gConsole->print(2, "Load wave failed '%s' no-original-source", name);
  } else {
    result = source->LoadFromFile(name);
    if (result != 0) {
      gConsole->print(2, "Load wave failed '%s' LoadReturned -1", name);
      // The source is not yet in the table, so it has to be given back here.
      device_.ReleaseSource(source);
    }
  }
  lock.lock();
  // The record stays LOADING with no source and keeps the two-second length.
  if (result != 0) return;
  CWaveRecord& record = waves_[static_cast<size_t>(index)];
  record.state = CWaveRecord::LOADED;
  record.masterSource = source;
  record.dataSize = source->dataSize;
  // Seconds to ticks: 1.5 s at 10000000 ticks a second is stored as 15000000.
  record.length = static_cast<int64_t>(static_cast<double>(source->length) * gCounterFrequencyD);
}

// Returns the length in seconds, which is 2.0 for a wave that could not be loaded. Before
// initialization it returns 0 and leaves indexOut unwritten.
float CSoundEngine::_PreloadFreeWave(const char* name, bool is3D, int* indexOut) {
  if (!initialized_.load()) return 0.0f;
  const int index = RegisterWave(name, is3D);
  if (indexOut) *indexOut = index;
  // Taken only after RegisterWave, which locks the same non-recursive mutex itself.
  std::lock_guard lock(lock_);
  if (index < 0 || index >= static_cast<int>(waves_.size())) return 0.0f;
  return static_cast<float>(static_cast<double>(waves_[static_cast<size_t>(index)].length) /
                            gCounterFrequencyD);
}

// Hands out a copy, so the caller holds no reference into a table that may move. The masterSource
// in it can still be released later by a deletion.
bool CSoundEngine::GetWaveRecord(int index, CWaveRecord& out) {
  std::lock_guard lock(lock_);
  if (index < 0 || index >= static_cast<int>(waves_.size())) return false;
  out = waves_[static_cast<size_t>(index)];
  return true;
}

// Ignores the 3D flag: when a file has both records, the one registered first is returned.
int CSoundEngine::FindWaveRecord(const char* name) {
  if (!name) return -1;
  std::lock_guard lock(lock_);
  for (size_t i = 0; i < waves_.size(); ++i) {
    if (strcasecmp(waves_[i].name, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

int CSoundEngine::GetWaveCount() {
  std::lock_guard lock(lock_);
  return static_cast<int>(waves_.size());
}

// First step of a level switch: everything loaded is marked, registering or KeepWave takes the
// mark off what is still needed, and the deletion drops the rest.
void CSoundEngine::MarkAllWavesForRelease() {
  int marked = 0;
  {
    std::lock_guard lock(lock_);
    for (CWaveRecord& record : waves_) {
      if (record.state == CWaveRecord::LOADED) {
        record.state = CWaveRecord::MARKED;
        ++marked;
      }
    }
  }
  gConsole->print(2, "%d sounds marked\n", marked);
}

void CSoundEngine::MarkWaveForRelease(int index) {
  std::lock_guard lock(lock_);
  if (index < 0 || index >= static_cast<int>(waves_.size())) return;
  CWaveRecord& record = waves_[static_cast<size_t>(index)];
  // Waves that are not loaded hold no source, so there is nothing to mark.
  if (record.state == CWaveRecord::LOADED) record.state = CWaveRecord::MARKED;
}

void CSoundEngine::KeepWave(int index) {
  std::lock_guard lock(lock_);
  if (index < 0 || index >= static_cast<int>(waves_.size())) return;
  CWaveRecord& record = waves_[static_cast<size_t>(index)];
  if (record.state == CWaveRecord::MARKED) record.state = CWaveRecord::LOADED;
}

// Only posts the request, so waves may still be marked when this returns.
void CSoundEngine::DeleteMarkedWaves() {
  PostCode(MSG_DELETE_MARKED_WAVES);
}

void CSoundEngine::DeleteMarkedWavesNow() {
  int deleted = 0, left = 0, count = 0;
  {
    std::lock_guard lock(lock_);
    for (CWaveRecord& record : waves_) {
      if (record.state == CWaveRecord::MARKED) {
        // Back to REGISTERED with name and index kept, so the next RegisterWave loads the wave
        // again under the same index. Its last known length stays until then.
        record.state = CWaveRecord::REGISTERED;
        device_.ReleaseSource(record.masterSource);
        record.masterSource = nullptr;
        record.dataSize = 0;
        ++deleted;
      } else if (record.state == CWaveRecord::LOADED) {
        ++left;
      }
    }
    count = static_cast<int>(waves_.size());
  }
  // Records in other states appear only in the array size: 3 marked, 5 loaded and 2 failed give 3
  // deleted, 5 left, 10 array size.
  gConsole->print(2, "%d sounds deleted, %d left, %d array size\n", deleted, left, count);
}

void CSoundEngine::ReportStatistics() {
  int waves = 0;
  int64_t total = 0;
  {
    std::lock_guard lock(lock_);
    waves = static_cast<int>(waves_.size());
    for (const CWaveRecord& record : waves_) {
      // Marked waves count too, as they keep their data until they are deleted.
      if (record.masterSource) total += record.dataSize;
    }
  }
  gConsole->print("Sound engine statistics");
  gConsole->print(" ");
  gConsole->print("Number of binded waves: %d", waves);
  gConsole->print("Total data length: %d", static_cast<int>(total));
  gConsole->print(" ");
}
