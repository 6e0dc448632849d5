// The mesh template's mesh changes: one model of a loaded dotXSI scene as the main mesh, a mesh source
// pointed at without loading it, a LOD mesh deleted, and the material parameters kept across a new
// source through a scratch file that never stays behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "mesh/MeshTemplate.h"
#include "mesh/xsi/XSIScene.h"
#include "tests/mesh/MeshFiles.h"
#include "tests/scene/TemplateFixture.h"

namespace {

using test::DataFile;
using test::XsiFixture;

// One model of 65,538 vertices: more than a mesh's 16-bit indices reach.
std::string BigScene() {
  const int triangles = 21846;
  std::string text =
      "xsi 0300txt 0032\nSI_Scene S {\n \"SECONDS\",\n 0,\n 1,\n 30,\n}\nSI_MaterialLibrary L {\n 0,\n}\n"
      "SI_Model MDL-big {\n SI_Mesh M {\n  SI_Shape S {\n   2,\n   \"ORDERED\",\n   " +
      std::to_string(triangles * 3) + ",\n   \"POSITION\",\n";
  for (int i = 0; i < triangles * 3; ++i) text += std::to_string(i) + ",0,0,\n";
  text += "   1,\n   \"NORMAL\",\n   0,0,1,\n  }\n  SI_TriangleList T {\n   " + std::to_string(triangles) +
          ",\n   \"NORMAL\",\n   \"m\",\n";
  for (int i = 0; i < triangles * 3; ++i) text += std::to_string(i) + ",";
  text += "\n";
  for (int i = 0; i < triangles * 3; ++i) text += "0,";
  return text + "\n  }\n }\n}\n";
}

class MeshTemplateChange : public test::TemplateFixture {
 protected:
  void SetUp() override {
    TemplateFixture::SetUp();
    PutTemplate("props/box.mesh", DataFile("box.mesh"));
    PutTemplate("props/box.tmpdata", DataFile("box.tmpdata"));
    PutTemplate("art/quad.xsi", XsiFixture("quad.xsi"));
  }
  std::unique_ptr<CMeshTemplate> LoadBox() {
    auto tmpl = std::make_unique<CMeshTemplate>(17, "Box", "Templates\\props\\box.tmpdata");
    tmpl->SetDefaults();
    tmpl->ReadData();
    return tmpl;
  }
  // The files of the program folder whose names begin with "chksav".
  int CountScratchFiles() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      if (entry.path().filename().string().rfind("chksav", 0) == 0) ++count;
    }
    return count;
  }
};

// A model of a scene file becomes the main mesh: the template is named after the file and the model
// (without "MSH-"), its mesh path names the model inside the file whatever form the folder and extension
// come in, the old cache is gone and the template is loaded with render data.
TEST_F(MeshTemplateChange, AModelOfASceneBecomesTheMainMeshNamedAfterFileAndModel) {
  struct Case {
    const char* modelName;
    const char* folder;
    const char* extension;
    const char* internalName;
    const char* meshPath;
  } cases[] = {
      {"MDL-wall", "Templates\\props", "xsi", "scene#MDL-wall", "Templates\\props\\scene.xsi.MDL-wall"},
      {"MSH-wall", "Templates\\props\\", ".xsi", "scene#wall", "Templates\\props\\scene.xsi.MSH-wall"},
  };
  for (const Case& c : cases) {
    std::string text = XsiFixture("quad.xsi");
    text.replace(text.find("SI_Model MDL-wall"), 17, std::string("SI_Model ") + c.modelName);
    PutTemplate("art/scene.xsi", text);
    CXSIScene scene;
    ASSERT_TRUE(scene.Load(Path("Templates/art/scene.xsi").c_str()));
    ASSERT_NE(scene.root.firstChild, nullptr);
    ASSERT_EQ(scene.root.firstChild->name, c.modelName);

    PutTemplate("props/box.tmpdata", DataFile("box.tmpdata"));
    PutTemplate("props/box.xbn", "stale");
    auto box = LoadBox();
    ASSERT_TRUE(box->IsLoaded());
    ASSERT_TRUE(box->SetMeshFromModel(*scene.root.firstChild, scene, "", c.folder, "scene", c.extension));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Templates/props/box.xbn"));
    EXPECT_STREQ(box->Name, c.internalName);
    EXPECT_EQ(box->GetMeshPath(), c.meshPath);
    EXPECT_STREQ(box->ImportedFromFile.Get(), "scene");
    const CMeshData& mesh = box->GetMesh();
    EXPECT_EQ(mesh.kind, CMeshData::KIND_XSI_SUBSCENE);
    EXPECT_EQ(mesh.GetVertexCount(), 4);
    EXPECT_EQ(mesh.GetTriangleCount(), 2);
    ASSERT_EQ(mesh.GetMaterialCount(), 1);
    EXPECT_EQ(mesh.materials[0].textureName, "Templates\\props\\wall.pic");
    EXPECT_TRUE(box->IsLoaded());
    EXPECT_EQ(box->GetRenderItemCount(), 1);
    EXPECT_EQ(objects_->GetRenderEnableFlag(), 1);

    // The template keeps the whole model path (a model of a scene file is not rebased).
    box->WriteData();
    EXPECT_NE(test::ReadFile(dir_ / "Templates/props/box.tmpdata")
                  .find(std::string("    file ") + c.meshPath + "\n"),
              std::string::npos);
  }
}

