/*
 * Keeps a material's effects, parameter packages and drawing values consistent while they are set,
 * read, compared and copied. Text goes through a CMaterialBlock, which holds effects by name;
 * CMaterial::Read then turns the names into counted effects and copies the plain values back. Each
 * effect pointer owns one reference in the shared effect registry, and TakeEffect and
 * SetAdvancedEffect are where those references change hands. The GetActive methods choose between
 * the basic and the advanced side at each call, so a change of the settings shows at once.
 */
#include "render/materials/Material.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/log/Console.h"
#include "core/settings/RenderingFeel.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/textures/TextureManager.h"

namespace {

// Reads one whitespace-delimited word of at most kMaxWordLength characters; a longer word is cut and
// logged. False at the end of the file.
bool ReadWord(CInputFile& file, std::string& word) {
  char buffer[CMaterial::kMaxWordLength + 2] = {};
  if (file.Scanf("%s", buffer) != 1) {
    word.clear();
    return false;
  }
  word = buffer;
  if (word.size() > static_cast<size_t>(CMaterial::kMaxWordLength)) {
    word.resize(CMaterial::kMaxWordLength);
    if (gConsole)
      gConsole->print(1, "Material: a word longer than %d characters was cut: %.40s...",
                      CMaterial::kMaxWordLength, word.c_str());
  }
  return true;
}

// The integer value of a keyword; false (logged) when the word is no integer.
bool ReadInt(CInputFile& file, const char* keyword, int32_t& value) {
  std::string word;
  if (!ReadWord(file, word)) return false;
  // strtol sets errno only on failure, so an older ERANGE would otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(word.c_str(), &end, 10);
  // Refuses a word without digits, one with trailing characters such as "12abc", and a number
  // outside 32 bits, which strtol itself lets through where long is wider. The caller's value is
  // then left as it was, but the word is used up.
  if (end == word.c_str() || *end != '\0' || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) {
    if (gConsole) gConsole->print(1, "Material: %s has no integer value (%.40s)", keyword, word.c_str());
    return false;
  }
  value = static_cast<int32_t>(parsed);
  return true;
}

bool ReadFlag(CInputFile& file, const char* keyword, uint8_t& flag) {
  int32_t value = 0;
  if (!ReadInt(file, keyword, value)) return false;
  // Only 1 switches a flag on; 2 or -1 reads as off. A word that is no integer keeps the flag's
  // earlier value.
  flag = value == 1 ? 1 : 0;
  return true;
}

bool IsAlphaBlendMode(int32_t mode) {
  return mode == 2 || mode == 4 || mode == 5 || mode == 6;
}

// IsEqual compares obstacles through this too, so materials that differ only in obstacle 1 against
// 3, or 4 against 5, are equal there.
int32_t ObstacleKind(int32_t obstacle) {
  if (obstacle == 3) return 1;
  if (obstacle == 5) return 4;
  return obstacle;
}

// The intact and destroyed modes count as shown here, since only IsEnabledForObject knows the
// state of the object.
bool Shown(int32_t enabledMode) {
  return enabledMode != CMaterial::ENABLED_NEVER && enabledMode != CMaterial::ENABLED_HIDDEN;
}

// Two absent packages match; one absent and one present do not.
bool SamePackages(const CHardwareShaderParamPackage* a, const CHardwareShaderParamPackage* b) {
  if (!a || !b) return !a && !b;
  return a->IsEqual(b);
}

// Null covers a missing manager, an index outside the table and an entry with an empty name, so
// the writer has a single case in which to leave the line out.
const char* EnvironmentMaterialName(int8_t index) {
  if (index < 0 || !gMaterialManager || index >= gMaterialManager->GetCount()) return nullptr;
  const char* name = gMaterialManager->GetEntry(index).name;
  return *name ? name : nullptr;
}

// A material names its environment material in one byte: an entry beyond index 127 cannot be named
// (the cast would wrap to another entry or to "none"), so it is refused with a line.
int8_t FindEnvironmentMaterial(const char* name) {
  if (!gMaterialManager) return -1;
  const int index = gMaterialManager->FindMaterial(name);
  if (index > INT8_MAX) {
    if (gConsole) {
      gConsole->print(
          2, "Environment material %s is entry %d, beyond the 127 a material can name; none is taken", name,
          index);
    }
    return -1;
  }
  return static_cast<int8_t>(index);
}

}  // namespace

