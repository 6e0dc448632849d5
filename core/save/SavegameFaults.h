#pragma once
// Values that an owner finds while it reads a savegame and that no save can have written (an object id
// beyond the savegame's id limit, a clock out of range). The owner reports them here; the savegame
// driver counts them over one load and refuses the savegame when there are any. Main thread.

#include <cstdint>

// Logs the fault as an error (printf format) and counts it.
void ReportSavegameFault(const char* format, ...) __attribute__((format(printf, 1, 2)));
int32_t GetSavegameFaultCount();
void ResetSavegameFaults();
