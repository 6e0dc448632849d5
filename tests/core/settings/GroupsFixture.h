#pragma once
// The settings fixture with a stand-in renderer: a shader package access whose effects are plain names,
// the Current scene group's hooks and the scene's steps of the groups, recording their calls.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/reflection/ShaderPackageAccess.h"
#include "core/settings/GlobalFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/settings/SettingsSceneHooks.h"
#include "core/settings/UserInterfaceFeel.h"
#include "properties/HardwareShaderParamPackage.h"
#include "properties/PropertyKinds.h"
#include "tests/core/settings/SettingsFixture.h"

namespace test {

// Effects are names; a package's effect pointer points at the name's record (never read as a
// render effect). Built-in effect n is the effect "BuiltIn<n>".
class StandInRenderer : public CShaderPackageAccess, public CSceneFeelHooks, public CSettingsSceneHooks {
 public:
  struct Effect {
    std::string name;
  };

  void SetEffect(void* package, const char* effectName) override {
    Package(package).effect =
        effectName && *effectName ? reinterpret_cast<CRenderEffect*>(&Find(effectName)) : nullptr;
    ++setEffectCalls;
  }
  const char* GetEffectName(const void* package) const override {
    const auto* p = static_cast<const CHardwareShaderParamPackage*>(package);
    return p->effect ? reinterpret_cast<const Effect*>(p->effect)->name.c_str() : nullptr;
  }
  CPropertyList* GetParameterList(const void*) const override { return nullptr; }
  void LoadTextures(void*) override { ++textureLoads; }
  void CopyFrom(void* destination, const void* source) override {
    Package(destination).effect = static_cast<const CHardwareShaderParamPackage*>(source)->effect;
  }

  void BindBuiltInEffect(CHardwareShaderParamPackage& package, int index) override {
    calls.push_back("BindBuiltInEffect " + std::to_string(index));
    SetEffect(&package, ("BuiltIn" + std::to_string(index)).c_str());
  }
  void UpdateSceneRoot() override { calls.push_back("UpdateSceneRoot"); }
  void ReapplyLightScales() override { calls.push_back("ReapplyLightScales"); }
  void CreateCompositeItem() override {
    calls.push_back(std::string("CreateCompositeItem ") +
                    (gActiveSceneFeel ? NameOf(gActiveSceneFeel->Full_screen_shader) : "no active settings"));
  }

  std::string NameOf(const CHardwareShaderParamPackage& package) const {
    const char* name = GetEffectName(&package);
    return name ? name : "(none)";
  }

  std::vector<std::string> calls;
  int textureLoads = 0;
  int setEffectCalls = 0;

 private:
  static CHardwareShaderParamPackage& Package(void* p) {
    return *static_cast<CHardwareShaderParamPackage*>(p);
  }
  Effect& Find(const std::string& name) {
    auto& slot = effects_[name];
    if (!slot) slot = std::make_unique<Effect>(Effect{name});
    return *slot;
  }
  std::map<std::string, std::unique_ptr<Effect>> effects_;
};

// Gives every written variable of the item's own list a value text of its kind that differs from the
// defaults (packages get an effect name; they need an installed access). Returns how many were set.
inline int SetEveryVariable(CItem& item) {
  int index = 0;
  for (const CPropertyDesc* d = item.GetPropertyList()->GetFirst(); d; d = d->GetNext()) {
    if (d->GetFlags() == CPropertyDesc::FLAG_NOT_WRITTEN) continue;
    const std::string n = std::to_string(++index);
    std::string text;
    switch (d->GetKindCode()) {
      case CPropertyDesc::KIND_VECTOR:
        text = n + ".25 -" + n + ".5 " + n + "e3 0.125";
        break;
      case CPropertyDesc::KIND_INT:
        text = std::to_string(index * 7 - 1000);
        break;
      case CPropertyDesc::KIND_FLOAT:
        text = "-" + n + ".375";
        break;
      case CPropertyDesc::KIND_FIXED_STRING:
        text = "Text no. " + n;
        break;
      case CPropertyDesc::KIND_DYNAMIC_STRING:
        text = "heap text " + n;
        break;
      case CPropertyDesc::KIND_OBJECT:
        text = "Effect" + n;
        break;
      case CPropertyDesc::KIND_BOOL: {
        std::string now;
        d->FormatText(&item, now);
        text = now == "0" ? "1" : "0";
        break;
      }
      case CPropertyDesc::KIND_ENUM: {
        const int count = static_cast<const CEnumPropertyDesc*>(d)->GetValueCount();
        std::string now;
        d->FormatText(&item, now);
        text = std::to_string((std::stoi(now) + 1) % count);
        break;
      }
      default:
        --index;  // headings and separators hold nothing
        continue;
    }
    d->ParseText(&item, text.c_str());
  }
  return index;
}

class GroupsFixture : public SettingsFixture {
 protected:
  void TearDown() override {
    SettingsFixture::TearDown();  // deletes the groups while the stand-in is still installed
    SetShaderPackageAccess(nullptr);
    SetSceneFeelHooks(nullptr);
    SetSettingsSceneHooks(nullptr);
  }
  void InstallRenderer() {
    SetShaderPackageAccess(&renderer_);
    SetSceneFeelHooks(&renderer_);
    SetSettingsSceneHooks(&renderer_);
  }
  std::string Global(const std::string& name) const { return ReadFile(dir_ / "globals" / name); }

  StandInRenderer renderer_;
};

}  // namespace test