CMaterial::CMaterial(const char* materialName) : name(materialName) {
  package = std::make_unique<CHardwareShaderParamPackage>();
  // The package has to exist by now, because TakeEffect binds the effect to it.
  TakeEffect(gHardwareShaderManager.GetBuiltInEffect(0));
}

// Both pointers give back their own reference, even when they point to the same effect.
CMaterial::~CMaterial() {
  gHardwareShaderManager.ReleaseEffect(effect);
  gHardwareShaderManager.ReleaseEffect(advancedEffect);
  advancedPackage.reset();
  package.reset();
  // The chain goes link by link: a long chain must not recurse as deep as it is long.
  std::unique_ptr<CMaterial> rest = std::move(next);
  while (rest) rest = std::move(rest->next);
}

// Takes over a reference the caller already holds and adds none itself. An effect borrowed from
// elsewhere must be counted before the call, as CopyFrom does, or its count ends one too low.
void CMaterial::TakeEffect(CRenderEffect* counted) {
  gHardwareShaderManager.ReleaseEffect(effect);
  effect = counted;
  package->SetShader(effect);
}

void CMaterial::SetEffectByName(const char* effectName) {
  TakeEffect(effectName ? gHardwareShaderManager.FindEffect(effectName, true)
                        : gHardwareShaderManager.GetBuiltInEffect(0));
}

void CMaterial::SetAdvancedEffect(CRenderEffect* newEffect) {
  // Counts the new effect before releasing the old one: when both are the same, releasing first
  // could drop its last reference.
  if (newEffect) ++newEffect->referenceCount_;
  gHardwareShaderManager.ReleaseEffect(advancedEffect);
  advancedEffect = newEffect;
  if (!advancedEffect) {
    advancedPackage.reset();
    return;
  }
  // A package already there is kept and bound to the new effect; a caller that wants a fresh one
  // sets null first, as Read does.
  if (!advancedPackage) advancedPackage = std::make_unique<CHardwareShaderParamPackage>();
  advancedPackage->SetShader(advancedEffect);
}

void CMaterial::SetAdvancedEffectByName(const char* effectName) {
  CRenderEffect* found = effectName ? gHardwareShaderManager.FindEffect(effectName, true) : nullptr;
  SetAdvancedEffect(found);
  // The lookup returns a counted effect and SetAdvancedEffect adds a count of its own. A count of
  // n goes to n + 1, then n + 2, and this release brings it back to n + 1, the one reference the
  // material holds.
  gHardwareShaderManager.ReleaseEffect(found);
}

const char* CMaterial::GetEffectName() const {
  return effect ? effect->GetName() : nullptr;
}

const char* CMaterial::GetAdvancedEffectName() const {
  return advancedEffect ? advancedEffect->GetName() : nullptr;
}

// The four getters below all ask this test, so effect, package, alpha test and blend mode come
// from the same side as long as the settings do not change between the calls. Without the settings
// group the basic side is used.
bool CMaterial::AdvancedEffectUsable() const {
  return advancedEffect && gRenderingFeel && gRenderingFeel->Enable_shaders_in_objects &&
         gHardwareShaderManager.PixelShadersEnabled() && advancedEffect->IsValid();
}

CRenderEffect* CMaterial::GetActiveEffect() const {
  return AdvancedEffectUsable() ? advancedEffect : effect;
}
CHardwareShaderParamPackage* CMaterial::GetActivePackage() const {
  return AdvancedEffectUsable() ? advancedPackage.get() : package.get();
}
int32_t CMaterial::GetActiveAlphaTest() const {
  return AdvancedEffectUsable() ? shaderAlphaTest : alphaTest;
}
int32_t CMaterial::GetActiveBlendMode() const {
  return AdvancedEffectUsable() ? shaderBlendMode : blendMode;
}

