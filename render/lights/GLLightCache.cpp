/*
 * Maps the lights chosen for an object onto the eight fixed-function GL lights, letting a light
 * keep its slot from one Apply to the next. BeginLights and AddLight fill the pending list,
 * CopyFrom carries a set over into another one, and Apply places the pending lights in slots and
 * uploads them. Apply nulls the pending entries it matches, so a set no longer equals the gathered
 * one afterwards.
 */
#include "render/lights/LightCache.h"

#include <GL/gl.h>

#include <algorithm>
#include <iterator>

#include "render/lights/LightSource.h"

CGLLightCache gCurrentLightSet;
int32_t gLightVisitCounter = 0;
uint32_t gGLLightChanges = 0;

// --- CGLLightCache -------------------------------------------------------------------------------------

CGLLightCache::CGLLightCache() {
  for (int i = 0; i < kMaxLights; ++i) slots_[i].glIndex = i;
}

void CGLLightCache::BeginLights() {
  count_ = 0;
  std::fill(std::begin(pending_), std::end(pending_), nullptr);
}

void CGLLightCache::AddLight(CLightSource* light) {
  if (count_ < kMaxLights) pending_[count_++] = light;
}

void CGLLightCache::CopyFrom(const CGLLightCache& other) {
  ambient_ = other.ambient_;
  count_ = other.count_;
  for (int i = 0; i < count_; ++i) {
    pending_[i] = other.pending_[i];
    slots_[i] = other.slots_[i];
  }
  // Only the flag is cleared: the remembered light lets Apply give it the same slot when it is
  // pending again.
  for (int i = count_; i < kMaxLights; ++i) slots_[i].used = 0;
  specular_ = other.specular_;
}

bool CGLLightCache::SameAs(const CGLLightCache& other) const {
  if (count_ != other.count_) return false;
  for (int i = 0; i < count_; ++i) {
    if (pending_[i] != other.pending_[i]) return false;
  }
  // Slots past the pending count matter too, since Apply enables or disables all eight GL lights
  // from them.
  for (int i = 0; i < kMaxLights; ++i) {
    const CSlot& a = slots_[i];
    const CSlot& b = other.slots_[i];
    if (a.light != b.light || a.used != b.used || a.glIndex != b.glIndex) return false;
  }
  const auto same = [](const Vector& a, const Vector& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
  };
  return same(ambient_, other.ambient_) && same(specular_.position, other.specular_.position) &&
         same(specular_.colour, other.specular_.colour) &&
         specular_.attenuation[0] == other.specular_.attenuation[0] &&
         specular_.attenuation[1] == other.specular_.attenuation[1] &&
         specular_.attenuation[2] == other.specular_.attenuation[2];
}

void CGLLightCache::Apply() {
  // A light still bound to a slot keeps its GL light.
  for (int p = 0; p < count_; ++p) {
    if (!pending_[p]) continue;
    for (CSlot& slot : slots_) {
      if (slot.light == pending_[p]) {
        slot.used = 1;
        // Null marks the light as placed, so the second pass skips it.
        pending_[p] = nullptr;
        break;
      }
    }
  }
  // Runs after all matches are made, so a new light cannot take a slot that another pending light
  // still holds. With A remembered in unused slot 0 and B, A pending, A keeps slot 0 and B takes
  // slot 1.
  for (int p = 0; p < count_; ++p) {
    if (!pending_[p]) continue;
    for (CSlot& slot : slots_) {
      if (!slot.used) {
        slot.light = pending_[p];
        slot.used = 1;
        break;
      }
    }
  }
  for (int i = 0; i < kMaxLights; ++i) {
    const GLenum light = static_cast<GLenum>(GL_LIGHT0 + slots_[i].glIndex);
    if (slots_[i].used) {
      glEnable(light);
      UploadSlot(i, slots_[i].light);
    } else {
      glDisable(light);
    }
  }
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, &ambient_.x);
}

void CGLLightCache::UploadSlot(int index, CLightSource* light) {
  CSlot& slot = slots_[index];
  slot.light = light;
  slot.used = 1;
  // A null light still marks the slot used but leaves the GL light's parameters as they were.
  if (!light) return;
  const GLenum gl = static_cast<GLenum>(GL_LIGHT0 + slot.glIndex);
  glLightf(gl, GL_CONSTANT_ATTENUATION, light->constantAttenuation);
  glLightf(gl, GL_LINEAR_ATTENUATION, light->linearAttenuation);
  glLightf(gl, GL_QUADRATIC_ATTENUATION, light->quadraticAttenuation);
  // GL transforms the position and spot direction by the modelview matrix in force at the call, so
  // that matrix must be set beforehand.
  glLightfv(gl, GL_POSITION, &light->position.x);
  glLightfv(gl, GL_SPOT_DIRECTION, &light->spotDirection.x);
  glLightf(gl, GL_SPOT_CUTOFF, light->spotCutoff);
  glLightf(gl, GL_SPOT_EXPONENT, light->spotExponent);
  glLightfv(gl, GL_DIFFUSE, &light->currentColour.x);
}

Vector CGLLightCache::GetLightColor(int i) const {
  if (i < 0 || i >= count_ || !pending_[i]) return Vector(0.0f, 0.0f, 0.0f, 0.0f);
  return pending_[i]->currentColour;
}
