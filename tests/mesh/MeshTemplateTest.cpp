// The mesh template's ".tmpdata" file: the round trip of slots, reference slots, meshes, LODs and
// cameras, old type codes, the mesh file rebased onto the template folder, refused and cut blocks, the
// property text, the uninitialised template, and a mesh replaced by a dotXSI source.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mesh/MeshTemplate.h"
#include "render/textures/TextureManager.h"
#include "scene/templates/CriticalErrorException.h"
#include "sound/SoundMaterial.h"
#include "tests/mesh/MeshFiles.h"
#include "tests/scene/TemplateFixture.h"

namespace {

using test::DataBoxMesh;
using test::DataFile;
using test::XsiFixture;

using MeshTemplate = test::TemplateFixture;

std::string MeshTemplateText(const std::string& name, const std::string& body, const std::string& tail) {
  return "template\n    Type 8\n    Name " + name + "\n    Version 1\n    Format_version 6\n" + body +
         "  end-variables\n" + tail;
}

const char* const kBlocks =
    "animations\n"
    "  slot\t0\n"
    "    Name\tWALK\n"
    "    Time\t2\n"
    "    Start\t10\n"
    "    End\t90\n"
    "    Sounds\n"
    "*block _default_\n"
    "*endblock\n"
    "\n"
    "*end\n"
    "    bbox02 -1.00000000 -2.00000000 -3.00000000 1.00000000 2.00000000 3.00000000\n"
    "    relativeBBox 0.00000000 0.00000000 0.00000000 1.00000000 1.00000000 1.00000000\n"
    "  end-slot\n"
    "  vslot\t3\n"
    "    Name\tRun\n"
    "    Slot-name\tWALK\n"
    "  end-slot\n"
    "end-animations\n"
    "\nmeshes\n  slot 0\n    file C:\\elsewhere\\box.mesh\n    dist 0\n  end-slot\n"
    "  slot 1\n    file box.0.mesh\n    dist 50\n  end-slot\nmeshes-end\n"
    "num-of-associated-cameras 1\n"
    "  associated_camera close 1 2 3 4 5 6 7.5 9\n";

class MeshTemplateFiles : public MeshTemplate {
 protected:
  void SetUp() override {
    MeshTemplate::SetUp();
    PutTemplate("props/box.mesh", DataBoxMesh());
    PutTemplate("props/box.0.mesh", DataBoxMesh());
  }
  // A template registered from the file, loaded.
  std::unique_ptr<CMeshTemplate> Load(std::string relative) {
    std::replace(relative.begin(), relative.end(), '/', '\\');
    auto tmpl = std::make_unique<CMeshTemplate>(17, "Box", ("Templates\\" + relative).c_str());
    tmpl->SetDefaults();
    tmpl->ReadData();
    return tmpl;
  }
};

TEST_F(MeshTemplateFiles, SaveReloadSaveIsByteEqualAndKeepsSlotsMeshesLodsAndCameras) {
  PutTemplate("props/box.tmpdata", MeshTemplateText("Box", "", kBlocks));
  auto first = Load("props/box.tmpdata");
  ASSERT_TRUE(first->IsLoaded());
  EXPECT_EQ(first->GetMeshPath(), "Templates\\props\\box.mesh");  // rebased onto the template folder
  EXPECT_TRUE(first->HasLodMesh(1));
  EXPECT_EQ(first->GetLodDistance(1), 50.0f);
  first->WriteData();
  const std::string once = test::ReadFile(dir_ / "Templates/props/box.tmpdata");

  auto second = Load("props/box.tmpdata");
  ASSERT_TRUE(second->IsLoaded());
  second->WriteData();
  const std::string twice = test::ReadFile(dir_ / "Templates/props/box.tmpdata");
  EXPECT_EQ(once, twice);

  for (const char* part :
       {"template\n", "    Format_version 6\n", "  end-variables\n", "animations\n", "  slot\t0\n",
        "  vslot\t3\n", "    bbox02 -1.00000000 -2.00000000 -3.00000000 1.00000000 2.00000000 3.00000000\n",
        "end-animations\n", "\nmeshes\n  slot 0\n    file box.mesh\n    dist 0\n  end-slot\n",
        "  slot 1\n    file box.0.mesh\n    dist 50\n  end-slot\n", "meshes-end\n", "material-params\n",
        "material-params-lod 0\n", "end-material-params\n", "num-of-associated-cameras 1\n",
        "  associated_camera close 1 2 3 4 5 6 7.5 9\n"}) {
    EXPECT_NE(once.find(part), std::string::npos) << part;
  }
  // The old file went to the backup mount first.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Backup/Templates/props/box.tmpdata") ||
              std::filesystem::exists(dir_ / "Backup/props/box.tmpdata") ||
              !std::filesystem::is_empty(dir_ / "Backup"));

