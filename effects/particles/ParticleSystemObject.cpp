/*
 * Ties a scene object's life to its embedded particle system and chooses how the particles are
 * drawn. SetTemplate has to come before PrepareRenderData, which reads the template and the
 * texture handle; phase 0 of GameStart binds and starts the system. The animation update only
 * stores the time, while emission and ageing happen inside Render. There the presence of
 * hardwareItem decides whether the prepared item is queued or the system emits and draws. The
 * methods that start or stop emission finish with RaiseEvent, so scripts are told after the state
 * has changed.
 */
#include "effects/particles/ParticleSystemObject.h"

#include <algorithm>
#include <cmath>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/storage/ChunkSaver.h"
#include "effects/particles/ParticleSystemTemplate.h"
#include "render/batcher/MeshDataPool.h"
#include "render/camera/Camera.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/fullscreen/FSEffectManager.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "render/textures/TextureManager.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "script/ScriptEvents.h"

namespace {

// Direction components up to this size count as zero, and multiplier changes up to this size are
// ignored.
constexpr float kTiny = 0.000001f;

void SetFlag(CRenderItem& item, uint16_t bit, bool on) {
  item.flags = on ? static_cast<uint16_t>(item.flags | bit) : static_cast<uint16_t>(item.flags & ~bit);
}

// One index covers four consecutive floats of the item's parameters: index 3 writes values 12 to
// 15.
void SetVector(CRenderItem& item, int index, float x, float y, float z, float w) {
  float* v = item.params.values + 4 * index;
  v[0] = x;
  v[1] = y;
  v[2] = z;
  v[3] = w;
}

CGameTime Now() {
  return GameFrame().CurrentFrameTime;
}

double Frequency() {
  return gCounterFrequencyD > 0.0 ? gCounterFrequencyD : static_cast<double>(gCounterFrequency);
}

}  // namespace

CParticleSystemObject::CParticleSystemObject() {
  typeBits |= TYPE_PARTICLE_SYSTEM;
  drawColour = Vector(0.3f, 1.0f, 0.7f, 1.0f);
}

// The animated list holds this object by pointer, so it must be left before the memory goes. The
// texture handle is given back here because AcquireTexture bound the texture on behalf of this
// object.
CParticleSystemObject::~CParticleSystemObject() {
  renderDataReady = 0;
  hardwareItem.reset();
  if (gObjectManager) gObjectManager->RemoveObjectFromAnimatedList(this);
  CParticleSystemTemplate::ReleaseTextureHandle(system.textureId);
}

// Null without a template and also for a template of another class, so callers test the result
// before reading parameters.
CParticleSystemTemplate* CParticleSystemObject::GetParticleTemplate() const {
  return dynamic_cast<CParticleSystemTemplate*>(baseTemplate);
}

void CParticleSystemObject::UpdateProperties() {
  CBaseObject::UpdateProperties();
  const CParticleSystemTemplate* tmpl = GetParticleTemplate();
  if (!tmpl) return;
  const bool attached = tmpl->Attached_to_camera != 0;
  // The sector placement is redone only when the flag really changes, and after the flag is
  // written, so that the placement sees the new state.
  if (attached != ((stateFlags & STATE_GRID_GLOBAL) != 0)) {
    stateFlags = attached ? static_cast<uint8_t>(stateFlags | STATE_GRID_GLOBAL)
                          : static_cast<uint8_t>(stateFlags & ~STATE_GRID_GLOBAL);
    UpdateSectorPlacement();
  }
  // The system has no template until it is bound, and before that there is no ring to resize.
  if (system.tmpl) system.AllocateParticles(tmpl->IsHardware());
}

void CParticleSystemObject::SetTemplate(CBaseTemplate* objectTemplate) {
  CBaseObject::SetTemplate(objectTemplate);
  if (const CParticleSystemTemplate* tmpl = GetParticleTemplate()) tmpl->AcquireTexture(system.textureId);
}

