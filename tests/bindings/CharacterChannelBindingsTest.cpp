// The characters' channel, mimicry and eyelid methods through a real Lua 5.1 state: a script builds a
// hierarchy channel from bones, sets up the mimicry with the speech-driven jaw and the eyelids, and a
// wrong argument raises the method's error.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "character/CharacterChannels.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "tests/script/ObjectScriptFixture.h"

namespace {

class CharacterChannelBindings : public test::ObjectScriptFixture {
 protected:
  void SetUp() override {
    ObjectScriptFixture::SetUp();
    // A root with the jaw, a lip, the four lids and a "brow" holding "browTip".
    const char* names[] = {"root", "szczdn", "WargaPrawa", "PowLUp", "PowLDn", "PowRUp", "PowRDn", "brow", "browTip"};
    tmpl_ = std::make_unique<CBaseCharacterTemplate>(-1, "Face", nullptr);
    tmpl_->SetDefaults();
    CMeshData& mesh = tmpl_->GetMesh();
    mesh.nodes.resize(std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) mesh.nodes[i].SetName(names[i]);
    mesh.nodes[0].childCount = 7;
    mesh.nodes[7].childCount = 1;
    mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
    mesh.ResolveSpecialNodes();
    face_ = new CBaseCharacterObject();
    tmpl_->AddReference();
    face_->SetTemplate(tmpl_.get());
    manager_->AddObject(face_, nullptr);
    face_->Rename("Face");
    SetGlobal("face", face_);
  }
  void TearDown() override {
    manager_.reset();  // the character goes before its template
    tmpl_.reset();
    ObjectScriptFixture::TearDown();
  }
  CHierarchyChannel* Hierarchy(int32_t id) { return dynamic_cast<CHierarchyChannel*>(face_->FindChannel(id)); }

  std::unique_ptr<CBaseCharacterTemplate> tmpl_;
  CBaseCharacterObject* face_ = nullptr;
};

TEST_F(CharacterChannelBindings, ScriptsBuildChannelsMimicryAndEyelids) {
  Run("face:AddHierarchyChannel(5, 1)\n"
      "face:AddBonesChildrenToHierarchyChannel(5, 'brow', false)\n"
      "face:AddBoneToHierarchyChannel(5, 'WargaPrawa')\n"
      "face:SetBasePoseFactorInAnimationChannel(5, 0.25)\n");
  CHierarchyChannel* channel = Hierarchy(5);
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(channel->GetBones().Get(8));   // browTip
  EXPECT_FALSE(channel->GetBones().Get(7));  // brow itself left out
  EXPECT_TRUE(channel->GetBones().Get(2));
  EXPECT_FLOAT_EQ(channel->basePoseFactor, 0.25f);
  Run("face:RemoveBoneFromHierarchyChannel(5, 'WargaPrawa')");
  EXPECT_FALSE(channel->GetBones().Get(2));

  Run("face:SetupMimicry(0.8, 3, true)\n"
      "face:SetupEyesLids(1, 20, 21)\n"
      "face:AddEyeLidsAction(true, true, 0, 0, 0.2, false)\n"
      "face:EnableEyesLidsWink(true, 0.2, 2, 6)\n");
  const CMimicrySettings& settings = face_->GetMimicrySettings();
  EXPECT_FLOAT_EQ(settings.mimicryFactor, 0.8f);
  EXPECT_EQ(settings.jawFlag, 1);
  ASSERT_NE(Hierarchy(3), nullptr);
  EXPECT_FALSE(Hierarchy(3)->GetBones().Get(1));  // the jaw follows the speech, not the channel
  EXPECT_NE(dynamic_cast<CEyeLidsChannel*>(face_->FindChannel(20)), nullptr);
  EXPECT_NE(dynamic_cast<CEyeLidsChannel*>(face_->FindChannel(21)), nullptr);
  Run("face:DestroyMimicryHierarchyChannels()\nface:RemoveHierarchyChannel(5)");
  EXPECT_EQ(face_->FindChannel(3), nullptr);
  EXPECT_EQ(face_->FindChannel(5), nullptr);

  for (const char* call : {"face:SetupMimicry('loud', 3, true)", "face:AddHierarchyChannel(1)",
                           "face:ActivateChannelAnimation(1, {})", "face:DestroyMimicryHierarchyChannels(1)",
                           "gObjectManager:SetupMimicry(1, 3, true)"}) {
    Run(std::string("ok, err = pcall(function() ") + call + " end)");
    EXPECT_EQ(Global("ok"), "false") << call;
  }
  Run("ok, err = pcall(function() face:SetupMimicry('loud', 3, true) end)");
  EXPECT_NE(Global("err").find("SetupMimicry"), std::string::npos) << Global("err");
}

}  // namespace
