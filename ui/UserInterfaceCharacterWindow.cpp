/*
 * Draws one mesh object in a window with a camera and a light of its own. RenderContent combines
 * the chosen camera with the object's world matrix, splits the result into position and angles for
 * a temporary PerspectiveCamera, and renders through the shared queue. SetCharacter has to come
 * before SetAssociatedCamera, which looks the camera up on the current object; without both
 * nothing is drawn. The global rendering camera and the template's shadow setting are swapped
 * during a draw and put back at its end.
 */
#include "ui/UserInterfaceCharacterWindow.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "character/CharacterObject.h"
#include "core/settings/GlobalFeel.h"
#include "core/time/GameTime.h"
#include "core/time/GlobalTimer.h"
#include "math/SaturatedInt.h"
#include "render/camera/Camera.h"
#include "render/camera/CameraMatrices.h"
#include "render/gl/RenderQueue.h"
#include "render/lights/LightCache.h"
#include "render/lights/LightSource.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "ui/UserInterfaceScreen.h"

namespace {

constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;
constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;
// The render flags of a window's drawing.
constexpr int32_t kRenderFlags = 21;

// Every window alive, so that a destroyed scene object leaves all of them.
std::vector<CLEUserInterfaceCharacterWindow*>& Windows() {
  static std::vector<CLEUserInterfaceCharacterWindow*> windows;
  return windows;
}

// fmod keeps the sign, so -30 needs 360 added to become 330. For a tiny negative angle that sum
// can round to exactly 360, which the last test turns into 0.
float Wrap360(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0) d += 360.0f;
  if (d >= 360.0f) d -= 360.0f;
  return d;
}

CMeshTemplate* MeshTemplateOf(const CBaseObject* object) {
  return object ? dynamic_cast<CMeshTemplate*>(object->GetTemplate()) : nullptr;
}

}  // namespace

CLEUserInterfaceCharacterWindow::CLEUserInterfaceCharacterWindow()
    : light_(std::make_unique<CLightSource>()) {
  SetTag("CLEUserInterfaceCharacterWindow");
  SetViewportMode(true);
  light_->SetRange(1, 1);
  Windows().push_back(this);
}

CLEUserInterfaceCharacterWindow::~CLEUserInterfaceCharacterWindow() {
  std::erase(Windows(), this);
  light_->RemoveFromGrid();
}

void CLEUserInterfaceCharacterWindow::InvalidateObject(CBaseObject* object) {
  if (object && object == object_) {
    object_ = nullptr;
    hasCamera_ = false;
  }
}

void CLEUserInterfaceCharacterWindow::SetCharacter(CBaseObject* object) {
  // An object without the TYPE_MESH bit empties the window just as null does. hasCamera_ is
  // untouched, so a camera picked earlier stays in effect.
  object_ = object && (object->typeBits & TYPE_MESH) ? object : nullptr;
}

void CLEUserInterfaceCharacterWindow::SetAssociatedCamera(const char* name, float fieldOfView, float zoom) {
  if (!name) return;
  // Cleared before the lookup, so an unknown name leaves the window without a camera, while a null
  // name has already returned and keeps the present one.
  hasCamera_ = false;
  const CMeshTemplate* meshTemplate = MeshTemplateOf(object_);
  const CMeshTemplate::AssociatedCamera* camera =
      object_ && meshTemplate ? meshTemplate->FindAssociatedCamera(name) : nullptr;
  if (!camera) return;
  camera_ = *camera;
  hasCamera_ = true;
  // The angle is in degrees; 0 asks for the default, as it does for the zoom below.
  fieldOfView_ = fieldOfView != 0 ? fieldOfView : (gGlobalFeel ? gGlobalFeel->TPP_FOV : 60.0f);
  zoom_ = zoom != 0 ? zoom : camera->framingSize;
}

void CLEUserInterfaceCharacterWindow::SetCameraRotation(float x, float y, float z) {
  cameraRotation_ = CVector3(x, y, z);
}

void CLEUserInterfaceCharacterWindow::SetCameraRotation(const CVector3& rotation) {
  cameraRotation_ = rotation;
}