// Asks the basic effect, even while the advanced one is active.
bool CMaterial::NeedsLightmap() const {
  return effect && effect->NeedsLightmap();
}

// Looks at both modes whichever effect is active: a basic mode 0 with a shader mode 2 counts as
// blending even where the advanced effect cannot be used.
bool CMaterial::UsesAlphaBlending() const {
  return IsAlphaBlendMode(blendMode) || IsAlphaBlendMode(shaderBlendMode);
}

// The image remains the property of its texture; the caller must not delete it.
CTextureImage* CMaterial::GetTextureImage() const {
  if (!gTextureManager) return nullptr;
  const int32_t id = gTextureManager->LoadTexture(textureId, 1);
  CTexture* texture = gTextureManager->GetTexture(id);
  return texture ? texture->image.get() : nullptr;
}

int32_t CMaterial::GetObstacleKind() const {
  return ObstacleKind(obstacle);
}

// ---- the text block ------------------------------------------------------------------------------------

void CMaterialBlock::Read(CInputFile& file) {
  // Only these values start afresh. A block that leaves out "blend-mode", for example, keeps what
  // the structure held before, which for a material is its current value.
  twoSided = 0;
  obstacle = 1;
  forcedSortMode = 0;
  effectName.clear();
  advancedEffectName.clear();

  bool shaderAlphaTestRead = false, shaderBlendModeRead = false;
  std::string word, value;
  while (!file.IsEof() && ReadWord(file, word)) {
    if (word == "end-material") break;
    if (word == "hardware-shader-name") {
      // A missing value at the end of the file leaves the loop, not the method, so the shader
      // fallbacks below still apply.
      if (!ReadWord(file, value)) break;
      effectName = value;
    } else if (word == "advanced-hardware-shader-name") {
      if (!ReadWord(file, value)) break;
      if (!value.empty()) advancedEffectName = value;
    } else if (word == "two-sided") {
      ReadFlag(file, "two-sided", twoSided);
    } else if (word == "blend-mode") {
      ReadInt(file, "blend-mode", blendMode);
    } else if (word == "blend-mode-shader") {
      // The |= evaluates its right side every time, so the value word is read even when the flag
      // is already set, and a later bad value does not clear it.
      shaderBlendModeRead |= ReadInt(file, "blend-mode-shader", shaderBlendMode);
    } else if (word == "color-write") {
      ReadFlag(file, "color-write", colorWrite);
    } else if (word == "z-write") {
      ReadFlag(file, "z-write", zWrite);
    } else if (word == "alpha-write") {
      ReadFlag(file, "alpha-write", alphaWrite);
    } else if (word == "alpha-test") {
      ReadInt(file, "alpha-test", alphaTest);
    } else if (word == "alpha-test-shader") {
      shaderAlphaTestRead |= ReadInt(file, "alpha-test-shader", shaderAlphaTest);
    } else if (word == "obstacle") {
      ReadInt(file, "obstacle", obstacle);
    } else if (word == "forced-sort-mode") {
      ReadInt(file, "forced-sort-mode", forcedSortMode);
    } else if (word == "lightmap-shadow") {
      ReadFlag(file, "lightmap-shadow", lightmapShadow);
    } else if (word == "environment-material") {
      if (!ReadWord(file, value)) break;
      // The earlier index is overwritten even when the lookup gives -1.
      if (!value.empty()) environmentMaterial = FindEnvironmentMaterial(value.c_str());
    } else if (word == "enabled") {
      ReadInt(file, "enabled", enabledMode);
    }
    // Any other word is skipped; its value, if any, comes round as the next word.
  }
  // Done after the loop because the basic line may come after the shader line or be missing. With
  // "alpha-test 3" alone both tests become 3; with "alpha-test-shader 1" anywhere in the block the
  // shader test stays 1. A shader value that is no integer counts as not given.
  if (!shaderAlphaTestRead) shaderAlphaTest = alphaTest;
  if (!shaderBlendModeRead) shaderBlendMode = blendMode;
}

