// The front-end host's windows on a GL context of SDL's offscreen video: the screen-window base (hit
// test, slides), the profiler graph windows (history, label, drawing), the drop-down console (output
// lines, history, edit line, slide, drawing) and the host's layout and drawing of them. Pictures are
// compared with reference images in tests/fixtures/frontend/.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/data/GameStrings.h"
#include "core/input/KeyBinds.h"
#include "core/input/ScriptText.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/time/GlobalTimer.h"
#include "game/FrontendHost.h"
#include "game/Game.h"
#include "platform/input/InputEvents.h"
#include "platform/system/PerformanceCounter.h"
#include "platform/window/Clipboard.h"
#include "platform/window/KeyCodes.h"
#include "properties/PropertyRegistry.h"
#include "render/textures/TextureManager.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "tests/core/input/ScriptRecorder.h"
#include "tests/platform/input/InputTestSupport.h"
#include "tests/render/fonts/FontFixture.h"
#include "tests/support/BackBuffer.h"
#include "tests/support/ReferenceImage.h"

namespace {

const std::string kFixtures = std::string(ENGINE_FIXTURES_DIR) + "/frontend";

// The tests work on the real globals (glwfc, gGame, gKeyBinds, gTextureManager, gGlobalTimer), so
// state set by one test would reach the next. TearDown puts back what the tests change; a test
// that touches a further global has to add it there.
class FrontendWindows : public test::FontFixture {
 protected:
  // The manual clock is installed before the global timer is made anew, so the timer holds nothing
  // measured with the real clock. TearDown keeps the same order the other way round: the clock is
  // taken out first, then the timer is renewed.
  void SetUp() override {
    platform::SetPerformanceClock(&clock_);
    gGlobalTimer = CGlobalTimer();
    FontFixture::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the set-up would go on without a usable context or font.
    if (HasFatalFailure()) return;
    Manager();
    gGameDebugFeel = &debugFeel_;
    gGame.displayWidth = kWidth;
    gGame.displayHeight = kHeight;
    ASSERT_TRUE(platform::StartInput());
    // Events still queued and keys still held from an earlier test are dropped, or a Shift or Ctrl
    // left down would change how the console reads its keys.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    platform::ResetInput();
  }
  void TearDown() override {
    // The host gives up its resources first, while the texture manager and the base fixture's GL
    // context and fonts still exist.
    glwfc.Release();
    // The tests point this at a CKeyBinds local to their body, which is gone once the body has
    // returned, so the pointer is cleared before the next test can follow it.
    gKeyBinds = nullptr;
    // Only the console panel test makes a texture manager. Deleting it here and not in the test
    // also covers the case that an ASSERT leaves that test early.
    if (gTextureManager) {
      gTextureManager->Release();
      delete gTextureManager;
      gTextureManager = nullptr;
    }
    for (int i = 0; i < CGame::kCounterCount; ++i) gGame.Counter(i).enabled = false;
    gGame.drawFilter = 0;
    gGame.paused = 1;
    gGameDebugFeel = nullptr;
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    platform::ResetInput();
    FontFixture::TearDown();
    platform::SetPerformanceClock(nullptr);
    gGlobalTimer = CGlobalTimer();
  }
  // Time moves by this call alone, so a slide can be checked at an exact moment, however slowly
  // the test runs.
  void Advance(double seconds) { clock_.AdvanceSeconds(seconds); }
  // The tests hand keys such as VK_LEFT straight to the console, but Shift and Ctrl count as held
  // keys in the input state. They therefore go through SDL's queue and a pump, and stay down until
  // Hold is called with false.
  static void Hold(SDL_Scancode key, bool down) {
    test::Push(test::KeyEvent(down, key));
    SDL_PumpEvents();
  }
  static test::CRgbImage ReadRgb() { return test::ReadBackBuffer(kWidth, kHeight); }
  // Lit pixels (red above 64) inside a rectangle of the frame.
  static int LitIn(const std::vector<uint8_t>& red, int x0, int y0, int x1, int y1) {
    // The rectangle is half open: x1 and y1 themselves are not counted. The frame has one byte a
    // pixel in rows of kWidth, and each comparison adds 0 or 1.
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += red[y * kWidth + x] > 64;
    }
    return n;
  }
  void TypeText(CDropDownConsoleWindow& console, const char* text) {
    for (const char* c = text; *c; ++c) console.OnChar(*c);
  }

  platform::CManualClock clock_{1'000'000, 1'000'000};
  CGameDebugFeel debugFeel_{FEEL_SCOPE_GLOBAL, nullptr};
};

// ---- the window base

TEST_F(FrontendWindows, HotRectContainsItsEdgesAndNegativeXCountsFromTheRight) {
  CHotRect rect;
  // The arguments are x, y, width, height and the size of the view. A left of -100 in a view 640
  // wide becomes 540, and the right edge 540 + 100 = 640; vertically the rectangle covers 10 to
  // 30, both edges included.
  rect.SetRect(-100, 10, 100, 20, 640, 480);
  EXPECT_FLOAT_EQ(rect.left, 540);
  EXPECT_FLOAT_EQ(rect.right, 640);
  for (const auto& [x, y, inside] : std::vector<std::tuple<float, float, bool>>{
           {540, 10, true}, {640, 30, true}, {590, 20, true}, {539.9f, 20, false}, {600, 30.1f, false}}) {
    EXPECT_EQ(rect.IsInside(x, y), inside) << x << "," << y;
  }
  // A negative y counts from the bottom in the same way: 480 - 50 = 430.
  rect.SetRect(0, -50, 10, 50, 640, 480);
  EXPECT_FLOAT_EQ(rect.top, 430);
}

