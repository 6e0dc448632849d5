// The mesh object's savegame chunks, the checks before its physics is made, the selection override and
// the script-bound queries about its mesh.

#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/StringPool.h"
#include "math/OctBox.h"
#include "mesh/MeshData.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationSlot.h"
#include "mesh/animation/MeshMount.h"
#include "physics/PhysicsInst.h"
#include "scene/ObjectTransform.h"
#include "scene/ObjectTypes.h"
#include "scene/SavegameRecord.h"
#include "sound/SoundMaterial.h"

namespace {

// Length of the "mo_1" buffer and the least length accepted on loading. The fields that
// VisitRecord walks through, padding included, must fit in it, so a new field there means a new
// size here.
constexpr int32_t kRecordSize = 265;
// 27 floats of 4 bytes: eight corner points of three floats (24), then their centre (3).
constexpr int32_t kOverrideSize = 108;
// Matches the index of "None" in kCollisionTypeNames.
constexpr int32_t kCollisionNone = 4;
constexpr float kMatrixTolerance = 0.001f;
// First of four consecutive locator numbers, 9 to 12, that hold the frame corners.
constexpr int32_t kFrameCorner1 = 9;

// Indexed directly by the template's Collision_Type, so the order is fixed. GetCollisionTypeString
// checks against a literal 10, which has to change along with the number of entries.
const char* const kCollisionTypeNames[] = {"Dynamic BBox",
                                           "Static BBox",
                                           "Static Convex",
                                           "Static Face",
                                           "None",
                                           "Dynamic BBox Immovable",
                                           "Dynamic Face Immovable",
                                           "External Geometry",
                                           "Dynamic Cylinder",
                                           "Dynamic Sphere"};

// The scene's field-by-field record, with the mesh object's boxes and animation tracks.
class CPacker : public scene_savegame::CRecord {
 public:
  using CRecord::CRecord;
  void Box(CBoundingBox& box) {
    Vector4(box.min);
    Vector4(box.max);
  }
  // The order of these calls is the stored layout of a track, and it is the same for saving and
  // loading. Swapping two of them makes older records load into the wrong members.
  void Track(CChannelTrack& track) {
    Field(track.slotIndex);
    Field(track.playedSlot);
    Field(track.duration);
    Field(track.interpolationTime);
    Field(track.looped);
    Field(track.blend);
    Field(track.paused);
    Field(track.spare);
    Field(track.position);
    Time(track.startTime);
    Time(track.lastUpdateTime);
    Time(track.baseTime);
  }
};

// One walk serves both directions: the packer's flag decides whether members are copied into the
// bytes or filled from them. Nothing in the record names a field, so position alone identifies it,
// and order and widths must stay as they are.
void VisitRecord(CPacker& p, CMeshObject& o) {
  p.Field(o.s_meshobject_blk1_begin);
  p.Field(o.Mesh_random_number);
  p.Field(o.Cast_shadow);
  p.Field(o.Receive_shadow);
  p.Field(o.Obstacle);
  p.Field(o.Destroyed);
  p.Field(o.Is_Band);
  p.Field(o.Draw_debug_lights_data);
  p.Field(o.reverse);
  p.Field(o.lodLevel);
  p.Box(o.animatedBox);
  p.Box(o.relativeAnimatedBox);
  p.Box(o.globalBox);
  for (int32_t& word : o.gameStartWords) p.Field(word);
  p.Field(o.spareWord);
  for (CChannelTrack& track : o.tracks) p.Track(track);
  p.Field(o.pendingEvent);
  p.Field(o.autoLod);
  // Three filler bytes after autoLod keep the following fields at their recorded offsets.
  p.Padding(3);
  p.Field(o.lastUpdateFrame);
  p.Field(o.lastUpdateCompanion);
  p.Field(o.animationUpdated);
}

// Treats the point as a row vector: the matrix rows are the axes and row 3 is the translation. The
// fourth column is ignored, so this suits placement matrices and not projections.
CVector3 PointTimes(const CVector3& p, const Matrix& m) {
  return CVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                  p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                  p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

}  // namespace

// True for a pure rotation plus translation: the three axis rows have unit length and are
// perpendicular, the matrix doesn't mirror, and the last column is 0, 0, 0, 1. The translation
// itself is not examined.
bool MeMatrix4IsTM(const Matrix& m, float tolerance) {
  for (int i = 0; i < 3; ++i) {
    // Dot products are symmetric, so starting at i covers all six distinct pairs.
    for (int j = i; j < 3; ++j) {
      const float dot = m.m[i][0] * m.m[j][0] + m.m[i][1] * m.m[j][1] + m.m[i][2] * m.m[j][2];
      // The diagonal compares squared lengths. An axis scaled by 1.01 gives 1.0201, which is
      // 0.0201 off and fails a tolerance of 0.001; a scale of 1.0004 gives about 1.0008 and
      // passes.
      if (std::fabs(dot - (i == j ? 1.0f : 0.0f)) > tolerance) return false;
    }
  }
  const float rows[9] = {m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1],
                         m.m[1][2], m.m[2][0], m.m[2][1], m.m[2][2]};
  // A mirrored matrix passes the dot products but has determinant -1. Writing the test as a
  // negated "greater than" also rejects NaN, which slips through the comparisons above because
  // they are false for it.
  if (!(Determinant3x3(rows) > 0.0f)) return false;
  return std::fabs(m.m[0][3]) <= tolerance && std::fabs(m.m[1][3]) <= tolerance &&
         std::fabs(m.m[2][3]) <= tolerance && std::fabs(m.m[3][3] - 1.0f) <= tolerance;
}