void CLEUserInterfaceCharacterWindow::SetAmbient(float r, float g, float b) {
  ambient_ = Vector(r, g, b, 1.0f);
}

void CLEUserInterfaceCharacterWindow::SetLightColor(float r, float g, float b) {
  light_->SetColor(Vector(r, g, b, 1.0f));
}

void CLEUserInterfaceCharacterWindow::SetLightDir(float x, float y, float z) {
  // These are Euler angles in degrees, which LightMatrix turns into a direction.
  lightDirection_ = CVector3(x, y, z);
}

void CLEUserInterfaceCharacterWindow::UseGameSystemTime(bool on) {
  useSystemTime_ = on;
}

void CLEUserInterfaceCharacterWindow::OnObjectDeleted(CBaseObject* object) {
  InvalidateObject(object);
  CLEUserInterfaceElement::OnObjectDeleted(object);
}

void CLEUserInterfaceCharacterWindow::ForgetObjectEverywhere(CBaseObject* object) {
  for (CLEUserInterfaceCharacterWindow* window : Windows()) window->InvalidateObject(object);
}

Matrix CLEUserInterfaceCharacterWindow::EulerMatrix(float x, float y, float z, const CVector3& translation) {
  const float a = x * kRadians, b = y * kRadians, c = z * kRadians;
  const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
              sc = std::sin(c);
  // Rows 0 to 2 are the turned axes and row 3 is the translation. With row vectors the x turn
  // applies first, then y, then z: z = 90 alone makes row 0 (0, 1, 0).
  return Matrix(cb * cc, cb * sc, -sb, 0,                                    //
                sa * sb * cc - ca * sc, sa * sb * sc + ca * cc, sa * cb, 0,  //
                ca * sb * cc + sa * sc, ca * sb * sc - sa * cc, ca * cb, 0,  //
                translation.x, translation.y, translation.z, 1);
}

void CLEUserInterfaceCharacterWindow::SplitMatrix(const Matrix& m, CVector3& position, CVector3& angles) {
  position = CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
  float lengths[3];
  for (int i = 0; i < 3; ++i)
    lengths[i] = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
  const float determinant = m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
                            m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
                            m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
  // Dividing by the row lengths removes any scale. A negative determinant means a mirrored matrix,
  // and flipping the third row leaves a rotation that three angles can express.
  if (determinant < 0) lengths[2] = -lengths[2];
  float r[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r[i][j] = lengths[i] != 0 ? m.m[i][j] / lengths[i] : 0;
  }
  float a, b, c;
  // r[0][2] is -sin y. Near 1 or -1 the x and z turns act about the same axis and only their
  // combination can be read, so z becomes 0 and x takes it all.
  if (r[0][2] < 0.999999f && r[0][2] > -0.999999f) {
    a = std::atan2(r[1][2], r[2][2]);
    b = std::asin(-r[0][2]);
    c = std::atan2(r[0][1], r[0][0]);
  } else if (r[0][2] <= -0.999999f) {
    a = std::atan2(r[1][0], r[2][0]);
    b = std::numbers::pi_v<float> / 2;
    c = 0;
  } else {
    a = std::atan2(-r[1][0], -r[2][0]);
    b = 3 * std::numbers::pi_v<float> / 2;
    c = 0;
  }
  a = Wrap360(a * kDegrees), b = Wrap360(b * kDegrees), c = Wrap360(c * kDegrees);
  // asin yields y only from -90 to 90, so a turn of 120 about y first comes out as (180, 60, 180).
  // The equal rotation (a + 180, 180 - b, c + 180) gives (0, 120, 0) back.
  if (std::floor(c + 0.5f) == 180.0f) {
    a = Wrap360(a + 180), b = Wrap360(180 - b), c = Wrap360(c + 180);
  }
  angles = CVector3(a, b, c);
}

