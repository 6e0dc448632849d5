// Contacts between mesh objects on real ODE worlds: which pairs touch, the hit, slide and summary events
// with their measures and thresholds, the contact-end registration and its timing, velocity loss, the
// degenerate-normal repair, and the mesh object's contact values by body name.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "physics/PhysicsContactHooks.h"
#include "physics/PhysicsContacts.h"
#include "physics/PhysicsSettings.h"
#include "tests/physics/PhysicsFixture.h"

namespace {

// Each test makes contacts, either through a stepped ODE world or by handing a made-up one to
// Touch, and then compares the text the Crate script callbacks left behind. The callbacks
// installed in SetUp append one entry per event to the script global `calls`, such as
// "A:hit=1.000/1/Body/B ", in the order the events arrive.
class PhysicsContacts : public test::PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    // The helper r flattens values below 0.005 to plain 0, because %.2f would print a tiny
    // negative rounding error as -0.00 and break the string comparisons. The helper name gives '-'
    // when no other object is passed.
    Run("local function name(o) return o and o.Name or '-' end\n"
        "local function r(v) if math.abs(v) < 0.005 then return 0 end return v end\n"
        "function Crate:ContactHitCallback(s, has, p, n, body, other, ob)\n"
        "  note(self, string.format('hit=%.3f/%d/%s/%s', s, has, body, name(other))) end\n"
        "function Crate:ContactSlideCallback(s, has, p, n, body, other, ob)\n"
        "  note(self, string.format('slide=%.3f/%d/%s/%s', s, has, body, name(other))) end\n"
        "function Crate:ContactsCallback(has, p, n, other)\n"
        "  note(self, string.format('sum=%d/%.2f,%.2f,%.2f/%.2f,%.2f,%.2f/%s', has, r(p.x), r(p.y),\n"
        "                           r(p.z), r(n.x), r(n.y), r(n.z), name(other))) end\n"
        "function Crate:ContactEndCallback() note(self, 'end') end\n"
        "function Crate:ContactSlideEndCallback() note(self, 'slideend') end\n");
  }
  void TearDown() override {
    gPhysicsSettings->Gravity = 9.81f;  // some tests switch it off
    PhysicsFixture::TearDown();
  }
  // Reading also empties the record, so a comparison covers just the events since the previous
  // call. Tests call it with the result dropped to discard whatever creating or settling the
  // objects reported.
  std::string Calls() {
    std::string calls = Global("calls");
    Run("calls = ''");
    return calls;
  }
  static void SetVelocity(CMeshObject* o, const CVector3& v) {
    MdtBodySetLinearVelocity(o->physicsInst->GetBody(), v.x, v.y, v.z);
  }
  static CVector3 Velocity(CMeshObject* o) {
    float v[3];
    MdtBodyGetLinearVelocity(o->physicsInst->GetBody(), v);
    return CVector3(v[0], v[1], v[2]);
  }
  // The object contact of the two objects' models with one solver contact at the point (physics
  // units) and the normal, pointing from the second toward the first.
  static bool Touch(CMeshObject* a, CMeshObject* b, const CVector3& point = {0, 0, 0},
                    const CVector3& normal = {0, 1, 0}) {
    // The same overlap of 0.01 is given to both structures with opposite signs: negative in the
    // geometric contact, positive as the solver's penetration. Nothing here looks at where the
    // models are, so objects hundreds of units apart can be made to touch and the world adds no
    // contacts of its own.
    McdContact raw{{point.x, point.y, point.z}, {normal.x, normal.y, normal.z}, -0.01f};
    MdtContact contact;
    for (int k = 0; k < 3; ++k) {
      contact.position[k] = point[k];
      contact.normal[k] = normal[k];
    }
    contact.penetration = 0.01f;
    McdIntersectResult result{a->physicsInst->GetModel(),
                              b->physicsInst->GetModel(),
                              &raw,
                              1,
                              {normal.x, normal.y, normal.z},
                              true};
    MdtContactGroup group{a->physicsInst->GetBody(), b->physicsInst->GetBody(), &contact, 1};
    return CPhysicsContacts::ObjectContact(&result, &group);
  }
};

