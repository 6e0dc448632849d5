// The contact callbacks of the object materials and the repair of degenerate contact normals; the
// world registers the callbacks by material pair.

#include "physics/PhysicsContacts.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "core/settings/GlobalFeel.h"
#include "math/Vector3.h"
#include "physics/CharacterBodyOwner.h"
#include "physics/PhysicsContactHooks.h"
#include "physics/PhysicsControlHooks.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsInst.h"
#include "physics/PhysicsQueryHooks.h"
#include "physics/PhysicsSettings.h"
#include "physics/PhysicsUnits.h"
#include "physics/PhysicsVolume.h"
#include "physics/RagDoll.h"
#include "platform/karma/KarmaJoints.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/TestBoxObject.h"
#include "scene/templates/BaseTemplate.h"
#include "script/ScriptEvents.h"

namespace {

CPhysicsContactHooks* gContactHooks = nullptr;
CPhysicsQueryHooks* gQueryHooks = nullptr;

// The switches of a static element's record (those of a plain obstacle without the world's hooks).
CStaticElementFacts ElementFacts(const ModelUserData& record) {
  CStaticElementFacts facts;
  if (gQueryHooks) gQueryHooks->DescribeStaticElement(record, facts);
  return facts;
}

// Characters and the objects on the Usable, Targetable or Noticeable list, or whose template makes them
// noticeable, trigger test boxes.
bool TriggersTestBoxes(const CBaseObject* object) {
  if (object->typeBits & TYPE_BASE_CHARACTER) return true;
  if (object->IsOnUsableList || object->IsOnTargetableList || object->IsOnNoticeableList) return true;
  const CBaseTemplate* tmpl = object->GetTemplate();
  return tmpl && tmpl->Object_noticable;
}

const ModelUserData* UserData(const McdModel* model) {
  return static_cast<const ModelUserData*>(McdModelGetUserData(model));
}

// The owner of a kind-0 record that is a mesh object with a physics instance, or null.
CBaseObject* PhysicalObject(const ModelUserData* data) {
  if (!data || data->kind != MODEL_USER_OBJECT || !data->owner) return nullptr;
  auto* object = static_cast<CBaseObject*>(data->owner);
  return (object->typeBits & TYPE_MESH) && object->physicsInst ? object : nullptr;
}

bool IsDollCharacter(const CBaseObject* object) {
  return object && (object->typeBits & TYPE_BASE_CHARACTER) && object->physicsInst &&
         object->physicsInst->HasActiveRagDoll();
}

using physics_units::PointVelocity;
using physics_units::Read3;

int32_t StepCount() {
  return gPhysicsDetail ? gPhysicsDetail->GetStepCount() : 0;
}

bool ScaledThisStep(const CPhysicsInst* instance) {
  return instance->GetLastVelocityScaleStep() == StepCount();
}

// The object's contact-end and slide-end registrations, by the bits of its word.
void RegisterContact(CPhysicsInst* instance, int32_t flags) {
  if (!(flags & MESHCONTACT_CALLBACK_NO_CONTACT)) return;
  if (instance->GetContactStep() < 0 && gObjectManager) gObjectManager->AddToContactEventList(instance);
  instance->SetContactStep(StepCount());
}
void RegisterSlide(CPhysicsInst* instance, int32_t flags) {
  if (!(flags & MESHCONTACT_CALLBACK_SLIDE_END)) return;
  if (instance->GetSlideStep() < 0 && gObjectManager) gObjectManager->AddToContactSlideEventList(instance);
  instance->SetSlideStep(StepCount());
}

// What one side of an object pair keeps while the contacts are walked.
struct CBest {
  float hit = 0.0f;
  int32_t hitContact = -1;
  float slide = 0.0f;
  int32_t slideContact = -1;
};

ContactReport Report(CBaseObject* other, float measure, const MdtContact& contact, MdtBody* own,
                     MdtBody* otherBody) {
  using physics_units::kToGame;
  ContactReport report;
  report.other = other;
  report.strength = std::sqrt(measure);
  report.point = CVector3(contact.position[0], contact.position[1], contact.position[2]) * kToGame;
  report.normal = CVector3(contact.normal[0], contact.normal[1], contact.normal[2]);
  report.body = own;
  report.otherBody = otherBody;
  return report;
}

// The events a contact raises on objects. Their scripts may delete objects, which the kit's collision
// pass must not see: while the world steps they wait until the pass is over (RaiseQueuedEvents), each
// object found again by id (a deleted other object is passed as none).
struct CQueuedEvent {
  enum EKind { HIT, SLIDE, SUMMARY, HIT_GROUND, SPLASH } kind;
  CBaseObject* object;
  int32_t id;
  CBaseObject* other;
  int32_t otherId;
  ContactReport report;
  ContactSummary summary;
  float height;
};
std::vector<CQueuedEvent> gQueued;

void Queue(CQueuedEvent event) {
  gQueued.push_back(event);
}

void QueueReport(CQueuedEvent::EKind kind, CBaseObject* object, const ContactReport& report) {
  Queue({kind, object, object->id, report.other, report.other ? report.other->id : -1, report, {}, 0.0f});
}

void QueueSummary(CBaseObject* object, const ContactSummary& summary) {
  Queue({CQueuedEvent::SUMMARY,
         object,
         object->id,
         summary.other,
         summary.other ? summary.other->id : -1,
         {},
         summary,
         0.0f});
}

void Deliver(CQueuedEvent& e) {
  if (!CPhysicsInst::IsAlive(e.id, e.object)) return;
  if (e.other && !CPhysicsInst::IsAlive(e.otherId, e.other)) {
    e.report.other = nullptr;
    e.report.otherBody = nullptr;
    e.summary.other = nullptr;
  }
  CPhysicsContactHooks* hooks = gContactHooks;
  switch (e.kind) {
    case CQueuedEvent::HIT:
      if (hooks) hooks->ContactHit(e.object, e.report);
      break;
    case CQueuedEvent::SLIDE:
      if (hooks) hooks->ContactSlide(e.object, e.report);
      break;
    case CQueuedEvent::SUMMARY:
      if (hooks) hooks->Contacts(e.object, e.summary);
      break;
    case CQueuedEvent::HIT_GROUND:
      RaiseObjectEvent<SCRIPT_EVENT_ON_HIT_GROUND>(e.object, e.height);
      break;
    case CQueuedEvent::SPLASH:
      if (hooks) hooks->WaterSplash(e.object, e.report.point, e.report.normal, e.report.body);
      break;
  }
}

// Outside a step (a callback called on its own) the events are raised as the callback ends.
bool Flushed(bool result) {
  if (!gPhysicsDetail || !gPhysicsDetail->IsStepping()) CPhysicsContacts::RaiseQueuedEvents();
  return result;
}

// Step 5: two distinct physical objects.
bool ObjectAgainstObject(McdIntersectResult* result, MdtContactGroup* group, CBaseObject* a, CBaseObject* b) {
  CPhysicsInst* ia = a->physicsInst;
  CPhysicsInst* ib = b->physicsInst;
  const CPhysicsDescription& da = ia->GetDescription();
  const CPhysicsDescription& db = ib->GetDescription();
  if (da.losOnly || db.losOnly) return false;
  const auto immovable = [](int32_t type) { return type == 5 || type == 6; };
  if ((da.noStaticCollision && immovable(db.collisionType)) ||
      (db.noStaticCollision && immovable(da.collisionType)))
    return false;
  MdtBody* ba = McdModelGetBody(result->first);
  MdtBody* bb = McdModelGetBody(result->second);
  const int32_t f1 = ia->GetContactProcessingFlags(ba);
  const int32_t f2 = ib->GetContactProcessingFlags(bb);
  const int32_t both = f1 | f2;
  const bool lossA = da.dynamicVelocitySteal > 0.0f && !ScaledThisStep(ib);
  const bool lossB = db.dynamicVelocitySteal > 0.0f && !ScaledThisStep(ia);
  if (!ba || !bb || (!(both & MESHCONTACT_COMPUTE_DYNAMIC) && !lossA && !lossB)) {
    RegisterContact(ia, f1);
    RegisterContact(ib, f2);
    return true;
  }
  const float ma = MdtBodyGetMass(ba), mb = MdtBodyGetMass(bb);
  const float total = ma + mb;
  CBest first, second;
  bool impact = false;
  CVector3 sum(0, 0, 0);
  for (int32_t k = 0; k < group->count; ++k) {
    const MdtContact& contact = group->contacts[k];
    const CVector3 p(contact.position[0], contact.position[1], contact.position[2]);
    const CVector3 n(contact.normal[0], contact.normal[1], contact.normal[2]);
    if (both & MESHCONTACT_COMPUTE_DYNAMIC_AVEARGE_POSITION) sum += p;
    const CVector3 va = PointVelocity(ba, p);
    const CVector3 vb = PointVelocity(bb, p);
    const CVector3 r = va - vb;
    const float c = r.dot(n);
    if (c > CPhysicsContacts::kSlideBand) continue;
    if (c > -CPhysicsContacts::kSlideBand) {
      const float measure = r.length2();
      if ((f1 & MESHCONTACT_COMPUTE_DYNAMIC_SLIDE) && measure > first.slide) {
        first.slide = measure;
        first.slideContact = k;
      }
      if ((f2 & MESHCONTACT_COMPUTE_DYNAMIC_SLIDE) && measure > second.slide) {
        second.slide = measure;
        second.slideContact = k;
      }
      continue;
    }
    impact = true;
    // The change of each velocity in a perfectly elastic impact.
    if ((f1 & MESHCONTACT_COMPUTE_DYNAMIC_HIT) && total > 0.0f) {
      const CVector3 after = (va * (ma - mb) + vb * (2.0f * mb)) / total;
      const float measure = (after - va).length2();
      if (measure > first.hit) {
        first.hit = measure;
        first.hitContact = k;
      }
    }
    if ((f2 & MESHCONTACT_COMPUTE_DYNAMIC_HIT) && total > 0.0f) {
      const CVector3 after = (vb * (mb - ma) + va * (2.0f * ma)) / total;
      const float measure = (after - vb).length2();
      if (measure > second.hit) {
        second.hit = measure;
        second.hitContact = k;
      }
    }
  }
  constexpr float kThreshold = CPhysicsContacts::kReportThreshold;
  if ((f1 & MESHCONTACT_COMPUTE_DYNAMIC_HIT) && first.hit > kThreshold)
    QueueReport(CQueuedEvent::HIT, a, Report(b, first.hit, group->contacts[first.hitContact], ba, bb));
  if ((f2 & MESHCONTACT_COMPUTE_DYNAMIC_HIT) && second.hit > kThreshold)
    QueueReport(CQueuedEvent::HIT, b, Report(a, second.hit, group->contacts[second.hitContact], bb, ba));
  if ((f1 & MESHCONTACT_COMPUTE_DYNAMIC_SLIDE) && first.slide > kThreshold) {
    QueueReport(CQueuedEvent::SLIDE, a, Report(b, first.slide, group->contacts[first.slideContact], ba, bb));
    RegisterSlide(ia, f1);
  }
  if ((f2 & MESHCONTACT_COMPUTE_DYNAMIC_SLIDE) && second.slide > kThreshold) {
    QueueReport(CQueuedEvent::SLIDE, b,
                Report(a, second.slide, group->contacts[second.slideContact], bb, ba));
    RegisterSlide(ib, f2);
  }
  if (impact && gPhysicsDetail) {
    if (lossA) gPhysicsDetail->QueueVelocityScale(ib, 1.0f - da.dynamicVelocitySteal, nullptr);
    if (lossB) gPhysicsDetail->QueueVelocityScale(ia, 1.0f - db.dynamicVelocitySteal, nullptr);
  }
  if (both & MESHCONTACT_COMPUTE_DYNAMIC_AVEARGES) {
    const CVector3 normal(result->normal[0], result->normal[1], result->normal[2]);
    const CVector3 mean = group->count > 0 ? sum / static_cast<float>(group->count) : CVector3(0, 0, 0);
    const auto summary = [&](CBaseObject* other, int32_t flags) {
      ContactSummary s;
      s.other = other;
      s.position = (flags & MESHCONTACT_COMPUTE_DYNAMIC_AVEARGE_POSITION) ? mean : CVector3(0, 0, 0);
      s.normal = normal;
      return s;
    };
    if (f1 & MESHCONTACT_COMPUTE_DYNAMIC_AVEARGES) QueueSummary(a, summary(b, f1));
    if (f2 & MESHCONTACT_COMPUTE_DYNAMIC_AVEARGES) QueueSummary(b, summary(a, f2));
  }
  RegisterContact(ia, f1);
  RegisterContact(ib, f2);
  return true;
}

// Step 6: a physical object against a static element of the free-space map. Its contacts are walked with
// the normal turned to point from the element to the object: moving into the element is an impact,
// along it a slide; the object hears of the strongest of each, loses velocity on a band element, and
// gets the summary and the contact-end bookkeeping its flags ask for.
bool ObjectAgainstElement(McdIntersectResult* result, MdtContactGroup* group, CBaseObject* object,
                          bool objectFirst, const ModelUserData& element) {
  CPhysicsInst* instance = object->physicsInst;
  const CPhysicsDescription& d = instance->GetDescription();
  if (d.losOnly) return false;
  MdtBody* body = McdModelGetBody(objectFirst ? result->first : result->second);
  const int32_t f = instance->GetContactProcessingFlags(body);
  const bool band = (ElementFacts(element).kindFlags & 8) != 0;
  const bool loss = d.staticVelocityLose > 0.0f && !ScaledThisStep(instance) && band;
  if (!body || (!(f & MESHCONTACT_COMPUTE_STATIC) && !loss)) {
    RegisterContact(instance, f);
    return true;
  }
  const float turn = objectFirst ? 1.0f : -1.0f;
  CBest best;
  bool impact = false;
  CVector3 sum(0, 0, 0);
  CVector3 hitNormal(0, 0, 0), slideNormal(0, 0, 0);
  for (int32_t k = 0; k < group->count; ++k) {
    const MdtContact& contact = group->contacts[k];
    const CVector3 p(contact.position[0], contact.position[1], contact.position[2]);
    const CVector3 n = CVector3(contact.normal[0], contact.normal[1], contact.normal[2]) * turn;
    if (f & MESHCONTACT_COMPUTE_STATIC_AVEARGE_POSITION) sum += p;
    const CVector3 v = PointVelocity(body, p);
    const float c = v.dot(n);
    if (c > CPhysicsContacts::kSlideBand) continue;
    const float measure = v.length2();
    if (c > -CPhysicsContacts::kSlideBand) {
      if ((f & MESHCONTACT_COMPUTE_STATIC_SLIDE) && measure > best.slide) {
        best.slide = measure;
        best.slideContact = k;
        slideNormal = n;
      }
      continue;
    }
    impact = true;
    if ((f & MESHCONTACT_COMPUTE_STATIC_HIT) && measure > best.hit) {
      best.hit = measure;
      best.hitContact = k;
      hitNormal = n;
    }
  }
  constexpr float kThreshold = CPhysicsContacts::kReportThreshold;
  const auto report = [&](float measure, int32_t at, const CVector3& normal) {
    ContactReport r = Report(nullptr, measure, group->contacts[at], body, nullptr);
    r.normal = normal;
    return r;
  };
  if ((f & MESHCONTACT_COMPUTE_STATIC_HIT) && best.hit > kThreshold)
    QueueReport(CQueuedEvent::HIT, object, report(best.hit, best.hitContact, hitNormal));
  if ((f & MESHCONTACT_COMPUTE_STATIC_SLIDE) && best.slide > kThreshold) {
    QueueReport(CQueuedEvent::SLIDE, object, report(best.slide, best.slideContact, slideNormal));
    RegisterSlide(instance, f);
  }
  if (impact && loss && gPhysicsDetail)
    gPhysicsDetail->QueueVelocityScale(instance, 1.0f - d.staticVelocityLose, nullptr);
  if (f & MESHCONTACT_COMPUTE_STATIC_AVEARGES) {
    ContactSummary s;
    s.other = nullptr;
    s.position = (f & MESHCONTACT_COMPUTE_STATIC_AVEARGE_POSITION) && group->count > 0
                     ? sum / static_cast<float>(group->count)
                     : CVector3(0, 0, 0);
    s.normal = CVector3(result->normal[0], result->normal[1], result->normal[2]);
    QueueSummary(object, s);
  }
  RegisterContact(instance, f);
  return true;
}

CCharacterBodyOwner* CharacterOf(const CBaseObject* object) {
  return object && object->physicsInst ? object->physicsInst->GetCharacter() : nullptr;
}

// A test's model meets an object: any object makes it unclear, an immovable one that it does not ignore
// blocks it.
void TestMeetsObject(CContactTestResult* test, const CBaseObject* object) {
  test->clear = false;
  if (!object || !object->physicsInst) return;
  const CPhysicsDescription& d = object->physicsInst->GetDescription();
  const bool immovable = d.collisionType == 5 || d.collisionType == 6;
  if (!d.losOnly && immovable && !(test->ignoreWalkable4 && d.walkable == 4)) test->free = false;
}

// Step 5: a character that does not stand in this pair is slowed by what it walks into: along its
// direction of motion, the contact planes' distances less the contacts' horizontal distances from its
// centre give the share of the velocity it keeps, at least its push share.
void SlowCharacter(CPhysicsInst* instance, const McdIntersectResult* result, float pushShare) {
  MdtBody* body = instance->GetBody();
  if (!body) return;
  const CVector3 v = Read3(MdtBodyGetLinearVelocity, body);
  const float speed = v.length();
  if (!(speed > 0.1f)) return;
  const CVector3 d = v / speed;
  const CVector3 b = Read3(MdtBodyGetPosition, body);
  float factor = 1.0f;
  for (int32_t k = 0; k < result->contactCount; ++k) {
    const McdContact& contact = result->contacts[k];
    const CVector3 p(contact.position[0], contact.position[1], contact.position[2]);
    const CVector3 n(contact.normal[0], contact.normal[1], contact.normal[2]);
    // A plane along the motion never meets it: no slowing (and no division by zero).
    if (std::fabs(d.dot(n)) < 1e-6f) continue;
    const float t = CPhysicsInst::PlaneRayParameter(p, n, b, d);
    const float h = std::sqrt((b.x - p.x) * (b.x - p.x) + (b.z - p.z) * (b.z - p.z));
    float c = t - h;
    if (c < 0.0f) c = 1.0f;
    factor = std::min(factor, std::min(c, 1.0f));
  }
  if (pushShare > 0.0f && pushShare > factor) factor = pushShare;
  instance->SetPendingVelocity(v * factor);
}

// Step 6: the character stands on the ground when this pair holds it; a landing from more than the
// landing height below its reference raises "OnHitGround" with the height.
void LandCharacter(CBaseObject* character, bool stands) {
  CPhysicsInst* instance = character->physicsInst;
  if (!instance->IsGrounded()) instance->SetGrounded(stands);
  MdtBody* body = instance->GetBody();
  if (!stands || !body) return;
  const float height = Read3(MdtBodyGetPosition, body).y * physics_units::kToGame;
  const float fall = std::fabs(instance->GetReferencePosition().y - height);
  if (instance->GetCharacter()->GetMovementModeKind() != 4 && fall > CPhysicsContacts::kLandingHeight &&
      instance->IsGraceArmed())
    Queue({CQueuedEvent::HIT_GROUND, character, character->id, nullptr, -1, {}, {}, fall});
}

// Step 2: a test's model meets a static element: unless only line of sight meets the element, or the
// test ignores walkable class 4 and the element's template has it, the test is not free; a wall-only
// element gives the test its wall from the last steep contact, while it has none.
void TestMeetsElement(CContactTestResult* test, const ModelUserData& element,
                      const McdIntersectResult* result) {
  const CStaticElementFacts facts = ElementFacts(element);
  if (facts.losOnly || (test->ignoreWalkable4 && facts.walkable == 4)) return;
  test->free = false;
  if (facts.kindFlags != 2 || test->wallElement) return;
  for (int32_t k = result->contactCount - 1; k >= 0; --k) {
    const float* n = result->contacts[k].normal;
    if (n[1] > -0.2f && n[1] < 0.2f) {
      test->wallElement = element.owner;
      for (int i = 0; i < 3; ++i) test->wallNormal[i] = n[i];
      return;
    }
  }
}

// Step 3: a character against a static element. The element's switches may let it pass; otherwise the
// character touches it, stands on it when a contact normal points down from the character into the
// element (the ground normal then points that way, and a terrain cell gives its ground material), is
// slowed by it unless it is a walkable surface, and lands on it.
bool CharacterAgainstElement(McdIntersectResult* result, const ModelUserData& element, CBaseObject* character,
                             bool elementFirst) {
  CCharacterBodyOwner* body = CharacterOf(character);
  if (!body) return true;
  const CStaticElementFacts facts = ElementFacts(element);
  if (facts.losOnly || !(facts.collisionFlags & 1)) return false;
  CPhysicsInst* instance = character->physicsInst;
  instance->SetTouching(true);
  // A wall goes to the character's wall mode, a ladder becomes its ladder element.
  if (facts.kindFlags & 2) body->TouchWall(element.owner);
  if (facts.kindFlags & 1) body->SetLadderContact(element.owner);
  // Kit normals point from the second model toward the first: turned to point into the element.
  const float toward = elementFirst ? 1.0f : -1.0f;
  bool stands = false;
  for (int32_t k = 0; k < result->contactCount; ++k)
    stands = stands || result->contacts[k].normal[1] * toward < -0.5f;
  if (stands) {
    const CVector3 average(result->normal[0], result->normal[1], result->normal[2]);
    instance->SetGroundNormal(average * toward, result->touch ? 1.0f : 0.0f);
    const int32_t material =
        gQueryHooks ? gQueryHooks->GetStaticGroundMaterial(element, result->contacts[0].position) : -1;
    if (material >= 0) body->SetGroundMaterial(material);
  }
  if (!stands && !(facts.kindFlags & 4)) SlowCharacter(instance, result, 0.0f);
  LandCharacter(character, stands);
  return Flushed(true);
}

}  // namespace

