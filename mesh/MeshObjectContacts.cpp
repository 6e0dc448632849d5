// The mesh object's contact flags per body and the contact and water events that the physics world
// raises on it, with the hooks the mesh layer installs for the physics.

#include "core/frame/GameFrame.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "physics/PhysicsContactHooks.h"
#include "physics/PhysicsInst.h"
#include "scene/ObjectTypes.h"
#include "script/ScriptEvents.h"

namespace {

// The body of a script's name: an empty name is the main body.
MdtBody* BodyOf(const CPhysicsInst* instance, const char* name) {
  // A null name counts as empty too, so both give "Body". The instance is used without a null
  // test, so callers must check physicsInst before they call this.
  return instance->FindBody(name && *name ? name : "Body");
}

// The result is never null: a missing instance or a body without a name gives an empty string, so
// the event calls can pass it straight on as a script argument.
const char* NameOf(const CPhysicsInst* instance, const MdtBody* body) {
  const char* name = instance ? instance->GetBodyName(body) : nullptr;
  return name ? name : "";
}

// The row vector times the transform (rows 0-2 the axes, row 3 the translation).
CVector3 DirectionInto(const CVector3& d, const Matrix& m) {
  // Row 3 is left out, so where the object stands does not affect a direction. The result is not
  // normalized, so any scale in the axes carries over into its length.
  return CVector3(d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
                  d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
                  d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]);
}

CVector3 PointInto(const CVector3& p, const Matrix& m) {
  // The axes are applied first and the translation is added after. With identity axes and row 3 at
  // (5, 0, 0), the point (1, 2, 3) becomes (6, 2, 3).
  return DirectionInto(p, m) + CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// The events run inside the physics counter.
class CPhysicsCounter {
 public:
  // Each event method declares this object first, so the counter covers the native handler as well
  // as the script event and is closed on every way out.
  CPhysicsCounter() { GameFrame().BeginCounter(CGameFrame::COUNTER_KARMA); }
  ~CPhysicsCounter() { GameFrame().EndCounter(CGameFrame::COUNTER_KARMA); }
};

// The type bit is what makes the static_cast valid. Null and objects of other types both give
// null, so callers need only one test.
CMeshObject* MeshOf(CBaseObject* object) {
  return object && (object->typeBits & TYPE_MESH) ? static_cast<CMeshObject*>(object) : nullptr;
}

// The physics world reaches mesh objects through these.
class CMeshContactHooks final : public CPhysicsContactHooks {
 public:
  void ContactHit(CBaseObject* object, const ContactReport& report) override {
    // Hits, slides, contact summaries and splashes on anything but a mesh object are dropped. Only
    // the two end events below are passed on for other objects.
    if (CMeshObject* mesh = MeshOf(object)) mesh->CallContactHitCallback(report);
  }
  void ContactSlide(CBaseObject* object, const ContactReport& report) override {
    if (CMeshObject* mesh = MeshOf(object)) mesh->CallContactSlideCallback(report);
  }
  void Contacts(CBaseObject* object, const ContactSummary& summary) override {
    if (CMeshObject* mesh = MeshOf(object)) mesh->CallContactsCallback(summary);
  }
  void ContactEnd(CBaseObject* object) override {
    if (CMeshObject* mesh = MeshOf(object)) {
      mesh->CallContactEndCallback();
    } else if (object) {
      // Objects that are not meshes still get their end event here, without the OnContactEnd step
      // that the mesh method runs first.
      object->CallContactEndCallback();
    }
  }
  void ContactSlideEnd(CBaseObject* object) override {
    if (CMeshObject* mesh = MeshOf(object)) {
      mesh->CallContactSlideEndCallback();
    } else if (object) {
      object->CallContactSlideEndCallback();
    }
  }
  void WaterSplash(CBaseObject* object, const CVector3& point, const CVector3& normal,
                   MdtBody* body) override {
    if (CMeshObject* mesh = MeshOf(object)) mesh->CallWaterSplashCallback(point, normal, body);
  }
  const float* GetPosedCollisionVertices(CBaseObject* object, int32_t& count, int32_t& stride) override {
    // Both outputs are cleared before any early return, so a null result always comes with a count
    // and stride of 0, except where the stride is set below.
    count = stride = 0;
    CMeshObject* mesh = MeshOf(object);
    const CMeshTemplate* tmpl = mesh ? mesh->GetMeshTemplate() : nullptr;
    if (!tmpl || !tmpl->Collision_geometry_may_be_animated) return nullptr;
    const CVertex32* vertices = mesh->GetCollisionMeshData(false);
    // The template's own vertices are the rest pose.
    if (!vertices || vertices == tmpl->GetMesh().vertices.data()) return nullptr;
    const CMeshData* drawn = mesh->GetLodMeshData();
    // Without drawn mesh data the count stays 0 and the last line returns null, even though
    // vertices were found.
    count = drawn ? drawn->GetVertexCount() : 0;
    // The stride counts floats, not bytes: a vertex of 32 bytes gives 8, so vertex i starts at the
    // returned pointer plus 8 * i.
    stride = static_cast<int32_t>(sizeof(CVertex32) / sizeof(float));
    return count > 0 ? &vertices[0].x : nullptr;
  }
};

CMeshContactHooks gMeshContactHooks;

}  // namespace

void InstallMeshContactHooks() {
  // The physics side gets the address of a static object without state, so the pointer stays good
  // while the program runs and installing it again changes nothing here.
  SetPhysicsContactHooks(&gMeshContactHooks);
}

