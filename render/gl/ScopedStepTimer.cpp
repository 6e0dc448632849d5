/*
 * Reads the global timer at construction and logs the difference in seconds at destruction.
 */
#include "render/gl/ScopedStepTimer.h"

#include "core/log/Console.h"
#include "core/time/GlobalTimer.h"

ScopedStepTimer::ScopedStepTimer(const char* text) : text_(text), start_(gGlobalTimer.GetTime().Ticks()) {}

ScopedStepTimer::~ScopedStepTimer() {
  const int64_t elapsed = gGlobalTimer.GetTime().Ticks() - start_;
  // A counter frequency of 0 gives 0.000 instead of a division by zero.
  const double seconds = gCounterFrequencyD > 0 ? static_cast<double>(elapsed) / gCounterFrequencyD : 0.0;
  if (gConsole) gConsole->print("%s: done in %.3f sec.", text_ ? text_ : "Unknown", seconds);
}
