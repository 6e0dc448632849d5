#pragma once
// The selection-mode flag of picking: 1 between a picking begin and end, while GL draws in GL_SELECT
// mode. The vertex buffers then bind from local memory. Main thread.

#include <cstdint>

extern uint8_t gSelectionPicking;
