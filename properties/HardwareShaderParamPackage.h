#pragma once
// CHardwareShaderParamPackage: the parameter values of one render effect for one user (a material, a
// settings group, a visual effect), as reflected classes embed it: the member of an object-kind property
// and what CShaderPackageAccess is handed the address of.
//
// A package binds one effect, keeps up to eight textures by file name (with their texture-manager ids)
// and holds the 228-byte parameter block every render item carries. The effects' parameter descriptors
// address the block and the name slots inside the package, so both stay at fixed places.
//
// The floor reads the fields; the operations that reach the effect registry and the texture manager are
// the renderer's (render/effects/ShaderParamPackage.cpp), which the floor calls through the installed
// CShaderPackageAccess. Main thread.

#include <cstddef>
#include <cstdint>

#include "core/reflection/ShaderPackageAccess.h"
#include "properties/DynamicString.h"

class ChunkSaver;
class CPropertyList;
class CRenderEffect;
class CRenderItem;

// The 228-byte parameter block a package gives every render item: the GL texture names of slots 0..7
// (0 or less: empty), the bound effect's parameter values, and the alpha-test level.
struct CShaderParamBlock {
  static constexpr int kValuesOffset = 32;
  static constexpr int kAlphaTestOffset = 224;

  int32_t textureNames[8] = {};
  float values[48] = {};
  float alphaTestLevel = 0.0f;
};
static_assert(sizeof(CShaderParamBlock) == 228);

class CHardwareShaderParamPackage {
 public:
  static constexpr int kTextureSlots = 8;
  static constexpr int32_t kBlockSize = static_cast<int32_t>(sizeof(CShaderParamBlock));

  // An empty package: no effect, no textures, the block 0 but for the alpha-test level 0.5.
  CHardwareShaderParamPackage() { block.alphaTestLevel = 0.5f; }
  // Releases a bound effect and the package's textures through the installed access; without one the
  // effect is only forgotten (nothing can have been bound through the renderer then).
  ~CHardwareShaderParamPackage() {
    if (effect || HoldsTextures()) Unbind();
  }
  CHardwareShaderParamPackage(const CHardwareShaderParamPackage&) = delete;
  CHardwareShaderParamPackage& operator=(const CHardwareShaderParamPackage&) = delete;

  bool HasEffect() const { return effect != nullptr; }
  bool HoldsTextures() const {
    for (int32_t id : textureIds)
      if (id != 0) return true;
    return false;
  }
  // Binds no effect: the installed access releases the effect and the textures.
  void Unbind() {
    if (CShaderPackageAccess* access = GetShaderPackageAccess()) access->SetEffect(this, nullptr);
    effect = nullptr;
  }

  // The byte offset of a parameter-block offset inside the package, as parameter descriptors place it.
  static int BlockOffset(int blockOffset);
  // The byte offset of texture-name slot `slot` inside the package (the sky's "Texture_1", "Texture_2").
  static int NameSlotOffset(int slot);

  // ---- The renderer's operations (render/effects/ShaderParamPackage.cpp) ----

  // Releases the bound effect and the textures, frees the names, zeroes the whole block and binds the
  // effect (null: none); a given effect is counted once more and writes its defaults.
  void SetShader(CRenderEffect* newEffect);
  // The bound effect's parameter list, or null.
  CPropertyList* GetShaderFlags() const;
  // Registers and loads every named slot's texture, holds one bind reference each and writes its GL name
  // into the block; unnamed slots keep the GL name the block holds.
  void LoadTextures();
  // Gives back the references of every held texture; the block's GL names stay.
  void ReleaseTextures();
  // The block into the render item's copy.
  void CopyParamsTo(CRenderItem& item) const;
  // The names pairwise (case-insensitively; a missing name matches only a missing one), then the blocks
  // word by word. The effects are not compared.
  bool IsEqual(const CHardwareShaderParamPackage* other) const;
  // Clears this package, then (with another) takes its effect, names and block and loads the textures.
  void CopyFrom(const CHardwareShaderParamPackage* other);
  // Items "ShdN" (effect name), "HSPr" (the block, 228 bytes), "Tx00".."Tx07" (slot names), in both
  // directions. Reading binds the named effect when the registry has it, takes a block of exactly 228
  // bytes, zeroes the GL names of slots without a name and loads the named slots' textures.
  void Serialize(ChunkSaver& saver);
  // The same through the savegame saver.
  void SerializeCurrent();

  CShaderParamBlock block;
  // The texture file names of slots 0..7 (none: no texture).
  CDynamicString textureNames[kTextureSlots];
  // The texture-manager ids of the textures the package holds; 0 when a slot holds none.
  int32_t textureIds[kTextureSlots] = {};
  // The bound render effect, null when none; owned by the renderer (reference counted there).
  CRenderEffect* effect = nullptr;
};

inline int CHardwareShaderParamPackage::BlockOffset(int blockOffset) {
  return static_cast<int>(offsetof(CHardwareShaderParamPackage, block)) + blockOffset;
}

inline int CHardwareShaderParamPackage::NameSlotOffset(int slot) {
  return static_cast<int>(offsetof(CHardwareShaderParamPackage, textureNames) +
                          sizeof(CDynamicString) * static_cast<size_t>(slot));
}
