#pragma once
// The billboard scene objects and the effects layer's billboard templates.
//
// CBillboardObject (type 131072) carries its own look, an embedded CBillboardSystem written inline in
// its property text, and its own flare sync id after it; it is made by the billboard template.
// CBillboardSystemObject (type 67108864) takes its look from its CBillboardSystemTemplate and may only
// change size, aspect and colours at run time. Both drive the system's animation from the object
// manager's animated list while they animate, draw it at the object's world matrix with the object's
// fade, and save its state in savegames. Main thread.

#include <cstdint>

#include "effects/billboards/BillboardSystem.h"
#include "scene/BaseObject.h"
#include "scene/templates/TemplateKinds.h"

// What both billboard kinds share: the slots that drive, draw and save the embedded system.
class CBillboardObjectBase : public CBaseObject {
 public:
  // The pass flag without which billboards are not visible, and the pass that draws only outlines.
  static constexpr int32_t kBillboardPassFlag = 0x4000;
  static constexpr int32_t kOutlineOnlyPass = 0;
  static constexpr int32_t kNoOutlinePass = 11;

  ~CBillboardObjectBase() override;

  // The system's look and its flare sync id.
  virtual CBillboardSystem& System() = 0;
  const CBillboardSystem& System() const { return const_cast<CBillboardObjectBase*>(this)->System(); }
  virtual int32_t SyncId() const = 0;
  // A flare mode, a texture drift or a sync id: the object stays on the animated list.
  bool IsAnimated() const;

  CVector3 GetScale() const override;
  bool IsVisible(const Vector* frustum, int32_t passType, int32_t passFlags) override;
  // Outside pass 11 the axis cross (selected) and the outline; pass 0 ends there; then the billboard
  // with the object's fade.
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  void GetMyBoundingBox(CBoundingBox& out) const override { System().GetBoundingBox(out); }
  // The system's animation; a finished one takes the object off the animated list.
  void UpdateAnimation(CGameTime time, int32_t flags) override;
  bool TotalDisable(bool disable, bool recursive, bool physics) override;
  // Phase -3: an animated object joins the animated list and its animation starts at the time.
  void GameStart(CGameTime startTime, int32_t phase, bool flag) override;
  void RemoveFromManager() override;
  // The base chunks, then the system's.
  void SerializeSavegame(int32_t pass) override;
  void RestoreListsAfterLoad() override;
  bool SpecialBlendMode() const override;

  // The script methods.
  void SetBaseColor(const Vector& colour);
  void SetSecondaryColor(const Vector& colour);
  // The mode (a value outside the modes is logged and refused), the animation restarted at the game's
  // time, and the object on the animated list when it animates now.
  virtual void SetAnimationMode(int32_t mode);
};

class CBillboardObject : public CBillboardObjectBase {
 public:
  static constexpr int32_t kObjectSize = 1472;

  CBillboardObject();
  ~CBillboardObject() override;

  const char* GetClassName() const override { return "CBillboardObject"; }
  CPropertyList* GetPropertyList() const override;
  // The base update, then the textures again.
  void UpdateProperties() override;
  void SetTemplate(CBaseTemplate* objectTemplate) override;
  // "Size" = x, "Aspect" = y / x (an x of 0 or a value that is not finite is logged and refused).
  void SetScale(const CVector3& scale) override;
  void SetScale(float x, float y, float z) override { SetScale(CVector3(x, y, z)); }
  int32_t GetObjectSize() const override { return kObjectSize; }
  CBillboardSystem& System() override { return system; }
  int32_t SyncId() const override { return Flare_animation_sync_id; }

  int32_t Align_marker = 0;
  CBillboardSystem system;
  int32_t Flare_animation_sync_id = -1;
};

class CBillboardSystemTemplate;

class CBillboardSystemObject : public CBillboardObjectBase {
 public:
  static constexpr int32_t kObjectSize = 1464;

  CBillboardSystemObject();
  ~CBillboardSystemObject() override;

  const char* GetClassName() const override { return "CBillboardSystemObject"; }
  CPropertyList* GetPropertyList() const override;
  // The template's look copied in, the sync id handed on, the textures prepared.
  void SetTemplate(CBaseTemplate* objectTemplate) override;
  // The look comes from the template: a scale is ignored.
  void SetScale(const CVector3& scale) override {}
  void SetScale(float x, float y, float z) override {}
  int32_t GetObjectSize() const override { return kObjectSize; }
  CBillboardSystem& System() override { return system; }
  int32_t SyncId() const override { return Flare_animation_sync_id; }
  // Each value that is not negative becomes "Size" or "Aspect".
  void SetSizeAndAspect(float size, float aspect);
  void SetAnimationMode(int32_t mode) override;

  int32_t Flare_animation_sync_id = -1;
  CBillboardSystem system;
};

// The billboard template of the effects layer: its objects are CBillboardObjects.
class CEffectsBillboardTemplate : public CBillboardTemplate {
 public:
  using CBillboardTemplate::CBillboardTemplate;
  CBaseObject* CreateObject() override;
};

// A group template that holds one look, copied into every object made from it (type 67108864).
class CBillboardSystemTemplate : public CGroupTemplate {
 public:
  using CGroupTemplate::CGroupTemplate;
  const char* GetClassName() const override { return "CBillboardSystemTemplate"; }
  CPropertyList* GetPropertyList() const override;
  // The group template's defaults, the type bit 67108864, Wireframe_color (0.1, 0.1, 1, 1).
  void SetDefaults() override;
  // The base update, its own look refreshed, then the look into every object of the scene made from
  // this template.
  void UpdateProperties() override;
  const char* GetObjectClassName() const override { return "CBillboardSystemObject"; }
  // Reads the data first when it is not loaded; null when it is still not loaded.
  CBaseObject* CreateObject() override;

  CBillboardSystem billboardSystem;
};

// Registers the billboard kinds: the property lists of the look, both objects, the system template and
// the container, and the template builders of the billboard, container and system template codes.
void RegisterBillboardKinds();
