// Where a mesh object's dynamic shadow goes: the circle shadow under its parent locator, or the
// projected shadow's light, plane, frame, extents and fade, handed to the renderer's projected-shadow
// manager (which draws the shadow textures and projects them onto the receivers). Also the object's
// answers as a shadow caster and as a shadow receiver.

#include <cfloat>
#include <cmath>

#include "core/frame/GameFrame.h"
#include "core/settings/GlobalFeel.h"
#include "core/settings/RenderingFeel.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshPose.h"
#include "mesh/MeshRenderItem.h"
#include "mesh/MeshTemplate.h"
#include "physics/PhysicsInst.h"
#include "physics/RagDoll.h"
#include "render/buffers/AnimationBuffer.h"
#include "render/buffers/IndexBuffer.h"
#include "render/camera/Camera.h"
#include "render/camera/Picking.h"
#include "render/gl/RenderItem.h"
#include "render/lights/LightCache.h"
#include "render/lights/LightSource.h"
#include "render/shadows/ProjectedShadowManager.h"
#include "scene/ObjectTransform.h"
#include "scene/lights/ObjectShadows.h"

namespace {

// These values are compared with Dynamic_shadows of the rendering feel. RenderProjectedShadow does
// nothing for a value other than these two.
constexpr int32_t kShadowsBlob = 1;
constexpr int32_t kShadowsProjected = 2;
constexpr int32_t kTemplateShadowFullOnly = 2;
constexpr int32_t kParentLocator = 8;  // "ojciec"
constexpr float kShadowLightHeight = 18.0f;
// "Receive_dynamic_shadow": "solid" (no alpha cut), "inv_alpha".
constexpr int32_t kReceiveSolid = 1;
constexpr int32_t kReceiveInvertedAlpha = 3;
constexpr float kBlobSize = 10.0f;
constexpr float kBlobLift = 0.2f;
// Serves both as the per-component limit for a zero vector and as the limit below which a ray
// counts as parallel to the shadow plane.
constexpr float kTiny = 1e-6f;

bool NearZero(const CVector3& v) {
  return std::fabs(v.x) <= kTiny && std::fabs(v.y) <= kTiny && std::fabs(v.z) <= kTiny;
}

// A near-zero vector comes back unchanged, which avoids dividing by a zero length. The result is
// therefore not guaranteed to have length 1.
CVector3 NormalisedOrAsIs(const CVector3& v) {
  return NearZero(v) ? v : v * (1.0f / v.length());
}

// Treats p as a row vector, with the translation in row 3 of the matrix. There is no divide by w,
// so it suits affine matrices only.
CVector3 TransformPoint(const CVector3& p, const Matrix& m) {
  return CVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

}  // namespace

CVector3 CMeshObject::GetShadowLightPosition() {
  // An item carried by an object (not the scene) takes the lights of its carrier.
  const CBaseObject* source = this;
  if ((typeBits & TYPE_ITEM) && belongsTo && !(belongsTo->GetType() & TYPE_SCENE)) source = belongsTo;
  return ComputeShadowLightPosition(source, kShadowLightHeight);
}

// Casts a ray from the light through each of the eight box corners onto the plane through origin
// that faces the light, and keeps the extremes of the hits along right and up. Returns false when
// the light is inside the box or no corner gives a hit; the outputs may be partly written by then.
bool CMeshObject::ComputeShadowProjection(const CBoundingBox& box, const CVector3& light,
                                          const CVector3& origin, Vector& plane, CVector3& right,
                                          CVector3& up, float& minRight, float& maxRight, float& minUp,
                                          float& maxUp) const {
  // The box test needs the light in the box's own space. For the scene the light is compared as it
  // is, without the inverse matrix.
  const CVector3 local = (typeBits & TYPE_SCENE) ? light : TransformPoint(light, inverseRenderMatrix);
  if (local.x >= box.min.x && local.x <= box.max.x && local.y >= box.min.y && local.y <= box.max.y &&
      local.z >= box.min.z && local.z <= box.max.z)
    return false;
  // The normal points from the plane to the light. When the two points coincide there is no
  // direction to normalise, so the X axis stands in.
  CVector3 n = light - origin;
  n = n == CVector3::ZERO ? CVector3(1, 0, 0) : n * (1.0f / n.length());
  const float d = -n.dot(origin);
  plane = Vector(n.x, n.y, n.z, d);
  // With the light almost overhead, n.x and n.z are too small to give a steady horizontal axis, so
  // the object's yaw supplies the frame. At Rotation.y = 90, right is (0, 0, -1) and up is (1, 0,
  // 0). Both branches keep up equal to right cross n for a vertical n, so the handedness does not
  // flip.
  if (n.y > 0.9999f) {
    const float a = Rotation.y * 3.14159265358979f / 180.0f;
    right = CVector3(std::cos(a), 0.0f, -std::sin(a));
    up = CVector3(std::sin(a), 0.0f, std::cos(a));
  } else {
    right = NormalisedOrAsIs(CVector3(n.z, 0.0f, -n.x));
    up = right.cross(n);
  }
  // The ranges start inverted, so if every ray is skipped the minimum stays above the maximum and
  // the final test returns false.
  minRight = minUp = FLT_MAX;
  maxRight = maxUp = -FLT_MAX;
  for (int k = 0; k < 8; ++k) {
    const CVector3 corner = TransformPoint(box.GetCorner(k), renderMatrix);
    const CVector3 direction = NormalisedOrAsIs(corner - light);
    const float along = n.dot(direction);
    // A ray parallel to the plane never meets it.
    if (std::fabs(along) <= kTiny) continue;
    // Solves n.(light + direction * t) + d = 0. With the light at (0, 10, 0), origin at zero and a
    // corner at (3, 4, 0), along is about -0.894, t about 11.18 and the hit is (5, 0, 0).
    const float t = -(n.dot(light) + d) / along;
    const CVector3 hit = light + direction * t;
    const float r = (hit - origin).dot(right);
    const float u = (hit - origin).dot(up);
    minRight = std::fmin(minRight, r);
    maxRight = std::fmax(maxRight, r);
    minUp = std::fmin(minUp, u);
    maxUp = std::fmax(maxUp, u);
  }
  return minRight <= maxRight && minUp <= maxUp;
}

// Fills out completely only when it returns true; a failed projection may already have changed
// out.right and out.up.
bool CMeshObject::ComputeProjectedShadowPlacement(const CVector3& light, CShadowPlacement& out) {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl || renderLists_[LIST_SHADOW_CASTER].empty()) return false;
  CBoundingBox shadowBox;
  GetAnimatedBoundingBoxWithAttachments(shadowBox);
  CBoundingBox flat = shadowBox;
  const Matrix parent = GetPureMountPosition(kParentLocator);
  const float y = locatorIndex_[kParentLocator] >= 0 ? parent.m[3][1] : 0.0f;
  // Only the plane's anchor point is taken from this slab, two units thick around the parent
  // locator's height, or around 0 without that locator. The projection below still uses the full
  // shadowBox, so the extents cover the whole object.
  flat.min.y = y - 1.0f;
  flat.max.y = y + 1.0f;
  const CVector3 v = flat.VectorFromPoint(light, renderMatrix);
  const CVector3 p = light - v;
  const CVector3 direction = NormalisedOrAsIs(v);
  // v runs from p to the light, so a positive displacement moves the plane towards the light.
  const CVector3 origin = p + direction * tmpl->Shadow_plane_displacement;
  CVector3 eye(0, 0, 0);
  if (gCurrentCamera) gCurrentCamera->GetEyePosition(eye);
  const float distance = (eye - origin).length();
  const float start = gGlobalFeel ? gGlobalFeel->Shadow_blend_start : 400.0f;
  const float end = gGlobalFeel ? gGlobalFeel->Shadow_blend_end : 700.0f;
  // Beyond the end of the fade the shadow would have no intensity, so the corner projection is
  // skipped.
  if (distance > end) return false;
  Vector plane;
  float minRight = 0, maxRight = 0, minUp = 0, maxUp = 0;
  if (!ComputeShadowProjection(shadowBox, light, origin, plane, out.right, out.up, minRight, maxRight, minUp,
                               maxUp))
    return false;
  out.light = light;
  out.box = shadowBox;
  // The extents are measured from origin and need not be symmetric, so the centre moves to their
  // middle. A range of -2 to 6 along right gives an offset of 2 and a half size of 4.
  out.centre = origin + out.right * ((minRight + maxRight) * 0.5f) + out.up * ((minUp + maxUp) * 0.5f);
  out.halfRight = (maxRight - minRight) * 0.5f;
  out.halfUp = (maxUp - minUp) * 0.5f;
  // An end not above the start is no fade range: full intensity.
  float s = end > start ? (distance - start) / (end - start) : 0.0f;
  // Only the lower side needs a clamp, because distances above end have already returned. With the
  // range 400 to 700, a distance of 550 gives s = 0.5 and intensity 0.5, and a distance of 100 is
  // clamped to full intensity.
  if (s < 0.0f) s = 0.0f;
  out.intensity = 1.0f - s;
  return true;
}

