// The vehicles' savegame chunks: their order, the drive and camera chunks only where they belong, the
// references to the vehicle's own bodies, elements and motors, the weld joints, each class's fields
// after a reload, and damaged values that are logged and keep the current ones.

#include <cstring>
#include <fstream>
#include <iterator>

#include "character/vehicles/RiddenVehicles.h"
#include "core/storage/ChunkSaver.h"
#include "tests/character/vehicles/VehicleFixture.h"
#include "tests/core/storage/SavedItems.h"

namespace {

using namespace test_vehicles;
using test::Payload;

// Fixture for byte-level tests of the savegame: an object is saved to objects.sav, the bytes come
// back as a string, and a test either looks through them or patches them, puts them back and
// loads. Saving and loading both go through the global gChunkSaver, so each helper opens it, sets
// its state and closes it again before the next pass.
class VehicleSaves : public DriverPhysics {
 protected:
  void SetUp() override {
    DriverPhysics::SetUp();
    // An empty file puts something under Backup before that path is mounted as "backup", the name
    // under which the saver opens objects.sav.
    Put("Backup/.keep", "");
    ASSERT_TRUE(fs_.MountDirectory("backup", Path("Backup").c_str()));
  }
  std::string File() const {
    std::ifstream in(Path("Backup/objects.sav"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Truncating makes the given bytes the whole file, and binary mode keeps a byte that looks like
  // a line end from being translated.
  void Rewrite(const std::string& bytes) const {
    std::ofstream out(Path("Backup/objects.sav"), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // Returns the complete file, with whatever the object's base classes write before the vehicle's
  // own chunks. The argument 0 of SerializeSavegame writes and 1 reads. The file is read only
  // after Close, when the pass is finished.
  std::string SaveObject(CBaseObject* object) {
    EXPECT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "objects", "sav", "backup"));
    gChunkSaver.SetIdLimit(1 << 30);
    object->SerializeSavegame(0);
    EXPECT_TRUE(gChunkSaver.Close());
    gChunkSaver.SetIdLimit(0);
    return File();
  }
  // The object reads the file back as a savegame load does; `other` is loaded in the same pass.
  void LoadObject(CBaseObject* object, CBaseObject* other = nullptr) {
    // A failed ASSERT here leaves only this helper; the calling test goes on with the object as it
    // was.
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "objects", "sav", "backup"));
    gChunkSaver.SetIdLimit(1 << 30);
    // Registration precedes the read, and the list is cleared only after ResolveFixUps: the saved
    // references are matched against these objects, so one that is not registered, such as a
    // rider, has to be passed as `other`.
    gChunkSaver.RegisterLoadedObject(object);
    if (other) gChunkSaver.RegisterLoadedObject(other);
    object->SerializeSavegame(1);
    gChunkSaver.ResolveFixUps();
    gChunkSaver.ClearPassState();
    gChunkSaver.ClearLoadedObjects();
    gChunkSaver.Close();
    gChunkSaver.SetIdLimit(0);
  }
  // The payload of the first item of the tag replaced by the int.
  static std::string Patched(std::string file, const char* tag, int32_t value) {
    // The first match in the whole file counts, so this suits only tags whose first item is the
    // wanted one. The payload starts 8 bytes after the tag's first character. The string is taken
    // by value, so the caller's file stays intact for the next patch.
    const size_t at = file.find(tag);
    EXPECT_NE(at, std::string::npos) << tag;
    if (at != std::string::npos) std::memcpy(&file[at + 8], &value, 4);
    return file;
  }
  // Both ends belong to the run: the tags from `first` to the next `last`, inclusive, with the
  // item sizes dropped.
  static std::vector<std::string> Tags(const std::string& file, const char* first, const char* last) {
    std::vector<std::string> tags;
    for (const auto& [tag, size] : test::ItemRun(file, first, last)) tags.push_back(tag);
    return tags;
  }
};

TEST_F(VehicleSaves, TheChunksComeInTheirOrderAndOwnReferencesComeBack) {
  CCarObject* car = Car("Car");
  // The mesh object's chunks come first (with items of the same tags): the vehicle's from "AnIn".
  const std::string whole = SaveObject(car);
  // If "AnIn" were missing, find would give npos and substr would throw std::out_of_range, which
  // ends the test as a failure.
  const std::string file = whole.substr(whole.find("AnIn"));
  const std::vector<std::string> head = Tags(file, "AnIn", "LVhe");
  const std::vector<std::string> wanted = {"AnIn", "PCTp", "CuSt", "blk1", "vehC", "vehT", "Chas",
                                           "Chas", "SWBo", "SWBo", "SWJo", "SWJo", "LVhe"};
  EXPECT_EQ(head, wanted);
  // This covers the first axle only, as the run stops at the first "Axi5". "LVhe" closes the run
  // above and opens this one.
  const std::vector<std::string> axle = Tags(file, "LVhe", "Axi5");
  const std::vector<std::string> axleWanted = {"LVhe", "RVhe", "$DlL", "$DlL", "$DlR", "$DlR", "LeSt",
                                               "LeSt", "RiSt", "RiSt", "LeMo", "LeMo", "RiMo", "RiMo",
                                               "Axi1", "Axi2", "Axi3", "Axi4", "Axi5"};
  EXPECT_EQ(axle, axleWanted);
  EXPECT_EQ(Payload(file, "blk1").size(), 84u);
  // After the three axles: the AI's block, its owner and mode, the drive flag, then the car's group.
  const size_t ai = file.find("blk1", file.rfind("Axi5"));
  ASSERT_NE(ai, std::string::npos);
  EXPECT_EQ(test::ItemSizeAt(file, ai), 164u);
  EXPECT_EQ(Tags(file.substr(ai), "blk1", "bDrv"),
            (std::vector<std::string>{"blk1", "$Veh", "AIMo", "bDrv"}));
  EXPECT_LT(file.find("bDrv"), file.find("_CFS"));

  // Forgotten parts come back from the references.
  const CVehicleObject::CAxle front = car->GetAxle(0);
  MdtBody* chassis = car->GetChassisBody();
  car->InvalidateVehiclePhysics();
  // Null pointers here prove that the equal ones after the load were restored from the file and
  // not simply left standing.
  ASSERT_EQ(car->GetAxle(0).leftSpin, nullptr);
  LoadObject(car);
  // The same pointer is expected, not an equal body: the load finds the living bodies again and
  // makes no new ones.
  EXPECT_EQ(car->GetChassisBody(), chassis);
  const CVehicleObject::CAxle& back = car->GetAxle(0);
  EXPECT_EQ(back.left, front.left);
  EXPECT_EQ(back.right, front.right);
  EXPECT_EQ(back.leftSpin, front.leftSpin);
  EXPECT_EQ(back.rightSteering, front.rightSteering);
  EXPECT_TRUE(back.configured && back.steering);
  EXPECT_FALSE(car->GetAxle(2).configured);
}

TEST_F(VehicleSaves, TheDriveAndTheCameraAreWrittenOnlyWhereTheyExist) {
  // The trace labels are 0, 2 and 3. Label 1 would be a player without a drive, which has no row.
  const struct { bool drive, player; } rows[] = {{false, false}, {true, false}, {true, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.drive * 2 + row.player);
    CCarObject* car = Car("Car");
    if (row.drive) car->CreateVehicleDrive(false);
    if (row.player) {
      car->GrantPlayerControl(true);
      car->SetControler(CVehicleObject::CONTROLLER_PLAYER);
      car->ResetPlayerCamera({1, 2, 3}, {4, 5, 6});
    }
    // The gear is set last, right before the save, so nothing done for the player row can change
    // it. The copy has to show this gear after the load.
    if (row.drive) car->GetDrive()->gearBox.SetGear(1);
    const std::string file = SaveObject(car);
    // The flag is a single byte and is written in every row, with or without a drive; the gear box
    // and camera items are there or missing as a whole.
    EXPECT_EQ(Payload(file, "bDrv"), std::string(1, row.drive ? '\1' : '\0'));
    EXPECT_EQ(file.find("GBno") != std::string::npos, row.drive);
    for (const char* group : {"cmPs", "cmTg", "cmYw"})
      EXPECT_EQ(file.find(group) != std::string::npos, row.player) << group;

    // Into a new vehicle without a drive: one is made only when the savegame had one.
    CCarObject* copy = Car("Copy");
    // The camera state is shared by all vehicles, so the values from `car` would still be there.
    // After clearing it, a z of 3 can only come from the file.
    CVehicleObject::PlayerCameraState() = {};
    LoadObject(copy);
    EXPECT_EQ(copy->HasDrive(), row.drive);
    if (row.drive) {
      EXPECT_EQ(copy->GetDrive()->gearBox.GetGear(), 1);
      EXPECT_FALSE(copy->HasAutomaticGearBox());
    }
    EXPECT_EQ(copy->IsUnderPlayerControl(), row.player);
    if (row.player) EXPECT_FLOAT_EQ(copy->GetPlayerCameraPosition().z, 3.0f);
    // Both objects go before the next row, which makes new ones under the same names.
    manager_->DeleteObject(copy);
    manager_->DeleteObject(car);
  }
}

TEST_F(VehicleSaves, ThreeWeldJointsSaveAndLoadAsThree) {
  CBaseCharacterObject* rider = Rider("Rider");
  vehicle_->SetDriver(rider);
  // Each weld call answers the index of the new joint, so the three calls give 0, 1 and 2.
  ASSERT_EQ(vehicle_->WeldDriverWithBSJoint("Body", "bigroot", {0, 10, 0}), 0);
  ASSERT_EQ(vehicle_->WeldDriverWithBSJoint("Body", "wFL", {0, 10, 0}), 1);
  ASSERT_EQ(vehicle_->WeldDriverWithLinear1Joint("Body", "wRL", {0, 10, 0}), 2);
  const std::string file = SaveObject(vehicle_);
  int32_t count = 0;
  std::memcpy(&count, Payload(file, "oiCn").data(), 4);
  EXPECT_EQ(count, 3);
  size_t joins = 0;
  // The step of 4 passes over the tag just found; without it the loop would find the same one
  // forever.
  for (size_t at = file.find("Join"); at != std::string::npos; at = file.find("Join", at + 4)) ++joins;
  EXPECT_EQ(joins, 3u);
  // The search for "blk2" starts at the joint count, so a block of that tag earlier in the file is
  // not taken by mistake.
  EXPECT_EQ(Payload(file.substr(file.find("oiCn")), "blk2").size(), 8u);

  // Taking the driver away drops the joints too. The count of 0 makes sure that the three found
  // after the load were built from the savegame.
  vehicle_->SetDriver(nullptr);
  ASSERT_EQ(vehicle_->GetWeldJointCount(), 0);
  // The driver is another object, so the rider is registered with the vehicle for the saved
  // reference to lead back to it.
  LoadObject(vehicle_, rider);
  ASSERT_EQ(vehicle_->GetWeldJointCount(), 3);
  EXPECT_EQ(vehicle_->GetDriver(), rider);
  // ASSERT and not EXPECT, since joint 2 is handed on to MdtConstraintGetKind below.
  for (int32_t i = 0; i < 3; ++i) ASSERT_NE(vehicle_->GetWeldJoint(i), nullptr) << i;
  // Joint 2 was the only one welded as linear, so its prismatic kind shows that both kind and
  // order survive.
  EXPECT_EQ(MdtConstraintGetKind(vehicle_->GetWeldJoint(2)), KA_JOINT_PRISMATIC);

  // More joints than the savegame holds are refused: the list stays.
  NewTexts();
  // Only the count changes, from 3 to 5; the file still has three "Join" items. The load compares
  // the two and refuses before it touches the three joints the vehicle has from the load above.
  Rewrite(Patched(file, "oiCn", 5));
  LoadObject(vehicle_, rider);
  EXPECT_TRUE(Has(NewTexts(), "Vehicle Scooter: 5 weld joints are refused (the savegame holds 3)"));
  EXPECT_EQ(vehicle_->GetWeldJointCount(), 3);
}

TEST_F(VehicleSaves, EachClassReloadsItsOwnFields) {
  CScooterObject* scooter = Ridden<CScooterObject>("Scooter2");
  CPontoonObject* pontoon = Ridden<CPontoonObject>("Pontoon");
  CMotorcycleObject* bike = Ridden<CMotorcycleObject>("Bike");
  CCarObject* car = Car("Car");
  CHelicopterObject* heli = Ridden<CHelicopterObject>("Heli");
  // Each round sets up, saves and reloads one of the five objects through the base class. The
  // pontoon is set up again in every round, but its fields reach the file only in its own.
  for (CVehicleObject* v : std::initializer_list<CVehicleObject*>{scooter, pontoon, bike, car, heli}) {
    SCOPED_TRACE(v->Name);
    v->GrantAIControl(false);
    v->SetControler(CVehicleObject::CONTROLLER_AI);
    v->SetVehicleType(1);
    v->GetAIControl().SetVehicleAIMode(3);
    v->GetAIControl().SetAIControlParams({7, 8, 9}, 4, 90);
    v->GetAIControl().ConfigureHeliRotorsPos({1, 2, 3}, {4, 5, 6});
    v->Block().Set(CVehicleObject::BLOCK_BRAKE_TIME, 0.25f);
    v->SetAnalogInput(true);
    pontoon->SetupPontoonDrive({0, 1, -10}, 2, 3, 4, 0.25f);
    pontoon->SetupStereJoint(1, {-1, 0, 0}, {1, 0, 0});
    const std::string file = SaveObject(v);
    // The scooter's own block is looked for behind "$bas", because the tag "blk2" alone could
    // match an earlier item.
    if (v == scooter) EXPECT_EQ(Payload(file.substr(file.find("$bas")), "blk2").size(), 8u);
    if (v == pontoon) EXPECT_EQ(Payload(file, "SOb2").size(), 63u);

    // A fresh object of the class reads it back.
    CVehicleObject* copy = nullptr;
    // Exactly one of these conditions holds in a round, so `copy` is never null after them. The
    // class must match the saved one, since each class reads its own items.
    if (v == scooter) copy = Ridden<CScooterObject>("S");
    if (v == pontoon) copy = Ridden<CPontoonObject>("P");
    if (v == bike) copy = Ridden<CMotorcycleObject>("B");
    if (v == car) copy = Car("C");
    if (v == heli) copy = Ridden<CHelicopterObject>("H");
    LoadObject(copy);
    EXPECT_EQ(copy->GetControllerKind(), CVehicleObject::CONTROLLER_AI);
    EXPECT_EQ(copy->GetVehicleType(), 1);
    EXPECT_EQ(copy->GetVehicleAIMode(), 3);
    // Nothing above sets the callback by name. The copy, loaded with AI mode 3, must arrive at the
    // kinematic one by itself.
    EXPECT_EQ(copy->GetAIControl().GetCallback(), CVehicleAIControl::CALLBACK_KINEMATIC);
    // Comparing whole blocks covers the parameters and rotor positions that have no check of their
    // own here.
    EXPECT_EQ(copy->GetAIControl().block.bytes, v->GetAIControl().block.bytes);
    EXPECT_EQ(copy->Block().bytes, v->Block().bytes);
    EXPECT_EQ(copy->GetPermittedControllers(), v->GetPermittedControllers());
    if (v == pontoon) {
      uint8_t a[CPontoonObject::kBlockSize], b[CPontoonObject::kBlockSize];
      // The written form of both pontoons is compared, which reaches fields without a getter in
      // this test. `a` and `b` are arrays, so sizeof gives the full block size.
      pontoon->WriteBlock(a);
      static_cast<CPontoonObject*>(copy)->WriteBlock(b);
      EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
      EXPECT_TRUE(static_cast<CPontoonObject*>(copy)->IsDriveSet());
    }
  }
}

TEST_F(VehicleSaves, OutOfRangeModesAndBlocksOfAnotherSizeAreLoggedAndKeepTheCurrentValues) {
  CCarObject* car = Car("Car");
  car->GrantAIControl(true);
  car->SetControler(CVehicleObject::CONTROLLER_AI);
  car->GetAIControl().SetVehicleAIMode(1);
  // Saved once while everything is valid. Each row patches a copy of these bytes, so one damaged
  // value at a time is loaded.
  const std::string file = SaveObject(car);
  const struct {
    const char* tag;
    int32_t value;
    // AI mode 3 loads in the test above, so 4 is the first value past the accepted range. The
    // controller kind is tried on both sides of its range.
    const char* logged;
  } rows[] = {{"vehC", 3, "Vehicle Car: controller kind 3 is refused"},
              {"vehC", -1, "Vehicle Car: controller kind -1 is refused"},
              {"AIMo", 4, "Vehicle Car: AI mode 4 is refused"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tag);
    Rewrite(Patched(file, row.tag, row.value));
    // Taking the texts here discards lines from earlier loads, so the check below sees only what
    // this load logged.
    NewTexts();
    LoadObject(car);
    EXPECT_TRUE(Has(NewTexts(), row.logged));
    EXPECT_EQ(car->GetControllerKind(), CVehicleObject::CONTROLLER_AI);
    EXPECT_EQ(car->GetVehicleAIMode(), 1);
  }
  // A vehicle block of another size: the block stays.
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "objects", "sav", "backup"));
  // The file now holds nothing but this one item: bytes 1, 2, 3 and seventeen zeros.
  uint8_t shortBlock[20] = {1, 2, 3};
  gChunkSaver.SaveItem("blk1", shortBlock, 20);
  ASSERT_TRUE(gChunkSaver.Close());
  // Set after the file was written, so 0.5 can only be the value the vehicle kept.
  car->Block().Set(CVehicleObject::BLOCK_BRAKE_TIME, 0.5f);
  NewTexts();
  LoadObject(car);
  EXPECT_TRUE(Has(NewTexts(), "Vehicle Car: chunk 'blk1' holds 20 bytes instead of 84; ignored"));
  EXPECT_FLOAT_EQ(car->BlockFloat(CVehicleObject::BLOCK_BRAKE_TIME), 0.5f);
}