  // The reference slot came back as one, bound to its body slot by name.
  const CAnimationSlot* run = second->GetAnimationSlot(3);
  ASSERT_NE(run, nullptr);
  ASSERT_TRUE(run->IsReference());
  EXPECT_EQ(static_cast<const CAnimationSlotRef*>(run)->bodySlot, second->GetAnimationSlot(0));
  // Its boxes were never computed: written as the float limits in full, they read back empty.
  EXPECT_EQ(run->boxA.min.y, 3.4028235e38f);
  EXPECT_EQ(run->boxB.max.z, -3.4028235e38f);
  EXPECT_EQ(second->FindAnimationSlotIndex("walk"), 0);
  EXPECT_EQ(second->FindAnimationSlotIndex(nullptr), -1);
  ASSERT_NE(second->FindAssociatedCamera("CLOSE"), nullptr);
  EXPECT_EQ(second->FindAssociatedCamera("close")->id, 9);
  EXPECT_EQ(second->FindAssociatedCameraById(9)->framingSize, 7.5f);
  // Every slot's key list has its "_default_" block; the reference slot got one at "end-slot".
  ASSERT_NE(second->GetKeyBlockList(3), nullptr);
  EXPECT_EQ(second->GetKeyBlockList(3)->GetBlock(0)->name, "_default_");
}

// The material-parameter blocks of the main mesh and of a LOD mesh: each material's lines and its
// effects' variables (kept as they stand while no effect registry runs) come back on writing, and
// reading what was written gives the same blocks again.
const char* const kMaterialBlocks =
    "\nmeshes\n  slot 0\n    file box.mesh\n    dist 0\n  end-slot\n"
    "  slot 1\n    file box.0.mesh\n    dist 50\n  end-slot\nmeshes-end\n"
    "\nmaterial-params\n"
    "  material\n"
    "    hardware-shader-name\tTinted\n"
    "    advanced-hardware-shader-name\tTintedGlow\n"
    "    two-sided\t1\n"
    "    blend-mode\t4\n"
    "    blend-mode-shader\t2\n"
    "    color-write\t1\n"
    "    z-write\t0\n"
    "    alpha-write\t1\n"
    "    alpha-test\t2\n"
    "    alpha-test-shader\t0\n"
    "    obstacle\t3\n"
    "    forced-sort-mode\t5\n"
    "    lightmap-shadow\t0\n"
    "    enabled\t4\n"
    "  end-material\n"
    "  shader-variables\n"
    "    Alpha_test_level 0.3\n"
    "    Tint 1 0.5 0.25 1\n"
    "  end-variables\n"
    "  advanced-shader-variables\n"
    "    Glow 2\n"
    "  end-variables\n"
    "end-material-params\n"
    "\nmaterial-params-lod 0\n"
    "  material\n"
    "    hardware-shader-name\t#Texture&Light\n"
    "    two-sided\t0\n"
    "    blend-mode\t0\n"
    "    blend-mode-shader\t0\n"
    "    color-write\t1\n"
    "    z-write\t1\n"
    "    alpha-write\t0\n"
    "    alpha-test\t0\n"
    "    alpha-test-shader\t0\n"
    "    obstacle\t1\n"
    "    forced-sort-mode\t0\n"
    "    lightmap-shadow\t1\n"
    "    enabled\t1\n"
    "  end-material\n"
    "  shader-variables\n"
    "    Alpha_test_level 0.75\n"
    "  end-variables\n"
    "end-material-params\n";

