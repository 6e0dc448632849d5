// The engine and gearbox on their own: a new drive, the gear table with the reverse after the top
// gear, requested shifts, the torque curve, the RPM's largest change per update, automatic shifting
// from neutral and the barrier, the savegame chunks, and templates whose numbers are all 0.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "character/vehicles/VehicleDrive.h"
#include "character/vehicles/VehicleObject.h"
#include "character/vehicles/VehicleTemplate.h"
#include "core/settings/GlobalFeel.h"
#include "tests/character/CharacterFixture.h"

namespace {

class VehicleDrive : public test::CharacterFixture {
 protected:
  void SetUp() override {
    CharacterFixture::SetUp();
    previous_ = gGlobalFeel;
    gGlobalFeel = &feel_;
    tmpl_.SetDefaults();
  }
  void TearDown() override {
    gGlobalFeel = previous_;
    CharacterFixture::TearDown();
  }
  CGlobalFeel feel_{0, nullptr};
  CGlobalFeel* previous_ = nullptr;
  CVehicleTemplate tmpl_{30, "Truck", nullptr};
};

TEST_F(VehicleDrive, ANewDriveIdlesInNeutralAndTheReverseFollowsTheTopGear) {
  tmpl_.Gears_number = 3;
  tmpl_.Gear_1 = 3.0f;
  tmpl_.Gear_2 = 2.0f;
  tmpl_.Gear_3 = 1.5f;
  tmpl_.Gear_4 = 1.0f;
  tmpl_.Gear_reverse = 2.5f;
  CVehicleDrive drive(tmpl_);
  EXPECT_EQ(drive.gearBox.GetGearSymbol(), 'N');
  EXPECT_EQ(drive.engine.GetRpm(), tmpl_.Min_RPM);
  EXPECT_FLOAT_EQ(drive.engine.GetTorque(), tmpl_.Min_RPM_torque);
  EXPECT_FLOAT_EQ(drive.gearBox.GetGearRecord(0).ratio, 0.0f);
  EXPECT_FLOAT_EQ(drive.gearBox.GetGearRecord(4).ratio, 2.5f) << "gear N+1 holds the reverse";
  EXPECT_FLOAT_EQ(drive.gearBox.GetGearRecord(1).barrierSpeed, -12345.0f) << "gear 1 has no barrier";
  EXPECT_FLOAT_EQ(drive.gearBox.GetGearRecord(4).barrierSpeed, -12345.0f);
  // Barrier of gear 2: r x RPM x 2 pi / (k x D x 60).
  EXPECT_NEAR(drive.gearBox.GetGearRecord(2).barrierSpeed, 0.295f * 2500 * 6.2831853f / (2.0f * 3.4f * 60.0f),
              1e-4f);

  // Requested shifts: (start gear, up or down, gear after).
  const struct {
    int32_t from;
    bool up;
    int32_t to;
  } shifts[] = {{0, false, 4}, {4, false, 4}, {4, true, 0}, {3, true, 3}, {1, true, 2}, {2, false, 1}};
  for (const auto& s : shifts) {
    drive.gearBox.SetGear(s.from);
    s.up ? drive.gearBox.GearUp() : drive.gearBox.GearDown();
    EXPECT_EQ(drive.gearBox.GetGear(), s.to) << s.from << (s.up ? " up" : " down");
  }
  drive.gearBox.SetGear(4);
  EXPECT_EQ(drive.gearBox.GetGearSymbol(), 'R');
  drive.gearBox.SetGear(2);
  EXPECT_EQ(drive.gearBox.GetGearSymbol(), '2');
}

TEST_F(VehicleDrive, TheTorqueFollowsTheCurveAndTheRpmItsInertia) {
  CVehicleDrive drive(tmpl_);
  const struct {
    int32_t rpm;
    float torque;
  } curve[] = {{1000, 400.0f}, {2750, 450.0f}, {4500, 500.0f}, {5250, 450.0f}, {6000, 400.0f}};
  for (const auto& point : curve)
    EXPECT_FLOAT_EQ(drive.engine.TorqueAt(point.rpm), point.torque) << point.rpm;

  // trunc(5000 x 0.03) = 150 per update, never past Max_RPM.
  int32_t last = drive.engine.GetRpm();
  for (int i = 0; i < 40; ++i) {
    drive.engine.Update(100000);
    EXPECT_LE(drive.engine.GetRpm() - last, 150);
    last = drive.engine.GetRpm();
  }
  EXPECT_EQ(drive.engine.GetRpm(), 6000);
  EXPECT_EQ(drive.engine.GetLastChange(), 0);
  drive.engine.Update(-5);
  EXPECT_EQ(drive.engine.GetLastChange(), -150);
}

TEST_F(VehicleDrive, AutomaticShiftingLeavesNeutralAfterAQuarterOfTheReactionTime) {
  tmpl_.Gears_number = 2;
  tmpl_.Gear_2 = 0.5f;
  CVehicleDrive drive(tmpl_);
  drive.engine.Restore(1100);  // at or above the neutral upper threshold (1050)
  // 0.5 s x 0.25 = 0.125 s: the timer passes it on the fifth step of 0.03 s.
  int steps = 0;
  while (drive.gearBox.GetGear() == 0 && steps < 20) {
    drive.gearBox.Update(drive.engine, 1.0f, 0.0f);
    ++steps;
  }
  EXPECT_EQ(drive.gearBox.GetGear(), 1);
  EXPECT_EQ(steps, 5);
  // Gear 2 below its barrier speed falls back to 1 at once; gear 1 never falls by the barrier.
  drive.gearBox.SetGear(2);
  drive.gearBox.Update(drive.engine, 1.0f, 0.0f);
  EXPECT_EQ(drive.gearBox.GetGear(), 1);
  drive.gearBox.Update(drive.engine, 1.0f, -100.0f);
  EXPECT_EQ(drive.gearBox.GetGear(), 1);
  // Without the automatic flag nothing changes.
  drive.gearBox.automatic = false;
  drive.gearBox.SetGear(2);
  for (int i = 0; i < 50; ++i) drive.gearBox.Update(drive.engine, -1.0f, -100.0f);
  EXPECT_EQ(drive.gearBox.GetGear(), 2);
}

TEST_F(VehicleDrive, TheChunksKeepGearFlagAndRpmAndTheRpmIsClampedAfterALoad) {
  CVehicleDrive drive(tmpl_);
  drive.gearBox.SetGear(1);
  drive.gearBox.automatic = false;
  drive.engine.Restore(2000);
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "drive", "sav", "backup"));
  drive.Serialize(0);
  ASSERT_TRUE(gChunkSaver.Close());
  CVehicleDrive loaded(tmpl_);
  ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "drive", "sav", "backup"));
  loaded.Serialize(1);
  gChunkSaver.Close();
  EXPECT_EQ(loaded.gearBox.GetGear(), 1);
  EXPECT_FALSE(loaded.gearBox.automatic);
  EXPECT_EQ(loaded.engine.GetRpm(), 2000);
  EXPECT_FLOAT_EQ(loaded.engine.GetTorque(), drive.engine.TorqueAt(2000));
}

