/*
 * Turns the edited parameters into what particle systems read: a small table of size and colour
 * keys and, when the effect has a vertex program, a buffer of particles simulated in advance.
 * PrepareData picks the effect and calls Bake, which runs a temporary CParticleSystem on this same
 * template and copies its ring. ReleaseData comes first, so a preparation that stops early leaves
 * hardware_ false. A property change rebuilds the keys, reloads, then refreshes the scene objects
 * using the template. The texture methods work on a handle owned by the caller.
 */
#include "effects/particles/ParticleSystemTemplate.h"

#include <algorithm>
#include <vector>

#include "core/log/ProcessInfo.h"
#include "core/settings/RenderingFeel.h"
#include "effects/particles/ParticleSystem.h"
#include "effects/particles/ParticleSystemObject.h"
#include "math/RuntimeRandom.h"
#include "properties/PropertyRegistry.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/textures/TextureManager.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/Scene.h"

CParticleSystemTemplate::CParticleSystemTemplate() = default;

CParticleSystemTemplate::CParticleSystemTemplate(int32_t slotIndex, const char* name, const char* filePath)
    : CGroupTemplate(slotIndex, name, filePath) {}

CParticleSystemTemplate::~CParticleSystemTemplate() {
  ReleaseData();
}

CPropertyList* CParticleSystemTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CParticleSystemTemplate);
}

void CParticleSystemTemplate::SetDefaults() {
  CGroupTemplate::SetDefaults();
  Type |= TYPE_PARTICLE_SYSTEM;
  Wireframe_color = Vector(0.3f, 1.0f, 0.7f, 1.0f);
  Hardware_shader.Set("SimpleParticleSystem");
  HW_Spawn_rate_multiplicator = 1.0f;
  Render_only_when_FSE_enabled = 0;
  Texture.Set(nullptr);
  Blend_function = 2;
  Forced_sort_mode = 0;
  Alpha_test = 1;
  Alpha_write = 0;
  Color_write = 1;
  Tiles_x = Tiles_y = 1;
  Random_tile = 0;
  BBox_center = Vector(0, 0, 0, 1);
  BBox_scale = Vector(1, 1, 1, 1);
  Face_camera = 1;
  Face_plane_u = Vector(0, 0, 1, 1);
  Face_plane_v = Vector(1, 0, 0, 1);
  Two_sided = Dynamic_lighting = 0;
  Line_width = 1.0f;
  Start_color = Vector(0, 0, 0, 1);
  End_color = Vector(1, 1, 1, 0);
  Start_size = End_size = 1.0f;
  Node_0 = 0;
  Time_0 = 0.33f;
  Size_0 = 1.0f;
  Color_0 = Vector(1, 1, 1, 1);
  Node_1 = 0;
  Time_1 = 0.66f;
  Size_1 = 1.0f;
  Color_1 = Vector(1, 1, 1, 1);
  Aspect = 1.0f;
  Global_physics = 1;
  Spawning_rate = Life_time = 10.0f;
  Start_velocity = Vector(0, 1, 0, 1);
  Rand_velocity = 0.1f;
  Circle_velocity = 0;
  Circle_vector = Vector(1, 1, 1, 1);
  Circle_min = 1.0f;
  Circle_max = 2.0f;
  Extra_rand_velocity = Vector(0, 0, 0, 1);
  Start_velocity_dumping = 0.0f;
  Start_velocity_dumping_scale = 1.0f;
  Gravity = Local_gravity = Vector(0, 0, 0, 0);
  Rotate_system = Vector(0, 0, 0, 1);
  Particle_rotation_speed = 0.0f;
  Random_particle_rotation_speed = 1;
  Particle_rotation_axis = Vector(0, 0, 0, 1);
  Reverse_velocity_and_position = 0;
  Attached_to_camera = 0;
  Camera_distance = 1.0f;
  Camera_clip_box = Vector(-1, -1, -1, 1);
  Spawn_on_ground = 0;
  Start_in_center = 1;
  Emitter_scale = 1.0f;
  Emitter_displacement = Vector(0, 0, 0, 1);
  Emitter_x_scale = Emitter_y_scale = Emitter_z_scale = 1.0f;
  Emitter_x_animation = Emitter_y_animation = Emitter_z_animation = 0;
  Emitter_x_cycle_time = Emitter_y_cycle_time = Emitter_z_cycle_time = 1.0f;
  Emitter_x_cycle_offset = 0.25f;
  Emitter_y_cycle_offset = Emitter_z_cycle_offset = 0.0f;
  // The keys are derived from the fields above, so this stays last. With both nodes off, the
  // defaults give two keys: opaque black at 0 and fully transparent white at 10 seconds.
  RebuildKeys();
}

