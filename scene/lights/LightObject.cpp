/*
 * Scene objects that wrap a render light: they hold the editable and saved settings, push them
 * into the member `light`, and keep that light's transform, range and grid cells in step with the
 * object. UpdateAnimation is the per-tick path: it works out the flare and light colours from the
 * cycle settings and game time, scales the light colour by the fade factor and hands the result to
 * `light`. Fade, SetAnimationMode, GameStart and TotalDisable put an object on the manager's
 * animated list, which its destructor and RemoveFromManager leave again. Point, spot and
 * directional lights add their own range, shape and drawing on top.
 */
#include "scene/lights/LightObject.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/settings/GameDebugFeel.h"
#include "core/storage/ChunkSaver.h"
#include "core/time/GlobalTimer.h"
#include "math/Random.h"
#include "properties/PropertyRegistry.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/gl/RenderItem.h"
#include "render/lights/LightChunkIo.h"
#include "scene/ObjectManager.h"

namespace {

// The light and flare animations draw their random numbers from this one stream.
constexpr int kAnimationRandomStream = 3;
constexpr int32_t kDebugPass = 11;
constexpr int32_t kHiddenFlag = 512;
constexpr int kLastAnimationMode = 9;
// Unselected lights are drawn red when static and blue when dynamic; see UpdateDrawColour.
const Vector kStaticDrawColour{0.7f, 0.0f, 0.0f, 1.0f};
const Vector kDynamicDrawColour{0.0f, 0.0f, 0.7f, 1.0f};

// The weight belongs to the first colour: v = 1 gives a, v = 0 gives b, and v = 0.25 gives a
// quarter of a plus three quarters of b. All four components are mixed, w included.
Vector Mix(float v, const Vector& a, const Vector& b) {
  return Vector(v * a.x + (1.0f - v) * b.x, v * a.y + (1.0f - v) * b.y, v * a.z + (1.0f - v) * b.z,
                v * a.w + (1.0f - v) * b.w);
}

double Seconds(CGameTime t) {
  // Yields 0 while the counter frequency is not set, so no division by zero can happen.
  return gCounterFrequencyD > 0.0 ? static_cast<double>(t.Ticks()) / gCounterFrequencyD : 0.0;
}

// The times are a scene file's: held to the tick range (a plain conversion of a value beyond it has no
// result).
CGameTime SecondsToTicks(double seconds) {
  return CGameTime(SaturatedTicks(static_cast<long double>(seconds) * gCounterFrequencyD));
}

// One cycle's fields of the light or the flare animation.
struct CCycle {
  int32_t mode;
  float squareFill, cycleTime, delay, delaySpread;
  // The colours are references to the light's own members, so a CCycle is built for one update and
  // must not outlive it.
  const Vector& primary;
  const Vector& secondary;
  // Both times are references as well: RunCycle writes lastChange and AdvanceCycle moves timeBase
  // directly in the caller's variables.
  CGameTime& timeBase;
  CGameTime& lastChange;
  Vector& colour;
};

// kRunning lets the caller go on to AdvanceCycle; kRamp tells it to leave the time base alone.
enum class ECycleResult { kRunning, kRamp };

// The colour of one cycle at `now`; kRamp for the two System modes, which skip the cycle advance.
ECycleResult RunCycle(const CCycle& c, CGameTime now, float r) {
  // The floor keeps the divisions and the fmod below defined for a cycle time of zero.
  const double period = std::max(static_cast<double>(c.cycleTime), 1e-6);
  const double elapsed = Seconds(now - c.timeBase);
  switch (c.mode) {
    case LIGHT_ANIMATION_SINE: {
      // The wave starts and ends on the secondary colour: v is 0 at elapsed 0, 1 at half the
      // period (the primary colour) and 0 again at the full period.
      const float v = 0.5f - 0.5f * static_cast<float>(std::cos(2.0 * std::numbers::pi * elapsed / period));
      c.colour = Mix(v, c.primary, c.secondary);
      c.lastChange = now;
      break;
    }
    case LIGHT_ANIMATION_RANDOM:
      // A new mixture is picked only once the cycle time has passed since the last change; until
      // then the colour stays as it is.
      if (Seconds(now - c.lastChange) >= c.cycleTime) {
        c.colour = Mix(r, c.primary, c.secondary);
        c.lastChange = now;
      }
      break;
    case LIGHT_ANIMATION_SQUARE: {
      // The phase comes from game time itself and not from the time base, so lights with equal
      // cycle times switch together. With a cycle time of 2 and a fill of 0.25, the primary colour
      // shows for the first 0.5 s of every 2 s.
      const double f = std::fmod(Seconds(now), period);
      c.colour = f / period < c.squareFill ? c.primary : c.secondary;
      break;
    }
    case LIGHT_ANIMATION_SYSTEM_1:
    case LIGHT_ANIMATION_SYSTEM_2: {
      // Clamping holds the last colour once the period is over. SYSTEM_1 goes from the secondary
      // to the primary colour, SYSTEM_2 the other way: a quarter into the period their weights for
      // the primary are 0.25 and 0.75.
      float t = static_cast<float>(std::clamp(elapsed / period, 0.0, 1.0));
      if (c.mode == LIGHT_ANIMATION_SYSTEM_2) t = 1.0f - t;
      c.colour = Mix(t, c.primary, c.secondary);
      return ECycleResult::kRamp;
    }
    case 6:
    case 7:
    case 8:
    case 9:
      if (Seconds(now - c.lastChange) >= c.cycleTime) {
        // Modes 6 to 9 read the manager's frame random numbers 0 to 3 instead of the caller's r,
        // so lights in the same mode that change on the same number get the same weight. Without a
        // manager the weight is 0, the secondary colour.
        const int32_t shared = gObjectManager ? gObjectManager->GetFrameRandom(c.mode - 6) : 0;
        c.colour = Mix(static_cast<float>(shared) / 32767.0f, c.primary, c.secondary);
        c.lastChange = now;
      }
      break;
    default:
      c.colour = c.primary;
      break;
  }
  return ECycleResult::kRunning;
}

// The next cycle starts after the cycle time and the pause (spread by plus or minus its random part).
bool AdvanceCycle(const CCycle& c, CGameTime now) {
  // A cycle still under way, or one that lasted exactly the cycle time, is left as it is.
  if (Seconds(now - c.timeBase) <= c.cycleTime) return false;
  const float r = RandomFloat(kAnimationRandomStream);
  // The step is added to the old base, not to `now`, so late updates do not stretch the rhythm.
  // With cycle 2, delay 1, spread 0.5 and r = 0.75 the base moves by 0.25 + 1 + 2 = 3.25 s. A base
  // now ahead of the clock is the pause: UpdateAnimation skips the cycle until `now` reaches it,
  // and the last colour stays.
  c.timeBase += SecondsToTicks((r - 0.5f) * 2.0f * c.delaySpread + c.delay + c.cycleTime);
  return true;
}

// Anything outside 0 to last, negatives included, becomes mode 0, so a mode read from a file
// cannot select an undefined case.
int32_t ValidMode(int32_t mode, int32_t last) {
  return mode >= 0 && mode <= last ? mode : 0;
}

// The one description of the saved record, used by EncodeChunk with a const light and by
// DecodeChunk with a mutable one, so that writing and reading cannot drift apart. The order of the
// calls is the layout: moving, adding or dropping a field or pad shifts everything after it and
// makes existing data read wrongly.
template <typename Io, typename Self>
void VisitChunk(Io& io, Self& s) {
  io.Field(s.s_lightobject_blk1_begin);
  io.Field(s.Dynamic_light), io.Field(s.Prioritize_light), io.Field(s.Affects_characters);
  io.Field(s.Affects_lightmaps), io.Field(s.Casts_dynamic_shadows);
  io.Field(s.Color);
  io.Field(s.Specular_source), io.Field(s.Cast_shadows);
  io.Field(s.Soft_shadow_range), io.Field(s.Soft_shader_sample_no), io.Field(s.Light_model_mode);
  io.Field(s.Start_falloff), io.Field(s.End_falloff);
  io.Field(s.Light_animation_mode);
  io.Field(s.Light_animation_square_fill), io.Field(s.Light_animation_cycle_time);
  io.Field(s.Light_delay_time_after_cycle), io.Field(s.Light_delay_time_after_cycle_rnd);
  io.Field(s.Light_animation_time_offset);
  io.Field(s.Light_animation_sync_id);
  io.Field(s.Light_secondary_color);
  io.Field(s.Flare_color);
  io.Field(s.Flare_size), io.Field(s.Flare_offset);
  io.Bytes(s.Flare_texture_file, CLightObject::kFlareTextureSize);
  io.Field(s.Flare_animation_mode);
  io.Field(s.Flare_animation_square_fill), io.Field(s.Flare_animation_cycle_time);
  io.Field(s.Flare_delay_time_after_cycle), io.Field(s.Flare_delay_time_after_cycle_rnd);
  io.Field(s.Flare_animation_time_offset);
  io.Field(s.Flare_secondary_color);
  io.Field(s.animationEnabled);
  io.Pad(3);
  io.Field(s.reservedWords[0]), io.Field(s.reservedWords[1]);
  io.Field(s.currentFlareColour), io.Field(s.currentLightColour);
  io.Pad(4);
  io.Field(s.lightTimeBase), io.Field(s.lastLightChange), io.Field(s.flareNextUpdate),
      io.Field(s.lastFlareChange);
  io.Field(s.fadeStartValue), io.Field(s.fadeTargetValue), io.Field(s.fadeFactor);
  io.Pad(4);
  io.Field(s.fadeStartTime);
  io.Field(s.fadeDuration);
}

}  // namespace

