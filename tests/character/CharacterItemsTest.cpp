// The character's items: taking and dropping, the current weapon, the weapon's mount points, the
// backpack out of the terrain cells, the carried-items text (sections, the roll, the listing, bad
// lines, the length limit) and the items' savegame chunks.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "character/CarriedItems.h"
#include "core/settings/GlobalFeel.h"
#include "math/Random.h"
#include "tests/character/ItemFixture.h"
#include "tests/core/storage/SavedItems.h"

namespace {

// The stream-3 state whose next roll RandomIntScaled(3, 100) is the value.
uint32_t SeedForRoll(int roll) {
  for (uint32_t seed = 1;; ++seed) {
    uint32_t state = seed;
    if (StepRandomState(state) * 100 / 32767 == roll) return seed;
    if (seed > 50000000u) return 0;
  }
}

class CharacterItems : public test::ItemFixture {
 protected:
  void SetUp() override {
    ItemFixture::SetUp();
    savedGlobals_ = gGlobalFeel;
    gGlobalFeel = &globals_;
    heroTemplate_ = Template("Hero");
    hero_ = Character(heroTemplate_, "Hero", CVector3(100, 0, 200));
  }
  void TearDown() override {
    gGlobalFeel = savedGlobals_;
    ItemFixture::TearDown();
  }
  std::vector<std::string> ChildNames(const CBaseObject* parent) {
    std::vector<std::string> names;
    for (const CBaseObject* c = parent->objfirst; c; c = c->next) names.push_back(c->GetTemplate()->Name);
    return names;
  }
  void ClearChildren() {
    while (hero_->objfirst) objects_->DeleteObject(hero_->objfirst);
  }
  // The roll fixed, the text parsed for the hero's "#S" section.
  void ParseWithRoll(int roll, const std::string& text) {
    SetRandomSeed(3, SeedForRoll(roll));
    ParseCarriedItems(hero_, text.c_str(), 's', nullptr);
  }

