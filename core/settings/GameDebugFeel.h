#pragma once
// CGameDebugFeel (gGameDebugFeel): the "Game debug" group, switches for diagnostic console reports and
// debug drawing and a few debug options of the game logic. Main thread.

#include <cstdint>

#include "core/settings/Feel.h"

class CGameDebugFeel : public CFeel {
 public:
  static constexpr int kSelectedEventsSize = 2048;
  static constexpr int kVisibleStatisticsSize = 100;
  // Seconds one call into scripts may run before it is broken as a script timeout, and its range.
  static constexpr float kScriptTimeLimitDefault = 5.0f;
  static constexpr float kScriptTimeLimitMin = 0.1f;
  static constexpr float kScriptTimeLimitMax = 600.0f;

  CGameDebugFeel(int32_t scope, const char* name);

  const char* GetClassName() const override { return "CGameDebugFeel"; }
  CPropertyList* GetPropertyList() const override;
  // The base pass, then Selected_events is turned to upper case in place and Script_time_limit is kept
  // in its range (a value outside it is logged and replaced by the nearest bound, a non-number by the
  // default).
  void UpdateProperties() override;

  int32_t Ask_before_switching = 0;
  int32_t Precache_effect3dvis = 1;
  int32_t Force_freelook = 0;
  // Reporting_to_console
  int32_t Report_LUA_gc_stats = 0;
  int32_t Report_started_animations = 0;
  int32_t Report_loaded_animations = 0;
  int32_t Report_movement_params = 0;
  int32_t Report_movement_modes = 0;
  int32_t Report_action_modes = 0;
  int32_t Report_attack_results = 0;
  int32_t Report_spoken_text = 0;
  int32_t Report_lightmap_data = 0;
  int32_t Report_started_effects = 0;
  int32_t Report_efx3d_visualizations_loading = 0;
  int32_t Report_efx3d_rendering = 0;
  int32_t Report_pathfinding_information = 0;
  int32_t Report_pathfinding_information_2 = 0;
  int32_t Report_missing_objects_in_dialogs = 0;
  int32_t Report_texture_loading = 0;
  int32_t Report_mesh_optimization = 0;
  int32_t Report_texture_degradation = 0;
  int32_t Report_mesh_memory_stats = 0;
  int32_t Report_loading_sounds = 0;
  int32_t Report_all_played_sounds = 0;
  int32_t Report_music_operations = 0;
  int32_t Report_played_sound_blocks_from_animations = 0;
  int32_t Report_played_sounds_in_sound_blocks_from_animations = 0;
  int32_t Report_progress_scheme_blocks_and_comments = 0;
  int32_t Report_dialog_actions = 0;
  int32_t Report_agp_memory_access = 0;
  int32_t Report_hardware_shaders = 0;
  int32_t Report_generated_events = 0;  // gReportGeneratedEventsValues
  // Quoted event names ("OnHit" "OnDeath") that the selected-events report modes report. Filled to its
  // capacity it has no terminator.
  char Selected_events[kSelectedEventsSize] = {};
  int32_t Report_LUA_validation = 0;
  int32_t Report_Physics = 0;
  int32_t Report_PhysicsDebug = 0;
  int32_t Report_LOSDebug = 0;
  int32_t Report_mouse_cursor_debug = 0;
  int32_t Report_AI_map_generation_stats = 0;
  int32_t Report_Cutscene_actions = 0;
  int32_t Report_Cutscene_music_synch = 0;
  // Rendering
  int32_t Display_paths = 0;
  int32_t Display_LOS = 0;
  int32_t Display_LOS_state = 0;
  int32_t Display_LOS_boxes = 0;
  int32_t Display_terrain_bounding_boxes = 0;
  int32_t Display_character_spheres = 0;
  int32_t Display_statistics = 0;
  int32_t Display_bounding_boxes = 0;
  int32_t Display_dynamic_lights = 0;
  int32_t Display_PC_info = 0;
  int32_t Display_scene_name = 0;
  int32_t Display_animated_objects = 0;
  int32_t Display_lipsync_lines = 0;
  // One character per row of the statistics display: '1' shows the row. The default, 100 characters
  // '0', has no terminator.
  char Visible_statistics[kVisibleStatisticsSize];
  int32_t Display_precise_areamap_surface = 0;
  int32_t Display_description = 0;  // gDisplayDescriptionValues
  int32_t Display_sfx_bounding_boxes = 0;
  int32_t Display_Null_render_names = 1;
  int32_t Display_lights = 0;
  int32_t Display_lights_for_mesh = 0;
  int32_t Display_virtual_specular_for_mesh = 0;
  int32_t Display_shadow_planes = 0;
  int32_t Display_physics_assets = 0;
  int32_t Display_collision_boxes = 0;
  int32_t Display_paths_objects = 0;
  int32_t Display_character_origin = 0;
  int32_t Display_VehicleAI_destination = 0;
  int32_t Display_Fluid_processed_faces = 0;
  int32_t Disable_VBO_for_vertices = 0;
  int32_t Disable_VBO_for_indices = 0;
  // Debug_options
  int32_t Path_smoothing = 1;
  int32_t Use_uncompressed_savegame_format = 0;
  int32_t Dont_use_Karma_LOS = 0;
  float Script_time_limit = kScriptTimeLimitDefault;
};

extern CGameDebugFeel* gGameDebugFeel;
