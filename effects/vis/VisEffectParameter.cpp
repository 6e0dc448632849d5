/*
 * Evaluates, copies and stores the animated parameters of visual effects. The base update turns
 * elapsed time into seconds, wraps it into the loop, samples one envelope per channel and hands
 * the result to the type through SetScalar or SetVector, while constant mode returns to the
 * default through Reset. Storage handles the shared settings first and the type's own item last,
 * so most types override only SerializeValue. The name-holding types act on their text once it is
 * read: textures load, waves register and templates resolve. Copying runs down the class chain and
 * casts the source unchecked, so both sides must be of one type.
 */
#include "effects/vis/VisEffectParameter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "effects/particles/ParticleSystem.h"
#include "effects/particles/ParticleSystemTemplate.h"
#include "render/textures/TextureManager.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"
#include "sound/SoundEngine.h"

namespace {

// Keys a stored envelope may hold; each takes at least 40 bytes of file, so a larger count is damage.
constexpr int32_t kMaxKeys = 1 << 20;

// The copy comes from malloc because its owner releases it with std::free. Null stays null, while
// an empty text gives a one-byte copy.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  std::memcpy(copy, text, size);
  return copy;
}

// The division runs in double so that a large tick count keeps its fraction; only the quotient is
// narrowed to float.
float Seconds(CGameTime ticks) {
  return static_cast<float>(static_cast<double>(ticks.Ticks()) / static_cast<double>(gCounterFrequency));
}

}  // namespace

// Finds the first key at or after t and blends it with the key before. With linear keys (1 s,
// value 10) and (3 s, value 20), t = 2 stops at k = 1, gives u = 0.5 and returns 15.
float CVisEnvelope::Evaluate(float t, int32_t interpolation) const {
  const int n = static_cast<int>(keys.size());
  if (n == 0) return 0.0f;
  // This looks at the last key in stored order, not at the latest time: with key times 5 and 2, t
  // = 3 already ends here.
  if (t > keys[n - 1].time) return keys[n - 1].value;
  int k = 0;
  while (k < n && keys[k].time < t) ++k;
  if (k >= n) return keys[n - 1].value;  // keys out of order: nothing at or after t
  if (k == 0) return 0.0f;
  if (t == keys[k].time) return keys[k].value;
  // For finite keys, keys[k - 1].time < t < keys[k].time holds from here on, so u lies between 0
  // and 1.
  const float span = keys[k].time - keys[k - 1].time;
  const float u = span != 0.0f ? (t - keys[k - 1].time) / span : 0.0f;
  switch (interpolation) {
    // The earlier key holds until t reaches the next one, whose exact time was answered above.
    case CVisEffectParameter::INTERPOLATE_STEP:
      return keys[k - 1].value;
    case CVisEffectParameter::INTERPOLATE_LINEAR:
      return keys[k - 1].value + u * (keys[k].value - keys[k - 1].value);
    // A cubic through p1 and p2 whose tangents are half the difference of the neighbouring values,
    // without regard to the spacing of the keys in time. At either end the end key stands in for
    // the missing neighbour. Values 0, 0, 10, 30 halfway between the second and third give 5 +
    // 0.625 - 1.875 = 3.75.
    case CVisEffectParameter::INTERPOLATE_CATMULL_ROM: {
      const float p0 = keys[k >= 2 ? k - 2 : 0].value;
      const float p1 = keys[k - 1].value;
      const float p2 = keys[k].value;
      const float p3 = keys[k + 1 <= n - 1 ? k + 1 : n - 1].value;
      const float u2 = u * u;
      const float u3 = u2 * u;
      return (2 * u3 - 3 * u2 + 1) * p1 + (3 * u2 - 2 * u3) * p2 + (u3 - 2 * u2 + u) * (p2 - p0) / 2 +
             (u3 - u2) * (p3 - p1) / 2;
    }
    // The mode byte is read from storage as it stands, so a value outside the enum can arrive
    // here; it gives the last key's value.
    default:
      return keys[n - 1].value;
  }
}

// Creating on demand lets a caller fill a channel without a null test. The channel must be 0 to 3,
// the size of the array.
CVisEnvelope& CVisEffectParameter::Envelope(int channel) {
  if (!envelopes[channel]) envelopes[channel] = std::make_unique<CVisEnvelope>();
  return *envelopes[channel];
}

