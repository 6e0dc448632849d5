#pragma once
// The type bits of scene objects and the selection modes.
//
// An object's type bit field holds the bits of its kind; derived kinds add theirs to the bits of the kinds
// they derive from, so several bits may be set (a weapon is also an item and a mesh). A plain CBaseObject
// has none. Scripts see the same names and values. The floor's CValue keeps its own copy of the bits it
// reads; the static_asserts below keep the two equal.

#include <cstdint>

#include "core/value/Value.h"

enum : uint32_t {
  TYPE_LIGHT = 1u,
  TYPE_NULL = 2u,
  TYPE_SCENE = 4u,
  TYPE_MESH = 8u,
  TYPE_TERRAIN_TILE = 32u,
  TYPE_BASE_CHARACTER = 64u,
  TYPE_LIGHT_POINT = 128u,
  TYPE_LIGHT_SPOT = 256u,
  TYPE_TEST_BOX = 512u,
  TYPE_TEST_SPHERE = 1024u,
  TYPE_FLAG = 2048u,
  TYPE_PARTICLE_SYSTEM = 4096u,
  TYPE_ITEM = 8192u,
  TYPE_PATH = 16384u,
  TYPE_CAMERA = 32768u,
  TYPE_BILLBOARD_CONTAINER = 65536u,
  TYPE_BILLBOARD = 131072u,
  TYPE_VEHICLE = 262144u,
  TYPE_WEAPON = 524288u,
  TYPE_WEAPON_MODULE = 4194304u,
  TYPE_LIGHT_DIRECTIONAL = 16777216u,
  TYPE_BILLBOARD_SYSTEM = 67108864u,
  TYPE_LIGHTMAP_DUST = 134217728u,
  TYPE_LIGHTMAP_SPHERE_DUST = 268435456u,
  TYPE_SCENE_PARAMETERS_BOX = 536870912u,
};

// Modes of CBaseObject::Select: one of the first three, optionally with SELMODE_DOWNTREE to reach every
// descendant too; SELMODE_CLEAR is the manager's.
enum : int32_t {
  SELMODE_SELECT = 1,
  SELMODE_UNSELECT = 2,
  SELMODE_TOGGLE = 4,
  SELMODE_DOWNTREE = 8,
  SELMODE_CLEAR = 16,
};

static_assert(static_cast<uint32_t>(CValue::TYPE_LIGHT) == static_cast<uint32_t>(TYPE_LIGHT));
static_assert(static_cast<uint32_t>(CValue::TYPE_BASE_CHARACTER) ==
              static_cast<uint32_t>(TYPE_BASE_CHARACTER));
static_assert(static_cast<uint32_t>(CValue::TYPE_LIGHT_POINT) == static_cast<uint32_t>(TYPE_LIGHT_POINT));
static_assert(static_cast<uint32_t>(CValue::TYPE_LIGHT_SPOT) == static_cast<uint32_t>(TYPE_LIGHT_SPOT));
static_assert(static_cast<uint32_t>(CValue::TYPE_TEST_BOX) == static_cast<uint32_t>(TYPE_TEST_BOX));
static_assert(static_cast<uint32_t>(CValue::TYPE_FLAG) == static_cast<uint32_t>(TYPE_FLAG));
static_assert(static_cast<uint32_t>(CValue::TYPE_ITEM) == static_cast<uint32_t>(TYPE_ITEM));
static_assert(static_cast<uint32_t>(CValue::TYPE_PATH) == static_cast<uint32_t>(TYPE_PATH));
static_assert(static_cast<uint32_t>(CValue::TYPE_CAMERA) == static_cast<uint32_t>(TYPE_CAMERA));
static_assert(static_cast<uint32_t>(CValue::TYPE_WEAPON) == static_cast<uint32_t>(TYPE_WEAPON));
static_assert(static_cast<uint32_t>(CValue::TYPE_WEAPON_MODULE) == static_cast<uint32_t>(TYPE_WEAPON_MODULE));
