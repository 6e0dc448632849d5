/*
 * Runs a particle system at the element's anchor, and a variant of it aimed at the effect's target
 * point. Reading the text finds the template, starts the system and sets an end that leaves room
 * for the last particles; Update feeds it the time and ends emission, and Render places and draws
 * it. The line variant reuses this reading through the ParseOwnAttribute hook, then adds its end
 * points, direction and particle ageing. Without a usable template the system is neither started
 * nor drawn.
 */
#include "effects/SfxParticleElement.h"

#include <strings.h>
#include <algorithm>
#include <cmath>

#include "effects/CombatEffect.h"
#include "effects/particles/ParticleSystemTemplate.h"
#include "math/Random.h"
#include "scene/BaseObject.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/TemplateManager.h"

namespace {

bool Same(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

constexpr size_t kTokenSize = 64;

const CParticleSystemTemplate* FindParticleTemplate(const char* name) {
  if (!name[0] || !gTemplateManager) return nullptr;
  const int32_t index = gTemplateManager->FindTemplateByFileName(name);
  if (index < 0) return nullptr;
  CBaseTemplate* found = gTemplateManager->GetTemplate(index);
  // The type bit is tested before the cast, so a template of another kind that shares the name
  // counts as not found.
  if (!found || !(static_cast<uint32_t>(found->GetType()) & TYPE_PARTICLE_SYSTEM)) return nullptr;
  return dynamic_cast<const CParticleSystemTemplate*>(found);
}

}  // namespace

CSfxParticleElement::CSfxParticleElement() = default;

CSfxParticleElement::~CSfxParticleElement() = default;

void CSfxParticleElement::ReadDescription(CCombatEffect* owner, const char* text, CSfxCommonElement* common) {
  Attach(owner, common);
  double life = endTime.TimeDifference(startTime);
  scaleToCharacterBox = 0;
  drawBox = 0;
  char name[kNameSize] = {};
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    if (ReadCommonAttribute(token, tokens)) continue;
    if (Same(token, "name")) {
      tokens.ParseQuotedAttribute(name, sizeof name);
    } else if (Same(token, "life")) {
      life = tokens.ParseFloatAttribute();
    } else if (Same(token, "scaleToCharBB")) {
      scaleToCharacterBox = tokens.ParseBoolAttribute() ? 1 : 0;
    } else if (Same(token, "drawBB")) {
      drawBox = tokens.ParseBoolAttribute() ? 1 : 0;
    } else {
      // Virtual: this is how the line element receives its own keys while this loop runs.
      ParseOwnAttribute(token, tokens);
    }
  }
  visible = 1;
  tmpl = FindParticleTemplate(name);
  if (tmpl) {
    system.Init(SecondsAfter(startTime, delay), tmpl, nullptr);
    tmpl->AcquireTexture(system.textureId);
    system.Start(CCombatEffect::Now());
    // "life" is the emission period and the template's particle life is added to it. With a
    // Life_time of 1.5 and a life of 2 the element ends 3.5 seconds after its start and, without a
    // delay, emission stops at 2.
    endTime = SecondsAfter(startTime, tmpl->Life_time + life);
  }
  const CBaseObject* source = owner ? owner->sourceObject : nullptr;
  if (scaleToCharacterBox && tmpl && source && source->IsCharacter()) {
    CBoundingBox box;
    source->GetMyBoundingBox(box);
    const Vector& e = tmpl->BBox_scale;
    // Half the character's box is divided by ten times the template's BBox_scale, axis by axis: a
    // box 80 wide with a BBox_scale.x of 2 gives 40 / 20 = 2. A source that is no character leaves
    // the scale as it was.
    scale =
        Vector((box.max.x - box.min.x) / 2.0f / (e.x * 10.0f), (box.max.y - box.min.y) / 2.0f / (e.y * 10.0f),
               (box.max.z - box.min.z) / 2.0f / (e.z * 10.0f), 1.0f);
  }
  CBoundingBox ignored;
  GetBoundingBox(ignored);
}