bool CPhysicsContacts::CharacterContact(McdIntersectResult* result, MdtContactGroup* group) {
  // 1
  if (!result || !group || !result->touch || result->contactCount < 1) return true;
  const ModelUserData* first = UserData(result->first);
  const ModelUserData* second = UserData(result->second);
  if (!first || !second) return false;
  if (first->kind == MODEL_USER_REJECTED || second->kind == MODEL_USER_REJECTED) return false;
  // 2: a test learns what it meets and never pushes. Its elements join with the free-space map.
  if (first->kind == MODEL_USER_CONTACT_TEST || second->kind == MODEL_USER_CONTACT_TEST) {
    const ModelUserData* test = first->kind == MODEL_USER_CONTACT_TEST ? first : second;
    const ModelUserData* other = test == first ? second : first;
    auto* record = static_cast<CContactTestResult*>(test->owner);
    if (other->kind == MODEL_USER_OBJECT)
      TestMeetsObject(record, static_cast<CBaseObject*>(other->owner));
    else if (other->kind == MODEL_USER_STATIC_ELEMENT)
      TestMeetsElement(record, *other, result);
    return false;
  }
  // 3
  if (first->kind == MODEL_USER_STATIC_ELEMENT || second->kind == MODEL_USER_STATIC_ELEMENT) {
    const bool elementFirst = first->kind == MODEL_USER_STATIC_ELEMENT;
    const ModelUserData* element = elementFirst ? first : second;
    const ModelUserData* other = elementFirst ? second : first;
    if (other->kind != MODEL_USER_OBJECT) return true;
    return CharacterAgainstElement(result, *element, static_cast<CBaseObject*>(other->owner), elementFirst);
  }
  if (first->kind != MODEL_USER_OBJECT || second->kind != MODEL_USER_OBJECT) return true;
  // 4
  auto* a = static_cast<CBaseObject*>(first->owner);
  auto* b = static_cast<CBaseObject*>(second->owner);
  if (!a || !b || !a->physicsInst || !b->physicsInst) return true;
  const CPhysicsDescription& da = a->physicsInst->GetDescription();
  const CPhysicsDescription& db = b->physicsInst->GetDescription();
  if (da.losOnly || db.losOnly) return false;
  if (IsDollCharacter(a) && IsDollCharacter(b) && !(da.dollContacts && db.dollContacts)) return false;
  CBaseObject* character = nullptr;
  bool stands = false;
  float share = 0.0f;
  for (int side = 0; side < 2; ++side) {
    CBaseObject* self = side == 0 ? a : b;
    CBaseObject* partner = side == 0 ? b : a;
    CCharacterBodyOwner* body = CharacterOf(self);
    if (!body) continue;
    CPhysicsInst* instance = self->physicsInst;
    instance->SetTouching(true);
    const CPhysicsDescription& own = instance->GetDescription();
    const CPhysicsDescription& other = partner->physicsInst->GetDescription();
    const float total = own.mass + other.mass;
    float push = total > 0.0f ? own.mass / total : 1.0f;
    if (!(push < 1.0f)) push = 1.0f;
    if (!other.playerCanPush) push = 0.0f;
    // The normal points toward the first model: up from the ground for a character on top.
    bool standing = false;
    for (int32_t k = 0; k < result->contactCount; ++k) {
      const float y = result->contacts[k].normal[1];
      standing = standing || (side == 0 ? y > 0.5f : y < -0.5f);
    }
    CCharacterBodyOwner* partnerBody = CharacterOf(partner);
    if (IsDollCharacter(partner) &&
        (!PhysicsGlobals().Doll_Collides_With_Character || !partnerBody->DollCollidesWithCharacters()))
      return false;
    if (instance->IsPlayerBody() && standing && !partnerBody &&
        McdGeometryGetType(McdModelGetGeometry(result->second)) != MCD_TRIANGLE_LIST)
      body->SetGroundMaterial(other.groundMaterial);
    character = self;
    stands = standing;
    share = push;
  }
  if (!character) return true;
  // 5-6
  if (!stands) SlowCharacter(character->physicsInst, result, share);
  LandCharacter(character, stands);
  return Flushed(true);
}