// ---- savegame ----------------------------------------------------------------------------------------

void CMeshObject::SerializeSavegame(int32_t pass) {
  // The base class's chunks come first in both directions; the mesh object's own follow in the
  // order below.
  CBaseObject::SerializeSavegame(pass);
  ChunkSaver& saver = gChunkSaver;
  const bool reading = saver.IsReading();
  CMeshTemplate* tmpl = GetMeshTemplate();

  // "mo_1": the record, written field by field.
  uint8_t bytes[kRecordSize] = {};
  if (saver.IsWriting()) {
    CPacker packer(bytes, true);
    VisitRecord(packer, *this);
    saver.SaveItem("mo_1", bytes, kRecordSize);
  } else if (reading) {
    // Loading builds the operation by hand instead of calling SaveItem, because the stored size
    // has to be compared before any byte reaches a member.
    ChunkOp op;
    op.op = ChunkOp::OP_ITEM;
    op.tag = "mo_1";
    op.data = bytes;
    op.size = kRecordSize;
    if (saver.Serialize(op)) {
      // A short record is dropped whole: reading it would fill the trailing members with the zeros
      // the buffer started with.
      if (saver.GetFoundSize() < kRecordSize) {
        if (gConsole)
          gConsole->print(1, "Object %s: mesh object record holds %d bytes instead of %d; ignored", Name,
                          saver.GetFoundSize(), kRecordSize);
      } else {
        CPacker packer(bytes, false);
        VisitRecord(packer, *this);
        // A saved slot that the template does not have gives no track.
        for (CChannelTrack& track : tracks) {
          // -1 marks a track without a slot, so there is nothing to verify.
          if (track.slotIndex == -1) continue;
          // The played slot may be -1 while the track has a slot, but any other value must exist
          // in the template too. Without a template no used track survives.
          const bool valid = tmpl && tmpl->GetAnimationSlot(track.slotIndex) &&
                             (track.playedSlot == -1 || tmpl->GetAnimationSlot(track.playedSlot));
          if (!valid) {
            if (gConsole)
              gConsole->print(1, "Object %s: saved animation slot %d is not in its template; track dropped",
                              Name, track.slotIndex);
            track.Reset();
          }
        }
      }
    }
  }
  // The pending end event by name: a pool index means another event in another run.
  saver.SavePooledString("mo1E", pendingEvent);
  saver.SaveString("eASc", pendingMethod_);

  // The selection override.
  uint8_t hasOverride = selectionOverride_ ? 1 : 0;
  // The flag is written from the current state and, on loading, decides whether "sOvD" is looked
  // for.
  saver.SaveItem("slOv", hasOverride);
  if (saver.IsWriting() && selectionOverride_) {
    saver.SaveItem("sOvD", selectionOverride_->data(), kOverrideSize);
  } else if (reading && hasOverride) {
    // The floats go into a local array first, so a chunk of the wrong size leaves the object's
    // override untouched.
    std::array<float, 27> stored{};
    ChunkOp op;
    op.op = ChunkOp::OP_ITEM;
    op.tag = "sOvD";
    op.data = stored.data();
    op.size = kOverrideSize;
    if (saver.Serialize(op)) {
      // Here the size must match exactly, while the record above is refused only when it is too
      // short.
      if (saver.GetFoundSize() != kOverrideSize) {
        if (gConsole)
          gConsole->print(1, "Object %s: selection override holds %d bytes instead of %d; ignored", Name,
                          saver.GetFoundSize(), kOverrideSize);
      } else {
        // Called for its allocation: the points it computes are overwritten at once by the stored
        // ones.
        InitSelectionOverride();
        *selectionOverride_ = stored;
      }
    }
  }

  // Physics: characters keep theirs in their own chunks.
  if (!(typeBits & TYPE_BASE_CHARACTER)) {
    uint8_t hasPhysics = physicsInst ? 1 : 0;
    saver.SaveItem("phWa", hasPhysics);
    // The instance must exist before its state can be read into it. CreatePhysics returns at once
    // if there is one already, and it may also make none, for example for a "NoPhysics" object,
    // hence the second test of the pointer below.
    if (reading && hasPhysics) CreatePhysics(0);
    if (hasPhysics && physicsInst) physicsInst->Serialize(reading ? 1 : 0);
  }

  // The mount record.
  uint8_t hasMounts = mountRecord_ ? 1 : 0;
  saver.SaveItem("MOit", hasMounts);
  if (hasMounts) {
    // As with physics, the record is created before it is read into.
    if (reading) GetOrCreateMountRecord();
    if (mountRecord_) mountRecord_->Serialize(saver, reading ? 1 : 0);
  }

  // The update stamps were just filled from the record; clearing them keeps the saved session's
  // values from being compared with this session's.
  if (reading) {
    lastUpdateFrame = 0;
    lastUpdateCompanion = 0;
    animationUpdated = 0;
    for (const CChannelTrack& track : tracks) {
      const CSoundMaterialBlockList* keys = tmpl ? tmpl->GetKeyBlockList(track.playedSlot) : nullptr;
      // The result is dropped: the call is there so that the sound stub is fetched for a track
      // whose played slot has key blocks.
      if (keys && keys->GetBlockCount() > 0) GetSoundStub();
    }
  }
}

