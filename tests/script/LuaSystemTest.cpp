// The script system's state, text, files, element calls and references on a real Lua 5.1 state.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/input/ScriptText.h"
#include "game/FrontendHost.h"
#include "game/SaveGame.h"
#include "math/Vector.h"
#include "script/LuaElement.h"
#include "script/ScriptPackageOpeners.h"
#include "tests/script/ScriptFixture.h"

namespace {

using test::ScriptFixture;
using LuaSystem = ScriptFixture;

// An element made of nothing but its tag. The tag equals the class name that the tests register
// from script, and CallElementMethod receives only the element, so no call there names the class.
class CTestElement : public CLuaElement {
 public:
  CTestElement() { SetTag("CTestElement"); }
};

// Covers both ends of the hooks' life: while the system runs, RunScriptText reaches the Lua state;
// after Close the hooks pointer is null and the same call only logs the text it did not run.
TEST_F(LuaSystem, StartsWithHooksThatRunScriptTextAndCloseRemovesThem) {
  EXPECT_TRUE(Has(NewTexts(), "LUA system starting..."));
  RunScriptText("fromHook = 1");
  EXPECT_EQ(Global("fromHook"), "1");
  Run("gtype = type(globals()); same = globals() == _G");
  EXPECT_EQ(Global("gtype"), "table");
  EXPECT_EQ(Global("same"), "true");
  gLua.Close();
  EXPECT_EQ(GetScriptTextHooks(), nullptr);
  EXPECT_EQ(gLua.GetState(), nullptr);
  EXPECT_TRUE(gLua.IsStarted());  // Close leaves the run flag
  RunScriptText("x = 1");
  const auto lines = NewTexts();
  EXPECT_TRUE(Has(lines, "LUA system closing..."));
  EXPECT_TRUE(Has(lines, "No script system: 'x = 1' not run"));
  // With no state, both calls return 0. DoString also returns 0 for a chunk that ran well, so a
  // caller cannot tell "not run" from "succeeded" by the code alone.
  EXPECT_EQ(gLua.CallGC(), 0);
  EXPECT_EQ(gLua.DoString("y = 1"), 0);
}

TEST_F(LuaSystem, TheEditorModuleExistsOnlyInTheEditorMode) {
  Run("hasEditor = Editor ~= nil");
  EXPECT_EQ(Global("hasEditor"), "false");
  // The mode has to be set before Start, because Start is where the packages are opened.
  gEngineMode = ENGINE_LOCAL_EDITOR;
  gLua.Start(0);
  Run("hasEditor = Editor ~= nil; answer = Editor.MessageBox('Saved?', nil, Editor.MB_YESNO)");
  EXPECT_EQ(Global("hasEditor"), "true");
  EXPECT_EQ(Global("answer"), "6");  // headless: the box's first button
}

// Openers that only write down their names, installed for one test.
std::vector<std::string> gOpened;
// The name is a template argument, so each instantiation is a separate plain function that needs
// no captured data to know what to record.
template <const char* kName>
void Record(lua_State*) {
  gOpened.push_back(kName);
}
template <const char* kName>
int RecordWithResult(lua_State*) {
  gOpened.push_back(kName);
  // Two such openers run inside OpenGameAndUserInterfaceScriptPackages, which is expected to
  // return 1 when both of them do.
  return 1;
}
// Named arrays with static storage, since a string literal cannot be a template argument for a
// const char* parameter.
constexpr char kBit[] = "bit", kConsole[] = "console", kGlue[] = "glue", kScriptSystem[] = "script system",
               kObjects[] = "objects", kGamePackage[] = "game", kInterface[] = "interface",
               kEditor[] = "editor";

// Scope guard around the global opener table. Restoring in the destructor also covers a test that
// leaves early through a failed ASSERT, so later tests do not start with openers that register
// nothing.
class RecordedOpeners {
 public:
  // The installed table is copied in the initializer list, before the body replaces it; taken any
  // later, the copy would hold the recorders.
  RecordedOpeners() : installed_(GetScriptPackageOpeners()) {
    CScriptPackageOpeners openers;
    openers.bitLibrary = Record<kBit>;
    openers.console = Record<kConsole>;
    openers.glue = Record<kGlue>;
    openers.scriptSystem = Record<kScriptSystem>;
    openers.objects = Record<kObjects>;
    openers.game = RecordWithResult<kGamePackage>;
    openers.userInterface = RecordWithResult<kInterface>;
    openers.editor = Record<kEditor>;
    SetScriptPackageOpeners(openers);
    // gOpened is a namespace-level variable that outlives a test, so names left by an earlier one
    // are dropped here.
    gOpened.clear();
  }
  ~RecordedOpeners() { SetScriptPackageOpeners(installed_); }

