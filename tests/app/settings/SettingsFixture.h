#pragma once
// A settings manager with the groups that exist, "locals" and "globals" mounted on fresh folders.

#include <memory>
#include <string>

#include "app/settings/EngineFeel.h"
#include "app/settings/FeelManager.h"
#include "app/settings/MainFeel.h"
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
    gMainFeel = new CMainFeel(FEEL_SCOPE_LOCAL, "Directories");
    gEngineFeel = new CEngineFeel(FEEL_SCOPE_LOCAL, "Engine");
  }
  void TearDown() override {
    manager_->DeleteAll();
    gMainFeel = nullptr;
    gEngineFeel = nullptr;
    gFeelManager = nullptr;
    manager_.reset();
    StorageFixture::TearDown();
  }
  std::string Local(const std::string& name) const { return ReadFile(dir_ / "locals" / name); }

  std::unique_ptr<CFeelManager> manager_;
};

}  // namespace test