TEST_F(MeshTemplateFiles, MaterialParameterBlocksComeBackOnWritingAndReadTheSameAgain) {
  PutTemplate("props/box.tmpdata", MeshTemplateText("Box", "", kMaterialBlocks));
  auto first = Load("props/box.tmpdata");
  ASSERT_TRUE(first->IsLoaded());
  ASSERT_EQ(first->GetMesh().GetMaterialCount(), 1);
  ASSERT_TRUE(first->HasLodMesh(1));
  EXPECT_FALSE(LoggedPart("Template file "));
  const CMeshMaterial& material = first->GetMesh().materials[0];
  EXPECT_EQ(material.shaderName, "Tinted");
  EXPECT_EQ(material.advancedShaderName, "TintedGlow");
  EXPECT_EQ(material.twoSided, 1);
  EXPECT_EQ(material.blendMode, 4);
  EXPECT_EQ(material.shaderBlendMode, 2);
  EXPECT_EQ(material.zWrite, 0);
  EXPECT_EQ(material.alphaWrite, 1);
  EXPECT_EQ(material.alphaTest, 2);
  EXPECT_EQ(material.shaderAlphaTest, 0);
  EXPECT_EQ(material.obstacle, 3);
  EXPECT_EQ(material.forcedSortMode, 5);
  EXPECT_EQ(material.lightmapShadow, 0);
  EXPECT_EQ(material.enabledMode, 4);
  EXPECT_EQ(first->GetLodMesh(1)->materials[0].shaderName, "#Texture&Light");

  first->WriteData();
  const std::string once = test::ReadFile(dir_ / "Templates/props/box.tmpdata");
  const size_t blocks = once.find("\nmaterial-params\n");
  ASSERT_NE(blocks, std::string::npos) << once;
  const std::string expected =
      std::string(kMaterialBlocks).substr(std::string(kMaterialBlocks).find("\nmaterial-params\n"));
  EXPECT_EQ(once.substr(blocks, expected.size()), expected);

  auto second = Load("props/box.tmpdata");
  ASSERT_TRUE(second->IsLoaded());
  EXPECT_TRUE(second->GetMesh().materials[0].SameFields(material));
  EXPECT_EQ(second->GetMesh().materials[0].forcedSortMode, 5);
  second->WriteData();
  EXPECT_EQ(test::ReadFile(dir_ / "Templates/props/box.tmpdata"), once);
}

// More materials in a block than the mesh has: the rest is logged and skipped, the next block is read.
TEST_F(MeshTemplateFiles, MaterialsBeyondTheMeshAreLoggedAndSkipped) {
  PutTemplate(
      "props/box.tmpdata",
      MeshTemplateText("Box", "",
                       "meshes\n  slot 0\n    file box.mesh\n  end-slot\nmeshes-end\n"
                       "material-params\n"
                       "  material\n    hardware-shader-name\tFirst\n  end-material\n"
                       "  shader-variables\n    Tint 1 1 1 1\n  end-variables\n"
                       "  material\n    hardware-shader-name\tSurplus\n    enabled\t0\n  end-material\n"
                       "  shader-variables\n    Tint 0 0 0 1\n  end-variables\n"
                       "end-material-params\n"
                       "num-of-associated-cameras 1\n"
                       "  associated_camera close 1 2 3 4 5 6 7.5 9\n"));
  auto tmpl = Load("props/box.tmpdata");
  ASSERT_TRUE(tmpl->IsLoaded());
  ASSERT_EQ(tmpl->GetMesh().GetMaterialCount(), 1);
  EXPECT_EQ(tmpl->GetMesh().materials[0].shaderName, "First");
  EXPECT_EQ(tmpl->GetMesh().materials[0].enabledMode, 1);
  EXPECT_EQ(tmpl->GetMesh().materials[0].unboundVariables, "    Tint 1 1 1 1\n");
  EXPECT_TRUE(LoggedPart("names more materials than the mesh has"));
  EXPECT_NE(tmpl->FindAssociatedCamera("close"), nullptr);
}

TEST_F(MeshTemplateFiles, MissingKeysAndLevelsAnswerZero) {
  PutTemplate("props/box.tmpdata", MeshTemplateText("Box", "", kBlocks));
  auto tmpl = Load("props/box.tmpdata");
  // Range 0.1 .. 0.9, key at 0.5: half of Time 2.
  EXPECT_EQ(tmpl->GetAnimationKeyTime(0, "none"), 0.0f);
  EXPECT_EQ(tmpl->GetAnimationKeyTime(-1, "step"), 0.0f);
  EXPECT_EQ(tmpl->GetLodDistance(5), 0.0f);
  EXPECT_EQ(tmpl->GetLodDistance(0), 0.0f);
}

TEST_F(MeshTemplateFiles, OldFormatVersionConvertsTheTypeCode) {
  PutTemplate("props/old.tmpdata",
              "template\n    Type 4\n    Name Old\n    Version 1\n    Format_version 1\n  end-variables\n"
              "meshes\n  slot 0\n    file box.mesh\n  end-slot\nmeshes-end\n");
  auto tmpl = Load("props/old.tmpdata");
  EXPECT_TRUE(tmpl->IsLoaded());
  EXPECT_EQ(tmpl->GetType(), 24);
}