// The manager's lights list reaches its members through these links.
uint8_t& CLightsListLinks::Flag(CLightObject* element) {
  return element->IsOnLightsList;
}
CLightObject*& CLightsListLinks::Prev(CLightObject* element) {
  return element->Lights_prev;
}
CLightObject*& CLightsListLinks::Next(CLightObject* element) {
  return element->Lights_next;
}
int32_t CLightsListLinks::Id(const CLightObject* element) {
  return element->id;
}

// --- CLightObject --------------------------------------------------------------------------------------

CLightObject::CLightObject() {
  typeBits |= TYPE_LIGHT;
  drawColour = kStaticDrawColour;
}

CLightObject::~CLightObject() {
  // Both lists must let go of the object before its memory does, or they would keep a pointer to a
  // destroyed light. The manager may already be gone at shutdown, hence the test.
  if (gObjectManager) {
    gObjectManager->RemoveObjectFromAnimatedList(this);
    gObjectManager->RemoveObjectFromLightsList(this);
  }
  occluders.Clear();
  light.RemoveFromGrid();
}

CPropertyList* CLightObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CLightObject);
}

void CLightObject::UpdateDrawColour() {
  // A selected object keeps the colour it has; Select calls this again after the base selection,
  // which brings the red or blue back on deselection.
  if (!IsSelected()) drawColour = Dynamic_light ? kDynamicDrawColour : kStaticDrawColour;
}

