// The drawing side of a mesh object: the pose brought up to date once per frame, the vertices skinned
// on the processor into the renderer's animation buffer once per frame, the distance, object and destroy
// fades, and the render items queued for each render pass.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshPose.h"
#include "mesh/MeshRenderItem.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/MeshMount.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/RagDoll.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/AnimationBuffer.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/Camera.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "render/lights/LightCache.h"
#include "render/lights/LightSource.h"
#include "render/shadows/ProjectedShadowManager.h"
#include "scene/ObjectTransform.h"
#include "scene/lights/ObjectLightList.h"

namespace {

// IsVisible flag that hides mesh objects.
constexpr int32_t kVisibleNoMeshes = 0x100;
// "Use_Z_fill_for_blending": "Force".
constexpr int32_t kZFillForce = 2;
// The animation buffer has never held this object's vertices.
constexpr int32_t kNoStamp = -2;

double Seconds(CGameTime from, CGameTime to) {
  return to.TimeDifference(from);
}

// The template's tangent frames when they belong to the mesh drawn (they are made for the main mesh).
const CTangentFrame* TangentFramesFor(const CMeshTemplate& tmpl, const CMeshData& mesh) {
  // Compared by address, so a level-of-detail mesh gets null, and the callers put zero frames in
  // its place.
  return &mesh == &tmpl.GetMesh() ? tmpl.GetTangentFrames() : nullptr;
}

// The mesh's current vertices as they are: 32 bytes each, or with `wide` each followed by its tangent
// frame (zero without frames).
void CopyCurrentVertices(const CMeshData& mesh, const CTangentFrame* frames, bool wide, uint8_t* out) {
  const size_t count = static_cast<size_t>(mesh.GetVertexCount());
  // An empty mesh has no vertex array at all: nothing to copy from.
  if (count == 0) return;
  if (!wide) {
    std::memcpy(out, mesh.vertices.data(), count * sizeof(CVertex32));
    return;
  }
  // The wide layout is put together by hand, with the vertex first and the frame right behind it.
  // That holds only while CVertex56 has no padding: 32 + 24 = 56 bytes.
  static_assert(sizeof(CVertex32) + sizeof(CTangentFrame) == sizeof(CVertex56));
  for (size_t v = 0; v < count; ++v) {
    uint8_t* vertex = out + v * sizeof(CVertex56);
    std::memcpy(vertex, &mesh.vertices[v], sizeof(CVertex32));
    if (frames) {
      std::memcpy(vertex + sizeof(CVertex32), &frames[v], sizeof(CTangentFrame));
    } else {
      std::memset(vertex + sizeof(CVertex32), 0, sizeof(CTangentFrame));
    }
  }
}

}  // namespace

bool CMeshObject::IsVisible(const Vector* frustum, int32_t passType, int32_t flags) {
  if (flags & kVisibleNoMeshes) return false;
  // This filter spares characters: an object with the TYPE_BASE_CHARACTER bit goes on to the
  // normal test.
  if ((GameFrame().drawFilter & DISABLE_MESHES) && !(typeBits & TYPE_BASE_CHARACTER)) return false;
  const bool visible = CBaseObject::IsVisible(frustum, passType, flags);
  // The level of detail is chosen only for an object seen in pass 11; the other passes use the
  // level they find.
  if (visible && passType == 11) UpdateLod();
  return visible;
}

// With a start of 50 and an end of 100, a distance of 75 gives 0.5, while 40 gives 1.2 and 120
// gives -0.4, clamped to 1 and 0. An end that is not beyond the start switches the fade off, which
// also keeps the division from a zero range.
float CMeshObject::ComputeDistanceFade(const CBoundingBox& box) const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl || !(tmpl->Distance_blend_end > tmpl->Distance_blend_start) || !gCurrentCamera) return 1.0f;
  CVector3 eye;
  gCurrentCamera->GetEyePosition(eye);
  const float length = box.VectorFromPoint(eye, renderMatrix).length();
  const float factor =
      1.0f - (length - tmpl->Distance_blend_start) / (tmpl->Distance_blend_end - tmpl->Distance_blend_start);
  return std::clamp(factor, 0.0f, 1.0f);
}

void CMeshObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  CBaseObject::Render(passType, argument2, argument3);
  // A drawn object's physics stays awake.
  if (physicsInst && !physicsInst->Activate()) return;  // the wake's script deleted the object
  CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl) return;

  float fade = blend.GetValue(GameFrame().CurrentFrameTime, CObjectBlend::kCombinedChannel);
  // Pass 0 ignores distance. Passes 2 and 5 may become pass 0 further down, but only after this
  // test, so they do fade with distance.
  if (passType != 0) {
    CBoundingBox box;
    GetMyBoundingBox(box);
    fade *= ComputeDistanceFade(box);
  }
  // Left before any animation or skinning, so an object that has faded out costs none of that
  // work.
  if (fade <= 0.0f) return;
  // Passes 2 and 5 light only selected objects, untextured and textured; the others are drawn as
  // the wireframe of pass 0.
  if (passType == 2) passType = IsSelected() ? 1 : 0;
  if (passType == 5) passType = IsSelected() ? 4 : 0;

  // The pose and the skinning come first. EnsureAnimationBuffer then has to fill the buffer only
  // if skinning has not already done so in this buffer frame.
  UpdateAnimationForFrame(true);
  if (!EnsureAnimationBuffer()) {
    if (gConsole) gConsole->print(1, "Unable to ensure valid animation buffer.");
    return;
  }
  RebuildMergedIfDirty();

  // Finished fades towards 0 are switched off.
  for (CObjectBlendChannel& channel : blend.channels) {
    if (channel.active && channel.targetValue == 0.0f &&
        Seconds(channel.start, GameFrame().CurrentFrameTime) >= channel.duration)
      channel.active = 0;
  }

  // Bounding boxes on request: the object's box in white, the animated one in green when it differs.
  if ((passType == 11 || passType == 21) && gGameDebugFeel && gGameDebugFeel->Display_bounding_boxes) {
    CBoundingBox own;
    GetMyBoundingBox(own);
    gMeshEffects.AddWireBox(own, Vector(1, 1, 1, 1), renderMatrix, 1.0f);
    CBoundingBox animated;
    GetAnimatedBoundingBoxWithAttachments(animated);
    const float d = std::max({std::fabs(animated.min.x - own.min.x), std::fabs(animated.min.y - own.min.y),
                              std::fabs(animated.min.z - own.min.z), std::fabs(animated.max.x - own.max.x),
                              std::fabs(animated.max.y - own.max.y), std::fabs(animated.max.z - own.max.z)});
    if (d >= 1e-6f) gMeshEffects.AddWireBox(animated, Vector(0, 1, 0, 1), renderMatrix, 1.0f);
  } else if (IsSelected() && passType != 11 && passType != 21) {
    RenderBoundingBox();
  }

  // Reading the blend moves the destroy fade on and can end it, so it is read once and the same
  // value serves every list of this call.
  const float destroyBlend = GetDestroyBlend();
  // The depth fill is queued for a translucent object, and for an opaque one only when the
  // template forces it.
  if (fade < 1.0f || tmpl->Use_Z_fill_for_blending == kZFillForce)
    ApplyFadeToItems(renderLists_[LIST_DEPTH_FILL], fade, destroyBlend);

  // The extra ambient colour scripts give the object joins its lights' ambient.
  const Vector extra(extraAmbient.x, extraAmbient.y, extraAmbient.z, 1);
  switch (passType) {
    case 0: {
      const Vector colour = IsSelected() ? Vector(1, 1, 1, 1) : GetDrawColor();
      for (auto& item : renderLists_[LIST_WIREFRAME])
        item->SetConstantColour(colour.x, colour.y, colour.z, 1);
      ApplyFadeToItems(renderLists_[LIST_WIREFRAME], fade, destroyBlend);
      break;
    }
    case 1:
      SelectLights(extra);
      ApplyFadeToItems(renderLists_[LIST_EDITOR_UNTEXTURED_LIT], fade, destroyBlend);
      break;
    case 3:
      ApplyFadeToItems(renderLists_[LIST_EDITOR_TEXTURED_CONSTANT], fade, destroyBlend);
      break;
    case 4:
      SelectLights(extra);
      ApplyFadeToItems(renderLists_[LIST_EDITOR_TEXTURED_LIT], fade, destroyBlend);
      break;
    case 6:
      ApplyFadeToItems(renderLists_[LIST_EDITOR_LIGHTMAP], fade, destroyBlend);
      break;
    case 17:
      if (const CMeshData* mesh = GetLodMeshData())
        mesh->DrawSkeleton(currentPose_.get(), MultiplyTransforms(tmpl->GetMeshMatrix(), renderMatrix));
      break;
    case 21:
      ApplyFadeToItems(renderLists_[LIST_MAIN], fade, destroyBlend);
      break;
    // Every pass not named above arrives here. Pass 21 draws the same main list but without
    // choosing lights.
    default:
      if (tmpl->NeedsLightmapCoordinates()) {
        SelectLightsSimple(extra);
      } else {
        SelectLights(extra);
      }
      ApplyFadeToItems(renderLists_[LIST_MAIN], fade, destroyBlend);
      break;
  }

  // The doll's frames, when the debug setting asks for them.
  if (passType == 11 && gGameDebugFeel && gGameDebugFeel->Display_physics_assets && physicsInst)
    if (const CRagDoll* doll = physicsInst->GetRagDoll()) doll->DrawDebug();

  // The hit marks, with the object's opacity and box, in the passes that draw the main items.
  const bool editorPass =
      passType == 0 || passType == 1 || passType == 3 || passType == 4 || passType == 6 || passType == 17;
  if (!editorPass) {
    CBoundingBox box;
    GetMyBoundingBox(box);
    decals_.Render(fade, &box);
  }

  // The projected shadow of an object that is not carried by a character.
  const bool carriedByCharacter = belongsTo && (belongsTo->GetType() & TYPE_BASE_CHARACTER);
  if (tmpl->Dynamic_shadow != 0 && passType != 1 && !carriedByCharacter && CastsProjectedShadow())
    RenderProjectedShadow(fade);
  if (Draw_debug_lights_data) DrawDebugLightLines(*tmpl);
  // The water's submerged faces and forces of this object, when they are collected.
  if (gGameDebugFeel && gGameDebugFeel->Display_Fluid_processed_faces && gPhysicsDetail)
    gPhysicsDetail->RenderWaterDebug(this);
}

