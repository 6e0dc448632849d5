#pragma once
// The mesh fixture with an animation manager (gAnimationManager) and the folder "Anims" mounted as
// "animations".

#include <filesystem>
#include <memory>
#include <string>

#include "mesh/animation/AnimationManager.h"
#include "tests/mesh/MeshFixture.h"

namespace test {

class AnimationFixture : public MeshFixture {
 protected:
  void SetUp() override {
    MeshFixture::SetUp();
    std::filesystem::create_directories(dir_ / "Anims");
    ASSERT_TRUE(fs_.MountDirectory("animations", Path("Anims").c_str()));
    manager_ = std::make_unique<CAnimationManager>();
    gAnimationManager = manager_.get();
  }
  void TearDown() override {
    gAnimationManager = nullptr;
    manager_.reset();
    MeshFixture::TearDown();
  }
  std::filesystem::path AnimPath(const std::string& relative) const { return dir_ / "Anims" / relative; }

  std::unique_ptr<CAnimationManager> manager_;
};

}  // namespace test
