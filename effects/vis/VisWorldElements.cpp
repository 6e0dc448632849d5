/*
 * Drives four effect elements from their parameters: each constructor registers the parameter
 * members by address under display names, and Serialize lists them again under four-character
 * tags. Update then reads the values those parameters hold at that moment, so they have to be
 * evaluated before it is called. The sound and event elements act on a trigger's fired flag and
 * clear it once handled, which makes one firing act once. The two light elements copy their
 * parameters into the light record they own on every update while turned on, and take that record
 * out of the grid on destruction. Of the four, only the sound element heeds the quiet flag.
 */
#include "effects/vis/VisWorldElements.h"

#include <algorithm>

#include "core/frame/GameFrame.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/StringPool.h"
#include "core/value/Value.h"
#include "effects/CombatEffect.h"
#include "effects/SfxElement.h"
#include "render/batcher/MeshDataPool.h"
#include "script/TickScheduler.h"
#include "sound/SoundEngine.h"
#include "sound/SoundStub.h"

// ---- sound

CVisSoundElement::CVisSoundElement() {
  // Members are constructed before this body runs, so the table points at parameters that already
  // hold their defaults. Position, rotation and scale come from the base class.
  SetParameters({{"Position", &position},
                 {"Rotation", &rotation},
                 {"Scale", &scale},
                 {"Name", &name},
                 {"Play sound", &playSound},
                 {"Sound range", &soundRange},
                 {"Sound small range", &soundSmallRange},
                 {"Volume", &volume},
                 {"Frequency randomizer", &frequencyRandomizer}});
}

// Plays the wave once per firing, at the element's world position when there is an owner. An empty
// name or a quiet update returns before the flag is cleared, so this method leaves such a firing
// pending.
void CVisSoundElement::Update(const Matrix& parent, bool quiet) {
  if (name.IsEmpty() || quiet || !playSound.fired) return;
  const Matrix world = GetWorldMatrix(parent);
  CSoundStub* stub = nullptr;
  // The owner's stub is used at once, so GetSoundStub must return one. Without an owner the stub
  // stays null, and PlayWave is told so by its fourth argument.
  if (owner) {
    stub = owner->GetSoundStub();
    const float range = soundRange.current;
    // The small range is passed as a percentage of the full range: the defaults 30 and 200 give
    // 15. A range of zero or less gives 0 instead of a division by zero, and a small range above
    // the full one gives more than 100.
    stub->SetSoundRange(range, range > 0.0f ? soundSmallRange.current / range * 100.0f : 0.0f);
    stub->SetPosition(world.m[3][0], world.m[3][1], world.m[3][2]);
  }
  if (!(GameFrame().drawFilter & DISABLE_ANIMATION_SOUNDS))
    gSoundEngine.PlayWave(stub, name.text, false, stub == nullptr, volume.current,
                          frequencyRandomizer.current);
  // Cleared even when the draw filter suppressed the sound, so it does not play late once the
  // filter is lifted.
  playSound.fired = 0;
}

void CVisSoundElement::Preload() {
  if (!name.IsEmpty()) gSoundEngine._PreloadFreeWave(name.text, true);
}

// This table is separate from the constructor's: a parameter added there is not stored until it
// also gets a tag here.
bool CVisSoundElement::Serialize(ChunkSaver& saver) {
  return SerializeStored(saver, {{"effE", nullptr},
                                 {"posi", &position},
                                 {"rota", &rotation},
                                 {"scal", &scale},
                                 {"sndN", &name},
                                 {"trig", &playSound},
                                 {"souR", &soundRange},
                                 {"soSR", &soundSmallRange},
                                 {"volu", &volume},
                                 {"frRa", &frequencyRandomizer}});
}

// ---- light

CVisLightElement::CVisLightElement() {
  SetParameters({{"Color", &color},
                 {"Turned On", &turnedOn},
                 {"Dynamic light", &dynamicLight},
                 {"Affects characters", &affectsCharacters},
                 {"Casts dynamic shadow", &castsDynamicShadow},
                 {"Start falloff", &startFalloff},
                 {"End falloff", &endFalloff},
                 {"Draw light", &drawLight},
                 {"Specular model", &specularModel},
                 {"Specular color", &specularColor},
                 {"Position", &position},
                 {"Rotation", &rotation},
                 {"Scale", &scale}});
}

// The body runs before the light member is destroyed, so the record leaves the grid while it is
// still whole.
CVisLightElement::~CVisLightElement() {
  light.RemoveFromGrid();
}

void CVisLightElement::Update(const Matrix& parent, bool quiet) {
  if (!turnedOn.current) return;
  // The two falloffs may come in either order: a start of 30 and an end of 10 still give a near
  // range of 10 and a far range of 30.
  const float nearRange = std::min(startFalloff.current, endFalloff.current);
  const float farRange = std::max(startFalloff.current, endFalloff.current);
  const Matrix world = GetWorldMatrix(parent);
  light.SetRange(nearRange, farRange);
  light.SetColor(Vector(1, 1, 1, 1));
  light.dynamic = dynamicLight.current;
  light.affectsCharacters = affectsCharacters.current;
  light.castsDynamicShadows = castsDynamicShadow.current;
  // Written into the parameter itself, so the guides drawn by Render after an update also see an
  // alpha of 1.
  color.current[3] = 1.0f;
  light.SetCurrentColor(Vector(color.current[0], color.current[1], color.current[2], color.current[3]));
  light.SetTransform(world);
  // Comes last so that the grid update works from the range and transform just set, not those of
  // the previous update.
  light.UpdateInGrid();
}

