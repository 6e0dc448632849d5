/*
 * Holds many billboards in one object and draws them in packs, each pack as one batch of quads.
 * BuildFromObjects copies the billboards' settings and matrices into entries, and GroupIntoPacks
 * reorders them so that entries able to share a batch lie side by side. packSizes holds the
 * lengths of those runs and must add up to the number of entries, because Render and the loading
 * code find entries by walking it. Loading checks the stored counts, pack sizes and groups before
 * it creates an entry, and leaves the container empty when they disagree. needsAnimation, derived
 * from the entries, decides whether the container joins the object manager's animated list.
 */
#include "effects/billboards/BillboardContainer.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/RenderingFeel.h"
#include "core/storage/ChunkSaver.h"
#include "effects/billboards/BillboardObjects.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderItem.h"
#include "render/textures/TextureManager.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"

namespace {

constexpr int kBatchFormat = VB_POSITION | VB_TEXCOORD0 | VB_COLOR;  // 69

CGameTime Now() {
  return GameFrame().CurrentFrameTime;
}

void SetFlag(CRenderItem& item, uint16_t bit, bool on) {
  item.flags = on ? static_cast<uint16_t>(item.flags | bit) : static_cast<uint16_t>(item.flags & ~bit);
}

void BuildContainerList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_BOOL(b, CBillboardContainerObject, Animated);
  PROPERTY_BOOL(b, CBillboardContainerObject, Special_blend_mode);
}

bool SameText(const CDynamicString& a, const CDynamicString& b) {
  // Two empty names are equal and an empty one differs from any other; only when both hold text
  // are they compared, ignoring case.
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
  return strcasecmp(a.Get(), b.Get()) == 0;
}

// The entry group's tag: "b" and the index in three digits (the chunk tag keeps its first four).
std::string EntryTag(int32_t index) {
  char tag[16];
  // Index 7 gives "b007". Index 1000 prints as "b1000" and is cut to "b100", the tag index 100
  // already has.
  std::snprintf(tag, sizeof tag, "b%03d", index);
  return std::string(tag, 4);
}

// Reads an item of exactly `size` bytes; false when it is missing or of another size.
bool ReadExact(ChunkSaver& saver, const char* tag, void* data, int32_t size) {
  ChunkOp op;
  op.op = ChunkOp::OP_ITEM;
  op.tag = tag;
  op.data = data;
  op.size = size;
  return saver.Serialize(op) && saver.GetFoundSize() == size;
}

bool IsFiniteMatrix(const Matrix& m) {
  for (const auto& row : m.m)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

void RegisterBillboardContainerList() {
  RegisterPropertyListBuilder(PL_CBillboardContainerObject, BuildContainerList);
}

CBillboardContainerObject::CBillboardContainerObject() {
  typeBits |= TYPE_BILLBOARD_CONTAINER;
  drawColour = Vector(0.1f, 0.1f, 1.0f, 1.0f);
}

CBillboardContainerObject::~CBillboardContainerObject() {
  // The object leaves the animated list before its entries are freed, so that the list keeps no
  // pointer to it.
  if (gObjectManager) gObjectManager->RemoveObjectFromAnimatedList(this);
  Clear();
}

CPropertyList* CBillboardContainerObject::GetPropertyList() const {
  return &GetClassPropertyList(PL_CBillboardContainerObject);
}

// Both lists go together, as pack sizes without their entries would break the sum rule. Bounds and
// flags stay as they are.
void CBillboardContainerObject::Clear() {
  entries.clear();
  packSizes.clear();
}

void CBillboardContainerObject::UpdateProperties() {
  CBaseObject::UpdateProperties();
  for (auto& entry : entries) entry->system.PrepareTextures();
}

void CBillboardContainerObject::SetTemplate(CBaseTemplate* objectTemplate) {
  CBaseObject::SetTemplate(objectTemplate);
  needsAnimation = specialBlend = 0;
  // A provisional box of 20 units a side, in use until BuildFromObjects or loaded data sets the
  // real one.
  bounds.Set(CVector3(-10, -10, -10), CVector3(10, 10, 10));
}

bool CBillboardContainerObject::IsVisible(const Vector* frustum, int32_t passType, int32_t passFlags) {
  if ((GameFrame().drawFilter & DISABLE_BILLBOARDS) ||
      !(passFlags & CBillboardObjectBase::kBillboardPassFlag))
    return false;
  return CBaseObject::IsVisible(frustum, passType, passFlags);
}

void CBillboardContainerObject::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  // The outline is left out only in this pass; the packs below are drawn in either case.
  if (passType != CBillboardObjectBase::kNoOutlinePass) {
    if (IsSelected()) {
      Matrix centre = Matrix::Identity();
      // The cross is centred on the box in the container's own space and then carried along by
      // renderMatrix.
      centre.m[3][0] = (bounds.min.x + bounds.max.x) * 0.5f;
      centre.m[3][1] = (bounds.min.y + bounds.max.y) * 0.5f;
      centre.m[3][2] = (bounds.min.z + bounds.max.z) * 0.5f;
      gMeshEffects.AddAxisCross(1.0f, GetDrawColor(), MultiplyTransforms(centre, renderMatrix));
    }
    gMeshEffects.AddWireBox(bounds, GetDrawColor(), renderMatrix, 1.0f);
  }
  // Pack sizes 3 and 2 give the calls (0, 3) and (3, 2).
  int32_t first = 0;
  for (int32_t count : packSizes) {
    RenderPack(first, count);
    first += count;
  }
}

