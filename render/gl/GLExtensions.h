#pragma once
// The GL extensions and capability flags of the renderer.
//
// LoadGLExtensions runs once per renderer lifetime with the first context current: it tests the GL
// extension string (and, from the window-system step on, the EGL or GLX extension string of the context,
// which stands where the WGL string stood), fetches the entry points with SDL_GL_GetProcAddress and logs
// what it found or misses. A missing extension is never fatal: its flag stays false and its entry points
// null; callers test the flag before calling. Render-to-texture, the pixel-format query and pbuffers are
// served by framebuffer objects, so those three flags follow GL_ARB_framebuffer_object (or
// GL_EXT_framebuffer_object). Main thread only.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

struct CGLCapabilities {
  bool multitexture;
  int32_t textureUnits;  // GL_MAX_TEXTURE_UNITS_ARB with multitexture, else 0
  bool compiledVertexArray;
  bool textureEdgeClamp;
  bool textureEnvCombine;
  bool textureEnvCombine3;  // GL_ATIX_texture_env_combine3
  bool textureEnvCombine4;  // GL_NV_texture_env_combine4
  bool textureEnvCrossbar;
  int32_t combineMask;  // 1 combine, 2 combine3, 4 combine4
  bool bgra;
  bool separateSpecularColor;
  bool secondaryColor;
  bool textureCompression;
  bool textureCompressionS3TC;  // tested only with GL_ARB_texture_compression
  bool texgenReflection;
  bool texgenEmboss;
  bool registerCombiners;
  bool vertexArrayRange;
  bool fence;
  bool vertexArrayObjectATI;
  bool vertexBufferObject;
  bool pointSprite;  // GL_NV_point_sprite, and only when the setting allows it
  bool textureCubeMap;
  bool platformExtensionString;  // the window system's extension string was found
  bool renderTexture;            // render-to-texture (framebuffer objects)
  bool pixelFormatQuery;         // render-target formats can be chosen (framebuffer objects)
  bool pbuffer;                  // off-screen render targets (framebuffer objects)
  bool framebufferObject;
  bool blendColor;
  bool blendFuncSeparate;
  bool userClipPlanes;        // the renderer string contains "RADEON"
  bool textureNonPowerOfTwo;  // GL_ARB_texture_non_power_of_two: 2D textures of any size
  bool softwareRasteriser;    // the renderer draws on the processor (Mesa's llvmpipe, softpipe, swrast)
};

// Entry points of the extensions, null when missing.
struct CGLExtensionFunctions {
  PFNGLACTIVETEXTUREARBPROC glActiveTextureARB;
  PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB;
  PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB;
  PFNGLMULTITEXCOORD2FVARBPROC glMultiTexCoord2fvARB;
  PFNGLMULTITEXCOORD3FARBPROC glMultiTexCoord3fARB;
  PFNGLMULTITEXCOORD3FVARBPROC glMultiTexCoord3fvARB;
  PFNGLMULTITEXCOORD4FARBPROC glMultiTexCoord4fARB;
  PFNGLMULTITEXCOORD4FVARBPROC glMultiTexCoord4fvARB;
  PFNGLLOCKARRAYSEXTPROC glLockArraysEXT;
  PFNGLUNLOCKARRAYSEXTPROC glUnlockArraysEXT;
  PFNGLSECONDARYCOLOR3FEXTPROC glSecondaryColor3fEXT;
  PFNGLSECONDARYCOLOR3FVEXTPROC glSecondaryColor3fvEXT;
  PFNGLSECONDARYCOLORPOINTEREXTPROC glSecondaryColorPointerEXT;
  PFNGLCOMPRESSEDTEXIMAGE2DARBPROC glCompressedTexImage2DARB;
  PFNGLCOMPRESSEDTEXSUBIMAGE2DARBPROC glCompressedTexSubImage2DARB;
  PFNGLGETCOMPRESSEDTEXIMAGEARBPROC glGetCompressedTexImageARB;
  PFNGLBINDBUFFERARBPROC glBindBufferARB;
  PFNGLDELETEBUFFERSARBPROC glDeleteBuffersARB;
  PFNGLGENBUFFERSARBPROC glGenBuffersARB;
  PFNGLISBUFFERARBPROC glIsBufferARB;
  PFNGLBUFFERDATAARBPROC glBufferDataARB;
  PFNGLBUFFERSUBDATAARBPROC glBufferSubDataARB;
  PFNGLGETBUFFERSUBDATAARBPROC glGetBufferSubDataARB;
  PFNGLMAPBUFFERARBPROC glMapBufferARB;
  PFNGLUNMAPBUFFERARBPROC glUnmapBufferARB;
  PFNGLGETBUFFERPARAMETERIVARBPROC glGetBufferParameterivARB;
  PFNGLGETBUFFERPOINTERVARBPROC glGetBufferPointervARB;
  PFNGLPOINTPARAMETERINVPROC glPointParameteriNV;
  PFNGLPOINTPARAMETERIVNVPROC glPointParameterivNV;
  // Framebuffer objects (the ARB entry points, or the EXT ones under the same names).
  PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer;
  PFNGLFRAMEBUFFERTEXTURE2DPROC glFramebufferTexture2D;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatus;
  PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers;
  PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffers;
  PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStorage;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer;
  PFNGLGENERATEMIPMAPPROC glGenerateMipmap;
  PFNGLBLENDCOLOREXTPROC glBlendColorEXT;
  PFNGLBLENDFUNCSEPARATEEXTPROC glBlendFuncSeparateEXT;
  // Sync objects (GL_ARB_sync): the frame fence of the swap.
  PFNGLFENCESYNCPROC glFenceSync;
  PFNGLCLIENTWAITSYNCPROC glClientWaitSync;
  PFNGLDELETESYNCPROC glDeleteSync;
};

// All false / null until LoadGLExtensions ran; not cleared by ShutdownRenderer.
extern CGLCapabilities gGLCaps;
extern CGLExtensionFunctions gGLExt;

// The Rendering setting "Enable_nv_point_sprite_extension" (on by default); the settings group sets it
// before the first context is made.
extern bool gEnableNvPointSpriteExtension;

// Tests the extensions, fetches their entry points and sets the flags; call with a context current.
void LoadGLExtensions();
// True when the name is listed in the GL extension string or (once LoadGLExtensions reached the window
// system's string) in that string. An empty name or one with a space is never listed.
bool GLHasExtension(const char* name);
// The same test on one space-separated list. Pure.
bool ExtensionListHas(const char* list, const char* name);
// True when the renderer string names a RADEON (exact case). Pure.
bool RendererHasUserClipPlanes(const char* renderer);
// True when the renderer string names one of Mesa's software rasterisers. Pure.
bool RendererIsSoftware(const char* renderer);

// The GL extension string of the current context ("" when none; joined from glGetStringi on core
// contexts), and the window system's (EGL or GLX) extension string of the current context (null when
// neither is current).
const char* GetGLExtensionString();
const char* GetPlatformExtensionString();

// Multitexture calls through the fetched entry points (unit = GL_TEXTURE0_ARB + n); nothing without
// multitexture.
void GlActiveTexture(GLenum unit);
void GlClientActiveTexture(GLenum unit);
void GlMultiTexCoord2fv(GLenum unit, const GLfloat* coordinates);
bool GlHasMultitexture();
