/*
 * Turns attribute text into two kinds of camera-facing sprite and draws them through the shared
 * batch gMeshEffects. Reading comes first: it attaches the element, sets defaults, lets the text
 * override them, then fixes the end time and takes one reference on the picture. Render then asks
 * for the anchor matrix afresh and writes quads into the batch. Remove gives the reference back
 * before the base class deletes the element. The preload function at the end takes a reference of
 * its own, so a picture can outlive the elements that use it.
 */
#include "effects/SfxFlareElements.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/CombatEffect.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/BillboardMatrix.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/CullingContext.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderState.h"
#include "render/textures/TextureManager.h"

namespace {

// Keys match without regard to case, so "sizeinanim" is taken as "sizeInAnim".
bool Same(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

constexpr size_t kTokenSize = 64;
constexpr const char* kDefaultPicture = "flare_A.tga";
constexpr float kDegrees = 0.017453292f;

// The id of the picture, registered as an effect texture, loaded and bound (one reference); -1 without
// a texture manager.
int32_t AcquirePicture(const char* name) {
  if (!gTextureManager) return -1;
  const int32_t id = gTextureManager->RegisterTexture(name, TEXTURE_SFX);
  gTextureManager->LoadTexture(id, TEXTURE_LOAD_NORMAL);
  // This Bind is paired with the Unbind in ReleasePicture; an element must do both exactly once.
  if (CTexture* t = gTextureManager->GetTexture(id)) t->Bind();
  return id;
}

// The picture (untextured without one) in the item's constant colour, through the built-in effect.
void SetSpriteEffect(CRenderItem& item, uint32_t glName) {
  // Without an initialised shader manager the item keeps the effect it had, but the texture name
  // is still set.
  if (gHardwareShaderManager.IsInitialised())
    item.SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(glName ? FX_TEXTURE_CONSTANT_COLOR
                                                                         : FX_NO_TEXTURE_CONSTANT_COLOR));
  item.params.textureNames[0] = static_cast<int32_t>(glName);
}

// The id is taken by reference and set to -1, so a second call finds nothing to release and the
// reference cannot be dropped twice.
void ReleasePicture(int32_t& id) {
  if (CTexture* t = gTextureManager && id >= 0 ? gTextureManager->GetTexture(id) : nullptr) {
    t->Unbind();
    t->UnloadToDisk();
  }
  id = -1;
}

}  // namespace

// ---- flare

void CSfxFlareElement::ReadDescription(CCombatEffect* owner, const char* text, CSfxCommonElement* common) {
  Attach(owner, common);
  for (float& c : color) c = 1.0f;
  size = 20.0f;
  animate = 0.0f;
  sizeInAnimation = 0.0f;
  // The default life is the span the element already has, so its start and end must be set before
  // the text is read. It is measured before the tokens, while the new end is counted from
  // startTime as it stands after them.
  double life = endTime.TimeDifference(startTime);
  char picture[kNameSize];
  std::snprintf(picture, sizeof picture, "%s", kDefaultPicture);
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    // A key the base class accepts never reaches the chain below. A token that nobody knows is
    // skipped, and so are its values, one by one.
    if (ReadCommonAttribute(token, tokens)) continue;
    if (Same(token, "color")) {
      // Three values are read and scaled by 1/256: "128 64 0" gives 0.5, 0.25, 0.
      const Vector c = tokens.ParseColorAttribute(false, true);
      color[0] = c.x;
      color[1] = c.y;
      color[2] = c.z;
      color[3] = c.w;
    } else if (Same(token, "animate")) {
      animate = tokens.ParseFloatAttribute();
    } else if (Same(token, "life")) {
      life = tokens.ParseFloatAttribute();
    } else if (Same(token, "tex")) {
      tokens.ParseQuotedAttribute(picture, sizeof picture);
    } else if (Same(token, "size")) {
      size = tokens.ParseFloatAttribute();
    } else if (Same(token, "sizeInAnim")) {
      sizeInAnimation = tokens.ParseFloatAttribute();
    } else if (Same(token, "destonAT")) {
      destroyOnAttack = tokens.ParseFloatAttribute();
    }
  }
  endTime = SecondsAfter(startTime, life);
  texture = AcquirePicture(picture);
  CBoundingBox ignored;
  GetBoundingBox(ignored);
}

// With size 20 and sizeInAnimation 0.5, t = 0.25 gives 10. A time before the start counts as 0,
// and a sizeInAnimation of 0 skips the division.
float CSfxFlareElement::GetDrawnSize(float t) const {
  if (sizeInAnimation > 0.0f && t < sizeInAnimation) return size * std::max(t, 0.0f) / sizeInAnimation;
  return size;
}

void CSfxFlareElement::GetLocalBoundingBox(CBoundingBox& out) {
  // The square reaches only size / 2 from its centre, so a half extent of the full size also holds
  // its corners however it is turned: size 80 gives 80, while a corner lies about 57 away. Sizes
  // below 50, and sizes that are not finite, get 50.
  const float half = std::max(50.0f, std::isfinite(size) ? std::fabs(size) : 0.0f);
  out.Set(CVector3(-half, -half, -half), CVector3(half, half, half));
}

