#pragma once
// A started console, a fresh file system with the fixture's folders "Templates" and "Backup" mounted as
// "templates" and "backup", the scene's property lists, a template manager with its built-in templates
// and an object manager with its root. Message boxes are recorded and answered at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mesh/MeshLayer.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"
#include "tests/core/storage/StorageFixture.h"

namespace test {

class TemplateFixture : public StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    std::filesystem::create_directories(dir_ / "Templates");
    std::filesystem::create_directories(dir_ / "Backup");
    ASSERT_TRUE(fs_.MountDirectory("templates", Path("Templates").c_str()));
    ASSERT_TRUE(fs_.MountDirectory("backup", Path("Backup").c_str()));
    platform::SetMessageBoxHandler([this](const char* text, const char* caption, uint32_t) {
      boxes_.push_back(std::string(caption) + ": " + text);
      return platform::IDOK;
    });
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    InitPropertyLists();
    templates_ = std::make_unique<CTemplateManager>();
    objects_ = std::make_unique<CObjectManager>();
    templates_->Init();
    objects_->CreateSceneRoot();
  }
  void TearDown() override {
    objects_.reset();
    templates_.reset();
    platform::SetMessageBoxHandler(nullptr);
    StorageFixture::TearDown();
  }

  // Writes a file below the fixture's "Templates" folder.
  void PutTemplate(const std::string& relative, const std::string& content) {
    Put("Templates/" + relative, content);
  }
  // A minimal template file.
  static std::string TemplateText(const std::string& name, int type = 2, const std::string& body = "") {
    return "template\n    Type " + std::to_string(type) + "\n    Name " + name + "\n    Version 1\n" + body +
           "  end-variables\n";
  }
  CTemplateManager& Manager() { return *templates_; }
  // An object bound to the template as its CreateObject binds one, linked under the parent (the root).
  CBaseObject* Bind(CBaseTemplate* tmpl, CBaseObject* parent = nullptr) {
    auto* object = new CBaseObject();
    tmpl->AddReference();
    object->SetTemplate(tmpl);
    return objects_->AddObject(object, parent);
  }
  // The lines of a file below the fixture's folder.
  std::vector<std::string> FileLines(const std::string& relative) const {
    std::vector<std::string> lines;
    std::string text = ReadFile(dir_ / relative);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  bool LoggedPart(const std::string& part) {
    for (const std::string& line : Lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::string> boxes_;
  std::unique_ptr<CTemplateManager> templates_;
  std::unique_ptr<CObjectManager> objects_;
};

}  // namespace test
