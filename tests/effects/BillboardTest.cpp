// Billboards without a window: the look's animation (flare modes, frames, the end of a cycle), its view
// colouring, boxes and saved block; the billboard objects' slots and script methods; the container's
// packs and its whole-container data, damaged data included.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/reflection/PropertyDesc.h"
#include "core/reflection/PropertyList.h"
#include "tests/core/storage/SavedItems.h"
#include "tests/effects/BillboardFixture.h"

namespace test {
namespace {

// Drives the billboard code with explicit times and in-memory data, so results do not depend on a
// running clock. The look tests set fields on a bare CBillboardSystem, call ResetAnimation to fix
// the start time and derived values, then pass a time counted from the same zero to
// UpdateAnimation and read the colour, texture offset or cycle start it leaves. Objects and
// containers are made through the manager objects_, which also holds the frame random values and
// sync slots that looks share. The storage tests write to a byte string with Write, look into it
// with Payload or damage it, and load it into a fresh object with Read.
class Billboards : public BillboardFixture {};

// A property line read by name, as a property text's reader finds it.
void ReadLine(CItem* item, const char* name, const char* value) {
  // One variable goes to both the lookup and ParseText, so if the lookup moves it to the part that
  // owns the property, the value is written there and not at the object's start.
  void* at = item;
  CPropertyDesc* desc = item->GetPropertyList()->FindInHierarchy(name, at);
  // In a helper, ASSERT_NE ends only the helper, which avoids the null dereference below; the
  // calling test carries on and is still marked failed.
  ASSERT_NE(desc, nullptr) << name;
  desc->ParseText(at, value);
}

// Checks within 1e-4 for each channel, since the blended colours are float sums; the label tells
// which case of a table failed.
void ExpectColour(const Vector& actual, const Vector& expected, const char* where) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << where;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << where;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << where;
  EXPECT_NEAR(actual.w, expected.w, 1e-4f) << where;
}

// --- The look -------------------------------------------------------------------------------------------

TEST_F(Billboards, FlareModesMoveBetweenTheTwoColoursOverACycle) {
  const Vector base(1.0f, 0.5f, 0.0f, 1.0f);
  const Vector secondary(0.0f, 0.0f, 1.0f, 0.2f);
  struct Case {
    int32_t mode;
    double at;
    Vector expected;
    bool finished;
  };
  // With the default cycle of 1 s, System 1 blends linearly from the secondary colour to the base:
  // at 0.25 red is 0.25 x 1, blue 0.75 x 1 and alpha 0.25 x 1 + 0.75 x 0.2 = 0.4. Past the cycle
  // it rests on the base colour and System 2 on the secondary one, both reporting finished. Sine
  // and square report unfinished at every time listed.
  const Case cases[] = {
      {CBillboardSystem::FLARE_SINE, 0.0, secondary, false},
      {CBillboardSystem::FLARE_SINE, 0.5, base, false},
      {CBillboardSystem::FLARE_SINE, 1.0, secondary, false},
      // No delays: the cycle does not start again.
      {CBillboardSystem::FLARE_SINE, 1.5, secondary, false},
      {CBillboardSystem::FLARE_SYSTEM_1, 0.25, Vector(0.25f, 0.125f, 0.75f, 0.4f), false},
      {CBillboardSystem::FLARE_SYSTEM_1, 1.5, base, true},
      {CBillboardSystem::FLARE_SYSTEM_2, 1.5, secondary, true},
      {CBillboardSystem::FLARE_NONE, 0.3, base, true},
      {CBillboardSystem::FLARE_SQUARE, 0.25, base, false},
      {CBillboardSystem::FLARE_SQUARE, 0.75, secondary, false},
  };
  for (const Case& c : cases) {
    CBillboardSystem s;
    s.Color = base;
    s.Flare_secondary_color = secondary;
    s.Flare_animation_mode = c.mode;
    // The reset puts the start at time zero, which makes each case's time the time into its first
    // cycle.
    s.ResetAnimation(CGameTime::ZERO);
    const bool finished = s.UpdateAnimation(Seconds(c.at));
    const std::string where = "mode " + std::to_string(c.mode) + " at " + std::to_string(c.at);
    ExpectColour(s.currentColor, c.expected, where.c_str());
    EXPECT_EQ(finished, c.finished) << where;
  }
}

// Two separate looks in the same mode must show the same colour within a frame, so the random
// number has to come from the manager and not from a draw per look.
TEST_F(Billboards, ConstRandomModesShareTheManagersFrameValue) {
  CBillboardSystem a, b;
  for (CBillboardSystem* s : {&a, &b}) {
    s->Color = Vector(1, 1, 1, 1);
    s->Flare_secondary_color = Vector(0, 0, 0, 0);
    s->Flare_animation_mode = CBillboardSystem::FLARE_CONST_RANDOM_0 + 2;
    s->ResetAnimation(CGameTime::ZERO);
    s->UpdateAnimation(Seconds(1.0));
  }
  // The offset added to the mode picks which frame value is used, here 2. Blending from all zeros
  // to all ones makes every channel equal the blend factor itself, so the factor can be read
  // straight from the colour.
  const float k = static_cast<float>(objects_->GetFrameRandom(2)) / 32767.0f;
  ExpectColour(a.currentColor, Vector(k, k, k, k), "first");
  ExpectColour(b.currentColor, a.currentColor, "second");
}

TEST_F(Billboards, AFrameGridStepsThroughItsTiles) {
  // A counter of a million ticks a second holds the times below exactly.
  gCounterFrequency = 1'000'000;
  // The frequency is held twice, as an integer and as a double; both are set so that conversions
  // through either one agree.
  gCounterFrequencyD = 1e6;
  CBillboardSystem s;
  // A 4 by 2 grid has 8 tiles, each 1/4 wide and 1/2 high. At 8 frames a second, 1.25 s is frame
  // 10, which wraps to tile 2: column 2 of the first row, so the offset is 2 x 0.25 = 0.5 across
  // and 0 down.
  s.Texture_U_repeat = 4;
  s.Texture_V_repeat = 2;
  s.Texture_animation_cycles = 8.0f;
  s.ResetAnimation(CGameTime::ZERO);
  EXPECT_FLOAT_EQ(s.tileSizeU, 0.25f);
  EXPECT_FLOAT_EQ(s.tileSizeV, 0.5f);
  s.UpdateAnimation(CGameTime(1'250'000));  // frame 10 mod 8 = 2
  EXPECT_FLOAT_EQ(s.textureOffsetU, 0.5f);
  EXPECT_FLOAT_EQ(s.textureOffsetV, 0.0f);
  // The time goes back on purpose: the tile follows from the time alone, not from earlier updates.
  // Frame 0.75 x 8 = 6 is row 1, column 2 of four columns.
  s.UpdateAnimation(CGameTime(750'000));  // frame 6: second row
  EXPECT_FLOAT_EQ(s.textureOffsetU, 0.5f);
  EXPECT_FLOAT_EQ(s.textureOffsetV, 0.5f);
}

TEST_F(Billboards, TheEndOfACycleStartsTheNextAfterItsDelay) {
  CBillboardSystem s;
  s.Flare_animation_mode = CBillboardSystem::FLARE_SINE;
  s.Delay_time_after_cycle = 0.5f;
  s.ResetAnimation(CGameTime::ZERO);
  // One late update has to step over several cycles: starts at 0, 1.5 and 3 s, with 4.5 s still
  // ahead. Each step is cut to whole ticks before it is added, so the expected start is twice a
  // truncated 1.5 s, not a truncated 3 s.
  s.UpdateAnimation(Seconds(3.2));
  // Cycles of 1.5 s: the third starts at 3 s.
  EXPECT_EQ(s.cycleStartTime, CGameTime(static_cast<int64_t>(2 * std::trunc(1.5 * kFrequency))));
}

TEST_F(Billboards, CycleStepsThatDoNotMoveOnEndTheCatchUp) {
  // Values from a file whose steps average 0 or less would keep the catch-up loop going for ever.
  struct Case {
    float cycle, delay, random;
  };
  // The first case steps by 1 - 1 = 0 s. The second stays below zero even with its full random 0.5
  // added: 0.5 - 2 + 0.5 = -1. The third is positive but comes to zero whole ticks at any counter
  // rate below 10^12 a second. A break in this rule shows as a test that hangs.
  for (const Case c : {Case{1.0f, -1.0f, 0.0f}, Case{0.5f, -2.0f, 0.5f}, Case{1e-12f, 0.0f, 0.0f}}) {
    CBillboardSystem s;
    s.Flare_animation_mode = CBillboardSystem::FLARE_SINE;
    s.Flare_animation_cycle_time = c.cycle;
    s.Delay_time_after_cycle = c.delay;
    s.Delay_time_after_cycle_rnd = c.random;
    s.ResetAnimation(CGameTime::ZERO);
    EXPECT_FALSE(s.UpdateAnimation(Seconds(100.0)));
    // Whatever the steps were, the catch-up must not leave the cycle starting later than the time
    // it was asked for.
    EXPECT_LE(s.cycleStartTime, Seconds(100.0));
  }
}

TEST_F(Billboards, SyncedBillboardsTakeTheSlotsStartAndMode) {
  CBillboardSystem s;
  // The id is not itself the slot index; a larger id is brought into the range of the slots.
  s.syncId = 11;  // slot 3
  s.Color = Vector(1, 1, 1, 1);
  s.Flare_secondary_color = Vector(0, 0, 0, 0);
  s.ResetAnimation(CGameTime::ZERO);
  // An untouched slot: mode 0 from time 0.
  EXPECT_TRUE(s.UpdateAnimation(Seconds(0.25)));
  // The start time must be the slot's, so that looks sharing a slot run in step whenever each of
  // them was reset.
  EXPECT_EQ(s.cycleStartTime, objects_->GetSyncSlot(3).time);
}

TEST_F(Billboards, NodeRatiosFollowTheBaseColourAndAZeroChannelHasNone) {
  CBillboardSystem s;
  s.Color = Vector(0.5f, 0.0f, 2.0f, 1.0f);
  s.Node_1_color = Vector(1.0f, 1.0f, 1.0f, 1.0f);
  s.Node_2_color = Vector(0.25f, 0.5f, 4.0f, 0.0f);
  // A value no division here could give, set before the reset to show that the alpha ratio is left
  // alone.
  s.node1Ratio[3] = 7.0f;
  s.ResetAnimation(CGameTime::ZERO);
  EXPECT_FLOAT_EQ(s.node1Ratio[0], 2.0f);
  EXPECT_FLOAT_EQ(s.node1Ratio[1], 0.0f);
  EXPECT_FLOAT_EQ(s.node1Ratio[2], 0.5f);
  EXPECT_FLOAT_EQ(s.node1Ratio[3], 7.0f);  // alpha kept
  EXPECT_FLOAT_EQ(s.node2Ratio[0], 0.5f);
  EXPECT_FLOAT_EQ(s.node2Ratio[2], 2.0f);
}

TEST_F(Billboards, ViewColouringTurnsTowardsTheNodeColoursEdgeOn) {
  // No camera: the billboard is seen along z. A matrix whose z axis is x sees it edge-on.
  Matrix edgeOn = Matrix::Identity();
  // Swaps the x and z axes: row 2, the billboard's normal, becomes (1, 0, 0) and row 0 becomes (0,
  // 0, 1). The normal then stands at 90 degrees to the line of sight, while the identity matrix
  // gives 0.
  edgeOn.m[2][0] = 1.0f;
  edgeOn.m[2][2] = 0.0f;
  edgeOn.m[0][0] = 0.0f;
  edgeOn.m[0][2] = 1.0f;
  const Vector base(1, 0, 0, 1), node1(0, 1, 0, 1), node2(0, 0, 1, 0.5f);
  struct Case {
    float angle1, angle2;
    const Matrix& matrix;
    Vector expected;
  };
  const Matrix identity = Matrix::Identity();
  // The first angle decides whether the view counts at all: at 120 and 10 the edge-on view is well
  // past the second angle and still gives the base colour. With 60 and 80, a view at 0 degrees is
  // before both nodes and one at 90 is past both, so neither case tests a blend.
  const Case cases[] = {
      {90.0f, 90.0f, edgeOn, base},    // 90 or more: no view colouring
      {120.0f, 10.0f, edgeOn, base},   // the same above 90
      {60.0f, 80.0f, identity, base},  // head-on
      {60.0f, 80.0f, edgeOn, node2},   // beyond the second node
  };
  for (const Case& c : cases) {
    CBillboardSystem s;
    s.Color = base;
    s.Node_1_color = node1;
    s.Node_2_color = node2;
    s.Node_1_angle = c.angle1;
    s.Node_2_angle = c.angle2;
    s.ResetAnimation(CGameTime::ZERO);
    ExpectColour(s.GetColorForView(c.matrix), c.expected, std::to_string(c.angle1).c_str());
  }
}

TEST_F(Billboards, TheBoxFollowsTheOrientationMode) {
  struct Case {
    int32_t mode;
    CVector3 max;
    float minZ;
  };
  // Size 2, aspect 0.5, centre U 0.75: X = 2 x 1.5 = 3, Y = 1; offset 1.
  const float r = std::sqrt(10.0f);
  // X doubles the larger side of an off-centre texture: 2 x 0.75 = 1.5, times size 2. Mode 1 can
  // turn any way, so each axis needs the distance to the corner, sqrt(3 x 3 + 1 x 1). Modes 2 and
  // 4 sweep the width through z, mode 3 reaches the offset of 1 along z, and mode 5 widens x and y
  // by it.
  const Case cases[] = {
      {0, CVector3(3, 1, 0), 0},  {1, CVector3(r, r, r), -r}, {2, CVector3(3, 1, 3), -3},
      {3, CVector3(3, 1, 1), -1}, {4, CVector3(3, 1, 3), -3}, {5, CVector3(4, 2, 0), 0},
  };
  for (const Case& c : cases) {
    CBillboardSystem s;
    s.Size = 2.0f;
    s.Aspect = 0.5f;
    s.Texture_center_U = 0.75f;
    s.Offset = 1.0f;
    s.Face_camera = c.mode;
    CBoundingBox box;
    s.GetBoundingBox(box);
    EXPECT_NEAR(box.max.x, c.max.x, 1e-5f) << c.mode;
    EXPECT_NEAR(box.max.y, c.max.y, 1e-5f) << c.mode;
    EXPECT_NEAR(box.max.z, c.max.z, 1e-5f) << c.mode;
    EXPECT_NEAR(box.min.x, -c.max.x, 1e-5f) << c.mode;
    EXPECT_NEAR(box.min.z, c.minZ, 1e-5f) << c.mode;
  }
  // A mode outside the table gives an invalid box, which a caller can tell apart from a flat box
  // at the origin.
  CBillboardSystem unknown;
  unknown.Face_camera = 9;
  CBoundingBox box;
  unknown.GetBoundingBox(box);
  EXPECT_FALSE(box.IsValid());
}

TEST_F(Billboards, TheSavedBlockHoldsTheLookAndStateAndAWrongSizeKeepsTheLook) {
  CBillboardSystem s;
  s.Size = 7.0f;
  s.Face_camera = 4;
  s.Vertex_Animation_Z_Amplitude = 0.25f;
  s.Texture_file.Set("flare.tga");
  s.ResetAnimation(Seconds(2.0));
  s.syncId = 5;
  s.node2Ratio[3] = 0.5f;
  const std::string bytes = Write("look", [&](ChunkSaver& saver) { s.SerializeSavegame(saver); });
  const std::string block = Payload(bytes, "bs_1");
  // The size and the offsets below pin the layout of the saved block. A block of any other length
  // is refused as a whole, so adding or resizing a field would make saves already written lose
  // their look.
  ASSERT_EQ(block.size(), 341u);
  float size = 0;
  std::memcpy(&size, block.data() + 32, 4);  // after the sentinel, Face_camera, Two_sided, Color, Tiles
  EXPECT_FLOAT_EQ(size, 7.0f);
  int64_t start = 0;
  std::memcpy(&start, block.data() + 256, 8);  // the second time after the reserved word
  EXPECT_EQ(start, Seconds(2.0).Ticks());
  // Ten bytes for nine letters: the name is saved with its terminating zero.
  EXPECT_EQ(Payload(bytes, "tx_f"), std::string("flare.tga", 10));
  EXPECT_NE(bytes.find("AdvS"), std::string::npos);

  CBillboardSystem loaded;
  Read("look", bytes, [&](ChunkSaver& saver) { loaded.SerializeSavegame(saver); });
  EXPECT_FLOAT_EQ(loaded.Size, 7.0f);
  EXPECT_EQ(loaded.Face_camera, 4);
  EXPECT_FLOAT_EQ(loaded.Vertex_Animation_Z_Amplitude, 0.25f);
  EXPECT_EQ(loaded.animationStartTime, Seconds(2.0));
  EXPECT_EQ(loaded.syncId, 5);
  EXPECT_FLOAT_EQ(loaded.node2Ratio[3], 0.5f);
  EXPECT_STREQ(loaded.Texture_file.c_str(), "flare.tga");

  // A block one byte short: the look stays as it was.
  std::string damaged = bytes;
  // An item is a 4-byte tag, a 4-byte length with its low byte first, then the data. The length
  // 341 becomes 340 in its two low bytes, the upper two being zero already, and the last data byte
  // is erased to match, so the items after it are still found where the lengths say.
  const size_t at = damaged.find("bs_1");
  damaged[at + 4] = static_cast<char>(340 & 0xff);
  damaged[at + 5] = static_cast<char>(340 >> 8);
  damaged.erase(at + 8 + 340, 1);
  CBillboardSystem kept;
  Read("short", damaged, [&](ChunkSaver& saver) { kept.SerializeSavegame(saver); });
  // These are the values of a newly made look, not the saved 7 and 4: nothing from the short block
  // was taken over.
  EXPECT_FLOAT_EQ(kept.Size, 10.0f);
  EXPECT_EQ(kept.Face_camera, 1);
}

// A container saves its entries' states one after another under the same tags; each reads its own back.
TEST_F(Billboards, LooksSavedOneAfterAnotherReadBackInOrder) {
  CBillboardSystem written[3];
  for (int i = 0; i < 3; ++i) {
    written[i].Size = 1.0f + static_cast<float>(i);
    written[i].Texture_file.Set(("t" + std::to_string(i) + ".tga").c_str());
  }
  const std::string bytes = Write("looks", [&](ChunkSaver& saver) {
    for (CBillboardSystem& s : written) s.SerializeSavegame(saver);
  });
  CBillboardSystem read[3];
  // One saver runs through all three reads, so each must go on from where the last one stopped. A
  // search from the start of the data would give every look the size and texture of the first.
  Read("looks", bytes, [&](ChunkSaver& saver) {
    for (CBillboardSystem& s : read) s.SerializeSavegame(saver);
  });
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(read[i].Size, written[i].Size) << i;
    EXPECT_STREQ(read[i].Texture_file.c_str(), written[i].Texture_file.c_str()) << i;
  }
}

TEST_F(Billboards, PropertyTextsHoldTheLookInlineAndTheSyncIdAfterIt) {
  CBillboardObject* billboard = NewBillboard("Lamp");
  ASSERT_NE(billboard, nullptr);
  billboard->Flare_animation_sync_id = 4;
  billboard->system.Size = 3.0f;
  const std::string text = billboard->GetPropertyList()->WriteToString(billboard);
  const size_t size = text.find("Size 3.000000\n");
  const size_t sync = text.find("Flare_animation_sync_id 4\n");
  ASSERT_NE(size, std::string::npos) << text;
  ASSERT_NE(sync, std::string::npos) << text;
  // This also covers a missing marker: find then returns npos, the largest value, which is not
  // less than the position of Size.
  EXPECT_LT(text.find("Align_marker"), size);
  EXPECT_LT(size, sync);
  // The nested look leaves no block name in the text; its lines stand among the object's own.
  EXPECT_EQ(text.find("s_billboardsystem_blk1_begin"), std::string::npos);
  EXPECT_NE(text.find("Face_camera 1\n"), std::string::npos);

  // Reading the sync id back writes the object's own member, not the look's.
  CBillboardObject* other = NewBillboard("Other");
  // Both the object and the look inside it hold a sync id. The line must reach the object's,
  // leaving the look's at -1, while the Size line must still find its way into the look.
  ReadLine(other, "Flare_animation_sync_id", "6");
  ReadLine(other, "Size", "2");
  EXPECT_EQ(other->Flare_animation_sync_id, 6);
  EXPECT_EQ(other->system.syncId, -1);
  EXPECT_FLOAT_EQ(other->system.Size, 2.0f);

  // A system template's text holds Special_blend_mode twice; both lines reach the template's own.
  CBillboardSystemTemplate& tmpl = NewSystemTemplate("Glow");
  const std::string templateText = tmpl.GetPropertyList()->WriteToString(&tmpl);
  const size_t first = templateText.find("Special_blend_mode");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(templateText.find("Special_blend_mode", first + 1), std::string::npos);
  ReadLine(&tmpl, "Special_blend_mode", "1");
  EXPECT_EQ(tmpl.Special_blend_mode, 1);
  EXPECT_EQ(tmpl.billboardSystem.Special_blend_mode, 0);
}

// --- The objects ----------------------------------------------------------------------------------------

TEST_F(Billboards, TheFactoryMakesBothKindsWithTheirSizesAndClasses) {
  CBillboardObject* billboard = NewBillboard("Lamp");
  ASSERT_NE(billboard, nullptr);
  EXPECT_STREQ(billboard->GetClassName(), "CBillboardObject");
  EXPECT_EQ(billboard->GetObjectSize(), 1472);
  EXPECT_EQ(billboard->GetType(), TYPE_BILLBOARD);
  CBillboardSystemTemplate& tmpl = NewSystemTemplate("Glow");
  // The kind's wire colour, the billboard kinds' blue.
  EXPECT_FLOAT_EQ(tmpl.Wireframe_color.x, 0.1f);
  EXPECT_FLOAT_EQ(tmpl.Wireframe_color.y, 0.1f);
  EXPECT_FLOAT_EQ(tmpl.Wireframe_color.z, 1.0f);
  EXPECT_FLOAT_EQ(tmpl.Wireframe_color.w, 1.0f);
  // Set before the object is made, to show that a new object starts with its template's look.
  tmpl.billboardSystem.Size = 4.0f;
  tmpl.billboardSystem.Flare_animation_mode = 3;
  CBillboardSystemObject* system = NewSystemObject(tmpl);
  ASSERT_NE(system, nullptr);
  EXPECT_STREQ(system->GetClassName(), "CBillboardSystemObject");
  EXPECT_EQ(system->GetObjectSize(), 1464);
  EXPECT_FLOAT_EQ(system->system.Size, 4.0f);
  EXPECT_EQ(system->system.Flare_animation_mode, 3);
  // The template's changed look is its own at once (refreshed: its colour and tiles in force) and reaches
  // its objects.
  tmpl.billboardSystem.Size = 6.0f;
  // The object already holds a look of its own by now, so these changes get to it through
  // UpdateProperties. The tile sizes are derived values: 1/4 and 1/2 show that the template's look
  // was refreshed and not just assigned.
  tmpl.billboardSystem.Color = Vector(0.2f, 0.3f, 0.4f, 1.0f);
  tmpl.billboardSystem.Texture_U_repeat = 4;
  tmpl.billboardSystem.Texture_V_repeat = 2;
  tmpl.UpdateProperties();
  ExpectColour(tmpl.billboardSystem.currentColor, Vector(0.2f, 0.3f, 0.4f, 1.0f), "the template's own");
  EXPECT_FLOAT_EQ(tmpl.billboardSystem.tileSizeU, 0.25f);
  EXPECT_FLOAT_EQ(tmpl.billboardSystem.tileSizeV, 0.5f);
  EXPECT_FLOAT_EQ(system->system.Size, 6.0f);
  ExpectColour(system->system.currentColor, Vector(0.2f, 0.3f, 0.4f, 1.0f), "the object's");
  // The cast gives null for a failed creation and for an object of another class alike, so the one
  // assertion below catches both.
  auto* container = dynamic_cast<CBillboardContainerObject*>(
      objects_->CreateObjectFromTemplateName("BillboardContainer", nullptr));
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->GetObjectSize(), 848);
  EXPECT_EQ(container->GetType(), TYPE_BILLBOARD_CONTAINER);
}

TEST_F(Billboards, ScaleIsSizeAndAspect) {
  CBillboardObject* billboard = NewBillboard("Lamp");
  // Width becomes the size and height / width the aspect: 10 / 20 = 0.5. The depth is not kept, so
  // GetScale returns size, size x aspect and size again: 20, 10, 20 rather than the 1 passed in.
  billboard->SetScale(20.0f, 10.0f, 1.0f);
  EXPECT_FLOAT_EQ(billboard->system.Size, 20.0f);
  EXPECT_FLOAT_EQ(billboard->system.Aspect, 0.5f);
  const CVector3 scale = billboard->GetScale();
  EXPECT_FLOAT_EQ(scale.x, 20.0f);
  EXPECT_FLOAT_EQ(scale.y, 10.0f);
  EXPECT_FLOAT_EQ(scale.z, 20.0f);
  billboard->SetScale(0.0f, 1.0f, 1.0f);  // refused: the aspect would divide by 0
  EXPECT_FLOAT_EQ(billboard->system.Size, 20.0f);

  CBillboardSystemObject* system = NewSystemObject(NewSystemTemplate("Glow"));
  // Unlike a plain billboard, a system object ignores SetScale and keeps its default size of 10.
  system->SetScale(5.0f, 5.0f, 5.0f);
  EXPECT_FLOAT_EQ(system->system.Size, 10.0f);
  // A negative size is dropped on its own and the aspect beside it is still taken. An aspect that
  // is not a number, in the call after it, also holds back the valid size 3.
  system->SetSizeAndAspect(-1.0f, 2.0f);
  EXPECT_FLOAT_EQ(system->system.Size, 10.0f);
  EXPECT_FLOAT_EQ(system->system.Aspect, 2.0f);
  system->SetSizeAndAspect(3.0f, NAN);
  EXPECT_FLOAT_EQ(system->system.Size, 10.0f);
}

TEST_F(Billboards, TheAnimatedListTakesWhatAnimates) {
  CBillboardObject* billboard = NewBillboard("Lamp");
  // With a sync id, a plain billboard goes on the list even in mode 0. A system object with the
  // same id does not, and needs a mode other than 0.
  billboard->Flare_animation_sync_id = 3;
  billboard->SetAnimationMode(0);
  EXPECT_TRUE(OnAnimatedList(billboard));
  CBillboardSystemObject* system = NewSystemObject(NewSystemTemplate("Glow"));
  system->Flare_animation_sync_id = 3;
  system->SetAnimationMode(0);
  EXPECT_FALSE(OnAnimatedList(system));
  system->SetAnimationMode(1);
  EXPECT_TRUE(OnAnimatedList(system));

  // Only a frame grid: no animation at the game start. A drift or a flare mode: on the list.
  struct Case {
    int32_t mode;
    float drift;
    bool animated;
  };
  // All three have the same 2 by 2 grid, so the drift or the mode alone makes the difference.
  // GameStart resets the start time in every case, on the list or not.
  for (const Case c : {Case{0, 0.0f, false}, Case{0, 0.5f, true}, Case{4, 0.0f, true}}) {
    CBillboardObject* b = NewBillboard("Frames");
    b->system.Texture_U_repeat = b->system.Texture_V_repeat = 2;
    b->system.Flare_animation_mode = c.mode;
    b->system.Texture_V_drift = c.drift;
    b->GameStart(Seconds(5.0), -3, false);
    EXPECT_EQ(OnAnimatedList(b), c.animated) << c.mode << " " << c.drift;
    EXPECT_EQ(b->system.animationStartTime, Seconds(5.0));
  }
  // "System 1" finishes and the object leaves the list; a removed object is off it.
  CBillboardObject* once = NewBillboard("Once");
  once->system.Flare_animation_mode = CBillboardSystem::FLARE_SYSTEM_1;
  once->GameStart(CGameTime::ZERO, -3, false);
  ASSERT_TRUE(OnAnimatedList(once));
  // The cycle lasts 1 s, so at 0.5 the look is still running. At 1.5 UpdateAnimation of the look
  // reports finished, and that takes the object off the list.
  once->UpdateAnimation(Seconds(0.5), 0);
  EXPECT_TRUE(OnAnimatedList(once));
  once->UpdateAnimation(Seconds(1.5), 0);
  EXPECT_FALSE(OnAnimatedList(once));
  // This billboard has been listed since the start of the test; leaving the manager must take it
  // off, or the list would keep a pointer to an object no longer managed.
  billboard->RemoveFromManager();
  EXPECT_FALSE(OnAnimatedList(billboard));
}

TEST_F(Billboards, VisibilityNeedsThePassFlagAndBillboardsEnabled) {
  CBillboardObject* billboard = NewBillboard("Lamp");
  billboard->SetPosition(0.0f, 0.0f, 0.0f);
  // Each call fails one condition: here the pass flags are 0, and below the flag 0x4000 is given
  // but the draw filter turns billboards off.
  EXPECT_FALSE(billboard->IsVisible(nullptr, 1, 0));
  GameFrame().drawFilter = DISABLE_BILLBOARDS;
  EXPECT_FALSE(billboard->IsVisible(nullptr, 1, 0x4000));
}

TEST_F(Billboards, ScriptColoursAndModeReachTheLook) {
  CBillboardObject* billboard = NewBillboard("Lamp");
  billboard->SetBaseColor(Vector(0.1f, 0.2f, 0.3f, 1.0f));
  billboard->SetSecondaryColor(Vector(0.4f, 0.5f, 0.6f, 0.7f));
  ExpectColour(billboard->system.Color, Vector(0.1f, 0.2f, 0.3f, 1.0f), "base");
  ExpectColour(billboard->system.Flare_secondary_color, Vector(0.4f, 0.5f, 0.6f, 0.7f), "secondary");
  // Moves the game time on, so that the new cycle can be seen to start at the moment the mode is
  // set and not at zero.
  At(3.0);
  billboard->SetAnimationMode(2);
  EXPECT_EQ(billboard->system.Flare_animation_mode, 2);
  EXPECT_EQ(billboard->system.cycleStartTime, Seconds(3.0));
  billboard->SetAnimationMode(42);  // refused
  EXPECT_EQ(billboard->system.Flare_animation_mode, 2);
}

// --- The container --------------------------------------------------------------------------------------

class BillboardContainers : public BillboardFixture {
 protected:
  CBillboardContainerObject* NewContainer() {
    auto* c = dynamic_cast<CBillboardContainerObject*>(
        objects_->CreateObjectFromTemplateName("BillboardContainer", nullptr));
    // EXPECT is used since ASSERT returns without a value and so cannot stand in a function that
    // returns a pointer.
    EXPECT_NE(c, nullptr);
    return c;
  }
  // Billboards of the textures (an empty name: none) placed 10 apart along x.
  std::vector<CBaseObject*> Billboards(const std::vector<std::string>& textures) {
    // Inside this fixture the name Billboards means this function and not the test class above.
    // The index sets both the name and the place: the third texture lies at x = 20.
    std::vector<CBaseObject*> made;
    for (size_t i = 0; i < textures.size(); ++i) {
      CBillboardObject* b = NewBillboard(("B" + std::to_string(i)).c_str());
      b->system.Texture_file.Set(textures[i].c_str());
      b->SetPosition(10.0f * static_cast<float>(i), 0.0f, 0.0f);
      made.push_back(b);
    }
    return made;
  }
  static std::vector<std::string> Order(const CBillboardContainerObject& c) {
    std::vector<std::string> names;
    for (const auto& e : c.entries) names.push_back(e->system.Texture_file.c_str());
    return names;
  }
};

TEST_F(BillboardContainers, PacksGatherEntriesThatShareARenderItem) {
  struct Case {
    std::vector<std::string> textures;
    std::vector<std::string> order;
    std::vector<int32_t> packs;
  };
  // Packs stand in the order of their first members, and a later match moves up to join its pack:
  // A, B, A becomes A, A, B with sizes 2 and 1. Names match whatever their case, and billboards
  // without a texture match one another.
  const Case cases[] = {
      {{"A", "B", "A"}, {"A", "A", "B"}, {2, 1}},
      {{"a.tga", "A.TGA"}, {"a.tga", "A.TGA"}, {2}},
      {{"", "x", ""}, {"", "", "x"}, {2, 1}},
  };
  for (const Case& c : cases) {
    CBillboardContainerObject* container = NewContainer();
    container->BuildFromObjects(Billboards(c.textures));
    EXPECT_EQ(Order(*container), c.order);
    EXPECT_EQ(container->packSizes, c.packs);
    EXPECT_EQ(container->GetMaterialCount(), static_cast<int32_t>(c.packs.size()));
  }
}

TEST_F(BillboardContainers, AReflectionOrADifferentStatePacksApart) {
  // The same texture for all four, so that only the changes below can split them. The first and
  // last share a pack, which moves the last, of size 40, up to entry 1; the other two get packs of
  // one.
  std::vector<CBaseObject*> objects = Billboards({"A", "A", "A", "A"});
  static_cast<CBillboardObject*>(objects[1])->system.Face_camera = CBillboardSystem::FACE_REFLECTION;
  static_cast<CBillboardObject*>(objects[2])->system.Blend_function = 1;
  static_cast<CBillboardObject*>(objects[3])->system.Size = 40.0f;  // size may differ
  CBillboardContainerObject* container = NewContainer();
  container->BuildFromObjects(objects);
  EXPECT_EQ(container->packSizes, (std::vector<int32_t>{2, 1, 1}));
  EXPECT_FLOAT_EQ(container->entries[1]->system.Size, 40.0f);
  // The bounds hold every entry at its place: the last is 30 along x, turning with half size 40 x sqrt 2.
  EXPECT_NEAR(container->bounds.max.x, 30.0f + 40.0f * std::sqrt(2.0f), 1e-3f);
  // The other entries have the default size 10 and lie between 0 and 20, so they reach no further
  // than about -14 and 34. The last one spans about -26.6 to 86.6 and sets both ends alone.
  EXPECT_NEAR(container->bounds.min.x, 30.0f - 40.0f * std::sqrt(2.0f), 1e-3f);
  EXPECT_EQ(container->needsAnimation, 0);
}

TEST_F(BillboardContainers, TheWholeContainerSavesAndLoadsBack) {
  std::vector<std::string> textures;
  for (int i = 0; i < 12; ++i) textures.push_back(i % 3 ? "flare.tga" : "glow.tga");
  CBillboardContainerObject* container = NewContainer();
  std::vector<CBaseObject*> objects = Billboards(textures);
  // One animated entry is enough to mark the container as animated. It does not split the pack:
  // the pack data checked below is 8 bytes, two 4-byte counts, one for each texture.
  static_cast<CBillboardObject*>(objects[4])->system.Flare_animation_mode = 2;
  container->BuildFromObjects(objects);
  ASSERT_EQ(container->needsAnimation, 1);
  const std::string bytes =
      Write("blcn", [&](ChunkSaver& saver) { container->SerializeExtraSavegameData(saver); });
  // Each entry is saved in a group named by its index in three digits, b000 to b011. Twelve
  // entries take the index past one digit, and the check after the loop shows that no further
  // group is written.
  for (int i = 0; i < 12; ++i) {
    char tag[8];
    std::snprintf(tag, sizeof tag, "b%03d", i);
    EXPECT_NE(bytes.find(tag), std::string::npos) << tag;
  }
  EXPECT_EQ(bytes.find("b012"), std::string::npos);
  EXPECT_EQ(Payload(bytes, "bBox").size(), 32u);
  EXPECT_EQ(Payload(bytes, "pcks").size(), 8u);
  // Sixteen floats of 4 bytes. Every entry has items under the same tags, so the group around them
  // is what tells one entry's matrix from another's.
  EXPECT_EQ(Payload(bytes, "mtrx").size(), 64u);
  EXPECT_EQ(Payload(bytes, "bs_1").size(), 341u);

  CBillboardContainerObject* loaded = NewContainer();
  Read("blcn", bytes, [&](ChunkSaver& saver) { loaded->SerializeExtraSavegameData(saver); });
  EXPECT_EQ(loaded->packSizes, container->packSizes);
  EXPECT_EQ(Order(*loaded), Order(*container));
  ASSERT_EQ(loaded->entries.size(), 12u);
  EXPECT_FLOAT_EQ(loaded->entries[11]->matrix.m[3][0], container->entries[11]->matrix.m[3][0]);
  EXPECT_FLOAT_EQ(loaded->bounds.max.x, container->bounds.max.x);
  EXPECT_EQ(loaded->needsAnimation, 1);
}

// Damaged container data leaves the container empty.
TEST_F(BillboardContainers, DataWhoseCountsDisagreeLeavesTheContainerEmpty) {
  CBillboardContainerObject* container = NewContainer();
  container->BuildFromObjects(Billboards({"A", "B", "A"}));
  const std::string bytes =
      Write("good", [&](ChunkSaver& saver) { container->SerializeExtraSavegameData(saver); });
  // Skips the 4-byte tag and 4-byte length and overwrites the first integer of the data. The
  // length stays right, so the loader reads the item normally and has to notice the value itself.
  auto patchInt = [&](const char* tag, int32_t value) {
    std::string damaged = bytes;
    const size_t at = damaged.find(tag);
    std::memcpy(&damaged[at + 8], &value, 4);
    return damaged;
  };
  // Both names have 4 letters, so nothing after the tag moves and only the lookup of the group
  // fails.
  auto renameGroup = [&](const char* from, const char* to) {
    std::string damaged = bytes;
    damaged.replace(damaged.find(from), 4, to);
    return damaged;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The good data has 3 entries in packs of 2 and 1. Patching the first pack to 1 leaves 1 + 1 =
  // 2, one short of the entries.
  const Case cases[] = {
      {"more billboards than groups", patchInt("bilN", 4)},
      {"fewer billboards than groups", patchInt("bilN", 2)},
      {"a count beyond the limit", patchInt("bilN", 70000)},
      {"a negative pack count", patchInt("pckN", -1)},
      {"packs that do not add up", patchInt("pcks", 1)},
      {"a missing entry group", renameGroup("b001", "x001")},
  };
  // A matrix that is not finite places its billboard at the origin; the rest loads.
  std::string nan = bytes;
  const float notANumber = NAN;
  // Byte 48 is the 13th float, m[3][0], the x position of the first entry. That one bad value
  // replaces the entry's whole matrix with the identity.
  std::memcpy(&nan[nan.find("mtrx") + 8 + 48], &notANumber, 4);
  CBillboardContainerObject* placed = NewContainer();
  Read("nan", nan, [&](ChunkSaver& saver) { placed->SerializeExtraSavegameData(saver); });
  ASSERT_EQ(placed->entries.size(), 3u);
  EXPECT_TRUE(placed->entries[0]->matrix.IsIdentity());
  // Entry 2 is B, made second and so placed at x = 10; packing put it after both A's.
  EXPECT_FLOAT_EQ(placed->entries[2]->matrix.m[3][0], 10.0f);

  for (const Case& c : cases) {
    CBillboardContainerObject* loaded = NewContainer();
    // Filled first, so that an empty container afterwards proves the failed load cleared it, not
    // that it had nothing to begin with.
    loaded->BuildFromObjects(Billboards({"old"}));
    Read("bad", c.bytes, [&](ChunkSaver& saver) { loaded->SerializeExtraSavegameData(saver); });
    EXPECT_TRUE(loaded->entries.empty()) << c.what;
    EXPECT_TRUE(loaded->packSizes.empty()) << c.what;
  }
}

TEST_F(BillboardContainers, EntriesAnimateAndTheContainerStaysOnTheAnimatedList) {
  std::vector<CBaseObject*> objects = Billboards({"A", "A"});
  auto* first = static_cast<CBillboardObject*>(objects[0]);
  first->system.Flare_animation_mode = CBillboardSystem::FLARE_SYSTEM_1;
  first->system.Color = Vector(1, 1, 1, 1);
  first->system.Flare_secondary_color = Vector(0, 0, 0, 0);
  // Set on one entry of two, which is enough for the whole container to answer true.
  first->system.Special_blend_mode = 1;
  CBillboardContainerObject* container = NewContainer();
  container->BuildFromObjects(objects);
  EXPECT_TRUE(container->SpecialBlendMode());
  container->GameStart(CGameTime::ZERO, -3, false);
  EXPECT_TRUE(OnAnimatedList(container));
  // At 2 s the first entry's single 1 s cycle is over and it rests on its base colour, white. A
  // lone billboard would leave the list here; the container stays, as it updates its entries
  // together.
  container->UpdateAnimation(Seconds(2.0), 0);
  EXPECT_TRUE(OnAnimatedList(container));
  ExpectColour(container->entries[0]->system.currentColor, Vector(1, 1, 1, 1), "finished");
  EXPECT_TRUE(container->TotalDisable(false, false, false));
  // The first argument makes the difference: with it true, the container comes off the animated
  // list.
  container->TotalDisable(true, false, false);
  EXPECT_FALSE(OnAnimatedList(container));
}

}  // namespace
}  // namespace test
