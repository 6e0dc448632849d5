#pragma once
// Characters with a small face skeleton over the effects fixture (settings, Lua, the object manager):
// a root with the face bones below it ("Bip01.szczdn", lips, lids and an eye, "brow" with a child),
// slots "Talk" (a 2 s set played from 20 % to 80 %) and "Smile", and the Lua class "Face" whose end
// scripts count their calls. The frame's clock and counter are set by hand.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "core/data/CategoryLists.h"
#include "core/frame/GameFrame.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/AnimationSlot.h"
#include "tests/effects/EffectsFixture.h"

namespace test {

class FaceFixture : public EffectsFixture {
 protected:
  static constexpr const char* kNodes[] = {"root",   "Bip01.szczdn", "WargaPrawa", "PowLUp", "PowLDn",
                                           "PowRUp", "PowRDn",       "OkoL",       "brow",   "browTip"};

  void SetUp() override {
    EffectsFixture::SetUp();
    std::filesystem::create_directories(dir_ / "Backup");
    ASSERT_TRUE(fs_.MountDirectory("backup", Path("Backup").c_str()));
    savedLists_ = gCategoryLists;
    lists_.Load();
    gCategoryLists = &lists_;
    for (CAnimationSet* set : {&talk_, &smile_}) {
      set->state = CAnimationSet::STATE_BINARY;
      set->duration = 2.0f;
    }
    talk_.name = "talk";
    smile_.name = "smile";
    Run("ends = 0\n"
        "gLua:RegisterClass('Face', 'CBaseCharacterObject')\n"
        "function Face:TalkDone() ends = ends + 1 end\n");
  }
  void TearDown() override {
    objects_.reset();  // the characters go before their templates
    templates_.clear();
    gCategoryLists = savedLists_;
    GameFrame().CurrentFrame = 0;
    EffectsFixture::TearDown();
  }
  // The template with the face skeleton (all bones children of the root, "browTip" below "brow") and
  // the two slots; extra nodes are appended to the root.
  CBaseCharacterTemplate* FaceTemplate(const std::vector<std::string>& extra = {}) {
    auto tmpl = std::make_unique<CBaseCharacterTemplate>(-1, "Face", nullptr);
    tmpl->SetDefaults();
    CMeshData& mesh = tmpl->GetMesh();
    std::vector<std::string> names(std::begin(kNodes), std::end(kNodes));
    names.insert(names.end(), extra.begin(), extra.end());
    mesh.nodes.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i) mesh.nodes[i].SetName(names[i].c_str());
    mesh.nodes[0].childCount = static_cast<int32_t>(names.size()) - 2;
    mesh.nodes[8].childCount = 1;  // "brow" holds "browTip"
    mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
    mesh.ResolveSpecialNodes();
    mesh.boundingBox = CBoundingBox(CVector3(-5, 0, -5), CVector3(5, 20, 5));
    const char* slotNames[] = {"Talk", "Smile"};
    CAnimationSet* sets[] = {&talk_, &smile_};
    for (int i = 0; i < 2; ++i) {
      auto slot = std::make_unique<CAnimationSlot>(i);
      slot->Name = slotNames[i];
      slot->Time = 2.0f;
      slot->Start = i == 0 ? 20.0f : 0.0f;
      slot->End = i == 0 ? 80.0f : 100.0f;
      slot->GetAnimationSetRef() = sets[i];
      tmpl->SetAnimationSlot(i, std::move(slot));
    }
    templates_.push_back(std::move(tmpl));
    return templates_.back().get();
  }
  CBaseCharacterObject* Face(CBaseCharacterTemplate* tmpl, const char* name = "Face") {
    auto* character = new CBaseCharacterObject();
    tmpl->AddReference();
    character->SetTemplate(tmpl);
    objects_->AddObject(character, nullptr);
    character->Rename(name);
    character->LUA_class.Set("Face");
    return character;
  }
  int Ends() {
    lua_getglobal(gLua.GetState(), "ends");
    const int n = static_cast<int>(lua_tonumber(gLua.GetState(), -1));
    lua_pop(gLua.GetState(), 1);
    return n;
  }
  static int32_t Node(const char* name) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kNodes)); ++i)
      if (std::string(kNodes[i]) == name) return i;
    return -1;
  }

  CCategoryLists lists_;
  CCategoryLists* savedLists_ = nullptr;
  CAnimationSet talk_;
  CAnimationSet smile_;
  std::vector<std::unique_ptr<CBaseCharacterTemplate>> templates_;
};

}  // namespace test
