#include "render/gl/RenderQueue.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "core/log/Console.h"
#include "core/log/PerfCounter.h"
#include "core/settings/RenderingFeel.h"
#include "core/time/GlobalTimer.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/AnimationBuffer.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/Camera.h"
#include "render/camera/CameraMatrices.h"
#include "render/camera/Picking.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/CullingContext.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderStateCache.h"
#include "render/shadows/ProjectedShadowManager.h"
#include "render/textures/RenderStatistics.h"

int32_t gNRAFlags = kDefaultNRAFlags;
CRenderQueueCounters gRenderQueueCounters;

namespace {

constexpr int kInitialCapacity = 1000;
constexpr int kBandCount = 10;
constexpr uint16_t kWriteBits = RI_COLOUR_WRITE | RI_ALPHA_WRITE | RI_DEPTH_WRITE;

// The queue's arrays; they only grow.
std::vector<CRenderItem*> gRenderList;
std::vector<int32_t> gSorted;
std::vector<float> gDistances;
std::vector<int32_t> gBandScratch;
bool gBadBucketReported = false;
// The copied-bytes total at the end of the last flush.
int64_t gCopiedAtLastFlush = 0;
// What the flush's loop of items carries from one item to the next. `reuse` holds while the loop runs;
// `depth` counts the draws under way (an item drawn from inside another item's draw has a different
// model-view matrix and takes no shortcut).
struct CFlushCarry {
  bool reuse = false;
  int depth = 0;
  // The light set the last item applied, before and after its Apply, and the count of outside changes
  // to GL's lights then: while that count stays, GL's lights are as that Apply left them.
  bool lightsValid = false;
  CGLLightCache lightsBefore, lightsAfter;
  uint32_t lightChanges = 0;
  // Every texture unit's texturing and coordinate array is off, unit 0 selected (the last item was
  // drawn without an effect and its clean-up switched every unit off).
  bool texturesClean = false;
};
CFlushCarry gCarry;

void ForgetCarry() {
  gCarry.lightsValid = false;
  gCarry.texturesClean = false;
}

// Applies the item's lights unless, in the flush's loop, the last item applied the same set (then GL's
// lights are as they would be, and the item's set takes the state Apply would give it).
void ApplyItemLights(CRenderItem& item) {
  const bool top = gCarry.reuse && gCarry.depth == 1;
  if (top && gCarry.lightsValid && gCarry.lightChanges == gGLLightChanges &&
      item.lights.SameAs(gCarry.lightsBefore)) {
    item.lights = gCarry.lightsAfter;
    return;
  }
  if (top) gCarry.lightsBefore = item.lights;
  item.lights.Apply();
  gCarry.lightsValid = top;
  if (top) {
    gCarry.lightsAfter = item.lights;
    gCarry.lightChanges = gGLLightChanges;
  }
}

void Begin(CPerfCounter* counter) {
  if (counter) counter->Begin();
}
void End(CPerfCounter* counter) {
  if (counter) counter->End();
}
void SetValue(float* value, float v) {
  if (value) *value = v;
}

// The sorted list and the distances hold at least `count` entries: max(2 x capacity, count + 2).
void EnsureSortCapacity(size_t count) {
  if (gSorted.size() < count) gSorted.resize(std::max(2 * gSorted.size(), count + 2));
  if (gDistances.size() < count) gDistances.resize(std::max(2 * gDistances.size(), count + 2));
}

// The bucket an item is sorted into: its own when it is 0..7; any other value is logged once per
// frame and taken as opaque (2) or, with blending, alpha (6).
int BucketOf(const CRenderItem& item) {
  if (item.bucket >= 0 && item.bucket < kRenderBucketCount) return item.bucket;
  const int bucket = item.blendDestination != GL_ZERO ? BUCKET_ALPHA : BUCKET_OPAQUE;
  if (!gBadBucketReported && gConsole) {
    gConsole->print(2, "Render item bucket %d is not 0..7; drawn in bucket %d", item.bucket, bucket);
  }
  gBadBucketReported = true;
  return bucket;
}

// The distance of the item from the eye of the camera drawing the frame (the origin without one).
float DistanceFromEye(const CRenderItem& item) {
  CVector3 eye(0, 0, 0);
  if (gRenderingCamera) gRenderingCamera->GetEyePosition(eye);
  const Matrix& matrix = item.matrix ? *item.matrix : kIdentityMatrix;
  const CBoundingBox& box = item.bounds;
  const bool degenerate = std::fabs(box.max.x - box.min.x) < kGLEpsilon &&
                          std::fabs(box.max.y - box.min.y) < kGLEpsilon &&
                          std::fabs(box.max.z - box.min.z) < kGLEpsilon;
  CVector3 v;
  if (degenerate) {
    const Vector centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                        (box.min.z + box.max.z) * 0.5f, 1.0f);
    const Vector p = camera_math::Transform(centre, matrix);
    v = CVector3(eye.x - p.x, eye.y - p.y, eye.z - p.z);
  } else {
    v = box.VectorFromPoint(eye, matrix);
  }
  return v.length();
}

