// The demo level's car at rest: parked on the level's floor it falls asleep and stays put; three save
// and load cycles leave its height and every body of it where they were (the car-wheel joints come back
// with the anchors they were saved with, so the suspension's sag is not counted again); and the same
// drive run twice in one process, each in a new world, ends on the same bits.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/ChunkSaver.h"
#include "physics/PhysicsSettings.h"
#include "tests/character/vehicles/DemoCarFixture.h"

namespace {

using namespace test_vehicles;

class DemoCarRest : public DemoCar {
 protected:
  void SetUp() override {
    DemoCar::SetUp();
    Put("Backup/.keep", "");
    ASSERT_TRUE(fs_.MountDirectory("backup", Path("Backup").c_str()));
  }
  // The car where the scene parks it, on the level's floor, its handbrake on.
  CCarObject* Parked() {
    const CScenePlace place = SceneCarPlace();
    CCarObject* car = PlaceCar(CVector3(place.position.x, 0, place.position.z), place.rotation.y);
    car->SetDriveInput(0, 0, 0, 1);
    return car;
  }
  // The chassis and the four wheels.
  static std::vector<MdtBody*> Bodies(const CVehicleObject* car) {
    std::vector<MdtBody*> bodies{car->GetChassisBody()};
    for (int32_t axle = 0; axle < 2; ++axle)
      for (const CRagDollElement* wheel : {car->GetAxle(axle).left, car->GetAxle(axle).right})
        bodies.push_back(wheel->body);
    return bodies;
  }
  static std::vector<float> Places(const CVehicleObject* car) {
    std::vector<float> places;
    for (MdtBody* body : Bodies(car)) {
      float m[16];
      MdtBodyGetTransform(body, m);
      places.insert(places.end(), m, m + 16);
    }
    return places;
  }
  static bool Asleep(const CVehicleObject* car) {
    for (MdtBody* body : Bodies(car))
      if (MdtBodyIsEnabled(body)) return false;
    return true;
  }
  // The car's physics chunks in its group, then the physics group, as a savegame holds them.
  void Save(CBaseObject* car) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "car", "sav", "backup"));
    gChunkSaver.SetIdLimit(1 << 30);
    gChunkSaver.BeginChunk("OBJ_");
    car->physicsInst->Serialize(0);
    gChunkSaver.EndChunk("OBJ_");
    gChunkSaver.BeginChunk("PHIS");
    detail_->SerializeSavegame(0);
    gChunkSaver.EndChunk("PHIS");
    ASSERT_TRUE(gChunkSaver.Close());
    gChunkSaver.SetIdLimit(0);
  }
  // As a load: the car made anew from its template under its saved id, its physics chunks read, the
  // physics group read and restored.
  CCarObject* Load(CCarObject* old) {
    const int32_t id = old->id;
    const CVector3 at(old->renderMatrix.m[3][0], old->renderMatrix.m[3][1] - SceneCarPlace().position.y,
                      old->renderMatrix.m[3][2]);
    manager_->DeleteObject(old);
    CCarObject* car = PlaceCar(at, SceneCarPlace().rotation.y);
    car->SetId(id);
    EXPECT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "car", "sav", "backup"));
    gChunkSaver.SetIdLimit(1 << 30);
    gChunkSaver.BeginChunk("OBJ_");
    car->physicsInst->Serialize(1);
    gChunkSaver.EndChunk("OBJ_");
    gChunkSaver.BeginChunk("PHIS");
    detail_->SerializeSavegame(1);
    gChunkSaver.EndChunk("PHIS");
    gChunkSaver.Close();
    gChunkSaver.SetIdLimit(0);
    detail_->RestoreAfterLoad();
    return car;
  }
};

TEST_F(DemoCarRest, ParkedWithItsHandbrakeOnItFallsAsleepAndStaysPutForAMinute) {
  LevelFloor();
  CCarObject* car = Parked();
  Run(5.0);
  EXPECT_TRUE(Asleep(car));
  const std::vector<float> settled = Places(car);
  Run(60.0);
  EXPECT_TRUE(Asleep(car));
  EXPECT_EQ(Places(car), settled) << "no creep";
  EXPECT_TRUE(car->AxisHasContact(0) && car->AxisHasContact(1)) << "asleep, it still stands on its wheels";
  // A change of its input wakes it.
  car->SetDriveInput(0, 0, 0, 0);
  Run(0.03);
  EXPECT_FALSE(Asleep(car));
}

