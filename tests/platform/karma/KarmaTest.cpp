// The physics kit on real ODE worlds: bodies resting on static shapes, the pair table and disabled
// pairs, per-pair callbacks and the normal convention, convex hulls and triangle lists, the world's
// clamps and broken bodies, bodies of a fixed orientation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/karma/Karma.h"
#include "platform/karma/KarmaJoints.h"

namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class Kit : public ::testing::Test {
 protected:
  void SetUp() override {
    universe_ = MstUniverseCreate(KaUniverseLimits{});
    world_ = MstUniverseGetWorld(universe_);
    space_ = MstUniverseGetSpace(universe_);
    bridge_ = MstUniverseGetBridge(universe_);
    MdtWorldSetGravity(world_, 0, -9.81f, 0);
    MdtWorldSetAutoDisable(world_, true);
    MdtWorldSetAutoDisableTime(world_, 0.2f);
    MdtWorldSetAutoDisableThresholds(world_, 0.03f, 0.01f, 0.05f, 0.05f);
    MdtWorldSetMassClamp(world_, 10000.0f);
    MdtWorldSetInertiaClamp(world_, 1000.0f);
    MdtWorldSetEpsilon(world_, 0.001f);
    MdtWorldSetGamma(world_, 0.2f);
    table_[0] = 14;
    table_[1] = 4;
    McdSpaceSetPairTable(space_, table_);
  }
  void TearDown() override {
    for (McdModel* model : models_) McdModelDestroy(model);
    for (float* matrix : matrices_) delete[] matrix;
    MstUniverseDestroy(universe_);
  }

  // A static box (no body) centred at y with the given edge lengths.
  McdModel* StaticBox(float x, float y, float z, float dx, float dy, float dz, int32_t type = 0) {
    McdGeometry* geometry = McdBoxCreate(dx, dy, dz);
    McdModel* model = McdModelCreate(geometry);
    McdGeometryDestroy(geometry);
    float* matrix = new float[16];
    std::copy(kIdentity, kIdentity + 16, matrix);
    matrix[12] = x;
    matrix[13] = y;
    matrix[14] = z;
    matrices_.push_back(matrix);
    McdModelSetTransformPtr(model, matrix);
    EXPECT_TRUE(McdSpaceInsertModel(space_, model, type));
    McdSpaceFreezeModel(model);
    models_.push_back(model);
    return model;
  }
  // A dynamic model on a new body at (x, y, z).
  McdModel* Dynamic(McdGeometry* geometry, float x, float y, float z, int32_t type = 0) {
    McdModel* model = McdModelCreate(geometry);
    McdGeometryDestroy(geometry);
    MdtBody* body = MdtBodyCreate(world_);
    McdModelSetBody(model, body);
    MdtBodySetPosition(body, x, y, z);
    EXPECT_TRUE(McdSpaceInsertModel(space_, model, type));
    models_.push_back(model);
    return model;
  }
  void Step(int steps) {
    for (int i = 0; i < steps; ++i) MstUniverseStep(universe_, 0.03f);
  }
  static float Y(McdModel* model) {
    float p[3];
    MdtBodyGetPosition(McdModelGetBody(model), p);
    return p[1];
  }
  // Sets the table's bit of two types: kept apart.
  void KeepApart(int a, int b) {
    const int i = std::min(a, b), j = std::max(a, b), bit = i + j * (j + 1) / 2;
    table_[2 + bit / 32] |= static_cast<int32_t>(1u << (bit % 32));
  }

  MstUniverse* universe_ = nullptr;
  MdtWorld* world_ = nullptr;
  McdSpace* space_ = nullptr;
  MstBridge* bridge_ = nullptr;
  int32_t table_[6] = {};
  std::vector<McdModel*> models_;
  std::vector<float*> matrices_;
};

TEST_F(Kit, BoxesDroppedOnAStaticBoxComeToRestOnItAndFallAsleep) {
  StaticBox(0, -0.5f, 0, 20, 1, 20);
  McdModel* a = Dynamic(McdBoxCreate(1, 1, 1), 0, 3, 0);
  McdModel* b = Dynamic(McdBoxCreate(1, 1, 1), 0.2f, 5, 0);
  Step(400);
  EXPECT_NEAR(Y(a), 0.5f, 0.05f);
  EXPECT_NEAR(Y(b), 1.5f, 0.1f);
  EXPECT_FALSE(MdtBodyIsEnabled(McdModelGetBody(a)));
  EXPECT_FALSE(MdtBodyIsEnabled(McdModelGetBody(b)));
  EXPECT_EQ(MdtWorldGetEnabledBodyCount(world_), 0);
  EXPECT_EQ(MdtWorldGetBodyCount(world_), 2);
  // A sleeping body that is pushed wakes and moves.
  MdtBodyEnable(McdModelGetBody(b));
  MdtBodySetLinearVelocity(McdModelGetBody(b), 0, 3, 0);
  Step(5);
  EXPECT_GT(Y(b), 1.6f);
}

