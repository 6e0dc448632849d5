// The object towards the renderer and the editor: boxes, the frame-cached visibility test, selection,
// freezing and hiding, the draw colour, the render hooks and the schematic view.

#include <algorithm>

#include "core/frame/GameFrame.h"
#include "core/settings/RenderingFeel.h"
#include "math/MathHooks.h"
#include "render/camera/Camera.h"
#include "render/camera/CameraMatrices.h"
#include "render/gl/GLState.h"
#include "render/overlay/Overlay.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTransform.h"
#include "scene/templates/BaseTemplate.h"

int32_t gObjectRenderCalls = 0;
int32_t gObjectVisibilityTests = 0;
bool gObjectCellInView = false;

namespace {

constexpr Vector kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The current camera's view matrix times its projection matrix; false without a camera that keeps a
// projection (the perspective cameras: the game's, the cutscene's and the editor's perspective view).
bool CurrentCameraMatrix(Matrix& out) {
  const auto* camera = dynamic_cast<const PerspectiveCamera*>(gCurrentCamera.get());
  if (!camera) return false;
  out = camera_math::Multiply(camera->viewMatrix, camera->GetProjectionMatrix());
  return true;
}

// A point through the matrix to the screen: x and y from 0 to 1, y growing downwards. A point on the
// camera plane gives an infinite coordinate; points behind the camera are not clipped.
CVector2 ScreenPoint(const CVector3& point, const Matrix& through) {
  const Vector clip = camera_math::Transform(Vector(point, 1.0f), through);
  return CVector2((clip.x / clip.w + 1.0f) * 0.5f, 1.0f - (clip.y / clip.w + 1.0f) * 0.5f);
}

}  // namespace

void CBaseObject::Get2DRect(CVector2& outMin, CVector2& outMax) const {
  Matrix camera;
  if (!CurrentCameraMatrix(camera)) {
    outMin = CVector2(0.0f, 0.0f);
    outMax = CVector2(0.0f, 0.0f);
    return;
  }
  // A mesh's own world points, else the corners of the local box through the render matrix.
  CVector3 points[8];
  Matrix through = camera;
  if (!GetScreenRectPoints(points)) {
    CBoundingBox box;
    GetMyBoundingBox(box);
    for (int k = 0; k < 8; ++k) points[k] = box.GetCorner(k);
    through = camera_math::Multiply(renderMatrix, camera);
  }
  outMin = CVector2(1000000.0f, 1000000.0f);
  outMax = CVector2(-1000000.0f, -1000000.0f);
  for (const CVector3& point : points) {
    const CVector2 screen = ScreenPoint(point, through);
    outMin = CVector2(std::min(outMin.x, screen.x), std::min(outMin.y, screen.y));
    outMax = CVector2(std::max(outMax.x, screen.x), std::max(outMax.y, screen.y));
  }
}

void CBaseObject::GetTargetPoint(CVector2& out) const {
  Matrix camera;
  if (!CurrentCameraMatrix(camera)) {
    out = CVector2(0.0f, 0.0f);
    return;
  }
  CVector3 centre;
  GetCenterUsingMarkers(centre);
  out = ScreenPoint(centre, camera);
}

void CBaseObject::GetGlobalBB(CBoundingBox& out) const {
  CBoundingBox local;
  GetMyBoundingBox(local);
  WorldBoxOf(local, renderMatrix, out);
}

void CBaseObject::GetHierarchyBoundingBox(CBoundingBox& out, uint32_t includeMask,
                                          uint32_t excludeMask) const {
  GetMyBoundingBox(out);
  for (const CBaseObject* child = objfirst; child; child = child->next) {
    if (includeMask != 0 && (!(child->typeBits & includeMask) || (child->typeBits & excludeMask))) continue;
    CBoundingBox childBox;
    child->GetHierarchyBoundingBox(childBox, includeMask, excludeMask);
    out.Expand(childBox, child->locationMatrix);
  }
}

bool CBaseObject::IsVisible(const Vector* frustum, int32_t argument2, int32_t argument3) {
  const int32_t frame = static_cast<int32_t>(GameFrame().CurrentFrame);
  if (visibilityFrame == frame) return visibilityAnswer != 0;
  visibilityFrame = frame;
  ++gObjectVisibilityTests;
  bool visible = !Hidden && Optimized != 1 && !fade.suppressed;
  if (visible && !(stateFlags & STATE_GRID_GLOBAL)) {
    CBoundingBox local;
    GetMyBoundingBox(local);
    if (gObjectCellInView) {
      // Listed in a cell wholly in view: the box meets the view.
      visible = local.IsValid();
    } else {
      CBoundingBox world;
      WorldBoxOf(local, renderMatrix, world);
      visible = world.IsInFrustum();
    }
  }
  visible = visible && !IsHiddenByParent();
  visibilityAnswer = visible ? 1 : 0;
  return visible;
}

bool CBaseObject::ValidateOptimizedObject() const {
  if (Optimized != 1) return true;
  return gObjectManager && gObjectManager->FindObjectByID(Optimized_source) != nullptr;
}

