#pragma once
// The template fixture with the character layer and the category lists loaded: character templates
// made in memory (a box mesh, the Idle cell listing slot 0) and characters bound to them on the root.
#include <memory>
#include <string>
#include <vector>

#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "core/data/CategoryLists.h"
#include "core/storage/ChunkSaver.h"
#include "math/Random.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/AnimationSlot.h"
#include "properties/PropertyRegistry.h"
#include "tests/scene/TemplateFixture.h"

namespace test {

class CharacterFixture : public TemplateFixture {
 protected:
  void SetUp() override {
    TemplateFixture::SetUp();
    ResetRandomStreams();  // variant picks and the like do not depend on the tests run before
    RegisterCharacterLayer();
    InitPropertyLists();
    savedLists_ = gCategoryLists;
    lists_.Load();
    gCategoryLists = &lists_;
    idle_.state = CAnimationSet::STATE_BINARY;
    idle_.duration = 1.0f;
  }
  void TearDown() override {
    objects_.reset();  // the characters go before their templates
    for (auto& tmpl : characterTemplates_)
      if (CAnimationSlot* slot = tmpl->GetAnimationSlot(0)) slot->GetAnimationSetRef() = nullptr;
    characterTemplates_.clear();
    gCategoryLists = savedLists_;
    TemplateFixture::TearDown();
  }
  // A character template without a file: a box mesh and an "Idle" slot 0 of one second, listed for
  // animation type 0 without a weapon.
  CBaseCharacterTemplate* Template(const char* name = "Hero", bool player = false) {
    auto tmpl = std::make_unique<CBaseCharacterTemplate>(
        static_cast<int32_t>(characterTemplates_.size()) + 40, name, nullptr);
    tmpl->SetDefaults();
    tmpl->Player_character = player ? 1 : 0;
    tmpl->GetMesh().boundingBox = CBoundingBox(CVector3(-5, 0, -5), CVector3(5, 20, 5));
    auto slot = std::make_unique<CAnimationSlot>(0);
    slot->Name = "Idle";
    slot->Time = 1.0f;
    slot->Looped = 1;
    slot->GetAnimationSetRef() = &idle_;
    tmpl->SetAnimationSlot(0, std::move(slot));
    tmpl->AnimationTypes.MakeCell(0, 0)->values = {0};
    characterTemplates_.push_back(std::move(tmpl));
    return characterTemplates_.back().get();
  }
  // A character bound to the template, linked under the root and placed.
  CBaseCharacterObject* Character(CBaseCharacterTemplate* tmpl, const char* name,
                                  const CVector3& at = {0, 0, 0}) {
    auto* character = new CBaseCharacterObject();
    tmpl->AddReference();
    character->SetTemplate(tmpl);
    objects_->AddObject(character, nullptr);
    character->Rename(name);
    character->SetPosition(at);
    return character;
  }
  // The game start's phases in order, fresh or reloaded.
  void Start(CBaseObject* object, bool reloaded = false) {
    for (int phase = -3; phase <= 2; ++phase) object->GameStart(CGameTime::ZERO, phase, reloaded);
  }
  // The log from the last ClearLog on: the first line holding the part, or "".
  void ClearLog() { logged_ = Lines().size(); }
  std::string FindLogged(const std::string& part) {
    const std::vector<std::string> lines = Lines();
    for (size_t i = logged_; i < lines.size(); ++i)
      if (lines[i].find(part) != std::string::npos) return lines[i];
    return std::string();
  }
  // The object's savegame chunks written alone, and the file's bytes.
  std::string SaveObject(CBaseObject* object) {
    EXPECT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "objects", "sav", "backup"));
    gChunkSaver.SetIdLimit(1 << 30);
    object->SerializeSavegame(0);
    EXPECT_TRUE(gChunkSaver.Close());
    gChunkSaver.SetIdLimit(0);
    return ReadFile(dir_ / "Backup/objects.sav");
  }
  // The object reads the chunks of that file back, as a savegame load does.
  void LoadObject(CBaseObject* object) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "objects", "sav", "backup"));
    gChunkSaver.SetIdLimit(1 << 30);
    gChunkSaver.RegisterLoadedObject(object);
    object->SerializeSavegame(1);
    gChunkSaver.ResolveFixUps();
    gChunkSaver.ClearPassState();
    gChunkSaver.ClearLoadedObjects();
    gChunkSaver.Close();
    gChunkSaver.SetIdLimit(0);
  }
  bool OnCharacters(CBaseObject* o) { return objects_->GetCharactersList().Contains(o) != 0; }
  bool OnPlayers(CBaseObject* o) { return objects_->GetPlayerCharactersList().Contains(o) != 0; }

  size_t logged_ = 0;
  CCategoryLists lists_;
  CCategoryLists* savedLists_ = nullptr;
  CAnimationSet idle_;
  std::vector<std::unique_ptr<CBaseCharacterTemplate>> characterTemplates_;
};

}  // namespace test
