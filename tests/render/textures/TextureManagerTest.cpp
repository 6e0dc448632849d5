// The texture manager on a real GL context (Mesa llvmpipe on SDL's offscreen video): registration and
// name flags, loads through the TEXTURE cache with real DXT compression, the dummy texture, binds and
// the released list, degradation, the statistics block and lightmap pages.
#include "render/textures/TextureManager.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/log/ProcessInfo.h"
#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "render/batcher/MeshDataPool.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/RenderContext.h"
#include "render/overlay/Overlay.h"
#include "render/textures/LightmapTexture.h"
#include "tests/core/settings/SettingsFixture.h"
#include "tests/render/textures/TextureFiles.h"

namespace {

using test::MakeTga;

// Each test gets a fresh window, GL context and pair of mounted folders, one for the TGA sources
// and one for the compressed cache. Manager() then builds the texture manager over them and
// publishes it in gTextureManager. A test drops its files with Put, registers a name to get an id,
// loads that id and binds the texture, then checks the returned ids, the GL state, the files on
// disk and the log. The log and the engine globals are shared through the whole test, so logged
// counts add up over several managers and changed settings are set back.
class TextureManagerTest : public test::SettingsFixture {
 protected:
  void SetUp() override {
    SettingsFixture::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // checked here before a window is built on it.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(platform::StartVideo()) << platform::GetVideoError();
    ASSERT_TRUE(window_.Create(platform::CWindowDesc{"gl", 64, 64, false, 32}, nullptr))
        << platform::GetVideoError();
    ASSERT_EQ(CreateGLContext(window_.GetSDLWindow(), 0, 0, 0, 0, false), 0);
    // The tests compare exact DXT formats and byte sizes, which mean nothing on a GL without this
    // extension.
    ASSERT_TRUE(gGLCaps.textureCompressionS3TC) << "the GL offers no S3TC compression";
    // The empty files make both folders exist before they are mounted below.
    Put("textures/system/.keep", "");
    Put("compressed textures/.keep", "");
    ASSERT_TRUE(fs_.MountDirectory("textures", Path("textures").c_str()));
    ASSERT_TRUE(fs_.MountDirectory("compressed textures", Path("compressed textures").c_str()));
    // Editor mode lets a TGA that is newer than its cache be compressed again. In
    // ENGINE_LOCAL_GAME that does not happen, and one test switches modes to show it.
    gEngineMode = ENGINE_LOCAL_EDITOR;
    gRenderingFeel->Texture_filtering = 1;
  }
  void TearDown() override {
    // The manager goes first, while the GL context that its texture names belong to still exists.
    // The global is a raw pointer into it and is cleared straight after.
    manager_.reset();
    gTextureManager = nullptr;
    gHeldTextures.clear();
    for (int i = 0; i < kRenderingContextCount; ++i) {
      // The call gets a copy, so whatever it does with its argument cannot disturb the loop
      // counter.
      int index = i;
      DeleteGLContext(index);
    }
    ShutdownRenderer();
    window_.Destroy();
    gEngineMode = ENGINE_LOCAL_GAME;
    SettingsFixture::TearDown();
  }
  // A manager with the five system textures on disk (all 24-bit 8 x 8, the fonts 32-bit with alpha).
  CTextureManager& Manager(bool withSystemFiles = true) {
    if (withSystemFiles) {
      for (const char* name : {"dummy.tga", "ShadowGradient_NoCompressionClamp.tga",
                               "ShadowMask_NoCompressionClamp.tga", "ShadowCircle_Clamp.tga"}) {
        Put(std::string("textures/system/") + name, MakeTga(8, 8, 24, test::CountingPixels(8, 8, 24)));
      }
      std::vector<uint8_t> font = test::CountingPixels(16, 8, 32);
      Put("textures/system/fonts.tga", MakeTga(16, 8, 32, font));
    }
    // A second call builds the new manager before the old one is destroyed by the assignment.
    // References returned by an earlier call are dead from here on, so tests that call Manager()
    // again go through gTextureManager.
    manager_ = std::make_unique<CTextureManager>();
    gTextureManager = manager_.get();
    manager_->LoadSystemTextures();
    return *manager_;
  }
  // Counts lines that contain the text, not occurrences within a line, over everything Lines()
  // returns. A shorter text also matches longer lines that begin the same way.
  int CountLogged(const std::string& text) {
    int n = 0;
    for (const std::string& line : Lines()) n += line.find(text) != std::string::npos;
    return n;
  }
  // Sets the file's time relative to now. Positive seconds put it in the future, so it is clearly
  // newer than files just written, even where file times are coarse.
  void Touch(const std::string& relative, int seconds) {
    const auto path = dir_ / relative;
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(seconds));
  }

