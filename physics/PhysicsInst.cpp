// The physics instance's life: the state block's initial values, creation from the description,
// destruction, collision switching and the model update callback; the object manager's list links.

#include "physics/PhysicsInst.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GlobalFeel.h"
#include "core/time/GlobalTimer.h"
#include "physics/CharacterBodyOwner.h"
#include "physics/PhysicsContactHooks.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsUnits.h"
#include "physics/PhysicsVolume.h"
#include "physics/RagDoll.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTransform.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/BaseTemplate.h"

// ---- the object manager's list links ---------------------------------------------------------------

#define PHYSICS_LIST_LINKS(Links, which)        \
  uint8_t& Links::Flag(CPhysicsInst* e) {       \
    return e->Link(CPhysicsInst::which).member; \
  }                                             \
  CPhysicsInst*& Links::Prev(CPhysicsInst* e) { \
    return e->Link(CPhysicsInst::which).prev;   \
  }                                             \
  CPhysicsInst*& Links::Next(CPhysicsInst* e) { \
    return e->Link(CPhysicsInst::which).next;   \
  }
// Ties a scene object to the kit's geometry, model and rigid body, from creation to release. The
// constructor only fills the state block. Create then takes the template's shared geometry or a
// shape from MakeGeometry, offsets it by bodyPlacement_, and makes a bare model for the static
// modes or a model with a body for the others. While the world runs, ModelUpdated takes
// bodyPlacement_ out again and writes the body's place to the owner, and triangle meshes filter
// contacts in TriangleFacing and follow animation through RefreshFacePose. Destroy and the
// destructor both end in ReleaseAll, which therefore has to tolerate a second run.
PHYSICS_LIST_LINKS(CPhysicsInstListLinks, LINK_AWAKE)
PHYSICS_LIST_LINKS(CPhysicsDetailListLinks, LINK_NOTIFY)
PHYSICS_LIST_LINKS(CPendingPhysicsMoveListLinks, LINK_PENDING_MOVE)
PHYSICS_LIST_LINKS(CContactEventListLinks, LINK_CONTACT)
PHYSICS_LIST_LINKS(CContactSlideEventListLinks, LINK_SLIDE)
#undef PHYSICS_LIST_LINKS

