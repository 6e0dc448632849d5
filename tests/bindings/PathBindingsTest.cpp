// The path and flag calls of scripts on a real script state.
#include <gtest/gtest.h>

#include <string>

#include "scene/PathObject.h"
#include "tests/script/SceneScriptFixture.h"

namespace {

// Builds a looped path of four flags, F0 to F3, 10 apart along x, and hands it to a script as
// route. One chunk stores its answers in globals, which the test then compares as text. A second
// chunk with wrong arguments has to fail and be named in the new texts.
class PathBindings : public test::SceneScriptFixture {
 protected:
  template <typename Kind>
  Kind* MakeKind(const char* name, const char* luaClass, CBaseObject* parent, float x) {
    // The object joins the manager before it is named and placed, and the cast back relies on
    // AddObject returning the object it was given.
    auto* object = static_cast<Kind*>(manager_->AddObject(new Kind(), parent));
    object->Rename(name);
    object->LUA_class.Set(luaClass);
    object->SetPosition(x, 0.0f, 0.0f);
    return object;
  }
};

TEST_F(PathBindings, ScriptsCountWalkAndCompareTheFlagsOfAPath) {
  auto* path = MakeKind<CPathObject>("Route", "CPathObject", nullptr, 0.0f);
  path->Path_looped = 1;
  for (int i = 0; i < 4; ++i)
    MakeKind<CFlagObject>(("F" + std::to_string(i)).c_str(), "CFlagObject", path,
                          10.0f * static_cast<float>(i));
  SetGlobal("route", path);
  Run("count = route:GetFlagsCount()\n"
      "first = route:GetFirstFlag().Name\n"
      "wrap = route:GetLastFlag():GetNextFlag().Name\n"
      "back = route:GetFirstFlag():GetPrevFlag().Name\n"
      "number = route:GetLastFlag():GetNumberOnPath()\n"
      "diff = route:CompareFlagsNumbers(route:GetFirstFlag(), route:GetLastFlag())\n"
      "length = route:GetPathLength()\n"
      "mine = route:GetFirstFlag():GetMyPath().Name\n"
      "step = route:GetFirstFlag():GetDistanceToNextFlag()");
  EXPECT_EQ(Global("count"), "4");
  EXPECT_EQ(Global("first"), "F0");
  EXPECT_EQ(Global("wrap"), "F0");
  EXPECT_EQ(Global("back"), "F3");
  EXPECT_EQ(Global("number"), "3");
  EXPECT_EQ(Global("diff"), "1");
  // Three gaps of 10 make 30: the way back from F3 to F0 is not counted, although the path is
  // looped.
  EXPECT_EQ(Global("length"), "30");
  EXPECT_EQ(Global("mine"), "Route");
  EXPECT_EQ(Global("step"), "10");
  // A wrong argument is the binding's error naming the call.
  EXPECT_NE(gLua.DoString("route:CompareFlagsNumbers(route, nil)"), 0);
  bool named = false;
  for (const std::string& line : NewTexts())
    named = named || line.find("'CompareFlagsNumbers'") != std::string::npos;
  EXPECT_TRUE(named);
}

}  // namespace