// With the normal pointing up toward A, a downward velocity of A is an approach and gives a hit,
// motion along the surface gives a slide, and moving apart at 1 gives nothing. The contact itself
// is accepted in all of these cases, whether or not it is reported.
TEST_F(PhysicsContacts, ImpactsSlidesAndSeparationsGiveTheirReportsWithTheElasticMeasures) {
  const struct {
    CVector3 velocity;  // of the first object; the second rests
    float secondMass;
    // A hit's number is the velocity change of an elastic impact, 2 * otherMass / (sum of masses)
    // * closing speed. With masses 10 and 30 at speed 1 that is 2 * 30 / 40 = 1.5 for A and 2 * 10
    // / 40 = 0.5 for B. A slide's number is the whole relative speed, including the part along the
    // normal: sqrt(1 + 0.0081) = 1.004.
    const char* calls;
  } cases[] = {
      {{0, -1, 0}, 10, "A:hit=1.000/1/Body/B B:hit=1.000/1/Body/A "},
      // Unequal masses: the light body's velocity changes by 1.5, the heavy one's by 0.5.
      {{0, -1, 0}, 30, "A:hit=1.500/1/Body/B B:hit=0.500/1/Body/A "},
      {{2, 0, 0}, 10, "A:slide=2.000/1/Body/B B:slide=2.000/1/Body/A "},
      // Within the band of 0.1 along the normal a contact slides.
      {{1, -0.09f, 0}, 10, "A:slide=1.004/1/Body/B B:slide=1.004/1/Body/A "},
      {{0, 1, 0}, 10, ""},
      {{0, 0.05f, 0}, 10, ""},  // too slow to report as a slide
  };
  CMeshObject* a = Object("A", Template(0), {0, 0, 0});
  CMeshObject* b = Object("B", Template(0), {100, 0, 0});
  a->SetContactProcessingFlags(MESHCONTACT_COMPUTE_DYNAMIC_HIT | MESHCONTACT_COMPUTE_DYNAMIC_SLIDE);
  b->SetContactProcessingFlags(MESHCONTACT_COMPUTE_DYNAMIC_HIT | MESHCONTACT_COMPUTE_DYNAMIC_SLIDE);
  Calls();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calls);
    // Mass and both velocities are set again for each case, since no step runs in the loop and B
    // keeps the mass of the case before.
    MdtBodySetMass(b->physicsInst->GetBody(), c.secondMass);
    SetVelocity(a, c.velocity);
    SetVelocity(b, {0, 0, 0});
    EXPECT_TRUE(Touch(a, b));
    EXPECT_EQ(Calls(), c.calls);
  }
  // Only the side that asks hears of it.
  b->SetContactProcessingFlags(MESHCONTACT_NO_PROCESSING);
  // B's mass is back at 10 from the last case, so the equal-mass figure of 1.000 applies again.
  SetVelocity(a, {0, -1, 0});
  Touch(a, b);
  EXPECT_EQ(Calls(), "A:hit=1.000/1/Body/B ");
}