void SortQueue() {
  const int count = static_cast<int>(gRenderList.size());
  EnsureSortCapacity(static_cast<size_t>(count));
  int starts[kRenderBucketCount + 1] = {};
  for (CRenderItem* item : gRenderList) ++starts[BucketOf(*item) + 1];
  for (int b = 0; b < kRenderBucketCount; ++b) starts[b + 1] += starts[b];
  int places[kRenderBucketCount];
  std::copy(starts, starts + kRenderBucketCount, places);
  for (int i = 0; i < count; ++i) gSorted[static_cast<size_t>(places[BucketOf(*gRenderList[i])]++)] = i;

  // Bucket 6 back to front; equal distances by ascending priority.
  int32_t* alphaBegin = gSorted.data() + starts[BUCKET_ALPHA];
  int32_t* alphaEnd = gSorted.data() + starts[BUCKET_ALPHA + 1];
  for (int32_t* p = alphaBegin; p != alphaEnd; ++p)
    gDistances[static_cast<size_t>(*p)] = DistanceFromEye(*gRenderList[*p]);
  std::sort(alphaBegin, alphaEnd, [](int32_t a, int32_t b) {
    const float da = gDistances[static_cast<size_t>(a)], db = gDistances[static_cast<size_t>(b)];
    if (da != db) return da > db;
    return gRenderList[a]->translucentPriority < gRenderList[b]->translucentPriority;
  });

  // Bucket 2 in ten distance bands, nearest first, keeping the order inside a band.
  if (!gRenderingFeel || !gRenderingFeel->Front_to_back_sort) return;
  const int first = starts[BUCKET_OPAQUE], n = starts[BUCKET_OPAQUE + 1] - first;
  if (n < 2) return;
  float lowest = FLT_MAX, highest = FLT_MIN;
  for (int k = 0; k < n; ++k) {
    const int32_t index = gSorted[static_cast<size_t>(first + k)];
    const float d = DistanceFromEye(*gRenderList[index]);
    gDistances[static_cast<size_t>(index)] = d;
    lowest = std::min(lowest, d);
    highest = std::max(highest, d);
  }
  const float width = (highest - lowest) * 0.1f;
  const auto band = [&](int32_t index) {
    if (!(width > 0.0f)) return 0;
    const float b = (gDistances[static_cast<size_t>(index)] - lowest) / width;
    return b >= kBandCount - 1 ? kBandCount - 1 : static_cast<int>(b);
  };
  if (gBandScratch.size() < static_cast<size_t>(n))
    gBandScratch.resize(std::max(2 * gBandScratch.size(), static_cast<size_t>(n) + 2));
  int bandStarts[kBandCount + 1] = {};
  for (int k = 0; k < n; ++k) ++bandStarts[band(gSorted[static_cast<size_t>(first + k)]) + 1];
  for (int b = 0; b < kBandCount; ++b) bandStarts[b + 1] += bandStarts[b];
  for (int k = 0; k < n; ++k) {
    const int32_t index = gSorted[static_cast<size_t>(first + k)];
    gBandScratch[static_cast<size_t>(bandStarts[band(index)]++)] = index;
  }
  std::copy(gBandScratch.begin(), gBandScratch.begin() + n, gSorted.begin() + first);
}

