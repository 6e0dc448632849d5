/*
 * Keeps the list of render effects, ordered by name without regard to case, and the Cg context,
 * profiles and fallback programs beside it. Init picks the profiles, registers the built-in
 * effects and then scans the shader folder; Close undoes this, and Init can run again afterwards.
 * The list owns the effects, while the built-in table and the default effect are plain pointers
 * into it. Lookups by name or built-in index add a reference that ReleaseEffect takes back, but a
 * count of zero destroys nothing by itself: unused effects go in RefreshShaderFiles or Close.
 */
#include "render/effects/HardwareShaderManager.h"

#include <GL/gl.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/log/Console.h"
#include "core/settings/RenderingFeel.h"
#include "core/storage/FileFinder.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/RenderEffect.h"
#include "render/shaders/HardwareShaderEffect.h"

CHardwareShaderManager gHardwareShaderManager;

namespace {

// The fallback programs: the vertex one passes the position through, the fragment one writes zero.
const char* const kFallbackVertexSource = "void main() { gl_Position = gl_Vertex; }\n";
const char* const kFallbackFragmentSource = "void main() { gl_FragColor = vec4(0.0, 0.0, 0.0, 0.0); }\n";

// Turns a null name into an empty one, so the strcasecmp calls below get a valid string.
const char* NameOf(const CRenderEffect& effect) {
  return effect.GetName() ? effect.GetName() : "";
}

// The bare name ".cg" passes too, and FindEffect then strips it to an empty name.
bool EndsWithCg(const std::string& name) {
  return name.size() >= 3 && strcasecmp(name.c_str() + name.size() - 3, ".cg") == 0;
}

// The shader folder exists (as a folder of the "globals" mount or inside its archive).
bool ShaderFolderExists() {
  CFileFinder finder("globals\\", "*");
  while (const char* name = finder.Next()) {
    if (finder.IsDirectory() && strcasecmp(name, "HardwareShaders") == 0) return true;
  }
  return false;
}

}  // namespace

CHardwareShaderManager::CHardwareShaderManager() = default;

// After an explicit Close this does nothing, because initialised_ is already false.
CHardwareShaderManager::~CHardwareShaderManager() {
  Close();
}

// A setting that is unknown to Cg or unsupported by the GL is reported and replaced by the latest
// profile of the class; an empty or null setting gets that profile without a message. The result
// can still be CG_PROFILE_UNKNOWN, so callers test it.
CGprofile CHardwareShaderManager::ChooseProfile(const char* settingName, const char* message,
                                                CGGLenum profileClass) {
  CGprofile profile = CG_PROFILE_UNKNOWN;
  const bool named = settingName && *settingName;
  if (named) {
    profile = cgGetProfile(settingName);
    if (profile != CG_PROFILE_UNKNOWN && !cgGLIsProfileSupported(profile)) profile = CG_PROFILE_UNKNOWN;
    if (profile == CG_PROFILE_UNKNOWN && gConsole) gConsole->print(1, message, settingName);
  }
  if (profile == CG_PROFILE_UNKNOWN) profile = cgGLGetLatestProfile(profileClass);
  return profile;
}

CGprogram CHardwareShaderManager::MakeFallbackProgram(const char* source, CGprofile profile) {
  // The options apply to later compiles for the profile, so they are set before the program is
  // created.
  cgGLSetOptimalOptions(profile);
  CGprogram program = cgCreateProgram(context_, CG_SOURCE, source, profile, "main", nullptr);
  CheckCgError();
  cgGLLoadProgram(program);
  CheckCgError();
  return program;
}

