/*
 * Draws two line-like effects through the shared batch gMeshEffects: a trail swept by two moving
 * points, and a fan of long rays around an anchor. The trail lives in a ring buffer: Render first
 * calls Sample, which stores the two points in world space, then writes the stored pairs as one
 * triangle strip and drops those that are too old. It therefore grows only while it is being
 * rendered. The rays get random angles once, when their text is read, and from then on depend on
 * the clock alone. Both elements hold one texture reference from reading to Remove.
 */
#include "effects/SfxLineElements.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "effects/CombatEffect.h"
#include "effects/EffectsCharacterHooks.h"
#include "math/RuntimeRandom.h"
#include "mesh/MeshData.h"
#include "mesh/MeshTemplate.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/BillboardMatrix.h"
#include "render/gl/RenderItem.h"
#include "render/textures/RenderStatistics.h"
#include "render/textures/TextureManager.h"
#include "scene/BaseObject.h"
#include "scene/templates/TemplateManager.h"

namespace {

bool Same(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

constexpr size_t kTokenSize = 64;
constexpr const char* kDefaultTexture = "sword_line.tga";
constexpr int kPoolVertices = 2048;
constexpr float kDegrees = 0.017453292f;

// The effect texture, clamped, filtered and mipmapped, loaded and bound once; -1 without a manager.
int32_t AcquireTexture(const char* name, bool clamp) {
  if (!gTextureManager) return -1;
  const int32_t id = gTextureManager->RegisterTexture(name, TEXTURE_SFX);
  // The flags are set before LoadTexture so that they are in place when the picture is loaded. The
  // trail asks for clamping, the rays do not.
  if (CTexture* t = gTextureManager->GetTexture(id); t && clamp) {
    t->clampS = t->clampT = true;
    t->filtering = t->mipmaps = true;
  }
  gTextureManager->LoadTexture(id, TEXTURE_LOAD_NORMAL);
  if (CTexture* t = gTextureManager->GetTexture(id)) t->Bind();
  return id;
}

// Resetting the id to -1 makes a second call harmless: each element gives back only the one
// reference it took.
void ReleaseTexture(int32_t& id) {
  if (CTexture* t = gTextureManager && id >= 0 ? gTextureManager->GetTexture(id) : nullptr) {
    t->Unbind();
    t->UnloadToDisk();
  }
  id = -1;
}

// Clamping first keeps the cast in range: 1.0 gives 255, 0.5 gives 127, and a negative fade gives
// 0.
uint8_t Pack(float channel) {
  return static_cast<uint8_t>(std::clamp(channel, 0.0f, 1.0f) * 255.5f);
}

// The colour "r g b" in 0..255 as 0..1 (values / 256) with alpha 1.
Vector ReadColour(CSfxTokens& tokens) {
  return tokens.ParseColorAttribute(false, true);
}

// The field order follows the vertex format Render asks for: position, texture coordinate, colour.
// That is 12 + 8 + 4 bytes.
struct CStripVertex {
  float x, y, z, u, v;
  uint8_t rgba[4];
};
// The size is passed to AddVertices as the stride, so padding or a new field would shift what the
// batch reads.
static_assert(sizeof(CStripVertex) == 24);

void PreloadTexture(const char* text) {
  char name[CSfxSwordLineElement::kNameSize];
  std::snprintf(name, sizeof name, "%s", kDefaultTexture);
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    if (Same(token, "tex")) tokens.ParseQuotedAttribute(name, sizeof name);
  }
  if (!gTextureManager) return;
  const int32_t id = gTextureManager->RegisterTexture(name, TEXTURE_SFX);
  // An id already in the list has its reference, so neither the load nor the Bind is repeated.
  if (std::find(gHeldTextures.begin(), gHeldTextures.end(), id) != gHeldTextures.end()) return;
  gTextureManager->LoadTexture(id, TEXTURE_LOAD_NORMAL);
  if (CTexture* t = gTextureManager->GetTexture(id)) t->Bind();
  gHeldTextures.push_back(id);
}

}  // namespace

// ---- sword-line

