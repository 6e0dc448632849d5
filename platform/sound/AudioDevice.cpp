/*
 * Opens an OpenAL Soft device and context and wraps buffers, sources, filters and reverb effects
 * in objects that own their ids. A mutex-guarded request, copied by Open, selects the device. Open
 * has to come first: it makes the context current, which the al calls act on, and fills the shared
 * table of effect entry points that sources and reverbs check. Samples go from a buffer to a
 * source, whose sound leaves directly through one filter and through a second into a reverb's
 * slot. Many setters leave failures in the library's error state, which TakeAudioError reads and
 * clears.
 */
#include "platform/sound/AudioDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform {

namespace {

// Guards gRequest, whose name string must not be copied while another thread assigns it.
std::mutex gRequestLock;
CAudioDeviceRequest gRequest;

ALCdevice* Device(void* device) {
  return static_cast<ALCdevice*>(device);
}

// The loopback entry points come from the library at run time (an ALC extension).
struct CLoopbackCalls {
  LPALCLOOPBACKOPENDEVICESOFT open = nullptr;
  LPALCRENDERSAMPLESSOFT render = nullptr;
};

// Leaves both pointers null when the extension is absent. Open checks them before it marks a
// device as loopback, which is why Render can call through its own copy without a test.
CLoopbackCalls LoopbackCalls() {
  CLoopbackCalls calls;
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return calls;
  calls.open =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  calls.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  return calls;
}

// The effect entry points, loaded when a device with the effects extension opens.
struct CEffectCalls {
  LPALGENEFFECTS genEffects = nullptr;
  LPALDELETEEFFECTS deleteEffects = nullptr;
  LPALEFFECTI effecti = nullptr;
  LPALEFFECTF effectf = nullptr;
  LPALEFFECTFV effectfv = nullptr;
  LPALGETEFFECTF getEffectf = nullptr;
  LPALGETEFFECTFV getEffectfv = nullptr;
  LPALGETEFFECTI getEffecti = nullptr;
  LPALGENAUXILIARYEFFECTSLOTS genSlots = nullptr;
  LPALDELETEAUXILIARYEFFECTSLOTS deleteSlots = nullptr;
  LPALAUXILIARYEFFECTSLOTI sloti = nullptr;
  LPALGENFILTERS genFilters = nullptr;
  LPALDELETEFILTERS deleteFilters = nullptr;
  LPALFILTERI filteri = nullptr;
  LPALFILTERF filterf = nullptr;
  LPALGETFILTERF getFilterf = nullptr;
  bool loaded = false;
};
// Shared by sources and reverbs. Objects made while loaded is false get no filters, slots or
// effects.
CEffectCalls gEffects;

// T is deduced from the field, so the compiler cannot notice a name paired with the wrong field.
template <typename T>
void LoadCall(T& call, const char* name) {
  call = reinterpret_cast<T>(alGetProcAddress(name));
}

bool LoadEffectCalls() {
  CEffectCalls& e = gEffects;
  LoadCall(e.genEffects, "alGenEffects");
  LoadCall(e.deleteEffects, "alDeleteEffects");
  LoadCall(e.effecti, "alEffecti");
  LoadCall(e.effectf, "alEffectf");
  LoadCall(e.effectfv, "alEffectfv");
  LoadCall(e.getEffectf, "alGetEffectf");
  LoadCall(e.getEffectfv, "alGetEffectfv");
  LoadCall(e.getEffecti, "alGetEffecti");
  LoadCall(e.genSlots, "alGenAuxiliaryEffectSlots");
  LoadCall(e.deleteSlots, "alDeleteAuxiliaryEffectSlots");
  LoadCall(e.sloti, "alAuxiliaryEffectSloti");
  LoadCall(e.genFilters, "alGenFilters");
  LoadCall(e.deleteFilters, "alDeleteFilters");
  LoadCall(e.filteri, "alFilteri");
  LoadCall(e.filterf, "alFilterf");
  LoadCall(e.getFilterf, "alGetFilterf");
  // Set only when all the pointers resolved, so one test of loaded covers a call through any of
  // them.
  e.loaded = e.genEffects && e.deleteEffects && e.effecti && e.effectf && e.effectfv && e.getEffectf &&
             e.getEffectfv && e.getEffecti && e.genSlots && e.deleteSlots && e.sloti && e.genFilters &&
             e.deleteFilters && e.filteri && e.filterf && e.getFilterf;
  return e.loaded;
}

}  // namespace