Matrix CLEUserInterfaceCharacterWindow::CameraWorldMatrix() const {
  // The associated camera's second vector holds its angles for a window.
  const Matrix local = EulerMatrix(camera_.target.x + cameraRotation_.x, camera_.target.y + cameraRotation_.y,
                                   camera_.target.z + cameraRotation_.z,
                                   CVector3(camera_.position.x, camera_.position.y, camera_.position.z));
  return object_ ? camera_math::Multiply(local, object_->renderMatrix) : local;
}

Matrix CLEUserInterfaceCharacterWindow::LightMatrix() const {
  Matrix m = EulerMatrix(lightDirection_.x, lightDirection_.y, lightDirection_.z, CVector3(0, 0, 0));
  if (object_) m = camera_math::Multiply(m, object_->renderMatrix);
  // The turned z axis replaces the translation and w becomes 0, which makes row 3 a direction
  // instead of a point. With zero angles and no object it is (0, 0, 1, 0).
  for (int j = 0; j < 3; ++j) m.m[3][j] = m.m[2][j];
  m.m[3][3] = 0;
  return m;
}

void CLEUserInterfaceCharacterWindow::RenderContent() {
  if (!object_ || !screen_ || !hasCamera_) return;
  const CGameTime t = useSystemTime_ ? gGlobalTimer.GetUniversalTime() : gGlobalTimer.GetGameTime();

  ResetRenderQueue(true);
  CMeshTemplate* meshTemplate = MeshTemplateOf(object_);
  const int32_t savedShadow = meshTemplate ? meshTemplate->Dynamic_shadow : 0;
  // The setting sits on the template, not on the object, so it is borrowed for this draw and
  // restored after the flush.
  if (meshTemplate) meshTemplate->Dynamic_shadow = 0;

  // An object off the visible list joins it for its animation update only.
  if (gObjectManager && !gObjectManager->GetVisibleList().Contains(object_)) {
    gObjectManager->AddObjectToVisibleList(object_);
    object_->UpdateAnimation(t, 0);
    gObjectManager->RemoveObjectFromVisibleList(object_);
  } else {
    object_->UpdateAnimation(t, 0);
  }

  CVector2 extent(size_.x, size_.y);
  CLEUserInterfaceScreen::UIToScreen(extent);
  auto camera = std::make_unique<PerspectiveCamera>(SaturatedInt32(extent.x), SaturatedInt32(extent.y));
  CVector3 position, angles;
  SplitMatrix(CameraWorldMatrix(), position, angles);
  camera->camPosition = Vector(position, 1.0f);
  camera->camRotation = Vector(angles, 1.0f);
  camera->camZoom = zoom_;
  // The field of view is converted to radians, so 60 becomes about 1.047, while camRotation above
  // takes the degrees that SplitMatrix returns.
  camera->camFOV = fieldOfView_ * kRadians;
  // The global is about to point at a camera that dies with this function, so the old pointer must
  // be back before the return.
  CCamera* savedCamera = gRenderingCamera;
  gRenderingCamera = camera.get();
  camera->UpdateViewMatrix();
  camera->ApplyProjection();

  light_->SetTransform(LightMatrix());
  gCurrentLightSet.SetAmbient(ambient_);
  gCurrentLightSet.BeginLights();
  gCurrentLightSet.AddLight(light_.get());
  gCurrentLightSet.EndLights();

  object_->UpdateAnimationNow();
  // Mount positions follow the pose, so children are aligned after the animation update and before
  // anything is rendered.
  object_->AlignChildObjectsToMountPositions();
  object_->Render(kRenderFlags, 0, 0);
  ++drawCount_;
  // A character's current weapon is drawn with it.
  if (object_->GetType() & TYPE_BASE_CHARACTER) {
    if (CBaseObject* weapon = static_cast<CBaseCharacterObject*>(object_)->GetCurrentWeapon())
      weapon->Render(kRenderFlags, 0, 0);
  }
  // The flush precedes the restores below, so queued work still sees the window's camera and the
  // shadow setting of 0.
  FlushRenderQueue(static_cast<float>(t.Seconds()));

  if (meshTemplate) meshTemplate->Dynamic_shadow = savedShadow;
  gRenderingCamera = savedCamera;
}
