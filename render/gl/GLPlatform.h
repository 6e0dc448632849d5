#pragma once
// What the window system (EGL under SDL's offscreen and Wayland drivers, GLX under X11) tells about the
// current GL context. Main thread, with the context current.

// The window system's extension string for the current context; null when no EGL or GLX context is
// current.
const char* QueryPlatformExtensionString();
// The number of the current context's frame-buffer configuration (EGL_CONFIG_ID or GLX_FBCONFIG_ID); 0
// when it cannot be read.
int QueryPlatformPixelFormatId();
