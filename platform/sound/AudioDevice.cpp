#include "platform/sound/AudioDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform {

namespace {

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

CLoopbackCalls LoopbackCalls() {
  CLoopbackCalls calls;
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return calls;
  calls.open =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  calls.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  return calls;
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

std::unique_ptr<CAudioDevice> CAudioDevice::Open(int frequency, int stereoSources, std::string& error,
                                                 uint32_t& errorCode) {
  errorCode = 0;
  const CAudioDeviceRequest request = GetAudioDeviceRequest();
  std::unique_ptr<CAudioDevice> device(new CAudioDevice());
  device->frequency_ = frequency;
  ALCdevice* alDevice = nullptr;
  std::vector<ALCint> attributes = {ALC_FREQUENCY, frequency, ALC_STEREO_SOURCES, stereoSources};
  if (request.kind == CAudioDeviceRequest::LOOPBACK) {
    const CLoopbackCalls calls = LoopbackCalls();
    if (!calls.open || !calls.render) {
      error = "the library has no loopback device";
      return nullptr;
    }
    alDevice = calls.open(nullptr);
    attributes.insert(attributes.end(),
                      {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT});
    device->loopback_ = true;
  } else {
    alDevice = alcOpenDevice(request.kind == CAudioDeviceRequest::NAMED ? request.name.c_str() : nullptr);
  }
  if (!alDevice) {
    error = "no output device could be opened";
    errorCode = static_cast<uint32_t>(alcGetError(nullptr));
    return nullptr;
  }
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
  alcGetIntegerv(alDevice, ALC_MONO_SOURCES, 1, &device->monoSources_);
  alcGetIntegerv(alDevice, ALC_STEREO_SOURCES, 1, &device->stereoSources_);
  ALCint mixing = 0;
  alcGetIntegerv(alDevice, ALC_FREQUENCY, 1, &mixing);
  if (mixing > 0) device->frequency_ = mixing;
  if (alIsExtensionPresent("AL_SOFT_deferred_updates")) {
    device->defer_ = reinterpret_cast<void (*)()>(alGetProcAddress("alDeferUpdatesSOFT"));
    device->process_ = reinterpret_cast<void (*)()>(alGetProcAddress("alProcessUpdatesSOFT"));
  }
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  alGetError();
  return device;
}

CAudioDevice::~CAudioDevice() {
  if (context_) {
    if (alcGetCurrentContext() == static_cast<ALCcontext*>(context_)) alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(context_));
  }
  if (device_) alcCloseDevice(Device(device_));
}

void CAudioDevice::Render(int16_t* out, int frames) {
  if (!loopback_ || frames <= 0) return;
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
  const ALfloat orientation[6] = {front[0], front[1], front[2], up[0], up[1], up[2]};
  alListenerfv(AL_ORIENTATION, orientation);
}

CAudioBuffer::CAudioBuffer() {
  ALuint id = 0;
  alGenBuffers(1, &id);
  if (alGetError() == AL_NO_ERROR) id_ = id;
}

CAudioBuffer::~CAudioBuffer() {
  if (id_) alDeleteBuffers(1, &id_);
}

bool CAudioBuffer::SetData(int channels, int rate, const void* pcm, int32_t bytes) {
  if (!id_ || (channels != 1 && channels != 2) || rate <= 0 || bytes < 0) return false;
  alGetError();
  alBufferData(id_, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm, bytes, rate);
  return alGetError() == AL_NO_ERROR;
}

CAudioSource::CAudioSource() {
  ALuint id = 0;
  alGetError();
  alGenSources(1, &id);
  if (alGetError() == AL_NO_ERROR) id_ = id;
}

CAudioSource::~CAudioSource() {
  if (!id_) return;
  alSourceStop(id_);
  alSourcei(id_, AL_BUFFER, 0);
  alDeleteSources(1, &id_);
}

void CAudioSource::SetBuffer(const CAudioBuffer* buffer) {
  alSourcei(id_, AL_BUFFER, buffer ? static_cast<ALint>(buffer->GetId()) : 0);
}

void CAudioSource::Queue(const CAudioBuffer& buffer) {
  ALuint id = buffer.GetId();
  alSourceQueueBuffers(id_, 1, &id);
}

std::vector<unsigned> CAudioSource::UnqueueProcessed() {
  ALint processed = 0;
  alGetSourcei(id_, AL_BUFFERS_PROCESSED, &processed);
  std::vector<unsigned> ids(static_cast<size_t>(std::max(processed, 0)));
  if (!ids.empty()) alSourceUnqueueBuffers(id_, static_cast<ALsizei>(ids.size()), ids.data());
  return ids;
}

int CAudioSource::GetQueued() const {
  ALint queued = 0;
  alGetSourcei(id_, AL_BUFFERS_QUEUED, &queued);
  return queued;
}

void CAudioSource::Play() {
  alSourcePlay(id_);
}

void CAudioSource::Pause() {
  ALint state = 0;
  alGetSourcei(id_, AL_SOURCE_STATE, &state);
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

bool CAudioSource::IsStopped() const {
  ALint state = 0;
  alGetSourcei(id_, AL_SOURCE_STATE, &state);
  return state == AL_STOPPED || state == AL_INITIAL;
}

void CAudioSource::SetLooping(bool looping) {
  alSourcei(id_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}

void CAudioSource::SetGain(float gain) {
  alSourcef(id_, AL_GAIN, std::max(gain, 0.0f));
}

void CAudioSource::SetPitch(float pitch) {
  // OpenAL Soft accepts any positive pitch; keep it within what its mixer steps through.
  alSourcef(id_, AL_PITCH, std::clamp(pitch, 1.0f / 256.0f, 255.0f));
}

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

void CAudioSource::SetDistances(float reference, float maximum, float rolloff) {
  // A reference distance of 0 would switch distance attenuation off altogether.
  const float ref = std::max(reference, 1.0f);
  alSourcef(id_, AL_REFERENCE_DISTANCE, ref);
  alSourcef(id_, AL_MAX_DISTANCE, std::max(maximum, ref));
  alSourcef(id_, AL_ROLLOFF_FACTOR, rolloff);
}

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
