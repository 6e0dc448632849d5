#pragma once
// CPathObject and CFlagObject: a path is a scene object whose children are its waypoints, the flags (and
// on camera paths the cameras). The order along the path is the order of the path's children; a looped
// path wraps from its last flag to its first. Flags cache their neighbours and the distances to them
// until their location is next updated; the path numbers its flags on demand and keeps the numbers and
// the count until it is asked to count them again. The path length, once measured, is kept.
//
// Queries never fail: without a parent path, flags or neighbours they answer null, 0 or their input.
// Both are made by the path and flag templates and join the manager's Paths and Flags lists when they
// are bound to their template. Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "math/BoundingBox.h"
#include "math/Vector3.h"
#include "properties/DynamicString.h"
#include "scene/GroupObject.h"

class CCubicSpline3;
class CCameraObject;
class CFlagObject;

class CPathObject : public CGroupObject {
 public:
  enum : int32_t { PATH_LINEAR = 0, PATH_SPLINE = 1 };
  // The debug drawing writes its line objects in batches of at most this many vertices.
  static constexpr int kDrawBatchVertices = 2048;
  // The raw savegame block: the opening delimiter and the ten properties, 4 bytes each.
  static constexpr int32_t kSavedBlockSize = 44;

  // Type bit TYPE_PATH, draw colour (1, 0, 0, 1), the property defaults.
  CPathObject();
  // Leaves the Paths list; the curves go with the path.
  ~CPathObject() override;

  const char* GetClassName() const override { return "CPathObject"; }
  CPropertyList* GetPropertyList() const override;
  // The base binding, then the Paths list, and Camera_path and Wall_path from a path template.
  void SetTemplate(CBaseTemplate* objectTemplate) override;
  bool IsStaticObject() const override { return Wall_path != 0; }
  // Only the y angle is kept.
  void SetRotation(const CVector3& angles) override;
  void SetScale(float x, float y, float z) override;
  void SetScale(const CVector3& scale) override {}
  // Dirty bounds are recomputed first; pass 11 answers the Game debug setting Display_paths_objects,
  // other passes the base test when the query flags hold 0x20, else false.
  bool IsVisible(const Vector* frustum, int32_t passType, int32_t queryFlags) override;
  bool IsRenderable() const override;
  // The debug drawing: the line through the children raised by 2.5, walls or arrowheads; an axis cross
  // without children.
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  // The local box of the flag and camera children (recomputed when dirty); -10..10 without children.
  void GetMyBoundingBox(CBoundingBox& out) const override;
  bool NeedsUpdate() const override { return true; }
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CPathObject)); }
  // The base chunks, then "po_1" with the 44-byte block.
  void SerializeSavegame(int32_t pass) override;
  // The base step, back onto the Paths list, the bounds recomputed.
  void RestoreListsAfterLoad() override;

  // --- Flags --------------------------------------------------------------------------------------
  CFlagObject* GetFirstFlag() const;
  CFlagObject* GetLastFlag() const;
  CCameraObject* GetFirstCamera() const;
  CCameraObject* GetLastCamera() const;
  // The flag nearest the point, preferring one whose height differs from the point's by less than 15.
  CFlagObject* GetClosestFlag(const CVector3& point) const;
  CCameraObject* GetClosestCamera(const CVector3& point) const;
  // Mode 0: the flag or one of its cached neighbours, whichever is nearer; 1 and 2 walk forward and
  // backward while the next flag is nearer than the start flag. Without a flag: GetClosestFlag.
  CFlagObject* GetClosestFlagFromFlag(const CVector3& point, CFlagObject* flag, int32_t mode) const;
  // The first flag, from the closest one on along the chain, whose heading from the point lies within
  // the tolerance (degrees) of the direction's; at most `limit` tries.
  CFlagObject* GetFirstFlagFromPosAndDir(const CVector3& point, const CVector3& direction, float tolerance,
                                         int32_t limit) const;
  // From the first to the last flag (a looped path's closing segment not counted); measured once.
  float GetPathLength();
  float GetPathLengthAtPos(const CVector3& point) const;
  // The point nearest `point` on the two segments beside the flag.
  CVector3 GetPosNearFlag(const CVector3& point, CFlagObject* flag) const;
  // Numbers the flags 0, 1, ... along the chain.
  void CountFlags();
  int32_t GetFlagsCount();
  // number(a) - number(b); on a looped path the shorter way round. 0 when either is null.
  int32_t CompareFlagsNumbers(CFlagObject* a, CFlagObject* b);
  float GetSegmentLength(CFlagObject* a, CFlagObject* b, bool isSigned);

  // Places the copy `child` of `source` directly after it: midway to the next child, or 0.8 of a
  // segment beyond the last one.
  void InsertNodeAfter(CBaseObject* child, CBaseObject* source);
  // The position and angle/zoom curves through the camera children of a spline camera path.
  void BuildCameraCurves();
  const CCubicSpline3* GetPositionCurve() const { return positionCurve_.get(); }
  const CCubicSpline3* GetAngleCurve() const { return angleCurve_.get(); }

  void MarkBoundsDirty() { boundsDirty_ = 1; }
  bool AreBoundsDirty() const { return boundsDirty_ != 0; }
  void RecomputeBounds();
  float GetCachedPathLength() const { return pathLength_; }
  int32_t GetCachedFlagCount() const { return flagCount_; }

  // One line object of the debug drawing: its primitive (PRIM_LINE_STRIP or PRIM_LINES), its vertices
  // and, for PRIM_LINES, its indices into them.
  struct CDrawBatch {
    int kind = 0;
    std::vector<CVector3> vertices;
    std::vector<uint16_t> indices;
  };
  // The debug drawing's line objects, none with more than kDrawBatchVertices vertices.
  std::vector<CDrawBatch> BuildDebugBatches() const;

  // --- The record ---------------------------------------------------------------------------------
  int32_t s_pathobject_blk1_begin = 0;
  int32_t Path_type = PATH_LINEAR;
  int32_t Path_looped = 0;
  float Path_width = 2.0f;
  float Path_height = 40.0f;
  int32_t Wall_path = 0;
  int32_t Camera_path = 0;
  int32_t Is_Band = 0;
  int32_t Collides_With_Characters = 1;
  int32_t Collides_With_Dynamic = 0;
  int32_t Collides_With_Camera = 0;
  int32_t s_pathobject_blk1_end = 0;
  uint8_t IsOnPathsList = 0;
  CPathObject* Paths_prev = nullptr;
  CPathObject* Paths_next = nullptr;

 private:
  void WriteSavedBlock(uint8_t (&out)[kSavedBlockSize]) const;
  void ReadSavedBlock(const uint8_t (&in)[kSavedBlockSize]);

  std::unique_ptr<CCubicSpline3> positionCurve_;
  std::unique_ptr<CCubicSpline3> angleCurve_;
  float pathLength_ = -1.0f;
  uint8_t boundsDirty_ = 1;
  uint8_t recomputeGuard_ = 0;
  int32_t flagCount_ = -1;
  CBoundingBox localBox_;
};