// Client arrays and texturing off on every texture unit, from the highest down to 0.
void DisableTextureUnits(bool selectClientUnit) {
  const int units = gGLCaps.textureUnits > 0 ? gGLCaps.textureUnits : 0;
  for (int unit = (units > 0 ? units : 1) - 1; unit >= 0; --unit) {
    if (units > 0) {
      GlActiveTexture(GL_TEXTURE0_ARB + unit);
      if (selectClientUnit) GlClientActiveTexture(GL_TEXTURE0_ARB + unit);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
  }
}

// The GL primitive of a record's kind and what it adds to the frame's primitive counter.
GLenum PrimitiveOf(int kind, int count, int& primitives) {
  switch (kind) {
    case 0:
      primitives = count / 3;
      return GL_TRIANGLES;
    case 1:
      primitives = count / 2;
      return GL_QUADS;
    case 2:
      primitives = count - 2;
      return GL_TRIANGLE_STRIP;
    case 3:
      primitives = count - 2;
      return GL_TRIANGLE_FAN;
    case 4:
      primitives = count / 2;
      return GL_LINES;
    case 5:
      primitives = count - 1;
      return GL_LINE_STRIP;
    case 6:
      primitives = count;
      return GL_LINE_LOOP;
    case 7:
      primitives = count - 2;
      return GL_QUAD_STRIP;
    case 8:
      primitives = count * 2;
      return GL_POINTS;
    default:
      primitives = 0;
      return GL_POINTS;
  }
}

void DrawPrimitives(const CRenderItem& item) {
  for (const CAGPIndexBufferRange* record = item.primitives; record; record = record->next) {
    if (record->disabled || record->count == 0) continue;
    int primitives = 0;
    const GLenum mode = PrimitiveOf(record->kind, record->count, primitives);
    if (mode == GL_LINES || mode == GL_LINE_STRIP || mode == GL_LINE_LOOP) {
      glLineWidth(item.lineWidth);
    } else if (record->kind == PRIM_POINTS) {
      glPointSize(item.lineWidth);
    }
    gRenderStatistics.primitives += primitives;
    if (record->indexBuffer) {
      if (!record->indexBuffer->Bind()) continue;
      Begin(gRenderQueueCounters.draw);
      glDrawElements(mode, record->count, GL_UNSIGNED_SHORT,
                     record->indexBuffer->GetIndexPointer(record->start));
      End(gRenderQueueCounters.draw);
      record->indexBuffer->Unbind();
    } else {
      Begin(gRenderQueueCounters.draw);
      glDrawArrays(mode, record->start, record->count);
      End(gRenderQueueCounters.draw);
    }
  }
}

}  // namespace

void AddToRenderQueue(CRenderItem* item) {
  if (!item || !item->primitives || item->primitives->count <= 0) return;
  item->lights.CopyFrom(gCurrentLightSet);
  const size_t count = gRenderList.size(), capacity = gRenderList.capacity();
  if (count == capacity || static_cast<double>(count) > 0.9 * static_cast<double>(capacity)) {
    gRenderList.reserve(capacity == 0 ? std::max<size_t>(2, kInitialCapacity) : capacity * 2);
  }
  gRenderList.push_back(item);
}

void ResetRenderQueue(bool resetAnimationBuffer) {
  SetValue(gRenderQueueCounters.objectCount, 0.0f);
  SetValue(gRenderQueueCounters.visibleCount, 0.0f);
  if (resetAnimationBuffer && gAnimationBuffer) gAnimationBuffer->Reset();
  gMeshEffects.Reset();
  gMeshParticles.Reset();
  gProjectedShadowManager.BeginFrame();
}

