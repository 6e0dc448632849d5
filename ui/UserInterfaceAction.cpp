/*
 * Changes a property of a user interface element over time, from the value found at the start to a
 * target. OnStart notes the clock and, in most derived kinds, the start value; Process then turns
 * the time passed into factor_, has OnExecute set the blended value, and calls OnFinish at the
 * end. The base versions call the Lua handlers switched on by EnableHandlers. Without a parent an
 * action still runs its course but changes no element.
 */
#include "ui/UserInterfaceAction.h"

#include <cmath>
#include <numbers>

#include "core/log/Console.h"
#include "core/time/GameTime.h"
#include "core/time/GlobalTimer.h"
#include "script/LuaSystem.h"
#include "ui/UserInterfaceElement.h"

namespace {

// Gives exactly start at 0 and exactly target at 1, with no rounding left over at the end.
float Blend(float start, float target, float f) {
  return start * (1 - f) + target * f;
}

}  // namespace

CLEUIAction::CLEUIAction(float duration, bool blocking, int curve, bool loop, float mix)
    : blocking_(blocking), duration_(duration), curve_(curve), mix_(mix), loop_(loop) {
  SetTag("CLEUIAction");
}

// A copy takes the settings and the progress, never the queue it was in.
CLEUIAction::CLEUIAction(const CLEUIAction& other)
    : CLuaElement(other),
      blocking_(other.blocking_),
      started_(other.started_),
      duration_(other.duration_),
      startTime_(other.startTime_),
      factor_(other.factor_),
      previousFactor_(other.previousFactor_),
      curve_(other.curve_),
      mix_(other.mix_),
      loop_(other.loop_),
      startEvent_(other.startEvent_),
      executeEvent_(other.executeEvent_),
      finishEvent_(other.finishEvent_) {}

// An action deleted while still queued has its parent drop it first, so that the queue keeps no
// pointer to it.
CLEUIAction::~CLEUIAction() {
  if (queued_ && parent_) parent_->RemoveUIAction(this);
}

void CLEUIAction::EnableHandlers(bool start, bool execute, bool finish) {
  startEvent_ = start;
  executeEvent_ = execute;
  finishEvent_ = finish;
}

void CLEUIAction::Fire(const char* event) {
  gLua.CallElementMethod(this, event);
}

// Start and progress must be measured on the same clock, so parent_ must not change between
// OnStart and the last Process; the element's time and the game time need not agree.
int64_t CLEUIAction::Clock() const {
  return parent_ ? parent_->GetElementTime() : gGlobalTimer.GetGameTime().Ticks();
}

void CLEUIAction::OnStart() {
  started_ = true;
  startTime_ = Clock();
  if (startEvent_) Fire("OnStart");
}

void CLEUIAction::OnExecute() {
  if (executeEvent_) Fire("OnExecute");
}

void CLEUIAction::OnFinish() {
  if (finishEvent_) Fire("OnFinish");
}

// The curves run from 0 to 1. At f 0.25 and mix 0 the half sine gives 0.38 (fast, then slowing),
// its inverse 0.08 (slow, then faster) and the full sine 0.15 (slow at both ends). mix leads
// towards the straight line, and 1 gives f itself. An unknown curve is linear.
float CLEUIAction::Shape(int curve, float mix, float f) {
  const float pi = std::numbers::pi_v<float>;
  switch (curve) {
    case UIACTION_HALFSINE:
      return std::sin(f * pi / 2) * (1 - mix) + f * mix;
    case UIACTION_INVHALFSINE:
      return (1 - std::sin((1 - f) * pi / 2)) * (1 - mix) + f * mix;
    case UIACTION_SINE:
      return (std::sin((f - 0.5f) * pi) + 1) * (1 - mix) / 2 + f * mix;
    default:
      return f;
  }
}

bool CLEUIAction::Process() {
  // An action not yet started, or already finished, reports true at once and calls no handler.
  if (!started_) return true;
  bool finished = false;
  float f = 1;
  // Without a duration one step is enough: f stays 1, so the target is applied and the action
  // finishes in the same call.
  if (duration_ <= 0) {
    finished = true;
  } else {
    const double seconds = static_cast<double>(Clock() - startTime_) / gCounterFrequencyD;
    const double raw = seconds / duration_;
    if (raw < 1) {
      f = static_cast<float>(raw < 0 ? 0 : raw);
    } else {
      // The first step that reaches the end applies 1 and stays unfinished; the next one finishes.
      finished = previousFactor_ == 1;
    }
  }
  // Keeps the plain progress, not the shaped factor_, whose rounding could miss an exact 1. For a
  // 2 s action, steps at 1 s, 2.1 s and 2.2 s give 0.5, 1 and 1, and the third finishes.
  previousFactor_ = f;
  factor_ = Shape(curve_, mix_, f);
  OnExecute();
  if (finished) {
    OnFinish();
    started_ = false;
  }
  return finished;
}

