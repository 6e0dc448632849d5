#pragma once
// CEditFeel (gEditFeel): the "Editor" group, the options and remembered state of the scene editing
// tools: snapping grids, selection behaviour, autosave, terrain brushes, preview lights, the cutscene
// editor's window, tips, save slots and template shortcuts. Main thread.

#include <cstdint>

#include "core/settings/Feel.h"
#include "math/Vector.h"

class CEditFeel : public CFeel {
 public:
  static constexpr int kPathSize = 260;

  CEditFeel(int32_t scope, const char* name);

  const char* GetClassName() const override { return "CEditFeel"; }
  CPropertyList* GetPropertyList() const override;

  // The selection operation code of Default_selection_behaviour: Toggle 4, Add to selection 1, Remove
  // from selection 2, New selection 17, any other value -1.
  int GetSelectionOperation() const;

  // Snap
  int32_t Snap_to_ground = 1;
  int32_t Show_snap_buttons = 1;
  int32_t Active_snap_grid = 0;  // 1 Grid_size1, 2 Grid_size2, any other Grid_size
  Vector Grid_size{5.0f, 5.0f, 5.0f, 1.0f};
  Vector Grid_size1{5.0f, 5.0f, 1.0f, 1.0f};
  Vector Grid_size2{5.0f, 5.0f, 5.0f, 1.0f};
  Vector SectorBox_grid_size{0.5f, 0.5f, 0.5f, 1.0f};
  // Selection_and_creation
  int32_t Default_selection_behaviour = 0;  // gDefaultSelectionBehaviourValues
  int32_t Unselect_before_adding_new_object = 1;
  int32_t Select_created_object = 1;
  int32_t Show_properties_window_when_creating_object = 0;
  // General_behaviour
  float Rotation_angle_step = 5.0f;
  int32_t Autosave = 1;
  float Autosave_frequency = 120.0f;
  int32_t Show_tips_at_startup = 1;
  // Terrain_editor
  int32_t Snap_textures = 1;
  // Functionality_features
  float Terrain_horizontal_random_shift_strength = 1.0f;
  // Preview_window
  Vector Diffuse_light_color{1.0f, 1.0f, 1.0f, 1.0f};
  Vector Ambient_light_color{0.3f, 0.3f, 0.3f, 1.0f};
  Vector Specular_light_color{1.0f, 1.0f, 1.0f, 1.0f};
  // Cutscene_editor
  int32_t Wnd_Left = 0;
  int32_t Wnd_Right = 1000;
  int32_t Wnd_Top = 0;
  int32_t Wnd_Bottom = 700;
  int32_t Drag_brush_size = 15;
  float Drag_brush_power = 16.0f;
  float Noise_brush_upper_level = 1.0f;
  float Noise_brush_lower_level = 0.0f;
  int32_t Report_loaded_files = 0;
  int32_t Tips_filepos = 0;
  char Tips_stored_time[kPathSize] = {};
  char SAVE_load_slot_1[kPathSize] = {};
  char SAVE_load_slot_2[kPathSize] = {};
  char SAVE_load_slot_3[kPathSize] = {};
  char SAVE_load_slot_4[kPathSize] = {};
  char Template_shortcut_1[kPathSize] = {};
  char Template_shortcut_2[kPathSize] = {};
  char Template_shortcut_3[kPathSize] = {};
  char Template_shortcut_4[kPathSize] = {};
  char Template_shortcut_5[kPathSize] = {};
  char Template_shortcut_6[kPathSize] = {};
  char Template_shortcut_7[kPathSize] = {};
  char Template_shortcut_8[kPathSize] = {};
  char Template_shortcut_9[kPathSize] = {};
};

extern CEditFeel* gEditFeel;