// The threshold is compared with the squared speed, so 0.01 stands for a speed of 0.1, and the
// comparison is strict. Proving that needs a velocity whose float arithmetic lands on the limit
// without rounding error, hence the search.
TEST_F(PhysicsContacts, AMeasureOfExactlyTheThresholdIsNotReported) {
  // A slide velocity whose squared length is the float 0.01 exactly, and one a step above it.
  const float limit = CPhysicsContacts::kReportThreshold;
  float x = 0.06f, z = 0.0f;
  bool found = false;
  for (int i = 0; i < 1000 && !found; ++i) {
    // Each pass moves x up by one float and derives z from it, starting near x = 0.06, z = 0.08
    // (0.0036 + 0.0064 = 0.01). Stepping z two floats below the rounded root lets the inner loop
    // try the float before the root, the root itself and the two after it.
    x = std::nextafter(x, 1.0f);
    z = std::nextafter(std::nextafter(std::sqrt(limit - x * x), 0.0f), 0.0f);
    for (int j = 0; j < 4 && !found; ++j) {
      z = std::nextafter(z, 1.0f);
      // The sum is written with all three components, the squared length of (x, 0, z), because
      // equality depends on how each product and sum rounds.
      found = x * x + 0.0f * 0.0f + z * z == limit;
    }
  }
  // Without an exact pair the silent case below could pass merely because the speed was under the
  // limit.
  ASSERT_TRUE(found);
  CMeshObject* a = Object("A", Template(0), {0, 0, 0});
  CMeshObject* b = Object("B", Template(0), {100, 0, 0});
  a->SetContactProcessingFlags(MESHCONTACT_COMPUTE_DYNAMIC_SLIDE);
  Calls();
  SetVelocity(a, {x, 0, z});
  Touch(a, b);
  EXPECT_EQ(Calls(), "");
  // One float more in x is enough to cross the limit, though the printed speed still rounds to
  // 0.100.
  SetVelocity(a, {std::nextafter(x, 1.0f), 0, z});
  Touch(a, b);
  EXPECT_EQ(Calls(), "A:slide=0.100/1/Body/B ");
}

// Each row builds its own floor and drops a box on it; the box either comes to rest or falls
// through. LOS-only on either partner removes the contact. The static-geometry switch lets a box
// through an immovable box or face mesh but leaves its contact with a dynamic box intact.
TEST_F(PhysicsContacts, TheTemplatesCollisionSwitchesDecideWhatAFallingBoxTouches) {
  const struct {
    const char* name;
    bool losOnly;
    bool noStatic;
    bool floorLosOnly;
    bool dynamicFloor;  // a dynamic box resting on an immovable base
    bool faceFloor;     // an immovable face mesh ("Collision_Type" 6) in place of the immovable box
    bool rests;
  } cases[] = {
      {"Plain", false, false, false, false, false, true},
      {"LosOnly", true, false, false, false, false, false},
      {"OnLosOnly", false, false, true, false, false, false},
      {"NoStatic", false, true, false, false, false, false},
      {"NoStaticOnDynamic", false, true, false, true, false, true},
      {"OnFace", false, false, false, false, true, true},
      {"NoStaticOnFace", false, true, false, false, true, false},
  };
  std::vector<CMeshObject*> boxes;
  float x = 0;
  for (const auto& c : cases) {
    CMeshTemplate* floor = c.faceFloor ? FaceTemplate(50) : Template(5, {-50, -10, -50}, {50, 0, 50});
    floor->Collision_with_LOS_only = c.floorLosOnly;
    Object((std::string(c.name) + "Floor").c_str(), floor, {x, 0, 0});
    float top = 0;
    if (c.dynamicFloor) {
      Object((std::string(c.name) + "Middle").c_str(), Template(0), {x, 5, 0});
      // The middle box is 10 high and centred at 5, so the surface to land on moves from 0 up to
      // 10.
      top = 10;
    }
    CMeshTemplate* tmpl = Template(0);
    tmpl->Collision_with_LOS_only = c.losOnly;
    tmpl->Disable_collision_with_static_geometry = c.noStatic;
    // The boxes reach 5 units from their centre, so this one starts with its underside 3 units
    // above the surface.
    boxes.push_back(Object(c.name, tmpl, {x, top + 8, 0}));
    // The floors are about 100 wide; a spacing of 1000 keeps the rows from touching one another
    // while all run in the same world.
    x += 1000;
  }
  Run(1.5);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const float top = cases[i].dynamicFloor ? 10.0f : 0.0f;
    if (cases[i].rests) {
      // A resting box has its centre half its height, 5 units, above the surface. The other limit,
      // -50, lies well under the floor boxes' underside at -10, so a box merely sunk into the
      // floor would not pass as having fallen through.
      EXPECT_NEAR(Y(boxes[i]), top + 5.0f, 0.5f);
    } else {
      EXPECT_LT(Y(boxes[i]), -50.0f);
    }
  }
}

