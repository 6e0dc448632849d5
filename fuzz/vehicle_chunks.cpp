// A vehicle's savegame chunks: the bytes as a chunk file that each of the five vehicle classes (car,
// helicopter, scooter, pontoon, motorcycle) of one vehicle template reads through the savegame saver
// (its mesh object's groups with its physics instance's chunks and its rag-doll's blocks, then the
// vehicle's items, the AI block and mode, the drive, the camera groups, and the class's own chunks),
// with the scene root and the vehicle as the only objects references may name. The vehicle is built on
// the physics world from a car asset of a chassis and four wheels on car-wheel joints (its two axles
// configured), so that the doll's state, pose and motor blocks and the wheels' body states are read into
// a real doll. After the load the controller kind is 0 to 2, the AI mode 0 to 3, a configured axle has all
// its wheels and motors; the AI callback, the camera step and a second of world steps at a late game
// time run, every body stays within the world's extent, and what was read is written out again.
//
// Seeds: VEHICLE_CHUNKS_WRITE_SEED=<file> fuzz_vehicle_chunks writes a player-driven pontoon with a
// drive, a set-up boat drive, AI settings and a camera state, and exits; VEHICLE_CHUNKS_WRITE_CAR_SEED
// writes a car driven a second with its doll, drive and camera.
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
#include "core/settings/GlobalFeel.h"
#include "core/storage/ChunkSaver.h"
#include "fuzz/ObjectChunks.h"
#include "fuzz/PhysicsSetup.h"
#include "fuzz/ScratchFile.h"
#include "mesh/MeshLayer.h"
#include "physics/PhysicsInst.h"
#include "physics/RagDoll.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "scene/templates/TemplateManager.h"

namespace {

struct CWorld {
  std::unique_ptr<CVehicleTemplate> tmpl;
  std::unique_ptr<CObjectManager> objects;
  CGlobalFeel globals{0, nullptr};
};

// The car: a chassis over four wheels on car-wheel joints, the front pair steering (physics units).
constexpr char kCarAsset[] =
    "asset car\n"
    "  part bigroot\n    shape box 2 0.6 4\n    mass 20\n    com 0 -0.45 0.3\n  end\n"
    "  part wFL\n    shape sphere 0.3\n    mass 1\n    position 1.1 -0.5 1.5\n  end\n"
    "  part wFR\n    shape sphere 0.3\n    mass 1\n    position -1.1 -0.5 1.5\n  end\n"
    "  part wRL\n    shape sphere 0.3\n    mass 1\n    position 1.1 -0.5 -1.5\n  end\n"
    "  part wRR\n    shape sphere 0.3\n    mass 1\n    position -1.1 -0.5 -1.5\n  end\n"
    "  joint jFL carwheel\n    parts bigroot wFL\n    position 1.1 -0.5 1.5\n    axis 0 1 0\n"
    "    orthogonal -1 0 0\n    suspension 2000 100 0.1\n  end\n"
    "  joint jFR carwheel\n    parts bigroot wFR\n    position -1.1 -0.5 1.5\n    axis 0 1 0\n"
    "    orthogonal -1 0 0\n    suspension 2000 100 0.1\n  end\n"
    "  joint jRL carwheel\n    parts bigroot wRL\n    position 1.1 -0.5 -1.5\n    axis 0 1 0\n"
    "    orthogonal -1 0 0\n    steeringlock 1\n    suspension 2000 100 0.1\n  end\n"
    "  joint jRR carwheel\n    parts bigroot wRR\n    position -1.1 -0.5 -1.5\n    axis 0 1 0\n"
    "    orthogonal -1 0 0\n    steeringlock 1\n    suspension 2000 100 0.1\n  end\n"
    "end\n";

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
    gGlobalFeel = &w->globals;
    w->objects = std::make_unique<CObjectManager>();
    w->objects->CreateSceneRoot();
    fuzz::MountKarmaAsset("cars", kCarAsset, sizeof kCarAsset - 1);
    w->tmpl = std::make_unique<CVehicleTemplate>(22, "Boat", nullptr);
    w->tmpl->SetDefaults();
    w->tmpl->SetLoaded(true);
    w->tmpl->Collision_Type = 0;
    w->tmpl->Freeze_on_init = 0;
    w->tmpl->Karma_asset_database.Set("cars");
    w->tmpl->Karma_asset_name.Set("car");
    w->tmpl->Use_asset_immediatelly = 1;
    w->tmpl->Forward_wheel_radius = w->tmpl->Backward_wheel_radius = 0.3f;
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
  vehicle->SetPosition(CVector3(0, 20, 0));
  vehicle->CreatePhysics(0);
  // The axles a car's script configures.
  vehicle->ConfigureAxis(0, true, "wFL", "jFL", "wFR", "jFR");
  vehicle->ConfigureAxis(1, false, "wRL", "jRL", "wRR", "jRR");
  return vehicle;
}

// Every body of the vehicle's doll within the world's extent, at speeds within a step's reach of the
// largest.
void CheckBodies(CVehicleObject& vehicle) {
  CRagDoll* doll = vehicle.physicsInst ? vehicle.physicsInst->GetRagDoll() : nullptr;
  if (!doll) return;
  for (MdtBody* body : doll->Bodies()) fuzz::CheckBody(body);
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
  if (const char* seed = std::getenv("VEHICLE_CHUNKS_WRITE_CAR_SEED")) {
    auto* car = static_cast<CCarObject*>(MakeVehicle(0));
    car->GrantPlayerControl(true);
    car->SetControler(CVehicleObject::CONTROLLER_PLAYER);
    car->CreateVehicleDrive(true);
    car->SetDriveInput(0.5f, 0.0f, -1.0f, 0.0f);
    fuzz::StepASecondFrom(100.0);
    car->ResetPlayerCamera(CVector3(0, 40, -100), CVector3(0, 0, 0));
    fuzz::WriteObjectChunks(*car, seed);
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
    CheckBodies(*vehicle);
    // A second of steps at a game time far from the saved times: the doll measures its activity, sleep
    // and contact steps against them.
    fuzz::StepASecondFrom(5000.0);
    CheckBodies(*vehicle);
    fuzz::WriteObjectChunks(*vehicle, output.c_str());
    fuzz::DeleteReadObject(*world.objects, vehicle);
  }
  return 0;
}
