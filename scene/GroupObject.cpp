/*
 * Draws an object that has no geometry of its own: an axis cross at its matrix and, on demand, a
 * line of text. ShowsRenderText is the single test behind debug-pass visibility, renderability and
 * text drawing, so these agree on whether there is text. The cross goes to the shared mesh
 * batcher, while the text is drawn with GL calls under a temporary model-view matrix.
 */
#include "scene/GroupObject.h"

#include "core/settings/GameDebugFeel.h"
#include "properties/PropertyRegistry.h"
#include "render/batcher/MeshDataPool.h"
#include "render/gl/CullingContext.h"
#include "render/gl/GLState.h"
#include "render/overlay/Overlay.h"

namespace {

constexpr int32_t kDebugPass = 11;
constexpr float kTextHeight = 2.0f;
constexpr float kTextWidth = 1000.0f;
constexpr float kAxisCrossSize = 5.0f;

}  // namespace

CGroupObject::CGroupObject() {
  typeBits |= TYPE_NULL;
  drawColour = Vector(0.8f, 0.2f, 0.4f, 1.0f);
}

CPropertyList* CGroupObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CGroupObject);
}

bool CGroupObject::ShowsRenderText() const {
  return gGameDebugFeel && gGameDebugFeel->Display_Null_render_names && !Render_text.IsEmpty();
}

bool CGroupObject::IsVisible(const Vector* frustum, int32_t passType, int32_t argument3) {
  if (passType == kDebugPass) return ShowsRenderText();
  return CBaseObject::IsVisible(frustum, passType, argument3);
}

bool CGroupObject::IsRenderable() const {
  return ShowsRenderText();
}

void CGroupObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  CBaseObject::Render(passType, argument2, argument3);
  if (passType != kDebugPass && gMeshEffects.IsAllocated()) {
    // The batcher's item of the cross carries the object for picking.
    gMeshEffects.pickName = static_cast<int32_t>(id);
    gMeshEffects.AddAxisCross(kAxisCrossSize, GetDrawColor(), renderMatrix);
    // Cleared so that items added to the batcher afterwards do not carry this object's id.
    gMeshEffects.pickName = 0;
  }
  if (!ShowsRenderText()) return;
  // The text stands at the object's origin: the model-view becomes the object's matrix times the view.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Loading replaces the caller's matrix with the view; with no view set, the object's matrix is
  // multiplied onto whatever was current.
  if (gRenderingViewMatrix) GlLoadMatrix(&gRenderingViewMatrix->m[0][0]);
  GlMultMatrix(&renderMatrix.m[0][0]);
  GLColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  DrawOverlayText(Render_text.c_str(), 0.0f, 0.0f, 0.0f, kTextHeight, kTextWidth);
  glPopMatrix();
}
