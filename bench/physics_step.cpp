// The world step: 500 boxes dropped in a grid onto a floor, stepped through the engine's world (the
// physics detail's Update, one step per frame, over the kit) against the same scene in a plain loop on
// the library itself (space collide, contacts, quick step). Both sides take the engine world's solver
// settings (iterations, force mixing, error reduction, gravity) and the default material's contact
// parameters, so that they solve the same problem.
// Two figures, each the median of paired rounds (the order of the two sides alternates from round to
// round) of engine CPU time over plain CPU time:
//   awake:    sleeping off on both sides: every box is stepped in every step;
//   settling: sleeping on on both sides (the kit's rest rule, the library's own auto-disable with the
//             same thresholds and window): the boxes fall, settle and go to sleep.
// Each figure prints the mean of the bodies awake per step on each side.
//   bench_physics_step [steps per round] [rounds]   (default 300 and 5)
#include <ode/ode.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/time/GlobalTimer.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsWorld.h"
#include "scene/ObjectManager.h"

namespace {

constexpr int kBoxes = 500;
constexpr float kStep = 0.03f;
constexpr int kContactsPerPair = 16;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The boxes' places: a 10 x 10 grid, five layers, a little apart so that they fall and settle.
void Place(int i, float out[3]) {
  out[0] = static_cast<float>(i % 10) * 1.2f - 6.0f;
  out[1] = 1.0f + static_cast<float>(i / 100) * 1.5f;
  out[2] = static_cast<float>((i / 10) % 10) * 1.2f - 6.0f;
}

// What the engine's world solves with, read once from it for the plain loop.
struct CSolverSettings {
  int iterations = 10;
  float epsilon = 0.001f, gamma = 0.2f;
  float gravity[3] = {0, -9.81f, 0};
  MdtContactParams contact;
  float sleepTime = 0.2f;
  float sleepVelocity = 0.03f, sleepAngular = 0.01f;  // squared speeds, as the kit takes them
};

struct CRound {
  double seconds = 0;
  double awakeBodySteps = 0;
};

CRound EngineRound(int steps, bool sleeping, CSolverSettings& settings) {
  auto manager = std::make_unique<CObjectManager>();
  manager->CreateSceneRoot();
  CPhysicsDetail* detail = CPhysicsWorld::GetDetail();
  MdtWorld* world = detail->GetWorld();
  MdtWorldSetAutoDisable(world, sleeping);
  settings.iterations = MdtWorldGetMaxLCPIterations(world);
  settings.epsilon = MdtWorldGetEpsilon(world);
  settings.gamma = MdtWorldGetGamma(world);
  MdtWorldGetGravity(world, settings.gravity);
  if (const MdtContactParams* p = MstBridgeGetContactParams(detail->GetBridge(), 0, 0)) settings.contact = *p;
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
      MdtBody* body = MdtBodyCreate(world);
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
  CRound round;
  const double start = ThreadCpuSeconds();
  for (int s = 0; s < steps; ++s) {
    now = CGameTime(now.Ticks() + ticks);
    gGlobalTimer.SetLastFrameTime(now);
    detail->Update();
    round.awakeBodySteps += MdtWorldGetEnabledBodyCount(world);
  }
  round.seconds = ThreadCpuSeconds() - start;
  if (detail->GetStepCount() != steps) std::printf("engine ran %d steps, not %d\n", detail->GetStepCount(), steps);
  for (McdModel* model : models) {
    MdtBody* body = McdModelGetBody(model);
    McdModelDestroy(model);
    if (body) MdtBodyDestroy(body);
  }
  return round;
}

struct CPlainWorld {
  dWorldID world;
  dJointGroupID contacts;
  dSurfaceParameters surface;
};

void PlainNear(void* data, dGeomID a, dGeomID b) {
  auto* w = static_cast<CPlainWorld*>(data);
  dBodyID ba = dGeomGetBody(a), bb = dGeomGetBody(b);
  if (!ba && !bb) return;
  // Two resting bodies need no contacts, as in the kit's pass.
  if ((!ba || !dBodyIsEnabled(ba)) && (!bb || !dBodyIsEnabled(bb))) return;
  dContact contact[kContactsPerPair];
  const int n = dCollide(a, b, kContactsPerPair, &contact[0].geom, sizeof(dContact));
  for (int i = 0; i < n; ++i) {
    contact[i].surface = w->surface;
    dJointID joint = dJointCreateContact(w->world, w->contacts, &contact[i]);
    dJointAttach(joint, ba, bb);
  }
}

CRound PlainRound(int steps, bool sleeping, const CSolverSettings& settings) {
  dAllocateODEDataForThread(dAllocateMaskAll);
  CPlainWorld w{dWorldCreate(), dJointGroupCreate(0), {}};
  const MdtContactParams& p = settings.contact;
  w.surface.mode = 0;
  w.surface.mu = p.type == MDT_CONTACT_FRICTIONLESS ? 0 : p.friction;
  if (p.type == MDT_CONTACT_FRICTION_1D) {
    w.surface.mode |= dContactMu2;
    w.surface.mu2 = 0;
  }
  if (p.restitution > 0) {
    w.surface.mode |= dContactBounce;
    w.surface.bounce = p.restitution;
    w.surface.bounce_vel = 0.05;
  }
  if (p.softness > 0) {
    w.surface.mode |= dContactSoftCFM;
    w.surface.soft_cfm = p.softness;
  }
  dSpaceID space = dHashSpaceCreate(nullptr);
  dWorldSetGravity(w.world, settings.gravity[0], settings.gravity[1], settings.gravity[2]);
  dWorldSetCFM(w.world, settings.epsilon);
  dWorldSetERP(w.world, settings.gamma);
  dWorldSetQuickStepNumIterations(w.world, settings.iterations);
  dWorldSetAutoDisableFlag(w.world, sleeping ? 1 : 0);
  dWorldSetAutoDisableSteps(w.world, 0);
  dWorldSetAutoDisableTime(w.world, settings.sleepTime);
  // The library squares its thresholds; the kit takes squared speeds.
  dWorldSetAutoDisableLinearThreshold(w.world, std::sqrt(settings.sleepVelocity));
  dWorldSetAutoDisableAngularThreshold(w.world, std::sqrt(settings.sleepAngular));
  dGeomID floor = dCreateBox(space, 100, 1, 100);
  dGeomSetPosition(floor, 0, -0.5, 0);
  std::vector<dBodyID> bodies;
  for (int i = 0; i < kBoxes; ++i) {
    float at[3];
    Place(i, at);
    dBodyID body = dBodyCreate(w.world);
    dBodySetPosition(body, at[0], at[1], at[2]);
    dGeomID geom = dCreateBox(space, 1, 1, 1);
    dGeomSetBody(geom, body);
    bodies.push_back(body);
  }
  CRound round;
  const double start = ThreadCpuSeconds();
  for (int s = 0; s < steps; ++s) {
    dSpaceCollide(space, &w, PlainNear);
    dWorldQuickStep(w.world, kStep);
    dJointGroupEmpty(w.contacts);
    for (dBodyID body : bodies) round.awakeBodySteps += dBodyIsEnabled(body) ? 1 : 0;
  }
  round.seconds = ThreadCpuSeconds() - start;
  dSpaceDestroy(space);
  dJointGroupDestroy(w.contacts);
  dWorldDestroy(w.world);
  return round;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Paired rounds of one figure: the ratio's median and range, and the mean bodies awake per step.
void Figure(const char* name, bool sleeping, int steps, int rounds) {
  CSolverSettings settings;
  // A first engine round reads the settings (and warms both sides up).
  EngineRound(steps / 10 + 1, sleeping, settings);
  PlainRound(steps / 10 + 1, sleeping, settings);
  std::vector<double> ratios, engineTimes, plainTimes;
  double engineAwake = 0, plainAwake = 0;
  for (int r = 0; r < rounds; ++r) {
    CRound e, p;
    if (r % 2 == 0) {
      e = EngineRound(steps, sleeping, settings);
      p = PlainRound(steps, sleeping, settings);
    } else {
      p = PlainRound(steps, sleeping, settings);
      e = EngineRound(steps, sleeping, settings);
    }
    ratios.push_back(e.seconds / p.seconds);
    engineTimes.push_back(e.seconds);
    plainTimes.push_back(p.seconds);
    engineAwake += e.awakeBodySteps;
    plainAwake += p.awakeBodySteps;
  }
  const double perStep = 1.0 / (static_cast<double>(steps) * rounds);
  std::printf("%-9s engine %7.1f steps/s, %5.1f bodies awake a step; plain %7.1f steps/s, %5.1f awake; "
              "engine / plain %.2f (%.2f-%.2f)\n",
              name, steps / Median(engineTimes), engineAwake * perStep, steps / Median(plainTimes),
              plainAwake * perStep, Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
  if (name[0] == 'a')
    std::printf("          solver: %d iterations, epsilon %g, gamma %g, friction %g\n", settings.iterations,
                settings.epsilon, settings.gamma, settings.contact.friction);
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::atoi(argv[1]) : 300;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (steps < 1 || steps > 100000 || rounds < 1 || rounds > 1000) return 1;
  std::printf("%d boxes, %d paired rounds of %d steps of %.2f s (CPU time of each side)\n", kBoxes, rounds, steps,
              kStep);
  Figure("awake", false, steps, rounds);
  Figure("settling", true, steps, rounds);
  return 0;
}
