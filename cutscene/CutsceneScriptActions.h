#pragma once
// The two cutscene actions that hand control to the game's scripts when the timeline begins them: a
// script line runs Lua source, an object script calls a method of a named scene object (or runs a
// statement with it as self). Both run once, also when the step time is already past them, and only
// while the script system runs in game mode. Main thread.

#include <string>

#include "cutscene/CutsceneAction.h"
#include "cutscene/CutsceneObjectAction.h"

class CCutsceneActionLuaScript : public CCutsceneAction {
 public:
  const char* GetClassName() const override { return "CCutsceneActionLuaScript"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  const char* GetTypeCaption() const override { return LuaScriptTypeName(); }
  bool HasFreeLength() const override { return false; }
  bool ConflictsWith(const CCutsceneAction&) const override { return false; }
  // Turns each backslash-n of the text into a line break in place, then runs it.
  void Begin(bool alreadyOver) override;
  void Update(float) override {}
  void Finish() override {}
  void ResetTarget() override {}
  // The common items, then "LSsc".
  const char* Serialize(ChunkSaver& saver) override;

  // An empty or missing text leaves none.
  void SetScript(const char* text);
  const char* GetScript() const { return script_.empty() ? nullptr : script_.c_str(); }

 private:
  std::string script_;
};

class CCutsceneActionLuaObjectScript : public CCutsceneObjectAction {
 public:
  const char* GetClassName() const override { return "CCutsceneActionLuaObjectScript"; }
  static void BuildPropertyList(CPropertyList& list);
  CPropertyList* GetPropertyList() const override;
  const char* GetTypeCaption() const override { return LuaObjectScriptTypeName(); }
  bool HasFreeLength() const override { return false; }
  bool ConflictsWith(const CCutsceneAction&) const override { return false; }
  // Calls the method (or runs the statement) on the target.
  void Begin(bool alreadyOver) override;
  void Update(float) override {}
  void Finish() override {}
  void ResetTarget() override {}
  // The common items, "AarN", then "LOSs".
  const char* Serialize(ChunkSaver& saver) override;

  void SetMethod(const char* text) { method_ = text ? text : ""; }
  const char* GetMethod() const { return method_.empty() ? nullptr : method_.c_str(); }

 private:
  std::string method_;
};