class CFlagObject : public CGroupObject {
 public:
  // Type bit TYPE_FLAG, draw colour (0, 0.5, 0.7, 1).
  CFlagObject();
  // Leaves the Flags list.
  ~CFlagObject() override;

  const char* GetClassName() const override { return "CFlagObject"; }
  CPropertyList* GetPropertyList() const override;
  // The base update; then the parent path's bounds become dirty and the four caches are cleared.
  void UpdateLocation(bool rebuildLocal, bool updateChildren) override;
  void SetTemplate(CBaseTemplate* objectTemplate) override;
  // The base copy; a copy made without a target parent is placed after this flag on its path.
  CBaseObject* DuplicateMeAndChildren(CBaseObject* parent) override;
  void SetRotation(const CVector3& angles) override;
  void SetScale(float x, float y, float z) override {}
  void SetScale(const CVector3& scale) override {}
  // False in pass 11 and when the query flags lack 0x20; else the base test.
  bool IsVisible(const Vector* frustum, int32_t passType, int32_t queryFlags) override;
  bool IsRenderable() const override { return false; }
  // Outside pass 11: the flag shape at the flag's matrix in its draw colour.
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CFlagObject)); }
  // The base chunks, then "plSc" (Play_script, zero-terminated) and "plSF" (4 bytes).
  void SerializeSavegame(int32_t pass) override;
  void RestoreListsAfterLoad() override;

  // The parent when it is a path.
  CPathObject* GetMyPath() const;
  // The neighbours along the path, uncached; cameras and other children are skipped.
  CFlagObject* GetNextFlag() const;
  CFlagObject* GetPrevFlag() const;
  // The same through the cache.
  CFlagObject* FindNextFlag();
  CFlagObject* FindPrevFlag();
  // A random other flag of the path (the engine's generator), null when there is none.
  CFlagObject* GetNextRandomFlag() const;
  // The straight distance to the cached neighbour, 0 without one.
  float GetDistanceToNextFlag();
  float GetDistanceToPrevFlag();
  // The first flag at least `distance` along the chain (the end of a non-looped path at most).
  CFlagObject* GetNextFlagAtMinDistance(float distance);
  CFlagObject* GetPrevFlagAtMinDistance(float distance);
  int32_t GetNumberOnPath() const { return numberOnPath_; }
  void SetNumberOnPath(int32_t number) { numberOnPath_ = number; }
  CVector3 GetGlobalPosition() const;

  CDynamicString Play_script;
  int32_t Play_script_for_flag = 0;
  uint8_t IsOnFlagsList = 0;
  CFlagObject* Flags_prev = nullptr;
  CFlagObject* Flags_next = nullptr;

 private:
  void ClearCaches();

  CFlagObject* cachedNext_ = nullptr;
  CFlagObject* cachedPrev_ = nullptr;
  float distanceToNext_ = -1.0f;
  float distanceToPrev_ = -1.0f;
  int32_t numberOnPath_ = -1;
};

// Registers the flag's and the path's property list builders.
void RegisterPathPropertyLists();

// The first child of `path` after (`forward`) or before `from` whose type bits hold `typeBit`, going on
// once from the other end on a looped path; null when there is none.
CBaseObject* NextPathChildOfType(const CPathObject& path, const CBaseObject* from, bool forward,
                                 uint32_t typeBit);
