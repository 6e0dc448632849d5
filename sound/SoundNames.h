#pragma once
// Names of sound files.

#include <string>

// The name with its extension replaced by ".ogg" (same folder and base name).
std::string MakeOggVariant(const char* name);
