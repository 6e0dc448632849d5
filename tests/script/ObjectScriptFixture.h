#pragma once
// The scene script fixture with templates: the scene's property lists, a template manager over the
// fixture's "templates" folder, and helpers that write template and group files and hand scripts a
// vector. Script classes record their calls in the global "calls".

#include <memory>
#include <string>

#include "math/Vector3.h"
#include "mesh/MeshLayer.h"
#include "properties/PropertyRegistry.h"
#include "scene/loader/SceneLoader.h"
#include "scene/templates/TemplateManager.h"
#include "tests/script/SceneScriptFixture.h"

namespace test {

class ObjectScriptFixture : public SceneScriptFixture {
 protected:
  void SetUp() override {
    SceneScriptFixture::SetUp();
    Put("templates/.keep", "");
    fs_.MountDirectory("templates", Path("templates").c_str());
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    InitPropertyLists();
    templates_ = std::make_unique<CTemplateManager>();
    templates_->Init();
    Run("calls = ''\n"
        "function note(self, what) calls = calls .. self.Name .. ':' .. what .. ' ' end\n");
  }
  void TearDown() override {
    manager_.reset();
    templates_.reset();
    // The loader outlives the test: the next one finds no scene of this one and no change it requested.
    gSceneLoader.ForgetScene();
    SceneScriptFixture::TearDown();
  }

  // A template file "<name>.tmpdata" of type 2 with the property lines, and optionally the group file of
  // a group template naming the member templates.
  void PutTemplate(const std::string& name, const std::string& lines, const std::string& members = "") {
    std::string text =
        "template\n    Type 2\n    Name " + name + "\n    Version 1\n" + lines + "  end-variables\n";
    if (!members.empty()) {
      text += "begin-grouping-template\ngroup-template-file " + name + ".group\nend-grouping-template\n";
      std::string group;
      for (size_t start = 0; start < members.size();) {
        size_t end = members.find(' ', start);
        if (end == std::string::npos) end = members.size();
        group += "\n  based-on-template " + members.substr(start, end - start) +
                 "\n  variables\n  end-variables\n";
        start = end + 1;
      }
      Put("templates/" + name + ".group", group);
    }
    Put("templates/" + name + ".tmpdata", text);
  }
  void ScanTemplates() { templates_->ScanTemplates("templates", false); }
  // Sets the global to a script-owned copy of the vector.
  void SetVector(const char* name, const CVector3& value) {
    gLua.PushObject(new CVector3(value), "CVector3", true);
    lua_setglobal(L(), name);
  }

  std::unique_ptr<CTemplateManager> templates_;
};

}  // namespace test