bool CParticleSystemObject::IsVisible(const Vector* frustum, int32_t passType, int32_t passFlags) {
  if ((GameFrame().drawFilter & DISABLE_PARTICLES) || !(passFlags & kParticlePassFlag)) return false;
  const CParticleSystemTemplate* tmpl = GetParticleTemplate();
  // Attached particles are drawn around the camera, so the object's own place in the scene says
  // nothing about whether they are in view.
  if (tmpl && tmpl->Attached_to_camera) return true;
  return CBaseObject::IsVisible(frustum, passType, passFlags);
}

void CParticleSystemObject::ReleaseRenderData() {
  renderDataReady = 0;
  hardwareItem.reset();
}

// The old item goes first, so each early return leaves hardwareItem null and Render falls back to
// the embedded system. The ring is sized before the effect is checked, since its size depends only
// on the template.
void CParticleSystemObject::PrepareRenderData() {
  ReleaseRenderData();
  const CParticleSystemTemplate* tmpl = GetParticleTemplate();
  if (!tmpl) return;
  system.AllocateParticles(tmpl->IsHardware());
  CRenderEffect* effect = tmpl->GetRenderEffect();
  if (!tmpl->IsHardware() || !effect || !effect->IsValid() || !effect->HasVertexProgram() ||
      !gHardwareShaderManager.IsInitialised())
    return;
  const GLuint glName =
      system.textureId != 0 && gTextureManager ? gTextureManager->GetGLName(system.textureId) : 0;
  hardwareItem =
      std::make_unique<CRenderItem>(tmpl->GetBakedPrimitives(), tmpl->GetBakedVertexBuffer(), nullptr);
  CRenderItem& item = *hardwareItem;
  // The item keeps a pointer to the object's matrix and so follows its movement without being
  // rebuilt; it must not outlive the object. An attached system gets no matrix, because Render
  // places it through parameter 7.
  if (!tmpl->Attached_to_camera) item.matrix = &renderMatrix;
  SetFlag(item, RI_CULL_OFF, tmpl->Two_sided != 0);
  SetFlag(item, RI_DEPTH_WRITE, false);
  SetFlag(item, RI_ALPHA_WRITE, tmpl->Alpha_write != 0);
  SetFlag(item, RI_COLOUR_WRITE, tmpl->Color_write != 0);
  item.bucketOverride = std::clamp(tmpl->Forced_sort_mode, 0, 7);
  item.SetBlendMode(tmpl->Blend_function, tmpl->Alpha_test != 0);
  item.alphaTestMode = tmpl->Alpha_test ? 1 : 0;
  item.alphaTestLevel = 0.0f;
  item.SetBoundsToPoint(CVector3(tmpl->BBox_center.x, tmpl->BBox_center.y, tmpl->BBox_center.z));
  const CParticleKey* keys = tmpl->GetKeys();
  // Parameters 0 and 7 are completed in Render for attached systems: the clip box size fills the
  // last three values of 0, and 7 takes the box corner.
  SetVector(item, 0, tmpl->Life_time, 0, 0, 0);
  SetVector(item, 1, tmpl->Gravity.x, tmpl->Gravity.y, tmpl->Gravity.z, 0);
  // These key times are lowered slightly while parameter 10 carries them exactly. The first key,
  // at 0, becomes -0.0001, so a particle of age 0 is already past it.
  SetVector(item, 2, keys[0].time - 0.0001f, keys[1].time - 0.0001f, keys[2].time - 0.0001f,
            keys[3].time - 0.0001f);
  for (int k = 0; k < CParticleSystemTemplate::kKeyCount; ++k)
    SetVector(item, 3 + k, keys[k].red, keys[k].green, keys[k].blue, keys[k].alpha);
  SetVector(item, 8, tmpl->Particle_rotation_speed, tmpl->Start_velocity_dumping,
            tmpl->Start_velocity_dumping_scale, 1);
  SetVector(item, 10, keys[0].time, keys[1].time, keys[2].time, keys[3].time);
  SetVector(item, 11, keys[0].size * 2, keys[1].size * 2, keys[2].size * 2, keys[3].size * 2);
  item.SetCountedEffect(effect->GetName() ? gHardwareShaderManager.FindEffect(effect->GetName(), true)
                                          : nullptr);
  item.params.textureNames[0] = static_cast<int32_t>(glName);
  renderDataReady = 1;
}

void CParticleSystemObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  CBaseObject::Render(passType, argument2, argument3);
  CBoundingBox box;
  GetMyBoundingBox(box);
  if (passType != kParticlePass && passType != kLatePass) {
    gMeshEffects.AddWireBox(box, GetDrawColor(), renderMatrix, 1.0f);
    return;
  }
  const CParticleSystemTemplate* tmpl = GetParticleTemplate();
  if (!tmpl) return;
  if (tmpl->Render_only_when_FSE_enabled && !gFSEffectManager.IsActive()) return;
  if (gGameDebugFeel && gGameDebugFeel->Display_bounding_boxes)
    gMeshEffects.AddWireBox(box, Vector(1, 1, 1, 1), renderMatrix, 1.0f);
  const float alpha = blend.GetValue(Now(), 2);
  // Written as a negated comparison so that a NaN is rejected as well as zero. All early returns
  // stand before the lights are selected, so the selection is always undone at the end.
  if (!(alpha > 0.0f)) return;
  const bool lit = tmpl->Dynamic_lighting && passType == kParticlePass;
  if (lit) SelectLights(Vector(0, 0, 0, 1));
  if (hardwareItem) {
    if (tmpl->Attached_to_camera) {
      CCamera* view = system.camera ? system.camera : ParticleViewCamera();
      CVector3 eye(0, 0, 0), pivot(0, 0, 0);
      if (view) {
        view->GetEyePosition(eye);
        const Vector* position = view->GetPosition();
        pivot = CVector3(position->x, position->y, position->z);
      }
      // The direction runs from the eye to the camera's position. When the two coincide, or there
      // is no camera, it stays zero and the box is centred on the eye point.
      CVector3 dir = pivot - eye;
      const bool some = std::fabs(dir.x) > kTiny || std::fabs(dir.y) > kTiny || std::fabs(dir.z) > kTiny;
      if (dir.max_length() > 0.0 && some) dir.normalize();
      const CVector3 point = eye + dir * tmpl->Camera_distance;
      const Vector& clip = tmpl->Camera_clip_box;
      // The box is passed by its lowest corner. With the eye at the origin, a direction of (0, 0,
      // -1), Camera_distance 4 and a clip box of (20, 10, 20), the centre is (0, 0, -4) and the
      // corner (-10, -5, -14).
      SetVector(*hardwareItem, 7, point.x - clip.x / 2, point.y - clip.y / 2, point.z - clip.z / 2, 1.0f);
      SetVector(*hardwareItem, 0, tmpl->Life_time, clip.x, clip.y, clip.z);
      hardwareItem->opacity = alpha;
    }
    AddToRenderQueue(hardwareItem.get());
  } else {
    system.UpdateAndRender(renderMatrix, Fog_enabled != 0, alpha);
  }
  if (lit) SelectDefaultLights();
}

void CParticleSystemObject::GetMyBoundingBox(CBoundingBox& out) const {
  const CParticleSystemTemplate* tmpl = GetParticleTemplate();
  const Vector center = tmpl ? tmpl->BBox_center : Vector(0, 0, 0, 1);
  const Vector scale = tmpl ? tmpl->BBox_scale : Vector(1, 1, 1, 1);
  out.Set(CVector3((-10 - center.x) * scale.x, (-10 - center.y) * scale.y, (-10 - center.z) * scale.z),
          CVector3((10 - center.x) * scale.x, (10 - center.y) * scale.y, (10 - center.z) * scale.z));
}