// ---- physics -----------------------------------------------------------------------------------------

int32_t CMeshObject::GetPhysicsKind(int32_t collisionType) {
  return CPhysicsInst::ModeOfCollisionType(collisionType);
}

// Does nothing when an instance exists, so repeated calls are harmless. Objects of class
// "NoPhysics" or "CutsceneOnly" and objects without a template get none.
void CMeshObject::CreatePhysics(int32_t argument) {
  if (physicsInst || TestClass("NoPhysics") || TestClass("CutsceneOnly")) return;
  CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl) return;
  // A scaled, skewed or mirrored matrix is only reported; creation goes on with it.
  if (tmpl->Collision_Type != kCollisionNone && !MeMatrix4IsTM(renderMatrix, kMatrixTolerance) && gConsole)
    gConsole->print(1, "Object %s: renderMatrix is invalid", Name);
  // Kind 0 stands for no physics, and physicsInst then stays null.
  const int32_t kind = GetPhysicsKind(tmpl->Collision_Type);
  if (kind != 0) {
    physicsInst = new CPhysicsInst(this, DescribePhysics(*tmpl));
    physicsInst->Create(kind, argument != 0, true);
  }
  if (!physicsInst) return;
  // Collision may have been switched off before the instance existed, so that state is applied to
  // the new one.
  if (!IsCollisionEnabled()) physicsInst->EnableCollision(false, false, false);
  UpdateSectorPlacement();
}

