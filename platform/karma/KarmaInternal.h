#pragma once
// What the kit's own sources share about its objects: the library's handles behind bodies and worlds,
// and the world's list of constraints with the calls that keep them up to date. Not for callers.

#include <ode/ode.h>

#include <vector>

#include "platform/karma/Karma.h"

struct MdtConstraint;

dBodyID KaBodyLibraryId(const MdtBody* body);
dWorldID KaWorldLibraryId(const MdtWorld* world);
// The constraints made in the world, in creation order.
std::vector<MdtConstraint*>& KaWorldConstraints(MdtWorld* world);

// Before each world step of `seconds`: the constraints turn their springs into the library's error
// reduction and force mixing for that step and give the forces the library cannot make itself.
void KaConstraintsBeforeStep(MdtWorld* world, float seconds);
// Destroys every constraint of the world (the universe goes).
void KaConstraintsDestroyAll(MdtWorld* world);
// The two bodies of an enabled constraint that holds two; false otherwise.
bool KaConstraintBodiesIfEnabled(const MdtConstraint* constraint, MdtBody*& first, MdtBody*& second);
