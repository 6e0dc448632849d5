#pragma once
// The script fixture with a scene: an object manager with its root (gObjectManager), deleted before the
// script system closes, and helpers that make named objects of a script class.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/templates/BaseTemplate.h"
#include "tests/script/ScriptFixture.h"

namespace test {

class SceneScriptFixture : public ScriptFixture {
 protected:
  void SetUp() override {
    ScriptFixture::SetUp();
    manager_ = std::make_unique<CObjectManager>();
    manager_->CreateSceneRoot();
  }
  void TearDown() override {
    manager_.reset();
    ScriptFixture::TearDown();
  }

  // A new object under the parent (the root by default), named `name`, of the script class `luaClass`
  // (none: its template's, or "CBaseObject").
  CBaseObject* Make(const char* name, const char* luaClass = nullptr, CBaseObject* parent = nullptr) {
    CBaseObject* object = manager_->AddObject(new CBaseObject(), parent);
    object->Rename(name);
    if (luaClass) object->LUA_class.Set(luaClass);
    return object;
  }
  // Takes the object off its parent's chain and deletes it with its subtree.
  static void Delete(CBaseObject* object) {
    if (object->belongsTo) object->belongsTo->RemoveChild(object);
    delete object;
  }
  // Sets the global to the object, typed by its script class.
  void SetGlobal(const char* name, CBaseObject* object) {
    gLua.PushObject(object);
    lua_setglobal(L(), name);
  }

  std::unique_ptr<CObjectManager> manager_;
};

}  // namespace test
