#pragma once
// CLEUserInterfaceHWMapWindow: a plain element whose one operation, called by scripts from its render
// events, places an indicator picture on a map for every character of the scene but the player's, in
// the character's map colour, faded by distance from the map's origin and near the map's edges, and
// pulsing after the character was notified. Main thread, drawing.

#include "math/Vector2.h"
#include "math/Vector3.h"
#include "ui/UserInterfaceElement.h"

class CLEUserInterfacePicture;

class CLEUserInterfaceHWMapWindow : public CLEUserInterfaceElement {
 public:
  CLEUserInterfaceHWMapWindow();

  // Draws the indicator for each character inside the map (see the source). Without an indicator, or
  // without an origin (none given and no player vehicle or character), nothing is drawn.
  void RenderEnemyIndicators(const CVector2& centre, float cosine, float sine, float scale,
                             CLEUserInterfacePicture* indicator, const CVector2& mapSize,
                             float rotationOffset, float edgeFade = 3, float edgeMargin = 0,
                             const CVector3* origin = nullptr, float nearRange = 0, float farRange = 0);

  // The map point of a ground offset (dx, dz) from the origin.
  static CVector2 MapPoint(const CVector2& centre, float cosine, float sine, float scale, float dx, float dz);
  // The indicator's alpha at the map point (x, y) for a ground distance from the origin: the distance
  // fade between near and far (when far > near), then the edge fade over `fade` units inside the
  // margin along the border. 0 or less: not drawn.
  static float IndicatorAlpha(float x, float y, float distance, const CVector2& mapSize, float fade,
                              float margin, float nearRange, float farRange);

  // The indicators drawn by the last call (tests see what reached the screen).
  int GetLastIndicatorCount() const { return lastCount_; }
  // The scale the last indicator was drawn at (the picture's own scale is restored after the call).
  float GetLastIndicatorScale() const { return lastScale_; }

 private:
  int lastCount_ = 0;
  float lastScale_ = 0;
};