void FlushRenderQueue(float gameSeconds) {
  const float renderClock = static_cast<float>(gGlobalTimer.GetTimeInSeconds());
  SetRenderClocks(renderClock, gameSeconds >= 0.0f ? gameSeconds : renderClock);
  SetValue(gRenderQueueCounters.shaders, static_cast<float>(gRenderList.size()));
  SetValue(gRenderQueueCounters.agpMemory,
           static_cast<float>(gBufferTotals.vertexBytes + gBufferTotals.indexBytes) / 1024.0f);

  if (!gRenderList.empty()) {
    Begin(gRenderQueueCounters.flush);
    if (gAnimationBuffer) gAnimationBuffer->EndFrame();
    CRenderStateCache::Reset();
    // The shadow images, and the receivers' shadow passes joining the queue.
    gProjectedShadowManager.ProcessShadows();
    gMeshEffects.EndFrame();
    gMeshParticles.EndFrame();
    CRenderStateCache::Reset();
    SortQueue();

    gCurrentLightSet.BeginLights();
    // The shadow images drew with lights and textures of their own.
    ForgetCarry();
    gCarry.reuse = true;
    if (!(gNRAFlags & NRA_NODRAW)) {
      const size_t count = gRenderList.size();
      for (size_t k = 0; k < count; ++k) {
        CRenderItem* item = gRenderList[static_cast<size_t>(gSorted[k])];
        const uint16_t writes = item->flags & kWriteBits;
        // Opaque items leave the frame's alpha alone unless they ask to write it.
        if (item->blendDestination == GL_ZERO && !(item->flags & RI_ALPHA_OUTPUT))
          item->flags = static_cast<uint16_t>(item->flags & ~RI_ALPHA_WRITE);
        DrawRenderItem(item);
        item->flags = static_cast<uint16_t>((item->flags & ~kWriteBits) | writes);
      }
    }

    gCarry.reuse = false;
    ForgetCarry();
    gCurrentLightSet.EndLights();
    CRenderStateCache::Reset();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    DisableTextureUnits(false);
    End(gRenderQueueCounters.flush);
    gRenderList.clear();
    gBadBucketReported = false;
    if (gHardwareShaderManager.IsInitialised()) gHardwareShaderManager.BindFallbackPrograms();
  }
  gProjectedShadowManager.EndFrame();
  // The frame's copies: the running total less what it was at the last flush.
  const int64_t copied = gBufferTotals.copiedBytes;
  SetValue(gRenderQueueCounters.agpCopy, static_cast<float>(copied - gCopiedAtLastFlush) / 1024.0f);
  gCopiedAtLastFlush = copied;
}