TEST_F(PhysicsContacts, ABoxSlidingOnAnotherGivesSlideReportsOnly) {
  // The stack starts just touching: floor top at 0, the lower box from 0 to 10, the upper from 10
  // to 20. The short run lets it settle, and the reports of that phase are discarded before the
  // push.
  Object("Floor", Template(5, {-500, -10, -500}, {500, 0, 500}), {0, 0, 0});
  CMeshObject* lower = Object("Lower", Template(0), {0, 5, 0});
  CMeshObject* upper = Object("Upper", Template(0), {0, 15, 0});
  const int32_t flags = MESHCONTACT_COMPUTE_DYNAMIC_HIT | MESHCONTACT_COMPUTE_DYNAMIC_SLIDE;
  lower->SetContactProcessingFlags(flags);
  upper->SetContactProcessingFlags(flags);
  Run(0.1);
  Calls();
  // Velocities are in physics units, ten game units each. In 0.3 seconds the upper box moves at
  // most 1.5 * 10 * 0.3 = 4.5 units, less than its half width of 5, so it does not tip over the
  // edge, which could produce hits.
  SetVelocity(upper, {1.5f, 0, 0});
  Run(0.3);
  const std::string calls = Calls();
  EXPECT_NE(calls.find("Upper:slide="), std::string::npos) << calls;
  EXPECT_NE(calls.find("Lower:slide="), std::string::npos) << calls;
  EXPECT_EQ(calls.find("hit="), std::string::npos) << calls;
}

TEST_F(PhysicsContacts, AContactEndArrivesInTheFirstFrameFourStepsAfterTheLastContact) {
  ASSERT_FLOAT_EQ(feel_.Time_Step, 0.03f);
  Object("Floor", Template(5, {-500, -10, -500}, {500, 0, 500}), {0, 0, 0});
  CMeshObject* box = Object("Box", Template(0), {0, 6, 0});
  box->SetContactProcessingFlags(MESHCONTACT_CALLBACK_NO_CONTACT);
  Calls();
  Run(0.3);
  // A box at rest keeps renewing its contact step, which is why no end is reported while it lies
  // on the floor.
  EXPECT_EQ(box->GetContactStep(), detail_->GetStepCount());
  EXPECT_EQ(Calls(), "");
  // The box leaves the world: its contacts stop.
  const int32_t last = box->GetContactStep();
  box->physicsInst->EnableCollision(false, false, false);
  int32_t endedAt = -1;
  // The loop stops at the first short run that delivers the event, so the step count read is that
  // of its arrival. If the event does not come within 20 runs, endedAt stays -1 and the check
  // below fails.
  for (int frame = 0; frame < 20 && endedAt < 0; ++frame) {
    Run(0.001);
    if (Calls() == "Box:end ") endedAt = detail_->GetStepCount();
  }
  EXPECT_EQ(endedAt, last + 4);
  // Delivering the end also clears the registration: the step returns to -1 and the instance
  // leaves the event list, so a later contact can register afresh.
  EXPECT_EQ(box->GetContactStep(), -1);
  EXPECT_EQ(manager_->GetContactEventList().GetFirst(), nullptr);
}