void CSfxSwordLineElement::ReadDescription(CCombatEffect* owner, const char* text,
                                           CSfxCommonElement* common) {
  Attach(owner, common);
  life = 0.3f;
  upperColour = Vector(0.0f, 0.3f, 1.0f, 1.0f);
  lowerColour = Vector(0.0f, 0.3f, 0.3f, 1.0f);
  meshNodes = nullptr;
  expansion = 0.0f;
  standardMatrix = 0;
  bool infinite = false;
  char name[kNameSize];
  std::snprintf(name, sizeof name, "%s", kDefaultTexture);
  char meshName[kNameSize] = {};
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    if (ReadCommonAttribute(token, tokens)) continue;
    if (Same(token, "color")) {
      // Sets both edges, so order in the text matters: a "color" after "colorUp" overwrites it.
      upperColour = lowerColour = ReadColour(tokens);
    } else if (Same(token, "colorUp")) {
      upperColour = ReadColour(tokens);
    } else if (Same(token, "colorDown")) {
      lowerColour = ReadColour(tokens);
    } else if (Same(token, "life")) {
      // Here "life" is how long a sample stays visible, not how long the element runs.
      life = tokens.ParseFloatAttribute();
    } else if (Same(token, "tex")) {
      tokens.ParseQuotedAttribute(name, sizeof name);
    } else if (Same(token, "usemesh")) {
      tokens.ParseQuotedAttribute(meshName, sizeof meshName);
    } else if (Same(token, "expand")) {
      expansion = tokens.ParseFloatAttribute();
    } else if (Same(token, "usestdmatrix")) {
      standardMatrix = tokens.ParseBoolAttribute() ? 1 : 0;
    } else if (Same(token, "inftime")) {
      infinite = tokens.ParseBoolAttribute();
    }
  }
  texture = AcquireTexture(name, true);
  // readIndex is the oldest sample, writeIndex the next free slot, and count tells an empty ring
  // from a full one, where both indices are equal.
  readIndex = writeIndex = count = 0;
  lastSampleTime = 0.0f;
  if (infinite) endTime = CGameTime(SecondsToTicks(kSfxUnlimitedSeconds));
  // The end is pushed back by one life so the last samples can fade: an element due to end at 10
  // with life 0.3 ends at 10.3, and Sample stops at 10.
  endTime = SecondsAfter(endTime, life);
  if (meshName[0] && gTemplateManager) {
    const int32_t slot = gTemplateManager->FindTemplateByFileName(meshName);
    // A template of another kind fails the cast and leaves meshNodes null. The pointer refers to
    // the template's own mesh, not a copy, so the template must outlive its use here.
    if (auto* tmpl = slot >= 0 ? dynamic_cast<CMeshTemplate*>(gTemplateManager->GetTemplate(slot)) : nullptr)
      meshNodes = &tmpl->GetMesh();
  }
  CBoundingBox ignored;
  GetBoundingBox(ignored);
}

// Stopping ends the sampling at the given time but leaves the element alive for one more life, so
// the trail runs out instead of vanishing.
void CSfxSwordLineElement::Stop(CGameTime time) {
  endTime = SecondsAfter(time, life);
}

void CSfxSwordLineElement::OnPhase(int32_t phase, CGameTime time) {
  if (phase != 1) return;
  endTime = SecondsAfter(time, life);
  // Stops sampling at once, whatever the clock says.
  fresh = 0;
}

int32_t CSfxSwordLineElement::GetSampleCount() const {
  return count;
}