void SetAudioDeviceRequest(const CAudioDeviceRequest& request) {
  std::lock_guard lock(gRequestLock);
  gRequest = request;
}

CAudioDeviceRequest GetAudioDeviceRequest() {
  std::lock_guard lock(gRequestLock);
  return gRequest;
}

// Builds the object step by step and returns null at the first failure; whatever it already holds
// is then released by the destructor.
std::unique_ptr<CAudioDevice> CAudioDevice::Open(int frequency, int stereoSources, std::string& error,
                                                 uint32_t& errorCode) {
  errorCode = 0;
  // One copy keeps kind and name consistent even if another thread changes the request meanwhile.
  const CAudioDeviceRequest request = GetAudioDeviceRequest();
  std::unique_ptr<CAudioDevice> device(new CAudioDevice());
  device->frequency_ = frequency;
  ALCdevice* alDevice = nullptr;
  // Pairs of key and value, ended by a single 0 that is added only after the loopback pairs. For
  // 48000 Hz and 32 stereo sources the default device gets ALC_FREQUENCY, 48000,
  // ALC_STEREO_SOURCES, 32, 0.
  std::vector<ALCint> attributes = {ALC_FREQUENCY, frequency, ALC_STEREO_SOURCES, stereoSources};
  if (request.kind == CAudioDeviceRequest::LOOPBACK) {
    const CLoopbackCalls calls = LoopbackCalls();
    if (!calls.open || !calls.render) {
      error = "the library has no loopback device";
      return nullptr;
    }
    alDevice = calls.open(nullptr);
    // A loopback context has to be told its output format. This one must agree with Render's
    // int16_t buffer: two channels of 16 bits, 4 bytes a frame.
    attributes.insert(attributes.end(),
                      {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT});
    device->loopback_ = true;
  } else {
    alDevice = alcOpenDevice(request.kind == CAudioDeviceRequest::NAMED ? request.name.c_str() : nullptr);
  }
  if (!alDevice) {
    error = "no output device could be opened";
    // No device exists to ask after a failed open, so the error is read with null.
    errorCode = static_cast<uint32_t>(alcGetError(nullptr));
    return nullptr;
  }
  // From here on the destructor closes the device on every early return.
  device->device_ = alDevice;
  attributes.push_back(0);
  ALCcontext* context = alcCreateContext(alDevice, attributes.data());
  if (!context) {
    error = "the output device refused a context";
    errorCode = static_cast<uint32_t>(alcGetError(alDevice));
    return nullptr;  // the destructor closes the device
  }
  device->context_ = context;
  if (!alcMakeContextCurrent(context)) {
    error = "the context could not be made current";
    return nullptr;
  }
  // The counts are read back because the library may grant other numbers than were requested.
  alcGetIntegerv(alDevice, ALC_MONO_SOURCES, 1, &device->monoSources_);
  alcGetIntegerv(alDevice, ALC_STEREO_SOURCES, 1, &device->stereoSources_);
  ALCint mixing = 0;
  alcGetIntegerv(alDevice, ALC_FREQUENCY, 1, &mixing);
  // The device may mix at its own rate: asked for 44100 but running at 48000, GetFrequency reports
  // 48000. The requested rate stays if the query yields nothing.
  if (mixing > 0) device->frequency_ = mixing;
  if (alIsExtensionPresent("AL_SOFT_deferred_updates")) {
    device->defer_ = reinterpret_cast<void (*)()>(alGetProcAddress("alDeferUpdatesSOFT"));
    device->process_ = reinterpret_cast<void (*)()>(alGetProcAddress("alProcessUpdatesSOFT"));
  }
  // The entry points are loaded only for a device with the extension, and one missing entry point
  // also turns effects_ off.
  device->effects_ = alcIsExtensionPresent(alDevice, "ALC_EXT_EFX") && LoadEffectCalls();
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  // Drops any error left by the setup, so that later checks report only later calls.
  alGetError();
  return device;
}

