// The object manager's two small per-frame services: the wall occlusion of the sound stubs, a few stubs
// a frame, and the scene fade that follows the camera mode (the billboards read it as they draw).

#include <algorithm>
#include <cmath>

#include "core/frame/GameFrame.h"
#include "core/log/PerfCounter.h"
#include "core/settings/GlobalFeel.h"
#include "math/RuntimeRandom.h"
#include "render/camera/Camera.h"
#include "scene/ObjectManager.h"
#include "scene/SceneWorldHooks.h"
#include "sound/SoundEngine.h"
#include "sound/SoundStub.h"

namespace {

// At most this many line-of-sight queries a frame.
constexpr int kStubsPerCall = 5;
// Single-sided faces, as a bullet sees them, characters skipped.
constexpr int32_t kOcclusionQueryFlags = 14;
// The muffling of a fully visible wall, in hundredths of a decibel.
constexpr float kWallOcclusionLevel = -2300.0f;

CPerfCounter& SoundOcclusionCounter() {
  static CPerfCounter counter;
  return counter;
}

bool IsPlaying(const CSoundStub& stub) {
  return stub.GetFirstSource() != nullptr || stub.IsSpeaking() != 0;
}

// How visible the hit is, 0 to 1: an object by its combined blend, anything without one (a static
// element, the terrain) fully.
float HitVisibility(const CBaseObject* hit, CGameTime now) {
  if (!hit) return 1.0f;
  const float v = hit->blend.GetValue(now, CObjectBlend::kCombinedChannel);
  return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
}

// The share of the fade run since the start, 0 to 1; at once without a blend time.
float FadeProgress(CGameTime start, CGameTime now) {
  const float seconds = gGlobalFeel ? gGlobalFeel->Camera_mode_switch_billboards_blend : 0.0f;
  if (!(seconds > 0.0f) || !std::isfinite(seconds)) return 1.0f;
  const float progress = static_cast<float>(now.TimeDifference(start)) / seconds;
  return std::isfinite(progress) ? std::clamp(progress, 0.0f, 1.0f) : 1.0f;
}

}  // namespace

void CObjectManager::UpdateSoundOcclusion() {
  CPerfScope timed(SoundOcclusionCounter());
  if (!gSoundEngine.IsHardware3d() || !gSoundEngine.IsEAXOn() || !gSoundEngine.IsWallOcclusionOn() ||
      !gCurrentCamera)
    return;
  CVector3 eye;
  gCurrentCamera->GetEyePosition(eye);
  const CGameTime now = GameFrame().CurrentFrameTime;
  const float rangeFactor = gSoundEngine.GetMaxDistanceMult();
  CSceneWorldHooks* world = GetSceneWorldHooks();
  int tested = 0;
  for (CSoundStub* stub = soundOcclusionCursor_ ? soundOcclusionCursor_ : soundSources_.GetFirst(); stub;
       stub = stub->soundSourcesNext) {
    if (!IsPlaying(*stub)) continue;
    const CSoundStub::CState state = stub->GetState();
    const CVector3 at(state.position[0], state.position[1], state.position[2]);
    // A position or range that is not finite fails the comparison: the stub is never tested.
    if (!((at - eye).length() < state.soundRange * rangeFactor)) continue;
    const float retest = 0.1f + static_cast<float>(RuntimeRand()) / kRuntimeRandMax * 0.1f;
    if (!(now.TimeDifference(CGameTime(state.lastOcclusionTest)) > retest)) continue;

    stub->SetLastOcclusionTest(now.Ticks());
    CBaseObject* hit = nullptr;
    const int32_t type =
        world ? world->LineOfSight(eye, at, kOcclusionQueryFlags, state.owner, nullptr, &hit) : 0;
    // The query skips the owner's physics, but a static element made from the owner reports the owner:
    // that is no wall either. A hit without an object (another static element, the terrain) occludes.
    if (type != 0 && (!hit || hit != state.owner)) {
      const float v = HitVisibility(hit, now);
      stub->SetOcclusion(0, kWallOcclusionLevel * v, 0.0f, static_cast<int>(1.2f * v));
    } else {
      stub->SetOcclusion(0, 0.0f, 0.25f, 0);
    }
    stub->UpdateRoomEnvironment();

    if (++tested == kStubsPerCall) {
      soundOcclusionCursor_ = stub;
      return;
    }
  }
  soundOcclusionCursor_ = nullptr;
}

namespace {

// What is left of the fade's run towards its direction's end: 0 once it is reached. The value is this
// while fading towards 0, one less it while fading towards 1.
float FadeLeft(const CObjectManager::CSceneFade& fade, CGameTime now) {
  return std::max(0.0f, fade.base - FadeProgress(fade.start, now));
}

}  // namespace

void CObjectManager::OnCameraModeChanged(bool flag) {
  const uint8_t direction = flag ? 1 : 0;
  if (direction == sceneFade_.direction) return;
  const CGameTime now = GameFrame().CurrentFrameTime;
  // The new run starts where the value stands: what the old run had left to go, the new one has gone.
  // (The old run's progress alone would do only for a run over the full range: turning a fade that was
  // itself turned would make the value jump.)
  sceneFade_.base = 1.0f - FadeLeft(sceneFade_, now);
  sceneFade_.direction = direction;
  sceneFade_.cachedFrame = -1;
  sceneFade_.start = now;
}

float CObjectManager::GetSceneFadeFactor() {
  const auto frame = static_cast<int32_t>(GameFrame().CurrentFrame);
  if (sceneFade_.cachedFrame != frame) {
    const float left = FadeLeft(sceneFade_, GameFrame().CurrentFrameTime);
    sceneFade_.cachedValue = sceneFade_.direction ? left : 1.0f - left;
    sceneFade_.cachedFrame = frame;
  }
  return sceneFade_.cachedValue;
}
