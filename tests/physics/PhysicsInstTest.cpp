// Physics instances of mesh objects on real ODE worlds: the modes their templates give, boxes falling
// onto floors and spheres rolling, the template's shared geometry, ghost mode and its queue, sleeping
// off screen and waking, placing and pushing, explosion waves, and the objects' physics operations.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/GlobalFeel.h"
#include "core/time/GlobalTimer.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsWorld.h"
#include "scene/MountHost.h"
#include "tests/physics/PhysicsFixture.h"

namespace {

using PhysicsInstances = test::PhysicsFixture;

// Each row makes one object from a template with just that collision type and compares the
// instance it got. Mode 0 in the table stands for two outcomes: types 1 to 4 leave the object
// without an instance, while type 6 does create one, which the loop has to treat apart. Type 7
// without an asset name ends up in mode 2, the same as type 0.
TEST_F(PhysicsInstances, TheTemplatesCollisionTypeGivesTheMode) {
  const struct {
    int32_t collisionType;
    int32_t mode;  // 0: no instance
    bool body;
  } cases[] = {{0, 2, true}, {5, 3, false}, {6, 0, false}, {8, 5, true},  {9, 6, true},
               {7, 2, true}, {1, 0, false}, {2, 0, false}, {3, 0, false}, {4, 0, false}};
  int n = 0;
  for (const auto& c : cases) {
    // The counter gives each object its own name, O0, O1 and so on, while all of them share the
    // origin; no frame is run, so their overlap has no effect.
    CMeshObject* o = Object(("O" + std::to_string(n++)).c_str(), Template(c.collisionType), {0, 0, 0});
    SCOPED_TRACE(c.collisionType);
    if (c.mode == 0 && c.collisionType != 6) {
      EXPECT_EQ(o->physicsInst, nullptr);
      continue;
    }
    // A fatal assertion, because the following lines dereference the instance.
    ASSERT_NE(o->physicsInst, nullptr);
    if (c.collisionType == 6) continue;  // a face mesh without triangles builds no model
    EXPECT_EQ(o->physicsInst->GetMode(), c.mode);
    EXPECT_EQ(o->physicsInst->GetBody() != nullptr, c.body);
    EXPECT_EQ(McdModelGetCollisionType(o->physicsInst->GetModel()), 2);
  }
  // A box that can be used or noticed collides as type 10, a flat one is 0.2 units thick.
  CMeshTemplate* noticed = Template(0, {-5, 0, -5}, {5, 0, 5});
  // Must be set before Object(), which builds the physics at once and picks the model's collision
  // type then.
  noticed->Object_noticable = 1;
  CMeshObject* flat = Object("Flat", noticed, {0, 0, 0});
  EXPECT_EQ(McdModelGetCollisionType(flat->physicsInst->GetModel()), 10);
  float bounds[6];
  // The bounds are three minimums followed by three maximums, so index 4 minus 1 is the height and
  // 3 minus 0 the width. They are in physics units, a tenth of game units: the width of 10 becomes
  // 1.0, and the flat box's 0.2 becomes 0.02.
  McdGeometryGetBounds(McdModelGetGeometry(flat->physicsInst->GetModel()), bounds);
  EXPECT_NEAR(bounds[4] - bounds[1], 0.02f, 1e-6f);
  EXPECT_NEAR(bounds[3] - bounds[0], 1.0f, 1e-6f);
  EXPECT_NE(Global("calls").find("Flat:create"), std::string::npos);
  // Deleting the object also destroys its instance, which is what sends the destroy event. The
  // pointer is dead from here on, so the check goes by the name recorded in the script log.
  manager_->DeleteObject(flat);
  EXPECT_NE(Global("calls").find("Flat:destroy"), std::string::npos);
}

TEST_F(PhysicsInstances, AScaledObjectIsLoggedAndItsModelKeepsTheUnscaledRotation) {
  // Built by hand instead of with Object(), because the scale has to be in place before
  // CreatePhysics() looks at it.
  auto* object = new CMeshObject();
  CMeshTemplate* tmpl = Template(0);
  tmpl->AddReference();
  object->SetTemplate(tmpl);
  manager_->AddObject(object, nullptr);
  object->Rename("Big");
  object->SetScale(1.5f, 1.5f, 1.5f);
  object->SetRotation(CVector3(0, 90, 0));
  object->CreatePhysics(0);
  EXPECT_TRUE(Has(NewTexts(), "Object has scale: Big"));
  ASSERT_NE(object->physicsInst, nullptr);
  float m[16];
  McdModelGetTransform(object->physicsInst->GetModel(), m);
  // The first three values are the model's x axis. With the scale of 1.5 left in, its length would
  // be 1.5 instead of 1.
  EXPECT_NEAR(std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), 1.0f, 1e-5f);
  // A quarter turn about y carries the x axis onto the z axis, so its z component is 1 or -1; the
  // absolute value leaves the direction of the turn open.
  EXPECT_NEAR(std::fabs(m[2]), 1.0f, 1e-5f) << "turned by 90 degrees about y";
}

