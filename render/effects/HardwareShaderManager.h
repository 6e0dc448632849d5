#pragma once
// CHardwareShaderManager (gHardwareShaderManager): the registry of every render effect. It owns the
// shader runtime's context, picks the vertex and fragment profiles from the Rendering settings, keeps two
// fallback programs (position through; zero colour) that stay bound between frames, holds the seventeen
// built-in effects by index and one effect for every ".cg" file of the shader folder, all kept sorted by
// name (case-insensitively), and hands them out counted: every lookup raises the effect's count, every
// ReleaseEffect lowers it. Effects are deleted only by a rescan (file effects whose file went and that
// nobody holds) or by Close.
//
// Main thread only, with the GL context current; the registry has no lock.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cg/Cg.h"

class CRenderEffect;

class CHardwareShaderManager {
 public:
  static constexpr int kBuiltInEffectCount = 17;
  static constexpr int kDefaultEffectIndex = 2;  // "#Texture&ConstantColor"
  static constexpr const char* kShaderFolder = "globals\\HardwareShaders\\";
  static constexpr int kMaxNameLength = 259;

  CHardwareShaderManager();
  // Closes the registry.
  ~CHardwareShaderManager();
  CHardwareShaderManager(const CHardwareShaderManager&) = delete;
  CHardwareShaderManager& operator=(const CHardwareShaderManager&) = delete;

  // Creates the runtime context, chooses the profiles, makes the fallback programs, creates the built-in
  // effects and scans the shader folder; logs "HSM profiles - vertex: %s, fragment: %s". Runs once per
  // renderer lifetime (the first context's start); a second call returns at once.
  void Init();
  // Destroys the fallback programs, every effect and the context. Nothing when not initialised; Init may
  // run again afterwards (a new renderer lifetime).
  void Close();
  bool IsInitialised() const { return initialised_; }

  // A vertex (fragment) profile was found and the Rendering setting "Enable_vertex_shaders"
  // ("Enable_pixel_shaders") is on.
  bool VertexShadersEnabled() const;
  bool PixelShadersEnabled() const;

  // The effect of the name, counted; null when there is none and `create` is false. The name is matched
  // case-insensitively, without a ".cg" ending; no name means "#Texture&Light"; an empty one finds nothing,
  // or with `create` the default effect. With `create` an unknown name registers a file effect of it.
  CRenderEffect* FindEffect(const char* name, bool create);
  // Built-in effect 0..16, counted; null for any other index and for an index whose effect does not exist.
  CRenderEffect* GetBuiltInEffect(int index);
  // Gives back one count; the effect stays registered.
  void ReleaseEffect(CRenderEffect* effect);
  // Loads the effect (a new file effect of the name when none is given) and inserts it after every name
  // that sorts lower; its count is unchanged.
  CRenderEffect* RegisterEffect(const char* name, std::unique_ptr<CRenderEffect> effect);
  // Waits for the GL, unloads and loads the effect (every effect), and binds the fallback programs.
  void ReloadEffect(CRenderEffect* effect);
  void ReloadAllEffects();
  // Rescans the shader folder: new files get effects, effects of vanished files that nobody holds are
  // deleted, the counts of the others are unchanged. A missing folder is logged and leaves no file effect.
  void RefreshShaderFiles();
  // Binds the fallback programs and leaves both profiles disabled; after every flush and after picking.
  void BindFallbackPrograms();
  // Logs the runtime's last error as "CG error: %s" (type 1).
  void CheckCgError();

  CGcontext GetCgContext() const { return context_; }
  CGprofile GetVertexProfile() const { return vertexProfile_; }
  CGprofile GetFragmentProfile() const { return fragmentProfile_; }
  CGprogram GetFallbackVertexProgram() const { return fallbackVertex_; }
  CGprogram GetFallbackFragmentProgram() const { return fallbackFragment_; }
  CRenderEffect* GetDefaultEffect() const { return defaultEffect_; }
  // The registered effects in their sorted order.
  int GetEffectCount() const { return static_cast<int>(effects_.size()); }
  CRenderEffect* GetEffect(int index) const;

 private:
  // Constructs the built-in effects in index order, declares their parameters and registers them.
  void CreateBuiltInEffects();
  // The profile of a setting's name, or the latest of its class (logging `message` for a rejected name).
  CGprofile ChooseProfile(const char* settingName, const char* message, CGGLenum profileClass);
  CGprogram MakeFallbackProgram(const char* source, CGprofile profile);
  // Where an effect of the name goes in the sorted array.
  size_t InsertionIndex(const char* name) const;

  bool initialised_ = false;
  CGcontext context_ = nullptr;
  CGprofile vertexProfile_ = CG_PROFILE_UNKNOWN;
  CGprofile fragmentProfile_ = CG_PROFILE_UNKNOWN;
  CGprogram fallbackFragment_ = nullptr;
  CGprogram fallbackVertex_ = nullptr;
  std::vector<std::unique_ptr<CRenderEffect>> effects_;
  CRenderEffect* defaultEffect_ = nullptr;
  std::array<CRenderEffect*, kBuiltInEffectCount> builtIns_{};
};

extern CHardwareShaderManager gHardwareShaderManager;
