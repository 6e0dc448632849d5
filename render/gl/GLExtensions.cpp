/*
 * Detects what the current GL context supports and fills two global tables, one of flags and one
 * of entry points, which the rest of the renderer reads. Each test looks a name up as a whole word
 * in the GL extension string, and once the loader has found a window-system string, in that one
 * too. The load order therefore matters: the tests placed after that step search both lists. The
 * small wrappers at the end call through the fetched pointers and do nothing while these are null.
 */
#include "render/gl/GLExtensions.h"

#include <SDL.h>

#include <cstring>
#include <string>

#include "core/log/Console.h"
#include "render/gl/GLPlatform.h"

CGLCapabilities gGLCaps{};
CGLExtensionFunctions gGLExt{};
bool gEnableNvPointSpriteExtension = true;

namespace {

// The platform string is searched from its own step of the loader on, and from then on for good.
bool gSearchPlatformString = false;
// GetGLExtensionString returns a pointer into this buffer on core contexts, so that pointer holds
// only until the next call, and each GLHasExtension makes one.
std::string gJoinedExtensions;  // the GL list of a core context, joined from glGetStringi

// The cast takes its type from the table's field, so the name string must match the field it
// fills; the compiler cannot catch a mix-up.
template <typename Function>
void Fetch(Function& function, const char* name) {
  function = reinterpret_cast<Function>(SDL_GL_GetProcAddress(name));
}

// The text is passed as an argument to "%s", so a percent sign in it is not read as a format.
// Without a console the message is dropped.
void Log(int type, const char* text) {
  if (gConsole) gConsole->print(type, "%s", text);
}

// Stores the result in the flag and also returns it, so that one condition can both record an
// extension and guard the fetching of its entry points.
bool Test(bool& flag, const char* name) {
  flag = GLHasExtension(name);
  return flag;
}

void LoadMultitexture() {
  gGLCaps.textureUnits = 0;
  if (Test(gGLCaps.multitexture, "GL_ARB_multitexture")) {
    // Starts at 0 because glGetIntegerv leaves the variable untouched when the query fails.
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    gGLCaps.textureUnits = units;
    Fetch(gGLExt.glActiveTextureARB, "glActiveTextureARB");
    Fetch(gGLExt.glClientActiveTextureARB, "glClientActiveTextureARB");
    Fetch(gGLExt.glMultiTexCoord2fARB, "glMultiTexCoord2fARB");
    Fetch(gGLExt.glMultiTexCoord2fvARB, "glMultiTexCoord2fvARB");
    Fetch(gGLExt.glMultiTexCoord3fARB, "glMultiTexCoord3fARB");
    Fetch(gGLExt.glMultiTexCoord3fvARB, "glMultiTexCoord3fvARB");
    Fetch(gGLExt.glMultiTexCoord4fARB, "glMultiTexCoord4fARB");
    Fetch(gGLExt.glMultiTexCoord4fvARB, "glMultiTexCoord4fvARB");
  }
  if (gConsole) gConsole->print("%d texture units found\n", gGLCaps.textureUnits);
}

void LoadBufferObjects() {
  if (!Test(gGLCaps.vertexBufferObject, "GL_ARB_vertex_buffer_object")) {
    Log(1, "Warning! ARB_vertex_buffer_object extenstion not supported. Performance degradation may occur");
    return;
  }
  Fetch(gGLExt.glBindBufferARB, "glBindBufferARB");
  Fetch(gGLExt.glDeleteBuffersARB, "glDeleteBuffersARB");
  Fetch(gGLExt.glGenBuffersARB, "glGenBuffersARB");
  Fetch(gGLExt.glIsBufferARB, "glIsBufferARB");
  Fetch(gGLExt.glBufferDataARB, "glBufferDataARB");
  Fetch(gGLExt.glBufferSubDataARB, "glBufferSubDataARB");
  Fetch(gGLExt.glGetBufferSubDataARB, "glGetBufferSubDataARB");
  Fetch(gGLExt.glMapBufferARB, "glMapBufferARB");
  Fetch(gGLExt.glUnmapBufferARB, "glUnmapBufferARB");
  Fetch(gGLExt.glGetBufferParameterivARB, "glGetBufferParameterivARB");
  Fetch(gGLExt.glGetBufferPointervARB, "glGetBufferPointervARB");
}

// Framebuffer objects serve render-to-texture, the choice of render-target formats and off-screen
// targets: the three window-system extensions of those jobs follow them.
void LoadFramebufferObjects() {
  // The ARB form is preferred, and EXT is tested only when ARB is absent; the choice decides the
  // names fetched below.
  const bool arb = GLHasExtension("GL_ARB_framebuffer_object");
  const bool ext = !arb && GLHasExtension("GL_EXT_framebuffer_object");
  gGLCaps.framebufferObject = arb || ext;
  gGLCaps.renderTexture = gGLCaps.pixelFormatQuery = gGLCaps.pbuffer = gGLCaps.framebufferObject;
  if (!gGLCaps.framebufferObject) {
    Log(1, "Warning! WGL_ARB_render_texture not supported");
    Log(1, "Warning! WGL_ARB_pixel_format not supported");
    Log(1, "Warning! WGL_ARB_pbuffer not supported");
    return;
  }
  // The ARB extension uses the core names without a suffix, while the EXT one appends it:
  // "glGenFramebuffers" becomes "glGenFramebuffersEXT". Both land in the same fields, so callers
  // need not know which was found.
  const char* suffix = arb ? "" : "EXT";
  auto fetch = [suffix](auto& function, const char* name) {
    // The joined string is a temporary that lives until Fetch returns, which is long enough
    // because Fetch keeps no pointer to the name.
    Fetch(function, (std::string(name) + suffix).c_str());
  };
  fetch(gGLExt.glGenFramebuffers, "glGenFramebuffers");
  fetch(gGLExt.glDeleteFramebuffers, "glDeleteFramebuffers");
  fetch(gGLExt.glBindFramebuffer, "glBindFramebuffer");
  fetch(gGLExt.glFramebufferTexture2D, "glFramebufferTexture2D");
  fetch(gGLExt.glCheckFramebufferStatus, "glCheckFramebufferStatus");
  fetch(gGLExt.glGenRenderbuffers, "glGenRenderbuffers");
  fetch(gGLExt.glDeleteRenderbuffers, "glDeleteRenderbuffers");
  fetch(gGLExt.glBindRenderbuffer, "glBindRenderbuffer");
  fetch(gGLExt.glRenderbufferStorage, "glRenderbufferStorage");
  fetch(gGLExt.glFramebufferRenderbuffer, "glFramebufferRenderbuffer");
  fetch(gGLExt.glGenerateMipmap, "glGenerateMipmap");
}

}  // namespace