TEST_F(PhysicsInstances, ABoxDroppedOntoAFloorRestsThereAndASphereRollsOffATiltedBox) {
  // The floor's box runs from -10 to 0, so its top lies at height 0 and a resting box of half
  // height 5 has its centre at 5.
  Object("Floor", Template(5, {-500, -10, -500}, {500, 0, 500}), {0, 0, 0});
  CMeshObject* box = Object("Box", Template(0), {0, 55, 0});
  // Run() takes whole steps of 0.0301 seconds until the time is reached, so this is 133 steps.
  Run(4.0);
  EXPECT_NEAR(Y(box), 5.0f, 0.5f) << "the box's centre rests half its height above the floor";
  EXPECT_TRUE(box->physicsInst->GetBody() != nullptr);
  // A sphere on a box tilted by 30 degrees about z rolls down toward -x.
  Object("Ramp", Template(5, {-100, -5, -100}, {100, 5, 100}), {1000, 100, 0}, {0, 0, 30});
  // With a radius of 5, the ball touches the slope when its centre is (5 + 5) / cos 30, about 11.5
  // units, above the ramp's centre. It starts 20 above, so it drops a little before it rolls.
  CMeshObject* ball = Object("Ball", Template(9, {-5, -5, -5}, {5, 5, 5}), {1000, 120, 0});
  const float startX = ball->renderMatrix.m[3][0];
  Run(2.0);
  EXPECT_LT(ball->renderMatrix.m[3][0], startX - 20.0f);
}

TEST_F(PhysicsInstances, TheLastInstanceReleasesTheTemplatesGeometryAndTheNextPreparesItAgain) {
  CMeshTemplate* tmpl = Template(0);
  tmpl->Mass_offset = Vector(0, 10, 0, 1);
  CMeshObject* a = Object("A", tmpl, {0, 0, 0});
  CMeshObject* b = Object("B", tmpl, {0, 100, 0});
  // A reference into the template, not into an instance, so it can still be read after both
  // objects are deleted.
  CTemplatePhysicsGeometry& record = tmpl->GetPhysicsGeometry();
  EXPECT_EQ(record.referenceCount, 2);
  // The template's offset of 10 game units is stored as 10 x 0.1 = 1.0.
  EXPECT_FLOAT_EQ(record.massOffset.y, 1.0f) << "in physics units";
  manager_->DeleteObject(a);
  EXPECT_EQ(record.referenceCount, 1);
  manager_->DeleteObject(b);
  EXPECT_EQ(record.referenceCount, 0);
  // Changed only once the count is 0. While an instance lives, the prepared record is shared, so
  // the 2.0 read below shows that the next instance prepared it afresh from the template.
  tmpl->Mass_offset = Vector(0, 20, 0, 1);
  Object("C", tmpl, {0, 0, 0});
  EXPECT_EQ(record.referenceCount, 1);
  EXPECT_FLOAT_EQ(record.massOffset.y, 2.0f);
  // An "External Geometry" template whose asset is missing: logged, and a dynamic box.
  CMeshTemplate* external = Template(7);
  external->Karma_asset_database.Set("crates");
  external->Karma_asset_name.Set("crate");
  // The database file exists and holds an asset, only under another name, so it is the lookup of
  // "crate" that fails and not the reading of the file. It has to be written before Object() asks
  // for it.
  Put("globals/Karma/crates.ka", "asset other\n  part p\n    shape sphere 1\n  end\nend\n");
  CMeshObject* e = Object("E", external, {0, 0, 0});
  EXPECT_TRUE(Has(NewTexts(), "Error: Couldn't load asset crate"));
  EXPECT_EQ(e->physicsInst->GetMode(), CPhysicsInst::MODE_DYNAMIC_BOX);
}

