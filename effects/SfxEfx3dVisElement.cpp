/*
 * Plays one effect of the .vis library as an element of a combat effect. ReadDescription attaches
 * the element, parses its text, picks one of the listed names and fills elements with copies;
 * Update advances those copies while the base state is 2, and Render draws them at a freshly
 * computed anchor matrix. CSfxElement supplies placement, timing and removal, and its Start has to
 * set the times first because the default life is derived from them. A name has to be in the
 * library before ReadDescription looks it up, otherwise the element runs with nothing to draw.
 */
#include "effects/SfxEfx3dVisElement.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <string>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/time/GlobalTimer.h"
#include "effects/CombatEffect.h"
#include "effects/vis/VisEffectLibrary.h"
#include "effects/vis/VisTemplateElements.h"
#include "math/Random.h"
#include "render/batcher/MeshDataPool.h"
#include "scene/BaseObject.h"

namespace {

bool Same(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

constexpr size_t kTokenSize = 64;
// Candidate effects a text may list; further names are ignored.
constexpr int kMaxCandidates = 16;

const char* ObjectName(const CBaseObject* object) {
  return object ? object->Name : "";
}

// The anchors' names for the report line.
const char* AnchorName(int32_t anchor) {
  // Indexed by anchor code, so the order has to match the SFXM_ values; the last entry is code 30,
  // and codes outside the table give an empty text.
  static constexpr const char* kNames[] = {
      "SFXM_HAND_L",  "SFXM_HAND_R",     "SFXM_WEAP_B",    "SFXM_BARREL",  "SFXM_CZUBEK",
      "SFXM_HEAD",    "SFXM_EYE_L",      "SFXM_EYE_R",     "SFXM_ORIGIN",  "SFXM_FRAME1",
      "SFXM_FRAME2",  "SFXM_FRAME3",     "SFXM_FRAME4",    "SFXM_JAWSUP",  "SFXM_MAXMESHMOUNTS",
      "SFXM_NONE",    "SFXM_BBCENTER",   "SFXM_TBBCENTER", "SFXM_BBYMIN",  "SFXM_TBBYMIN",
      "SFXM_OBJPOS",  "SFXM_OBJONLYPOS", "SFXM_MISSPOS",   "SFXM_TOBJPOS", "SFXM_STAYSTILL",
      "SFXM_TARGETP", "SFXM_HIT",        "SFXM_HIT_M",     "SFXM_HIT_N",   "SFXM_HIT_T",
      "SFXM_HIT_U"};
  return anchor >= 0 && anchor < static_cast<int32_t>(sizeof kNames / sizeof kNames[0]) ? kNames[anchor] : "";
}

}  // namespace

CSfxEfx3dVisElement::CSfxEfx3dVisElement() = default;

// Defined here, where CVisEffectElement is complete: the header only forward-declares it, and
// destroying the unique_ptr elements needs the full type.
CSfxEfx3dVisElement::~CSfxEfx3dVisElement() = default;

void CSfxEfx3dVisElement::ReadDescription(CCombatEffect* owner, const char* text, CSfxCommonElement* common) {
  localBox.Reset();
  // Attached before parsing, because stayStill and useBoneMount in ReadCommonAttribute need the
  // instance and its source object.
  Attach(owner, common);
  double life = endTime.TimeDifference(startTime);
  char names[kMaxCandidates][kNameSize];
  int count = 0;
  bool ignored = false;
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    ReadCommonAttribute(token, tokens);
    if (Same(token, "life")) {
      life = tokens.ParseFloatAttribute();
    } else if (Same(token, "name")) {
      char name[kNameSize];
      tokens.ParseQuotedAttribute(name, sizeof name);
      if (count < kMaxCandidates)
        std::memcpy(names[count++], name, sizeof name);
      else
        ignored = true;
    }
  }
  if (ignored && gConsole)
    gConsole->print(2, "efx3dvis: more than %d names, the rest is ignored", kMaxCandidates);
  // Each of n names is taken about 1/n of the time.
  const char* chosen = count > 0 ? names[std::min(count - 1, RandomIntScaled(3, count))] : "";
  endTime = SecondsAfter(startTime, life);
  elements.clear();
  const CVisEffect* effect = chosen[0] ? gVisEffectLibrary.Find(chosen) : nullptr;
  if (effect) {
    for (const auto& source : effect->elements) {
      std::unique_ptr<CVisEffectElement> copy(CreateVisEffectElement(source->kind));
      if (!copy) continue;
      copy->CopyFrom(*source);
      copy->owner = this;
      elements.push_back(std::move(copy));
    }
    localBox = effect->boundingBox;
    effectName = chosen;
    ShareVisParticleRecords(elements, life, chosen);
  } else if (gConsole) {
    gConsole->print(1, "Undefined efx3d visualization played: %s", chosen);
  }
  // An effect that is not found, or has no valid box, gets a 2 by 2 by 2 box around the anchor, so
  // there is something to turn into bounds.
  if (!localBox.IsValid()) localBox.Set(CVector3(-1, -1, -1), CVector3(1, 1, 1));
  // Clearing boxValid makes GetBoundingBox recompute box from localBox; setting it afterwards lets
  // later callers read the stored box until the next Update.
  boxValid = 0;
  CBoundingBox ignoredBox;
  GetBoundingBox(ignoredBox);
  boxValid = 1;
}