// With a loop from 1 to 3, t = 4.5 gives fmod(3.5, 2) + 1 = 2.5, and t = 3 goes back to 1. Times
// before loopEnd pass unchanged, so a stretch before loopBegin plays once as a lead-in.
float CVisEffectParameter::WrapTime(float t) const {
  if (loop && t >= loopEnd) {
    const float length = loopEnd - loopBegin;
    // An empty or inverted loop has no period to wrap into.
    if (length > 0.0f) t = std::fmod(t - loopBegin, length) + loopBegin;
  }
  return t;
}

void CVisEffectParameter::Update(CGameTime elapsed) {
  if (control == CONTROL_CONSTANT) {
    // Resetting at each update overwrites whatever SetScalar or SetVector left, so a parameter
    // switched back to constant shows its default again.
    Reset();
    return;
  }
  if (control != CONTROL_ENVELOPE) return;
  const int channels = ChannelCount();
  const float t = WrapTime(Seconds(elapsed));
  // Four slots cover the widest layout. A channel without an envelope contributes 0, not its
  // default.
  float values[4] = {};
  for (int c = 0; c < channels; ++c)
    values[c] = envelopes[c] ? envelopes[c]->Evaluate(t, interpolation) : 0.0f;
  // The vector setters receive only a pointer and take as many floats as their own layout has.
  if (channels == 1)
    SetScalar(values[0]);
  else
    SetVector(values);
}

// Envelopes are cloned with their keys, so the copy can be edited or destroyed apart from its
// source, and a channel the source lacks is cleared here. The type is not copied because both
// sides must already agree on it.
void CVisEffectParameter::CopyFrom(const CVisEffectParameter& other) {
  optional = other.optional;
  control = other.control;
  loop = other.loop;
  loopBegin = other.loopBegin;
  loopEnd = other.loopEnd;
  layout = other.layout;
  interpolation = other.interpolation;
  enabled = other.enabled;
  for (int c = 0; c < 4; ++c)
    envelopes[c] = other.envelopes[c] ? std::make_unique<CVisEnvelope>(*other.envelopes[c]) : nullptr;
}

// EndChunk runs whatever Serialize returned, so the saver's nesting stays balanced after damaged
// content.
bool CVisEffectParameter::SerializeNamed(const char* tag, ChunkSaver& saver) {
  saver.BeginChunk(tag);
  bool good = true;
  if (!saver.IsGroupMissing()) good = Serialize(saver);
  saver.EndChunk(tag);
  return good;
}

// One path serves both directions: SaveItem writes the field when saving and fills it when
// reading. Fields read before a failure keep their new values, since nothing is rolled back.
bool CVisEffectParameter::Serialize(ChunkSaver& saver) {
  const bool reading = saver.IsReading();
  // The stored type must be the parameter's own: the kinds read a parameter's value by its type.
  const uint8_t own = type;
  saver.SaveItem("parT", type);
  if (reading && type != own) {
    if (gConsole) gConsole->print("Visual effect parameter: stored type %d, not its own %d", type, own);
    // The read has already overwritten type, so it is put back to match the object's class before
    // the failure is reported.
    type = own;
    return false;
  }
  saver.SaveItem("cont", control);
  saver.SaveItem("inte", interpolation);
  saver.SaveItem("isEn", enabled);
  saver.SaveItem("enLo", loop);
  saver.SaveItem("enLB", loopBegin);
  saver.SaveItem("enLE", loopEnd);
  // WrapTime passes these bounds to std::fmod, where an infinite or NaN value could turn the
  // sample time into NaN.
  if (reading && (!std::isfinite(loopBegin) || !std::isfinite(loopEnd))) {
    if (gConsole) gConsole->print("Visual effect parameter: loop times are not finite");
    return false;
  }
  if (control == CONTROL_ENVELOPE) {
    // The layout is not stored, so the number of groups follows from the type as constructed: 1, 3
    // or 4, in channel order.
    const int channels = ChannelCount();
    for (int c = 0; c < channels; ++c) {
      if (reading) saver.SkipToNextChild("enve");
      saver.BeginChunk("enve");
      // A missing group empties the channel instead of keeping older keys, so it then evaluates to
      // 0. The EndChunk pairs with the BeginChunk above.
      if (reading && saver.IsGroupMissing()) {
        Envelope(c).keys.clear();
        saver.EndChunk("enve");
        continue;
      }
      CVisEnvelope& envelope = Envelope(c);
      int32_t count = static_cast<int32_t>(envelope.keys.size());
      saver.SaveItem("nOfK", count);
      if (reading) {
        // The stated count is held against the stored children before anything is allocated: with
        // 3 akey groups, a count of 3 passes and 4 fails.
        if (count < 0 || count > kMaxKeys || count > saver.CountChildren("akey")) {
          if (gConsole)
            gConsole->print("Visual effect parameter: %d keys stated, %d stored", count,
                            saver.CountChildren("akey"));
          saver.EndChunk("enve");
          return false;
        }
        // Default keys take the place of the old ones, so the loop below can serve both
        // directions, filling them when reading and writing them when saving.
        envelope.keys.assign(static_cast<size_t>(count), CVisEnvelopeKey());
      }
      for (CVisEnvelopeKey& key : envelope.keys) {
        if (reading) saver.SkipToNextChild("akey");
        saver.BeginChunk("akey");
        saver.SaveItem("time", key.time);
        saver.SaveItem("valu", key.value);
        saver.EndChunk("akey");
        // The test waits until the akey chunk is closed, so that a failure has only the enve chunk
        // left to close.
        if (reading && (!std::isfinite(key.time) || !std::isfinite(key.value))) {
          if (gConsole) gConsole->print("Visual effect parameter: a key is not finite");
          saver.EndChunk("enve");
          return false;
        }
      }
      saver.EndChunk("enve");
    }
  }
  // The type's item comes last because SerializeValue may depend on the base settings: the trigger
  // looks at control, which must be filled by then.
  return SerializeValue(saver);
}