TEST_F(PhysicsContacts, TheSummaryGoesIntoObjectSpaceWithLocalSpacePostprocessing) {
  CMeshObject* a = Object("A", Template(0), {100, 0, 0}, {0, 90, 0});
  CMeshObject* b = Object("B", Template(0), {300, 0, 0});
  a->SetContactProcessingFlags(MESHCONTACT_COMPUTE_DYNAMIC_AVEARGES);
  // B asks for the normal only, so its summary is expected with a zero point, while A gets both
  // point and normal.
  b->SetContactProcessingFlags(MESHCONTACT_COMPUTE_DYNAMIC_AVEARGE_NORMAL);
  Calls();
  // The contact lies 10 units along the world's x from A's origin, its normal along the world's x.
  Touch(a, b, {11, 0, 0}, {1, 0, 0});
  // Without postprocessing the point comes through as it was given, 11.00 in physics units. In
  // object space it becomes a game-unit offset from A's origin: 11 * 10 - 100 = 10.
  EXPECT_EQ(Calls(), "A:sum=1/11.00,0.00,0.00/1.00,0.00,0.00/B B:sum=1/0.00,0.00,0.00/1.00,0.00,0.00/A ");
  a->SetContactPostprocessingFlags(MESHCONTACT_LOCALSPACE_AVEARGES);
  Touch(a, b, {11, 0, 0}, {1, 0, 0});
  const std::string calls = Calls();
  // In A's frame, turned by 90 degrees about y, the world's x is the local z axis (either way round).
  const float sign = a->renderMatrix.m[2][0] > 0 ? 1.0f : -1.0f;  // the local z axis along the world's x
  char expected[128];
  std::snprintf(expected, sizeof expected, "A:sum=1/0.00,0.00,%.2f/0.00,0.00,%.2f/B ", 10.0f * sign, sign);
  // Only A's entry is compared, up to and including its trailing space; B's flags have not
  // changed.
  EXPECT_EQ(calls.substr(0, calls.find(" B:") + 1), expected);
  // Without another object the script gets three arguments.
  a->SetContactPostprocessingFlags(MESHCONTACT_NO_POSTPROCESSING);
  ContactSummary alone;
  alone.normal = CVector3(0, 1, 0);
  // The summary is filled in by hand with nothing but a normal, so the count stays 0, the point is
  // zero and the script's name helper prints '-'.
  a->CallContactsCallback(alone);
  EXPECT_EQ(Calls(), "A:sum=0/0.00,0.00,0.00/0.00,1.00,0.00/- ");
}

TEST_F(PhysicsContacts, DynamicVelocityStealSlowsThePartnerOncePerStep) {
  gPhysicsSettings->Gravity = 0.0f;
  // The changed gravity is applied through Refresh. With no fall added, any change in the measured
  // velocities comes from the contact.
  gPhysicsSettings->Refresh();
  CMeshTemplate* thief = Template(0);
  thief->Dynamic_collision_velocity_steal = 0.5f;
  CMeshObject* a = Object("A", thief, {0, 0, 0});
  CMeshObject* b = Object("B", Template(0), {500, 0, 0});
  SetVelocity(a, {0, -1, 0});
  SetVelocity(b, {2, 0, 0});
  Touch(a, b);
  Touch(a, b);  // a second impact of the same step changes nothing more
  Run(0.001);
  // A's steal of 0.5 takes half of B's speed, 2 * (1 - 0.5) = 1. Had the second impact counted
  // too, B would be down to 0.5.
  EXPECT_NEAR(Velocity(b).x, 1.0f, 0.02f);
  EXPECT_NEAR(Velocity(a).y, -1.0f, 0.02f) << "the partner's steal is zero";
  // A slide is no impact.
  SetVelocity(a, {1, 0, 0});
  SetVelocity(b, {0, 0, 0});
  Touch(a, b);
  Run(0.001);
  EXPECT_NEAR(Velocity(a).x, 1.0f, 0.02f);
}

