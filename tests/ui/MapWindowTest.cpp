// The map window's indicators over real characters: every character but the first player's, in its map
// colour, faded by its map colour's alpha, pulsing after a notification; the origin is the player's
// vehicle, else the first player character.
#include <gtest/gtest.h>

#include "character/GameControl.h"
#include "character/vehicles/VehicleObject.h"
#include "core/frame/GameFrame.h"
#include "tests/character/CharacterFixture.h"
#include "ui/UserInterfaceMapWindow.h"
#include "ui/UserInterfacePicture.h"

namespace {

class MapWindow : public test::CharacterFixture {
 protected:
  void SetUp() override {
    CharacterFixture::SetUp();
    savedNow_ = GameFrame().CurrentFrameTime;
    now_ = CGameTime::FromSeconds(50);
    GameFrame().CurrentFrameTime = now_;
  }
  void TearDown() override {
    GameFrame().CurrentFrameTime = savedNow_;
    CharacterFixture::TearDown();
  }
  // The map: centre (100, 100), no turn, scale 1, 200 x 200, no edge fade.
  void Draw(const CVector3* origin = nullptr) {
    map_.RenderEnemyIndicators(CVector2(100, 100), 1, 0, 1, &indicator_, CVector2(200, 200), 0, 0, 0, origin);
  }
  CGameTime savedNow_, now_;
  CLEUserInterfaceHWMapWindow map_;
  CLEUserInterfacePicture indicator_;
};

TEST_F(MapWindow, AnNpcIsDrawnInItsMapColourAndPulsesAfterANotification) {
  CBaseCharacterObject* hero = Character(Template("Hero", true), "Hero", {0, 0, 0});
  CBaseCharacterObject* guard = Character(Template("Guard"), "Guard", {20, 0, 30});
  Start(hero);
  ASSERT_EQ(objects_->GetFirstPlayerCharacter(), hero);
  guard->MapColor = Vector(1, 0, 0, 0.5f);
  guard->LastTimeNotificated = now_;
  const struct {
    double after;
    float scale;
  } pulses[] = {{0.0, 1.0f}, {0.18, 2.0f}, {0.09, 1.7071068f}, {0.36, 1.0f}, {5.0, 1.0f}};
  for (const auto& p : pulses) {
    GameFrame().CurrentFrameTime = now_ + CGameTime::FromSeconds(p.after);
    Draw();
    ASSERT_EQ(map_.GetLastIndicatorCount(), 1);  // the player is not drawn
    EXPECT_NEAR(map_.GetLastIndicatorScale(), p.scale, 1e-3f) << p.after;
  }
  const float* colour = indicator_.GetColor();
  EXPECT_FLOAT_EQ(colour[0], 1);
  EXPECT_FLOAT_EQ(colour[1], 0);
  EXPECT_FLOAT_EQ(colour[2], 0);
  EXPECT_FLOAT_EQ(colour[3], 0.5f);
  EXPECT_FLOAT_EQ(indicator_.GetScale(), 1);  // restored
  // A hidden character is not drawn.
  guard->Hidden = 1;
  Draw();
  EXPECT_EQ(map_.GetLastIndicatorCount(), 0);
}

TEST_F(MapWindow, TheOriginIsThePlayersVehicleElseThePlayer) {
  Start(Character(Template("Hero", true), "Hero", {0, 0, 0}));
  Character(Template("Guard"), "Guard", {150, 0, 0});
  // From the player the guard is off the map (x 250), from a vehicle at 100 it is on it.
  Draw();
  EXPECT_EQ(map_.GetLastIndicatorCount(), 0);
  auto* car = new CVehicleObject();
  objects_->AddObject(car, nullptr);
  car->SetPosition(CVector3(100, 0, 0));
  ASSERT_NE(gGameControl, nullptr);
  gGameControl->PlayerVehicle = car;
  Draw();
  EXPECT_EQ(map_.GetLastIndicatorCount(), 1);
  // A given origin wins over the vehicle.
  const CVector3 origin(0, 0, 0);
  Draw(&origin);
  EXPECT_EQ(map_.GetLastIndicatorCount(), 0);
  gGameControl->PlayerVehicle = nullptr;
}

}  // namespace