 private:
  CScriptPackageOpeners installed_;
};

TEST_F(LuaSystem, StartOpensThePackagesInTheirOrderWithTheGamePackageBeforeTheInterface) {
  RecordedOpeners recorded;
  // The fixture's state is already running, so this is a second Start, the first to go through the
  // recording openers.
  gLua.Start(0);
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // more macro arguments.
  EXPECT_EQ(gOpened, (std::vector<std::string>{"bit", "console", "glue", "script system", "objects", "game",
                                               "interface"}));
  gOpened.clear();
  EXPECT_EQ(gLua.OpenGameAndUserInterfaceScriptPackages(), 1);
  EXPECT_EQ(gOpened, (std::vector<std::string>{"game", "interface"}));
  gEngineMode = ENGINE_LOCAL_EDITOR;
  gOpened.clear();
  gLua.Start(0);
  // ASSERT rather than EXPECT: back() on an empty vector is undefined, so the test must stop here
  // if nothing was opened.
  ASSERT_FALSE(gOpened.empty());
  EXPECT_EQ(gOpened.back(), "editor");
}

TEST_F(LuaSystem, ScriptErrorsLogTheirCodeAndLeaveTheStateUsable) {
  const struct {
    const char* text;
    // DoString's own result: 3 equals Lua 5.1's LUA_ERRSYNTAX, but a run-time error gives 1, where
    // Lua 5.1's LUA_ERRRUN is 2. Code that compares this result with the Lua constants would miss
    // run-time errors.
    int code;
    const char* codeText;
  } cases[] = {
      {"x = = 1", 3, "LUA: syntax error during pre-compilation."},
      {"error('boom')", 1, "LUA: error while running the chunk."},
      {"undefined_function()", 1, "LUA: error while running the chunk."},
      {"local t = nil; t.x = 1", 1, "LUA: error while running the chunk."},
  };
  // Reading the log also empties it: NewLines and NewTexts give what was logged since the last
  // read. This call discards the start-up lines, and each pass of the loop then sees only its own.
  NewLines();
  for (const auto& c : cases) {
    EXPECT_EQ(gLua.DoString(c.text), c.code) << c.text;
    const auto lines = NewTexts();
    EXPECT_TRUE(Has(lines, std::string("LUA: error in '") + c.text + "'")) << c.text;
    EXPECT_TRUE(Has(lines, c.codeText)) << c.text;
    Run("after = 'usable'");
    EXPECT_EQ(Global("after"), "usable");
  }
  // The script's own message comes with it, as an error line.
  gLua.DoString("error('the message')");
  bool found = false;
  // Type 1 marks an error line. The text is searched rather than compared, because Lua's error()
  // puts the chunk name and line number in front of a string message.
  for (auto& [type, text] : NewLines()) found |= type == 1 && text.find("the message") != std::string::npos;
  EXPECT_TRUE(found);
}

TEST_F(LuaSystem, NothingRunsWhileTheRunFlagIsClear) {
  gLua.SetRunFlag(false);
  // The 0 proves nothing by itself, as a successful run returns it too; the global staying nil is
  // what shows that the chunk was skipped.
  EXPECT_EQ(gLua.DoString("ran = 1"), 0);
  gLua.SetRunFlag(true);
  EXPECT_EQ(Global("ran"), "nil");
}

TEST_F(LuaSystem, BitFunctionsWorkOn32BitIntegers) {
  // Shift counts wrap at 32: lshift(1, 33) shifts by 1 and gives 2. bchg(255, 256, 15) clears the
  // low four bits of 255, leaving 240, and sets 256, giving 496. imod keeps the dividend's sign,
  // so imod(-7, 3) is -1, where Lua's own % gives 2. Inputs are cut to 32 bits: 4294967296 + 5
  // counts as 5.
  const struct {
    const char* expression;
    // Signedness depends on the function: rshift and bchg give unsigned results (4294967295),
    // while bnot, lshift and arshift give signed ones, so lshift(1, 31) is -2147483648.
    const char* value;
  } cases[] = {
      {"rshift(-1, 28)", "15"},
      {"arshift(-1, 28)", "-1"},
      {"bchg(255, 256, 15)", "496"},
      {"band(-1, 255)", "255"},
      {"band(7.9)", "7"},
      {"band(-7.9)", "-7"},
      {"bor(1, 2, 4)", "7"},
      {"bxor(5, 1, 8)", "12"},
      {"bnot(0)", "-1"},
      {"lshift(1, 33)", "2"},
      {"rshift(-1, 33)", "2147483647"},
      {"rshift(4294967295, 0)", "4294967295"},
      {"lshift(1, 31)", "-2147483648"},
      {"imod(-7, 3)", "-1"},
      {"imod(7, -3)", "1"},
      {"bchg(-1, 0, 0)", "4294967295"},
      {"band(4294967296 + 5, 7)", "5"},
  };
  for (const auto& c : cases) {
    Run(std::string("result = ") + c.expression);
    EXPECT_EQ(Global("result"), c.value) << c.expression;
  }
  // A division that does not fit is a script error, not a signal.
  EXPECT_EQ(gLua.DoString("result = imod(1, 0)"), 1);
  // The quotient would be 2147483648, one more than a signed 32-bit integer holds. The next line
  // has the same dividend with divisor 1 and must pass, so the check has to look at the pair, not
  // at the dividend alone.
  EXPECT_EQ(gLua.DoString("result = imod(-2147483648, -1)"), 1);
  EXPECT_EQ(gLua.DoString("result = imod(-2147483648, 1)"), 0);
}

TEST_F(LuaSystem, GcprintPrintsIntoTheDropDownConsole) {
  CDropDownConsoleWindow& console = glwfc.GetConsole();
  console.Clear();
  // The doubled backslash reaches Lua as \n inside the quotes, so the script passes one string
  // with a real newline, which the console splits into two lines.
  Run("gConsole:gcprint('first\\nsecond')");
  ASSERT_EQ(console.GetLines().size(), 2u);
  EXPECT_EQ(console.GetLines()[0], "first");
  EXPECT_EQ(console.GetLines()[1], "second");
  NewLines();
  // A second argument is refused as a script error instead of being ignored.
  EXPECT_EQ(gLua.DoString("gConsole:gcprint(1, 2)"), 1);
  bool error = false;
  for (auto& text : NewTexts()) error |= text.find("error in function 'gcprint'.") != std::string::npos;
  EXPECT_TRUE(error);
  console.Clear();
}

TEST_F(LuaSystem, TheConsolePackageTriesTheLaterOverloadFirst) {
  NewLines();
  Run("gConsole:print(2, 'typed line'); gConsole:print('plain line'); gConsole:print(COLOR_RED, 'red line')");
  const auto lines = NewLines();
  // Finds the type a text was logged with by exact match; -1 means it was not logged, which no
  // expectation below accepts.
  auto typeOf = [&](const std::string& text) {
    for (auto& [type, line] : lines) {
      if (line == text) return type;
    }
    return -1;
  };
  EXPECT_EQ(typeOf("typed line"), 2);
  EXPECT_EQ(typeOf("plain line"), 0);
  EXPECT_EQ(typeOf("red line"), 1);
  // Two arguments are a position and a total, so 1 of 4 reads as 25 percent; the single argument
  // further down is the percentage itself.
  Run("gConsole:BeginProgress('Work'); gConsole:ShowProgress(1, 4)");
  console_->Flush();
  EXPECT_EQ(console_->GetProgressPercent(), 25);
  Run("gConsole:ShowProgress(60)");
  console_->Flush();
  EXPECT_EQ(console_->GetProgressPercent(), 60);
  Run("gConsole:EndProgress()");
  NewLines();
  EXPECT_EQ(gLua.DoString("gConsole:print({})"), 1);
  // gConsole is a C++ variable exposed to scripts: assigning a value of the wrong type, nil
  // included, raises an error and leaves the pointer as it was.
  EXPECT_EQ(gLua.DoString("gConsole = 5"), 1);
  EXPECT_EQ(gLua.DoString("gConsole = nil"), 1);
  EXPECT_EQ(gConsole, console_.get());
  bool functionError = false, variableError = false;
  for (auto& text : NewTexts()) {
    functionError |= text.find("error in function 'print'.") != std::string::npos;
    variableError |= text.find("invalid type in variable assignment.") != std::string::npos;
  }
  EXPECT_TRUE(functionError);
  EXPECT_TRUE(variableError);
}

// Writes a file with a DOS-time-distinct modification time (seconds from now; DOS times have 2 s steps).
void WriteAt(const std::filesystem::path& path, const std::string& content, int secondsFromNow) {
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement. That must happen before the time is
  // set, since a later flush would stamp the file with the current time again.
  std::ofstream(path, std::ios::binary) << content;
  std::filesystem::last_write_time(
      path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(secondsFromNow));
}

// Reads the chunk in binary so that no byte is translated. The play tests expect running it to set
// loaded to 'compiled'. If the file cannot be opened, the result is an empty string.
std::string CompiledChunk() {
  std::ifstream in(SCRIPT_TEST_LUC, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Mode 0 looks in the scene's folder, mode 1 in globals\scripts with compiled files in a Compiled
// subfolder, and mode 2 uses the name as the path without its extension. Engine mode 2 takes an
// existing compiled file whatever its age in modes 0 and 1, but in mode 2 the times decide there
// as well.
TEST_F(LuaSystem, PlayFileChoosesTheCompiledFileOnlyWhenItIsStrictlyNewerOrTheGameTakesIt) {
  SetSavegameScenePath("scenes\\demo.scene");
  const struct {
    int engineMode;
    int mode;
    // Offsets from now, so the larger number is the newer file: a source at -200 loses to a
    // compiled file at -100. Equal offsets select the source.
    int sourceAge;    // seconds from now; 1000 for no file
    int compiledAge;  // the same for the compiled file
    const char* logged;
    const char* loaded;
  } cases[] = {
      {0, 1, -100, -200, "globals\\scripts\\t.lua", "source"},
      {0, 1, -200, -100, "globals\\scripts\\Compiled\\t.luc", "compiled"},
      {0, 1, -100, -100, "globals\\scripts\\t.lua", "source"},
      {0, 1, 1000, -100, "globals\\scripts\\Compiled\\t.luc", "compiled"},
      {2, 1, -100, -200, "globals\\scripts\\Compiled\\t.luc", "compiled"},
      {2, 1, -100, 1000, "globals\\scripts\\t.lua", "source"},
      {2, 0, -100, -200, "scenes\\demo.scene\\t.luc", "compiled"},
      {0, 0, -100, -200, "scenes\\demo.scene\\t.lua", "source"},
      {2, 2, -100, -200, "globals\\saved\\t.lua", "source"},
      {2, 2, -200, -100, "globals\\saved\\t.luc", "compiled"},
  };
  for (const auto& c : cases) {
    // Clears the previous row's files; a leftover source or compiled file would change which one
    // this row selects.
    std::filesystem::remove_all(dir_ / "globals");
    std::filesystem::remove_all(dir_ / "scenes");
    std::string source, compiled, name = "t";
    if (c.mode == 0) {
      source = "scenes/demo.scene/t.lua";
      compiled = "scenes/demo.scene/t.luc";
    } else if (c.mode == 1) {
      source = "globals/scripts/t.lua";
      compiled = "globals/scripts/Compiled/t.luc";
    } else {
      source = "globals/saved/t.lua";
      compiled = "globals/saved/t.luc";
      name = "globals\\saved\\t";
    }
    std::filesystem::create_directories(dir_ / "globals");
    std::filesystem::create_directories(dir_ / "scenes");
    if (c.sourceAge != 1000) WriteAt(dir_ / source, "loaded = 'source'", c.sourceAge);
    if (c.compiledAge != 1000) WriteAt(dir_ / compiled, CompiledChunk(), c.compiledAge);
    gEngineMode = c.engineMode;
    // Without this reset, a row that loaded nothing could pass on the value left by the row
    // before.
    Run("loaded = nil");
    NewLines();
    gLua.PlayFile(name.c_str(), c.mode);
    EXPECT_TRUE(Has(NewTexts(), std::string("Loading script: ") + c.logged)) << c.logged;
    EXPECT_EQ(Global("loaded"), c.loaded) << c.logged;
  }
}

TEST_F(LuaSystem, BadScriptFilesAreReportedAndTheStateGoesOn) {
  gEngineMode = ENGINE_LOCAL_EDITOR;
  const std::string chunk = CompiledChunk();
  // Half a chunk, with no source beside it. The error still names cut.lua, so the path in that
  // line is the script's source path and not necessarily the file that was read.
  WriteAt(dir_ / "globals/scripts/Compiled/cut.luc", chunk.substr(0, chunk.size() / 2), -10);
  WriteAt(dir_ / "globals/scripts/syntax.lua", "x = = 2", -10);
  WriteAt(dir_ / "globals/scripts/runtime.lua", "error('stop')", -10);
  NewLines();
  gLua.PlayFile("cut", 1);
  auto lines = NewTexts();
  EXPECT_TRUE(Has(lines, "LUA: error in 'globals\\scripts\\cut.lua'"));
  EXPECT_TRUE(Has(lines, "LUA: syntax error during pre-compilation."));
  gLua.PlayFile("syntax", 1);
  EXPECT_TRUE(Has(NewTexts(), "LUA: syntax error during pre-compilation."));
  gLua.PlayFile("runtime", 1);
  lines = NewTexts();
  EXPECT_TRUE(Has(lines, "LUA: error in 'globals\\scripts\\runtime.lua'"));
  EXPECT_TRUE(Has(lines, "LUA: error while running the chunk."));
  // A missing file: only the loading line.
  gLua.PlayFile("missing", 1);
  lines = NewTexts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Loading script: globals\\scripts\\missing.lua");
  // Paths that do not fit, and modes without paths, are refused.
  gLua.PlayFile(std::string(300, 'a').c_str(), 1);
  gLua.PlayFile("t", 7);
  lines = NewTexts();
  // Exactly one line per call: a refused path is reported before any "Loading script" line is
  // written.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("longer than 259 characters"), std::string::npos);
  EXPECT_NE(lines[1].find("no paths for mode 7"), std::string::npos);
  Run("after = 'usable'");
  EXPECT_EQ(Global("after"), "usable");
}

TEST_F(LuaSystem, ElementMethodsRunWithTheElementAsSelf) {
  CTestElement element, other;
  // The class must be registered first: "function CTestElement:..." indexes the global of that
  // name, which would otherwise be nil and fail the chunk.
  Run("gLua:RegisterClass('CTestElement', 'CLuaElement')\n"
      "function CTestElement:OnBeforeShow() seenSelf = self; calls = (calls or 0) + 1 end\n"
      "function CTestElement:OnEndDrag(target) dropped = target end\n"
      "function CTestElement:Take(a, b, c) taken = tostring(a) .. ',' .. b .. ',' .. tostring(c) .. ',' .. "
      "type(self) end\n");
  gLua.CallElementMethod(&element, "OnBeforeShow");
  // Pushing the same address again must yield the userdata the method saw, so == here tests object
  // identity. The false leaves ownership with C++, as the element is on this function's stack.
  gLua.PushObject(&element, "CTestElement", false);
  lua_setglobal(L(), "expected");
  Run("same = seenSelf == expected");
  EXPECT_EQ(Global("same"), "true");
  gLua.CallElementMethodElement(&element, "OnEndDrag", &other);
  gLua.PushObject(&other, "CTestElement", false);
  lua_setglobal(L(), "expected");
  Run("same = dropped == expected");
  EXPECT_EQ(Global("same"), "true");
  const int top = lua_gettop(L());
  gLua.PushNumber(1.5);
  gLua.PushString("two");
  gLua.PushObject(nullptr, "CTestElement", false);
  // The count covers only the pushed arguments, not self. They arrive in push order, a null object
  // arrives as nil, and the call removes them, so the stack top is unchanged.
  gLua.CallElementMethodArgs(3, &element, "Take");
  EXPECT_EQ(lua_gettop(L()), top);
  EXPECT_EQ(Global("taken"), "1.5,two,nil,userdata");

  // A method the class lacks: the two lines, nothing else changes, and the next call works.
  NewLines();
  gLua.CallElementMethod(&element, "OnMissing");
  const auto lines = NewTexts();
  EXPECT_TRUE(Has(lines, "LUA: error in 'OnMissing'"));
  EXPECT_TRUE(Has(lines, "LUA: error while running the chunk."));
  EXPECT_EQ(lua_gettop(L()), top);
  gLua.CallElementMethod(&element, "OnBeforeShow");
  // One call at the start of the test and one just above; the missing method added nothing.
  EXPECT_EQ(Global("calls"), "2");
}

TEST_F(LuaSystem, PushedArgumentsArePoppedWhenNothingCanRun) {
  CTestElement element;
  const int top = lua_gettop(L());
  gLua.SetRunFlag(false);
  gLua.PushNumber(1);
  gLua.PushString("x");
  // The arguments are already on the stack when the call finds it cannot run. It still has to
  // remove them, or the stack would grow with each skipped call.
  gLua.CallElementMethodArgs(2, &element, "Take");
  EXPECT_EQ(lua_gettop(L()), top);
  gLua.SetRunFlag(true);
}

TEST_F(LuaSystem, AForgottenElementLeavesNoFieldsForTheNextAtItsAddress) {
  Run("gLua:RegisterClass('CTestElement', 'CLuaElement')");
  // A raw buffer guarantees that both elements get the same address, which the heap would not.
  alignas(CTestElement) unsigned char storage[sizeof(CTestElement)];
  auto* first = new (storage) CTestElement;
  gLua.PushObject(first, "CTestElement", false);
  lua_setglobal(L(), "e");
  Run("e.note = 'old'");
  // Placement new needs an explicit destructor call. Destroying the element has to drop its
  // script-side record; otherwise the second element would be given the first one's userdata, and
  // e.note would still be 'old'.
  first->~CTestElement();
  auto* second = new (storage) CTestElement;
  gLua.PushObject(second, "CTestElement", false);
  lua_setglobal(L(), "e");
  Run("note = e.note");
  EXPECT_EQ(Global("note"), "nil");
  second->~CTestElement();
  // An object scripts never saw changes nothing.
  Run("count = 0; for k in pairs(getregistry().tolua_tbl_mate) do count = count + 1 end");
  const std::string before = Global("count");
  Vector unseen;
  // Releasing an object that was never pushed must not create an entry for it, so the table's
  // count stays equal.
  gLua.ReleaseObject(&unseen, "Vector");
  Run("count = 0; for k in pairs(getregistry().tolua_tbl_mate) do count = count + 1 end");
  EXPECT_EQ(Global("count"), before);
}

TEST_F(LuaSystem, ScriptOwnedObjectsCanBeHandedBack) {
  NewLines();
  Run("r = deleteclone(gConsole)");
  EXPECT_TRUE(Has(NewTexts(), "No clone state!"));
  auto* handed = new Vector(1, 2, 3, 4);
  // With true, scripts own the object and the collector may delete it. deleteclone(v) ends that
  // ownership and returns 1 without freeing the memory; a repeat call, or one on an object pushed
  // with false, returns nil and logs nothing.
  gLua.PushObject(handed, "Vector", true);
  lua_setglobal(L(), "v");
  Vector other;
  gLua.PushObject(&other, "Vector", false);
  lua_setglobal(L(), "w");
  Run("first = deleteclone(v); second = deleteclone(v); third = deleteclone(w); v = nil");
  EXPECT_EQ(Global("first"), "1");
  EXPECT_EQ(Global("second"), "nil");
  EXPECT_EQ(Global("third"), "nil");
  const auto lines = NewTexts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("destroying clone of type ", 0), 0u);
  // The script set v to nil, so the userdata can now be collected. Had ownership remained, this
  // would free the Vector, and both the read and the delete below would touch freed memory.
  gLua.CallGC();  // the collector no longer owns it
  EXPECT_EQ(handed->z, 3);
  delete handed;
}

TEST_F(LuaSystem, TheLineHookLogsEveryLine) {
  gLua.EnableDebugHooks(true);
  NewLines();
  Run("local a = 1\nlocal b = 2");
  gLua.EnableDebugHooks(false);
  Run("local c = 3");
  int hooked = 0;
  for (auto& text : NewTexts()) hooked += text.rfind("LUA_LINE_HOOK: ", 0) == 0;
  // Two from the two-line chunk; the chunk run after switching the hook off adds none.
  EXPECT_EQ(hooked, 2);
}

TEST_F(LuaSystem, RegisterClassNeedsTwoDifferentNames) {
  gLua.RegisterClass("Same", "Same");
  gLua.RegisterClass("", "CBaseObject");
  gLua.RegisterClass("Door", nullptr);
  // -1 is the answer for an unknown class: equal names or a null base leave nothing registered,
  // and Door can still be registered properly afterwards.
  EXPECT_EQ(tolua_tag(L(), "Same"), -1);
  EXPECT_EQ(tolua_tag(L(), "Door"), -1);
  gLua.RegisterClass("Door", "CBaseObject");
  EXPECT_GE(tolua_tag(L(), "Door"), TOLUA_FIRST_USERTAG);
}

TEST_F(LuaSystem, TheCollectorReportsWhatItFreed) {
  Run("junk = {} for i = 1, 20000 do junk[i] = {i} end junk = nil");
  EXPECT_GT(gLua.CallGC(), 100);
  // Scripts are not handed the amount.
  Run("freed = type((gLua:CallGC()))");
  EXPECT_EQ(Global("freed"), "nil");
}

// Script errors that Lua would raise outside every protected call (a strict globals table, a gSave that
// cannot be indexed, a failing finalizer) are logged as script errors, and the state goes on.
TEST_F(LuaSystem, ScriptErrorsOutsideTheScriptsOwnCallsAreLoggedAndTheStateGoesOn) {
  const std::string savePath = (dir_ / "slot.savegame").string();
  const struct {
    const char* what;
    const char* setup;
    // A std::function, because one action captures savePath while the others capture nothing.
    std::function<void()> action;
    const char* logged;  // a piece of the logged script message
  } cases[] = {
      {"strict globals, the save script",
       "setmetatable(_G, {__index = function(t, k) error('strict read of ' .. k) end,\n"
       "                  __newindex = function(t, k) error('strict write of ' .. k) end})",
       [] { EXPECT_EQ(gLua.RunSaveScript("slot"), 1); }, "strict read of gSave"},
      {"strict globals, a new script class",
       "setmetatable(_G, {__index = function(t, k) error('strict read of ' .. k) end,\n"
       "                  __newindex = function(t, k) error('strict write of ' .. k) end})",
       [] {
         gLua.RegisterClass("Fresh", "CLuaElement");
         EXPECT_EQ(gLua.RunSaveScript("slot"), 1);
       },
       "strict read of Fresh"},
      {"a plain userdata as gSave", "gSave = newproxy()", [] { EXPECT_EQ(gLua.RunSaveScript("slot"), 1); },
       "attempt to index"},
      {"a number as gSave", "gSave = 5", [] { EXPECT_EQ(gLua.RunSaveScript("slot"), 1); },
       "gSave is not a table"},
      {"a userdata gSave whose index fails",
       "gSave = newproxy(true); getmetatable(gSave).__index = function() error('no Save here') end",
       [&] {
         EXPECT_EQ(gLua.RunSaveScript("slot"), 1);
         // The same failing gSave must not stop the globals from being saved, although the save
         // script reports an error.
         EXPECT_TRUE(gLua.SaveGlobals(savePath.c_str()));
       },
       "no Save here"},
      {"a finalizer that fails",
       "local p = newproxy(true); getmetatable(p).__gc = function() error('the finalizer failed') end",
       [] { gLua.CallGC(); }, "the finalizer failed"},
  };
  for (const auto& c : cases) {
    // Stored before the setup, while globals can still be written freely. The restore relies on _G
    // having a metatable: a nil savedMeta would be an absent global, and reading it under the
    // strict table would raise an error.
    Run("savedMeta = getmetatable(_G)");
    Run(c.setup);
    NewLines();
    c.action();
    bool logged = false;
    for (auto& [type, text] : NewLines()) logged |= type == 1 && text.find(c.logged) != std::string::npos;
    EXPECT_TRUE(logged) << c.what;
    // Restoring comes before the next Run, whose first write to a new global would be refused by
    // the strict __newindex.
    EXPECT_EQ(gLua.DoString("setmetatable(_G, savedMeta)"), 0) << c.what;
    Run("after = 'usable'; gSave = nil");
    EXPECT_EQ(Global("after"), "usable") << c.what;
  }
  // The script system's own objects are still there, and the collector runs.
  Run("system = tostring(gLua ~= nil)");
  EXPECT_EQ(Global("system"), "true");
  EXPECT_GE(gLua.CallGC(), 0);
}

// A guarded point turns an error outside every protected call into a logged failure.
TEST_F(LuaSystem, AnErrorOutsideEveryProtectedCallEndsOnlyItsGuardedPoint) {
  NewLines();
  const bool completed = gLua.Guarded("test index", [&] {
    // The userdata is still on the stack when the index fails; the top of 0 checked below shows
    // that Guarded also removes what the failed callback had pushed.
    lua_newuserdata(L(), 4);
    lua_getfield(L(), -1, "field");  // a userdata without a metatable cannot be indexed
  });
  EXPECT_FALSE(completed);
  EXPECT_EQ(lua_gettop(L()), 0);
  const auto lines = NewTexts();
  bool message = false;
  for (const std::string& text : lines) message |= text.find("attempt to index") != std::string::npos;
  EXPECT_TRUE(message);
  EXPECT_TRUE(Has(lines, "LUA: error in 'test index'"));
  EXPECT_TRUE(gLua.Guarded("test push", [&] { lua_pushnumber(L(), 1); }));
  // Empties the stack by hand after the callback that succeeded, so the number it pushed is not
  // left behind.
  lua_settop(L(), 0);
  Run("after = 'usable'");
  EXPECT_EQ(Global("after"), "usable");
}

}  // namespace