// Copes with a half-opened object, as either handle may be null. The context goes before the
// device, since a device that still has contexts cannot be closed.
CAudioDevice::~CAudioDevice() {
  if (context_) {
    // A current context must be released before it is destroyed; a different current context is
    // left in place.
    if (alcGetCurrentContext() == static_cast<ALCcontext*>(context_)) alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
  }
  if (device_) alcCloseDevice(Device(device_));
}

void CAudioDevice::Render(int16_t* out, int frames) {
  if (!loopback_ || frames <= 0) return;
  // Looked up once, on the first call, with initialisation that is thread-safe by the language's
  // rules. A request for 480 frames writes 960 values to out.
  static const CLoopbackCalls calls = LoopbackCalls();
  calls.render(Device(device_), out, frames);
}

void CAudioDevice::DeferUpdates() {
  if (defer_) reinterpret_cast<LPALDEFERUPDATESSOFT>(defer_)();
}

void CAudioDevice::ProcessUpdates() {
  if (process_) reinterpret_cast<LPALPROCESSUPDATESSOFT>(process_)();
}

void CAudioDevice::SetListener(const float position[3], const float front[3], const float up[3]) {
  alListener3f(AL_POSITION, position[0], position[1], position[2]);
  // The library expects the front vector first and the up vector second, in one array of six.
  const ALfloat orientation[6] = {front[0], front[1], front[2], up[0], up[1], up[2]};
  alListenerfv(AL_ORIENTATION, orientation);
}

CAudioBuffer::CAudioBuffer() {
  ALuint id = 0;
  alGenBuffers(1, &id);
  if (alGetError() == AL_NO_ERROR) id_ = id;
}

// The library refuses to delete a buffer that a source still uses, so detach or destroy the source
// first.
CAudioBuffer::~CAudioBuffer() {
  if (id_) alDeleteBuffers(1, &id_);
}

// The byte count covers all channels: one second of stereo at 44100 Hz is 176400 bytes. The buffer
// should not be attached to a source while its data is replaced.
bool CAudioBuffer::SetData(int channels, int rate, const void* pcm, int32_t bytes) {
  if (!id_ || (channels != 1 && channels != 2) || rate <= 0 || bytes < 0) return false;
  alGetError();
  alBufferData(id_, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm, bytes, rate);
  return alGetError() == AL_NO_ERROR;
}

CAudioSource::CAudioSource() {
  ALuint id = 0;
  // Clears an older error that would otherwise be taken for a failure of alGenSources.
  alGetError();
  alGenSources(1, &id);
  if (alGetError() == AL_NO_ERROR) id_ = id;
}