// A plain substring search would mistake a prefix for a match, so each hit must be bounded by a
// space or an end of the list. Looking for "GL_EXT_texture" in "GL_EXT_texture3D GL_EXT_texture",
// the hit at 0 is rejected because '3' follows; the search resumes one character on, and the hit
// at 17 has a space before it and the terminator after it.
bool ExtensionListHas(const char* list, const char* name) {
  if (!list || !name || !*name || std::strchr(name, ' ')) return false;
  const size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
    // The comparison with the list's start comes first, so at[-1] is never read in front of the
    // string.
    const bool starts = at == list || at[-1] == ' ';
    const bool ends = at[length] == ' ' || at[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

bool RendererHasUserClipPlanes(const char* renderer) {
  return renderer && std::strstr(renderer, "RADEON");
}

// The match is a case-sensitive substring search, so a renderer string may carry more text around
// the name, such as a version. A null string counts as hardware.
bool RendererIsSoftware(const char* renderer) {
  if (!renderer) return false;
  for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (std::strstr(renderer, name)) return true;
  }
  return false;
}

const char* GetGLExtensionString() {
  if (const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))) return list;
  // Core contexts list their extensions one by one.
  auto getStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(SDL_GL_GetProcAddress("glGetStringi"));
  // The join starts afresh on each call, so the list follows the current context and names do not
  // pile up.
  gJoinedExtensions.clear();
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  // When glGetStringi could not be fetched the loop does not run, and the result is an empty
  // string rather than null.
  for (GLint i = 0; getStringi && i < count; ++i) {
    if (const auto* name = reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, i))) {
      if (!gJoinedExtensions.empty()) gJoinedExtensions += ' ';
      gJoinedExtensions += name;
    }
  }
  return gJoinedExtensions.c_str();
}

