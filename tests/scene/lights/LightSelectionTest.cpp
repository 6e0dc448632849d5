// Light selection from the terrain grid's cells, the current light set, the light sets of render items
// bound to GL lights (read back with glGetLight), and a lit sphere drawn through the render queue.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "scene/lights/ObjectLightList.h"
#include "tests/render/lights/LightFixture.h"

namespace test {
namespace {

class LightSelection : public LightFixture {
 protected:
  // A record at the point, full intensity within 50 units, its colour's red giving its intensity.
  CLightSource* AddLight(const CVector3& at, float intensity, bool prioritized = false) {
    // Each record is allocated on its own, so its address stays the same when the vector grows.
    // The grid's cells and the light lists refer to it by that pointer.
    lights_.push_back(std::make_unique<CLightSource>());
    CLightSource* light = lights_.back().get();
    light->SetRange(50, 100);
    light->SetColor(Vector(intensity, 0, 0, 1));
    light->position = Vector(at.x, at.y, at.z, 1);
    light->prioritized = prioritized ? 1 : 0;
    // Comes after the range and the position, as these decide which cells list the light. Flags
    // that a test sets later on the returned pointer need no second call.
    light->UpdateInGrid();
    return light;
  }
  std::vector<CLightSource*> Selected(const CObjectLightList& list) {
    std::vector<CLightSource*> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetEntry(i).light);
    return out;
  }
  // gCurrentLightSet is global: it shows the lights of the last selection that reached it,
  // whichever list made that selection.
  std::vector<CLightSource*> Pending() {
    std::vector<CLightSource*> out;
    for (int i = 0; i < gCurrentLightSet.GetCount(); ++i) out.push_back(gCurrentLightSet.GetPending(i));
    return out;
  }