// The slide callback below captures nothing, so its count lives outside the test and is set to 0
// before use.
int gFinished = 0;

TEST_F(FrontendWindows, SlideMovesHalfWayInHalfTheTimeAndEndsOnceAtTheDestination) {
  CScreenWindow window;
  window.Reset();
  gFinished = 0;
  window.slideFinished = [](CScreenWindow*) { ++gFinished; };
  // The slide goes to x 100 in 2 seconds at an even speed, and Draw is what brings the offset up
  // to the clock. After 1 second it stands at 50; after 2.5 seconds it is held at 100 and does not
  // run on to 125.
  window.SlideTo(100, 0, 2);
  EXPECT_TRUE(window.IsSliding());
  Advance(1);
  window.Draw();
  EXPECT_NEAR(window.offsetX, 50, 1e-3);
  Advance(1.5);
  window.Draw();
  EXPECT_FLOAT_EQ(window.offsetX, 100);
  EXPECT_FALSE(window.IsSliding());
  // One more Draw after the end must not call the callback again, so the count stays at 1.
  Advance(1);
  window.Draw();
  EXPECT_EQ(gFinished, 1);
  // A slide of 0 seconds puts the window in place at once, without a Draw.
  window.SlideTo(7, 8, 0);
  EXPECT_FLOAT_EQ(window.offsetX, 7);
  EXPECT_FLOAT_EQ(window.offsetY, 8);
  EXPECT_FALSE(window.IsSliding());
}

// ---- graph windows

TEST_F(FrontendWindows, GraphFedThreeHundredSamplesKeepsTheLastOfItsDrawnSlots) {
  CGraphWindow graph;
  graph.Reset();
  graph.visible = true;
  ASSERT_EQ(graph.GetSampleCount(), 128);
  // The newest sample goes into slot 127 and the others move down one. Of the values 0 to 299 the
  // last 128 remain, 172 to 299, so slot i holds 172 + i. The slots past the 128 drawn ones are
  // never filled.
  for (int i = 0; i < 300; ++i) graph.AddSample(i);
  const int32_t* history = graph.GetHistory();
  for (int i = 0; i < 128; ++i) ASSERT_EQ(history[i], 172 + i) << i;
  for (int i = 128; i < CGraphWindow::kHistorySize; ++i) ASSERT_EQ(history[i], 0) << i;
  // A negative sample is stored as 0, and the 299 before it moves down to slot 126.
  graph.AddSample(-5);
  EXPECT_EQ(history[127], 0);
  EXPECT_EQ(history[126], 299);
  // A hidden window takes no samples.
  graph.visible = false;
  graph.AddSample(1000);
  EXPECT_EQ(history[127], 0);
}

TEST_F(FrontendWindows, GraphCaptionKeepsThirtyOneCharacters) {
  CGraphWindow graph;
  graph.Reset();
  EXPECT_STREQ(graph.GetCaption(), "<unnamed>");
  // Of the 40 characters the first 31 stay: three runs of ten digits and one more 0.
  graph.SetCaption("0123456789012345678901234567890123456789");
  EXPECT_STREQ(graph.GetCaption(), "0123456789012345678901234567890");
}

TEST_F(FrontendWindows, GraphLabelJoinsMinimumAverageAndMaximumByTheFlags) {
  struct Case {
    bool minimum, average, maximum;
    int low, high;  // half the slots hold low, half high
    const char* label;
  };
  const Case cases[] = {
      {true, true, true, 12, 13, "12.0/12.5/13.0"},
      {true, false, true, 12, 13, "12.0/13.0"},
      {false, true, true, 12, 13, "12.5/13.0"},
      {true, true, true, 20, 30, "20/25/30"},
      {true, true, true, 25, 26, "25/26/26"},
      {true, true, true, 0, 0, "0.0/0.0"},  // an average of 0 is left out
      {false, false, false, 1, 2, ""},
  };
  // The figures near 12 carry one decimal, those from 20 up none, so in the 25 and 26 case the
  // average of 25.5 reads 26. A part that is switched off takes its slash with it, and with all
  // three off the label is empty.
  for (const Case& c : cases) {
    CGraphWindow graph;
    graph.Reset();
    graph.visible = true;
    graph.SetScaleBounds(0, 100);
    graph.SetLabelFlags(c.minimum, c.average, c.maximum);
    // Odd and even samples take turns, so 64 slots hold each value and the average lies exactly
    // midway. All 128 slots must be filled, or the zeros of a fresh history would count in the
    // minimum.
    for (int i = 0; i < 128; ++i) graph.AddSample(i % 2 ? c.high : c.low);
    EXPECT_EQ(graph.BuildLabel(), c.label) << c.low << "/" << c.high;
  }
}

