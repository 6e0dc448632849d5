// The interface package's calls with extreme numbers: the input picks calls of the screen, the element,
// the widgets and the actions and the numbers they get (NaN, the infinities, 1e30, the int range's ends
// and ordinary values), runs each under pcall on a started script state, then draws the screen (a radar
// tracking an object among its elements) over a few frames of game time on a GL context of SDL's
// offscreen video. A number outside its range must be a script error; nothing may overflow, allocate
// without bound or loop for ever (run with -timeout), and the state must still run script text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "bindings/ScriptPackages.h"
#include "core/log/Console.h"
#include "core/storage/FileSystem.h"
#include "core/time/GlobalTimer.h"
#include "game/Game.h"
#include "math/Vector.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "platform/system/PerformanceCounter.h"
#include "platform/tolua/ToLua.h"
#include "platform/window/Display.h"
#include "platform/window/MainWindow.h"
#include "render/gl/RenderContext.h"
#include "render/textures/TextureManager.h"
#include "scene/BaseObject.h"
#include "script/LuaSystem.h"

namespace {

constexpr int kSize = 64;

// Kept to the end and never destroyed: destroying it unloads Mesa's driver, whose own allocations then
// show as leaks of an unknown module.
platform::CMainWindow* window = nullptr;
platform::CManualClock gameClock{1'000'000, 1'000'000};
CTextureManager* textures = nullptr;
// Reachable until the end: a scene object destroyed among the statics would leave radars already gone.
CBaseObject* tracked = nullptr;
CVector2 vector2, plain{1, 1};
CVector3 vector3;
Vector vector4;

// A white 2 x 2 TGA (24 bits, uncompressed).
std::string WhiteTga() {
  std::string file(18, '\0');
  file[2] = 2;
  file[12] = 2;
  file[14] = 2;
  file[16] = 24;
  file.append(12, '\xff');
  return file;
}

bool Start() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  char name[] = "/tmp/fuzz-ui-calls-XXXXXX";
  if (!mkdtemp(name)) return false;
  const std::string folder = name;
  for (const char* sub : {"/textures", "/textures/ui", "/textures/system"}) {
    if (mkdir((folder + sub).c_str(), 0700) != 0) return false;
  }
  for (const char* file : {"/textures/ui/white.tga", "/textures/system/dummy.tga"}) {
    if (std::FILE* f = std::fopen((folder + file).c_str(), "wb")) {
      const std::string tga = WhiteTga();
      std::fwrite(tga.data(), 1, tga.size(), f);
      std::fclose(f);
    }
  }
  // An unstarted console keeps the script errors to itself.
  static CConsole console;
  if (!gConsole) gConsole = &console;
  gFileSystem->MountDirectory("textures", (folder + "/textures").c_str());
  platform::SetPerformanceClock(&gameClock);
  gGlobalTimer = CGlobalTimer();
  if (!platform::StartVideo()) return false;
  window = new platform::CMainWindow();
  if (!window->Create(platform::CWindowDesc{"fuzz", kSize, kSize, false, 32}, nullptr)) return false;
  gGame.glContext = CreateGLContext(window->GetSDLWindow(), 0, 0, 0, 0, false);
  if (gGame.glContext != 0) return false;
  gGame.displayWidth = kSize;
  gGame.displayHeight = kSize;
  textures = new CTextureManager();
  gTextureManager = textures;
  tracked = new CBaseObject();
  InstallScriptPackages();
  gLua.Start(0);
  lua_State* L = gLua.GetState();
  tolua_pushusertype(L, tracked, tolua_tag(L, "CBaseObject"));
  lua_setglobal(L, "box");
  tolua_pushusertype(L, &vector2, tolua_tag(L, "CVector2"));
  lua_setglobal(L, "V2");
  tolua_pushusertype(L, &plain, tolua_tag(L, "CVector2"));
  lua_setglobal(L, "S2");
  tolua_pushusertype(L, &vector3, tolua_tag(L, "CVector3"));
  lua_setglobal(L, "V3");
  tolua_pushusertype(L, &vector4, tolua_tag(L, "Vector"));
  lua_setglobal(L, "V4");
  // The renderer goes before the statics it made, as the game's release does.
  std::atexit([] {
    gLua.Close();
    gTextureManager = nullptr;
    delete textures;
    for (int i = 0; i < kRenderingContextCount; ++i) {
      int index = i;
      DeleteGLContext(index);
    }
    ShutdownRenderer();
  });
  return true;
}

