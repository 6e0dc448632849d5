/*
 * Gives the .vis element kinds their common ground: the placement matrix, a parameter table
 * reached by index, copying, storing, the per-frame step and the check of stated counts. A derived
 * kind fills the table, and copying and advancing then walk it from index 0 until a null comes
 * back. A factory at the end turns a stored kind code into a new object, and a parallel table
 * gives the code's display name. Matrices are built from the parameters' current values, so a step
 * has to come before the drawing that should show it.
 */
#include "effects/vis/VisEffectElement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/storage/ChunkSaver.h"
#include "effects/vis/VisPatternElements.h"
#include "effects/vis/VisShapeElements.h"
#include "effects/vis/VisTemplateElements.h"
#include "effects/vis/VisWorldElements.h"
#include "math/Vector.h"

namespace {

// Degrees to radians, pi / 180: a rotation of 90 becomes about 1.5708.
constexpr float kDegrees = 0.017453292f;

}  // namespace

CVisEffectElement::CVisEffectElement() {
  position.isPosition = 1;
  rotation.isRotation = 1;
  additiveColor.optional = 1;
}

void CVisEffectElement::GetLocalMatrix(Matrix& out) const {
  // Reads the animated values, not the defaults, so the result changes with each parameter update.
  const float* s = scale.current;
  const float ax = rotation.current[0] * kDegrees;
  const float ay = rotation.current[1] * kDegrees;
  const float az = rotation.current[2] * kDegrees;
  const Matrix sm(s[0], 0, 0, 0, 0, s[1], 0, 0, 0, 0, s[2], 0, 0, 0, 0, 1);
  const Matrix rz(std::cos(az), std::sin(az), 0, 0, -std::sin(az), std::cos(az), 0, 0, 0, 0, 1, 0, 0, 0, 0,
                  1);
  const Matrix ry(std::cos(ay), 0, -std::sin(ay), 0, 0, 1, 0, 0, std::sin(ay), 0, std::cos(ay), 0, 0, 0, 0,
                  1);
  const Matrix rx(1, 0, 0, 0, 0, std::cos(ax), std::sin(ax), 0, 0, -std::sin(ax), std::cos(ax), 0, 0, 0, 0,
                  1);
  const float* p = position.current;
  const Matrix t(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p[0], p[1], p[2], 1);
  // With row vectors the leftmost factor acts first. Scale 2, rotation 90 about Z and position (5,
  // 0, 0) take the point (1, 0, 0) to (2, 0, 0), then (0, 2, 0), then (5, 2, 0). Another order
  // would scale or turn the position as well.
  out = MultiplyTransforms(MultiplyTransforms(MultiplyTransforms(MultiplyTransforms(sm, rz), ry), rx), t);
}

Matrix CVisEffectElement::GetWorldMatrix(const Matrix& parent) const {
  Matrix local;
  GetLocalMatrix(local);
  return MultiplyTransforms(local, parent);
}

void CVisEffectElement::CopyFrom(const CVisEffectElement& other) {
  enabled = other.enabled;
  for (int i = 0;; ++i) {
    CVisEffectParameter* source = other.GetParameter(i);
    CVisEffectParameter* target = GetParameter(i);
    // Parameters are paired by index alone, which is why both elements must be of the same kind.
    // The owner, the kind and the box are left as they are in the target.
    if (!source || !target) break;
    target->CopyFrom(*source);
  }
}

const char* CVisEffectElement::GetParameterName(int index) const {
  return index >= 0 && index < static_cast<int>(parameters_.size()) ? parameters_[index].name : nullptr;
}

// The null past the last index is what ends the loops over the parameters, so a table entry
// holding a null pointer would cut them short.
CVisEffectParameter* CVisEffectElement::GetParameter(int index) const {
  return index >= 0 && index < static_cast<int>(parameters_.size()) ? parameters_[index].parameter : nullptr;
}

bool CVisEffectElement::Serialize(ChunkSaver& saver) {
  return true;
}

bool CVisEffectElement::SerializeStored(
    ChunkSaver& saver, std::initializer_list<std::pair<const char*, CVisEffectParameter*>> stored) {
  bool good = true;
  for (const auto& [tag, parameter] : stored) {
    // The tag beside a null parameter is ignored. In the other branch the call stands before
    // `good`, so after one failed group the following ones are still processed in their stored
    // order and the failure is kept.
    if (!parameter)
      saver.SaveItem("effE", enabled);
    else
      good = parameter->SerializeNamed(tag, saver) && good;
  }
  return good;
}

