#pragma once
// CPhysicsContacts: the contact callbacks that the world registers per material pair, and the repair of
// degenerate contact normals. Each callback takes the pair as the kit found it (the first model of the
// callback's first material) with its solver contacts, turns them into the objects' contact events and
// bookkeeping, and answers whether the contacts go on to the solver.
//
// Main thread, inside the collision pass only (the world's stepping flag set). The objects' contact
// events (through the installed CPhysicsContactHooks) and "OnHitGround" are raised right after the
// collision pass, since their scripts may delete objects the pass still walks; a callback called
// outside a step raises them as it ends.

#include <cstdint>

#include "physics/ModelUserData.h"
#include "platform/karma/Karma.h"

class CBaseObject;
class CVector3;

// The record of a free-space test: its model's user data (kind 2) points at it, and the character
// contacts clear its flags as the test's model touches what blocks it.
struct CContactTestResult {
  bool free = true;              // cleared by a blocking contact
  bool clear = true;             // cleared by any contact with an object
  bool ignoreWalkable4 = false;  // objects of "Walkable" class 4 do not block
  void* wallElement = nullptr;   // the free-space element of a steep contact (a wall only)
  float wallNormal[3] = {0, 0, 0};
  ModelUserData userData{MODEL_USER_CONTACT_TEST, this};
  int32_t contactCount = 0;
  CContactTestResult() = default;
  CContactTestResult(const CContactTestResult&) = delete;
  CContactTestResult& operator=(const CContactTestResult&) = delete;
};

class CPhysicsContacts {
 public:
  // Pairs among Drewno, Lod, Metal, Vehicle and Gum2: hit, slide and summary events, contact and slide
  // end registration, velocity loss on impact. Drops pairs that must not touch.
  static bool ObjectContact(McdIntersectResult* result, MdtContactGroup* group);
  // Gum against the object materials: a vehicle's wheel records its touch and the tyre's slips on its
  // car-wheel joint; a model that is no such wheel takes the object contact.
  static bool TyreContact(McdIntersectResult* result, MdtContactGroup* group);
  // Player against Drewno, Lod, Metal, Gum, Gum2 and Vehicle: the character's touching, standing and
  // ground material, the slowing against what it walks into, the landing event "OnHitGround"; tests
  // learn what blocks them.
  static bool CharacterContact(McdIntersectResult* result, MdtContactGroup* group);
  // Player against Player: only tests learn of objects.
  static bool CharacterPairContact(McdIntersectResult* result, MdtContactGroup* group);
  // The sensor material against the others: sensors never push; a trigger box learns of an object that
  // triggers boxes touching its volume.
  static bool SensorContact(McdIntersectResult* result, MdtContactGroup* group);
  // Water against Drewno, Lod, Metal, Gum, Gum2 and Vehicle: the contacts are dropped and the object
  // floats (the world layer's water; without it nothing floats).
  static bool WaterContact(McdIntersectResult* result, MdtContactGroup* group);
  // The camera material against the others: the camera volume records what it touches (unless the game
  // control suspended camera collisions); nothing is pushed.
  static bool CameraContact(McdIntersectResult* result, MdtContactGroup* group);
  // A character lands with an event when it fell more than this (game units).
  static constexpr float kLandingHeight = 30.0f;
  // A contact normal whose squared length is below 0.99, between an element and an object or between
  // two objects: below 0.2 it points straight up from the static side (y -1 with the element first,
  // else +1, x and z kept), otherwise it is made unit. Other pairs are left alone.
  static void RepairNormal(McdModel* first, McdModel* second, float squaredLength, float normal[3]);
  // Raises the contact events of the collision pass, in the order they happened; events of objects
  // deleted meanwhile are dropped. DropQueuedEvents forgets them (the world is destroyed).
  static void RaiseQueuedEvents();
  static void DropQueuedEvents();
  // The water's splash of the object's body at the surface point (game units) with the surface normal:
  // queued with the contact events while the world steps (its script may delete objects), else raised
  // at once.
  static void QueueWaterSplash(CBaseObject* object, const CVector3& point, const CVector3& normal,
                               MdtBody* body);
  // The measure a hit or slide must exceed to be reported.
  static constexpr float kReportThreshold = 0.01f;
  // Relative normal speeds above this separate, above its negative slide, else they are impacts.
  static constexpr float kSlideBand = 0.1f;
};
