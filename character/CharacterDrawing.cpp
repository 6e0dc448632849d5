// What the character adds to drawing and to the mesh object's animation: the damage effect's starts and
// frame step, the visibility and light choices, the render and debug overlays, the centre of its frame
// markers, the procedural joints and the speech jaw around each animation update, and the script
// methods of the motion-blur trail.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "character/CharacterChannels.h"
#include "character/CharacterDamageEffect.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/GameControl.h"
#include "character/MotionBlurTrail.h"
#include "character/vehicles/VehicleObject.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "math/TransformDecomposition.h"
#include "mesh/MeshData.h"
#include "mesh/MeshPose.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimSource.h"
#include "physics/PhysicsInst.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/RenderItem.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/lights/ObjectLightList.h"
#include "sound/SoundStub.h"

namespace {

// Wraps CMeshObject's drawing and animation with the character's own state. Before an animation
// update OnBeforeAnimationUpdate turns the procedural angles into each joint's own frame and hangs
// them on the skeleton shared through the mesh template; ForgetProceduralJoints takes them off
// again. After the update OnAnimationUpdated gives the finished pose to the blur trail. Render
// sets the jaw from the current sound level before the mesh is drawn. The damage effect and the
// blur trail are optional, so the methods that use them check for null first.
CGameTime Now() {
  return GameFrame().CurrentFrameTime;
}

using CAxes = std::array<CVector3, 3>;  // a frame's x, y and z axes in the mesh's frame

// The frames the procedural angles are given in, in the character's frame (x to the left, y up, z
// forward): a spine joint turns about its x (up) and bends about its y (to the right); an arm (as if
// held out sideways) lifts about its x (outwards) and swings about its y (up for the left arm, down for
// the mirrored right arm), or about its z with the template's Flip_Hand_YZ_Axis.
CAxes CanonicalAxes(int32_t joint, bool flip) {
  // In each triple below the third axis is the cross product of the first two, such as left x up =
  // forward and right x down = forward. Keep it so when changing one: a left-handed triple would
  // turn the conversion in ToNodeAngles into a mirroring, which no set of angles can express.
  const CVector3 up(0, 1, 0), down(0, -1, 0), left(1, 0, 0), right(-1, 0, 0), forward(0, 0, 1),
      back(0, 0, -1);
  switch (joint) {
    case CBaseCharacterObject::PROCANIM_LEFTARM:
      return flip ? CAxes{left, back, up} : CAxes{left, up, forward};
    case CBaseCharacterObject::PROCANIM_RIGHTARM:
      return flip ? CAxes{right, back, down} : CAxes{right, down, forward};
    default:
      return CAxes{up, right, forward};
  }
}

// The node's rest axes in the mesh's frame: its local matrices from the root down, normalised.
CAxes RestAxes(const CMeshData& mesh, int32_t node) {
  // Collected from the node up to the root and then walked backwards, since the product has to
  // start at the root. The size test ends the walk if the parent links ever form a loop.
  std::vector<int32_t> chain;
  for (int32_t at = node; at >= 0 && at < mesh.GetNodeCount() && chain.size() <= mesh.nodes.size();
       at = mesh.nodes[static_cast<size_t>(at)].parent)
    chain.push_back(at);
  float g[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Matrix& local = mesh.nodes[static_cast<size_t>(*it)].local;
    // Row vectors: the child's local matrix stands on the left of what its parents have gathered,
    // so row r of the result is the node's axis r in the mesh's frame. Translations play no part,
    // as only directions are wanted.
    float product[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        product[r][c] = local.m[r][0] * g[0][c] + local.m[r][1] * g[1][c] + local.m[r][2] * g[2][c];
    std::memcpy(g, product, sizeof g);
  }
  CAxes axes;
  for (int r = 0; r < 3; ++r) {
    const CVector3 row(g[r][0], g[r][1], g[r][2]);
    // Scale in the local matrices would stretch the rows, and the dot products in ToNodeAngles
    // count on unit length. A row scaled to zero stays zero instead of being divided by zero.
    const float length = row.length();
    axes[static_cast<size_t>(r)] = length > 0 ? row / length : row;
  }
  return axes;
}

// The procedural angles of a joint, given in its canonical frame, as the angles the node turns by in
// its own frame: the same rotation about the same axes of the figure, whatever way the skeleton's
// joints are oriented. A skeleton whose joints rest in the canonical frames keeps the angles as they
// are.
CVector3 ToNodeAngles(const CAxes& canonical, const CAxes& node, const CVector3& angles) {
  bool same = true;
  // The dot product of two unit axes is the cosine of the angle between them, so 0.99999 lets them
  // differ by about a quarter of a degree. All three pairs have to agree.
  for (size_t i = 0; i < 3; ++i) same = same && canonical[i].dot(node[i]) > 0.99999f;
  // Zero angles mean no rotation in whatever frame, so they skip the conversion as well and stay
  // exactly zero.
  if (same || (angles.x == 0 && angles.y == 0 && angles.z == 0)) return angles;
  float q[4];
  EulerToQuaternion(angles.x, angles.y, angles.z, q);
  // The quaternion's axis into the figure's frame, then into the node's.
  const CVector3 axis = canonical[0] * q[1] + canonical[1] * q[2] + canonical[2] * q[3];
  // Only the axis changes frame; w holds the size of the turn and is kept. Example: a left arm
  // lifted by (30, 0, 0), on a node whose y axis rests along the figure's left, gets y = sin 15
  // and w = cos 15, which come out below as (0, 30, 0).
  const float w = q[0], x = axis.dot(node[0]), y = axis.dot(node[1]), z = axis.dot(node[2]);
  // Back to the angles of EulerToQuaternion's order (x first, then y, then z).
  constexpr float kDegrees = 57.29578f;
  const float ax = std::atan2(2 * (w * x + y * z), 1 - 2 * (x * x + y * y));
  // Rounding can push the product slightly past 1, where asin gives NaN, hence the clamp. This
  // angle stays within -90 to 90 degrees; a larger turn about y comes back as other x and z angles
  // for the same rotation.
  const float ay = std::asin(std::clamp(2 * (w * y - z * x), -1.0f, 1.0f));
  const float az = std::atan2(2 * (w * z + x * y), 1 - 2 * (y * y + z * z));
  return CVector3(ax * kDegrees, ay * kDegrees, az * kDegrees);
}

}  // namespace

// ---- the damage effect ------------------------------------------------------------------------------

void CBaseCharacterObject::StartDamageEffect(int32_t index, int32_t value, float seconds) {
  if (index != 0) {
    if (gConsole) gConsole->print(1, "Character %s: no damage effect %d (it has effect 0 only)", Name, index);
    return;
  }
  if (damageEffect_) damageEffect_->StartDamage(this, value, seconds);
}

// The tick comes before the test of the end time, so the frame in which the effect runs out still
// gets its tick. The elements are updated apart from the active flag: they can go on after
// StopDamage for as long as hasElements is set.
void CBaseCharacterObject::UpdateDamageEffect() {
  CCharacterDamageEffect* effect = damageEffect_.get();
  if (!effect) return;
  if (effect->active) {
    effect->TickDamage(this);
    if (Now() >= effect->endTime) effect->StopDamage(this);
  }
  if (effect->hasElements) effect->UpdateDamage(this);
}

void CBaseCharacterObject::RenderDamageEffect(bool skip) {
  if (damageEffect_) damageEffect_->Render(skip);
}

void CBaseCharacterObject::RestartDamageEffect(CGameTime time) {
  if (damageEffect_) damageEffect_->RestartDamage(time);
}

// ---- drawing ----------------------------------------------------------------------------------------------

namespace {

// The draw filter's bits that hide characters: player characters, and the others.
constexpr int32_t kHidePlayerCharacters = 2;
constexpr int32_t kHideOtherCharacters = 1;
// The frame mount points, the origin mount point.
constexpr int32_t kFrameMounts[4] = {9, 10, 11, 12};

// The centre of a TYPE_SCENE character's box is returned as it is; for the others it is taken
// through renderMatrix.
CVector3 WorldBoxCentre(const CBaseCharacterObject& character) {
  CBoundingBox box;
  character.GetMyBoundingBox(box);
  const CVector3 centre = box.GetCenter();
  if (character.GetType() & TYPE_SCENE) return centre;
  return character.renderMatrix.MultFrom3To3(centre);
}

}  // namespace

bool CBaseCharacterObject::IsVisible(const Vector* frustum, int32_t passType, int32_t flags) {
  // The two bits are independent: a filter of 2 hides player characters and leaves the others, 3
  // hides both. The filter comes first, so a hidden character never reaches the mesh's own
  // visibility test.
  const int32_t filter = GameFrame().drawFilter;
  if (IsPlayerCharacter() ? (filter & kHidePlayerCharacters) : (filter & kHideOtherCharacters)) return false;
  return CMeshObject::IsVisible(frustum, passType, flags);
}

void CBaseCharacterObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  // The jaw is written into the mesh data, so it has to be set before the mesh is drawn for this
  // pass to show the current sound level.
  UpdateSpeechJaw();
  CMeshObject::Render(passType, argument2, argument3);
  const bool origin = gGameDebugFeel && gGameDebugFeel->Display_character_origin;
  if ((passType != 11 && passType != 21) || origin) {
    if (gMeshEffects.IsAllocated())
      gMeshEffects.AddAxisCross(5.0f, Vector(1.0f, 0.0f, 0.0f, 1.0f), renderMatrix);
  }
  if (passType == 11 && motionBlurTrail_) motionBlurTrail_->Render();
}

