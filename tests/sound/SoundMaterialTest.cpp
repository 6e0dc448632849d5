// Sound-material blocks in their text form: written by the editor and read back unchanged, the block
// chosen by the surface material, and damaged text read within its bounds.
#include <gtest/gtest.h>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/log/Console.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "math/Random.h"
#include "sound/SoundEngine.h"
#include "sound/SoundMaterial.h"
#include "tests/sound/SoundFixture.h"
#include "tests/support/TempDir.h"

namespace {

// Puts a two-entry list in gMaterialManager, which gives the index values the tests expect: Gravel
// is 0 and Wood is 1. Write and Read pass block lists through files in the sounds folder, as text
// that the tests can compare.
class SoundMaterial : public test::SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    materials_.AddMaterial("Gravel");
    materials_.AddMaterial("Wood");
    saved_ = gMaterialManager;
    gMaterialManager = &materials_;
  }
  void TearDown() override {
    // The list is a member of the fixture, so the global must let go of it before the fixture is
    // destroyed.
    gMaterialManager = saved_;
    SoundFixture::TearDown();
  }
  bool Has(const std::string& text) {
    for (const std::string& line : Lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string Write(const CSoundMaterialBlockList& list) {
    {
      COutputFile out;
      EXPECT_TRUE(out.Open("blocks.txt", 0, nullptr, "sounds"));
      EXPECT_TRUE(list.Write(out));
    }
    return test::ReadFile(Path("sounds/blocks.txt"));
  }
  CSoundMaterialBlockList Read(const std::string& text) {
    PutSound("in.txt", text);
    CSoundMaterialBlockList list;
    CInputFile in;
    EXPECT_TRUE(in.Open("in.txt", 0, nullptr, "sounds"));
    list.Read(in);
    return list;
  }

  CEnvironmentMaterialManager materials_;
  CEnvironmentMaterialManager* saved_ = nullptr;
};

TEST_F(SoundMaterial, ABlockWrittenByTheEditorRoundTripsUnchanged) {
  CSoundMaterialBlockList list;
  CSoundMaterialBlock* block = list.AddBlock("Gravel");
  // Differs from the block's own name, so the expected text shows that the written
  // *activatesOnMaterial line follows the index.
  block->materialIndex = 1;  // Wood
  CSoundKey* key = block->AddKey("step", 0.5f);
  // SetWave registers with gSoundEngine, not with the fixture's engine_. The count is compared
  // with its earlier value because that global engine may already hold records.
  const int waves = gSoundEngine.GetWaveCount();
  key->waves[0].SetWave("step.wav");
  EXPECT_EQ(gSoundEngine.GetWaveCount(), waves + 1);
  const std::string expected =
      "*block Gravel\n"
      " *activatesOnMaterial Wood\n"
      "  *key step 0.500000\n"
      "    *wavename step.wav\n"
      "    *volume 1.000000\n"
      "    *freqRandomizer 0.000000\n"
      "    *waveprob 100\n"
      "  *endkey\n"
      "*endblock\n"
      "\n"
      "*end\n";
  EXPECT_EQ(Write(list), expected);
  const CSoundMaterialBlockList again = Read(expected);
  EXPECT_EQ(Write(again), expected);
  EXPECT_EQ(gSoundEngine.GetWaveCount(), waves + 1);  // the same 3D record
  CWaveRecord record;
  ASSERT_TRUE(gSoundEngine.GetWaveRecord(again.GetBlock(0)->GetKey(0)->waves[0].waveIndex, record));
  EXPECT_EQ(record.is3D, 1);
}

TEST_F(SoundMaterial, TheBlocksNameOrItsLineChoosesTheMaterialAndFindBlockFallsBackToTheFirst) {
  // Metal is not in the list and gives -1, Gravel gives 0 by its name. In the third block the line
  // wins over the name, and wood matches Wood in spite of its case, which gives 1. Marble gives -1
  // and a warning.
  const CSoundMaterialBlockList list = Read(
      "*block Metal\n*endblock\n\n"
      "*block Gravel\n*endblock\n\n"
      "*block Gravel\n *activatesOnMaterial wood\n*endblock\n\n"
      "*block Stone\n *activatesOnMaterial Marble\n*endblock\n\n*end\n");
  ASSERT_EQ(list.GetBlockCount(), 4);
  EXPECT_EQ(list.GetBlock(0)->materialIndex, -1);
  EXPECT_EQ(list.GetBlock(1)->materialIndex, 0);
  EXPECT_EQ(list.GetBlock(2)->materialIndex, 1);
  EXPECT_EQ(list.GetBlock(3)->materialIndex, -1);
  EXPECT_TRUE(Has("Sound block 'Stone': material 'Marble' is not in the material list"));
  EXPECT_EQ(list.FindBlockForMaterial(1), list.GetBlock(2));
  EXPECT_EQ(list.FindBlockForMaterial(7), list.GetBlock(0));
  EXPECT_EQ(CSoundMaterialBlockList().FindBlockForMaterial(0), nullptr);
}

TEST_F(SoundMaterial, AKeyKeepsItsFirstEightWavesAndOverlongWordsAreCut) {
  std::string text = "*block Gravel\n  *key step 0.25\n  *event Land\n  *script OnStep\n";
  for (int i = 0; i < 10; ++i) text += "    *wavename w" + std::to_string(i) + ".wav\n    *waveprob 50\n";
  // The 400 letters are cut to the limit, and the rest of the word is passed over, or 0.75 would
  // not be read as the key's time.
  text += "  *endkey\n  *key " + std::string(400, 'k') + " 0.75\n  *endkey\n*endblock\n*end\n";
  const CSoundMaterialBlockList list = Read(text);
  ASSERT_EQ(list.GetBlockCount(), 1);
  const CSoundMaterialBlock& block = *list.GetBlock(0);
  ASSERT_EQ(block.GetKeyCount(), 2);
  const CSoundKey& key = *block.GetKey(0);
  EXPECT_EQ(key.GetWaveCount(), 8);
  EXPECT_EQ(key.eventName, "Land");
  EXPECT_EQ(key.scriptMethod, "OnStep");
  EXPECT_EQ(key.waves[7].probability, 50);
  EXPECT_TRUE(Has("Sound key 'step': more than 8 waves, 'w8.wav' and later ones are left out"));
  EXPECT_EQ(block.GetKey(1)->name.size(), static_cast<size_t>(kMaxSoundMaterialWord));
  EXPECT_FLOAT_EQ(block.GetKey(1)->time, 0.75f);
  EXPECT_TRUE(Has("Sound material: a word longer than 259 characters was cut"));
}

TEST_F(SoundMaterial, EditorOperationsReachEveryBlockAndRemoveOnlyTheFirstKeyOfAName) {
  CSoundMaterialBlockList list;
  list.AddBlock("Gravel")->AddKey("step", 0.2f);
  // A key is added even where the name exists: Gravel now holds step at 0.2 and at 0.7, and the
  // new Wood block copies both.
  list.AddKeyToAll("step", 0.7f);
  CSoundMaterialBlock* wood = list.AddBlock("Wood");
  ASSERT_EQ(wood->GetKeyCount(), 2);  // the first block's keys
  EXPECT_EQ(wood->materialIndex, 1);
  EXPECT_FLOAT_EQ(wood->GetKey(1)->time, 0.7f);
  // Names match whatever their case. The key at 0.2 goes from each block and the one at 0.7 stays.
  list.RemoveKeyFromAll("STEP");
  EXPECT_EQ(list.GetBlock(0)->GetKeyCount(), 1);
  EXPECT_FLOAT_EQ(list.GetBlock(0)->GetKey(0)->time, 0.7f);
  EXPECT_EQ(wood->FindKey("Step"), wood->GetKey(0));
  EXPECT_EQ(wood->FindKey("jump"), nullptr);
}

TEST_F(SoundMaterial, PickRandomWaveChoosesAmongTheUsedWavesEvenly) {
  CSoundKey key("step", 0.5f);
  float volume = 0, randomiser = 0;
  EXPECT_EQ(key.PickRandomWave(100, volume, randomiser), -1);
  // The probabilities are not used by the pick.
  key.waves[0] = {true, 25, 4, 0.5f, 0.1f};
  // With two waves the range 0 to 32767 is split in halves, not 25 to 75: 16383 is the last value
  // for wave 4 and 16384 the first for wave 9.
  key.waves[1] = {true, 75, 9, 1.0f, 0.0f};
  EXPECT_EQ(key.PickRandomWave(0, volume, randomiser), 4);
  EXPECT_EQ(volume, 0.5f);
  EXPECT_EQ(randomiser, 0.1f);
  EXPECT_EQ(key.PickRandomWave(16383, volume, randomiser), 4);
  EXPECT_EQ(key.PickRandomWave(16384, volume, randomiser), 9);
  EXPECT_EQ(key.PickRandomWave(32767, volume, randomiser), 9);
  // With the engine's generator each wave comes about half of the time.
  SetRandomSeed(0, 1);
  int first = 0;
  for (int i = 0; i < 10000; ++i) first += key.PickRandomWave(RandomInt(0), volume, randomiser) == 4 ? 1 : 0;
  // An even pick gives 5000 on average with a standard deviation of 50, so each bound lies ten
  // deviations away.
  EXPECT_GT(first, 4500);
  EXPECT_LT(first, 5500);
  // A wave k that is not in use gives nothing.
  key.waves[1].enabled = false;
  // Slots 0 and 3 are now in use with a gap between them. The pick does not move on to slot 3, so
  // waves have to fill the slots from 0 without a gap for each to be reached.
  key.waves[3] = {true, 50, 7, 1.0f, 0.0f};
  EXPECT_EQ(key.PickRandomWave(32767, volume, randomiser), -1);
}

}  // namespace