TEST_F(FrontendWindows, GraphDrawsFrameCaptionLabelAndBarsAsTheReferenceImage) {
  CGraphWindow graph;
  graph.Reset();
  graph.visible = true;
  // From -132 with a width of 132 the window ends exactly at the right edge of the view, which is
  // the case that Draw moves inside by one pixel; x0 below allows for it.
  graph.SetRect(-132, 0, 132, 64, kWidth, kHeight);
  graph.SetScaleBounds(0, 100);
  graph.SetCaption("FPS");
  graph.SetLabelFlags(true, true, true);
  // A ramp, then samples above the upper bound (full-height bars).
  for (int i = 0; i < 128; ++i) graph.AddSample(i < 96 ? i : 150);
  ClearBlack();
  SetOverlayMode(true, kWidth, kHeight);
  graph.Draw();
  SetOverlayMode(false, kWidth, kHeight);
  const test::CRgbImage frame = ReadRgb();
  test::ExpectMatchesReference(kFixtures, "graph_window", frame);
  // The window touching the right edge moved one pixel inside. The last bars stand full height in the
  // text colour (green), the first one is empty.
  const auto green = [&](int x, int y) { return frame.rgb[(y * kWidth + x) * 3 + 1]; };
  const int x0 = kWidth - 1 - 132;
  // The red frame's left edge (a line on the pixel border lights one of the two columns).
  EXPECT_GT(std::max(frame.rgb[(30 * kWidth + x0 - 1) * 3], frame.rgb[(30 * kWidth + x0) * 3]), 200);
  // Each sample is a bar one pixel wide, beginning two pixels right of x0, so slot 127 stands at
  // x0 + 2 + 127. Its sample of 150 is above the bound of 100 and is cut to full height, lit at
  // row 25 as well as at row 60. Slot 0 holds the ramp's 0 and stays dark.
  EXPECT_GT(green(x0 + 2 + 127, 60), 200);
  EXPECT_GT(green(x0 + 2 + 127, 25), 200);
  EXPECT_LT(green(x0 + 2, 40), 50);
}

// ---- the drop-down console

TEST_F(FrontendWindows, ConsoleKeepsTheNewestTwoHundredLinesAndGoesOnWithLongPiecesInFurtherLines) {
  CDropDownConsoleWindow console;
  console.Reset();
  for (int i = 0; i < 250; ++i) console.Printf("line %d", i);
  ASSERT_EQ(console.GetLines().size(), 200u);
  EXPECT_EQ(console.GetLines().front(), "line 50");
  EXPECT_EQ(console.GetLines().back(), "line 249");
  console.Clear();
  // The text is split at line ends and an empty piece makes no line: the blank line and the end
  // after "second" add nothing, which leaves two lines.
  console.AddLines("first\n\nsecond\n");
  ASSERT_EQ(console.GetLines().size(), 2u);
  EXPECT_EQ(console.GetLines()[1], "second");
  // Nothing of a long piece is lost: it goes on in a further line.
  console.AddLines((std::string(297, 'x') + std::string(103, 'y')).c_str());
  ASSERT_EQ(console.GetLines().size(), 4u);
  EXPECT_EQ(console.GetLines()[2], std::string(297, 'x'));
  EXPECT_EQ(console.GetLines()[3], std::string(103, 'y'));
}

// A line is drawn in rows no wider than the panel, broken after a blank where one is; a word wider than
// the panel is broken where it must be. Here every character is 10 units wide.
TEST_F(FrontendWindows, ConsoleLinesWiderThanThePanelTakeFurtherRows) {
  // The width comes from a callback, so the wrapping is tested without a font. The unnamed first
  // parameter receives the pointer given last to WrapLine, here null.
  const auto measure = [](void*, const char* text) { return 10.0f * static_cast<float>(std::strlen(text)); };
  const struct {
    std::string line;
    float width;
    std::vector<std::string> rows;
  } cases[] = {
      {"short", 100, {"short"}},
      {"one two three four", 100, {"one two ", "three four"}},
      {"abcdefghijklmnopqrstuvwxy", 100, {"abcdefghij", "klmnopqrst", "uvwxy"}},
      {"ab cdefghijklmnop", 50, {"ab ", "cdefg", "hijkl", "mnop"}},
      {"xyz", 5, {"x", "y", "z"}},
      {"", 100, {}},
  };
  // With a width of 100, "one two " takes 80 and the next word would make it too wide, so the row
  // breaks after the blank. "three four" is exactly 100 and still fits. A width of 5 is less than
  // one character, yet each row takes one, so the wrapping always gets on. An empty line gives no
  // rows.
  for (const auto& c : cases) {
    EXPECT_EQ(CDropDownConsoleWindow::WrapLine(c.line, c.width, measure, nullptr), c.rows) << c.line;
  }
}

