// Shader parameter packages on a GL context with a real texture manager and effect registry: binding
// effects and their counts, comparing, the savegame chunks (with refused and hostile input) and the
// Current scene group's package chunks.
#include "properties/HardwareShaderParamPackage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/Feel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/FileSystem.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RendererHooks.h"
#include "render/textures/TextureManager.h"
#include "scene/SceneHooks.h"
#include "tests/render/lights/LightFixture.h"
#include "tests/render/textures/TextureFiles.h"
#include "tests/support/TempDir.h"

namespace test {
namespace {

// One chunk as it lies in a save file, with its eight-byte header taken off: the four-character
// tag is kept and the size is implied by the payload's length.
struct ChunkEntry {
  std::string tag;
  std::string payload;
};

// Splits a run of sibling chunks without descending into them; calling it again on a payload gives
// the next level down. Each header is a four-byte tag and a four-byte size that leaves the header
// out, so a 12-byte payload moves the offset on by 20. Empty input gives an empty list.
std::vector<ChunkEntry> Children(const std::string& bytes) {
  std::vector<ChunkEntry> out;
  size_t at = 0;
  while (at + 8 <= bytes.size()) {
    int32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    // A negative size, or one reaching past the end, stops the walk with the chunks read so far.
    // The sign is tested first because the cast to size_t would turn a negative size into a huge
    // one.
    if (size < 0 || at + 8 + static_cast<size_t>(size) > bytes.size()) break;
    out.push_back({bytes.substr(at, 4), bytes.substr(at + 8, static_cast<size_t>(size))});
    at += 8 + static_cast<size_t>(size);
  }
  return out;
}
std::vector<std::string> Tags(const std::vector<ChunkEntry>& entries) {
  std::vector<std::string> tags;
  for (const ChunkEntry& e : entries) tags.push_back(e.tag);
  return tags;
}
// The inverse of Children for one chunk. The tag must have exactly four characters, or the size
// would land at the wrong offset for a reader.
std::string Chunk(const std::string& tag, const std::string& payload) {
  std::string s = tag;
  const int32_t size = static_cast<int32_t>(payload.size());
  s.append(reinterpret_cast<const char*>(&size), 4);
  return s + payload;
}

// Gives each test real textures on disk and a live texture manager, plus two helpers that turn a
// package into a list of chunks and back. Tests can alter that list between Save and Load to feed
// the reader input that the writer would not produce.
class ShaderParamPackages : public LightFixture {
 protected:
  void SetUp() override {
    LightFixture::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // checked here before going on.
    if (HasFatalFailure()) return;
    previousFs_ = gFileSystem;
    gFileSystem = &fs_;
    std::filesystem::create_directories(dir_.Path() / "textures");
    WriteFile(dir_.Path() / "textures" / "sky.tga", MakeTga(4, 4, 32, CountingPixels(4, 4, 32)));
    WriteFile(dir_.Path() / "textures" / "clouds.tga", MakeTga(4, 4, 32, CountingPixels(4, 4, 32, 7)));
    ASSERT_TRUE(fs_.MountDirectory("textures", (dir_.Path() / "textures").string().c_str()));
    rendering_->Use_texture_compression_extension_if_available = 0;
    textures_ = std::make_unique<CTextureManager>();
    gTextureManager = textures_.get();
    textures_->LoadSystemTextures();  // ids 0 to 4; id 0 means no texture to a package
    InstallRendererHooks();
    InstallSceneHooks();
  }
  // Undoes SetUp in reverse: the hooks go first, then the texture manager and its global pointer,
  // and the base fixture is torn down last.
  void TearDown() override {
    RemoveSceneHooks();
    RemoveRendererHooks();
    textures_.reset();
    gTextureManager = nullptr;
    gFileSystem = previousFs_;
    LightFixture::TearDown();
  }
  std::string PathOf(const char* name) const { return (dir_.Path() / name).string(); }
  static float FloatAt(const std::string& bytes, size_t offset) {
    float f;
    std::memcpy(&f, bytes.data() + offset, 4);
    return f;
  }
  // The package's chunks inside a group "PKG_"; the group's children.
  std::vector<ChunkEntry> Save(CHardwareShaderParamPackage& package, const char* name = "package.sav") {
    EXPECT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, PathOf(name).c_str()));
    gChunkSaver.BeginChunk("PKG_");
    package.Serialize(gChunkSaver);
    gChunkSaver.EndChunk("PKG_");
    EXPECT_TRUE(gChunkSaver.Close());
    // The outer list holds the single "PKG_" group, and its payload is split again to reach the
    // package's own chunks. If nothing was written, at(0) throws instead of reading past the end.
    return Children(Children(ReadFile(dir_.Path() / name)).at(0).payload);
  }
  // Rebuilds the file from the given chunks, computing every size afresh, so a payload resized by
  // a test still has a consistent header. A failed ASSERT here leaves only this helper; the
  // calling test runs on.
  void Load(CHardwareShaderParamPackage& package, const std::vector<ChunkEntry>& children,
            const char* name = "package.sav") {
    std::string payload;
    for (const ChunkEntry& e : children) payload += Chunk(e.tag, e.payload);
    WriteFile(dir_.Path() / name, Chunk("PKG_", payload));
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, PathOf(name).c_str()));
    gChunkSaver.BeginChunk("PKG_");
    package.Serialize(gChunkSaver);
    gChunkSaver.EndChunk("PKG_");
    gChunkSaver.Close();
    gChunkSaver.ClearPassState();
  }
  // Looks the GL name up in the current run, so expectations need no fixed texture numbers.
  GLuint GLNameOf(const char* texture) {
    return gTextureManager->GetGLName(gTextureManager->FindTexture(texture, TEXTURE_OBJECT));
  }

  // Declared before fs_ so that it is destroyed after it: the folder outlives the file system
  // mounted on it.
  CTempDir dir_;
  CFileSystem fs_;
  CFileSystem* previousFs_ = nullptr;
  std::unique_ptr<CTextureManager> textures_;
};

