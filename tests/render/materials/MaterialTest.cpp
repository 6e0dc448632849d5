// Materials with the real effect registry: the text block written and read, the basic and advanced
// choice, equality, copying and the enabled modes.
#include "render/materials/Material.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RendererHooks.h"
#include "scene/SceneHooks.h"
#include "tests/render/lights/LightFixture.h"
#include "tests/support/TempDir.h"

namespace test {
namespace {

class Materials : public LightFixture {
 protected:
  void SetUp() override {
    LightFixture::SetUp();
    if (HasFatalFailure()) return;
    // The file system and the material manager are reached through globals, so the old pointers
    // are kept for TearDown to put back; otherwise they would point into a destroyed fixture.
    previousFs_ = gFileSystem;
    gFileSystem = &fs_;
    previousMaterials_ = gMaterialManager;
    gMaterialManager = &environment_;
    // The order gives the indexes the tests rely on: Wood is entry 0 and Metal entry 1.
    environment_.AddMaterial("Wood");
    environment_.AddMaterial("Metal");
    InstallRendererHooks();
    InstallSceneHooks();
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp, with the hooks going while the fixture's managers
    // are still in place.
    RemoveSceneHooks();
    RemoveRendererHooks();
    gMaterialManager = previousMaterials_;
    gFileSystem = previousFs_;
    LightFixture::TearDown();
  }
  std::string Written(const CMaterial& material) {
    const std::string path = (dir_.Path() / "out.txt").string();
    {
      // The inner scope destroys the output file before the text is read back, so nothing is left
      // in a buffer.
      COutputFile file(path.c_str(), 0);
      EXPECT_TRUE(material.Write(file));
    }
    return ReadFile(path);
  }
  // Returns void because ASSERT_TRUE needs it. A failed open ends this helper only; the calling
  // test goes on with the material unread.
  void ReadInto(CMaterial& material, const std::string& text) {
    const std::string path = (dir_.Path() / "in.txt").string();
    WriteFile(path, text);
    CInputFile file(path.c_str(), 0);
    ASSERT_TRUE(file.IsOpen());
    material.Read(file);
  }