// The console shows a typed line, what the line prints into the log and its errors (in the error
// colour); the debug object's reports reach it once. What is printed outside a typed line stays in the
// log.
TEST_F(FrontendWindows, ConsoleShowsATypedLineWithWhatItPrintsAndItsErrors) {
  // This stands in for the script system. It registers itself when made and takes itself out when
  // destroyed, so the hooks never point at a dead object. DoString returns 0 for success and
  // another value for a failed line.
  struct CPrintingScript final : CScriptTextHooks {
    CPrintingScript() { SetScriptTextHooks(this); }
    ~CPrintingScript() override { SetScriptTextHooks(nullptr); }
    int DoString(const char* text) override {
      if (std::strcmp(text, "Greet") == 0) gConsole->print("hello from the line");
      if (std::strcmp(text, "Boom") == 0) {
        gConsole->print(1, "LUA: error in '%s'", text);
        return 2;
      }
      // PrintAndLog writes to the console and to the log. As the console also shows what is logged
      // while a typed line runs, this text could come twice; the expected list has it once.
      if (std::strcmp(text, "Report") == 0) glwfc.GetConsole().PrintAndLog(0, "Changed a to b");
      return 0;
    }
    void SetRunFlag(bool) override {}
  } script;
  // The host's own console is used here, not a local one, because PrintAndLog above goes to it. It
  // outlives the test, so it is cleared before and after.
  CDropDownConsoleWindow& console = glwfc.GetConsole();
  console.Reset();
  console.Clear();
  gConsole->print("printed outside a line");
  glwfc.GetConsole().PrintAndLog(0, "reported outside a line");
  for (const char* line : {"Greet", "Boom", "Report"}) {
    TypeText(console, line);
    console.OnKeyDown(platform::VK_RETURN);
  }
  const std::vector<std::string> expected = {
      "reported outside a line", ">Greet",  "hello from the line", ">Boom",
      "LUA: error in 'Boom'",    ">Report", "Changed a to b"};
  EXPECT_EQ(std::vector<std::string>(console.GetLines().begin(), console.GetLines().end()), expected);
  // The line types run parallel to the lines: entry 4 is the error printed with type 1, entry 2 an
  // ordinary line of type 0.
  EXPECT_EQ(console.GetLineTypes()[4], 1);
  EXPECT_EQ(console.GetLineTypes()[2], 0);
  EXPECT_TRUE(Logged("reported outside a line"));
  EXPECT_TRUE(Logged("Changed a to b"));
  console.Clear();
}

TEST_F(FrontendWindows, ConsoleHistoryKeepsTwentyEntriesAndUpLoadsTheNewest) {
  test::CScriptRecorder script;
  CDropDownConsoleWindow console;
  console.Reset();
  // Of 25 entered lines the history keeps the last 20, x=5 to x=24. Up walks from the newest to
  // older ones and puts the cursor at the end of the text; Down past the newest gives the empty
  // line again.
  for (int i = 0; i < 25; ++i) {
    TypeText(console, ("x=" + std::to_string(i)).c_str());
    console.OnKeyDown(platform::VK_RETURN);
  }
  ASSERT_EQ(console.GetHistory().size(), 20u);
  EXPECT_EQ(console.GetHistory().front(), "x=5");
  EXPECT_STREQ(console.GetEditLine(), "");
  console.OnKeyDown(platform::VK_UP);
  EXPECT_STREQ(console.GetEditLine(), "x=24");
  EXPECT_EQ(console.GetCursor(), 4);
  console.OnKeyDown(platform::VK_UP);
  EXPECT_STREQ(console.GetEditLine(), "x=23");
  console.OnKeyDown(platform::VK_DOWN);
  EXPECT_STREQ(console.GetEditLine(), "x=24");
  console.OnKeyDown(platform::VK_DOWN);
  EXPECT_STREQ(console.GetEditLine(), "");
  // Without a running game the lines ran as script text.
  ASSERT_EQ(script.lines.size(), 25u);
  EXPECT_EQ(script.lines.back(), "x=24");
}

TEST_F(FrontendWindows, EnteredLineGoesThroughTheKeyBindingStore) {
  test::CScriptRecorder script;
  CKeyBinds binds;
  // With a store set, an entered line is offered to it first: it turns a bare name into a call and
  // keeps a "bind" line for itself, so the script receives one text for the two lines.
  gKeyBinds = &binds;
  CDropDownConsoleWindow console;
  console.Reset();
  TypeText(console, "OpenInventory");
  console.OnKeyDown(platform::VK_RETURN);
  TypeText(console, "bind q Jump");
  console.OnKeyDown(platform::VK_RETURN);
  // A bare name is called; "bind" is the store's own.
  EXPECT_EQ(script.Take(), std::vector<std::string>{"OpenInventory()"});
  ASSERT_EQ(binds.GetBindings().size(), 1u);
  EXPECT_EQ(binds.GetBindings()[0].command, "Jump");
}

TEST_F(FrontendWindows, EnteredLineWithoutScriptSystemIsLogged) {
  // No script recorder is made here, so nothing can run the line. It must leave a message in the
  // log and not vanish silently.
  CDropDownConsoleWindow console;
  console.Reset();
  TypeText(console, "gDebug:Quit()");
  console.OnKeyDown(platform::VK_RETURN);
  EXPECT_TRUE(Logged("No script system: 'gDebug:Quit()' not run"));
}