TEST_F(ShaderParamPackages, BindingSetsTheAlphaTestLevelAndCountsTheEffectOnce) {
  CHardwareShaderParamPackage package;
  EXPECT_FLOAT_EQ(package.block.alphaTestLevel, 0.5f);
  CRenderEffect* light = gHardwareShaderManager.GetBuiltInEffect(FX_TEXTURE_LIGHT);
  // Read after the lookup, so the differences checked below come from the packages alone.
  const int32_t before = light->GetReferenceCount();
  package.SetShader(light);
  EXPECT_EQ(light->GetReferenceCount(), before + 1);
  EXPECT_FLOAT_EQ(package.block.alphaTestLevel, 0.2f);
  package.SetShader(light);  // rebinding the same effect keeps one count
  EXPECT_EQ(light->GetReferenceCount(), before + 1);

  CHardwareShaderParamPackage copy;
  copy.CopyFrom(&package);
  EXPECT_EQ(copy.effect, light);
  EXPECT_EQ(light->GetReferenceCount(), before + 2);
  // Copying from null unbinds the effect and sets the level to zero, just as SetShader(nullptr)
  // does below.
  copy.CopyFrom(nullptr);
  EXPECT_EQ(copy.effect, nullptr);
  EXPECT_FLOAT_EQ(copy.block.alphaTestLevel, 0.0f);
  package.SetShader(nullptr);
  // The count falls from before + 2 to before only if the copy gave up its hold as well as this
  // package.
  EXPECT_EQ(light->GetReferenceCount(), before);
  EXPECT_FLOAT_EQ(package.block.alphaTestLevel, 0.0f);
  gHardwareShaderManager.ReleaseEffect(light);
}

TEST_F(ShaderParamPackages, EqualityComparesNamesWithoutCaseAndTheBlocks) {
  CHardwareShaderParamPackage a, b;
  EXPECT_FALSE(a.IsEqual(nullptr));
  EXPECT_TRUE(a.IsEqual(&b));
  a.textureNames[2].Set("Sky.TGA");
  b.textureNames[2].Set("sky.tga");
  EXPECT_TRUE(a.IsEqual(&b));
  b.textureNames[3].Set("clouds.tga");
  // A slot named on one side only must differ whichever package does the comparing, hence both
  // directions.
  EXPECT_FALSE(a.IsEqual(&b));
  EXPECT_FALSE(b.IsEqual(&a));
  // Makes the names equal again, so that only the changed block value can cause the next mismatch.
  b.textureNames[3].Clear();
  b.block.values[5] = 1.0f;
  EXPECT_FALSE(a.IsEqual(&b));
}