namespace {

Vector SceneAmbient() {
  return gActiveSceneFeel ? gActiveSceneFeel->Scene_ambient_color : Vector(0.0f, 0.0f, 0.0f, 1.0f);
}

// The colours are added without a clamp, so 0.8 and 0.5 give 1.3. The alpha is 1 whatever the two
// inputs carry.
Vector WithSceneAmbient(const Vector& colour) {
  const Vector ambient = SceneAmbient();
  return Vector(colour.x + ambient.x, colour.y + ambient.y, colour.z + ambient.z, 1.0f);
}

}  // namespace

void CBaseCharacterObject::SelectLights(const Vector& colour) {
  CObjectLightList list;
  list.SetAmbientColor(WithSceneAmbient(colour));
  list.SelectCharacterLights(this);
}

void CBaseCharacterObject::SelectLightsSimple(const Vector& colour) {
  CObjectLightList list;
  list.SetAmbientColor(WithSceneAmbient(colour));
  list.SelectDynamicLights(this);
}

// Needs no object: nothing is selected, and the list is applied with the scene's ambient colour
// alone, which is black when no scene settings are active.
void CBaseCharacterObject::SelectDefaultLights() {
  CObjectLightList list;
  list.SetAmbientColor(SceneAmbient());
  list.Apply();
}