// A step the world cannot take is refused once, in one place: the world, the car's drive, its steering
// and its dampings all take the default step, so the parked car sleeps on where it stood.
TEST_F(DemoCarRest, ATimeStepOfMinusOneLeavesTheParkedCarAsleepWhereItStood) {
  NewLines();
  feel_.Time_Step = -1.0f;
  LevelFloor();
  CCarObject* car = Parked();
  Run(5.0);
  EXPECT_TRUE(Asleep(car));
  const std::vector<float> settled = Places(car);
  Run(10.0);
  EXPECT_TRUE(Asleep(car));
  EXPECT_EQ(Places(car), settled);
  EXPECT_TRUE(Has(NewTexts(), "Physics: Time_Step -1 is no step the world can take; 0.03 is used"));
  EXPECT_NEAR(PhysicsDampingLimit(), 1.0f / 0.06f - 0.1f, 1e-4f);
}

TEST_F(DemoCarRest, ThreeSavesAndLoadsLeaveItsHeightAndEveryBodyWhereTheyWere) {
  LevelFloor();
  CCarObject* car = Parked();
  Run(5.0);
  ASSERT_TRUE(Asleep(car));
  const std::vector<float> parked = Places(car);
  const float height = At(car).y;
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE(testing::Message() << "cycle " << cycle);
    const std::vector<float> saved = Places(car);
    Save(car);
    car = Load(car);
    // Every body's position comes back to the bit; its turn through the library's quaternion to a
    // rounding of the float it was saved as.
    const std::vector<float> loaded = Places(car);
    ASSERT_EQ(loaded.size(), saved.size());
    for (size_t i = 0; i < loaded.size(); ++i) {
      if (i % 16 >= 12)
        EXPECT_EQ(loaded[i], saved[i]) << "body " << i / 16 << " position " << i % 16 - 12;
      else
        EXPECT_NEAR(loaded[i], saved[i], 1e-6f) << "body " << i / 16 << " axis entry " << i % 16;
    }
    // Woken and left to settle again, it stands at the height it was parked at.
    car->SetDriveInput(0, 0, 0, 0);
    car->SetDriveInput(0, 0, 0, 1);
    Run(3.0);
    EXPECT_TRUE(Asleep(car));
    EXPECT_NEAR(At(car).y, height, 0.01f) << "game units";
    const std::vector<float> now = Places(car);
    for (size_t i = 0; i < now.size(); ++i) EXPECT_NEAR(now[i], parked[i], 1e-3f) << i;
  }
}

TEST_F(DemoCarRest, TheSameDriveInTwoWorldsOfOneProcessEndsOnTheSameBits) {
  const auto drive = [this] {
    LevelFloor();
    CCarObject* car = Parked();
    Run(1.0);
    FirstGear(car);
    car->SetDriveInput(0.5f, 0, -1, 0);
    Run(3.0);
    const std::vector<float> places = Places(car);
    // A new scene and world.
    manager_.reset();
    manager_ = std::make_unique<CObjectManager>();
    manager_->CreateSceneRoot();
    map_ = GetFreeSpaceMap(manager_.get());
    detail_->ResetStepTime();
    return places;
  };
  const std::vector<float> first = drive();
  const std::vector<float> second = drive();
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

// A car savegame whose doll's last activity lies beyond any range: its highest byte changed (byte 2286
// of the car's physics chunks and the physics group as Save writes them, before the awake list's place
// joined the instance's chunks). The time is refused with a line naming the car and taken as none; the
// car loads where it stood and sleeps on.
TEST_F(DemoCarRest, ItsDollsLastActivityOutOfAnyRangeIsRefusedWithALineNamingIt) {
  LevelFloor();
  CCarObject* car = Parked();
  Run(5.0);
  ASSERT_TRUE(Asleep(car));
  Save(car);
  const std::string path = Path("Backup/car.sav");
  std::string file = test::ReadFile(path);
  const size_t state = file.find("CPRD");
  ASSERT_NE(state, std::string::npos);
  // The payload begins 8 bytes after the tag; the 8-byte time lies at offset 60 of it.
  file[state + 8 + 60 + 7] = static_cast<char>(0x80);
  test::WriteFile(path, file);
  const std::vector<float> saved = Places(car);
  NewLines();
  car = Load(car);
  std::string lines;
  for (const std::string& line : NewTexts()) lines += line + "\n";
  EXPECT_NE(lines.find("Savegame physics: Car doll activity time"), std::string::npos) << lines;
  ASSERT_NE(car->physicsInst->GetRagDoll(), nullptr);
  EXPECT_EQ(car->physicsInst->GetRagDoll()->GetLastActivity(), CGameTime::ZERO);
  Run(3.0);
  EXPECT_TRUE(Asleep(car));
  const std::vector<float> now = Places(car);
  ASSERT_EQ(now.size(), saved.size());
  for (size_t i = 0; i < now.size(); ++i) EXPECT_NEAR(now[i], saved[i], 1e-3f) << i;
}

}  // namespace