void CSfxFlareElement::Render() {
  placement = ComputeAnchorMatrix();
  const float t = static_cast<float>(CCombatEffect::Now().TimeDifference(startTime));
  // Sixteen frames a second, stopping at the last: t = 0.25 gives 4, and from 0.4375 on it stays
  // 7.
  frame = animate != 0.0f ? std::clamp(static_cast<int32_t>(std::floor(16.0f * t)), 0, 7) : -1;
  const float drawn = GetDrawnSize(t);
  // Once grown, the sprite never grows in again, even if the start time is moved later.
  if (t >= sizeInAnimation) sizeInAnimation = 0.0f;
  // The negated test also turns away NaN. The placement and frame above are already stored by
  // then, so they stay current when nothing is drawn.
  if (!(drawn > 0.0f) || !std::isfinite(drawn) || !gMeshEffects.IsAllocated()) return;
  // Only the anchor's position is passed on; its rotation and scale would otherwise tilt or
  // stretch a sprite that must face the camera.
  Matrix at = Matrix::Identity();
  at.m[3][0] = placement.m[3][0];
  at.m[3][1] = placement.m[3][1];
  at.m[3][2] = placement.m[3][2];
  Matrix facing;
  BuildBillboardMatrix(facing, at, BILLBOARD_ROTATE_XYZ, 0.0f, nullptr);
  if (!gMeshEffects.BeginObject(VB_POSITION | VB_TEXCOORD0, 4)) return;
  if (Matrix* current = gMeshEffects.GetCurrentMatrix()) *current = facing;
  if (CRenderItem* item = gMeshEffects.GetCurrentItem()) {
    // Added light: the colour's alpha (1/256 from "color") does not dim it.
    item->SetBlendMode(R_ADD, false);
    // Seen from either side (a carrier's frame may mirror it), depth tested but not written.
    item->flags = static_cast<uint16_t>((item->flags & ~RI_DEPTH_WRITE) | RI_CULL_OFF);
    item->SetConstantColour(color[0], color[1], color[2], 1.0f);
    const uint32_t glName = gTextureManager && texture >= 0 ? gTextureManager->GetGLName(texture) : 0;
    SetSpriteEffect(*item, glName);
  }
  if (gMeshEffects.BeginElement(PRIM_QUADS)) {
    const float h = drawn * 0.5f;
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
      gMeshEffects.SetTexCoord0(c[0], c[1]);
      // Texture v runs down while y runs up: for a drawn size of 20, corner (0,0) lands at (-10,
      // 10) and (1,1) at (10, -10).
      gMeshEffects.AddPosition((2.0f * c[0] - 1.0f) * h, (1.0f - 2.0f * c[1]) * h, 0.0f);
    }
    gMeshEffects.AddSequentialIndices(4, 0);
    gMeshEffects.EndElement();
  }
  // Needed whenever BeginObject succeeded, even if the element could not be begun.
  gMeshEffects.EndObject(true, false);
}

void CSfxFlareElement::Remove(CCombatEffect* owner) {
  ReleasePicture(texture);
  CSfxElement::Remove(owner);
}

// ---- knock-stars

void CSfxKnockStarsElement::ReadDescription(CCombatEffect* owner, const char* text,
                                            CSfxCommonElement* common) {
  Attach(owner, common);
  color[0] = color[1] = color[2] = 1.0f;
  color[3] = 0.5f;
  scale = Vector(1, 1, 1, 1);
  starOffset = Vector(0, 0, 0, 1);
  starStartScale = 0.7f;
  starEndScale = 0.0f;
  turnSpeed = 1500.0f;
  numberOfStars = 14;
  double life = endTime.TimeDifference(startTime);
  char picture[kNameSize];
  std::snprintf(picture, sizeof picture, "%s", kDefaultPicture);
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    // The result is not tested, so a token the base took is still compared with the keys below.
    ReadCommonAttribute(token, tokens);
    if (Same(token, "color")) {
      const Vector c = tokens.ParseColorAttribute(true, true);
      color[0] = c.x;
      color[1] = c.y;
      color[2] = c.z;
      color[3] = c.w;
    } else if (Same(token, "life")) {
      life = tokens.ParseFloatAttribute();
    } else if (Same(token, "starScale")) {
      starStartScale = tokens.ParseFloatAttribute();
    } else if (Same(token, "starEndScale")) {
      starEndScale = tokens.ParseFloatAttribute();
    } else if (Same(token, "scale")) {
      const CVector3 s = tokens.ParseVectorAttribute();
      scale = Vector(s.x, s.y, s.z, 1.0f);
    } else if (Same(token, "tex")) {
      tokens.ParseQuotedAttribute(picture, sizeof picture);
    } else if (Same(token, "rotation")) {
      turnSpeed = tokens.ParseFloatAttribute();
    } else if (Same(token, "numOfStars")) {
      numberOfStars = tokens.ParseIntAttribute();
    }
  }
  endTime = SecondsAfter(startTime, life);
  texture = AcquirePicture(picture);
  // The GL name is fetched once here and reused by each Render, whereas the flare asks for it on
  // every draw.
  glName = gTextureManager && texture >= 0 ? gTextureManager->GetGLName(texture) : 0;
  turn = 0.0f;
}