void CSfxSwordLineElement::Sample(CGameTime now) {
  const double seconds = now.Seconds();
  // Within the last life no sample may be added. Clearing the flag makes that lasting: moving the
  // end later does not by itself resume the trail.
  if (endTime.TimeDifference(now) < life) fresh = 0;
  const double lastSampleEnd = endTime.TimeDifference(CGameTime(SecondsToTicks(life)));
  // A sample needs more than a millisecond since the last one, so drawing twice at the same time
  // adds no duplicate.
  if (!(seconds - lastSampleTime > 0.001) || !(seconds < lastSampleEnd) || !fresh) return;

  Matrix first = Matrix::Identity(), second = Matrix::Identity();
  CBaseObject* source = instance ? instance->sourceObject : nullptr;
  CEffectsCharacterHooks* hooks = GetEffectsCharacterHooks();
  const bool character = source && source->IsCharacter();
  // Locators 0 and 1 give the two edges of the trail. A missing one becomes the identity, which
  // puts that edge at the frame's own origin.
  auto fromNodes = [&](const CMeshData& mesh, const Matrix& frame) {
    const Matrix* a = mesh.GetLocatorMatrix(0);
    const Matrix* b = mesh.GetLocatorMatrix(1);
    first = MultiplyTransforms(a ? *a : Matrix::Identity(), frame);
    second = MultiplyTransforms(b ? *b : Matrix::Identity(), frame);
  };
  // The first source that applies wins: the mesh named in the text, then the character's own mesh
  // if the standard matrix is asked for, then the blade matrices from the hooks. Each early return
  // leaves the ring and lastSampleTime untouched, so the next Render tries again.
  if (meshNodes) {
    const Matrix frame = standardMatrix || !commonElement ? ComputeAnchorMatrix() : commonElement->frame;
    fromNodes(*meshNodes, frame);
  } else if (standardMatrix && character) {
    const auto* tmpl = dynamic_cast<const CMeshTemplate*>(source->GetTemplate());
    if (!tmpl) return;
    fromNodes(tmpl->GetMesh(), ComputeAnchorMatrix());
  } else if (character && hooks) {
    if (!hooks->GetWeaponBladeMatrices(source, first, second)) return;
  } else {
    return;
  }
  // A full ring gives up its oldest sample.
  if (count == kRingSize) {
    readIndex = (readIndex + 1) % kRingSize;
    --count;
  }
  // Only positions are kept, in world space, so old samples stay where the points were when the
  // source moves on.
  samples[writeIndex][0] = Vector(first.m[3][0], first.m[3][1], first.m[3][2], 1.0f);
  samples[writeIndex][1] = Vector(second.m[3][0], second.m[3][1], second.m[3][2], 1.0f);
  sampleTimes[writeIndex] = static_cast<float>(seconds);
  writeIndex = (writeIndex + 1) % kRingSize;
  ++count;
  lastSampleTime = static_cast<float>(seconds);
}

void CSfxSwordLineElement::Render() {
  const CGameTime now = CCombatEffect::Now();
  Sample(now);
  const int32_t n = count;
  // A strip needs two pairs of points to span an area.
  if (n < 2) return;
  // A strip of 2n vertices has 2n - 2 triangles: five samples make eight.
  gRenderStatistics.primitives += 2 * n - 2;
  if (!gMeshEffects.IsAllocated() || !gMeshEffects.BeginObject(VB_POSITION | VB_TEXCOORD0 | VB_COLOR, 2 * n))
    return;
  if (Matrix* m = gMeshEffects.GetCurrentMatrix()) *m = Matrix::Identity();
  if (CRenderItem* item = gMeshEffects.GetCurrentItem()) {
    item->flags = static_cast<uint16_t>((item->flags | RI_CULL_OFF | RI_VERTEX_COLOURS) & ~RI_DEPTH_WRITE);
    item->params.textureNames[0] =
        gTextureManager && texture >= 0 ? static_cast<int32_t>(gTextureManager->GetGLName(texture)) : 0;
    item->SetBlendMode(2, false);
  }
  if (gMeshEffects.BeginElement(PRIM_TRIANGLE_STRIP)) {
    const float seconds = static_cast<float>(now.Seconds());
    int32_t at = readIndex;
    int32_t dropped = 0;
    for (int32_t i = 0; i < n; ++i, at = (at + 1) % kRingSize) {
      const float age = seconds - sampleTimes[at];
      // Alpha rises towards the newest sample and falls with age: sample 5 of 10, aged 0.15 with
      // life 0.3, gets 0.5 * 0.5 = 0.25. Past its life the value is negative and Pack makes it 0.
      float f = (static_cast<float>(i) / static_cast<float>(n)) * (1.0f - (life > 0.0f ? age / life : 1.0f));
      // Both ends are forced transparent so the trail has no hard edge.
      if (i == 0 || i == n - 1) f = 0.0f;
      const Vector& p = samples[at][0];
      const Vector& q = samples[at][1];
      const CStripVertex pair[2] = {
          {p.x,
           p.y,
           p.z,
           0.0f,
           1.0f,
           {Pack(upperColour.x), Pack(upperColour.y), Pack(upperColour.z), Pack(f)}},
          {q.x,
           q.y,
           q.z,
           0.0f,
           0.0f,
           {Pack(lowerColour.x), Pack(lowerColour.y), Pack(lowerColour.z), Pack(f)}}};
      gMeshEffects.AddVertices(pair, static_cast<int>(sizeof(CStripVertex)), 2);
      if (age <= life) {
        // The vertices are already written, so the widening shows from the next draw on. Both
        // points move apart along the line between them, which widens the pair by twice the step.
        if (expansion != 0.0f) {
          Vector d(q.x - p.x, q.y - p.y, q.z - p.z, q.w - p.w);
          const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
          // Two points in the same place have no direction, so the x axis stands in and the
          // division by zero is avoided.
          d = length > 0.0f ? Vector(d.x / length, d.y / length, d.z / length, d.w / length)
                            : Vector(1, 0, 0, 0);
          const float step = frameStep * expansion;
          // p and q refer to the ring itself, so this line changes p. The next one is unaffected
          // because it uses only q, d and step.
          samples[at][0] = Vector(p.x - d.x * step, p.y - d.y * step, p.z - d.z * step, p.w - d.w * step);
          samples[at][1] = Vector(q.x + d.x * step, q.y + d.y * step, q.z + d.z * step, q.w + d.w * step);
        }
      } else {
        ++dropped;
      }
    }
    gMeshEffects.AddSequentialIndices(2 * n, 0);
    gMeshEffects.EndElement();
    // Samples are stored in time order, so the expired ones sit together at the oldest end and
    // moving readIndex past them is enough.
    readIndex = (readIndex + dropped) % kRingSize;
    count -= dropped;
  }
  gMeshEffects.EndObject(true, false);
}

