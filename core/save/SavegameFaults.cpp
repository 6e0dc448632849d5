/*
 * Logs savegame faults and keeps their count, which grows until it is reset.
 */
#include "core/save/SavegameFaults.h"

#include <cstdarg>
#include <cstdio>

#include "core/log/Console.h"

namespace {

int32_t gFaultCount = 0;

}  // namespace

void ReportSavegameFault(const char* format, ...) {
  // Counted before the console test, so a fault counts even when nothing can be logged.
  ++gFaultCount;
  if (!gConsole) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  gConsole->print(1, "%s", text);
}

int32_t GetSavegameFaultCount() {
  return gFaultCount;
}

void ResetSavegameFaults() {
  gFaultCount = 0;
}
