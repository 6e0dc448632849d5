#pragma once
// CGammaRamp (gGammaRamp): the screen's gamma ramp saved at start-up, the ramp of the Game setting
// Gamma_correction applied over it, and its restoration at shutdown. Main thread.

#include <cstdint>

#include "platform/window/Display.h"

class CGammaRamp {
 public:
  // Reads the screen's ramp into the saved one; logs "GetDeviceGammaRamp failed." when it cannot.
  bool SaveDeviceGamma();
  // Sets the ramp of Gamma_correction; logs "SetDeviceGammaRamp failed." when the display refuses.
  bool Apply();
  // Puts the saved ramp back when one was applied.
  void Restore();
  float GetGamma() const;
  void SetGamma(float gamma);

  // The ramp for a gamma value: ((i + 1) / 256) ^ gamma x 65535 + 0.5, clamped and truncated.
  static void Compute(float gamma, platform::CDeviceGammaRamp& ramp);
  bool IsApplied() const { return applied_; }

 private:
  platform::CDeviceGammaRamp saved_{};
  bool applied_ = false;
};

extern CGammaRamp gGammaRamp;