void CLightObject::UpdateProperties() {
  CBaseObject::UpdateProperties();
  UpdateDrawColour();
  // Feeding the scale back through the virtual SetScale pushes edited falloffs into `light` and
  // puts a start beyond the end in order. For a spot light the same call also renews the cone.
  SetScale(GetScale());
  light.SetColor(Color);
  light.modelMode = ValidMode(Light_model_mode, CLightSource::MODEL_OPENGL);
  light.dynamic = Dynamic_light ? 1 : 0;
  light.prioritized = Prioritize_light ? 1 : 0;
  light.castsDynamicShadows = Casts_dynamic_shadows ? 1 : 0;
  // A dynamic light counts as a specular source even when Specular_source is off.
  light.specularSource = (Specular_source || Dynamic_light) ? 1 : 0;
  light.affectsCharacters = Affects_characters ? 1 : 0;
  currentFlareColour = Flare_color;
  currentLightColour = Color;
  // The flags above change the influence radius (a dynamic or character light reaches its effective
  // range): the cells follow at once, not only at the next move.
  light.UpdateInGrid();
}

void CLightObject::UpdateLocation(bool rebuildLocal, bool updateChildren) {
  CBaseObject::UpdateLocation(rebuildLocal, updateChildren);
  // The base pass comes first because the light takes its transform from renderMatrix. The grid is
  // updated last, once the new transform is set.
  light.SetTransform(renderMatrix);
  light.UpdateInGrid();
}

