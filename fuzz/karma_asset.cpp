// A physics asset text read as the engine reads a ".ka" file: into a zero-terminated buffer from the
// kit's allocator, then parsed. A refused text gives a line-numbered reason and no tree; an accepted
// tree keeps every bound of the format, loads into a database under each of its names, and its
// parts make geometries.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/karma/KaAsset.h"

namespace {

// Compares the squared length, so lengths from about 0.9995 to 1.0005 pass. A NaN makes the
// comparison false and counts as not unit.
bool IsUnit(const float v[3]) {
  return std::fabs(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - 1) < 1e-3f;
}

void Check(const KaAsset& asset) {
  if (asset.name.empty() || asset.name.size() > 127) __builtin_trap();
  if (asset.parts.size() > 256 || asset.joints.size() > 256) __builtin_trap();
  const int32_t partCount = static_cast<int32_t>(asset.parts.size());
  for (const KaAssetPart& part : asset.parts) {
    // The mass test is a negation so that NaN traps as well as zero or a negative mass.
    if (part.name.empty() || part.name.size() > 127 || !(part.mass > 0)) __builtin_trap();
    if (part.shape.type == MCD_CONVEX) {
      // Points are flat x, y, z floats: 4 to 4096 points means 12 to 12288 values.
      const size_t count = part.shape.points.size();
      if (count % 3 != 0 || count < 3 * 4 || count > 3 * 4096) __builtin_trap();
    }
    for (float value : part.transform)
      if (!std::isfinite(value)) __builtin_trap();
    McdGeometry* geometry = McdGMCreateGeometry(part);
    // Only a convex part may fail to give a geometry.
    if (!geometry && part.shape.type != MCD_CONVEX) __builtin_trap();
    if (geometry) McdGeometryDestroy(geometry);
  }
  for (const KaAssetJoint& joint : asset.joints) {
    if (joint.kind < KA_JOINT_BALL_AND_SOCKET || joint.kind > KA_JOINT_CONE_LIMIT) __builtin_trap();
    // -1 is accepted in place of a part index, but not on both sides: the equality test below
    // traps on that pair too.
    if (joint.firstPart < -1 || joint.firstPart >= partCount) __builtin_trap();
    if (joint.secondPart < -1 || joint.secondPart >= partCount) __builtin_trap();
    if (joint.firstPart == joint.secondPart) __builtin_trap();
    if (!IsUnit(joint.axis) || !IsUnit(joint.orthogonal)) __builtin_trap();
    // The dot product of perpendicular directions is near zero. A NaN would slip through this
    // comparison, but IsUnit has already stopped it.
    if (std::fabs(joint.axis[0] * joint.orthogonal[0] + joint.axis[1] * joint.orthogonal[1] +
                  joint.axis[2] * joint.orthogonal[2]) > 1e-3f)
      __builtin_trap();
    const KaJointLimit& limit = joint.limit;
    if (limit.hasLower && limit.hasUpper && limit.lower > limit.upper) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* text = static_cast<char*>(KaMemoryAllocate(size + 1));
  if (!text) return 0;
  // An empty input may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (size) std::memcpy(text, data, size);
  text[size] = '\0';
  std::string error;
  std::unique_ptr<KaAssetTree> tree = KaReadAssetText(text, &error);
  // The text goes before the tree is looked at, so nothing in the tree may point into it.
  KaMemoryFree(text);
  if (!tree) {
    if (error.rfind("line ", 0) != 0) __builtin_trap();
    return 0;
  }
  if (!error.empty()) __builtin_trap();
  for (const KaAsset& asset : tree->assets) Check(asset);
  KaAssetDB* database = KaAssetDBCreate();
  std::vector<std::string> names;
  // Names are copied first because the load has to leave the tree's asset list empty, as the check
  // after it demands.
  for (const KaAsset& asset : tree->assets) names.push_back(asset.name);
  KaAssetDBLoad(database, *tree);
  if (!tree->assets.empty()) __builtin_trap();
  for (const std::string& name : names) {
    const KaAsset* asset = KaAssetDBLookup(database, name.c_str());
    if (!asset || asset->name != name) __builtin_trap();
  }
  KaAssetDBDestroy(database);
  return 0;
}