bool CPhysicsContacts::CharacterPairContact(McdIntersectResult* result, MdtContactGroup* group) {
  if (!result || !group || !result->touch || result->contactCount < 1) return true;
  const ModelUserData* first = UserData(result->first);
  const ModelUserData* second = UserData(result->second);
  if (!first || !second) return false;
  if (first->kind == MODEL_USER_REJECTED || second->kind == MODEL_USER_REJECTED) return false;
  const auto meets = [](const ModelUserData* test, const ModelUserData* object) {
    if (test->kind == MODEL_USER_CONTACT_TEST && object->kind == MODEL_USER_OBJECT)
      static_cast<CContactTestResult*>(test->owner)->clear = false;
  };
  meets(first, second);
  meets(second, first);
  return true;
}

bool CPhysicsContacts::SensorContact(McdIntersectResult* result, MdtContactGroup* group) {
  // Sensors never push: every pair is dropped. A touching object that triggers boxes is handed to the
  // box whose volume it touches.
  if (!result || !result->touch) return false;
  const ModelUserData* first = UserData(result->first);
  const ModelUserData* second = UserData(result->second);
  if (!first || !second) return false;
  const auto ignored = [](const ModelUserData* d) {
    return d->kind == MODEL_USER_REJECTED || d->kind == MODEL_USER_CONTACT_TEST;
  };
  if (ignored(first) || ignored(second)) return false;
  if (first->kind == MODEL_USER_VOLUME && second->kind == MODEL_USER_VOLUME) return false;
  const ModelUserData* objectSide = first->kind == MODEL_USER_OBJECT ? first : second;
  const ModelUserData* volumeSide = objectSide == first ? second : first;
  if (objectSide->kind != MODEL_USER_OBJECT || volumeSide->kind != MODEL_USER_VOLUME) return false;
  auto* object = static_cast<CBaseObject*>(objectSide->owner);
  const auto* volume = static_cast<const CPhysicsVolume*>(volumeSide->owner);
  if (!object || !volume) return false;
  const int32_t kind = volume->GetKind();
  if (kind != CPhysicsVolume::VOLUME_BOX && kind != CPhysicsVolume::VOLUME_SPHERE) return false;
  auto* box = dynamic_cast<CTestBoxObject*>(volume->GetOwner());
  if (!box) return false;
  if (!TriggersTestBoxes(object)) return false;
  if (box->Check_for_player_only && !object->IsPlayerCharacter()) return false;
  box->OnObjectEnter(object, true);
  return false;
}

