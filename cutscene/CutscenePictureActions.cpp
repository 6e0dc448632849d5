/*
 * Places the cutscene camera between two keys, keeps the Bezier handles of those keys, and drives
 * the colour of the screen fade. EvaluateCameraPath only reads handles that ComputeHandles has
 * stored, so they have to be brought up to date after a key's pose or neighbours change;
 * RecomputeHandles does this within the current cutscene. The fade writes to the static
 * CCutscene::ScreenFadeColour: Begin sets colour and opacity, Update and Finish the opacity alone.
 */
#include "cutscene/CutscenePictureActions.h"

#include <algorithm>
#include <cstring>

#include "core/storage/ChunkSaver.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneProperties.h"
#include "math/BoundingBox.h"
#include "properties/PropertyRegistry.h"
#include "properties/ValueLists.h"

namespace {

CVector3 Mix(const CVector3& a, const CVector3& b, float u) {
  return CVector3((1.0f - u) * a.x + u * b.x, (1.0f - u) * a.y + u * b.y, (1.0f - u) * a.z + u * b.z);
}

CVector3 Bezier(const CVector3& p0, const CVector3& p1, const CVector3& p2, const CVector3& p3, float u) {
  const float v = 1.0f - u;
  // The four weights add up to 1, so u = 0 gives p0 and u = 1 gives p3; at u = 0.5 they are 0.125,
  // 0.375, 0.375 and 0.125.
  const float a = v * v * v, b = 3.0f * u * v * v, c = 3.0f * u * u * v, d = u * u * u;
  return CVector3(a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y,
                  a * p0.z + b * p1.z + c * p2.z + d * p3.z);
}

// A point three quarters of the way from the other key to this one.
CVector3 Handle(const CVector3& own, const CVector3& other) {
  // With own.x = 8 and other.x = 0 the result is 6, a quarter of the distance away from the own
  // key.
  return CVector3(0.75f * own.x + 0.25f * other.x, 0.75f * own.y + 0.25f * other.y,
                  0.75f * own.z + 0.25f * other.z);
}

bool SkipRunning() {
  // A negative SkipStart means that no skip runs; 0 already counts as a running one.
  return CCutscene::CurrentCutscene && CCutscene::CurrentCutscene->SkipStart >= 0.0f;
}

}  // namespace

// ---- camera key ----

CPropertyList* CCutsceneActionCameraCtrl::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionCameraCtrl);
}

void CCutsceneActionCameraCtrl::GetBoundingBox(CBoundingBox& out) const {
  out = CBoundingBox();
  out.Expand(Pose.eye);
  out.Expand(Pose.target);
}

void CCutsceneActionCameraCtrl::UpdateProperties() {
  // A key is an instant, so any length it was given is dropped before the base class works with
  // it.
  if (length_ != 0.0f) length_ = fittedLength_ = 0.0f;
  CCutsceneAction::UpdateProperties();
}

const char* CCutsceneActionCameraCtrl::Serialize(ChunkSaver& saver) {
  CCutsceneAction::Serialize(saver);
  saver.SaveItem("Cipn", Interpolation);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "Cpos", Pose.eye);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "Ctgt", Pose.target);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "CFOV", Pose.fieldOfView);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "CpsB", EyeBefore);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "CpsA", EyeAfter);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "CtgB", TargetBefore);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "CtgA", TargetAfter);
  return nullptr;
}

void CCutsceneActionCameraCtrl::ComputeHandles(const CCutsceneActionCameraCtrl* previous,
                                               const CCutsceneActionCameraCtrl* next) {
  const auto bezier = [](const CCutsceneActionCameraCtrl* key) {
    return key && key->Interpolation == BEZIER;
  };
  // A key that is not Bezier needs handles too when a neighbour is: the stretch towards a Bezier
  // key also uses the EyeAfter and TargetAfter of the key before it.
  if (!bezier(this) && !bezier(previous) && !bezier(next)) return;
  // Without a neighbour on one side, the handle of that side falls on the key itself.
  EyeBefore = previous ? Handle(Pose.eye, previous->Pose.eye) : Pose.eye;
  TargetBefore = previous ? Handle(Pose.target, previous->Pose.target) : Pose.target;
  EyeAfter = next ? Handle(Pose.eye, next->Pose.eye) : Pose.eye;
  TargetAfter = next ? Handle(Pose.target, next->Pose.target) : Pose.target;
}

void CCutsceneActionCameraCtrl::RecomputeHandles() {
  CCutscene* cutscene = CCutscene::CurrentCutscene;
  if (!cutscene) return;
  CCutsceneAction* before = nullptr;
  CCutsceneAction* after = nullptr;
  cutscene->FindNeighbourCameraKeys(this, before, after);
  auto* previous = static_cast<CCutsceneActionCameraCtrl*>(before);
  auto* next = static_cast<CCutsceneActionCameraCtrl*>(after);
  ComputeHandles(previous, next);
  for (CCutsceneActionCameraCtrl* neighbour : {previous, next}) {
    if (!neighbour || neighbour->Interpolation == BEZIER) continue;
    CCutsceneAction* nb = nullptr;
    CCutsceneAction* na = nullptr;
    // The neighbour's handles depend on the keys around it, one of which lies beyond the reach of
    // the first search, so its own neighbours are looked up.
    cutscene->FindNeighbourCameraKeys(neighbour, nb, na);
    neighbour->ComputeHandles(static_cast<CCutsceneActionCameraCtrl*>(nb),
                              static_cast<CCutsceneActionCameraCtrl*>(na));
  }
}