TEST_F(ShaderParamPackages, ChunksRoundTripAndNamedSlotsGetTheirTextures) {
  CRenderEffect* sky = gHardwareShaderManager.GetBuiltInEffect(FX_SKY_BASIC);
  CHardwareShaderParamPackage package;
  package.SetShader(sky);
  package.textureNames[0].Set("sky.tga");
  package.textureNames[1].Set("clouds.tga");
  package.LoadTextures();
  EXPECT_NE(package.block.textureNames[0], 0);
  EXPECT_EQ(static_cast<GLuint>(package.block.textureNames[1]), GLNameOf("clouds.tga"));

  const std::vector<ChunkEntry> saved = Save(package);
  EXPECT_EQ(Tags(saved), (std::vector<std::string>{"ShdN", "HSPr", "Tx00", "Tx01", "Tx02", "Tx03", "Tx04",
                                                   "Tx05", "Tx06", "Tx07"}));
  // The stored name includes its terminating zero byte.
  EXPECT_EQ(saved[0].payload, std::string("#Sky-Basic") + '\0');
  ASSERT_EQ(saved[1].payload.size(), 228u);
  // Offset 224 is the last float of the 228-byte block.
  EXPECT_FLOAT_EQ(FloatAt(saved[1].payload, 224), 0.2f);
  EXPECT_FLOAT_EQ(FloatAt(saved[1].payload, 96), 1.0f);  // "Texture_2_scale" default

  CHardwareShaderParamPackage loaded;
  const int32_t before = sky->GetReferenceCount();
  Load(loaded, saved);
  EXPECT_EQ(loaded.effect, sky);
  EXPECT_EQ(sky->GetReferenceCount(), before + 1);
  EXPECT_STREQ(loaded.textureNames[1].Get(), "clouds.tga");
  EXPECT_EQ(static_cast<GLuint>(loaded.block.textureNames[0]), GLNameOf("sky.tga"));
  EXPECT_TRUE(loaded.IsEqual(&package));
  // Saving the loaded package again must give the same block byte for byte.
  EXPECT_EQ(Save(loaded, "again.sav")[1].payload, saved[1].payload);

  // A texture name arrives through the sky's "Texture_1" parameter as well.
  void* at = &loaded;
  const CPropertyDesc* texture = sky->GetParameterList()->Find("Texture_1", at);
  ASSERT_NE(texture, nullptr);
  texture->ParseText(at, "clouds.tga");
  // The parameter's number starts at one and the slot's at zero, so "Texture_1" fills slot 0.
  EXPECT_STREQ(loaded.textureNames[0].Get(), "clouds.tga");
  gHardwareShaderManager.ReleaseEffect(sky);
}

TEST_F(ShaderParamPackages, StoredGLNamesOfUnnamedSlotsAreNotTakenOver) {
  // The saving run's GL names mean nothing now: an unnamed slot would bind whatever texture has that
  // number in this run.
  CHardwareShaderParamPackage package;
  package.textureNames[0].Set("sky.tga");
  package.block.textureNames[0] = 900;
  package.block.textureNames[4] = 901;
  std::vector<ChunkEntry> saved = Save(package);
  CHardwareShaderParamPackage loaded;
  // A value already in the slot shows that loading clears it: neither this 5 nor the stored 901
  // may remain.
  loaded.block.textureNames[4] = 5;
  Load(loaded, saved);
  EXPECT_EQ(static_cast<GLuint>(loaded.block.textureNames[0]), GLNameOf("sky.tga"));
  EXPECT_EQ(loaded.block.textureNames[4], 0);
  // Filling a GL name directly stays possible: LoadTextures leaves unnamed slots alone.
  loaded.block.textureNames[5] = 42;
  loaded.LoadTextures();
  EXPECT_EQ(loaded.block.textureNames[5], 42);
}