// ---- contact values by body --------------------------------------------------------------------------

int32_t CMeshObject::GetContactProcessingFlags(const char* bodyName) const {
  return physicsInst ? physicsInst->GetContactProcessingFlags(BodyOf(physicsInst, bodyName)) : 0;
}
void CMeshObject::SetContactProcessingFlags(int32_t flags, const char* bodyName) {
  // Without a physics instance the value is dropped, not kept for later, so flags must be set once
  // the instance exists. The other setters here behave the same way.
  if (physicsInst) physicsInst->SetContactProcessingFlags(flags, BodyOf(physicsInst, bodyName));
}
int32_t CMeshObject::GetContactPostprocessingFlags(const char* bodyName) const {
  return physicsInst ? physicsInst->GetContactPostprocessingFlags(BodyOf(physicsInst, bodyName)) : 0;
}
void CMeshObject::SetContactPostprocessingFlags(int32_t flags, const char* bodyName) {
  if (physicsInst) physicsInst->SetContactPostprocessingFlags(flags, BodyOf(physicsInst, bodyName));
}
int32_t CMeshObject::GetContactStep(const char* bodyName) const {
  // The step getters answer -1 without physics, which keeps that case apart from step 0; the flag
  // getters answer 0, meaning no flags.
  return physicsInst ? physicsInst->GetContactStep(BodyOf(physicsInst, bodyName)) : -1;
}
void CMeshObject::SetContactStep(int32_t step, const char* bodyName) {
  if (physicsInst) physicsInst->SetContactStep(step, BodyOf(physicsInst, bodyName));
}
int32_t CMeshObject::GetSlideStep(const char* bodyName) const {
  return physicsInst ? physicsInst->GetSlideStep(BodyOf(physicsInst, bodyName)) : -1;
}
void CMeshObject::SetSlideStep(int32_t step, const char* bodyName) {
  if (physicsInst) physicsInst->SetSlideStep(step, BodyOf(physicsInst, bodyName));
}
int32_t CMeshObject::GetLastVelocityScaleStep() const {
  return physicsInst ? physicsInst->GetLastVelocityScaleStep() : -1;
}

// ---- contact events ----------------------------------------------------------------------------------

void CMeshObject::CallContactsCallback(const ContactSummary& contact) {
  CPhysicsCounter counter;
  OnContacts(contact);
  CVector3 point = contact.position;
  CVector3 normal = contact.normal;
  // The flags are read after OnContacts has run, so a change that the handler makes to them
  // already counts for this event. Without the flag, the script receives the summary's position
  // and normal as they came, with the position still in physics units.
  if (physicsInst && (physicsInst->GetContactPostprocessingFlags() & MESHCONTACT_LOCALSPACE_AVEARGES)) {
    // The summary's position is in physics units; the object's frame is in game units.
    point = PointInto(point * 10.0f, inverseRenderMatrix);
    // The normal takes no factor of 10 because it is a direction; a position coordinate of 1.2
    // becomes 12 before its transform.
    normal = DirectionInto(normal, inverseRenderMatrix);
  }
  RaiseObjectEvent<SCRIPT_EVENT_CONTACTS_CALLBACK>(this, contact.other ? 1 : 0, point, normal, contact.other);
}

void CMeshObject::CallContactHitCallback(const ContactReport& contact) {
  CPhysicsCounter counter;
  OnContactHit(contact);
  // The point always goes into the object's space here, whatever the postprocessing flags say, and
  // without the factor of 10 used for summaries. The normal is passed unchanged.
  RaiseObjectEvent<SCRIPT_EVENT_CONTACT_HIT_CALLBACK>(this, contact.strength, contact.other ? 1 : 0,
                                                      PointInto(contact.point, inverseRenderMatrix),
                                                      contact.normal, NameOf(physicsInst, contact.body),
                                                      contact.other, NameOf(physicsInst, contact.otherBody));
}

void CMeshObject::CallContactSlideCallback(const ContactReport& contact) {
  CPhysicsCounter counter;
  OnContactSlide(contact);
  // The arguments keep the order of the hit event: strength, 1 or 0 for another object, point,
  // normal, own body name, other object, its body name.
  RaiseObjectEvent<SCRIPT_EVENT_CONTACT_SLIDE_CALLBACK>(
      this, contact.strength, contact.other ? 1 : 0, PointInto(contact.point, inverseRenderMatrix),
      contact.normal, NameOf(physicsInst, contact.body), contact.other,
      NameOf(physicsInst, contact.otherBody));
}

void CMeshObject::CallContactEndCallback() {
  CPhysicsCounter counter;
  OnContactEnd();
  // The mesh's own handler runs before the base class method, as in the slide end below.
  CBaseObject::CallContactEndCallback();
}

void CMeshObject::CallContactSlideEndCallback() {
  CPhysicsCounter counter;
  OnContactSlideEnd();
  CBaseObject::CallContactSlideEndCallback();
}

void CMeshObject::CallWaterSplashCallback(const CVector3& point, const CVector3& normal, MdtBody* body) {
  CPhysicsCounter counter;
  // No native handler runs for a splash, and point and normal reach the script untransformed.
  RaiseObjectEvent<SCRIPT_EVENT_WATER_SPLASH_CALLBACK>(this, point, normal, NameOf(physicsInst, body));
}