// Position and size are written only on success. Only the "Full Only" template setting refuses the
// circle here.
bool CMeshObject::ComputeBlobShadowPlacement(CVector3& position, float& size) {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl || tmpl->Dynamic_shadow == kTemplateShadowFullOnly) return false;
  // A body that lies as a rag-doll casts no circle, unless the doll is in ghost mode.
  if (physicsInst) {
    if (const CRagDoll* doll = physicsInst->GetRagDoll(); doll && !doll->IsGhostMode()) return false;
  }
  GetMountPositionVectorOnly(position, kParentLocator);
  position.y += kBlobLift;
  size = kBlobSize;
  return true;
}

// The mode picks one kind of shadow, and a failed projected placement does not fall back to the
// circle. The caller's intensity multiplies the distance fade in projected mode; the circle has no
// distance fade here.
void CMeshObject::RenderProjectedShadow(float intensity) {
  if (gSelectionPicking || (GameFrame().drawFilter & DISABLE_SHADOWS)) return;
  const int32_t mode = gRenderingFeel ? gRenderingFeel->Dynamic_shadows : kShadowsProjected;
  if (mode == kShadowsBlob) {
    CVector3 position;
    float size = 0.0f;
    if (ComputeBlobShadowPlacement(position, size))
      gProjectedShadowManager.DrawBlobShadow(position, size, intensity);
  } else if (mode == kShadowsProjected) {
    CShadowPlacement placement;
    if (ComputeProjectedShadowPlacement(GetShadowLightPosition(), placement)) {
      gProjectedShadowManager.AddShadowCaster(this, placement.box, placement.light, placement.centre,
                                              placement.right, placement.up, placement.halfRight,
                                              placement.halfUp, placement.intensity * intensity);
    }
  }
}

