// The vehicle template: its list and defaults, the class each Vehicle_type names and builds (and the
// refused ones), and the axis records of procedural wheel rotations on a small node tree.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "character/vehicles/VehicleObject.h"
#include "character/vehicles/VehicleTemplate.h"
#include "core/reflection/PropertyList.h"
#include "mesh/MeshPose.h"
#include "mesh/animation/AnimSource.h"
#include "scene/templates/CriticalErrorException.h"
#include "tests/character/CharacterFixture.h"

namespace {

class VehicleTemplates : public test::CharacterFixture {
 protected:
  // The type is set after SetDefaults, which would otherwise put its own value over it. SetLoaded
  // marks the template as ready: CreateObject throws for one that never got this mark, as the
  // blank template further down shows.
  std::unique_ptr<CVehicleTemplate> Made(int32_t type) {
    auto tmpl = std::make_unique<CVehicleTemplate>(30, "Truck", nullptr);
    tmpl->SetDefaults();
    tmpl->Vehicle_type = type;
    tmpl->SetLoaded(true);
    return tmpl;
  }
};

TEST_F(VehicleTemplates, TheKindIsRegisteredWithItsListAndDefaults) {
  CBaseTemplate* made = Manager().CreateTemplate(Manager().AllocateSlot(), 262152, "Truck", nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->GetClassName(), "CVehicleTemplate");
  EXPECT_EQ(made->GetType(), 262152u);
  auto* tmpl = static_cast<CVehicleTemplate*>(made);
  EXPECT_EQ(tmpl->Vehicle_type, 0);
  EXPECT_EQ(tmpl->Engine_rpm_inertia, 5000);
  EXPECT_FLOAT_EQ(tmpl->Normal_bwd_secondary_ds, 0.001f);
  EXPECT_FLOAT_EQ(tmpl->View0_position.z, -100.0f);

  // 88 rows of the vehicle's own: 6 headings and 82 values; the drive's counts are ints.
  const CPropertyList* list = tmpl->GetPropertyList();
  // The walk covers only the vehicle's own rows. The inherited ones are in the parent list, which
  // is checked at the end.
  int groups = 0, values = 0;
  for (const CPropertyDesc* d = list->GetFirst(); d; d = d->GetNext()) {
    const std::string name = d->GetName();
    (d->GetKindCode() == CPropertyDesc::KIND_GROUP ? groups : values) += 1;
    // The expected kind is worked out from the name. A name with "torque" in it is left out of the
    // check even when it also speaks of RPM.
    const bool isInt = name.rfind("Engine_rpm", 0) == 0 || name.find("RPM") != std::string::npos ||
                       name == "AutomaticGear_rpm_barrier" || name == "Gears_number";
    if (isInt && name.find("torque") == std::string::npos)
      EXPECT_EQ(d->GetKindCode(), CPropertyDesc::KIND_INT) << name;
  }
  EXPECT_EQ(groups, 6);
  EXPECT_EQ(values, 82);
  // The qualified call avoids the virtual GetPropertyList and gets the mesh template's own list,
  // to show that the parent list is that one.
  EXPECT_STREQ(list->GetParent()->GetFirst()->GetName(),
               tmpl->CMeshTemplate::GetPropertyList()->GetFirst()->GetName());
}

// A type outside 0 to 4 still answers a class name, the base class, but the factory makes nothing,
// logs the type and leaves the reference count at 0.
TEST_F(VehicleTemplates, EachTypeNamesItsClassAndTheFactoryBuildsItsFiveClasses) {
  const struct {
    int32_t type;
    const char* className;
    const char* built;  // null: nothing made
    const char* logged;
  } rows[] = {{0, "CCarObject", "CCarObject", nullptr},
              {1, "CHelicopterObject", "CHelicopterObject", nullptr},
              {2, "CScooterObject", "CScooterObject", nullptr},
              {3, "CPontoonObject", "CPontoonObject", nullptr},
              {4, "CMotorcycleObject", "CMotorcycleObject", nullptr},
              {7, "CVehicleObject", nullptr, "CVehicleTemplate: bad vehicle type 7"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    auto tmpl = Made(row.type);
    EXPECT_STREQ(tmpl->GetObjectClassName(), row.className);
    // An emptied log makes sure that the line found for the bad type comes from this CreateObject.
    ClearLog();
    std::unique_ptr<CBaseObject> object(tmpl->CreateObject());
    if (row.built) {
      ASSERT_NE(object, nullptr);
      EXPECT_STREQ(object->GetClassName(), row.built);
      EXPECT_EQ(object->baseTemplate, tmpl.get());
      EXPECT_EQ(tmpl->GetReferenceCount(), 1);
      EXPECT_EQ(object->GetObjectSize(), 1792);
      // The object goes first, while the template it points to is alive. Then the test gives back
      // the one reference counted above.
      object.reset();
      tmpl->ReleaseReference();
    } else {
      EXPECT_EQ(object, nullptr);
      EXPECT_EQ(tmpl->GetReferenceCount(), 0);
      EXPECT_NE(FindLogged(row.logged), "");
    }
  }
  // SetLoaded is never called on this one. CreateObject answers with a message box and an
  // exception, where a bad type only gives a log line and null.
  CVehicleTemplate blank;
  blank.SetDefaults();
  EXPECT_THROW(blank.CreateObject(), CriticalErrorException);
  ASSERT_FALSE(boxes_.empty());
  EXPECT_EQ(boxes_.back(), "Exception: Not initialised vehicle template used");
}

TEST_F(VehicleTemplates, AxisRecordsBindOneSourcePerNodeOnceAndTurnTheWheels) {
  auto tmpl = Made(0);
  std::vector<CMeshNode>& nodes = tmpl->GetMesh().nodes;
  nodes.resize(3);
  nodes[0].SetName("Car");
  nodes[0].childCount = 2;
  nodes[1].SetName(std::string(70, 'W').c_str());
  // Node 2 turned 90 degrees about y (rows: x -> -z, z -> x) and moved.
  nodes[2].SetName("WheelR");
  // The last row is the translation, x 4, y 1, z 2; the offset and rest position below are checked
  // against it.
  nodes[2].local = Matrix(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 4, 1, 2, 1);
  nodes[0].AssignIndices(nodes, -1, 0);
  // The full 70 letters have to find node 1, although the record made from it keeps only 59 of
  // them.
  const std::string longName(70, 'W');

  ClearLog();
  // The first node exists and only the second is missing. Still nothing may be bound, so the
  // source count stays 0.
  EXPECT_FALSE(tmpl->SetupAxisProceduralAnimation(0, longName.c_str(), "Missing"));
  EXPECT_NE(FindLogged("VehicleTemplate: can't setup proc anim, node not found [" + longName + ",Missing]"),
            "");
  EXPECT_EQ(tmpl->GetSourceCount(), 0);
  // Both names are valid here, so only the axis number can be the reason for the refusal.
  for (int32_t outside : {-1, 3}) {
    EXPECT_FALSE(tmpl->SetupAxisProceduralAnimation(outside, longName.c_str(), "WheelR"));
    EXPECT_EQ(tmpl->GetDriverAnimationRecord(outside, true), nullptr);
  }
  EXPECT_EQ(tmpl->GetSourceCount(), 0);

  ASSERT_TRUE(tmpl->SetupAxisProceduralAnimation(1, longName.c_str(), "WheelR"));
  // The second set-up succeeds but must leave the first binding alone, even with other nodes
  // named. The offset x of 4 further down is still that of "WheelR", not of "Car".
  ASSERT_TRUE(tmpl->SetupAxisProceduralAnimation(1, "Car", "Car"));
  EXPECT_EQ(tmpl->GetSourceCount(), 2) << "a second set-up adds no source";
  CProcAnimRotation* a = tmpl->GetDriverAnimationRecord(1, true);
  CProcAnimRotation* b = tmpl->GetDriverAnimationRecord(1, false);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(a->GetName()).size(), 59u);
  EXPECT_FLOAT_EQ(b->GetOffset().x, 4.0f);

  CVector3 position, angles;
  ASSERT_TRUE(tmpl->GetAxisRestPose(1, false, position, angles));
  EXPECT_FLOAT_EQ(position.z, 2.0f);
  EXPECT_NEAR(angles.x, 0.0f, 1e-3f) << "both rest poses answer node A's angles";
  // Axis 0 is a valid number, but its only set-up failed, so it has no rest pose.
  EXPECT_FALSE(tmpl->GetAxisRestPose(0, true, position, angles));
  CVehicleTemplate::DecomposeRest(nodes[2].local, position, angles);
  EXPECT_NEAR(angles.x, 0.0f, 1e-3f);
  EXPECT_NEAR(angles.y, 90.0f, 1e-3f);
  EXPECT_NEAR(angles.z, 0.0f, 1e-3f);
  // A turn of -90 about y lands in [0, 360).
  CVehicleTemplate::DecomposeRest(Matrix(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1), position, angles);
  // The turn comes out as -90 + 360 = 270.
  EXPECT_NEAR(angles.y, 270.0f, 1e-3f);

  CMeshPose pose(3, -1, -1, 0);
  // Axis 0 has no records and 5 is no axis; both are refused before the one that works.
  EXPECT_FALSE(tmpl->ApplyAxisAnimation(pose, 0, 10, 20));
  EXPECT_FALSE(tmpl->ApplyAxisAnimation(pose, 5, 10, 20));
  // The first angle goes to the record of the first node and the second to the other: 30 to `a`,
  // 60 to `b`.
  ASSERT_TRUE(tmpl->ApplyAxisAnimation(pose, 1, 30, 60));
  EXPECT_FLOAT_EQ(a->GetAngles()[0], 30.0f);
  EXPECT_FLOAT_EQ(b->GetAngles()[0], 60.0f);
  EXPECT_EQ(nodes[2].GetAnimationSource(), b);
}

}  // namespace
