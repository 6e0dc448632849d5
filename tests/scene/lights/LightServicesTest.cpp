// What lights answer the lightmap computation and selection: irradiance (Lambert and the spot cone),
// occluder gathering from the grid's cells, and the scene-parameters box rule of directional lights.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include "math/BoundingBox.h"
#include "scene/lights/ObjectLightList.h"
#include "tests/render/lights/LightFixture.h"

namespace test {
namespace {

// Builds small scenes on a grid of square cells and compares what lights gather or light with
// answers worked out by hand. For the gathering tests, FillCells usually puts meshes in a block
// larger than the expected answer, the light is asked to flag its cells, and CellsOf turns its
// occluders back into (x, z) pairs, so a cell too many shows as clearly as a missing one. The
// later tests ask directional lights which objects they may light and when they are active, the
// latter through a global pointer to the active scene settings.
class LightServices : public LightFixture {
 protected:
  // Cells are 160 units wide and start at 0: cell 3 covers 480 to 640, with its centre at 560.
  static float CellCentre(int cell) { return static_cast<float>(cell) * 160.0f + 80.0f; }
  // One mesh in the middle of every cell of the rectangle.
  void FillCells(int x0, int x1, int z0, int z1) {
    for (int x = x0; x <= x1; ++x) {
      for (int z = z0; z <= z1; ++z) MakeObject(CellCentre(x), 0, CellCentre(z), TYPE_MESH);
    }
  }
  static std::set<std::pair<int, int>> CellsOf(const CLightObject& light) {
    // A set hides repeats, so tests that care about an object gathered twice compare Count() as
    // well. One pair per object is enough because these meshes stand in mid-cell.
    std::set<std::pair<int, int>> cells;
    for (CBaseObject* object : light.GetOccluders())
      cells.insert({object->cellRange[0], object->cellRange[2]});
    return cells;
  }
  static CVector3 Rotated(float degrees) {
    // Turns in the xz plane from -z: 0 degrees gives (0, 0, -1), the spot test's axis, and 90
    // gives (1, 0, 0).
    const float r = degrees * std::numbers::pi_v<float> / 180.0f;
    return CVector3(std::sin(r), 0, -std::cos(r));
  }
};

TEST_F(LightServices, IrradianceIsLambertTimesTheAttenuationAndZeroFacingAway) {
  auto* lamp = MakeLight<CPointLightObject>(800, 10, 800);
  lamp->SetScale(CVector3(50, 100, 1));  // full intensity within 50 units
  const CVector3 light(800, 10, 800), up(0, 1, 0);
  EXPECT_FLOAT_EQ(lamp->GetIntensityAt(CVector3(800, 0, 800), up, light, CVector3(0, 0, 1), false), 1.0f);
  // 60 degrees off the normal, inside the near range: cos 60.
  const CVector3 side(800 - 10 * std::sqrt(3.0f), 0, 800);
  // 17.32 units sideways and 10 down make a distance of 20, so the cosine is 10 / 20 = 0.5.
  EXPECT_NEAR(lamp->GetIntensityAt(side, up, light, CVector3(0, 0, 1), false), 0.5f, 1e-5);
  // The normal points away from the lamp. The last argument decides the outcome: false gives 0,
  // true lights the surface as if it faced the lamp.
  EXPECT_FLOAT_EQ(lamp->GetIntensityAt(CVector3(800, 0, 800), CVector3(0, -1, 0), light, up, false), 0.0f);
  EXPECT_FLOAT_EQ(lamp->GetIntensityAt(CVector3(800, 0, 800), CVector3(0, -1, 0), light, up, true), 1.0f);
}

TEST_F(LightServices, ASpotLightGivesNothingOutsideItsSpreadAngle) {
  auto* spot = MakeLight<CSpotLightObject>(800, 0, 800);
  ASSERT_FLOAT_EQ(spot->Spread_angle, 15.0f);
  const CVector3 light(800, 0, 800), axis(0, 0, -1);
  // Points 30 units from the light, their surfaces facing it.
  for (const auto& [degrees, lit] : {std::pair{0.0f, true}, {10.0f, true}, {20.0f, false}, {90.0f, false}}) {
    const CVector3 ray = Rotated(degrees);
    const CVector3 point = light + ray * 30.0f;
    // With -ray as the normal the Lambert factor stays 1, so only the angle separates the cases.
    // 10 degrees lit and 20 dark fit a spread of 15 measured from the axis to the edge, not across
    // the whole cone.
    const float value = spot->GetIntensityAt(point, -ray, light, axis, false);
    if (lit) {
      EXPECT_GT(value, 0.0f) << degrees;
    } else {
      EXPECT_FLOAT_EQ(value, 0.0f) << degrees;
    }
  }
}

TEST_F(LightServices, FlagLitCellsGathersTheRectangleBetweenReceiverAndLightOnce) {
  FillCells(6, 12, 10, 22);
  auto* lamp = MakeLight<CPointLightObject>(CellCentre(10), 0, CellCentre(12));
  lamp->FlagLitCells(8, 20);
  std::set<std::pair<int, int>> expected;
  for (int x = 8; x <= 10; ++x) {
    for (int z = 12; z <= 20; ++z) expected.insert({x, z});
  }
  // 3 columns times 9 rows. The count is checked beside the set because CellsOf would hide a mesh
  // gathered twice.
  EXPECT_EQ(lamp->GetOccluders().Count(), 27);
  EXPECT_EQ(CellsOf(*lamp), expected);
  lamp->FlagLitCells(8, 20);
  EXPECT_EQ(lamp->GetOccluders().Count(), 27);
  lamp->ClearCellList();
  EXPECT_EQ(lamp->GetOccluders().Count(), 0);
  EXPECT_EQ(lamp->GetOccluders().Capacity(), 0);
}

TEST_F(LightServices, OnlyPlainMeshesThatAreNoOptimisationResultAreCandidates) {
  auto* lamp = MakeLight<CPointLightObject>(CellCentre(3), 0, CellCentre(3));
  CBaseObject* mesh = MakeObject(CellCentre(3), 0, CellCentre(3), TYPE_MESH);
  MakeObject(CellCentre(3), 0, CellCentre(3), TYPE_MESH | TYPE_ITEM);
  MakeObject(CellCentre(3), 0, CellCentre(3), TYPE_LIGHTMAP_DUST);
  CBaseObject* result = MakeObject(CellCentre(3), 0, CellCentre(3), TYPE_MESH);
  result->Optimized = 2;
  lamp->FlagLitCells(3, 3);
  ASSERT_EQ(lamp->GetOccluders().Count(), 1);
  EXPECT_EQ(lamp->GetOccluders()[0], mesh);
}

TEST_F(LightServices, ALightOffTheGridGathersFromTheFirstCellsNotFromNegativeOnes) {
  FillCells(0, 4, 0, 4);
  auto* lamp = MakeLight<CPointLightObject>(-500, 0, -900);
  // -500 and -900 lie in negative cells, which are brought to 0. The rectangle then runs from cell
  // (0, 0) to the receiver's (2, 3), 12 cells.
  lamp->FlagLitCells(2, 3);
  std::set<std::pair<int, int>> expected;
  for (int x = 0; x <= 2; ++x) {
    for (int z = 0; z <= 3; ++z) expected.insert({x, z});
  }
  EXPECT_EQ(CellsOf(*lamp), expected);
}

TEST_F(LightServices, TheDirectionalBandWidensWithTheSlopeAndDriftsTowardsTheLight) {
  FillCells(26, 40, 58, 63);
  // Direction (1000, 300, 500) towards the light: g = 2, walking +z, the band drifting +2 a row.
  auto* sun = MakeLight<CDirectionalLightObject>(5000, 300, 4500);
  sun->FlagLitCells(30, 60);
  std::set<std::pair<int, int>> expected;
  // The first row is column 30 plus and minus 2, so 28 to 32; then come 30 to 34 and 32 to 36.
  // Rows 58 and 59 lie away from the light and stay out, and the walk ends at row 62 although row
  // 63 holds meshes.
  for (int row = 0; row < 3; ++row) {
    for (int x = 28 + 2 * row; x <= 32 + 2 * row; ++x) expected.insert({x, 60 + row});
  }
  EXPECT_EQ(CellsOf(*sun), expected);
}

TEST_F(LightServices, ADirectionalLightAlongOneAxisWalksTheReceiversRowToTheEdge) {
  FillCells(55, 63, 4, 6);
  auto* east = MakeLight<CDirectionalLightObject>(5000, 300, 4000);  // direction (1000, 300, 0)
  // Without a z part in the direction the band neither drifts nor widens, so row 5 alone is taken.
  // Column 63 is filled too, but the walk ends at 62.
  east->FlagLitCells(60, 5);
  EXPECT_EQ(CellsOf(*east), (std::set<std::pair<int, int>>{{60, 5}, {61, 5}, {62, 5}}));
  // Here the direction has no horizontal part, which leaves just the receiver's own cell.
  auto* overhead = MakeLight<CDirectionalLightObject>(4000, 300, 4000);
  overhead->FlagLitCells(58, 4);
  EXPECT_EQ(CellsOf(*overhead), (std::set<std::pair<int, int>>{{58, 4}}));
}

TEST_F(LightServices, FlagOccluderCellsTakesOnlyWhatOverlapsTheVolumeTowardsTheLight) {
  auto* lamp = MakeLight<CPointLightObject>(CellCentre(10), 100, CellCentre(10));
  CBaseObject* receiver = MakeObject(CellCentre(12), 0, CellCentre(10), TYPE_MESH);
  CBaseObject* between = MakeObject(CellCentre(11), 40, CellCentre(10), TYPE_MESH);
  MakeObject(CellCentre(11), 40, CellCentre(10) + 60, TYPE_MESH);  // in the cells, beside the volume
  CBoundingBox box;
  receiver->GetGlobalBB(box);
  lamp->FlagOccluderCells(receiver, box);
  std::set<CBaseObject*> gathered(lamp->GetOccluders().begin(), lamp->GetOccluders().end());
  // The receiver counts among its own occluders. The mesh 60 units to the side shares cell (11,
  // 10) with the accepted one and is still dropped.
  EXPECT_EQ(gathered, (std::set<CBaseObject*>{receiver, between}));
}

TEST_F(LightServices, FlagOccluderBoundsCellsTakesEveryCandidateBetweenTheLightAndTheLightmapBox) {
  FillCells(6, 28, 8, 24);
  // The receiver's lightmap box, not where the receiver stands, gives the receiver's cells.
  CBaseObject* receiver = MakeObject(CellCentre(40), 0, CellCentre(40), TYPE_MESH);
  const CBoundingBox lightmapBox(CVector3(CellCentre(14), 0, CellCentre(12)),
                                 CVector3(CellCentre(15), 10, CellCentre(13)));
  auto* lamp = MakeLight<CPointLightObject>(CellCentre(10), 500, CellCentre(12));
  // The lamp's cell (10, 12) and the box's cells (14 to 15, 12 to 13) together span columns 10 to
  // 15 and rows 12 to 13. The receiver stands in cell (40, 40), so it is not gathered itself.
  lamp->FlagOccluderBoundsCells(receiver, lightmapBox);
  std::set<std::pair<int, int>> expected;
  for (int x = 10; x <= 15; ++x) {
    for (int z = 12; z <= 13; ++z) expected.insert({x, z});
  }
  EXPECT_EQ(CellsOf(*lamp), expected);
  const int count = lamp->GetOccluders().Count();
  lamp->FlagOccluderBoundsCells(receiver, lightmapBox);
  EXPECT_EQ(lamp->GetOccluders().Count(), count);

  // A directional light: the receiver's own cell moved 1000 units along the direction to the light,
  // here (1, 1, 0) normalised, which is 707 units along x: four cells on.
  CBaseObject* near = MakeObject(CellCentre(20), 0, CellCentre(20), TYPE_MESH);
  auto* sun = MakeLight<CDirectionalLightObject>(CDirectionalLightObject::kTargetX + 1000, 1000,
                                                 CDirectionalLightObject::kTargetZ);
  // The box keeps clear of the cell borders: its far side at x 3285, moved by 707, comes to 3992,
  // still in cell 24, which ends at 4000.
  const CBoundingBox own(CVector3(CellCentre(20) - 5, 0, CellCentre(20) - 5),
                         CVector3(CellCentre(20) + 5, 10, CellCentre(20) + 5));
  sun->FlagOccluderBoundsCells(near, own);
  EXPECT_EQ(CellsOf(*sun), (std::set<std::pair<int, int>>{{20, 20}, {21, 20}, {22, 20}, {23, 20}, {24, 20}}));
}

TEST_F(LightServices, ADirectionalLightLightsWhatItsSceneBoxHoldsOrWhatNoSceneBoxOverlaps) {
  // Plain objects have a box of half size 10 about their position.
  CBaseObject* box = MakeObject(800, 0, 800, TYPE_TEST_BOX | TYPE_SCENE_PARAMETERS_BOX);
  MakeObject(2400, 0, 800, TYPE_TEST_BOX);  // a trigger box that is no scene box
  auto* boxed = MakeLight<CDirectionalLightObject>(4000, 300, 4000);
  boxed->ChangeParent(box);
  auto* outside = MakeLight<CDirectionalLightObject>(4000, 300, 4000);
  auto* lamp = MakeLight<CPointLightObject>(800, 20, 800);
  struct Case {
    const char* what;
    CVector3 at;
    bool byBoxed, byOutside;
  };
  // The box spans 790 to 810 along x. An object at 815 reaches from 805 to 825: its centre is
  // outside, so the boxed light skips it, yet it overlaps, so the outside light skips it too. At
  // 820 it starts exactly at 810, and contact is not overlap.
  const Case cases[] = {
      {"centre inside the box", {805, 0, 800}, true, false},
      {"centre outside, box overlapping", {815, 0, 800}, false, false},
      {"touching the box's face", {820, 0, 800}, false, true},
      {"far from every box", {4000, 0, 4000}, false, true},
      {"inside the plain trigger box", {2400, 0, 800}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBaseObject* object = MakeObject(c.at.x, c.at.y, c.at.z);
    EXPECT_EQ(boxed->CanLightObject(object), c.byBoxed);
    EXPECT_EQ(outside->CanLightObject(object), c.byOutside);
    EXPECT_TRUE(lamp->CanLightObject(object));
  }
  // The box's own volume turns with the box: rotated a quarter turn and stretched along its x, it holds
  // a centre 15 units along the world z.
  box->SetScale(CVector3(2, 1, 1));
  // The stretched axis, now of half size 20, comes to lie along world z: the box spans 780 to 820
  // in z and 790 to 810 in x. Without the turn the two results below would be swapped.
  box->SetRotation(CVector3(0, 90, 0));
  EXPECT_TRUE(boxed->CanLightObject(MakeObject(800, 0, 815)));
  EXPECT_FALSE(boxed->CanLightObject(MakeObject(815, 0, 800)));
}

TEST_F(LightServices, ADirectionalLightUnderASceneBoxIsActiveOnlyWhileThatBoxIs) {
  CBaseObject* box = MakeObject(800, 0, 800, TYPE_TEST_BOX | TYPE_SCENE_PARAMETERS_BOX);
  CBaseObject* other = MakeObject(1600, 0, 1600, TYPE_TEST_BOX | TYPE_SCENE_PARAMETERS_BOX);
  auto* boxed = MakeLight<CDirectionalLightObject>(4000, 300, 4000);
  boxed->ChangeParent(box);
  auto* outside = MakeLight<CDirectionalLightObject>(4000, 300, 4000);
  CBaseObject* object = MakeObject(800, 0, 800);

  EXPECT_TRUE(boxed->IsLightActive());  // no scene settings
  CSceneMainFeel scene(FEEL_SCOPE_LOCAL, nullptr);
  gActiveSceneFeel = &scene;
  // Settings without an owner leave the light under a box inactive and the one without a box
  // active.
  EXPECT_FALSE(boxed->IsLightActive());
  EXPECT_TRUE(outside->IsLightActive());
  scene.SetOwner(other);
  EXPECT_FALSE(boxed->IsLightActive());
  // Once a box owns the settings, the light without a box is inactive as well.
  EXPECT_FALSE(outside->IsLightActive());
  CObjectLightList whileOther;
  whileOther.SelectLightsAtObject(object);
  EXPECT_EQ(whileOther.GetCount(), 0);
  scene.SetOwner(box);
  EXPECT_TRUE(boxed->IsLightActive());
  CObjectLightList whileBox;
  whileBox.SelectLightsAtObject(object);
  ASSERT_EQ(whileBox.GetCount(), 1);
  EXPECT_EQ(whileBox.GetEntry(0).light, &boxed->GetLightSource());
  // The global points at a local, so it is reset before the scene goes out of scope; otherwise
  // later code would read a dead object.
  gActiveSceneFeel = nullptr;
  scene.SetOwner(nullptr);
}

}  // namespace
}  // namespace test