Matrix CMeshObject::GetShadowMountPosition() const {
  Matrix out;
  const_cast<CMeshObject*>(this)->GetMountPosition(out, kParentLocator);
  return out;
}

float CMeshObject::GetShadowPlaneDisplacement() const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  return tmpl ? tmpl->Shadow_plane_displacement : 0.0f;
}

float CMeshObject::GetShadowGradientFactor() const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  return tmpl ? tmpl->Shadow_gradient_factor : 1.0f;
}

CBoundingBox CMeshObject::GetShadowReceiverBox() const {
  CBoundingBox box;
  GetMyBoundingBox(box);
  return box;
}

// Null for the scene, here and in the inverse below, so callers must test the pointer before
// reading it. Otherwise it points into this object and follows later changes of its matrix.
const Matrix* CMeshObject::GetShadowReceiverMatrix() const {
  return (typeBits & TYPE_SCENE) ? nullptr : &renderMatrix;
}

const Matrix* CMeshObject::GetShadowReceiverInverseMatrix() const {
  return (typeBits & TYPE_SCENE) ? nullptr : &inverseRenderMatrix;
}

// Must use the same filter as GetShadowItem, since this count bounds the indices passed there.
int CMeshObject::GetShadowItemCount() const {
  int count = 0;
  for (const auto& item : renderLists_[LIST_MAIN]) count += item->enabled ? 1 : 0;
  return count;
}

// The index counts enabled items only: with items enabled, disabled, enabled, index 1 gives the
// third. An index out of range gives a default-constructed result. The item pointer is borrowed
// from renderLists_.
CShadowReceiverItem CMeshObject::GetShadowItem(int index) const {
  CShadowReceiverItem out;
  const CMeshTemplate* tmpl = GetMeshTemplate();
  for (const auto& item : renderLists_[LIST_MAIN]) {
    // The order of this test matters: a disabled item ends it early, so index is not decremented
    // for it.
    if (!item->enabled || index-- != 0) continue;
    out.item = item.get();
    const int32_t receive = tmpl ? tmpl->Receive_dynamic_shadow : kReceiveSolid;
    if (receive != kReceiveSolid) {
      out.alphaTexture = item->params.textureNames[0] > 0 ? item->params.textureNames[0] : 0;
      out.invertAlpha = receive == kReceiveInvertedAlpha;
    }
    break;
  }
  return out;
}