bool CPhysicsContacts::CameraContact(McdIntersectResult* result, MdtContactGroup* group) {
  if (!result || !result->touch) return false;
  const CPhysicsControlHooks* control = GetPhysicsControlHooks();
  if (control && control->AreCameraCollisionsSuspended()) return false;
  const ModelUserData* first = UserData(result->first);
  const ModelUserData* second = UserData(result->second);
  if (!first || !second) return false;
  const bool firstIsVolume = first->kind == MODEL_USER_VOLUME;
  const ModelUserData* volumeData = firstIsVolume ? first : second;
  const ModelUserData* other = firstIsVolume ? second : first;
  if (volumeData->kind != MODEL_USER_VOLUME || !volumeData->owner) return false;
  // Tests, other volumes and the models whose contacts are always rejected (sensor capsules) are none of
  // the camera's business.
  if (other->kind == MODEL_USER_CONTACT_TEST || other->kind == MODEL_USER_VOLUME ||
      other->kind == MODEL_USER_REJECTED)
    return false;
  // Hiding the occluders (camera collisions on, the occluder volume) joins with the occluder code. An
  // element the camera does not collide with is not recorded.
  auto* volume = static_cast<CPhysicsVolume*>(volumeData->owner);
  if (gPhysicsDetail && control && control->AreCameraCollisionsOn() &&
      volume->GetKind() == CPhysicsVolume::VOLUME_CAMERA_OCCLUDER) {
    if (other->kind == MODEL_USER_STATIC_ELEMENT) {
      gPhysicsDetail->HideCameraOccluders(*other);
    } else if (other->kind == MODEL_USER_OBJECT && other->owner) {
      auto* object = static_cast<CBaseObject*>(other->owner);
      const bool sightOnly =
          object->IsCharacter() && object->physicsInst && object->physicsInst->GetDescription().losOnly;
      if (!sightOnly) gPhysicsDetail->HideCameraOccluder(object, true);
    }
  }
  if (other->kind == MODEL_USER_STATIC_ELEMENT && !(ElementFacts(*other).collisionFlags & 4)) return false;
  volume->AddTouch(other);
  return false;
}