TEST_F(MeshTemplateFiles, WithoutAMeshesBlockTheTemplateStaysUnloadedAndCreatesNothing) {
  PutTemplate("props/empty.tmpdata", MeshTemplateText("Empty", "", "animations\nend-animations\n"));
  auto tmpl = Load("props/empty.tmpdata");
  EXPECT_FALSE(tmpl->IsLoaded());
  EXPECT_EQ(tmpl->CreateObject(), nullptr);
}

TEST_F(MeshTemplateFiles, ImpossibleIndicesAndCutBlocksAreLoggedAndNotStored) {
  PutTemplate("props/bad.tmpdata", MeshTemplateText("Bad", "",
                                                    "animations\n"
                                                    "  slot\t700\n    Name\tFar\n  end-slot\n"
                                                    "  slot\t2\n    Name\tKept\n  end-slot\n"
                                                    "end-animations\n"
                                                    "meshes\n  slot 7\n    file box.mesh\n  end-slot\n"
                                                    "  slot 0\n    file box.mesh\n  end-slot\nmeshes-end\n"
                                                    "num-of-associated-cameras 2\n"
                                                    "  associated_camera one 1 2 3 4 5 6 7 1\n"));
  auto tmpl = Load("props/bad.tmpdata");
  EXPECT_TRUE(tmpl->IsLoaded());
  EXPECT_EQ(tmpl->FindAnimationSlotIndex("Far"), -1);
  EXPECT_EQ(tmpl->FindAnimationSlotIndex("Kept"), 2);
  EXPECT_TRUE(LoggedPart("an animation slot index outside 0..599"));
  EXPECT_TRUE(LoggedPart("a mesh slot outside 0..4"));
  EXPECT_TRUE(LoggedPart("the camera lines end early"));
  EXPECT_NE(tmpl->FindAssociatedCamera("one"), nullptr);

  PutTemplate("props/cut.tmpdata", MeshTemplateText("Cut", "",
                                                    "animations\n  slot\t1\n    Name\tDone\n  end-slot\n"
                                                    "  slot\t4\n    Name\tHalf\n"));
  auto cut = Load("props/cut.tmpdata");
  EXPECT_FALSE(cut->IsLoaded());
  EXPECT_EQ(cut->FindAnimationSlotIndex("Done"), 1);
  EXPECT_EQ(cut->FindAnimationSlotIndex("Half"), -1);
  EXPECT_TRUE(LoggedPart("an animation slot ends early"));
}

// A key block's body ends at "*endblock"; without it the block reads to the end of the file, taking the
// slot's "end-slot" and the meshes with it.
TEST_F(MeshTemplateFiles, AKeyBlockWithoutItsEndTakesTheRestOfTheFile) {
  PutTemplate(
      "props/open.tmpdata",
      MeshTemplateText("Open", "",
                       "animations\n  slot\t1\n    Name\tDone\n  end-slot\n"
                       "  slot\t2\n    Name\tOpen\n    Sounds\n*block _default_\n*end\n  end-slot\n"
                       "end-animations\nmeshes\n  slot 0\n    file box.mesh\n  end-slot\nmeshes-end\n"));
  auto open = Load("props/open.tmpdata");
  EXPECT_FALSE(open->IsLoaded());
  EXPECT_EQ(open->FindAnimationSlotIndex("Done"), 1);
  EXPECT_EQ(open->FindAnimationSlotIndex("Open"), -1);
  EXPECT_TRUE(LoggedPart("an animation slot ends early"));
}

TEST_F(MeshTemplateFiles, ACameraNameWithBlanksIsNotWritten) {
  PutTemplate("props/box.tmpdata", MeshTemplateText("Box", "", kBlocks));
  auto tmpl = Load("props/box.tmpdata");
  CMeshTemplate::AssociatedCamera blank;
  std::snprintf(blank.name, sizeof blank.name, "two words");
  tmpl->AddAssociatedCamera(blank);
  tmpl->WriteData();
  const std::string text = test::ReadFile(dir_ / "Templates/props/box.tmpdata");
  EXPECT_NE(text.find("num-of-associated-cameras 1\n"), std::string::npos);
  EXPECT_EQ(text.find("two words"), std::string::npos);
  EXPECT_TRUE(LoggedPart("a camera whose name is empty or holds blanks is not written"));
}