const char* const kNumbers[] = {"0",    "1",     "-1",    "0.5",        "2",          "7",           "1/0",
                                "-1/0", "0/0",   "1e30",  "-1e30",      "1e9",        "-1e9",        "1e7",
                                "3600", "10000", "10001", "2147483647", "2147483648", "-2147483649", "1e-30",
                                "255",  "1024",  "4",     "100",        "0.001",      "-0.001",      "16",
                                "1e6",  "-1e6",  "179",   "180"};
const double kValues[] = {
    0,    1,    -1,  0.5,   2,      7,     1.0 / 0.0,    -1.0 / 0.0,   0.0 / 0.0,     1e30,  -1e30,
    1e9,  -1e9, 1e7, 3600,  1e4,    10001, 2147483647.0, 2147483648.0, -2147483649.0, 1e-30, 255,
    1024, 4,    100, 0.001, -0.001, 16,    1e6,          -1e6,         179,           180};
constexpr size_t kNumberCount = sizeof kNumbers / sizeof kNumbers[0];
static_assert(kNumberCount == sizeof kValues / sizeof kValues[0]);

// The calls; each # takes a number from the input. V2, V3 and V4 are vectors filled from the input, S2
// is (1, 1).
const char* const kCalls[] = {
    "s:Insert(CLEUserInterfaceElement:instance(), #)",
    "s:GetElementByIndex(#)",
    "s:SetCurrentCursor(#)",
    "s:LoadMouseCursor(#, 'white.tga')",
    "s:RemoveMouseCursor(#)",
    "s:SetCursorPosition(#, #)",
    "s:SetCursorPositionV(V2)",
    "s:SetMouseLimit(#, #, #, #)",
    "s:SetMouseLimitV(V4)",
    "s:KeyPressed(#)",
    "s:KeyPressedForTheFirstTime(#)",
    "s:KeyReleasedForTheFirstTime(#)",
    "s.FadeTime = #",
    "s.FadeColor = V4",
    "CLEUserInterfaceScreen:UIToScreen(V2)",
    "CLEUserInterfaceScreen:ScreenToUI(V2)",
    "e:AddChild(CLEUserInterfaceElement:instance(#, #, #, #))",
    "e:SetDepth(#)",
    "e:InsertChild(CLEUserInterfaceElement:instance(), #)",
    "e:GetElementByIndex(#)",
    "e:SetPosition(#, #)",
    "e:SetPositionV(V2)",
    "e:SetCenter(#, #)",
    "e:SetSize(#, #)",
    "e:SetSizeV(V2)",
    "e:SetScale(#)",
    "e:SetRotation(#)",
    "e:SetColor(#, #, #, #)",
    "e:SetColorV(V4)",
    "e:SetBlendMode(#)",
    "e:SetClipFlags(#)",
    "e:ClipChildren(true)",
    "e:SetDataSource(e2, #, #)",
    "e.relativeCursorPosition = V2",
    "e:AddChild(CLEUserInterfacePicture:instance('white.tga', #, #, #))",
    "p:SetTexture('white.tga', #, #)",
    "p:SetTexCoordMode(#, #, #, #, #, #, #, #, e)",
    "p:Crop(#, #, #, #)",
    "p:CropV(V4)",
    "p:OverridePictureSize(#, #)",
    "p:DefineAnimation(#, #, #)",
    "p:SetAnimationFrame(#)",
    "p:SetScale(#)",
    "e:AddChild(CLEUserInterfaceProgressBar:instance('white.tga', 'white.tga', #, #, #, #))",
    "b:SetMaxValue(#)",
    "b:SetMinValue(#)",
    "b:SetCurrentValue(#)",
    "b:SetBackgroundColor(#, #, #, #)",
    "r.spawnTime = #",
    "r.pixelSize = #",
    "r:SetMapExtents(V2, S2)",
    "r:SetMapSize(#, #)",
    "r:SetTrackerLength(#)",
    "r:SetScale(#)",
    "r:AddObject(box)",
    "r:InvalidateObject(box)",
    "r:Clear()",
    "d:AddWave('w', #)",
    "t:SetAlignment(#, #)",
    "t:SetCharSpace(#)",
    "t:SetExtraXScale(#)",
    "t:SetText('a few words to lay out')",
    "c:SetGameStartTime(#, true)",
    "w:SetLineSpacing(#)",
    "w:SetText('a few words to lay out in lines')",
    "mw:RenderEnemyIndicators(V2, #, #, #, p, S2, #, #, #, V3, #, #)",
    "sh:SetTextureTiling(#, #)",
    "sh:SetTimeScale(#, #)",
    "e:AddUIAction(CLEUIAction:instance(#, false, #, #, #))",
    "e:AddUIAction(CLEUIActionScale:instance(#, #))",
    "e:AddUIAction(CLEUIActionRotation:instance(#, #, false))",
    "b:AddUIAction(CLEUIActionProgress:instance(#, #, false))",
    "t:AddUIAction(CLEUIActionExtraFontXScale:instance(#, #, false))",
    "e:AddUIAction(CLEUIActionShowHide:instance(#, true, false))",
    "e:AddUIAction(CLEUIActionColor:instance(#, #, #, #, #, false))",
    "e:AddUIAction(CLEUIActionColor:instance(#, V4, false))",
    "e:AddUIAction(CLEUIActionPosition:instance(#, #, #, false, 0, false, 0, #, #))",
    "e:AddUIAction(CLEUIActionPosition:instance(#, V2, false))",
    "e:AddUIAction(CLEUIActionSize:instance(#, #, #, false))",
    "e:AddUIAction(CLEUIActionSize:instance(#, V2, false))",
    "e:ProcessUIActions()",
    "mat.Level = #",
    "mat.LFRatio = #",
    "mat.RoomRatio = #",
};
constexpr size_t kCallCount = sizeof kCalls / sizeof kCalls[0];

