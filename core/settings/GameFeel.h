#pragma once
// CGameFeel (gGameFeel): the "Game" group, the player's options: display mode, gamma, difficulty, intro
// screens, key bindings (indices into gKeyNameValues), mouse, joystick and sound. Main thread.

#include <cstdint>

#include "core/settings/Feel.h"
#include "properties/DynamicString.h"

class CGameFeel : public CFeel {
 public:
  CGameFeel(int32_t scope, const char* name);

  const char* GetClassName() const override { return "CGameFeel"; }
  CPropertyList* GetPropertyList() const override;

  int32_t Start_game_in_fullscreen = 0;
  float ScreenWidth = 640.0f;  // whole pixels
  float ScreenHeight = 480.0f;
  int32_t Is16bitOr32bit = 0;  // 0: 16 bits per pixel, otherwise 32
  CDynamicString Game_options;
  float Gamma_correction = 1.0f;
  uint32_t Difficulty_level = 0;
  // Misc
  int32_t Show_commercial_screens = 1;
  int32_t Place_game_window_in_top_left_corner = 0;
  char First_level_scene[260] = "[First level scene]";
  CDynamicString Initial_script_command;
  int32_t Initial_marker = 0;
  int32_t Zip_compatible_packfiles = 1;  // 1: ".zip" data archives, 0: ".zap" packs
  int32_t JPG_screenshots = 1;
  int32_t Autosave = 1;
  // Fonts
  float Font_size_dialogs = 13.0f;
  // Keyboard
  float Roll_Time = 0.33f;
  CDynamicString Keyboard_configuration;
  int32_t Move_forward = 23;     // W
  int32_t Move_backward = 19;    // S
  int32_t Step_left = 1;         // A
  int32_t Step_right = 4;        // D
  int32_t Turn_left = 37;        // ARROW LEFT
  int32_t Turn_right = 38;       // ARROW RIGHT
  int32_t Jump = 41;             // SPACE
  int32_t Crouch_modifier = 52;  // NUMPAD DEL
  int32_t Run_modifier = 53;     // LEFT SHIFT
  int32_t Strafe_modifier = 42;  // NUMPAD 0
  int32_t Action = 141;          // MOUSE KEY 0
  int32_t Block = 142;           // MOUSE KEY 1
  int32_t Camera_key = 66;       // TAB
  int32_t Inventory_key = 69;    // ENTER
  int32_t Quick_slot_1 = 28;     // the digit keys 1 to 9, then 0
  int32_t Quick_slot_2 = 29;
  int32_t Quick_slot_3 = 30;
  int32_t Quick_slot_4 = 31;
  int32_t Quick_slot_5 = 32;
  int32_t Quick_slot_6 = 33;
  int32_t Quick_slot_7 = 34;
  int32_t Quick_slot_8 = 35;
  int32_t Quick_slot_9 = 36;
  int32_t Quick_slot_10 = 27;
  int32_t Camera_up = 39;     // ARROW UP
  int32_t Camera_down = 40;   // ARROW DOWN
  int32_t Camera_left = 37;   // ARROW LEFT
  int32_t Camera_right = 38;  // ARROW RIGHT
  float Camera_keys_sensitivity = 180.0f;
  int32_t Quick_save = 81;              // F5
  int32_t Quick_load = 84;              // F8
  int32_t Screenshot = 80;              // F4
  int32_t Quick_slot_use_modifier = 0;  // (none)
  int32_t Pickup_key = 5;               // E
  int32_t Reload_key = 18;              // R
  int32_t Gear_down_key = 8;            // H
  int32_t Gear_up_key = 25;             // Y
  int32_t SpeedUpMovement_key = 6;      // F
  int32_t SlowDownMovement_key = 3;     // C
  // Mouse
  int32_t Invert_mouse = 1;
  int32_t Mouse_look = 1;
  float Mouse_acceleration_limit = 20.0f;
  float Mouse_sensitivity = 100.0f;
  float Mouse_sensitivity_min = 20.0f;
  float Mouse_sensitivity_max = 300.0f;
  int32_t Smooth_mouse = 0;
  float Mouse_smoothness = 20.0f;
  // Joystick
  int32_t Analog_joystick = 0;  // gAnalogJoystickValues
  float Analog_run_threshold = 1.0f;
  float Analog_sneak_threshold = 0.25f;
  float Analog_turn_threshold = 0.0f;
  float Dead_zone = 0.1f;
  float Saturation = 0.9f;
  // Sound
  int32_t Enable_sound_engine = 1;
  int32_t Sound_engine_on_high_priority = 1;
  float Music_volume = 63.0f;
  float Sounds_volume = 63.0f;
  float Speech_volume = 63.0f;
  int32_t Enabled_3D_sound = 0;
  int32_t Enabled_EAX = 0;
  int32_t EAX_WallOcclusion = 0;
  int32_t Subtitle = 0;

  // Not saved. While set, the frame writes a screenshot into Screenshots_directory every frame.
  uint8_t ScreenshotEveryFrame = 0;
  // Not saved. While set, the frame draws the front-end windows and the statistics overlay.
  uint8_t DrawFrontEnd = 1;
};

extern CGameFeel* gGameFeel;
