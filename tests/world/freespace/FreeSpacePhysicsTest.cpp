// The free-space map's elements in a real ODE world: crates falling onto faces, terrain and boxes come
// to rest, one-sided faces stop only what comes from their front (the probe meets both sides), hulls
// of flat meshes make no model, the degenerate-normal repair with an element first, a character's
// ground material from the terrain cell under its contact or the box it stands on, the objects' hit,
// slide, summary and contact-end events and the band's velocity loss against elements, and the walls and
// ladders handed to the character.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "physics/PhysicsContactHooks.h"
#include "physics/PhysicsContacts.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsUnits.h"
#include "platform/karma/Karma.h"
#include "tests/physics/PhysicsTestOwners.h"
#include "tests/world/freespace/FreeSpaceFixture.h"
#include "world/terrain/TerrainTile.h"

namespace {

using test::CTestCharacter;

class FreeSpacePhysics : public test::FreeSpaceFixture {
 protected:
  // A flat terrain tile in slot (x, z) as an element, every cell of ground material 5 but cell (3, 4)
  // of 9.
  CFSMTerrainElement* AddTerrain(int x, int z) {
    EXPECT_TRUE(manager_->GetTerrain().CreateTile(x, z));
    auto made = std::make_unique<CFSMTerrainElement>();
    made->Tile = manager_->GetTerrain().GetTile(x, z);
    made->BuildGeometry(*map_);
    for (int cell = 0; cell < 256; ++cell)
      made->CellFlags[cell] =
          static_cast<uint8_t>((made->CellFlags[cell] & 7) | ((cell == 16 * 4 + 3 ? 9 : 5) << 3));
    return Add(std::move(made));
  }
  CMeshTemplate* OneSidedFace(float half) {
    CMeshTemplate* face = FaceTemplate(half);
    face->GetMesh().materials[0].twoSided = 0;
    return face;
  }
  CTestCharacter* Character(const CVector3& at) {
    auto* c = new CTestCharacter(true);
    CMeshTemplate* tmpl = Template(0);
    tmpl->AddReference();
    c->SetTemplate(tmpl);
    manager_->AddObject(c, nullptr);
    c->Rename("Hero");
    c->SetPosition(at);
    c->MakeBody();
    return c;
  }
  static void SetVelocity(CMeshObject* o, const CVector3& v) {
    MdtBodySetLinearVelocity(o->physicsInst->GetBody(), v.x, v.y, v.z);
  }
  static float Speed(CMeshObject* o) {
    float v[3];
    MdtBodyGetLinearVelocity(o->physicsInst->GetBody(), v);
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  }
};

TEST_F(FreeSpacePhysics, ACrateFallsOntoEachKindOfElementAndRestsOnIt) {
  const struct {
    const char* kind;
    bool rests;
  } cases[] = {{"face", true}, {"terrain", true}, {"box", true}, {"box objects pass", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    map_->Reset();
    const std::string kind = c.kind;
    if (kind == "face") AddMesh<CFSMFaceElement>(FaceTemplate(200), Placed({400, 0, 400}));
    if (kind == "terrain") AddTerrain(2, 2);
    if (kind.rfind("box", 0) == 0) {
      CFSMBoxElement* box = AddBox({0, -5, 0}, {400, 10, 400}, Placed({400, 0, 400}));
      if (!c.rests) box->SetCollisionFlags(1 | 4);
    }
    Enter();
    CMeshObject* crate = Object("Crate", Template(0), {400, 40, 400});
    Run(1.5);
    if (c.rests) {
      EXPECT_NEAR(Y(crate), 5.0f, 0.5f);
      EXPECT_LT(Speed(crate), 0.05f);
    } else {
      EXPECT_LT(Y(crate), -20.0f);
    }
    crate->DeleteChildrenAndUnlink();
    delete crate;
  }
}

TEST_F(FreeSpacePhysics, AOneSidedFaceStopsACrateOnlyFromItsFront) {
  const struct {
    bool oneSided;
    bool restsOnTop;
  } cases[] = {{false, false}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.oneSided);
    map_->Reset();
    AddMesh<CFSMFaceElement>(c.oneSided ? OneSidedFace(200) : FaceTemplate(200), Placed({400, 0, 400}));
    Enter();
    // Thrown up from just below: through a one-sided face, then back down onto its front.
    CMeshObject* crate = Object("Crate", Template(0), {400, -8, 400});
    SetVelocity(crate, {0, 7, 0});
    Run(3.0);
    if (c.restsOnTop) {
      EXPECT_NEAR(Y(crate), 5.0f, 0.5f);
    } else {
      EXPECT_LT(Y(crate), -10.0f);
    }
    crate->DeleteChildrenAndUnlink();
    delete crate;
  }
}

TEST_F(FreeSpacePhysics, TheFaceFilterKeepsOneSidedTrianglesForWhatIsInFrontAndForTheProbe) {
  CFSMFaceElement* face = AddMesh<CFSMFaceElement>(OneSidedFace(50), Placed({400, 0, 400}));
  Enter();
  ASSERT_NE(face->Model, nullptr);
  CMeshObject* crate = Object("Crate", Template(0), {0, 500, 0});
  McdGeometry* ball = McdSphereCreate(0.5f);
  McdModel* probe = McdModelCreate(ball);
  CContactTestResult test;
  McdModelSetUserData(probe, &test.userData);
  alignas(16) float place[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 40, 0, 40, 1};
  McdModelSetTransformPtr(probe, place);
  const struct {
    float y;  // physics units, of the other model
    bool crateKept, probeKept;
  } cases[] = {{0.3f, true, true}, {-0.3f, false, true}, {30.0f, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.y);
    place[13] = c.y;
    McdModelUpdate(probe);
    MdtBodySetPosition(crate->physicsInst->GetBody(), 40, c.y, 40);
    McdModelUpdate(crate->physicsInst->GetModel());
    EXPECT_EQ(FSMFaceTriangleCallback(face->Model, crate->physicsInst->GetModel(), 0, nullptr), c.crateKept);
    EXPECT_EQ(FSMFaceTriangleCallback(face->Model, probe, 1, nullptr), c.probeKept);
  }
  McdModelDestroy(probe);
  McdGeometryDestroy(ball);
}

TEST_F(FreeSpacePhysics, AHullOfAFlatMeshMakesNoModelAndTheOthersStillEnterTheWorld) {
  CFSMConvexElement* flat = AddMesh<CFSMConvexElement>(FaceTemplate(20), Placed({100, 0, 100}));
  CFSMBoxElement* box = AddBox({0, 0, 0}, {10, 10, 10}, Placed({300, 5, 100}));
  Enter();
  EXPECT_EQ(flat->Model, nullptr);
  EXPECT_EQ(flat->Geometry, nullptr);
  ASSERT_NE(box->Model, nullptr);
  EXPECT_TRUE(McdModelIsInSpace(box->Model));
  EXPECT_TRUE(McdSpaceIsModelFrozen(box->Model));
  EXPECT_EQ(McdModelGetUserData(box->Model), &box->UserData);
}

TEST_F(FreeSpacePhysics, ADegenerateNormalPointsDownWithTheElementFirst) {
  CFSMBoxElement* box = AddBox({0, 0, 0}, {10, 10, 10}, Placed({300, 5, 100}));
  Enter();
  CMeshObject* crate = Object("Crate", Template(0), {300, 50, 100});
  float normal[3] = {0.1f, 0.0f, 0.2f};
  CPhysicsContacts::RepairNormal(box->Model, crate->physicsInst->GetModel(), 0.05f, normal);
  EXPECT_EQ(normal[1], -1.0f);
  EXPECT_EQ(normal[0], 0.1f);
  float reversed[3] = {0.1f, 0.0f, 0.2f};
  CPhysicsContacts::RepairNormal(crate->physicsInst->GetModel(), box->Model, 0.05f, reversed);
  EXPECT_EQ(reversed[1], 1.0f);
}

TEST_F(FreeSpacePhysics, ACharacterOnTerrainTakesTheGroundMaterialOfTheCellUnderItsFirstContact) {
  CFSMTerrainElement* terrain = AddTerrain(2, 2);
  Enter();
  // Dropped onto the middle of cell (3, 4).
  CTestCharacter* hero = Character({320 + 35, 60, 320 + 45});
  Run(2.0);
  EXPECT_EQ(hero->groundMaterial, 9);
  EXPECT_TRUE(hero->physicsInst->IsTouching());
  // The contact alone, the terrain second: outside the tile's 16 x 16 cells nothing changes.
  const struct {
    const char* what;
    float x, z;  // physics units
    uint8_t losOnly;
    int32_t material;
  } cases[] = {{"beyond the tile", 32 + 16.5f, 32 + 4.5f, 0, -1},
               {"before the tile", 32 - 1.5f, 32 + 4.5f, 0, -1},
               {"in cell (3, 4)", 32 + 3.5f, 32 + 4.5f, 0, 9},
               {"in cell (0, 0)", 32 + 0.5f, 32 + 0.5f, 0, 5},
               {"only for sight", 32 + 3.5f, 32 + 4.5f, 1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hero->groundMaterial = -1;
    terrain->LOSOnly = c.losOnly;
    McdContact raw{{c.x, 0, c.z}, {0, 1, 0}, -0.01f};
    McdIntersectResult result{hero->physicsInst->GetModel(), terrain->Model, &raw, 1, {0, 1, 0}, true};
    MdtContactGroup group{hero->physicsInst->GetBody(), nullptr, nullptr, 0};
    EXPECT_EQ(CPhysicsContacts::CharacterContact(&result, &group), c.losOnly == 0);
    EXPECT_EQ(hero->groundMaterial, c.material);
  }
}

// The contact events of an object against static elements: a crate that lands on a box element hears its
// hit (with no other object), one pushed along it its slide and then the slide's end, a summary gives the
// mean contact point, and lifting it ends its contact.
TEST_F(FreeSpacePhysics, ACrateLandingOnAStaticElementHearsItsHitSlideSummaryAndContactEnd) {
  Run("local function r(v) if math.abs(v) < 0.005 then return 0 end return v end\n"
      "function Crate:ContactHitCallback(s, has, p, n, body, other, ob)\n"
      "  note(self, string.format('hit=%.1f/%s/%.2f', s, tostring(other), n.y)) end\n"
      "function Crate:ContactSlideCallback(s, has, p, n, body, other, ob)\n"
      "  note(self, string.format('slide/%s', tostring(other))) end\n"
      "function Crate:ContactsCallback(has, p, n, other)\n"
      "  note(self, string.format('sum=%.1f/%s', r(p.y), tostring(other))) end\n"
      "function Crate:ContactEndCallback() note(self, 'end') end\n"
      "function Crate:ContactSlideEndCallback() note(self, 'slideend') end\n");
  AddBox({0, -5, 0}, {400, 10, 400}, Placed({400, 0, 400}));
  Enter();
  CMeshObject* crate = Object("Crate", Template(0), {400, 40, 400});
  crate->physicsInst->SetOffscreenFreezing(false);
  crate->SetContactProcessingFlags(MESHCONTACT_COMPUTE_STATIC_HIT | MESHCONTACT_CALLBACK_NO_CONTACT);
  Run("calls = ''");
  Run(1.0);
  std::string calls = Global("calls");
  // It fell 35 units (3.5 physics units): about 8.3 units a second at the floor.
  const size_t hit = calls.find("Crate:hit=");
  ASSERT_NE(hit, std::string::npos) << calls;
  float strength = 0;
  ASSERT_EQ(std::sscanf(calls.c_str() + hit, "Crate:hit=%f", &strength), 1);
  EXPECT_NEAR(strength, 8.3f, 1.5f);
  EXPECT_NE(calls.find("/nil/1.00"), std::string::npos)
      << "no other object; the normal points up out of the box";
  EXPECT_EQ(calls.find("end"), std::string::npos) << "still touching";

  crate->SetContactProcessingFlags(MESHCONTACT_COMPUTE_STATIC_SLIDE | MESHCONTACT_COMPUTE_STATIC_AVEARGES |
                                   MESHCONTACT_CALLBACK_SLIDE_END | MESHCONTACT_CALLBACK_NO_CONTACT);
  Run("calls = ''");
  SetVelocity(crate, {2, 0, 0});
  Run(2.0);
  calls = Global("calls");
  EXPECT_NE(calls.find("Crate:slide/nil"), std::string::npos) << calls;
  EXPECT_TRUE(calls.find("Crate:sum=0.0/nil") != std::string::npos ||
              calls.find("Crate:sum=-0.0/nil") != std::string::npos)
      << "the mean contact point lies on the box's top: " << calls;
  EXPECT_NE(calls.find("Crate:slideend"), std::string::npos) << "it stopped sliding";
  EXPECT_EQ(calls.find("Crate:end"), std::string::npos) << calls;

  Run("calls = ''");
  crate->Teleport(CVector3(400, 300, 400), CVector3(0, 0, 0));
  Run(0.3);
  EXPECT_NE(Global("calls").find("Crate:end"), std::string::npos) << "lifted off, its contact ends";
}

// A band element takes away the share of the velocity that the crate's template names, once, as the crate
// hits it: the crate glancing off a band keeps less than half of the speed along the wall that it keeps
// off a plain wall (the impact's friction takes its part of both).
TEST_F(FreeSpacePhysics, ACrateHittingABandLosesItsTemplatesShareOfItsVelocity) {
  float along[2] = {0, 0};
  gPhysicsSettings->Gravity = 0.0f;
  for (const bool band : {false, true}) {
    SCOPED_TRACE(band ? "band" : "plain");
    map_->Reset();
    CFSMBoxElement* wall = AddBox({0, 0, 0}, {10, 400, 400}, Placed({500, 0, 400}));
    if (band) wall->AddKindFlags(CFSMElement::KIND_FLAG_BAND);
    Enter();
    gPhysicsSettings->Refresh();
    CMeshTemplate* tmpl = Template(0);
    tmpl->Static_collision_velocity_lose = 0.5f;
    CMeshObject* crate = Object("Crate", tmpl, {470, 50, 400});
    crate->physicsInst->SetOffscreenFreezing(false);
    SetVelocity(crate, {3, 0, 2});
    Run(1.2);
    float v[3];
    MdtBodyGetLinearVelocity(crate->physicsInst->GetBody(), v);
    along[band ? 1 : 0] = v[2];
    manager_->DeleteObject(crate);
  }
  gPhysicsSettings->Gravity = 9.81f;
  gPhysicsSettings->Refresh();
  EXPECT_GT(along[0], 0.3f);
  EXPECT_LT(along[1], 0.6f * along[0]) << along[0] << " " << along[1];
}

// A character standing on a box element made from a template takes the template's ground material; a
// wall element goes to the character's wall mode and a ladder becomes its ladder element.
TEST_F(FreeSpacePhysics, ACharacterOnABoxTakesItsTemplatesGroundMaterialAndIsHandedWallsAndLadders) {
  CMeshTemplate* stone = Template(1, {-200, -10, -200}, {200, 0, 200});
  CMeshMaterial material;
  material.endTriangle = 0;
  material.environmentMaterial = 7;
  stone->GetMesh().materials.push_back(material);
  CFSMBoxElement* floor = AddBox({0, -5, 0}, {400, 10, 400}, Placed({400, 0, 400}));
  floor->Template = stone;
  CFSMBoxElement* wall = AddBox({0, 0, 0}, {10, 100, 100}, Placed({460, 50, 400}));
  wall->AddKindFlags(CFSMElement::KIND_FLAG_WALL);
  CFSMBoxElement* ladder = AddBox({0, 0, 0}, {10, 100, 10}, Placed({340, 50, 400}));
  ladder->AddKindFlags(CFSMElement::KIND_FLAG_LADDER);
  Enter();
  CTestCharacter* hero = Character({400, 30, 400});
  Run(1.5);
  EXPECT_EQ(hero->groundMaterial, 7);
  EXPECT_EQ(hero->wallContact, nullptr);
  EXPECT_EQ(hero->ladderContact, nullptr);
  for (CFSMBoxElement* element : {wall, ladder}) {
    const bool isWall = element == wall;
    SCOPED_TRACE(isWall ? "wall" : "ladder");
    McdContact raw{{0, 5, 0}, {isWall ? -1.0f : 1.0f, 0, 0}, -0.01f};
    McdIntersectResult result{hero->physicsInst->GetModel(), element->Model, &raw, 1, {1, 0, 0}, true};
    MdtContactGroup group{hero->physicsInst->GetBody(), nullptr, nullptr, 0};
    CPhysicsContacts::CharacterContact(&result, &group);
    EXPECT_EQ(isWall ? hero->wallContact : hero->ladderContact, element);
  }
  EXPECT_EQ(hero->groundMaterial, 7) << "neither stands";
}

}  // namespace
