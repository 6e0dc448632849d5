// The renderer's side of CHardwareShaderParamPackage: binding effects, holding textures, comparing and
// copying, the savegame chunks, and the CShaderPackageAccess the floor reaches packages through.
#include "render/effects/ShaderParamPackage.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "properties/HardwareShaderParamPackage.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderItem.h"
#include "render/textures/TextureManager.h"

namespace {

// Serialize finds its chunks by these tags, so writer and reader must keep using the same ones.
constexpr const char* kNameTag = "ShdN";
constexpr const char* kBlockTag = "HSPr";

// Slot 3 gives "Tx03"; writing and reading both build their tags here, so they match.
void SlotTag(int slot, char (&tag)[8]) {
  std::snprintf(tag, sizeof tag, "Tx%02d", slot);
}

// An unset name equals only another unset one; deciding that first keeps a missing string out of
// strcasecmp.
bool SameName(const CDynamicString& a, const CDynamicString& b) {
  if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() == b.IsEmpty();
  return strcasecmp(a.Get(), b.Get()) == 0;
}

// The cast checks nothing: the pointer must have started as a CHardwareShaderParamPackage pointer.
CHardwareShaderParamPackage& Package(void* p) {
  return *static_cast<CHardwareShaderParamPackage*>(p);
}
const CHardwareShaderParamPackage& Package(const void* p) {
  return *static_cast<const CHardwareShaderParamPackage*>(p);
}

// Forwards untyped package calls to the package's own methods. It has no state, so a single static
// instance serves every package.
class CRendererPackageAccess final : public CShaderPackageAccess {
 public:
  // A property value names an effect: it is looked up without creating one; unknown names bind none.
  void SetEffect(void* package, const char* effectName) override {
    CRenderEffect* found =
        effectName && *effectName ? gHardwareShaderManager.FindEffect(effectName, false) : nullptr;
    // A null result is passed on too, so an empty or unknown name unbinds the present effect and
    // resets the package. For an effect held once elsewhere, the count goes 1 to 2 in FindEffect,
    // 3 in SetShader, and back to 2 after the release.
    Package(package).SetShader(found);
    gHardwareShaderManager.ReleaseEffect(found);  // SetShader took its own count
  }
  const char* GetEffectName(const void* package) const override {
    const CRenderEffect* effect = Package(package).effect;
    return effect ? effect->GetName() : nullptr;
  }
  CPropertyList* GetParameterList(const void* package) const override {
    return Package(package).GetShaderFlags();
  }
  void LoadTextures(void* package) override { Package(package).LoadTextures(); }
  void CopyFrom(void* destination, const void* source) override {
    if (destination != source) Package(destination).CopyFrom(&Package(source));
  }
  void Serialize(void* package, ChunkSaver& saver) override { Package(package).Serialize(saver); }
};

CRendererPackageAccess gRendererPackageAccess;

}  // namespace

// Binding resets the whole package: textures, texture names and block. Callers that restore names
// or parameters must therefore do it after this call, as CopyFrom and Serialize do.
void CHardwareShaderParamPackage::SetShader(CRenderEffect* newEffect) {
  // The new effect's count first: rebinding the same effect must not drop it to nothing on the way.
  if (newEffect) ++newEffect->referenceCount_;
  gHardwareShaderManager.ReleaseEffect(effect);
  effect = nullptr;
  ReleaseTextures();
  for (CDynamicString& name : textureNames) name.Clear();
  block = CShaderParamBlock();
  effect = newEffect;
  // Runs after the block reset, which would otherwise wipe the effect's defaults.
  if (effect) effect->InitParameterDefaults(*this);
}

CPropertyList* CHardwareShaderParamPackage::GetShaderFlags() const {
  return effect ? effect->GetParameterList() : nullptr;
}

// Gives back the textures but keeps their names, so LoadTextures can start with this call and load
// from the same names again.
void CHardwareShaderParamPackage::ReleaseTextures() {
  for (int32_t& id : textureIds) {
    if (id == 0) continue;
    if (gTextureManager) {
      if (CTexture* texture = gTextureManager->GetTexture(id)) {
        texture->Unbind();
        texture->UnloadToDisk();
      }
    }
    // Cleared even when the manager is gone or no longer knows the id, so a second call cannot
    // release it twice.
    id = 0;
  }
}

void CHardwareShaderParamPackage::LoadTextures() {
  ReleaseTextures();
  if (!gTextureManager) return;
  for (int slot = 0; slot < kTextureSlots; ++slot) {
    if (textureNames[slot].IsEmpty()) continue;
    const int32_t registered = gTextureManager->RegisterTexture(textureNames[slot].Get(), TEXTURE_OBJECT);
    const int32_t id = gTextureManager->LoadTexture(registered, 0);
    if (id == 0) continue;
    CTexture* texture = gTextureManager->GetTexture(id);
    if (!texture) continue;
    // Recorded only once the texture object is in hand, so the id set here stands for one Bind
    // that ReleaseTextures undoes.
    textureIds[slot] = id;
    texture->Bind();
    // The block carries the GL name, not the manager's id, because CopyParamsTo hands the block to
    // render items as it is.
    block.textureNames[slot] = static_cast<int32_t>(gTextureManager->GetGLName(id));
  }
}

