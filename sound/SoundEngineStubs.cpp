// The sound engine's stubs, the play-list operations on their sources and the per-pass update:
// animation sounds, moved stubs, speech.
#include <algorithm>
#include <cmath>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GameFeel.h"
#include "core/time/GameTime.h"
#include "core/time/GlobalTimer.h"
#include "platform/sound/AudioDevice.h"
#include "sound/SoundEngine.h"
#include "sound/SoundMaterial.h"
#include "sound/SoundSource.h"
#include "sound/SoundStub.h"
#include "sound/StreamedSound.h"

namespace {

float Distance(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Half-open, so a key lying on the border between two passes belongs to the later one only. A
// default window (0 to 0) holds no time at all, which lets an unused second window be tested like
// the first.
struct CWindow {
  float from = 0.0f, to = 0.0f;
  bool Holds(float t) const { return t >= from && t < to; }
};

}  // namespace

// ---- stubs (main thread)

void CSoundEngine::AddSoundStub(CSoundStub* stub) {
  if (!stub) return;
  // The scene hooks are told before the engine is checked, so the scene learns of the stub even
  // when the sound thread is not running and no message is posted.
  if (CSoundStubHooks* scene = GetSoundStubHooks()) scene->AddSoundSource(stub);
  if (!IsRunning()) return;
  CThreadMessage message(MSG_ADD_STUB);
  message.AddPointer(stub);
  PostMessage(message);
}

void CSoundEngine::DeleteSoundStub(CSoundStub* stub) {
  if (!stub) return;
  // The owner is cleared first, so a pass of the sound thread that still meets the stub finds no
  // owner and skips its animation sounds.
  stub->ClearOwner();
  if (CSoundStubHooks* scene = GetSoundStubHooks()) scene->RemoveSoundSource(stub);
  // With no sound thread running the stub can be deleted at once. Otherwise its raw pointer
  // travels in the message and the caller must not use the stub after this call.
  if (!IsRunning()) {
    gConsole->print(2, "Deleting sound stub from the main thread");
    delete stub;
    return;
  }
  CThreadMessage message(MSG_DELETE_STUB);
  message.AddPointer(stub);
  PostMessage(message);
}

// ---- play-list operations (posting)

void CSoundEngine::PostStubMessage(int32_t code, CSoundStub* stub, int playId) {
  // Pointer first, then the play id: HandleStubMessage takes the values out in this same order, so
  // both sides must change together.
  CThreadMessage message(code);
  message.AddPointer(stub);
  message.AddInt(playId);
  PostMessage(message);
}

void CSoundEngine::StopWaves(CSoundStub* stub, int playId) {
  if (initialized_.load()) PostStubMessage(MSG_STOP_WAVES, stub, playId);
}

void CSoundEngine::FadeWaves(CSoundStub* stub, float volume, float seconds, int playId) {
  if (!initialized_.load()) return;
  // The order pointer, volume, seconds, play id is the layout the MSG_FADE_WAVES case reads back.
  CThreadMessage message(MSG_FADE_WAVES);
  message.AddPointer(stub);
  message.AddFloat(volume);
  message.AddFloat(seconds);
  message.AddInt(playId);
  PostMessage(message);
}

void CSoundEngine::StoreWavesVolume(CSoundStub* stub, int playId) {
  if (initialized_.load()) PostStubMessage(MSG_STORE_WAVES_VOLUME, stub, playId);
}

void CSoundEngine::RestoreWavesVolume(CSoundStub* stub, float seconds, int playId) {
  if (!initialized_.load()) return;
  CThreadMessage message(MSG_RESTORE_WAVES_VOLUME);
  message.AddPointer(stub);
  message.AddFloat(seconds);
  message.AddInt(playId);
  PostMessage(message);
}

void CSoundEngine::SetWaveLoopingMode(CSoundStub* stub, bool looping, int playId) {
  if (!initialized_.load()) return;
  CThreadMessage message(MSG_SET_WAVE_LOOPING);
  message.AddPointer(stub);
  message.AddByte(looping ? 1 : 0);
  message.AddInt(playId);
  PostMessage(message);
}

void CSoundEngine::SetWaveFrequency(CSoundStub* stub, int hz, float seconds, int playId) {
  // Rates up to and including 100 are dropped here without a message; 101 is the lowest that is
  // posted.
  if (!initialized_.load() || hz <= 100) return;
  CThreadMessage message(MSG_SET_WAVE_FREQUENCY);
  message.AddPointer(stub);
  message.AddInt(hz);
  message.AddFloat(seconds);
  message.AddInt(playId);
  PostMessage(message);
}

// ---- sound thread

template <typename TAction>
void CSoundEngine::ForMatchingSources(CSoundStub* stub, int playId, TAction action) {
  // A negative playId selects every source of the stub, any other value only the sources started
  // under that id. A null stub is ignored.
  if (!stub) return;
  for (CSoundSource* source = stub->firstSource; source;) {
    CSoundSource* next = source->stubNext;  // the action may release the source
    if (playId < 0 || source->playId == playId) action(source);
    source = next;
  }
}

void CSoundEngine::HandleStubMessage(int32_t code, CThreadMessage& message, double now) {
  // The messages handled here all begin with the stub pointer, so it is taken once before the
  // switch. The cases then read their own values in the order in which the posting methods added
  // them.
  auto* stub = static_cast<CSoundStub*>(message.GetPointer());
  switch (code) {
    case MSG_ADD_STUB:
      device_.AddStub(stub);
      break;
    case MSG_DELETE_STUB:
      device_.DeleteStub(stub);
      break;
    case MSG_STOP_WAVES: {
      const int playId = message.GetInt();
      ForMatchingSources(stub, playId, [this](CSoundSource* s) { device_.ReleaseSource(s); });
      break;
    }
    case MSG_FADE_WAVES: {
      const float volume = message.GetFloat();
      const float seconds = message.GetFloat();
      const int playId = message.GetInt();
      ForMatchingSources(stub, playId, [&](CSoundSource* s) {
        // Update follows with the same time, so the new fade is evaluated now and does not wait
        // for UpdateSources, which may skip a stub that has not moved.
        s->Fade(volume, seconds, now);
        s->Update(now);
      });
      break;
    }
    case MSG_STORE_WAVES_VOLUME: {
      const int playId = message.GetInt();
      ForMatchingSources(stub, playId, [](CSoundSource* s) { s->StoreVolume(); });
      break;
    }
    case MSG_RESTORE_WAVES_VOLUME: {
      const float seconds = message.GetFloat();
      const int playId = message.GetInt();
      ForMatchingSources(stub, playId, [&](CSoundSource* s) {
        s->RestoreVolume(seconds, now);
        s->Update(now);
      });
      break;
    }
    case MSG_SET_WAVE_LOOPING: {
      const bool looping = message.GetByte() != 0;
      const int playId = message.GetInt();
      ForMatchingSources(stub, playId, [&](CSoundSource* s) { s->SetLooping(looping, now); });
      break;
    }
    case MSG_SET_WAVE_FREQUENCY: {
      const int hz = message.GetInt();
      const float seconds = message.GetFloat();
      const int playId = message.GetInt();
      ForMatchingSources(stub, playId, [&](CSoundSource* s) {
        s->SetFrequency(hz, seconds, now);
        s->Update(now);
      });
      break;
    }
    default:
      break;
  }
}

void CSoundEngine::AnimationSlot(CSoundStub* stub, const CSoundStub::CState& state,
                                 const CSoundStub::CSlot& slot, double now, int64_t gameNow, float distance) {
  // The caller has already rejected lengths of zero or less, so the divisions below are sound.
  const double length = static_cast<double>(slot.length);
  double previous = 0.0;
  // A retriggered slot keeps 0 and plays from its start. Otherwise the window begins where the
  // last pass ended, clamped to 0 for a slot that started after that pass.
  if (slot.retrigger == 0)
    previous = std::max<double>(0.0, static_cast<double>(previousUpdate_ - slot.startTime));
  const double elapsed = static_cast<double>(gameNow - slot.startTime);
  float p = static_cast<float>(previous / length), n = static_cast<float>(elapsed / length);
  CWindow windows[2];
  if (slot.cycling) {
    p -= std::floor(p);
    n -= std::floor(n);
    // The phase wrapped since the last pass: p = 0.9 and n = 0.1 give [0.9, 1.01) and [0, 0.1).
    // The end lies slightly above 1 so that a key exactly at 1.0 is still held by the half-open
    // window.
    if (p > n) {
      windows[0] = {p, 1.01f};
      windows[1] = {0.0f, n};
    } else {
      windows[0] = {p, n};
    }
  } else {
    // Once a clip that does not cycle has run out, p is at or above the capped end and the window
    // holds nothing, so its keys are not repeated.
    windows[0] = {p, std::min(n, 1.0f)};
  }
  // The clip bounds are percentages of the whole animation, while key times are fractions of it.
  // With bounds 20 and 60 the window [0.25, 0.5) becomes [0.3, 0.4). An empty window stays empty,
  // as both its ends map to the same value.
  const float s = slot.clipStart, e = slot.clipEnd;
  for (CWindow& w : windows) {
    w.from = s * 0.01f + w.from * (e - s) * 0.01f;
    w.to = s * 0.01f + w.to * (e - s) * 0.01f;
  }
  if (!slot.blocks) return;
  // The main thread may be editing the list: it is read under its lock.
  const auto guard = slot.blocks->Lock();
  const CSoundMaterialBlock* block = slot.blocks->FindBlockForMaterial(state.surfaceMaterial);
  // Null only when the list has no blocks, because a material without a block of its own falls
  // back to the first one.
  if (!block) return;
  for (const auto& key : block->keys) {
    // One test covers both windows, so a key plays at most one wave per pass.
    if (!windows[0].Holds(key->time) && !windows[1].Holds(key->time)) continue;
    float volume = 1.0f, randomiser = 0.0f;
    const int index = key->PickRandomWave(NextRandom(), volume, randomiser);
    if (index < 0) continue;
    if (gGameDebugFeel && gGameDebugFeel->Report_played_sounds_in_sound_blocks_from_animations) {
      CWaveRecord record;
      GetWaveRecord(index, record);
      CSoundStubHooks* scene = GetSoundStubHooks();
      const char* owner = state.owner && scene ? scene->GetOwnerName(state.owner) : "";
      gConsole->print(
          2, "(%xh: %s) Playing sound \"%s\" from animation <unknown>, time: %f, prev: %f, distance: %f",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(stub)), owner, record.name,
          CGameTime(gameNow).Seconds(), CGameTime(previousUpdate_).Seconds(), distance);
    }
    PlayRegisteredWave(stub, now, index, false, true, volume, randomiser, -1);
  }
}

