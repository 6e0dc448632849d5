// Animation slots: the property lines written and read back, ranges in percent, reference slots with
// their body and legs slots, name resolution and removal.
#include "mesh/animation/AnimationSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/settings/RenderingFeel.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "tests/mesh/animation/AnimationFixture.h"

namespace {

// The slots of a template, found by name ignoring case.
class CSlotTable final : public CAnimationSlotOwner {
 public:
  void LoadAnimation(int32_t slotIndex, const char* fileName) override { loaded.push_back(fileName); }
  CAnimationSlot* FindAnimationSlot(const char* name) override {
    for (auto& slot : slots) {
      if (strcasecmp(slot->Name.c_str(), name) == 0) return slot.get();
    }
    return nullptr;
  }
  std::vector<std::unique_ptr<CAnimationSlot>> slots;
  std::vector<std::string> loaded;
};

class AnimationSlots : public test::AnimationFixture {
 protected:
  void SetUp() override {
    AnimationFixture::SetUp();
    gRenderingFeel = &rendering_;
  }
  void TearDown() override {
    gRenderingFeel = nullptr;
    AnimationFixture::TearDown();
  }
  std::string Written(const CAnimationSlot& slot) {
    {
      COutputFile file(Path("slot.txt").c_str(), 0);
      slot.WriteProperties(file);
    }
    return test::ReadFile(Path("slot.txt"));
  }
  // Reads "name value" pairs as the template does: a name the slot does not know is skipped.
  void ReadBack(CAnimationSlot& slot, const std::string& text, CSlotTable* table = nullptr) {
    Put("in.txt", text);
    CInputFile file(Path("in.txt").c_str(), 0);
    std::string name;
    while (file.ReadWord(name)) slot.ReadProperty(table, 4, file, name.c_str());
  }
  CRenderingFeel rendering_{FEEL_SCOPE_LOCAL, "Rendering"};
};

TEST_F(AnimationSlots, AFreshSlotWritesItsDefaultsAndReadsBackEqual) {
  CAnimationSlot slot(3);
  const std::string text = Written(slot);
  EXPECT_EQ(text,
            "    Name\t\n"
            "    Time\t0\n"
            "    Interp-time\t0.2000000029802322\n"
            "    Randomizer\t0\n"
            "    Velocity\t1\n"
            "    Looped\t0\n"
            "    Start\t0\n"
            "    End\t100\n");
  slot.Name = "Walk";
  CAnimationSlot read(3);
  read.InterpTime = 7.0f;
  ReadBack(read, Written(slot));
  EXPECT_EQ(read.InterpTime, slot.InterpTime);
  EXPECT_EQ(read.Name, "Walk");
  EXPECT_EQ(read.End, 100.0f);
}

TEST_F(AnimationSlots, ValuesRangesAndLongNames) {
  CSlotTable table;
  CAnimationSlot slot(0);
  ReadBack(slot, "File walk.xsi\nLooped 5\nStart 25\nEnd 75\nUnknown 3\nName " + std::string(80, 'w') + "\n",
           &table);
  ASSERT_EQ(table.loaded.size(), 1u);
  EXPECT_EQ(table.loaded[0], "walk.xsi");
  EXPECT_EQ(slot.slotIndex, 4);
  EXPECT_EQ(slot.Name, std::string(59, 'w'));
  float start = 0, end = 0;
  slot.GetRange(start, end);
  EXPECT_FLOAT_EQ(start, 0.25f);
  EXPECT_FLOAT_EQ(end, 0.75f);
  EXPECT_NE(Written(slot).find("    Looped\t1\n"), std::string::npos);
}

TEST_F(AnimationSlots, AReferenceSlotPlaysItsBodyAndLegsSlots) {
  CSlotTable table;
  for (const char* name : {"Run", "Walk"}) {
    table.slots.push_back(std::make_unique<CAnimationSlot>(static_cast<int32_t>(table.slots.size())));
    table.slots.back()->Name = name;
  }
  CAnimationSlotRef ref(9);
  ReadBack(ref,
           "Slot-name run\nSlot-name-legs WALK\nStart 10\nEnd 50\nStart-legs 20\nEnd-legs 40\n"
           "Interp-time-legs 0.5\n");
  EXPECT_EQ(ref.GetBodySlotIndex(), -1);  // pending until resolved
  ref.ResolveSlotNames(&table);
  EXPECT_EQ(ref.GetBodySlotIndex(), 0);
  EXPECT_EQ(ref.GetLegsSlotIndex(), 1);
  EXPECT_EQ(&ref.GetAnimationSetRef(), &table.slots[0]->GetAnimationSetRef());
  float start = 0, end = 0;
  ref.GetRange(start, end);
  EXPECT_FLOAT_EQ(start, 0.1f);
  ref.GetLegsRange(start, end);
  EXPECT_FLOAT_EQ(start, 0.2f);
  EXPECT_FLOAT_EQ(end, 0.4f);
  EXPECT_FLOAT_EQ(ref.GetInterpolationTime(), 0.5f);
  const std::string text = Written(ref);
  EXPECT_NE(text.find("    Slot-name\tRun\n    Slot-name-legs\tWalk\n    Interp-time-legs\t0.5\n"),
            std::string::npos);
  // Removing the body slot returns the reference to none.
  ref.OnSlotRemoved(table.slots[0].get());
  EXPECT_EQ(ref.GetBodySlotIndex(), -1);
  EXPECT_EQ(Written(ref).find("Slot-name\t"), std::string::npos);
  // A name no slot has is dropped.
  CAnimationSlotRef lost(2);
  ReadBack(lost, "Slot-name Jump\n");
  lost.ResolveSlotNames(&table);
  EXPECT_EQ(lost.GetBodySlotIndex(), -1);
  EXPECT_TRUE(lost.pendingBodyName.empty());
}

}  // namespace
