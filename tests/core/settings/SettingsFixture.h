#pragma once
// A settings manager with every settings group that exists, registered in the start-up order, and
// "locals" and "globals" mounted on fresh folders.

#include <memory>
#include <string>

#include "core/settings/EditFeel.h"
#include "core/settings/EngineFeel.h"
#include "core/settings/FeelManager.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GameFeel.h"
#include "core/settings/GlobalFeel.h"
#include "core/settings/MainFeel.h"
#include "core/settings/RenderingFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/settings/SettingsGroups.h"
#include "core/settings/SettingsSceneHooks.h"
#include "core/settings/UserInterfaceFeel.h"
#include "properties/PropertyRegistry.h"
#include "tests/core/storage/StorageFixture.h"

namespace test {

class SettingsFixture : public StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    Put("locals/.keep", "");
    Put("globals/.keep", "");
    ASSERT_TRUE(fs_.MountDirectory("locals", Path("locals").c_str()));
    ASSERT_TRUE(fs_.MountDirectory("globals", Path("globals").c_str()));
    RegisterSettingsPropertyLists();
    InitPropertyLists();
    manager_ = std::make_unique<CFeelManager>();
    gFeelManager = manager_.get();
    MakeGroups();
  }
  void TearDown() override {
    DeleteGroups();
    SetRenderingFeelHooks(nullptr);
    SetSettingsSceneHooks(nullptr);
    gFeelManager = nullptr;
    manager_.reset();
    StorageFixture::TearDown();
  }

  // Makes the nine groups in registration order, as start-up does.
  void MakeGroups() { CreateSettingsGroups(); }
  // Deletes every registered group and clears the group pointers.
  void DeleteGroups() {
    manager_->DeleteAll();
    ClearSettingsGroupPointers();
  }

  std::string Local(const std::string& name) const { return ReadFile(dir_ / "locals" / name); }

  std::unique_ptr<CFeelManager> manager_;
};

}  // namespace test