  platform::CMainWindow window_;
  std::unique_ptr<CTextureManager> manager_;
};

TEST_F(TextureManagerTest, NamesAreFoundWithoutCaseAndKindsKeepThemApart) {
  CTextureManager& m = Manager();
  const int32_t rock = m.RegisterTexture("Rock.TGA", TEXTURE_OBJECT);
  // The system textures take the ids from 0 up to SYSTEM_TEXTURE_COUNT - 1, so the first texture a
  // test registers gets exactly that count as its id.
  EXPECT_EQ(rock, SYSTEM_TEXTURE_COUNT);
  EXPECT_STREQ(m.GetTexture(rock)->name, "rock.tga");
  EXPECT_EQ(m.FindTexture("rock.tga", TEXTURE_OBJECT), rock);
  EXPECT_EQ(m.RegisterTexture("ROCK.tga", TEXTURE_OBJECT), rock);
  // The kind is part of the key: the same name under another kind is a separate entry with its own
  // id.
  EXPECT_NE(m.RegisterTexture("rock.tga", TEXTURE_CHARACTER), rock);
  // The search by name alone takes no kind. With both an object and a character entry present it
  // gives the one registered first.
  EXPECT_EQ(m.FindTextureByName("rock.TGA"), rock);
  EXPECT_EQ(m.FindTexture("stone.tga", TEXTURE_OBJECT), -1);
  EXPECT_EQ(m.FindTexture(nullptr, TEXTURE_OBJECT), -1);
  EXPECT_STREQ(m.GetTexture(m.RegisterTexture(nullptr, TEXTURE_OBJECT))->name, "<system>");
  EXPECT_EQ(m.GetTexture(rock)->nameHash, TextureNameHash("rock.tga"));
  // With textures disabled, both registration and the search by name answer 0, the dummy's id,
  // even for rock.tga, which is already registered.
  gEngineFeel->Disable_textures = 1;
  EXPECT_EQ(m.RegisterTexture("other.tga", TEXTURE_OBJECT), 0);
  EXPECT_EQ(m.FindTextureByName("rock.tga"), 0);
  gEngineFeel->Disable_textures = 0;
}

