#pragma once
// The demo level's car as the level has it: its template, mesh and physics asset read from data/, placed
// at the height the demo scene gives it, configured as its script class does (two axles, rubber tyres),
// on the real ODE world, with the level's thin floor or terrain made of the free-space map's terrain
// elements (the contact path of the level's terrain).

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "tests/character/vehicles/VehicleFixture.h"
#include "tests/support/TempDir.h"
#include "world/WorldLayer.h"
#include "world/freespace/FSMElement.h"
#include "world/freespace/FreeSpaceMap.h"
#include "world/terrain/TerrainTile.h"

namespace test_vehicles {

// The demo scene's placement of the object named "Car": its position and rotation lines.
struct CScenePlace {
  CVector3 position{0, 0, 0};
  CVector3 rotation{0, 0, 0};
};

inline CScenePlace SceneCarPlace() {
  std::istringstream scene(
      test::ReadFile(std::filesystem::path(ENGINE_DATA_DIR) / "scenes/demo.scene/scene.scb"));
  CScenePlace place;
  bool car = false;
  for (std::string line; std::getline(scene, line);) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "object") car = false;
    if (key == "Name") {
      std::string name;
      words >> name;
      car = name == "Car";
    }
    if (car && key == "Position") words >> place.position.x >> place.position.y >> place.position.z;
    if (car && key == "Rotation") words >> place.rotation.x >> place.rotation.y >> place.rotation.z;
  }
  return place;
}

class DemoCar : public CarPhysics {
 protected:
  void SetUp() override {
    RegisterWorldLayer();
    CarPhysics::SetUp();
    map_ = GetFreeSpaceMap(manager_.get());
    ASSERT_NE(map_, nullptr);
    map_->Reset();
    const std::filesystem::path data(ENGINE_DATA_DIR);
    for (const char* file :
         {"templates/props/car.tmpdata", "templates/props/car.xsi", "templates/props/floor.tmpdata",
          "templates/props/floor.mesh", "globals/Karma/car.ka"})
      Put(file, test::ReadFile(data / file));
    templates_->ScanTemplates("templates", false);
    // The level's script class: the chassis is the root, the front pair steers.
    Run("gLua:RegisterClass('DemoCar', 'CMeshObject')\n"
        "function DemoCar:InitVehiclePhysics()\n"
        "  configure_axis(0, 1, 'wFL', 'jFL', 'wFR', 'jFR')\n"
        "  configure_axis(1, 0, 'wRL', 'jRL', 'wRR', 'jRR')\n"
        "end\n"
        "function DemoCar:PhysicsSetupMotors() end\n"
        "function DemoCar:PhysicsUpdateCallback() end\n"
        "function DemoCar:DeadTimeCallback(f) end\n"
        "function DemoCar:BreakStateChangedCallback(f) end\n");
    // The floor moves out of the way of the terrain rows; the level's floor is placed by each row.
    manager_->DeleteObject(manager_->FindObjectByName("Floor"));
  }
  void TearDown() override {
    map_ = nullptr;
    CarPhysics::TearDown();
  }
  CBaseTemplate* Named(const char* name) {
    CBaseTemplate* tmpl = templates_->GetTemplate(templates_->FindTemplateByName(name));
    EXPECT_NE(tmpl, nullptr) << name;
    return tmpl;
  }
  // The level's floor (a thin immovable slab) at its place in the scene.
  void LevelFloor() {
    auto* floor = new CMeshObject();
    CBaseTemplate* tmpl = Named("Floor");
    tmpl->AddReference();
    floor->SetTemplate(tmpl);
    manager_->AddObject(floor, nullptr);
    floor->Rename("LevelFloor");
    floor->SetPosition(CVector3(4000, 0, 4000));
    floor->CreatePhysics(0);
  }
  // Terrain tiles of slots 10..11 on x and 10..12 on z (x 1600..1920, z 1600..2080) of the given height,
  // as the free-space map's terrain elements in the physics world.
  void Terrain(const std::function<float(float, float)>& height) {
    for (int x = 10; x <= 11; ++x) {
      for (int z = 10; z <= 12; ++z) {
        ASSERT_TRUE(manager_->GetTerrain().CreateTile(x, z));
        CTerrainTile& tile = *manager_->GetTerrain().GetTile(x, z);
        for (int ix = 0; ix < CTerrainTile::kVerticesPerSide; ++ix) {
          for (int iz = 0; iz < CTerrainTile::kVerticesPerSide; ++iz) {
            const Vector at = tile.GetVertexPosition(ix, iz);
            tile.SetHeight(ix, iz, height(at.x, at.z));
          }
        }
        auto element = std::make_unique<CFSMTerrainElement>();
        element->Tile = &tile;
        element->BuildGeometry(*map_);
        CFSMElement::Append(map_->Root.get(), std::move(element));
      }
    }
    CFSMElement::AddToEngine(map_->Root.get(), detail_);
  }
  // The demo car with its drive, driven by the player, at the ground height plus the height the scene
  // gives it above the level's floor, turned as given.
  CCarObject* PlaceCar(const CVector3& ground, float yaw) {
    auto* car = new CCarObject();
    CBaseTemplate* tmpl = Named("Car");
    tmpl->AddReference();
    car->SetTemplate(tmpl);
    manager_->AddObject(car, nullptr);
    car->Rename("Car");
    car->SetPosition(ground + CVector3(0, SceneCarPlace().position.y, 0));
    car->SetRotation(CVector3(0, yaw, 0));
    gConfigured = car;
    car->CreatePhysics(0);
    for (const char* wheel : {"wFL", "wFR", "wRL", "wRR"}) car->SetBodyParams(wheel, -1, -1, "Guma");
    Drive(car);
    return car;
  }
  // First gear held, the gearbox no longer automatic.
  static void FirstGear(CVehicleObject* car) {
    car->SetAutomaticGearBox(false);
    car->GetDrive()->gearBox.SetGear(1);
  }
  // The lowest point of each wheel, in game units.
  static float WheelBottom(const CVehicleObject* car, int32_t axle, bool left) {
    const CVehicleObject::CAxle& a = car->GetAxle(axle);
    float p[3];
    MdtBodyGetPosition((left ? a.left : a.right)->body, p);
    return (p[1] - 0.3f) * 10.0f;
  }
  // Where the car is in game units, and how far along its heading it went since `from`.
  static CVector3 At(const CVehicleObject* car) { return Chassis(car) * 10.0f; }
  static float Along(const CVehicleObject* car, const CVector3& from) {
    const CVector3 heading(car->renderMatrix.m[2][0], car->renderMatrix.m[2][1], car->renderMatrix.m[2][2]);
    return (At(car) - from).dot(heading);
  }

  CFreeSpaceMap* map_ = nullptr;
};

}  // namespace test_vehicles