TEST_F(PhysicsInstances, AnAssetsSinglePartGivesTheModelItsShape) {
  Put("globals/Karma/balls.ka",
      "asset ball\n  part p\n    shape sphere 0.7\n    com 0 0.1 0\n  end\nend\n"
      "asset pair\n  part a\n    shape sphere 1\n  end\n  part b\n    shape sphere 1\n  end\nend\n");
  CMeshTemplate* tmpl = Template(7);
  tmpl->Karma_asset_database.Set("balls");
  tmpl->Karma_asset_name.Set("ball");
  CMeshObject* ball = Object("Ball", tmpl, {0, 0, 0});
  EXPECT_EQ(ball->physicsInst->GetMode(), CPhysicsInst::MODE_ASSET);
  McdGeometry* shape = McdModelGetGeometry(ball->physicsInst->GetModel());
  EXPECT_EQ(McdGeometryGetType(shape), MCD_SPHERE);
  // The model uses the very geometry held by the template's record, which is why the record counts
  // its users.
  EXPECT_EQ(shape, tmpl->GetPhysicsGeometry().assetGeometry);
  // An asset's numbers are already in physics units, so the 0.1 arrives unscaled, unlike a
  // template's Mass_offset, which is divided by ten.
  EXPECT_FLOAT_EQ(tmpl->GetPhysicsGeometry().massOffset.y, 0.1f);
  CMeshTemplate* two = Template(7);
  two->Karma_asset_database.Set("balls");
  two->Karma_asset_name.Set("pair");
  // Each part of this asset is valid alone; it is the second part that a model with a single shape
  // cannot take.
  Object("Pair", two, {0, 0, 0});
  EXPECT_TRUE(Has(NewTexts(), "Error: Only one part in non-skinned asset allowed (pair)"));
}

TEST_F(PhysicsInstances, GhostModeTakesTheModelOutKeepsItsPairsAndWaitsForTheStep) {
  CMeshObject* floor = Object("Floor", Template(5, {-500, -10, -500}, {500, 0, 500}), {0, 0, 0});
  CMeshObject* box = Object("Box", Template(0), {0, 5, 0});
  CPhysicsInst* inst = box->physicsInst;
  // Disabled while the model is still in the space. Ghost mode removes the model and later inserts
  // it again, and the disabled pair has to survive that round trip.
  McdSpaceDisablePair(inst->GetModel(), floor->physicsInst->GetModel());
  EXPECT_TRUE(box->SetPhysicsGhostMode(true, false));
  // Asking for the state it is already in succeeds and must not disturb what was saved by the
  // first call, since the pair is checked after a single switch back.
  EXPECT_TRUE(box->SetPhysicsGhostMode(true, false)) << "twice";
  EXPECT_FALSE(McdModelIsInSpace(inst->GetModel()));
  EXPECT_FALSE(MdtBodyIsEnabled(inst->GetBody()));
  EXPECT_TRUE(inst->IsFrozen());
  EXPECT_TRUE(box->SetPhysicsGhostMode(false, false));
  EXPECT_TRUE(McdModelIsInSpace(inst->GetModel()));
  EXPECT_TRUE(McdSpaceIsPairDisabled(inst->GetModel(), floor->physicsInst->GetModel())) << "kept";
  // A child goes first; an object without physics answers false.
  CMeshObject* parent = Object("Parent", Template(0), {100, 5, 0});
  // Object() adds without a parent, so the child is put together by hand and gets its physics
  // after it is attached.
  auto* child = new CMeshObject();
  CMeshTemplate* tmpl = Template(0);
  tmpl->AddReference();
  child->SetTemplate(tmpl);
  manager_->AddObject(child, parent);
  child->CreatePhysics(0);
  // The second argument carries the request down to the children; the calls on the box above
  // passed false.
  EXPECT_TRUE(parent->SetPhysicsGhostMode(true, true));
  EXPECT_TRUE(child->physicsInst->IsFrozen());
  EXPECT_TRUE(parent->physicsInst->IsFrozen());
  EXPECT_FALSE(Make("Plain")->SetPhysicsGhostMode(true, false));
  EXPECT_FALSE(inst->CreateDoll(-1, -1, -1, nullptr)) << "no asset name";
}

// The kit's callback of the floor pair: a freeze requested inside the step.
CPhysicsInst* gToFreeze = nullptr;
// Starts as true so that the expectation of false also fails if the callback never ran.
bool gFrozenInside = true;
bool FreezeInside(McdIntersectResult*, MdtContactGroup*) {
  if (gToFreeze) {
    EXPECT_TRUE(gToFreeze->SetFrozen(true));
    gFrozenInside = gToFreeze->IsFrozen();
    // Cleared after the first contact, so the request is made once although the pair may be
    // reported again, and the test can tell from the null that the callback was reached.
    gToFreeze = nullptr;
  }
  return true;
}

TEST_F(PhysicsInstances, AFreezeRequestedInsideTheStepRunsAfterIt) {
  Object("Floor", Template(5, {-500, -10, -500}, {500, 0, 500}), {0, 0, 0});
  // At 4.9 the box, with its half height of 5, already overlaps the floor by 0.1, so the pair
  // meets in the very first step.
  CMeshObject* box = Object("Box", Template(0), {0, 4.9f, 0});
  gToFreeze = box->physicsInst;
  MstBridgeSetPerPairCallback(detail_->GetBridge(), 0, 0, FreezeInside);
  // Shorter than one step of 0.0301 seconds, so exactly one frame runs: the freeze must be applied
  // at the end of that same frame.
  Run(0.03);
  // Taken off before the checks, so that no later step on this bridge calls back into this test.
  MstBridgeSetPerPairCallback(detail_->GetBridge(), 0, 0, nullptr);
  EXPECT_EQ(gToFreeze, nullptr) << "the pair met";
  EXPECT_FALSE(gFrozenInside) << "queued while the kit stepped";
  EXPECT_TRUE(box->physicsInst->IsFrozen()) << "applied after the step";
}

