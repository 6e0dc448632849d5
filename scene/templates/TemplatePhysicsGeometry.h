#pragma once
// CTemplatePhysicsGeometry: what all physics instances of one template share: the body's centre-of-mass
// offset, the collision geometry taken from the template's physics asset, and the rag-doll source. The
// record lives in every template; the physics layer prepares and releases it (physics/), counting the
// instances that took a reference. The template's destruction releases what is left. Main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "math/BoundingBox.h"
#include "math/Vector3.h"

struct McdGeometry;

// One box of the bone-box proxy: a rag-doll element's collision box (game units) by its name and index.
struct CBoneBoxRecord {
  std::string name;
  int32_t index = 0;
  CBoundingBox box;
};

// A rag-doll source kept for the template's dolls, deleted through its own destructor.
class CTemplateRagDollSource {
 public:
  virtual ~CTemplateRagDollSource() = default;
};

class CTemplatePhysicsGeometry {
 public:
  CTemplatePhysicsGeometry() = default;
  // Releases what is left.
  virtual ~CTemplatePhysicsGeometry();
  CTemplatePhysicsGeometry(const CTemplatePhysicsGeometry&) = delete;
  CTemplatePhysicsGeometry& operator=(const CTemplatePhysicsGeometry&) = delete;

  // Drops the asset geometry's reference, sets the count to 0 and deletes the rag-doll source.
  void Release();
  // Deletes the previous source and keeps the new one.
  void SetRagDollSource(std::unique_ptr<CTemplateRagDollSource> source) { ragDollSource = std::move(source); }

  std::unique_ptr<CTemplateRagDollSource> ragDollSource;
  int32_t referenceCount = 0;
  McdGeometry* assetGeometry = nullptr;   // one reference held; null when none
  CVector3 massOffset{0.0f, 0.0f, 0.0f};  // physics units
  // The bone-box proxy that the template's first rag-doll builds and all its dolls share (kept for the
  // template's life): one record per element in element order. Empty until then.
  std::vector<CBoneBoxRecord> boneBoxes;
  bool HasBoneBoxProxy() const { return !boneBoxes.empty(); }
};