void CSfxParticleElement::Update(CCombatEffect* owner, CGameTime time) {
  CSfxElement::Update(owner, time);
  // The base update runs first because it may change the state tested here. Clearing fresh below
  // makes the stop happen once, and from then on this method no longer passes the time to the
  // system.
  if (state != 2 || !fresh || !tmpl) return;
  system.SetTime(time);
  // Emission ends one particle life time before the element's end.
  if (time.Seconds() + delay >= endTime.Seconds() - tmpl->Life_time) {
    system.Stop();
    fresh = 0;
  }
}

void CSfxParticleElement::Stop(CGameTime time) {
  // Puts the emission limit in Update at the given time: stopped at 10 with a Life_time of 1.5,
  // the end is 11.5 and the limit 10, so the next Update ends emission and the particles keep one
  // full life to fade.
  if (tmpl) endTime = SecondsAfter(time, tmpl->Life_time);
}

void CSfxParticleElement::Render() {
  if (state != 2 || !tmpl || !visible) return;
  const Matrix anchorMatrix = ComputeAnchorMatrix();
  Matrix local = Matrix::Identity();
  if (scaleToCharacterBox) {
    const float s[3] = {scale.x, scale.y, scale.z};
    // Only the three axis rows are scaled; the offset is written into the last row afterwards and
    // so stays in unscaled units of the anchor's frame.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) local.m[r][c] *= s[r];
  }
  local.m[3][0] = positionOffset.x;
  local.m[3][1] = positionOffset.y;
  local.m[3][2] = positionOffset.z;
  const Matrix world = MultiplyTransforms(local, anchorMatrix);
  system.UpdateAndRender(world, true, 1.0f);
  if (drawBox) {
    const Vector& e = tmpl->BBox_scale;
    CBoundingBox shown(CVector3(-11.0f * e.x, -11.0f * e.y, -11.0f * e.z),
                       CVector3(11.0f * e.x, 11.0f * e.y, 11.0f * e.z));
    // A minimum above the maximum marks empty bounds, which must not widen the box. They are read
    // after UpdateAndRender, so they include this frame's update.
    if (system.boundsMin.x <= system.boundsMax.x) {
      shown.Expand(CVector3(system.boundsMin.x, system.boundsMin.y, system.boundsMin.z));
      shown.Expand(CVector3(system.boundsMax.x, system.boundsMax.y, system.boundsMax.z));
    }
    shown.Render(Vector(1, 1, 1, 1));
  }
}

void CSfxParticleElement::Remove(CCombatEffect* owner) {
  if (tmpl) {
    system.Stop();
    // Gives back the texture taken in ReadDescription, which happened only if there was a
    // template.
    CParticleSystemTemplate::ReleaseTextureHandle(system.textureId);
  }
  CSfxElement::Remove(owner);
}

// ---- particle line

bool CSfxParticleLineElement::ParseOwnAttribute(const char* token, CSfxTokens& tokens) {
  struct CKey {
    const char* name;
    float CSfxParticleLineElement::*field;
  };
  // Each row ties a key to the float it fills, so a further float key needs only a row. An unknown
  // token returns false with nothing read.
  static constexpr CKey kKeys[] = {
      {"fade-begin-time", &CSfxParticleLineElement::fadeBeginTime},
      {"fade-time", &CSfxParticleLineElement::fadeTime},
      {"random-target-displacement", &CSfxParticleLineElement::targetDisplacement},
      {"random-start-displacement", &CSfxParticleLineElement::startDisplacement},
      {"delay", &CSfxParticleLineElement::lineDelay},
      {"spawning-time", &CSfxParticleLineElement::spawningTime},
      {"original-length", &CSfxParticleLineElement::referenceLength},
  };
  for (const CKey& key : kKeys) {
    if (!Same(token, key.name)) continue;
    this->*key.field = tokens.ParseFloatAttribute();
    return true;
  }
  return false;
}

