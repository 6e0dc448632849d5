#pragma once
// The system clipboard's text (SDL's own store where the driver has no clipboard, as offscreen).
// Main thread only.

#include <string>

namespace platform {

// Replaces the clipboard's content by the text; false when the system refuses.
bool SetClipboardText(const char* text);
// The clipboard's text; empty when it holds none.
std::string GetClipboardText();

}  // namespace platform