  CGlobalFeel globals_{0, nullptr};
  CGlobalFeel* savedGlobals_ = nullptr;
  CBaseCharacterTemplate* heroTemplate_ = nullptr;
  CBaseCharacterObject* hero_ = nullptr;
};

TEST_F(CharacterItems, AFreshStartGivesTheCharacterTheSectionsEntryByItsPercentage) {
  Kind<CItemTemplate>("knife");
  heroTemplate_->Carried_items.Set("#S\\nknife 100");
  Start(hero_);
  ASSERT_EQ(ChildNames(hero_), std::vector<std::string>{"knife"});
  auto* knife = static_cast<CItemObject*>(hero_->objfirst);
  EXPECT_TRUE(knife->IsCarried());
  EXPECT_EQ(knife->carriedPosition, CItemObject::PLACE_BACKPACK);
  EXPECT_FALSE(objects_->GetTemporaryList().Contains(knife));

  CBaseCharacterObject* other = Character(heroTemplate_, "Other");
  heroTemplate_->Carried_items.Set("#S\\nknife 0");
  for (int i = 0; i < 20; ++i) Start(other);
  EXPECT_TRUE(ChildNames(other).empty());
  // A reload makes nothing.
  heroTemplate_->Carried_items.Set("#S\\nknife 100");
  Start(other, true);
  EXPECT_TRUE(ChildNames(other).empty());
}

TEST_F(CharacterItems, TheRollPicksOneEntryPerSectionByTheRunningPercentage) {
  Kind<CItemTemplate>("first");
  Kind<CItemTemplate>("second");
  Kind<CItemTemplate>("other");
  const std::string text = "ignored 100\\n#S\\nfirst 30\\n#d\\nother 100\\n#s\\nfirst 30 2 1\\nsecond 70";
  const struct {
    int roll;
    std::vector<std::string> children;
  } rows[] = {
      {0, {"first", "first"}}, {29, {"first", "first"}}, {30, {"second"}}, {99, {"second"}}, {100, {}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.roll);
    ClearChildren();
    ParseWithRoll(row.roll, text);
    EXPECT_EQ(ChildNames(hero_), row.children);
  }
}

TEST_F(CharacterItems, AListingNamesEveryEntryOfTheSectionWhateverTheRoll) {
  const int32_t a = Manager().SetTemplateAt(std::make_unique<CItemTemplate>(-1, "a", nullptr), -1);
  const int32_t b = Manager().SetTemplateAt(std::make_unique<CItemTemplate>(-1, "b", nullptr), -1);
  const int32_t c = Manager().SetTemplateAt(std::make_unique<CItemTemplate>(-1, "c", nullptr), -1);
  const char* text = "#S\\na 0\\nb 0\\n#D\\nc 10";
  for (const int roll : {0, 100}) {
    std::vector<int32_t> listed;
    SetRandomSeed(3, SeedForRoll(roll));
    ParseCarriedItems(nullptr, text, 's', &listed);
    EXPECT_EQ(listed, (std::vector<int32_t>{a, b}));
    listed.clear();
    ParseCarriedItems(nullptr, text, 'd', &listed);
    EXPECT_EQ(listed, std::vector<int32_t>{c});
  }
  EXPECT_EQ(hero_->objfirst, nullptr);
}

TEST_F(CharacterItems, BadLinesEndTheParseWithALoggedLineAndEarlierObjectsStay) {
  Kind<CItemTemplate>("knife");
  const struct {
    const char* text;
    const char* logged;
  } rows[] = {
      {"#S\\nknife 100 \\n#S\\nknife\\n#S\\nknife 100", "Bad carried items description in template Hero"},
      {"#S\\nknife 100\\n#S\\nspoon 100\\n#S\\nknife 100",
       "Bad carried items description in template Hero: cannot find template spoon"},
      {"#S\\nknife 100\\n#S\\nknife many\\n#S\\nknife 100",
       "Bad carried items description in template Hero"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    ClearChildren();
    ClearLog();
    ParseWithRoll(50, row.text);
    EXPECT_EQ(ChildNames(hero_), std::vector<std::string>{"knife"});
    EXPECT_EQ(CountLogged(row.logged), 1);
  }
}

TEST_F(CharacterItems, ATextIsCutAtItsLimitAndAnEntryBeyondItIsNeverMade) {
  Kind<CItemTemplate>("knife");
  Kind<CItemTemplate>("canary");
  // The canary's line ends exactly at the limit: made. Six characters later it is cut to "cana", a line
  // without a percentage.
  const std::string head = "#S\\nknife 100\\n#S\\n";
  const std::string tail = "canary 100";
  std::string atLimit = head + std::string(kMaxCarriedItemsText - head.size() - tail.size(), ' ') + tail;
  ASSERT_EQ(atLimit.size(), static_cast<size_t>(kMaxCarriedItemsText));
  ClearLog();
  ParseWithRoll(50, atLimit);
  EXPECT_EQ(ChildNames(hero_), (std::vector<std::string>{"canary", "knife"}));  // items go to the front
  EXPECT_EQ(CountLogged("longer than 10000 characters"), 0);

  ClearChildren();
  ParseWithRoll(50, head + std::string(6, ' ') + atLimit.substr(head.size()));
  EXPECT_EQ(ChildNames(hero_), std::vector<std::string>{"knife"});
  EXPECT_EQ(CountLogged("longer than 10000 characters"), 1);
  EXPECT_EQ(CountLogged("Bad carried items description in template Hero"), 1);
}

// A character template that carries itself, directly or through another template, is refused with the
// chain named; the character is made without that entry and keeps the others. A chain of distinct
// templates stops at kMaxCarriedItemsDepth templates.
TEST_F(CharacterItems, ATemplateThatCarriesItselfOrAChainTooDeepIsRefusedWithTheChainNamed) {
  Kind<CItemTemplate>("knife");
  const auto person = [&](const char* name, const char* carried) {
    CBaseCharacterTemplate* tmpl = Kind<CBaseCharacterTemplate>(name);
    tmpl->Carried_items.Set(carried);
    return tmpl;
  };
  const auto first = [](const CBaseObject* parent, const char* name) -> CBaseObject* {
    for (CBaseObject* c = parent->objfirst; c; c = c->next)
      if (std::string(c->GetTemplate()->Name) == name) return c;
    return nullptr;
  };
  CBaseCharacterTemplate* knight = person("Knight", "#S\\nKnight 100\\n#S\\nknife 100");
  ClearLog();
  CBaseCharacterObject* alone = Character(knight, "Alone");
  Start(alone);
  EXPECT_EQ(ChildNames(alone), std::vector<std::string>{"knife"});
  EXPECT_EQ(
      CountLogged("Carried items of template Knight: Knight refused (it carries itself: Knight -> Knight)"),
      1);

  CBaseCharacterTemplate* rider = person("Rider", "#S\\nHorse 100");
  person("Horse", "#S\\nRider 100\\n#S\\nknife 100");
  ClearLog();
  CBaseCharacterObject* mounted = Character(rider, "Mounted");
  Start(mounted);
  ASSERT_EQ(ChildNames(mounted), std::vector<std::string>{"Horse"});
  EXPECT_EQ(ChildNames(first(mounted, "Horse")), std::vector<std::string>{"knife"});
  EXPECT_EQ(
      CountLogged(
          "Carried items of template Horse: Rider refused (it carries itself: Rider -> Horse -> Rider)"),
      1);

  // Ten templates, each carrying the next.
  for (int i = 0; i < 10; ++i) {
    const std::string name = "Link" + std::to_string(i), next = "Link" + std::to_string(i + 1);
    person(name.c_str(), ("#S\\n" + next + " 100").c_str());
  }
  ClearLog();
  CBaseCharacterObject* chain = Character(
      static_cast<CBaseCharacterTemplate*>(Manager().GetTemplate(Manager().FindTemplateByFileName("Link0"))),
      "Chain");
  Start(chain);
  int depth = 1;
  for (const CBaseObject* at = chain; at->objfirst; at = at->objfirst) ++depth;
  EXPECT_EQ(depth, kMaxCarriedItemsDepth);
  EXPECT_EQ(CountLogged("Link8 refused (deeper than 8: Link0 -> Link1 -> Link2 -> Link3 -> Link4 -> Link5 -> "
                        "Link6 -> Link7 -> Link8)"),
            1);
}

// Three templates of n entries each, the first carrying n of the second, the second n of the third, the
// third n knives, would make n + n^2 + n^3 objects (27,930 for n = 30, some 500 million for 800): the
// whole tree of one character makes kMaxCarriedItemsObjects, and each parse that refuses entries says so
// once, naming the chain.
TEST_F(CharacterItems, TheCarriedItemsOfOneCharacterMakeABoundedNumberOfObjectsInAll) {
  Kind<CItemTemplate>("knife");
  for (const int n : {30, 800}) {
    SCOPED_TRACE(n);
    const std::string tag = std::to_string(n);
    const auto entries = [n](const std::string& what) {
      std::string text;
      for (int i = 0; i < n; ++i) text += "#S\\n" + what + " 100\\n";
      return text;
    };
    const auto person = [&](const std::string& name, const std::string& carried) {
      CBaseCharacterTemplate* tmpl = Kind<CBaseCharacterTemplate>(name.c_str());
      tmpl->Carried_items.Set(carried.c_str());
      return tmpl;
    };
    CBaseCharacterTemplate* top = person("Top" + tag, entries("Middle" + tag));
    person("Middle" + tag, entries("Bottom" + tag));
    person("Bottom" + tag, entries("knife"));
    ClearLog();
    CBaseCharacterObject* crowd = Character(top, ("Crowd" + tag).c_str());
    Start(crowd);
    std::vector<CBaseObject*> made;
    crowd->CollectDowntree(made, false);
    EXPECT_EQ(made.size(), static_cast<size_t>(kMaxCarriedItemsObjects) + 1);  // and the character
    // (800 entries are longer than a text may be: those beyond kMaxCarriedItemsText are cut first.)
    EXPECT_EQ(CountLogged("Carried items of template Top" + tag + ": " + (n == 30 ? "29 entries" : "")), 1);
    EXPECT_EQ(CountLogged("entries refused (more than 256 objects in all: Top" + tag + ", first Middle" +
                          tag + ")"),
              1);
    EXPECT_EQ(
        CountLogged("entries refused (more than 256 objects in all: Top" + tag + " -> Middle" + tag + ","),
        1);
    EXPECT_EQ(CountLogged("entries refused (more than 256 objects in all: Top" + tag + " -> Middle" + tag +
                          " -> Bottom" + tag + ", first knife)"),
              1);
    // A second character of the same template makes as many again.
    CBaseCharacterObject* again = Character(top, ("Again" + tag).c_str());
    Start(again);
    made.clear();
    again->CollectDowntree(made, false);
    EXPECT_EQ(made.size(), static_cast<size_t>(kMaxCarriedItemsObjects) + 1);
    objects_->DeleteObject(crowd);
    objects_->DeleteObject(again);
  }
}

// A magazine of the character's that goes without its own deletion step (destroyed as part of a subtree,
// where only the base object's step runs) is still unloaded from every weapon of the character that
// holds it: the character's deletion step sees to it.
TEST_F(CharacterItems, ADestroyedMagazineIsUnloadedFromTheCharactersWeapons) {
  CWeaponObject* pistol = Make<CWeaponObject>(Gun(), hero_);
  CWeaponObject* spare = Make<CWeaponObject>(Gun("Spare"), hero_);
  CWeaponModuleObject* clip = FilledClip(Clip(), hero_);
  pistol->CurrentAmmo = clip;
  spare->CurrentAmmo = clip;
  // Taken off the chain of children the way a subtree's deletion takes each child (it still belongs to
  // the character), then destroyed.
  if (clip->prev) clip->prev->next = clip->next;
  if (clip->next) clip->next->prev = clip->prev;
  if (hero_->objfirst == clip) hero_->objfirst = clip->next;
  if (hero_->objlast == clip) hero_->objlast = clip->prev;
  clip->next = clip->prev = nullptr;
  delete clip;
  EXPECT_EQ(pistol->CurrentAmmo, nullptr);
  EXPECT_EQ(spare->CurrentAmmo, nullptr);
}

TEST_F(CharacterItems, SetCurrentWeaponDirectlyPutsTheOldWeaponAwayAndTheNewInTheHand) {
  CWeaponObject* pistol = Make<CWeaponObject>(Gun(), hero_);
  CWeaponModuleObject* clip = FilledClip(Clip(), hero_);
  hero_->TakeItem(pistol, true);
  hero_->TakeItem(clip, true);

  ClearLog();
  hero_->SetCurrentWeapon(pistol, true);  // through an action, and the hero has none
  EXPECT_EQ(hero_->GetCurrentWeapon(), nullptr);
  EXPECT_EQ(CountLogged("weapon"), 0);

  hero_->SetCurrentWeapon(pistol, false);
  EXPECT_EQ(hero_->GetCurrentWeapon(), pistol);
  EXPECT_EQ(hero_->GetRightHandItem(), pistol);
  EXPECT_EQ(pistol->carriedPosition, CItemObject::PLACE_HAND);
  EXPECT_EQ(pistol->CurrentAmmo, clip);  // reloaded from the backpack
  EXPECT_EQ(hero_->GetLastUsedWeapon(), pistol);
  EXPECT_EQ(CountLogged("Hero: performing weapon change"), 1);
  EXPECT_EQ(CountLogged("(Hero) Current weapon set to Pistol"), 1);

  hero_->SetCurrentWeapon(nullptr, false);
  EXPECT_EQ(hero_->GetCurrentWeapon(), nullptr);
  EXPECT_EQ(hero_->GetRightHandItem(), nullptr);
  EXPECT_EQ(pistol->carriedPosition, CItemObject::PLACE_BACKPACK);
  EXPECT_EQ(CountLogged("(Hero) Current weapon set to NULL"), 1);
}

TEST_F(CharacterItems, DroppingTheCurrentWeaponLeavesNoneAndPlacesItInFrontOfTheCharacter) {
  globals_.Item_floating_height = 3.0f;
  CWeaponObject* pistol = Make<CWeaponObject>(Gun(), hero_);
  hero_->TakeItem(pistol, true);
  hero_->SetCurrentWeapon(pistol, false);
  hero_->DropItem(pistol, 10.0f, 0.0f);
  EXPECT_EQ(hero_->GetCurrentWeapon(), nullptr);
  EXPECT_EQ(hero_->GetRightHandItem(), nullptr);
  EXPECT_FALSE(pistol->IsCarried());
  EXPECT_EQ(pistol->belongsTo, objects_->GetRoot());
  const CVector3 dir = hero_->GetGlobalDirVector();
  EXPECT_NEAR(pistol->renderMatrix.m[3][0], 100.0f + 10.0f * dir.x, 1e-3f);
  EXPECT_NEAR(pistol->renderMatrix.m[3][1], 3.0f, 1e-3f);
  EXPECT_NEAR(pistol->renderMatrix.m[3][2], 200.0f + 10.0f * dir.z, 1e-3f);
  // An item that is not the character's is not dropped.
  hero_->DropItem(pistol, 0.0f, 0.0f);
  EXPECT_EQ(pistol->belongsTo, objects_->GetRoot());
}

TEST_F(CharacterItems, TheMountPointsOfAWeaponInTheBackpackAreTheCharactersWorldMatrix) {
  CWeaponObject* pistol = Make<CWeaponObject>(Gun(), hero_);
  hero_->TakeItem(pistol, true);
  const auto same = [](const Matrix& a, const Matrix& b) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        if (a.m[i][j] != b.m[i][j]) return false;
    return true;
  };
  hero_->SetCurrentWeapon(pistol, false);
  pistol->GoToBackpack();
  Matrix out = Matrix::Identity();
  hero_->GunitoBarrello(out);
  EXPECT_TRUE(same(out, hero_->renderMatrix));
  hero_->GetWeaponTipMatrix(out);
  EXPECT_TRUE(same(out, hero_->renderMatrix));
  hero_->GetWeaponHeadMatrix(out);
  EXPECT_TRUE(same(out, hero_->renderMatrix));
  const CVector3 eye = hero_->GetLOSStart();
  const CVector3 barrel = hero_->GetGunBarrelPosition();
  EXPECT_EQ(barrel.x, eye.x);
  EXPECT_EQ(barrel.y, eye.y);
  // In the hand (the box mesh has no locators) the barrel stands where the hand is.
  pistol->GoToHand();
  hero_->GunitoBarrello(out);
  EXPECT_TRUE(same(out, hero_->renderMatrix));
}

TEST_F(CharacterItems, AnItemInTheBackpackIsNotDrawnAndLeavesTheTerrainCells) {
  CItemObject* knife = Make(Kind<CItemTemplate>("knife"), hero_);
  knife->UpdateSectorPlacement();
  ASSERT_NE(knife->cellRange[0], -1);
  hero_->TakeItem(knife, true);
  knife->GoToBackpack();
  EXPECT_EQ(knife->cellRange[0], -1);
  EXPECT_TRUE(knife->IsHiddenByParent());
  EXPECT_FALSE(knife->IsVisible(nullptr, 11, 0));
  knife->GoToHand();
  EXPECT_FALSE(knife->IsHiddenByParent());
  EXPECT_EQ(hero_->GetRightHandItem(), knife);
  knife->flags |= CItemObject::FLAG_HIDDEN;
  EXPECT_TRUE(knife->IsHiddenByParent());
  // Re-parented away, the character lets go of it.
  knife->ChangeParent(nullptr);
  EXPECT_EQ(hero_->GetRightHandItem(), nullptr);
}

TEST_F(CharacterItems, HandItemsFollowTheHandsAndWidenTheBoxesWithAttachments) {
  CItemTemplate* torchTemplate = Kind<CItemTemplate>("torch");
  torchTemplate->OnGoToHandOffset = Vector(0.0f, 30.0f, 0.0f, 1.0f);
  CItemObject* torch = Make(torchTemplate, hero_);
  hero_->TakeItem(torch, true);
  torch->GoToHand();
  // The box mesh has no hand locators: the hand's matrix is the character's origin, the offset lifts.
  hero_->AlignChildObjectsToMountPositions();
  EXPECT_NEAR(torch->locationMatrix.m[3][1], 30.0f, 1e-4f);
  CBoundingBox own, withHands;
  hero_->GetMyBoundingBox(own);
  hero_->GetBoundingBoxWithAttachments(withHands);
  EXPECT_EQ(own.max.y, 20.0f);
  EXPECT_NEAR(withHands.max.y, 31.0f, 1e-4f);  // the torch's box (half size 1) at 30
  EXPECT_EQ(withHands.min.y, own.min.y);
  // The mesh object's slot (its shadow and its debug box use it) answers the character's box.
  static_cast<CMeshObject*>(hero_)->GetAnimatedBoundingBoxWithAttachments(withHands);
  EXPECT_NEAR(withHands.max.y, 31.0f, 1e-4f);
  torch->GoToBackpack();
  hero_->GetBoundingBoxWithAttachments(withHands);
  EXPECT_EQ(withHands.max.y, own.max.y);
}

TEST_F(CharacterItems, FindingChildWeaponsByTemplateAndByCategory) {
  CWeaponTemplate* gun = Gun();
  CWeaponTemplate* rifle = Gun("Rifle");
  rifle->Category = 4;
  Make(Kind<CItemTemplate>("knife"), hero_);
  CWeaponObject* pistol = Make<CWeaponObject>(gun, hero_);
  CWeaponObject* long1 = Make<CWeaponObject>(rifle, hero_);
  EXPECT_EQ(hero_->FindChildWeaponByTemplate(gun), pistol);
  EXPECT_EQ(hero_->FindChildWeaponByCategory(4), long1);
  EXPECT_EQ(hero_->FindChildWeaponByCategory(9), nullptr);
  hero_->TakeItem(long1, true);
  hero_->SetCurrentWeapon(long1, false);
  EXPECT_EQ(hero_->GetCurrentWeaponCategory(), 4);
}

TEST_F(CharacterItems, SaveAndLoadRestoreTheChunksAndTheLoadedMagazine) {
  CWeaponObject* pistol = Make<CWeaponObject>(Gun(), hero_);
  CWeaponModuleTemplate* clipTemplate = Clip();
  CWeaponModuleObject* clip = FilledClip(clipTemplate, hero_);
  hero_->TakeItem(pistol, true);
  hero_->TakeItem(clip, true);
  ASSERT_TRUE(pistol->HasAmmo(true));
  SetNow(4.0);
  pistol->MarkShot(1.0f);
  pistol->SetTimeToAimMultiplier(2.5f);
  pistol->spentModuleTemplate = clipTemplate;
  pistol->displayName.Set("pistol ");
  clip->CurrentBullets = 4;
  clip->SetAccuracyMultiplier(0.75f);

  // Both objects in one file, as the object manager writes them.
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "objects", "sav", "backup"));
  gChunkSaver.SetIdLimit(1 << 30);
  pistol->SerializeSavegame(0);
  clip->SerializeSavegame(0);
  ASSERT_TRUE(gChunkSaver.Close());
  const std::string file = test::ReadFile(dir_ / "Backup/objects.sav");
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"iNam", 8}, {"io_1", 12}, {"wbk1", 27}, {"CuAm", 4}, {"NrOt", 5}};
  EXPECT_EQ(test::ItemRun(file, "iNam", "NrOt"), expected);
  EXPECT_EQ(test::Payload(file, "io_1"), std::string("\0\0\0\0\2\0\0\0\1\0\0\0", 12));
  EXPECT_EQ(test::Payload(file, "CuBu"), std::string("\4\0\0\0", 4));

  // The saved objects go, as a load starts from a fresh scene (their ids are the file's).
  const CGameTime lastShot = pistol->lastShotTime;
  objects_->DeleteObject(pistol);
  objects_->DeleteObject(clip);
  CWeaponObject* pistol2 = Make<CWeaponObject>(Gun("Pistol2"), hero_);
  CWeaponModuleObject* clip2 = Make<CWeaponModuleObject>(clipTemplate, hero_);
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "objects", "sav", "backup"));
  gChunkSaver.SetIdLimit(1 << 30);
  gChunkSaver.RegisterLoadedObject(pistol2);
  gChunkSaver.RegisterLoadedObject(clip2);
  pistol2->SerializeSavegame(1);
  clip2->SerializeSavegame(1);
  gChunkSaver.ResolveFixUps();
  gChunkSaver.ClearPassState();
  gChunkSaver.ClearLoadedObjects();
  gChunkSaver.Close();
  gChunkSaver.SetIdLimit(0);
  EXPECT_EQ(pistol2->CurrentAmmo, clip2);
  EXPECT_EQ(pistol2->spentModuleTemplate, clipTemplate);
  EXPECT_STREQ(pistol2->GetDisplayName(), "pistol ");
  EXPECT_TRUE(pistol2->IsCarried());
  EXPECT_EQ(pistol2->carriedPosition, CItemObject::PLACE_BACKPACK);
  EXPECT_EQ(pistol2->lastShotTime, lastShot);
  EXPECT_EQ(pistol2->timeToAimMultiplier, 2.5f);
  EXPECT_EQ(clip2->CurrentBullets, 4);
  EXPECT_EQ(clip2->accuracyMultiplier, 0.75f);
}

