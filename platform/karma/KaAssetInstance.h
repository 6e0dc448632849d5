#pragma once
// An asset made real: one model per part (with a body unless the part has none) and one constraint per
// joint, placed in the world at a placement. The instance owns what it makes and destroys it with
// itself; its models are not put into any collision space (the caller does that, under its own
// collision types). Part frames follow the asset: a part stands at its transform times the placement.
// A joint the kit cannot make (a fixed path), or whose bodies it refuses (a car wheel on one part), is
// listed with a null constraint. Main thread (or the
// one thread that owns the universe).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/karma/KaAsset.h"
#include "platform/karma/Karma.h"

struct MdtConstraint;

struct KaAssetInstancePart {
  std::string name;
  McdModel* model = nullptr;
  MdtBody* body = nullptr;  // null for a part without a body
  // The fixed place of a part without a body (16-byte aligned, the model's transform).
  alignas(16) float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct KaAssetInstanceJoint {
  std::string name;
  KaJointKind kind = KA_JOINT_OTHER;
  int32_t firstPart = -1;  // -1: the world
  int32_t secondPart = -1;
  MdtConstraint* constraint = nullptr;  // null when the kit cannot make the kind or refused its bodies
  // The joint's bodies were refused (one body, or one twice, for a kind that needs two): no constraint.
  bool refused = false;
};

struct KaAssetInstance {
  std::string assetName;
  std::vector<KaAssetInstancePart> parts;
  std::vector<KaAssetInstanceJoint> joints;
  ~KaAssetInstance();
};

// Makes the asset's parts and joints in the world at the placement (physics units, the kit's row
// layout). Null (nothing left behind) when a part's geometry or body cannot be made.
KaAssetInstance* KaAssetInstanceCreate(const KaAsset& asset, MdtWorld* world, const float placement[16]);
void KaAssetInstanceDestroy(KaAssetInstance* instance);
