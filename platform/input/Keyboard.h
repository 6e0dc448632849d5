#pragma once
// The keyboard as the engine reads it once per frame: 256 bytes indexed by DirectInput scan codes (set 1,
// extended keys with 0x80), bit 7 set while the key is down. The state is built from the key events the
// input layer collects (InputEvents.h), so events pushed with SDL_PushEvent count like real ones. Main
// thread, after the window's messages were pumped.

#include <cstdint>

namespace platform {

// Fills the 256 bytes with the current key states; false (all clear) when the input layer is not
// collecting.
bool ReadKeyboardState(uint8_t state[256]);

}  // namespace platform

namespace platform {

// Whether a Shift key (left or right) or a Ctrl key is held now, from the same collected state.
bool IsShiftHeld();
bool IsControlHeld();

}  // namespace platform
