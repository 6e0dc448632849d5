/*
 * Turns a gamma exponent into a 256-entry ramp for the display and can put the earlier ramp back.
 * SaveDeviceGamma has to come before Apply, because Restore writes saved_, which holds zeros until
 * then.
 */
#include "game/GammaRamp.h"

#include <cmath>

#include "core/log/Console.h"
#include "core/settings/GameFeel.h"

CGammaRamp gGammaRamp;

void CGammaRamp::Compute(float gamma, platform::CDeviceGammaRamp& ramp) {
  for (int i = 0; i < 256; ++i) {
    // For gamma 2, entry 127 is 0.25 x 65535 + 0.5 = 16384.25, stored as 16384.
    double value = std::pow((i + 1) / 256.0, static_cast<double>(gamma)) * 65535.0 + 0.5;
    if (!(value > 0)) value = 0;  // NaN too
    if (value > 65535) value = 65535;
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<uint16_t>(value);
  }
}

bool CGammaRamp::SaveDeviceGamma() {
  if (platform::GetDeviceGammaRamp(saved_)) return true;
  if (gConsole) gConsole->print(1, "GetDeviceGammaRamp failed.");
  return false;
}

bool CGammaRamp::Apply() {
  platform::CDeviceGammaRamp ramp;
  Compute(GetGamma(), ramp);
  if (platform::SetDeviceGammaRamp(ramp)) {
    applied_ = true;
    return true;
  }
  if (gConsole) gConsole->print(1, "SetDeviceGammaRamp failed.");
  return false;
}

void CGammaRamp::Restore() {
  // A refused restore leaves applied_ set, so a later call tries again.
  if (applied_ && platform::SetDeviceGammaRamp(saved_)) applied_ = false;
}

float CGammaRamp::GetGamma() const {
  return gGameFeel ? gGameFeel->Gamma_correction : 1.0f;
}

void CGammaRamp::SetGamma(float gamma) {
  if (gGameFeel) gGameFeel->Gamma_correction = gamma;
  Apply();
}
