// The world step: 500 boxes dropped in a grid onto a floor and stepped while they settle, through the
// engine's world (the physics detail's Update, one step per frame, over the kit) against the same scene
// in a plain loop on the library itself (space collide, contacts, quick step). Prints steps per second
// of both and the ratio of their times.
#include <ode/ode.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/time/GlobalTimer.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsWorld.h"
#include "scene/ObjectManager.h"

namespace {

constexpr int kBoxes = 500;
constexpr int kSteps = 300;
constexpr float kStep = 0.03f;

// The boxes' places: a 10 x 10 grid, five layers, a little apart so that they fall and settle.
void Place(int i, float out[3]) {
  out[0] = static_cast<float>(i % 10) * 1.2f - 6.0f;
  out[1] = 1.0f + static_cast<float>(i / 100) * 1.5f;
  out[2] = static_cast<float>((i / 10) % 10) * 1.2f - 6.0f;
}

double EngineSeconds() {
  auto manager = std::make_unique<CObjectManager>();
  manager->CreateSceneRoot();
  CPhysicsDetail* detail = CPhysicsWorld::GetDetail();
  static ModelUserData object{MODEL_USER_OBJECT, nullptr};
  struct alignas(16) CMatrix {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  };
  std::vector<std::unique_ptr<CMatrix>> matrices;
  std::vector<McdModel*> models;
  const auto add = [&](McdGeometry* geometry, bool dynamic, const float at[3]) {
    McdModel* model = McdModelCreate(geometry);
    McdGeometryDestroy(geometry);
    matrices.push_back(std::make_unique<CMatrix>());
    float* m = matrices.back()->m;
    m[12] = at[0];
    m[13] = at[1];
    m[14] = at[2];
    McdModelSetTransformPtr(model, m);
    if (dynamic) {
      MdtBody* body = MdtBodyCreate(detail->GetWorld());
      McdModelSetBody(model, body);
      MdtBodySetPosition(body, at[0], at[1], at[2]);
    }
    McdModelSetUserData(model, &object);
    detail->InsertModel(model, 0);
    if (!dynamic) McdSpaceFreezeModel(model);
    models.push_back(model);
  };
  const float floor[3] = {0, -0.5f, 0};
  add(McdBoxCreate(100, 1, 100), false, floor);
  for (int i = 0; i < kBoxes; ++i) {
    float at[3];
    Place(i, at);
    add(McdBoxCreate(1, 1, 1), true, at);
  }
  // One step per frame: the frame time moves on by a hair more than a step.
  const int64_t ticks = static_cast<int64_t>(kStep * 1.0001 * gCounterFrequencyD);
  CGameTime now = CGameTime::FromSeconds(10.0);
  gGlobalTimer.SetLastFrameTime(now);
  detail->ResetStepTime();
  const auto start = std::chrono::steady_clock::now();
  for (int s = 0; s < kSteps; ++s) {
    now = CGameTime(now.Ticks() + ticks);
    gGlobalTimer.SetLastFrameTime(now);
    detail->Update();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (detail->GetStepCount() != kSteps)
    std::printf("engine ran %d steps, not %d\n", detail->GetStepCount(), kSteps);
  for (McdModel* model : models) {
    MdtBody* body = McdModelGetBody(model);
    McdModelDestroy(model);
    if (body) MdtBodyDestroy(body);
  }
  return seconds;
}

struct CPlainWorld {
  dWorldID world;
  dJointGroupID contacts;
};

void PlainNear(void* data, dGeomID a, dGeomID b) {
  auto* w = static_cast<CPlainWorld*>(data);
  dBodyID ba = dGeomGetBody(a), bb = dGeomGetBody(b);
  if (!ba && !bb) return;
  dContact contact[16];
  const int n = dCollide(a, b, 16, &contact[0].geom, sizeof(dContact));
  for (int i = 0; i < n; ++i) {
    contact[i].surface.mode = dContactBounce;
    contact[i].surface.mu = 40;
    contact[i].surface.bounce = 0.01;
    contact[i].surface.bounce_vel = 0.05;
    dJointID joint = dJointCreateContact(w->world, w->contacts, &contact[i]);
    dJointAttach(joint, ba, bb);
  }
}

double PlainSeconds() {
  dAllocateODEDataForThread(dAllocateMaskAll);
  CPlainWorld w{dWorldCreate(), dJointGroupCreate(0)};
  dSpaceID space = dHashSpaceCreate(nullptr);
  dWorldSetGravity(w.world, 0, -9.81, 0);
  dWorldSetCFM(w.world, 0.001);
  dWorldSetERP(w.world, 0.2);
  dWorldSetQuickStepNumIterations(w.world, 10);
  dWorldSetAutoDisableFlag(w.world, 1);
  dWorldSetAutoDisableTime(w.world, 0.2);
  dGeomID floor = dCreateBox(space, 100, 1, 100);
  dGeomSetPosition(floor, 0, -0.5, 0);
  for (int i = 0; i < kBoxes; ++i) {
    float at[3];
    Place(i, at);
    dBodyID body = dBodyCreate(w.world);
    dBodySetPosition(body, at[0], at[1], at[2]);
    dGeomID geom = dCreateBox(space, 1, 1, 1);
    dGeomSetBody(geom, body);
  }
  const auto start = std::chrono::steady_clock::now();
  for (int s = 0; s < kSteps; ++s) {
    dSpaceCollide(space, &w, PlainNear);
    dWorldQuickStep(w.world, kStep);
    dJointGroupEmpty(w.contacts);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  dSpaceDestroy(space);
  dJointGroupDestroy(w.contacts);
  dWorldDestroy(w.world);
  return seconds;
}

}  // namespace

int main() {
  double engine = 0, plain = 0;
  // The better of three rounds of each.
  for (int round = 0; round < 3; ++round) {
    const double e = EngineSeconds();
    const double p = PlainSeconds();
    engine = round == 0 ? e : std::min(engine, e);
    plain = round == 0 ? p : std::min(plain, p);
  }
  std::printf("%d boxes settling, %d steps of %.2f s\n", kBoxes, kSteps, kStep);
  std::printf("engine world: %.1f steps/s\n", kSteps / engine);
  std::printf("plain loop:   %.1f steps/s\n", kSteps / plain);
  std::printf("ratio (engine time / plain time): %.2f\n", engine / plain);
  return 0;
}