// ---- integer, float, colour, boolean, blend, vector

void CVisIntParameter::CopyFrom(const CVisEffectParameter& other) {
  CVisEffectParameter::CopyFrom(other);
  const auto& o = static_cast<const CVisIntParameter&>(other);
  current = o.current;
  defaultValue = o.defaultValue;
}

// The limits are tested as floats before the cast, because converting an out-of-range float to an
// integer is undefined in C++. INT32_MAX has no exact float and rounds up to 2147483648, hence the
// >= test. 2.9 gives 2 and -2.9 gives -2.
int32_t CVisIntParameter::SaturatedInt(float value) {
  // NaN is the one value that does not equal itself.
  if (!(value == value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool CVisIntParameter::SerializeValue(ChunkSaver& saver) {
  saver.SaveItem("valu", defaultValue);
  // Only the default is stored; copying it to current makes the value right before the first
  // Update.
  if (saver.IsReading()) current = defaultValue;
  return true;
}

void CVisFloatParameter::CopyFrom(const CVisEffectParameter& other) {
  CVisEffectParameter::CopyFrom(other);
  const auto& o = static_cast<const CVisFloatParameter&>(other);
  current = o.current;
  defaultValue = o.defaultValue;
}

// The field itself stays unclamped: with the flag set and current at 1.5, Value returns 1 while a
// direct read of current still sees 1.5.
float CVisFloatParameter::Value() const {
  if (!clamp) return current;
  return current < 0.0f ? 0.0f : current > 1.0f ? 1.0f : current;
}

bool CVisFloatParameter::SerializeValue(ChunkSaver& saver) {
  saver.SaveItem("valu", defaultValue);
  if (saver.IsReading()) {
    // The check comes before the copy, so current keeps its earlier value when the read fails.
    if (!std::isfinite(defaultValue)) {
      if (gConsole) gConsole->print("Visual effect parameter: a value is not finite");
      return false;
    }
    current = defaultValue;
  }
  return true;
}

CVisColorParameter::CVisColorParameter(float r, float g, float b, float a)
    : CVisEffectParameter(TYPE_COLOR, LAYOUT_COLOR), defaultValue{r, g, b, a} {
  Reset();
}

void CVisColorParameter::SetVector(const float* values) {
  // The size is that of the member array, so values must point to four floats.
  std::memcpy(current, values, sizeof current);
}

void CVisColorParameter::Reset() {
  std::memcpy(current, defaultValue, sizeof current);
}

void CVisColorParameter::CopyFrom(const CVisEffectParameter& other) {
  CVisEffectParameter::CopyFrom(other);
  const auto& o = static_cast<const CVisColorParameter&>(other);
  std::memcpy(current, o.current, sizeof current);
  std::memcpy(defaultValue, o.defaultValue, sizeof defaultValue);
}

bool CVisColorParameter::SerializeValue(ChunkSaver& saver) {
  saver.SaveItem("valu", defaultValue);
  if (saver.IsReading()) {
    for (float c : defaultValue) {
      if (!std::isfinite(c)) {
        if (gConsole) gConsole->print("Visual effect parameter: a colour is not finite");
        return false;
      }
    }
    Reset();
  }
  return true;
}

void CVisBoolParameter::CopyFrom(const CVisEffectParameter& other) {
  CVisEffectParameter::CopyFrom(other);
  const auto& o = static_cast<const CVisBoolParameter&>(other);
  current = o.current;
  defaultValue = o.defaultValue;
}

bool CVisBoolParameter::SerializeValue(ChunkSaver& saver) {
  saver.SaveItem("valu", defaultValue);
  if (saver.IsReading()) current = defaultValue;
  return true;
}

void CVisBlendParameter::CopyFrom(const CVisEffectParameter& other) {
  CVisEffectParameter::CopyFrom(other);
  const auto& o = static_cast<const CVisBlendParameter&>(other);
  current = o.current;
  defaultValue = o.defaultValue;
}

int32_t CVisBlendParameter::RenderMode() const {
  static constexpr int32_t kModes[5] = {0, 1, 4, 2, 4};
  // The range test guards the table index; a value such as -1 or 7 comes back unchanged.
  return current >= 0 && current <= 4 ? kModes[current] : current;
}

bool CVisBlendParameter::SerializeValue(ChunkSaver& saver) {
  saver.SaveItem("valu", defaultValue);
  if (saver.IsReading()) current = defaultValue;
  return true;
}

CVisVectorParameter::CVisVectorParameter(float x, float y, float z)
    : CVisEffectParameter(TYPE_VECTOR, LAYOUT_VECTOR), defaultValue{x, y, z} {
  Reset();
}

void CVisVectorParameter::SetVector(const float* values) {
  // Three floats are taken; the fourth slot of Update's buffer stays unread.
  std::memcpy(current, values, sizeof current);
}

void CVisVectorParameter::Reset() {
  std::memcpy(current, defaultValue, sizeof current);
}

void CVisVectorParameter::CopyFrom(const CVisEffectParameter& other) {
  // The isPosition and isRotation marks are not carried over, so the target keeps its own.
  CVisEffectParameter::CopyFrom(other);
  const auto& o = static_cast<const CVisVectorParameter&>(other);
  std::memcpy(current, o.current, sizeof current);
  std::memcpy(defaultValue, o.defaultValue, sizeof defaultValue);
}

bool CVisVectorParameter::SerializeValue(ChunkSaver& saver) {
  saver.SaveItem("valu", defaultValue);
  if (saver.IsReading()) {
    for (float c : defaultValue) {
      if (!std::isfinite(c)) {
        if (gConsole) gConsole->print("Visual effect parameter: a vector is not finite");
        return false;
      }
    }
    Reset();
  }
  return true;
}

// ---- texture

CVisTextureParameter::~CVisTextureParameter() {
  Release();
}

// LoadTexture's result replaces the registered id and can be below 1 on failure. Only a positive
// id is bound, and Release applies the same test, so that binds and unbinds stay paired. Without a
// name or a manager the id stays 0 until SetName tries again.
void CVisTextureParameter::Acquire() {
  textureId = 0;
  if (!name || !gTextureManager) return;
  textureId = gTextureManager->RegisterTexture(name.get(), 0);
  textureId = gTextureManager->LoadTexture(textureId, 0);
  if (textureId > 0)
    if (CTexture* texture = gTextureManager->GetTexture(textureId)) texture->Bind();
}

// Depends on the name and id that Acquire left, so it has to run before either changes. The id
// goes back to 0, which makes a second call do nothing.
void CVisTextureParameter::Release() {
  if (name && textureId > 0 && gTextureManager) {
    if (CTexture* texture = gTextureManager->GetTexture(textureId)) {
      texture->Unbind();
      texture->UnloadToDisk();
    }
  }
  textureId = 0;
}

// The order matters: the old texture is released while its name and id still stand, and only then
// is the new name stored and loaded. A null or empty text leaves the parameter without a texture.
// The text must not point into the current name, which is freed before the copy.
void CVisTextureParameter::SetName(const char* text) {
  Release();
  name.reset();
  if (text && text[0]) {
    const size_t size = std::strlen(text) + 1;
    name = std::make_unique<char[]>(size);
    std::memcpy(name.get(), text, size);
  }
  Acquire();
}

uint32_t CVisTextureParameter::GetGLName() const {
  // A texture that failed keeps an id below 1: drawn untextured.
  if (textureId <= 0 || !gTextureManager) return 0;
  return gTextureManager->GetGLName(textureId);
}

void CVisTextureParameter::CopyFrom(const CVisEffectParameter& other) {
  CVisEffectParameter::CopyFrom(other);
  // Going through SetName gives the copy a binding of its own, so copy and source can be destroyed
  // in either order.
  SetName(static_cast<const CVisTextureParameter&>(other).name.get());
}

bool CVisTextureParameter::SerializeValue(ChunkSaver& saver) {
  std::string text = name ? name.get() : "";
  if (!saver.IsReading()) {
    saver.SaveString("name", text);
    return true;
  }
  const ChunkOp op{ChunkOp::OP_ITEM, "name", 0, nullptr, &text, ChunkOp::READ_STRING};
  // When the item is not read, the present texture is kept.
  if (saver.Serialize(op)) SetName(text.c_str());
  return true;
}

// ---- names

CVisStringParameter::~CVisStringParameter() {
  std::free(text);
}

void CVisStringParameter::SetText(const char* value) {
  std::free(text);
  text = CopyText(value);
}

void CVisStringParameter::CopyFrom(const CVisEffectParameter& other) {
  CVisEffectParameter::CopyFrom(other);
  SetText(static_cast<const CVisStringParameter&>(other).text);
}

bool CVisStringParameter::SerializeValue(ChunkSaver& saver) {
  const bool reading = saver.IsReading();
  // The saver receives the address of the pointer, so the text arrives as a malloc'd buffer that
  // this object owns and later frees.
  const ChunkOp probe{ChunkOp::OP_ITEM, "str", 0, nullptr, &text, ChunkOp::READ_ALLOCATED_TEXT};
  if (reading) {
    if (saver.Serialize(probe)) OnTextRead();
  } else {
    saver.SaveString("str", text);
  }
  return true;
}

void CVisSoundParameter::OnTextRead() {
  if (IsEmpty()) return;
  gSoundEngine.RegisterWave(text, true);
}

// ---- templates

void CVisTemplateParameter::FindTemplate() {
  if (IsEmpty() || !gTemplateManager) return;
  templateIndex = gTemplateManager->FindTemplateByFileName(text);
  if (templateIndex >= 0) gTemplateManager->GetTemplate(templateIndex);
}

void CVisTemplateParameter::Resolve() {
  FindTemplate();
}

void CVisTemplateParameter::CopyFrom(const CVisEffectParameter& other) {
  CVisStringParameter::CopyFrom(other);
  // The index is taken over without a new lookup, since both sides refer to the same global
  // manager.
  templateIndex = static_cast<const CVisTemplateParameter&>(other).templateIndex;
}

void CVisMeshTemplateParameter::Resolve() {
  FindTemplate();
  ready = 0;
  CBaseTemplate* tmpl =
      templateIndex >= 0 && gTemplateManager ? gTemplateManager->GetTemplate(templateIndex) : nullptr;
  // The type is tested as a bit mask, so a template of another kind under this name does not have
  // its textures acquired.
  if (tmpl && (static_cast<uint32_t>(tmpl->GetType()) & TYPE_MESH)) tmpl->AcquireTextures();
}

void CVisMeshTemplateParameter::CopyFrom(const CVisEffectParameter& other) {
  // The world matrix is not copied; the copy keeps its own placement.
  CVisTemplateParameter::CopyFrom(other);
  ready = static_cast<const CVisMeshTemplateParameter&>(other).ready;
}

CVisParticleTemplateParameter::CVisParticleTemplateParameter() : system(std::make_unique<CParticleSystem>()) {
  unnamed = 9;
  system->recordLimit = 0;
}

CVisParticleTemplateParameter::~CVisParticleTemplateParameter() {
  if (initialised && GetParticleTemplate()) CParticleSystemTemplate::ReleaseTextureHandle(textureHandle);
}

// Looks the template up afresh at each call instead of holding a pointer. The type bits rule out
// other kinds before the dynamic_cast, and each failed step gives null.
const CParticleSystemTemplate* CVisParticleTemplateParameter::GetParticleTemplate() const {
  if (templateIndex < 0 || !gTemplateManager) return nullptr;
  CBaseTemplate* tmpl = gTemplateManager->GetTemplate(templateIndex);
  if (!tmpl || !(static_cast<uint32_t>(tmpl->GetType()) & TYPE_PARTICLE_SYSTEM)) return nullptr;
  return dynamic_cast<const CParticleSystemTemplate*>(tmpl);
}

// The flag goes with the handle: initialised = 1 means that textureHandle was acquired and is due
// for release.
void CVisParticleTemplateParameter::InitSystem(const CParticleSystemTemplate& tmpl) {
  system->Init(CGameTime::ZERO, &tmpl, nullptr);
  tmpl.AcquireTexture(textureHandle);
  initialised = 1;
}

// The handle of an earlier resolve is released before a new one is taken. If the name leads to no
// particle template, initialised stays 0, and Update and Restart then do nothing.
void CVisParticleTemplateParameter::Resolve() {
  FindTemplate();
  if (initialised) CParticleSystemTemplate::ReleaseTextureHandle(textureHandle);
  initialised = 0;
  if (const CParticleSystemTemplate* tmpl = GetParticleTemplate()) InitSystem(*tmpl);
}

// Replaces the base update altogether, so control mode and envelopes have no effect on this type.
void CVisParticleTemplateParameter::Update(CGameTime elapsed) {
  if (initialised) system->SetTime(elapsed);
}

// Init is called directly, because InitSystem would also acquire the texture handle a second time.
void CVisParticleTemplateParameter::Restart() {
  if (!initialised) return;
  if (const CParticleSystemTemplate* tmpl = GetParticleTemplate())
    system->Init(CGameTime::ZERO, tmpl, nullptr);
}

void CVisParticleTemplateParameter::CopyFrom(const CVisEffectParameter& other) {
  CVisTemplateParameter::CopyFrom(other);
  const auto& o = static_cast<const CVisParticleTemplateParameter&>(other);
  if (!o.initialised) return;
  if (const CParticleSystemTemplate* tmpl = o.GetParticleTemplate()) InitSystem(*tmpl);
}

// ---- trigger

void CVisTriggerParameter::Update(CGameTime elapsed) {
  if (control != CONTROL_ENVELOPE) return;
  float previous = Seconds(lastUpdate);
  float now = Seconds(elapsed);
  if (loop) {
    previous = WrapTime(previous);
    now = WrapTime(now);
    if (now < previous) previous -= loopEnd;
  }
  if (envelopes[0]) {
    for (const CVisEnvelopeKey& key : envelopes[0]->keys) {
      // The interval is half open so that successive updates meet a key once: a key at 2.0 is
      // passed over by the update from 1.9 to 2.0 and fires in the one that starts at 2.0. Nothing
      // in this method clears fired.
      if (previous <= key.time && key.time < now) {
        fired = 1;
        break;
      }
    }
  }
  lastUpdate = elapsed;
}

void CVisTriggerParameter::CopyFrom(const CVisEffectParameter& other) {
  CVisEffectParameter::CopyFrom(other);
  const auto& o = static_cast<const CVisTriggerParameter&>(other);
  fired = o.fired;
  defaultValue = o.defaultValue;
  // An enveloped copy drops the copied state, so it does not count as fired for a key that its
  // source has passed.
  if (control == CONTROL_ENVELOPE) fired = 0;
}

void CVisTriggerParameter::Restart() {
  fired = defaultValue;
  // Starting from zero again lets a key at time 0 fire in the first update of the new playing.
  lastUpdate = CGameTime::ZERO;
}

bool CVisTriggerParameter::SerializeValue(ChunkSaver& saver) {
  saver.SaveItem("valu", defaultValue);
  if (saver.IsReading()) {
    fired = defaultValue;
    if (control == CONTROL_ENVELOPE) fired = 0;
  }
  return true;
}
