// The demo level's car as the level has it: its template, mesh and physics asset read from data/, placed
// at the height the demo scene gives it, configured as its script class does (two axles, rubber tyres),
// on the real ODE world. It stands on its four wheels on the level's thin floor, and it drives forward
// in first gear on the floor, on flat terrain and up a terrain slope as steep as the demo's (0.4); the
// terrain is made of the free-space map's terrain elements, the contact path of the level's terrain. On
// the floor made a face mesh it stands parked at the height it has on the floor's box.

#include <cmath>

#include "tests/character/vehicles/DemoCarFixture.h"

namespace {

using namespace test_vehicles;

TEST_F(DemoCar, PlacedAsTheSceneHasItItStandsOnItsFourWheelsOnTheLevelFloor) {
  LevelFloor();
  const CScenePlace place = SceneCarPlace();
  CCarObject* car = PlaceCar(CVector3(place.position.x, 0, place.position.z), place.rotation.y);
  Run(2.0);
  for (int32_t axle = 0; axle < 2; ++axle) {
    for (bool left : {true, false}) {
      SCOPED_TRACE(testing::Message() << "axle " << axle << (left ? " left" : " right"));
      EXPECT_NEAR(WheelBottom(car, axle, left), 0.0f, 1.0f) << "the wheel rests on top of the floor";
    }
    EXPECT_TRUE(car->AxisHasContact(axle));
  }
  // The chassis rides on the wheels, above the floor.
  EXPECT_GT(At(car).y, 6.0f);
}

TEST_F(DemoCar, InFirstGearItDrivesForwardOnTheFloorAndOnFlatTerrainAlike) {
  // The floor first, then flat terrain: the same throttle, the same start, about the same way.
  float onFloor = 0.0f;
  for (const bool terrain : {false, true}) {
    SCOPED_TRACE(terrain ? "flat terrain" : "floor");
    CVector3 ground(4000, 0, 4000);
    if (terrain) {
      Terrain([](float, float) { return -1.5f; });
      ground = CVector3(1760, -1.5f, 1700);
    } else {
      LevelFloor();
    }
    CCarObject* car = PlaceCar(ground, 0.0f);
    Run(1.0);
    ASSERT_TRUE(car->AxisHasContact(0) && car->AxisHasContact(1));
    FirstGear(car);
    const CVector3 start = At(car);
    car->SetDriveInput(0, 0, -1, 0);
    Run(3.0);
    const float driven = Along(car, start);
    EXPECT_GT(driven, 40.0f) << "throttle -1 drives towards the heading";
    EXPECT_GT(car->GetSpeed(), 1.0f);
    EXPECT_STREQ(car->GetGearSymbol(), "1");
    if (!terrain) onFloor = driven;
    if (terrain) EXPECT_NEAR(driven, onFloor, 0.2f * onFloor) << "on terrain as on the floor";
    manager_->DeleteObject(car);
  }
}

TEST_F(DemoCar, InFirstGearItClimbsATerrainSlopeAsSteepAsTheDemos) {
  // Flat to z 1760, then rising 0.4 a unit towards +z, the car's heading.
  Terrain([](float, float z) { return std::max(0.0f, 0.4f * (z - 1760.0f)); });
  // Dropped onto the slope and held there by the handbrake until it rests on it, tilted up.
  CCarObject* car = PlaceCar(CVector3(1760, 0.4f * 60.0f + 10.0f, 1820), 0.0f);
  FirstGear(car);
  car->SetDriveInput(0, 0, 0, 1);
  Run(2.0);
  ASSERT_TRUE(car->AxisHasContact(0) && car->AxisHasContact(1));
  EXPECT_GT(car->renderMatrix.m[2][1], 0.3f) << "the car stands tilted up the slope";
  const CVector3 start = At(car);
  car->SetDriveInput(0, 0, -1, 0);
  Run(3.0);
  EXPECT_GT(car->GetSpeed(), 1.0f) << "its speed along its heading is positive";
  EXPECT_GT(Along(car, start), 25.0f);
  EXPECT_GT(At(car).y - start.y, 10.0f) << "it went up the slope";
  EXPECT_STREQ(car->GetGearSymbol(), "1");
}

// The level's floor made a face-collision mesh (its 3200 triangles, one-sided, facing up): the parked car
// stands on it at the height it stands on the floor's box, and stays put.
TEST_F(DemoCar, OnTheLevelFloorMadeAFaceMeshTheParkedCarStandsAsOnItsBoxAndStaysPut) {
  const CScenePlace place = SceneCarPlace();
  const auto parkedHeight = [&](int32_t collisionType, float& rolled) {
    static_cast<CMeshTemplate*>(Named("Floor"))->Collision_Type = collisionType;
    LevelFloor();
    CCarObject* car = PlaceCar(CVector3(place.position.x, 0, place.position.z), place.rotation.y);
    car->SetDriveInput(0, 0, 0, 1);
    Run(3.0);
    const CVector3 settled = At(car);
    Run(10.0);
    rolled = (At(car) - settled).length();
    const float height = At(car).y;
    manager_->DeleteObject(car);
    manager_->DeleteObject(manager_->FindObjectByName("LevelFloor"));
    return height;
  };
  float boxRoll = 0, faceRoll = 0;
  const float onBox = parkedHeight(5, boxRoll);
  const float onFace = parkedHeight(6, faceRoll);
  EXPECT_NEAR(onFace, onBox, 0.2f) << "game units";
  EXPECT_LT(faceRoll, 0.5f);
  EXPECT_LT(boxRoll, 0.5f);
}

}  // namespace