TEST_F(FrontendWindows, ShiftLeftSelectsAndTypingReplacesTheSelection) {
  CDropDownConsoleWindow console;
  console.Reset();
  TypeText(console, "hello");
  Hold(SDL_SCANCODE_LSHIFT, true);
  for (int i = 0; i < 3; ++i) console.OnKeyDown(platform::VK_LEFT);
  Hold(SDL_SCANCODE_LSHIFT, false);
  // The cursor went from 5 to 2, which selects "llo". The selection end is the index of the last
  // selected character, 4, not the place after it. Typing p then puts one letter for the three,
  // and a selection start of -1 means that nothing is selected.
  EXPECT_EQ(console.GetSelectionStart(), 2);
  EXPECT_EQ(console.GetSelectionEnd(), 4);
  EXPECT_EQ(console.GetCursor(), 2);
  console.OnChar('p');
  EXPECT_STREQ(console.GetEditLine(), "hep");
  EXPECT_EQ(console.GetSelectionStart(), -1);
  // Characters outside the accepted set are ignored.
  console.OnChar('|');
  console.OnChar(0xE9);
  EXPECT_STREQ(console.GetEditLine(), "hep");
}

TEST_F(FrontendWindows, CtrlLeftJumpsToTheWordStartAndCtrlBackspaceDeletesNothing) {
  CDropDownConsoleWindow console;
  console.Reset();
  TypeText(console, "ab cd");
  Hold(SDL_SCANCODE_LCTRL, true);
  // From the end at 5 the cursor jumps to the start of "cd" at 3, then to 0. Ctrl+Right goes to
  // the end of the word instead, so it stops at 2, before the blank.
  console.OnKeyDown(platform::VK_LEFT);
  EXPECT_EQ(console.GetCursor(), 3);
  console.OnKeyDown(platform::VK_LEFT);
  EXPECT_EQ(console.GetCursor(), 0);
  console.OnKeyDown(platform::VK_RIGHT);
  EXPECT_EQ(console.GetCursor(), 2);
  // The cursor goes to the end so that Backspace has a character before it. With Ctrl held nothing
  // is deleted; the same key without Ctrl then takes the d.
  console.OnKeyDown(platform::VK_END);
  console.OnKeyDown(platform::VK_BACK);
  EXPECT_STREQ(console.GetEditLine(), "ab cd");
  Hold(SDL_SCANCODE_LCTRL, false);
  console.OnKeyDown(platform::VK_BACK);
  EXPECT_STREQ(console.GetEditLine(), "ab c");
  console.OnKeyDown(platform::VK_HOME);
  console.OnKeyDown(platform::VK_DELETE);
  EXPECT_STREQ(console.GetEditLine(), "b c");
}

TEST_F(FrontendWindows, EditLineTakesAtMostOneHundredNinetyNineCharacters) {
  CDropDownConsoleWindow console;
  console.Reset();
  // The last 51 characters are refused one by one, but the notice appears once and not 51 times.
  for (int i = 0; i < 250; ++i) console.OnChar('a');
  EXPECT_EQ(std::strlen(console.GetEditLine()), 199u);
  // The refused rest is said once, in the console and the log; a paste that does not fit says it again.
  const std::string notice = "The console line holds at most 199 characters: the rest was not taken";
  ASSERT_EQ(console.GetLines().size(), 1u);
  EXPECT_EQ(console.GetLines().back(), notice);
  EXPECT_TRUE(Logged(notice));
  // Backspace frees one place. Of the pasted "bcd" the b fills it at index 198, the rest is
  // refused, and the notice comes a second time.
  console.OnKeyDown(platform::VK_BACK);
  platform::SetClipboardText("bcd");
  console.OnChar(22);
  EXPECT_EQ(std::strlen(console.GetEditLine()), 199u);
  EXPECT_EQ(console.GetEditLine()[198], 'b');
  EXPECT_EQ(console.GetLines().size(), 2u);
}

TEST_F(FrontendWindows, CopyCutAndPasteGoThroughTheClipboard) {
  CDropDownConsoleWindow console;
  console.Reset();
  TypeText(console, "abcdef");
  Hold(SDL_SCANCODE_LSHIFT, true);
  console.OnKeyDown(platform::VK_LEFT);
  console.OnKeyDown(platform::VK_LEFT);
  Hold(SDL_SCANCODE_LSHIFT, false);
  // Ctrl with a letter arrives as a character with the letter's place in the alphabet: X as 24, V
  // as 22. The two Shift+Left steps selected "ef", which is cut, then pasted at the front, leaving
  // the cursor behind it at 2.
  Hold(SDL_SCANCODE_LCTRL, true);
  console.OnChar(24);  // Ctrl+X
  EXPECT_STREQ(console.GetEditLine(), "abcd");
  console.OnKeyDown(platform::VK_HOME);
  console.OnChar(22);  // Ctrl+V
  Hold(SDL_SCANCODE_LCTRL, false);
  EXPECT_STREQ(console.GetEditLine(), "efabcd");
  EXPECT_EQ(console.GetCursor(), 2);
}