TEST_F(PhysicsInstances, AnInstanceLeftAloneForTwoSecondsSleepsAndActivateWakesIt) {
  Object("Floor", Template(5, {-500, -10, -500}, {500, 0, 500}), {0, 0, 0});
  CMeshObject* box = Object("Box", Template(0), {0, 5.2f, 0});
  // The manager's list holds the instances that are awake; falling asleep takes an instance off it
  // and Activate() puts it back.
  EXPECT_TRUE(manager_->GetPhysicsInstList().Contains(box->physicsInst));
  // The whole log is compared, which also fixes the order: the box reports its unfrozen state
  // before its create event.
  EXPECT_EQ(Global("calls"), "Floor:create Box:freeze=0 Box:create ")
      << "the floor has no body: no freeze event";
  // 1.9 seconds take 64 steps, about 1.93 seconds of game time, just short of two. The 0.2 below
  // adds 7 steps and reaches about 2.14, so the limit is crossed between the two checks.
  Run(1.9);
  EXPECT_TRUE(manager_->GetPhysicsInstList().Contains(box->physicsInst));
  Run(0.2);
  EXPECT_FALSE(manager_->GetPhysicsInstList().Contains(box->physicsInst));
  // The sleep step is 0 or more while asleep and -1 while awake.
  EXPECT_GE(box->physicsInst->GetSleepStep(), 0);
  EXPECT_FALSE(MdtBodyIsEnabled(box->physicsInst->GetBody()));
  EXPECT_NE(Global("calls").find("Box:freeze=1"), std::string::npos);
  // This overload runs a script rather than frames. It empties the log so that the next comparison
  // sees only what Activate() causes.
  Run("calls = ''");
  EXPECT_TRUE(box->physicsInst->Activate());
  EXPECT_EQ(Global("calls"), "Box:freeze=0 ");
  EXPECT_EQ(box->physicsInst->GetSleepStep(), -1);
  EXPECT_TRUE(manager_->GetPhysicsInstList().Contains(box->physicsInst));
  // An instance that may not freeze off screen stays awake.
  box->SetOffscreenFreezing(false);
  Run(2.5);
  EXPECT_TRUE(manager_->GetPhysicsInstList().Contains(box->physicsInst));
}