// A block of the wrong size is refused whole, while an unknown effect name costs only the effect:
// the block beside it, being of the right size, is still taken.
TEST_F(ShaderParamPackages, AWrongSizedBlockAndAnUnknownEffectAreRefused) {
  CHardwareShaderParamPackage source;
  source.block.values[0] = 7.0f;
  std::vector<ChunkEntry> saved = Save(source);

  struct CCase {
    const char* what;
    std::string effectName;
    size_t blockSize;
    const char* logged;
  };
  const CCase cases[] = {
      {"short block", "", 100, "refused a parameter block of 100 bytes"},
      {"long block", "", 300, "refused a parameter block of 300 bytes"},
      {"unknown effect", std::string("#NoSuchEffect") + '\0', 228, "no render effect \"#NoSuchEffect\""},
  };
  for (const CCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ChunkEntry> hostile = saved;
    // Entries 0 and 1 are "ShdN" and "HSPr", in the order the round-trip test checks. The resize
    // cuts the 228 bytes to 100, pads them to 300, or leaves them unchanged in the last case.
    hostile[0].payload = c.effectName;
    hostile[1].payload.resize(c.blockSize, '\x11');
    CHardwareShaderParamPackage loaded;
    CRenderEffect* light = gHardwareShaderManager.GetBuiltInEffect(FX_TEXTURE_LIGHT);
    loaded.SetShader(light);
    // Gives back the lookup's count; the package keeps its own hold on the effect.
    gHardwareShaderManager.ReleaseEffect(light);
    // Differs from the 7 in the file, so the value after loading tells whether the block was taken
    // (7) or refused (3).
    loaded.block.values[0] = 3.0f;
    Load(loaded, hostile);
    EXPECT_EQ(CountContaining(c.logged), 1);
    if (c.blockSize != 228) {
      EXPECT_EQ(loaded.effect, light);  // no name: the effect stays
      EXPECT_FLOAT_EQ(loaded.block.values[0], 3.0f);
    } else {
      EXPECT_EQ(loaded.effect, nullptr);
      EXPECT_FLOAT_EQ(loaded.block.values[0], 7.0f);
    }
  }
}

TEST_F(ShaderParamPackages, TheCurrentSceneGroupStoresItsPackagesAfterItsRecords) {
  // The property lists are registered and initialised before the settings block that uses them is
  // made and updated.
  RegisterSettingsPropertyLists();
  InitPropertyLists();
  CSceneMainFeel feel(2, nullptr);
  // A settings block that names no sky effect leaves built-in 10 on both sky packages.
  feel.UpdateProperties();
  ASSERT_NE(feel.Sky_cylinder_basic_shader.effect, nullptr);
  EXPECT_STREQ(feel.Sky_cylinder_basic_shader.effect->GetName(), "#Sky-Basic");
  EXPECT_STREQ(feel.Sky_ceiling_basic_shader.effect->GetName(), "#Sky-Basic");
  EXPECT_EQ(feel.Full_screen_shader.effect, nullptr);
  feel.Sky_cylinder_basic_shader.textureNames[0].Set("clouds.tga");
  feel.Sky_cylinder_basic_shader.block.values[4] = 0.25f;

  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, PathOf("scene.sav").c_str()));
  feel.SaveLoad(ChunkSaver::MODE_WRITE);
  ASSERT_TRUE(gChunkSaver.Close());
  const std::vector<ChunkEntry> top = Children(ReadFile(dir_.Path() / "scene.sav"));
  EXPECT_EQ(Tags(top), (std::vector<std::string>{"sc_1", "sc_2", "sc_3", "scfs", "Scls", "Scgs"}));
  // The fifth top-level chunk is itself a group, and its first child is a package's effect name.
  EXPECT_EQ(Tags(Children(top[4].payload))[0], "ShdN");

  // The test does not call UpdateProperties on this one, unlike the block that was saved.
  CSceneMainFeel restored(2, nullptr);
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, PathOf("scene.sav").c_str()));
  restored.SaveLoad(ChunkSaver::MODE_READ);
  gChunkSaver.Close();
  gChunkSaver.ClearPassState();
  EXPECT_EQ(restored.Sky_cylinder_basic_shader.effect, feel.Sky_cylinder_basic_shader.effect);
  EXPECT_EQ(restored.Sky_ceiling_basic_shader.effect, feel.Sky_ceiling_basic_shader.effect);
  EXPECT_EQ(restored.Full_screen_shader.effect, nullptr);
  EXPECT_FLOAT_EQ(restored.Sky_cylinder_basic_shader.block.values[4], 0.25f);
  // Only the name was set before saving, and LoadTextures was not called by the test, so this GL
  // name comes from loading the scene.
  EXPECT_EQ(static_cast<GLuint>(restored.Sky_cylinder_basic_shader.block.textureNames[0]),
            GLNameOf("clouds.tga"));
  // The equality above would also hold if both sides were 0, meaning no texture, so that is ruled
  // out here.
  EXPECT_NE(restored.Sky_cylinder_basic_shader.block.textureNames[0], 0);
}

}  // namespace
}  // namespace test