  std::vector<std::unique_ptr<CLightSource>> lights_;
  // 800 is the border between cells 4 and 5, which are 160 units wide.
  const CVector3 centre_{800, 0, 800};
};

TEST_F(LightSelection, TheEightStrongestLightsAreKeptWithPrioritisedOnesInFront) {
  CBaseObject* object = MakeObject(centre_.x, centre_.y, centre_.z);
  std::vector<CLightSource*> byStrength;
  // The strengths run from 0.1 to 0.9 at the same point, so distance plays no part. The
  // prioritised light takes one of the eight places despite its 0.01, the seven strongest others
  // fill the rest, and 0.1 and 0.2 drop out.
  for (int i = 0; i < 9; ++i) byStrength.push_back(AddLight(centre_, 0.1f * static_cast<float>(i + 1)));
  CLightSource* weak = AddLight(centre_, 0.01f, true);
  CObjectLightList list;
  ASSERT_EQ(list.GetCapacity(), 8);
  list.SelectLightsAtObject(object);
  const std::vector<CLightSource*> expected = {weak,          byStrength[8], byStrength[7], byStrength[6],
                                               byStrength[5], byStrength[4], byStrength[3], byStrength[2]};
  EXPECT_EQ(Selected(list), expected);
  // The current light set got the same lights in the same order.
  EXPECT_EQ(Pending(), expected);
}

TEST_F(LightSelection, MaxLightsPerObjectLimitsTheListButNeverBeyondTheHardware) {
  CBaseObject* object = MakeObject(centre_.x, centre_.y, centre_.z);
  for (int i = 0; i < 10; ++i) AddLight(centre_, 0.1f * static_cast<float>(i + 1));
  // Each pair is the setting and the expected count. 12 is cut to the 8 lights of the hardware,
  // and 0 also gives 8, so it does not mean that no lights are allowed.
  const int cases[][2] = {{3, 3}, {12, 8}, {0, 8}};
  for (const auto& c : cases) {
    rendering_->Max_lights_per_object = c[0];
    CObjectLightList list;
    list.SelectLightsAtObject(object);
    EXPECT_EQ(list.GetCount(), c[1]) << c[0];
    EXPECT_FLOAT_EQ(list.GetEntry(0).intensity, 1.0f);
    // With c lights kept out of strengths 0.1 to 1.0, the weakest is 0.1 * (11 - c): 0.8 for three
    // lights and 0.3 for eight.
    EXPECT_FLOAT_EQ(list.GetEntry(c[1] - 1).intensity, 0.1f * static_cast<float>(11 - c[1]));
  }
}

TEST_F(LightSelection, InsertionOrderOfPrioritisedAndEqualLights) {
  CObjectLightList list;
  CLightSource* strong = AddLight(centre_, 5.0f);
  CLightSource* p1 = AddLight(centre_, 0.01f, true);
  CLightSource* p2 = AddLight(centre_, 0.02f, true);
  CLightSource* equal = AddLight(centre_, 5.0f);
  // The prioritised lights go in front of strong although they arrive later and are far weaker. An
  // equally strong light goes behind the one already listed, and inserting strong a second time
  // changes nothing.
  for (CLightSource* light : {strong, p1, p2, equal, strong}) list.InsertLight(light, centre_);
  EXPECT_EQ(Selected(list), (std::vector<CLightSource*>{p2, p1, strong, equal}));
}

TEST_F(LightSelection, ALightListedInEveryCellOfTheObjectStandsOnce) {
  CBaseObject* object = MakeObject(960, 0, 960);  // on the corner of cells 5 and 6
  ASSERT_EQ(object->cellRange[0], 5);
  ASSERT_EQ(object->cellRange[1], 6);
  CLightSource* light = AddLight(CVector3(960, 0, 960), 1.0f);
  // Makes sure that the light spans two cells along x, as the object does. Otherwise it would be
  // met only once and the check for duplicates would prove nothing.
  ASSERT_EQ(light->cellRange[1] - light->cellRange[0], 1);
  CObjectLightList list;
  list.SelectLightsAtObject(object);
  EXPECT_EQ(Selected(list), std::vector<CLightSource*>{light});
}

TEST_F(LightSelection, FiltersSkipDisabledInactiveAndUnflaggedLights) {
  CBaseObject* object = MakeObject(centre_.x, centre_.y, centre_.z);
  CLightSource* plain = AddLight(centre_, 0.5f);
  CLightSource* disabled = AddLight(centre_, 0.9f);
  disabled->enabled = 0;
  CLightSource* character = AddLight(centre_, 0.4f);
  character->affectsCharacters = 1;
  CLightSource* dynamic = AddLight(centre_, 0.3f);
  // Without the hold to 1, this light would count as 0.3 / 0.5 = 0.6 and stand in front of plain
  // with its 0.5.
  dynamic->dynamic = 1;
  CObjectLightList all, characters, dynamics;
  all.SelectLightsAtObject(object);
  characters.SelectCharacterLights(object);
  dynamics.SelectDynamicLights(object);
  // The dynamic light's OpenGL-model attenuation at distance 0 is 1 / 0.5, held to 1.
  EXPECT_EQ(Selected(all), (std::vector<CLightSource*>{plain, character, dynamic}));
  EXPECT_EQ(Selected(characters), std::vector<CLightSource*>{character});
  EXPECT_EQ(Selected(dynamics), std::vector<CLightSource*>{dynamic});
}

TEST_F(LightSelection, DefaultLightOrNoDynamicLightingLeavesTheCurrentSetAlone) {
  CBaseObject* object = MakeObject(centre_.x, centre_.y, centre_.z);
  CLightSource* light = AddLight(centre_, 1.0f);
  CObjectLightList first;
  first.SelectLightsAtObject(object);
  ASSERT_EQ(Pending(), std::vector<CLightSource*>{light});
  // A stronger light is added so that a rebuilt set would differ from the old one. If it were
  // still {light} by coincidence, the checks below could not tell.
  AddLight(centre_, 2.0f);
  rendering_->Use_default_light = 1;
  CObjectLightList gated;
  gated.SelectLightsAtObject(object);
  EXPECT_EQ(gated.GetCount(), 0);
  EXPECT_EQ(Pending(), std::vector<CLightSource*>{light});
  rendering_->Use_default_light = 0;
  rendering_->Dynamic_lighting = 0;
  CObjectLightList off;
  off.SelectLightsAtObject(object);
  off.Apply();
  EXPECT_EQ(Pending(), std::vector<CLightSource*>{light});
}

TEST_F(LightSelection, ADeletedLightObjectIsNoLongerSelected) {
  CBaseObject* object = MakeObject(centre_.x, centre_.y, centre_.z);
  auto* lamp = MakeLight<CPointLightObject>(centre_.x + 10, 0, centre_.z);
  CObjectLightList before;
  before.SelectLightsAtObject(object);
  ASSERT_EQ(Selected(before), std::vector<CLightSource*>{&lamp->GetLightSource()});
  Delete(lamp);
  // Goes through the whole grid of 64 by 64 cells, because a pointer to the deleted record left in
  // any of them would be followed by a later selection. The list named before still holds such a
  // pointer and is not read again.
  for (int x = 0; x < 64; ++x) {
    for (int z = 0; z < 64; ++z) ASSERT_EQ(Cell(x, z).Lights.Count(), 0) << x << " " << z;
  }
  CObjectLightList after;
  after.SelectLightsAtObject(object);
  EXPECT_EQ(after.GetCount(), 0);
}

TEST_F(LightSelection, SpecularSourceAveragesOnceEachAndPlacesDirectionalLightsAHundredUnitsAway) {
  CBaseObject* object = MakeObject(960, 0, 960);  // four cells
  CLightSource sun;
  sun.position = Vector(0, 1, 0, 0);
  sun.specularSource = 1;
  sun.SetColor(Vector(0.5f, 0.5f, 0.5f, 1));
  sun.UpdateInGrid();
  ComputeObjectSpecularSource(object);
  const CSpecularSource& s = gCurrentLightSet.SpecularSource();
  EXPECT_FLOAT_EQ(s.position.x, 960.0f);
  EXPECT_FLOAT_EQ(s.position.y, 100.0f);
  EXPECT_FLOAT_EQ(s.position.w, 1.0f);
  EXPECT_FLOAT_EQ(s.colour.x, 0.5f);
  EXPECT_FLOAT_EQ(s.attenuation[0], 1.0f);
  EXPECT_FLOAT_EQ(s.attenuation[2], 0.0f);
  // The sun is listed in all four cells of the object. The stamp of the current pass marks it as
  // already counted, which keeps its weight from being added four times.
  EXPECT_EQ(sun.visitStamp, gLightVisitCounter);
  // A second, positional source of the same weight pulls the average half way.
  CLightSource* lamp = AddLight(CVector3(960, 0, 960), 0.5f);
  lamp->specularSource = 1;
  ComputeObjectSpecularSource(object);
  // The sun stands at y 100 and the lamp at y 0, so equal weights give 50. The constant
  // attenuation is averaged in the same way, with the sun contributing 1.
  EXPECT_FLOAT_EQ(gCurrentLightSet.SpecularSource().position.y, 50.0f);
  EXPECT_NEAR(gCurrentLightSet.SpecularSource().attenuation[0], 0.5f * (1.0f + lamp->constantAttenuation),
              1e-6);
}

// OpenGL returns the position in eye space, so callers need an identity model-view matrix when the
// light is set to read world coordinates here.
Vector GLLightPosition(int index) {
  GLfloat v[4] = {0, 0, 0, 0};
  glGetLightfv(static_cast<GLenum>(GL_LIGHT0 + index), GL_POSITION, v);
  return Vector(v[0], v[1], v[2], v[3]);
}

TEST_F(LightSelection, ALightStillBoundToAnItemSlotKeepsItsGLLight) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  CLightSource* a = AddLight(CVector3(100, 0, 0), 1.0f);
  CLightSource* b = AddLight(CVector3(200, 0, 0), 1.0f);
  CLightSource* c = AddLight(CVector3(300, 0, 0), 1.0f);
  CGLLightCache item;
  // b occupies slot 5 before the new set arrives. Apply must find it there and leave it, then fill
  // the free slots from 0 on with the others: a goes to 0 and c to 1, though c is third in the
  // set.
  item.UploadSlot(5, b);  // left from the item's previous draw
  gCurrentLightSet.BeginLights();
  for (CLightSource* light : {a, b, c}) gCurrentLightSet.AddLight(light);
  gCurrentLightSet.SetAmbient(Vector(0.1f, 0.2f, 0.3f, 1));
  item.CopyFrom(gCurrentLightSet);
  item.Apply();
  EXPECT_FLOAT_EQ(GLLightPosition(5).x, 200.0f);
  EXPECT_FLOAT_EQ(GLLightPosition(0).x, 100.0f);
  EXPECT_FLOAT_EQ(GLLightPosition(1).x, 300.0f);
  for (int i = 0; i < 8; ++i) {
    // All eight lights are checked, so one left enabled from an earlier draw would be noticed too.
    EXPECT_EQ(glIsEnabled(static_cast<GLenum>(GL_LIGHT0 + i)) == GL_TRUE, i == 0 || i == 1 || i == 5) << i;
  }
  GLfloat ambient[4] = {};
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  EXPECT_FLOAT_EQ(ambient[1], 0.2f);
  // The matched light is no longer pending: its colour reads as none.
  EXPECT_FLOAT_EQ(item.GetLightColor(1).w, 0.0f);
  EXPECT_FLOAT_EQ(item.GetLightColor(0).x, 1.0f);
}