void CBillboardContainerObject::RenderPack(int32_t first, int32_t count) {
  if (first < 0 || count <= 0 || first + count > static_cast<int32_t>(entries.size())) return;
  const float alpha = blend.GetValue(Now(), 2);
  // The pack's first entry supplies the render state for the whole batch. CanShareBatch has
  // matched the others to it in texture, blending, alpha test, fog, sorting and shader.
  CBillboardSystem& e = entries[static_cast<size_t>(first)]->system;
  // Written as a negated comparison so that an alpha that is not a number is rejected along with
  // zero and negative ones.
  if (!(alpha > 0.0f) || e.textureId == 0) return;
  MeshDataPool& pool = gMeshEffects;
  // Four vertices per billboard, so a pack of 5 asks for 20. A refusal leaves nothing to close.
  if (!pool.BeginObject(kBatchFormat, count * 4)) return;
  // Identity, because each billboard below is given its own matrix already multiplied by
  // renderMatrix; another matrix here would move it twice.
  if (Matrix* m = pool.GetCurrentMatrix()) *m = Matrix::Identity();
  CRenderItem& item = *pool.GetCurrentItem();
  // Sort modes outside 0 to 7 are pulled to the nearest end, so 9 becomes 7.
  item.bucketOverride = std::clamp(e.Forced_sort_mode, 0, 7);
  item.SetBlendMode(e.Blend_function, e.Alpha_test != 0);
  item.alphaTestMode = e.Alpha_test ? 1 : 0;
  item.alphaTestLevel = e.Alpha_test_level;
  SetFlag(item, RI_ALPHA_WRITE, e.Alpha_write != 0);
  SetFlag(item, RI_COLOUR_WRITE, e.Color_write != 0);
  CRenderEffect* effect =
      gRenderingFeel && gRenderingFeel->Enable_shaders_in_objects ? e.Advanced_shader.effect : nullptr;
  // The entry's own shader is used only when the rendering settings allow shaders in objects, and
  // it is looked up again by name. Otherwise the built-in textured effect is set, provided the
  // shader manager is initialised.
  if (effect) {
    item.SetCountedEffect(effect->GetName() ? gHardwareShaderManager.FindEffect(effect->GetName(), true)
                                            : nullptr);
    e.Advanced_shader.CopyParamsTo(item);
  } else if (gHardwareShaderManager.IsInitialised()) {
    item.SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(FX_TEXTURE_CONSTANT_COLOR));
  }
  // Billboards write no depth, so a transparent part of a quad does not hide what is drawn behind
  // it later.
  SetFlag(item, RI_DEPTH_WRITE, false);
  SetFlag(item, RI_CULL_OFF, e.Two_sided != 0);
  SetFlag(item, RI_FOG, e.Fogged != 0);
  SetFlag(item, RI_VERTEX_COLOURS, true);
  item.params.textureNames[0] =
      static_cast<int32_t>(gTextureManager ? gTextureManager->GetGLName(e.textureId) : 0);
  CBoundingBox world;
  // Each pack carries the box of the whole container, not one fitted to its own billboards.
  world.Expand(bounds, renderMatrix);
  item.SetBounds(world);
  if (pool.BeginElement(PRIM_QUADS)) {
    for (int32_t i = first; i < first + count; ++i) {
      CBillboardEntry& entry = *entries[static_cast<size_t>(i)];
      entry.system.AddToBatch(MultiplyTransforms(entry.matrix, renderMatrix), alpha);
    }
    pool.EndElementNonIndexed(0);
  }
  // Stands outside the test above, so that the object opened by BeginObject is closed even when no
  // element could be started.
  pool.EndObject(false, false);
}