TEST_F(CharacterItems, ItemChunksOfTheWrongSizeAreLoggedAndKeepTheirFields) {
  CWeaponObject* pistol = Make<CWeaponObject>(Gun(), hero_);
  CWeaponModuleObject* clip = FilledClip(Clip(), hero_);
  pistol->flags = 2;
  pistol->timeToAimMultiplier = 3.0f;
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "objects", "sav", "backup"));
  uint8_t shortBlock[8] = {};
  gChunkSaver.SaveItem("io_1", shortBlock, 8);
  uint8_t longBlock[40] = {};
  gChunkSaver.SaveItem("wbk1", longBlock, 40);
  int16_t bullets = 1;
  gChunkSaver.SaveItem("CuBu", bullets);
  ASSERT_TRUE(gChunkSaver.Close());
  ClearLog();
  LoadObject(pistol);
  LoadObject(clip);
  EXPECT_EQ(pistol->flags, 2);
  EXPECT_EQ(pistol->timeToAimMultiplier, 3.0f);
  EXPECT_EQ(clip->CurrentBullets, 5);
  EXPECT_EQ(CountLogged("holds 8 bytes instead of 12"), 2);
  EXPECT_EQ(CountLogged("holds 40 bytes instead of 27"), 1);
  EXPECT_EQ(CountLogged("'CuBu' holds 2 bytes instead of 4"), 1);
}

}  // namespace