TEST_F(PhysicsInstances, PlacingAndPushingTheBody) {
  // Angles with z = 180 describe the same turn as x + 180, 180 - y and z = 0: (10, 20, 180)
  // becomes (190, 160, 0).
  CMeshObject* box = Object("Box", Template(0), {0, 0, 0}, {10, 20, 180});
  CPhysicsInst* inst = box->physicsInst;
  inst->NormaliseRotation();
  const CVector3 r = box->GetLocalRotation();
  EXPECT_NEAR(r.x, 190.0f, 1e-3f);
  EXPECT_NEAR(r.y, 160.0f, 1e-3f);
  EXPECT_NEAR(r.z, 0.0f, 1e-3f);
  // Braking without a direction: against the sideways motion with min(0.01 x speed, 1) x F.
  MdtBody* body = inst->GetBody();
  MdtBodySetLinearVelocity(body, 30, 0, 0);
  // Forces add up on the body until they are reset, so each reading needs a clean start; otherwise
  // the second one would still contain the first brake force.
  MdtBodyResetForces(body);
  inst->SteerIntoDirection(CVector3(0, 0, 0), 50.0f, true);
  float f[3];
  MdtBodyGetForce(body, f);
  // The speed of 30 gives 0.01 x 30 = 0.3 of the force, 15 against the motion. At 500 the product
  // would be 5 and is capped at 1, so the full 50 acts.
  EXPECT_NEAR(f[0], -0.3f * 50.0f, 1e-3f);
  MdtBodySetLinearVelocity(body, 500, 0, 0);
  MdtBodyResetForces(body);
  inst->SteerIntoDirection(CVector3(0, 0, 0), 50.0f, true);
  MdtBodyGetForce(body, f);
  EXPECT_NEAR(f[0], -50.0f, 1e-3f);
  // A hit whose valid word is 0 moves nothing; a teleport puts the body at the place, at rest.
  MdtBodySetLinearVelocity(body, 0, 0, 0);
  inst->ApplyImpulse(0, CVector3(0, 0, 0), CVector3(1, 0, 0), inst->GetModel(), 1000.0f);
  EXPECT_FLOAT_EQ(box->GetPhysicsVelocityVector().x, 0.0f);
  inst->ApplyImpulse(1, CVector3(0, 0, 0), CVector3(2, 0, 0), inst->GetModel(), 10.0f);
  EXPECT_GT(box->GetPhysicsVelocityVector().x, 0.0f);
  box->Teleport(CVector3(30, 40, 50), CVector3(0, 0, 0));
  // The body's position is in physics units, so the teleport to (30, 40, 50) reads as (3, 4, 5).
  float p[3];
  MdtBodyGetPosition(body, p);
  EXPECT_NEAR(p[0], 3.0f, 1e-4f);
  EXPECT_NEAR(p[1], 4.0f, 1e-4f);
  EXPECT_NEAR(p[2], 5.0f, 1e-4f);
  EXPECT_FLOAT_EQ(box->GetPhysicsVelocityVector().x, 0.0f);
  // Outside values are refused with a line naming the object.
  NewLines();
  box->SetPhysicsVelocityVector(CVector3(NAN, 0, 0));
  box->ApplyImpulse(CVector3(INFINITY, 0, 0));
  box->Teleport(CVector3(NAN, 0, 0), CVector3(0, 0, 0));
  const std::vector<std::string> lines = NewTexts();
  EXPECT_TRUE(Has(lines, "Object Box: the velocity is not finite; ignored"));
  EXPECT_TRUE(Has(lines, "Object Box: the impulse is not finite; ignored"));
  EXPECT_TRUE(Has(lines, "Box: teleport position is not a finite number, kept the old value"));
  MdtBodyGetPosition(body, p);
  EXPECT_TRUE(std::isfinite(p[0]));
  EXPECT_FLOAT_EQ(box->GetLocalPosition().x, 30.0f) << "the object stays with its body";
  // A mass that is not positive builds no body.
  CMeshTemplate* weightless = Template(0);
  weightless->Mass = 0;
  // The instance is still made and can be dereferenced; it merely has no body.
  CMeshObject* ghost = Object("Weightless", weightless, {0, 0, 0});
  EXPECT_EQ(ghost->physicsInst->GetBody(), nullptr);
  EXPECT_TRUE(Has(NewTexts(), "Object Weightless: Mass 0 is not positive and finite; no body"));
}

TEST_F(PhysicsInstances, AnExplosionPushesEachObjectOnceAndSparesTheSourceAndTheCentre) {
  CMeshTemplate* tmpl = Template(0, {-100, -5, -100}, {100, 5, 100});
  tmpl->Explosion_wave_multiplier = 1.0f;
  // A wide box at a cell corner lies in four cells.
  CMeshObject* wide = Object("Wide", tmpl, {1600, 100, 1600});
  // About 150 units from the explosion, and the ignoring box is 50 away, so distance is not what
  // spares either of them. The centre box sits exactly on the point, where there is no direction
  // to push in.
  CMeshObject* source = Object("Source", Template(0), {1700, 100, 1600});
  CMeshObject* centre = Object("Centre", Template(0), {1600, 50, 1500});
  CMeshObject* ignoring = Object("Ignoring", Template(0), {1550, 50, 1500});
  ignoring->SetPhysicsIgnoreFlags(CPhysicsInst::PHYSICS_IGNORE_EXPLOSION_WAVE);
  // The wave finds objects through the cells they are listed in, so the placement has to be
  // current before it is generated.
  for (CMeshObject* o : {wide, source, centre, ignoring}) o->UpdateSectorPlacement();
  Run("calls = ''");
  // The outer radius below the inner one: the inner radius for both, everything inside at full strength.
  detail_->GenerateExplosionWave(CVector3(1600, 50, 1500), 100.0f, 200.0f, 50.0f, false, source);
  const std::string calls = Global("calls");
  EXPECT_EQ(calls, "Wide:wave=1.00 ") << "once, though listed in four cells";
  EXPECT_GT(wide->GetPhysicsVelocityVector().length(), 0.0f);
  EXPECT_FLOAT_EQ(source->GetPhysicsVelocityVector().length(), 0.0f);
  EXPECT_FLOAT_EQ(centre->GetPhysicsVelocityVector().length(), 0.0f);
  EXPECT_FLOAT_EQ(ignoring->GetPhysicsVelocityVector().length(), 0.0f);
}