bool CCutsceneActionCameraCtrl::EvaluateCameraPath(const CCutsceneActionCameraCtrl* previous, float t,
                                                   const CCutsceneActionCameraCtrl* next, CCameraPose& pose) {
  // Past the last key the camera holds that key's pose; with no key at all, pose is left as it
  // was.
  if (!next) {
    if (previous) pose = previous->Pose;
    return previous != nullptr;
  }
  // The key being approached decides how it is reached. With keys at 2 and 5 and t = 3, JUMP still
  // shows the pose of the key at 2, while INSTANT_JUMP already shows that of the key at 5.
  switch (next->Interpolation) {
    case JUMP:
      pose = previous ? previous->Pose : next->Pose;
      return true;
    case INSTANT_JUMP:
      pose = next->Pose;
      return true;
    case LINEAR:
    case BEZIER: {
      if (!previous) {
        pose = next->Pose;
        return true;
      }
      const float d = next->GetStartTime() - previous->GetStartTime();
      // Two keys at practically the same time would make the division below blow up.
      if (d <= 0.000001f) {
        pose = previous->Pose;
        return true;
      }
      // Keys at 2 and 6 with t = 3 give u = 0.25. The field of view is mixed linearly for both
      // kinds.
      const float u = (t - previous->GetStartTime()) / d;
      pose.fieldOfView = (1.0f - u) * previous->Pose.fieldOfView + u * next->Pose.fieldOfView;
      if (next->Interpolation == LINEAR) {
        pose.eye = Mix(previous->Pose.eye, next->Pose.eye, u);
        pose.target = Mix(previous->Pose.target, next->Pose.target, u);
      } else {
        // Keys at 0 and 8 with computed handles give the control values 0, 2, 6 and 8: u = 0.25
        // yields 1.8125 where the linear mix gives 2, and u = 0.5 yields 4 in both. Such a path
        // stays on the straight line between the keys but moves more slowly near them.
        pose.eye = Bezier(previous->Pose.eye, previous->EyeAfter, next->EyeBefore, next->Pose.eye, u);
        pose.target =
            Bezier(previous->Pose.target, previous->TargetAfter, next->TargetBefore, next->Pose.target, u);
      }
      return true;
    }
    default:
      // An interpolation no key has (a damaged file): the camera stays at the previous key.
      if (!previous) return false;
      pose = previous->Pose;
      return true;
  }
}

// ---- screen fade ----

CCutsceneActionScreenFade::CCutsceneActionScreenFade() {
  length_ = 0.3f;
}

CPropertyList* CCutsceneActionScreenFade::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionScreenFade);
}

void CCutsceneActionScreenFade::Begin(bool) {
  if (SkipRunning()) return;
  CCutscene::ScreenFadeColour[0] = Colour[0];
  CCutscene::ScreenFadeColour[1] = Colour[1];
  CCutscene::ScreenFadeColour[2] = Colour[2];
  // The opacity comes from BeginAlpha, not from the fourth element of Colour.
  CCutscene::ScreenFadeColour[3] = BeginAlpha;
}

void CCutsceneActionScreenFade::Update(float t) {
  if (SkipRunning()) return;
  // A fade without length counts as complete, which also avoids dividing by zero. With start 10,
  // length 0.5 and t = 10.25, f is 0.5 and the opacity lies midway. Nothing limits f, so t has to
  // lie within the action.
  const float f = length_ > 0.0f ? (t - startTime_) / length_ : 1.0f;
  CCutscene::ScreenFadeColour[3] = (1.0f - f) * BeginAlpha + f * EndAlpha;
}

void CCutsceneActionScreenFade::Finish() {
  if (SkipRunning()) return;
  // The last Update may fall short of the end, so the exact final opacity is set here; it then
  // stays until something else writes it.
  CCutscene::ScreenFadeColour[3] = EndAlpha;
}

void CCutsceneActionScreenFade::ResetTarget() {
  CCutscene::ScreenFadeColour[3] = 0.0f;
}

const char* CCutsceneActionScreenFade::Serialize(ChunkSaver& saver) {
  CCutsceneAction::Serialize(saver);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "SCFc", Colour);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "SCFb", BeginAlpha);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "SCFe", EndAlpha);
  return nullptr;
}

void CCutsceneActionCameraCtrl::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  // The list offers these two settings only; the pose and the handles are not reachable through
  // it.
  CUTSCENE_ENUM(b, "Interpolation", CCutsceneActionCameraCtrl, Interpolation, gInterpolationValues);
  CUTSCENE_BOOL(b, "Smooth", CCutsceneActionCameraCtrl, Smooth);
}

void CCutsceneActionScreenFade::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_VECTOR(b, "Color", CCutsceneActionScreenFade, Colour);
  CUTSCENE_FLOAT(b, "BeginAlpha", CCutsceneActionScreenFade, BeginAlpha);
  CUTSCENE_FLOAT(b, "EndAlpha", CCutsceneActionScreenFade, EndAlpha);
}
