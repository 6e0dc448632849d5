#pragma once
// CTestBoxObject: an invisible oriented box that tells the scripts which objects come into it and go out
// of it; CTestSphereObject is the same with a sphere. A box with Integrate_with_parent under another box
// is part of that box's volume: the top box of such a chain keeps the one list of the objects inside and
// raises the events, on its receiver.
//
// Detection: the box's trigger volume lives in the physics world, which reports the eligible objects
// touching it during a step (OnObjectEnter with the centre test) and sweeps every box on the TestBoxes
// list once per step (SweepObjectsInside). Enter and exit events go through the physics world's deferred
// calls (CScenePhysicsHooks::CallObjectMethodObject): queued while it steps, at once otherwise.
//
// A box is also a sector box (Sector_box; the sectors are compiled from those, Sector.h), a room box (its
// template's Is_room_box; CObjectManager::FindRoomBoxAtPoint) and the base of the scene parameter box.
// In the editor it is a wireframe with six face handles that resize it (TestBoxEditing.cpp).
//
// The inside list is kept sorted by object address (one binary search per reported contact). Every
// object being deleted is forgotten by every box (CBaseObject::OnDelete), so neither list ever holds a
// deleted object. Main thread.

#include <cstdint>
#include <vector>

#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "properties/DynamicString.h"
#include "scene/BaseObject.h"

class CSector;

class CTestBoxObject : public CBaseObject {
 public:
  // Face handles: the face's number in the top byte.
  enum EFaceHandle : int32_t {
    FACE_NEG_X = 0x1000000,
    FACE_POS_Z = 0x2000000,
    FACE_POS_Y = 0x3000000,
    FACE_NEG_Z = 0x4000000,
    FACE_NEG_Y = 0x5000000,
    FACE_POS_X = 0x6000000,
  };
  // The six faces in drawing order.
  static constexpr int32_t kFaceHandles[6] = {FACE_NEG_X, FACE_POS_Z, FACE_POS_Y,
                                              FACE_NEG_Z, FACE_NEG_Y, FACE_POS_X};

  struct CInsideEntry {
    CBaseObject* object = nullptr;
    int32_t seen = 0;
    int32_t objectId = -1;
  };

  // The property defaults, TYPE_TEST_BOX, no receiver, its own top box, the sector enabled; entered into
  // the terrain grid with its box.
  CTestBoxObject();
  // Leaves both lists and forgets its sector (which forgets it).
  ~CTestBoxObject() override;

