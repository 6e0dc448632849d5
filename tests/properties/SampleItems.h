/*
 * Declares the classes whose members the property tests write as text and read back, together with
 * a fake shader package. CSample derives from CSampleBase, holds a CSampleNested, and passes its
 * Shader member to whichever package access is registered. The member initialisers are the
 * defaults that tests compare against when a property was not read.
 */
#pragma once
// Small reflected classes with one member of every property kind, for the property tests.

#include <cstdint>
#include <map>
#include <string>

#include "core/reflection/Item.h"
#include "core/reflection/PropertyList.h"
#include "core/reflection/ShaderPackageAccess.h"
#include "properties/PropertyListBuilder.h"

namespace test {

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};

// Stands in for the renderer's shader parameter package.
struct FakePackage {
  std::string effect;
  float strength = 0;
  // Raised by LoadTextures. CopyFrom assigns the whole struct, so the count is copied along with
  // the effect.
  int texturesLoaded = 0;
};

// A shader package access over FakePackage: every effect has one float parameter "Strength".
class FakePackageAccess : public CShaderPackageAccess {
 public:
  FakePackageAccess();
  // A null name is stored as an empty one, which GetEffectName reports as null again.
  void SetEffect(void* package, const char* name) override { Package(package).effect = name ? name : ""; }
  const char* GetEffectName(const void* package) const override {
    const auto& p = *static_cast<const FakePackage*>(package);
    return p.effect.empty() ? nullptr : p.effect.c_str();
  }
  // There are no parameters until an effect has been set.
  CPropertyList* GetParameterList(const void* package) const override {
    return static_cast<const FakePackage*>(package)->effect.empty() ? nullptr : &parameters_;
  }
  void LoadTextures(void* package) override { ++Package(package).texturesLoaded; }
  void CopyFrom(void* destination, const void* source) override {
    Package(destination) = *static_cast<const FakePackage*>(source);
  }

 private:
  // The cast is unchecked: the pointer must be to a FakePackage.
  static FakePackage& Package(void* p) { return *static_cast<FakePackage*>(p); }
  // Mutable because the const GetParameterList hands out a pointer to a list that can be changed.
  mutable CPropertyList parameters_;
};

class CSampleNested : public CItem {
 public:
  const char* GetClassName() const override { return "CSampleNested"; }
  CPropertyList* GetPropertyList() const override { return &List(); }
  static CPropertyList& List();

  char Name[16] = "inner";
  int32_t depth = 3;
};

class CSampleBase : public CItem {
 public:
  const char* GetClassName() const override { return "CSampleBase"; }
  CPropertyList* GetPropertyList() const override { return &List(); }
  static CPropertyList& List();

  char Name[20] = "sample";
  int32_t Version = 1;
};

class CSample : public CSampleBase {
 public:
  CSample();
  const char* GetClassName() const override { return "CSample"; }
  CPropertyList* GetPropertyList() const override { return &List(); }
  static CPropertyList& List();

  Vec4 Position;
  int32_t Count = -7;
  float Speed = 0.5f;
  // Room for nine characters and the terminator.
  char Label[10] = "crate";
  int32_t Enabled = 1;
  int32_t Mode = 2;
  // Above 2147483647, so treating the value as signed anywhere would change it.
  uint32_t Mask = 4000000000u;
  CDynamicString Script;
  CIntListGrid Grid{2, 2};
  int32_t Hidden = 9;  // internal marker, never written
  CSampleNested Inner;
  FakePackage Shader;
};

extern const char* const kModeNames[];

}  // namespace test