void CMeshObject::SelectLights(const Vector& colour) {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl) {
    CBaseObject::SelectLights(colour);
    return;
  }
  const CSceneMainFeel* scene = gActiveSceneFeel;
  const bool lightmapped = tmpl->NeedsLightmapCoordinates();
  // With no active scene only the colour passed in is left as ambient light.
  const Vector ambient = !scene        ? Vector(0.0f, 0.0f, 0.0f, 1.0f)
                         : lightmapped ? scene->Scene_ambient_color
                                       : scene->No_lightmap_ambient_color;
  CObjectLightList list;
  // The two ambient colours are added without a clamp, so 0.3 and 0.9 give 1.2; alpha is fixed at
  // 1.
  list.SetAmbientColor(Vector(colour.x + ambient.x, colour.y + ambient.y, colour.z + ambient.z, 1.0f));
  if (lightmapped) {
    list.SelectLightsAtObject(this);
  } else {
    list.SelectCharacterLights(this);
  }
  if (tmpl->UsesSpecularSource()) ComputeObjectSpecularSource(this);
}

void CMeshObject::SelectLightsSimple(const Vector& colour) {
  CBaseObject::SelectLightsSimple(colour);
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (tmpl && tmpl->UsesSpecularSource()) ComputeObjectSpecularSource(this);
}