// A very short normal keeps its x and z but gets a y of 1 or -1, without being scaled to unit
// length afterwards; a moderately short one is scaled, 0.5 / sqrt(0.5) = 0.7071. The sign follows
// from the normal pointing toward the first model: if that one is static, up from the static side
// means -1. Pairs with a volume, or with two static elements, are left as they are.
TEST_F(PhysicsContacts, DegenerateNormalsPointUpFromTheStaticSideOrAreMadeUnit) {
  McdGeometry* sphere = McdSphereCreate(1.0f);
  McdModel* first = McdModelCreate(sphere);
  McdModel* second = McdModelCreate(sphere);
  ModelUserData a, b;
  // The models hold pointers to these two local records, so changing the kinds in the loop changes
  // what RepairNormal sees without creating new models.
  McdModelSetUserData(first, &a);
  McdModelSetUserData(second, &b);
  const float s = std::sqrt(0.1f);
  const struct {
    int32_t firstKind, secondKind;
    // RepairNormal takes the squared length from its caller, so each row must give the one that
    // matches its input vector: s is sqrt(0.1), hence 0.1.
    float squaredLength;
    float in[3];
    float out[3];
  } cases[] = {
      {MODEL_USER_OBJECT, MODEL_USER_OBJECT, 0.1f, {s, 0, 0}, {s, 1, 0}},
      {MODEL_USER_STATIC_ELEMENT, MODEL_USER_OBJECT, 0.1f, {0, 0, s}, {0, -1, s}},
      {MODEL_USER_OBJECT, MODEL_USER_STATIC_ELEMENT, 0.1f, {0, 0, s}, {0, 1, s}},
      {MODEL_USER_OBJECT, MODEL_USER_OBJECT, 0.5f, {0, 0.5f, 0.5f}, {0, 0.7071068f, 0.7071068f}},
      {MODEL_USER_VOLUME, MODEL_USER_OBJECT, 0.1f, {s, 0, 0}, {s, 0, 0}},
      {MODEL_USER_STATIC_ELEMENT, MODEL_USER_STATIC_ELEMENT, 0.1f, {s, 0, 0}, {s, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstKind << "/" << c.secondKind << " " << c.squaredLength);
    a.kind = c.firstKind;
    b.kind = c.secondKind;
    float n[3] = {c.in[0], c.in[1], c.in[2]};
    CPhysicsContacts::RepairNormal(first, second, c.squaredLength, n);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[k], c.out[k], 1e-5f) << k;
  }
  // Both models were created on the one sphere, so they go before the geometry.
  McdModelDestroy(first);
  McdModelDestroy(second);
  McdGeometryDestroy(sphere);
}

TEST_F(PhysicsContacts, TheMeshObjectsContactValuesGoByBodyName) {
  CMeshObject* box = Object("Box", Template(0), {0, 0, 0});
  CMeshObject* bare = Object("Bare", Template(1), {0, 0, 0});  // "Static BBox": no instance
  // The getters below must work on an object without a physics instance: flags then read as 0 and
  // steps as -1, the same value that means nothing is registered.
  ASSERT_EQ(bare->physicsInst, nullptr);
  EXPECT_EQ(bare->GetContactProcessingFlags(), 0);
  EXPECT_EQ(bare->GetContactPostprocessingFlags(), 0);
  EXPECT_EQ(bare->GetContactStep(), -1);
  EXPECT_EQ(bare->GetSlideStep(), -1);
  EXPECT_EQ(bare->GetLastVelocityScaleStep(), -1);
  // The empty name and "Body" reach the same body: each value is set under one name and read back
  // under the other.
  box->SetContactProcessingFlags(MESHCONTACT_COMPUTE_STATIC, "");
  EXPECT_EQ(box->GetContactProcessingFlags("Body"), MESHCONTACT_COMPUTE_STATIC);
  box->SetContactPostprocessingFlags(MESHCONTACT_LOCALSPACE_AVEARGES, "Body");
  EXPECT_EQ(box->GetContactPostprocessingFlags(""), MESHCONTACT_LOCALSPACE_AVEARGES);
  EXPECT_EQ(box->physicsInst->FindBody("Body"), box->physicsInst->GetBody());
  EXPECT_EQ(box->physicsInst->FindBody("body"), nullptr) << "names are case-sensitive";
  EXPECT_EQ(box->physicsInst->FindBody(nullptr), nullptr);
  EXPECT_STREQ(box->physicsInst->GetBodyName(box->physicsInst->GetBody()), "Body");
  EXPECT_EQ(box->physicsInst->GetBodyName(nullptr), nullptr);
}

}  // namespace