TEST_F(Kit, ThePairTableTheDisabledPairsAndRestingModelsDecideWhatIsTested) {
  McdModel* floor = StaticBox(0, -0.5f, 0, 20, 1, 20, 1);
  McdModel* kept = Dynamic(McdBoxCreate(1, 1, 1), -3, 1, 0, 2);
  McdModel* disabled = Dynamic(McdBoxCreate(1, 1, 1), 0, 1, 0, 2);
  McdModel* resting = Dynamic(McdBoxCreate(1, 1, 1), 3, 1, 0, 2);
  KeepApart(1, 3);
  EXPECT_TRUE(McdSpacePairMayCollide(floor, kept));
  McdSpaceDisablePair(floor, disabled);
  EXPECT_TRUE(McdSpaceIsPairDisabled(disabled, floor));
  EXPECT_FALSE(McdSpacePairMayCollide(floor, disabled));
  // Types 1 and 2 apart: the first box falls through the floor.
  KeepApart(1, 2);
  EXPECT_FALSE(McdSpacePairMayCollide(floor, kept));
  MdtBodyDisable(McdModelGetBody(resting));
  EXPECT_FALSE(McdSpacePairMayCollide(floor, resting)) << "two resting models";
  table_[2] = table_[3] = 0;
  Step(40);
  EXPECT_NEAR(Y(kept), 0.5f, 0.05f);
  EXPECT_LT(Y(disabled), -1.0f) << "a disabled pair never meets";
  EXPECT_FLOAT_EQ(Y(resting), 1.0f) << "a disabled body does not fall";
  // Removing a model drops its disabled pairs.
  McdSpaceRemoveModel(disabled);
  EXPECT_FALSE(McdModelIsInSpace(disabled));
  EXPECT_FALSE(McdSpaceIsPairDisabled(disabled, floor));
  EXPECT_EQ(McdModelGetCollisionType(disabled), -1);
  EXPECT_EQ(McdSpaceGetModelCount(space_), 3);
  EXPECT_EQ(McdSpaceGetModel(space_, 1), kept) << "the others keep their order";
}

// A model on a body taken out of the space and put back while another model has moved since the last
// pass (as freezing and unfreezing an object's physics does) is met by the next pass like the others:
// the pass neither stops on a stale box nor misses the moved model.
TEST_F(Kit, AModelPutBackIntoTheSpaceWhileAnotherHasMovedIsMetByTheNextPass) {
  StaticBox(0, -0.5f, 0, 20, 1, 20);
  McdModel* moved = Dynamic(McdBoxCreate(1, 1, 1), -3, 3, 0);
  McdModel* again = Dynamic(McdBoxCreate(1, 1, 1), 3, 3, 0);
  // The second body asleep: the step moves only the first, whose shape is marked moved.
  MdtBodyDisable(McdModelGetBody(again));
  Step(2);
  McdSpaceRemoveModel(again);
  ASSERT_TRUE(McdSpaceInsertModel(space_, again, 0));
  MdtBodyEnable(McdModelGetBody(again));
  Step(60);
  EXPECT_NEAR(Y(moved), 0.5f, 0.1f) << "the moved box rests on the floor";
  EXPECT_NEAR(Y(again), 0.5f, 0.1f) << "the box put back falls onto the floor";
}

struct CRecorded {
  int calls = 0;
  McdModel* first = nullptr;
  float normal[3] = {0, 0, 0};
  bool keep = true;
};
CRecorded gRecorded;

bool RecordPair(McdIntersectResult* result, MdtContactGroup* group) {
  ++gRecorded.calls;
  gRecorded.first = result->first;
  for (int k = 0; k < 3; ++k) gRecorded.normal[k] = result->normal[k];
  EXPECT_EQ(group->count, result->contactCount);
  EXPECT_TRUE(result->touch);
  return gRecorded.keep;
}

TEST_F(Kit, APerPairCallbackSeesThePairInItsMaterialsOrderAndCanDropItsContacts) {
  const int32_t wood = MstBridgeGetDefaultMaterial(bridge_);
  const int32_t rubber = MstBridgeGetNewMaterial(bridge_);
  EXPECT_EQ(wood, 0);
  EXPECT_EQ(rubber, 1);
  McdModel* floor = StaticBox(0, -0.5f, 0, 20, 1, 20);
  McdModelSetMaterial(floor, wood);
  McdModel* box = Dynamic(McdBoxCreate(1, 1, 1), 0, 0.49f, 0);
  McdModelSetMaterial(box, rubber);
  // Registered as (rubber, wood): the box comes first, and the normal points toward it (up).
  MstBridgeSetPerPairCallback(bridge_, rubber, wood, RecordPair);
  gRecorded = {};
  Step(1);
  ASSERT_GT(gRecorded.calls, 0);
  EXPECT_EQ(gRecorded.first, box);
  EXPECT_NEAR(gRecorded.normal[1], 1.0f, 1e-3f);
  // Dropped contacts: the box falls through.
  gRecorded.keep = false;
  Step(40);
  EXPECT_LT(Y(box), -1.0f);
}

