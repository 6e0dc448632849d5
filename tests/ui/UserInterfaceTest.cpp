// The user-interface screen and element tree on a real Lua 5.1 state: interface space, hit tests and
// clipping, clicks that bubble to the parent, focus, drags, the mouse limit, the tree's ownership and
// the screen's clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/time/GlobalTimer.h"
#include "game/Game.h"
#include "platform/system/PerformanceCounter.h"
#include "tests/script/ScriptFixture.h"
#include "ui/UserInterfaceElement.h"
#include "ui/UserInterfaceScreen.h"

namespace {

class UserInterface : public test::ScriptFixture {
 protected:
  void SetUp() override {
    platform::SetPerformanceClock(&clock_);
    gGlobalTimer = CGlobalTimer();
    ScriptFixture::SetUp();
    gGame.displayWidth = 1920;
    gGame.displayHeight = 1080;
    Run("gLua:RegisterClass('CLEUserInterfaceElement', 'CLuaElement')\n"
        "gLua:RegisterClass('CLEUserInterfaceScreen', 'CLuaElement')\n"
        "log = ''\n"
        "function CLEUserInterfaceElement:OnLClick() log = log .. self.name .. ':click ' end\n"
        "function CLEUserInterfaceElement:OnRClick() log = log .. self.name .. ':rclick ' end\n"
        "function CLEUserInterfaceElement:OnGetFocus() log = log .. self.name .. ':focus ' end\n"
        "function CLEUserInterfaceElement:OnLooseFocus() log = log .. self.name .. ':loose ' end\n"
        "function CLEUserInterfaceElement:OnBeginDrag() log = log .. self.name .. ':begin ' end\n"
        "function CLEUserInterfaceElement:OnEndDrag(on) log = log .. self.name .. ':end(' .. "
        "(on and on.name or 'none') .. ') ' end\n"
        "function CLEUserInterfaceScreen:OnBecomeActive() end\n"
        "function CLEUserInterfaceScreen:OnBecomeInactive() end\n"
        "function CLEUserInterfaceScreen:OnBeforeRender() end\n"
        "function CLEUserInterfaceScreen:OnAfterRender() end\n");
  }
  void TearDown() override {
    gGame.displayWidth = 0;
    gGame.displayHeight = 0;
    ScriptFixture::TearDown();
    platform::SetPerformanceClock(nullptr);
  }
  // Gives the element a script name for the log.
  void Name(CLEUserInterfaceElement* element, const char* name) {
    gLua.PushObject(element, element->GetTag(), false);
    lua_setglobal(L(), "named");
    Run(std::string("named.name = '") + name + "'");
  }
  // Element at (100, 100), centre (16, 16), size 32: interface x and y 84..116.
  CLEUserInterfaceElement* Box(const char* name, float x = 100, float y = 100) {
    auto* e = new CLEUserInterfaceElement(x, y, 32, 32);
    e->SetCenter(16, 16);
    Name(e, name);
    return e;
  }
  // The roots are the script's to delete; the tests delete them here.
  static void Clear(CLEUserInterfaceScreen& screen) {
    while (screen.GetElementCount() > 0) delete screen.GetElementByIndex(0);
  }
  std::string Log() {
    const std::string text = Global("log");
    Run("log = ''");
    return text;
  }
  platform::CManualClock clock_{1'000'000, 1'000'000};
};

TEST_F(UserInterface, InterfaceSpaceMapsToTheWindowAndBack) {
  CVector2 v(512, 384);
  CLEUserInterfaceScreen::UIToScreen(v);
  EXPECT_FLOAT_EQ(v.x, 960);
  EXPECT_FLOAT_EQ(v.y, 540);
  CLEUserInterfaceScreen::ScreenToUI(v);
  EXPECT_FLOAT_EQ(v.x, 512);
  EXPECT_FLOAT_EQ(v.y, 384);
  CVector2 corner(0, 1079);
  CLEUserInterfaceScreen::ScreenToUI(corner);
  EXPECT_NEAR(corner.y, 767.29, 0.01);
}

TEST_F(UserInterface, AClickOnTheEdgeHitsAndOneBeyondDoesNot) {
  CLEUserInterfaceScreen screen;
  CLEUserInterfaceElement* box = Box("box");
  screen.Add(box);
  screen.EnableMouse(true);
  ASSERT_TRUE(screen.OnMouseMove(217, 141));
  EXPECT_EQ(Log(), "box:focus ");
  ASSERT_TRUE(screen.OnLButtonDown());
  EXPECT_EQ(Log(), "box:click ");
  EXPECT_NEAR(box->relativeCursorPosition.x, 15.7, 0.05);
  EXPECT_NEAR(box->relativeCursorPosition.y, 0.3, 0.05);
  screen.OnLButtonUp();
  screen.OnMouseMove(218, 141);
  EXPECT_EQ(Log(), "box:loose ");
  screen.OnLButtonDown();
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(screen.GetPressedElement(), nullptr);
  // No pressed element: a move starts no drag.
  screen.OnMouseMove(300, 300);
  EXPECT_EQ(screen.GetDragState(), 0);
  Clear(screen);
}

TEST_F(UserInterface, AClickBubblesToTheParentInItsAnchorSpace) {
  CLEUserInterfaceScreen screen;
  CLEUserInterfaceElement* parent = Box("parent");
  CLEUserInterfaceElement* child = Box("child", 50, 0);
  parent->ClipChildren(false);
  parent->AddChild(child);
  screen.Add(parent);
  screen.EnableMouse(true);
  Log();
  // Interface (150, 100): outside the parent's rectangle, inside the child's while the parent clips
  // nothing.
  screen.SetCursorPosition(150, 100);
  EXPECT_EQ(screen.GetFocusElement(), child);
  screen.OnLButtonDown();
  EXPECT_EQ(Log(), "child:focus child:click parent:click ");
  EXPECT_FLOAT_EQ(child->relativeCursorPosition.x, 0);
  EXPECT_FLOAT_EQ(parent->relativeCursorPosition.x, 50);
  // With the right side clipped, the child is cut away there.
  ASSERT_TRUE(parent->SetClipFlags(UICLIP_RIGHT));
  EXPECT_EQ(parent->FindElementAt(CVector2(150, 100), true), nullptr);
  EXPECT_EQ(parent->FindElementAt(CVector2(116, 90), true), parent);
  EXPECT_EQ(parent->FindElementAt(CVector2(116.5f, 90), true), nullptr);
  Clear(screen);
}

TEST_F(UserInterface, ADragOntoAnotherElementEndsWithThatElementAndAReleaseWithoutMoveSendsNone) {
  CLEUserInterfaceScreen screen;
  CLEUserInterfaceElement* a = Box("a");
  CLEUserInterfaceElement* b = Box("b", 300, 100);
  screen.Add(a);
  screen.Add(b);
  screen.EnableMouse(true);
  screen.SetCursorPosition(100, 100);
  screen.OnLButtonDown();
  screen.OnLButtonUp();
  Log();
  EXPECT_EQ(screen.GetPressedElement(), a);  // kept: no drag ran

  screen.OnLButtonDown();
  CVector2 onB(300, 100);
  CLEUserInterfaceScreen::UIToScreen(onB);
  screen.OnMouseMove(static_cast<int>(onB.x), static_cast<int>(onB.y));
  EXPECT_EQ(screen.GetDragState(), 1);
  screen.OnLButtonUp();
  EXPECT_EQ(Log(), "a:click a:begin a:loose b:focus a:end(b) ");
  EXPECT_EQ(screen.GetPressedElement(), nullptr);
  Clear(screen);
}

TEST_F(UserInterface, TheMiddleButtonDragsWithoutAClick) {
  CLEUserInterfaceScreen screen;
  CLEUserInterfaceElement* a = Box("a");
  CLEUserInterfaceElement* b = Box("b", 300, 100);
  screen.Add(a);
  screen.Add(b);
  EXPECT_FALSE(screen.OnMButtonDown());  // the mouse is off: not taken
  screen.EnableMouse(true);
  screen.SetCursorPosition(100, 100);
  Log();
  EXPECT_TRUE(screen.OnMButtonDown());
  EXPECT_EQ(screen.GetPressedElement(), a);
  CVector2 onB(300, 100);
  CLEUserInterfaceScreen::UIToScreen(onB);
  screen.OnMouseMove(static_cast<int>(onB.x), static_cast<int>(onB.y));
  EXPECT_EQ(screen.GetDragState(), 2);
  EXPECT_TRUE(screen.OnMButtonUp());
  EXPECT_EQ(Log(), "a:begin a:loose b:focus a:end(b) ");
  EXPECT_EQ(screen.GetDragState(), 0);
  Clear(screen);
}

TEST_F(UserInterface, TheMouseLimitKeepsTheCursorTwoUnitsInside) {
  CLEUserInterfaceScreen screen;
  screen.SetCursorPosition(50, 300);
  screen.SetMouseLimit(100, 100, 200, 200);
  EXPECT_FLOAT_EQ(screen.GetCursorPosition().x, 102);
  EXPECT_FLOAT_EQ(screen.GetCursorPosition().y, 198);
  // An inverted rectangle is ignored.
  screen.SetMouseLimit(300, 100, 200, 200);
  EXPECT_FLOAT_EQ(screen.GetMouseLimit()[0], 100);
  screen.SetCurrentCursor(8);
  EXPECT_EQ(screen.GetCurrentCursor(), -1);
  screen.SetCurrentCursor(-5);
  EXPECT_EQ(screen.GetCurrentCursor(), -1);
  // The mouse is off: the screen takes no moves.
  EXPECT_FALSE(screen.OnMouseMove(10, 10));
  Clear(screen);
}

TEST_F(UserInterface, OutOfRangeIndicesAndClipValuesAreRefused) {
  CLEUserInterfaceScreen screen;
  CLEUserInterfaceElement* parent = Box("parent");
  auto* child = new CLEUserInterfaceElement();
  EXPECT_FALSE(parent->InsertChild(child, 1));
  EXPECT_FALSE(parent->InsertChild(child, -1));
  EXPECT_TRUE(parent->InsertChild(child, 0));
  EXPECT_EQ(parent->GetElementByIndex(1), nullptr);
  EXPECT_FALSE(parent->SetClipFlags(16));
  EXPECT_FALSE(parent->SetClipFlags(-1));
  EXPECT_EQ(parent->GetClipFlags(), UICLIP_ALL);
  EXPECT_FALSE(screen.Insert(parent, 2));
  EXPECT_TRUE(screen.Insert(parent, 0));
  EXPECT_EQ(screen.GetElementByIndex(5), nullptr);
  EXPECT_FALSE(parent->SetDataSource(child, 1, 4));
  EXPECT_FALSE(parent->SetDataSource(child, 9, 0));
  child->SetSize(10.7f, 3.2f);
  EXPECT_EQ(child->SizeX(), 10);
  EXPECT_EQ(child->SizeY(), 3);
  Clear(screen);
}

// An element has one place in the trees: given to another screen or parent it leaves the old one, so
// deleting it (or the old screen) reaches no stale entry. A parent that would make a loop is refused, and
// a parent named by SetParent alone leaves no pointer behind when it dies.
TEST_F(UserInterface, AnElementHasOnePlaceAndItsParentPointerNeverOutlivesTheParent) {
  auto first = std::make_unique<CLEUserInterfaceScreen>();
  CLEUserInterfaceScreen second;
  CLEUserInterfaceElement* moved = Box("moved");
  first->Add(moved);
  second.Add(moved);
  EXPECT_EQ(first->GetElementCount(), 0);
  EXPECT_EQ(second.GetElementCount(), 1);
  EXPECT_EQ(moved->GetScreen(), &second);
  // From a screen's roots under an element, and back.
  CLEUserInterfaceElement* holder = Box("holder");
  second.Add(holder);
  holder->AddChild(moved);
  EXPECT_EQ(second.GetElementCount(), 1);
  EXPECT_EQ(holder->GetElementCount(), 1);
  EXPECT_TRUE(second.Insert(moved, 1));
  EXPECT_EQ(holder->GetElementCount(), 0);
  EXPECT_EQ(second.GetElementCount(), 2);
  // Inserting a root again moves it; the end is the farthest it goes.
  EXPECT_TRUE(second.Insert(moved, 2));
  EXPECT_EQ(second.GetElementCount(), 2);
  EXPECT_EQ(second.GetElementByIndex(1), moved);
  first.reset();  // the old screen has nothing of it left to delete
  delete moved;
  EXPECT_EQ(second.GetElementCount(), 1);

  // No loops: an element under itself or its ancestor under it.
  CLEUserInterfaceElement* child = Box("child");
  holder->AddChild(child);
  EXPECT_FALSE(child->InsertChild(holder, 0));
  EXPECT_FALSE(holder->InsertChild(holder, 0));
  holder->SetParent(child);
  EXPECT_EQ(holder->GetParent(), nullptr);
  child->SetParent(child);
  EXPECT_EQ(child->GetParent(), holder);

  // A parent named by SetParent alone: its death clears the pointer.
  CLEUserInterfaceElement* named = Box("named");
  CLEUserInterfaceElement* stray = Box("stray");
  stray->SetParent(named);
  EXPECT_EQ(stray->GetParent(), named);
  delete named;
  EXPECT_EQ(stray->GetParent(), nullptr);
  delete stray;
  Clear(second);
}

TEST_F(UserInterface, DeletingAnElementUnlinksItFromItsParentAndScreen) {
  CLEUserInterfaceScreen screen;
  CLEUserInterfaceElement* parent = Box("parent");
  CLEUserInterfaceElement* child = Box("child", 0, 0);
  CLEUserInterfaceElement* source = Box("source");
  parent->AddChild(child);
  screen.Add(parent);
  screen.EnableMouse(true);
  child->SetDataSource(source, UIDATA_COPYCOLOR);
  screen.SetCursorPosition(100, 100);
  ASSERT_EQ(screen.GetFocusElement(), child);
  delete source;  // the dependent's slot is cleared
  delete child;
  EXPECT_EQ(parent->GetElementCount(), 0);
  EXPECT_EQ(screen.GetFocusElement(), nullptr);
  screen.UpdateFocus();
  EXPECT_EQ(screen.GetFocusElement(), parent);
  delete parent;
  EXPECT_EQ(screen.GetElementCount(), 0);
  screen.UpdateFocus();
  EXPECT_EQ(screen.GetFocusElement(), nullptr);
  Clear(screen);
}

TEST_F(UserInterface, TheClockOfElementsThatIgnorePauseLeavesOutTheInactiveTime) {
  CLEUserInterfaceScreen screen;
  CLEUserInterfaceElement* box = Box("box");
  screen.Add(box);
  box->PauseAware(false);
  const int64_t start = box->GetElementTime();
  screen.OnBecomeInactive(nullptr);
  clock_.AdvanceSeconds(10);
  screen.OnBecomeActive(nullptr);
  EXPECT_EQ(box->GetElementTime(), start);
  clock_.AdvanceSeconds(1);
  EXPECT_NEAR(static_cast<double>(box->GetElementTime() - start), 1e6, 1);
  Clear(screen);
}

}  // namespace