void CPhysicsContacts::RaiseQueuedEvents() {
  // Events raised by the scripts of these join the queue and are raised in turn.
  for (size_t i = 0; i < gQueued.size(); ++i) {
    CQueuedEvent event = gQueued[i];
    Deliver(event);
  }
  gQueued.clear();
}

void CPhysicsContacts::DropQueuedEvents() {
  gQueued.clear();
}

void CPhysicsContacts::QueueWaterSplash(CBaseObject* object, const CVector3& point, const CVector3& normal,
                                        MdtBody* body) {
  if (!object) return;
  ContactReport report;
  report.point = point;
  report.normal = normal;
  report.body = body;
  Queue({CQueuedEvent::SPLASH, object, object->id, nullptr, -1, report, {}, 0.0f});
  Flushed(true);
}

CPhysicsContactHooks* GetPhysicsContactHooks() {
  return gContactHooks;
}

CPhysicsQueryHooks* GetPhysicsQueryHooks() {
  return gQueryHooks;
}

void SetPhysicsQueryHooks(CPhysicsQueryHooks* hooks) {
  gQueryHooks = hooks;
}

void SetPhysicsContactHooks(CPhysicsContactHooks* hooks) {
  gContactHooks = hooks;
}

bool CPhysicsContacts::ObjectContact(McdIntersectResult* result, MdtContactGroup* group) {
  // 1
  if (!result || !group || !result->touch || result->contactCount < 1) return false;
  // 2
  const ModelUserData* first = UserData(result->first);
  const ModelUserData* second = UserData(result->second);
  if (!first || !second) return false;
  const auto owner = [](const ModelUserData* d) {
    return d->kind == MODEL_USER_OBJECT ? static_cast<CBaseObject*>(d->owner) : nullptr;
  };
  CBaseObject* a = owner(first);
  CBaseObject* b = owner(second);
  if (IsDollCharacter(a) && IsDollCharacter(b) &&
      !(a->physicsInst->GetDescription().dollContacts && b->physicsInst->GetDescription().dollContacts))
    return false;
  // 3
  if (first->kind == MODEL_USER_REJECTED || second->kind == MODEL_USER_REJECTED) return false;
  // 4-5
  CBaseObject* pa = PhysicalObject(first);
  CBaseObject* pb = PhysicalObject(second);
  if ((pa && second->kind == MODEL_USER_STATIC_ELEMENT) || (pb && first->kind == MODEL_USER_STATIC_ELEMENT)) {
    const CBaseObject* object = pa ? pa : pb;
    const ModelUserData& element = pa ? *second : *first;
    const bool passes = !(ElementFacts(element).collisionFlags & 2);
    if (object->physicsInst->GetDescription().noStaticCollision || passes) return false;
  }
  if (pa && pb && pa != pb) return Flushed(ObjectAgainstObject(result, group, pa, pb));
  // 6: an object against a static element. Without an object or an element partner the contacts go on.
  CBaseObject* object = pa ? pa : pb;
  const ModelUserData* partner = pa ? second : first;
  if (!object || partner->kind != MODEL_USER_STATIC_ELEMENT) return true;
  return Flushed(ObjectAgainstElement(result, group, object, pa != nullptr, *partner));
}