namespace {

// A script told of a hit may delete the object, or the other, at once.
class CDeletingHooks final : public CPhysicsContactHooks {
 public:
  void ContactHit(CBaseObject* object, const ContactReport& report) override {
    // The victim is expected to be one of the two partners of the hit: if it is not the object
    // told, the report's other one is deleted. The pointer is cleared before the deletion, so a
    // hit reported during or after it cannot delete a second time.
    if (victim && gObjectManager) {
      CBaseObject* v = victim == object ? object : report.other;
      victim = nullptr;
      gObjectManager->DeleteObject(v);
      ++deleted;
    }
  }
  void ContactSlide(CBaseObject*, const ContactReport&) override {}
  void Contacts(CBaseObject*, const ContactSummary&) override {}
  void ContactEnd(CBaseObject*) override {}
  void ContactSlideEnd(CBaseObject*) override {}
  void WaterSplash(CBaseObject*, const CVector3&, const CVector3&, MdtBody*) override {}
  CBaseObject* victim = nullptr;
  int deleted = 0;
};

TEST_F(PhysicsContacts, AnObjectDeletedByItsHitEventLeavesTheStepSound) {
  CDeletingHooks hooks;
  // The hooks live on this test's stack, so the installed ones are kept here and put back at the
  // end. The checks in between are EXPECTs, which carry on after a failure, so the restoring line
  // is still reached.
  CPhysicsContactHooks* installed = GetPhysicsContactHooks();
  SetPhysicsContactHooks(&hooks);
  Object("Floor", Template(5, {-500, -10, -500}, {500, 0, 500}), {0, 0, 0});
  CMeshObject* lower = Object("Lower", Template(0), {0, 5, 0});
  CMeshObject* upper = Object("Upper", Template(0), {0, 40, 0});
  // Both boxes ask for hits, so the same contact also concerns the lower box when the upper one is
  // deleted. The no-contact flag adds the contact-end registration, which must not outlive the
  // object either.
  upper->SetContactProcessingFlags(MESHCONTACT_COMPUTE_DYNAMIC_HIT | MESHCONTACT_CALLBACK_NO_CONTACT);
  lower->SetContactProcessingFlags(MESHCONTACT_COMPUTE_DYNAMIC_HIT);
  hooks.victim = upper;
  // The upper box falls 25 units, from its underside at 35 to the lower box's top at 10. The rest
  // of the second keeps the world stepping after the deletion, and the lower box should still lie
  // on the floor at 5.
  Run(1.0);
  EXPECT_EQ(hooks.deleted, 1);
  EXPECT_EQ(manager_->FindObjectByName("Upper"), nullptr);
  EXPECT_NEAR(Y(lower), 5.0f, 0.5f);
  SetPhysicsContactHooks(installed);
}

}  // namespace

namespace {

// Until vehicles carry wheels a tyre (the Gum material) meets objects as an object.
TEST_F(PhysicsContacts, ATyreWithoutAWheelHitsAsAnObject) {
  Object("Floor", Template(5, {-500, -10, -500}, {500, 0, 500}), {0, 0, 0});
  CMeshObject* lower = Object("Lower", Template(0), {0, 5, 0});
  CMeshTemplate* rubber = Template(0);
  rubber->DC_material = 3;
  CMeshObject* tyre = Object("Tyre", rubber, {0, 30, 0});
  // The rest of the test is only about a tyre if template material 3 really ends up as the Gum
  // material on the model, so this is checked first.
  ASSERT_EQ(McdModelGetMaterial(tyre->physicsInst->GetModel()),
            detail_->GetMaterialId(CPhysicsDetail::MATERIAL_GUM));
  tyre->SetContactProcessingFlags(MESHCONTACT_COMPUTE_DYNAMIC_HIT);
  Calls();
  Run(1.0);
  // rfind with position 0 tests for a prefix. Bounces may add further hits, so only the first
  // entry is fixed.
  EXPECT_EQ(Calls().rfind("Tyre:hit=", 0), 0u);
  EXPECT_NEAR(Y(tyre), 15.0f, 0.5f) << "it rests on the box";
  EXPECT_NEAR(Y(lower), 5.0f, 0.5f);
}

}  // namespace