TEST_F(FrontendWindows, TabCompletesFromTheKeyBindingStoreList) {
  CKeyBinds binds;
  binds.AddCompletion("gDebug");
  binds.AddCompletion("gGame");
  binds.AddCompletion("gConsole");
  binds.AddCompletion("Quit");
  gKeyBinds = &binds;
  CDropDownConsoleWindow console;
  console.Reset();
  // A single match is completed with a blank after it, and completing ends at once because there
  // is nothing to step to.
  TypeText(console, "Qu");
  console.OnKeyDown(platform::VK_TAB);
  EXPECT_STREQ(console.GetEditLine(), "Quit ");
  EXPECT_FALSE(console.IsCompleting());
  console.OnKeyDown(platform::VK_HOME);
  // Five deletions remove "Quit " with its blank.
  for (int i = 0; i < 5; ++i) console.OnKeyDown(platform::VK_DELETE);
  // Three entries begin with g. Each Tab shows the next one in the order they were added, not in
  // alphabetical order, and completing stays on until the list is used up.
  TypeText(console, "g");
  console.OnKeyDown(platform::VK_TAB);
  EXPECT_STREQ(console.GetEditLine(), "gDebug ");
  EXPECT_TRUE(console.IsCompleting());
  console.OnKeyDown(platform::VK_TAB);
  EXPECT_STREQ(console.GetEditLine(), "gGame ");
  console.OnKeyDown(platform::VK_TAB);
  EXPECT_STREQ(console.GetEditLine(), "gConsole ");
  // Past the last match the line goes back to the typed prefix.
  console.OnKeyDown(platform::VK_TAB);
  EXPECT_STREQ(console.GetEditLine(), "g");
  EXPECT_FALSE(console.IsCompleting());
}

TEST_F(FrontendWindows, ToggleSlidesThePanelDownAndUpInATenthOfASecond) {
  CDropDownConsoleWindow console;
  console.Reset();
  EXPECT_FALSE(console.IsShown());
  // The hidden panel stands 200 above the view, its own height.
  EXPECT_FLOAT_EQ(console.offsetY, -200);
  SetOverlayMode(true, kWidth, kHeight);
  console.Toggle();
  // IsShown tells where the panel is heading, not where it is: it changes with Toggle, before the
  // slide has moved.
  EXPECT_TRUE(console.IsShown());
  // Half of the tenth of a second gives half the way, -100. The next step reaches 0.11 seconds,
  // past the end, and the offset stops at 0.
  Advance(0.05);
  console.Draw();
  EXPECT_NEAR(console.offsetY, -100, 0.01);
  Advance(0.06);
  console.Draw();
  EXPECT_FLOAT_EQ(console.offsetY, 0);
  console.Toggle();
  EXPECT_FALSE(console.IsShown());
  Advance(0.2);
  console.Draw();
  EXPECT_FLOAT_EQ(console.offsetY, -200);
  SetOverlayMode(false, kWidth, kHeight);
}

TEST_F(FrontendWindows, ConsolePanelDrawsBackgroundLinesAndSelectionAsTheReferenceImage) {
  // A 256 x 256 background of dark blue with a lighter band, through the texture manager.
  test::CRgbImage background{256, 256, std::vector<uint8_t>(256 * 256 * 3)};
  // The upper half has more blue than the lower, so a background drawn upside down would not match
  // the reference image.
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      uint8_t* p = &background.rgb[(y * 256 + x) * 3];
      p[0] = 20;
      p[1] = 30;
      p[2] = static_cast<uint8_t>(y < 128 ? 90 : 60);
    }
  }
  // The picture must be on disk before LoadBackground asks for it.
  ASSERT_TRUE(test::WriteTga24(Path("textures/ui/console_background.tga"), background));
  gTextureManager = new CTextureManager();
  gTextureManager->LoadSystemTextures();
  CDropDownConsoleWindow console;
  console.Reset();
  console.LoadBackground("console_background.tga");
  ASSERT_GT(console.GetBackgroundTexture(), 0);
  for (int i = 0; i < 14; ++i) console.Printf("output line %d", i);
  TypeText(console, "print(42)");
  Hold(SDL_SCANCODE_LSHIFT, true);
  // Four steps left from the end of "print(42)" select "(42)", so the picture shows a selection
  // that does not start at the beginning of the line.
  for (int i = 0; i < 4; ++i) console.OnKeyDown(platform::VK_LEFT);
  Hold(SDL_SCANCODE_LSHIFT, false);
  console.Toggle();
  Advance(1.0);  // the slide is over; 1.0 s into the timer the cursor is off
  ClearBlack();
  SetOverlayMode(true, kWidth, kHeight);
  console.Draw();
  SetOverlayMode(false, kWidth, kHeight);
  const test::CRgbImage frame = ReadRgb();
  test::ExpectMatchesReference(kFixtures, "console_panel", frame);
  // Below the panel nothing is drawn; its bottom edge is the two-pixel line (204, 204, 153).
  const auto at = [&](int x, int y, int c) { return frame.rgb[(y * kWidth + x) * 3 + c]; };
  // The panel covers rows 0 to 199, with the edge line in the last two; row 220 keeps the black of
  // the clear.
  EXPECT_EQ(at(100, 220, 0), 0);
  EXPECT_NEAR(at(100, 199, 0), 204, 2);
  EXPECT_NEAR(at(100, 198, 2), 153, 2);
  // The background is given back here, before TearDown deletes the texture manager. An index of -1
  // means that no texture is held.
  console.ReleaseResources();
  EXPECT_EQ(console.GetBackgroundTexture(), -1);
}

// ---- the host

