#pragma once
// CEngineFeel (gEngineFeel): the "Engine" group, engine and console options. While it exists the
// registered group also supplies the console log's and the assertion handler's options and the
// bounding box's SSE switch (Use_SSE_extension).

#include <cstdint>

#include "core/settings/Feel.h"

class CEngineFeel : public CFeel {
 public:
  CEngineFeel(int32_t scope, const char* name);
  ~CEngineFeel() override;

  const char* GetClassName() const override { return "CEngineFeel"; }
  CPropertyList* GetPropertyList() const override;

  int32_t Use_SSE_extension = 1;
  int32_t Skeletal_normals_animation = 1;
  int32_t Save_bin_animations = 1;
  int32_t Enable_AGP_buffer_mapping = 0;
  int32_t LUA_gc_call_interval = 0;
  int32_t Break_on_assert = 0;
  int32_t Show_console_automatically = 1;
  int32_t Save_console_to_file = 1;
  int32_t Unsafe_but_fast_console_saving = 0;
  int32_t Save_each_console_in_a_separate_file = 0;
  int32_t Show_red_errors_in_annoying_message_boxes = 0;
  int32_t Disable_textures = 0;
  int32_t Textures_memory_buffer_in_MB = 128;
  float Console_X_coordinate = -1.0f;
  float Console_Y_coordinate = -1.0f;
  float Console_width = -1.0f;
  float Console_height = -1.0f;
  int32_t Optimize_FSM = 1;
  int32_t AI_Map_Generation = 1;
};

extern CEngineFeel* gEngineFeel;