// The frame steps the input picks between drawings, in seconds.
const double kSteps[] = {0, 0.016, 0.1, 1, 100, 10000};

constexpr const char* kPrologue =
    "s = CLEUserInterfaceScreen:new() e = CLEUserInterfaceElement:new(0, 0, 1024, 768)\n"
    "e2 = CLEUserInterfaceElement:new()\n"
    "p = CLEUserInterfacePicture:new('white.tga', 10, 10) b = CLEUserInterfaceProgressBar:new('white.tga')\n"
    "r = CLEUserInterfaceBioRadar:new() r:SetObjectTexture('white.tga') r:AddObject(box)\n"
    "d = CLEUserInterfaceDialogPlayer:new() t = CLEUserInterfaceText:new('text')\n"
    "c = CLEUserInterfaceTimer:new() w = CLEUserInterfaceTextWindow:new() mw = "
    "CLEUserInterfaceHWMapWindow:new()\n"
    "sh = CLEUserInterfaceElementShader:new() mat = CEAXMaterial:new()\n"
    "s:Add(e) e:AddChild(p) e:AddChild(b) e:AddChild(r) e:AddChild(d) e:AddChild(t) e:AddChild(c)\n"
    "e:AddChild(w) e:AddChild(mw) e:AddChild(sh)\n";
constexpr const char* kEpilogue = "s:delete() e2:delete() mat:delete() collectgarbage()\n";

float Component(uint8_t byte) {
  return static_cast<float>(kValues[byte % kNumberCount]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) return 0;
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };

  // The vectors and the tracked object's place come first.
  vector2 = CVector2(Component(next()), Component(next()));
  vector3 = CVector3(Component(next()), Component(next()), Component(next()));
  vector4 = Vector(Component(next()), Component(next()), Component(next()), Component(next()));
  tracked->renderMatrix.m[3][0] = Component(next());
  tracked->renderMatrix.m[3][2] = Component(next());

  std::string chunk = kPrologue;
  int calls = 0;
  while (at < size && calls < 64) {
    const uint8_t pick = next();
    if (pick >= 0xF0) {
      // A frame: the game clock moves on and the screen is drawn.
      char line[96];
      std::snprintf(line, sizeof line, "FuzzFrame(%.3f) s:Render()\n", kSteps[pick % 6]);
      chunk += line;
      continue;
    }
    std::string call = kCalls[pick % kCallCount];
    for (size_t hash = call.find('#'); hash != std::string::npos; hash = call.find('#')) {
      call.replace(hash, 1, kNumbers[next() % kNumberCount]);
    }
    chunk += "pcall(function() " + call + " end)\n";
    ++calls;
  }
  chunk += "FuzzFrame(0.1) s:Render() FuzzFrame(100) s:Render()\n";
  chunk += kEpilogue;

  lua_State* L = gLua.GetState();
  lua_pushcfunction(L, [](lua_State* L) -> int {
    gameClock.AdvanceSeconds(lua_tonumber(L, 1));
    gGlobalTimer.SetLastFrameTime(gGlobalTimer.GetTime());
    return 0;
  });
  lua_setglobal(L, "FuzzFrame");
  gLua.DoString(chunk.c_str());
  if (gLua.DoString("fuzz_probe = 1") != 0) __builtin_trap();
  return 0;
}
