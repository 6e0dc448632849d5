#include "physics/PhysicsWorld.h"

#include "physics/PhysicsDetail.h"
#include "scene/ScenePhysicsHooks.h"

// Defined beside the holder, so that whatever uses the global also links the holder that sets it.
CPhysicsDetail* gPhysicsDetail = nullptr;

namespace {

// The scene's roots share one world: it exists from the first living root to the last.
class CWorldHooks final : public CScenePhysicsHooks {
 public:
  explicit CWorldHooks(CPhysicsDetail& detail) : detail_(detail) {}
  void CreateWorld() override {
    if (roots_++ == 0) detail_.CreateWorld();
  }
  void DestroyWorld() override {
    if (roots_ > 0 && --roots_ == 0) detail_.DestroyWorld();
  }
  void ForgetObject(CBaseObject* object) override { detail_.ForgetObject(object); }

 private:
  CPhysicsDetail& detail_;
  int32_t roots_ = 0;
};

// The holder: made before main, destroyed at exit.
struct CHolder {
  CPhysicsDetail detail;
  CWorldHooks hooks{detail};
  CHolder() { SetScenePhysicsHooks(&hooks); }
  ~CHolder() {
    if (GetScenePhysicsHooks() == &hooks) SetScenePhysicsHooks(nullptr);
  }
};
CHolder gHolder;

}  // namespace

void CPhysicsWorld::CreateWorld() {
  gHolder.detail.CreateWorld();
}
void CPhysicsWorld::DestroyWorld() {
  gHolder.detail.DestroyWorld();
}
void CPhysicsWorld::Update() {
  gHolder.detail.Update();
}
void CPhysicsWorld::ResetStepTime() {
  gHolder.detail.ResetStepTime();
}
int32_t CPhysicsWorld::GetStepCount() {
  return gHolder.detail.GetStepCount();
}
bool CPhysicsWorld::IsStepping() {
  return gHolder.detail.IsStepping();
}
bool CPhysicsWorld::SteppedThisFrame() {
  return gHolder.detail.SteppedThisFrame();
}
void CPhysicsWorld::RenderNotificationStarted(bool started) {
  gHolder.detail.RenderNotificationStarted(started);
}
CPhysicsDetail* CPhysicsWorld::GetDetail() {
  return &gHolder.detail;
}
