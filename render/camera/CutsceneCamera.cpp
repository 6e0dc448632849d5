/*
 * Fits a 2:1 picture into the window and paints the black bars and colour fades over it.
 * SetViewport splits the window into a full and an inner rectangle; DrawLetterbox and a
 * full-screen fade switch GL to the full one and back to the inner. One helper turns the camera's
 * own zoom and field of view into the frustum, for GL and for callers that want the matrix.
 */
#include "render/camera/CutsceneCamera.h"

#include <GL/gl.h>

#include <cmath>

#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "properties/PropertyRegistry.h"
#include "render/camera/CameraMatrices.h"
#include "render/gl/GLState.h"

namespace {

constexpr float kLetterboxAspect = 2.0f;

}  // namespace

CutsceneCamera::CutsceneCamera(int width_, int height_) : GameCamera(width_, height_) {
  cameraType = CAMERA_CUTSCENE;
  cameraKind = 10;
  renderMode = 11;
}

CPropertyList* CutsceneCamera::GetPropertyList() const {
  return &GetClassPropertyList(PL_CutsceneCamera);
}

// The viewports are not copied, so the clone needs its own SetViewport before it draws.
std::unique_ptr<CCamera> CutsceneCamera::Clone() const {
  auto copy = std::make_unique<CutsceneCamera>(width, height);
  copy->camPosition = camPosition;
  copy->camRotation = camRotation;
  copy->cameraType = cameraType;
  copy->renderMode = renderMode;
  copy->cameraKind = cameraKind;
  copy->camZoom = camZoom;
  return copy;
}

void CutsceneCamera::SetViewport(int w, int h, int x, int y) {
  if (w == 0 || h == 0) return;
  fullViewport_[0] = x;
  fullViewport_[1] = y;
  fullViewport_[2] = w;
  fullViewport_[3] = h;
  aspect = kLetterboxAspect;
  for (int i = 0; i < 4; ++i) innerViewport_[i] = fullViewport_[i];
  // 1920 x 1080 has ratio 1.78: the inner height becomes 960 and y moves by 60. 2560 x 1080 has
  // ratio 2.37: the inner width becomes 2160 and x moves by 200.
  const float ratio = static_cast<float>(w) / static_cast<float>(h);
  if (ratio > kLetterboxAspect) {
    innerViewport_[2] = static_cast<int32_t>(kLetterboxAspect * static_cast<float>(h));
    innerViewport_[0] = x + (w - innerViewport_[2]) / 2;
  } else if (ratio < kLetterboxAspect) {
    innerViewport_[3] = static_cast<int32_t>(0.5f * static_cast<float>(w));
    innerViewport_[1] = y + (h - innerViewport_[3]) / 2;
  }
  width = innerViewport_[2];
  height = innerViewport_[3];
  // Truncation can leave a side of 0, as the inner height of a 1 x 1 window; the GL viewport then
  // stays as it was and the aspect stays 2.
  if (width != 0 && height != 0) {
    aspect = static_cast<float>(width) / static_cast<float>(height);
    GLViewport(innerViewport_[0], innerViewport_[1], width, height);
  }
}

namespace {

struct CFrustum {
  float left, right, bottom, top, nearZ, farZ;
};

CFrustum CutsceneFrustum(const CutsceneCamera& camera) {
  const float t = std::tan(camera.camFOV * 0.5f);
  CFrustum f{};
  // The target lies zoom / t from the eye, so the far plane is 1000 units behind it. For 60
  // degrees and zoom 100, far is about 1173 and near about 1.17.
  f.farZ = camera.camZoom / t + 1000.0f;
  f.nearZ = 0.001f * f.farZ;
  const float e = t * f.nearZ;
  f.left = -camera.aspect * e;
  f.right = camera.aspect * e;
  f.bottom = -e;
  f.top = e;
  if (camera.offCentreFlag) {
    const float dx = (f.right - f.left) * 0.5f * camera.shiftX;
    const float dy = (f.top - f.bottom) * 0.5f * camera.shiftY;
    f.left += dx;
    f.right += dx;
    f.bottom += dy;
    f.top += dy;
  }
  return f;
}

}  // namespace

// Unlike GameCamera's version this leaves camFOV alone, so the field of view of a cutscene pose
// stays in force.
void CutsceneCamera::ApplyProjection() {
  const CFrustum f = CutsceneFrustum(*this);
  GlSetFrustum(f.left, f.right, f.bottom, f.top, f.nearZ, f.farZ);
}

Matrix CutsceneCamera::GetProjectionMatrix() const {
  const CFrustum f = CutsceneFrustum(*this);
  return camera_math::FrustumMatrix(f.left, f.right, f.bottom, f.top, f.nearZ);
}

void CutsceneCamera::DrawLetterbox() {
  const int32_t* full = fullViewport_;
  const int32_t* inner = innerViewport_;
  GLViewport(full[0], full[1], full[2], full[3]);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glColor3f(0.0f, 0.0f, 0.0f);
  // An exact 2:1 fit takes the second branch too. Before SetViewport all sizes are 0, and the
  // height test prevents a division by zero.
  if (full[2] > inner[2]) {
    const float w = static_cast<float>(full[2]);
    glRectf(-1.0f, -1.0f, 2.0f * static_cast<float>(inner[0]) / w - 1.0f, 1.0f);
    glRectf(2.0f * static_cast<float>(inner[0] + inner[2]) / w - 1.0f, -1.0f, 1.0f, 1.0f);
  } else if (full[3] > 0) {
    const float h = static_cast<float>(full[3]);
    glRectf(-1.0f, 2.0f * static_cast<float>(inner[1] + inner[3]) / h - 1.0f, 1.0f, 1.0f);
    glRectf(-1.0f, -1.0f, 1.0f, 2.0f * static_cast<float>(inner[1]) / h - 1.0f);
  }
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  GLViewport(inner[0], inner[1], inner[2], inner[3]);
}

void CutsceneCamera::ScreenFade(const float colour[4], bool fullscreen) {
  // The negated comparison makes a NaN alpha return as well.
  if (!(colour[3] > 1e-6f)) return;
  if (fullViewport_[2] < 1 || fullViewport_[3] < 1 || innerViewport_[2] < 1 || innerViewport_[3] < 1) return;
  if (gGameDebugFeel && gGameDebugFeel->Report_Cutscene_actions && gConsole) {
    gConsole->print("CutsceneCamera:ScreenFade fullscreen=%d, color [%.2f, %.2f, %.2f, %.2f]",
                    fullscreen ? 1 : 0, colour[0], colour[1], colour[2], colour[3]);
  }
  // Without fullscreen the fade fills the current GL viewport, so the inner one must already be
  // set.
  if (fullscreen) GLViewport(fullViewport_[0], fullViewport_[1], fullViewport_[2], fullViewport_[3]);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glColor4fv(colour);
  glRecti(-1, -1, 1, 1);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  // Fixed values, not the caller's saved state: this also turns depth testing back on after
  // DrawLetterbox.
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  if (fullscreen) GLViewport(innerViewport_[0], innerViewport_[1], innerViewport_[2], innerViewport_[3]);
}