TEST_F(MeshTemplateFiles, PropertyTextHasTheSeparatorsAndNoGroupHeadings) {
  PutTemplate("props/box.tmpdata",
              MeshTemplateText("Box", "    Collision_Type 3\n    DC_material 5\n", kBlocks));
  auto tmpl = Load("props/box.tmpdata");
  EXPECT_EQ(tmpl->Collision_Type, 3);
  EXPECT_EQ(tmpl->DC_material, 5);
  tmpl->WriteData();
  const std::string text = test::ReadFile(dir_ / "Templates/props/box.tmpdata");
  for (const char* line : {"    Ragdoll \n", "    Ladder_And_Wall_properties \n", "    Collision_Type 3\n",
                           "    Lightmap_resolution_y 0\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  for (const char* heading : {"Attributes", "Physics ", "Pathfinding", "    Camera_Collision", "    Lighting",
                              "Mesh_template_properties"}) {
    EXPECT_EQ(text.find(heading), std::string::npos) << heading;
  }
  // The list's order: the base template's lines first, the mesh template's after them.
  EXPECT_LT(text.find("Pickup_distance"), text.find("Is_tile"));
  EXPECT_LT(text.find("Is_tile"), text.find("Collision_geometry_may_be_animated"));
}

TEST_F(MeshTemplate, TheManagerBuildsMeshTemplatesForTypeEight) {
  PutTemplate("props/box.mesh", DataBoxMesh());
  PutTemplate("props/box.tmpdata",
              MeshTemplateText("Box", "", "meshes\n  slot 0\n    file box.mesh\n  end-slot\nmeshes-end\n"));
  Manager().ScanTemplates("Templates", false);
  const int32_t index = Manager().FindTemplateByName("Box");
  ASSERT_GE(index, 0);
  CBaseTemplate* tmpl = Manager().GetTemplate(index);
  ASSERT_NE(tmpl, nullptr);
  EXPECT_STREQ(tmpl->GetClassName(), "CMeshTemplate");
  EXPECT_TRUE(tmpl->IsLoaded());
  EXPECT_FALSE(LoggedPart("Cannot load template file."));
}

// The demo data's box template, copied with its mesh, loads the mesh beside it into one render item.
TEST_F(MeshTemplateFiles, TheDemoBoxTemplateLoadsItsMeshWithoutAComplaint) {
  PutTemplate("props/box.tmpdata", DataFile("box.tmpdata"));
  auto box = Load("props/box.tmpdata");
  ASSERT_TRUE(box->IsLoaded());
  EXPECT_EQ(box->GetType() & 8, 8);
  EXPECT_EQ(box->GetMesh().GetTriangleCount(), 12);
  box->PrepareData();
  EXPECT_EQ(box->GetRenderItemCount(), 1);
  EXPECT_FALSE(LoggedPart("Template file "));
}