namespace {

using namespace physics_units;

// The inverse by cofactors; a determinant below 1e-12 in magnitude counts as 1.
Matrix InverseByCofactors(const Matrix& m) {
  const Matrix adjoint = m.Adjoint();
  double det = m.Det();
  // Dividing by a zero determinant would put infinities or NaN into the places computed from the
  // result. With 1 the caller gets the bare adjoint, which is finite for an ordinary matrix but
  // not a true inverse.
  if (std::fabs(det) < 1e-12) det = 1.0;
  return adjoint * static_cast<float>(1.0 / det);
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------------

CPhysicsInst::CPhysicsInst(CBaseObject* owner, CPhysicsDescription description)
    : owner_(owner),
      description_(std::move(description)),
      bodyPlacement_(Matrix::Identity()),
      inverseBodyPlacement_(Matrix::Identity()),
      userData_{MODEL_USER_OBJECT, owner},
      sensorUserData_{MODEL_USER_REJECTED, owner} {
  // The block is zeroed by its member initializer, so just the fields that start at something else
  // are set here. A negative suspended step means "not suspended": EnableCollision tests it with <
  // 0.
  SetVector3(STATE_LAUNCH_VERTICAL, CVector3(0, 1, 0));
  SetVector3(STATE_LAUNCH_HORIZONTAL, CVector3(1, 0, 0));
  SetFloat(STATE_JUMP_GRAVITY, 9.8f);
  SetFloat(STATE_JUMP_CONSTANT, 0.08f);
  SetFloat(STATE_JUMP_STATE, 1.0f);
  SetVector3(STATE_JUMP_AXIS, CVector3(1, 0, 0));
  SetByte(STATE_OFFSCREEN_FREEZING, 1);
  SetInt(STATE_SLEEP_STEP, -1);
  SetByte(STATE_ENABLED_AT_SLEEP, 1);
  SetByte(STATE_ENABLED_AT_FREEZE, 1);
  SetInt(STATE_SUSPENDED_STEP, -1);
  SetInt(STATE_COLLISION_TYPE, 2);
  SetInt(STATE_LOCATION_STEP, -1);
  SetInt(STATE_WATER_STEP, -10);
  SetInt(STATE_VELOCITY_SCALE_STEP, -1);
  SetByte(STATE_STATIC, 1);
  SetInt(STATE_CONTACT_STEP, -1);
  SetInt(STATE_SLIDE_STEP, -1);
}

CPhysicsInst::~CPhysicsInst() {
  // After Destroy the pointers are null and the reference flag is cleared, so this second pass
  // frees nothing twice and gives no template reference back twice.
  ReleaseAll();
}

int32_t CPhysicsInst::ModeOfCollisionType(int32_t collisionType) {
  // A type outside the list, such as the description's default of 1, gives MODE_NONE. MakeGeometry
  // builds nothing for it, and Create then finishes without model or body. MODE_CHARACTER comes
  // from no type; the caller has to pass it.
  switch (collisionType) {
    case 0:
      return MODE_DYNAMIC_BOX;
    case 5:
      return MODE_STATIC_BOX;
    case 6:
      return MODE_TRIANGLES;
    case 7:
      return MODE_ASSET;
    case 8:
      return MODE_CYLINDER;
    case 9:
      return MODE_SPHERE;
    default:
      return MODE_NONE;
  }
}

// ---- creation --------------------------------------------------------------------------------------

namespace {

// The template's shared record, prepared for its first instance: the mass offset, and for an
// "External Geometry" template the geometry of its physics asset (a single part).
void PrepareTemplateGeometry(CTemplatePhysicsGeometry& record, const CPhysicsDescription& d) {
  // Set before the asset is looked up, so the template's own offset (5 game units become 0.5)
  // stays in force on each early return below.
  record.massOffset = d.massOffset * kToPhysics;
  if (d.collisionType != 7 || d.assetDatabase.empty() || d.assetName.empty() || !gPhysicsDetail) return;
  KaAssetDB* database = gPhysicsDetail->GetAssetDatabase(d.assetDatabase.c_str());
  if (!database) return;
  const KaAsset* asset = KaAssetDBLookup(database, d.assetName.c_str());
  if (!asset) {
    if (gConsole) gConsole->print(1, "Error: Couldn't load asset %s", d.assetName.c_str());
    return;
  }
  // An asset with no part or several is refused before assetGeometry is touched; while that is
  // null, Create falls back to a box.
  if (asset->parts.size() != 1) {
    if (gConsole)
      gConsole->print(1, "Error: Only one part in non-skinned asset allowed (%s)", d.assetName.c_str());
    return;
  }
  const KaAssetPart& part = asset->parts[0];
  record.assetGeometry = McdGMCreateGeometry(part);
  if (!record.assetGeometry) return;
  // The part's centre of mass replaces the template's offset, and only once the geometry exists.
  // It is taken as it stands, without the factor to physics units.
  record.massOffset = CVector3(part.centerOfMass[0], part.centerOfMass[1], part.centerOfMass[2]);
}

}  // namespace

// True does not promise a body: a missing shape, a missing world or a bad mass still gives true,
// with the owner told through OnCreatePhysicsInst. False means the owner is no mesh, or that a
// script deleted it during the wake; in the second case this instance is gone too and must not be
// touched.
bool CPhysicsInst::Create(int32_t mode, bool noRagDollNow, bool takeGeometryReference) {
  const CPhysicsDetail::CRangeContext context(owner_);
  const CPhysicsDescription& d = description_;
  // 1: the character movement starts again.
  SetVector3(STATE_JUMP_VELOCITY, CVector3(0, 0, 0));
  SetVector3(STATE_MOVE_OFFSET, CVector3(0, 0, 0));
  SetVector3(STATE_JUMP_AXIS, CVector3(1, 0, 0));
  SetFloat(STATE_LAUNCH_SPEED, 0);
  bodySizeKind_ = 0;
  SetByte(STATE_IDLE, 0);
  SetVector3(STATE_PREVIOUS_MOVE_OFFSET, CVector3(0, 0, 0));
  SetVector3(STATE_LAUNCH_VERTICAL, CVector3(0, 1, 0));
  SetFloat(STATE_JUMP_STATE, 1.0f);
  SetFloat(STATE_JUMP_GRAVITY, 9.8f);
  SetVector3(STATE_LAUNCH_HORIZONTAL, CVector3(1, 0, 0));
  SetFloat(STATE_JUMP_CONSTANT, 0.08f);
  // 2-3
  if (!(owner_->typeBits & TYPE_MESH)) return false;
  // The determinant is the volume factor, so a uniform scale of 1.03 (about 1.09) passes and 1.05
  // (about 1.16) is reported, as is a mirrored matrix. It is just a message: creation goes on, and
  // BuildModelTransform leaves the scale out.
  const float det = TransformDeterminant(owner_->locationMatrix);
  if ((det < 0.9f || det > 1.1f) && gConsole) gConsole->print(1, "Object has scale: %s", owner_->Name);
  // 4
  mode_ = mode;
  SetVector3(STATE_GROUND_NORMAL, CVector3(0, 0, 0));
  // The touch word follows the three floats of the normal, at 288 + 12 = 300; SetGroundNormal
  // writes the same pair.
  SetFloat(STATE_GROUND_NORMAL + 12, 1.0f);
  SetByte(STATE_COLLISION_RESERVED, 0);
  // 5
  if (takeGeometryReference && d.tmpl) {
    CTemplatePhysicsGeometry& record = d.tmpl->GetPhysicsGeometry();
    // The instance that finds the count at 0 prepares the record, so this test must come before
    // the increment. Later instances share the geometry and mass offset found there.
    if (record.referenceCount == 0 && d.isMesh) PrepareTemplateGeometry(record, d);
    ++record.referenceCount;
    // Stands for exactly one count, which ReleaseAll gives back; the instance must pass through
    // ReleaseAll before it takes another reference.
    geometryReferenced_ = true;
  }
  // 6
  if (!noRagDollNow && d.useAssetImmediately && CreateDoll(-1, -1, -1, nullptr)) return true;
  // 7
  if (gPhysicsDetail) gPhysicsDetail->NotifyNewInstance(owner_);
  // 8
  useTemplateGeometry_ = mode == MODE_ASSET;
  // Taken from the requested mode. The later fallback from MODE_ASSET to a dynamic box does not
  // upset it, since neither of the two is static.
  const bool isStatic = mode == MODE_STATIC_BOX || mode == MODE_TRIANGLES;
  SetByte(STATE_STATIC, isStatic ? 1 : 0);
  // 10-12
  bodyPlacement_ = Matrix::Identity();
  // Borrowed in both cases: the template's record owns the asset geometry and ownGeometry_ owns
  // the other, so ReleaseAll destroys just the latter. Asset geometry keeps the identity
  // placement, while MakeGeometry sets bodyPlacement_ to the box's centre.
  McdGeometry* geometry = nullptr;
  if (useTemplateGeometry_ && d.tmpl && d.tmpl->GetPhysicsGeometry().assetGeometry) {
    geometry = d.tmpl->GetPhysicsGeometry().assetGeometry;
  } else {
    // Without the asset's geometry an "External Geometry" object is a dynamic box.
    if (mode_ == MODE_ASSET) mode_ = MODE_DYNAMIC_BOX;
    if (MakeGeometry()) geometry = ownGeometry_;
  }
  // 13
  inverseBodyPlacement_ = InverseByCofactors(bodyPlacement_);
  if (!geometry || !gPhysicsDetail || !gPhysicsDetail->GetWorld()) {
    owner_->OnCreatePhysicsInst();
    return true;
  }
  // 14: the model's place: the owner's rotation without its scale, at its position in physics units.
  Matrix place;
  BuildModelTransform(place);
  // The array is a member, so the address given to McdModelSetTransformPtr stays valid until
  // ReleaseAll has destroyed the model.
  ToKitMatrix(place, transform_);
  // A classed object ends with collision type 10, even a character that was given 3 just before.
  // The type must be settled before InsertModel, which receives it as an argument.
  const bool classed = d.collisionClass && !d.isVehicle;
  const bool character = mode_ == MODE_CHARACTER;
  if (character) SetInt(STATE_COLLISION_TYPE, 3);
  const int32_t material = character ? gPhysicsDetail->GetMaterialId(CPhysicsDetail::MATERIAL_PLAYER)
                                     : gPhysicsDetail->GetCollisionMaterial(d.material);
  if (isStatic) {
    model_ = McdModelCreate(geometry);
    McdModelSetTransformPtr(model_, transform_);
    McdModelSetMaterial(model_, material);
    if (classed) SetInt(STATE_COLLISION_TYPE, 10);
    // The kit holds the address of a member, which is one reason the instance cannot be copied.
    // The callbacks find their way back to the owner through it.
    McdModelSetUserData(model_, &userData_);
    gPhysicsDetail->InsertModel(model_, GetCollisionType());
    // The update comes first so that the space knows the model at its place before the freeze
    // declares that it stays put.
    McdSpaceUpdateModel(model_);
    McdSpaceFreezeModel(model_);
    gPhysicsDetail->DisablePairsWithStaticModels(model_, false);
    // Registers meshes whose vertices may follow an animated pose; the others keep the vertices
    // MakeGeometry gave them.
    if (mode_ == MODE_TRIANGLES && d.animatedCollision) gPhysicsDetail->AddFaceInstance(this);
  } else {
    // The negated comparison turns away NaN along with zero and negative masses, and isfinite
    // turns away infinity. No model is made either, so such an object does not collide.
    if (!(d.mass > 0.0f) || !std::isfinite(d.mass)) {
      if (gConsole)
        gConsole->print(1, "Object %s: Mass %g is not positive and finite; no body", owner_->Name, d.mass);
      owner_->OnCreatePhysicsInst();
      return true;
    }
    MdtWorld* world = gPhysicsDetail->GetWorld();
    model_ = McdModelCreate(geometry);
    body_ = MdtBodyCreate(world);
    if (!body_) {
      // A dynamic object must not keep a model without its body. The geometry stays in
      // ownGeometry_ until ReleaseAll.
      McdModelDestroy(model_);
      model_ = nullptr;
      owner_->OnCreatePhysicsInst();
      return true;
    }
    // The clamp belongs to the world, not to the body, so it is saved, replaced while this body
    // gets its mass, and put back below. A template value up to 1e-6, such as the default 0,
    // leaves the world's clamp in use.
    const float massClamp = MdtWorldGetMassClamp(world);
    if (d.bodyMassClamp > 1e-6f) MdtWorldSetMassClamp(world, d.bodyMassClamp);
    MdtBodySetMass(body_, d.mass);
    // The template's record is already in physics units (or holds the asset's centre of mass), so
    // just the description's own offset is converted.
    const CVector3 offset = d.tmpl ? d.tmpl->GetPhysicsGeometry().massOffset : d.massOffset * kToPhysics;
    MdtBodySetCenterOfMassRelativePosition(body_, offset.x, offset.y, offset.z);
    McdModelSetTransformPtr(model_, transform_);
    McdModelSetBody(model_, body_);
    MdtWorldSetMassClamp(world, massClamp);
    // Clears bit 0 and keeps the other bits. The body's user data points at this word inside the
    // state block, so it is part of the saved image.
    SetInt(STATE_BODY_USER_WORD, Int(STATE_BODY_USER_WORD) & ~1);
    MdtBodySetUserData(body_, &state_[STATE_BODY_USER_WORD]);
    gPhysicsDetail->SetBodyOwner(body_, this);
    McdModelSetMaterial(model_, material);
    const float bound = PhysicsDampingLimit();
    // Template damping above the limit is cut to it; smaller values pass unchanged.
    MdtBodySetAngularVelocityDamping(body_, std::min(bound, d.angularDamping));
    MdtBodySetLinearVelocityDamping(body_, std::min(bound, d.linearDamping));
    McdModelSetUpdateCallback(model_, ModelUpdated);
    if (!d.assetDatabase.empty()) gPhysicsDetail->GetAssetDatabase(d.assetDatabase.c_str());
    MdtBodySetTransform(body_, transform_);
    // A character's capsule stands upright: what its contacts give it turns it no more than the game
    // does (the owner's place is read through the body's turn).
    if (character) MdtBodySetFixedOrientation(body_, true);
    MdtBodyEnable(body_);
    if (classed) SetInt(STATE_COLLISION_TYPE, 10);
    McdModelSetUserData(model_, &userData_);
    gPhysicsDetail->InsertModel(model_, GetCollisionType());
    // 15: the inertia of the shape at the body's mass, within the template's clamp for a while.
    float relative[16], inertia[9], volume = 0;
    // When the kit gives no mass properties or no volume, the body keeps the inertia it already
    // has, and the division below is avoided.
    if (McdGeometryGetMassProperties(geometry, relative, inertia, &volume) && volume > 0) {
      const float inertiaClamp = MdtWorldGetInertiaClamp(world);
      if (d.bodyInertiaClamp > 1e-6f) MdtWorldSetInertiaClamp(world, d.bodyInertiaClamp);
      // The mass is read back from the body because the mass clamp may have changed it. The nine
      // terms are scaled as values for density 1: mass 10 in a volume of 2 multiplies them by 5.
      const float density = MdtBodyGetMass(body_) / volume;
      for (float& term : inertia) term *= density;
      MdtBodySetInertiaTensor(body_, inertia);
      MdtWorldSetInertiaClamp(world, inertiaClamp);
    }
  }
  // 15 (the rest): characters are never frozen at creation; the others' sensor capsule.
  if (character) {
    if (body_) gPhysicsDetail->AddCharacterBody(this);
    // The player's body gets the camera volumes and any other character the sensor; no character
    // gets both here.
    if (IsPlayerBody()) MakeCameraVolumes();
    if (body_ && !IsPlayerBody()) MakeSensor();
  }
  if (d.freezeOnInit && !character) {
    Sleep();
  } else {
    // 16
    SetAwakeUntil(SecondsFromNow(2.0));
    // The deadline is set before the wake, and the wake before the awake list, whose script call
    // is the last point where the instance may vanish.
    WakeUp();
    // The wake's script may have deleted the owner, and this instance with it.
    if (!PutOnAwakeList()) return false;
  }
  // 17
  owner_->OnCreatePhysicsInst();
  return true;
}

// Step 9 and 12: the collision box at least 0.2 thick in each axis, and the shape of the mode.
bool CPhysicsInst::MakeGeometry() {
  CBoundingBox box = description_.box;
  float lo[3] = {box.min.x, box.min.y, box.min.z};
  float hi[3] = {box.max.x, box.max.y, box.max.z};
  for (int k = 0; k < 3; ++k) {
    const float m = lo[k], M = hi[k];
    // Works outward from both ends, so the centre stays: an axis with both ends at 3 becomes 2.9
    // to 3.1. Ends in the wrong order come out ordered, 1 and 0 giving -0.1 and 1.1. An axis 0.1
    // or more thick keeps its ends.
    lo[k] = std::min({lo[k], M - 0.1f, m + 0.1f});
    hi[k] = std::max({hi[k], M - 0.1f, m + 0.1f});
  }
  for (int k = 0; k < 3; ++k) {
    // Stands before the switch, so a broken box also stops a triangle mesh, whose shape does not
    // use the box.
    if (!std::isfinite(lo[k]) || !std::isfinite(hi[k])) {
      if (gConsole)
        gConsole->print(1, "Object %s: its collision box is not finite; no physics", owner_->Name);
      return false;
    }
  }
  const CVector3 extent(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  const CVector3 centre((hi[0] + lo[0]) * 0.5f, (hi[1] + lo[1]) * 0.5f, (hi[2] + lo[2]) * 0.5f);
  const auto translate = [this](const CVector3& c) {
    bodyPlacement_.m[3][0] = c.x * kToPhysics;
    bodyPlacement_.m[3][1] = c.y * kToPhysics;
    bodyPlacement_.m[3][2] = c.z * kToPhysics;
  };
  // A quarter turn about x stands the kit's z-axis shapes upright along the game's y axis.
  const Matrix upright(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
  switch (mode_) {
    case MODE_DYNAMIC_BOX:
    case MODE_STATIC_BOX:
    case MODE_ASSET:
      ownGeometry_ = McdBoxCreate(extent.x * kToPhysics, extent.y * kToPhysics, extent.z * kToPhysics);
      translate(centre);
      break;
    case MODE_CYLINDER:
      ownGeometry_ =
          McdCylinderCreate(0.5f * std::max(extent.x, extent.z) * kToPhysics, extent.y * kToPhysics);
      // This replaces the whole matrix, so the centre has to be written after it; translate
      // touches the translation row alone.
      bodyPlacement_ = upright;
      translate(centre);
      break;
    case MODE_SPHERE:
      // The largest extent is the diameter, so 4, 10 and 6 give a radius of 0.5. The sphere
      // reaches the farthest faces of the box, not its corners.
      ownGeometry_ = McdSphereCreate(0.5f * std::max({extent.x, extent.y, extent.z}) * kToPhysics);
      translate(centre);
      break;
    case MODE_TRIANGLES: {
      // The collision surfaces of the mesh (groups of kinds 0, 3 and 5 are none), in physics units.
      const CPhysicsDescription& d = description_;
      faceVertices_.clear();
      faceVertices_.reserve(d.vertices.size() * 3);
      for (const CVector3& v : d.vertices) {
        // One vertex that is not finite refuses the whole mesh, and the object then gets no model.
        if (!IsFinite(v.x, v.y, v.z)) return false;
        faceVertices_.insert(faceVertices_.end(), {v.x * kToPhysics, v.y * kToPhysics, v.z * kToPhysics});
      }
      faceTriangles_.clear();
      twoSided_.clear();
      faceMaterial_.clear();
      facePosed_ = false;
      int32_t first = 0;
      const int32_t count = static_cast<int32_t>(d.triangles.size() / 3);
      for (const CPhysicsDescription::CTriangleGroup& group : d.groups) {
        // Groups are runs up to their end index, cut to the triangles present. Ends of 10, 8 and
        // 20 cover 0 to 9, nothing, and 10 to 19.
        const int32_t end = std::min(group.endTriangle, count);
        const bool surface = group.kind != 0 && group.kind != 3 && group.kind != 5;
        for (int32_t t = first; surface && t < end; ++t) {
          faceTriangles_.insert(faceTriangles_.end(),
                                {d.triangles[t * 3], d.triangles[t * 3 + 1], d.triangles[t * 3 + 2]});
          // One entry per kept triangle, in step with faceTriangles_, because TriangleFacing
          // indexes these arrays with the kit's triangle number. A skipped group must add to none
          // of them.
          twoSided_.push_back(group.twoSided ? 1 : 0);
          faceMaterial_.push_back(group.material);
        }
        // Advances past skipped groups too, and never backwards, so no triangle is taken twice.
        first = std::max(first, end);
      }
      if (faceTriangles_.empty() || faceVertices_.empty()) return false;
      // The instance itself is the callback's user pointer, which is how the static TriangleFacing
      // reaches these arrays.
      ownGeometry_ = McdTriangleListCreate(
          faceVertices_.data(), static_cast<int32_t>(faceVertices_.size() / 3), faceTriangles_.data(),
          static_cast<int32_t>(faceTriangles_.size() / 3), TriangleFacing, this);
      break;
    }
    case MODE_CHARACTER:
      return MakeCapsule();
    default:
      return false;
  }
  return ownGeometry_ != nullptr;
}

// A one-sided triangle of a face-collision mesh takes part only for a model in front of it.
bool CPhysicsInst::TriangleFacing(McdModel* mesh, McdModel* other, int32_t triangle, void* user) {
  auto* self = static_cast<CPhysicsInst*>(user);
  // A volume takes no triangles: it records the mesh it touches.
  const auto* data = static_cast<const ModelUserData*>(McdModelGetUserData(other));
  if (data && data->kind == MODEL_USER_VOLUME && data->owner) {
    auto* volume = static_cast<CPhysicsVolume*>(data->owner);
    if (volume->GetOwner()) {
      RecordVolumeTouch(volume, &self->userData_);
      return false;
    }
  }
  if (triangle < 0 || triangle >= static_cast<int32_t>(self->twoSided_.size())) return false;
  // The triangle as the kit has it now, in the mesh's frame.
  const auto corner = [self, triangle](int32_t k) {
    const float* v = &self->faceVertices_[static_cast<size_t>(self->faceTriangles_[triangle * 3 + k]) * 3];
    return CVector3(v[0], v[1], v[2]);
  };
  const CVector3 a = corner(0), b = corner(1), c = corner(2);
  // The winding decides the front: corners (0,0,0), (0,0,1), (1,0,0) give (0,1,0). The length is
  // not 1, so the slope test divides by it, while the side test needs just the sign.
  const CVector3 n = (b - a).cross(c - a);
  float meshPlace[16];
  McdModelGetTransform(mesh, meshPlace);
  // A character on a triangle facing up (the mesh's up axis) walks on its group's ground material.
  if (data && data->kind == MODEL_USER_OBJECT && data->owner) {
    const auto* walker = static_cast<const CBaseObject*>(data->owner);
    CCharacterBodyOwner* character = walker->physicsInst ? walker->physicsInst->GetCharacter() : nullptr;
    const float length = n.length();
    // The second column of the row-vector placement: the world's up axis in the mesh's frame.
    const CVector3 up(meshPlace[1], meshPlace[5], meshPlace[9]);
    // A cosine above 0.5 means a slope of less than 60 degrees. The length test keeps a degenerate
    // triangle from dividing by almost zero. This runs before the facing tests, so the material is
    // set even when the triangle is then refused.
    if (character && length > 1e-6f && n.dot(up) / length > 0.5f)
      character->SetGroundMaterial(self->faceMaterial_[triangle]);
  }
  if (self->twoSided_[triangle]) return true;
  // The other model's place in the mesh's frame against the triangle's plane.
  float otherPlace[16];
  McdModelGetTransform(other, otherPlace);
  const Matrix inverse = InverseByCofactors(Matrix(meshPlace));
  // The other model is judged by its origin alone, brought into the mesh's frame where the corners
  // are.
  const Vector point = inverse * Vector(otherPlace[12], otherPlace[13], otherPlace[14], 1.0f);
  const CVector3 p(point.x - a.x, point.y - a.y, point.z - a.z);
  // With a normal of (0,1,0) through the origin, a model at height 0.5 touches the triangle and
  // one at -0.2 does not; exactly on the plane counts as behind.
  return p.dot(n) > 0.0f;
}

void CPhysicsInst::RefreshFacePose() {
  if (!IsFaceMesh()) return;
  CPhysicsContactHooks* hooks = GetPhysicsContactHooks();
  int32_t count = 0, stride = 0;
  const float* posed = hooks ? hooks->GetPosedCollisionVertices(owner_, count, stride) : nullptr;
  const size_t vertices = faceVertices_.size() / 3;
  // A pose is usable when it has exactly one position per kit vertex and at least three floats
  // from one to the next. Anything else is treated as no pose.
  if (!posed || count < 0 || static_cast<size_t>(count) != vertices || stride < 3) {
    // The rest pose again, once, after an animated one.
    if (!facePosed_) return;
    posed = nullptr;
  }
  std::vector<float> now(faceVertices_.size());
  for (size_t v = 0; v < vertices; ++v) {
    for (int k = 0; k < 3; ++k) {
      const float at = posed ? posed[v * static_cast<size_t>(stride) + k] : description_.vertices[v][k];
      now[v * 3 + k] = at * kToPhysics;
    }
  }
  // An unchanged pose costs no call to the kit.
  if (now == faceVertices_) return;
  // The kit takes the vertices first; if it refuses, faceVertices_ stays as it was and
  // TriangleFacing still sees the triangles the kit has.
  if (!McdTriangleListSetVertices(model_, now.data(), static_cast<int32_t>(vertices))) return;
  faceVertices_ = std::move(now);
  // Cleared once the rest pose is back, so later calls without a pose return early.
  facePosed_ = posed != nullptr;
}

void CPhysicsInst::BuildModelTransform(Matrix& out) const {
  Vector position, scale, angles;
  // Splitting the matrix is how the scale is dropped: the rotation is rebuilt with a scale of 1
  // and the position is put in afterwards in physics units.
  DecomposeTransform(owner_->renderMatrix, position, scale, angles);
  Matrix rotation = BuildLocalMatrix(Vector(0, 0, 0, 1), RotationTerms(angles), Vector(1, 1, 1, 1));
  rotation.m[3][0] = position.x * kToPhysics;
  rotation.m[3][1] = position.y * kToPhysics;
  rotation.m[3][2] = position.z * kToPhysics;
  // The body's offset is applied first, in the object's frame, so it turns with the owner. A box
  // centre 5 above an unturned owner at x = 100 puts the model at (10, 0.5, 0).
  out = MultiplyTransforms(bodyPlacement_, rotation);
}

// The kit moved the body: the owner takes the body's place (never a broken one).
void CPhysicsInst::ModelUpdated(McdModel* model) {
  const auto* data = static_cast<const ModelUserData*>(McdModelGetUserData(model));
  // The kind must be checked before the cast below, since for other kinds the owner pointer may be
  // of another type.
  if (!data || data->kind != MODEL_USER_OBJECT || !data->owner || !McdModelGetBody(model)) return;
  auto* owner = static_cast<CBaseObject*>(data->owner);
  CPhysicsInst* self = owner->physicsInst;
  if (!self) return;
  // The own model, or a rag-doll's root, which places its owner.
  const bool root = self->ragDoll_ && self->ragDoll_->GetRootModel() == model;
  if (self->model_ != model && !root) return;
  CGameFrame& frame = GameFrame();
  frame.BeginCounter(CGameFrame::COUNTER_KARMA);
  float body[16];
  MdtBodyGetTransform(McdModelGetBody(model), body);
  // Reverses BuildModelTransform: a body at (10, 0.5, 0) with a centre offset of 0.5 gives (10, 0,
  // 0), then x = 100 in game units. Only the translation is scaled, as rotation has no unit.
  Matrix place = MultiplyTransforms(self->inverseBodyPlacement_, Matrix(body));
  place.m[3][0] *= kToGame;
  place.m[3][1] *= kToGame;
  place.m[3][2] *= kToGame;
  bool finite = true;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) finite = finite && std::isfinite(place.m[r][c]);
  if (!finite) {
    // The owner keeps its last place and the instance is queued with the object manager instead.
    if (gObjectManager) gObjectManager->AddToPendingPhysicsMoveList(self);
  } else if (self->description_.isPlayer || self->description_.freezeRotation) {
    // Players and objects with frozen rotation follow the body's position alone, so its turning
    // does not reach the owner.
    owner->SetPosition(CVector3(place.m[3][0], place.m[3][1], place.m[3][2]));
  } else {
    owner->SetGlobalLocationMatrix(place);
  }
  // The returns above all come before BeginCounter, so the two calls stay paired.
  frame.EndCounter(CGameFrame::COUNTER_KARMA);
}

// ---- destruction -----------------------------------------------------------------------------------

void CPhysicsInst::Destroy() {
  // The script event comes first, while model and body still exist for the script to use.
  owner_->OnDestroyPhysicsInst();
  EndDoll(false);
  ReleaseAll();
}

void CPhysicsInst::ReleaseAll() {
  // Users go before what they use: the doll, volumes and sensor first, then the model, then the
  // geometry and the body it was attached to.
  delete ragDoll_;
  ragDoll_ = nullptr;
  firstVolume_.reset();
  secondVolume_.reset();
  if (sensorModel_) McdModelDestroy(sensorModel_);
  sensorModel_ = nullptr;
  if (sensorGeometry_) McdGeometryDestroy(sensorGeometry_);
  sensorGeometry_ = nullptr;
  if (model_) {
    McdModelDestroy(model_);
    model_ = nullptr;
  }
  // Comes after the model is destroyed, because giving back the last reference may free the
  // geometry the model was using.
  if (geometryReferenced_ && description_.tmpl) {
    CTemplatePhysicsGeometry& record = description_.tmpl->GetPhysicsGeometry();
    if (record.referenceCount <= 1) {
      record.Release();
    } else {
      --record.referenceCount;
    }
  }
  geometryReferenced_ = false;
  if (ownGeometry_) McdGeometryDestroy(ownGeometry_);
  ownGeometry_ = nullptr;
  if (body_) {
    // The entry is cleared while the body is still valid, so no lookup leads from a destroyed body
    // to this instance.
    if (gPhysicsDetail) gPhysicsDetail->SetBodyOwner(body_, nullptr);
    MdtBodyDestroy(body_);
  }
  body_ = nullptr;
  pairsToReenable_.clear();
  // The links lie inside the instance, so its neighbours in a list would point into freed memory
  // if it stayed linked. The manager may already be gone.
  if (CObjectManager* manager = gObjectManager) {
    manager->RemoveFromContactEventList(this);
    manager->RemoveFromContactSlideEventList(this);
    manager->RemoveFromPhysicsInstList(this);
    manager->RemoveFromPhysicsDetailList(this);
    manager->RemoveFromPendingPhysicsMoveList(this);
  }
  if (gPhysicsDetail) gPhysicsDetail->ForgetInstance(this);
  disabledPairs_.clear();
}

// ---- collision -------------------------------------------------------------------------------------

void CPhysicsInst::EnableCollision(bool enable, bool seenByBullets, bool seenByOthers) {
  if (enable) {
    // A suspended body stays disabled even when collision comes back on.
    if (body_ && Int(STATE_SUSPENDED_STEP) < 0) MdtBodyEnable(body_);
    // The space test makes a repeated enable harmless: the model is not inserted twice.
    if (model_ && !McdModelIsInSpace(model_) && gPhysicsDetail) {
      gPhysicsDetail->InsertModel(model_, GetCollisionType());
      // A model without a body is static and is frozen again after each insertion, as in Create.
      if (!body_) McdSpaceFreezeModel(model_);
    }
  } else {
    if (seenByBullets || seenByOthers) {
      if (gConsole) gConsole->print(1, "EnableCollision called with unsupported mode!");
      // Switching off while staying visible to queries is not supported; the request is logged and
      // handled as fully off.
      seenByBullets = seenByOthers = false;
    }
    if (body_) MdtBodyDisable(body_);
    if (model_) McdSpaceRemoveModel(model_);
  }
  // The block stores the opposite of the arguments, "ignored" instead of "seen". Both flags are
  // written on enabling too, so a colliding object can be hidden from either kind of query.
  SetByte(STATE_IGNORED_BY_BULLETS, seenByBullets ? 0 : 1);
  SetByte(STATE_IGNORED_BY_OTHERS, seenByOthers ? 0 : 1);
}