namespace {

// Found by fuzzing: the reader's warnings with no console to take them.
TEST_F(SoundMaterial, DamagedTextIsReadWithoutAConsole) {
  CConsole* console = gConsole;
  gConsole = nullptr;
  // The text sets off both warnings: Marble is unknown and the 300-letter name is too long.
  const CSoundMaterialBlockList list = Read("*block Gravel\n *activatesOnMaterial Marble\n  *key " +
                                            std::string(300, 'x') + " 0.5\n*endblock\n*end\n");
  // Put back before the assertions, as a failed ASSERT leaves the test at once and would keep the
  // console null for later tests.
  gConsole = console;
  ASSERT_EQ(list.GetBlockCount(), 1);
  EXPECT_EQ(list.GetBlock(0)->materialIndex, -1);
  EXPECT_EQ(list.GetBlock(0)->GetKey(0)->name.size(), static_cast<size_t>(kMaxSoundMaterialWord));
}

}  // namespace

namespace {

// Found by fuzzing: a block line whose name is NUL bytes took the next word as its name, so the text
// written back read differently. NUL bytes are passed over; what is written reads back the same.
TEST_F(SoundMaterial, NulBytesAreNoWordAndTheWrittenTextReadsBackTheSame) {
  const std::string damaged =
      test::ReadFile(std::string(ENGINE_FIXTURES_DIR) + "/sound/material_nul_name.txt");
  const CSoundMaterialBlockList list = Read(damaged);
  ASSERT_EQ(list.GetBlockCount(), 1);
  EXPECT_EQ(list.GetBlock(0)->name, "Gravel");
  const std::string once = Write(list);
  // The first written text is the reference, since the damaged one does not come back byte for
  // byte; a second read and write must not change it.
  EXPECT_EQ(Write(Read(once)), once);
}

}  // namespace