void CVisEffectElement::Advance(CGameTime elapsed, CGameTime now, const Matrix& parent, bool quiet) {
  elapsedTime = elapsed;
  updateTime = now;
  // Runs after the times are set and before the kind's own Update, which can therefore rely on
  // both the new times and the new parameter values.
  for (int i = 0; CVisEffectParameter* parameter = GetParameter(i); ++i) parameter->Update(elapsed);
  Update(parent, quiet);
}

float CVisEffectElement::LargestCount(const CVisEffectParameter& p) {
  // A parameter of neither numeric type starts from 0, leaving its keys to decide.
  float value = 0.0f;
  if (p.type == CVisEffectParameter::TYPE_INT)
    value = static_cast<float>(static_cast<const CVisIntParameter&>(p).defaultValue);
  else if (p.type == CVisEffectParameter::TYPE_FLOAT)
    value = static_cast<const CVisFloatParameter&>(p).defaultValue;
  // Only the first envelope is looked at. A value of 12 with keys 20 and 70000 gives 70000, which
  // is over the limit although the value itself is not.
  if (p.envelopes[0]) {
    for (const CVisEnvelopeKey& key : p.envelopes[0]->keys) value = std::max(value, key.value);
  }
  // A value that is not a number differs from itself; std::max above keeps it, since its
  // comparison with a key is false. Infinity then fails every limit.
  return value == value ? value : std::numeric_limits<float>::infinity();
}

const char* CVisEffectElement::FirstCountOverLimit(std::initializer_list<CCount> counts) {
  // 65535 is exact in a float, so a count of 65535 passes and 65536 is reported. The negated
  // comparison would also report a result that cannot be ordered.
  for (const CCount& count : counts)
    if (!(LargestCount(*count.parameter) <= static_cast<float>(kVisMaxCount))) return count.name;
  return nullptr;
}

void CVisEffectElement::RenderBoxDisplay() const {
  if (showBoundingBox) boundingBox.Render(Vector(1, 1, 1, 1));
}

const char* GetVisEffectElementKindName(int32_t kind) {
  // Indexed by the kind code, so the order must follow EVisEffectElementKind.
  static constexpr const char* kNames[VISFX_KIND_COUNT] = {"Cylinder",
                                                           "Sphere",
                                                           "Rectangle",
                                                           "Flat torus",
                                                           "Lissajou",
                                                           "Particle",
                                                           "Mesh object",
                                                           "Sound",
                                                           "Torus",
                                                           "Light",
                                                           "Plasma",
                                                           "GenerateEvent",
                                                           "Fantasy Star (not ready)",
                                                           "SpotLight"};
  return kind >= 0 && kind < VISFX_KIND_COUNT ? kNames[kind] : nullptr;
}

// The caller owns the returned object. Null for an unknown code is an expected result: the reader
// of the file skips such an element and goes on.
CVisEffectElement* CreateVisEffectElement(int32_t kind) {
  CVisEffectElement* element = nullptr;
  switch (kind) {
    case VISFX_CYLINDER:
      element = new CVisCylinderElement();
      break;
    case VISFX_SPHERE:
      element = new CVisSphereElement();
      break;
    case VISFX_RECTANGLE:
      element = new CVisRectangleElement();
      break;
    case VISFX_FLAT_TORUS:
      element = new CVisFlatTorusElement();
      break;
    case VISFX_LISSAJOU:
      element = new CVisLissajouElement();
      break;
    case VISFX_PARTICLE:
      element = new CVisParticleElement();
      break;
    case VISFX_MESH_OBJECT:
      element = new CVisMeshObjectElement();
      break;
    case VISFX_SOUND:
      element = new CVisSoundElement();
      break;
    case VISFX_TORUS:
      element = new CVisTorusElement();
      break;
    case VISFX_LIGHT:
      element = new CVisLightElement();
      break;
    case VISFX_PLASMA:
      element = new CVisPlasmaElement();
      break;
    case VISFX_GENERATE_EVENT:
      element = new CVisGenerateEventElement();
      break;
    case VISFX_SPOT_LIGHT:
      element = new CVisSpotLightElement();
      break;
    case VISFX_FANTASY_STAR:
      element = new CVisFantasyStarElement();
      break;
    default:
      return nullptr;
  }
  // This field is what gets written as the "type" item, so it must be the code the element was
  // made from.
  element->kind = kind;
  return element;
}