TEST_F(FrontendWindows, HostRegistersTheConsoleAndSixtyOneGraphWindows) {
  glwfc.Init();
  // The console is window 0 and the 61 graphs make up the rest. They stay hidden until a counter
  // is enabled and Relayout runs.
  ASSERT_EQ(glwfc.GetWindowCount(), 62);
  EXPECT_EQ(glwfc.GetWindow(0), &glwfc.GetConsole());
  EXPECT_EQ(glwfc.GetGraphWindowCount(), 61);
  EXPECT_FALSE(glwfc.GetConsole().IsShown());
  for (int i = 0; i < 61; ++i) EXPECT_FALSE(glwfc.GetGraphWindow(i)->visible) << i;
}

// A ".gamestr" file: UTF-16 little endian after its signature, key and text lines ended by a carriage
// return (ASCII texts here).
std::string GameStrings(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string bytes = "\xFF\xFE";
  const auto line = [&](const std::string& text) {
    // Each character is followed by a zero high byte, so "Jan" becomes J 0 a 0 n 0 and then the
    // carriage return with its 0. This holds for ASCII alone; other characters would need real
    // conversion.
    for (const char c : text + "\r") {
      bytes.push_back(c);
      bytes.push_back('\0');
    }
  };
  for (const auto& [key, text] : pairs) {
    line(key);
    line(text);
  }
  return bytes;
}

std::u16string Wide(const char16_t* text) {
  // Find gives null for an unknown key, from which no string may be built. The substitute text
  // makes such a miss a readable failed comparison.
  return text ? std::u16string(text) : std::u16string(u"<none>");
}

// The host loads the five string tables of the globals mount in their order (a key of an earlier table
// wins), a missing table adding nothing, and empties them at its release.
TEST_F(FrontendWindows, HostLoadsTheFiveStringTablesInOrderAndEmptiesThemAtRelease) {
  Put("globals/nameStrings.gamestr", GameStrings({{"Hero", "Jan"}, {"Door", "front door"}}));
  Put("globals/quests.gamestr", GameStrings({{"hero", "the quest's hero"}, {"Quest1", "Find the key"}}));
  Put("globals/monsters.gamestr", GameStrings({{"Wolf", "grey wolf"}}));
  // The table is global, so entries left by earlier tests would spoil the counts below.
  gGameStrings.Clear();
  glwfc.Init();
  EXPECT_EQ(Wide(gGameStrings.Find("HERO")), u"Jan");
  EXPECT_EQ(Wide(gGameStrings.Find("Quest1")), u"Find the key");
  EXPECT_EQ(Wide(gGameStrings.Find("wolf")), u"grey wolf");
  // The count takes in every pair read, 2 + 2 + 1, including the second "hero" that Find never
  // returns. Keys are found without regard to case, and two of the five tables are missing here.
  EXPECT_EQ(gGameStrings.GetCount(), 5u);
  glwfc.Init();  // a restart of the first scene loads them again, not twice
  EXPECT_EQ(gGameStrings.GetCount(), 5u);
  glwfc.Release();
  EXPECT_EQ(gGameStrings.GetCount(), 0u);
  EXPECT_EQ(gGameStrings.Find("Hero"), nullptr);
}

TEST_F(FrontendWindows, GraphLayoutStacksSixWindowsAColumnInAViewFourHundredEightyHigh) {
  glwfc.Init();
  gGame.displayWidth = 640;
  gGame.displayHeight = 480;
  // Places are given out by the order of the enabled counters, not by their index, so counters 18
  // and 20 take the seventh and eighth place without gaps.
  const int enabled[] = {0, 3, 4, 5, 8, 9, 18, 20};
  for (int i : enabled) gGame.Counter(i).enabled = true;
  glwfc.Relayout();
  // The first column starts at 640 - 132 = 508. Windows are 64 high and 2 apart, hence steps of
  // 66; the next column starts 132 + 2 further left, at 374.
  const float expected[][2] = {{508, 0},   {508, 66},  {508, 132}, {508, 198},
                               {508, 264}, {508, 330}, {374, 0},   {374, 66}};
  for (size_t k = 0; k < std::size(enabled); ++k) {
    CGraphWindow* graph = glwfc.GetGraphWindow(enabled[k]);
    EXPECT_TRUE(graph->visible);
    EXPECT_FLOAT_EQ(graph->left, expected[k][0]) << k;
    EXPECT_FLOAT_EQ(graph->top, expected[k][1]) << k;
    EXPECT_FLOAT_EQ(graph->right - graph->left, 132);
    EXPECT_FLOAT_EQ(graph->bottom - graph->top, 64);
    EXPECT_STREQ(graph->GetCaption(), CGame::kCounterRows[enabled[k]].name);
    EXPECT_EQ(graph->GetUpperBound(), static_cast<int32_t>(CGame::kCounterRows[enabled[k]].graphMax));
  }
  EXPECT_FALSE(glwfc.GetGraphWindow(1)->visible);
}