TEST_F(Kit, ContactParametersOfAMaterialPairReachTheSolver) {
  const int32_t ice = MstBridgeGetNewMaterial(bridge_);
  MdtContactParams* params = MstBridgeGetContactParams(bridge_, ice, 0);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params, MstBridgeGetContactParams(bridge_, 0, ice)) << "one record for both orders";
  EXPECT_EQ(MstBridgeGetContactParams(bridge_, 0, 7), nullptr) << "no such material";
  // A sliding box keeps its speed on a frictionless pair and stops on a rough one.
  McdModel* slippery = StaticBox(0, -0.5f, 0, 200, 1, 4);
  McdModelSetMaterial(slippery, ice);
  McdModel* rough = StaticBox(0, -0.5f, 10, 200, 1, 4);
  MdtContactParamsSetFriction(MstBridgeGetContactParams(bridge_, 0, 0), 1000.0f);
  MdtContactParamsSetFriction(params, 0.0f);
  McdModel* a = Dynamic(McdBoxCreate(1, 1, 1), 0, 0.5f, 0);
  McdModel* b = Dynamic(McdBoxCreate(1, 1, 1), 0, 0.5f, 10);
  MdtBodySetLinearVelocity(McdModelGetBody(a), 5, 0, 0);
  MdtBodySetLinearVelocity(McdModelGetBody(b), 5, 0, 0);
  Step(20);
  float va[3], vb[3];
  MdtBodyGetLinearVelocity(McdModelGetBody(a), va);
  MdtBodyGetLinearVelocity(McdModelGetBody(b), vb);
  EXPECT_GT(va[0], 4.5f);
  EXPECT_LT(vb[0], 0.5f);
  (void)rough;
}

// A tall box slid over a rough floor tips over its front edge; one whose orientation is fixed slides
// upright, keeps no spin even when given one, and stands on the floor. Freed again, it turns.
TEST_F(Kit, ABodyWithAFixedOrientationSlidesUprightWhereAnotherTips) {
  StaticBox(0, -0.5f, 0, 200, 1, 20);
  MdtContactParamsSetFriction(MstBridgeGetContactParams(bridge_, 0, 0), 20.0f);
  McdModel* free = Dynamic(McdBoxCreate(0.5f, 2, 0.5f), 0, 1, -5);
  McdModel* fixed = Dynamic(McdBoxCreate(0.5f, 2, 0.5f), 0, 1, 5);
  MdtBody* upright = McdModelGetBody(fixed);
  EXPECT_FALSE(MdtBodyHasFixedOrientation(McdModelGetBody(free)));
  MdtBodySetFixedOrientation(upright, true);
  EXPECT_TRUE(MdtBodyHasFixedOrientation(upright));
  for (McdModel* model : {free, fixed}) MdtBodySetLinearVelocity(McdModelGetBody(model), 4, 0, 0);
  Step(10);
  float q[4], w[3], p[3];
  MdtBodyGetQuaternion(McdModelGetBody(free), q);
  EXPECT_LT(std::fabs(q[0]), 0.999f) << "the free box tipped";
  MdtBodyGetQuaternion(upright, q);
  EXPECT_FLOAT_EQ(q[0], 1.0f);
  MdtBodyGetAngularVelocity(upright, w);
  EXPECT_EQ(w[0] * w[0] + w[1] * w[1] + w[2] * w[2], 0.0f);
  MdtBodyGetPosition(upright, p);
  EXPECT_GT(p[0], 0.3f) << "it slid";
  EXPECT_NEAR(p[1], 1.0f, 0.05f) << "on the floor";
  MdtBodySetAngularVelocity(upright, 0, 0, 3);
  Step(1);
  MdtBodyGetQuaternion(upright, q);
  EXPECT_FLOAT_EQ(q[0], 1.0f) << "a spin given to it does not turn it";
  MdtBodySetFixedOrientation(upright, false);
  EXPECT_FALSE(MdtBodyHasFixedOrientation(upright));
  MdtBodySetAngularVelocity(upright, 0, 10, 0);
  Step(1);
  MdtBodyGetQuaternion(upright, q);
  EXPECT_LT(q[0], 0.999f) << "freed, it turns";
}