void CBaseCharacterObject::RenderDebugOverlay() {
  CMeshObject::RenderDebugOverlay();
  const CGameDebugFeel* debug = gGameDebugFeel;
  if (!debug || !gMeshEffects.IsAllocated()) return;
  const bool alive = !Dead;
  const bool spheres = debug->Display_character_spheres && alive;
  const bool path = debug->Display_paths && alive;
  // For a living character other than the player this flag takes precedence over Display_LOS and
  // switches its sight lines off below.
  const bool state = debug->Display_LOS_state && alive && !IsPlayerCharacter();
  const bool lines = debug->Display_LOS && alive && !state;
  if (!spheres && !path && !state && !lines) return;
  const Matrix identity = Matrix::Identity();
  if (lines && gObjectManager) {
    // Gathered before drawing because BeginObject wants the vertex count in advance: two for each
    // line, so 5 characters need 10. Both loops have to cover the same characters.
    std::vector<CBaseCharacterObject*> others;
    for (CBaseObject* o = gObjectManager->GetCharactersList().GetFirst(); o;
         o = CCharactersListLinks::Next(o))
      if (auto* other = dynamic_cast<CBaseCharacterObject*>(o)) others.push_back(other);
    const int32_t count = static_cast<int32_t>(others.size()) * 2;
    if (count > 0 && gMeshEffects.BeginObject(VB_POSITION | VB_COLOR, count)) {
      *gMeshEffects.GetCurrentMatrix() = identity;
      if (gMeshEffects.BeginElement(PRIM_LINES)) {
        const CVector3 from = GetLOSStart();
        for (CBaseCharacterObject* other : others) {
          // A colour applies to the positions added after it, so each line runs from yellow at
          // this character's sight start to blue at the other one's sight end.
          gMeshEffects.SetColor(1.0f, 1.0f, 0.0f, 1.0f);  // 0xFFFFFF00
          gMeshEffects.AddPosition(from);
          gMeshEffects.SetColor(0.0f, 0.0f, 1.0f, 1.0f);  // 0xFF0000FF
          gMeshEffects.AddPosition(other->GetLOSEnd());
        }
        gMeshEffects.EndElement();
      }
      gMeshEffects.EndObject(true, false);
    }
  }
  if (spheres) {
    Matrix location = renderMatrix;
    for (int32_t kind = 0; kind < 3; ++kind)
      gMeshEffects.AddWireSphere(GetActionRange(kind), Vector(0.0f, 0.5f, 0.0f, 1.0f), location, 4, 7);
  }
  // A line strip needs at least two nodes. The nodes are drawn with an identity matrix, so they
  // are taken as world positions.
  if (path && pathNodes_.size() > 1) {
    const int32_t count = static_cast<int32_t>(pathNodes_.size());
    // The same nodes are sent twice: first as a strip of width 5, then as points of width 10 that
    // mark each node on top of it.
    const struct {
      int32_t kind;
      float width;
    } passes[] = {{PRIM_LINE_STRIP, 5.0f}, {PRIM_POINTS, 10.0f}};
    for (const auto& pass : passes) {
      if (!gMeshEffects.BeginObject(VB_POSITION, count)) break;
      *gMeshEffects.GetCurrentMatrix() = identity;
      gMeshEffects.GetCurrentItem()->lineWidth = pass.width;
      if (gMeshEffects.BeginElement(pass.kind)) {
        for (const CVector3& node : pathNodes_) gMeshEffects.AddPosition(node);
        gMeshEffects.EndElement();
      }
      gMeshEffects.EndObject(true, false);
    }
  }
}