void CHardwareShaderManager::Init() {
  if (initialised_) return;
  initialised_ = true;
  context_ = cgCreateContext();
  vertexProfile_ = CG_PROFILE_UNKNOWN;
  fragmentProfile_ = CG_PROFILE_UNKNOWN;

  // Without a settings object both kinds of shader count as enabled.
  const bool pixelOn = !gRenderingFeel || gRenderingFeel->Enable_pixel_shaders;
  const bool vertexOn = !gRenderingFeel || gRenderingFeel->Enable_vertex_shaders;
  const bool fragmentPossible = pixelOn && cgGLIsProfileSupported(CG_PROFILE_ARBFP1);
  const bool vertexPossible = vertexOn && cgGLIsProfileSupported(CG_PROFILE_ARBVP1);

  if (fragmentPossible) {
    fragmentProfile_ =
        ChooseProfile(gRenderingFeel ? gRenderingFeel->Pixel_shader_profile.Get() : nullptr,
                      "Pixel profile: %s not supported. Switching to default.\n", CG_GL_FRAGMENT);
    if (fragmentProfile_ != CG_PROFILE_UNKNOWN) {
      fallbackFragment_ = MakeFallbackProgram(kFallbackFragmentSource, fragmentProfile_);
    }
  }
  // Vertex programs only ever run beside fragment programs.
  if (fragmentProfile_ != CG_PROFILE_UNKNOWN && vertexPossible) {
    vertexProfile_ = ChooseProfile(gRenderingFeel ? gRenderingFeel->Vertex_shader_profile.Get() : nullptr,
                                   "Vertex profile: %s not supported. Switching to default.\n", CG_GL_VERTEX);
    if (vertexProfile_ != CG_PROFILE_UNKNOWN) {
      fallbackVertex_ = MakeFallbackProgram(kFallbackVertexSource, vertexProfile_);
    }
  }
  if (gConsole) {
    gConsole->print("HSM profiles - vertex: %s, fragment: %s\n", cgGetProfileString(vertexProfile_),
                    cgGetProfileString(fragmentProfile_));
  }
  CheckCgError();

  // These resources and the built-in effects come before the folder scan: a .cg file named like a
  // built-in then finds that effect and registers no second one.
  CreateFixedFunctionResources();
  CreateBuiltInEffects();
  defaultEffect_ = builtIns_[kDefaultEffectIndex];
  CheckCgError();

  RefreshShaderFiles();
  CheckCgError();
}

void CHardwareShaderManager::CreateBuiltInEffects() {
  // Made by index with their names, declared and registered in index order; an index without an
  // effect class stays empty.
  for (int index = 0; index < kBuiltInEffectCount; ++index) {
    std::unique_ptr<CRenderEffect> effect = CreateFixedFunctionEffect(index);
    builtIns_[static_cast<size_t>(index)] = nullptr;
    if (!effect) continue;
    // RegisterEffect calls Load, so the parameters have to be declared before it.
    effect->DeclareParameters();
    const std::string name = effect->GetName();
    builtIns_[static_cast<size_t>(index)] = RegisterEffect(name.c_str(), std::move(effect));
  }
}

void CHardwareShaderManager::Close() {
  if (!initialised_) return;
  if (fallbackFragment_) cgDestroyProgram(fallbackFragment_);
  if (fallbackVertex_) cgDestroyProgram(fallbackVertex_);
  fallbackFragment_ = nullptr;
  fallbackVertex_ = nullptr;
  // Destroys the effects while the Cg context still exists; the raw pointers to them are cleared
  // right after.
  effects_.clear();
  builtIns_.fill(nullptr);
  ReleaseFixedFunctionResources();
  defaultEffect_ = nullptr;
  if (context_) cgDestroyContext(context_);
  context_ = nullptr;
  vertexProfile_ = CG_PROFILE_UNKNOWN;
  fragmentProfile_ = CG_PROFILE_UNKNOWN;
  initialised_ = false;
}

// Needs both a profile chosen in Init and the current setting. Switching the setting off takes
// effect at once; switching it on helps only if Init had found a profile.
bool CHardwareShaderManager::VertexShadersEnabled() const {
  return vertexProfile_ != CG_PROFILE_UNKNOWN && (!gRenderingFeel || gRenderingFeel->Enable_vertex_shaders);
}

bool CHardwareShaderManager::PixelShadersEnabled() const {
  return fragmentProfile_ != CG_PROFILE_UNKNOWN && (!gRenderingFeel || gRenderingFeel->Enable_pixel_shaders);
}

// A null name means "#Texture&Light". An empty one, also what ".cg" becomes, gives the default
// effect if create is set and null otherwise. With create, an unknown name gets a new shader
// effect, whether or not a file for it exists. Each non-null result carries one reference.
CRenderEffect* CHardwareShaderManager::FindEffect(const char* name, bool create) {
  std::string buffer(name ? name : "#Texture&Light");
  if (buffer.size() > kMaxNameLength) buffer.resize(kMaxNameLength);
  if (EndsWithCg(buffer)) buffer.resize(buffer.size() - 3);
  if (buffer.empty()) {
    if (!create || !defaultEffect_) return nullptr;
    ++defaultEffect_->referenceCount_;
    return defaultEffect_;
  }
  for (const auto& effect : effects_) {
    if (strcasecmp(NameOf(*effect), buffer.c_str()) == 0) {
      ++effect->referenceCount_;
      return effect.get();
    }
  }
  if (!create) return nullptr;
  CRenderEffect* effect = RegisterEffect(buffer.c_str(), nullptr);
  ++effect->referenceCount_;
  return effect;
}