TEST_F(Kit, AConvexHullHasTheVolumeOfItsPointsAndCoplanarPointsMakeNone) {
  std::vector<float> cube;
  for (int i = 0; i < 8; ++i) {
    cube.push_back((i & 1) ? 0.5f : -0.5f);
    cube.push_back((i & 2) ? 1.5f : 0.5f);
    cube.push_back((i & 4) ? 0.5f : -0.5f);
  }
  cube.insert(cube.end(), {0.1f, 1.0f, 0.1f});  // inside
  McdGeometry* hull = McdConvexMeshCreateHull(cube.data(), 9);
  ASSERT_NE(hull, nullptr);
  EXPECT_EQ(McdGeometryGetType(hull), MCD_CONVEX);
  float relative[16], inertia[9], volume = 0;
  ASSERT_TRUE(McdGeometryGetMassProperties(hull, relative, inertia, &volume));
  EXPECT_NEAR(volume, 1.0f, 1e-4f);
  EXPECT_NEAR(relative[13], 1.0f, 1e-4f) << "centre of mass";
  EXPECT_NEAR(inertia[0], 1.0f / 6.0f, 1e-4f);
  EXPECT_NEAR(inertia[1], 0.0f, 1e-4f);
  float bounds[6];
  McdGeometryGetBounds(hull, bounds);
  EXPECT_FLOAT_EQ(bounds[1], 0.5f);
  EXPECT_FLOAT_EQ(bounds[4], 1.5f);
  // A hull resting on the floor.
  StaticBox(0, -0.5f, 0, 20, 1, 20);
  McdModel* model = Dynamic(hull, 0, 1, 0);
  Step(150);
  EXPECT_NEAR(Y(model), -0.5f, 0.05f) << "its points sit 0.5 above its frame";
  const float flat[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0.5f, 0, 0.5f};
  EXPECT_EQ(McdConvexMeshCreateHull(flat, 5), nullptr);
  EXPECT_EQ(McdConvexMeshCreateHull(flat, 3), nullptr);
}

struct CFilter {
  int seen = 0;
  bool keep = true;
};

bool FilterTriangles(McdModel*, McdModel*, int32_t, void* user) {
  auto* filter = static_cast<CFilter*>(user);
  ++filter->seen;
  return filter->keep;
}

TEST_F(Kit, ATriangleListCarriesBodiesAndItsFilterPicksTheTrianglesThatTakePart) {
  const float vertices[] = {-10, 0, -10, 10, 0, -10, 10, 0, 10, -10, 0, 10};
  const uint16_t triangles[] = {0, 2, 1, 0, 3, 2};
  CFilter filter;
  McdGeometry* mesh = McdTriangleListCreate(vertices, 4, triangles, 2, FilterTriangles, &filter);
  ASSERT_NE(mesh, nullptr);
  McdModel* ground = McdModelCreate(mesh);
  McdGeometryDestroy(mesh);
  models_.push_back(ground);
  ASSERT_TRUE(McdSpaceInsertModel(space_, ground, 0));
  McdModel* box = Dynamic(McdBoxCreate(1, 1, 1), 0, 1, 0);
  Step(100);
  EXPECT_NEAR(Y(box), 0.5f, 0.05f);
  EXPECT_GT(filter.seen, 0);
  filter.keep = false;
  MdtBodyEnable(McdModelGetBody(box));
  Step(40);
  EXPECT_LT(Y(box), -1.0f);
  const uint16_t outside[] = {0, 1, 9};
  EXPECT_EQ(McdTriangleListCreate(vertices, 4, outside, 1, nullptr, nullptr), nullptr);
}

