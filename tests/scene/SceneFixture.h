#pragma once
// A started console, the scene's property lists, and an object manager with its root (gObjectManager),
// deleted again after the test. CCrateTemplate is a template kind that builds plain objects.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "properties/PropertyRegistry.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/templates/BaseTemplate.h"
#include "tests/core/log/ConsoleFixture.h"

namespace test {

// Every element of two matrices within the tolerance; a failure names the element.
inline void ExpectSameMatrix(const Matrix& a, const Matrix& b, float tolerance, const std::string& what) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << what << " [" << r << "][" << c << "]";
  }
}

// A template kind whose objects are plain CBaseObjects: it counts the object and binds it.
class CCrateTemplate final : public CBaseTemplate {
 public:
  explicit CCrateTemplate(const char* name = "Crate", int32_t unique = UNIQUE_STANDARD)
      : CBaseTemplate(0, name, nullptr) {
    Unique = unique;
  }
  CBaseObject* CreateObject() override {
    AddReference();
    auto* object = new CBaseObject();
    object->SetTemplate(this);
    return object;
  }
};

class SceneFixture : public ConsoleFixture {
 protected:
  void SetUp() override {
    ConsoleFixture::SetUp();
    StartConsole();
    RegisterScenePropertyLists();
    InitPropertyLists();
    // Ids are counted process-wide: every test starts where a new process starts, whatever id an
    // earlier test took or read from a file.
    CObjectManager::SetObjectIdCounter(1);
    manager_ = new CObjectManager();
    manager_->CreateSceneRoot();
  }
  void TearDown() override {
    delete manager_;
    manager_ = nullptr;
    ConsoleFixture::TearDown();
  }

  CBaseObject* Root() const { return manager_->GetRoot(); }
  // A template that outlives the manager and so every object made from it.
  CCrateTemplate& Template(const char* name = "Crate", int32_t unique = CBaseTemplate::UNIQUE_STANDARD) {
    templates_.push_back(std::make_unique<CCrateTemplate>(name, unique));
    return *templates_.back();
  }
  // A new object named `name`, linked under the parent (the root by default); the name goes into the
  // index as a rename would put it.
  CBaseObject* Make(const char* name = nullptr, CBaseObject* parent = nullptr) {
    CBaseObject* object = manager_->AddObject(new CBaseObject(), parent);
    if (name) object->Rename(name);
    return object;
  }
  // Takes the object off its parent's chain and deletes it with its subtree.
  static void Delete(CBaseObject* object) {
    if (object->belongsTo) object->belongsTo->RemoveChild(object);
    delete object;
  }
  // The log lines written so far.
  std::string Lines() {
    gConsole->Flush();
    return LogLines();
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
  }

  std::vector<std::unique_ptr<CCrateTemplate>> templates_;  // declared first: destroyed last
  CObjectManager* manager_ = nullptr;
};

}  // namespace test
