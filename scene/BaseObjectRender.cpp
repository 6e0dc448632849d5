// The render, sound and blend side of a scene object: light selection before it is drawn, animation
// brought up to date at once, the sound commands over its sound stub, speech, and the two-channel fade.

#include <string>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/settings/SceneMainFeel.h"
#include "scene/BaseObject.h"
#include "scene/lights/ObjectLightList.h"
#include "scene/templates/BaseTemplate.h"
#include "sound/SoundEngine.h"
#include "sound/SoundStub.h"

namespace {

constexpr int kSpeechVolume = 63;

// Only x, y and z are added, and nothing is clamped: 0.5 plus 0.7 gives 1.2. The w of both inputs
// is dropped and the result's is 1.
Vector AmbientPlus(const Vector& colour, const Vector& ambient) {
  return Vector(colour.x + ambient.x, colour.y + ambient.y, colour.z + ambient.z, 1.0f);
}

// Falls back to black while no scene feel is active, so the callers need no null test of their
// own.
Vector SceneAmbient() {
  return gActiveSceneFeel ? gActiveSceneFeel->Scene_ambient_color : Vector(0.0f, 0.0f, 0.0f, 1.0f);
}

}  // namespace

// --- Lights ------------------------------------------------------------------------------------------

void CBaseObject::SelectLights(const Vector& colour) {
  // Mesh objects choose by their mesh's lightmaps (CMeshObject); every other object takes the scene's
  // ambient colour, particle systems the character lights, the rest the object lights of their cells.
  CObjectLightList list;
  list.SetAmbientColor(AmbientPlus(colour, SceneAmbient()));
  if (typeBits & TYPE_PARTICLE_SYSTEM) {
    list.SelectCharacterLights(this);
  } else {
    list.SelectLightsAtObject(this);
  }
}

// The colour is used as given, without the scene's ambient that SelectLights adds, so a caller
// that wants it must include it in the colour.
void CBaseObject::SelectLightsSimple(const Vector& colour) {
  CObjectLightList list;
  list.SetAmbientColor(colour);
  list.SelectDynamicLights(this);
}

// Nothing of the object enters the result: it is the scene's ambient colour alone, put in force by
// Apply.
void CBaseObject::SelectDefaultLights() {
  CObjectLightList list;
  list.SetAmbientColor(SceneAmbient());
  list.Apply();
}

// Takes the frame's time, the same clock BlendObject starts its channels with, so both agree
// within a frame.
void CBaseObject::UpdateAnimationNow() {
  UpdateAnimation(GameFrame().CurrentFrameTime, 0);
}

// --- Sounds ------------------------------------------------------------------------------------------

CSoundStub* CBaseObject::GetSoundStub() {
  // The stub is created on first need and handed to the engine at once. The methods that start a
  // sound or set its range come through here; those that stop or change sounds test the pointer
  // instead, so a silent object never gets a stub just to be told to stop.
  if (!soundStub) {
    soundStub = new CSoundStub(this);
    gSoundEngine.AddSoundStub(soundStub);
  }
  return soundStub;
}

int CBaseObject::PlayWave(const char* name, bool looping, float volume, float pitchRandom) {
  // A null name returns before a stub is created. Names come without an extension, since ".wav" is
  // appended here.
  if (!name) return -1;
  const std::string file = std::string(name) + ".wav";
  return gSoundEngine.PlayWave(GetSoundStub(), file.c_str(), looping, false, volume, pitchRandom);
}

int CBaseObject::Play2D(const char* name, bool looping, float volume, float pitchRandom) {
  if (!name) return -1;
  const std::string file = std::string(name) + ".wav";
  // Differs from PlayWave only in the fourth argument, true here and false there.
  return gSoundEngine.PlayWave(GetSoundStub(), file.c_str(), looping, true, volume, pitchRandom);
}