// True tells the caller that the action is held and the deletion has to wait; the request is kept
// in deletionRequested_. False leaves the deletion to the caller.
bool CLEUIAction::DeferDeletion() {
  if (!held_) return false;
  deletionRequested_ = true;
  return true;
}

// ---- the kinds ----

CLEUIActionColor::CLEUIActionColor(float duration, const Vector& target, bool blocking, int curve, bool loop,
                                   float mix)
    : CLEUIAction(duration, blocking, curve, loop, mix), target_(target) {
  SetTag("CLEUIActionColor");
}

CLEUIActionColor::CLEUIActionColor(float duration, float r, float g, float b, float a, bool blocking,
                                   int curve, bool loop, float mix)
    : CLEUIActionColor(duration, Vector(r, g, b, a), blocking, curve, loop, mix) {}

// The Lua OnStart handler has already run in the base call, so a colour it gives the element
// becomes the start of the blend.
void CLEUIActionColor::OnStart() {
  CLEUIAction::OnStart();
  if (!parent_) return;
  const float* c = parent_->GetColor();
  start_ = Vector(c[0], c[1], c[2], c[3]);
}

// The Lua handler runs before the new colour is set, so a colour it sets is overwritten in the
// same step.
void CLEUIActionColor::OnExecute() {
  CLEUIAction::OnExecute();
  if (!parent_) return;
  parent_->SetColor(Blend(start_.x, target_.x, factor_), Blend(start_.y, target_.y, factor_),
                    Blend(start_.z, target_.z, factor_), Blend(start_.w, target_.w, factor_));
}

CLEUIActionScale::CLEUIActionScale(float duration, float target, bool blocking, int curve, bool loop,
                                   float mix)
    : CLEUIAction(duration, blocking, curve, loop, mix), target_(target) {
  SetTag("CLEUIActionScale");
}

void CLEUIActionScale::OnStart() {
  CLEUIAction::OnStart();
  if (parent_) start_ = parent_->GetScale();
}

void CLEUIActionScale::OnExecute() {
  CLEUIAction::OnExecute();
  if (parent_) parent_->SetScale(Blend(start_, target_, factor_));
}

CLEUIActionRotation::CLEUIActionRotation(float duration, float target, bool blocking, int curve, bool loop,
                                         float mix)
    : CLEUIAction(duration, blocking, curve, loop, mix), target_(target) {
  SetTag("CLEUIActionRotation");
}

void CLEUIActionRotation::OnStart() {
  CLEUIAction::OnStart();
  if (parent_) start_ = parent_->Rotation();
}

// fmod takes out full turns and keeps the sign: 365 becomes 5, -370 becomes -10, and a target of
// 360 ends at 0. The blend follows the plain numbers, not the shorter way round: halfway from 350
// to 10 is 180.
void CLEUIActionRotation::OnExecute() {
  CLEUIAction::OnExecute();
  if (parent_) parent_->SetRotation(std::fmod(Blend(start_, target_, factor_), 360.0f));
}

CLEUIActionPosition::CLEUIActionPosition(float duration, const CVector2& target, bool blocking, int curve,
                                         bool loop, float mix, float gridX, float gridY)
    : CLEUIAction(duration, blocking, curve, loop, mix), target_(target), gridX_(gridX), gridY_(gridY) {
  SetTag("CLEUIActionPosition");
}

CLEUIActionPosition::CLEUIActionPosition(float duration, float x, float y, bool blocking, int curve,
                                         bool loop, float mix, float gridX, float gridY)
    : CLEUIActionPosition(duration, CVector2(x, y), blocking, curve, loop, mix, gridX, gridY) {}

// Rounds to the nearest multiple of the grid, halves upwards: with grid 10, 14 gives 10, 15 gives
// 20 and -15 gives -10. A grid of 0 or less switches it off.
float CLEUIActionPosition::Snap(float v, float grid) {
  return grid > 0 ? std::floor((v + grid / 2) / grid) * grid : v;
}

void CLEUIActionPosition::OnStart() {
  CLEUIAction::OnStart();
  if (parent_) start_ = parent_->GetPosition();
}