TEST_F(PhysicsInstances, ChangingToATemplateOfAnotherTypeIsRefused) {
  CMeshObject* box = Object("Box", Template(0), {0, 0, 0});
  CBaseTemplate* before = box->GetTemplate();
  EXPECT_FALSE(box->ChangeTemplate("NoSuchTemplate"));
  // The template has to be written and scanned first; without that the name would be unknown, and
  // the call would fail for the same reason as the one above.
  PutTemplate("Lamp", "");
  ScanTemplates();
  EXPECT_FALSE(box->ChangeTemplate("Lamp"));
  EXPECT_TRUE(Has(NewTexts(), "Error! Cannot change the template to the one of a different type"));
  EXPECT_EQ(box->GetTemplate(), before);
  // Two separate refusals are covered: this object has physics but no doll, while the plain one
  // below has no physics at all.
  box->SetBodyParams("Body", 1, 1, nullptr);
  EXPECT_TRUE(Has(NewTexts(), "SetBodyParams: object " + std::string(box->Name) + " doesn't use doll"));
  Make("Plain")->SetBodyParams("Body", 1, 1, nullptr);
  EXPECT_TRUE(Has(NewTexts(), "SetBodyParams: object Plain doesn't have physics"));
}

// A face mesh: a square floor of two triangles facing up, in the group of the kind given.
CMeshTemplate* FaceFloor(std::vector<std::unique_ptr<CMeshTemplate>>& owned, int32_t kind, bool twoSided) {
  auto tmpl = std::make_unique<CMeshTemplate>(static_cast<int32_t>(owned.size()) + 60, "Face", nullptr);
  tmpl->SetDefaults();
  tmpl->Collision_Type = 6;
  CMeshData& mesh = tmpl->GetMesh();
  mesh.AllocateVertices(4, false, false);
  mesh.vertices[0] = {-200, 0, -200, 0, 1, 0, 0, 0};
  mesh.vertices[1] = {200, 0, -200, 0, 1, 0, 1, 0};
  mesh.vertices[2] = {200, 0, 200, 0, 1, 0, 1, 1};
  mesh.vertices[3] = {-200, 0, 200, 0, 1, 0, 0, 1};
  // The winding sets the side a one-sided face stops. For corners 0, 2, 1 the edges (400, 0, 400)
  // and (400, 0, 0) have a cross product along +y, so the face looks up; swapping two corners
  // would turn it down.
  mesh.triangles.push_back({{0, 2, 1}});
  mesh.triangles.push_back({{0, 3, 2}});
  mesh.boundingBox = CBoundingBox(CVector3(-200, 0, -200), CVector3(200, 0, 200));
  CMeshMaterial material;
  // The group's range ends after both triangles; kind and sidedness are set per group and so apply
  // to the whole square.
  material.endTriangle = 2;
  material.obstacle = kind;
  material.twoSided = twoSided ? 1 : 0;
  mesh.materials.push_back(material);
  owned.push_back(std::move(tmpl));
  return owned.back().get();
}

TEST_F(PhysicsInstances, AFaceMeshCarriesBoxesOnItsSurfacesFacesOnly) {
  CMeshObject* floor = Object("Floor", FaceFloor(meshTemplates_, 1, false), {0, 0, 0});
  ASSERT_NE(floor->physicsInst->GetModel(), nullptr);
  EXPECT_EQ(floor->physicsInst->GetBody(), nullptr) << "a face mesh does not move";
  CMeshObject* box = Object("Box", Template(0), {0, 30, 0});
  // From below, one-sided faces let a rising box through.
  CMeshObject* riser = Object("Riser", Template(0), {100, -30, 0});
  riser->SetPhysicsVelocityVector(CVector3(0, 20, 0));
  Run(3.0);
  EXPECT_NEAR(Y(box), 5.0f, 0.5f);
  EXPECT_GT(riser->renderMatrix.m[3][1], 0.0f);
  // A two-sided face stops it.
  Object("Roof", FaceFloor(meshTemplates_, 1, true), {2000, 0, 0});
  CMeshObject* stopped = Object("Stopped", Template(0), {2000, -30, 0});
  stopped->SetPhysicsVelocityVector(CVector3(0, 20, 0));
  Run(1.0);
  EXPECT_LT(stopped->renderMatrix.m[3][1], 0.0f);
  // A group of a kind that is no surface gives no triangles and so no model.
  CMeshObject* none = Object("None", FaceFloor(meshTemplates_, 3, false), {0, 500, 0});
  EXPECT_EQ(none->physicsInst->GetModel(), nullptr);
}