CRenderEffect* CHardwareShaderManager::GetBuiltInEffect(int index) {
  if (index < 0 || index >= kBuiltInEffectCount || !builtIns_[index]) return nullptr;
  ++builtIns_[index]->referenceCount_;
  return builtIns_[index];
}

void CHardwareShaderManager::ReleaseEffect(CRenderEffect* effect) {
  if (effect) --effect->referenceCount_;
}

// Walks back from the end past names that are not less than the new one. With "a" and "c" in the
// list, "b" passes "c", stops at "a" and gets index 1; an equal name would go before the existing
// one.
size_t CHardwareShaderManager::InsertionIndex(const char* name) const {
  size_t at = effects_.size();
  while (at > 0 && !(strcasecmp(NameOf(*effects_[at - 1]), name ? name : "") < 0)) --at;
  return at;
}

// A null effect stands for a shader effect made from the name. The position comes from the
// effect's own name, not the argument. The returned pointer survives later insertions, since the
// vector moves only the owning pointers.
CRenderEffect* CHardwareShaderManager::RegisterEffect(const char* name,
                                                      std::unique_ptr<CRenderEffect> effect) {
  if (!effect) effect = std::make_unique<CHardwareShaderEffect>(name);
  effect->Load();
  CRenderEffect* registered = effect.get();
  effects_.insert(effects_.begin() + static_cast<std::ptrdiff_t>(InsertionIndex(registered->GetName())),
                  std::move(effect));
  return registered;
}

void CHardwareShaderManager::ReloadEffect(CRenderEffect* effect) {
  if (!effect) return;
  // Waits until the GL has finished the commands already issued before the effect's resources are
  // unloaded.
  glFlush();
  glFinish();
  effect->Unload();
  effect->Load();
  BindFallbackPrograms();
}

void CHardwareShaderManager::ReloadAllEffects() {
  for (const auto& effect : effects_) ReloadEffect(effect.get());
}

void CHardwareShaderManager::RefreshShaderFiles() {
  // Marks the unreferenced shader effects; the scan clears the mark of those with a file, and the
  // rest are erased at the end. Built-ins are exempt because builtIns_ and defaultEffect_ point at
  // them.
  for (const auto& effect : effects_) effect->stale_ = !effect->IsBuiltIn() && effect->referenceCount_ == 0;

  bool anyFile = false;
  CFileFinder finder(kShaderFolder, "*.cg");
  while (const char* found = finder.Next()) {
    if (finder.IsDirectory()) continue;
    anyFile = true;
    std::string name(found);
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The lower-case copy has the same length, so its index fits the original: "Glow.CG" is cut to
    // "Glow" with its case kept.
    name.resize(lower.find(".cg"));
    if (name.empty()) continue;  // ".cg" alone names nothing
    if (CRenderEffect* effect = FindEffect(name.c_str(), false)) {
      effect->stale_ = false;
      // Takes back the reference FindEffect added, so the scan leaves counts unchanged.
      --effect->referenceCount_;
    } else {
      RegisterEffect(name.c_str(), nullptr);
    }
  }
  // An existing but empty folder gives no message.
  if (!anyFile && !ShaderFolderExists() && gConsole) {
    gConsole->print(2, "No shader folder %s: only the built-in effects exist", kShaderFolder);
  }

  std::erase_if(effects_, [](const std::unique_ptr<CRenderEffect>& effect) { return effect->stale_; });
}

// Replaces whatever programs were bound and leaves both profiles disabled, so the fallbacks stay
// bound without running.
void CHardwareShaderManager::BindFallbackPrograms() {
  if (fallbackFragment_) {
    cgGLEnableProfile(fragmentProfile_);
    CheckCgError();
    cgGLBindProgram(fallbackFragment_);
    CheckCgError();
    cgGLDisableProfile(fragmentProfile_);
    CheckCgError();
  }
  if (fallbackVertex_) {
    cgGLEnableProfile(vertexProfile_);
    CheckCgError();
    cgGLBindProgram(fallbackVertex_);
    CheckCgError();
    cgGLDisableProfile(vertexProfile_);
    CheckCgError();
  }
}

void CHardwareShaderManager::CheckCgError() {
  // cgGetError also clears the error, so each check reports what happened since the previous one.
  const CGerror error = cgGetError();
  if (error != CG_NO_ERROR && gConsole) gConsole->print(1, "CG error: %s\n", cgGetErrorString(error));
}

// Adds no reference. The index is a place in the sorted list, so it can shift when effects are
// registered or erased; outside the list the result is null.
CRenderEffect* CHardwareShaderManager::GetEffect(int index) const {
  return index >= 0 && index < GetEffectCount() ? effects_[static_cast<size_t>(index)].get() : nullptr;
}