// Off the animated list the system gets no new time, so emission and ageing stand still until the
// object is enabled again.
bool CParticleSystemObject::TotalDisable(bool disable, bool recursive, bool physics) {
  if (gObjectManager) {
    if (disable) {
      gObjectManager->RemoveObjectFromAnimatedList(this);
    } else {
      gObjectManager->AddObjectToAnimatedList(this);
    }
  }
  CBaseObject::TotalDisable(disable, recursive, physics);
  return true;
}

void CParticleSystemObject::GameStart(CGameTime startTime, int32_t phase, bool flag) {
  CBaseObject::GameStart(startTime, phase, flag);
  if (gObjectManager) gObjectManager->AddObjectToAnimatedList(this);
  if (phase != 0) return;
  // Init sets both clocks, so it has to run before Start; in the other order it would overwrite
  // the emission time Start has set.
  system.Init(startTime, GetParticleTemplate(), this);
  system.Start(Now());
  RaiseEvent(true);
}

void CParticleSystemObject::RemoveFromManager() {
  if (gObjectManager) gObjectManager->RemoveObjectFromAnimatedList(this);
  CBaseObject::RemoveFromManager();
  system.Stop();
  RaiseEvent(false);
}

void CParticleSystemObject::SerializeSavegame(int32_t pass) {
  CBaseObject::SerializeSavegame(pass);
  system.Serialize(gChunkSaver.IsReading(), gChunkSaver);
}

// Acquiring releases the handle held before, so repeating it here does not add a second binding.
void CParticleSystemObject::RestoreListsAfterLoad() {
  CBaseObject::RestoreListsAfterLoad();
  if (const CParticleSystemTemplate* tmpl = GetParticleTemplate()) tmpl->AcquireTexture(system.textureId);
}

// The delay becomes whole ticks: 1.5 seconds at 1000 ticks per second gives 1500. A negative delay
// puts the start in the past, so the particles due since then come with the next emission.
// Infinity and NaN count as no delay.
void CParticleSystemObject::StartSpawning(float delay) {
  const double ticks = std::isfinite(delay) ? std::trunc(static_cast<double>(delay) * Frequency()) : 0.0;
  if (!std::isfinite(delay) && gConsole)
    gConsole->print(1, "%s: StartSpawning with a delay that is not a number; started now", Name);
  system.Start(Now() + CGameTime(SaturatedTicks(ticks)));
  RaiseEvent(true);
}

void CParticleSystemObject::StopSpawning() {
  system.Stop();
  RaiseEvent(false);
}

void CParticleSystemObject::SetSpawnRateMultiplicator(float multiplier) {
  if (std::isnan(multiplier)) {
    if (gConsole)
      gConsole->print(1, "%s: SetSpawnRateMultiplicator with a value that is not a number; ignored", Name);
    return;
  }
  const float m = std::clamp(multiplier, 0.0f, 1.0f);
  // An unchanged value must not touch the clock: a script setting the same multiplier every frame
  // would otherwise keep pushing the next particle into the future.
  if (!(std::fabs(m - system.spawnMultiplier) > kTiny)) return;
  system.spawnMultiplier = m;
  const CParticleSystemTemplate* tmpl = GetParticleTemplate();
  const float rate = tmpl ? m * tmpl->Spawning_rate : 0.0f;
  // With Spawning_rate 10 and a multiplier of 0.5 the rate is 5, so the next particle is due 0.2
  // seconds after the system's time. A rate of 0 skips the division and leaves the clock alone.
  if (rate > 0.0f && std::isfinite(rate))
    system.lastEmitTime = system.currentTime + CGameTime(SaturatedTicks(Frequency() / rate));
}

// The counter calls bracket the script so that its time is counted under Lua; an added early
// return would leave the counter open.
void CParticleSystemObject::RaiseEvent(bool start) {
  GameFrame().BeginCounter(CGameFrame::COUNTER_LUA);
  if (start) {
    RaiseObjectEvent<SCRIPT_EVENT_ON_START>(this);
  } else {
    RaiseObjectEvent<SCRIPT_EVENT_ON_STOP>(this);
  }
  GameFrame().EndCounter(CGameFrame::COUNTER_LUA);
}
