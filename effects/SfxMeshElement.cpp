/*
 * Turns a "mesh" text into one mesh that follows the element's anchor. Reading picks the template,
 * takes its textures and sizes the pose; each Render then computes placement, pose and lights, in
 * that order, before drawing through a mesh object the element owns. A failed choice leaves
 * meshTemplate null, which the drawing, box and animation methods all accept. Remove gives back
 * what reading and drawing took.
 */
#include "effects/SfxMeshElement.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "effects/CombatEffect.h"
#include "math/Random.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshPose.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/AnimationSlot.h"
#include "scene/BaseObject.h"
#include "scene/ObjectTypes.h"
#include "scene/lights/ObjectLightList.h"
#include "scene/templates/TemplateManager.h"

namespace {

bool Same(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

constexpr size_t kTokenSize = 64;
constexpr float kDegrees = 0.017453292f;

// A name of up to the buffer's size; longer names are cut (noted).
void ReadName(CSfxTokens& tokens, char* out, bool& cut) {
  // The buffer holds one character more than a kept name, so an overlong name can be told from one
  // that just fits: 199 characters pass whole, 200 set cut and lose the last one in the copy.
  char name[CSfxMeshElement::kNameSize + 1];
  tokens.ParseQuotedAttribute(name, sizeof name);
  if (std::strlen(name) >= CSfxMeshElement::kNameSize) cut = true;
  std::snprintf(out, CSfxMeshElement::kNameSize, "%s", name);
}

}  // namespace

CSfxMeshElement::CSfxMeshElement() = default;

CSfxMeshElement::~CSfxMeshElement() = default;

void CSfxMeshElement::ReadDescription(CCombatEffect* owner, const char* text, CSfxCommonElement* common) {
  for (int i = 0; i < 3; ++i) rotation[i] = 0.0f;
  rotation[3] = 1.0f;
  for (float& c : color) c = 1.0f;
  animationSlot = -1;
  meshTemplate = nullptr;
  pose.reset();
  // Attached first, so that the anchor keys read the instance's objects.
  Attach(owner, common);
  // The span that Attach left between start and end is the default; a "life" key replaces it, and
  // the end is recomputed from it after the loop.
  double life = endTime.TimeDifference(startTime);
  char names[kMaxNames][kNameSize];
  int count = 0;
  bool cut = false;
  char animation[kNameSize] = {};
  bool useSource = false;
  bool useTarget = false;
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    // The common keys go first, so a token taken there never reaches the keys below.
    if (ReadCommonAttribute(token, tokens)) continue;
    if (Same(token, "name")) {
      char name[kNameSize];
      ReadName(tokens, name, cut);
      if (count < kMaxNames)
        std::memcpy(names[count++], name, sizeof name);
      else
        cut = true;
    } else if (Same(token, "rotation")) {
      const CVector3 r = tokens.ParseVectorAttribute();
      rotation[0] = r.x;
      rotation[1] = r.y;
      rotation[2] = r.z;
    } else if (Same(token, "life")) {
      life = tokens.ParseFloatAttribute();
    } else if (Same(token, "color")) {
      const Vector c = tokens.ParseColorAttribute(true, true);
      color[0] = c.x;
      color[1] = c.y;
      color[2] = c.z;
      color[3] = c.w;
    } else if (Same(token, "anim")) {
      ReadName(tokens, animation, cut);
    } else if (Same(token, "anim-loop")) {
      loopAnimation = tokens.ParseBoolAttribute() ? 1 : 0;
    } else if (Same(token, "useSourceMesh")) {
      useSource = tokens.ParseBoolAttribute();
    } else if (Same(token, "useTargetMesh")) {
      useTarget = tokens.ParseBoolAttribute();
    } else {
      ParseOwnAttribute(token, tokens);
    }
  }
  // Reported after the loop, so a text gives one message however many names were cut or dropped.
  if (cut && gConsole)
    gConsole->print(2, "Mesh visualization keeps %d names of %d characters, the rest is ignored", kMaxNames,
                    kNameSize - 1);
  endTime = SecondsAfter(startTime, life);
  // An object's own template replaces all names of the text by overwriting the first and setting
  // the count to 1. With both flags set and both objects present the target wins; if the wanted
  // object is missing, the names of the text stay in use.
  const CBaseObject* own = nullptr;
  if (useSource && owner && owner->sourceObject) own = owner->sourceObject;
  if (useTarget && owner && owner->targetObject) own = owner->targetObject;
  if (own && own->GetTemplate()) {
    own->GetTemplate()->GetTemplateName(names[0], kNameSize);
    count = 1;
  }
  CBoundingBox ignored;
  if (count == 0) {
    GetBoundingBox(ignored);
    return;
  }
  // Scales the draw down to an index: with 4 names and a draw of 20000, 80000 / 32768 gives 2, the
  // third name. The min keeps the index inside the list at the top of the range.
  const int index = std::min(count - 1, count * RandomInt(3) / 32768);
  const char* chosen = names[index];
  const int32_t slot = gTemplateManager ? gTemplateManager->FindTemplateByFileName(chosen) : -1;
  if (slot < 0) {
    if (gConsole)
      gConsole->print(1, "Warning! Couldn't make mesh visualization based on template '%s'", chosen);
  } else if (CBaseTemplate* found = gTemplateManager->GetTemplate(slot); !found) {
    if (gConsole) gConsole->print(1, "Effect contains reference to nonexistent template %s", chosen);
  } else if (auto* mesh = (static_cast<uint32_t>(found->GetType()) & TYPE_MESH)
                              ? dynamic_cast<CMeshTemplate*>(found)
                              : nullptr) {
    // Only a template whose type bit and class both say mesh gets here. AcquireTextures is paired
    // with ReleaseTextures in Remove, which relies on meshTemplate being set exactly when the
    // textures were taken.
    meshTemplate = mesh;
    if (animation[0]) animationSlot = mesh->FindAnimationSlotIndex(animation);
    mesh->AcquireTextures();
    // The pose is sized to the mesh's nodes; Render compares that count before copying it.
    pose = std::make_unique<CMeshPose>(mesh->GetMesh().GetNodeCount(), -1, -1, 0);
    pose->valid = 1;
  }
  GetBoundingBox(ignored);
}

