#pragma once
// The order in which the engine's static objects are made before main (and destroyed after it, in
// reverse): the engine's start-up order, level by level. An object may use the objects of earlier
// levels in its constructor and destructor; objects without a level are made after every level, in an
// order the language leaves open, so they never use each other while being made.

#if defined(__GNUC__) || defined(__clang__)
#define ENGINE_STATIC_ORDER(level) __attribute__((init_priority(level)))
#else
#define ENGINE_STATIC_ORDER(level)
#endif

// The levels, in start-up order.
#define ENGINE_STATIC_TIME ENGINE_STATIC_ORDER(1100)  // the global timer, which every clock reads