void CBillboardContainerObject::UpdateAnimation(CGameTime time, int32_t flags) {
  for (auto& entry : entries) entry->system.UpdateAnimation(time);
}

bool CBillboardContainerObject::TotalDisable(bool disable, bool recursive, bool physics) {
  if (gObjectManager) {
    if (disable) {
      // Disabling always takes the container off the animated list; enabling puts it back only if
      // an entry needs animation.
      gObjectManager->RemoveObjectFromAnimatedList(this);
    } else if (needsAnimation) {
      gObjectManager->AddObjectToAnimatedList(this);
    }
  }
  const bool result = CBaseObject::TotalDisable(disable, recursive, physics);
  // An animated container reports true even where the base class returned false.
  return result || needsAnimation != 0;
}

void CBillboardContainerObject::GameStart(CGameTime startTime, int32_t phase, bool flag) {
  CBaseObject::GameStart(startTime, phase, flag);
  // Other phases get only the base class's handling. In this one an animated container joins the
  // list and all entries restart from the same start time.
  if (phase != -3) return;
  if (needsAnimation && gObjectManager) gObjectManager->AddObjectToAnimatedList(this);
  for (auto& entry : entries) entry->system.ResetAnimation(startTime);
}

void CBillboardContainerObject::RemoveFromManager() {
  if (gObjectManager) gObjectManager->RemoveObjectFromAnimatedList(this);
  CBaseObject::RemoveFromManager();
}

void CBillboardContainerObject::SerializeSavegame(int32_t pass) {
  CBaseObject::SerializeSavegame(pass);
  // The whole container goes into the savegame too: one the level built while the game ran (its
  // optimisation at the game's start) is in no scene data file, so a load would find it empty. A
  // savegame without the group leaves the entries as they are.
  ChunkSaver& saver = gChunkSaver;
  // The child count is tested first because SerializeExtraSavegameData clears the container when
  // it reads, and a missing group would leave it empty.
  if (saver.IsWriting() || saver.CountChildren("BlCn") > 0) SerializeExtraSavegameData(saver);
  // Must follow the block above: on loading, the entries that take this state are created there,
  // and they are visited in stored order.
  for (auto& entry : entries) entry->system.SerializeSavegame(saver);
}

void CBillboardContainerObject::RestoreListsAfterLoad() {
  CBaseObject::RestoreListsAfterLoad();
  // SerializeExtraSavegameData does not itself call PrepareTextures on the entries it creates, so
  // it is done here.
  for (auto& entry : entries) entry->system.PrepareTextures();
}

bool CBillboardContainerObject::SpecialBlendMode() const {
  return specialBlend != 0 || CBaseObject::SpecialBlendMode();
}

void CBillboardContainerObject::BuildFromObjects(const std::vector<CBaseObject*>& objects) {
  needsAnimation = specialBlend = 0;
  for (CBaseObject* object : objects) {
    auto* billboard = dynamic_cast<CBillboardObjectBase*>(object);
    if (!billboard) continue;
    auto entry = std::make_unique<CBillboardEntry>();
    // A snapshot of the world placement; the entry does not follow the source object if that moves
    // later.
    entry->matrix = billboard->renderMatrix;
    CItem::CopyVariables(&entry->system, &billboard->System());
    // Set before the animation test below, which reads it.
    entry->system.syncId = billboard->SyncId();
    entry->system.PrepareTextures();
    const CBillboardSystem& s = entry->system;
    // One entry with a flare animation, a sync id of 0 or more, or a texture drift is enough to
    // animate the whole container.
    if (s.Flare_animation_mode != 0 || s.syncId >= 0 || s.Texture_U_drift != 0.0f ||
        s.Texture_V_drift != 0.0f)
      needsAnimation = 1;
    if (billboard->System().Special_blend_mode) specialBlend = 1;
    entries.push_back(std::move(entry));
  }
  GroupIntoPacks();
  // The bounds join the entries' boxes, each moved by its own matrix, in the space that Render
  // then transforms by renderMatrix. Entries without a valid box add nothing.
  bounds.Reset();
  for (auto& entry : entries) {
    CBoundingBox local;
    entry->system.GetBoundingBox(local);
    if (local.IsValid()) bounds.Expand(local, entry->matrix);
  }
}