void CHardwareShaderParamPackage::CopyParamsTo(CRenderItem& item) const {
  item.params = block;
}

bool CHardwareShaderParamPackage::IsEqual(const CHardwareShaderParamPackage* other) const {
  if (!other) return false;
  for (int slot = 0; slot < kTextureSlots; ++slot)
    if (!SameName(textureNames[slot], other->textureNames[slot])) return false;
  // Compares bytes, not values: GL names count as well, and 0.0f differs from -0.0f.
  return std::memcmp(&block, &other->block, sizeof block) == 0;
}

void CHardwareShaderParamPackage::CopyFrom(const CHardwareShaderParamPackage* other) {
  // Without this, SetShader would clear the very names and block that are about to be copied.
  if (other == this) return;
  SetShader(other ? other->effect : nullptr);
  if (!other) return;
  for (int slot = 0; slot < kTextureSlots; ++slot) textureNames[slot].Set(other->textureNames[slot].Get());
  block = other->block;
  // Comes last because the copied block holds the source's GL names; loading binds the textures
  // for this package too and writes their names over those.
  LoadTextures();
}

void CHardwareShaderParamPackage::Serialize(ChunkSaver& saver) {
  char tag[8];
  if (saver.IsWriting()) {
    const char* name = effect ? effect->GetName() : nullptr;
    std::string text = name ? name : "";
    ChunkOp op;
    op.tag = kNameTag;
    // The size includes the terminator: a five-character name takes 6 bytes, and a missing one
    // takes 0.
    op.size = text.empty() ? 0 : static_cast<int32_t>(text.size() + 1);
    op.data = text.data();
    saver.Serialize(op);
    saver.SaveItem(kBlockTag, &block, kBlockSize);
    for (int slot = 0; slot < kTextureSlots; ++slot) {
      SlotTag(slot, tag);
      std::string slotName = textureNames[slot].c_str();
      saver.SaveString(tag, slotName);
    }
    return;
  }
  if (!saver.IsReading()) return;

  // Everything is read first; the package changes only afterwards.
  std::string effectName;
  saver.SaveString(kNameTag, effectName);
  CShaderParamBlock stored;
  ChunkOp blockOp;
  blockOp.tag = kBlockTag;
  blockOp.size = kBlockSize;
  blockOp.data = &stored;
  const bool blockFound = saver.Serialize(blockOp);
  // Only an exact size is accepted, since the bytes go straight into the struct. A refused block
  // does not stop the names from being applied.
  const bool blockValid = blockFound && saver.GetFoundSize() == kBlockSize;
  if (blockFound && !blockValid && gConsole) {
    gConsole->print(1, "Shader package: refused a parameter block of %d bytes (expected %d)",
                    static_cast<int>(saver.GetFoundSize()), static_cast<int>(kBlockSize));
  }
  std::string names[kTextureSlots];
  bool namesFound[kTextureSlots] = {};
  for (int slot = 0; slot < kTextureSlots; ++slot) {
    SlotTag(slot, tag);
    ChunkOp op;
    op.tag = tag;
    op.target = &names[slot];
    op.readKind = ChunkOp::READ_STRING;
    // The result tells a slot without a chunk, whose name is left alone below, from one stored
    // with an empty name, which is applied.
    namesFound[slot] = saver.Serialize(op);
  }

  // A missing or empty effect name leaves the present binding in place, whereas an unknown one
  // unbinds it.
  if (!effectName.empty()) {
    CRenderEffect* found = gHardwareShaderManager.FindEffect(effectName.c_str(), false);
    if (!found && gConsole)
      gConsole->print(1, "Shader package: no render effect \"%s\", the package has none", effectName.c_str());
    SetShader(found);
    gHardwareShaderManager.ReleaseEffect(found);
  }
  // Must follow SetShader, which would overwrite the stored values with the effect's defaults.
  if (blockValid) block = stored;
  for (int slot = 0; slot < kTextureSlots; ++slot)
    if (namesFound[slot]) textureNames[slot].Set(names[slot].c_str());
  // The stored GL names are the saving run's: a slot without a texture name has no texture of this run.
  for (int slot = 0; slot < kTextureSlots; ++slot)
    if (textureNames[slot].IsEmpty()) block.textureNames[slot] = 0;
  // Needs the final names, and replaces the saved GL names of the slots it loads with current
  // ones.
  LoadTextures();
}

// Whether this writes or reads depends on the mode gChunkSaver is in at the time.
void CHardwareShaderParamPackage::SerializeCurrent() {
  Serialize(gChunkSaver);
}

void InstallShaderPackageAccess() {
  SetShaderPackageAccess(&gRendererPackageAccess);
}

void RemoveShaderPackageAccess() {
  // Uninstalls only its own instance, so an access object set by someone else in the meantime
  // stays in place.
  if (GetShaderPackageAccess() == &gRendererPackageAccess) SetShaderPackageAccess(nullptr);
}
