// The base object's first half as scripts see it: the variables, class words, the hierarchy, relative
// positions, location references, transforms and bounds, with the refusals of nil references.
#include <gtest/gtest.h>

#include <string>

#include "scene/ObjectManager.h"
#include "tests/bindings/ScriptEval.h"
#include "tests/script/ObjectScriptFixture.h"

namespace {

class BaseObjectBindings : public test::ObjectScriptFixture {
 protected:
  std::string Eval(const std::string& chunk) { return test::EvalChunk(L(), chunk); }
  bool Fails(const std::string& chunk, const std::string& part) {
    return test::EvalFailsWith(L(), chunk, part);
  }
};

TEST_F(BaseObjectBindings, ClassWordsIdentityAndTheHierarchy) {
  CBaseObject* guard = Make("Guard");
  guard->CurrentClass.Set(" guard;npc ");
  SetGlobal("guard", guard);
  EXPECT_EQ(Eval("return guard:TestClass('npc -dead'), guard:TestClass('npc dead'), guard:TestClass('*'), "
                 "guard:TestClass('')"),
            "1 nil 1 1");
  EXPECT_EQ(Eval("guard:ModifyClass('#a') guard:ModifyClass('#b') "
                 "return guard:TestClass('#b'), guard:TestClass('#a'), guard.CurrentClass ~= nil"),
            "1 nil true");
  EXPECT_EQ(Eval("guard:ResetClass() return guard.CurrentClass"), "nil");
  EXPECT_EQ(Eval("return guard:GetId() == " + std::to_string(guard->GetId()) + ", guard:GetType()"),
            "true " + std::to_string(guard->GetType()));

  // Two children with one child each: five in all. The top parent of a child of the root is itself.
  CBaseObject* a = Make("A", nullptr, guard);
  CBaseObject* b = Make("B", nullptr, guard);
  Make("A1", nullptr, a);
  Make("B1", nullptr, b);
  SetGlobal("a", a);
  SetGlobal("b", b);
  EXPECT_EQ(Eval("return guard:CountAllDowntree(), guard:GetTopParent().Name, a:GetTopParent().Name"),
            "5 Guard Guard");
  EXPECT_EQ(
      Eval("return a.belongsTo.Name, guard.objfirst.Name, guard.objlast.Name, a.next.Name, b.prev.Name"),
      "Guard A B B A");
  EXPECT_EQ(Eval("return a:HasParent(guard), guard:HasParent(a), a:HasParent(nil)"), "1 nil nil");
  EXPECT_EQ(Eval("guard:SetLastChild(a) return guard.objlast.Name, guard.objfirst.Name"), "A B");
  EXPECT_EQ(Eval("guard:SetChildAfter(a, nil) return guard.objfirst.Name"), "A");
  EXPECT_TRUE(Fails("guard:SetChildAfter(nil, a)", "nil passed as reference"));
  EXPECT_TRUE(Fails("guard:SetLastChild(nil)", "nil passed as reference"));
  EXPECT_EQ(guard->objfirst, a) << "a refused call leaves the children as they were";

  // A name of 70 characters keeps 59; a field assigned to a read-only variable stays on that object.
  const std::string seventy(70, 'n');
  Run("guard:Rename('" + seventy + "')");
  EXPECT_EQ(std::string(guard->Name), seventy.substr(0, 59));
  EXPECT_EQ(Eval("a.Name = 'x' return a.Name, b.Name"), "x B");
  EXPECT_STREQ(a->Name, "A");
  SetGlobal("again", a);
  EXPECT_EQ(Eval("return again.Name, rawequal(again, a)"), "x true") << "one object, one userdata";
}

TEST_F(BaseObjectBindings, RelativePositionsOfPointsAndObjects) {
  CBaseObject* viewer = Make("Viewer");
  viewer->SetPosition(0.0f, 0.0f, 0.0f);
  SetGlobal("viewer", viewer);
  Run("function at(degrees) local r = math.rad(degrees) return CVector3:instance(10 * math.sin(r), 0, "
      "10 * math.cos(r)) end");
  const struct {
    int degrees;
    const char* code;
  } cases[] = {{45, "IN_FRONT"}, {46, "ON_LEFT"}, {135, "ON_LEFT"}, {136, "BEHIND"}, {-46, "ON_RIGHT"}};
  for (const auto& c : cases) {
    const std::string d = std::to_string(c.degrees);
    EXPECT_EQ(Eval("local code, angle = viewer:Get2ndObjectPositionV(at(" + d +
                   "), 90, 500) "
                   "return code == " +
                   c.code + ", math.abs(angle - (" + d + ")) < 1e-3"),
              "true true")
        << c.degrees;
  }
  CBaseObject* other = Make("Other");
  other->SetPosition(10.0f, 0.0f, 0.0f);
  SetGlobal("other", other);
  EXPECT_EQ(Eval("return viewer:Get2ndObjectPosition(other, 90)"), "2 90");
  EXPECT_TRUE(Fails("viewer:Get2ndObjectPosition(nil, 90)", "nil passed as reference"));
  EXPECT_EQ(Eval("return viewer:IsPositionValid(BEHIND, 6), viewer:IsPositionValid(BEHIND, 7), "
                 "viewer:IsPositionValid(IN_FRONT, 8)"),
            "nil 1 nil");
}

TEST_F(BaseObjectBindings, LocationReferencesTransformsAndBounds) {
  CBaseObject* mover = Make("Mover");
  SetGlobal("mover", mover);
  // The position and the matrices are live references; the vector setter skips an unchanged value.
  Run("p = mover:GetPosition() m = mover.renderMatrix mover:SetPosition(1, 2, 3)");
  EXPECT_EQ(Eval("return p.x, p.y, p.z, m[3].x, m[3].z"), "1 2 3 1 3");
  mover->renderMatrix.m[3][0] = 99.0f;  // a stale render matrix: only a location update rebuilds it
  Run("mover:SetPosition(CVector3:instance(1, 2, 3))");
  EXPECT_FLOAT_EQ(mover->renderMatrix.m[3][0], 99.0f);
  Run("mover:SetPosition(1, 2, 3)");
  EXPECT_FLOAT_EQ(mover->renderMatrix.m[3][0], 1.0f);
  EXPECT_EQ(Eval("return mover:LocalToGlobalCoordinates3().y, mover:LocalToGlobalCoordinates().w"), "2 1");
  EXPECT_EQ(Eval("local v = mover:LocalToGlobalCoordinatesV(Vector:instance(1, 0, 0, 1)) "
                 "local d = mover:LocalToGlobalCoordinatesV(Vector:instance(1, 0, 0, 0)) "
                 "local back = mover:GlobalToLocalCoordinates(v) return v.x, v.w, d.x, d.y, back.x"),
            "2 1 1 0 1");
  EXPECT_EQ(Eval("local t = Matrix:instance(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1) "
                 "local g = mover:LocalToGlobalMatrixM(t) local l = mover:GlobalToLocalMatrix(g) "
                 "return g[3].x, g[3].y, l[3].x, mover:LocalToGlobalMatrix()[3].z"),
            "6 2 5 3");
  EXPECT_EQ(Eval("mover:SetScale(2, 2, 2) local s = mover:GetScale() return s.x, mover:GetGlobalBB().max.x"),
            "2 21");
  EXPECT_EQ(Eval("local c = mover:GlobalCenter() local c3 = CVector3:instance() mover:GetGlobalCenter3(c3) "
                 "return c.x, c.w, c3.z, mover:GetMyBoundingBox().min.y"),
            "1 1 3 -10");
  EXPECT_TRUE(Fails("mover:GetGlobalCenter(nil)", "nil passed as reference"));
  EXPECT_EQ(Eval("return mover:OrvansteadDistanceFromCamera()"), "0") << "no camera, no distance";

  // The root's global centre is its own box centre with w 1.
  SetGlobal("root", manager_->GetRoot());
  EXPECT_EQ(Eval("local c = root:GlobalCenter() return c.x, c.y, c.z, c.w"), "0 0 0 1");

  // References and userdata of a deleted object refuse every use.
  Run("p = mover:GetPosition() m = mover.renderMatrix gObjectManager:DeleteObject(mover)");
  EXPECT_TRUE(Fails("return p.x", "invalid 'self'"));
  EXPECT_TRUE(Fails("return m[3]", "invalid 'self'"));
  EXPECT_TRUE(Fails("return mover:GetPosition()", "invalid 'self' in function 'GetPositionByReference'"));
  EXPECT_TRUE(Fails("return mover.Name", "invalid 'self' in accessing variable 'Name'"));
}

TEST_F(BaseObjectBindings, TheFlagVariables) {
  CBaseObject* lamp = Make("Lamp");
  SetGlobal("lamp", lamp);
  EXPECT_EQ(Eval("return lamp.Fog_enabled, lamp.Frozen, lamp.Hidden, lamp.CollisionEnabled, lamp.isSelected"),
            "1 nil nil 1 nil");
  Run("lamp.Fog_enabled = nil");
  EXPECT_EQ(lamp->Fog_enabled, 0);
  Run("lamp.Fog_enabled = 7");
  EXPECT_EQ(lamp->Fog_enabled, 1);
  EXPECT_TRUE(Fails("lamp.Fog_enabled = 'yes'", "invalid type in variable assignment"));
  EXPECT_EQ(Eval("return lamp.IsOnUpdateList, lamp.Update_next, lamp.IsOnVisibleList"), "nil nil nil");
  // The Visible list's membership, as the scene pass leaves it and after the list is emptied.
  gObjectManager->AddObjectToVisibleList(lamp);
  EXPECT_EQ(Eval("return lamp.IsOnVisibleList"), "1");
  gObjectManager->ClearVisibleList();
  EXPECT_EQ(Eval("return lamp.IsOnVisibleList"), "nil");
}

}  // namespace

