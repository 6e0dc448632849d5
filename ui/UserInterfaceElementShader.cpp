/*
 * Fills an interface element with a quad drawn through a render effect. SetShader builds a render
 * item and a parameter package for one effect, SetShaderParameter edits the package and copies the
 * result to the item, and RenderContent draws from the item alone. A changed parameter therefore
 * reaches the screen only through CopyParamsTo, and parameters can be set only once SetShader has
 * found its effect.
 */
#include "ui/UserInterfaceElementShader.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "core/reflection/PropertyDesc.h"
#include "core/reflection/PropertyList.h"
#include "core/time/GlobalTimer.h"
#include "properties/HardwareShaderParamPackage.h"
#include "render/buffers/VertexBuffer.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "render/textures/RenderStatistics.h"

CLEUserInterfaceElementShader::CLEUserInterfaceElementShader() {
  SetTag("CLEUserInterfaceElementShader");
}

CLEUserInterfaceElementShader::~CLEUserInterfaceElementShader() {
  // The package gives its effect and textures back before the item gives back its count.
  package_.reset();
  item_.reset();
}

CRenderEffect* CLEUserInterfaceElementShader::GetEffect() const {
  return item_ ? item_->effect : nullptr;
}

// Both objects are rebuilt on each call, so parameters set for the previous effect are lost. When
// no effect is found they still exist, but GetEffect answers null and the other methods return
// early.
void CLEUserInterfaceElementShader::SetShader(const char* name) {
  package_.reset();
  item_.reset();
  item_ = std::make_unique<CRenderItem>();
  package_ = std::make_unique<CHardwareShaderParamPackage>();
  CRenderEffect* effect =
      gHardwareShaderManager.IsInitialised() ? gHardwareShaderManager.FindEffect(name, false) : nullptr;
  if (!effect) return;
  // The item keeps the lookup's count; the package counts the effect once more.
  item_->SetCountedEffect(effect);
  package_->SetShader(effect);
  package_->CopyParamsTo(*item_);
  package_->LoadTextures();
}

void CLEUserInterfaceElementShader::SetShaderParameter(const char* name, const char* value) {
  if (!name || !value || !GetEffect() || !package_) return;
  CPropertyList* list = package_->GetShaderFlags();
  if (!list) return;
  void* object = package_.get();
  CPropertyDesc* parameter = list->Find(name, object);
  if (!parameter) return;
  parameter->ParseText(object, value);
  parameter->Update(object);
  package_->LoadTextures();
  package_->CopyParamsTo(*item_);
}

void CLEUserInterfaceElementShader::RenderContent() {
  CRenderEffect* effect = GetEffect();
  if (!effect) return;
  // The effect's pass binds the item's arrays: the quad goes into the element's own vertex buffer.
  if (!quad_) quad_ = std::make_unique<CVertexBuffer>(false);
  // The quad lies around the anchor: a size of 32 with a centre of 16 spans -16 to 16. The
  // element's scale takes no part here.
  const float x0 = -centre_.x, y0 = -centre_.y, x1 = size_.x - centre_.x, y1 = size_.y - centre_.y;
  const CVector3 positions[4] = {{x0, y0, depth_}, {x1, y0, depth_}, {x1, y1, depth_}, {x0, y1, depth_}};
  const CVector3 normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  const CVector2 coordinates[4] = {{0, 0}, {tilingU_, 0}, {tilingU_, tilingV_}, {0, tilingV_}};
  quad_->SetArrays(4, positions, normals, coordinates, nullptr, nullptr, nullptr);
  quad_->ResetUpload();
  quad_->Upload(false);
  item_->vertexBuffer = quad_.get();

  // The first clock is handed back unchanged and only the second is replaced. With a time scale of
  // 2 and an offset of 1, 10 seconds on the global timer become 21.
  SetRenderClocks(GetRenderClock(), EffectTime(gGlobalTimer.GetTimeInSeconds()));
  if (effect->BeginPass(*item_, 0)) {
    gRenderStatistics.primitives += 2;
    glColor4f(colour_[0], colour_[1], colour_[2], colour_[3]);
    ::SetBlendMode(blendMode_);
    glDrawArrays(GL_QUADS, 0, 4);
    ::SetBlendMode(R_NONE);
  }
  effect->EndPass(*item_);
  // The pass leaves the buffer bound; the interface's client arrays follow.
  if (gGLExt.glBindBufferARB) gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}
