/*
 * Copies text to and from SDL's clipboard, starting video first because the clipboard belongs to
 * SDL's video subsystem.
 */
#include "platform/window/Clipboard.h"

#include <SDL.h>

#include "platform/window/Display.h"

namespace platform {

bool SetClipboardText(const char* text) {
  return StartVideo() && SDL_SetClipboardText(text ? text : "") == 0;
}

std::string GetClipboardText() {
  if (!StartVideo()) return {};
  char* text = SDL_GetClipboardText();
  // SDL allocates the returned string, so it is copied before SDL_free.
  std::string result = text ? text : "";
  SDL_free(text);
  return result;
}

}  // namespace platform