TEST_F(FrontendWindows, RenderFeedsShownGraphsUnlessPausedAndDrawFilterBitEightHidesThem) {
  glwfc.Init();
  gGame.Counter(CGame::COUNTER_FPS).enabled = true;
  glwfc.Relayout();
  CGraphWindow* graph = glwfc.GetGraphWindow(CGame::COUNTER_FPS);
  // Samples are whole numbers, and the fraction is cut off, not rounded: 42.7 is stored as 42.
  gGame.Counter(CGame::COUNTER_FPS).value = 42.7f;
  gGame.paused = 0;
  ClearBlack();
  glwfc.Render();
  EXPECT_EQ(graph->GetHistory()[127], 42);
  EXPECT_GT(LitIn(ReadRed(), kWidth - 132, 0, kWidth, 64), 100);
  // Paused: the graph keeps its samples.
  gGame.paused = 1;
  gGame.Counter(CGame::COUNTER_FPS).value = 10;
  glwfc.Render();
  EXPECT_EQ(graph->GetHistory()[127], 42);
  // Slot 126 still being 0 shows that the paused frame did not push the history along either.
  EXPECT_EQ(graph->GetHistory()[126], 0);
  // Bit 8 hides the windows but not the statistics text.
  gGame.drawFilter = 256;
  ClearBlack();
  glwfc.Render();
  EXPECT_EQ(CountLit(ReadRed()), 0);
  debugFeel_.Display_statistics = 1;
  ClearBlack();
  glwfc.Render();
  // The statistics begin below the top quarter, which is the game interface's.
  const int top = static_cast<int>(CFrontendHost::StatisticsTop(kHeight));
  EXPECT_GT(LitIn(ReadRed(), 0, top, 100, top + 12), 20);
}

TEST_F(FrontendWindows, RelayoutRebuildsScaledFontsForTheViewWidth) {
  glwfc.Init();
  gFontManager->AddFont("scaled", "_system.ttf", 10, true);
  const CFont* before = gFontManager->FindFont("scaled")->get();
  // The height is copied as a number now, because Relayout rebuilds the font and the old pointer
  // may no longer be valid. For the same reason the font is looked up again afterwards.
  const int height = before->GetCellHeight();
  gGame.displayWidth = 1280;
  glwfc.Relayout();
  const CFont* after = gFontManager->FindFont("scaled")->get();
  EXPECT_GT(after->GetCellHeight(), height);
  gGame.displayWidth = kWidth;
}

TEST_F(FrontendWindows, AnimatedObjectsAreListedInGreyWithVisibleOnesDarker) {
  RegisterScenePropertyLists();
  InitPropertyLists();
  auto manager = std::make_unique<CObjectManager>();
  manager->CreateSceneRoot();
  const struct {
    const char* name;
    bool visible;
  } objects[] = {{"Crate", true}, {"Barrel", false}};
  for (const auto& o : objects) {
    CBaseObject* object = manager->AddObject(new CBaseObject(), nullptr);
    object->Rename(o.name);
    // The answer is set by hand, so the list shows one visible object, with "Vis" after its name,
    // and one that is not, without a camera or a scene being drawn.
    object->visibilityAnswer = o.visible ? 1 : 0;
    manager->AddObjectToAnimatedList(object);
  }
  debugFeel_.Display_animated_objects = 1;
  ClearBlack();
  glwfc.Render();
  const std::vector<uint8_t> frame = ReadRed();
  ClearBlack();
  SetOverlayMode(true, kWidth, kHeight);
  const float grey[4] = {0.7f, 0.7f, 0.7f, 1}, darkGrey[4] = {0.3f, 0.3f, 0.3f, 1};
  // Below the top quarter, which is the game interface's.
  float x = 8, y = CFrontendHost::StatisticsTop(kHeight);
  EXPECT_GT(y, 0);
  GetSystemFont()->DrawText("Crate Vis", x, y, true, darkGrey, false);
  // DrawText moves x along the text and y to the next line, so x alone is set back before the
  // second name.
  x = 8;
  GetSystemFont()->DrawText("Barrel ", x, y, true, grey, false);
  SetOverlayMode(false, kWidth, kHeight);
  const std::vector<uint8_t> expected = ReadRed();
  // Two empty frames would also be equal, so the expected one must first be shown to contain text.
  // The limit of 40 is low enough for the dark grey, which is about 76 of 255.
  EXPECT_GT(CountLit(expected, 40), 50);
  EXPECT_EQ(frame, expected);
  manager.reset();
}

TEST_F(FrontendWindows, KeysGoToTheFocusWindowAndEscapeOnlyWhenItTakesIt) {
  struct CRecorder : CScreenWindow {
    void OnKeyDown(int key) override { keys.push_back(key); }
    // Characters are recorded as negative numbers, so one list shows both kinds of call in the
    // order they came.
    void OnChar(int c) override { keys.push_back(-c); }
    std::vector<int> keys;
  } window;
  window.Reset();
  EXPECT_FALSE(glwfc.OnKeyDown('A'));
  EXPECT_FALSE(glwfc.OnChar('a'));
  glwfc.SetFocusWindow(&window);
  EXPECT_TRUE(glwfc.OnKeyDown('A'));
  // The result tells the caller whether the key was used. The refused Escape does not reach the
  // window either: the recorded list holds it once, from after takesEscape was set.
  EXPECT_FALSE(glwfc.OnKeyDown(platform::VK_ESCAPE));
  window.takesEscape = true;
  EXPECT_TRUE(glwfc.OnKeyDown(platform::VK_ESCAPE));
  EXPECT_TRUE(glwfc.OnChar('a'));
  EXPECT_EQ(window.keys, (std::vector<int>{'A', platform::VK_ESCAPE, -'a'}));
  // The window lives on this test's stack while the host lives on, so the host must let go of it
  // before the test returns.
  glwfc.ClearFocusWindow();
}

}  // namespace