bool CPhysicsContacts::TyreContact(McdIntersectResult* result, MdtContactGroup* group) {
  if (!result || !group || !result->touch || result->contactCount < 1) return true;
  const ModelUserData* first = UserData(result->first);
  const ModelUserData* second = UserData(result->second);
  if (!first || !second) return false;
  if (first->kind == MODEL_USER_VOLUME || second->kind == MODEL_USER_VOLUME) return true;
  if (first->kind == MODEL_USER_REJECTED || second->kind == MODEL_USER_REJECTED) return false;
  // 2: the vehicle side, the first model preferred.
  const auto vehicleOf = [](const ModelUserData* data) {
    CBaseObject* object = PhysicalObject(data);
    return object && (object->typeBits & TYPE_VEHICLE) ? object : nullptr;
  };
  CBaseObject* vehicle = vehicleOf(first);
  McdModel* model = result->first;
  if (!vehicle) {
    vehicle = vehicleOf(second);
    model = result->second;
  }
  if (!vehicle) return ObjectContact(result, group);
  // 3: the wheel element of the model's body, with its car-wheel joint.
  CRagDoll* doll = vehicle->physicsInst->GetRagDoll();
  MdtBody* body = McdModelGetBody(model);
  CRagDollElement* wheel = doll && body ? doll->FindElementByBody(body) : nullptr;
  MdtCarWheelParams joint;
  if (!wheel || !wheel->wheelConstraint || !MdtCarWheelGetParams(wheel->wheelConstraint, &joint))
    return ObjectContact(result, group);
  wheel->wheelTouching = 1;
  const CVector3 axis(joint.hingeAxis[0], joint.hingeAxis[1], joint.hingeAxis[2]);
  const float spin = std::fabs(joint.hingeRate);
  float measured = 0.0f;
  for (int32_t i = 0; i < group->count; ++i) {
    MdtContact& contact = group->contacts[i];
    const CVector3 n(contact.normal[0], contact.normal[1], contact.normal[2]);
    CVector3 direction = axis.cross(n);
    const float length = direction.length();
    direction = length > 0.0f && std::isfinite(length) ? direction / length : CVector3(1.0f, 0.0f, 0.0f);
    MdtContactParamsSetPrimaryDirection(&contact.params, direction.x, direction.y, direction.z);
    MdtContactParamsSetPrimarySlip(&contact.params, wheel->wheelSlip[0]);
    float slip = std::fabs(n.dot(axis) * spin * wheel->wheelSlip[2]) + wheel->wheelSlip[1];
    if (!std::isfinite(slip)) slip = wheel->wheelSlip[1];
    MdtContactParamsSetSecondarySlip(&contact.params, slip);
    measured += slip;
  }
  if (group->count > 0) wheel->wheelMeasuredSlip = measured / static_cast<float>(group->count);
  // 4: the vehicle's own contact events.
  if (vehicle->physicsInst->GetDescription().dollContacts &&
      vehicle->physicsInst->GetContactProcessingFlags(body) != 0)
    return ObjectContact(result, group);
  return true;
}

