// A vehicle's savegame chunks: the bytes as a chunk file that each of the five vehicle classes (car,
// helicopter, scooter, pontoon, motorcycle) of one vehicle template reads through the savegame saver
// (its mesh object's groups, then the vehicle's items, the AI block and mode, the drive, the camera
// groups, and the class's own chunks), with the scene root and the vehicle as the only objects
// references may name. There is no physics world: body, element, motor and joint references find
// nothing. After the load the controller kind is 0 to 2, the AI mode 0 to 3, a configured axle has all
// its wheels and motors; the AI callback and the camera step run once, and what was read is written
// out again.
//
// Seed: VEHICLE_CHUNKS_WRITE_SEED=<file> fuzz_vehicle_chunks writes a player-driven pontoon with a
// drive, a set-up boat drive, AI settings and a camera state, and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "character/CharacterLayer.h"
#include "character/vehicles/RiddenVehicles.h"
#include "character/vehicles/VehicleTemplate.h"
#include "core/data/CategoryLists.h"
#include "core/storage/ChunkSaver.h"
#include "fuzz/ObjectChunks.h"
#include "fuzz/ScratchFile.h"
#include "mesh/MeshLayer.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "scene/templates/TemplateManager.h"

namespace {

struct CWorld {
  std::unique_ptr<CVehicleTemplate> tmpl;
  std::unique_ptr<CObjectManager> objects;
};

CWorld& World() {
  static CWorld* world = [] {
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    RegisterCharacterLayer();
    InitPropertyLists();
    gCategoryLists->Load();
    (new CTemplateManager())->Init();
    auto* w = new CWorld();
    w->objects = std::make_unique<CObjectManager>();
    w->objects->CreateSceneRoot();
    w->tmpl = std::make_unique<CVehicleTemplate>(22, "Boat", nullptr);
    w->tmpl->SetDefaults();
    w->tmpl->SetLoaded(true);
    w->tmpl->Max_camera_yaw = 20.0f;
    w->tmpl->Max_chassis_angular_velocity = 1.0f;
    w->tmpl->GetMesh().boundingBox = CBoundingBox(CVector3(-5, 0, -5), CVector3(5, 5, 5));
    return w;
  }();
  return *world;
}

CVehicleObject* MakeVehicle(int32_t type) {
  CVehicleObject* vehicle = nullptr;
  switch (type) {
    case 0:
      vehicle = new CCarObject();
      break;
    case 1:
      vehicle = new CHelicopterObject();
      break;
    case 2:
      vehicle = new CScooterObject();
      break;
    case 3:
      vehicle = new CPontoonObject();
      break;
    default:
      vehicle = new CMotorcycleObject();
      break;
  }
  World().tmpl->AddReference();
  vehicle->SetTemplate(World().tmpl.get());
  World().objects->AddObject(vehicle, nullptr);
  vehicle->Rename("Boat");
  return vehicle;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("VEHICLE_CHUNKS_WRITE_SEED")) {
    auto* pontoon = static_cast<CPontoonObject*>(MakeVehicle(3));
    pontoon->GrantPlayerControl(true);
    pontoon->SetControler(CVehicleObject::CONTROLLER_PLAYER);
    pontoon->CreateVehicleDrive(true);
    pontoon->SetupPontoonDrive(CVector3(0, 1, -10), 2, 3, 1, 0.5f);
    pontoon->SetupStereJoint(0, CVector3(-1, 0, 0), CVector3(1, 0, 0));
    pontoon->SetVehicleType(0);
    pontoon->GetAIControl().SetVehicleAIMode(2);
    pontoon->GetAIControl().SetAIControlParams(CVector3(10, 0, 20), 4, 90);
    pontoon->ResetPlayerCamera(CVector3(0, 40, -100), CVector3(0, 0, 0));
    fuzz::WriteObjectChunks(*pontoon, seed);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = fuzz::TemporaryFile("/tmp/fuzz-vehicle-XXXXXX");
  static const std::string output = fuzz::TemporaryFile("/tmp/fuzz-vehicle-out-XXXXXX");
  fuzz::WriteInput(input, data, size);
  CWorld& world = World();
  for (int32_t type = 0; type <= 4; ++type) {
    CVehicleObject* vehicle = MakeVehicle(type);
    fuzz::ReadObjectChunks(*world.objects, *vehicle, input.c_str());
    if (vehicle->GetControllerKind() < 0 || vehicle->GetControllerKind() > 2) __builtin_trap();
    if (vehicle->GetVehicleAIMode() < 0 || vehicle->GetVehicleAIMode() > 3) __builtin_trap();
    for (int32_t a = 0; a < CVehicleObject::kAxleCount; ++a) {
      const CVehicleObject::CAxle& axle = vehicle->GetAxle(a);
      if (axle.configured && (!axle.left || !axle.right || !axle.leftSpin || !axle.rightSpin))
        __builtin_trap();
    }
    vehicle->GetAIControl().RunCallback(0.03f);
    if (vehicle->IsUnderPlayerControl()) vehicle->UpdatePlayerCamera();
    vehicle->PhysicsSetupMotors();
    fuzz::WriteObjectChunks(*vehicle, output.c_str());
    fuzz::DeleteReadObject(*world.objects, vehicle);
  }
  return 0;
}