// A model that does not import leaves the names and paths as they were, with drawing back on.
TEST_F(MeshTemplateChange, AModelThatDoesNotImportKeepsTheTemplatesNamesAndPaths) {
  PutTemplate("art/big.xsi", BigScene());
  CXSIScene scene;
  ASSERT_TRUE(scene.Load(Path("Templates/art/big.xsi").c_str()));
  auto box = LoadBox();
  EXPECT_FALSE(box->SetMeshFromModel(*scene.root.firstChild, scene, "", "Templates\\art", "big", ".xsi"));
  EXPECT_TRUE(LoggedPart("Model MDL-big welds to 65538 vertices, more than 65535"));
  EXPECT_STREQ(box->Name, "Box");
  EXPECT_EQ(box->GetMeshPath(), "Templates\\props\\box.mesh");
  EXPECT_TRUE(box->ImportedFromFile.IsEmpty());
  EXPECT_EQ(box->GetMesh().GetVertexCount(), 0);
  EXPECT_EQ(objects_->GetRenderEnableFlag(), 1);
}

// Pointing at a source copies an ".xsi" into the folder under the template's name and uses the copy;
// any other source only clears "Has_geometry"; a copy that fails is logged, answers false and keeps
// the old mesh path. No mesh is loaded in any case.
TEST_F(MeshTemplateChange, PointingAtASourceCopiesAnXsiBesideTheTemplateWithoutLoadingIt) {
  struct Case {
    const char* source;
    bool copyFails;
    bool result;
    const char* meshFile;  // below the fixture's folder; null: the old path is kept
  } cases[] = {
      {"Templates/art/quad.xsi", false, true, "Templates/props/box.xsi"},
      {"Templates/props/box.mesh", false, true, nullptr},
      {"Templates/art/quad.xsi", true, false, nullptr},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_ / "Templates/props/box.xsi");
    if (c.copyFails) std::filesystem::create_directories(dir_ / "Templates/props/box.xsi");
    PutTemplate("props/box.xbn", "stale");
    auto box = LoadBox();
    ASSERT_TRUE(box->IsLoaded());
    const int32_t vertices = box->GetMesh().GetVertexCount();
    EXPECT_EQ(box->SetMeshSourcePath(Path(c.source).c_str(), Path("Templates/props").c_str()), c.result)
        << c.source;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Templates/props/box.xbn"));
    EXPECT_EQ(box->Has_geometry, 0);
    EXPECT_TRUE(box->IsLoaded());
    EXPECT_EQ(box->GetMesh().GetVertexCount(), vertices);  // nothing loaded
    EXPECT_EQ(objects_->GetRenderEnableFlag(), 1);
    if (c.meshFile) {
      EXPECT_TRUE(std::filesystem::equivalent(box->GetMeshPath(), dir_ / c.meshFile)) << box->GetMeshPath();
      EXPECT_EQ(test::ReadFile(dir_ / c.meshFile), XsiFixture("quad.xsi"));
    } else {
      EXPECT_EQ(box->GetMeshPath(), "Templates\\props\\box.mesh");
    }
    EXPECT_EQ(LoggedPart("Unable to copy: "), c.copyFails);
  }
}

