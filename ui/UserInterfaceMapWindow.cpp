/*
 * Draws one shared indicator picture once for each character that falls on the map.
 * RenderEnemyIndicators picks an origin, walks the character list, turns each ground offset into a
 * map point with MapPoint, and weighs it with IndicatorAlpha. It then overwrites the picture's
 * position, rotation, colour and scale and draws it as a free child. Only the scale is put back
 * afterwards, so the picture keeps the other values of the last character drawn.
 */
#include "ui/UserInterfaceMapWindow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "character/CharacterObject.h"
#include "character/GameControl.h"
#include "character/vehicles/VehicleObject.h"
#include "core/frame/GameFrame.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "mesh/MeshObject.h"
#include "scene/BaseObject.h"
#include "scene/CharacterListLinks.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "ui/UserInterfacePicture.h"

namespace {

// Degrees per radian: multiplying by it gives degrees, dividing by it gives radians.
constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;
// The mount position whose Z axis gives an indicator's heading.
constexpr int32_t kHeadingLocator = 5;
// The blend channel that combines all of an object's fades.
constexpr int kFadeChannel = 2;

CVector3 Translation(const Matrix& m) {
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

}  // namespace

CLEUserInterfaceHWMapWindow::CLEUserInterfaceHWMapWindow() {
  SetTag("CLEUserInterfaceHWMapWindow");
}

// Rotates the offset, scales it, then moves it to the centre. With centre (100, 100), scale 2 and
// offset (10, 5), cosine 1 and sine 0 give (120, 110), while cosine 0 and sine 1 give (110, 80).
CVector2 CLEUserInterfaceHWMapWindow::MapPoint(const CVector2& centre, float cosine, float sine, float scale,
                                               float dx, float dz) {
  return CVector2(scale * (cosine * dx + sine * dz) + centre.x, scale * (cosine * dz - sine * dx) + centre.y);
}

// The two fades multiply. With a range of 50 to 100 and a distance of 75 the first gives 0.5; with
// fade 3, margin 0 and a point 1.5 units from the nearest border the second gives 0.5, so the
// result is 0.25. Equal ranges switch the distance fade off.
float CLEUserInterfaceHWMapWindow::IndicatorAlpha(float x, float y, float distance, const CVector2& mapSize,
                                                  float fade, float margin, float nearRange, float farRange) {
  float a = 1;
  if (farRange > nearRange) {
    a = std::clamp((farRange - distance) / (farRange - nearRange), 0.0f, 1.0f);
    if (a <= 0) return 0;
  }
  // With fade and margin both 0 the border is not tested, so a point slightly outside the map
  // keeps its alpha and its indicator can straddle the edge.
  if (fade + margin > 0) {
    const float n = std::min({x, y, mapSize.x - x, mapSize.y - y});
    if (margin > n) {
      a = 0;
    } else if (n < fade + margin) {
      // fade > 0 here: with fade 0, n < margin was caught above.
      a *= (n - margin) / fade;
    }
  }
  return a;
}

void CLEUserInterfaceHWMapWindow::RenderEnemyIndicators(const CVector2& centre, float cosine, float sine,
                                                        float scale, CLEUserInterfacePicture* indicator,
                                                        const CVector2& mapSize, float rotationOffset,
                                                        float edgeFade, float edgeMargin,
                                                        const CVector3* origin, float nearRange,
                                                        float farRange) {
  // Reset ahead of the early returns, so a call that draws nothing reports 0. The last scale keeps
  // its old value in that case.
  lastCount_ = 0;
  // No indicator or no object manager: nothing to draw.
  if (!indicator || !gObjectManager) return;
  // The origin: the given one, else the player's vehicle, else the first player character.
  CBaseObject* player = gObjectManager->GetFirstPlayerCharacter();
  CVector3 from;
  if (origin) {
    from = *origin;
  } else if (const CBaseObject* vehicle = gGameControl ? gGameControl->GetPlayerVehicle() : nullptr) {
    from = Translation(vehicle->renderMatrix);
  } else if (player) {
    from = Translation(player->renderMatrix);
  } else {
    return;
  }
  const float savedScale = indicator->GetScale();
  // Half the width in whole units (15 gives 7), used as the slack on both axes.
  const float h = static_cast<float>(static_cast<int>(indicator->SizeX()) / 2);
  const CGameTime now = GameFrame().CurrentFrameTime;

  CBaseObject* next = nullptr;
  for (CBaseObject* object = gObjectManager->GetCharactersList().GetFirst(); object; object = next) {
    CCharacterListLinks* links = object->GetCharacterListLinks();
    // The successor is read before the drawing, so the walk does not need this object's links
    // again. An object without links ends the walk.
    next = links ? links->Characters_next : nullptr;
    if (object == player || object->Hidden) continue;
    auto* character = dynamic_cast<CBaseCharacterObject*>(object);
    if (!character) continue;
    CBoundingBox box;
    object->GetMyBoundingBox(box);
    CVector3 p((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2);
    // Without this type bit the box centre is taken through the render matrix, with rows as axes
    // and the translation in the last row; with it the centre is used as it stands.
    if (!(object->typeBits & 4)) {
      const Matrix& m = object->renderMatrix;
      p = CVector3(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
                   p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
                   p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
    }
    const float dx = p.x - from.x, dz = p.z - from.z;
    const CVector2 point = MapPoint(centre, cosine, sine, scale, dx, dz);
    // With a half width of 8 and a map 200 wide, x must lie between -8 and 208. The negated form
    // also skips a point that is NaN.
    if (!(point.x > -h && point.x < mapSize.x + h && point.y > -h && point.y < mapSize.y + h)) continue;
    // The distance is measured on the ground in scene units, before the map scale, so the near and
    // far ranges are in scene units too.
    float a = IndicatorAlpha(point.x, point.y, std::sqrt(dx * dx + dz * dz), mapSize, edgeFade, edgeMargin,
                             nearRange, farRange);
    if (a <= 0) continue;
    a *= object->blend.GetValue(now, kFadeChannel);
    if (a <= 0) continue;
    Matrix mount;
    character->GetMountPosition(mount, kHeadingLocator);
    // A Z axis along +Z gives 0 degrees and one along +X gives 90.
    const float heading = std::atan2(mount.m[2][0], mount.m[2][2]) * kDegrees;
    // The pulse after a notification: twice the size at 0.18 s, back to normal at 0.36 s.
    const float seconds = static_cast<float>(now.TimeDifference(character->LastTimeNotificated));
    // The cap at 180 degrees holds the sine at about zero once the pulse is over; without it the
    // indicator would go on swelling and shrinking.
    const float pulse = std::sin(std::min(500.0f * seconds, 180.0f) / kDegrees);
    const Vector& colour = character->MapColor;
    indicator->SetPosition(point.x, point.y);
    indicator->SetRotation(rotationOffset + 180 - heading);
    indicator->SetColor(colour.x, colour.y, colour.z, colour.w * a);
    // Built from the saved scale and not from the current one, which still holds the previous
    // character's pulse.
    lastScale_ = savedScale * (1 + pulse);
    indicator->SetScale(lastScale_);
    RenderFreeChild(indicator);
    ++lastCount_;
  }
  indicator->SetScale(savedScale);
}
