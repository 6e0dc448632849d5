// The character template: its property rows and defaults, the file with its own form of the
// animations block (reference slots resolved after the block, sounds only where present, "bb" boxes),
// what the block refuses, and the uninitialised template.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/reflection/PropertyList.h"
#include "mesh/animation/AnimSource.h"
#include "mesh/animation/AnimationSlot.h"
#include "scene/templates/CriticalErrorException.h"
#include "sound/SoundMaterial.h"
#include "tests/character/CharacterFixture.h"
#include "tests/mesh/MeshFiles.h"

namespace {

using test::DataBoxMesh;

// Builds template files as text, loads them through CBaseCharacterTemplate and checks the
// resulting fields, the log and the file written back. A test puts the text in place, calls Load,
// and may then call WriteData and load again to show that nothing is lost on the way. With no
// variables the text before the animations takes six lines, which the expected line numbers in the
// log depend on. Later tests need no such file: they check defaults, aiming bones and dialog poses
// on templates set up in code.
std::string CharacterText(const std::string& variables, const std::string& animations, bool meshes = true) {
  return "template\n    Type 72\n    Name Hero\n    Version 1\n    Format_version 6\n" + variables +
         "  end-variables\n" + animations +
         (meshes ? "\nmeshes\n  slot 0\n    file box.mesh\n    dist 0\n  end-slot\nmeshes-end\n" : "");
}

// Slot 9 with sounds and both boxes (and a "bbox02" line, which is no box here), slot 7 without
// sounds, and a reference slot 5 that names slot 9 before it is read.
const char* const kAnimations =
    "animations\n"
    "  vslot\t5\n"
    "    Name\tIdleRef\n"
    "    Slot-name\tIDLE\n"
    "  end-slot\n"
    "  slot\t9\n"
    "    Name\tIDLE\n"
    "    bbox02 7 7 7 8 8 8\n"
    "    Time\t2\n"
    "    Sounds\n"
    "*block _default_\n"
    "*endblock\n"
    "\n"
    "*end\n"
    "    bb -1 -2 -3 1 2 3\n"
    "    relativeBBox 0 0 0 1 1 1\n"
    "  end-slot\n"
    "  slot\t7\n"
    "    Name\tQuiet\n"
    "    Time\t1\n"
    "  end-slot\n"
    "end-animations\n";

// Supplies the mesh file that the texts name in their mesh slot, and reads and writes one fixed
// template path, so each PutTemplate replaces the file of the step before.
class CharacterTemplateFiles : public test::CharacterFixture {
 protected:
  void SetUp() override {
    CharacterFixture::SetUp();
    PutTemplate("people/box.mesh", DataBoxMesh());
  }
  // Defaults are set before the file is read, so values the file gives replace them. Each call
  // returns a new template, which makes a second call a true reading of what was written.
  std::unique_ptr<CBaseCharacterTemplate> Load() {
    auto tmpl = std::make_unique<CBaseCharacterTemplate>(17, "Hero", "Templates\\people\\hero.tmpdata");
    tmpl->SetDefaults();
    tmpl->ReadData();
    return tmpl;
  }
  std::string Written() { return test::ReadFile(dir_ / "Templates/people/hero.tmpdata"); }
  // Cuts the text from the header up to the next "end-slot", so a search in it cannot hit a line
  // of another slot. An absent header gives an empty string.
  static std::string SlotSection(const std::string& file, const std::string& header) {
    const size_t at = file.find(header);
    if (at == std::string::npos) return {};
    return file.substr(at, file.find("end-slot", at) - at);
  }
};

TEST_F(CharacterTemplateFiles, TheListHasItsRowsAndItsBlocksAreWrittenEmptyAndReadAsNothing) {
  int rows = 0, blocks = 0;
  for (const CPropertyDesc* d = CBaseCharacterTemplate().GetPropertyList()->GetFirst(); d; d = d->GetNext()) {
    ++rows;
    // Rows named "a" are the blocks; the ten counted here are the ten empty lines expected in the
    // written file.
    blocks += std::string(d->GetName()) == "a" ? 1 : 0;
  }
  EXPECT_EQ(rows, 124);
  EXPECT_EQ(blocks, 10);

  // One "a" line is bare and one carries a value, and both stand before real rows, so the checks
  // show that reading goes on correctly after them.
  PutTemplate("people/hero.tmpdata", CharacterText("    a\n    Player_character 1\n    XZ_tiles 2.5\n"
                                                   "    a 99\n    Sensitive_to_attack_types ABC\n"
                                                   "    AnimationTypes -2561  2 62 2 4 9\n",
                                                   kAnimations));
  auto tmpl = Load();
  ASSERT_TRUE(tmpl->IsLoaded());
  EXPECT_EQ(tmpl->Player_character, 1);
  EXPECT_EQ(tmpl->XZ_tiles, 2.5f);
  EXPECT_STREQ(tmpl->Sensitive_to_attack_types, "ABC");
  ASSERT_NE(tmpl->GetAnimationSlots(2, 62), nullptr);
  // In the AnimationTypes line, 2 and 62 pick the cell, the next 2 is the number of values, and 4
  // and 9 are the values.
  EXPECT_EQ(tmpl->GetAnimationSlots(2, 62)->values, (std::vector<int32_t>{4, 9}));

  tmpl->WriteData();
  const std::string once = Written();
  size_t emptyBlocks = 0;
  // The search resumes one character on, not past the match, because neighbouring blocks share a
  // newline: the pattern is eight characters long, so a directly following block starts at offset
  // 7 of the match.
  for (size_t at = once.find("\n    a \n"); at != std::string::npos; at = once.find("\n    a \n", at + 1))
    ++emptyBlocks;
  EXPECT_EQ(emptyBlocks, 10u);
  auto again = Load();
  again->WriteData();
  // Writing what was just read must give the same text, so repeated saves do not drift.
  EXPECT_EQ(Written(), once);
  EXPECT_EQ(again->XZ_tiles, 2.5f);
}

TEST_F(CharacterTemplateFiles, TheAnimationsBlockResolvesLaterSlotsAndWritesSoundsOnlyWherePresent) {
  PutTemplate("people/hero.tmpdata", CharacterText("", kAnimations));
  auto tmpl = Load();
  ASSERT_TRUE(tmpl->IsLoaded());
  auto* reference = dynamic_cast<CAnimationSlotRef*>(tmpl->GetAnimationSlot(5));
  ASSERT_NE(reference, nullptr);
  // Slot 5 comes first in the file, so this pointer can only be set once slot 9 has been read too.
  EXPECT_EQ(reference->bodySlot, tmpl->GetAnimationSlot(9));
  // "bbox02" went to the slot's own reader, which knows no such line; "Time" after it still counts.
  const CAnimationSlot* idle = tmpl->GetAnimationSlot(9);
  EXPECT_EQ(idle->Time, 2.0f);
  // The "bb" line gives the minimum and then the maximum, so boxA runs from -1, -2, -3 to 1, 2, 3;
  // "relativeBBox" fills boxB.
  EXPECT_EQ(idle->boxA.min.x, -1.0f);
  EXPECT_EQ(idle->boxA.max.z, 3.0f);
  EXPECT_EQ(idle->boxB.max.y, 1.0f);
  ASSERT_NE(tmpl->GetKeyBlockList(9), nullptr);
  EXPECT_EQ(tmpl->GetKeyBlockList(7), nullptr);

  tmpl->WriteData();
  const std::string file = Written();
  EXPECT_NE(file.find("  vslot\t5\n"), std::string::npos);
  EXPECT_NE(SlotSection(file, "  slot\t9\n").find("    Sounds\n"), std::string::npos);
  EXPECT_EQ(SlotSection(file, "  slot\t7\n").find("Sounds"), std::string::npos);
  EXPECT_NE(SlotSection(file, "  slot\t9\n").find("    bb -1.00000000 -2.00000000 -3.00000000 1.00000000"),
            std::string::npos);
  EXPECT_EQ(file.find("bbox02"), std::string::npos);

  // Reads the written file back: the slot without sounds must not gain a list, nor the other lose
  // its own.
  auto again = Load();
  EXPECT_EQ(again->GetKeyBlockList(7), nullptr);
  EXPECT_NE(again->GetKeyBlockList(9), nullptr);
}

TEST_F(CharacterTemplateFiles, ARefusedEntryIsLoggedWithItsLineAndNotStored) {
  struct Case {
    const char* name;
    std::string block;
    int refused;  // the slot that must not be stored
    const char* message;
    int line;          // of the message, counted in the whole file
    bool cut = false;  // the file ends in the block
  };
  // The animations block begins on line 7 of the file.
  const Case cases[] = {
      {"index outside the table",
       "animations\n  slot\t600\n    Time\t1\n  end-slot\n  slot\t1\n  end-slot\n"
       "end-animations\n",
       600, "outside 0..599", 8},
      {"a short box", "animations\n  slot\t1\n    bb 1 2 3\n  end-slot\nend-animations\n", 1,
       "without its six values", 9},
      {"a reference naming no slot",
       "animations\n  vslot\t2\n    Slot-name\tMissing\n  end-slot\nend-animations\n", 2, "names no slot", 8},
      {"a file cut in a slot", "animations\n  slot\t3\n    Time\t1\n", 3, "ends early", 10, true},
  };
  for (const Case& c : cases) {
    // Without this a message from an earlier case could satisfy the search below.
    ClearLog();
    PutTemplate("people/hero.tmpdata", CharacterText("", c.block, !c.cut));
    auto tmpl = Load();
    // Index 600 is itself outside the table, so for that case only the log is checked.
    if (c.refused < CMeshTemplate::kMaxAnimationSlots)
      EXPECT_FALSE(tmpl->HasAnimationSlot(c.refused)) << c.name;
    const std::string logged = FindLogged(c.message);
    EXPECT_NE(logged.find("hero.tmpdata, line " + std::to_string(c.line)), std::string::npos)
        << c.name << ": " << logged;
  }
  // The good entry after the refused index is kept.
  PutTemplate("people/hero.tmpdata", CharacterText("", cases[0].block));
  EXPECT_TRUE(Load()->HasAnimationSlot(1));
}

TEST_F(CharacterTemplateFiles, DefaultsFillTheCharacterValuesAndAnEmptyGridOfTheCategoryLists) {
  CBaseCharacterTemplate a(20, "A", nullptr), b(21, "B", nullptr);
  a.SetDefaults();
  b.SetDefaults();
  // 72 is 64 + 8, and the mask demands both bits while allowing others.
  EXPECT_EQ(a.GetType() & 72, 72);
  EXPECT_EQ(a.Collision_Type, 4);
  EXPECT_EQ(a.Is_tile, 0);
  EXPECT_EQ(a.Dynamic_shadow, 1);
  EXPECT_EQ(a.Receive_dynamic_shadow, 0);
  EXPECT_EQ(a.Never_blend_automatically, 1);
  EXPECT_STREQ(a.Sensitive_to_attack_types, "A");
  EXPECT_EQ(a.Speech_3D_positioning, 1);
  EXPECT_EQ(a.Y_tiles, 4.0f);
  EXPECT_EQ(a.Croach_turn_speed, 70.0f);
  EXPECT_EQ(a.Jump_run_B_start_angle, -45.0f);
  EXPECT_EQ(a.Jump_run_F_velocity, 10.0f);
  EXPECT_EQ(a.Right_arm_rotation_scale.w, 1.0f);
  EXPECT_GE(a.Player_priority, 0);
  EXPECT_LE(a.Player_priority, 256);
  // The two templates get their defaults one right after the other; equal priorities would mean
  // that the second call drew no new number.
  EXPECT_NE(a.Player_priority, b.Player_priority);  // consecutive draws of stream 3
  const CIntListGrid& grid = a.AnimationTypes;
  // The grid takes its size from the category lists; the fixed numbers below also pin the lists
  // themselves.
  EXPECT_EQ(grid.GetRows(), lists_.GetList(CATEGORY_WEAPON_TYPES).GetCount());
  EXPECT_EQ(grid.GetColumns(), lists_.GetList(CATEGORY_STANDARD_ANIMATIONS).GetCount());
  EXPECT_EQ(grid.GetRows(), 16);
  EXPECT_EQ(grid.GetColumns(), 217);
  EXPECT_EQ(grid.reservedA, 0);
  EXPECT_EQ(grid.reservedB, 4);
  int cells = 0;
  for (int r = 0; r < grid.GetRows(); ++r)
    for (int c = 0; c < grid.GetColumns(); ++c) cells += grid.GetCell(r, c) ? 1 : 0;
  EXPECT_EQ(cells, 0);
  // -1 stands for a bone that has not been found.
  for (int i = 0; i < CBaseCharacterTemplate::kAimingBoneCount; ++i) EXPECT_EQ(a.GetAimingBone(i), -1);
  EXPECT_STREQ(GetCharacterAnimationName(0), "Idle");
  EXPECT_STREQ(GetCharacterAnimationName(216), "Body-Pull-Catch");
}

TEST_F(CharacterTemplateFiles, AnUninitialisedTemplateAskedForACharacterThrows) {
  CBaseCharacterTemplate tmpl;
  tmpl.SetDefaults();
  EXPECT_THROW(tmpl.CreateObject(), CriticalErrorException);
  // Stops the test here if no message was shown, since back() on an empty container is undefined.
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_.back(), "Exception: Not initialised base-character template used");
}

}  // namespace

