/*
 * Reads the text of a billboard or bullet-line element, gives the element a look taken from a
 * billboard template, and draws it at the anchor. The base ReadDescription runs the token loop for
 * both kinds and passes unknown tokens to ParseOwnAttribute, through which the line receives its
 * settings; the line then works out its end points and travel time. At each draw GetStreak turns
 * the clock into two fractions of the line, from which Render builds the placement, the fades and
 * the opacity.
 */
#include "effects/SfxBillboardElements.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "effects/CombatEffect.h"
#include "effects/billboards/BillboardObjects.h"
#include "math/MatrixLoaders.h"
#include "math/Random.h"
#include "scene/templates/TemplateManager.h"

namespace {

bool Same(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

constexpr size_t kTokenSize = 64;
constexpr int kDisplacementStream = 3;

// Maps a draw of 0 to 1, of 0.5 to 0 and of 1 to -1, so a displacement is spread evenly to both
// sides.
float Spread() {
  return 1.0f - 2.0f * RandomFloat(kDisplacementStream);
}

}  // namespace

// ---- billboard

void CSfxBillboardElement::ReadDescription(CCombatEffect* owner, const char* text,
                                           CSfxCommonElement* common) {
  Attach(owner, common);
  rotation = Vector(0, 0, 0, 1);
  // Without a "life" attribute the element keeps the duration it had on entry to the loop.
  double life = endTime.TimeDifference(startTime);
  char name[kNameSize] = {};
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    if (ReadCommonAttribute(token, tokens)) continue;
    if (Same(token, "name")) {
      tokens.ParseQuotedAttribute(name, sizeof name);
    } else if (Same(token, "life")) {
      life = tokens.ParseFloatAttribute();
    } else if (Same(token, "rotation")) {
      const CVector3 r = tokens.ParseVectorAttribute();
      rotation = Vector(r.x, r.y, r.z, 1.0f);
    } else {
      // The result is ignored, so a token nobody knows is skipped and reading goes on.
      ParseOwnAttribute(token, tokens);
    }
  }
  // Set after the loop, from the start time as it stands once the attributes have been read.
  endTime = SecondsAfter(startTime, life);
  hasBillboard = 0;
  if (name[0] && gTemplateManager) {
    const int32_t slot = gTemplateManager->FindTemplateByFileName(name);
    auto* tmpl =
        slot >= 0 ? dynamic_cast<CBillboardSystemTemplate*>(gTemplateManager->GetTemplate(slot)) : nullptr;
    if (tmpl) {
      // The element draws from its own billboard member, so the tile size that a bullet line
      // changes while drawing is written there and not to the template.
      CItem::CopyVariables(&billboard, &tmpl->billboardSystem);
      billboard.PrepareTextures();
      billboard.ResetAnimation(startTime);
      hasBillboard = 1;
    }
  }
  CBoundingBox ignored;
  GetBoundingBox(ignored);
}

void CSfxBillboardElement::Update(CCombatEffect* owner, CGameTime time) {
  CSfxElement::Update(owner, time);
  if (hasBillboard) billboard.UpdateAnimation(time);
}

void CSfxBillboardElement::Render() {
  if (!hasBillboard) return;
  // Asked for at every draw, so the billboard follows an anchor that moves. The element's own
  // turn, built in the order z, y, x, is combined with it last.
  const Matrix anchor = ComputeAnchorMatrix();
  const Matrix turn = MultiplyTransforms(
      MultiplyTransforms(LoadZRotation(rotation.z), LoadYRotation(rotation.y)), LoadXRotation(rotation.x));
  worldMatrix = MultiplyTransforms(turn, anchor);
  billboard.Render(worldMatrix, 1.0f, 0.0f, 1.0f);
}

// ---- bullet-line

bool CSfxBulletLineElement::ParseOwnAttribute(const char* token, CSfxTokens& tokens) {
  struct CKey {
    const char* name;
    float CSfxBulletLineElement::*field;
  };
  static constexpr CKey kKeys[] = {
      {"width", &CSfxBulletLineElement::width},
      {"length", &CSfxBulletLineElement::visibleLength},
      {"speed", &CSfxBulletLineElement::speed},
      {"random-speed", &CSfxBulletLineElement::speedVariation},
      {"begin-fade", &CSfxBulletLineElement::beginFade},
      {"end-fade", &CSfxBulletLineElement::endFade},
      {"fade-begin-time", &CSfxBulletLineElement::fadeBeginTime},
      {"fade-time", &CSfxBulletLineElement::fadeTime},
      {"txt-repeat", &CSfxBulletLineElement::textureRepeat},
      {"random-target-displacement", &CSfxBulletLineElement::targetDisplacement},
      {"random-start-displacement", &CSfxBulletLineElement::startDisplacement},
  };
  for (const CKey& key : kKeys) {
    if (!Same(token, key.name)) continue;
    this->*key.field = tokens.ParseFloatAttribute();
    return true;
  }
  return false;
}