// Packs the used keys without gaps: start, the enabled nodes, end. Node times are fractions of the
// life, so Life_time 10 and Time_0 0.33 give a key at 3.3 seconds. With only Node_1 enabled its
// key lands at index 1. The keys are not sorted, and the remaining entries get kUnusedKeyTime.
void CParticleSystemTemplate::RebuildKeys() {
  int used = 0;
  const auto key = [&](float time, float size, const Vector& colour) {
    keys_[used++] = CParticleKey{time, size, colour.x, colour.y, colour.z, colour.w};
  };
  key(0.0f, Start_size, Start_color);
  if (Node_0) key(Life_time * Time_0, Size_0, Color_0);
  if (Node_1) key(Life_time * Time_1, Size_1, Color_1);
  key(Life_time, End_size, End_color);
  for (int i = used; i < kKeyCount; ++i) keys_[i] = CParticleKey{kUnusedKeyTime, 0, 0, 0, 0, 0};
}

// The keys are rebuilt before the reload, and the objects come last so that they size their rings
// and take their texture from the updated template.
void CParticleSystemTemplate::UpdateProperties() {
  CGroupTemplate::UpdateProperties();
  RebuildKeys();
  Reload(true);
  if (!gObjectManager || !gObjectManager->GetRoot()) return;
  std::vector<CBaseObject*> objects;
  gObjectManager->GetRoot()->CollectDowntree(objects, true);
  for (CBaseObject* object : objects) {
    auto* particleObject = dynamic_cast<CParticleSystemObject*>(object);
    if (!particleObject || particleObject->GetTemplate() != this) continue;
    AcquireTexture(particleObject->system.textureId);
    particleObject->UpdateProperties();
  }
}

// Loads the data on first use. The reference is taken only once loading has succeeded, so a null
// result leaves the count unchanged. The caller receives the new object.
CBaseObject* CParticleSystemTemplate::CreateObject() {
  if (!IsLoaded()) ReadData();
  if (!IsLoaded()) return nullptr;
  AddReference();
  auto* object = new CParticleSystemObject();
  object->SetTemplate(this);
  return object;
}

// Can be called repeatedly, as PrepareData and the destructor both do: the pointers are cleared,
// so the effect is released once. With the shader manager already shut down the pointer is just
// dropped.
void CParticleSystemTemplate::ReleaseData() {
  bakedVertices_.reset();
  bakedPrimitives_.reset();
  bakedCount_ = 0;
  hardware_ = false;
  if (effect_ && gHardwareShaderManager.IsInitialised()) gHardwareShaderManager.ReleaseEffect(effect_);
  effect_ = nullptr;
}

void CParticleSystemTemplate::PrepareData() {
  ReleaseData();
  if (!gHardwareShaderManager.IsInitialised()) return;
  const bool game = gEngineMode == ENGINE_LOCAL_GAME;
  CRenderEffect* effect = nullptr;
  if (!Hardware_shader.IsEmpty() && gRenderingFeel && gRenderingFeel->Enable_shaders_in_objects) {
    effect = gHardwareShaderManager.FindEffect(Hardware_shader.Get(), false);
    // Outside a local game a missing effect is looked for once more after the shader files are
    // refreshed; in a local game the built-in effect is taken at once.
    if (!effect && !game) {
      gHardwareShaderManager.RefreshShaderFiles();
      effect = gHardwareShaderManager.FindEffect(Hardware_shader.Get(), false);
    }
  }
  if (!effect) effect = gHardwareShaderManager.GetBuiltInEffect(Dynamic_lighting ? 0 : 2);
  if (!effect) return;
  effect_ = effect;
  if (!game) gHardwareShaderManager.ReloadEffect(effect);
  // The effect is kept even without a vertex program, but nothing is baked, so the particles are
  // simulated at run time.
  if (!effect->HasVertexProgram()) return;
  Bake();
}