namespace {

// Vectors, matrices and colours the engine acts on are refused when a component is not finite, with an
// error naming the function and the argument; the object stays as it was. The math values themselves may
// hold anything.
TEST_F(BaseObjectBindings, VectorsAndMatricesTheEngineActsOnMustBeFinite) {
  CBaseObject* crate = Make("Crate");
  crate->SetPosition(1.0f, 2.0f, 3.0f);
  SetGlobal("crate", crate);
  Run("bad = CVector3:instance(0/0, 1, 2) huge = CVector3:instance(1/0, 0, 0) bad4 = Vector:instance(1, 0/0, "
      "0, 1)\n"
      "m = Matrix:instance(bad4, bad4, bad4, bad4)");
  const struct {
    const char* call;
    const char* message;
  } cases[] = {
      {"crate:SetPosition(bad)", "(a vector that is not finite) in function 'SetPosition'"},
      {"crate:SetScale(huge)", "(a vector that is not finite) in function 'SetScale'"},
      {"crate:Teleport3(bad, CVector3:instance(0, 0, 0))", "in function 'Teleport3'"},
      {"crate:TeleportV(bad4, bad4)", "in function 'TeleportV'"},
      {"crate:SetGlobalLocation(m)", "(a vector that is not finite) in function 'SetGlobalLocation'"},
      {"crate:SetDrawColor(bad4)", "in function 'SetDrawColor'"},
      {"crate:StartSpecialEffect('x', 0, nil, false, false, m)", "in function 'StartSpecialEffect'"},
      {"crate:AddPhysicsForceVector(huge)", "in function 'AddPhysicsForceVector'"},
  };
  for (const auto& c : cases) {
    const std::string result = Eval(c.call);
    EXPECT_NE(result.find(c.message), std::string::npos) << c.call << ": " << result;
    EXPECT_NE(result.find("with finite components' expected."), std::string::npos)
        << c.call << ": " << result;
  }
  EXPECT_EQ(crate->GetLocalPosition(), CVector3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(Eval("local v = bad + huge return v.x ~= v.x"), "true") << "math on such values is free";
}

// The error detail names this error's own argument and type, never a check an earlier overload or call
// failed: a nil reference found after the tests passed, and a variable assignment.
TEST_F(BaseObjectBindings, AnErrorsDetailNamesItsOwnArgument) {
  CBaseObject* crate = Make("Crate");
  SetGlobal("crate", crate);
  // SetPosition tries its three-number form first (argument 2 a number), then the vector form.
  EXPECT_EQ(Eval("local ok, e = pcall(crate.SetPosition, crate, nil) return e"),
            "error (nil passed as reference)\n     argument #2 is 'nil'; 'const CVector3' expected.");
  EXPECT_EQ(
      Eval("pcall(crate.SetScale, crate, 'x') local ok, e = pcall(function() crate.Fog_enabled = 'x' end) "
           "return e"),
      "invalid type in variable assignment.\n     value is 'string'; 'bool' expected.");
  // The member the fixture lacked before: registered, it checks its arguments and changes nothing.
  EXPECT_EQ(Eval("return crate:PhysicsSetupInitialPosition('walk', 30)"), "");
  EXPECT_TRUE(
      Fails("crate:PhysicsSetupInitialPosition('walk')", "in function 'PhysicsSetupInitialPosition'"));
  EXPECT_TRUE(Fails("crate:PhysicsSetupInitialPosition('walk', 0/0)", "not finite"));
}

}  // namespace