// The kit takes no value it cannot go on with, so a body breaks only when a step carries it out of the
// world: it is put back at its object and logged.
TEST_F(PhysicsInstances, ABodyTheKitBreaksIsPutBackAtItsObjectAndLogged) {
  // Ten physics units inside the world's edge, turned into game units. The largest speed carries
  // the body across that gap within a single step.
  const float edge = (kKaWorldExtent - 10.0f) * 10.0f;  // game units
  CMeshObject* box = Object("Box", Template(0), {edge, 200, 30});
  const float before = Y(box);
  MdtBodySetLinearVelocity(box->physicsInst->GetBody(), kKaLargestSpeed, 0, 0);
  Run(0.03);
  EXPECT_TRUE(Has(NewTexts(), "Karma error: Box"));
  // Compared with the height before the step: not even that one step's fall reaches the object.
  EXPECT_FLOAT_EQ(Y(box), before) << "the object never takes a broken place";
  EXPECT_TRUE(std::isfinite(box->renderMatrix.m[3][0]));
  float p[3];
  MdtBodyGetPosition(box->physicsInst->GetBody(), p);
  EXPECT_NEAR(p[1], before * 0.1f, 1e-3f);
  // No move from the broken step may stay queued, or a later frame could still apply it to the
  // object.
  EXPECT_TRUE(manager_->GetPendingPhysicsMoveList().IsEmpty());
  Run(0.5);
  EXPECT_LT(Y(box), before) << "it falls again";
}

// A host that records what it is asked to release.
class CRecordingHost final : public CMountHost {
 public:
  // Only counts and agrees; it changes nothing on the object, so the count shows purely what the
  // object asked for.
  bool UnmountFromHierarchy(CBaseObject* object, int32_t bone) override {
    ++unmounts;
    return true;
  }
  int unmounts = 0;
};

TEST_F(PhysicsInstances, MountingOnTheSameHostAgainUnmountsFirst) {
  CRecordingHost host;
  CBaseObject* item = Make("Item");
  EXPECT_TRUE(item->SetMountHierarchy(&host));
  EXPECT_EQ(host.unmounts, 0);
  EXPECT_TRUE(item->SetMountHierarchy(&host));
  EXPECT_EQ(host.unmounts, 1);
  // The host is a local that ends before TearDown() deletes the item, so the item must let go of
  // it here.
  item->ClearMountHierarchy(&host);
  EXPECT_EQ(host.unmounts, 1) << "not from the host it is cleared for";
}

TEST_F(PhysicsInstances, ScriptsThatDeleteObjectsInThePhysicsEventsEndOnlyThoseObjects) {
  // The victim variable is set to nil right after the deletion, so later updates do not touch the
  // dead object. The freeze callback replaces the fixture's and writes its note first, because
  // self.Name is needed before the object deletes itself.
  Run("function Crate:PhysicsUpdateCallback() if self.Name == 'Killer' and victim then\n"
      "  gObjectManager:DeleteObject(victim) victim = nil end end\n"
      "function Crate:OnPhysicsOffscreenFreezeCallback(f) note(self, 'freeze=' .. f)\n"
      "  if f == 1 and self.Name == 'Sleeper' then gObjectManager:DeleteObject(self) end end\n");
  CMeshObject* killer = Object("Killer", Template(0), {0, 100, 0});
  CMeshObject* victim = Object("Victim", Template(0), {100, 100, 0});
  Object("Sleeper", Template(0), {200, 100, 0});
  Object("Other", Template(0), {300, 100, 0});
  killer->stateFlags |= CBaseObject::STATE_PHYSICS_CALLBACK;
  // Set only after all four objects exist, so the deletion happens during a frame, while the
  // instances are being updated.
  SetGlobal("victim", victim);
  Run(0.1);
  // Looked up by name because the victim pointer no longer refers to a living object.
  EXPECT_EQ(manager_->FindObjectByName("Victim"), nullptr) << "deleted by another's update";
  // Together with the 0.1 seconds above this passes the two seconds after which instances left
  // alone fall asleep.
  Run(2.5);
  EXPECT_EQ(manager_->FindObjectByName("Sleeper"), nullptr) << "deleted itself as it fell asleep";
  CBaseObject* other = manager_->FindObjectByName("Other");
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(manager_->GetPhysicsInstList().Contains(other->physicsInst)) << "the walk went on";
  EXPECT_NE(Global("calls").find("Other:freeze=1"), std::string::npos);
}

