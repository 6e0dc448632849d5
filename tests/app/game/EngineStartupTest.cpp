// Start-up through phase 3 on the demo data, then the release: the template manager comes up with its
// built-in templates, phase 3 registers the data's templates after them, and the release deletes it.
#include "app/EngineStartup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "app/log/ProcessInfo.h"
#include "scene/ObjectManager.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"
#include "tests/support/TempDir.h"

namespace {

TEST(EngineStartup, PhaseThreeRegistersTheDemoTemplatesAfterTheBuiltInsAndTheReleaseDeletesThem) {
  test::CTempDir program;
  setenv("GAME_PROGRAM_DIR", program.Folder().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(ENGINE_DATA_DIR);

  EngineStartup(ENGINE_LOCAL_GAME, 0);
  EngineStartup(ENGINE_LOCAL_GAME, 1);
  ASSERT_NE(gTemplateManager, nullptr);
  ASSERT_NE(gObjectManager, nullptr);
  EXPECT_EQ(gTemplateManager->GetSlotCount(), CTemplateManager::kBuiltInCount);
  EngineStartup(ENGINE_LOCAL_GAME, 3);
  const int32_t crate = gTemplateManager->FindTemplateByFileName("crate");
  EXPECT_GE(crate, CTemplateManager::kBuiltInCount);
  CBaseTemplate* tmpl = gTemplateManager->GetTemplate(crate);
  ASSERT_NE(tmpl, nullptr);
  EXPECT_TRUE(tmpl->IsLoaded());
  EXPECT_STREQ(tmpl->Name, "Crate");
  EXPECT_STREQ(tmpl->GetFilePath(), "Templates\\props\\crate.tmpdata");
  EXPECT_STREQ(tmpl->Object_class.c_str(), "Container");

  EngineRelease();
  EXPECT_EQ(gTemplateManager, nullptr);
  EXPECT_EQ(gObjectManager, nullptr);
  std::filesystem::current_path(previous);
  unsetenv("GAME_PROGRAM_DIR");
}

}  // namespace