TEST_F(VehicleDrive, BadTemplatesAreClampedAndNeverGiveANonFiniteNumber) {
  CVehicleTemplate zero(31, "Zero", nullptr);
  zero.SetDefaults();
  zero.Gears_number = 9;
  for (float* f : {&zero.Gear_1, &zero.Gear_2, &zero.Gear_3, &zero.Gear_4, &zero.Gear_reverse,
                   &zero.Differential_ratio, &zero.Forward_wheel_radius, &zero.Backward_wheel_radius,
                   &zero.AutomaticGear_reaction_time, &zero.Min_RPM_torque, &zero.Max_torque})
    *f = 0.0f;
  zero.Min_RPM = zero.RPM_with_max_torque = zero.Max_RPM = 0;
  ClearLog();
  CVehicleDrive drive(zero);
  EXPECT_EQ(drive.gearBox.GetGearCount(), 4);
  EXPECT_NE(FindLogged("Gears_number 9 is outside 1..4, 4 used"), "");
  for (int32_t g = 0; g < CVehicleGearBox::kGearRecords; ++g) {
    EXPECT_TRUE(std::isfinite(drive.gearBox.GetGearRecord(g).speedAtMaxRpm));
    EXPECT_TRUE(std::isfinite(drive.gearBox.GetGearRecord(g).barrierSpeed));
  }
  drive.engine.Update(500);
  EXPECT_EQ(drive.engine.GetRpm(), 0);
  EXPECT_TRUE(std::isfinite(drive.engine.GetTorque()));
  drive.gearBox.Update(drive.engine, 1.0f, 0.0f);
  EXPECT_TRUE(std::isfinite(drive.gearBox.GetRatio()));
}

}  // namespace