void CSfxKnockStarsElement::GetStars(std::vector<CStar>& out) {
  out.clear();
  // More than one star a degree would give an angle step of 0: a count above 360 draws one a degree.
  const int32_t stars = std::min(numberOfStars, int32_t{360});
  if (stars < 1) return;
  // Scale sits on the diagonal and the offset in the last row. The ring comes first in the
  // product, so both act in the anchor's own space.
  const Matrix ring(scale.x, 0, 0, 0, 0, scale.y, 0, 0, 0, 0, scale.z, 0, starOffset.x, starOffset.y,
                    starOffset.z, 1);
  const Matrix m = MultiplyTransforms(ring, ComputeAnchorMatrix());
  // Whole degrees only, rounded down: 14 stars give a step of 25 and places at 0, 25 ... 350,
  // which is fifteen. Callers must use the size of the list, not numberOfStars.
  const int32_t step = 360 / stars;
  for (int32_t a = 0; a < 360; a += step) {
    // Sizes run from the start scale towards the end scale along the ring: with 0.7 and 0, the
    // star at a = 175 measures about 0.36.
    const float size = starStartScale + (static_cast<float>(a) / 360.0f) * (starEndScale - starStartScale);
    // The factor 0.7 spreads the stars over 252 degrees at most, so they form a tail with a gap
    // instead of a closed circle.
    const float angle = (0.7f * static_cast<float>(a) + turn) * kDegrees;
    out.push_back({m.MultFrom3To3(CVector3(2.0f * std::cos(angle), 0.0f, 2.0f * std::sin(angle))), size});
  }
}

void CSfxKnockStarsElement::Render() {
  std::vector<CStar> stars;
  GetStars(stars);
  const int vertices = static_cast<int>(4 * stars.size());
  if (!stars.empty() && gMeshEffects.IsAllocated() &&
      gMeshEffects.BeginObject(VB_POSITION | VB_TEXCOORD0, vertices)) {
    // The camera's right and up axes in the world: the stars face the camera.
    const Matrix view = gRenderingViewMatrix ? *gRenderingViewMatrix : Matrix::Identity();
    // The inverse view matrix holds the camera axes in its first two rows. Without a view matrix
    // the identity makes the stars lie in the world's XY plane.
    const Matrix eye = view.InverseMatrix();
    const CVector3 right(eye.m[0][0], eye.m[0][1], eye.m[0][2]);
    const CVector3 up(eye.m[1][0], eye.m[1][1], eye.m[1][2]);
    // The corners below are already in world space, so the batch must not move them again.
    if (Matrix* current = gMeshEffects.GetCurrentMatrix()) *current = Matrix::Identity();
    if (CRenderItem* item = gMeshEffects.GetCurrentItem()) {
      item->SetBlendMode(R_ADD_WITH_ALPHA, false);
      item->flags = static_cast<uint16_t>((item->flags & ~RI_DEPTH_WRITE) | RI_CULL_OFF);
      item->SetConstantColour(color[0], color[1], color[2], color[3]);
      SetSpriteEffect(*item, glName);
    }
    if (gMeshEffects.BeginElement(PRIM_QUADS)) {
      const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (const CStar& star : stars) {
        for (const auto& c : corners) {
          gMeshEffects.SetTexCoord0(c[0], c[1]);
          gMeshEffects.AddPosition(star.centre + right * ((c[0] - 0.5f) * star.size) +
                                   up * ((0.5f - c[1]) * star.size));
        }
      }
      gMeshEffects.AddSequentialIndices(vertices, 0);
      gMeshEffects.EndElement();
    }
    gMeshEffects.EndObject(true, false);
  }
  // Done after the stars were placed and even when none were drawn. A frame step of 0.02 at speed
  // 1500 turns the ring back by 30 degrees.
  turn -= turnSpeed * frameStep;
}

void CSfxKnockStarsElement::Remove(CCombatEffect* owner) {
  // Must come before the base call, which deletes this element.
  ReleasePicture(texture);
  CSfxElement::Remove(owner);
}

void PreloadFlareDescription(const char* text) {
  char picture[CSfxFlareElement::kNameSize];
  std::snprintf(picture, sizeof picture, "%s", kDefaultPicture);
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    if (Same(token, "tex")) tokens.ParseQuotedAttribute(picture, sizeof picture);
  }
  if (!gTextureManager) return;
  const int32_t id = gTextureManager->RegisterTexture(picture, TEXTURE_SFX);
  // A picture already held is left alone, so repeated texts add no further references.
  if (std::find(gHeldTextures.begin(), gHeldTextures.end(), id) != gHeldTextures.end()) return;
  gTextureManager->LoadTexture(id, TEXTURE_LOAD_NORMAL);
  if (CTexture* t = gTextureManager->GetTexture(id)) t->Bind();
  gHeldTextures.push_back(id);
}