void CLightObject::SetTemplate(CBaseTemplate* objectTemplate) {
  CBaseObject::SetTemplate(objectTemplate);
  // Binding a template enters the light in the manager's lights list; a loaded light is entered by
  // RestoreListsAfterLoad instead.
  if (gObjectManager) gObjectManager->AddObjectToLightsList(this);
  currentFlareColour = Flare_color;
  currentLightColour = Color;
}

// Without the base's yes, a light is static only if all four flags are off: one that is dynamic,
// affects characters, is specular or casts dynamic shadows is not.
bool CLightObject::IsStaticObject() const {
  return CBaseObject::IsStaticObject() ||
         (!Dynamic_light && !Affects_characters && !Specular_source && !Casts_dynamic_shadows);
}

void CLightObject::ApplyRange(float x, float y) {
  // Start must not lie beyond end. Comparing x with the stored start tells which value to keep: if
  // start was raised, end follows it, otherwise start is pulled below end. From a stored 5 and 20,
  // (30, 20) becomes 30 and 31.5, while (5, 4) becomes 3.8 and 4.
  if (x > y) {
    if (x > Start_falloff) {
      y = 1.05f * x;
    } else {
      x = 0.95f * y;
    }
  }
  Start_falloff = x;
  End_falloff = y;
  // The range is set before the grid update, since the cells a light occupies depend on its reach.
  light.SetRange(x, y);
  light.UpdateInGrid();
}

void CLightObject::SetScale(const CVector3& scale) {
  ApplyRange(scale.x, scale.y);
}

// The scale carries the range: x is the start and y the end of the falloff. SetScale reads it back
// the same way, so the pair must stay in step.
CVector3 CLightObject::GetScale() const {
  return CVector3(Start_falloff, End_falloff, 1.0f);
}

void CLightObject::Select(int32_t mode) {
  CBaseObject::Select(mode);
  light.selected = IsSelected() ? 1 : 0;
  UpdateDrawColour();
}

bool CLightObject::IsVisible(const Vector* frustum, int32_t passType, int32_t flags) {
  const bool displayLights = gGameDebugFeel && gGameDebugFeel->Display_lights;
  // The hidden flag wins in every pass, whereas the debug pass shows lights only while
  // Display_lights is on.
  if ((passType == kDebugPass && !displayLights) || (flags & kHiddenFlag)) return false;
  return CBaseObject::IsVisible(frustum, passType, flags);
}

bool CLightObject::IsRenderable() const {
  return gGameDebugFeel && gGameDebugFeel->Display_lights;
}