// Only the blended result is snapped, so no rounding adds up from step to step. The end is snapped
// too: a target of 14 on a grid of 10 stops at 10.
void CLEUIActionPosition::OnExecute() {
  CLEUIAction::OnExecute();
  if (!parent_) return;
  parent_->SetPosition(Snap(Blend(start_.x, target_.x, factor_), gridX_),
                       Snap(Blend(start_.y, target_.y, factor_), gridY_));
}

CLEUIActionSize::CLEUIActionSize(float duration, const CVector2& target, bool blocking, int curve, bool loop,
                                 float mix)
    : CLEUIAction(duration, blocking, curve, loop, mix), target_(target) {
  SetTag("CLEUIActionSize");
}

CLEUIActionSize::CLEUIActionSize(float duration, float x, float y, bool blocking, int curve, bool loop,
                                 float mix)
    : CLEUIActionSize(duration, CVector2(x, y), blocking, curve, loop, mix) {}

void CLEUIActionSize::OnStart() {
  CLEUIAction::OnStart();
  if (parent_) start_ = CVector2(parent_->SizeX(), parent_->SizeY());
}

void CLEUIActionSize::OnExecute() {
  CLEUIAction::OnExecute();
  if (parent_) parent_->SetSize(Blend(start_.x, target_.x, factor_), Blend(start_.y, target_.y, factor_));
}

CLEUIActionShowHide::CLEUIActionShowHide(float duration, bool show, bool blocking, int curve, bool loop,
                                         float mix)
    : CLEUIAction(duration, blocking, curve, loop, mix), show_(show) {
  SetTag("CLEUIActionShowHide");
}

// The switch is made at the start, not blended; with a duration of 1 s the element is shown or
// hidden at once and the action lasts for the second after it.
void CLEUIActionShowHide::OnStart() {
  CLEUIAction::OnStart();
  if (!parent_) return;
  if (show_) {
    parent_->Show();
  } else {
    parent_->Hide();
  }
}

CLEUIActionProgress::CLEUIActionProgress(float duration, float target, bool blocking, int curve, bool loop,
                                         float mix)
    : CLEUIAction(duration, blocking, curve, loop, mix), target_(target) {
  SetTag("CLEUIActionProgress");
}

// The parent is a general element, so the cast finds out whether it has a progress value. On null,
// the callers change nothing.
CUIProgressTarget* CLEUIActionProgress::Target() {
  if (!parent_) return nullptr;
  auto* target = dynamic_cast<CUIProgressTarget*>(parent_);
  if (!target && !reported_) {
    // Target is asked again on each step; the flag keeps the message to one per action.
    reported_ = true;
    if (gConsole)
      gConsole->print(1, "UI: a progress action on a %s, which is no progress bar, changes nothing",
                      parent_->GetTag() ? parent_->GetTag() : "element");
  }
  return target;
}

void CLEUIActionProgress::OnStart() {
  CLEUIAction::OnStart();
  if (CUIProgressTarget* target = Target()) start_ = target->CurrentValue();
}

void CLEUIActionProgress::OnExecute() {
  CLEUIAction::OnExecute();
  if (CUIProgressTarget* target = Target()) target->SetCurrentValue(Blend(start_, target_, factor_));
}

CLEUIActionExtraFontXScale::CLEUIActionExtraFontXScale(float duration, float target, bool blocking, int curve,
                                                       bool loop, float mix)
    : CLEUIAction(duration, blocking, curve, loop, mix), target_(target) {
  SetTag("CLEUIActionExtraFontXScale");
}

// Null for a missing parent or one without an extra x scale; the latter is reported once per
// action.
CUIExtraXScaleTarget* CLEUIActionExtraFontXScale::Target() {
  if (!parent_) return nullptr;
  auto* target = dynamic_cast<CUIExtraXScaleTarget*>(parent_);
  if (!target && !reported_) {
    reported_ = true;
    if (gConsole)
      gConsole->print(1, "UI: an extra font x scale action on a %s, which is no text, changes nothing",
                      parent_->GetTag() ? parent_->GetTag() : "element");
  }
  return target;
}

void CLEUIActionExtraFontXScale::OnStart() {
  CLEUIAction::OnStart();
  if (CUIExtraXScaleTarget* target = Target()) start_ = target->GetExtraXScale();
}

// Blends from the stored start_, not from the element's present scale, so a change made elsewhere
// during the action is overwritten.
void CLEUIActionExtraFontXScale::OnExecute() {
  CLEUIAction::OnExecute();
  if (CUIExtraXScaleTarget* target = Target()) target->SetExtraXScale(Blend(start_, target_, factor_));
}