namespace {

using CharacterBones = test::CharacterFixture;

TEST_F(CharacterBones, TheAimingBonesAreFoundInTheMeshAndTheDialogPosesInTheirSlot) {
  CBaseCharacterTemplate* tmpl = Template();
  CMeshData& mesh = tmpl->GetMesh();
  for (const char* name : {"root", "jnt_klata", "R_bark"}) {
    mesh.nodes.emplace_back();
    mesh.nodes.back().SetName(name);
  }
  // The lookup by name must run after the nodes are added. Their indexes follow the order of
  // adding: root 0, jnt_klata 1, R_bark 2.
  tmpl->UpdateProperties();
  const int32_t expected[] = {-1, 1, -1, -1, 2};  // jnt_brzuch, jnt_klata, szyja, L_bark, R_bark
  for (int i = 0; i < CBaseCharacterTemplate::kAimingBoneCount; ++i)
    EXPECT_EQ(tmpl->GetAimingBone(i), expected[i]) << CBaseCharacterTemplate::kAimingBones[i];

  // The jaw's track moves it down by one at key 1; the eyes have no track and keep the identity.
  CAnimationSet face;
  face.state = CAnimationSet::STATE_BINARY;
  auto* jaw = new CKeyedAnimSource("szczdn", 0);
  // Each key is a value followed by its time, so the Y track below goes from 0 at time 0 to -1 at
  // time 1, while X and Z stay at 0.
  jaw->SetTrack(CKeyedAnimSource::TRANSX, {{0.0f, 0.0f}, {0.0f, 1.0f}}, 0, 0);
  jaw->SetTrack(CKeyedAnimSource::TRANSY, {{0.0f, 0.0f}, {-1.0f, 1.0f}}, 0, 0);
  jaw->SetTrack(CKeyedAnimSource::TRANSZ, {{0.0f, 0.0f}, {0.0f, 1.0f}}, 0, 0);
  face.AddChannel(jaw);
  auto slot = std::make_unique<CAnimationSlot>(1);
  slot->Name = "dialog-bones";
  slot->GetAnimationSetRef() = &face;
  tmpl->SetAnimationSlot(1, std::move(slot));
  tmpl->ReadDialogPoses();
  EXPECT_FLOAT_EQ(tmpl->GetDialogPose(0, 0).translation.y, 0.0f);
  // The first argument picks the bone and the second the key: bone 0 is the jaw, lowered at key 1,
  // and bone 1 has no track.
  EXPECT_FLOAT_EQ(tmpl->GetDialogPose(0, 1).translation.y, -1.0f);
  EXPECT_FLOAT_EQ(tmpl->GetDialogPose(1, 1).scale.x, 1.0f);
  EXPECT_FLOAT_EQ(tmpl->GetDialogPose(1, 1).rotation[0], 1.0f);
  // The slot stays in the template but face is a local of this test, so the pointer is cleared
  // before face goes out of scope.
  tmpl->GetAnimationSlot(1)->GetAnimationSetRef() = nullptr;
}

}  // namespace