TEST_F(TextureManagerTest, NameFlags) {
  CTextureManager& m = Manager();
  struct Case {
    const char* name;
    int kind;
    bool clampS, clampT, mipmaps, filtering, compression, cube;
  };
  // The rows pin down how flags combine. With both _clampx and _clampy in the name only S is
  // clamped, a cube map is clamped both ways whatever its name asks, and TEXTURE_UI_CLAMPED clamps
  // without any flag in the name. The flags are matched without regard to case.
  const Case cases[] = {
      {"a.tga", TEXTURE_OBJECT, false, false, true, true, true, false},
      {"a_clampx.tga", TEXTURE_OBJECT, true, false, true, true, true, false},
      {"a_clampy.tga", TEXTURE_OBJECT, false, true, true, true, true, false},
      {"a_clampx_clampy.tga", TEXTURE_OBJECT, true, false, true, true, true, false},
      {"a_Clamp.tga", TEXTURE_OBJECT, true, true, true, true, true, false},
      {"b.tga", TEXTURE_UI_CLAMPED, true, true, true, true, true, false},
      {"sky_cubemap_clampx.tga", TEXTURE_OBJECT, true, true, true, true, true, true},
      {"x_NoMipmaps_nofilter_NoCompression.tga", TEXTURE_OBJECT, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    const CTexture& t = *m.GetTexture(m.RegisterTexture(c.name, c.kind));
    EXPECT_EQ(t.clampS, c.clampS) << c.name;
    EXPECT_EQ(t.clampT, c.clampT) << c.name;
    EXPECT_EQ(t.mipmaps, c.mipmaps) << c.name;
    EXPECT_EQ(t.filtering, c.filtering) << c.name;
    EXPECT_EQ(t.compressionAllowed, c.compression) << c.name;
    EXPECT_EQ(t.cubeMap, c.cube) << c.name;
  }
}

TEST_F(TextureManagerTest, TheFirstLoadCompressesTheCacheAndLaterLoadsReadIt) {
  Put("textures/Characters/Hero.tga", MakeTga(64, 32, 24, test::CountingPixels(64, 32, 24)));
  CTextureManager& m = Manager();
  // The bare name is enough: the character kind leads to the Characters folder, and the file is
  // found although it is spelled Hero.tga on disk.
  const int32_t id = m.RegisterTexture("hero.tga", TEXTURE_CHARACTER);
  // Read through the same file system the manager uses, so that the number can be matched in the
  // log line below.
  const uint32_t tgaTime = fs_.GetFileTime("textures\\Characters\\hero.tga", nullptr, nullptr);
  const size_t before = Lines().size();
  ASSERT_EQ(m.LoadTexture(id, TEXTURE_LOAD_NORMAL), id);
  const std::vector<std::string> lines = Lines();
  // The load logs exactly two lines. The first compares the TGA's time with 0 because no cache
  // file exists yet.
  ASSERT_EQ(lines.size(), before + 2);
  EXPECT_EQ(lines[before],
            "TGA is newer than the TEXTURE files: " + std::to_string(static_cast<int>(tgaTime)) + " vs 0");
  EXPECT_EQ(lines[before + 1], "Compressing texture: textures\\Characters\\hero.tga");
  const auto cache = dir_ / "compressed textures" / "characters" / "hero.texture";
  const std::string file = test::ReadFile(cache);
  // A 33-byte header and the whole DXT1 mipmap chain at 8 bytes a block: 1024 + 256 + 64 + 16 + 8
  // + 8 + 8 = 1384 for 64 x 32 down to 1 x 1. Levels smaller than 4 x 4 still take a full block.
  ASSERT_EQ(file.size(), 1417u);
  EXPECT_EQ(file.substr(0, 8), "S3TCDXT1");
  EXPECT_EQ(m.GetTexture(id)->image->compression, TEXTURE_COMPRESSION_DXT1);

  // The GL texture holds the chain.
  const GLuint name = m.GetTexture(id)->Bind();
  ASSERT_NE(name, 0u);
  GLint format = 0, width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(format, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(m.GetTexture(id)->uploadedBytes, 1384);

  // A second manager (a second run) reads the cache.
  Manager();
  const int32_t again = gTextureManager->RegisterTexture("hero.tga", TEXTURE_CHARACTER);
  ASSERT_EQ(gTextureManager->LoadTexture(again, TEXTURE_LOAD_NORMAL), again);
  // The log still holds the line from the first manager, so a count of 1 means that this load
  // compressed nothing.
  EXPECT_EQ(CountLogged("Compressing texture: textures\\Characters\\hero.tga"), 1);
  EXPECT_EQ(gTextureManager->GetTexture(again)->image->compression, TEXTURE_COMPRESSION_DXT1);

  // A touched TGA is compressed again, but not in the game.
  Touch("textures/Characters/Hero.tga", 10);
  gEngineMode = ENGINE_LOCAL_GAME;
  Manager();
  gTextureManager->LoadTexture(gTextureManager->RegisterTexture("hero.tga", TEXTURE_CHARACTER), 0);
  EXPECT_EQ(CountLogged("Compressing texture: textures\\Characters\\hero.tga"), 1);
  gEngineMode = ENGINE_LOCAL_EDITOR;
  Manager();
  gTextureManager->LoadTexture(gTextureManager->RegisterTexture("hero.tga", TEXTURE_CHARACTER), 0);
  // The TGA is still newer than its cache because the load in game mode left the cache alone. The
  // editor load therefore adds the second line.
  EXPECT_EQ(CountLogged("Compressing texture: textures\\Characters\\hero.tga"), 2);
}

TEST_F(TextureManagerTest, ADamagedCacheIsRebuiltFromItsTga) {
  Put("textures/Rock.tga", MakeTga(16, 16, 24, test::CountingPixels(16, 16, 24)));
  // The header announces 184 bytes, the DXT1 chain of a 16 x 16 image (128 + 32 + 8 + 8 + 8), but
  // only 100 follow.
  Put("compressed textures/rock.texture", test::MakeCache("S3TC", "DXT1", 16, 16, 184, 24, false, 100));
  // The cache is made newer than its TGA, so the times alone would let it be used. Only the damage
  // can cause the rebuild.
  Touch("compressed textures/rock.texture", 20);
  CTextureManager& m = Manager();
  const int32_t id = m.RegisterTexture("rock.tga", TEXTURE_OBJECT);
  ASSERT_EQ(m.LoadTexture(id, 0), id);
  EXPECT_EQ(CountLogged("Damaged TEXTURE file compressed textures\\rock.texture (shorter than its data)"), 1);
  EXPECT_EQ(test::ReadFile(dir_ / "compressed textures" / "rock.texture").size(), 33u + 184u);
}

TEST_F(TextureManagerTest, ADamagedCacheSaysItIsRebuiltOnlyWhenItsTgaIsThere) {
  struct Case {
    const char* name;
    bool withTga;
    const char* line;
  };
  const Case cases[] = {
      {"stone", true,
       "Damaged TEXTURE file compressed textures\\stone.texture (shorter than its data): rebuilding it"},
      {"gone", false, "Damaged TEXTURE file compressed textures\\gone.texture (shorter than its data)"},
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    if (c.withTga) Put("textures/" + name + ".tga", MakeTga(16, 16, 24, test::CountingPixels(16, 16, 24)));
    Put("compressed textures/" + name + ".texture",
        test::MakeCache("S3TC", "DXT1", 16, 16, 184, 24, false, 100));
    Touch("compressed textures/" + name + ".texture", 20);
  }
  CTextureManager& m = Manager();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is shared by both cases, so the second one is judged by the growth of this count.
    const int before = CountLogged("rebuilding it");
    const int32_t id = m.RegisterTexture((std::string(c.name) + ".tga").c_str(), TEXTURE_OBJECT);
    m.LoadTexture(id, 0);
    EXPECT_EQ(CountLogged(c.line), 1);
    // The line expected for the case without a TGA is also the beginning of the longer one, so the
    // check above would accept either. This one tells them apart.
    EXPECT_EQ(CountLogged("rebuilding it"), before + (c.withTga ? 1 : 0));
  }
}

TEST_F(TextureManagerTest, OnlyTexturesBeyondTheSystemOnesAreRuntimeRegistrations) {
  // The query is set before the manager exists and answers true throughout, so the system textures
  // are registered under it as well and must still log nothing.
  CTextureManager::SetRuntimeQuery([] { return true; });
  CTextureManager& m = Manager();
  EXPECT_EQ(CountLogged("Runtime texture registration"), 0);
  m.RegisterTexture("late.tga", TEXTURE_OBJECT);
  EXPECT_EQ(CountLogged("Runtime texture registration: late.tga"), 1);
  // The query is a static of the class and would otherwise outlive this test's manager.
  CTextureManager::SetRuntimeQuery(nullptr);
}

TEST_F(TextureManagerTest, TheBatcherPoolsReportTheirGLStorage) {
  gMeshEffects.Allocate(1000, 10);
  gMeshParticles.Allocate(3000, 5);
  // 32 bytes and one 16-bit index a vertex of capacity, kept in GL buffers.
  EXPECT_EQ(gMeshEffects.GetBufferMemory(), 34 * 1000);
  EXPECT_EQ(gMeshParticles.GetBufferMemory(), 34 * 3000);
  Manager().ReportStatistics(0);
  // 34 bytes for each of 1000 vertices is 34000 bytes, and 34000 / 1024 = 33.203. The particle
  // pool gives 102000 / 1024 = 99.609 in the same way.
  EXPECT_EQ(CountLogged("AGP MeshEffects buffer data: 33.203 KB"), 1);
  EXPECT_EQ(CountLogged("AGP MeshParticle buffer data: 99.609 KB"), 1);
  gMeshEffects.Release();
  gMeshParticles.Release();
  Manager().ReportStatistics(0);
  EXPECT_EQ(CountLogged("AGP MeshEffects buffer data: 0.000 KB"), 1);
}

TEST_F(TextureManagerTest, AMissingFileGivesTheDummyOnceLoggedAndBindsIt) {
  CTextureManager& m = Manager();
  // The dummy is bound first so that its GL name is known and can be compared with what the
  // missing texture binds.
  const GLuint dummy = m.GetTexture(0)->Bind();
  ASSERT_NE(dummy, 0u);
  const int32_t id = m.RegisterTexture("missing.tga", TEXTURE_OBJECT);
  EXPECT_EQ(m.LoadTexture(id, TEXTURE_LOAD_NORMAL), 0);
  // The second attempt fails in the same way but logs nothing more. The texture is marked
  // cannotLoad after a failure.
  EXPECT_EQ(m.LoadTexture(id, TEXTURE_LOAD_NORMAL), 0);
  EXPECT_EQ(CountLogged("DANGER: Cannot load texture missing.tga from 'textures\\missing.tga'."), 1);
  EXPECT_TRUE(m.GetTexture(id)->cannotLoad);
  EXPECT_EQ(m.GetTexture(id)->Bind(), dummy);
  EXPECT_EQ(CountLogged("DANGER: Dummy will be used instead!"), 1);

  const int32_t quiet = m.RegisterTexture("missing_too.tga", TEXTURE_OBJECT);
  EXPECT_EQ(m.LoadTexture(quiet, TEXTURE_LOAD_QUIET), 0);
  EXPECT_EQ(CountLogged("DANGER: Cannot load texture missing_too.tga"), 0);
  // An id that was never registered gives -1, unlike a failed load of a registered one, which
  // gives 0 for the dummy.
  EXPECT_EQ(m.LoadTexture(999, 0), -1);
}

TEST_F(TextureManagerTest, DamagedFilesGiveOneErrorAndTheDummy) {
  const std::string good = MakeTga(8, 8, 24, test::CountingPixels(8, 8, 24));
  // The cut leaves the 18-byte TGA header whole but far fewer than the 192 bytes of pixels that it
  // announces.
  Put("textures/short.tga", good.substr(0, 60));
  // Type 10 is run-length encoded true colour in the TGA format. The loader refuses it by its
  // type.
  Put("textures/rle.tga", MakeTga(1, 1, 24, {1, 2, 3}, {.type = 10}));
  CTextureManager& m = Manager();
  for (const char* name : {"short.tga", "rle.tga"}) {
    const int32_t id = m.RegisterTexture(name, TEXTURE_OBJECT);
    EXPECT_EQ(m.LoadTexture(id, 0), 0) << name;
  }
  EXPECT_EQ(CountLogged("Texture 'textures\\short.tga' is shorter than its pixels"), 1);
  EXPECT_EQ(CountLogged("Unsupported format in texture 'textures\\rle.tga'"), 1);
  EXPECT_EQ(CountLogged("DANGER: Cannot load texture"), 2);
  // Nothing was written for them.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "compressed textures" / "short.texture"));
}

TEST_F(TextureManagerTest, BindUnbindBindKeepsTheGlNameAndTheReleasedListHoldsIdleTextures) {
  Put("textures/a_nocompression.tga", MakeTga(8, 8, 24, test::CountingPixels(8, 8, 24)));
  CTextureManager& m = Manager();
  const int32_t id = m.RegisterTexture("a_nocompression.tga", TEXTURE_OBJECT);
  ASSERT_EQ(m.LoadTexture(id, 0), id);
  CTexture& t = *m.GetTexture(id);
  const GLuint name = t.Bind();
  EXPECT_EQ(t.status, TEXTURE_UPLOADED);
  EXPECT_EQ(t.image->data, nullptr);  // the pixel copy is dropped after the upload
  // 8 x 8 x 3 bytes of the base image, without the third that the mipmaps add to uploadedBytes
  // below.
  EXPECT_EQ(m.bytesInMemory, 192);
  EXPECT_EQ(t.uploadedBytes, 256);  // 8 x 8 x 3 x 4/3
  t.Unbind();
  // Dropping the last reference does not delete anything: the texture waits in the released list
  // with its GL name, and the next Bind takes it out again without a new name or more memory
  // counted.
  EXPECT_EQ(t.status, TEXTURE_RELEASABLE);
  EXPECT_EQ(m.GetReleasedList(), std::vector<int32_t>{id});
  EXPECT_EQ(t.Bind(), name);
  EXPECT_TRUE(m.GetReleasedList().empty());
  EXPECT_EQ(m.bytesInMemory, 192);

  // Over the budget the oldest released texture goes; an empty list frees nothing.
  gEngineFeel->Textures_memory_buffer_in_MB = 0;
  m.FreeTextureSpace();
  // The texture is bound at this point and so not in the released list, which is the only place
  // textures are freed from.
  EXPECT_EQ(t.status, TEXTURE_UPLOADED);
  t.Unbind();
  m.FreeTextureSpace();
  // Once freed the texture falls back to registered: the entry and its id stay, while the GL
  // texture is gone.
  EXPECT_EQ(t.status, TEXTURE_REGISTERED);
  EXPECT_EQ(t.glName, 0u);
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(CountLogged("Releasing texture: a_nocompression.tga"), 1);
  EXPECT_EQ(CountLogged("Free texture space: texs 1, RAM 0.00 MB"), 1);
  gEngineFeel->Textures_memory_buffer_in_MB = 128;
}

TEST_F(TextureManagerTest, DegradationUsesTheLargerRatioAndLogsTheSizeMade) {
  Put("textures/big_nocompression.tga", MakeTga(1024, 2048, 24, std::vector<uint8_t>(1024 * 2048 * 3, 90)));
  gRenderingFeel->Texture_degradation = 2;
  gGameDebugFeel->Report_texture_degradation = 1;
  CTextureManager& m = Manager();
  const int32_t id = m.RegisterTexture("big_nocompression.tga", TEXTURE_OBJECT);
  ASSERT_EQ(m.LoadTexture(id, 0), id);
  // Both sides are divided by the same 4, so the picture keeps its 1:2 shape: 1024 / 4 = 256 and
  // 2048 / 4 = 512.
  EXPECT_EQ(m.GetTexture(id)->image->width, 256);
  EXPECT_EQ(m.GetTexture(id)->image->height, 512);
  EXPECT_EQ(m.GetTexture(id)->image->dataSize, 256 * 512 * 3);
  // The source has the value 90 in every byte, so scaling down must give 90 again wherever it is
  // sampled.
  EXPECT_EQ(m.GetTexture(id)->image->data[1000], 90);
  EXPECT_EQ(CountLogged("Texture big_nocompression.tga (0) degraded 1024:2048 -> 256:512"), 1);

  // Interface textures that do not scale are never capped.
  Put("textures/ui/panel_nocompression.tga", MakeTga(1024, 64, 24, std::vector<uint8_t>(1024 * 64 * 3, 1)));
  // The degradation of 2 is still in force here, so the full width below is due to the kind alone.
  const int32_t ui = m.RegisterTexture("panel_nocompression.tga", TEXTURE_UI_NON_SCALABLE);
  ASSERT_EQ(m.LoadTexture(ui, 0), ui);
  EXPECT_EQ(m.GetTexture(ui)->image->width, 1024);
  gRenderingFeel->Texture_degradation = 0;
  gGameDebugFeel->Report_texture_degradation = 0;
}

TEST_F(TextureManagerTest, ACubeMapCrossLoadsAsSixCompressedFaces) {
  // A cross is three faces wide and four high, so 48 x 64 holds faces of 16 x 16.
  Put("textures/sky_cubemap.tga", MakeTga(48, 64, 24, test::CountingPixels(48, 64, 24)));
  CTextureManager& m = Manager();
  const int32_t id = m.RegisterTexture("sky_cubemap.tga", TEXTURE_OBJECT);
  ASSERT_EQ(m.LoadTexture(id, 0), id);
  const CTextureImage& image = *m.GetTexture(id)->image;
  EXPECT_TRUE(image.cubeMap);
  EXPECT_EQ(image.width, 16);
  // Each face carries its own mipmap chain. At 184 bytes for a 16 x 16 DXT1 chain the six make
  // 1104.
  EXPECT_EQ(static_cast<uint64_t>(image.dataSize), 6 * TextureChainSize(1, 16, 16));
  const std::string file = test::ReadFile(dir_ / "compressed textures" / "sky_cubemap.texture");
  EXPECT_EQ(file[22], 1);
  const GLuint name = m.GetTexture(id)->Bind();
  EXPECT_NE(name, 0u);
  GLint width = 0;
  // A cube map's levels are queried by face. Negative Z is the last of the six face targets, so
  // its width shows that the upload got to the end.
  glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 16);
}

