#pragma once
// CCameraObject: a placed viewpoint: a key of a camera path, a view scripts and cutscenes switch to. It
// has a position, a yaw and a pitch (never a roll) and a zoom; its viewing distance is
// Camera_zoom / tan(TPP_FOV / 2). As a child of a path, every change of its location rebuilds the path's
// camera curves and re-places the path in the terrain grid. Main thread.

#include <cstdint>

#include "scene/GroupObject.h"

class CPathObject;

class CCameraObject : public CGroupObject {
 public:
  // Type bit TYPE_CAMERA, draw colour (0.7, 0, 0.7, 1), zoom 30, rotation (0, 0, 0).
  CCameraObject();

  const char* GetClassName() const override { return "CCameraObject"; }
  CPropertyList* GetPropertyList() const override;
  // The base operation, then SetPosition with its own position, so that the location update runs.
  void UpdateProperties() override;
  // The base update; under a path the path is re-placed in the grid and its curves rebuilt.
  void UpdateLocation(bool rebuildLocal, bool updateChildren) override;
  void SetTemplate(CBaseTemplate* objectTemplate) override;
  // The base copy; a copy made without a target parent is placed after this camera on its path.
  CBaseObject* DuplicateMeAndChildren(CBaseObject* parent) override;
  // A roll of (rounded) 180 is turned into the equivalent triple without it; x and y are brought into
  // [0, 360) and the roll is always 0.
  void SetRotation(const CVector3& angles) override;
  void SetScale(float x, float y, float z) override {}
  void SetScale(const CVector3& scale) override {}
  // False in pass 11 and when the query flags hold 0x10; else the base test.
  bool IsVisible(const Vector* frustum, int32_t passType, int32_t queryFlags) override;
  bool IsRenderable() const override { return false; }
  // The editor drawing (not in passes 11 and 12): the camera shape at the viewing distance, the line to
  // it and, when selected, the four lines of the view's corners.
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  // x and y from -|d|/2 to |d|/2, z from 0 to d.
  void GetMyBoundingBox(CBoundingBox& out) const override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CCameraObject)); }
  // The base chunks, then "camz" with the zoom.
  void SerializeSavegame(int32_t pass) override;

  // The next camera among the parent path's children (wrapping on a looped path), null at the end.
  CCameraObject* GetNextCamera() const;
  CPathObject* GetMyPath() const;
  // Camera_zoom / tan(f / 2), f the Globals TPP_FOV (60 without the group).
  float GetViewDistance() const;

  float Camera_zoom = 30.0f;
};

// Registers the camera object's property list builder.
void RegisterCameraObjectPropertyLists();