void CVisLightElement::Render(const Matrix& parent, bool draw) {
  if (!draw || !turnedOn.current) return;
  const Matrix world = GetWorldMatrix(parent);
  // Either switch is enough to show the guides: the element's own parameter or the showGuides
  // flag.
  if (!drawLight.current && !showGuides) return;
  const float* c = color.current;
  const float nearRange = std::min(startFalloff.current, endFalloff.current);
  const float farRange = std::max(startFalloff.current, endFalloff.current);
  gMeshEffects.AddAxisCross(1.0f, Vector(c[0], c[1], c[2], c[3]), world);
  // The far sphere takes 80% of the colour, alpha included, which tells it apart from the near
  // sphere in full colour.
  gMeshEffects.AddWireSphere(farRange, Vector(c[0] * 0.8f, c[1] * 0.8f, c[2] * 0.8f, c[3] * 0.8f), world, 2,
                             1);
  gMeshEffects.AddWireSphere(nearRange, Vector(c[0], c[1], c[2], c[3]), world, 2, 1);
}

bool CVisLightElement::Serialize(ChunkSaver& saver) {
  return SerializeStored(saver, {{"effE", nullptr},
                                 {"turO", &turnedOn},
                                 {"staF", &startFalloff},
                                 {"endF", &endFalloff},
                                 {"colr", &color},
                                 {"posi", &position},
                                 {"rota", &rotation},
                                 {"scal", &scale},
                                 {"drLi", &drawLight},
                                 {"spMo", &specularModel},
                                 {"spCo", &specularColor},
                                 {"afCh", &affectsCharacters},
                                 {"cdSh", &castsDynamicShadow},
                                 {"dyLi", &dynamicLight}});
}

// ---- spot light

CVisSpotLightElement::CVisSpotLightElement() {
  SetParameters({{"Color", &color},
                 {"Turned On", &turnedOn},
                 {"Start falloff", &startFalloff},
                 {"End falloff", &endFalloff},
                 {"Draw light", &drawLight},
                 {"Position", &position},
                 {"Rotation", &rotation},
                 {"Scale", &scale},
                 {"Spread angle", &spreadAngle},
                 {"Spot exponent", &spotExponent}});
}

CVisSpotLightElement::~CVisSpotLightElement() {
  light.RemoveFromGrid();
}

// Works as the point light's update does, with a cone added. The colour's alpha is passed on as it
// stands, and the record's dynamic, character and shadow settings are not touched here.
void CVisSpotLightElement::Update(const Matrix& parent, bool quiet) {
  if (!turnedOn.current) return;
  const float nearRange = std::min(startFalloff.current, endFalloff.current);
  const float farRange = std::max(startFalloff.current, endFalloff.current);
  const Matrix world = GetWorldMatrix(parent);
  light.SetRange(nearRange, farRange);
  light.SetColor(Vector(1, 1, 1, 1));
  light.SetCurrentColor(Vector(color.current[0], color.current[1], color.current[2], color.current[3]));
  light.SetTransform(world);
  light.SetSpotCone(spreadAngle.current, spotExponent.current);
  light.UpdateInGrid();
}

void CVisSpotLightElement::Render(const Matrix& parent, bool draw) {
  if (!draw || !turnedOn.current) return;
  (void)GetWorldMatrix(parent);  // the spot light shows no guide
}

bool CVisSpotLightElement::Serialize(ChunkSaver& saver) {
  return SerializeStored(saver, {{"effE", nullptr},
                                 {"turO", &turnedOn},
                                 {"staF", &startFalloff},
                                 {"endF", &endFalloff},
                                 {"colr", &color},
                                 {"posi", &position},
                                 {"rota", &rotation},
                                 {"scal", &scale},
                                 {"drLi", &drawLight},
                                 {"spAn", &spreadAngle},
                                 {"spEx", &spotExponent}});
}

// ---- event

CVisGenerateEventElement::CVisGenerateEventElement() {
  SetParameters({{"Event name", &eventName}, {"Generate event", &generateEvent}});
}

void CVisGenerateEventElement::Update(const Matrix& parent, bool quiet) {
  if (eventName.IsEmpty() || !generateEvent.fired) return;
  CCombatEffect* instance = owner ? owner->GetInstance() : nullptr;
  // An element without an owner, instance or source object sends nothing, and the event name is
  // then not added to the string pool.
  if (CBaseObject* object = instance ? instance->sourceObject : nullptr) {
    const CPooledStringId event = gStringPool.FindOrAdd(eventName.text);
    // The source object is the receiver and also fills both value arguments.
    NotifyObjectEvent(event, object, MakeObjectValue(object, 0), MakeObjectValue(object, 0));
  }
  // Cleared whether or not there was an object to notify, so an unsent event is dropped instead of
  // being delivered later.
  generateEvent.fired = 0;
}

bool CVisGenerateEventElement::Serialize(ChunkSaver& saver) {
  return SerializeStored(saver, {{"effE", nullptr}, {"eveN", &eventName}, {"trig", &generateEvent}});
}
