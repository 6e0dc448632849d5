#pragma once
// Light selection: CObjectLightList chooses the few lights that light one object in hardware. It walks
// the terrain-grid cells the object covers (every light record is listed in the cells of its influence
// radius), ranks the lights by their intensity at the object's point, keeps prioritised lights in front
// and keeps at most its capacity (8, fewer by GL_MAX_LIGHTS or the Rendering setting
// Max_lights_per_object). The result goes to the renderer's current light set gCurrentLightSet.
//
// The Rendering settings Use_default_light (on) and Dynamic_lighting (off) make every selection return
// at once. Main thread (the rendering thread); nothing is locked.

#include <cstdint>

#include "math/Vector.h"
#include "math/Vector3.h"

class CBaseObject;
class CLightSource;
struct CTerrainTileCell;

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
  // The lights of a terrain tile's cell record at the centre of its tile box: every enabled light whose
  // owner is active; only the dynamic ones.
  void SelectTileLights(const CTerrainTileCell& cell);
  void SelectTileDynamicLights(const CTerrainTileCell& cell);
  // Hands the list to the current light set without selecting (an empty list hands its ambient only).
  void Apply();

  int GetCapacity() const { return capacity_; }
  // The entries in use, best first.
  int GetCount() const;
  const CEntry& GetEntry(int i) const { return entries_[i]; }

 private:
  enum EFilter { FILTER_ALL, FILTER_CHARACTERS, FILTER_DYNAMIC };
  void SelectInCells(EFilter filter, const CVector3& point, int firstX, int lastX, int firstZ, int lastZ);
  void SelectInTileCell(EFilter filter, const CTerrainTileCell& cell);
  // Inserts the cell's lights that pass the filter.
  void InsertCellLights(EFilter filter, const CTerrainTileCell& cell, const CVector3& point);
  void HandToLightSet(bool endLights);

  CEntry entries_[kMaxEntries];
  Vector ambient_{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t capacity_ = 0;
};

// Averages the specular-source lights of the object's cells (each once, by the visit counter) into the
// current light set's specular source, weighted by their intensity at the object's targeter point; a
// directional light counts as a point 100 units away along its direction with attenuation (1, 0, 0).
void ComputeObjectSpecularSource(const CBaseObject* object);

// The single strongest specular-source light of a terrain tile's cell record (by its intensity at the
// centre of the tile box, each light once; the earlier one on equal intensity) into the current light
// set's specular source; zeros when none qualifies.
void ComputeTileSpecularSource(const CTerrainTileCell& cell);