  const char* GetClassName() const override { return "CTestBoxObject"; }
  CPropertyList* GetPropertyList() const override;
  // The base pass, Scale back to (1, 1, 1, 1) (a box is sized by Size), then UpdateListMembership.
  void UpdateProperties() override;
  // The base update, then the trigger volume placed at the global matrix.
  void UpdateLocation(bool rebuildLocal, bool updateChildren) override;
  // The base binding and the template's Check_for_player_only.
  void SetTemplate(CBaseTemplate* objectTemplate) override;
  // The base move, then the top box found again.
  void ChangeParent(CBaseObject* newParent) override;
  // The receiver and the inside entries follow the replacement; the inside list is sorted again.
  void ReplaceObjectReferences(CBaseObject* oldObject, CBaseObject* newObject, int32_t oldId, int32_t newId,
                               int32_t flags) override;
  // With a face handle selected, drags that face (the box is resized, the opposite face stays); else the
  // base move. A sector box then compiles the sectors again (not while loading or stopping).
  void SetPosition(float x, float y, float z) override;
  void SetPosition(const CVector3& position) override;
  // A sector box keeps its orientation.
  void SetRotation(const CVector3& angles) override;
  // Size := (x, y, z, 1) and the volume resized; a sector box ignores it.
  void SetScale(float x, float y, float z) override { SetScale(CVector3(x, y, z)); }
  void SetScale(const CVector3& scale) override;
  CVector3 GetScale() const override { return CVector3(Size.x, Size.y, Size.z); }
  // While a face handle is selected: the handle's global position.
  CVector3 GetLocalPosition() const override;
  // The base selection; the face handle is cleared.
  void Select(int32_t mode) override;
  // False in pass 11 and when the flags hold 0x80; else the base answer.
  bool IsVisible(const Vector* frustum, int32_t passType, int32_t flags) override;
  bool IsRenderable() const override { return false; }
  // The wireframe (not in pass 11), and the six handle points when selected.
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  // -Size/2 .. +Size/2.
  void GetMyBoundingBox(CBoundingBox& out) const override;
  // Leaves the TestBoxes list when disabling, joins it when enabling; then the base behaviour; true.
  bool TotalDisable(bool disable, bool recursive, bool physics) override;
  // Phase -3: the base phase, the top box, the default receiver and the list membership.
  void GameStart(CGameTime startTime, int32_t phase, bool flag) override;
  // The trigger volume (box or sphere, with the body flag); none for a sector box, a template with
  // No_physics, or a box that has physics already.
  void CreatePhysics(int32_t flag) override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CTestBoxObject)); }
  // The base chunks, then "tb_1", "recv", "sece", "shEn", "shEx", "Body", "oiCn" and the entries.
  void SerializeSavegame(int32_t pass) override;
  // The base pass, the volume placed again, the inside list sorted by its resolved addresses.
  void RestoreListsAfterLoad() override;

  // --- The box's own operations, in table order ----------------------------------------------------
  // Sector boxes go on the sector-box list and off the TestBoxes list; other boxes the reverse.
  virtual void UpdateListMembership();
  // Editor picking: the six face centres as points named `name` plus their face code.
  virtual void RenderPickHandles(int32_t name);
  // Both handler names (none for null or empty), the size through SetScale, and the receiver.
  virtual void SetTriggerParameters(const char* enterName, const char* exitName, const CVector3& size,
                                    CBaseObject* receiver);
  // The physics world saw the object touch the volume: with `check` its centre must be inside this
  // box's own volume to enter; the top box marks it seen or enters it (hook, then the enter event). An
  // object already inside is marked seen by the touch even with its centre outside.
  virtual void OnObjectEnter(CBaseObject* object, bool check);
  // On the top box: the exit hook and the exit event; other boxes forward to it.
  virtual void OnObjectExit(CBaseObject* object);
  virtual void OnEnterHook(CBaseObject* object) {}
  virtual void OnExitHook(CBaseObject* object) {}
  // The object is being deleted: its inside entries exit, it leaves the switched-off list.
  virtual void RemoveObject(CBaseObject* object);
  // The centre of the object's own box, in global coordinates, inside the compound volume.
  virtual bool IsInside(const CBaseObject* object, bool forward);
  // With `forward` on a box that is not its top box: the top box's answer.
  virtual bool IsInside(const CVector3& point, bool forward);
  // This box's own volume or, in child order, that of an integrated child box, at any depth.
  virtual bool IsInsideCompound(const CVector3& localPoint, const CVector3& globalPoint);
  // Strictly inside -Size/2 .. +Size/2.
  virtual bool IsPointInsideLocal(const CVector3& localPoint) const;
  virtual bool IsSpecialVolume() const { return false; }
  // One of the six face codes, else 0.
  virtual void SelectHandle(int32_t code);

  // --- Further operations --------------------------------------------------------------------------
  // Once per physics step: entries seen since the last sweep or still inside stay (unmarked); the others
  // are removed and exit.
  void SweepObjectsInside();
  int32_t GetObjectInsideCount() const { return static_cast<int32_t>(inside_.size()); }
  // Null outside 0 .. count - 1.
  CBaseObject* GetObjectInside(int32_t index) const;
  const std::vector<CInsideEntry>& GetInsideList() const { return inside_; }
  const std::vector<CBaseObject*>& GetSwitchedOffList() const { return switchedOff_; }
  // A sector box stores the flag and hands it to its sector; other boxes do nothing.
  void EnableSector(bool on);
  // Follows the top-box links to the box that is its own top box.
  CTestBoxObject* GetTopTestBox();
  // On: every object of the Update list inside the compound volume is disabled and remembered; off:
  // the remembered objects are enabled again and forgotten. Works on the top box.
  void SwitchTestBox(bool on);
  // The top box from the parent chain.
  void FindTopBox();
  CBaseObject* GetReceiver() const { return receiver_; }
  void SetReceiver(CBaseObject* receiver) { receiver_ = receiver; }
  bool IsSectorBox() const { return Sector_box != 0; }
  bool IsRoomBox() const;
  // A point of the box frame into global coordinates and back (the scene root's frame is the world).
  CVector3 ToGlobal(const CVector3& local) const;
  CVector3 ToLocal(const CVector3& global) const;
  // The local position of a face handle's centre; (0, 0, 0) for a code that names no face.
  CVector3 HandleLocalPosition(int32_t code) const;

  // --- The record ------------------------------------------------------------------------------------
  // From the begin marker up to Integrate_with_parent: the 40 bytes of the "tb_1" item.
  int32_t s_testboxobject_blk1_begin = 0;
  float Boundingbox_epsilon = 0.0f;
  int32_t Sector_box = 0;
  Vector Size{20.0f, 10.0f, 20.0f, 1.0f};
  int32_t Send_events_to_parent_object = 0;
  int32_t Check_for_player_only = 1;
  int32_t Integrate_with_parent = 1;
  int32_t s_testboxobject_blk1_end = 0;
  CDynamicString Enter_event_handler;
  CDynamicString Exit_event_handler;
  int32_t EAX_Environment = 0;

  // The TestBoxes and sector-box list links.
  uint8_t IsOnTestBoxesList = 0;
  CTestBoxObject* TestBoxes_prev = nullptr;
  CTestBoxObject* TestBoxes_next = nullptr;
  uint8_t IsOnSectorBoxesList = 0;
  CTestBoxObject* SectorBoxes_prev = nullptr;
  CTestBoxObject* SectorBoxes_next = nullptr;

  int32_t selectedHandle = 0;  // 0 or a face code (editor)
  uint8_t overlapMark = 0;     // set by a sector compilation that found this box overlapping another
  uint8_t sectorEnabled = 1;   // portals out of this box's sector are followed
  uint8_t bodyFlag = 0;        // the trigger volume has a body (the template's TestBoxBody)
  CSector* sector = nullptr;   // built from this box; the sector sets and clears it

 protected:
  // Inserts at the sorted place; the index of the entry.
  size_t InsertInside(CBaseObject* object);
  // The index of the object's entry, or -1.
  int32_t FindInside(const CBaseObject* object) const;
  void SortInside();
  // Raises the handler on the receiver through the physics world's deferred calls (at once without one).
  void RaiseHandler(const CDynamicString& handler, CBaseObject* object);
  // The trigger volume placed at the global matrix, the translation in physics units.
  void PlaceTriggerVolume();

  CBaseObject* receiver_ = nullptr;
  CTestBoxObject* topBox_ = this;
  std::vector<CInsideEntry> inside_;
  std::vector<CBaseObject*> switchedOff_;
};

class CTestSphereObject : public CTestBoxObject {
 public:
  // TYPE_TEST_SPHERE on top of the box's bit.
  CTestSphereObject();
  const char* GetClassName() const override { return "CTestSphereObject"; }
  CPropertyList* GetPropertyList() const override;
  // The box pass, then the squared radius from Size.x.
  void UpdateProperties() override;
  // The radius is scale.x: Size := (x, x, x, 1), the squared radius x².
  void SetScale(const CVector3& scale) override;
  // A wire sphere of radius Size.x (not in pass 11).
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  // Strictly inside the radius.
  bool IsPointInsideLocal(const CVector3& localPoint) const override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CTestSphereObject)); }
  // The box chunks, then "ts_1": three reserved bytes and the squared radius.
  void SerializeSavegame(int32_t pass) override;

  float squaredRadius = 400.0f;
};

// Every box forgets the object being deleted (its inside entries exit, the switched-off list and the
// receiver let go of it); CBaseObject::OnDelete calls it.
void ForgetObjectInTestBoxes(CBaseObject* object);

// Registers the property list builders of the box and the sphere.
void RegisterTestBoxPropertyLists();