bool CMeshObject::IsInWater() const {
  return physicsInst && physicsInst->IsInWater();
}

// Gathers the template's settings into one description for the physics instance. It holds pointers
// into the template (tmpl, assetDatabase, assetName), so it must not outlive the template or a
// change of those strings.
CPhysicsDescription CMeshObject::DescribePhysics(CMeshTemplate& tmpl) const {
  CPhysicsDescription d;
  d.tmpl = &tmpl;
  d.isMesh = (tmpl.GetType() & TYPE_MESH) != 0;
  d.isVehicle = (typeBits & TYPE_VEHICLE) != 0;
  d.collisionType = tmpl.Collision_Type;
  d.material = tmpl.DC_material;
  d.freezeOnInit = tmpl.Freeze_on_init != 0;
  d.freezeRotation = tmpl.Freeze_rotation != 0;
  // One flag for three settings: being usable, targetable or noticeable is enough on its own.
  d.collisionClass = tmpl.Object_usable != 0 || tmpl.Object_targetable != 0 || tmpl.Object_noticable != 0;
  d.mass = tmpl.Mass;
  d.massOffset = CVector3(tmpl.Mass_offset.x, tmpl.Mass_offset.y, tmpl.Mass_offset.z);
  // An explicit collision box replaces the mesh's bounding box entirely; the two are not combined.
  if (tmpl.Override_collision_bbox) {
    d.box.min = tmpl.Collision_bbox_min;
    d.box.max = tmpl.Collision_bbox_max;
  } else {
    d.box = tmpl.GetMesh().boundingBox;
  }
  d.angularDamping = tmpl.AngularVelocityDamping;
  d.linearDamping = tmpl.LinearVelocityDamping;
  d.bodyMassClamp = tmpl.Body_mass_clamp;
  d.bodyInertiaClamp = tmpl.Body_inertia_clamp;
  d.impulseMultiplier = tmpl.Impulse_multiplier;
  d.assetImpulseMultiplier = tmpl.Asset_impulse_multiplier;
  d.explosionWaveMultiplier = tmpl.Explosion_wave_multiplier;
  d.assetDatabase = tmpl.Karma_asset_database.c_str();
  d.assetName = tmpl.Karma_asset_name.c_str();
  d.useAssetImmediately = tmpl.Use_asset_immediatelly != 0;
  d.assetMass = tmpl.Asset_mass;
  d.assetAngularDamping = tmpl.Asset_angular_velocity_damping;
  d.assetLinearDamping = tmpl.Asset_linear_velocity_damping;
  d.dollAcceleration = tmpl.Acceleration;
  d.dollVelocityLinear = tmpl.VelocityLinear;
  d.dollVelocityRotation = tmpl.VelocityRotation;
  d.dollAliveTime = tmpl.AliveTime;
  d.minHitImpulse = tmpl.Min_hit_impulse;
  d.enableHitCallback = tmpl.Enable_hit_callback != 0;
  d.losOnly = tmpl.Collision_with_LOS_only != 0;
  d.noStaticCollision = tmpl.Disable_collision_with_static_geometry != 0;
  d.playerCanPush = tmpl.Player_can_push != 0;
  d.staticVelocityLose = tmpl.Static_collision_velocity_lose;
  d.dynamicVelocitySteal = tmpl.Dynamic_collision_velocity_steal;
  d.walkable = tmpl.Walkable;
  d.groundMaterial = tmpl.GetGroundMaterial();
  d.animatedCollision = tmpl.Collision_geometry_may_be_animated != 0;
  // A face-collision mesh hands its triangles over, grouped by its material batches.
  if (CPhysicsInst::ModeOfCollisionType(tmpl.Collision_Type) == CPhysicsInst::MODE_TRIANGLES) {
    // For other modes the vertex, triangle and group lists stay empty, which spares the copy of
    // the whole mesh.
    const CMeshData& mesh = tmpl.GetMesh();
    d.vertices.reserve(mesh.vertices.size());
    for (const CVertex32& v : mesh.vertices) d.vertices.emplace_back(v.x, v.y, v.z);
    d.triangles.reserve(mesh.triangles.size() * 3);
    for (const CMeshTriangle& t : mesh.triangles)
      d.triangles.insert(d.triangles.end(), {t.v[0], t.v[1], t.v[2]});
    // A group is given by its endTriangle, not by a start and a count, so the groups must keep the
    // materials' order.
    for (const CMeshMaterial& m : mesh.materials)
      d.groups.push_back({m.endTriangle, m.obstacle, m.twoSided != 0, m.environmentMaterial});
  }
  return d;
}