void CSfxMeshElement::GetLocalBoundingBox(CBoundingBox& out) {
  if (!meshTemplate) {
    CSfxElement::GetLocalBoundingBox(out);
    return;
  }
  // With an animation the slot's box is used in place of the mesh's own, which describes the mesh
  // without it.
  const CAnimationSlot* slot = animationSlot >= 0 ? meshTemplate->GetAnimationSlot(animationSlot) : nullptr;
  out = slot ? slot->boxA : meshTemplate->GetMesh().boundingBox;
}

float CSfxMeshElement::AnimationPhase(CGameTime time) const {
  const CAnimationSlot* slot =
      meshTemplate && animationSlot >= 0 ? meshTemplate->GetAnimationSlot(animationSlot) : nullptr;
  // Written as a negated comparison so that a zero, negative or not-a-number Time is caught before
  // the division.
  if (!slot || !(slot->Time > 0.0f)) return 0.0f;
  float t = static_cast<float>(time.TimeDifference(startTime)) / slot->Time;
  if (loopAnimation) {
    // With a Time of 2 seconds, 5 seconds after the start give 2.5, which loops to 0.5 and
    // otherwise holds at 1. Exactly 1.0 is kept, so a loop shows its last frame there; a time
    // before the start ends up as 0.
    if (t > 1.0f) t -= std::floor(t);
  } else {
    t = std::min(t, 1.0f);
  }
  return std::max(t, 0.0f);
}

bool CSfxMeshElement::EvaluatePose(CGameTime time) {
  CAnimationSlot* slot =
      meshTemplate && animationSlot >= 0 ? meshTemplate->GetAnimationSlot(animationSlot) : nullptr;
  CAnimationSet* set = slot ? slot->GetAnimationSetRef() : nullptr;
  // False tells Render to leave the mesh object's pose alone; true also guarantees that pose is
  // not null.
  if (!set || !pose) return false;
  // The template's mesh data is shared: its nodes are bound to this element's animation anew.
  CMeshData& data = meshTemplate->GetMesh();
  data.ClearAnimationSources(3);
  // The phase is a fraction, so it is multiplied by the set's duration to get a time within the
  // set: 0.25 of a 4 second set is 1 second. The slot's Time therefore decides the pace, not the
  // duration.
  data.SetAnimation(AnimationPhase(time) * set->duration, set, pose.get(), slot->boxA);
  data.ApplyAnimation(3, nullptr, 0.0f, 0.0f, 0);
  return true;
}