void CPhysicsContacts::RepairNormal(McdModel* first, McdModel* second, float squaredLength, float normal[3]) {
  const ModelUserData* a = UserData(first);
  const ModelUserData* b = UserData(second);
  if (!a || !b) return;
  const bool objects = a->kind == MODEL_USER_OBJECT && b->kind == MODEL_USER_OBJECT;
  const bool mixed = (a->kind == MODEL_USER_STATIC_ELEMENT && b->kind == MODEL_USER_OBJECT) ||
                     (a->kind == MODEL_USER_OBJECT && b->kind == MODEL_USER_STATIC_ELEMENT);
  if (!objects && !mixed) return;
  if (squaredLength < 0.2f) {
    normal[1] = (!objects && a->kind == MODEL_USER_STATIC_ELEMENT) ? -1.0f : 1.0f;
    return;
  }
  const float length = std::sqrt(squaredLength);
  for (int k = 0; k < 3; ++k) normal[k] /= length;
}

void CPhysicsDetail::RegisterPairCallbacks() {
  MstBridge* bridge = GetBridge();
  const EMaterial objects[] = {MATERIAL_DREWNO, MATERIAL_LOD, MATERIAL_METAL, MATERIAL_VEHICLE,
                               MATERIAL_GUM2};
  for (size_t i = 0; i < std::size(objects); ++i) {
    for (size_t j = i; j < std::size(objects); ++j)
      MstBridgeSetPerPairCallback(bridge, materials_[objects[i]], materials_[objects[j]],
                                  CPhysicsContacts::ObjectContact);
    MstBridgeSetPerPairCallback(bridge, materials_[MATERIAL_GUM], materials_[objects[i]],
                                CPhysicsContacts::TyreContact);
  }
  const EMaterial walked[] = {MATERIAL_DREWNO, MATERIAL_LOD,  MATERIAL_METAL,
                              MATERIAL_GUM,    MATERIAL_GUM2, MATERIAL_VEHICLE};
  for (const EMaterial m : walked)
    MstBridgeSetPerPairCallback(bridge, materials_[MATERIAL_PLAYER], materials_[m],
                                CPhysicsContacts::CharacterContact);
  MstBridgeSetPerPairCallback(bridge, materials_[MATERIAL_PLAYER], materials_[MATERIAL_PLAYER],
                              CPhysicsContacts::CharacterPairContact);
  const EMaterial sensed[] = {MATERIAL_PLAYER, MATERIAL_DREWNO, MATERIAL_LOD,     MATERIAL_METAL,
                              MATERIAL_GUM,    MATERIAL_GUM2,   MATERIAL_VEHICLE, MATERIAL_CAMERA};
  for (const EMaterial m : sensed) {
    MstBridgeSetPerPairCallback(bridge, materials_[MATERIAL_SENSOR], materials_[m],
                                CPhysicsContacts::SensorContact);
    if (m != MATERIAL_CAMERA)
      MstBridgeSetPerPairCallback(bridge, materials_[MATERIAL_CAMERA], materials_[m],
                                  CPhysicsContacts::CameraContact);
  }
  MstBridgeSetPerPairCallback(bridge, materials_[MATERIAL_SENSOR], materials_[MATERIAL_SENSOR],
                              CPhysicsContacts::SensorContact);
  MstBridgeSetPerPairCallback(bridge, materials_[MATERIAL_CAMERA], materials_[MATERIAL_CAMERA],
                              CPhysicsContacts::CameraContact);
  for (const EMaterial m : walked)
    MstBridgeSetPerPairCallback(bridge, materials_[MATERIAL_WATER], materials_[m],
                                CPhysicsContacts::WaterContact);
}

bool CPhysicsContacts::WaterContact(McdIntersectResult* result, MdtContactGroup* group) {
  CPhysicsQueryHooks* hooks = GetPhysicsQueryHooks();
  return hooks ? hooks->WaterContact(result, group) : false;
}
