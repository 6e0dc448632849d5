// The inventory icons of items on a GL context of SDL's offscreen video: a picture shows the icon an
// item's template names (none without one), and an item template without icon texts holds the dummy
// texture 0 bound once for each of its two icons until it goes.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "character/CharacterLayer.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "core/settings/RenderingFeel.h"
#include "mesh/MeshLayer.h"
#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "properties/PropertyRegistry.h"
#include "render/gl/RenderContext.h"
#include "render/textures/TextureManager.h"
#include "scene/ObjectManager.h"
#include "scene/templates/TemplateManager.h"
#include "tests/core/settings/SettingsFixture.h"
#include "tests/render/textures/TextureFiles.h"
#include "ui/UserInterfacePicture.h"

namespace {

// An 8 x 8 TGA of one colour.
std::string Plain(uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> pixels;
  // A TGA pixel is stored blue first, so the arguments go in reversed: Plain(255, 0, 0) writes 0,
  // 0, 255 for each of the 64 pixels, 192 bytes in all.
  for (int i = 0; i < 64; ++i) pixels.insert(pixels.end(), {b, g, r});
  return test::MakeTga(8, 8, 24, pixels);
}

// Builds the chain an item icon needs, each link on the one before: GL context, texture manager,
// property lists, templates, objects. TearDown takes it apart from the other end.
class ItemIcons : public test::SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(platform::StartVideo()) << platform::GetVideoError();
    ASSERT_TRUE(window_.Create(platform::CWindowDesc{"icons", 64, 64, false, 32}, nullptr))
        << platform::GetVideoError();
    ASSERT_EQ(CreateGLContext(window_.GetSDLWindow(), 0, 0, 0, 0, false), 0);
    gRenderingFeel->Use_texture_compression_extension_if_available = 0;
    // The system textures must be on disk before LoadSystemTextures runs below.
    for (const char* name : {"dummy.tga", "ShadowGradient_NoCompressionClamp.tga",
                             "ShadowMask_NoCompressionClamp.tga", "ShadowCircle_Clamp.tga", "fonts.tga"})
      Put(std::string("textures/system/") + name, Plain(255, 0, 255));
    Put("textures/ui/knife.tga", Plain(255, 0, 0));
    ASSERT_TRUE(fs_.MountDirectory("textures", Path("textures").c_str()));
    textures_ = std::make_unique<CTextureManager>();
    // The global only borrows the manager that textures_ owns, hence the reset to null in TearDown
    // before the manager is destroyed.
    gTextureManager = textures_.get();
    textures_->LoadSystemTextures();
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    RegisterCharacterLayer();
    InitPropertyLists();
    templates_ = std::make_unique<CTemplateManager>();
    templates_->Init();
    objects_ = std::make_unique<CObjectManager>();
    objects_->CreateSceneRoot();
  }
  void TearDown() override {
    // Objects go before the templates they were made from. Templates go before the texture
    // manager, because a dying template gives back its icon binds. The GL context outlives them
    // all.
    objects_.reset();
    templates_.reset();
    gTextureManager = nullptr;
    textures_.reset();
    for (int i = 0; i < kRenderingContextCount; ++i) {
      int index = i;
      DeleteGLContext(index);
    }
    ShutdownRenderer();
    window_.Destroy();
    SettingsFixture::TearDown();
  }
  // Makes a loaded template with the icon name, or without one when icon is null, and an object
  // from it. The template manager takes the template over, and the tests do not delete the object.
  CItemObject* Item(const char* name, const char* icon) {
    auto tmpl = std::make_unique<CItemTemplate>(-1, name, nullptr);
    tmpl->SetDefaults();
    tmpl->SetLoaded(true);
    tmpl->Item_inventory_icon.Set(icon);
    // Taken before the move below, which leaves tmpl empty.
    CItemTemplate* raw = tmpl.get();
    templates_->SetTemplateAt(std::move(tmpl), -1);
    return static_cast<CItemObject*>(objects_->CreateObjectFromTemplateObject(raw, nullptr));
  }

  platform::CMainWindow window_;
  std::unique_ptr<CTextureManager> textures_;
  std::unique_ptr<CTemplateManager> templates_;
  std::unique_ptr<CObjectManager> objects_;
};

TEST_F(ItemIcons, APictureShowsTheIconOfTheItemsTemplate) {
  CItemObject* knife = Item("Knife", "knife.tga");
  CItemObject* stone = Item("Stone", nullptr);
  CLEUserInterfacePicture picture("knife.tga");
  // The picture was constructed with knife.tga, so -1 here means that an item without an icon
  // clears the old texture and does not just leave it.
  picture.SetItemIcon(stone, false);
  EXPECT_EQ(picture.GetTextureIndex(0), -1);
  picture.SetItemIcon(knife, false);
  const int32_t shown = picture.GetTextureIndex(0);
  // The index is checked from two sides: the texture found by its file name and the one the
  // template itself holds.
  EXPECT_EQ(shown, textures_->FindTexture("knife.tga", TEXTURE_UI));
  EXPECT_EQ(shown, static_cast<CItemTemplate*>(knife->GetTemplate())->GetIconTexture());
  picture.SetItemIcon(knife, true);  // no background icon
  EXPECT_EQ(picture.GetTextureIndex(0), -1);
}

TEST_F(ItemIcons, WithoutIconTextsTheTemplateHoldsTextureZeroBoundOnceForEachIcon) {
  CTexture* dummy = textures_->GetTexture(0);
  ASSERT_NE(dummy, nullptr);
  // Other holders may have bound the dummy already, so the test compares with this count and not
  // with zero.
  const int binds = dummy->bindRefCount;
  {
    // The inner block ends the template's life before the last check, which needs its destructor
    // to have run.
    CItemTemplate stone(-1, "Stone", nullptr);
    stone.SetDefaults();
    stone.RegisterInventoryIcons();
    EXPECT_EQ(stone.GetIconTexture(), 0);
    EXPECT_EQ(stone.GetBackgroundIconTexture(), 0);
    EXPECT_EQ(dummy->bindRefCount, binds + 2);
    // Registered again, the old binds go first.
    stone.RegisterInventoryIcons();
    // Without the release of the old binds the count would be binds + 4 here.
    EXPECT_EQ(dummy->bindRefCount, binds + 2);
  }
  EXPECT_EQ(dummy->bindRefCount, binds);
}

}  // namespace
