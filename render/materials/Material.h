#pragma once
// CMaterial: how one part of a mesh or of the terrain is drawn: its texture, its render effect with that
// effect's parameter package, an optional advanced effect (with its own package) for machines with
// fragment programs, blend mode, alpha test and write masks, sorting and obstacle values, an environment
// material and the rule for which objects show it. Materials of one mesh form a chain (each owns the
// next) whose triangle ends rise along it.
//
// The text block (Read, Write) is the lines between the mesh template's "material" and "end-material":
// four spaces, a keyword, a tab and a value, "hardware-shader-name" first and "enabled" last. Words are
// read up to kMaxWordLength characters; a longer one is cut and logged.
//
// Main thread.

#include <cstdint>
#include <memory>
#include <string>

#include "properties/DynamicString.h"
#include "properties/HardwareShaderParamPackage.h"

class CInputFile;
class COutputFile;
class CRenderEffect;
class CTextureImage;

// The values of one material text block as its words give them, the effects by name. CMaterial reads and
// writes its block through it; a reader that keeps materials of its own (the mesh data's batches) takes
// the values from it without touching the effect registry.
struct CMaterialBlock {
  std::string effectName;          // "hardware-shader-name"; empty when the block names none
  std::string advancedEffectName;  // "advanced-hardware-shader-name"; empty: none
  uint8_t twoSided = 0;
  int32_t blendMode = 0;
  int32_t shaderBlendMode = 0;
  uint8_t colorWrite = 1;
  uint8_t zWrite = 1;
  uint8_t alphaWrite = 0;
  int32_t alphaTest = 1;
  int32_t shaderAlphaTest = 1;
  int32_t obstacle = 1;
  int32_t enabledMode = 1;
  int32_t forcedSortMode = 0;
  int8_t environmentMaterial = -1;  // index into the environment-material table; -1 none
  uint8_t lightmapShadow = 1;

  // Resets two-sided (off), the obstacle (1), the forced sort mode (0) and both effect names, then reads
  // the keyword lines over the other values up to "end-material" or the end of the file. A shader alpha
  // test or shader blend mode that the block does not give takes the basic one.
  void Read(CInputFile& file);
  // The lines in their order: "hardware-shader-name" first (an empty value without a name), the advanced
  // effect's line only with a name, the environment material only when the table names it, "enabled"
  // last.
  bool Write(COutputFile& file) const;
};

class CMaterial {
 public:
  static constexpr int kMaxWordLength = 259;

  // Enabled modes: never shown, on intact objects only, on destroyed ones only.
  enum EEnabledMode : int32_t {
    ENABLED_NEVER = 0,
    ENABLED_ALWAYS = 1,
    ENABLED_HIDDEN = 3,
    ENABLED_DESTROYED = 4,
    ENABLED_INTACT = 5,
  };

  // The name copied; built-in effect 0 ("#Texture&Light") bound to a new package.
  explicit CMaterial(const char* name);
  // Releases both effects, deletes the packages and the rest of the chain.
  ~CMaterial();
  CMaterial(const CMaterial&) = delete;
  CMaterial& operator=(const CMaterial&) = delete;

  // The effect of the name (created as a file effect when unknown), or built-in effect 0 without one.
  void SetEffectByName(const char* name);
  // The advanced effect of the name (created when unknown) or none; the advanced package exists exactly
  // while an advanced effect is set.
  void SetAdvancedEffectByName(const char* name);
  void SetAdvancedEffect(CRenderEffect* effect);
  const char* GetEffectName() const;
  const char* GetAdvancedEffectName() const;

  // The advanced effect's settings when it may be used (set, "Enable_shaders_in_objects" on, fragment
  // programs enabled, valid); else the basic ones.
  bool AdvancedEffectUsable() const;
  CRenderEffect* GetActiveEffect() const;
  CHardwareShaderParamPackage* GetActivePackage() const;
  int32_t GetActiveAlphaTest() const;
  int32_t GetActiveBlendMode() const;

  bool NeedsLightmap() const;
  // Either blend mode is one of the alpha modes (2, 4, 5, 6).
  bool UsesAlphaBlending() const;
  // The texture loaded with its pixels kept; null when it does not load.
  CTextureImage* GetTextureImage() const;
  // The obstacle value with 3 answered as 1 and 5 as 4.
  int32_t GetObstacleKind() const;

  // The text block (CMaterialBlock): Read resets the effect to built-in effect 0 and the flags the block
  // always sets, then reads up to "end-material" or the end of the file; a named effect is created when
  // the registry does not know it.
  void Read(CInputFile& file);
  bool Write(COutputFile& file) const;

  bool IsEqual(const CMaterial& other) const;
  bool IsSameRenderState(const CMaterial& other) const;
  // Everything but the triangle end, the spare value and the chain link.
  void CopyFrom(const CMaterial& other);

  // Whether the material shows on a mesh object: the object's destroyed flag, its template's
  // "Random_destruction_shader" setting and its "Mesh_random_number"; counter runs over the template's
  // materials of mode 4 (started at 0 per object), count is their number.
  bool IsEnabledForObject(bool destroyed, bool randomDestruction, int32_t randomNumber, int& counter,
                          int count) const;

  CDynamicString name;
  int32_t textureId = 0;
  int32_t spare = 0;
  int32_t triangleEnd = 0;
  uint8_t twoSided = 0;
  int32_t blendMode = 0;
  int32_t shaderBlendMode = 0;
  uint8_t colorWrite = 1;
  uint8_t zWrite = 1;
  uint8_t alphaWrite = 0;
  int32_t alphaTest = 1;
  int32_t shaderAlphaTest = 1;
  int32_t obstacle = 1;
  int32_t enabledMode = ENABLED_ALWAYS;
  int32_t forcedSortMode = 0;
  int32_t textureRegistered = 0;
  int8_t environmentMaterial = -1;
  uint8_t lightmapShadow = 1;
  CRenderEffect* effect = nullptr;
  CRenderEffect* advancedEffect = nullptr;
  std::unique_ptr<CHardwareShaderParamPackage> package;
  std::unique_ptr<CHardwareShaderParamPackage> advancedPackage;
  std::unique_ptr<CMaterial> next;

 private:
  // Replaces the basic effect by a counted one and binds it to the package.
  void TakeEffect(CRenderEffect* counted);
  CMaterialBlock ToBlock() const;
};
