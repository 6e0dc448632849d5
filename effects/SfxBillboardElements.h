#pragma once
// "billboard" (CSfxBillboardElement): a billboard made from a billboard template's look, drawn at the
// element's anchor, turned by "rotation". "bullet-line" (CSfxBulletLineElement): the same look as a
// streak that flies from the anchor to the instance's target point at a set speed, fading at both ends
// and over time. A missing or non-billboard template leaves the element without a billboard: it runs its
// time and draws nothing. A line of zero length or with a speed of 0 or less has finished at once and
// draws nothing. Main thread only.

#include <cstdint>

#include "effects/SfxElement.h"
#include "effects/billboards/BillboardSystem.h"

class CSfxBillboardElement : public CSfxElement {
 public:
  static constexpr int kNameSize = 260;

  void Update(CCombatEffect* instance, CGameTime time) override;
  void Render() override;
  virtual void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common);

  CBillboardSystem billboard;
  uint8_t hasBillboard = 0;
  Vector rotation{0.0f, 0.0f, 0.0f, 1.0f};  // degrees about x, y, z
  Matrix worldMatrix = Matrix::Identity();  // the last placement drawn
};

class CSfxBulletLineElement : public CSfxBillboardElement {
 public:
  bool ParseOwnAttribute(const char* token, CSfxTokens& tokens) override;
  void Render() override;
  void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common) override;
  // Where the streak's tail and head are at a time of the game clock (fractions 0..1 of the line);
  // false while it has not started or once it has arrived (or for a line that cannot travel).
  bool GetStreak(CGameTime now, float& tail, float& head) const;

  float width = 1.0f;
  float visibleLength = 10000.0f;  // after reading: a fraction of the line
  float speed = 20.0f;
  float speedVariation = 0.0f;
  float beginFade = 0.0f;
  float endFade = 1.0f;
  float lineDelay = 0.0f;
  CVector3 startPoint{0.0f, 0.0f, 0.0f};
  CVector3 endPoint{0.0f, 0.0f, 0.0f};
  CGameTime spawnTime;
  int64_t travelTicks = 0;  // 0: the line does not travel
  float fadeBeginTime = 3.4028235e38f;
  float fadeTime = 0.0f;
  float textureRepeat = 0.0f;
  float targetDisplacement = 0.0f;
  float startDisplacement = 0.0f;
};

// The last "name" of a "billboard" or "bullet-line" text: its template is loaded in advance.
void PreloadBillboardDescription(const char* text);