void CMeshObject::DrawDebugLightLines(const CMeshTemplate& tmpl) {
  MeshDataPool& pool = gMeshEffects;
  if (!gGameDebugFeel || !pool.IsAllocated()) return;
  const CVector3 from(renderMatrix.m[3][0], renderMatrix.m[3][1], renderMatrix.m[3][2]);
  // The lights chosen for this object: the renderer's current light set.
  const int n = std::min(gGameDebugFeel->Display_lights_for_mesh, gCurrentLightSet.GetCount());
  // Each line takes two vertices. A null light is skipped, so fewer than the 2 * n reserved may be
  // added.
  if (n > 0 && pool.BeginObject(VB_POSITION | VB_COLOR, 2 * n)) {
    *pool.GetCurrentMatrix() = Matrix::Identity();
    // The lines pass every depth test, so they show through whatever stands in front of them.
    pool.GetCurrentItem()->depthFunction = GL_ALWAYS;
    if (pool.BeginElement(PRIM_LINES)) {
      for (int i = 0; i < n; ++i) {
        const CLightSource* light = gCurrentLightSet.GetPending(i);
        if (!light) continue;
        const Vector& p = light->position;
        // A directional light stands 100 units along its direction.
        const CVector3 to = p.w == 0.0f ? from + CVector3(p.x, p.y, p.z) * 100.0f : CVector3(p.x, p.y, p.z);
        // The first light gets a white line and later ones get darker: four lights give 1, 0.75,
        // 0.5 and 0.25, so none turns black.
        const float grey = 1.0f - static_cast<float>(i) / static_cast<float>(n);
        pool.SetColor(grey, grey, grey, 1.0f);
        pool.AddPosition(from);
        pool.SetColor(grey, grey, grey, 1.0f);
        pool.AddPosition(to);
      }
      pool.EndElement();
    }
    pool.EndObject(false, false);
  }
  if (!gGameDebugFeel->Display_virtual_specular_for_mesh || !tmpl.UsesSpecularSource()) return;
  const Vector& s = gCurrentLightSet.SpecularSource().position;
  const CVector3 to(s.x, s.y, s.z);
  const Vector yellow(1.0f, 1.0f, 0.0f, 1.0f);
  if (pool.BeginObject(VB_POSITION, 2)) {
    *pool.GetCurrentMatrix() = Matrix::Identity();
    pool.GetCurrentItem()->depthFunction = GL_ALWAYS;
    pool.GetCurrentItem()->SetConstantColour(yellow.x, yellow.y, yellow.z, yellow.w);
    if (pool.BeginElement(PRIM_LINES)) {
      pool.AddPosition(from);
      pool.AddPosition(to);
      pool.EndElement();
    }
    pool.EndObject(false, false);
  }
  Matrix at = Matrix::Identity();
  at.m[3][0] = to.x;
  at.m[3][1] = to.y;
  at.m[3][2] = to.z;
  // The count tells whether the sphere was really added. If it was not, GetLastItem would be an
  // earlier item, whose depth test must stay as it is.
  const int before = pool.GetItemsUsed();
  pool.AddWireSphere(1.0f, yellow, at, 4, 7);
  if (pool.GetItemsUsed() > before) pool.GetLastItem()->depthFunction = GL_ALWAYS;
}

