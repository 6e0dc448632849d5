#include "render/gl/GLExtensions.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/render/gl/GLFixture.h"

namespace {

struct ListCase {
  const char* list;
  const char* name;
  bool listed;
};

TEST(ExtensionList, NameCountsOnlyAsAWholeListedName) {
  const char* list = "GL_ARB_multitexture GL_EXT_bgra_extended GL_EXT_bgra_x GL_EXT_texture";
  const ListCase cases[] = {
      {list, "GL_ARB_multitexture", true},
      {list, "GL_EXT_texture", true},  // the last name
      {list, "GL_EXT_bgra", false},    // only the start of longer names
      {list, "GL_ARB_multi", false},
      {list, "multitexture", false},  // inside a name
      {list, "GL_EXT_texture ", false},
      {list, "", false},
      {"GL_A GL_A_B", "GL_A_B", true},
      {"GL_A_B GL_A", "GL_A", true},  // found after a longer match
      {"", "GL_A", false},
      {nullptr, "GL_A", false},
  };
  for (const ListCase& c : cases)
    EXPECT_EQ(ExtensionListHas(c.list, c.name), c.listed) << "'" << c.name << "'";
}

TEST(ExtensionList, UserClipPlanesOnlyForTheExactRendererWord) {
  EXPECT_TRUE(RendererHasUserClipPlanes("ATI RADEON 9700 PRO x86/SSE2"));
  EXPECT_FALSE(RendererHasUserClipPlanes("AMD Radeon RX 580"));
  EXPECT_FALSE(RendererHasUserClipPlanes("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_FALSE(RendererHasUserClipPlanes(nullptr));
}

TEST(ExtensionList, SoftwareRasterisersAreTheMesaOnesByName) {
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa X11 Software Rasterizer", true},
      {"swrast", true},
      {"AMD Radeon RX 580", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {nullptr, false},
  };
  for (const auto& c : cases) EXPECT_EQ(RendererIsSoftware(c.renderer), c.software) << c.renderer;
}

class GLExtensions : public test::GLFixture {
 protected:
  bool Listed(const char* name) { return ExtensionListHas(GetGLExtensionString(), name); }
};

TEST_F(GLExtensions, FlagsFollowTheRealExtensionString) {
  ASSERT_EQ(CreateFirst(), 0);
  struct FlagCase {
    bool flag;
    const char* name;
  };
  const FlagCase flags[] = {
      {gGLCaps.multitexture, "GL_ARB_multitexture"},
      {gGLCaps.compiledVertexArray, "GL_EXT_compiled_vertex_array"},
      {gGLCaps.textureEdgeClamp, "GL_EXT_texture_edge_clamp"},
      {gGLCaps.textureEnvCombine, "GL_ARB_texture_env_combine"},
      {gGLCaps.textureEnvCombine3, "GL_ATIX_texture_env_combine3"},
      {gGLCaps.textureEnvCombine4, "GL_NV_texture_env_combine4"},
      {gGLCaps.textureEnvCrossbar, "GL_ARB_texture_env_crossbar"},
      {gGLCaps.bgra, "GL_EXT_bgra"},
      {gGLCaps.secondaryColor, "GL_EXT_secondary_color"},
      {gGLCaps.textureCompression, "GL_ARB_texture_compression"},
      {gGLCaps.registerCombiners, "GL_NV_register_combiners"},
      {gGLCaps.vertexArrayRange, "GL_NV_vertex_array_range"},
      {gGLCaps.fence, "GL_NV_fence"},
      {gGLCaps.vertexArrayObjectATI, "GL_ATI_vertex_array_object"},
      {gGLCaps.vertexBufferObject, "GL_ARB_vertex_buffer_object"},
      {gGLCaps.pointSprite, "GL_NV_point_sprite"},
      {gGLCaps.textureCubeMap, "GL_ARB_texture_cube_map"},
      {gGLCaps.blendColor, "GL_EXT_blend_color"},
      {gGLCaps.blendFuncSeparate, "GL_EXT_blend_func_separate"},
  };
  for (const FlagCase& f : flags) EXPECT_EQ(f.flag, Listed(f.name)) << f.name;
  EXPECT_EQ(gGLCaps.textureCompressionS3TC,
            gGLCaps.textureCompression && Listed("GL_EXT_texture_compression_s3tc"));
  EXPECT_EQ(gGLCaps.combineMask, (gGLCaps.textureEnvCombine ? 1 : 0) | (gGLCaps.textureEnvCombine3 ? 2 : 0) |
                                     (gGLCaps.textureEnvCombine4 ? 4 : 0));
  const bool fbo = Listed("GL_ARB_framebuffer_object") || Listed("GL_EXT_framebuffer_object");
  EXPECT_EQ(gGLCaps.renderTexture, fbo);
  EXPECT_EQ(gGLCaps.pbuffer, fbo);
  EXPECT_EQ(gGLCaps.pixelFormatQuery, fbo);
  EXPECT_EQ(gGLCaps.userClipPlanes,
            RendererHasUserClipPlanes(reinterpret_cast<const char*>(glGetString(GL_RENDERER))));
  // The vendor paths of other makers switch off on Mesa.
  EXPECT_FALSE(gGLCaps.textureEnvCombine3);
  EXPECT_FALSE(gGLCaps.vertexArrayObjectATI);
  EXPECT_FALSE(gGLCaps.userClipPlanes);
}

TEST_F(GLExtensions, EntryPointsExistForThePresentExtensionsAndWork) {
  ASSERT_EQ(CreateFirst(), 0);
  if (gGLCaps.multitexture) {
    EXPECT_GT(gGLCaps.textureUnits, 1);
    EXPECT_NE(gGLExt.glMultiTexCoord4fvARB, nullptr);
    GlActiveTexture(GL_TEXTURE1_ARB);
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    EXPECT_EQ(unit, GL_TEXTURE1_ARB);
    GlActiveTexture(GL_TEXTURE0_ARB);
  } else {
    EXPECT_EQ(gGLCaps.textureUnits, 0);
  }
  if (gGLCaps.vertexBufferObject) {
    ASSERT_NE(gGLExt.glGenBuffersARB, nullptr);
    GLuint buffer = 0;
    gGLExt.glGenBuffersARB(1, &buffer);
    gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    EXPECT_TRUE(gGLExt.glIsBufferARB(buffer));
    gGLExt.glDeleteBuffersARB(1, &buffer);
  }
  if (gGLCaps.framebufferObject) {
    ASSERT_NE(gGLExt.glGenFramebuffers, nullptr);
    GLuint framebuffer = 0;
    gGLExt.glGenFramebuffers(1, &framebuffer);
    EXPECT_NE(framebuffer, 0u);
    gGLExt.glDeleteFramebuffers(1, &framebuffer);
  }
  EXPECT_EQ(gGLExt.glBlendFuncSeparateEXT != nullptr, gGLCaps.blendFuncSeparate);
  EXPECT_EQ(gGLExt.glBlendColorEXT != nullptr, gGLCaps.blendColor);
  EXPECT_EQ(gGLExt.glLockArraysEXT != nullptr, gGLCaps.compiledVertexArray);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLExtensions, WindowSystemStringIsSearchedFromItsStepOn) {
  ASSERT_EQ(CreateFirst(), 0);
  const char* platformString = GetPlatformExtensionString();
  ASSERT_NE(platformString, nullptr);  // EGL under the offscreen driver, GLX under X11
  EXPECT_TRUE(gGLCaps.platformExtensionString);
  EXPECT_EQ(CountLines("WGL_EXT_extensions_string supported - good!"), 1);
  const std::string names = platformString;
  const std::string first = names.substr(0, names.find(' '));
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(GLHasExtension(first.c_str())) << first;
  EXPECT_FALSE(GLHasExtension("GL_no_such_extension"));
}

TEST_F(GLExtensions, PointSpriteSettingOffGivesTheWarningEvenWithTheExtension) {
  gEnableNvPointSpriteExtension = false;
  ASSERT_EQ(CreateFirst(), 0);
  gEnableNvPointSpriteExtension = true;
  EXPECT_FALSE(gGLCaps.pointSprite);
  EXPECT_EQ(gGLExt.glPointParameteriNV, nullptr);
  EXPECT_EQ(
      CountLines("Warning! NV_point_sprite extenstion not supported. Performance degradation may occur"), 1);
  EXPECT_EQ(CountLines("NV_point_sprite extenstion supported. Good."), 0);
}

TEST_F(GLExtensions, TextureUnitsAreLogged) {
  ASSERT_EQ(CreateFirst(), 0);
  EXPECT_EQ(CountLines(std::to_string(gGLCaps.textureUnits) + " texture units found"), 1);
}

}  // namespace
