#pragma once
// CRenderingFeel (gRenderingFeel): the "Rendering" group, renderer options (texturing, terrain and grid
// drawing, shaders, mesh interpolation and detail, lighting, shadows, full-screen effects) and a few
// drawing aids of the editing tools. Its update pass and rebuild also refresh render resources through
// CRenderingFeelHooks, which the renderer installs, and the scene's lights through CSettingsSceneHooks,
// which the scene installs. Main thread.

#include <cstdint>

#include "core/settings/Feel.h"
#include "math/Vector.h"
#include "properties/DynamicString.h"

// What the Rendering group's update pass and rebuild ask of the renderer and the terrain. The renderer
// installs its implementation when it starts and removes it before it is released; while none is
// installed those steps do nothing. Called on the main thread, never while a frame is drawn.
class CRenderingFeelHooks {
 public:
  virtual ~CRenderingFeelHooks() = default;
  // Update pass: when the full-screen effects manager has created its effects, rebuild them
  // (CFSEffectManager::Reset, which creates them again only while Enable_full_screen_effects is on and
  // fragment programs are available).
  virtual void ResetFullScreenEffects() = 0;
  // Update pass: release the effects geometry batcher and allocate it again with (the Globals group's
  // Thousands_effects_vertices_per_frame + extraThousandsOfVertices) x 1024 vertices and the Globals
  // group's Maximum_number_of_effects_per_frame items, the sizes start-up gives it.
  virtual void ReallocateEffectsBatcher(int32_t extraThousandsOfVertices) = 0;
  // Rebuild: when a scene exists, CTerrainManager::InitTextures on the scene's terrain manager.
  virtual void InitTerrainTextures() = 0;
};

// The installed hooks, or null.
CRenderingFeelHooks* GetRenderingFeelHooks();
void SetRenderingFeelHooks(CRenderingFeelHooks* hooks);

class CRenderingFeel : public CFeel {
 public:
  static constexpr float kMinTerrainVerticesSize = 1.0f;

  CRenderingFeel(int32_t scope, const char* name);

  const char* GetClassName() const override { return "CRenderingFeel"; }
  CPropertyList* GetPropertyList() const override;
  // The base pass; Terrain_vertices_size raised to 1.0 when smaller; then the renderer's hooks reset the
  // full-screen effects and reallocate the effects batcher, and the scene's re-apply the lights' scales,
  // in that order.
  void UpdateProperties() override;
  // The installed hooks rebuild the terrain textures.
  void Rebuild() override;

  // Miscellaneous
  int32_t Degrade_to_wireframe_if_fps_is_less_than = 30;
  float Lightmapped_objects_threshold = 1.0f;
  Vector Sector_box_wireframe_color{0.7f, 0.7f, 1.0f, 1.0f};
  Vector Sector_box_fill_color{0.5f, 0.3f, 0.3f, 0.2f};
  Vector Sector_box_selected_face_color{0.5f, 1.0f, 0.5f, 0.8f};
  int32_t Draw_compiled_sector_box = 0;
  int32_t Force_wireframe = 0;
  int32_t Display_hierarchies_in_wireframe = 0;
  int32_t Display_normals = 0;
  // Texturing
  int32_t Use_BGRA_extension_if_available = 0;
  int32_t Use_texture_compression_extension_if_available = 1;
  int32_t Texture_filtering = 1;    // gTextureFilteringValues: Bilinear
  int32_t Texture_degradation = 0;  // gTextureDegradationValues
  int32_t Object_texture_degradation_scale = 1;
  int32_t Lightmap_degradation_scale = 1;
  int32_t UI_texture_degradation_scale = 1;
  int32_t Force_16bpp_lightmaps = 0;
  int32_t Force_16bpp_textures = 0;
  // Terrain_rendering
  Vector Terrain_wireframe_color{0.8f, 0.8f, 0.9f, 1.0f};
  int32_t Multicolor_terrain_wireframe = 1;
  float Terrain_upper_height = 300.0f;
  float Terrain_lower_height = -200.0f;
  Vector Terrain_upper_wireframe_color{0.7f, 0.0f, 0.0f, 1.0f};
  Vector Terrain_middle_wireframe_color{0.8f, 0.8f, 0.0f, 1.0f};
  Vector Terrain_lower_wireframe_color{0.2f, 0.4f, 0.2f, 1.0f};
  Vector Terrain_vertices_color{1.0f, 0.0f, 0.0f, 1.0f};
  Vector Selected_terrain_vertices_color{1.0f, 1.0f, 1.0f, 1.0f};
  float Terrain_vertices_size = 2.0f;  // at least 1.0 after the update pass
  // NRA
  int32_t Allow_terrain_shaders = 1;
  int32_t Enable_vertex_shaders = 1;
  CDynamicString Vertex_shader_profile;
  int32_t Enable_pixel_shaders = 1;
  CDynamicString Pixel_shader_profile;
  int32_t Enable_nv_point_sprite_extension = 1;
  int32_t Front_to_back_sort = 0;
  int32_t Delay_NRA_data_creation = 0;
  int32_t Enable_shaders_in_objects = 1;
  int32_t Enable_decal_textures = 1;
  float Particle_rate_multiplicator = 1.0f;
  int32_t Extra_thousands_of_vertices_for_effects = 0;  // added to the effects batcher, x 1024 vertices
  // Mesh_properties
  int32_t Keyframe_interpolation = 2;   // gKeyframeInterpolationValues: Spline
  int32_t Animation_interpolation = 1;  // gKeyframeInterpolationValues: Linear
  float Animation_interpolation_time = 0.2f;
  int32_t Use_mesh_LOD = 1;
  int32_t Progressive_meshing = 0;
  int32_t Draw_object_center = 0;
  int32_t Draw_all_subobjects_in_wireframe = 0;
  // Grid_properties
  int32_t Enable_grid = 1;
  int32_t Draw_tiled_bounding_box = 0;
  int32_t Snap_to_grid = 1;
  Vector Grid_size{5.0f, 5.0f, 5.0f, 1.0f};
  Vector Grid_color{0.3f, 0.3f, 0.3f, 1.0f};
  // Lighting
  int32_t Use_default_light = 0;
  int32_t Dynamic_lighting = 1;
  int32_t Max_lights_per_object = 0;  // 0: the driver's light count, at most 8
  int32_t Max_specular_lights_per_object = 1;
  float Specular_light_exponent = 32.0f;
  int32_t Corrected_light_range = 1;
  float Corrected_light_inv_min_attenuation = 15.0f;
  int32_t Dynamic_shadows = 2;  // gDynamicShadowsValues: Projected
  char Game_screen_properties[100] = "640x480, 32bits, 75Hz";
  int32_t Draw_action_spheres_for_selected_characters = 0;
  int32_t Draw_tile_forms_for_selected_characters = 0;
  int32_t Show_freespacemap_surface = 0;
  int32_t Draw_walls_for_wallpaths = 1;
  int32_t Normalize_normals = 1;
  // Full_screen_effects
  int32_t Enable_full_screen_effects = 1;
};

extern CRenderingFeel* gRenderingFeel;