void CLightObject::UpdateAnimation(CGameTime now, int32_t flags) {
  // One number is drawn per call and shared, so a flare and a light that are both in the random
  // mode and change in the same call get the same weight.
  const float r = RandomFloat(kAnimationRandomStream);
  bool ended = false;

  // The flare runs first, on its own times; the two System ramps end the animation after one cycle.
  if (now >= flareNextUpdate) {
    // flareNextUpdate is passed as the time base: it marks the start of the current cycle and,
    // once advanced past the clock, the end of the pause tested above.
    const CCycle flare{Flare_animation_mode,
                       Flare_animation_square_fill,
                       Flare_animation_cycle_time,
                       Flare_delay_time_after_cycle,
                       Flare_delay_time_after_cycle_rnd,
                       Color,
                       Flare_secondary_color,
                       flareNextUpdate,
                       lastFlareChange,
                       currentFlareColour};
    RunCycle(flare, now, r);
    const bool system =
        Flare_animation_mode == LIGHT_ANIMATION_SYSTEM_1 || Flare_animation_mode == LIGHT_ANIMATION_SYSTEM_2;
    if (system) {
      // A System ramp never advances its base, so its end is found by comparing the time since the
      // start with the cycle time. The removal waits until the light's own colour has been worked
      // out.
      if (Seconds(now - flareNextUpdate) > Flare_animation_cycle_time) ended = true;
    } else {
      AdvanceCycle(flare, now);
    }
  }

  if (!animationEnabled) {
    // Switching the light animation off shows the plain colour; the flare above has still run.
    currentLightColour = Color;
  } else {
    int32_t mode = Light_animation_mode;
    CGameTime* timeBase = &lightTimeBase;
    CGameTime syncTime;
    if (Light_animation_sync_id >= 0 && gObjectManager) {
      // Lights with a sync id share one of eight slots, for example id 10 uses slot 2. Negative
      // ids mean no sync and are kept out above, since the remainder of a negative number could be
      // a negative index.
      const CObjectManager::CSyncSlot& slot = gObjectManager->GetSyncSlot(Light_animation_sync_id % 8);
      // The slot's time is copied so that AdvanceCycle moves only this local value; the shared
      // slot stays untouched for the other lights that follow it. The mode comes from the slot
      // too, but the colours, cycle time and last change remain the light's own.
      syncTime = slot.time;
      timeBase = &syncTime;
      mode = static_cast<int32_t>(slot.value);
    }
    if (now >= *timeBase) {
      const CCycle cycle{mode,
                         Light_animation_square_fill,
                         Light_animation_cycle_time,
                         Light_delay_time_after_cycle,
                         Light_delay_time_after_cycle_rnd,
                         Color,
                         Light_secondary_color,
                         *timeBase,
                         lastLightChange,
                         currentLightColour};
      // A ramp is not advanced, because a new time base would start it over; the clamp in RunCycle
      // keeps it at its final colour.
      if (RunCycle(cycle, now, r) == ECycleResult::kRunning) AdvanceCycle(cycle, now);
    }
  }
  if (ended && gObjectManager) gObjectManager->RemoveObjectFromAnimatedList(this);

  // The fade.
  if (fadeDuration > 0.0f) {
    // Progress runs from 0 to 1 over fadeDuration. A fade from 1 to 0.25 over 2 s is at f = 0.25
    // after 0.5 s, which gives a factor of 0.25 * 0.25 + 0.75 * 1 = 0.8125.
    float f = static_cast<float>(Seconds(now - fadeStartTime) / fadeDuration);
    if (f >= 1.0f) {
      f = 1.0f;
      if (fadeTargetValue == 0.0f) Enable(false);
      if (Light_animation_mode == 0 && gObjectManager) gObjectManager->RemoveObjectFromAnimatedList(this);
      // Zero marks that no fade is running. The factor itself is kept and goes on scaling the
      // colour in later updates.
      fadeDuration = 0.0f;
    }
    fadeFactor = f * fadeTargetValue + (1.0f - f) * fadeStartValue;
  }
  const Vector& c = currentLightColour;
  // The fade scales only the colour given to `light`; currentLightColour stays unscaled, so the
  // next update does not apply the factor twice. Coming last, this also replaces the full colour
  // that Enable sets in mode 0.
  light.SetCurrentColor(Vector(fadeFactor * c.x, fadeFactor * c.y, fadeFactor * c.z, fadeFactor * c.w));
}

bool CLightObject::TotalDisable(bool disable, bool recursive, bool physics) {
  const bool result = CBaseObject::TotalDisable(disable, recursive, physics);
  if (!gObjectManager) return result;
  if (disable) {
    gObjectManager->RemoveObjectFromAnimatedList(this);
    return result;
  }
  // Enabling puts an animated light back on the list that disabling took it from, and reports true
  // whatever the base answered.
  if (IsAnimated()) {
    gObjectManager->AddObjectToAnimatedList(this);
    return true;
  }
  return result;
}

bool CLightObject::NeedsUpdate() const {
  return CBaseObject::NeedsUpdate() || IsAnimated();
}