// While the filter silences them, previousUpdate_ still advances in UpdateSources, so keys passed
// in that time are not caught up afterwards. A retriggered slot is the exception: its flag has not
// been taken and it starts from 0.
void CSoundEngine::AnimationSounds(double now, int64_t gameNow) {
  // The draw filter's bit silences them (cutscenes and gDebug:SetDrawFilter set it).
  if (GameFrame().drawFilter.load(std::memory_order_relaxed) & DISABLE_ANIMATION_SOUNDS) return;
  const float* listener = device_.GetListenerPosition();
  for (CSoundStub* stub = device_.GetFirstStub(); stub; stub = stub->nextStub) {
    // One copy of what the main thread writes; the slots' retrigger flags are taken with it (a
    // skipped slot loses its flag too).
    const CSoundStub::CState state = stub->GetState();
    if (!state.owner) continue;
    const float d = Distance(listener, state.position);
    // This test and the owner test come before TakeAnimationSlots, so a stub skipped here keeps
    // its slots for a later pass. A distance equal to the range counts as out of range.
    if (d >= state.soundRange) continue;
    CSoundStub::CSlot slots[2];
    stub->TakeAnimationSlots(slots);
    for (int i = 0; i < 2; ++i) {
      const CSoundStub::CSlot& slot = slots[i];
      // When both slots run the same animation only the first is used, otherwise its keys would
      // sound twice. A length of zero or less would break the division in AnimationSlot.
      if (slot.animationIndex < 0 || (i == 1 && slot.animationIndex == slots[0].animationIndex) ||
          slot.length <= 0) {
        continue;
      }
      AnimationSlot(stub, state, slot, now, gameNow, d);
    }
  }
}