// A failed line does not stop the rest; the result is false when at least one failed. The
// enclosing "material" and "end-material" lines are left to the caller.
bool CMaterialBlock::Write(COutputFile& file) const {
  bool ok = true;
  const auto text = [&](const char* keyword, const char* value) {
    ok &= file.Printf("    %s\t%s\n", keyword, value ? value : "") >= 0;
  };
  const auto number = [&](const char* keyword, int32_t value) {
    ok &= file.Printf("    %s\t%d\n", keyword, value) >= 0;
  };
  text("hardware-shader-name", effectName.c_str());
  if (!advancedEffectName.empty()) text("advanced-hardware-shader-name", advancedEffectName.c_str());
  number("two-sided", twoSided);
  number("blend-mode", blendMode);
  number("blend-mode-shader", shaderBlendMode);
  number("color-write", colorWrite);
  number("z-write", zWrite);
  number("alpha-write", alphaWrite);
  number("alpha-test", alphaTest);
  number("alpha-test-shader", shaderAlphaTest);
  number("obstacle", obstacle);
  number("forced-sort-mode", forcedSortMode);
  number("lightmap-shadow", lightmapShadow);
  if (const char* environment = EnvironmentMaterialName(environmentMaterial))
    text("environment-material", environment);
  number("enabled", enabledMode);
  return ok;
}

// The block takes names and plain values, no effect references, so it can be dropped without any
// release.
CMaterialBlock CMaterial::ToBlock() const {
  CMaterialBlock block;
  if (const char* effectName = GetEffectName()) block.effectName = effectName;
  if (const char* advancedName = GetAdvancedEffectName()) block.advancedEffectName = advancedName;
  block.twoSided = twoSided;
  block.blendMode = blendMode;
  block.shaderBlendMode = shaderBlendMode;
  block.colorWrite = colorWrite;
  block.zWrite = zWrite;
  block.alphaWrite = alphaWrite;
  block.alphaTest = alphaTest;
  block.shaderAlphaTest = shaderAlphaTest;
  block.obstacle = obstacle;
  block.enabledMode = enabledMode;
  block.forcedSortMode = forcedSortMode;
  block.environmentMaterial = environmentMaterial;
  block.lightmapShadow = lightmapShadow;
  return block;
}

void CMaterial::Read(CInputFile& file) {
  // Starting from the current values is what lets a keyword missing from the text keep its present
  // setting.
  CMaterialBlock block = ToBlock();
  block.Read(file);
  // A block without a name draws with built-in effect 0; a named effect writes its defaults once more.
  if (block.effectName.empty()) {
    TakeEffect(gHardwareShaderManager.GetBuiltInEffect(0));
  } else {
    TakeEffect(gHardwareShaderManager.FindEffect(block.effectName.c_str(), true));
    if (effect) effect->InitParameterDefaults(*package);
  }
  // Clearing first also deletes the advanced package, so parameters set for the previous advanced
  // effect cannot carry over into the new one.
  SetAdvancedEffect(nullptr);
  if (!block.advancedEffectName.empty()) {
    SetAdvancedEffectByName(block.advancedEffectName.c_str());
    if (advancedEffect) advancedEffect->InitParameterDefaults(*advancedPackage);
  }
  twoSided = block.twoSided;
  blendMode = block.blendMode;
  shaderBlendMode = block.shaderBlendMode;
  colorWrite = block.colorWrite;
  zWrite = block.zWrite;
  alphaWrite = block.alphaWrite;
  alphaTest = block.alphaTest;
  shaderAlphaTest = block.shaderAlphaTest;
  obstacle = block.obstacle;
  enabledMode = block.enabledMode;
  forcedSortMode = block.forcedSortMode;
  environmentMaterial = block.environmentMaterial;
  lightmapShadow = block.lightmapShadow;
}

bool CMaterial::Write(COutputFile& file) const {
  return ToBlock().Write(file);
}

