#pragma once
// Light selection and the GL light cache.
//
// CObjectLightList chooses the few lights that light one object in hardware: it walks the terrain-grid
// cells the object covers (every light record is listed in the cells of its influence radius), ranks
// the lights by their intensity at the object's point, keeps prioritised lights in front and keeps at
// most its capacity (8, fewer by GL_MAX_LIGHTS or the Rendering setting Max_lights_per_object). The
// result goes to the current light set gCurrentLightSet, a CGLLightCache; queuing a render item copies
// that set into the item, and drawing the item binds the item's lights to GL_LIGHT0..7 and uploads them.
//
// The Rendering settings Use_default_light (on) and Dynamic_lighting (off) make every selection return
// at once. Light records are not owned here: they belong to light objects and effects, which outlive
// the frame that selected them. Main thread (the rendering thread); nothing is locked.

#include <cstdint>

#include "math/Vector.h"
#include "math/Vector3.h"

class CBaseObject;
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
// Raised by every gathering pass that must take each light once (specular averaging, shadow light);
// the pass stamps the lights it takes with the new value.
extern int32_t gLightVisitCounter;

class CObjectLightList {
 public:
  static constexpr int kMaxEntries = 8;
  struct CEntry {
    CLightSource* light = nullptr;
    float intensity = 0.0f;
  };

  // Capacity: the smallest of 8, GL_MAX_LIGHTS and Max_lights_per_object (when above 0); no entries;
  // ambient (0, 0, 0, 1).
  CObjectLightList();
  virtual ~CObjectLightList() = default;

  // Ambient (r, g, b, 1).
  void SetAmbientColor(const Vector& rgb) { ambient_ = Vector(rgb.x, rgb.y, rgb.z, 1.0f); }
  const Vector& GetAmbientColor() const { return ambient_; }
  // Ranks the light by its intensity at the point: a prioritised light goes in front of every entry,
  // the others behind the prioritised ones and every entry at least as strong. A light already listed,
  // or weaker than a full list, is not inserted.
  void InsertLight(CLightSource* light, const CVector3& point);

  // The lights of the cells first..last (inclusive) in x and z: every enabled light whose owner is
  // active; only those affecting characters; only the dynamic ones. Then handed to gCurrentLightSet.
  void SelectLightsAtPoint(const CVector3& point, int firstX, int lastX, int firstZ, int lastZ);
  void SelectCharacterLightsInCells(const CVector3& point, int firstX, int lastX, int firstZ, int lastZ);
  void SelectDynamicLightsInCells(const CVector3& point, int firstX, int lastX, int firstZ, int lastZ);
  // The same at the object's targeter point over the object's cell range.
  void SelectLightsAtObject(const CBaseObject* object);
  void SelectCharacterLights(const CBaseObject* object);
  void SelectDynamicLights(const CBaseObject* object);
  // Hands the list to the current light set without selecting (an empty list hands its ambient only).
  void Apply();

  int GetCapacity() const { return capacity_; }
  // The entries in use, best first.
  int GetCount() const;
  const CEntry& GetEntry(int i) const { return entries_[i]; }

 private:
  enum EFilter { FILTER_ALL, FILTER_CHARACTERS, FILTER_DYNAMIC };
  void SelectInCells(EFilter filter, const CVector3& point, int firstX, int lastX, int firstZ, int lastZ);
  void HandToLightSet(bool endLights);

  CEntry entries_[kMaxEntries];
  Vector ambient_{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t capacity_ = 0;
};

// Averages the specular-source lights of the object's cells (each once, by the visit counter) into the
// current light set's specular source, weighted by their intensity at the object's targeter point; a
// directional light counts as a point 100 units away along its direction with attenuation (1, 0, 0).
void ComputeObjectSpecularSource(const CBaseObject* object);