// Tensors the library would abort on (from a damaged savegame) are made acceptable: the lower triangle
// mirrored, else the diagonal.
TEST_F(Kit, AnInertiaTensorTheLibraryRefusesIsMadeSymmetricOrDiagonal) {
  MdtBody* body = MdtBodyCreate(world_);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    float tensor[9];
    float expected[9];
  } cases[] = {
      {"upper triangle differs", {2, 7, 0, 1, 2, 0, 0, 0, 2}, {2, 1, 0, 1, 2, 0, 0, 0, 2}},
      {"indefinite", {1, 0, 0, 3, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      // Refused: the body keeps the tensor it had.
      {"not finite", {nan, 0, 0, 0, 1, 0, 0, nan, 1}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    MdtBodySetInertiaTensor(body, k.tensor);
    float out[9];
    MdtBodyGetInertiaTensor(body, out);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(out[i], k.expected[i]) << i;
  }
  MdtBodyDestroy(body);
}

TEST_F(Kit, TheWorldClampsMassAndInertiaAndTheCentreOfMassKeepsTheFrame) {
  MdtBody* body = MdtBodyCreate(world_);
  MdtBodySetMass(body, 1e6f);
  EXPECT_FLOAT_EQ(MdtBodyGetMass(body), 10000.0f);
  MdtBodySetMass(body, 1e-6f);
  EXPECT_FLOAT_EQ(MdtBodyGetMass(body), 1e-4f);
  const float inertia[9] = {5000, 0, 0, 0, 1e-6f, 0, 0, 0, 2};
  MdtBodySetInertiaTensor(body, inertia);
  float out[9];
  MdtBodyGetInertiaTensor(body, out);
  EXPECT_FLOAT_EQ(out[0], 1000.0f);
  EXPECT_FLOAT_EQ(out[4], 0.001f);
  EXPECT_FLOAT_EQ(out[8], 2.0f);
  MdtBodySetMass(body, 2.0f);
  MdtBodySetPosition(body, 1, 2, 3);
  MdtBodySetCenterOfMassRelativePosition(body, 0, 1, 0);
  float m[16];
  MdtBodyGetTransform(body, m);
  EXPECT_FLOAT_EQ(m[12], 1.0f);
  EXPECT_FLOAT_EQ(m[13], 2.0f);
  EXPECT_FLOAT_EQ(m[14], 3.0f);
  // An impulse through the centre of mass moves it without a turn; one beside it turns it too.
  MdtBodyAddImpulseAtPosition(body, 4, 0, 0, 1, 3, 3);
  float v[3], w[3];
  MdtBodyGetLinearVelocity(body, v);
  MdtBodyGetAngularVelocity(body, w);
  EXPECT_FLOAT_EQ(v[0], 2.0f);
  EXPECT_FLOAT_EQ(w[2], 0.0f);
  MdtBodyAddImpulseAtPosition(body, 4, 0, 0, 1, 4, 3);
  MdtBodyGetAngularVelocity(body, w);
  EXPECT_LT(w[2], 0.0f);
  MdtBodyDestroy(body);
}

struct CBroken {
  int reports = 0;
  MdtBody* body = nullptr;
};

void OnBroken(MdtBody* body, void* user) {
  auto* broken = static_cast<CBroken*>(user);
  ++broken->reports;
  broken->body = body;
}

// No value the library cannot take is ever given to it, so a body breaks only by leaving the world: the
// step that carries it beyond the world's extent puts it back where it stood, at rest, and reports it.
TEST_F(Kit, ABodyAStepCarriesOutOfTheWorldIsPutBackAtRestAndReported) {
  CBroken broken;
  MdtWorldSetSimErrorHandler(world_, OnBroken, &broken);
  const float edge = kKaWorldExtent - 10.0f;
  McdModel* box = Dynamic(McdBoxCreate(1, 1, 1), edge, 10, 0);
  Dynamic(McdBoxCreate(1, 1, 1), 5, 10, 0);
  Step(1);
  EXPECT_EQ(broken.reports, 0);
  MdtBody* body = McdModelGetBody(box);
  float p[3];
  MdtBodyGetPosition(body, p);
  MdtBodySetLinearVelocity(body, kKaLargestSpeed, 0, 0);
  Step(1);
  EXPECT_EQ(broken.reports, 1);
  EXPECT_EQ(broken.body, body);
  float after[3], v[3];
  MdtBodyGetPosition(body, after);
  MdtBodyGetLinearVelocity(body, v);
  EXPECT_FLOAT_EQ(after[0], p[0]);
  EXPECT_FLOAT_EQ(after[1], p[1]);
  EXPECT_FLOAT_EQ(v[0], 0.0f);
}

TEST_F(Kit, ALineSegmentFindsTheNearestPointOfAModel) {
  McdModel* box = StaticBox(0, 1, 0, 2, 2, 2);
  const float start[3] = {0, 10, 0}, end[3] = {0, -10, 0};
  McdLineSegResult hit{};
  ASSERT_TRUE(McdLineSegIntersect(box, start, end, &hit));
  EXPECT_NEAR(hit.point[1], 2.0f, 1e-4f);
  EXPECT_NEAR(hit.normal[1], 1.0f, 1e-4f);
  EXPECT_NEAR(hit.distance, 8.0f, 1e-4f);
  const float beside[3] = {5, 10, 0}, below[3] = {5, -10, 0};
  EXPECT_FALSE(McdLineSegIntersect(box, beside, below, &hit));
}

TEST_F(Kit, ModelsAndGeometriesAreCountedAndAGeometryLivesWhileAModelHoldsIt) {
  const int32_t models = McdGetModelCount();
  const int32_t geometries = McdGetGeometryCount();
  McdGeometry* sphere = McdSphereCreate(0.5f);
  McdModel* model = McdModelCreate(sphere);
  EXPECT_EQ(McdGeometryGetReferenceCount(sphere), 2);
  McdGeometryDestroy(sphere);
  EXPECT_EQ(McdGetGeometryCount(), geometries + 1);
  EXPECT_EQ(McdGetModelCount(), models + 1);
  McdModelDestroy(model);
  EXPECT_EQ(McdGetGeometryCount(), geometries);
  EXPECT_EQ(McdGetModelCount(), models);
}

}  // namespace

TEST_F(Kit, ATransformTheLibraryCannotTakeGivesTheIdentityAtTheOrigin) {
  const float nan = std::nanf("");
  const struct {
    const char* name;
    std::array<float, 16> m;
  } cases[] = {
      {"all zeros", {}},
      {"parallel axes", {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}},
      {"huge opposite axes", {3e37f, 3e37f, 3e37f, 0, -3e37f, -3e37f, -3e37f, 0, 0, 0, 0, 0, 5, 6, 7, 1}},
      {"not a number", {nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, nan, 6, 7, 1}},
  };
  for (const auto& c : cases) {
    MdtBody* body = MdtBodyCreate(world_);
    MdtBodySetTransform(body, c.m.data());  // the library would end the process here
    float m[16];
    MdtBodyGetTransform(body, m);
    EXPECT_FLOAT_EQ(m[0], 1.0f) << c.name;
    EXPECT_FLOAT_EQ(m[5], 1.0f) << c.name;
    EXPECT_FLOAT_EQ(m[10], 1.0f) << c.name;
    EXPECT_TRUE(std::isfinite(m[12])) << c.name;
    MdtBodyDestroy(body);
  }
  // A usable transform is kept.
  MdtBody* body = MdtBodyCreate(world_);
  const float turned[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 6, 7, 1};
  MdtBodySetTransform(body, turned);
  float m[16];
  MdtBodyGetTransform(body, m);
  EXPECT_NEAR(m[2], -1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(m[13], 6.0f);
  // A skewed or mirrored one (from a damaged savegame) is made a rotation from its first two axes.
  const float skewed[16] = {1, 0, 0, 0, 1, 1, 0, 0, 0, 0, -3, 0, 5, 6, 7, 1};
  MdtBodySetTransform(body, skewed);
  MdtBodyGetTransform(body, m);
  EXPECT_NEAR(m[0], 1.0f, 1e-6f);
  EXPECT_NEAR(m[4], 0.0f, 1e-6f);
  EXPECT_NEAR(m[5], 1.0f, 1e-6f);
  EXPECT_NEAR(m[10], 1.0f, 1e-6f) << "the third axis follows the first two";
  MdtBodyDestroy(body);
}

// Sizes the library cannot take (negative, not finite) make geometries it can: their magnitude, or 0.
TEST_F(Kit, ASizeTheLibraryCannotTakeGivesAGeometryOfItsMagnitudeOrNone) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  McdGeometry* geometries[] = {McdBoxCreate(-2.0f, nan, 3.0f), McdSphereCreate(-inf),
                               McdCylinderCreate(nan, -1.0f), McdCapsuleCreate(-1.0f, inf)};
  for (McdGeometry* geometry : geometries) {
    McdModel* model = McdModelCreate(geometry);  // the library would end the process here
    ASSERT_NE(model, nullptr);
    McdModelDestroy(model);
    McdGeometryDestroy(geometry);
  }
  float extents[6];
  McdGeometry* box = McdBoxCreate(-2.0f, nan, 3.0f);
  McdGeometryGetBounds(box, extents);
  EXPECT_FLOAT_EQ(extents[3], 1.0f);
  EXPECT_FLOAT_EQ(extents[4], 0.0f);
  EXPECT_FLOAT_EQ(extents[5], 1.5f);
  McdGeometryDestroy(box);
}

namespace {

// What the range handler heard.
std::vector<KaRangeReport> gRangeReports;
void RecordRange(const KaRangeReport& report) {
  gRangeReports.push_back(report);
}

class KitRange : public Kit {
 protected:
  void SetUp() override {
    Kit::SetUp();
    gRangeReports.clear();
    KaSetRangeHandler(RecordRange);
  }
  void TearDown() override {
    KaSetRangeHandler(nullptr);
    Kit::TearDown();
  }
  // The body's whole state, to compare bit for bit.
  static std::array<float, 16 + 12 + 1> State(const MdtBody* body) {
    std::array<float, 29> s{};
    MdtBodyGetTransform(body, s.data());
    MdtBodyGetLinearVelocity(body, s.data() + 16);
    MdtBodyGetAngularVelocity(body, s.data() + 19);
    MdtBodyGetForce(body, s.data() + 22);
    MdtBodyGetTorque(body, s.data() + 25);
    s[28] = MdtBodyGetMass(body);
    return s;
  }
};

}  // namespace

// Each value beyond what the library can take (a script's 1e12 velocity, a teleport to x = 1e12, an
// impulse of 1e30, a damaged savegame's number) is refused: the body keeps its place, velocity, forces
// and mass; the handler hears of it once per body and kind; the world steps on.
TEST_F(KitRange, EveryValueBeyondTheRangeIsRefusedAndTheBodyStaysAsItWas) {
  const float huge = 1e12f;
  const float far[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, huge, 0, 0, 1};
  const struct {
    const char* what;
    KaRangeKind kind;
    void (*give)(MdtBody*, const float*);
  } cases[] = {
      {"position", KA_RANGE_POSITION, [](MdtBody* b, const float*) { MdtBodySetPosition(b, 1e12f, 0, 0); }},
      {"transform", KA_RANGE_POSITION, [](MdtBody* b, const float* m) { MdtBodySetTransform(b, m); }},
      {"velocity", KA_RANGE_VELOCITY,
       [](MdtBody* b, const float*) { MdtBodySetLinearVelocity(b, 0, 1e12f, 0); }},
      {"velocity not a number", KA_RANGE_VELOCITY,
       [](MdtBody* b, const float*) { MdtBodySetLinearVelocity(b, std::nanf(""), 0, 0); }},
      {"angular velocity", KA_RANGE_ANGULAR,
       [](MdtBody* b, const float*) { MdtBodySetAngularVelocity(b, 1e12f, 0, 0); }},
      {"force", KA_RANGE_FORCE, [](MdtBody* b, const float*) { MdtBodyAddForce(b, 1e30f, 0, 0); }},
      {"torque", KA_RANGE_FORCE, [](MdtBody* b, const float*) { MdtBodyAddTorque(b, 0, 0, 1e30f); }},
      {"force far away", KA_RANGE_POSITION,
       [](MdtBody* b, const float*) { MdtBodyAddForceAtPosition(b, 1, 0, 0, 1e12f, 0, 0); }},
      {"impulse", KA_RANGE_VELOCITY,
       [](MdtBody* b, const float*) { MdtBodyAddImpulseAtPosition(b, 1e30f, 0, 0, 1, 2, 3); }},
      {"impulse far off the centre", KA_RANGE_ANGULAR,
       [](MdtBody* b, const float*) { MdtBodyAddImpulseAtPosition(b, 0, 1, 0, 9e4f, 2, 3); }},
      {"mass", KA_RANGE_MASS, [](MdtBody* b, const float*) { MdtBodySetMass(b, std::nanf("")); }},
      {"damping", KA_RANGE_MASS, [](MdtBody* b, const float*) { MdtBodySetLinearVelocityDamping(b, 1e30f); }},
      {"centre of mass", KA_RANGE_MASS,
       [](MdtBody* b, const float*) { MdtBodySetCenterOfMassRelativePosition(b, 0, 1e12f, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gRangeReports.clear();
    MdtBody* body = MdtBodyCreate(world_);
    MdtBodySetPosition(body, 1, 2, 3);
    MdtBodySetLinearVelocity(body, 0.5f, 0, 0);
    const auto before = State(body);
    c.give(body, far);
    EXPECT_EQ(State(body), before);
    ASSERT_EQ(gRangeReports.size(), 1u);
    EXPECT_EQ(gRangeReports[0].kind, c.kind);
    EXPECT_EQ(gRangeReports[0].body, body);
    EXPECT_FALSE(gRangeReports[0].clamped);
    c.give(body, far);
    EXPECT_EQ(gRangeReports.size(), 1u) << "told once per body and kind";
    MdtBodyDestroy(body);
  }
  // The world steps on with the bodies it has.
  McdModel* box = Dynamic(McdBoxCreate(1, 1, 1), 0, 5, 0);
  Step(10);
  EXPECT_LT(Y(box), 5.0f);
}

// A car wheel whose wheel body has been turned so that its spin axis lies along the steering axis (a
// damaged savegame's orientation) has no hinge the library can solve, which aborted the step: the step
// turns the wheel a quarter turn across the steering axis, so that the axes stand square again, tells of
// it once, and the car steps on.
TEST_F(KitRange, ACarWheelTurnedOntoItsSteeringAxisIsTurnedBackSquareAndTheWorldStepsOn) {
  MdtBody* chassis = MdtBodyCreate(world_);
  MdtBody* wheel = MdtBodyCreate(world_);
  MdtBodySetPosition(chassis, 0, 10, 0);
  MdtBodySetPosition(wheel, 1, 9.5f, 0);
  MdtConstraint* joint = MdtConstraintCreate(world_, KA_JOINT_CAR_WHEEL);
  ASSERT_TRUE(MdtConstraintSetBodies(joint, chassis, wheel));
  const float at[3] = {1, 9.5f, 0}, steering[3] = {0, 1, 0}, spin[3] = {1, 0, 0};
  MdtConstraintSetPosition(joint, at);
  MdtConstraintSetAxes(joint, steering, spin);
  Step(1);
  EXPECT_TRUE(gRangeReports.empty());
  // A quarter turn about z takes the wheel's spin axis (x) onto the steering axis (y).
  const float half = std::sqrt(0.5f);
  MdtBodySetQuaternion(wheel, half, 0, 0, half);
  Step(1);
  ASSERT_EQ(gRangeReports.size(), 1u);
  EXPECT_EQ(gRangeReports[0].kind, KA_RANGE_JOINT);
  EXPECT_EQ(gRangeReports[0].constraint, joint);
  float steeringNow[3], spinNow[3], unused[3];
  MdtConstraintBodyGetAxes(joint, 0, steeringNow, unused);
  MdtConstraintBodyGetAxes(joint, 1, unused, spinNow);
  const float dot = steeringNow[0] * spinNow[0] + steeringNow[1] * spinNow[1] + steeringNow[2] * spinNow[2];
  EXPECT_LT(std::fabs(dot), 0.1f) << "the axes stand square again";
  MdtBodySetQuaternion(wheel, half, 0, 0, half);
  Step(10);
  EXPECT_EQ(gRangeReports.size(), 1u) << "told once per joint";
  float p[3];
  MdtBodyGetPosition(wheel, p);
  EXPECT_TRUE(std::isfinite(p[1]) && p[1] < 9.5f) << "it falls on with the chassis";
  MdtConstraintDestroy(joint);
}

// What the step itself could carry beyond the range is clamped before it: a light body pushed by the
// largest force moves no faster than the largest speed allows over the step.
TEST_F(KitRange, AStepClampsTheForcesThatWouldTakeABodyBeyondTheLargestSpeed) {
  McdModel* box = Dynamic(McdBoxCreate(1, 1, 1), 0, 50, 0);
  MdtBody* body = McdModelGetBody(box);
  MdtBodySetMass(body, 1e-6f);  // the world's clamp keeps it at 1e-4
  MdtBodyAddForce(body, kKaLargestForce, 0, 0);
  Step(1);
  float v[3];
  MdtBodyGetLinearVelocity(body, v);
  EXPECT_LE(v[0], kKaLargestSpeed * 1.01f);
  EXPECT_GT(v[0], kKaLargestSpeed * 0.5f);
  ASSERT_EQ(gRangeReports.size(), 1u);
  EXPECT_EQ(gRangeReports[0].kind, KA_RANGE_FORCE);
  EXPECT_TRUE(gRangeReports[0].clamped);
}

// A bodyless model whose matrix leaves the world keeps the place it had; gravity, a step's length and
// solver settings beyond the range are refused; a size beyond it is clamped.
TEST_F(KitRange, StaticPlacesWorldValuesAndSizesBeyondTheRangeAreRefusedOrClamped) {
  McdModel* floor = StaticBox(0, 0, 0, 10, 1, 10);
  float box[6];
  McdModelGetAABB(floor, box);
  float* matrix = McdModelGetTransformPtr(floor);
  matrix[12] = 1e12f;
  McdSpaceUpdateModel(floor);
  McdModelUpdate(floor);
  float after[6];
  McdModelGetAABB(floor, after);
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(after[k], box[k]) << k;
  ASSERT_EQ(gRangeReports.size(), 1u);
  EXPECT_EQ(gRangeReports[0].model, floor);
  Step(2);
  EXPECT_EQ(gRangeReports.size(), 1u) << "told once for the model";
  matrix[12] = 0;

  gRangeReports.clear();
  McdModel* falling = Dynamic(McdBoxCreate(1, 1, 1), 0, 20, 0);
  MdtWorldSetGravity(world_, 0, -1e30f, 0);
  float g[3];
  MdtWorldGetGravity(world_, g);
  EXPECT_FLOAT_EQ(g[1], -9.81f);
  MdtWorldSetEpsilon(world_, 5.0f);
  EXPECT_FLOAT_EQ(MdtWorldGetEpsilon(world_), 0.001f);
  const float y = Y(falling);
  MstUniverseStep(universe_, 1e6f);
  EXPECT_FLOAT_EQ(Y(falling), y) << "a step of a million seconds is none";
  EXPECT_FALSE(gRangeReports.empty());
  EXPECT_EQ(gRangeReports[0].kind, KA_RANGE_WORLD);

  gRangeReports.clear();
  McdGeometry* huge = McdBoxCreate(1e30f, 1, 1);
  float bounds[6];
  McdGeometryGetBounds(huge, bounds);
  EXPECT_FLOAT_EQ(bounds[3], kKaWorldExtent / 2);
  ASSERT_EQ(gRangeReports.size(), 1u);
  EXPECT_TRUE(gRangeReports[0].clamped);
  McdGeometryDestroy(huge);
}

// Two worlds made one after the other in one process step the same scene to the same bits: the solver's
// random constraint order starts anew with every world.
TEST(KitWorlds, OneSceneStepsToTheSameBitsInEveryWorldOfAProcess) {
  const auto run = [] {
    MstUniverse* universe = MstUniverseCreate(KaUniverseLimits{});
    MdtWorld* world = MstUniverseGetWorld(universe);
    MdtWorldSetGravity(world, 0, -9.81f, 0);
    std::vector<McdModel*> models;
    alignas(16) static float floor[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -0.5f, 0, 1};
    McdGeometry* slab = McdBoxCreate(20, 1, 20);
    models.push_back(McdModelCreate(slab));
    McdGeometryDestroy(slab);
    McdModelSetTransformPtr(models[0], floor);
    McdSpaceInsertModel(MstUniverseGetSpace(universe), models[0], 0);
    for (int i = 0; i < 6; ++i) {
      McdGeometry* cube = McdBoxCreate(1, 1, 1);
      McdModel* model = McdModelCreate(cube);
      McdGeometryDestroy(cube);
      MdtBody* body = MdtBodyCreate(world);
      McdModelSetBody(model, body);
      MdtBodySetPosition(body, 0.1f * static_cast<float>(i % 2), 0.5f + 1.01f * static_cast<float>(i), 0);
      McdSpaceInsertModel(MstUniverseGetSpace(universe), model, 0);
      models.push_back(model);
    }
    for (int s = 0; s < 200; ++s) MstUniverseStep(universe, 0.03f);
    std::vector<float> places;
    for (size_t i = 1; i < models.size(); ++i) {
      float m[16];
      MdtBodyGetTransform(McdModelGetBody(models[i]), m);
      places.insert(places.end(), m, m + 16);
    }
    for (McdModel* model : models) McdModelDestroy(model);
    MstUniverseDestroy(universe);
    return places;
  };
  const std::vector<float> first = run();
  const std::vector<float> second = run();
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}
