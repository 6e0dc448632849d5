// What scripts ask an object about itself: class expressions and modifiers (with the length limits),
// usability, attributes by name, hierarchy searches, relative angles and position sectors, the debug
// string, and the object's wave commands, through the script commands where scripts use them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sound/SoundStub.h"
#include "tests/script/ObjectScriptFixture.h"

namespace {

using ObjectQueries = test::ObjectScriptFixture;

// Words are separated by spaces or semicolons and compared whole, so 'guard' is not found in '
// guarding '. A plain or '+' word must be present and a '-' word absent, in whatever order they
// come. For ' guard dead ' and 'guard;-dead', guard is present but so is dead, so the test fails.
// An empty, null or '*' expression asks for nothing and passes.
TEST_F(ObjectQueries, ClassExpressionsAskForEveryPlainWordAndAgainstEveryMinusWord) {
  CBaseObject* object = Make("Obj");
  const struct {
    const char* classes;  // the class list (none when null)
    const char* expression;
    bool passes;
  } cases[] = {
      {" guard dead ", "guard;-dead", false},
      {" guard ", "guard;-dead", true},
      {" guard ", "+guard", true},
      {" guard ", "guard dead", false},
      {" guarding ", "guard", false},
      {nullptr, "-a", true},
      {nullptr, "a", false},
      {" a;b ", "b a", true},
      {" x ", "*", true},
      {" x ", "", true},
      {" x ", nullptr, true},
  };
  for (const auto& c : cases) {
    // The list is written directly instead of through ModifyClass, so cases can use raw text such
    // as ' a;b ' or no list at all.
    object->CurrentClass.Set(c.classes);
    EXPECT_EQ(object->TestClass(c.expression), c.passes)
        << (c.classes ? c.classes : "(none)") << " / " << (c.expression ? c.expression : "(none)");
  }
  SetGlobal("obj", object);
  object->CurrentClass.Set(" guard ");
  Run("yes = obj:TestClass('guard')\n"
      "no = obj:TestClass('guard;-guard')\n");
  // Scripts get 1 or nil, not true or false, so a failed test is still false in a Lua condition.
  EXPECT_EQ(Global("yes"), "1");
  EXPECT_EQ(Global("no"), "nil");
}

TEST_F(ObjectQueries, ModifiersAddRemoveAndKeepOneHashWord) {
  CBaseObject* object = Make("Obj");
  SetGlobal("obj", object);
  // The second call names 'a' again, which must not add it twice. The list keeps a space before
  // and after each word, so the result is ' a b '.
  Run("obj:ModifyClass('a')\n"
      "obj:ModifyClass('b;a')\n");
  EXPECT_STREQ(object->CurrentClass.c_str(), " a b ");
  // A list holds at most one word starting with '#': adding #blue replaces #red. The leading '+'
  // is an operator and is not stored.
  Run("obj:ModifyClass('#red')\n"
      "obj:ModifyClass('+#blue')\n");
  EXPECT_STREQ(object->CurrentClass.c_str(), " a b #blue ");
  // One expression may carry several changes, and removing a '#' word needs its full name.
  Run("obj:ModifyClass('-a -b -#blue')");
  EXPECT_TRUE(object->TestClass("-a -b"));
  EXPECT_FALSE(object->TestClass("#blue"));
  // Starting from an empty list, adding and then removing the same word must leave nothing that
  // still matches. '*' then adds no word.
  object->ResetClass();
  object->ModifyClass("a");
  object->ModifyClass("-a");
  EXPECT_TRUE(object->TestClass("-a")) << "no class word is left";
  object->ModifyClass("*");
  EXPECT_TRUE(object->TestClass("-a"));
}

TEST_F(ObjectQueries, OverlongClassTextIsRefusedWithOneLineAndChangesNothing) {
  CBaseObject* object = Make("Obj");
  object->CurrentClass.Set(" a ");
  const std::string expression(60, 'x');  // one character over the limit
  // Drains earlier lines, so the counts below belong to this test's calls alone.
  NewLines();
  EXPECT_FALSE(object->TestClass(expression.c_str()));
  object->ModifyClass(expression.c_str());
  EXPECT_STREQ(object->CurrentClass.c_str(), " a ");
  // TestClass and ModifyClass each log one line for the same overlong expression, which makes two.
  EXPECT_EQ(NewLines().size(), 2u);
  // A word that would take the list beyond 56 characters is refused; the list stays.
  object->ModifyClass(std::string(54, 'y').c_str());
  EXPECT_STREQ(object->CurrentClass.c_str(), " a ");
  // At 54 characters the expression itself is within its limit, so it is the resulting list that
  // is refused: ' a ' has 3 characters, and 3 + 54 is already 57, over 56.
  EXPECT_EQ(NewLines().size(), 1u);
  // False here means that the 59-letter word is not in the list, not that the text was refused.
  // The absence of a new line below tells the two apart.
  EXPECT_TRUE(object->TestClass(std::string(59, 'a').c_str()) == false);  // at the limit it is tested
  EXPECT_TRUE(NewLines().empty());
}

TEST_F(ObjectQueries, AttributesByNameReadAndWriteTheObjectAndItsTemplate) {
  PutTemplate("Lamp", "    LUA_class Lantern\n    Object_usable 1\n");
  ScanTemplates();
  CBaseTemplate* lamp = templates_->LoadTemplate("Lamp");
  ASSERT_NE(lamp, nullptr);
  // The object is made straight from the template pointer, so the test can later change the
  // template through the object and see the change in lamp.
  CBaseObject* object = manager_->CreateObjectFromTemplateObject(lamp, nullptr);
  ASSERT_NE(object, nullptr);
  // A known name is needed because the script reads it back through the 'Name' attribute below.
  object->Rename("Lamp1");
  EXPECT_STREQ(object->GetStringTemplateAttribute("LUA_class"), "Lantern");
  EXPECT_STREQ(object->GetLuaClassName(), "Lantern");
  // A numeric attribute is read as a double whatever its stored type. The text getter does not
  // convert the other way and gives null for a number, just as it does for an unknown name.
  EXPECT_DOUBLE_EQ(object->GetFloatTemplateAttribute("Object_usable"), 1.0);
  EXPECT_EQ(object->GetStringTemplateAttribute("Nowhere"), nullptr);
  EXPECT_EQ(object->GetStringTemplateAttribute("Object_usable"), nullptr) << "not a text";

  // The Lua class is registered before the object is handed to scripts. The class name read above
  // needed no registration, since it comes from the template's text.
  Run("gLua:RegisterClass('Lantern', 'CBaseObject')");
  SetGlobal("lamp", object);
  // Writing the unknown attribute 'Nowhere' must not stop the chunk. Reading it as a number gives
  // 0, so a script cannot tell a missing attribute from one that holds zero.
  Run("lamp:SetObjectAttribute('Position', '1 2 3 1')\n"
      "lamp:SetObjectAttribute('Nowhere', '5')\n"
      "name = lamp:GetStringObjectAttribute('Name')\n"
      "hidden = lamp:GetFloatObjectAttribute('Fog_enabled')\n"
      "missing = lamp:GetFloatObjectAttribute('Nowhere')\n"
      "lamp:SetTemplateAttribute('LUA_class', 'Torch')\n");
  EXPECT_EQ(Global("name"), "Lamp1");
  EXPECT_EQ(Global("hidden"), "1");
  EXPECT_EQ(Global("missing"), "0");
  // The vector was written as the text '1 2 3 1', so y is its second number.
  EXPECT_FLOAT_EQ(object->GetVectorObjectAttribute("Position").y, 2.0f);
  EXPECT_FLOAT_EQ(object->GetVectorObjectAttribute("Name").x, 0.0f) << "not a vector: the zero vector";
  EXPECT_STREQ(lamp->LUA_class.c_str(), "Torch") << "every object of the template sees it";

  // Usability: the template's setting counts while the object's is 0.
  EXPECT_TRUE(object->IsUsable());
  // The flag works in reverse: 1 makes the object unusable and takes it off the manager's usable
  // list, although the template says usable. 0 hands the decision back to the template.
  object->SetUsabilityFlag(1);
  EXPECT_FALSE(object->IsUsable());
  EXPECT_FALSE(manager_->GetUsableList().Contains(object));
  object->SetUsabilityFlag(0);
  EXPECT_TRUE(manager_->GetUsableList().Contains(object));
  // Setting the same value again must leave the object on the list.
  object->SetUsabilityFlag(0);
  EXPECT_TRUE(manager_->GetUsableList().Contains(object));
}

// SetPosition places the object and updates its location; Teleport takes a flag's place; a wrong argument
// is the binding's error and moves nothing.
TEST_F(ObjectQueries, ScriptsSetThePositionAndTeleportToAnotherObject) {
  CBaseObject* mover = Make("Mover");
  CBaseObject* target = Make("Target");
  target->SetPosition(30.0f, 4.0f, -8.0f);
  SetGlobal("mover", mover);
  SetGlobal("target", target);
  Run("mover:SetPosition(5, 6, 7)");
  EXPECT_FLOAT_EQ(mover->renderMatrix.m[3][0], 5.0f);
  EXPECT_FLOAT_EQ(mover->renderMatrix.m[3][1], 6.0f);
  EXPECT_FLOAT_EQ(mover->renderMatrix.m[3][2], 7.0f);
  // DoString returns a nonzero status when the chunk fails, which lets a test expect an error.
  EXPECT_NE(gLua.DoString("mover:SetPosition(1, 2)"), 0);
  EXPECT_NE(gLua.DoString("mover:Teleport(5)"), 0);
  // Still 5 after both refused calls: the two-argument SetPosition must not have stored its first
  // number, 1, before failing.
  EXPECT_FLOAT_EQ(mover->renderMatrix.m[3][0], 5.0f);
  Run("mover:Teleport(target)");
  EXPECT_NEAR(mover->renderMatrix.m[3][0], 30.0f, 1e-4);
  EXPECT_NEAR(mover->renderMatrix.m[3][1], 4.0f, 1e-4);
  EXPECT_NEAR(mover->renderMatrix.m[3][2], -8.0f, 1e-4);
}

TEST_F(ObjectQueries, HierarchySearchesAndTheDebugString) {
  // Left is made before Right, and the searches below depend on that order. Leaf hangs under Left,
  // so it is two levels below Top.
  CBaseObject* top = Make("Top");
  CBaseObject* left = Make("Left", nullptr, top);
  CBaseObject* right = Make("Right", nullptr, top);
  CBaseObject* leaf = Make("Leaf", nullptr, left);
  left->CurrentClass.Set(" door ");
  right->CurrentClass.Set(" door red ");
  left->SetPosition(10.0f, 0.0f, 0.0f);
  right->SetPosition(-10.0f, 0.0f, 0.0f);
  // A root object is its own top parent, so the result is not null for an object without a parent.
  // HasParent looks up the whole chain, so the grandparent counts.
  EXPECT_EQ(leaf->GetTopParent(), top);
  EXPECT_EQ(top->GetTopParent(), top);
  EXPECT_TRUE(leaf->HasParent(top));
  EXPECT_FALSE(top->HasParent(leaf));
  // Both children carry 'door', and the search returns the first match in child order. 'red' is
  // only on Right, so Left is passed over.
  EXPECT_EQ(top->FindChildByClass("door"), left);
  EXPECT_EQ(top->FindChildByClass("red"), right);
  EXPECT_EQ(top->FindChildByClass("blue"), nullptr);
  const CVector3 origin(top->renderMatrix.m[3][0], 0.0f, top->renderMatrix.m[3][2]);
  // The children stand 10 to either side of Top. From a point at -8, Right is 2 away and Left 18.
  // From the centre both are 10 away, which is the tie below.
  EXPECT_EQ(top->FindNearestChildByClass(CVector3(origin.x - 8.0f, 0.0f, origin.z), "door"), right);
  EXPECT_EQ(top->FindNearestChildByClass(origin, "door"), left) << "the first wins a tie";

  SetGlobal("leaf", leaf);
  // Without a debug string the object's name is given. Setting an empty string counts as having
  // none, so the name comes back.
  Run("before = leaf:GetDebugString()\n"
      "leaf:SetDebugString('walking')\n"
      "after = leaf:GetDebugString()\n"
      "leaf:SetDebugString('')\n"
      "cleared = leaf:GetDebugString()\n"
      "topName = leaf:GetTopParent().Name\n");
  EXPECT_EQ(Global("before"), "Leaf");
  EXPECT_EQ(Global("after"), "walking");
  EXPECT_EQ(Global("cleared"), "Leaf");
  EXPECT_EQ(Global("topName"), "Top");
}

TEST_F(ObjectQueries, RelativeAnglesAndPositionSectors) {
  CBaseObject* object = Make("Viewer");
  object->SetPosition(0.0f, 0.0f, 0.0f);
  // Gives a point 10 units away at an angle measured from +Z towards +X: at(0) is (0, 0, 10) and
  // at(90) is (10, 0, 0).
  const auto at = [](double degrees) {
    const double radians = degrees / 57.29577951308232;
    return CVector3(static_cast<float>(10.0 * std::sin(radians)), 0.0f,
                    static_cast<float>(10.0 * std::cos(radians)));
  };
  EXPECT_NEAR(object->GetRelativeAngle(at(0)), 0.0f, 1e-4f);
  // Uses a literal point because the sine in at(180) is not exactly zero, and this check is about
  // the exact half turn.
  EXPECT_FLOAT_EQ(object->GetRelativeAngle(CVector3(0.0f, 0.0f, -10.0f)), 180.0f) << "never -180";
  EXPECT_NEAR(object->GetRelativeAngle(at(-90)), -90.0f, 1e-4f);
  // With a 90 degree sector, position 0 covers -45 to 45 with both ends included. Code 2 is the +X
  // side up to and including 135, 3 the -X side, and 1 what lies behind. So 45 gives 0, 46 gives
  // 2, 135 still gives 2, and 136 gives 1.
  const struct {
    double angle;
    int32_t position;
  } cases[] = {{45, 0}, {46, 2}, {135, 2}, {136, 1}, {-136, 1}, {-46, 3}, {-45, 0}, {180, 1}};
  for (const auto& c : cases) {
    float angle = 0.0f;
    EXPECT_EQ(object->Get2ndObjectPosition(at(c.angle), 90.0f, &angle), c.position) << c.angle;
    EXPECT_NEAR(angle, c.angle, 1e-3) << c.angle;
  }
  // The row is the requirement and the column the position code. Row 6, {1, 0, 1, 1}, accepts
  // positions 0, 2 and 3 but not 1.
  const int32_t valid[][4] = {
      {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 1, 0, 0},
      {1, 0, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 1},
  };
  for (int32_t requirement = 0; requirement < 8; ++requirement)
    for (int32_t position = 0; position < 4; ++position)
      EXPECT_EQ(CBaseObject::IsPositionValid(position, requirement), valid[requirement][position] == 1)
          << requirement << " " << position;
  // A requirement past the last row is refused even for position 0, which all eight rows accept.
  EXPECT_FALSE(CBaseObject::IsPositionValid(0, 8));

  // The script command answers the code and the angle; the direction vectors are unit length.
  CBaseObject* other = Make("Other");
  other->SetPosition(10.0f, 0.0f, 0.0f);
  // The scale is there for the unit-length checks: a direction taken straight from the scaled
  // matrix would have length 2.
  object->SetScale(2.0f, 2.0f, 2.0f);
  SetGlobal("viewer", object);
  SetGlobal("other", other);
  // The C++ method writes the angle through a pointer, while the script command returns it as a
  // second result. The other object is on +X, so the pair is 2 and 90.
  Run("code, angle = viewer:Get2ndObjectPosition(other, 90)\n"
      "dir = viewer:GetGlobalDirVector()\n"
      "left = viewer:GetGlobalLeftVector()\n");
  EXPECT_EQ(Global("code"), "2");
  EXPECT_EQ(Global("angle"), "90");
  EXPECT_FLOAT_EQ(object->GetGlobalDirVector().z, 1.0f);
  EXPECT_FLOAT_EQ(object->GetGlobalLeftVector().x, -1.0f);
}

}  // namespace