// ---- selection override ------------------------------------------------------------------------------

bool CMeshObject::GetScreenRectPoints(CVector3 (&points)[8]) const {
  // Fills eight world-space points from the override, else from the mount points. Returns false
  // with the points untouched when there is neither.
  if (selectionOverride_) {
    const std::array<float, 27>& o = *selectionOverride_;
    // Point i starts at float 3 * i, so point 7 uses floats 21 to 23. They are stored in world
    // space and need no matrix.
    for (size_t i = 0; i < 8; ++i) points[i] = CVector3(o[3 * i], o[3 * i + 1], o[3 * i + 2]);
    return true;
  }
  // With a mount-point set, its frame corners (a missing one stands at the object's place).
  if (locatorBlock_.empty()) return false;
  // A mount position brings the pose up to date first, as every read of the locators does.
  auto* self = const_cast<CMeshObject*>(this);
  // Four corners fill eight places in pairs: locator 9 goes to points 0 and 1, locator 12 to
  // points 6 and 7.
  for (int i = 0; i < 4; ++i) {
    CVector3 p;
    self->GetMountPositionVectorOnly(p, kFrameCorner1 + i);
    points[2 * i] = points[2 * i + 1] = p;
  }
  return true;
}

// Allocates the array only when missing, but recomputes its contents on each call, so earlier
// override values are lost.
void CMeshObject::InitSelectionOverride() {
  if (!selectionOverride_) selectionOverride_ = std::make_unique<std::array<float, 27>>();
  std::array<float, 27>& o = *selectionOverride_;
  CVector3 points[8];
  if (!locatorBlock_.empty()) {
    for (int i = 0; i < 4; ++i) {
      CVector3 p;
      GetMountPositionVectorOnly(p, kFrameCorner1 + i);
      points[2 * i] = points[2 * i + 1] = p;
    }
  } else {
    CBoundingBox box;
    GetMyBoundingBox(box);
    const CVector3 lo(box.min.x, box.min.y, box.min.z), hi(box.max.x, box.max.y, box.max.z);
    // The first four corners lie at the lower y and the last four above them in the same sequence:
    // corners i and i + 4 differ only in y.
    const CVector3 corners[8] = {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                                 {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z},
                                 {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}};
    // Box corners are in the object's own space; the override holds world positions.
    for (int i = 0; i < 8; ++i) points[i] = PointTimes(corners[i], renderMatrix);
  }
  CVector3 centre(0, 0, 0);
  for (int i = 0; i < 8; ++i) {
    o[static_cast<size_t>(3 * i)] = points[i].x;
    o[static_cast<size_t>(3 * i + 1)] = points[i].y;
    o[static_cast<size_t>(3 * i + 2)] = points[i].z;
    centre += points[i];
  }
  // 0.125 is one eighth. With paired mount points each corner counts twice, so the result is still
  // the mean of the four.
  centre = centre * 0.125f;
  o[24] = centre.x;
  o[25] = centre.y;
  o[26] = centre.z;
}