// On false the key is left untouched, and the image cannot be identified by a key.
bool CMeshObject::GetShadowImageKey(uint64_t& key) const {
  CShadowImageHash hash;
  if (!const_cast<CMeshObject*>(this)->AddShadowImageKey(false, hash)) return false;
  key = hash.Value();
  return true;
}

// Feeds the hash with the state the shadow image is drawn from. State that alters the drawing but
// is left out here would let different images share a key. On false the hash is only partly fed
// and its value must not be used.
bool CMeshObject::AddShadowImageKey(bool applyFade, CShadowImageHash& hash) {
  // The grey RenderFaded draws in; nothing at all at 0.
  const float factor = ShadowFadeGrey(applyFade);
  hash.AddValue(factor);
  if (factor == 0.0f) return true;
  const CMeshData* mesh = GetLodMeshData();
  const CMeshTemplate* tmpl = GetMeshTemplate();
  hash.AddValue(mesh);
  for (const auto& pointer : renderLists_[LIST_SHADOW_CASTER]) {
    const CRenderItem& item = *pointer;
    hash.AddValue(item.effect);
    hash.Add(item.params.textureNames, sizeof item.params.textureNames);
    hash.AddValue(item.params.alphaTestLevel);
    const int32_t state[5] = {item.alphaTestMode, static_cast<int32_t>(item.depthFunction), item.blendSource,
                              item.blendDestination, item.flags};
    hash.Add(state, sizeof state);
    hash.AddValue(item.polygonOffset);
    hash.AddValue(item.vertexBuffer);
    hash.AddValue(item.rawLayout);
    // The value behind the pointer is hashed, not the pointer, because the offset can change while
    // the pointer stays the same.
    const int32_t base =
        (item.flags & RI_RAW_BASE_POINTER) && item.rawBasePointer ? *item.rawBasePointer : item.rawBase;
    hash.AddValue(base);
    for (const CAGPIndexBufferRange* record = item.primitives; record; record = record->next) {
      // Disabled ranges are hashed with their flag, so switching one on or off changes the key. An
      // array of int32_t has no padding bytes, so equal values hash alike.
      const int32_t range[4] = {record->disabled ? 1 : 0, record->kind, record->start, record->count};
      hash.Add(range, sizeof range);
      hash.AddValue(record->indexBuffer);
    }
    if (item.matrix) hash.Add(item.matrix, sizeof(Matrix));
    if (item.boneMatrices) {
      // Hardware skinning: the pose's matrices are the vertices' source.
      if (!currentPose_ || item.boneMatrices != currentPose_->GetSkinMatrices()) return false;
      hash.Add(item.boneMatrices, sizeof(Matrix) * static_cast<size_t>(currentPose_->GetSkinMatrixCount()));
      hash.AddValue(item.bonePalette);
    }
    if (item.vertexBuffer && item.vertexBuffer == gAnimationBuffer) {
      // The vertices written into the animation buffer this frame, read from its local copy (a mapped
      // buffer has none to read).
      const uint8_t* data = gAnimationBuffer->GetData();
      if (!data || gAnimationBuffer->IsMappingMode() || !mesh || !tmpl) return false;
      const int64_t stride = tmpl->HasTangentFrames() ? CAnimationBuffer::kWideVertexBytes
                                                      : CAnimationBuffer::kNarrowVertexBytes;
      const int64_t bytes = stride * mesh->GetVertexCount();
      const int64_t size =
          static_cast<int64_t>(CAnimationBuffer::kBytesPerVertex) * gAnimationBuffer->GetCapacity();
      // Refuses to read past the local copy: base is a byte offset, and the item's vertices must
      // fit between it and the end. The 64-bit sizes keep the products from overflowing.
      if (base < 0 || bytes > size - base) return false;
      hash.Add(data + base, static_cast<size_t>(bytes));
    }
  }
  return true;
}
