#pragma once
// Counts of the library calls the engine code of this test program makes: draw calls of GL (with the
// vertices they draw) and kerning queries of FreeType. Each call still goes to the library itself.

#include <cstdint>

namespace test {

struct CCallCounts {
  int64_t draws = 0;           // glDrawArrays and glDrawElements
  int64_t vertices = 0;        // vertices (or indices) of those draws
  int64_t kerningQueries = 0;  // FT_Get_Kerning
};

// The counts since the last reset.
CCallCounts& CallCounts();
inline void ResetCallCounts() {
  CallCounts() = CCallCounts{};
}

}  // namespace test