// Queues the enabled items of a list with their final opacity. The items live on between frames,
// so the opaque branch has to put back the blend factors and bucket that an earlier fade replaced.
void CMeshObject::ApplyFadeToItems(CRenderItemList& list, float fade, float destroyBlend) {
  if (fade <= 0.0f) return;
  for (auto& pointer : list) {
    CMeshRenderItem& item = *pointer;
    if (!item.enabled) continue;
    // Mode 5 items fade out as the destroy blend rises and mode 4 items fade in; other modes
    // ignore it. With a fade of 0.8 and a destroy blend of 0.25 they get 0.6, 0.2 and 0.8.
    float weight = 1.0f;
    if (item.enabledMode == 5) {
      weight = 1.0f - destroyBlend;
    } else if (item.enabledMode == 4) {
      weight = destroyBlend;
    }
    const float f = fade * weight;
    // An item whose weight is 0 is not queued, so outside a destroy fade only one of the modes 4
    // and 5 is drawn.
    if (f <= 0.0f) continue;
    item.opacity = f;
    if (f < 1.0f) {
      if (item.ownBlendDestination != GL_ZERO) {
        // Purely additive blending takes no notice of alpha, so its source factor becomes the
        // source alpha; otherwise the opacity would not dim the item.
        const bool additive = item.ownBlendSource == GL_ONE && item.ownBlendDestination == GL_ONE;
        item.blendSource = additive ? GL_SRC_ALPHA : item.ownBlendSource;
        item.blendDestination = item.ownBlendDestination;
      } else if (item.effect && item.effect->InvertsAlpha()) {
        // The alpha of such an effect runs the other way, so the two factors change places.
        item.blendSource = GL_ONE_MINUS_SRC_ALPHA;
        item.blendDestination = GL_SRC_ALPHA;
      } else {
        item.blendSource = GL_SRC_ALPHA;
        item.blendDestination = GL_ONE_MINUS_SRC_ALPHA;
      }
      // A translucent item moves to the alpha bucket unless a forced sort fixes its place.
      if (!item.forcedSort) {
        item.bucketOverride = BUCKET_ALPHA;
        item.bucket = BUCKET_ALPHA;
      }
    } else {
      item.blendSource = item.ownBlendSource;
      item.blendDestination = item.ownBlendDestination;
      item.bucketOverride = item.ownQueueOrder;
      item.bucket = item.ownBucket;
    }
    AddToRenderQueue(&item);
    // Queued main items receive the frame's projected shadows.
    if (shadowReceiving_ && &list == &renderLists_[LIST_MAIN])
      gProjectedShadowManager.AddShadowReceiver(&shadowRecord_);
  }
}

