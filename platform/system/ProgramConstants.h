#pragma once
// Whether a text lies in the program's own read-only data (its literals): such a text never changes
// while the process runs, so its address alone names it. Any thread.

bool IsProgramConstant(const void* address);