bool CBillboardContainerObject::CanShareBatch(const CBillboardEntry& first, const CBillboardEntry& second) {
  const CBillboardSystem& a = first.system;
  const CBillboardSystem& b = second.system;
  // Reflecting billboards share with nobody, not even with an identical one, so each ends up as a
  // pack of one.
  if (!a.Reflection_texture_file.IsEmpty() || !b.Reflection_texture_file.IsEmpty()) return false;
  if (a.Face_camera == CBillboardSystem::FACE_REFLECTION ||
      b.Face_camera == CBillboardSystem::FACE_REFLECTION)
    return false;
  if (!SameText(a.Texture_file, b.Texture_file)) return false;
  return a.Two_sided == b.Two_sided && a.Alpha_test == b.Alpha_test &&
         a.Alpha_test_level == b.Alpha_test_level && a.Fogged == b.Fogged &&
         a.Forced_sort_mode == b.Forced_sort_mode && a.Blend_function == b.Blend_function &&
         a.Offset == b.Offset && a.Advanced_shader.IsEqual(&b.Advanced_shader);
}

// Entries A B A C B, where equal letters can share, become A A B B C with pack sizes 2, 2, 1.
// Order within a pack is kept, and packs follow the first appearance of their head. If nothing can
// share, every pair is compared, so the cost grows with the square of the count.
void CBillboardContainerObject::GroupIntoPacks() {
  packSizes.clear();
  std::vector<std::unique_ptr<CBillboardEntry>> remaining = std::move(entries);
  entries.clear();
  size_t start = 0;
  while (start < remaining.size()) {
    // remaining[start..] are the entries still to place; the first one heads a new pack.
    entries.push_back(std::move(remaining[start]));
    // The reference stays valid while entries grows, since the vector holds pointers and the entry
    // itself does not move.
    const CBillboardEntry& head = *entries.back();
    int32_t gathered = 1;
    std::vector<std::unique_ptr<CBillboardEntry>> rest;
    for (size_t i = start + 1; i < remaining.size(); ++i) {
      if (CanShareBatch(head, *remaining[i])) {
        entries.push_back(std::move(remaining[i]));
        ++gathered;
      } else {
        rest.push_back(std::move(remaining[i]));
      }
    }
    packSizes.push_back(gathered);
    // Each round places at least the head, so the list shrinks until it is empty and the loop
    // ends.
    remaining = std::move(rest);
    start = 0;
  }
}

bool CBillboardContainerObject::ValidateContainerData(ChunkSaver& saver) {
  if (!saver.CheckCurrentGroup(0)) return false;
  int32_t packs = 0, count = 0;
  if (!ReadExact(saver, "pckN", &packs, 4) || !ReadExact(saver, "bilN", &count, 4)) {
    if (gConsole) gConsole->print(1, "%s: billboard container data without its counts", Name);
    return false;
  }
  // The limits are checked before the sizes are allocated. Billboards without packs, or packs
  // without billboards, are refused; zero of both is a valid empty container.
  if (packs < 0 || count < 0 || packs > kMaxCount || count > kMaxCount || (count > 0) != (packs > 0)) {
    if (gConsole)
      gConsole->print(1, "%s: billboard container data with %d packs of %d billboards", Name, packs, count);
    return false;
  }
  std::vector<int32_t> sizes(static_cast<size_t>(packs));
  if (packs > 0 && !ReadExact(saver, "pcks", sizes.data(), 4 * packs)) {
    if (gConsole) gConsole->print(1, "%s: billboard container data without its %d pack sizes", Name, packs);
    return false;
  }
  // Summed in 64 bits, as damaged sizes could overflow 32. Sizes 2 and 3 fit a count of 5.
  int64_t sum = 0;
  for (int32_t size : sizes) {
    if (size <= 0) sum = -1'000'000;
    sum += size;
  }
  if (sum != count) {
    if (gConsole)
      gConsole->print(1, "%s: billboard container packs do not add up to its %d billboards", Name, count);
    return false;
  }
  // Every entry group the count names is present, and none beyond it.
  std::map<std::string, int32_t> expected;
  // The loop goes one past the end to expect zero groups under the next tag: a count of 3 wants
  // one each of "b000" to "b002" and no "b003". Shared tags add up, so with 1001 billboards "b100"
  // is expected twice, for indices 100 and 1000.
  for (int32_t i = 0; i <= count; ++i) expected[EntryTag(i)] += i < count ? 1 : 0;
  for (const auto& [tag, n] : expected) {
    if (saver.CountChildren(tag.c_str()) != n) {
      if (gConsole)
        gConsole->print(1, "%s: billboard container data does not hold the groups of its %d billboards", Name,
                        count);
      return false;
    }
  }
  // Stored only after all checks have passed; the caller derives the number of entries from it.
  packSizes = std::move(sizes);
  return true;
}