void CParticleSystemTemplate::Bake() {
  // The particles of a running emitter, simulated once: twice a life of emission at once.
  const float savedRate = Spawning_rate;
  // The temporary system reads its rate from this template, so the multiplier is applied to the
  // field itself until Emit is done. A return added before the restore would leave the template
  // with the changed rate.
  Spawning_rate *= HW_Spawn_rate_multiplicator;
  auto system = std::make_unique<CParticleSystem>();
  system->Init(CGameTime::ZERO, this, nullptr);
  // Asks for a ring explicitly, because hardware mode would give none. Life_time 10 at a rate of
  // 10 makes 101 records.
  system->AllocateParticles(false);
  system->SetTime(CGameTime::ZERO);
  // Emission starts two lives before time zero and is caught up by one Emit call: with Life_time
  // 10 it covers the 20 seconds up to zero.
  system->Start(CGameTime(-SecondsToTicks(2.0L * Life_time)));
  system->Emit(Matrix::Identity());
  Spawning_rate = savedRate;
  // A ring of 101 records holds at most 100 particles, since equal head and tail mean empty, so at
  // most 99 are baked here. With none left the template stays in software mode.
  const int32_t count = std::max(0, system->GetParticleCount() - 1);
  if (count <= 0) return;

  const bool points = effect_->ComputesPointSize();
  // Floats per particle, which must match what the loop writes: 7 for a point; for a quad four
  // vertices of 13, made of 7 shared values, 4 for the corner and 2 random ones.
  const int perParticle = points ? 7 : 4 * 13;
  std::vector<float> data(static_cast<size_t>(count) * perParticle);
  float* out = data.data();
  const int columns = std::max(1, Tiles_x), rows = std::max(1, Tiles_y);
  const float sizeX = 1.0f / static_cast<float>(columns), sizeY = 1.0f / static_cast<float>(rows);
  for (int32_t k = 0; k < count; ++k) {
    // Walks from the oldest record and wraps at the end of the ring: tail 95 and k 10 in a ring of
    // 101 read record 4.
    const CParticle& p = system->particles[static_cast<size_t>((system->tail + k) % system->capacity)];
    const float head[7] = {p.position.x, p.position.y, p.position.z, p.birthTime,
                           p.velocity.x, p.velocity.y, p.velocity.z};
    if (points) {
      out = std::copy(head, head + 7, out);
      continue;
    }
    float tu = 0.0f, tv = 0.0f;
    // Column and row are drawn separately, once per particle, so its four corners share a cell.
    // With Tiles_x 4, column 3 starts at 0.75. Without random tiles the first cell is used.
    if (Random_tile) {
      tu = static_cast<float>(RuntimeRand() % columns) * sizeX;
      tv = static_cast<float>(RuntimeRand() % rows) * sizeY;
    }
    // Each corner holds its texture coordinates, then its place in the quad, from 0 to 1 across
    // and from 0 to Aspect along the other side.
    const float corners[4][4] = {{tu, tv, 0.0f, 0.0f},
                                 {tu + sizeX, tv, 1.0f, 0.0f},
                                 {tu + sizeX, tv + sizeY, 1.0f, Aspect},
                                 {tu, tv + sizeY, 0.0f, Aspect}};
    for (const auto& corner : corners) {
      out = std::copy(head, head + 7, out);
      out = std::copy(corner, corner + 4, out);
      *out++ = p.spinRandom / 255.0f;
      *out++ = p.tumbleRandom / 255.0f;
    }
  }
  const int vertices = points ? count : 4 * count;
  bakedVertices_ = std::make_unique<CVertexBuffer>(true);
  bakedVertices_->SetData(points ? kPointVertexFormat : kQuadVertexFormat, vertices, data.data(), true);
  bakedVertices_->Upload(false);
  bakedPrimitives_ = std::make_unique<CAGPIndexBufferRange>(nullptr, points ? PRIM_POINTS : PRIM_QUADS);
  bakedPrimitives_->SetRange(0, vertices);
  bakedCount_ = count;
  // Set only after both buffers exist, so the flag never announces particles that were not baked.
  hardware_ = true;
}

// Undoes one AcquireTexture: the binding is dropped before the unload. The handle always ends at
// 0, so a second call does nothing.
void CParticleSystemTemplate::ReleaseTextureHandle(int32_t& handle) {
  if (handle != 0 && gTextureManager) {
    if (CTexture* texture = gTextureManager->GetTexture(handle)) {
      texture->Unbind();
      texture->UnloadToDisk();
    }
  }
  handle = 0;
}

// Releasing first keeps one handle to one binding however often this is called. A failed load
// leaves 0, the value for no texture.
void CParticleSystemTemplate::AcquireTexture(int32_t& handle) const {
  ReleaseTextureHandle(handle);
  if (Texture.IsEmpty() || !gTextureManager) return;
  const int32_t id = gTextureManager->LoadTexture(gTextureManager->RegisterTexture(Texture.Get(), 0), 0);
  handle = id > 0 ? id : 0;
  if (handle == 0) return;
  if (CTexture* texture = gTextureManager->GetTexture(handle)) texture->Bind();
}
