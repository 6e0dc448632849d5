// The billboards' script methods and the object manager's scene optimisation commands through a real
// Lua 5.1 state: colours as a Vector or as numbers, the animation mode, a system object's size and
// aspect, a row of lamp flares gathered by OptimizeScene and shown again by RemoveOptimization, and
// wrong arguments raising the method's error.
#include <gtest/gtest.h>

#include <string>

#include "effects/EffectsLayer.h"
#include "effects/billboards/BillboardContainer.h"
#include "effects/billboards/BillboardObjects.h"
#include "tests/script/ObjectScriptFixture.h"

namespace {

class BillboardBindings : public test::ObjectScriptFixture {
 protected:
  void SetUp() override {
    // Before the template manager makes its built-ins: "Billboard" is then the effects layer's.
    RegisterEffectsLayer();
    ObjectScriptFixture::SetUp();
    SetVector("here", CVector3(0.0f, 5.0f, 0.0f));
  }
};

TEST_F(BillboardBindings, ScriptsColourAndAnimateBillboardsAndOptimiseTheScene) {
  Run("row = gObjectManager:CreateObject('Billboard', nil, here)\n"
      "for i = 1, 4 do\n"
      "  local lamp = gObjectManager:CreateObject('Billboard', row, here)\n"
      "  lamp:SetBaseColor(1, 0.5, 0.25)\n"
      "  lamp:SetSecondaryColor(Vector:instance(0, 0, 0, 0.5))\n"
      "  lamp:SetAnimationMode(6)\n"
      "end\n"
      "rowName = row.Name\n");
  CBaseObject* row = manager_->FindObjectByName(Global("rowName").c_str());
  ASSERT_NE(row, nullptr);
  auto* lamp = dynamic_cast<CBillboardObject*>(row->objfirst);
  ASSERT_NE(lamp, nullptr);
  EXPECT_FLOAT_EQ(lamp->system.Color.y, 0.5f);
  EXPECT_FLOAT_EQ(lamp->system.Color.w, 1.0f);
  EXPECT_FLOAT_EQ(lamp->system.Flare_secondary_color.w, 0.5f);
  EXPECT_EQ(lamp->system.Flare_animation_mode, 6);

  Run("gObjectManager:OptimizeScene()");
  auto* container =
      dynamic_cast<CBillboardContainerObject*>(manager_->FindObjectByName(("~" + Global("rowName")).c_str()));
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->entries.size(), 5u);
  EXPECT_EQ(lamp->Optimized, 1);
  Run("gObjectManager:RemoveOptimization(false)");
  EXPECT_EQ(lamp->Optimized, 0);
  EXPECT_EQ(manager_->FindObjectByName(("~" + Global("rowName")).c_str()), nullptr);

  for (const char* call : {"row:SetBaseColor('red')", "row:SetAnimationMode()", "row:SetSizeAndAspect(1, 2)",
                           "gObjectManager:OptimizeBillboardHierarchy(3)"}) {
    Run(std::string("ok, err = pcall(function() ") + call + " end)");
    EXPECT_EQ(Global("ok"), "false") << call;
  }
}

}  // namespace
