#pragma once
// CUserInterfaceFeel (gUserInterfaceFeel): the "User interface" group of the global settings file, the
// start-up screens: their timing text, the music played during them and the music looped after it,
// and the least time they stay. The three texts are heap copies that the group owns. Main thread.

#include <cstdint>

#include "core/settings/Feel.h"
#include "properties/DynamicString.h"

class CUserInterfaceFeel : public CFeel {
 public:
  CUserInterfaceFeel(int32_t scope, const char* name);
  // Frees the three texts.
  ~CUserInterfaceFeel() override = default;

  const char* GetClassName() const override { return "CUserInterfaceFeel"; }
  CPropertyList* GetPropertyList() const override;
  // The base pass, then Min_display_time is kept at or below kMaxDisplayTime (CheckFeelRange); a
  // negative one waits for nothing.
  void UpdateProperties() override;

  // The longest time, in seconds, that a start-up screen setting may ask for.
  static constexpr float kMaxDisplayTime = 60.0f;

  // Commercial_screens
  CDynamicString Commercial_screen_params;
  CDynamicString Commercial_screen_music;
  CDynamicString Commercial_screen_loop_music;
  float Min_display_time = 0.0f;
};

extern CUserInterfaceFeel* gUserInterfaceFeel;