void CBaseObject::Select(int32_t mode) {
  const int32_t downtree = mode & SELMODE_DOWNTREE;
  switch (mode & 7) {
    case SELMODE_SELECT: {
      const bool layerFrozen = gObjectManager && gObjectManager->GetLayerFlag2(Layer);
      const bool filtered = gObjectManager && gObjectManager->IsFilteredByType(this);
      const bool refused = Frozen || layerFrozen || filtered || (stateFlags & STATE_GROUP_MEMBER);
      if (refused) {
        selectionFlags &= static_cast<uint8_t>(~SELECTION_SELECTED);
      } else {
        selectionFlags |= SELECTION_SELECTED;
      }
      if (downtree) {
        for (CBaseObject* child = objfirst; child; child = child->next)
          child->Select(SELMODE_SELECT | SELMODE_DOWNTREE);
      }
      break;
    }
    case SELMODE_UNSELECT:
      selectionFlags &= static_cast<uint8_t>(~SELECTION_SELECTED);
      if (downtree) {
        for (CBaseObject* child = objfirst; child; child = child->next)
          child->Select(SELMODE_UNSELECT | SELMODE_DOWNTREE);
      }
      break;
    case SELMODE_TOGGLE:
      Select((IsSelected() ? SELMODE_UNSELECT : SELMODE_SELECT) | downtree);
      break;
    default:
      break;
  }
  if (IsSelected()) {
    drawColour = kWhite;
  } else if (baseTemplate) {
    drawColour = baseTemplate->Wireframe_color;
  }
}

void CBaseObject::Freeze(bool flag) {
  Frozen = flag ? 1 : 0;
  if (flag) Select(SELMODE_UNSELECT);
}

void CBaseObject::Hide(bool flag, bool recursive) {
  Hidden = flag ? 1 : 0;
  if (flag) Select(SELMODE_UNSELECT);
  if (recursive) {
    for (CBaseObject* child = objfirst; child; child = child->next) child->Hide(flag, recursive);
  }
}

Vector CBaseObject::GetDrawColor() const {
  if (!gRenderingFeel || !gRenderingFeel->Display_hierarchies_in_wireframe || IsSelected()) return drawColour;
  if (belongsTo && !(belongsTo->typeBits & TYPE_SCENE)) return belongsTo->GetTopParent()->groupColour;
  return groupColour;
}

bool CBaseObject::RebuildRenderData(bool force) {
  ReleaseRenderData();
  renderDataReady = 0;
  const bool delayed = !force && gRenderingFeel && gRenderingFeel->Delay_NRA_data_creation;
  if (!delayed) {
    PrepareRenderData();
    renderDataReady = 1;
  }
  return true;
}

bool CBaseObject::EnsureRenderData() {
  if (renderDataReady) return true;
  return RebuildRenderData(true);
}

bool CBaseObject::EnsureRenderDataAt(CGameTime time) {
  if (renderDataReady) return true;
  return RebuildRenderData(true);
}

void CBaseObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  ++gObjectRenderCalls;
  EnsureRenderData();
  if (passType == 11 || passType == 12) RenderDebugOverlay();
}

void CBaseObject::RenderSchematic() {
  if (belongsTo && !(stateFlags & STATE_GROUP_MEMBER)) {
    // The picking name is the object's id (a pointer does not fit a GL name); the editor finds the
    // picked object with FindObjectByID. Outside selection mode GL ignores it.
    GLLoadName(static_cast<GLuint>(id));
    const Vector colour = GetDrawColor();
    GLColor3fv(&colour.x);
    SetBlendMode(R_ALPHA);
    const bool brackets = Schematic_collapsed && objfirst;
    if (belongsTo->belongsTo) {
      DrawOverlayCallout(Schematic_position_X, Schematic_position_Y, belongsTo->Schematic_position_X,
                         belongsTo->Schematic_position_Y, Name, brackets);
    } else {
      DrawOverlayLabel(Schematic_position_X, Schematic_position_Y, Name, brackets);
    }
    SetBlendMode(R_NONE);
  }
  if (Schematic_collapsed) return;
  for (CBaseObject* child = objfirst; child; child = child->next) child->RenderSchematic();
}

float CBaseObject::OrvansteadDistanceFromCamera() const {
  // Outside a drawn frame the current camera stands in; without any camera there is no distance.
  CVector3 eye;
  if (gRenderingCamera || GetCullingContext()) {
    eye = RenderingEyePosition();
  } else if (gCurrentCamera) {
    gCurrentCamera->GetEyePosition(eye);
  } else {
    return 0.0f;
  }
  CBoundingBox box;
  GetGlobalBB(box);
  const auto axis = [](float p, float low, float high) {
    return p > high ? p - high : (p < low ? low - p : 0.0f);
  };
  return axis(eye.x, box.min.x, box.max.x) + axis(eye.y, box.min.y, box.max.y) +
         axis(eye.z, box.min.z, box.max.z);
}

void CBaseObject::RenderBoundingBox() {
  CBoundingBox box;
  GetGlobalBB(box);
  box.Render(kWhite);
}
