#pragma once
// CBillboardContainerObject (type 65536): the optimised form of a hierarchy of billboards. The scene
// optimiser hands it the hierarchy's billboard objects; it copies each one's look and world matrix into
// an entry of its own, sorts the entries into packs that can share one render item, and from then on
// animates and draws the entries itself, one pool object per pack with the quads pre-transformed into
// world space. Its whole content travels in the scene's and the savegame's extra data ("BlCn"); the
// entries' animation state in the ordinary savegame chunks. Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/billboards/BillboardSystem.h"
#include "scene/BaseObject.h"
#include "scene/templates/TemplateKinds.h"

class ChunkSaver;

// One billboard of a container: its world matrix and its look.
struct CBillboardEntry {
  static constexpr int32_t kEntrySize = 744;
  Matrix matrix = Matrix::Identity();
  CBillboardSystem system;
};

class CBillboardContainerObject : public CBaseObject {
 public:
  static constexpr int32_t kObjectSize = 848;
  // The most packs and entries a container's data may announce.
  static constexpr int32_t kMaxCount = 65536;

  CBillboardContainerObject();
  ~CBillboardContainerObject() override;

  const char* GetClassName() const override { return "CBillboardContainerObject"; }
  CPropertyList* GetPropertyList() const override;
  // The base update, then every entry's textures.
  void UpdateProperties() override;
  // The base binding; both flags cleared; bounds (-10, -10, -10)..(10, 10, 10).
  void SetTemplate(CBaseTemplate* objectTemplate) override;
  bool IsVisible(const Vector* frustum, int32_t passType, int32_t passFlags) override;
  // Outside pass 11 the axis cross (selected) and the bounds as a wire box; then every pack.
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  void GetMyBoundingBox(CBoundingBox& out) const override { out = bounds; }
  void UpdateAnimation(CGameTime time, int32_t flags) override;
  bool TotalDisable(bool disable, bool recursive, bool physics) override;
  void GameStart(CGameTime startTime, int32_t phase, bool flag) override;
  void RemoveFromManager() override;
  int32_t GetObjectSize() const override { return kObjectSize; }
  // The base chunks, the whole container ("BlCn", as in the extra data), then every entry's "bs_1",
  // "tx_f", "rt_f" and "AdvS".
  void SerializeSavegame(int32_t pass) override;
  void RestoreListsAfterLoad() override;
  bool HasExtraSavegameData() const override { return true; }
  // The whole container in the group "BlCn". Reading checks the whole group first: counts that do not
  // agree with the entry groups present leave the container empty, logged.
  void SerializeExtraSavegameData(ChunkSaver& saver) override;
  bool SpecialBlendMode() const override;

  // Entries from the objects' looks and world matrices (other kinds skipped), the flags, the packs and
  // the bounds.
  void BuildFromObjects(const std::vector<CBaseObject*>& objects);
  // Whether two entries can be drawn by one render item.
  static bool CanShareBatch(const CBillboardEntry& a, const CBillboardEntry& b);
  // Reorders the entries into runs of entries that share a batch with the run's first.
  void GroupIntoPacks();
  // One pack: `count` entries from `first`, as one pool object of world-space quads.
  void RenderPack(int32_t first, int32_t count);
  // The number of materials the container draws with: its packs.
  int32_t GetMaterialCount() const { return static_cast<int32_t>(packSizes.size()); }
  void Clear();

  int32_t Animated = 0;
  int32_t Special_blend_mode = 0;
  int32_t needsAnimation = 0;
  int32_t specialBlend = 0;
  CBoundingBox bounds;
  std::vector<std::unique_ptr<CBillboardEntry>> entries;
  std::vector<int32_t> packSizes;

 private:
  // Reading "BlCn": the counts and groups checked against each other; false, logged, when they differ.
  bool ValidateContainerData(ChunkSaver& saver);
};

// The container template of the effects layer: its objects are CBillboardContainerObjects.
class CBillboardContainerObjectTemplate : public CBillboardContainerTemplate {
 public:
  using CBillboardContainerTemplate::CBillboardContainerTemplate;
  const char* GetObjectClassName() const override { return "CBillboardContainerObject"; }
  CBaseObject* CreateObject() override;
};

void RegisterBillboardContainerList();
