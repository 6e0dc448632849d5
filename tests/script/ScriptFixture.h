#pragma once
// A started console, a file system with the fixture folder mounted as "globals" and "scenes", and a
// started script system (gLua) on a real Lua 5.1 state.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/log/ProcessInfo.h"
#include "platform/tolua/ToLua.h"
#include "script/LuaSystem.h"
#include "tests/core/storage/StorageFixture.h"

namespace test {

class ScriptFixture : public StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    Put("globals/scripts/.keep", "");
    Put("scenes/.keep", "");
    fs_.MountDirectory("globals", Path("globals").c_str());
    fs_.MountDirectory("scenes", Path("scenes").c_str());
    gEngineMode = ENGINE_LOCAL_GAME;
    gLua.Start(0);
  }
  void TearDown() override {
    gLua.Close();
    gLua.SetRunFlag(false);
    StorageFixture::TearDown();
  }

  lua_State* L() const { return gLua.GetState(); }

  // Runs the text, expecting success.
  void Run(const std::string& text) { ASSERT_EQ(gLua.DoString(text.c_str()), 0) << text; }
  // A global's value as text ("nil" when unset).
  std::string Global(const char* name) {
    lua_getglobal(L(), name);
    std::string text = lua_isnil(L(), -1)       ? "nil"
                       : lua_isboolean(L(), -1) ? (lua_toboolean(L(), -1) ? "true" : "false")
                       : lua_tostring(L(), -1)  ? lua_tostring(L(), -1)
                                                : "?";
    lua_pop(L(), 1);
    return text;
  }
  // The console's lines since the last call, with their message types.
  std::vector<std::pair<int, std::string>> NewLines() {
    console_->Flush();
    std::vector<std::pair<int, std::string>> lines;
    for (int i = seen_; i < console_->GetLineCount(); ++i)
      lines.emplace_back(console_->GetLineType(i), console_->GetLine(i));
    seen_ = console_->GetLineCount();
    return lines;
  }
  // The new lines' texts.
  std::vector<std::string> NewTexts() {
    std::vector<std::string> texts;
    for (auto& line : NewLines()) texts.push_back(line.second);
    return texts;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
      if (line == text) return true;
    }
    return false;
  }

  int seen_ = 0;
};

}  // namespace test
