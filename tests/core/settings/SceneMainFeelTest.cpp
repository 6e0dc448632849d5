/*
 * Checks the scene settings group in its two stored forms, the settings text and the binary
 * savegame records, and its update pass, which binds sky effects through the renderer hooks. Two
 * globals matter throughout: one points to the scene's own group, the other to the group active
 * now, which may belong to a box. Tests fill a group, write it, read it into another and compare
 * the outputs, so one pass covers writer and reader together.
 */
#include "core/settings/SceneMainFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/core/settings/GroupsFixture.h"

namespace {

using SceneGroup = test::GroupsFixture;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Copies the bytes of the float, so an expected field can be compared exactly and not by value.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Puts the number together by shifts, so the check of the byte order does not depend on the
// machine that runs the test. The caller must leave four bytes from the offset on.
uint32_t LittleEndianAt(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// Writes one record into a buffer of exactly the size the class reports. A record number outside
// the known ones gives size 0, and the write then fails the expectation here.
std::vector<uint8_t> Record(const CSceneMainFeel& feel, int record) {
  std::vector<uint8_t> bytes(CSceneMainFeel::GetSaveRecordSize(record));
  EXPECT_TRUE(feel.WriteSaveRecord(record, bytes.data(), bytes.size()));
  return bytes;
}

TEST_F(SceneGroup, AFreshGroupWritesItsDefaultsWithoutMarkersOrHeadings) {
  const std::string text = gSceneFeel->GetPropertyList()->WriteToString(gSceneFeel);
  // Searching backwards from position 0 can match nowhere but at the start, so this is a test for
  // a prefix.
  EXPECT_EQ(
      text.rfind("    Name Current scene\n    Scene_ambient_color 0.2000000029802322 0.2000000029802322 "
                 "0.2000000029802322 1\n",
                 0),
      0u)
      << text;
  for (const char* line : {
           "    Fog_mode 0\n    Fog_color 0 0 0 1\n    Linear_fog_start 10.000000\n",
           "    Exponential_fog_density 0.000400\n",
           "    Vertical_filter_delta 0 0 0 0\n    Sep1 \n    Full_screen_shader \n    Visible_terrain_size "
           "1\n",
           "    Terrain_lightmap_size 128\n    Shadow_color 0 0 0 0.5\n    EAX_Manager_Database "
           "eaxmanager.eal\n",
           "    Sky_cylinder_blend 4\n    Sep1 \n    Sky_cylinder_basic_shader \n    Sep2 \n    "
           "Sky_ceiling_level 5.000000\n",
           "    Sky_ceiling_blend 4\n    Sep3 \n    Sky_ceiling_basic_shader \n    SAVE_maximized_viewport "
           "0\n",
           "    SAVE_left_docking_window_size 200\n    SAVE_rolledViewsVisible 1\n    Lightmap_shadowing 1\n",
           "    Lightmap_dust 1\n    Initial_X_position_on_Schematic_View 0.000000\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(Count(text, "s_scene"), 0u);
  EXPECT_EQ(Count(text, "Sky_rendering"), 0u);
  // Two different rows share the name Sep1, so a row cannot be identified by its name alone.
  EXPECT_EQ(Count(text, "    Sep1 \n"), 2u);
  // The Name line and 67 rows less 6 markers and 7 headings.
  EXPECT_EQ(Count(text, "\n"), 1u + 67 - 6 - 7);
}

TEST_F(SceneGroup, ANewSceneResetsTheBlocksButNotTheEditorViewValues) {
  InstallRenderer();
  test::SetEveryVariable(*gSceneFeel);
  ASSERT_EQ(renderer_.NameOf(gSceneFeel->Full_screen_shader), "Effect19");
  const int32_t docking = gSceneFeel->SAVE_left_docking_window_size;
  // 200 is the default. If the filled value were the same, the test could not tell a kept value
  // from a reset one.
  ASSERT_NE(docking, 200);
  gSceneFeel->SetDefaults();

  // A fresh group with the same editor view values writes the same text.
  CSceneMainFeel fresh(FEEL_SCOPE_SCENE, nullptr);
  fresh.SAVE_maximized_viewport = gSceneFeel->SAVE_maximized_viewport;
  fresh.SAVE_central_point_X = gSceneFeel->SAVE_central_point_X;
  fresh.SAVE_central_point_Y = gSceneFeel->SAVE_central_point_Y;
  fresh.SAVE_visibleRolledView = gSceneFeel->SAVE_visibleRolledView;
  fresh.SAVE_left_docking_window_size = gSceneFeel->SAVE_left_docking_window_size;
  fresh.SAVE_rolledViewsVisible = gSceneFeel->SAVE_rolledViewsVisible;
  // One group is called "Current scene" and the other has no name, so the Name row must stay out
  // of the comparison.
  EXPECT_EQ(gSceneFeel->GetPropertyList()->WriteToString(gSceneFeel, nullptr, "Name"),
            fresh.GetPropertyList()->WriteToString(&fresh, nullptr, "Name"));
  EXPECT_EQ(gSceneFeel->SAVE_left_docking_window_size, docking);
  EXPECT_FALSE(gSceneFeel->Full_screen_shader.HasEffect());
  EXPECT_FALSE(gSceneFeel->Sky_ceiling_basic_shader.HasEffect());
}

// One settings block with the effects the two sky packages should end up with and the renderer
// calls expected on the way, in order.
struct UpdateCase {
  const char* lines;
  const char* cylinder;
  const char* ceiling;
  std::vector<std::string> calls;
};

TEST_F(SceneGroup, TheUpdatePassBindsTheSkyBuiltInEffectWhereTheBlockGaveNone) {
  InstallRenderer();
  // The first block names no sky effect, so built-in effect 10 is bound twice. The second names
  // one for the cylinder, which leaves a single bind for the ceiling. The composite item is made
  // last in both, from the full screen effect or from none.
  const UpdateCase cases[] = {
      {"    Fog_mode 2\n",
       "BuiltIn10",
       "BuiltIn10",
       {"BindBuiltInEffect 10", "BindBuiltInEffect 10", "UpdateSceneRoot", "CreateCompositeItem (none)"}},
      {"    Full_screen_shader Glow\n    Sky_cylinder_basic_shader SkyFx\n",
       "SkyFx",
       "BuiltIn10",
       {"BindBuiltInEffect 10", "UpdateSceneRoot", "CreateCompositeItem Glow"}},
  };
  for (const UpdateCase& c : cases) {
    // The defaults take away the effects left by the case before. The recorded calls are cleared
    // after that, so the comparison sees nothing but what the load causes.
    gSceneFeel->SetDefaults();
    renderer_.calls.clear();
    renderer_.textureLoads = 0;
    Put("globals/scene.feel",
        std::string("settings\n    Name Current scene\n") + c.lines + "end-variables\n\n");
    ASSERT_TRUE(manager_->Load("scene", true));
    EXPECT_EQ(renderer_.NameOf(gSceneFeel->Sky_cylinder_basic_shader), c.cylinder) << c.lines;
    EXPECT_EQ(renderer_.NameOf(gSceneFeel->Sky_ceiling_basic_shader), c.ceiling) << c.lines;
    EXPECT_EQ(renderer_.calls, c.calls) << c.lines;
    EXPECT_EQ(renderer_.textureLoads, 3) << c.lines;  // the base pass reloads every package's textures
  }
  // An effect bound by the update pass is written to the text just like one the block had named.
  EXPECT_NE(gSceneFeel->GetPropertyList()
                ->WriteToString(gSceneFeel)
                .find("    Sky_ceiling_basic_shader BuiltIn10\n"),
            std::string::npos);

  SetSceneFeelHooks(nullptr);  // no renderer hooks yet: the packages stay without effect
  gSceneFeel->SetDefaults();
  gSceneFeel->UpdateProperties();
  EXPECT_FALSE(gSceneFeel->Sky_cylinder_basic_shader.HasEffect());
  EXPECT_FALSE(gSceneFeel->Sky_ceiling_basic_shader.HasEffect());
}

TEST_F(SceneGroup, EveryVariableRoundTripsThroughASettingsFile) {
  InstallRenderer();
  // 67 rows less 6 markers, 7 headings and 4 more leave 50 variables that receive a value.
  EXPECT_EQ(test::SetEveryVariable(*gSceneFeel), 67 - 6 - 7 - 4);
  const std::string text = gSceneFeel->GetPropertyList()->WriteToString(gSceneFeel);
  ASSERT_TRUE(manager_->Save("scene", FEEL_SCOPE_SCENE));
  // The group leaves the manager before it is deleted, so the manager is not left with a pointer
  // to freed memory.
  manager_->Remove(gSceneFeel);
  delete gSceneFeel;
  EXPECT_EQ(gActiveSceneFeel, nullptr);  // the deleted group left both pointers
  // The new group needs the name that the saved block carries. The block is matched to a
  // registered group by it, and a group without a name is not registered.
  gSceneFeel = gActiveSceneFeel = new CSceneMainFeel(FEEL_SCOPE_SCENE, "Current scene");
  ASSERT_TRUE(manager_->Load("scene", true));
  EXPECT_EQ(gSceneFeel->GetPropertyList()->WriteToString(gSceneFeel), text);
  // Equal texts would also result if both groups held defaults; this shows that a value really was
  // set and came back.
  EXPECT_STREQ(gSceneFeel->EAX_Manager_Database, "Text no. 24");
}

TEST_F(SceneGroup, DeletingTheActiveBoxSettingsGivesTheSceneSettingsBack) {
  auto* box = new CSceneMainFeel(FEEL_SCOPE_SCENE, nullptr);
  EXPECT_EQ(manager_->Find(""), nullptr);  // a box's group never registers
  // The deleted group is the active one but not the scene's own, so the active pointer falls back
  // to the scene's group. When the scene's own group is deleted, as in the round-trip test, both
  // pointers become null.
  gActiveSceneFeel = box;
  delete box;
  EXPECT_EQ(gActiveSceneFeel, gSceneFeel);
}

TEST_F(SceneGroup, TheSavegameRecordsHaveTheirTagsAndSizes) {
  struct Row {
    int record;
    const char* tag;
    size_t size;
  };
  // Records 0 to 2 exist; 3 and -1 lie just outside on either side and must give no tag, size 0
  // and a refused write.
  for (const Row& row : {Row{0, "sc_1", 196}, Row{1, "sc_2", 348}, Row{2, "sc_3", 20}, Row{3, nullptr, 0},
                         Row{-1, nullptr, 0}}) {
    EXPECT_EQ(CSceneMainFeel::GetSaveRecordSize(row.record), row.size) << row.record;
    if (row.tag) {
      EXPECT_STREQ(CSceneMainFeel::GetSaveRecordTag(row.record), row.tag);
      // The 8 bytes behind the record hold a pattern, and the writer is told of the larger buffer.
      // It must still stop at the record's own size, which the pattern proves.
      std::vector<uint8_t> bytes(row.size + 8, 0xEE);
      ASSERT_TRUE(gSceneFeel->WriteSaveRecord(row.record, bytes.data(), bytes.size()));
      EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<long>(row.size), bytes.end(),
                              [](uint8_t b) { return b == 0xEE; }))
          << "record " << row.tag << " wrote past its size";
      // One byte too few is enough for a refusal.
      EXPECT_FALSE(gSceneFeel->WriteSaveRecord(row.record, bytes.data(), row.size - 1));
    } else {
      EXPECT_EQ(CSceneMainFeel::GetSaveRecordTag(row.record), nullptr);
      // 400 bytes would hold the largest record, 348, so the refusal comes from the record number
      // and not from lack of room.
      uint8_t bytes[400] = {};
      EXPECT_FALSE(gSceneFeel->WriteSaveRecord(row.record, bytes, sizeof bytes));
    }
  }
}

TEST_F(SceneGroup, TheSavegameRecordsLayTheFieldsOutLittleEndianInListOrder) {
  // Values that differ from the defaults mark a few fields, so that a field at the wrong offset
  // shows. The other expected numbers below are defaults.
  gSceneFeel->s_scene_blk1_begin = 0x11223344;
  gSceneFeel->Fog_mode = 3;
  gSceneFeel->Vertical_filter_delta.w = 7.5f;
  gSceneFeel->Render_sky = 1;
  gSceneFeel->s_scene_blk3_begin = -2;
  struct Field {
    int record;
    size_t offset;
    uint32_t bits;
  };
  // In record 0 the last field starts at 192 and ends at 196, the record's size. In record 1 the
  // shadow alpha 0.5 at 28 ends where the 260 bytes of the database name begin, and 32 + 260 = 292
  // is the offset of the next field checked. The -2 in record 2 appears as 0xFFFFFFFE.
  const Field fields[] = {
      {0, 0, 0x11223344u},
      {0, 4, Bits(0.2f)},
      {0, 52, 3},
      {0, 68, Bits(1.0f)},
      {0, 72, Bits(10.0f)},
      {0, 88, Bits(0.0004f)},
      {0, 124, Bits(1.0f)},
      {0, 128, 2},
      {0, 132, Bits(1.0f)},
      {0, 192, Bits(7.5f)},
      {1, 4, 1},
      {1, 12, 128},
      {1, 28, Bits(0.5f)},
      {1, 292, Bits(0.4f)},
      {1, 320, Bits(1.0f)},
      {1, 324, 1},
      {1, 332, Bits(5.0f)},
      {1, 344, 4},
      {2, 0, 0xFFFFFFFEu},
      {2, 4, Bits(5.0f)},
      {2, 12, Bits(10.0f)},
      {2, 16, 4},
  };
  for (const Field& f : fields) {
    EXPECT_EQ(LittleEndianAt(Record(*gSceneFeel, f.record), f.offset), f.bits)
        << "record " << f.record << " offset " << f.offset;
  }
  const std::vector<uint8_t> block2 = Record(*gSceneFeel, 1);
  // The name takes its whole 260 bytes in the record: 14 characters and then 246 zeros, so nothing
  // left over in memory gets into the savegame.
  const std::string eax(reinterpret_cast<const char*>(block2.data()) + 32, 260);
  EXPECT_EQ(eax, std::string("eaxmanager.eal") + std::string(260 - 14, '\0'));
}

TEST_F(SceneGroup, ARecordReadBackRestoresTheBlockByteForByte) {
  InstallRenderer();
  test::SetEveryVariable(*gSceneFeel);
  // The markers are not among the variables that SetEveryVariable fills, so this one is set by
  // hand to show that the records carry it.
  gSceneFeel->s_scene_blk2_begin = 77;
  // With all 260 bytes in use, the record has to copy the member by its size; a copy that looks
  // for a terminator would run past it.
  std::memset(gSceneFeel->EAX_Manager_Database, 'e',
              sizeof gSceneFeel->EAX_Manager_Database);  // no terminator
  std::vector<std::vector<uint8_t>> saved;
  for (int r = 0; r < CSceneMainFeel::kSaveRecordCount; ++r) saved.push_back(Record(*gSceneFeel, r));

  CSceneMainFeel loaded(FEEL_SCOPE_SCENE, nullptr);
  for (int r = 0; r < CSceneMainFeel::kSaveRecordCount; ++r) {
    ASSERT_TRUE(loaded.ReadSaveRecord(r, saved[r].data(), saved[r].size()));
    // Writing the loaded group again and comparing bytes covers fields that are not checked by
    // name below.
    EXPECT_EQ(Record(loaded, r), saved[r]) << "record " << r;
  }
  EXPECT_EQ(loaded.s_scene_blk2_begin, 77);
  EXPECT_EQ(std::memcmp(loaded.EAX_Manager_Database, gSceneFeel->EAX_Manager_Database, 260), 0);
  EXPECT_EQ(loaded.Fog_mode, gSceneFeel->Fog_mode);
  EXPECT_EQ(std::memcmp(&loaded.Horizontal_filter_delta, &gSceneFeel->Horizontal_filter_delta, 16), 0);
  EXPECT_EQ(loaded.Sky_ceiling_outer_radius, gSceneFeel->Sky_ceiling_outer_radius);
  // Outside the blocks nothing changes: the packages and the lightmap switches keep their values.
  EXPECT_FALSE(loaded.Full_screen_shader.HasEffect());
  EXPECT_EQ(loaded.Lightmap_dust, 1);
}

TEST_F(SceneGroup, ARecordOfTheWrongSizeIsRefusedAndChangesNothing) {
  // The first call just supplies a buffer of the right size. Its bytes are then overwritten with a
  // pattern unlike the current values, so a field taken over by mistake would show.
  std::vector<uint8_t> bytes = Record(*gSceneFeel, 0);
  std::fill(bytes.begin(), bytes.end(), 0x5A);
  const std::vector<uint8_t> before = Record(*gSceneFeel, 0);
  EXPECT_FALSE(gSceneFeel->ReadSaveRecord(0, bytes.data(), bytes.size() - 1));
  // Three is one past the last record; the size passed is that of record 0, so the number alone
  // decides.
  EXPECT_FALSE(gSceneFeel->ReadSaveRecord(3, bytes.data(), bytes.size()));
  EXPECT_EQ(Record(*gSceneFeel, 0), before);
  EXPECT_TRUE(Logged("Scene settings record sc_1: 195 bytes instead of 196, ignored"));
}

}  // namespace