void CSfxSwordLineElement::Remove(CCombatEffect* owner) {
  ReleaseTexture(texture);
  CSfxElement::Remove(owner);
}

// ---- fflines

void CSfxFFLinesElement::ReadDescription(CCombatEffect* owner, const char* text, CSfxCommonElement* common) {
  Attach(owner, common);
  size = endSize = 1.0f;
  turnRate = 40.0f;
  numberOfLines = 2.0f;
  colour = Vector(1.0f, 1.0f, 0.0f, 0.5f);
  fade = 2.0f;
  life = static_cast<float>(endTime.TimeDifference(startTime));
  char name[CSfxSwordLineElement::kNameSize];
  std::snprintf(name, sizeof name, "%s", kDefaultTexture);
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    if (ReadCommonAttribute(token, tokens)) continue;
    if (Same(token, "color")) {
      colour = tokens.ParseColorAttribute(true, true);
    } else if (Same(token, "tex")) {
      tokens.ParseQuotedAttribute(name, sizeof name);
    } else if (Same(token, "size")) {
      size = tokens.ParseFloatAttribute();
    } else if (Same(token, "rotationSpeed")) {
      turnRate = tokens.ParseFloatAttribute();
    } else if (Same(token, "numOfLines")) {
      numberOfLines = tokens.ParseFloatAttribute();
    } else if (Same(token, "endSize")) {
      endSize = tokens.ParseFloatAttribute();
    } else if (Same(token, "life")) {
      life = tokens.ParseFloatAttribute();
    } else if (Same(token, "fade")) {
      fade = tokens.ParseFloatAttribute();
    }
  }
  endTime = SecondsAfter(startTime, life);
  // Keeps the count within lineAngles, whose size is kMaxLines.
  numberOfLines = std::clamp(numberOfLines, 0.0f, static_cast<float>(kMaxLines));
  const auto lines = static_cast<int32_t>(numberOfLines);
  auto r = [] { return static_cast<float>(RuntimeRand()) / 32767.0f; };
  float a = (1.0f - 2.0f * r()) * 360.0f;
  for (int32_t i = 0; i < lines; ++i) {
    lineAngles[i] = a;
    // Each gap is between half and one and a half times the even spacing for r from 0 to 1: four
    // lines give 45 to 135 degrees. The division uses the count before truncation; with no whole
    // line the loop does not run, so it never divides by 0.
    a += ((1.0f - 2.0f * r()) * 0.5f + 1.0f) * (360.0f / numberOfLines);
  }
  texture = AcquireTexture(name, false);
  // Seconds per turn become degrees per second (a turn of no time does not turn).
  turnRate = turnRate != 0.0f ? 360.0f / turnRate : 0.0f;
  CBoundingBox ignored;
  GetBoundingBox(ignored);
}