void CSfxParticleLineElement::ReadDescription(CCombatEffect* owner, const char* text,
                                              CSfxCommonElement* common) {
  // The defaults have to be set before the base reading, which fills these same fields through
  // ParseOwnAttribute; set later, they would wipe out the text's values. The largest float as
  // spawningTime means no limit.
  lineDelay = 0.0f;
  fadeBeginTime = 3.4028235e38f;
  fadeTime = 0.0f;
  targetDisplacement = 0.0f;
  startDisplacement = 0.0f;
  spawningTime = 3.4028235e38f;
  referenceLength = 200.0f;
  CSfxParticleElement::ReadDescription(owner, text, common);
  const Matrix anchorMatrix = ComputeAnchorMatrix();
  startPoint = CVector3(anchorMatrix.m[3][0], anchorMatrix.m[3][1], anchorMatrix.m[3][2]);
  float* s = &startPoint.x;
  // Each axis gets its own draw, mapped from 0..1 to 1..-1: with a displacement of 10, a draw of
  // 0.25 moves the point by +5. The points thus spread over a cube, not a sphere.
  for (int a = 0; a < 3; ++a) s[a] += (1.0f - 2.0f * RandomFloat(3)) * startDisplacement;
  endPoint = owner ? owner->targetPoint : CVector3(0, 0, 0);
  float* t = &endPoint.x;
  for (int a = 0; a < 3; ++a) t[a] += (1.0f - 2.0f * RandomFloat(3)) * targetDisplacement;
  const CVector3 d = endPoint - startPoint;
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  CVector3 u = d;
  // Points that practically coincide skip the division, which could be by zero, and keep their
  // tiny difference as the direction.
  if (std::fabs(d.x) > 0.000001f || std::fabs(d.y) > 0.000001f || std::fabs(d.z) > 0.000001f) u = d / length;
  stillMatrix.m[2][0] = u.x;
  stillMatrix.m[2][1] = u.y;
  stillMatrix.m[2][2] = u.z;
  stillMatrix.m[2][3] = 0.0f;
  spawnStart = CCombatEffect::Now();
  // A reference length of 0 or below (or not a number) leaves the particles their normal life.
  const float ratio = referenceLength > 0.0f ? length / referenceLength : 1.0f;
  // A line of 50 against a reference of 200 gives 0.25, so particles live a quarter as long; lines
  // longer than the reference are held at 1.
  system.lifeTimeScale = std::isfinite(ratio) ? std::clamp(ratio, 0.0f, 1.0f) : 1.0f;
  // Replaces the box from the base reading with one that spans both displaced end points.
  box.Reset();
  box.Expand(startPoint);
  box.Expand(endPoint);
  boxValid = 1;
}

void CSfxParticleLineElement::Update(CCombatEffect* owner, CGameTime time) {
  CSfxParticleElement::Update(owner, time);
  if (state != 2) return;
  // In seconds: a delay of any length cannot wrap the tick count round.
  const double since = time.TimeDifference(spawnStart) - static_cast<double>(lineDelay);
  // Counts from spawnStart plus the line's delay: with a delay of 0.5 and a spawningTime of 2,
  // emission stops once 2.5 seconds have passed. The spawning test avoids repeated stops.
  if (since > spawningTime && system.spawning) system.Stop();
}

void PreloadParticleDescription(const char* text) {
  char name[CSfxParticleElement::kNameSize] = {};
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    // A later name overwrites an earlier one, as in ReadDescription, so the template loaded is the
    // one the element will use.
    if (Same(token, "name")) tokens.ParseQuotedAttribute(name, sizeof name);
  }
  if (!name[0] || !gTemplateManager) return;
  const int32_t index = gTemplateManager->FindTemplateByFileName(name);
  if (index >= 0) gTemplateManager->GetTemplate(index);
}