TEST_F(TextureManagerTest, TheSystemTexturesBindAndTheFontReachesTheOverlay) {
  CTextureManager& m = Manager();
  m.BindSystemTextures();
  for (int id = 0; id < SYSTEM_TEXTURE_COUNT; ++id)
    EXPECT_EQ(m.GetTexture(id)->status, TEXTURE_UPLOADED) << id;
  EXPECT_EQ(GetOverlayFontTexture(), m.GetGLName(SYSTEM_TEXTURE_FONTS));
  // The font ends up with two references from the one call, where the other system textures are
  // only checked for being uploaded.
  EXPECT_EQ(m.GetTexture(SYSTEM_TEXTURE_FONTS)->bindRefCount, 2);
  EXPECT_EQ(m.GetTexture(SYSTEM_TEXTURE_FONTS)->image->bitsPerPixel, 32);
  // The NoCompression ones stay uncompressed.
  EXPECT_EQ(m.GetTexture(SYSTEM_TEXTURE_SHADOW_MASK)->image->compression, 0);
  EXPECT_EQ(m.GetTexture(SYSTEM_TEXTURE_DUMMY)->image->compression, TEXTURE_COMPRESSION_DXT1);
  // Release has to undo everything above: the overlay forgets the font, the bound bytes return to
  // 0 and the list is emptied. The missing warning shows that nothing was still bound when the
  // manager checked.
  m.Release();
  EXPECT_EQ(GetOverlayFontTexture(), 0u);
  EXPECT_EQ(m.boundBytes, 0u);
  EXPECT_EQ(m.GetTextureCount(), 0);
  EXPECT_EQ(CountLogged("Warning: Texture manager has binded data"), 0);
}

