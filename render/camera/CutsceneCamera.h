#pragma once
// CutsceneCamera: the game camera a cutscene renders through. It draws the scene into a letterboxed
// viewport of a fixed 2:1 aspect inside the window (bars above and below, or at the sides when the window
// is wider than 2:1), draws the black bars after the scene (DrawScreenOverlay) and the cutscene's colour
// fades (ScreenFade). It follows the perspective camera's rules: the position is the point looked at and
// the zoom half the visible height there. Poses come as eye, target and field of view
// (CameraPoseFromLookAt, GameCamera::SetFromLookAt) and go back with GameCamera::ComputeEyePosition.
//
// SetViewport must run before the camera draws. Main (render) thread only, with a current context.

#include <cstdint>
#include <memory>

#include "render/camera/GameCamera.h"

class CutsceneCamera : public GameCamera {
 public:
  // Type 7, kind 10, render pass 11; both viewports unset.
  CutsceneCamera(int width, int height);
  const char* GetClassName() const override { return "CutsceneCamera"; }
  CPropertyList* GetPropertyList() const override;
  // The full viewport (x, y, width, height) and the 2:1 inner one inside it, which becomes the GL
  // viewport and the camera's size; nothing when width or height is 0.
  void SetViewport(int width, int height, int x, int y) override;
  std::unique_ptr<CCamera> Clone() const override;
  // far = zoom / tan(fov / 2) + 1000, near = far / 1000, the camera's own field of view, off-centre as
  // the game camera.
  void ApplyProjection() override;
  // The perspective camera's view.
  void UpdateViewMatrix() override { PerspectiveCamera::UpdateViewMatrix(); }
  Matrix GetProjectionMatrix() const override;
  // The letterbox bars in black over the full viewport; the inner viewport is the GL viewport again
  // afterwards, depth testing off.
  void DrawScreenOverlay() override { DrawLetterbox(); }
  void DrawLetterbox();
  // Blends the colour (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) over the inner viewport, or the full one with
  // fullscreen; nothing for an alpha of at most 1e-6 or before the viewports are set. With the Game
  // debug setting Report_Cutscene_actions it logs "CutsceneCamera:ScreenFade ...".
  void ScreenFade(const float colour[4], bool fullscreen);

  const int32_t* GetFullViewport() const { return fullViewport_; }
  const int32_t* GetInnerViewport() const { return innerViewport_; }

 private:
  int32_t fullViewport_[4] = {0, 0, 0, 0};
  int32_t innerViewport_[4] = {0, 0, 0, 0};
};