void CLightObject::RestartAnimationTimes(CGameTime now) {
  // The offset is taken off the current time, so a light with an offset of 0.5 starts half a
  // second into its cycle. A negative offset puts the start in the future and delays the first
  // cycle.
  lightTimeBase = lastLightChange = now - SecondsToTicks(Light_animation_time_offset);
  flareNextUpdate = lastFlareChange = now - SecondsToTicks(Flare_animation_time_offset);
}

void CLightObject::GameStart(CGameTime startTime, int32_t phase, bool flag) {
  CBaseObject::GameStart(startTime, phase, flag);
  // The base sees every phase, but the animation is started in phase 0 alone.
  if (phase != 0) return;
  if (IsAnimated() && gObjectManager) gObjectManager->AddObjectToAnimatedList(this);
  RestartAnimationTimes(gGlobalTimer.GetGameTime());
}

void CLightObject::RemoveFromManager() {
  // The animated list is left before the base takes the object out of the manager, so it is not
  // updated afterwards.
  if (gObjectManager) gObjectManager->RemoveObjectFromAnimatedList(this);
  CBaseObject::RemoveFromManager();
}

void CLightObject::SerializeSavegame(int32_t pass) {
  CBaseObject::SerializeSavegame(pass);
  SaveLightChunks(gChunkSaver);
}

void CLightObject::RestoreListsAfterLoad() {
  CBaseObject::RestoreListsAfterLoad();
  if (gObjectManager) gObjectManager->AddObjectToLightsList(this);
}

void CLightObject::ReplaceObjectReferences(CBaseObject* oldObject, CBaseObject* newObject, int32_t oldId,
                                           int32_t newId, int32_t flags) {
  CBaseObject::ReplaceObjectReferences(oldObject, newObject, oldId, newId, flags);
  // A null old object would match empty occluder entries and fill them with the new object.
  if (!oldObject) return;
  for (CBaseObject*& entry : occluders)
    if (entry == oldObject) entry = newObject;
}

void CLightObject::Enable(bool enable) {
  light.enabled = enable ? 1 : 0;
  // In mode 0 the plain colour is put back at full strength, without the fade factor. In the other
  // modes the colour is left to UpdateAnimation.
  if (Light_animation_mode == 0) {
    currentLightColour = Color;
    light.SetCurrentColor(Color);
  }
}

void CLightObject::Fade(float duration, float target) {
  if (duration != 0.0f) {
    // The fade starts from the current factor, so one begun in the middle of another continues
    // from the brightness reached.
    fadeStartValue = fadeFactor;
    fadeTargetValue = target;
    fadeStartTime = gGlobalTimer.GetGameTime();
    fadeDuration = duration;
    // UpdateAnimation carries out the fade, so even a light without animation has to be on the
    // animated list for its duration.
    if (gObjectManager) gObjectManager->AddObjectToAnimatedList(this);
    Enable(true);
    return;
  }
  // A duration of zero applies the target at once, and a target of 0 also disables the light.
  fadeFactor = target;
  const Vector& c = currentLightColour;
  light.SetCurrentColor(Vector(target * c.x, target * c.y, target * c.z, target * c.w));
  if (target == 0.0f) Enable(false);
}

void CLightObject::SetAnimationMode(int32_t mode) {
  // The light and the flare get the same mode, and both clocks restart so that a ramp begins at
  // its first colour.
  Light_animation_mode = mode;
  Flare_animation_mode = mode;
  RestartAnimationTimes(gGlobalTimer.GetGameTime());
  if (mode != 0 && gObjectManager) gObjectManager->AddObjectToAnimatedList(this);
}

// --- Saved form ------------------------------------------------------------------------------------------

void CLightObject::EncodeChunk(uint8_t (&out)[kChunkSize]) const {
  light_chunks::CWriter writer(out);
  VisitChunk(writer, *this);
}

