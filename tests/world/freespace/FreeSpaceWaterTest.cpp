// Water: the submerged measures of spheres, boxes and meshes under a plane, the flat and waving
// surface, and water elements in a real ODE world: the buoyancy force of a contact, the switches that
// float nothing, one splash per entry, and a crate dropped into water that comes to rest floating.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/settings/GameDebugFeel.h"
#include "math/BoundingBox.h"
#include "mesh/MeshData.h"
#include "physics/PhysicsSettings.h"
#include "physics/RagDoll.h"
#include "platform/karma/Karma.h"
#include "tests/world/freespace/FreeSpaceFixture.h"
#include "world/freespace/FSMElementGroup.h"
#include "world/freespace/FSMWater.h"

namespace {

constexpr float kPi = 3.14159265358979f;
const CVector3 kUp(0, 1, 0);

void ExpectNear(const CVector3& actual, const CVector3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// --- The measures -----------------------------------------------------------------------------------

TEST(WaterMeasures, ASphereIsMeasuredByItsSubmergedCap) {
  const CVector3 c(3, 7, -2);
  const float r = 10.0f;
  const struct {
    const char* what;
    float surface;  // height of the flat surface
    float volume;
    CVector3 centre;
  } cases[] = {
      {"touching from above", c.y - r, 0.0f, {0, 0, 0}},
      {"above", c.y - r - 1.0f, 0.0f, {0, 0, 0}},
      {"wholly under", c.y + r + 5.0f, 4188.79f, c},
      // A hemisphere's centroid lies 3r/8 below its flat face.
      {"half under", c.y, 2.0f / 3.0f * kPi * r * r * r, c - kUp * (3.0f * r / 8.0f)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const CSubmerged s = SubmergedSphere(c, r, CVector3(50, k.surface, 50), kUp);
    EXPECT_NEAR(s.volume, k.volume, 0.01f);
    if (k.volume > 0.0f) ExpectNear(s.centre, k.centre, 1e-3f);
  }
  // A shallow cap's centre lies near the bottom of the sphere, under the water.
  const CSubmerged shallow = SubmergedSphere(c, r, CVector3(0, c.y - 9.0f, 0), kUp);
  EXPECT_LT(shallow.centre.y, c.y - 9.0f);
  EXPECT_GT(shallow.centre.y, c.y - r);
}

TEST(WaterMeasures, ATriangleSplitsIntoThePiecesBelowThePlane) {
  // A right triangle of area 2 at heights given per vertex; the plane is y = 0.
  const struct {
    float y0, y1, y2;
    int32_t pieces;
    float area;  // of the pieces, measured in the x-z projection
  } cases[] = {{1, 1, 1, 0, 0.0f},
               {-1, -1, -1, 1, 2.0f},
               {-1, 1, 1, 1, 0.5f},
               {1, -1, -1, 2, 1.5f},
               {0, 0, 0, 0, 0.0f}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.y0 << " " << k.y1 << " " << k.y2);
    const CVector3 t[3] = {{0, k.y0, 0}, {2, k.y1, 0}, {0, k.y2, 2}};
    CVector3 pieces[2][3];
    const int32_t count = SplitTriangleBelowPlane(t, CVector3(0, 0, 0), kUp, pieces);
    ASSERT_EQ(count, k.pieces);
    float area = 0.0f;
    for (int p = 0; p < count; ++p) {
      const CVector3 a = pieces[p][1] - pieces[p][0], b = pieces[p][2] - pieces[p][0];
      // The pieces keep the triangle's turn.
      EXPECT_LT((a.cross(b)).y, 0.0f);
      area += 0.5f * std::fabs(a.x * b.z - a.z * b.x);
      for (const CVector3& q : pieces[p]) EXPECT_LE(q.y, 1e-5f);
    }
    EXPECT_NEAR(area, k.area, 1e-5f);
  }
}

TEST(WaterMeasures, ABoxMeasuresSixTimesItsSubmergedVolumeWhereverThePlanePointLies) {
  const CBoundingBox cube(CVector3(-5, -5, -5), CVector3(5, 5, 5));
  std::vector<CVector3> corners;
  AppendBoxTriangles(cube, corners);
  ASSERT_EQ(corners.size(), 36u);
  const float s2 = std::sqrt(0.5f);
  const struct {
    const char* what;
    CVector3 point, normal;
    float volume;
    CVector3 centre;
  } cases[] = {
      {"half under a flat surface", {0, 0, 0}, kUp, 3000.0f, {0, -2.5f, 0}},
      {"half under, the plane point off the box", {40, 0, -30}, kUp, 3000.0f, {0, -2.5f, 0}},
      {"a quarter under", {0, -2.5f, 0}, kUp, 1500.0f, {0, -3.75f, 0}},
      {"wholly under, just", {0, 5, 0}, kUp, 6000.0f, {0, 0, 0}},
      {"wholly under, deep", {7, 500, 3}, kUp, 6000.0f, {0, 0, 0}},
      {"over the water", {0, -5, 0}, kUp, 0.0f, {0, 0, 0}},
      {"half under a slanted surface", {0, 0, 0}, {s2, s2, 0}, 3000.0f, {0, 0, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const CSubmerged s = SubmergedTriangles(corners, k.point, k.normal);
    EXPECT_NEAR(s.volume, k.volume, 0.05f);
    if (k.volume > 0.0f && k.normal == kUp) ExpectNear(s.centre, k.centre, 1e-3f);
  }
  // The slanted half lies on the water's side of the plane.
  const CSubmerged slanted = SubmergedTriangles(corners, CVector3(0, 0, 0), CVector3(s2, s2, 0));
  EXPECT_LT(slanted.centre.x + slanted.centre.y, -1.0f);
}

TEST(WaterMeasures, AMeshMeasuresOnlyItsGroupsOfKindTwo) {
  // The cube of the box's corners as a mesh: one group of its twelve triangles.
  std::vector<CVector3> box;
  AppendBoxTriangles(CBoundingBox(CVector3(-5, -5, -5), CVector3(5, 5, 5)), box);
  CMeshData mesh;
  for (size_t i = 0; i < box.size(); ++i) {
    CVertex32 v{};
    v.x = box[i].x;
    v.y = box[i].y;
    v.z = box[i].z;
    mesh.vertices.push_back(v);
    if (i % 3 == 2)
      mesh.triangles.push_back(
          {{static_cast<uint16_t>(i - 2), static_cast<uint16_t>(i - 1), static_cast<uint16_t>(i)}});
  }
  const struct {
    int32_t kind;
    float volume;
  } cases[] = {{2, 3000.0f}, {1, 0.0f}, {0, 0.0f}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    mesh.materials.clear();
    CMeshMaterial group;
    group.endTriangle = 12;
    group.obstacle = k.kind;
    mesh.materials.push_back(group);
    std::vector<CVector3> corners;
    AppendBuoyancyMeshTriangles(mesh, nullptr, corners);
    EXPECT_NEAR(SubmergedTriangles(corners, CVector3(0, 0, 0), kUp).volume, k.volume, 0.05f);
  }
}

// --- The surface ------------------------------------------------------------------------------------

TEST(WaterSurface, IsFlatAtTheOriginHeightWithoutWavesAndMovesWithThem) {
  CPhysicsSettings settings;
  const CVector3 boxMin(0, -100, 0), boxMax(200, 30, 400);
  const CVector3 p(50, -7, 100);
  settings.SetupWaterWaves(false, {1, 0, 0}, {0, 1, 0}, {0.5f, 0, 0}, {3, 0, 0}, 1.0f);
  const CWaterPlane flat = WaterSurfaceAt(p, boxMin, boxMax, -20.0f, settings, 2.0, 1.0f);
  ExpectNear(flat.point, CVector3(50, -20, 100), 0);
  ExpectNear(flat.normal, kUp, 0);
  // One wave: u = 0.25, v = 0.25, t = 0.3: phase 0.25 + 0.25 * 2 + 0.3 * 0.5 = 0.9.
  settings.SetupWaterWaves(true, {1, 0, 0}, {2, 0, 0}, {0.5f, 0, 0}, {3, 0, 0}, 0.5f);
  const float theta = 2.0f * kPi * (0.9f - 0.5f);
  const float height = -20.0f + 3.0f * std::sin(theta);
  const float k = 2.0f;  // the template's normal scale
  CVector3 n(-3.0f * std::cos(theta) * 1.0f * 0.5f * k, 1.0f, -3.0f * std::cos(theta) * 2.0f * 0.5f * k);
  n.normalize();
  const CWaterPlane wave = WaterSurfaceAt(p, boxMin, boxMax, -20.0f, settings, 0.3, k);
  ExpectNear(wave.normal, n, 1e-5f);
  // The plane point lies on the plane through (p.x, H, p.z), straight along the normal from p.
  EXPECT_NEAR((wave.point - CVector3(p.x, height, p.z)).dot(n), 0.0f, 1e-4f);
  EXPECT_NEAR((wave.point - p).cross(n).length(), 0.0f, 1e-4f);
  // The surface right over p rises and falls with time.
  const float later =
      WaterSurfaceAt(CVector3(p.x, 0, p.z), boxMin, boxMax, -20.0f, settings, 0.8, 0.0f).point.y;
  EXPECT_NEAR(later, -20.0f + 3.0f * std::sin(2.0f * kPi * (0.15f - 0.5f)), 1e-4f);
}

// --- Water in the physics world ---------------------------------------------------------------------

class FreeSpaceWater : public test::FreeSpaceFixture {
 protected:
  void SetUp() override {
    test::FreeSpaceFixture::SetUp();
    previousDebug_ = gGameDebugFeel;
    gGameDebugFeel = &debug_;
    previousWaves_ = *gPhysicsSettings;
    Run("function Crate:WaterSplashCallback(p, n, body)\n"
        "  note(self, string.format('splash=%.0f,%.0f,%.0f/%s', p.x, p.y, p.z, body)) end\n");
    Calls();
  }
  void TearDown() override {
    *gPhysicsSettings = previousWaves_;
    gGameDebugFeel = previousDebug_;
    test::FreeSpaceFixture::TearDown();
  }
  std::string Calls() {
    std::string calls = Global("calls");
    Run("calls = ''");
    return calls;
  }
  // A water box element whose top lies at its origin height (game units).
  CFSMBoxElement* AddWater(const CVector3& at, const CVector3& size) {
    CFSMBoxElement* water = AddBox({0, -size.y * 0.5f, 0}, size, Placed(at));
    water->Material = 6;
    return water;
  }
  // The contact of the object with the water's model as the kit hands it over: water first.
  static bool Touch(McdModel* water, CMeshObject* object) {
    McdContact raw{{0, 0, 0}, {0, 1, 0}, -0.01f};
    McdIntersectResult result{water, object->physicsInst->GetModel(), &raw, 1, {0, 1, 0}, true};
    MdtContactGroup group{nullptr, object->physicsInst->GetBody(), nullptr, 0};
    return FSMWaterContact(&result, &group);
  }
  static CVector3 Force(CMeshObject* o) {
    float f[3];
    MdtBodyGetForce(o->physicsInst->GetBody(), f);
    return CVector3(f[0], f[1], f[2]);
  }
  static CVector3 Torque(CMeshObject* o) {
    float f[3];
    MdtBodyGetTorque(o->physicsInst->GetBody(), f);
    return CVector3(f[0], f[1], f[2]);
  }
  static CVector3 Velocity(CMeshObject* o) {
    float v[3];
    MdtBodyGetLinearVelocity(o->physicsInst->GetBody(), v);
    return CVector3(v[0], v[1], v[2]);
  }
  static void Place(CMeshObject* o, const CVector3& at) {
    MdtBody* body = o->physicsInst->GetBody();
    MdtBodySetPosition(body, at.x * 0.1f, at.y * 0.1f, at.z * 0.1f);
    MdtBodySetLinearVelocity(body, 0, 0, 0);
    MdtBodyResetForces(body);
    McdModelUpdate(o->physicsInst->GetModel());
  }
  // The water's error lines since the last look.
  std::vector<std::string> WaterErrors() {
    std::vector<std::string> water;
    for (const std::string& e : NewErrors())
      if (e.rfind("Water:", 0) == 0) water.push_back(e);
    return water;
  }
  static int32_t WaterStep(CMeshObject* o) { return o->physicsInst->Int(CPhysicsInst::STATE_WATER_STEP); }
  static void SetWaterStep(CMeshObject* o, int32_t step) {
    o->physicsInst->SetInt(CPhysicsInst::STATE_WATER_STEP, step);
  }

  CGameDebugFeel debug_{0, nullptr};
  CGameDebugFeel* previousDebug_ = nullptr;
  CPhysicsSettings previousWaves_;
};

TEST_F(FreeSpaceWater, AContactPushesUpByTheSubmergedMeasureAtTheCentreOfBuoyancy) {
  CFSMBoxElement* water = AddWater({400, 0, 400}, {400, 100, 400});
  Enter();
  ASSERT_NE(water->Model, nullptr);
  // A sphere of radius 10 (game units): "Dynamic Sphere" measured as a sphere.
  CMeshTemplate* ball = Template(9, {-10, -10, -10}, {10, 10, 10});
  ball->Bouyancy_type = 1;
  CMeshTemplate* crate = Template(0);
  feel_.Water_bouyancy = 0.5f;
  const struct {
    const char* what;
    CMeshTemplate* tmpl;
    float y;  // of the object's centre; the surface is at 0
    float multiplier;
    bool wavesOn;
    int32_t ignore;
    float force;
    bool splashes;
  } cases[] = {
      {"a sphere touching from above", ball, 10.0f, 1.0f, false, 0, 0.0f, true},
      {"a sphere under water", ball, -30.0f, 2.0f, false, 0, 4188.79f * 0.5f * 2.0f, true},
      {"a crate half under", crate, 0.0f, 1.0f, false, 0, 3000.0f * 0.5f, true},
      {"multiplier 0", crate, 0.0f, 0.0f, false, 0, 0.0f, false},
      {"multiplier 0 with waves", crate, 0.0f, 0.0f, true, 0, 0.0f, false},
      {"ignoring fluids", crate, 0.0f, 1.0f, false, CPhysicsInst::PHYSICS_IGNORE_FLUID_COLLISION, 0.0f,
       false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    k.tmpl->Bouyancy_multiplier = k.multiplier;
    gPhysicsSettings->SetupWaterWaves(k.wavesOn, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {20, 0, 0}, 1.0f);
    CMeshObject* o = Object("Crate", k.tmpl, {410, k.y, 390});
    o->physicsInst->SetIgnoreFlags(k.ignore);
    Place(o, {410, k.y, 390});
    Calls();
    EXPECT_FALSE(Touch(water->Model, o)) << "water never pushes as a solid";
    const CVector3 f = Force(o);
    EXPECT_NEAR(f.x, 0.0f, 1e-4f);
    EXPECT_NEAR(f.y, k.force, 0.05f);
    EXPECT_NEAR(f.z, 0.0f, 1e-4f);
    // Straight under the body's centre: no turn.
    EXPECT_NEAR(Torque(o).length(), 0.0f, 1e-2f);
    EXPECT_EQ(Calls() != "", k.splashes) << "a first contact splashes";
    o->DeleteChildrenAndUnlink();
    delete o;
  }
}

TEST_F(FreeSpaceWater, AWaterElementOfAGroupTakesItsFirstMembersBoxAndHeight) {
  CFSMBoxElement* first = AddWater({400, -20, 400}, {400, 100, 400});
  CFSMBoxElement* second = AddWater({400, 50, 400}, {10, 10, 10});
  CFSMElementGroup group;
  group.AddMember(first);
  group.AddMember(second);
  // The contact reaches the second member.
  McdGeometry* shape = McdBoxCreate(1, 1, 1);
  McdModel* model = McdModelCreate(shape);
  McdModelSetUserData(model, &second->UserData);
  CMeshObject* o = Object("Crate", Template(0), {400, -20, 400});
  EXPECT_FALSE(Touch(model, o));
  EXPECT_NEAR(Force(o).y, 3000.0f, 0.05f) << "half under the first member's surface";
  McdModelDestroy(model);
  McdGeometryDestroy(shape);
  group.ReleaseMembers();
}

TEST_F(FreeSpaceWater, AnEntrySplashesAndASecondContactOfTheStepAddsNothing) {
  CFSMBoxElement* water = AddWater({400, 0, 400}, {400, 100, 400});
  Enter();
  CMeshObject* o = Object("Crate", Template(0), {410, 0, 390});
  const int32_t now = detail_->GetStepCount();
  const struct {
    int32_t last;  // the last water step, relative to now
    const char* calls;
    bool floats;
  } cases[] = {{-10, "Crate:splash=410,0,390/Body ", true},
               {-2, "Crate:splash=410,0,390/Body ", true},
               {-1, "", true},
               {0, "", false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.last);
    Place(o, {410, 0, 390});
    SetWaterStep(o, now + k.last);
    Calls();
    Touch(water->Model, o);
    Touch(water->Model, o);
    EXPECT_EQ(Calls(), k.calls);
    EXPECT_EQ(WaterStep(o), now);
    EXPECT_NEAR(Force(o).y, k.floats ? 3000.0f : 0.0f, 0.05f) << "the second contact adds nothing";
  }
}

TEST_F(FreeSpaceWater, TheDragOfAContactAtMostStopsTheBodyWithinAStep) {
  CFSMBoxElement* water = AddWater({400, 0, 400}, {400, 100, 400});
  Enter();
  // A crate half under: buoyancy 3000 up. Rising, its submerged bottom drags with 10 (its two
  // triangles' doubled areas of 100 each) x 1/2 x "Water_drag" 10 x the speed squared, at most what
  // stops its 10 units of mass within the 0.03 s step.
  const struct {
    float vy;  // physics units per second
    float force;
  } cases[] = {{0.1f, 3000.0f - 1000.0f * 0.01f}, {5.0f, 3000.0f - 10.0f * 5.0f / 0.03f}, {-5.0f, 3000.0f}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.vy);
    CMeshObject* o = Object("Crate", Template(0), {400, 0, 400});
    MdtBodySetLinearVelocity(o->physicsInst->GetBody(), 0, k.vy, 0);
    Touch(water->Model, o);
    EXPECT_NEAR(Force(o).y, k.force, 0.5f);
    o->DeleteChildrenAndUnlink();
    delete o;
  }
}

TEST_F(FreeSpaceWater, ValuesThatAreNotFiniteAreLoggedOnceAndFloatNothingOrLieFlat) {
  CFSMBoxElement* water = AddWater({400, 0, 400}, {400, 100, 400});
  Enter();
  CMeshTemplate* broken = Template(0);
  broken->Bouyancy_multiplier = std::nanf("");
  NewErrors();
  for (int round = 0; round < 2; ++round) {
    CMeshObject* o = Object("Crate", broken, {400, 0, 400});
    Touch(water->Model, o);
    EXPECT_EQ(Force(o).y, 0.0f);
    o->DeleteChildrenAndUnlink();
    delete o;
  }
  const std::vector<std::string> once = WaterErrors();
  ASSERT_EQ(once.size(), 1u);
  EXPECT_NE(once[0].find("buoyancy value that is not finite"), std::string::npos) << once[0];
  // Waves that a script set to an infinite height leave the water flat.
  gPhysicsSettings->SetupWaterWaves(true, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {INFINITY, 0, 0}, 1.0f);
  CMeshObject* o = Object("Crate", Template(0), {400, 0, 400});
  Touch(water->Model, o);
  EXPECT_NEAR(Force(o).y, 3000.0f, 0.05f);
  EXPECT_EQ(WaterErrors().size(), 1u);
}

TEST_F(FreeSpaceWater, TwoWatersInOneStepSplashAndSlowTheBodyOnce) {
  // Two overlapping waters; no drag, so only the entry changes the speed along x.
  AddWater({400, 0, 400}, {400, 100, 400});
  AddWater({400, 0, 400}, {200, 100, 200});
  Enter();
  feel_.Water_drag = 0.0f;
  feel_.Water_splash_velocity_steal = 0.5f;
  CMeshObject* o = Object("Crate", Template(0), {400, -2, 400});
  MdtBodySetLinearVelocity(o->physicsInst->GetBody(), 10, 0, 0);
  Calls();
  Run(0.001);
  EXPECT_EQ(Calls(), "Crate:splash=400,0,400/Body ");
  EXPECT_NEAR(Velocity(o).x, 5.0f, 0.05f);
  // Staying in the water does not splash again; out of it for two steps, back in splashes again.
  Run(0.001);
  EXPECT_EQ(Calls(), "");
  EXPECT_NEAR(Velocity(o).x, 5.0f, 0.05f);
  Place(o, {400, 500, 400});
  MdtBodySetLinearVelocity(o->physicsInst->GetBody(), 10, 0, 0);
  Run(0.001);
  EXPECT_TRUE(o->physicsInst->IsInWater()) << "a step after leaving";
  Run(0.001);
  EXPECT_FALSE(o->physicsInst->IsInWater());
  EXPECT_EQ(Calls(), "");
  Place(o, {400, -2, 400});
  MdtBodySetLinearVelocity(o->physicsInst->GetBody(), 10, 0, 0);
  Run(0.001);
  EXPECT_EQ(Calls(), "Crate:splash=400,0,400/Body ");
  EXPECT_NEAR(Velocity(o).x, 5.0f, 0.05f);
}

// A doll of two balls of radius 10 (game units): each body floats by its ball alone, without drag,
// and splashes once.
TEST_F(FreeSpaceWater, EachBodyOfADollFloatsByItsBallAndSplashesOnce) {
  CFSMBoxElement* water = AddWater({400, 0, 400}, {400, 100, 400});
  Enter();
  Put("globals/Karma/balls.ka",
      "asset pair\n  part bigroot\n    shape sphere 1\n  end\n"
      "  part Float\n    shape sphere 1\n    position 3 0 0\n  end\nend\n");
  CMeshTemplate* tmpl = Template(0, {-10, -10, -10}, {40, 10, 10});
  tmpl->Karma_asset_database.Set("balls");
  tmpl->Karma_asset_name.Set("pair");
  tmpl->Freeze_on_init = 1;
  feel_.Water_bouyancy = 0.5f;
  CMeshObject* o = Object("Crate", tmpl, {400, -30, 400});
  ASSERT_TRUE(o->ActivatePhysicsAnimation(-1, -1, -1, nullptr));
  CRagDoll* doll = o->physicsInst->GetRagDoll();
  ASSERT_NE(doll, nullptr);
  Calls();
  const auto touch = [&](McdModel* model) {
    MdtBody* body = McdModelGetBody(model);
    MdtBodySetLinearVelocity(body, 0, -5, 0);
    MdtBodyResetForces(body);
    McdContact raw{{0, 0, 0}, {0, 1, 0}, -0.01f};
    McdIntersectResult result{water->Model, model, &raw, 1, {0, 1, 0}, true};
    MdtContactGroup group{nullptr, body, nullptr, 0};
    EXPECT_FALSE(FSMWaterContact(&result, &group));
    float f[3];
    MdtBodyGetForce(body, f);
    return CVector3(f[0], f[1], f[2]);
  };
  for (McdModel* model : {doll->GetRootModel(), doll->FindElement("Float")->model}) {
    const CVector3 force = touch(model);
    EXPECT_NEAR(force.y, 4188.79f * 0.5f, 0.5f) << "the whole ball under water, and no drag";
    EXPECT_NEAR(force.x, 0.0f, 1e-3f);
  }
  EXPECT_EQ(Calls(), "Crate:splash=400,0,400/TopBody Crate:splash=430,0,400/Float ");
  touch(doll->GetRootModel());
  EXPECT_EQ(Calls(), "") << "a body splashes once while it stays in the water";
  EXPECT_EQ(doll->State().Get<int32_t>(CRagDoll::STATE_STAMP_STEP), detail_->GetStepCount());
}

TEST_F(FreeSpaceWater, ACrateDroppedIntoWaterComesToRestFloating) {
  AddWater({400, 0, 400}, {400, 100, 400});
  Enter();
  CMeshObject* crate = Object("Crate", Template(0), {400, 40, 400});
  Run(6.0);
  // At rest where the buoyancy of its submerged part (six times its volume, 100 square units deep
  // below the surface at 0) holds its weight: 10 x 9.81 = 6 x 100 x depth.
  const float depth = 10.0f * 9.81f / 600.0f;
  EXPECT_NEAR(Y(crate), 5.0f - depth, 0.1f);
  const float rested = Y(crate);
  Run(1.0);
  EXPECT_NEAR(Y(crate), rested, 0.01f);
  EXPECT_TRUE(crate->physicsInst->IsInWater());
}

TEST_F(FreeSpaceWater, TheDebugCollectorKeepsTheSubmergedPiecesOfItsObject) {
  CFSMBoxElement* water = AddWater({400, 0, 400}, {400, 100, 400});
  Enter();
  CMeshObject* o = Object("Crate", Template(0), {400, 0, 400});
  debug_.Display_Fluid_processed_faces = 1;
  Touch(water->Model, o);
  const CWaterDebugCollector& c = WaterDebugCollector();
  EXPECT_EQ(c.owner, o);
  EXPECT_EQ(c.step, detail_->GetStepCount());
  // The bottom's two triangles whole, each side's two cut into three: fourteen pieces in the object's
  // frame.
  ASSERT_EQ(c.triangles.size(), 42u);
  for (const CVector3& q : c.triangles) {
    EXPECT_GE(q.y, -5.0f - 1e-4f);
    EXPECT_LE(q.y, 1e-4f);
  }
  ExpectNear(c.centre, CVector3(0, -2.5f, 0), 1e-3f);
  EXPECT_NEAR(c.force.y, 3000.0f, 0.05f);
  // Off, nothing more is kept.
  debug_.Display_Fluid_processed_faces = 0;
  CMeshObject* other = Object("Other", Template(0), {300, 0, 300});
  Touch(water->Model, other);
  EXPECT_EQ(WaterDebugCollector().owner, o);
}

}  // namespace