const char* GetPlatformExtensionString() {
  return QueryPlatformExtensionString();
}

bool GLHasExtension(const char* name) {
  if (ExtensionListHas(GetGLExtensionString(), name)) return true;
  return gSearchPlatformString && ExtensionListHas(GetPlatformExtensionString(), name);
}

// The order of the steps is part of the behaviour, because GLHasExtension widens its search
// halfway through. Both tables are cleared first, so nothing from an earlier load survives where
// the new context lacks an extension.
void LoadGLExtensions() {
  gGLCaps = CGLCapabilities{};
  gGLExt = CGLExtensionFunctions{};

  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (RendererHasUserClipPlanes(renderer)) {
    gGLCaps.userClipPlanes = true;
    Log(0, "User clip planes hardware support detected. Good\n");
  }
  gGLCaps.softwareRasteriser = RendererIsSoftware(renderer);

  LoadMultitexture();

  if (Test(gGLCaps.compiledVertexArray, "GL_EXT_compiled_vertex_array")) {
    Fetch(gGLExt.glLockArraysEXT, "glLockArraysEXT");
    Fetch(gGLExt.glUnlockArraysEXT, "glUnlockArraysEXT");
  }

  // No capability flag is kept for sync objects; a null glFenceSync is the only sign in these
  // tables that they are missing.
  if (GLHasExtension("GL_ARB_sync")) {
    Fetch(gGLExt.glFenceSync, "glFenceSync");
    Fetch(gGLExt.glClientWaitSync, "glClientWaitSync");
    Fetch(gGLExt.glDeleteSync, "glDeleteSync");
  }

  Test(gGLCaps.textureEdgeClamp, "GL_EXT_texture_edge_clamp");
  // Each combine extension adds its own bit, so a context with the ARB and NV forms but not the
  // ATIX one ends with 1 | 4 = 5.
  if (Test(gGLCaps.textureEnvCombine, "GL_ARB_texture_env_combine")) gGLCaps.combineMask |= 1;
  if (Test(gGLCaps.textureEnvCombine3, "GL_ATIX_texture_env_combine3")) gGLCaps.combineMask |= 2;
  if (Test(gGLCaps.textureEnvCombine4, "GL_NV_texture_env_combine4")) gGLCaps.combineMask |= 4;
  Test(gGLCaps.textureEnvCrossbar, "GL_ARB_texture_env_crossbar");

  Test(gGLCaps.bgra, "GL_EXT_bgra");
  Test(gGLCaps.separateSpecularColor, "GL_EXT_separate_specular_color");

  if (Test(gGLCaps.secondaryColor, "GL_EXT_secondary_color")) {
    Fetch(gGLExt.glSecondaryColor3fEXT, "glSecondaryColor3fEXT");
    Fetch(gGLExt.glSecondaryColor3fvEXT, "glSecondaryColor3fvEXT");
    Fetch(gGLExt.glSecondaryColorPointerEXT, "glSecondaryColorPointerEXT");
  }

  if (Test(gGLCaps.textureCompression, "GL_ARB_texture_compression")) {
    Fetch(gGLExt.glCompressedTexImage2DARB, "glCompressedTexImage2DARB");
    Fetch(gGLExt.glCompressedTexSubImage2DARB, "glCompressedTexSubImage2DARB");
    Fetch(gGLExt.glGetCompressedTexImageARB, "glGetCompressedTexImageARB");
    // Asks the driver to favour quality over speed when it compresses textures itself; data that
    // is already compressed is not affected.
    glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, GL_NICEST);
    Test(gGLCaps.textureCompressionS3TC, "GL_EXT_texture_compression_s3tc");
  }

  // Vendor paths the renderer never takes: only their flags are kept.
  Test(gGLCaps.texgenReflection, "GL_NV_texgen_reflection");
  Test(gGLCaps.texgenEmboss, "GL_NV_texgen_emboss");
  Test(gGLCaps.registerCombiners, "GL_NV_register_combiners");
  Test(gGLCaps.vertexArrayRange, "GL_NV_vertex_array_range");
  Test(gGLCaps.fence, "GL_NV_fence");
  Test(gGLCaps.vertexArrayObjectATI, "GL_ATI_vertex_array_object");

  LoadBufferObjects();

  // The setting is checked first, so switching it off leaves the flag false and the entry points
  // null, and logs the same warning as a missing extension.
  gGLCaps.pointSprite = gEnableNvPointSpriteExtension && GLHasExtension("GL_NV_point_sprite");
  if (gGLCaps.pointSprite) {
    Log(0, "NV_point_sprite extenstion supported. Good.");
    Fetch(gGLExt.glPointParameteriNV, "glPointParameteriNV");
    Fetch(gGLExt.glPointParameterivNV, "glPointParameterivNV");
  } else {
    Log(1, "Warning! NV_point_sprite extenstion not supported. Performance degradation may occur");
  }

  if (!Test(gGLCaps.textureCubeMap, "GL_ARB_texture_cube_map")) {
    Log(1, "Warning! GL_ARB_texture_cube_map extenstion not supported\n");
  }

  gGLCaps.platformExtensionString = GetPlatformExtensionString() != nullptr;
  if (gGLCaps.platformExtensionString) {
    Log(0, "WGL_EXT_extensions_string supported - good!");
    // From here on a name found only in the window system's string also counts, which covers
    // framebuffer objects, non-power-of-two textures and both blend extensions below.
    gSearchPlatformString = true;
  } else {
    Log(1, "Warning! WGL_EXT_extensions_string not supported");
  }

  LoadFramebufferObjects();
  gGLCaps.textureNonPowerOfTwo = GLHasExtension("GL_ARB_texture_non_power_of_two");

  if (Test(gGLCaps.blendColor, "GL_EXT_blend_color")) {
    Fetch(gGLExt.glBlendColorEXT, "glBlendColorEXT");
  } else {
    Log(1, "Warning! GL_EXT_blend_color not supported");
  }
  if (Test(gGLCaps.blendFuncSeparate, "GL_EXT_blend_func_separate")) {
    Fetch(gGLExt.glBlendFuncSeparateEXT, "glBlendFuncSeparateEXT");
  } else {
    Log(1, "Warning! GL_EXT_blend_func_separate not supported");
  }
}

// Checks the pointer rather than the flag, so the call is also harmless before the extensions are
// loaded.
void GlActiveTexture(GLenum unit) {
  if (gGLExt.glActiveTextureARB) gGLExt.glActiveTextureARB(unit);
}

void GlClientActiveTexture(GLenum unit) {
  if (gGLExt.glClientActiveTextureARB) gGLExt.glClientActiveTextureARB(unit);
}

void GlMultiTexCoord2fv(GLenum unit, const GLfloat* coordinates) {
  if (gGLExt.glMultiTexCoord2fvARB) gGLExt.glMultiTexCoord2fvARB(unit, coordinates);
}

bool GlHasMultitexture() {
  return gGLCaps.multitexture;
}