CAudioSource::~CAudioSource() {
  if (!id_) return;
  alSourceStop(id_);
  // Detaching also empties the queue and frees the buffers for deletion. It works only on a
  // stopped source, hence the stop before it.
  alSourcei(id_, AL_BUFFER, 0);
  if (gEffects.loaded && (directFilter_ || sendFilter_)) {
    alSourcei(id_, AL_DIRECT_FILTER, AL_FILTER_NULL);
    alSource3i(id_, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
  }
  alDeleteSources(1, &id_);
  // A filter id is nonzero only if the entry points were loaded, so no further test is needed
  // here.
  if (directFilter_) gEffects.deleteFilters(1, &directFilter_);
  if (sendFilter_) gEffects.deleteFilters(1, &sendFilter_);
}

float CAudioSource::GetSecondsOffset() const {
  ALfloat seconds = 0;
  alGetSourcef(id_, AL_SEC_OFFSET, &seconds);
  return seconds;
}

namespace {

// Creates the filter on first use, stores its id through the reference and reuses it afterwards.
// Returns 0 if the library gives no filter; the next call then tries again.
unsigned MakeLowPass(unsigned& filter, float gain, float gainHF) {
  if (!filter) {
    alGetError();
    gEffects.genFilters(1, &filter);
    if (alGetError() != AL_NO_ERROR) {
      filter = 0;
      return 0;
    }
    // A new filter has the null type, and the low-pass parameters exist only once the type is set.
    gEffects.filteri(filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
  }
  gEffects.filterf(filter, AL_LOWPASS_GAIN, std::clamp(gain, 0.0f, 1.0f));
  gEffects.filterf(filter, AL_LOWPASS_GAINHF, std::clamp(gainHF, 0.0f, 1.0f));
  return filter;
}

}  // namespace

// Attaches the filter again on each call, because a source copies the filter's settings when it is
// attached and does not follow later changes. If no filter can be made, the direct path stays as
// it was.
void CAudioSource::SetDirectFilter(float gain, float gainHF) {
  if (!gEffects.loaded || !id_) return;
  const unsigned filter = MakeLowPass(directFilter_, gain, gainHF);
  if (filter) alSourcei(id_, AL_DIRECT_FILTER, static_cast<ALint>(filter));
}

void CAudioSource::SetReverbSend(const CAudioReverb* reverb, float gain, float gainHF) {
  if (!gEffects.loaded || !id_) return;
  if (!reverb || !reverb->IsValid()) {
    // Cuts send 0 off from any slot; the filter object is kept for the next reverb.
    alSource3i(id_, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
    return;
  }
  // A result of 0 equals AL_FILTER_NULL, so without a filter the send still works, only
  // unfiltered.
  const unsigned filter = MakeLowPass(sendFilter_, gain, gainHF);
  alSource3i(id_, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(reverb->GetSlot()), 0,
             static_cast<ALint>(filter));
}

// Leaves both outputs untouched when it returns false.
bool CAudioSource::GetDirectFilter(float& gain, float& gainHF) const {
  if (!gEffects.loaded || !directFilter_) return false;
  gEffects.getFilterf(directFilter_, AL_LOWPASS_GAIN, &gain);
  gEffects.getFilterf(directFilter_, AL_LOWPASS_GAINHF, &gainHF);
  return true;
}

// Slot and effect are requested separately, so one may exist without the other; IsValid requires
// both and the destructor frees each on its own.
CAudioReverb::CAudioReverb() {
  if (!gEffects.loaded) return;
  alGetError();
  gEffects.genSlots(1, &slot_);
  if (alGetError() != AL_NO_ERROR) slot_ = 0;
  gEffects.genEffects(1, &effect_);
  if (alGetError() != AL_NO_ERROR) effect_ = 0;
  if (effect_) {
    gEffects.effecti(effect_, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    // An effect that cannot take the EAX reverb type is useless here, so it is deleted and the
    // object stays invalid.
    if (alGetError() != AL_NO_ERROR) {
      gEffects.deleteEffects(1, &effect_);
      effect_ = 0;
    }
  }
}

// A slot cannot be deleted while a source still sends to it, so end those sends with
// SetReverbSend(nullptr, ...) or destroy the sources first.
CAudioReverb::~CAudioReverb() {
  if (slot_) {
    gEffects.sloti(slot_, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    gEffects.deleteSlots(1, &slot_);
  }
  if (effect_) gEffects.deleteEffects(1, &effect_);
}

void CAudioReverb::Apply(const CReverbParameters& p) {
  if (!IsValid()) return;
  // The library rejects an out-of-range value and keeps the old one, so clamping gives the nearest
  // legal setting instead: a density of 1.5 becomes 1.0.
  const auto set = [this](ALenum name, float value, float low, float high) {
    gEffects.effectf(effect_, name, std::clamp(value, low, high));
  };
  set(AL_EAXREVERB_DENSITY, p.density, AL_EAXREVERB_MIN_DENSITY, AL_EAXREVERB_MAX_DENSITY);
  set(AL_EAXREVERB_DIFFUSION, p.diffusion, AL_EAXREVERB_MIN_DIFFUSION, AL_EAXREVERB_MAX_DIFFUSION);
  set(AL_EAXREVERB_GAIN, p.gain, AL_EAXREVERB_MIN_GAIN, AL_EAXREVERB_MAX_GAIN);
  set(AL_EAXREVERB_GAINHF, p.gainHF, AL_EAXREVERB_MIN_GAINHF, AL_EAXREVERB_MAX_GAINHF);
  set(AL_EAXREVERB_GAINLF, p.gainLF, AL_EAXREVERB_MIN_GAINLF, AL_EAXREVERB_MAX_GAINLF);
  set(AL_EAXREVERB_DECAY_TIME, p.decayTime, AL_EAXREVERB_MIN_DECAY_TIME, AL_EAXREVERB_MAX_DECAY_TIME);
  set(AL_EAXREVERB_DECAY_HFRATIO, p.decayHFRatio, AL_EAXREVERB_MIN_DECAY_HFRATIO,
      AL_EAXREVERB_MAX_DECAY_HFRATIO);
  set(AL_EAXREVERB_DECAY_LFRATIO, p.decayLFRatio, AL_EAXREVERB_MIN_DECAY_LFRATIO,
      AL_EAXREVERB_MAX_DECAY_LFRATIO);
  set(AL_EAXREVERB_REFLECTIONS_GAIN, p.reflectionsGain, AL_EAXREVERB_MIN_REFLECTIONS_GAIN,
      AL_EAXREVERB_MAX_REFLECTIONS_GAIN);
  set(AL_EAXREVERB_REFLECTIONS_DELAY, p.reflectionsDelay, AL_EAXREVERB_MIN_REFLECTIONS_DELAY,
      AL_EAXREVERB_MAX_REFLECTIONS_DELAY);
  // Pan vectors are handed over as three floats at once and do not go through the clamp.
  gEffects.effectfv(effect_, AL_EAXREVERB_REFLECTIONS_PAN, p.reflectionsPan);
  set(AL_EAXREVERB_LATE_REVERB_GAIN, p.lateReverbGain, AL_EAXREVERB_MIN_LATE_REVERB_GAIN,
      AL_EAXREVERB_MAX_LATE_REVERB_GAIN);
  set(AL_EAXREVERB_LATE_REVERB_DELAY, p.lateReverbDelay, AL_EAXREVERB_MIN_LATE_REVERB_DELAY,
      AL_EAXREVERB_MAX_LATE_REVERB_DELAY);
  gEffects.effectfv(effect_, AL_EAXREVERB_LATE_REVERB_PAN, p.lateReverbPan);
  set(AL_EAXREVERB_ECHO_TIME, p.echoTime, AL_EAXREVERB_MIN_ECHO_TIME, AL_EAXREVERB_MAX_ECHO_TIME);
  set(AL_EAXREVERB_ECHO_DEPTH, p.echoDepth, AL_EAXREVERB_MIN_ECHO_DEPTH, AL_EAXREVERB_MAX_ECHO_DEPTH);
  set(AL_EAXREVERB_MODULATION_TIME, p.modulationTime, AL_EAXREVERB_MIN_MODULATION_TIME,
      AL_EAXREVERB_MAX_MODULATION_TIME);
  set(AL_EAXREVERB_MODULATION_DEPTH, p.modulationDepth, AL_EAXREVERB_MIN_MODULATION_DEPTH,
      AL_EAXREVERB_MAX_MODULATION_DEPTH);
  set(AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.airAbsorptionGainHF, AL_EAXREVERB_MIN_AIR_ABSORPTION_GAINHF,
      AL_EAXREVERB_MAX_AIR_ABSORPTION_GAINHF);
  set(AL_EAXREVERB_HFREFERENCE, p.hfReference, AL_EAXREVERB_MIN_HFREFERENCE, AL_EAXREVERB_MAX_HFREFERENCE);
  set(AL_EAXREVERB_LFREFERENCE, p.lfReference, AL_EAXREVERB_MIN_LFREFERENCE, AL_EAXREVERB_MAX_LFREFERENCE);
  set(AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.roomRolloffFactor, AL_EAXREVERB_MIN_ROOM_ROLLOFF_FACTOR,
      AL_EAXREVERB_MAX_ROOM_ROLLOFF_FACTOR);
  gEffects.effecti(effect_, AL_EAXREVERB_DECAY_HFLIMIT, p.decayHFLimit ? AL_TRUE : AL_FALSE);
  // The slot takes a copy of the effect, so the values set above are not heard until this load,
  // which must come last.
  gEffects.sloti(slot_, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(effect_));
}

// Asks the effect object, not the slot, so after Apply the scalars come back clamped: a density
// given as 1.5 reads 1.0. False leaves p unchanged.
bool CAudioReverb::Read(CReverbParameters& p) const {
  if (!IsValid()) return false;
  const auto get = [this](ALenum name, float& out) { gEffects.getEffectf(effect_, name, &out); };
  get(AL_EAXREVERB_DENSITY, p.density);
  get(AL_EAXREVERB_DIFFUSION, p.diffusion);
  get(AL_EAXREVERB_GAIN, p.gain);
  get(AL_EAXREVERB_GAINHF, p.gainHF);
  get(AL_EAXREVERB_GAINLF, p.gainLF);
  get(AL_EAXREVERB_DECAY_TIME, p.decayTime);
  get(AL_EAXREVERB_DECAY_HFRATIO, p.decayHFRatio);
  get(AL_EAXREVERB_DECAY_LFRATIO, p.decayLFRatio);
  get(AL_EAXREVERB_REFLECTIONS_GAIN, p.reflectionsGain);
  get(AL_EAXREVERB_REFLECTIONS_DELAY, p.reflectionsDelay);
  gEffects.getEffectfv(effect_, AL_EAXREVERB_REFLECTIONS_PAN, p.reflectionsPan);
  get(AL_EAXREVERB_LATE_REVERB_GAIN, p.lateReverbGain);
  get(AL_EAXREVERB_LATE_REVERB_DELAY, p.lateReverbDelay);
  gEffects.getEffectfv(effect_, AL_EAXREVERB_LATE_REVERB_PAN, p.lateReverbPan);
  get(AL_EAXREVERB_ECHO_TIME, p.echoTime);
  get(AL_EAXREVERB_ECHO_DEPTH, p.echoDepth);
  get(AL_EAXREVERB_MODULATION_TIME, p.modulationTime);
  get(AL_EAXREVERB_MODULATION_DEPTH, p.modulationDepth);
  get(AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.airAbsorptionGainHF);
  get(AL_EAXREVERB_HFREFERENCE, p.hfReference);
  get(AL_EAXREVERB_LFREFERENCE, p.lfReference);
  get(AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.roomRolloffFactor);
  ALint limit = 0;
  gEffects.getEffecti(effect_, AL_EAXREVERB_DECAY_HFLIMIT, &limit);
  p.decayHFLimit = limit != 0;
  return true;
}

// The library accepts a change of buffer only on a source that is stopped or was never started.
void CAudioSource::SetBuffer(const CAudioBuffer* buffer) {
  alSourcei(id_, AL_BUFFER, buffer ? static_cast<ALint>(buffer->GetId()) : 0);
}

// The source refers to the buffer rather than owning it, so the buffer must live until it is
// unqueued. Buffers in one queue must share channel count and rate.
void CAudioSource::Queue(const CAudioBuffer& buffer) {
  ALuint id = buffer.GetId();
  alSourceQueueBuffers(id_, 1, &id);
}

// With four buffers queued and two played it returns two ids, oldest first, and leaves two queued.
// The ids still belong to their CAudioBuffer objects; match them by GetId and do not delete them.
std::vector<unsigned> CAudioSource::UnqueueProcessed() {
  ALint processed = 0;
  alGetSourcei(id_, AL_BUFFERS_PROCESSED, &processed);
  std::vector<unsigned> ids(static_cast<size_t>(std::max(processed, 0)));
  if (!ids.empty()) alSourceUnqueueBuffers(id_, static_cast<ALsizei>(ids.size()), ids.data());
  return ids;
}

// Counts played buffers too until they are unqueued.
int CAudioSource::GetQueued() const {
  ALint queued = 0;
  alGetSourcei(id_, AL_BUFFERS_QUEUED, &queued);
  return queued;
}

// Resumes a paused source, but starts one that is already playing again from the beginning.
void CAudioSource::Play() {
  alSourcePlay(id_);
}

void CAudioSource::Pause() {
  ALint state = 0;
  alGetSourcei(id_, AL_SOURCE_STATE, &state);
  // Only a playing source is paused, so a stopped one keeps satisfying IsStopped.
  if (state == AL_PLAYING) alSourcePause(id_);
}

void CAudioSource::Stop() {
  alSourceStop(id_);
}

bool CAudioSource::IsPlaying() const {
  ALint state = 0;
  alGetSourcei(id_, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

// A paused source is neither playing nor stopped. A stream whose queue ran dry counts as stopped
// and needs Play again after new buffers are queued.
bool CAudioSource::IsStopped() const {
  ALint state = 0;
  alGetSourcei(id_, AL_SOURCE_STATE, &state);
  return state == AL_STOPPED || state == AL_INITIAL;
}

void CAudioSource::SetLooping(bool looping) {
  alSourcei(id_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}

// Only negative gains are changed, as the library rejects them: -0.5 becomes 0.
void CAudioSource::SetGain(float gain) {
  alSourcef(id_, AL_GAIN, std::max(gain, 0.0f));
}

void CAudioSource::SetPitch(float pitch) {
  // OpenAL Soft accepts any positive pitch; keep it within what its mixer steps through.
  alSourcef(id_, AL_PITCH, std::clamp(pitch, 1.0f / 256.0f, 255.0f));
}

// Turning relative on also zeroes the rolloff and moves the source onto the listener. Turning it
// off restores neither, so call SetDistances and SetPosition afterwards; SetDistances on a
// relative source would bring attenuation back.
void CAudioSource::SetRelative(bool relative) {
  alSourcei(id_, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
  if (relative) {
    alSourcef(id_, AL_ROLLOFF_FACTOR, 0.0f);
    alSource3f(id_, AL_POSITION, 0.0f, 0.0f, 0.0f);
  }
}

void CAudioSource::SetPan(float pan) {
  const float x = std::clamp(pan, -1.0f, 1.0f);
  alSource3f(id_, AL_POSITION, x, 0.0f, -std::sqrt(1.0f - x * x));
}

void CAudioSource::SetPosition(float x, float y, float z) {
  alSource3f(id_, AL_POSITION, x, y, z);
}

// Under the clamped inverse model a reference of 10 and a rolloff of 1 give half the level at
// distance 20: 10 / (10 + 1 * (20 - 10)).
void CAudioSource::SetDistances(float reference, float maximum, float rolloff) {
  // A reference distance of 0 would switch distance attenuation off altogether.
  const float ref = std::max(reference, 1.0f);
  alSourcef(id_, AL_REFERENCE_DISTANCE, ref);
  // The maximum is never below the reference; 0 and 0 become 1 and 1.
  alSourcef(id_, AL_MAX_DISTANCE, std::max(maximum, ref));
  alSourcef(id_, AL_ROLLOFF_FACTOR, rolloff);
}

// Several methods here clear the error state before their own check, so call this right after the
// operation of interest.
EAudioError TakeAudioError() {
  switch (alGetError()) {
    case AL_NO_ERROR:
      return EAudioError::NONE;
    case AL_INVALID_NAME:
      return EAudioError::INVALID_NAME;
    case AL_INVALID_ENUM:
      return EAudioError::INVALID_ENUM;
    case AL_INVALID_VALUE:
      return EAudioError::INVALID_VALUE;
    case AL_OUT_OF_MEMORY:
      return EAudioError::OUT_OF_MEMORY;
    default:
      return EAudioError::INVALID_OPERATION;
  }
}

}  // namespace platform