void CSfxEfx3dVisElement::Update(CCombatEffect* owner, CGameTime time) {
  CSfxElement::Update(owner, time);
  if (state != 2) return;
  // startTime already includes the delay here: with a start of 10 s, a delay of 0.5 s and the
  // first running update at 10.52 s, the base moves the start to 10.5 s and elapsed is 0.02 s.
  const CGameTime elapsed = time - startTime;
  const CGameTime now = GameFrame().running ? GameFrame().CurrentFrameTime : gGlobalTimer.GetGameTime();
  const Matrix anchorMatrix = ComputeAnchorMatrix();
  for (const auto& element : elements) {
    if (element->enabled) element->Advance(elapsed, now, anchorMatrix, false);
  }
  boxValid = 0;
  CBoundingBox ignored;
  GetBoundingBox(ignored);
  boxValid = 1;
}

void CSfxEfx3dVisElement::Render() {
  const Matrix anchorMatrix = ComputeAnchorMatrix();
  CBoundingBox ignored;
  GetBoundingBox(ignored);
  if (gGameDebugFeel && gGameDebugFeel->Report_efx3d_rendering && gConsole) {
    const CBaseObject* source = instance ? instance->sourceObject : nullptr;
    const CVector3 at = source ? CVector3(source->renderMatrix.m[3][0], source->renderMatrix.m[3][1],
                                          source->renderMatrix.m[3][2])
                               : CVector3(0, 0, 0);
    gConsole->print("%f: fx %s %s %s = [%.2f %.2f %.2f][%.2f %.2f %.2f]",
                    GameFrame().CurrentFrameTime.Seconds(), instance ? instance->name : "",
                    ObjectName(source), AnchorName(anchor), anchorMatrix.m[3][0], anchorMatrix.m[3][1],
                    anchorMatrix.m[3][2], at.x, at.y, at.z);
  }
  // Sampled before drawing, so the message names the effect during whose drawing the pool ran out,
  // not those drawn when it was already full.
  const bool roomBefore = gMeshEffects.IsHealthy();
  for (const auto& element : elements) {
    if (element->enabled) element->Render(anchorMatrix, true);
  }
  // Elements the pool refused were not built: the effect plays on without them this frame.
  if (roomBefore && !gMeshEffects.IsHealthy() && !poolFullLogged && gConsole) {
    poolFullLogged = true;
    gConsole->print(
        2, "efx3dvis %s: the effects pool has no room for all its elements; those beyond it are not drawn",
        effectName.c_str());
  }
}

void CSfxEfx3dVisElement::Remove(CCombatEffect* owner) {
  elements.clear();
  // Has to come last: the base Remove ends with delete this, so no member may be touched
  // afterwards.
  CSfxElement::Remove(owner);
}

void PreloadEfx3dVisDescription(const char* text) {
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    // Every listed name is loaded, not just one, because the random choice is made only when
    // ReadDescription runs.
    if (!Same(token, "name")) continue;
    char name[CSfxEfx3dVisElement::kNameSize];
    tokens.ParseQuotedAttribute(name, sizeof name);
    if (!name[0]) continue;
    if (!IsPlainEffectFileName(name)) {
      if (gConsole) gConsole->print(1, "Refused efx3d visualization name: \"%s\"", name);
      continue;
    }
    // The library reads "<globals>\visefx\<name>.vis" and collects it for the distribution.
    gVisEffectLibrary.Load(name);
  }
}