// Compares what the material means rather than each raw value: enabled modes 1, 4 and 5 are equal
// to each other, as are 0 and 3. The name, the triangle end, the spare value and the chain are
// left out, and effects are compared by pointer.
bool CMaterial::IsEqual(const CMaterial& other) const {
  return textureId == other.textureId && textureRegistered == other.textureRegistered &&
         twoSided == other.twoSided && alphaTest == other.alphaTest &&
         shaderAlphaTest == other.shaderAlphaTest && ObstacleKind(obstacle) == ObstacleKind(other.obstacle) &&
         forcedSortMode == other.forcedSortMode && effect == other.effect &&
         advancedEffect == other.advancedEffect && Shown(enabledMode) == Shown(other.enabledMode) &&
         blendMode == other.blendMode && shaderBlendMode == other.shaderBlendMode &&
         colorWrite == other.colorWrite && zWrite == other.zWrite && alphaWrite == other.alphaWrite &&
         lightmapShadow == other.lightmapShadow && environmentMaterial == other.environmentMaterial &&
         SamePackages(package.get(), other.package.get()) &&
         SamePackages(advancedPackage.get(), other.advancedPackage.get());
}

// Unlike IsEqual, this compares the enabled mode exactly, because modes 4 and 5 show on different
// objects. It leaves out the obstacle, the lightmap shadow, the environment material and the
// texture's registered mark.
bool CMaterial::IsSameRenderState(const CMaterial& other) const {
  return textureId == other.textureId && twoSided == other.twoSided && alphaTest == other.alphaTest &&
         shaderAlphaTest == other.shaderAlphaTest && forcedSortMode == other.forcedSortMode &&
         effect == other.effect && advancedEffect == other.advancedEffect &&
         enabledMode == other.enabledMode && blendMode == other.blendMode &&
         shaderBlendMode == other.shaderBlendMode && colorWrite == other.colorWrite &&
         zWrite == other.zWrite && alphaWrite == other.alphaWrite &&
         SamePackages(package.get(), other.package.get()) &&
         SamePackages(advancedPackage.get(), other.advancedPackage.get());
}

void CMaterial::CopyFrom(const CMaterial& other) {
  if (&other == this) return;
  name.Set(other.name.Get());
  textureId = other.textureId;
  textureRegistered = other.textureRegistered;
  twoSided = other.twoSided;
  alphaTest = other.alphaTest;
  shaderAlphaTest = other.shaderAlphaTest;
  obstacle = other.obstacle;
  forcedSortMode = other.forcedSortMode;
  // TakeEffect keeps the reference it is given, so the copy needs one of its own;
  // SetAdvancedEffect counts for itself. Both effects are set before the parameters are copied,
  // since that binds the packages and creates or removes the advanced one.
  if (other.effect) ++other.effect->referenceCount_;
  TakeEffect(other.effect);
  SetAdvancedEffect(other.advancedEffect);
  package->CopyFrom(other.package.get());
  if (advancedPackage) advancedPackage->CopyFrom(other.advancedPackage.get());
  // The intact and destroyed modes become "always", so a copy of a mode 4 material also shows on
  // intact objects; modes 0 and 3 are kept. IsEqual treats such a copy's mode as equal to the
  // source's, IsSameRenderState does not.
  enabledMode = Shown(other.enabledMode) ? ENABLED_ALWAYS : other.enabledMode;
  blendMode = other.blendMode;
  shaderBlendMode = other.shaderBlendMode;
  colorWrite = other.colorWrite;
  zWrite = other.zWrite;
  alphaWrite = other.alphaWrite;
  environmentMaterial = other.environmentMaterial;
  lightmapShadow = other.lightmapShadow;
}

bool CMaterial::IsEnabledForObject(bool destroyed, bool randomDestruction, int32_t randomNumber, int& counter,
                                   int count) const {
  bool shown = Shown(enabledMode);
  if (enabledMode == ENABLED_INTACT && destroyed) shown = false;
  if (enabledMode == ENABLED_DESTROYED) {
    if (!destroyed) shown = false;
    // With random destruction one mode 4 material is picked: for 3 of them and random number 7, 7
    // % 3 = 1 shows the second. The count test comes first to avoid a division by zero.
    if (randomDestruction && count > 0 && randomNumber % count != counter) shown = false;
    // Advances for hidden mode 4 materials too, since the counter is the material's place among
    // them. The caller must therefore ask every material of the object in the same order, without
    // stopping at the first one shown.
    ++counter;
  }
  return shown;
}