// A sphere of triangles with outward normals, as a render item.
struct CSphere {
  CSphere(const CVector3& centre, float radius) : vertices(true), range(nullptr, PRIM_TRIANGLES) {
    constexpr int kRings = 24, kSegments = 32;
    auto point = [&](int ring, int segment, std::vector<CVector3>& p, std::vector<CVector3>& n) {
      const float theta = std::numbers::pi_v<float> * static_cast<float>(ring) / kRings;
      const float phi = 2.0f * std::numbers::pi_v<float> * static_cast<float>(segment) / kSegments;
      const CVector3 normal(std::sin(theta) * std::cos(phi), std::cos(theta),
                            std::sin(theta) * std::sin(phi));
      n.push_back(normal);
      p.push_back(centre + normal * radius);
    };
    std::vector<CVector3> positions, normals;
    for (int r = 0; r < kRings; ++r) {
      for (int s = 0; s < kSegments; ++s) {
        // Splits each patch between two rings and two segments into two triangles, which gives 24
        // * 32 * 6 = 4608 vertices without sharing. At the poles one triangle of each patch
        // collapses to a line and covers no pixels.
        for (const auto& [dr, ds] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}})
          point(r + dr, s + ds, positions, normals);
      }
    }
    vertices.SetArrays(static_cast<int>(positions.size()), positions.data(), normals.data(), nullptr, nullptr,
                       nullptr, nullptr);
    range.SetRange(0, static_cast<int>(positions.size()));
    item = std::make_unique<CRenderItem>(&range, &vertices, nullptr);
  }
  CVertexBuffer vertices;
  CAGPIndexBufferRange range;
  std::unique_ptr<CRenderItem> item;
};