namespace {

TEST_F(PhysicsContacts, ASlideEndArrivesOnceFourStepsAfterTheLastSlide) {
  // With gravity off and the objects 500 units apart, the one slide made by Touch is the only
  // contact, so the step it records is exactly the last one.
  gPhysicsSettings->Gravity = 0.0f;
  gPhysicsSettings->Refresh();
  CMeshObject* a = Object("A", Template(0), {0, 0, 0});
  CMeshObject* b = Object("B", Template(0), {500, 0, 0});
  a->SetContactProcessingFlags(MESHCONTACT_COMPUTE_DYNAMIC_SLIDE | MESHCONTACT_CALLBACK_SLIDE_END);
  Calls();
  SetVelocity(a, {1, 0, 0});
  Touch(a, b);
  EXPECT_EQ(Calls(), "A:slide=1.000/1/Body/B ");
  const int32_t last = a->GetSlideStep();
  EXPECT_EQ(last, detail_->GetStepCount());
  // The list holds the physics instance rather than the mesh object, and the instance is entered
  // as soon as the slide is handled, before another step runs.
  EXPECT_EQ(manager_->GetContactSlideEventList().GetFirst(), a->physicsInst);
  // A slide without the registration bit keeps no step.
  EXPECT_EQ(b->GetSlideStep(), -1);
  int32_t endedAt = -1;
  for (int frame = 0; frame < 20 && endedAt < 0; ++frame) {
    Run(0.001);
    if (Calls() == "A:slideend ") endedAt = detail_->GetStepCount();
  }
  EXPECT_EQ(endedAt, last + 4);
  EXPECT_EQ(a->GetSlideStep(), -1);
  // The objects stay apart for the further 0.2 seconds, so a registration left in place would show
  // up as a second event.
  Run(0.2);
  EXPECT_EQ(Calls(), "") << "once";
}

}  // namespace

namespace {

TEST_F(PhysicsContacts, AHitsPointGoesIntoObjectSpaceAndASplashNamesTheBody) {
  // This replaces the hit callback from SetUp with one that prints the point, the normal and both
  // body names, since the usual one leaves out the vectors.
  Run("function Crate:ContactHitCallback(s, has, p, n, body, other, ob)\n"
      "  note(self, string.format('hit=%.1f,%.1f,%.1f/%.1f,%.1f,%.1f/%s/%s', p.x, p.y, p.z, n.x, n.y, n.z,\n"
      "                           body, ob)) end\n"
      "function Crate:WaterSplashCallback(p, n, body)\n"
      "  note(self, string.format('splash=%.1f,%.1f/%s', p.x, n.y, body)) end\n");
  CMeshObject* a = Object("A", Template(0), {100, 20, 0});
  CMeshObject* b = Object("B", Template(0), {300, 0, 0});
  a->SetContactProcessingFlags(MESHCONTACT_COMPUTE_DYNAMIC_HIT);
  Calls();
  SetVelocity(a, {0, -1, 0});
  // The contact 5 units below A's origin and 10 along x (physics units in, game units out).
  Touch(a, b, {11, 1.5f, 0}, {0, 1, 0});
  // The point is relative to A at (100, 20, 0): 11 * 10 - 100 = 10 and 1.5 * 10 - 20 = -5. No
  // postprocessing flag was set, so unlike the summary's point a hit's point is converted without
  // asking.
  EXPECT_EQ(Calls(), "A:hit=10.0,-5.0,0.0/0.0,1.0,0.0/Body/ ") << "the other body is none of A's";
  // The splash point is passed on as given, 3 staying 3.0 although A stands at x = 100, and the
  // body pointer reaches the script as its name.
  a->CallWaterSplashCallback(CVector3(3, 0, 0), CVector3(0, 1, 0), a->physicsInst->GetBody());
  EXPECT_EQ(Calls(), "A:splash=3.0,1.0/Body ");
}

}  // namespace