TEST_F(TextureManagerTest, TheStatisticsBlock) {
  Put("textures/a_nocompression.tga", MakeTga(8, 8, 24, test::CountingPixels(8, 8, 24)));
  CTextureManager& m = Manager();
  const int32_t id = m.RegisterTexture("a_nocompression.tga", TEXTURE_OBJECT);
  m.LoadTexture(id, 0);
  m.GetTexture(id)->Bind();
  m.GetTexture(id)->Unbind();  // releasable: not counted as loaded
  m.ReportStatistics(1);
  const std::vector<std::string> lines = Lines();
  // Other lines are logged before the report, so the block is looked up by its title and compared
  // from there.
  size_t first = 0;
  while (first < lines.size() && lines[first] != "Texture Manager Statistics") ++first;
  ASSERT_LT(first, lines.size());
  // The five loaded textures are the system ones: 56 + 192 + 192 + 56 + 208 = 704 bytes, which
  // rounds to 0.001 MB. The list has 6 entries because the released texture still counts there. An
  // 8 x 8 DXT1 chain is 32 + 8 + 8 + 8 = 56 bytes, and the 16 x 8 DXT5 font is 128 + 32 + 16 + 16
  // + 16 = 208.
  const std::vector<std::string> expected = {
      "Texture Manager Statistics",
      "    ",
      "TM textures in memory: 0.000MB",
      "    ",
      "TM textures loaded: 5 (0.001MB)",
      "TM Object: 0 (0.000MB)",
      "TM Characters: 0 (0.000MB)",
      "TM UI: 5 (0.001MB)",
      "TM Other: 0 (0.000MB)",
      "    ",
      "Lightmaps size: 0.00MB",
      "Fonts: 0 (0.000MB)",
      "    ",
      "Total textures: 0.001MB / (with rel.) 0.000MB",
      "TM textures binded data size 0.000MB",
      "    ",
      "TM Textures list length: 6",
      "TM Released textures list length: 1",
      "     ",
      "TM Details",
      "0000 system dummy.tga 8x8x24 dxt1 56",
      "0001 system shadowgradient_nocompressionclamp.tga 8x8x24 none 192",
      "0002 system shadowmask_nocompressionclamp.tga 8x8x24 none 192",
      "0003 system shadowcircle_clamp.tga 8x8x24 dxt1 56",
      "0004 system fonts.tga 16x8x32 dxt5 208",
      "AGP vertex and index data: 0.000 KB",
      "AGP animation buffer data: 0.000 KB",
      "AGP MeshEffects buffer data: 0.000 KB",
      "AGP MeshParticle buffer data: 0.000 KB",
  };
  // Stops the test here if the block is cut short, since the loop below would read past the end of
  // the log lines.
  ASSERT_GE(lines.size(), first + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[first + i], expected[i]) << i;
}