// The drive input in force comes back with the savegame (the step after a load uses it, as the step
// after the save did). Values that cannot be right are refused with a line naming the vehicle and leave
// the current ones: an input or a block float that is not finite, a driven-axle count outside the three
// axles, an applied steering that is not finite, a shadow contact step beyond any range.
TEST_F(VehicleSaves, TheDriveInputComesBackAndSavedValuesOutOfRangeAreRefusedWithALine) {
  CCarObject* car = Car("Car");
  car->SetDriveInput(0.5f, 0.0f, -1.0f, 0.25f);
  const std::string file = SaveObject(car);
  // The zeros overwrite the saved input, so the values checked below must come from the file.
  car->SetDriveInput(0.0f, 0.0f, 0.0f, 0.0f);
  LoadObject(car);
  EXPECT_FLOAT_EQ(car->GetDriveInput().steering, 0.5f);
  EXPECT_FLOAT_EQ(car->GetDriveInput().throttle, -1.0f);
  EXPECT_FLOAT_EQ(car->GetDriveInput().handbrake, 0.25f);
  // 0x7FC00000 is the bit pattern of a quiet float NaN, passed as an int because the patch copies
  // raw bytes.
  const int32_t nan = 0x7FC00000, axles = 7;
  // Unlike Patched, this starts at "AnIn", past the mesh object's items of the same tags, and can
  // reach into a payload: with `at` 8 the four bytes written begin 16 bytes after the start of the
  // tag.
  const auto patchedAt = [&](const char* tag, size_t at, int32_t value) {
    std::string bytes = file;
    const size_t item = bytes.find(tag, bytes.find("AnIn"));
    EXPECT_NE(item, std::string::npos) << tag;
    std::memcpy(&bytes[item + 8 + at], &value, 4);
    return bytes;
  };
  const struct {
    const char* tag;
    // A byte offset into the item's payload; the BLOCK_ constants are used directly as such
    // offsets.
    size_t at;
    int32_t value;
    const char* logged;
  } rows[] = {
      {"DrIn", 8, nan, "Vehicle Car: the saved drive input is out of range; ignored"},
      {"blk1", CVehicleObject::BLOCK_BRAKE_TIME, nan,
       "Vehicle Car: its state block holds a value out of range; ignored"},
      {"blk1", CVehicleObject::BLOCK_DRIVEN_AXLES, axles,
       "Vehicle Car: its state block holds a value out of range; ignored"},
      {"CuSt", 0, nan, "Vehicle Car: applied steering nan is refused"},
      {"CFSs", 0, 0x7FFFFFFF, "Savegame physics: Car shadow contact step 2147483647 is out of range"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tag);
    // These are the values the file was saved with, so the throttle is -1 below whether the load
    // takes the input or refuses it.
    car->SetDriveInput(0.5f, 0.0f, -1.0f, 0.25f);
    car->Block().Set(CVehicleObject::BLOCK_BRAKE_TIME, 0.5f);
    Rewrite(patchedAt(row.tag, row.at, row.value));
    NewTexts();
    LoadObject(car);
    // The lines are joined so that a failure prints them all, and a row's text may be just part of
    // a line.
    std::string lines;
    for (const std::string& line : NewTexts()) lines += line + "\n";
    EXPECT_NE(lines.find(row.logged), std::string::npos) << lines;
    EXPECT_FLOAT_EQ(car->GetDriveInput().throttle, -1.0f);
    // In the other rows the block itself is sound and gets loaded, so its brake time is then the
    // saved one and not 0.5.
    if (std::string(row.tag) == "blk1")
      EXPECT_FLOAT_EQ(car->BlockFloat(CVehicleObject::BLOCK_BRAKE_TIME), 0.5f) << "the block stays";
    // The car's own count must stand in every row; the patched 7 must never get through.
    EXPECT_EQ(car->GetDrivenAxleCount(), 1);
    EXPECT_TRUE(std::isfinite(car->GetVehicleSteering()));
  }
}

}  // namespace