TEST_F(LightSelection, ASphereLitByOneRedPointLightIsRedOnTheSideFacingIt) {
  // World units are pixels; the view looks down -z with the identity model-view.
  CBaseObject* owner = MakeObject(160, 120, 0);
  auto* lamp = MakeLight<CPointLightObject>(420, 120, 60);
  lamp->Color = Vector(1, 0, 0, 1);
  lamp->Light_model_mode = CLightSource::MODEL_OPENGL;
  lamp->UpdateProperties();
  // The sphere's centre is about 267 units from the lamp, well inside the near range of 400, so
  // the falloff does not darken the lit side.
  lamp->SetScale(CVector3(400, 1000, 1));
  CObjectLightList list;
  // The owner stands at the sphere's centre and is used for the selection only. The lights reach
  // the item through the current light set, so they are selected before it is queued.
  list.SelectLightsAtObject(owner);
  ASSERT_EQ(list.GetCount(), 1);

  CSphere sphere(CVector3(160, 120, 0), 80);
  AddToRenderQueue(sphere.item.get());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -200, 200);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  FlushRenderQueue(-1.0f);

  // Both pixels lie 65 to the side of the centre, where the sphere's surface is at z = 46.6. At
  // 225 the normal (0.81, 0, 0.58) gives a cosine of about 0.85 towards the lamp, or a red of some
  // 217. At 95 the normal points away from it and the cosine is negative.
  const Rgba facing = Pixel(225, 120), away = Pixel(95, 120);
  EXPECT_GT(facing[0], 150) << facing[0] << " " << facing[1] << " " << facing[2];
  EXPECT_LT(facing[1], 10);
  EXPECT_LT(facing[2], 10);
  EXPECT_LT(away[0], 10);
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
}

}  // namespace
}  // namespace test
