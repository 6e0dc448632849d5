#pragma once
// The light fixture with the Current scene group in force, the effects batcher, a texture manager over
// the demo data's system textures (textures from the source tree, their caches in a fresh folder) and
// the demo data's shader folder: what the projected shadows and the full-screen glow read.

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/settings/SceneMainFeel.h"
#include "core/storage/FileSystem.h"
#include "render/batcher/MeshDataPool.h"
#include "render/fullscreen/FSEffectManager.h"
#include "render/shadows/ProjectedShadowManager.h"
#include "render/textures/TextureManager.h"
#include "tests/render/lights/LightFixture.h"

namespace test {

class ShadowFixture : public LightFixture {
 protected:
  void SetUp() override {
    LightFixture::SetUp();
    if (HasFatalFailure()) return;
    std::string folder = "shadow-fixture-";
    folder += std::to_string(::getpid());
    folder += '-';
    folder += ::testing::UnitTest::GetInstance()->current_test_info()->name();
    cacheDir_ = std::filesystem::temp_directory_path() / folder;
    std::filesystem::create_directories(cacheDir_);
    previousFileSystem_ = gFileSystem;
    gFileSystem = &fs_;
    const std::filesystem::path data = std::filesystem::path(ENGINE_SOURCE_DIR) / "data";
    ASSERT_TRUE(fs_.MountDirectory("textures", (data / "textures").string().c_str()));
    ASSERT_TRUE(fs_.MountDirectory("globals", (data / "globals").string().c_str()));
    ASSERT_TRUE(fs_.MountDirectory("compressed textures", cacheDir_.string().c_str()));
    scene_ = std::make_unique<CSceneMainFeel>(FEEL_SCOPE_LOCAL, nullptr);
    gActiveSceneFeel = scene_.get();
    gMeshEffects.Allocate(4096, 64);
    textures_ = std::make_unique<CTextureManager>();
    gTextureManager = textures_.get();
    textures_->LoadSystemTextures();
    textures_->BindSystemTextures();
    gProjectedShadowManager.ResetRenderTargets();
  }
  void TearDown() override {
    gNRAFlags |= NRA_NODRAW;
    FlushRenderQueue(-1.0f);
    gNRAFlags = kDefaultNRAFlags;
    gFSEffectManager.Close();
    gProjectedShadowManager.FreeRenderTargets();
    gMeshEffects.Release();
    textures_.reset();
    gTextureManager = nullptr;
    gActiveSceneFeel = nullptr;
    scene_.reset();
    gFileSystem = previousFileSystem_;
    LightFixture::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(cacheDir_, ignored);
  }
  // The window pixel where a world point lands with the current matrices.
  static Rgba At(double x, double y, double z) {
    GLdouble model[16], projection[16], wx = 0, wy = 0, wz = 0;
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    gluProject(x, y, z, model, projection, viewport, &wx, &wy, &wz);
    return Pixel(static_cast<int>(wx), static_cast<int>(wy));
  }
  // A camera 150 units above the origin looking down, z towards the bottom of the window.
  static void TopCamera() {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, static_cast<double>(kWidth) / kHeight, 1.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 150, 0, 0, 0, 0, 0, 0, -1);
  }

  CFileSystem fs_;
  CFileSystem* previousFileSystem_ = nullptr;
  std::filesystem::path cacheDir_;
  std::unique_ptr<CSceneMainFeel> scene_;
  std::unique_ptr<CTextureManager> textures_;
};

}  // namespace test