// Does two jobs, each with its own mark for the frame: poseFrame_ for the pose and
// skinnedThisFrame_ for the vertices. A call with `render` false makes only the pose, and a later
// call with true in the same frame still skins. The result is true only when this very call
// evaluated the pose, and RefreshMountBones relies on that.
bool CMeshObject::UpdateAnimationForFrame(bool render) {
  UpdateAnimation(GameFrame().CurrentFrameTime, 0);
  CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl || !currentPose_) return false;
  const bool hardware = tmpl->IsHardwareSkinned();
  // A stamp of -1 marks an object that does without the animation buffer; EnsureAnimationBuffer
  // accepts it at once. Unless the hardware skins it, there is no pose to make here.
  if (!hardware && animationBufferStamp_ == -1) return false;

  const auto frame = static_cast<int32_t>(GameFrame().CurrentFrame);
  const bool done = poseFrame_ == frame;
  // Without a buffer this is -3, which equals neither -1 nor -2, so the vertices never pass for
  // being held.
  const int32_t bufferFrame = gAnimationBuffer ? gAnimationBuffer->GetFrameNumber() : kNoStamp - 1;
  // A new frame, or a buffer that has moved on since the vertices were written, calls for skinning
  // again.
  if (!done || animationBufferStamp_ != bufferFrame) skinnedThisFrame_ = 0;
  bool vertexWork = true;
  // The vertices are finished or not wanted. If the pose is done too, nothing is left to do;
  // otherwise only the pose is made.
  if (skinnedThisFrame_ || !render) {
    if (done) return false;
    vertexWork = false;
  }

  CMeshData* mesh = GetLodMeshData();
  if (!mesh) return false;
  CMeshData::SetRootMatrix(tmpl->GetMeshMatrix());
  if (!done) {
    // Sources left by the last user of this mesh would otherwise go on driving nodes that the
    // tracks of this object do not set.
    mesh->ClearNodeSources();
    OnBeforeAnimationUpdate();
    // With animated body parts both tracks contribute, track 1 before track 0. Otherwise only the
    // track that started later is evaluated, and equal start times go to track 0.
    if (mesh->GetAnimatedBodyParts() != 0) {
      EvaluateTrackPose(1, true);
      EvaluateTrackPose(0, true);
    } else {
      EvaluateTrackPose(tracks[1].startTime > tracks[0].startTime ? 1 : 0, true);
    }
    OnAfterAnimationApplied();
    // Comes after the tracks so that the doll's source replaces theirs on the matched nodes, and
    // before ComputePoseMatrices, which needs the sources in place.
    ApplyDollPose(*mesh);
    const CAnimationSet* set = GetBodyTrackAnimation();
    const bool physicsSet = set && (set->state == 4 || set->state == 5);
    if (physicsSet || tracks[0].slotIndex != -1 || tracks[1].slotIndex != -1) currentPose_->valid = 1;
    CBoundingBox box;
    GetMyBoundingBox(box);
    // The world matrices are computed from this object's own pose, whatever the mesh was bound to.
    mesh->SetAnimation(0.0f, nullptr, currentPose_.get(), box);
    mesh->ComputePoseMatrices(currentPose_->GetSkinMatrices());
    // The matrices are finished, so the doll leaves the nodes before another object binds the same
    // mesh.
    TakeDollPoseOff(*mesh);
    // Set only after the evaluation, so a frame in which the mesh was missing is tried again by
    // the next call.
    poseFrame_ = frame;
    ++poseEvaluations_;
    OnAnimationUpdated();
  }

  if (vertexWork && render && mesh->GetVertexCount() > 0) {
    if (hardware) {
      // The shader does the skinning here: the items are only handed the matrices, and neither the
      // buffer nor its stamp is touched.
      skinnedThisFrame_ = 1;
      // Every item over the skinned vertices takes the pose: the depth fill and the shadow silhouettes
      // as well as the colour and the lines.
      for (int32_t list : {LIST_MAIN, LIST_WIREFRAME, LIST_DEPTH_FILL, LIST_SHADOW_CASTER}) {
        for (auto& item : renderLists_[static_cast<size_t>(list)])
          item->boneMatrices = currentPose_->GetSkinMatrices();
      }
    } else if (!(GameFrame().drawFilter & DISABLE_ANIMBUF) && gAnimationBuffer) {
      const int32_t count = mesh->GetVertexCount();
      const bool wide = tmpl->HasTangentFrames();
      uint8_t* out = nullptr;
      // Room already taken in this buffer frame is written over, not allocated twice. It may hold
      // the unskinned vertices that EnsureAnimationBuffer put there.
      const bool reuse = animationBufferStamp_ == bufferFrame && bufferVertices_;
      if (reuse) {
        out = bufferVertices_;
      } else {
        out = gAnimationBuffer->Allocate(count, animationBufferOffset_, wide);
      }
      // When the allocation fails, skinnedThisFrame_ stays 0, so the next drawing call of the
      // frame tries again, and skinnedVertices_ becomes null.
      if (out) {
        skinnedThisFrame_ = 1;
        animationBufferStamp_ = bufferFrame;
        bufferVertices_ = out;
        const CVertex32* source =
            mesh->HasSourceVertices() ? mesh->sourceVertices.data() : mesh->vertices.data();
        const Matrix* skin = currentPose_->GetSkinMatrices();
        const CTangentFrame* frames = TangentFramesFor(*tmpl, *mesh);
        // A level-of-detail mesh has no frames of its own: it is skinned with zero frames.
        std::vector<CTangentFrame> zeroFrames;
        if (wide && !frames) {
          zeroFrames.assign(static_cast<size_t>(count), CTangentFrame{{0, 0, 0}, {0, 0, 0}});
          frames = zeroFrames.data();
        }
        // Processor skinning is the profiler's "Skinning" time.
        GameFrame().BeginCounter(CGameFrame::COUNTER_SKINNING);
        if (skin && !mesh->influences.empty() && wide) {
          mesh->SkinVerticesWithTangents(reinterpret_cast<CVertex56*>(out), source, frames, skin);
        } else if (skin && !mesh->influences.empty()) {
          mesh->SkinVerticesWithMatrices(reinterpret_cast<CVertex32*>(out), source, skin);
        } else {
          // Without skin matrices or influences there is nothing to bend, but the items still draw
          // from the buffer, so the vertices go in as they are.
          CopyCurrentVertices(*mesh, frames, wide, out);
        }
        GameFrame().EndCounter(CGameFrame::COUNTER_SKINNING);
        ++skinningRuns_;
        gAnimationBuffer->UploadIfLarge();
        // A reused range may already have been uploaded with its earlier content, so it is sent
        // once more.
        if (reuse) gAnimationBuffer->UploadRange(animationBufferOffset_, count, wide);
      }
      skinnedVertices_ = out;
    }
  }

  if (!done) {
    // The locators follow their nodes; then the mounted objects follow their bones.
    for (int role = 0; role < CMeshData::kLocatorCount; ++role) {
      const int32_t index = locatorIndex_[static_cast<size_t>(role)];
      const uint8_t node = mesh->GetLocatorNode(role);
      // Skips a role without a slot in the block, a mesh without that locator, and a node index
      // that the present level of detail does not have.
      if (index < 0 || node == CMeshData::kNoLocator || node >= mesh->GetNodeCount()) continue;
      locatorBlock_[static_cast<size_t>(index)] = CMeshData::GetWorldMatrix(node);
    }
    // Has to happen while the shared world matrices still belong to this mesh; the next mesh
    // computed replaces them.
    if (mountRecord_) mountRecord_->UpdateBoneMatrices();
  }
  return !done;
}