void CSfxMeshElement::ComputeWorldMatrix() {
  const Matrix anchorMatrix = ComputeAnchorMatrix();
  const float x = rotation[0] * kDegrees, y = rotation[1] * kDegrees, z = rotation[2] * kDegrees;
  const float sx = x == 0.0f ? 0.0f : std::sin(x), cx = x == 0.0f ? 1.0f : std::cos(x);
  const float sy = y == 0.0f ? 0.0f : std::sin(y), cy = y == 0.0f ? 1.0f : std::cos(y);
  const float sz = z == 0.0f ? 0.0f : std::sin(z), cz = z == 0.0f ? 1.0f : std::cos(z);
  // Points are row vectors, so this turns about x, then y, then z. With z alone at 90 degrees the
  // first row becomes (0, 1, 0): the mesh's x axis points along y. The matrix has no translation,
  // so the mesh turns about the anchor's origin.
  const Matrix r(cz * cy, sz * cy, -sy, 0, cz * sx * sy - sz * cx, cz * cx + sx * sz * sy, sx * cy, 0,
                 cz * sy * cx + sx * sz, sz * sy * cx - cz * sx, cy * cx, 0, 0, 0, 0, 1);
  worldMatrix = MultiplyTransforms(r, anchorMatrix);
}

void CSfxMeshElement::Render() {
  if (!meshTemplate) return;
  ComputeWorldMatrix();
  const bool animated = EvaluatePose(GameFrame().CurrentFrameTime);
  // The lights of the grid cells the box covers, around the world position.
  CBoundingBox local;
  GetLocalBoundingBox(local);
  CBoundingBox world;
  world.Expand(local, worldMatrix);
  // Cells are 160 units wide and numbered from 0 to 63 on each axis; places off the grid fall to
  // the border cell: 500 gives 3, -50 gives 0 and 20000 gives 63.
  const auto cell = [](float v, int high) { return std::clamp(static_cast<int>(v / 160.0f), 0, high); };
  CObjectLightList lights;
  if (world.IsValid())
    lights.SelectLightsAtPoint(CVector3(worldMatrix.m[3][0], worldMatrix.m[3][1], worldMatrix.m[3][2]),
                               cell(world.min.x, 63), cell(world.max.x, 63), cell(world.min.z, 63),
                               cell(world.max.z, 63));
  lights.Apply();
  // The mesh itself, with the element's placement and pose.
  if (!shown) {
    shown = std::make_unique<CMeshObject>();
    shown->SetTemplate(meshTemplate);
  }
  shown->renderMatrix = worldMatrix;
  // The copy goes node by node, so both poses must have the same node count.
  if (animated && shown->GetCurrentPose() && shown->GetCurrentPose()->GetNodeCount() == pose->GetNodeCount())
    shown->GetCurrentPose()->CopyMasked(*pose, nullptr);
  // The main list alone: the lights are the element's.
  shown->Render(21, 0, 0);
}

void CSfxMeshElement::Remove(CCombatEffect* owner) {
  if (meshTemplate) meshTemplate->ReleaseTextures();
  shown.reset();
  pose.reset();
  CSfxElement::Remove(owner);
}

// Every name is loaded, since the random choice is made only when the effect is read. GetTemplate
// is called for the loading alone and its result is dropped.
void PreloadMeshDescription(const char* text) {
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    if (!Same(token, "name")) continue;
    char name[CSfxMeshElement::kNameSize];
    tokens.ParseQuotedAttribute(name, sizeof name);
    const int32_t slot = gTemplateManager ? gTemplateManager->FindTemplateByFileName(name) : -1;
    if (slot < 0) {
      if (gConsole) gConsole->print(2, "Effect contains reference to nonexistent template \"%s\"", name);
    } else {
      gTemplateManager->GetTemplate(slot);
    }
  }
}