void CBaseObject::PlaySpeech(const char* name, bool positional) {
  if (!name) return;
  CSoundStub* stub = GetSoundStub();
  // Set before the engine call below, which is passed the stub's speaking flag.
  stub->SetSpeaking(1);
  const std::string file = std::string(name) + ".ogg";
  // Only a template that asks for it places its objects' speech in space.
  const bool placed = positional && baseTemplate && baseTemplate->AllowsPositionalSpeech();
  gSoundEngine.PlaySpeech(file.c_str(), stub->GetSpeakingFlag(), stub, placed, kSpeechVolume);
}

void CBaseObject::StopSpeech() {
  if (soundStub) gSoundEngine.StopSpeech(soundStub);
}

void CBaseObject::StopWaves(int playId) {
  if (soundStub) gSoundEngine.StopWaves(soundStub, playId);
}

void CBaseObject::FadeWaves(float volume, float seconds, int playId) {
  if (soundStub) gSoundEngine.FadeWaves(soundStub, volume, seconds, playId);
}

void CBaseObject::SetWaveFrequency(float frequency, float seconds, int playId) {
  // The cast cuts off the fraction, so 22050.9 is passed on as 22050.
  if (soundStub) gSoundEngine.SetWaveFrequency(soundStub, static_cast<int>(frequency), seconds, playId);
}

void CBaseObject::StoreWavesVolume(int playId) {
  if (soundStub) gSoundEngine.StoreWavesVolume(soundStub, playId);
}

void CBaseObject::RestoreWavesVolume(float seconds, int playId) {
  if (soundStub) gSoundEngine.RestoreWavesVolume(soundStub, seconds, playId);
}

void CBaseObject::SetWaveLoopingMode(bool looping, int playId) {
  if (soundStub) gSoundEngine.SetWaveLoopingMode(soundStub, looping, playId);
}

void CBaseObject::SetSoundRange(float range, float) {
  CSoundStub* stub = GetSoundStub();
  // Zero, a negative range or a NaN leaves the stub's present range alone, though the stub has
  // been created by then. The second parameter is ignored.
  if (range > 0.0f) stub->SetSoundRange(range);
}

// --- Blending ----------------------------------------------------------------------------------------

bool CBaseObject::SpecialBlendMode() const {
  return baseTemplate && baseTemplate->Special_blend_mode != 0;
}

// Bit 1 of the flags takes the objects CollectDowntree gathers instead of this one, and bit 2
// selects channel 1, the automatic fade, instead of channel 0. Flags of 3 therefore fade the
// gathered objects on channel 1.
void CBaseObject::BlendObject(float duration, float target, int32_t flags) {
  std::vector<CBaseObject*> objects;
  if (flags & 1) {
    CollectDowntree(objects, false);
  } else {
    objects.push_back(this);
  }
  const bool automatic = (flags & 2) != 0;
  const int channel = automatic ? 1 : 0;
  // Judged by the object the call was made on, not by each gathered one: parts below a character
  // or an item fade with it even if their own templates refuse automatic blending.
  const bool blendsEverything = (typeBits & (TYPE_BASE_CHARACTER | TYPE_ITEM)) != 0;
  const CGameTime now = GameFrame().CurrentFrameTime;
  for (CBaseObject* object : objects) {
    // The template's refusal counts for the automatic channel only; a fade on channel 0 ignores
    // it. Objects without a template are never skipped.
    if (automatic && !blendsEverything && object->baseTemplate &&
        object->baseTemplate->Never_blend_automatically)
      continue;
    CObjectBlendChannel& c = object->blend.channels[channel];
    // Must be read before the fields below are overwritten, because GetValue works from the
    // running blend. A channel that stands at 0.4 now continues from 0.4 without a jump; an
    // inactive one starts at 0.
    c.startValue = c.active ? object->blend.GetValue(now, channel) : 0.0f;
    c.active = 1;
    c.start = now;
    c.targetValue = target;
    c.duration = duration;
  }
}
