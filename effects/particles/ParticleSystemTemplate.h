#pragma once
// CParticleSystemTemplate: the template of particle emitters placed in scenes (type 4096), a group
// template whose properties describe the look, the colour and size over a particle's life, the physics
// and the emitter of a particle system (CParticleSystem). It keeps three things of its own:
// - the life key table of size and colour over a particle's age, rebuilt from the properties;
// - the texture handle service: objects and effect systems each hold their own handle on `Texture`;
// - for a render effect with a vertex program, a baked vertex buffer of particles simulated once when
//   the template's data is prepared (the hardware path: the program moves the particles).
//
// Every named public field below is a property of the class's list, in list order. Main thread.

#include <cstdint>
#include <memory>

#include "math/Vector.h"
#include "properties/DynamicString.h"
#include "scene/templates/GroupTemplate.h"

class CAGPIndexBufferRange;
class CRenderEffect;
class CVertexBuffer;

// One key of size and colour over a particle's age (seconds).
struct CParticleKey {
  float time = 0.0f;
  float size = 0.0f;
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float alpha = 0.0f;
};

class CParticleSystemTemplate : public CGroupTemplate {
 public:
  static constexpr int kKeyCount = 4;
  // The time of the keys after the last one in use: the largest float.
  static constexpr float kUnusedKeyTime = 3.4028235e38f;
  // The vertex formats of the baked buffer: one vertex per particle (position and time, velocity) for
  // effects drawn as point sprites, else four per particle (with texture, corner and spin values).
  static constexpr int kPointVertexFormat = 258;
  static constexpr int kQuadVertexFormat = 286;

  CParticleSystemTemplate();
  CParticleSystemTemplate(int32_t slotIndex, const char* name, const char* filePath);
  ~CParticleSystemTemplate() override;

  const char* GetClassName() const override { return "CParticleSystemTemplate"; }
  CPropertyList* GetPropertyList() const override;
  // The base update, the key table, a full reload (re-baking), then every object of the scene made
  // from this template acquires its texture again and runs its own update.
  void UpdateProperties() override;
  // The group template's defaults, the type bit 4096, Wireframe_color (0.3, 1, 0.7, 1) and the
  // particle defaults; the key table follows them.
  void SetDefaults() override;
  const char* GetObjectClassName() const override { return "CParticleSystemObject"; }
  bool HasFile() const override { return true; }
  bool IsHelperTemplate() const override { return true; }
  // Reads the data first when it is not loaded; null when it is still not loaded. Otherwise a new
  // CParticleSystemObject counted by and bound to the template.
  CBaseObject* CreateObject() override;
  // Releases, then resolves the render effect and, when it has a vertex program, bakes the particles.
  void PrepareData() override;
  // The baked buffer and range deleted, the count 0, the effect given back.
  void ReleaseData() override;

  // Releases what the handle holds, then registers and loads `Texture` and binds it once; 0 without a
  // texture name.
  void AcquireTexture(int32_t& handle) const;
  // The release step alone; a handle of 0 holds nothing. The handle becomes 0.
  static void ReleaseTextureHandle(int32_t& handle);

  // Rebuilds the key table from the colour and size properties.
  void RebuildKeys();
  const CParticleKey* GetKeys() const { return keys_; }
  const CParticleKey& GetKey(int index) const { return keys_[index]; }
  // The resolved render effect (counted by the template), or null.
  CRenderEffect* GetRenderEffect() const { return effect_; }
  // The particles are drawn by the effect's vertex program from the baked buffer.
  bool IsHardware() const { return hardware_; }
  CVertexBuffer* GetBakedVertexBuffer() const { return bakedVertices_.get(); }
  CAGPIndexBufferRange* GetBakedPrimitives() const { return bakedPrimitives_.get(); }
  int32_t GetBakedParticleCount() const { return bakedCount_; }