TEST_F(PhysicsInstances, SwitchingCollisionOffTakesTheModelOutAndHidesItFromTheQueries) {
  CMeshObject* box = Object("Box", Template(0), {0, 100, 0});
  CPhysicsInst* inst = box->physicsInst;
  NewLines();
  // This combination of arguments is logged as unsupported, yet the collision is still switched
  // off, as the checks below show.
  box->EnableCollision(false, true, false, false);
  EXPECT_TRUE(Has(NewTexts(), "EnableCollision called with unsupported mode!"));
  EXPECT_FALSE(box->IsCollisionEnabled());
  EXPECT_FALSE(McdModelIsInSpace(inst->GetModel()));
  EXPECT_FALSE(MdtBodyIsEnabled(inst->GetBody()));
  EXPECT_TRUE(inst->IsIgnoredByBullets());
  EXPECT_TRUE(inst->IsIgnoredByOtherQueries());
  box->EnableCollision(true, true, false, false);
  EXPECT_TRUE(McdModelIsInSpace(inst->GetModel()));
  EXPECT_EQ(McdModelGetCollisionType(inst->GetModel()), 2);
  EXPECT_TRUE(MdtBodyIsEnabled(inst->GetBody()));
  EXPECT_FALSE(inst->IsIgnoredByBullets());
  // Switching back on does not restore everything: the third and fourth arguments are false, and
  // the other queries still pass the object by.
  EXPECT_TRUE(inst->IsIgnoredByOtherQueries());
  // An object whose collision is off gets its instance without a model in the world.
  auto* off = new CMeshObject();
  CMeshTemplate* tmpl = Template(0);
  tmpl->AddReference();
  off->SetTemplate(tmpl);
  manager_->AddObject(off, nullptr);
  // Called before CreatePhysics(), which Object() would run too early; the instance has to respect
  // the state it finds when it is made.
  off->EnableCollision(false, false, false, false);
  off->CreatePhysics(0);
  ASSERT_NE(off->physicsInst, nullptr);
  EXPECT_FALSE(McdModelIsInSpace(off->physicsInst->GetModel()));
}

TEST_F(PhysicsInstances, TheRenderNotificationListHandsOutTheNearestFirst) {
  detail_->RenderNotificationStarted(true);
  // Created as far, near, middle, so neither the order of creation nor its reverse would pass for
  // the order by distance, 10, 100, 300.
  CMeshObject* far = Object("Far", Template(0), {300, 0, 0});
  CMeshObject* near = Object("Near", Template(0), {10, 0, 0});
  CMeshObject* middle = Object("Middle", Template(0), {100, 0, 0});
  detail_->SortPhysicsInstListByLengthTo(CVector3(0, 0, 0));
  EXPECT_EQ(detail_->PhInstListRenderNotification(), near);
  EXPECT_TRUE(near->physicsInst->IsRenderNotified());
  // Each call hands out the next instance not yet notified, so the near one does not come again.
  EXPECT_EQ(detail_->PhInstListRenderNotification(), middle);
  // While the flag is clear, sorting changes nothing, not even the reference point.
  detail_->ClearPhysicsInstList();
  Object("Late", Template(0), {0, 0, 0});
  EXPECT_EQ(detail_->PhInstListRenderNotification(), nullptr) << "not listed while the flag is clear";
  detail_->SortPhysicsInstListByLengthTo(CVector3(5, 5, 5));
  // Still the point of the first sort, not (5, 5, 5).
  EXPECT_FLOAT_EQ(detail_->GetReferencePoint().x, 0.0f);
  (void)far;
  // Sets the flag again so that it is not left clear on the physics detail.
  detail_->RenderNotificationStarted(true);
}

}  // namespace

namespace {

// The upright placement of a kit cylinder acts before the object's own place: the body stands where
// the object stands, turned with it, and the object follows the body back.
TEST_F(PhysicsInstances, AnUprightBodyPlacementActsBeforeTheObjectsPlace) {
  // The box reaches from 0 to 20, so the object's origin is at the drum's foot and the body's
  // centre 10 above it: (50 + 10) x 0.1 = 6. Applied after the object's place, the upright turn
  // would swing that position about the world's origin too, and 10, 6, 3 would not come out.
  CMeshObject* drum = Object("Drum", Template(8, {-5, 0, -5}, {5, 20, 5}), {100, 50, 30}, {0, 90, 0});
  float p[3];
  MdtBodyGetPosition(drum->physicsInst->GetBody(), p);
  EXPECT_NEAR(p[0], 10.0f, 1e-4f);
  EXPECT_NEAR(p[1], 6.0f, 1e-4f) << "the centre 10 units above the origin";
  EXPECT_NEAR(p[2], 3.0f, 1e-4f);
  float m[16];
  MdtBodyGetTransform(drum->physicsInst->GetBody(), m);
  // Values 8 to 10 are the body's z axis, along which the kit's cylinder lies; its y part of 1 or
  // -1 means the axis is vertical.
  EXPECT_NEAR(std::fabs(m[9]), 1.0f, 1e-5f) << "the cylinder's axis stays upright";
  Object("Floor", Template(5, {-500, -10, -500}, {500, 0, 500}), {100, 0, 30});
  Run(2.0);
  // At rest the body's centre is 10 units up, and taking the placement back off brings the
  // object's origin to 0, the floor's top.
  EXPECT_NEAR(Y(drum), 0.0f, 0.5f) << "it stands on the floor";
  EXPECT_NEAR(drum->renderMatrix.m[3][2], 30.0f, 0.5f);
}

}  // namespace
