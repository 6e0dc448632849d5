#pragma once
// The console's timing lines of the object manager's long operations: the step, " = ", the seconds
// since the previous line (or the timer's making) and " sec.".

#include "core/log/Console.h"
#include "core/threads/MainThreadBeat.h"
#include "core/time/GlobalTimer.h"

class CStepTimer {
 public:
  CStepTimer() : start_(gGlobalTimer.GetUniversalTime()) {}
  void Line(const char* step) {
    BeatMainThread();
    if (gConsole) {
      *gConsole << step << " = " << gGlobalTimer.GetUniversalTime().TimeDifference(start_) << " sec.";
      gConsole->EndStreamLine(0);
    }
    start_ = gGlobalTimer.GetUniversalTime();
  }

 private:
  CGameTime start_;
};