// The mesh source follows a renamed template under the new base name; a source whose copy fails is
// kept where it was (and stays the template's mesh) instead of being deleted.
TEST_F(MeshTemplateFiles, RenamingMovesTheMeshSourceOnlyWhenItsCopyExists) {
  PutTemplate("props/box.tmpdata", DataFile("box.tmpdata"));
  auto box = Load("props/box.tmpdata");
  ASSERT_TRUE(box->IsLoaded());
  ASSERT_TRUE(box->RenameFile("Templates\\props\\cube.tmpdata"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Templates/props/box.tmpdata"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Templates/props/box.mesh"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Templates/props/cube.mesh"));
  EXPECT_EQ(box->GetMeshPath(), "Templates\\props\\cube.mesh");
  EXPECT_NE(test::ReadFile(dir_ / "Templates/props/cube.tmpdata").find("    file cube.mesh\n"),
            std::string::npos);
  auto again = Load("props/cube.tmpdata");
  EXPECT_EQ(again->GetMesh().GetTriangleCount(), 12);

  // A folder where the copy should go, holding a folder of the source's name: the copy fails, the source
  // stays and stays in use.
  PutTemplate("props/block.mesh/cube.mesh/keep", "x");
  ASSERT_TRUE(again->RenameFile("Templates\\props\\block.tmpdata"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Templates/props/cube.mesh"));
  EXPECT_EQ(again->GetMeshPath(), "Templates\\props\\cube.mesh");
  EXPECT_TRUE(LoggedPart("could not be copied"));
  EXPECT_NE(test::ReadFile(dir_ / "Templates/props/block.tmpdata").find("    file cube.mesh\n"),
            std::string::npos);
}

// A dotXSI source replaces the mesh and is copied beside the template under its name; when that copy
// fails the box says so, the answer is -1 and the template keeps its old mesh path.
TEST_F(MeshTemplateFiles, CopyFilesImportsTheSourceAndKeepsTheOldPathWhenTheCopyFails) {
  PutTemplate("art/quad.xsi", XsiFixture("quad.xsi"));
  struct Case {
    bool copyFails;
    int32_t result;
    const char* meshPath;
  } cases[] = {
      {false, 0, "Templates\\props\\box.xsi"},
      {true, -1, "Templates\\props\\box.mesh"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_ / "Templates/props/box.xsi");
    // A folder in the copy's place that holds a folder of the source's name: the copy cannot land.
    if (c.copyFails) PutTemplate("props/box.xsi/quad.xsi/keep", "x");
    PutTemplate("props/box.tmpdata", DataFile("box.tmpdata"));
    auto box = Load("props/box.tmpdata");
    ASSERT_EQ(box->GetMeshPath(), "Templates\\props\\box.mesh");
    boxes_.clear();
    EXPECT_EQ(box->CopyFiles("Templates\\art\\quad.xsi", "Templates\\props", false), c.result);
    EXPECT_EQ(box->GetMeshPath(), c.meshPath) << c.copyFails;
    EXPECT_EQ(box->GetMesh().GetVertexCount(), 4);
    EXPECT_EQ(box->GetMesh().name, "quad");
    EXPECT_STREQ(box->ImportedFromFile.Get(), "Templates\\art\\quad.xsi");
    EXPECT_TRUE(box->IsLoaded());
    EXPECT_EQ(box->GetRenderItemCount(), 1);
    if (c.copyFails) {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0],
                "This is realy no good, man: Unable to copy: Templates\\art\\quad.xsi to "
                "Templates\\props\\box.xsi\n");
    } else {
      EXPECT_TRUE(boxes_.empty());
      EXPECT_EQ(test::ReadFile(dir_ / "Templates/props/box.xsi"), XsiFixture("quad.xsi"));
    }
  }
}

// A texture whose name no texture record can hold cannot be imported: the import's MeshException is
// caught, logged, and both mesh changes answer -1 with the template as it was.
TEST_F(MeshTemplateFiles, ATextureThatCannotBeImportedIsLoggedAndAnswersMinusOne) {
  PutTemplate("art/long.xsi", XsiFixture("longtexture.xsi"));
  PutTemplate("art/quad.xsi", XsiFixture("quad.xsi"));
  PutTemplate("props/box.tmpdata", DataFile("box.tmpdata"));
  auto box = Load("props/box.tmpdata");
  ASSERT_TRUE(box->IsLoaded());
  CTextureManager textures;
  gTextureManager = &textures;
  EXPECT_EQ(box->CopyFiles("Templates\\art\\long.xsi", "Templates\\props", false), -1);
  // The log's lines are cut before the model's name.
  EXPECT_TRUE(LoggedPart("A texture name of 280 characters is too long to import: "));
  EXPECT_TRUE(LoggedPart("Import texture very_long_texture_name_very_long"));
  EXPECT_EQ(box->GetMeshPath(), "Templates\\props\\box.mesh");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Templates/props/box.xsi"));
  EXPECT_EQ(box->LoadLodMesh(0, "Templates\\art\\long.xsi"), -1);
  EXPECT_FALSE(box->HasLodMesh(1));
  gTextureManager = nullptr;

  EXPECT_EQ(box->LoadLodMesh(4, "Templates\\art\\quad.xsi"), -1);  // levels 1..4 are indices 0..3
  EXPECT_EQ(box->LoadLodMesh(0, "Templates\\art\\quad.xsi"), 0);
  ASSERT_TRUE(box->HasLodMesh(1));
  EXPECT_EQ(box->GetLodMesh(1)->GetVertexCount(), 4);
}

TEST_F(MeshTemplate, AnUninitialisedTemplateAskedForAnObjectThrows) {
  CMeshTemplate tmpl;
  tmpl.SetDefaults();
  EXPECT_THROW(tmpl.CreateObject(), CriticalErrorException);
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_.back(), "Exception: Not initialised mesh template used");
}

}  // namespace