namespace {

// The wave commands reach the object: the range makes the stub, a wave without a running sound engine
// has no play id, and arguments of the wrong kind are refused before anything changes.
TEST_F(ObjectQueries, TheWaveCommandsSetTheRangePlayAndStopAndRefuseWrongArguments) {
  CBaseObject* object = Make("Obj");
  SetGlobal("obj", object);
  // StopWaves must be harmless on an object that has played nothing yet. PlayWave still returns a
  // number, and -1 means that no wave is playing.
  Run("obj:StopWaves()\n"
      "stubless = obj:PlayWave('beep', true, 0.5)\n");
  EXPECT_EQ(Global("stubless"), "-1");
  ASSERT_NE(object->soundStub, nullptr);  // a wave makes the stub
  Run("obj:SetSoundRange(600, 0)\n"
      "obj:StopWaves(3)\n"
      "obj:StopWaves()\n");
  EXPECT_FLOAT_EQ(object->soundStub->GetState().soundRange, 600.0f);
  // The calls cover a missing or wrongly typed name, a text as a number, too few and too many
  // arguments, and a nil self passed with the dot form.
  for (const char* call :
       {"obj:PlayWave()", "obj:PlayWave({})", "obj:PlayWave('a', true, 'loud')", "obj:StopWaves('x')",
        "obj:SetSoundRange(5)", "obj:PlayWave('a', true, 1, 0, 9)", "obj.PlayWave(nil, 'a')"}) {
    Run(std::string("ok, message = pcall(function() ") + call + " end)");
    EXPECT_EQ(Global("ok"), "false") << call;
    EXPECT_NE(Global("message").find("in function '"), std::string::npos)
        << call << ": " << Global("message");
  }
  // The list above includes SetSoundRange with one argument missing, so 600 shows that its 5 was
  // not stored.
  EXPECT_FLOAT_EQ(object->soundStub->GetState().soundRange, 600.0f);
}

}  // namespace
