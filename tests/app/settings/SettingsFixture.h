#pragma once
// A settings manager with every settings group that exists, registered in the start-up order, and
// "locals" and "globals" mounted on fresh folders.

#include <memory>
#include <string>

#include "app/settings/EditFeel.h"
#include "app/settings/EngineFeel.h"
#include "app/settings/FeelManager.h"
#include "app/settings/GameDebugFeel.h"
#include "app/settings/GameFeel.h"
#include "app/settings/GlobalFeel.h"
#include "app/settings/MainFeel.h"
#include "app/settings/RenderingFeel.h"
#include "app/settings/SceneMainFeel.h"
#include "app/settings/SettingsGroups.h"
#include "app/settings/UserInterfaceFeel.h"
#include "properties/PropertyRegistry.h"
#include "tests/app/storage/StorageFixture.h"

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
    gFeelManager = nullptr;
    manager_.reset();
    StorageFixture::TearDown();
  }

  // Makes the nine groups in registration order, as start-up does.
  void MakeGroups() {
    CreateSettingsGroups();
  }
  // Deletes every registered group and clears the group pointers.
  void DeleteGroups() {
    manager_->DeleteAll();
    ClearSettingsGroupPointers();
  }

  std::string Local(const std::string& name) const { return ReadFile(dir_ / "locals" / name); }

  std::unique_ptr<CFeelManager> manager_;
};

}  // namespace test