TEST_F(TextureManagerTest, LightmapPagesAreUploadedOnlyFromAnEntryInsideThePak) {
  CTextureManager& m = Manager();
  const GLuint dummy = m.GetTexture(0)->Bind();
  const int32_t chain = static_cast<int32_t>(TextureChainSize(3, 8, 8));
  CLightmapPak pak;
  // The DXT5 chain of 8 x 8 is 64 + 16 + 16 + 16 = 112 bytes, so the pak holds 176. An entry at
  // offset 64 ends exactly at its last byte, the furthest that is still accepted.
  pak.packedSize = 64 + chain;
  pak.packed = std::make_unique<uint8_t[]>(static_cast<size_t>(pak.packedSize));
  // The content does not matter, as any 16 bytes form a valid DXT5 block.
  std::fill_n(pak.packed.get(), pak.packedSize, uint8_t{0x33});
  CLightmapPakEntry entry;
  entry.objectId = 7;
  entry.page = 1;
  entry.width = entry.height = 8;
  entry.offset = 64;
  entry.dataSize = chain;
  entry.format = 3;  // DXT5
  pak.entries.push_back(std::move(entry));

  // Page 1 of object 7, the pair that the entry above is stored under.
  CObjectLightmapTexture page(1, 7, "box");
  // The dummy bound above already counts, so the upload is measured as a difference.
  const uint32_t bound = m.boundBytes;
  const GLuint name = m.UploadLightmapTexture(page, pak, true, false);
  EXPECT_NE(name, dummy);
  EXPECT_TRUE(page.uploaded);
  EXPECT_EQ(page.glBytes, chain);
  EXPECT_EQ(m.boundBytes, bound + static_cast<uint32_t>(page.glBytes));
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(format, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
  m.DeleteLightmapTexture(page, name);
  // The page object lives on to the end of the test, so it is pointed at the dummy and no longer
  // holds the name just deleted.
  page.glName = dummy;
  page.uploaded = false;
  EXPECT_EQ(m.boundBytes, bound);
  EXPECT_FALSE(glIsTexture(name));

  // Entries that reach outside the pak or hold less than their page give the dummy.
  struct Case {
    const char* what;
    int32_t offset, size, width;
  };
  // The first case has enough data for its page but ends at 64 + 128 = 192, beyond the 176 bytes.
  // The short chain lies inside the pak but has 16 of the 112 bytes needed. In the last case
  // offset plus size exceeds the 32-bit signed range, so a sum made in that type could not be
  // relied on to catch it.
  const Case bad[] = {{"past the end", 64, chain + 16, 8},
                      {"negative offset", -8, 16, 4},
                      {"short chain", 64, 16, 8},
                      {"huge offset", 0x7ffffff0, chain, 8}};
  for (const Case& c : bad) {
    pak.entries[0].offset = c.offset;
    pak.entries[0].dataSize = c.size;
    pak.entries[0].width = pak.entries[0].height = c.width;
    CObjectLightmapTexture other(1, 7, "box");
    EXPECT_EQ(m.UploadLightmapTexture(other, pak, true, false), dummy) << c.what;
    EXPECT_FALSE(other.uploaded) << c.what;
    // The dummy is shared by other textures and must survive a failed upload.
    EXPECT_TRUE(glIsTexture(dummy)) << c.what;
  }
  // One line for each of the four bad entries, naming object and page. The good upload before them
  // added none.
  EXPECT_EQ(CountLogged("Lightmap page 7/1 of the pak is damaged"), 4);
  // A terrain page without an entry shows the dummy too.
  CTerrainLightmapTexture tile(3, 0);
  EXPECT_EQ(m.UploadLightmapTexture(tile, pak, true, true), dummy);
}

}  // namespace
