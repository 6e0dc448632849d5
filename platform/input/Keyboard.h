#pragma once
// The keyboard as the engine reads it once per frame: 256 bytes indexed by DirectInput scan codes (set 1),
// bit 7 set while the key is down. Main thread, after the window's messages were pumped.

#include <cstdint>

namespace platform {

// Fills the 256 bytes with the current key states; false when no keyboard can be read (no video).
bool ReadKeyboardState(uint8_t state[256]);

}  // namespace platform
