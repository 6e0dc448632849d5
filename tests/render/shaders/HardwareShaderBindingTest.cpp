// The binding of a material to one part of a hardware-skinned mesh, with the real effect registry and
// texture manager on a GL context: the effect it counts, the base texture it fills in, its palette and
// the index range it may own.
#include "render/shaders/HardwareShaderBinding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/storage/FileSystem.h"
#include "properties/HardwareShaderParamPackage.h"
#include "render/buffers/IndexBuffer.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RendererHooks.h"
#include "render/materials/Material.h"
#include "render/textures/TextureManager.h"
#include "scene/SceneHooks.h"
#include "tests/render/lights/LightFixture.h"
#include "tests/render/textures/TextureFiles.h"
#include "tests/support/TempDir.h"

namespace test {
namespace {

// A range that counts its deletions.
class CountedRange : public CAGPIndexBufferRange {
 public:
  // The counter is held by reference, so the int must outlive the range; the test declares it
  // ahead of the binding that deletes ranges.
  explicit CountedRange(int& deleted) : CAGPIndexBufferRange(nullptr, PRIM_TRIANGLES), deleted_(deleted) {}
  ~CountedRange() override { ++deleted_; }

 private:
  int& deleted_;
};

// Gives the tests a texture manager that reads from a temporary folder. The file system is swapped
// in and the folder mounted before the manager is created, so crate.tga can be found when a test
// loads it.
class ShaderBindings : public LightFixture {
 protected:
  void SetUp() override {
    LightFixture::SetUp();
    if (HasFatalFailure()) return;
    previousFs_ = gFileSystem;
    gFileSystem = &fs_;
    std::filesystem::create_directories(dir_.Path() / "textures");
    WriteFile(dir_.Path() / "textures" / "crate.tga", MakeTga(4, 4, 32, CountingPixels(4, 4, 32)));
    ASSERT_TRUE(fs_.MountDirectory("textures", (dir_.Path() / "textures").string().c_str()));
    rendering_->Use_texture_compression_extension_if_available = 0;
    textures_ = std::make_unique<CTextureManager>();
    gTextureManager = textures_.get();
    textures_->LoadSystemTextures();
    InstallRendererHooks();
    InstallSceneHooks();
  }
  void TearDown() override {
    // Taken down in the reverse order of setup: the hooks go before the texture manager, and the
    // manager is destroyed before the base fixture's own teardown.
    RemoveSceneHooks();
    RemoveRendererHooks();
    textures_.reset();
    gTextureManager = nullptr;
    gFileSystem = previousFs_;
    LightFixture::TearDown();
  }
  // The material's texture loaded and bound, as a mesh's material holds it.
  GLuint GiveTexture(CMaterial& material, const char* name) {
    material.textureId = textures_->RegisterTexture(name, TEXTURE_OBJECT);
    textures_->LoadTexture(material.textureId, 0);
    return textures_->GetTexture(material.textureId)->Bind();
  }

  CTempDir dir_;
  CFileSystem fs_;
  CFileSystem* previousFs_ = nullptr;
  std::unique_ptr<CTextureManager> textures_;
};

TEST_F(ShaderBindings, BindingAMaterialCountsItsEffectAndFillsAnEmptyBaseTexture) {
  CMaterial material("crate.tga");
  const GLuint glName = GiveTexture(material, "crate.tga");
  ASSERT_GT(glName, 0u);
  material.alphaTest = material.shaderAlphaTest = 0;
  material.blendMode = material.shaderBlendMode = 2;
  material.SetAdvancedEffectByName("#SimpleWater");
  ASSERT_NE(material.advancedPackage, nullptr);
  material.advancedPackage->block.textureNames[0] = 77;  // a name of its own stays
  CRenderEffect* effect = material.GetActiveEffect();
  ASSERT_NE(effect, nullptr);
  // Other holders may already count on the effect, so the checks below are relative to this
  // starting value.
  const int32_t count = effect->GetReferenceCount();
  {
    CHardwareShaderBinding binding(&material);
    EXPECT_EQ(binding.GetMaterial(), &material);
    EXPECT_EQ(binding.GetEffect(), effect);
    EXPECT_EQ(binding.GetPackage(), material.GetActivePackage());
    EXPECT_EQ(effect->GetReferenceCount(), count + 1);
    EXPECT_EQ(binding.GetAlphaTest(), 0);
    EXPECT_EQ(binding.GetBlendMode(), 2);
    // Slot 0 of this block was empty and receives the GL name, while the advanced package's slot
    // was already 77 and must survive the same binding.
    EXPECT_EQ(material.package->block.textureNames[0], static_cast<int32_t>(glName));
    EXPECT_EQ(material.advancedPackage->block.textureNames[0], 77);
    // Binding again holds one count, not two.
    binding.SetMaterial(&material);
    EXPECT_EQ(effect->GetReferenceCount(), count + 1);
    binding.SetMaterial(nullptr);
    EXPECT_EQ(effect->GetReferenceCount(), count);
    EXPECT_EQ(binding.GetEffect(), nullptr);
    EXPECT_EQ(binding.GetPackage(), nullptr);
    // Bound once more so that the destructor has a count to give back; without this the check
    // after the scope would pass even if destruction released nothing.
    binding.SetMaterial(&material);
  }
  EXPECT_EQ(effect->GetReferenceCount(), count);
}

TEST_F(ShaderBindings, ThePaletteIsACopyAndAnOwnedRangeGoesWithTheBinding) {
  CMaterial material("crate.tga");
  int deleted = 0;
  // Only ever lent to the binding, so the test deletes it itself at the end.
  auto* kept = new CountedRange(deleted);
  {
    CHardwareShaderBinding binding(&material);
    // These are the values of a freshly made material, the opposite of the 0 and 2 set by hand in
    // the test above.
    EXPECT_EQ(binding.GetAlphaTest(), 1);
    EXPECT_EQ(binding.GetBlendMode(), 0);
    uint8_t bones[3] = {4, 9, 2};
    binding.SetData(3, bones);
    // Changed after SetData on purpose: a binding that kept the caller's pointer would now read 0
    // where the copy still holds 9.
    bones[1] = 0;
    ASSERT_EQ(binding.GetPaletteLength(), 3);
    EXPECT_EQ(binding.GetPalette()[1], 9);
    // A length of zero drops the palette even though the pointer passed is not null.
    binding.SetData(0, bones);
    EXPECT_EQ(binding.GetPaletteLength(), 0);
    EXPECT_EQ(binding.GetPalette(), nullptr);
    binding.SetCenter(CVector3(1, 2, 3));
    EXPECT_FLOAT_EQ(binding.GetCenter().z, 3.0f);

    binding.SetVertexSource(new CountedRange(deleted), true);
    // If the old range were deleted before the two pointers are compared, the binding would be
    // left holding a dead one.
    binding.SetVertexSource(binding.GetRange(), true);  // the same range again is kept
    EXPECT_EQ(deleted, 0);
    // Replacing the owned range deletes it, which is the first deletion, and the binding now only
    // borrows.
    binding.SetVertexSource(kept, false);
    EXPECT_EQ(deleted, 1);
    binding.SetVertexSource(new CountedRange(deleted), true);
    EXPECT_EQ(deleted, 1);  // the borrowed one is not deleted
  }
  // The second deletion is the range still owned when the binding went out of scope. The borrowed
  // one is not counted until the delete below.
  EXPECT_EQ(deleted, 2);
  delete kept;
}

}  // namespace
}  // namespace test