// Sees to it that the buffer holds vertices to draw from. It is content with an object that needs
// no buffer or is already in the current one, and otherwise copies the mesh in unskinned. On
// false, Render gives up the object for this pass.
bool CMeshObject::EnsureAnimationBuffer() {
  if (animationBufferStamp_ == -1) return true;
  if (!gAnimationBuffer) return false;
  if (animationBufferStamp_ == gAnimationBuffer->GetFrameNumber() && bufferVertices_) return true;
  if (GameFrame().drawFilter & DISABLE_ANIMBUF) return false;
  const CMeshData* mesh = GetLodMeshData();
  if (!mesh) return false;
  const CMeshTemplate* tmpl = GetMeshTemplate();
  const bool wide = tmpl && tmpl->HasTangentFrames();
  uint8_t* out = gAnimationBuffer->Allocate(mesh->GetVertexCount(), animationBufferOffset_, wide);
  if (!out) return false;
  // Only the stamp is set, not skinnedThisFrame_, so a later skinning in the same frame may still
  // write its result over this copy.
  animationBufferStamp_ = gAnimationBuffer->GetFrameNumber();
  bufferVertices_ = out;
  CopyCurrentVertices(*mesh, wide ? TangentFramesFor(*tmpl, *mesh) : nullptr, wide, out);
  return true;
}

// Multiplies the object's blend by its distance fade. The distance is taken from the animated box
// here, while Render takes it from the object's own box.
float CMeshObject::ShadowFadeGrey(bool applyFade) {
  if (!applyFade) return 1.0f;
  CBoundingBox box;
  GetAnimatedBoundingBox(box);
  const float factor =
      blend.GetValue(GameFrame().CurrentFrameTime, CObjectBlend::kCombinedChannel) * ComputeDistanceFade(box);
  return factor <= 0.0f ? 0.0f : factor;
}

void CMeshObject::RenderFaded(bool applyFade) {
  const float factor = ShadowFadeGrey(applyFade);
  if (factor <= 0.0f) return;
  // These items are drawn at once and not queued. The factor goes into all four channels, so the
  // colour fades along with the alpha.
  for (auto& item : renderLists_[LIST_SHADOW_CASTER]) {
    item->SetConstantColour(factor, factor, factor, factor);
    DrawRenderItem(item.get());
  }
}

