// The simple object kinds on a real script state: the flag and path lists and chains, the integer and
// 0/1 fields of items, clips and boxes, the colour overloads of lights and the scene root, and the
// refusals (constant vectors where the engine may change the vector, nil references, indexes past the
// objects inside a box).
#include <gtest/gtest.h>

#include <string>

#include "character/ItemObject.h"
#include "scene/PathObject.h"
#include "scene/Scene.h"
#include "scene/SceneParamsBoxObject.h"
#include "scene/TestBoxObject.h"
#include "scene/lights/LightObject.h"
#include "tests/bindings/ScriptEval.h"
#include "tests/script/SceneScriptFixture.h"

namespace {

// Creates flags, paths, items, boxes and lights in the fixture's manager, hands them to scripts as
// globals and compares the text of each chunk with what the engine should hold. MakeKind adds a
// single object, and MakePath builds on it and also enters the path and its flags in the manager's
// lists. The accepted calls check results and stored fields; the refusal tables pair a call with a
// part of its error message, so that a wrong argument and a nil reference stay distinct.
class SimpleObjectBindings : public test::SceneScriptFixture {
 protected:
  template <typename Kind>
  Kind* MakeKind(const char* name, const char* luaClass, CBaseObject* parent, float x, float z = 0.0f) {
    // The object is added first, and the pointer that AddObject returns is the one named, placed
    // and handed back.
    auto* object = static_cast<Kind*>(manager_->AddObject(new Kind(), parent));
    object->Rename(name);
    object->LUA_class.Set(luaClass);
    object->SetPosition(x, 0.0f, z);
    return object;
  }
  // A path of `count` flags 10 apart along x, each on the manager's Flags list.
  CPathObject* MakePath(const char* name, int count, bool looped, float z) {
    // Flags are named after the path with their index added, so Patrol with three flags gives
    // Patrol0, Patrol1 and Patrol2 at x 0, 10 and 20.
    auto* path = MakeKind<CPathObject>(name, "CPathObject", nullptr, 0.0f, z);
    path->Path_looped = looped ? 1 : 0;
    // Adding to the manager does not stand in for the list entry; both are made here. The order of
    // these calls is the order in which scripts walk the lists.
    manager_->AddObjectToPathsList(path);
    for (int i = 0; i < count; ++i) {
      auto* flag = MakeKind<CFlagObject>((std::string(name) + std::to_string(i)).c_str(), "CFlagObject", path,
                                         10.0f * static_cast<float>(i));
      manager_->AddObjectToFlagsList(flag);
    }
    return path;
  }
  std::string Eval(const std::string& chunk) { return test::EvalChunk(L(), chunk); }
  bool Fails(const std::string& chunk, const std::string& part) { return test::EvalFailsWith(L(), chunk, part); }
};

TEST_F(SimpleObjectBindings, TheFlagListVisitsEveryFlagOnceWhileTheChainsStayOnTheirPaths) {
  // Patrol is made before Side, so its flags come first in the shared list. One path is looped and
  // the other open, to show both endings of a chain.
  CPathObject* patrol = MakePath("Patrol", 3, true, 0.0f);
  MakePath("Side", 2, false, 50.0f);
  SetGlobal("patrol", patrol);
  // The seen table turns a list that runs in a circle into the answer 'twice', where a plain walk
  // would never end.
  EXPECT_EQ(Eval("local seen, names, f = {}, '', gObjectManager.Flags_first\n"
                 "while f do\n"
                 "  if seen[f.Name] then return 'twice ' .. f.Name end\n"
                 "  seen[f.Name] = true names = names .. f.Name .. ' ' f = f.Flags_next\n"
                 "end\n"
                 "return names"),
            "Patrol0 Patrol1 Patrol2 Side0 Side1 ");
  // The list itself is open at its front: the first flag has none before it, even though its path
  // is looped.
  EXPECT_EQ(Eval("return gObjectManager.Flags_first.Flags_prev, gObjectManager.Flags_last.Name"), "nil Side1");
  // The list runs past the end of a path; the chain wraps round a looped path and ends on the other.
  EXPECT_EQ(Eval("local last = patrol:GetLastFlag()\n"
                 "return last.Flags_next.Name, last:GetNextFlag().Name, last:GetNextFlag():GetLuaClassName(),\n"
                 "  gObjectManager.Flags_last:GetNextFlag(), gObjectManager.Flags_last:GetMyPath().Name"),
            "Side0 Patrol0 CFlagObject nil Side");
  EXPECT_EQ(Eval("return gObjectManager.Paths_first.Name, gObjectManager.Paths_first.Paths_next.Name, "
                 "gObjectManager.Paths_last.Paths_next, patrol.Camera_path"),
            "Patrol Side nil nil");
  // Numbers are read as stored: -1 until the path numbers its flags.
  EXPECT_EQ(Eval("return patrol:GetLastFlag():GetNumberOnPath()"), "-1");
  // CountFlags numbers from 0, so the last of three flags gets 2.
  EXPECT_EQ(Eval("patrol:CountFlags() return patrol:GetLastFlag():GetNumberOnPath()"), "2");
  // From Patrol0 the next flag at 10 is nearer than 15, so the search goes on to Patrol2 at 20.
  // Backwards from Patrol2, Patrol1 at 10 already satisfies the minimum of 5.
  EXPECT_EQ(Eval("local f = patrol:GetFirstFlag() return f:FindNextFlag().Name, f:GetDistanceToNextFlag(), "
                 "f:GetNextFlagAtMinDistance(15).Name, patrol:GetLastFlag():GetPrevFlagAtMinDistance(5).Name"),
            "Patrol1 10 Patrol2 Patrol1");
}

TEST_F(SimpleObjectBindings, PathQueriesTakeVectorsByReferenceAndRefuseConstantsWhereTheyMayChangeThem) {
  CPathObject* patrol = MakePath("Patrol", 3, false, 0.0f);
  SetGlobal("patrol", patrol);
  // A script global, so the chunks below can share it; the point lies about 1.4 from Patrol1, its
  // closest flag. As an ordinary vector it may be passed where CVector3.ZERO is refused.
  Run("near = CVector3:instance(11, 0, 1)");
  EXPECT_EQ(Eval("return patrol:GetPathLengthAtPos(near) > 0, patrol:GetPathLength()"), "true 20");
  // The closest flag from a nil flag is the closest flag to the point.
  EXPECT_EQ(Eval("return patrol:GetClosestFlagFromFlag(near, nil).Name, "
                 "patrol:GetClosestFlag(Vector:instance(11, 0, 1, 7)).Name, "
                 "patrol:GetClosestFlagFromFlag(near, patrol:GetFirstFlag()).Name, "
                 "patrol:GetClosestFlagFromFlag(near, patrol:GetFirstFlag(), FLAG_SEARCH_FORWARD).Name"),
            "Patrol1 Patrol1 Patrol1 Patrol2");
  // Each call gives a value of its own.
  EXPECT_EQ(Eval("local p = CVector3:instance(4, 0, 3)\n"
                 "local a = patrol:GetPosNearFlag(p, patrol:GetFirstFlag())\n"
                 "local b = patrol:GetPosNearFlag(p, patrol:GetFirstFlag())\n"
                 "a.x = 99 return b.x, b.z, p.z"),
            "4 0 3");
  // Two stretches of 10 make 20. A nil flag gives a length of 0 here and no error, unlike the nil
  // flag given to GetPosNearFlag below.
  EXPECT_EQ(Eval("return patrol:GetSegmentLength(patrol:GetFirstFlag(), patrol:GetLastFlag()), "
                 "patrol:GetSegmentLength(nil, patrol:GetLastFlag())"),
            "20 0");
  // A constant vector fails the argument check and names the function, while nil gets past it and
  // fails as a reference. The last row fails because its distance is left out.
  const struct {
    const char* call;
    const char* message;
  } refusals[] = {
      {"patrol:GetPathLengthAtPos(CVector3.ZERO)", "error in function 'GetPathLengthAtPos'."},
      {"patrol:GetClosestFlagFromFlag(CVector3.ZERO, nil)", "error in function 'GetClosestFlagFromFlag'."},
      {"patrol:GetPosNearFlag(CVector3.ZERO, patrol:GetFirstFlag())", "error in function 'GetPosNearFlag'."},
      {"patrol:GetFirstFlagFromPosAndDir(CVector3.ZERO, near, 30, 4)", "error in function 'GetFirstFlagFromPosAndDir'."},
      {"patrol:GetPathLengthAtPos(nil)", "nil passed as reference"},
      {"patrol:GetPosNearFlag(near, nil)", "nil passed as reference"},
      {"patrol:GetClosestFlag(nil)", "nil passed as reference"},
      {"patrol:GetFirstFlag():GetNextFlagAtMinDistance()", "error in function 'GetNextFlagAtMinDistance'."},
  };
  for (const auto& refusal : refusals) EXPECT_TRUE(Fails(refusal.call, refusal.message)) << refusal.call;
}

TEST_F(SimpleObjectBindings, IntegerFieldsTruncateAndFlagFieldsStoreZeroOrOne) {
  auto* item = MakeKind<CItemObject>("Key", "CItemObject", nullptr, 0.0f);
  auto* clip = MakeKind<CWeaponModuleObject>("Clip", "CWeaponModuleObject", nullptr, 0.0f);
  auto* weapon = MakeKind<CWeaponObject>("Gun", "CWeaponObject", nullptr, 0.0f);
  auto* box = MakeKind<CTestBoxObject>("Box", "CTestBoxObject", nullptr, 0.0f);
  SetGlobal("item", item);
  SetGlobal("clip", clip);
  SetGlobal("weapon", weapon);
  SetGlobal("box", box);
  SetGlobal("scene", manager_->GetRoot());
  // The rows run in order on the same objects, so a later write replaces an earlier one:
  // item.flags ends at -3, not 3.
  const struct {
    const char* write;
    const char* read;
    const char* value;
  } fields[] = {
      {"item.flags = 3.9", "item.flags", "3"},
      {"item.flags = -3.9", "item.flags", "-3"},
      {"clip.CurrentBullets = 7.8", "clip.CurrentBullets", "7"},
      {"box.Check_for_player_only = 5", "box.Check_for_player_only", "1"},
      {"box.Check_for_player_only = nil", "box.Check_for_player_only", "nil"},
      {"scene.SkyEnabled = true", "scene.SkyEnabled", "1"},
      {"scene.SkyEnabled = false", "scene.SkyEnabled", "nil"},
      {"weapon.CurrentAmmo = clip", "weapon.CurrentAmmo.Name", "Clip"},
      {"weapon.CurrentAmmo = nil", "weapon.CurrentAmmo", "nil"},
  };
  for (const auto& field : fields) {
    // A write returns nothing, so success is the empty text and a failure shows its error message.
    // The assertion stops the test there, since the read would then give a stale value.
    ASSERT_EQ(Eval(field.write), "") << field.write;
    EXPECT_EQ(Eval(std::string("return ") + field.read), field.value) << field.write;
  }
  // The same values seen from C++: the nil read by scripts is a stored 0 for the flag field and a
  // null pointer for the ammo.
  EXPECT_EQ(item->flags, -3);
  EXPECT_EQ(box->Check_for_player_only, 0);
  EXPECT_EQ(weapon->CurrentAmmo, nullptr);
  // Lua hands over doubles; 0.1 narrowed to float is exactly 0.1f, so plain equality holds here.
  Run("clip:SetAccuracyMultiplier(0.1) weapon:SetTimeToAimMultiplier(2.5)");
  EXPECT_EQ(clip->accuracyMultiplier, 0.1f);
  EXPECT_EQ(weapon->timeToAimMultiplier, 2.5f);
  EXPECT_TRUE(Fails("item.flags = 'x'", "invalid type in variable assignment"));
  // An object of another class is refused, although nil is accepted.
  EXPECT_TRUE(Fails("weapon.CurrentAmmo = item", "invalid type in variable assignment"));
}

TEST_F(SimpleObjectBindings, TestBoxesRefuseNilObjectsAndIndexesPastTheObjectsInside) {
  auto* box = MakeKind<CTestBoxObject>("Box", "CTestBoxObject", nullptr, 0.0f);
  SetGlobal("box", box);
  EXPECT_EQ(Eval("return box:GetObjectInsideCount()"), "0");
  // With nothing inside, index 0 is already past the end, so it is refused just like -1 and 1.
  for (const char* index : {"0", "-1", "1"})
    EXPECT_TRUE(Fails(std::string("return box:GetObjectInside(") + index + ")", "error in function 'GetObjectInside'."))
        << index;
  EXPECT_TRUE(Fails("return box:IsInside(nil)", "nil passed as reference"));
  // The static call takes the class table or a box, and nothing after it.
  EXPECT_EQ(Eval("CSceneParamsBoxObject:SelectStandardSceneParans() "
                 "CSceneParamsBoxObject.SelectStandardSceneParans(box) return 'done'"),
            "done");
  // The class table takes the first place in a colon call, so the 1 is an extra argument and is
  // refused.
  EXPECT_TRUE(Fails("CSceneParamsBoxObject:SelectStandardSceneParans(1)",
                    "error in function 'SelectStandardSceneParans'."));
}

TEST_F(SimpleObjectBindings, ColoursTakeThreeOrFourNumbersFirstThenAVector) {
  auto* light = MakeKind<CLightObject>("Lamp", "CLightObject", nullptr, 0.0f);
  SetGlobal("lamp", light);
  SetGlobal("scene", manager_->GetRoot());
  Run("lamp:SetBaseColor(1, 0.5, 0)");
  // The three-number form fills in an alpha of 1.
  EXPECT_EQ(light->Color, Vector(1.0f, 0.5f, 0.0f, 1.0f));
  Run("lamp:SetSecondaryColor(Vector:instance(0.25, 0.5, 0.75, 0.5))");
  // The vector form carries its own alpha, here 0.5, and does not replace it with 1.
  EXPECT_EQ(light->Light_secondary_color, Vector(0.25f, 0.5f, 0.75f, 0.5f));
  Run("scene:SetBackgroundColor(0.2, 0.4, 0.6, 0.8)");
  EXPECT_EQ(manager_->GetRoot()->GetBackgroundColor(), Vector(0.2f, 0.4f, 0.6f, 0.8f));
  // Too few numbers or a string match neither form and name the function. A nil counts as the
  // vector and fails as a reference.
  const struct {
    const char* call;
    const char* message;
  } refusals[] = {
      {"lamp:SetBaseColor(1, 0.5)", "error in function 'SetBaseColor'."},
      {"lamp:SetSecondaryColor('red')", "error in function 'SetSecondaryColor'."},
      {"lamp:SetBaseColor(nil)", "nil passed as reference"},
      {"scene:SetBackgroundColor(1)", "error in function 'SetBackgroundColor'."},
      {"scene:SetAlternativeFogParams(0.5, nil, 10, 100)", "nil passed as reference"},
  };
  for (const auto& refusal : refusals) EXPECT_TRUE(Fails(refusal.call, refusal.message)) << refusal.call;
  // Two of the refused calls were aimed at this colour, so it must still be the one set by the
  // first call of the test.
  EXPECT_EQ(light->Color, Vector(1.0f, 0.5f, 0.0f, 1.0f)) << "a refused call leaves the colour";
}

}  // namespace
