#pragma once
// The GL light cache: the light sets of the renderer.
//
// The lights chosen to light one object (by the scene's light selection, or by whoever lights a picture
// of its own) go to the current light set gCurrentLightSet, a CGLLightCache; queuing a render item
// copies that set into the item, and drawing the item binds the item's lights to GL_LIGHT0..7 and
// uploads them.
//
// Light records are not owned here: they belong to light objects and effects, which outlive the frame
// that selected them. Main thread (the rendering thread); nothing is locked.

#include <cstdint>

#include "math/Vector.h"
#include "math/Vector3.h"

class CLightSource;

// The averaged specular source that hardware-shader effects read: position (x, y, z, 1), colour
// (r, g, b, 1) and attenuation (constant, linear, quadratic).
struct CSpecularSource {
  Vector position{0.0f, 0.0f, 0.0f, 0.0f};
  Vector colour{0.0f, 0.0f, 0.0f, 0.0f};
  float attenuation[3] = {0.0f, 0.0f, 0.0f};
};

// A light set: the lights chosen for one render item and the GL lights they are bound to. A plain
// value, copied into every queued item.
class CGLLightCache {
 public:
  static constexpr int kMaxLights = 8;
  struct CSlot {
    CLightSource* light = nullptr;  // bound light
    uint8_t used = 0;
    int32_t glIndex = 0;  // slot i is GL_LIGHT0 + i
  };

  // No pending lights, no bound slots, ambient (0, 0, 0, 1), an all-zero specular source.
  CGLLightCache();

  // Count 0, every pending light null; ambient and slots stay.
  void BeginLights();
  // Appends while fewer than 8 are pending.
  void AddLight(CLightSource* light);
  void EndLights() {}
  void SetAmbient(const Vector& rgba) { ambient_ = rgba; }
  const Vector& GetAmbient() const { return ambient_; }
  // Ambient, pending count, the first count pending lights and slots, the specular source; the used
  // flag of every further slot is cleared (its bound light stays).
  void CopyFrom(const CGLLightCache& other);
  // The same lights, slots, ambient and specular source as the other set: Apply would leave GL's lights
  // as the other set's Apply did.
  bool SameAs(const CGLLightCache& other) const;
  // Binds the pending lights to slots (a light still bound to a slot keeps it, the others take the
  // first free slots), enables and uploads every used slot, disables the rest, and sets the light
  // model's ambient colour. Needs a current GL context.
  void Apply();
  // Binds the light to the slot, marks it used and uploads it.
  void UploadSlot(int slot, CLightSource* light);
  // The current colour of pending light i; (0, 0, 0, 0) past the count or for a light Apply matched.
  Vector GetLightColor(int i) const;

  int GetCount() const { return count_; }
  CLightSource* GetPending(int i) const { return i >= 0 && i < kMaxLights ? pending_[i] : nullptr; }
  const CSlot& GetSlot(int i) const { return slots_[i]; }
  CSpecularSource& SpecularSource() { return specular_; }
  const CSpecularSource& SpecularSource() const { return specular_; }

 private:
  int32_t count_ = 0;
  CLightSource* pending_[kMaxLights] = {};
  CSlot slots_[kMaxLights];
  Vector ambient_{0.0f, 0.0f, 0.0f, 1.0f};
  CSpecularSource specular_;
};

// The current light set: the lights of the last object that handed a list.
extern CGLLightCache gCurrentLightSet;
// Raised by whoever sets GL's lights other than a light set's Apply (the fixed-function light setup,
// the default GL state): a set applied before then no longer tells what GL's lights are.
extern uint32_t gGLLightChanges;
// Raised by every gathering pass that must take each light once (specular averaging, shadow light);
// the pass stamps the lights it takes with the new value.
extern int32_t gLightVisitCounter;
