#include "platform/input/Keyboard.h"

#include <SDL.h>

#include <cstring>

#include "platform/window/KeyCodes.h"

namespace platform {

bool ReadKeyboardState(uint8_t state[256]) {
  std::memset(state, 0, 256);
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  for (int scancode = 0; scancode < count; ++scancode) {
    if (!keys[scancode]) continue;
    const int code = DirectInputScanCodeFromSDL(scancode);
    if (code > 0 && code < 256) state[code] = 0x80;
  }
  return true;
}

}  // namespace platform