// The hand items are drawn with the fade on, whatever applyFade says for the body.
// AddShadowImageKey passes the same true for them, and the two have to stay in step. An empty hand
// fails the cast and is skipped.
void CBaseCharacterObject::RenderFaded(bool applyFade) {
  CMeshObject::RenderFaded(applyFade);
  for (CBaseObject* item : {leftHandItem_, rightHandItem_}) {
    if (auto* mesh = dynamic_cast<CMeshObject*>(item)) mesh->RenderFaded(true);
  }
  if (motionBlurTrail_) motionBlurTrail_->RenderShadow();
}

// False means that no key can stand for this shadow, and the hash may then be partly filled. An
// existing blur trail rules a key out, since RenderFaded draws the trail's shadow too and nothing
// of it enters the hash.
bool CBaseCharacterObject::AddShadowImageKey(bool applyFade, CShadowImageHash& hash) {
  if (motionBlurTrail_ || !CMeshObject::AddShadowImageKey(applyFade, hash)) return false;
  for (CBaseObject* item : {leftHandItem_, rightHandItem_}) {
    auto* mesh = dynamic_cast<CMeshObject*>(item);
    // The pointer goes in even when it is null, so an item in the left hand and the same item in
    // the right hand give different keys.
    hash.AddValue(mesh);
    if (mesh && !mesh->AddShadowImageKey(true, hash)) return false;
  }
  return true;
}

// Has two ways: the mean of the four frame mounts, or the box centre when the character lacks the
// first mount or that mount lies exactly at the origin. Only the first mount is tested; the other
// three are taken to exist with it. The const_cast is there because the mount getters are not
// const.
void CBaseCharacterObject::GetCenterUsingMarkers(CVector3& out) const {
  auto* self = const_cast<CBaseCharacterObject*>(this);
  if (HasMountPoint(kFrameMounts[0])) {
    const Matrix first = self->GetPureMountPosition(kFrameMounts[0]);
    if (first.m[3][0] != 0.0f || first.m[3][1] != 0.0f || first.m[3][2] != 0.0f) {
      CVector3 sum(0.0f, 0.0f, 0.0f);
      for (int32_t mount : kFrameMounts) {
        CVector3 at;
        self->GetMountPositionVectorOnly(at, mount);
        sum = sum + at;
      }
      // The mean of four positions: x values of 10, 20, 30 and 40 give 25.
      out = sum * 0.25f;
      return;
    }
  }
  out = WorldBoxCentre(*this);
  if (controllerActive) {
    // With an active controller the centre is moved by the distance between the origin mount in
    // the world and the character's own position, so it follows a figure that the animation has
    // carried away from its matrix.
    const Matrix origin = MultiplyTransforms(self->GetPureMountPosition(kOriginMount), renderMatrix);
    out.x += origin.m[3][0] - renderMatrix.m[3][0];
    out.y += origin.m[3][1] - renderMatrix.m[3][1];
    out.z += origin.m[3][2] - renderMatrix.m[3][2];
  }
}

// Only a player character who is driving the player's vehicle casts none. With no game control or
// no vehicle the shadow stays.
bool CBaseCharacterObject::CastsProjectedShadow() const {
  if (!IsPlayerCharacter()) return true;
  CVehicleObject* vehicle = gGameControl ? gGameControl->GetPlayerVehicle() : nullptr;
  return !(vehicle && vehicle->GetDriver() == this);
}