void CBillboardContainerObject::SerializeExtraSavegameData(ChunkSaver& saver) {
  const bool reading = saver.IsReading();
  // Reading replaces the content completely, so a missing group leaves the container empty.
  if (reading) Clear();
  saver.BeginChunk("BlCn");
  if (saver.IsGroupMissing()) {
    // Each way out after BeginChunk must close the group, or the saver would stay inside it for
    // whatever comes next.
    saver.EndChunk("BlCn");
    return;
  }
  if (!reading) {
    int32_t packs = static_cast<int32_t>(packSizes.size());
    int32_t count = static_cast<int32_t>(entries.size());
    float box[8] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.min.w,
                    bounds.max.x, bounds.max.y, bounds.max.z, bounds.max.w};
    saver.SaveItem("bBox", box, 32);
    saver.SaveItem("pckN", packs);
    saver.SaveItem("bilN", count);
    if (packs > 0) saver.SaveItem("pcks", packSizes.data(), 4 * packs);
    for (int32_t i = 0; i < count; ++i) {
      const std::string tag = EntryTag(i);
      saver.BeginChunk(tag.c_str());
      CBillboardEntry& entry = *entries[static_cast<size_t>(i)];
      saver.SaveItem("mtrx", &entry.matrix, 64);
      entry.system.SerializeWhole(saver);
      saver.EndChunk(tag.c_str());
    }
    saver.EndChunk("BlCn");
    return;
  }
  if (!ValidateContainerData(saver)) {
    Clear();
    if (gConsole)
      gConsole->print(1, "%s: the billboard container's data is damaged; the container stays empty", Name);
    saver.EndChunk("BlCn");
    return;
  }
  float box[8];
  // A missing box is tolerated and leaves the earlier bounds in place.
  if (ReadExact(saver, "bBox", box, 32)) {
    bounds.min = Vector(box[0], box[1], box[2], box[3]);
    bounds.max = Vector(box[4], box[5], box[6], box[7]);
  }
  int32_t count = 0;
  for (int32_t size : packSizes) count += size;
  for (int32_t i = 0; i < count; ++i) {
    const std::string tag = EntryTag(i);
    // Tags of four characters repeat from entry 1000 on; groups that share one are read in order.
    if (i >= 1000) saver.SkipToNextChild(tag.c_str());
    saver.BeginChunk(tag.c_str());
    auto entry = std::make_unique<CBillboardEntry>();
    Matrix matrix;
    if (ReadExact(saver, "mtrx", &matrix, 64)) {
      if (IsFiniteMatrix(matrix)) {
        entry->matrix = matrix;
      } else if (gConsole) {
        gConsole->print(
            1, "%s: billboard %d of the container has a matrix that is not finite; placed at the origin",
            Name, i);
      }
    }
    // The system is read and the entry kept even when its matrix was missing or refused; dropping
    // it would shift every later entry against packSizes.
    entry->system.SerializeWhole(saver);
    saver.EndChunk(tag.c_str());
    entries.push_back(std::move(entry));
  }
  // The two flags are not stored in the group but worked out again from the loaded entries, by the
  // same conditions as in BuildFromObjects.
  needsAnimation = specialBlend = 0;
  for (auto& entry : entries) {
    const CBillboardSystem& s = entry->system;
    if (s.Flare_animation_mode != 0 || s.syncId >= 0 || s.Texture_U_drift != 0.0f ||
        s.Texture_V_drift != 0.0f)
      needsAnimation = 1;
    if (s.Special_blend_mode) specialBlend = 1;
  }
  saver.EndChunk("BlCn");
}

CBaseObject* CBillboardContainerObjectTemplate::CreateObject() {
  // The template's data is read when the first object needs it, and each object created takes a
  // reference on the template.
  if (!IsLoaded()) ReadData();
  AddReference();
  auto* object = new CBillboardContainerObject();
  object->SetTemplate(this);
  return object;
}