void CLightObject::DecodeChunk(const uint8_t (&in)[kChunkSize]) {
  light_chunks::CReader reader(in);
  VisitChunk(reader, *this);
  // The name arrives as raw bytes, so the terminator is forced; a name that fills the whole field
  // loses its last character.
  Flare_texture_file[kFlareTextureSize - 1] = '\0';
  // The modes are checked here because they come from the file and are used later without another
  // check.
  Light_model_mode = ValidMode(Light_model_mode, CLightSource::MODEL_OPENGL);
  Light_animation_mode = ValidMode(Light_animation_mode, kLastAnimationMode);
  Flare_animation_mode = ValidMode(Flare_animation_mode, kLastAnimationMode);
}

void CLightObject::SaveLightChunks(ChunkSaver& saver) {
  uint8_t payload[kChunkSize];
  if (saver.IsWriting()) {
    EncodeChunk(payload);
    saver.SaveItem(kChunkTag, payload, kChunkSize);
  } else if (saver.IsReading() && light_chunks::ReadExactItem(saver, kChunkTag, payload, kChunkSize)) {
    DecodeChunk(payload);
  }
  light.Serialize(saver);
}

// --- The three kinds -------------------------------------------------------------------------------------

CPointLightObject::CPointLightObject() {
  typeBits |= TYPE_LIGHT_POINT;
  ApplyRange(5.0f, 20.0f);
}

CPropertyList* CPointLightObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CPointLightObject);
}

void CPointLightObject::GetMyBoundingBox(CBoundingBox& out) const {
  // The box reaches the end of the falloff on every axis, so it encloses the outer sphere that
  // Render draws.
  out.Set(CVector3(-End_falloff, -End_falloff, -End_falloff),
          CVector3(End_falloff, End_falloff, End_falloff));
}

void CPointLightObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  CBaseObject::Render(passType, argument2, argument3);
  const Vector colour = GetDrawColor();
  const Vector outer(0.8f * colour.x, 0.8f * colour.y, 0.8f * colour.z, colour.w);
  gMeshEffects.AddAxisCross(1.0f, colour, renderMatrix);
  gMeshEffects.AddWireSphere(End_falloff, outer, renderMatrix, 12, 8);
  gMeshEffects.AddWireSphere(Start_falloff, colour, renderMatrix, 12, 8);
}

void CPointLightObject::ApplyGLLight() {
  light.ApplyAsGLLight();
}

CSpotLightObject::CSpotLightObject() {
  typeBits |= TYPE_LIGHT_SPOT;
  ApplyRange(60.0f, 74.234f);
  // The cone is not part of ApplyRange and has to be handed to `light` separately.
  light.SetSpotCone(Spread_angle, Spot_exponent);
}

CPropertyList* CSpotLightObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CSpotLightObject);
}

void CSpotLightObject::UpdateProperties() {
  // The base pass is enough: its SetScale(GetScale()) call reaches this class's overrides, which
  // carry the spread angle along and set the cone with the current Spot_exponent.
  CLightObject::UpdateProperties();
}

void CSpotLightObject::SetScale(const CVector3& scale) {
  // For a spot light z is the spread angle; GetScale returns it in the same place, so a scale read
  // and set again leaves the cone unchanged.
  Spread_angle = scale.z;
  ApplyRange(scale.x, scale.y);
  light.SetSpotCone(Spread_angle, Spot_exponent);
}

CVector3 CSpotLightObject::GetScale() const {
  return CVector3(Start_falloff, End_falloff, Spread_angle);
}

void CSpotLightObject::GetMyBoundingBox(CBoundingBox& out) const {
  // Spread_angle is in degrees and tan needs radians. At 45 degrees with a start falloff of 60, b
  // is 60.
  const float b = std::tan(Spread_angle * std::numbers::pi_v<float> / 180.0f) * Start_falloff;
  out.Set(CVector3(-b, -b, -End_falloff), CVector3(b, b, End_falloff));
}

void CSpotLightObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  CBaseObject::Render(passType, argument2, argument3);
  gMeshEffects.AddSpotLightShape(Start_falloff, End_falloff, Spread_angle, GetDrawColor(), renderMatrix);
}

void CSpotLightObject::ApplyGLLight() {
  light.ApplyAsGLLight();
}

