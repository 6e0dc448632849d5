#pragma once
// CPhysicsContacts: the contact callbacks that the world registers per material pair, and the repair of
// degenerate contact normals. Each callback takes the pair as the kit found it (the first model of the
// callback's first material) with its solver contacts, turns them into the objects' contact events and
// bookkeeping, and answers whether the contacts go on to the solver.
//
// Main thread, inside the collision pass only (the world's stepping flag set); the mesh objects'
// contact events run at once through the installed CPhysicsContactHooks.

#include <cstdint>

#include "platform/karma/Karma.h"

class CPhysicsContacts {
 public:
  // Pairs among Drewno, Lod, Metal, Vehicle and Gum2: hit, slide and summary events, contact and slide
  // end registration, velocity loss on impact. Drops pairs that must not touch.
  static bool ObjectContact(McdIntersectResult* result, MdtContactGroup* group);
  // Gum against the object materials: the tyre's slips on its wheel once vehicles carry wheels; until
  // then the object contact.
  static bool TyreContact(McdIntersectResult* result, MdtContactGroup* group);
  // A contact normal whose squared length is below 0.99, between an element and an object or between
  // two objects: below 0.2 it points straight up from the static side (y -1 with the element first,
  // else +1, x and z kept), otherwise it is made unit. Other pairs are left alone.
  static void RepairNormal(McdModel* first, McdModel* second, float squaredLength, float normal[3]);
  // The measure a hit or slide must exceed to be reported.
  static constexpr float kReportThreshold = 0.01f;
  // Relative normal speeds above this separate, above its negative slide, else they are impacts.
  static constexpr float kSlideBand = 0.1f;
};