// World-space centre from the first source that applies: the override's stored centre, the mean of
// the four frame corners, or the middle of the bounding box.
void CMeshObject::GetCenterUsingMarkers(CVector3& out) const {
  if (selectionOverride_) {
    out = CVector3((*selectionOverride_)[24], (*selectionOverride_)[25], (*selectionOverride_)[26]);
    return;
  }
  const int32_t first = locatorIndex_[kFrameCorner1];
  const Matrix* corner = first >= 0 ? &locatorBlock_[static_cast<size_t>(first)] : nullptr;
  // A first corner that is missing or lies exactly at the local origin counts as not set, and the
  // box is used instead. Only the first corner decides this.
  if (!corner || (corner->m[3][0] == 0.0f && corner->m[3][1] == 0.0f && corner->m[3][2] == 0.0f)) {
    CBoundingBox box;
    GetMyBoundingBox(box);
    const CVector3 c((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                     (box.min.z + box.max.z) * 0.5f);
    // For scene-type objects the box centre is returned as it is, without the render matrix.
    out = (typeBits & TYPE_SCENE) ? c : PointTimes(c, renderMatrix);
    return;
  }
  CVector3 sum(0, 0, 0);
  for (int i = 0; i < 4; ++i) {
    const int32_t index = locatorIndex_[static_cast<size_t>(kFrameCorner1 + i)];
    // A missing later corner still counts as the local origin, which keeps the divisor at four but
    // pulls the centre towards the object's place.
    const Matrix local = index >= 0 ? locatorBlock_[static_cast<size_t>(index)] : Matrix::Identity();
    sum += PointTimes(CVector3(local.m[3][0], local.m[3][1], local.m[3][2]), renderMatrix);
  }
  out = sum * 0.25f;
}

// Same choice of source as GetCenterUsingMarkers, but the result is a box in the object's own
// space.
void CMeshObject::GetLocalMarkersBoundingBox(CBoundingBox& out) const {
  if (selectionOverride_) {
    out.Reset();
    for (int i = 0; i < 8; ++i) {
      const CVector3 p((*selectionOverride_)[static_cast<size_t>(3 * i)],
                       (*selectionOverride_)[static_cast<size_t>(3 * i + 1)],
                       (*selectionOverride_)[static_cast<size_t>(3 * i + 2)]);
      // The override's points are in world space, so the inverse render matrix brings them back
      // before the box grows around them.
      out.Expand(PointTimes(p, inverseRenderMatrix));
    }
    return;
  }
  const int32_t first = locatorIndex_[kFrameCorner1];
  const Matrix* corner = first >= 0 ? &locatorBlock_[static_cast<size_t>(first)] : nullptr;
  if (!corner || (corner->m[3][0] == 0.0f && corner->m[3][1] == 0.0f && corner->m[3][2] == 0.0f)) {
    GetMyBoundingBox(out);
    return;
  }
  out.Reset();
  for (int i = 0; i < 4; ++i) {
    const int32_t index = locatorIndex_[static_cast<size_t>(kFrameCorner1 + i)];
    // A missing corner is left out here, so it cannot stretch the box to the origin.
    if (index < 0) continue;
    const Matrix& local = locatorBlock_[static_cast<size_t>(index)];
    out.Expand(CVector3(local.m[3][0], local.m[3][1], local.m[3][2]));
  }
}

// ---- queries -----------------------------------------------------------------------------------------

int32_t CMeshObject::GetMeshTriangleCount() const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  return tmpl ? tmpl->GetMesh().GetTriangleCount() : 0;
}

int32_t CMeshObject::GetMaterialCount() const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  return tmpl ? tmpl->GetMesh().GetMaterialCount() : 0;
}

// Looks at the enabled mode alone: one material with mode 0 is enough, whatever its obstacle
// value.
bool CMeshObject::HasCollidingTexture() const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl) return false;
  for (const CMeshMaterial& material : tmpl->GetMesh().materials)
    if (material.enabledMode == 0) return true;
  return false;
}

// Tells two cases apart: null for a missing template or an index out of range, "n/a" for a
// material that exists but has no name to show.
const char* CMeshObject::GetEnvMaterialNameSlow(int32_t n) const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl || n < 0 || n >= tmpl->GetMesh().GetMaterialCount()) return nullptr;
  const int index = tmpl->GetMesh().materials[static_cast<size_t>(n)].environmentMaterial;
  const char* name = gMaterialManager ? gMaterialManager->_GetMaterialName(index) : nullptr;
  return name && *name ? name : "n/a";
}