  // --- The properties, in list order ----------------------------------------------------------------
  CDynamicString Hardware_shader;
  float HW_Spawn_rate_multiplicator = 1.0f;
  int32_t Render_only_when_FSE_enabled = 0;
  CDynamicString Texture;
  int32_t Blend_function = 2;
  int32_t Forced_sort_mode = 0;
  int32_t Alpha_test = 1;
  int32_t Alpha_write = 0;
  int32_t Color_write = 1;
  int32_t Tiles_x = 1;
  int32_t Tiles_y = 1;
  int32_t Random_tile = 0;
  Vector BBox_center{0.0f, 0.0f, 0.0f, 1.0f};
  Vector BBox_scale{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t Face_camera = 1;
  Vector Face_plane_u{0.0f, 0.0f, 1.0f, 1.0f};
  Vector Face_plane_v{1.0f, 0.0f, 0.0f, 1.0f};
  int32_t Two_sided = 0;
  int32_t Dynamic_lighting = 0;
  float Line_width = 1.0f;
  Vector Start_color{0.0f, 0.0f, 0.0f, 1.0f};
  Vector End_color{1.0f, 1.0f, 1.0f, 0.0f};
  float Start_size = 1.0f;
  float End_size = 1.0f;
  int32_t Node_0 = 0;
  float Time_0 = 0.33f;
  float Size_0 = 1.0f;
  Vector Color_0{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t Node_1 = 0;
  float Time_1 = 0.66f;
  float Size_1 = 1.0f;
  Vector Color_1{1.0f, 1.0f, 1.0f, 1.0f};
  float Aspect = 1.0f;
  int32_t Global_physics = 1;
  float Spawning_rate = 10.0f;
  float Life_time = 10.0f;
  Vector Start_velocity{0.0f, 1.0f, 0.0f, 1.0f};
  float Rand_velocity = 0.1f;
  int32_t Circle_velocity = 0;
  Vector Circle_vector{1.0f, 1.0f, 1.0f, 1.0f};
  float Circle_min = 1.0f;
  float Circle_max = 2.0f;
  Vector Extra_rand_velocity{0.0f, 0.0f, 0.0f, 1.0f};
  float Start_velocity_dumping = 0.0f;
  float Start_velocity_dumping_scale = 1.0f;
  Vector Gravity{0.0f, 0.0f, 0.0f, 0.0f};
  Vector Local_gravity{0.0f, 0.0f, 0.0f, 0.0f};
  Vector Rotate_system{0.0f, 0.0f, 0.0f, 1.0f};
  float Particle_rotation_speed = 0.0f;
  int32_t Random_particle_rotation_speed = 1;
  Vector Particle_rotation_axis{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t Reverse_velocity_and_position = 0;
  int32_t Attached_to_camera = 0;
  float Camera_distance = 1.0f;
  Vector Camera_clip_box{-1.0f, -1.0f, -1.0f, 1.0f};
  int32_t Spawn_on_ground = 0;
  int32_t Start_in_center = 1;
  float Emitter_scale = 1.0f;
  Vector Emitter_displacement{0.0f, 0.0f, 0.0f, 1.0f};
  float Emitter_x_scale = 1.0f;
  int32_t Emitter_x_animation = 0;
  float Emitter_x_cycle_time = 1.0f;
  float Emitter_x_cycle_offset = 0.25f;
  float Emitter_y_scale = 1.0f;
  int32_t Emitter_y_animation = 0;
  float Emitter_y_cycle_time = 1.0f;
  float Emitter_y_cycle_offset = 0.0f;
  float Emitter_z_scale = 1.0f;
  int32_t Emitter_z_animation = 0;
  float Emitter_z_cycle_time = 1.0f;
  float Emitter_z_cycle_offset = 0.0f;

 private:
  void Bake();

  std::unique_ptr<CVertexBuffer> bakedVertices_;
  std::unique_ptr<CAGPIndexBufferRange> bakedPrimitives_;
  CRenderEffect* effect_ = nullptr;
  int32_t bakedCount_ = 0;
  bool hardware_ = false;
  CParticleKey keys_[kKeyCount];
};

// Registers the particle template's and object's property lists and the template's class (type 4096).
void RegisterParticleKinds();