int32_t CBaseCharacterObject::GetShadowTextureSize() const {
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  return tmpl && tmpl->Player_character ? 256 : 128;
}

// The point lies 20 units above the local position, or above the box centre while physics is
// active. Without a physics instance the result is the world's origin, which a caller can't tell
// from a real position.
Vector CBaseCharacterObject::GetCameraPoint() {
  if (!physicsInst) return Vector(0.0f, 0.0f, 0.0f, 1.0f);
  if (!physicsInst->IsPhysicsActive()) {
    const CVector3 at = GetLocalPosition();
    return Vector(at.x, at.y + 20.0f, at.z, 1.0f);
  }
  const CVector3 centre = WorldBoxCentre(*this);
  return Vector(centre.x, centre.y + 20.0f, centre.z, 1.0f);
}

// ---- animation hooks ----------------------------------------------------------------------------------

void CBaseCharacterObject::UpdateAnimation(CGameTime time, int32_t flags) {
  // When a companion is set and the stored frame is the current one, the whole update is skipped,
  // the channels included, so time isn't advanced twice in a frame.
  if (lastUpdateCompanion && lastUpdateFrame == static_cast<int32_t>(GameFrame().CurrentFrame)) return;
  CMeshObject::UpdateAnimation(time, flags);
  UpdateChannels(time, GameFrame().CurrentFrameElapsedTime, 1);
}

void CBaseCharacterObject::OnAnimationUpdated() {
  if (!motionBlurTrail_) return;
  CMeshPose* pose = GetCurrentPose();
  const CMeshData* mesh = GetLodMeshData();
  // A missing pose is passed on as null matrices and a missing mesh as a bone count of 0.
  motionBlurTrail_->RecordPose(renderMatrix, pose ? pose->GetSkinMatrices() : nullptr,
                               mesh ? mesh->skinnedBoneCount : 0);
}

// ---- the motion-blur trail's script methods ---------------------------------------------------------

void CBaseCharacterObject::StartMotionBlur(float intensity) {
  // The trail needs both kinds of shader. Without them none is created here, and the other methods
  // go on finding a null pointer.
  if (!gHardwareShaderManager.PixelShadersEnabled() || !gHardwareShaderManager.VertexShadersEnabled()) return;
  EnsureMotionBlurTrail().Start(intensity);
}

// Created on first use. While the trail exists AddShadowImageKey returns false, so creating one
// has an effect on shadows too, even at intensity 0.
CMotionBlurTrail& CBaseCharacterObject::EnsureMotionBlurTrail() {
  if (!motionBlurTrail_) motionBlurTrail_ = std::make_unique<CMotionBlurTrail>(this);
  return *motionBlurTrail_;
}

void CBaseCharacterObject::SetMotionBlurTime(float target, float fadeIn, float hold, float fadeOut) {
  if (!motionBlurTrail_) StartMotionBlur(0.0f);
  // Tested again because StartMotionBlur creates nothing when the shaders are off; the timing is
  // then dropped.
  if (motionBlurTrail_) motionBlurTrail_->SetTime(target, fadeIn, hold, fadeOut);
}

void CBaseCharacterObject::OnBeforeAnimationUpdate() {
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  CMeshTemplate* meshTemplate = GetMeshTemplate();
  if (!tmpl || !meshTemplate) return;
  // The skeleton is the template's, shared by its characters: every joint node takes this character's
  // angles, zero ones too, so that no node keeps another character's rotation.
  CMeshData& skeleton = meshTemplate->GetMesh();
  const bool flip = tmpl->Flip_Hand_YZ_Axis != 0;
  for (int32_t joint = 0; joint < PROCANIM_COUNT; ++joint) {
    const int32_t node = tmpl->GetAimingBone(joint);
    // A template need not name a bone for each joint, and its index may not fit this skeleton;
    // such joints are left out.
    if (node < 0 || node >= skeleton.GetNodeCount()) continue;
    const size_t j = static_cast<size_t>(joint);
    // The skeleton is handed a pointer to this array's entry, not the angles themselves. The entry
    // therefore has to stay in place while the skeleton refers to it, and ForgetProceduralJoints
    // has to run before this character goes away.
    proceduralNodeRotation_[j] =
        ToNodeAngles(CanonicalAxes(joint, flip), RestAxes(skeleton, node), proceduralRotation[j]);
    skeleton.SetNodeProceduralRotation(node, &proceduralNodeRotation_[j].x);
  }
  // The driver's pose hook evaluates into the finished pose: it runs after the animation.
}