// A template without a file is named after the source before the copy takes its name.
TEST_F(MeshTemplateChange, ATemplateWithoutAFileIsNamedAfterTheSourceItPointsAt) {
  CMeshTemplate tmpl;
  tmpl.SetDefaults();
  ASSERT_TRUE(
      tmpl.SetMeshSourcePath(Path("Templates/art/quad.xsi").c_str(), Path("Templates/props").c_str()));
  EXPECT_STREQ(tmpl.Name, "quad:1");
  EXPECT_EQ(tmpl.GetTemplateName(), "quad");
  EXPECT_TRUE(std::filesystem::equivalent(tmpl.GetMeshPath(), dir_ / "Templates/props/quad.xsi"));
  EXPECT_EQ(test::ReadFile(dir_ / "Templates/props/quad.xsi"), XsiFixture("quad.xsi"));
}

TEST_F(MeshTemplateChange, DeletingALodMeshTakesOnlyThatLevel) {
  auto box = LoadBox();
  ASSERT_EQ(box->LoadLodMesh(0, "Templates\\art\\quad.xsi"), 0);
  ASSERT_EQ(box->LoadLodMesh(2, "Templates\\art\\quad.xsi"), 0);
  for (int32_t index : {-1, 1, 4}) EXPECT_FALSE(box->DeleteLodMesh(index)) << index;
  EXPECT_TRUE(box->DeleteLodMesh(0));
  EXPECT_FALSE(box->HasLodMesh(1));
  EXPECT_TRUE(box->HasLodMesh(3));
  EXPECT_FALSE(box->DeleteLodMesh(0));
  EXPECT_TRUE(box->IsLoaded());
  EXPECT_EQ(box->GetRenderItemCount(), 1);
  box->WriteData();
  const std::string text = test::ReadFile(dir_ / "Templates/props/box.tmpdata");
  EXPECT_EQ(text.find("  slot 1\n"), std::string::npos);
  EXPECT_NE(text.find("  slot 3\n"), std::string::npos);
}

// Keeping the materials passes them through a scratch file in the program folder that is gone after
// the change, whether the source imports or not; without a folder to hold it the change goes on.
TEST_F(MeshTemplateChange, KeptMaterialsLeaveNoScratchFileBehind) {
  struct Case {
    const char* source;
    bool programFolderMissing;
    int32_t result;
  } cases[] = {
      {"Templates\\art\\quad.xsi", false, 0},
      {"Templates\\art\\missing.xsi", false, -1},
      {"Templates\\art\\quad.xsi", true, 0},
  };
  for (const Case& c : cases) {
    auto box = LoadBox();
    ASSERT_EQ(box->LoadLodMesh(0, "Templates\\art\\quad.xsi"), 0);  // a LOD block to keep as well
    if (c.programFolderMissing) SetProgramDirectory((dir_ / "gone").string() + "/");
    EXPECT_EQ(box->CopyFiles(c.source, "Templates\\props", true), c.result) << c.source;
    SetProgramDirectory(dir_.Folder());
    EXPECT_EQ(CountScratchFiles(), 0) << c.source;
    EXPECT_EQ(LoggedPart("Unable to create a temporary file"), c.programFolderMissing);
    EXPECT_FALSE(LoggedPart("material-params"));
    EXPECT_EQ(objects_->GetRenderEnableFlag(), 1);
    if (c.result == 0) {
      EXPECT_EQ(box->GetMesh().GetVertexCount(), 4);
      EXPECT_EQ(box->GetMeshPath(), "Templates\\props\\box.xsi");
    }
  }
}

}  // namespace