// The pointer returned is borrowed from the template's mesh, the animation buffer or
// collisionVertices_. The last two are written again by later calls, so the data should be read
// before the next one.
const CVertex32* CMeshObject::GetCollisionMeshData(bool staticWanted) {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl) return nullptr;
  // The unposed mesh is given only when it is asked for and the template does not let collision
  // geometry be animated.
  if (!staticWanted || tmpl->Collision_geometry_may_be_animated) {
    UpdateAnimationForFrame(true);
    if (skinnedVertices_ && tmpl->HasTangentFrames()) {
      // 56-byte vertices: the positions, normals and coordinates without the frames.
      const CMeshData* mesh = GetLodMeshData();
      const size_t count = mesh ? static_cast<size_t>(mesh->GetVertexCount()) : 0;
      collisionVertices_.resize(count);
      for (size_t v = 0; v < count; ++v)
        std::memcpy(&collisionVertices_[v], skinnedVertices_ + v * sizeof(CVertex56), sizeof(CVertex32));
      return count ? collisionVertices_.data() : nullptr;
    }
    if (skinnedVertices_) return reinterpret_cast<const CVertex32*>(skinnedVertices_);
  }
  // Also the way out when an animated mesh was wanted but no skinned vertices exist.
  return tmpl->GetMesh().vertices.empty() ? nullptr : tmpl->GetMesh().vertices.data();
}

// The state and its look are separate: Destroyed changes within this call, while destroyFade_ only
// carries the picture over during the given time.
void CMeshObject::Destroy(float duration, bool destroyed) {
  if (duration > 0.0f) {
    if (!destroyFade_) {
      destroyFade_ = std::make_unique<CDestroyFade>();
      // Destroyed still has its old value here, since it changes at the end, so the first fade
      // starts from the state being left.
      destroyFade_->current = Destroyed ? 1.0f : 0.0f;
    }
    destroyFade_->start = GameFrame().CurrentFrameTime;
    // A fade that interrupts another starts from the blend last shown: an object restored at 0.4
    // goes from 0.4 back to 0 without a jump.
    destroyFade_->startValue = destroyFade_->current;
    destroyFade_->endValue = destroyed ? 1.0f : 0.0f;
    destroyFade_->duration = duration;
  } else {
    // Without a duration a running fade is dropped, and the blend follows Destroyed at once.
    destroyFade_.reset();
  }
  const int32_t value = destroyed ? 1 : 0;
  // Repeating the present state may restart the fade, but the hit marks stay and the merged owner
  // is not told.
  if (Destroyed == value) return;
  decals_.Clear();
  NotifyMergedOwner();
  Destroyed = value;
}

// Runs linearly with time: from 0 to 1 over 2 seconds, 0.5 seconds give 0.25. The division is
// sound because Destroy makes a fade only for a duration above 0. Once the time is up the fade is
// freed, and Destroyed alone gives the answer.
float CMeshObject::GetDestroyBlend() {
  if (!destroyFade_) return Destroyed ? 1.0f : 0.0f;
  float t =
      static_cast<float>(Seconds(destroyFade_->start, GameFrame().CurrentFrameTime)) / destroyFade_->duration;
  if (t < 0.0f) t = 0.0f;
  if (t >= 1.0f) {
    // Copied out first, because the reset frees the fade it is read from.
    const float end = destroyFade_->endValue;
    destroyFade_.reset();
    return end;
  }
  destroyFade_->current = (1.0f - t) * destroyFade_->startValue + t * destroyFade_->endValue;
  return destroyFade_->current;
}

// The effect is exchanged only when the item has one and the shader manager is ready, while the
// colour is set in any case. The earlier effect is not remembered here.
void CMeshObject::KillSolidShadersAndSwitchToConstantColor(const Vector& colour) {
  for (auto& item : renderLists_[LIST_MAIN]) {
    if (item->effect && gHardwareShaderManager.IsInitialised())
      item->SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(FX_NO_TEXTURE_CONSTANT_COLOR));
    item->SetConstantColour(colour.x, colour.y, colour.z, colour.w);
  }
}

// The index counts the items of the main list, and one outside it is ignored. A disabled item
// stays in the list, but ApplyFadeToItems passes over it.
void CMeshObject::EnableSolidShaderByIndex(int32_t index, bool value) {
  auto& list = renderLists_[LIST_MAIN];
  if (index < 0 || index >= static_cast<int32_t>(list.size())) return;
  list[static_cast<size_t>(index)]->enabled = value ? 1 : 0;
}
