#pragma once
// The two cutscene actions that act on the picture: a camera key, a pose of the cutscene camera at an
// instant with the rule for reaching it from the previous key (the timeline places the camera between
// the keys around the time), and a screen fade, which sets the colour drawn over the frame and moves its
// opacity over the action's length. Main thread.

#include <cstdint>

#include "cutscene/CutsceneAction.h"
#include "math/Vector3.h"
#include "render/camera/GameCamera.h"

class CCutsceneActionCameraCtrl : public CCutsceneAction {
 public:
  enum EInterpolation : int32_t { JUMP = 0, INSTANT_JUMP = 1, LINEAR = 2, BEZIER = 3 };

  const char* GetClassName() const override { return "CCutsceneActionCameraCtrl"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  const char* GetTypeCaption() const override { return CameraCtrlTypeName(); }
  // The box spanning the eye and the target.
  void GetBoundingBox(CBoundingBox& out) const override;
  bool HasFreeLength() const override { return false; }
  // The length stays 0.
  void UpdateProperties() override;
  // The timeline moves the camera itself.
  void Begin(bool) override {}
  void Update(float) override {}
  void Finish() override {}
  void ResetTarget() override {}
  // The common items, then "Cipn", "Cpos", "Ctgt", "CFOV", "CpsB", "CpsA", "CtgB", "CtgA".
  const char* Serialize(ChunkSaver& saver) override;

  int32_t GetControlMode() const { return Interpolation; }
  // This key's Bezier handles from its neighbours (either may be null), when it or one of them is a
  // Bezier key.
  void ComputeHandles(const CCutsceneActionCameraCtrl* previous, const CCutsceneActionCameraCtrl* next);
  // The handles of this key and of its neighbours that are no Bezier keys themselves.
  void RecomputeHandles();
  // The pose at time t between the keys around it (previous: the last at or before t; next: the first
  // after it; either may be null, not both). False, with the pose as given, for an interpolation outside
  // 0 to 3 without a previous key (with one, its pose).
  static bool EvaluateCameraPath(const CCutsceneActionCameraCtrl* previous, float t,
                                 const CCutsceneActionCameraCtrl* next, CCameraPose& pose);

  int32_t Interpolation = LINEAR;
  int32_t Smooth = 0;  // not stored, not used by playback
  CCameraPose Pose;
  CVector3 EyeBefore{0.0f, 0.0f, 0.0f};
  CVector3 EyeAfter{0.0f, 0.0f, 0.0f};
  CVector3 TargetBefore{0.0f, 0.0f, 0.0f};
  CVector3 TargetAfter{0.0f, 0.0f, 0.0f};
};

class CCutsceneActionScreenFade : public CCutsceneAction {
 public:
  CCutsceneActionScreenFade();
  const char* GetClassName() const override { return "CCutsceneActionScreenFade"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  const char* GetTypeCaption() const override { return ScreenFadeTypeName(); }
  // Each of these only while no skip runs (the skip then owns the fade).
  void Begin(bool alreadyOver) override;
  void Update(float t) override;
  void Finish() override;
  // The fade's alpha to 0, also during a skip.
  void ResetTarget() override;
  // The common items, then "SCFc", "SCFb", "SCFe".
  const char* Serialize(ChunkSaver& saver) override;

  float Colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float BeginAlpha = 0.0f;
  float EndAlpha = 1.0f;
};