  CTempDir dir_;
  CFileSystem fs_;
  CFileSystem* previousFs_ = nullptr;
  CEnvironmentMaterialManager environment_;
  CEnvironmentMaterialManager* previousMaterials_ = nullptr;
};

TEST_F(Materials, AWrittenBlockStartsWithTheEffectAndEndsWithEnabled) {
  CMaterial material("crate.tga");
  // The whole text is compared, so the order of the keywords and the tabs count as part of the
  // format. No environment material is set yet, and its line is left out.
  EXPECT_EQ(Written(material),
            "    hardware-shader-name\t#Texture&Light\n"
            "    two-sided\t0\n"
            "    blend-mode\t0\n"
            "    blend-mode-shader\t0\n"
            "    color-write\t1\n"
            "    z-write\t1\n"
            "    alpha-write\t0\n"
            "    alpha-test\t1\n"
            "    alpha-test-shader\t1\n"
            "    obstacle\t1\n"
            "    forced-sort-mode\t0\n"
            "    lightmap-shadow\t1\n"
            "    enabled\t1\n");
  material.environmentMaterial = 1;
  material.SetAdvancedEffectByName("#SimpleWater");
  const std::string text = Written(material);
  EXPECT_NE(text.find("    advanced-hardware-shader-name\t#SimpleWater\n    two-sided"), std::string::npos);
  EXPECT_NE(text.find("    environment-material\tMetal\n    enabled\t1\n"), std::string::npos);
}

TEST_F(Materials, ReadingFillsTheShaderValuesThatAreNotGivenAndWritesThemBack) {
  CMaterial material("m");
  // Effect and environment names match whatever their case, the unknown word is passed over, and
  // reading stops at end-material, so the blend mode of 6 after it has no effect. The shader blend
  // mode and alpha test are not given and take the plain values, 4 and 0.
  ReadInto(material,
           "    hardware-shader-name\t#texture&constantcolor\n    two-sided\t2\n    blend-mode\t4\n"
           "    alpha-test\t0\n    unknown-word 17\n    environment-material\twood\n    enabled\t5\n"
           "  end-material\n    blend-mode\t6\n");
  EXPECT_STREQ(material.GetEffectName(), "#Texture&ConstantColor");
  EXPECT_EQ(material.twoSided, 0);  // only 1 means on
  EXPECT_EQ(material.blendMode, 4);
  EXPECT_EQ(material.shaderBlendMode, 4);
  EXPECT_EQ(material.shaderAlphaTest, 0);
  EXPECT_EQ(material.environmentMaterial, 0);
  EXPECT_EQ(material.enabledMode, 5);
  EXPECT_TRUE(material.UsesAlphaBlending());
  EXPECT_NE(Written(material).find("    blend-mode-shader\t4\n"), std::string::npos);
  // The package was bound to the effect with its defaults.
  EXPECT_FLOAT_EQ(material.package->block.values[0], 1.0f);
  EXPECT_FLOAT_EQ(material.package->block.alphaTestLevel, 0.2f);

  // A block without an effect name draws with "#Texture&Light"; the advanced effect goes.
  material.SetAdvancedEffectByName("#SimpleWater");
  // The same material is read a second time, so this shows that values missing from the new block
  // do not leave the old effects behind.
  ReadInto(material, "    two-sided\t1\n");
  EXPECT_STREQ(material.GetEffectName(), "#Texture&Light");
  EXPECT_EQ(material.advancedEffect, nullptr);
  EXPECT_EQ(material.advancedPackage, nullptr);
  EXPECT_EQ(material.twoSided, 1);
}

TEST_F(Materials, LongWordsAreCutAndBadNumbersKeepTheField) {
  CMaterial material("m");
  const std::string longName(600, 'x');
  // Three lines with different outcomes: the cut name matches no entry and leaves -1, the bad
  // number keeps the default 1, and the last value is read as usual.
  ReadInto(material,
           "    environment-material\t" + longName + "\n    obstacle\tnine\n    forced-sort-mode\t3\n");
  EXPECT_EQ(CountContaining("a word longer than 259 characters was cut"), 1);
  EXPECT_EQ(CountContaining("obstacle has no integer value"), 1);
  EXPECT_EQ(material.environmentMaterial, -1);
  // "nine" was taken as the value and refused; the next keyword still reads.
  EXPECT_EQ(material.obstacle, 1);
  EXPECT_EQ(material.forcedSortMode, 3);
}

// A material holds its environment material in one byte: entry 127 is the last it can name; a later
// one is refused with a line instead of wrapping to another entry.
TEST_F(Materials, AnEnvironmentMaterialBeyondTheByteIsRefused) {
  // Counting starts at 2 because the fixture already added entries 0 and 1, so the name m128
  // really is entry 128.
  for (int i = 2; i < 300; ++i) environment_.AddMaterial(("m" + std::to_string(i)).c_str());
  // Squeezed into a signed byte, 128 would turn into -128 and 299 into 43, another valid entry.
  // Both have to give -1 instead.
  const struct {
    const char* name;
    int expected;
  } cases[] = {{"m127", 127}, {"M127", 127}, {"m128", -1}, {"m299", -1}, {"m2", 2}, {"m44", 44}};
  for (const auto& c : cases) {
    CMaterial material("m");
    ReadInto(material, std::string("    environment-material\t") + c.name + "\n");
    EXPECT_EQ(material.environmentMaterial, c.expected) << c.name;
  }
  EXPECT_EQ(CountContaining("Environment material m128 is entry 128, beyond the 127"), 1);
}

TEST_F(Materials, TheAdvancedEffectIsActiveOnlyWhenShadersInObjectsAreOn) {
  CMaterial material("m");
  material.SetAdvancedEffectByName("#SimpleWater");
  // Differs from the plain blend mode, which is 0 by default, so the checks below can tell which
  // of the two was chosen.
  material.shaderBlendMode = 3;
  rendering_->Enable_shaders_in_objects = 0;
  EXPECT_EQ(material.GetActiveEffect(), material.effect);
  EXPECT_EQ(material.GetActivePackage(), material.package.get());
  EXPECT_EQ(material.GetActiveBlendMode(), material.blendMode);
  rendering_->Enable_shaders_in_objects = 1;
  EXPECT_EQ(material.AdvancedEffectUsable(), gHardwareShaderManager.PixelShadersEnabled());
  // Usability also depends on pixel shaders being enabled, so these checks are skipped on a
  // context without them.
  if (material.AdvancedEffectUsable()) {
    EXPECT_EQ(material.GetActiveEffect(), material.advancedEffect);
    EXPECT_EQ(material.GetActiveBlendMode(), 3);
  }
}

TEST_F(Materials, EqualityMapsObstaclesAndEnabledModesAndCopyingReducesThem) {
  CMaterial a("a"), b("b");
  EXPECT_TRUE(a.IsEqual(b));
  // Obstacle values are compared by kind: 3 maps to kind 1, the same as the default 1.
  a.obstacle = 3;
  EXPECT_TRUE(a.IsEqual(b));
  EXPECT_EQ(a.GetObstacleKind(), 1);
  // IsEqual treats mode 4 like mode 1, but IsSameRenderState keeps them apart. Mode 0 differs
  // under IsEqual as well.
  a.enabledMode = 4;
  EXPECT_TRUE(a.IsEqual(b));
  EXPECT_FALSE(a.IsSameRenderState(b));
  a.enabledMode = 0;
  EXPECT_FALSE(a.IsEqual(b));
  a.enabledMode = 1;
  // The effect's parameter values take part in equality, not just the choice of effect.
  b.package->block.values[2] = 0.5f;
  EXPECT_FALSE(a.IsEqual(b));

  CRenderEffect* light = a.effect;
  // Taken before the copy, because CopyFrom replaces the effect and has to give back the
  // references held on the old one.
  const int32_t before = light->GetReferenceCount();
  CMaterial source("source.tga");
  source.SetEffectByName("#SimpleWater");
  source.enabledMode = 5;
  source.blendMode = 4;
  // Set so that the copy can show it leaves the triangle range alone; the target still has 0
  // afterwards.
  source.triangleEnd = 99;
  a.CopyFrom(source);
  EXPECT_EQ(a.enabledMode, 1);
  EXPECT_STREQ(a.GetEffectName(), "#SimpleWater");
  EXPECT_EQ(light->GetReferenceCount(), before - 2);  // the material's count and its package's
  EXPECT_EQ(a.triangleEnd, 0);
  EXPECT_STREQ(a.name.Get(), "source.tga");
  EXPECT_TRUE(a.IsEqual(source));
  // Mode 5 was reduced to 1 by the copy above, whereas 3 is carried over as it is.
  source.enabledMode = 3;
  a.CopyFrom(source);
  EXPECT_EQ(a.enabledMode, 3);
}

TEST_F(Materials, EnabledModesPickTheIntactOrTheDestroyedLook) {
  struct CCase {
    int32_t mode;
    bool destroyed, shown;
  };
  // Mode 4 shows on a destroyed object and mode 5 on an intact one; 0 and 3 stay hidden in the
  // states listed.
  const CCase cases[] = {{0, false, false}, {1, true, true},  {3, false, false}, {4, true, true},
                         {4, false, false}, {5, false, true}, {5, true, false}};
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.mode);
    CMaterial material("m");
    material.enabledMode = c.mode;
    int counter = 0;
    EXPECT_EQ(material.IsEnabledForObject(c.destroyed, false, 0, counter, 1), c.shown);
    // A mode 4 material advances the counter even when it is not shown; the other modes leave it
    // alone.
    EXPECT_EQ(counter, c.mode == 4 ? 1 : 0);
  }
  // With random variants exactly one of three destroyed materials shows: the one the number picks.
  CMaterial variants[3] = {CMaterial("a"), CMaterial("b"), CMaterial("c")};
  // The counter is shared by the three calls and gives each variant its index, 0, 1 and 2.
  // Starting it anew for each material would make them all compare as the first.
  int counter = 0, shown = 0;
  for (CMaterial& m : variants) {
    m.enabledMode = 4;
    shown += m.IsEnabledForObject(true, true, 7, counter, 3) ? 1 : 0;
  }
  EXPECT_EQ(shown, 1);
  int second = 1;  // 7 mod 3 is 1: the second variant
  EXPECT_TRUE(variants[1].IsEnabledForObject(true, true, 7, second, 3));
}

}  // namespace
}  // namespace test
