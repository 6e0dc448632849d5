// The character's savegame chunks: their order, sizes and the saved block's offsets, the lists and
// modes a load restores, and chunks of the wrong size.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/storage/ChunkSaver.h"
#include "effects/CombatEffect.h"
#include "tests/character/CharacterFixture.h"
#include "tests/core/storage/SavedItems.h"

namespace {

using test::Payload;

// The tags and sizes of the items from "CuWe" to "a:CE".
std::vector<std::pair<std::string, uint32_t>> CharacterItems(const std::string& file) {
  return test::ItemRun(file, "CuWe", "a:CE");
}

using CharactersSaved = test::CharacterFixture;

TEST_F(CharactersSaved, TheGroupFollowsTheMeshChunksInItsOrderWithTheBlockAtItsOffsets) {
  CBaseCharacterTemplate* tmpl = Template("Hero", true);
  CBaseCharacterObject* hero = Character(tmpl, "Hero");
  Start(hero);
  hero->Dead = 1;
  hero->attackState = 7;
  hero->pathFlags = 4;
  hero->bodyWidth = 3.0f;
  const std::string file = SaveObject(hero);

  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"CuWe", 4}, {"LhIt", 4},   {"RhIt", 4}, {"a:We", 4}, {"lsOv", 4}, {"tmWp", 4}, {"PLYR", 1},
      {"ao-a", 1}, {"bc_1", 391}, {"NPAo", 4}, {"PtLn", 4}, {"NPcl", 1}, {"a:CE", 4}};
  EXPECT_EQ(CharacterItems(file), expected);
  EXPECT_LT(file.find("mo_1"), file.find("CuWe"));
  EXPECT_EQ(file.find("PtDt"), std::string::npos);
  EXPECT_EQ(Payload(file, "PLYR"), std::string("\1", 1));
  EXPECT_EQ(Payload(file, "a:CE"), std::string("\xff\xff\xff\xff", 4));
  EXPECT_EQ(Payload(file, "PtLn"), std::string(4, '\0'));
  const std::string block = Payload(file, "bc_1");
  ASSERT_EQ(block.size(), 391u);
  EXPECT_EQ(block.substr(3, 4), std::string("\0\0\x80\x3f", 4));    // NoiseRangeMultiplier 1
  EXPECT_EQ(block.substr(359, 4), std::string("\0\0\x80\x3f", 4));  // visibility range multiplier 1
  EXPECT_EQ(block[1], 1);                                           // Dead
  EXPECT_EQ(block[307], 7);                                         // attack state
  EXPECT_EQ(block[379], 4);                                         // path flags
  EXPECT_EQ(block.substr(387, 4), std::string("\0\0\x40\x40", 4));  // body width 3

  // A new character read from it is a player again, with its modes, and saves the same group.
  CBaseCharacterObject* copy = Character(tmpl, "Copy");
  LoadObject(copy);
  EXPECT_TRUE(OnCharacters(copy));
  EXPECT_TRUE(OnPlayers(copy));
  EXPECT_EQ(copy->GetMovementModes().size(), hero->GetMovementModes().size());
  EXPECT_EQ(copy->GetActualMovementMode(), MM_RUN);
  EXPECT_EQ(copy->GetCurrentAction()->GetKind(), AM_FREE);
  EXPECT_EQ(copy->Dead, 1);
  EXPECT_EQ(copy->attackState, 7);
  EXPECT_EQ(copy->bodyWidth, 3.0f);
  EXPECT_EQ(CharacterItems(SaveObject(copy)), expected);
}

// "a:CE" is the current combat effect's position on the manager's list, whatever the position; read
// back it is the effect at that position, none for -1 or a position past the list's end.
TEST_F(CharactersSaved, TheCombatEffectIsSavedAndReadByItsPositionOnTheList) {
  CBaseCharacterObject* hero = Character(Template(), "Hero");
  std::vector<CCombatEffect*> effects;
  for (int i = 0; i < 3; ++i) {
    effects.push_back(new CCombatEffect());
    objects_->AddToCombatEffectsList(effects.back());
  }
  for (int32_t position = 0; position < 3; ++position) {
    hero->SetCurrentCombatEffect(effects[static_cast<size_t>(position)]);
    const std::string file = SaveObject(hero);
    int32_t stored = -2;
    std::memcpy(&stored, Payload(file, "a:CE").data(), 4);
    EXPECT_EQ(stored, position);
    hero->SetCurrentCombatEffect(nullptr);
    LoadObject(hero);
    EXPECT_EQ(hero->GetCurrentCombatEffect(), effects[static_cast<size_t>(position)]) << position;
  }
  // An effect off the list is saved as none.
  CCombatEffect loose;
  hero->SetCurrentCombatEffect(&loose);
  EXPECT_EQ(Payload(SaveObject(hero), "a:CE"), std::string("\xff\xff\xff\xff", 4));
  hero->SetCurrentCombatEffect(nullptr);
  for (CCombatEffect* effect : effects) {
    objects_->RemoveFromCombatEffectsList(effect);
    delete effect;
  }
}

TEST_F(CharactersSaved, ChunksOfTheWrongSizeAreLoggedAndKeepTheirFields) {
  CBaseCharacterObject* hero = Character(Template(), "Hero");
  hero->attackState = 5;
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "objects", "sav", "backup"));
  uint16_t player = 1;
  gChunkSaver.SaveItem("PLYR", player);
  uint8_t shortBlock[100] = {};
  gChunkSaver.SaveItem("bc_1", shortBlock, 100);
  int32_t nodes = 2;
  gChunkSaver.SaveItem("PtLn", nodes);
  uint8_t shortNodes[12] = {};
  gChunkSaver.SaveItem("PtDt", shortNodes, 12);
  int32_t effect = 3;  // past the (empty) list of combat effects
  gChunkSaver.SaveItem("a:CE", effect);
  ASSERT_TRUE(gChunkSaver.Close());
  LoadObject(hero);
  EXPECT_EQ(hero->attackState, 5);
  EXPECT_FALSE(OnPlayers(hero));
  EXPECT_TRUE(OnCharacters(hero));
  EXPECT_EQ(hero->GetCurrentCombatEffect(), nullptr);
  EXPECT_TRUE(LoggedPart("Character Hero: chunk 'PLYR' holds 2 bytes instead of 1; ignored"));
  EXPECT_TRUE(LoggedPart("Character Hero: chunk 'bc_1' holds 100 bytes instead of 391; ignored"));
  EXPECT_TRUE(LoggedPart("Character Hero: chunk 'PtDt' holds 12 bytes instead of 24; ignored"));
}

}  // namespace