void CSfxBulletLineElement::ReadDescription(CCombatEffect* owner, const char* text,
                                            CSfxCommonElement* common) {
  // Defaults have to be set before the base call, because its token loop writes the parsed values
  // into these same fields. The huge fadeBeginTime means no fade over time unless the text asks
  // for one.
  width = 1.0f;
  visibleLength = 10000.0f;
  speed = 20.0f;
  speedVariation = 0.0f;
  beginFade = 0.0f;
  endFade = 1.0f;
  fadeBeginTime = 3.4028235e38f;
  fadeTime = 0.0f;
  textureRepeat = 0.0f;
  targetDisplacement = 0.0f;
  startDisplacement = 0.0f;
  CSfxBillboardElement::ReadDescription(owner, text, common);
  // "delay" is the element's own delay (a common attribute): the streak leaves when the element starts.
  lineDelay = delay;

  const Matrix anchor = ComputeAnchorMatrix();
  startPoint = CVector3(anchor.m[3][0], anchor.m[3][1], anchor.m[3][2]);
  startPoint.x += Spread() * startDisplacement;
  startPoint.y += Spread() * startDisplacement;
  startPoint.z += Spread() * startDisplacement;
  endPoint = owner ? owner->targetPoint : startPoint;
  endPoint.x += Spread() * targetDisplacement;
  endPoint.y += Spread() * targetDisplacement;
  endPoint.z += Spread() * targetDisplacement;
  spawnTime = CCombatEffect::Now();
  const float length = (endPoint - startPoint).length();
  // A line that cannot travel (no length, no speed) has arrived at once.
  if (length > 0.0f && speed > 0.0f && std::isfinite(length / speed)) {
    travelTicks = std::max<int64_t>(1, SecondsToTicks(static_cast<double>(length) / speed));
    // From a length to a fraction: 10 units on a line of 40 become 0.25. The default 10000 gives a
    // fraction far above 1 on ordinary lines, and GetStreak cuts the head off at 1.
    visibleLength /= length;
  } else {
    travelTicks = 0;
    visibleLength = 0.0f;
    endTime = startTime;
  }
  speed += Spread() * speedVariation;
  // Spans the whole line and not just the visible streak, so the box holds for the full flight.
  box.Reset();
  box.Expand(startPoint);
  box.Expand(endPoint);
  boxValid = 1;
}

bool CSfxBulletLineElement::GetStreak(CGameTime now, float& tail, float& head) const {
  if (travelTicks <= 0) return false;
  // Taken exactly: a delay of any length cannot overflow the difference.
  const __int128 elapsed = static_cast<__int128>(now.Ticks()) - SecondsToTicks(lineDelay) -
                           static_cast<__int128>(spawnTime.Ticks());
  if (elapsed < 0) return false;
  // For a line of 2 seconds with a visible fraction of 0.25, one second after leaving gives tail
  // 0.5 and head 0.75; at 1.6 seconds the tail is 0.8 and the head is held at 1.
  const double f = static_cast<double>(elapsed) / static_cast<double>(travelTicks);
  if (f > 1.0) return false;
  tail = static_cast<float>(f);
  head = std::min(tail + visibleLength, 1.0f);
  return true;
}

void CSfxBulletLineElement::Render() {
  if (!hasBillboard) return;
  if (instance) {
    const Matrix anchor = ComputeAnchorMatrix();
    startPoint = CVector3(anchor.m[3][0], anchor.m[3][1], anchor.m[3][2]);
  }
  const CGameTime now = CCombatEffect::Now();
  float f = 0.0f, h = 0.0f;
  if (!GetStreak(now, f, h)) return;
  const CVector3 line = endPoint - startPoint;
  const CVector3 p0 = startPoint + line * f, p1 = startPoint + line * h;
  const CVector3 along = p1 - p0;
  // A level vector at right angles to the streak. It vanishes for a vertical streak, where
  // normalising would divide by zero, so the x axis stands in.
  CVector3 side(-along.z, 0.0f, along.x);
  if (std::fabs(side.x) <= 0.000001f && std::fabs(side.z) <= 0.000001f) {
    side = CVector3(1.0f, 0.0f, 0.0f);
  } else {
    side.normalize();
  }
  side = side * width;
  const CVector3 middle = (p0 + p1) * 0.5f;
  // Local x runs along the streak: -1 falls on p0 and 1 on p1, hence the halves. Local y reaches
  // width to either side of the middle line.
  worldMatrix = Matrix(along.x * 0.5f, along.y * 0.5f, along.z * 0.5f, 0, side.x, side.y, side.z, 0, 0, 0, 1,
                       0, middle.x, middle.y, middle.z, 1);
  const float d = along.length();
  // At the moment of arrival tail and head are both 1 and the length is 0; the divisions below
  // need it positive.
  if (!(d > 0.0f)) return;
  // Fade lengths become fractions of the streak: 10 long with fades of 2 and 3 gives 0.2 and 0.7.
  // At 4 long they would give 0.5 and 0.25, which overlap, so such a short streak is not drawn.
  const float u0 = beginFade / d;
  const float u1 = std::max(0.0f, 1.0f - endFade / d);
  const double e = now.TimeDifference(spawnTime) - lineDelay;
  float opacity = 1.0f;
  // With a fade from 1 second lasting 0.5, the opacity at 1.25 seconds is 0.5. A fadeTime of 0
  // makes the streak vanish at once.
  if (e > fadeBeginTime)
    opacity =
        fadeTime > 0.0f ? std::max(0.0f, 1.0f - static_cast<float>(e - fadeBeginTime) / fadeTime) : 0.0f;
  if (!(u0 < u1)) return;
  // Recomputed at each draw because the streak shortens near its end; with 0 the template's tile
  // size stays.
  if (textureRepeat > 0.0f) billboard.tileSizeU = d / textureRepeat;
  billboard.Render(worldMatrix, opacity, u0, u1);
}

void PreloadBillboardDescription(const char* text) {
  char name[CSfxBillboardElement::kNameSize] = {};
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    if (Same(token, "name")) tokens.ParseQuotedAttribute(name, sizeof name);
  }
  if (!name[0] || !gTemplateManager) return;
  const int32_t slot = gTemplateManager->FindTemplateByFileName(name);
  // The returned template is not needed; the call is made so that it gets loaded.
  if (slot >= 0) gTemplateManager->GetTemplate(slot);
}