void CSpotLightObject::SaveLightChunks(ChunkSaver& saver) {
  CLightObject::SaveLightChunks(saver);
  if (saver.IsWriting()) {
    saver.SaveItem("angl", Spread_angle);
    saver.SaveItem("spot", Spot_exponent);
    return;
  }
  if (!saver.IsReading()) return;
  // Reading goes through a local, so an item that is absent or of another size leaves the
  // constructor's or current value in place.
  float value = 0.0f;
  if (light_chunks::ReadExactItem(saver, "angl", &value, sizeof value)) Spread_angle = value;
  if (light_chunks::ReadExactItem(saver, "spot", &value, sizeof value)) Spot_exponent = value;
}

CDirectionalLightObject::CDirectionalLightObject() {
  typeBits |= TYPE_LIGHT_DIRECTIONAL;
  Start_falloff = End_falloff = 1.0f;
  light.SetRange(1.0f, 1.0f);
}

CPropertyList* CDirectionalLightObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CDirectionalLightObject);
}

void CDirectionalLightObject::UpdateLocation(bool rebuildLocal, bool updateChildren) {
  // The base version is called directly, passing over CLightObject's, which would give `light` the
  // object's plain matrix.
  CBaseObject::UpdateLocation(rebuildLocal, updateChildren);
  Matrix towardsTarget = renderMatrix;
  // Subtracting the target leaves the vector from the target to the light in the translation row.
  // The target's height is 0, so y needs no change. A w of 0 marks a direction rather than a
  // position, as OpenGL expects of a directional light.
  towardsTarget.m[3][0] -= kTargetX;
  towardsTarget.m[3][2] -= kTargetZ;
  towardsTarget.m[3][3] = 0.0f;
  light.SetTransform(towardsTarget);
  light.UpdateInGrid();
}

void CDirectionalLightObject::GetMyBoundingBox(CBoundingBox& out) const {
  out.Set(CVector3(-End_falloff, -End_falloff, -End_falloff),
          CVector3(End_falloff, End_falloff, End_falloff));
  // The target point in the object's frame.
  const Matrix& inv = inverseRenderMatrix;
  // The world target is multiplied as a row vector by the inverse matrix; its y is 0, so the terms
  // of row 1 drop out. Including this point keeps the whole line drawn by Render within the box.
  const float x = kTargetX, z = kTargetZ;
  out.Expand(CVector3(x * inv.m[0][0] + z * inv.m[2][0] + inv.m[3][0],
                      x * inv.m[0][1] + z * inv.m[2][1] + inv.m[3][1],
                      x * inv.m[0][2] + z * inv.m[2][2] + inv.m[3][2]));
}

void CDirectionalLightObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  CBaseObject::Render(passType, argument2, argument3);
  const Vector colour = GetDrawColor();
  MeshDataPool& pool = gMeshEffects;
  pool.AddWireSphere(End_falloff, colour, renderMatrix, 12, 8);
  // The line from the light to the point it shines towards, in world space.
  if (!pool.BeginObject(VB_POSITION, 2)) return;
  *pool.GetCurrentMatrix() = Matrix::Identity();
  // The identity matrix set above is needed because both end points are already in world space;
  // the object's own matrix would move them a second time.
  pool.GetCurrentItem()->SetConstantColour(colour.x, colour.y, colour.z, colour.w);
  if (pool.BeginElement(PRIM_LINES)) {
    pool.AddPosition(renderMatrix.m[3][0], renderMatrix.m[3][1], renderMatrix.m[3][2]);
    pool.AddPosition(kTargetX, 0.0f, kTargetZ);
    pool.EndElement();
  }
  pool.EndObject(false, false);
}

void CDirectionalLightObject::ApplyGLLight() {
  light.ApplyAsGLLight();
}

// Gives each listed light its own scale again, which sends the range to its render light and
// refreshes its grid cells. The calls are virtual, so a spot light renews its cone as well.
void ReapplyLightObjectScales() {
  if (!gObjectManager) return;
  for (CLightObject* object = gObjectManager->GetLightsList().GetFirst(); object;
       object = object->Lights_next)
    object->SetScale(object->GetScale());
}