void CSoundEngine::UpdateSources(double now) {
  if (!initialized_.load() || !updatesOn_.load() || !device_.HasDevice()) return;
  platform::CAudioDevice& audio = *device_.GetAudioDevice();
  // Device changes from here on are deferred until ProcessUpdates at the end, so a return added in
  // between would leave them pending.
  audio.DeferUpdates();
  // Read once: the same value ends this pass's key windows and, stored after AnimationSounds,
  // begins the next ones, so the windows join without gap or overlap.
  const int64_t gameNow = gGlobalTimer.GetGameTime().Ticks();
  AnimationSounds(now, gameNow);
  previousUpdate_ = gameNow;

  bool forced = device_.TakeListener();
  const float soundsVolume = gGameFeel ? gGameFeel->Sounds_volume : 63.0f;
  if (soundsVolume != lastSoundsVolume_) {
    lastSoundsVolume_ = soundsVolume;
    forced = true;
  }
  if (scaleFade_.active) {
    const double elapsed = now - scaleFade_.start;
    // Reaching the end stores the exact target, and a duration of 0 ends here before the division
    // below.
    if (elapsed >= scaleFade_.duration) {
      scaleFade_.active = false;
      soundsScale_.store(scaleFade_.to);
    } else {
      const float t = static_cast<float>(elapsed / scaleFade_.duration);
      // Linear: from 1.0 to 0.5 over 2 seconds, 0.5 seconds in gives t = 0.25 and a scale of
      // 0.875.
      soundsScale_.store(scaleFade_.from + (scaleFade_.to - scaleFade_.from) * t);
    }
    // Set on the final step too, so that the target scale reaches the sources.
    forced = true;
  }
  for (CSoundStub* stub = device_.GetFirstStub(); stub; stub = stub->nextStub) {
    float p[3];
    stub->GetPosition(p);
    const float* last = stub->lastUpdatedPosition;
    // Measured per axis against the position last passed on, not that of the last pass, so slow
    // drift adds up: at 0.4 units a pass the third pass (1.2) counts as moved.
    const bool moved =
        std::abs(p[0] - last[0]) > 1.0f || std::abs(p[1] - last[1]) > 1.0f || std::abs(p[2] - last[2]) > 1.0f;
    // A running fade needs an update each pass even if neither the stub nor the listener moves.
    if (!forced && !moved && activeFades_ < 1) continue;
    std::copy(p, p + 3, stub->lastUpdatedPosition);
    const float position[4] = {p[0], p[1], p[2], 1.0f};
    for (CSoundSource* source = stub->firstSource; source; source = source->stubNext) {
      source->SetPosition(position);
      source->ownerStub = stub;
      // On a forced pass UpdateAllSources below does this instead, after the new positions are
      // set, so sources are not updated twice.
      if (!forced) source->Update(now);
    }
  }
  // Forced: every source, those without a stub too (the listener or the volume setting changed).
  if (forced) device_.UpdateAllSources(now);
  const CSpeechListener listener = SpeechListener();
  for (const auto& speech : speeches_) {
    speech->Update(now, &listener);
    speech->UpdateMouth(now);
  }
  audio.ProcessUpdates();
}