const char* CMeshObject::GetCollisionTypeString() const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl || tmpl->Collision_Type < 0 || tmpl->Collision_Type >= 10) return "";
  return kCollisionTypeNames[tmpl->Collision_Type];
}

// True when a material collides without being in the main drawing list: modes 0 and 3 are the ones
// PrepareRenderData leaves out of it. Obstacle values 0, 3 and 5 don't count as colliding.
bool CMeshObject::HasCollisionGeometry() const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl) return false;
  for (const CMeshMaterial& material : tmpl->GetMesh().materials) {
    const bool collides = material.obstacle != 0 && material.obstacle != 3 && material.obstacle != 5;
    if (collides && (material.enabledMode == 0 || material.enabledMode == 3)) return true;
  }
  return false;
}

std::string CMeshObject::CheckMeshTextures() const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  return tmpl ? tmpl->GetDiagnosticText() : std::string();
}

CVector3 CMeshObject::GetLocalAxisInGlobalCoords(int32_t axis) const {
  // Out-of-range axes are clamped, so -1 gives row 0 and 7 gives row 2. The row is returned
  // unnormalised and carries any scale of the render matrix.
  const int row = axis < 0 ? 0 : (axis > 2 ? 2 : axis);
  return CVector3(renderMatrix.m[row][0], renderMatrix.m[row][1], renderMatrix.m[row][2]);
}

void CMeshObject::GetMeshTrianglePositions(int32_t index, CVector3 out[3]) const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl || index < 0 || index >= tmpl->GetMesh().GetTriangleCount()) {
    // An invalid index yields three zero points, a triangle without area, so the output is defined
    // in every case.
    out[0] = out[1] = out[2] = CVector3::ZERO;
    return;
  }
  tmpl->GetMesh().GetTrianglePositions(index, out);
}

// Without a template or a character there is no restriction and the answer is true. Otherwise both
// filters must pass: a player-only condition rejects others before the class list is consulted.
bool CMeshObject::DamageConditionAffects(CBaseObject* character) const {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl || !character) return true;
  if (tmpl->DC_affects_player_only && !character->IsPlayerCharacter()) return false;
  const char* classes = tmpl->DC_affects_characters_of_class.Get();
  if (classes && *classes) return character->TestClass(classes);
  return true;
}

bool CMeshObject::IntersectsOctBox(const COctBox& box) {
  const CMeshTemplate* tmpl = GetMeshTemplate();
  if (!tmpl) return false;
  constexpr float kCell = 5.0f;
  // Cells are 5 units wide, and cell y 1024 starts at height 0. The maximum cell is inclusive,
  // hence the extra one: cells x 2 to 3 span 10 to 20, and y 1024 to 1024 spans 0 to 5, since
  // -1023 is +1 - 1024.
  const CVector3 lo(box.min.x * kCell, (box.min.y - 1024) * kCell, box.min.z * kCell);
  const CVector3 hi((box.max.x + 1) * kCell, (box.max.y - 1023) * kCell, (box.max.z + 1) * kCell);
  UpdateAnimationNow(true, false);
  CBoundingBox world(lo, hi);
  CBoundingBox local;
  // One box is moved into the object's space instead of every triangle into the world. For a
  // turned object the new axis-aligned box is larger than the original, so a triangle just outside
  // the cells can still count.
  local.Expand(world, inverseRenderMatrix);
  const CMeshData& mesh = tmpl->GetMesh();
  for (int32_t t = 0; t < mesh.GetTriangleCount(); ++t) {
    const int32_t obstacle = mesh.IsObstacleTriangle(t);
    // Triangles with obstacle 0 or 3 are ignored; value 5 does take part here, unlike in
    // HasCollisionGeometry.
    if (obstacle == 0 || obstacle == 3) continue;
    CVector3 corners[3];
    mesh.GetTrianglePositions(t, corners);
    if (local.IntersectsTriangle(corners)) return true;
  }
  return false;
}