void CBaseCharacterObject::ForgetProceduralJoints() {
  const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
  CMeshTemplate* meshTemplate = GetMeshTemplate();
  if (!tmpl || !meshTemplate) return;
  CMeshData& skeleton = meshTemplate->GetMesh();
  for (int32_t joint = 0; joint < PROCANIM_COUNT; ++joint) {
    const int32_t node = tmpl->GetAimingBone(joint);
    if (node < 0 || node >= skeleton.GetNodeCount()) continue;
    CMeshNode& entry = skeleton.nodes[static_cast<size_t>(node)];
    // Only pointers into this character's own array are cleared. Another character of the same
    // template may have hung its angles on the node since, and those must stay.
    if (entry.GetProceduralRotation() == &proceduralNodeRotation_[static_cast<size_t>(joint)].x)
      entry.SetProceduralRotation(nullptr);
  }
}

// A t of 0 gives the closed pose and 1 the open one. Scale and translation are mixed linearly; the
// rotation follows the arc between the two when they lie far apart.
CPoseTransform CBaseCharacterObject::BlendJawPoses(const CPoseTransform& closed, const CPoseTransform& open,
                                                   float t) {
  CPoseTransform out;
  out.scale = closed.scale * (1.0f - t) + open.scale * t;
  out.translation = closed.translation * (1.0f - t) + open.translation * t;
  float q[4] = {open.rotation[0], open.rotation[1], open.rotation[2], open.rotation[3]};
  float d = closed.rotation[0] * q[0] + closed.rotation[1] * q[1] + closed.rotation[2] * q[2] +
            closed.rotation[3] * q[3];
  // A quaternion and its negative are the same rotation. With a negative dot product the blend
  // would take the long way round, so the open one is negated.
  if (d < 0.0f) {
    for (float& v : q) v = -v;
    d = -d;
  }
  float wClosed = 1.0f - t;
  float wOpen = t;
  // Below a dot product of 0.9, about 26 degrees between the quaternions, the weights come from
  // the sine formula: at 60 degrees and t = 0.5 both are sin 30 / sin 60 = 0.577. Closer poses
  // keep the linear weights, which avoids dividing by a sine near zero.
  if (1.0f - d > 0.1f) {
    const float a = std::acos(std::min(d, 1.0f));
    const float s = std::sin(a);
    wClosed = std::sin((1.0f - t) * a) / s;
    wOpen = std::sin(t * a) / s;
  }
  for (int i = 0; i < 4; ++i) out.rotation[i] = wClosed * closed.rotation[i] + wOpen * q[i];
  return out;
}

void CBaseCharacterObject::UpdateSpeechJaw() {
  CMimicrySettings& settings = *mimicry_;
  // Read once, so that the jaw, the base pose and the stored level all use the same value even if
  // the sound side changes it meanwhile.
  float level = soundStub ? soundStub->mouthValue.load() : 0.0f;
  // A NaN or infinity would spread into the jaw transform and the channel's factor, so it counts
  // as silence.
  if (!std::isfinite(level)) level = 0.0f;
  if (settings.jawFlag) {
    const CBaseCharacterTemplate* tmpl = GetCharacterTemplate();
    CMeshData* mesh = GetLodMeshData();
    if (tmpl && mesh)
      mesh->SetJawTransform(BlendJawPoses(tmpl->GetDialogPose(0, 0), tmpl->GetDialogPose(0, 1),
                                          level * settings.mimicryFactor));
    if (settings.mimicryChannelId >= 0) {
      // The louder the speech, the less the base pose counts: a level of 0.3 leaves it a factor of
      // 0.7.
      SetBasePoseFactorInAnimationChannel(settings.mimicryChannelId, 1.0f - level);
      // Fires only when the level rises through 0.99: a change from 0.5 to 1 switches the base
      // pose, and staying at 1 doesn't switch it again. At that moment the base pose's factor is
      // at most 0.01.
      if (level >= 0.99f && settings.speechLevel < 0.99f)
        SwitchBasePoseInAnimationChannel(settings.mimicryChannelId, -1);
    }
  }
  // Stored even with jawFlag off, so that the test for a rise compares with the latest level once
  // the flag comes on.
  settings.speechLevel = level;
}
