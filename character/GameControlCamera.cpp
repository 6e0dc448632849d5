// The game control's camera step: the mode's step, the camera effects (back shock and quake), the
// fading of the objects that stand between camera and player, the view and the listener.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "character/CharacterObject.h"
#include "character/GameControl.h"
#include "core/frame/GameFrame.h"
#include "core/time/GlobalTimer.h"
#include "physics/PhysicsWorld.h"
#include "render/camera/GameCamera.h"
#include "scene/ObjectManager.h"
#include "scene/loader/SceneGameHooks.h"
#include "scene/templates/BaseTemplate.h"

namespace {

// Evaluates the timed camera effects and settles the blend state of objects that hide the player.
// Starting an effect stores its parameters and raises its flag; UpdateCameraEffects compares them
// with the frame time, writes the resulting values into the game camera and lowers the flag once
// the span is over. UpdateObjectBlending walks the object manager's blended list and turns the
// state found on an object into a fade or a removal. UpdateCamera calls both after the mode's step
// and before it rebuilds the view.
constexpr double kPi = std::numbers::pi;

CGameTime Now() {
  return GameFrame().CurrentFrameTime;
}

bool CutsceneActive() {
  const CSceneGameHooks* game = GetSceneGameHooks();
  return game && game->IsCutsceneActive();
}

}  // namespace

// ---- back shock and quake --------------------------------------------------------------------------

void CGameControl::StartBackShockEffect(CGameTime start, float duration, float strength, float peak) {
  BackShockActive = 1;
  BackShockStart = start;
  BackShockEnd = SecondsAfter(start, duration);
  BackShockStrength = strength;
  // The peak is a fraction of the span, not a time. At 0 the rising branch below is skipped, so
  // the shock starts at full strength and t / peak cannot divide by zero.
  BackShockPeak = std::clamp(peak, 0.0f, 1.0f);
}

void CGameControl::StopBackShockEffect() {
  BackShockActive = 0;
  // The camera holds its own copy of the value, and with the flag down the update no longer writes
  // it, so it is zeroed here.
  if (GameCamera* camera = GetGameCamera()) camera->backShock = 0;
}

void CGameControl::StartQuakeEffect(CGameTime start, float duration, float amplitudeA, float amplitudeB,
                                    float frequencyA, float frequencyB) {
  QuakeActive = 1;
  QuakeStart = start;
  QuakeDuration = duration;
  QuakeAmplitudeA = amplitudeA;
  QuakeAmplitudeB = amplitudeB;
  QuakeFrequencyA = frequencyA;
  QuakeFrequencyB = frequencyB;
  if (GameCamera* camera = GetGameCamera()) camera->quakeActive = 1;
}

void CGameControl::StopQuakeEffect() {
  QuakeActive = 0;
  if (GameCamera* camera = GetGameCamera()) camera->quakeActive = 0;
}

void CGameControl::UpdateCameraEffects() {
  GameCamera* camera = GetGameCamera();
  const CGameTime now = Now();
  if (BackShockActive) {
    // A span of 0 counts as over at its start (no 0/0); a shock that has not begun holds the quake too.
    const double span = BackShockEnd.TimeDifference(BackShockStart);
    const double elapsed = now.TimeDifference(BackShockStart);
    double t = span > 0 ? elapsed / span : (elapsed < 0 ? -1.0 : 1.0);
    if (!std::isfinite(t)) t = 1.0;
    if (t < 0) return;
    if (t > 1 || span <= 0) BackShockActive = 0;
    if (t <= 1) {
      const double peak = BackShockPeak;
      double value;
      // Linear rise to the peak, then a sine fall. With peak 0.25 and strength 8, t 0.125 gives 4,
      // t 0.25 gives 8 and t 0.625 gives (1 - sin 45 degrees) * 8, about 2.3.
      if (t < peak) {
        value = t / peak;
      } else if (peak >= 1) {
        value = 1;  // a peak at the end keeps the full strength there
      } else {
        value = 1 - std::sin((t - peak) / (1 - peak) * kPi / 2);
      }
      if (camera) camera->backShock = static_cast<float>(value * BackShockStrength);
    }
  }
  if (QuakeActive) {
    const double elapsed = now.TimeDifference(QuakeStart);
    const double t = QuakeDuration > 0 ? elapsed / QuakeDuration : 1.0;
    // The negated comparison also ends the quake when t is NaN.
    if (!(t < 1)) {
      QuakeActive = 0;
      if (camera) camera->quakeActive = 0;
    } else if (camera) {
      // The duration cancels out, so w is 2 pi times the elapsed time and the frequencies do not
      // depend on the quake's length. An amplitude of 10 is limited to 5 halfway through.
      const double w = 2 * kPi * QuakeDuration * t;
      const double fade = 1 - t;
      camera->quakeActive = 1;
      camera->quakeOffsetA = static_cast<float>(std::sin(w * QuakeFrequencyA) *
                                                std::sin(3 * w * QuakeFrequencyA) * QuakeAmplitudeA * fade);
      camera->quakeOffsetB = static_cast<float>(std::sin(w * QuakeFrequencyB) *
                                                std::sin(3 * w * QuakeFrequencyB) * QuakeAmplitudeB * fade);
    }
  }
}

// ---- occluder fading -------------------------------------------------------------------------------

void CGameControl::UpdateObjectBlending() {
  if (!gObjectManager || !(CPhysicsWorld::SteppedThisFrame() || CutsceneActive())) return;
  CBaseObject* player = GetPlayer();
  CBaseObject* next = nullptr;
  for (CBaseObject* object = gObjectManager->GetBlendedList().GetFirst(); object; object = next) {
    // Read before the switch, because removing the object takes it off the list being walked.
    next = object->Blended_next;
    if (object == player) continue;
    const CBaseTemplate* tmpl = object->GetTemplate();
    const float time = tmpl ? tmpl->Blending_time : 0.5f;
    const float value = tmpl ? tmpl->Blending_value : 0.5f;
    // A marked object drops to 0 here. If no new mark (2 starts the fade, 4 just keeps it) arrives
    // before the next run, case 0 makes it opaque again and 1 is its resting state.
    switch (object->occluderBlendState) {
      case 0:
        // Not marked in this step: back to opaque, off the list.
        object->occluderBlendState = 1;
        object->BlendObject(time, 0, 2);
        gObjectManager->RemoveObjectFromBlendedList(object);
        break;
      case 2:
        object->occluderBlendState = 0;
        object->BlendObject(time, value, 2);
        break;
      case 4:
        object->occluderBlendState = 0;
        break;
      default:
        break;
    }
  }
}
