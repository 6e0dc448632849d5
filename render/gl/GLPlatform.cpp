/*
 * Asks the window system about the current GL context, trying EGL first and falling back to GLX,
 * and reports null or 0 when neither has one.
 */
#include "render/gl/GLPlatform.h"

#include <EGL/egl.h>
#include <GL/glx.h>

const char* QueryPlatformExtensionString() {
  const EGLDisplay eglDisplay = eglGetCurrentDisplay();
  if (eglDisplay != EGL_NO_DISPLAY && eglGetCurrentContext() != EGL_NO_CONTEXT) {
    return eglQueryString(eglDisplay, EGL_EXTENSIONS);
  }
  if (Display* display = glXGetCurrentDisplay()) {
    if (glXGetCurrentContext()) return glXQueryExtensionsString(display, DefaultScreen(display));
  }
  return nullptr;
}

int QueryPlatformPixelFormatId() {
  const EGLDisplay eglDisplay = eglGetCurrentDisplay();
  const EGLContext eglContext = eglGetCurrentContext();
  if (eglDisplay != EGL_NO_DISPLAY && eglContext != EGL_NO_CONTEXT) {
    EGLint id = 0;
    // EGL returns true on success, whereas glXQueryContext below returns Success, which is 0;
    // hence the two tests read differently.
    return eglQueryContext(eglDisplay, eglContext, EGL_CONFIG_ID, &id) ? id : 0;
  }
  Display* display = glXGetCurrentDisplay();
  GLXContext context = glXGetCurrentContext();
  if (display && context) {
    int id = 0;
    return glXQueryContext(display, context, GLX_FBCONFIG_ID, &id) == Success ? id : 0;
  }
  return 0;
}