int DrawRenderItem(CRenderItem* item) {
  if (!item || !item->primitives || !item->vertexBuffer || item->vertexBuffer->GetVertexCount() <= 0)
    return 0;
  CVertexBuffer& buffer = *item->vertexBuffer;
  struct CDepth {
    CDepth() { ++gCarry.depth; }
    ~CDepth() { --gCarry.depth; }
  } depth;
  // A draw outside the loop's own items may change what the loop carries.
  const bool top = gCarry.reuse && gCarry.depth == 1;
  if (!top) ForgetCarry();
  glColor4f(1, 1, 1, 1);
  if (!item->effect || item->effect->NeedsGLLights()) ApplyItemLights(*item);

  buffer.Upload(false);
  if (buffer.GetLayout() & VB_RAW) {
    const int32_t base =
        (item->flags & RI_RAW_BASE_POINTER) && item->rawBasePointer ? *item->rawBasePointer : item->rawBase;
    buffer.SetLayout(item->rawLayout, base);
  }
  if (item->secondVertexBuffer) item->secondVertexBuffer->Upload(false);

  // The cache reads the alpha-test level of the item's parameter block.
  item->alphaTestLevel = item->params.alphaTestLevel;
  CRenderStateCache::Apply(*item, GetEffectClock());

  if (gSelectionPicking) {
    if (item->pickName == 0) return 1;
    GLLoadName(static_cast<GLuint>(item->pickName));
  }

  // The model-view is kept around what may change it: an item's own matrix or rotation, or an effect's
  // passes. A plain item draws under the model-view as it stands and leaves it so.
  CRenderEffect* effect = item->effect;
  const bool keepMatrix = effect || item->matrix || (item->flags & RI_VIEW_ROTATION_ONLY);
  if (keepMatrix) glPushMatrix();
  if (item->flags & RI_VIEW_ROTATION_ONLY) {
    Matrix rotation = gRenderingViewMatrix ? *gRenderingViewMatrix : kIdentityMatrix;
    rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
    rotation.m[3][3] = 1.0f;
    glLoadMatrixf(&rotation.m[0][0]);
  } else if (item->matrix) {
    glMultMatrixf(&item->matrix->m[0][0]);
  }

  const int passes = effect ? effect->GetPassCount(*item) : 1;
  bool arraysBound = false;
  int arrayMask = 0;
  if (!effect) {
    const int layout = (buffer.GetLayout() & VB_RAW) ? buffer.GetViewLayout() : buffer.GetLayout();
    const int mask = (item->flags & RI_VERTEX_COLOURS) ? layout : (layout & ~VB_COLOR);
    arrayMask = mask;
    arraysBound = mask != 0 && buffer.BindArrays(mask, 0, 0, 1, 2);
    const bool vertexColours = (item->flags & RI_VERTEX_COLOURS) && (layout & VB_COLOR);
    if (!vertexColours && !(layout & VB_NORMAL)) {
      const float* c = item->ConstantColour();
      const float colour[4] = {c[0], c[1], c[2], c[3] * item->opacity};
      glColor4fv(colour);
    }
  }

  for (int pass = 0; pass < passes; ++pass) {
    const bool bound = effect ? effect->BeginPass(*item, pass) : arraysBound;
    if (!bound) {
      if (gConsole) gConsole->print(1, "Shader cannot bind!");
      continue;
    }
    if (pass > 0) {
      glDepthFunc(GL_EQUAL);
      CRenderStateCache::Cached().depthFunction = GL_EQUAL;
    }
    DrawPrimitives(*item);
  }

  if (effect) {
    effect->EndPass(*item);
  } else {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_LIGHTING);
    if (top && gCarry.texturesClean) {
      // Every unit was switched off after the last item, and a draw without an effect enables no
      // texturing: only the coordinate arrays this item bound (units 0 to 2) go off again.
      if (arraysBound && (arrayMask & (VB_TEXCOORD0 | VB_TEXCOORD1 | VB_TEXCOORD2))) {
        const int units = gGLCaps.textureUnits > 0 ? std::min(gGLCaps.textureUnits, 3) : 1;
        for (int unit = units - 1; unit >= 0; --unit) {
          if (!(arrayMask & (VB_TEXCOORD0 << unit))) continue;
          GlActiveTexture(GL_TEXTURE0_ARB + unit);
          GlClientActiveTexture(GL_TEXTURE0_ARB + unit);
          glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        GlActiveTexture(GL_TEXTURE0_ARB);
        GlClientActiveTexture(GL_TEXTURE0_ARB);
      }
    } else {
      DisableTextureUnits(true);
      gCarry.texturesClean = top;
    }
  }
  // An effect's passes may leave a unit textured.
  if (effect) gCarry.texturesClean = false;
  if (keepMatrix) glPopMatrix();
  return 1;
}

int GetRenderQueueCount() {
  return static_cast<int>(gRenderList.size());
}
CRenderItem* GetRenderQueueItem(int index) {
  return index >= 0 && index < GetRenderQueueCount() ? gRenderList[static_cast<size_t>(index)] : nullptr;
}
int GetRenderQueueCapacity() {
  return static_cast<int>(gRenderList.capacity());
}