// Valid only after ReadDescription, which turns the rate into degrees per second: the default 40
// becomes 9, so after 10 seconds each line has moved 90 degrees. A line number out of range is
// read as the nearest valid one.
float CSfxFFLinesElement::GetLineAngle(int32_t line, CGameTime now) const {
  const float since = static_cast<float>(now.TimeDifference(startTime));
  return since * turnRate + lineAngles[std::clamp(line, 0, kMaxLines - 1)];
}

void CSfxFFLinesElement::Render() {
  const auto lines = static_cast<int32_t>(numberOfLines);
  if (lines <= 0 || !gMeshEffects.IsAllocated()) return;
  const CGameTime now = CCombatEffect::Now();
  const Matrix anchor = ComputeAnchorMatrix();
  float factor = 1.0f;
  const double left = endTime.TimeDifference(now);
  // With fade 2 and half a second left the factor is 0.25. A fade of 0 gives full strength up to
  // the end and 0 after it, without dividing.
  if (left < fade) factor = fade > 0.0f ? static_cast<float>(std::max(left, 0.0) / fade) : 0.0f;
  // Only the position is taken from the anchor; the direction comes from the camera.
  Matrix at = Matrix::Identity();
  at.m[3][0] = anchor.m[3][0];
  at.m[3][1] = anchor.m[3][1];
  at.m[3][2] = anchor.m[3][2];
  Matrix facing;
  BuildBillboardMatrix(facing, at, BILLBOARD_ROTATE_XYZ, 0.0f, nullptr);
  if (!gMeshEffects.BeginObject(VB_POSITION | VB_TEXCOORD0, std::min(4 * lines, kPoolVertices))) return;
  if (Matrix* m = gMeshEffects.GetCurrentMatrix()) *m = facing;
  if (CRenderItem* item = gMeshEffects.GetCurrentItem()) {
    item->SetConstantColour(colour.x, colour.y, colour.z, colour.w * factor);
    item->params.textureNames[0] =
        gTextureManager && texture >= 0 ? static_cast<int32_t>(gTextureManager->GetGLName(texture)) : 0;
    item->SetBlendMode(4, false);
  }
  if (gMeshEffects.BeginElement(PRIM_QUADS)) {
    for (int32_t i = 0; i < lines; ++i) {
      const float theta = GetLineAngle(i, now) * kDegrees;
      // Angle 0 points up and grows towards +x. The unit vector p is at right angles to the ray:
      // at 90 degrees the ray is (1000, 0) and p is (0, -1).
      const CVector3 ray(1000.0f * std::sin(theta), 1000.0f * std::cos(theta), 0.0f);
      const CVector3 p(std::cos(theta), -std::sin(theta), 0.0f);
      gMeshEffects.SetTexCoord0(0, 0);
      // The corners go round the quad, two at the anchor and two at the far end. With size 1 and
      // endSize 3 the ray is 1 wide at its root and 3 wide at its tip.
      gMeshEffects.AddPosition(p * (-size / 2));
      gMeshEffects.SetTexCoord0(0, 1);
      gMeshEffects.AddPosition(p * (size / 2));
      gMeshEffects.SetTexCoord0(0, 1);
      gMeshEffects.AddPosition(ray + p * (endSize / 2));
      gMeshEffects.SetTexCoord0(1, 0);
      gMeshEffects.AddPosition(ray - p * (endSize / 2));
    }
    gMeshEffects.AddSequentialIndices(4 * lines, 0);
    gMeshEffects.EndElement();
  }
  gMeshEffects.EndObject(true, false);
}

void CSfxFFLinesElement::Remove(CCombatEffect* owner) {
  // The texture goes first because the base call deletes the element.
  ReleaseTexture(texture);
  CSfxElement::Remove(owner);
}

// Both preload functions share one helper because the two elements use the same "tex" key and the
// same default picture.
void PreloadSwordLineDescription(const char* text) {
  PreloadTexture(text);
}

void PreloadFFLinesDescription(const char* text) {
  PreloadTexture(text);
}
