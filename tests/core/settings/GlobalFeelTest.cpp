/*
 * Checks the groups of the global settings file, Globals and User interface: what a save writes,
 * that values survive a save and a load, that numbers derived from a setting follow it, and that
 * heap texts go away with their group. Text leaves through the manager's Save and returns through
 * its Load, and the groups are reached by their global pointers. The last test walks the property
 * lists themselves, the Current scene list included, and checks that their descriptors cover
 * separate members. Its counts for Globals also underlie the line and variable counts of the
 * earlier tests, so a variable added there changes several numbers here.
 */
#include "core/settings/GlobalFeel.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/settings/UserInterfaceFeel.h"
#include "properties/PropertyKinds.h"
#include "tests/core/settings/GroupsFixture.h"

namespace {

using GlobalGroups = test::GroupsFixture;

size_t CountLines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(GlobalGroups, AFreshGlobalFileHoldsTheDefaultsOfGlobalsAndUserInterface) {
  ASSERT_TRUE(manager_->Save("default", FEEL_SCOPE_GLOBAL));
  const std::string text = Global("default.feel");
  EXPECT_EQ(text.rfind("settings\n    Name Globals\n    Music_files_extension ogg\n"
                       "    Speech_volume_multiplicator 1.000000\n"
                       "    Maximum_number_of_effects_per_frame 150\n",
                       0),
            0u)
      << text.substr(0, 300);
  // Entries of several lines also fix the order of neighbours, and show that a block line and an
  // empty text are written as the name followed by one blank.
  for (const char* line : {
           "    Game_name <Orvanstead Software>\n",
           "    GameType 1\n",
           "    Mouse_wheel_units_mult 0.008333\n",
           "    Shoulder_right_rot -15 -60 0 1\n",
           "    Allow_y_rotation 1\n    Allow_x_rotation 0\n",
           "    Eye_rotate_stay_time_var 1.000000\n    Dialog_file \n    Combat_effects \n",
           "    Physics_World_Max_LCP_Iterations 10\n    Contact_Collision_Min_Interval 0.100000\n"
           "    DrewnoDrewno \n    DrewnoDrewno_Friction 40.000000\n    DrewnoDrewno_Restitution 0.010000\n",
           "    Gum2Drewno_Friction 800.000000\n    Gum2Drewno_Restitution 0.000000\n"
           "    Gum2Drewno_MaxAdhesiveForce 0.000000\n    Gum2Drewno_Softness 0.010000\n    LodMetal \n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  const std::string tail =
      "    Water_splash_velocity_steal 0.800000\nend-variables\n\n"
      "    Name User interface\n    Commercial_screen_params \n    Commercial_screen_music \n"
      "    Commercial_screen_loop_music \n    Min_display_time 0.000000\nend-variables\n\n";
  // Guards the subtraction below, which would wrap around for a text shorter than the tail.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // "settings", the Name line, 256 variable and block lines, "end-variables", an empty line; then the
  // User interface block of 7 lines. Headings are never written.
  EXPECT_EQ(CountLines(text), 1u + 1 + 256 + 2 + 7);
  EXPECT_EQ(text.find("    Camera_and_controls"), std::string::npos);
  EXPECT_EQ(text.find("Current scene"), std::string::npos);

  // The scope passed to Save selects the groups, so a local save leaves Globals out.
  ASSERT_TRUE(manager_->Save("standard_game", FEEL_SCOPE_LOCAL));
  EXPECT_EQ(Local("standard_game.feel").find("Name Globals"), std::string::npos);
}

TEST_F(GlobalGroups, EveryVariableRoundTripsThroughTheGlobalFile) {
  const std::string defaults = gGlobalFeel->GetPropertyList()->WriteToString(gGlobalFeel);
  // Headings and block lines hold no value and are not counted: 274 - 18 - 23 = 233 variables.
  EXPECT_EQ(test::SetEveryVariable(*gGlobalFeel), 274 - 18 - 23);
  EXPECT_EQ(test::SetEveryVariable(*gUserInterfaceFeel), 4);
  const std::string globals = gGlobalFeel->GetPropertyList()->WriteToString(gGlobalFeel);
  const std::string ui = gUserInterfaceFeel->GetPropertyList()->WriteToString(gUserInterfaceFeel);
  // Without a difference from the defaults, the comparison after the reload would prove nothing.
  ASSERT_NE(globals, defaults);
  ASSERT_TRUE(manager_->Save("round", FEEL_SCOPE_GLOBAL));

  // The global pointers are stale from here until the lines below set them again. The new groups
  // start from their defaults, so changed values found after the load can only have come from the
  // file.
  manager_->DeleteAll();
  gMainFeel = new CMainFeel(FEEL_SCOPE_LOCAL, "Directories");
  gEngineFeel = new CEngineFeel(FEEL_SCOPE_LOCAL, "Engine");
  gGlobalFeel = new CGlobalFeel(FEEL_SCOPE_GLOBAL, "Globals");
  gUserInterfaceFeel = new CUserInterfaceFeel(FEEL_SCOPE_GLOBAL, "User interface");
  gSceneFeel = gActiveSceneFeel = new CSceneMainFeel(FEEL_SCOPE_SCENE, "Current scene");
  ASSERT_TRUE(manager_->Load("round", true));
  EXPECT_EQ(gGlobalFeel->GetPropertyList()->WriteToString(gGlobalFeel), globals);
  EXPECT_EQ(gUserInterfaceFeel->GetPropertyList()->WriteToString(gUserInterfaceFeel), ui);
  // A few members straight: a text with blanks, a heap text, the enum, a contact value.
  EXPECT_STREQ(gGlobalFeel->Game_name, "Text no. 72");
  EXPECT_STREQ(gGlobalFeel->Dialog_file.Get(), "heap text 96");
  // An enum is moved on to its next value, wrapping at the end: the default 1 becomes (1 + 1) % 2
  // = 0.
  EXPECT_EQ(gGlobalFeel->GameType, 0);
  EXPECT_STREQ(gUserInterfaceFeel->Commercial_screen_music.Get(), "heap text 2");
  // Fourth variable of its list, hence "-4.375".
  EXPECT_FLOAT_EQ(gUserInterfaceFeel->Min_display_time, -4.375f);
}

TEST_F(GlobalGroups, TheUpdatePassDerivesTheCurveRadiusNumbers) {
  // The default radius is 30, which gives 30 * 30 = 900 and 1/30.
  EXPECT_EQ(gGlobalFeel->GetFlyingMaxCurveRadiusSquare(), 900.0f);
  EXPECT_EQ(gGlobalFeel->GetFlyingMaxCurveRadiusReciprocal(), 1.0f / 30.0f);
  Put("globals/curve.feel", "settings\n    Name Globals\n    Flying_max_curve_radius 10\nend-variables\n\n");
  ASSERT_TRUE(manager_->Load("curve", true));
  EXPECT_EQ(gGlobalFeel->Flying_max_curve_radius, 10.0f);
  // No update is called here: Load itself must refresh the derived numbers, or they would still
  // belong to radius 30.
  EXPECT_EQ(gGlobalFeel->GetFlyingMaxCurveRadiusSquare(), 100.0f);
  EXPECT_FLOAT_EQ(gGlobalFeel->GetFlyingMaxCurveRadiusReciprocal(), 0.1f);
}

// AddressSanitizer brings its own allocator, which mallinfo2 knows nothing of.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature query has an inner #if of its own because a preprocessor that lacks __has_feature
// could not parse the call in a shared condition.
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

// Bytes the allocator holds in mapped blocks (large allocations).
size_t MappedBytes() {
  return mallinfo2().hblkhd;
}

TEST_F(GlobalGroups, DeletingTheUserInterfaceGroupFreesItsTexts) {
  if (kOwnAllocator)
    GTEST_SKIP() << "the C library's allocator statistics do not see AddressSanitizer's heap";
  // Setting the threshold also stops glibc from raising it when a mapped block is freed, which
  // could move later blocks of this size to the ordinary heap and out of the count.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);  // a fixed threshold: every block above it is mapped on its own
  const std::string big(1 << 20, 'x');
  // Measured after the source text exists, so its own mapping is part of the baseline.
  const size_t before = MappedBytes();
  auto* ui = new CUserInterfaceFeel(FEEL_SCOPE_GLOBAL, nullptr);
  ui->Commercial_screen_params.Set(big.c_str());
  ui->Commercial_screen_music.Set(big.c_str());
  ui->Commercial_screen_loop_music.Set(big.c_str());
  EXPECT_GE(MappedBytes(), before + 3 * big.size());
  delete ui;
  // Each text takes at least 1 MiB, so even a single one left behind would reach this limit and
  // fail.
  EXPECT_LT(MappedBytes(), before + big.size());
}

// Expected make-up of one property list. total counts every descriptor, the later numbers count
// the descriptors of one kind or flag, and objectSize bounds the offsets.
struct GroupListShape {
  EPropertyListId id;
  const char* name;
  size_t objectSize;
  int total, groups, blocks, notWritten, packages;
};

TEST_F(GlobalGroups, TheListsHaveTheirShapeAndBindDistinctMembers) {
  const GroupListShape shapes[] = {
      {PL_CGlobalFeel, "CGlobalFeel", sizeof(CGlobalFeel), 274, 18, 23, 0, 0},
      {PL_CUserInterfaceFeel, "CUserInterfaceFeel", sizeof(CUserInterfaceFeel), 5, 1, 0, 0, 0},
      {PL_CSceneMainFeel, "CSceneMainFeel", sizeof(CSceneMainFeel), 67, 7, 4, 6, 3},
  };
  for (const GroupListShape& shape : shapes) {
    const CPropertyList& list = GetClassPropertyList(shape.id);
    EXPECT_EQ(list.GetParent(), &GetClassPropertyList(PL_CFeel)) << shape.name;
    int total = 0, groups = 0, blocks = 0, notWritten = 0, packages = 0;
    std::set<std::string> names;
    std::vector<std::pair<int, int>> spans;
    for (const CPropertyDesc* d = list.GetFirst(); d; d = d->GetNext()) {
      ++total;
      const int kind = d->GetKindCode();
      groups += kind == CPropertyDesc::KIND_GROUP;
      blocks += kind == CPropertyDesc::KIND_BLOCK_MARKER;
      notWritten += d->GetFlags() == CPropertyDesc::FLAG_NOT_WRITTEN;
      packages += kind == CPropertyDesc::KIND_OBJECT;
      // Headings and block lines stand for no member, so they take no part in the checks of names,
      // flags and spans.
      if (kind == CPropertyDesc::KIND_GROUP || kind == CPropertyDesc::KIND_BLOCK_MARKER) continue;
      // The flag and the "s_" prefix must agree both ways: a flagged variable without the prefix
      // fails, and so does a prefixed one without the flag.
      EXPECT_EQ(d->GetFlags() == CPropertyDesc::FLAG_NOT_WRITTEN, std::strncmp(d->GetName(), "s_", 2) == 0)
          << d->GetName();
      EXPECT_TRUE(names.insert(d->GetName()).second) << d->GetName();
      // For a shader package the span is taken from the type's own size instead of the
      // descriptor's GetSize().
      const int size = kind == CPropertyDesc::KIND_OBJECT
                           ? static_cast<int>(sizeof(CHardwareShaderParamPackage))
                           : d->GetSize();
      spans.emplace_back(d->GetOffset(), size);
    }
    EXPECT_EQ(total, shape.total) << shape.name;
    EXPECT_EQ(groups, shape.groups) << shape.name;
    EXPECT_EQ(blocks, shape.blocks) << shape.name;
    EXPECT_EQ(notWritten, shape.notWritten) << shape.name;
    EXPECT_EQ(packages, shape.packages) << shape.name;
    // Sorted by offset, overlapping members become neighbours, so comparing adjacent pairs is
    // enough. A member at offset 8 of size 4 ends at 12, and the next may start at 12 but not at
    // 11.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 0; i + 1 < spans.size(); ++i) {
      EXPECT_LE(spans[i].first + spans[i].second, spans[i + 1].first) << shape.name << " overlap at " << i;
    }
    // back() below needs at least one span.
    ASSERT_FALSE(spans.empty());
    EXPECT_LE(static_cast<size_t>(spans.back().first + spans.back().second), shape.objectSize) << shape.name;
  }
}

}  // namespace
