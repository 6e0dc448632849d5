/*
 * Turns effect description texts into running effect elements, or loads in advance what those
 * elements need. Both paths first cut the text into sections with Split and then compare the kind
 * of each section by name. Starting also filters the sections by prefix code and, for some codes,
 * by material condition, and gives the elements of one call the same start time and the same
 * carrier. Preloading applies neither filter, so a section is loaded whatever moment or material
 * it names.
 */
#include "effects/EffectDescription.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GlobalFeel.h"
#include "effects/CombatEffect.h"
#include "effects/EffectsCharacterHooks.h"
#include "effects/SfxBillboardElements.h"
#include "effects/SfxCommonElement.h"
#include "effects/SfxEfx3dVisElement.h"
#include "effects/SfxFlareElements.h"
#include "effects/SfxLineElements.h"
#include "effects/SfxMeshElement.h"
#include "effects/SfxParticleElement.h"
#include "effects/SfxSoundElement.h"
#include "effects/SfxWorldElements.h"
#include "mesh/MeshObject.h"
#include "scene/BaseObject.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"

namespace {

// Compares whole words without regard to letter case: "Sound" matches "sound", "sounds" does not.
bool Same(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// The attack animation whose length a sword line lasts.
constexpr int32_t kSwordLineAnimation = 54;

// A blank, a tab or either opening bracket ends a prefix, so "AT[Default]" and "AT (sound)" both
// give "AT".
bool IsWordEnd(char c) {
  return c == ' ' || c == '\t' || c == '[' || c == '(';
}

// One description's notes on what was cut, logged once.
class CCutReport {
 public:
  // Keeps the pointer, not a copy, and reads it again in the destructor, so the text must outlive
  // the report.
  explicit CCutReport(const char* text) : text_(text) {}
  ~CCutReport() {
    if (cut_ && gConsole)
      gConsole->print(2, "Effect description exceeds its limits, the rest is ignored: %.48s", text_);
  }
  // Only sets a flag; the message waits for the destructor, so a text that breaks several limits
  // still gives one line.
  void Cut() { cut_ = true; }

 private:
  const char* text_;
  bool cut_ = false;
};

// The section [begin, end) of the description, or false when it has no kind.
bool ParseSection(const char* begin, const char* end, size_t maxKind, CEffectSection& out,
                  CCutReport& report) {
  // The first "(" and the first ")" count: a ")" ahead of the "(" rejects the section, and later
  // parentheses stay in the attributes. The searches are bounded by end because a section has no
  // terminator of its own; strchr would run on into the next one.
  const char* open = static_cast<const char*>(std::memchr(begin, '(', static_cast<size_t>(end - begin)));
  const char* close = static_cast<const char*>(std::memchr(begin, ')', static_cast<size_t>(end - begin)));
  if (!open || !close || close < open) return false;
  const size_t kindLength = static_cast<size_t>(close - open - 1);
  if (kindLength > maxKind) {
    // The section is kept with an empty kind, which matches no kind name, so it neither starts nor
    // preloads anything.
    report.Cut();
  } else {
    out.kind.assign(open + 1, kindLength);
  }
  const size_t headLength = static_cast<size_t>(open - begin);
  if (headLength > kMaxWord) {
    report.Cut();
  } else {
    // Leading blanks are skipped and one word is taken: " AT [Default](sound)" gives "AT", and
    // "(light)" gives an empty prefix.
    const char* p = begin;
    while (p < open && IsWordEnd(*p)) ++p;
    const char* word = p;
    while (p < open && !IsWordEnd(*p)) ++p;
    out.prefix.assign(word, static_cast<size_t>(p - word));
  }
  // A missing or reversed pair leaves the condition empty, which ConditionPasses accepts for any
  // material.
  const char* bracket = static_cast<const char*>(std::memchr(begin, '[', static_cast<size_t>(end - begin)));
  const char* closing = static_cast<const char*>(std::memchr(begin, ']', static_cast<size_t>(end - begin)));
  if (bracket && closing && bracket < closing) {
    size_t length = static_cast<size_t>(closing - bracket - 1);
    if (length > kMaxCondition) {
      length = kMaxCondition;
      report.Cut();
    }
    out.condition.assign(bracket + 1, length);
  }
  // close lies before end, so the difference cannot drop below zero; a section that stops at its
  // ")" gets empty attributes.
  size_t length = static_cast<size_t>(end - close - 1);
  if (length > kMaxAttributes) {
    length = kMaxAttributes;
    report.Cut();
  }
  out.attributes.assign(close + 1, length);
  // Two characters replace two, so the length stays the same and nothing has to move. The bound is
  // written as i + 1 < size() because size() - 1 would wrap to a huge value for empty attributes.
  for (size_t i = 0; i + 1 < out.attributes.size(); ++i) {
    if (out.attributes[i] == '\\' && out.attributes[i + 1] == 'n') {
      out.attributes[i] = '\n';
      out.attributes[i + 1] = ' ';
    }
  }
  return true;
}

// Null text gives an empty list. Stretches between two "#" marks become sections, and empty
// stretches are passed over: "AT(light)##HT(quake)" counts as two sections, not three.
std::vector<CEffectSection> Split(const char* text, size_t maxSections, size_t maxKind) {
  std::vector<CEffectSection> sections;
  if (!text) return sections;
  CCutReport report(text);
  size_t length = std::strlen(text);
  if (length > kMaxDescription) {
    length = kMaxDescription;
    report.Cut();
  }
  const char* end = text + length;
  const char* p = text;
  size_t count = 0;
  while (p < end) {
    const char* hash = static_cast<const char*>(std::memchr(p, '#', static_cast<size_t>(end - p)));
    const char* sectionEnd = hash ? hash : end;
    if (sectionEnd > p) {
      // Tested only when a further non-empty stretch turns up, so a text with exactly maxSections
      // sections and a closing "#" is not reported as cut.
      if (count == maxSections) {
        report.Cut();
        break;
      }
      // Counted before parsing, so a malformed section uses up a place as well.
      ++count;
      CEffectSection section;
      if (ParseSection(p, sectionEnd, maxKind, section, report)) sections.push_back(std::move(section));
    }
    p = hash ? hash + 1 : end;
  }
  return sections;
}

const char* ObjectName(const CBaseObject* object) {
  return object ? object->Name : "";
}

// The kinds that draw or carry a template: a new element with an unlimited duration, started and read;
// null for a section of another kind.
template <typename T>
CSfxElement* StartKind(CCombatEffect* instance, const CEffectSection& section, CSfxCommonElement* common,
                       int32_t code, double startSeconds) {
  auto* element = new T();
  element->Start(code, startSeconds, kSfxUnlimitedSeconds);
  element->ReadDescription(instance, section.attributes.c_str(), common);
  return element;
}

// The caller tests the result only for null, to learn whether the kind was one of these. By then
// the element is already started and read, so a second call for the same section would create a
// second element.
CSfxElement* StartSpriteOrCarriedKind(const CEffectSection& section, CCombatEffect* instance,
                                      CSfxCommonElement* common, int32_t code, double startSeconds) {
  if (Same(section.kind, "mesh"))
    return StartKind<CSfxMeshElement>(instance, section, common, code, startSeconds);
  if (Same(section.kind, "flare"))
    return StartKind<CSfxFlareElement>(instance, section, common, code, startSeconds);
  if (Same(section.kind, "particle"))
    return StartKind<CSfxParticleElement>(instance, section, common, code, startSeconds);
  if (Same(section.kind, "particle-line"))
    return StartKind<CSfxParticleLineElement>(instance, section, common, code, startSeconds);
  if (Same(section.kind, "knock-stars"))
    return StartKind<CSfxKnockStarsElement>(instance, section, common, code, startSeconds);
  if (Same(section.kind, "efx3dvis"))
    return StartKind<CSfxEfx3dVisElement>(instance, section, common, code, startSeconds);
  if (Same(section.kind, "quake"))
    return StartKind<CSfxQuakeElement>(instance, section, common, code, startSeconds);
  if (Same(section.kind, "light"))
    return StartKind<CSfxLightElement>(instance, section, common, code, startSeconds);
  if (Same(section.kind, "fflines"))
    return StartKind<CSfxFFLinesElement>(instance, section, common, code, startSeconds);
  if (Same(section.kind, "billboard"))
    return StartKind<CSfxBillboardElement>(instance, section, common, code, startSeconds);
  if (Same(section.kind, "bullet-line"))
    return StartKind<CSfxBulletLineElement>(instance, section, common, code, startSeconds);
  if (Same(section.kind, "flash-screen"))
    return StartKind<CSfxFlashScreenElement>(instance, section, common, code, startSeconds);
  if (Same(section.kind, "shock-camera"))
    return StartKind<CSfxShockCameraElement>(instance, section, common, code, startSeconds);
  return nullptr;
}

}  // namespace

std::vector<CEffectSection> SplitEffectDescription(const char* text, size_t maxSections, size_t maxKind) {
  return Split(text, maxSections, maxKind);
}

bool SectionFitsCode(const CEffectSection& section, int32_t code, const char* sectionName) {
  static constexpr const char* kPrefixes[] = {"BE", "AT", "HT", nullptr, nullptr, "P0", "P1", "P2", "P3"};
  if (code == SECTION_UNPREFIXED) return section.prefix.empty();
  // For these codes the caller names the prefix; with a null name only sections without a prefix
  // fit.
  if (code == SECTION_DAMAGE || code == SECTION_SPECIAL)
    return Same(section.prefix, sectionName ? sectionName : "");
  // The code is the index into the table, so index 6 asks for "P1". Null entries have to be
  // refused here, as strcasecmp must not be given a null pointer.
  if (code < 0 || code > 8 || !kPrefixes[code]) return false;
  return Same(section.prefix, kPrefixes[code]);
}

// A leading "-" turns the test around. If "Wood" is found at index 3, then for material 3 "Wood"
// passes and "-Wood" fails, while for material -1 "-Wood" and "Default" pass.
bool ConditionPasses(const std::string& condition, int32_t materialIndex) {
  if (condition.empty()) return true;
  const bool negated = condition[0] == '-';
  const std::string name = negated ? condition.substr(1) : condition;
  // "Default" stands for no material and is settled before the manager is consulted, so it also
  // works without one.
  if (Same(name, "Default")) return negated ? materialIndex != -1 : materialIndex == -1;
  const CEnvironmentMaterialManager* materials = gMaterialManager;
  const int at = materials && materials->GetCount() > 0 ? materials->FindMaterial(name.c_str()) : -1;
  // An unknown name fails in both forms; without this line, a misspelt "-Wood" would pass for
  // every real material.
  if (at < 0) return false;
  return negated ? at != materialIndex : at == materialIndex;
}

// Returns false only when a section that passes the filters is "no-commons"; that section does not
// keep the others from starting. Null text returns true and starts nothing, not even a carrier.
bool CCombatEffect::StartEffectDescription(int32_t code, const char* text, int32_t trajectory, float speed,
                                           float parameterA, CSfxCommonElement* common, int32_t materialIndex,
                                           const char* sectionName, const CGameTime* start) {
  if (!text) return true;
  // Read once, so the elements of this call share one start time however long the loop takes.
  const CGameTime startTime = start ? *start : Now();
  const double startSecondsValue = startTime.Seconds();
  // A moving start (trajectory not 0) gets a carrier of its own, from the barrel (a character's) or the
  // source's position towards the target point; without a source it leaves from the start point.
  if (!common && trajectory != 0) {
    CVector3 from = startPoint;
    if (sourceObject) {
      // A copy, so that GunitoBarrello changes this matrix and not the one the object is drawn
      // with. Row 3 holds the position read below.
      Matrix m = sourceObject->renderMatrix;
      if (auto* mesh = sourceObject->IsCharacter() ? dynamic_cast<CMeshObject*>(sourceObject) : nullptr)
        mesh->GunitoBarrello(m);
      from = CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    CVector3 direction = targetPoint - from;
    // Normalised only when some component is large enough, which avoids dividing by a zero length
    // when start and target coincide. An offset of (0, 0, 4) has length 4 and becomes (0, 0, 1).
    if (std::fabs(direction.x) > 0.000001f || std::fabs(direction.y) > 0.000001f ||
        std::fabs(direction.z) > 0.000001f)
      direction = direction / direction.length();
    auto* carrier = new CSfxCommonElement();
    carrier->Start(code, startSecondsValue, 10.0);
    carrier->Setup(this, trajectory, speed, parameterA, from, direction);
    // The sections below use the new carrier just as they would one passed in. When the caller
    // does pass one, trajectory, speed and parameterA go unused.
    common = carrier;
  }
  // Codes outside 0 to 8, the damage and special sections among them, start whatever their
  // condition says. Above 8, hit marks and sounds also get -1 as their material.
  const bool conditioned = code >= 0 && code <= 8 && code != SECTION_UNPREFIXED;
  const int32_t elementMaterial = code <= 8 ? materialIndex : -1;
  bool result = true;
  for (const CEffectSection& section : Split(text, kMaxSections, kMaxWord)) {
    if (!SectionFitsCode(section, code, sectionName)) continue;
    if (conditioned && !ConditionPasses(section.condition, materialIndex)) continue;
    if (gGameDebugFeel && gGameDebugFeel->Report_started_effects && gConsole)
      gConsole->print("%.2f: Effect #%s[%s](%s) started [%s -- %s]", startSecondsValue,
                      section.prefix.c_str(), section.condition.c_str(), section.kind.c_str(),
                      ObjectName(sourceObject), ObjectName(targetObject));
    if (Same(section.kind, "sword-line")) {
      // Its duration is the blow's: the attacking character's attack animation (none for others).
      CEffectsCharacterHooks* hooks = GetEffectsCharacterHooks();
      // Without hooks the length is 0, and the max below keeps a negative length from reaching the
      // element.
      const float duration = hooks ? hooks->GetAnimationTimeByUniid(sourceObject, kSwordLineAnimation) : 0.0f;
      auto* element = new CSfxSwordLineElement();
      element->Start(code, startSecondsValue, std::max(duration, 0.0f));
      element->ReadDescription(this, section.attributes.c_str(), common);
    } else if (Same(section.kind, "hit-mark")) {
      auto* element = new CSfxHitMarkElement();
      element->Start(code, startSecondsValue, 0.05);
      element->ReadDescription(this, section.attributes.c_str(), sourceObject, common, elementMaterial);
    } else if (Same(section.kind, "sound")) {
      auto* element = new CSfxSoundElement();
      element->Start(code, startSecondsValue, 0.05);
      element->ReadDescription(this, section.attributes.c_str(), sourceObject, common, elementMaterial);
    } else if (StartSpriteOrCarriedKind(section, this, common, code, startSecondsValue)) {
      // made, started and read
    } else if (Same(section.kind, "destroy-attacker")) {
      // Only marks the instance; nothing is destroyed at this point.
      destroyAttacker = 1;
    } else if (Same(section.kind, "no-commons")) {
      result = false;
    }
    // Any other kind creates nothing.
  }
  return result;
}

// Kinds without a line here, such as "light" and "quake", load nothing in advance. The limits are
// the preload's own: more sections than a start allows, but shorter kinds.
void PreloadEffectDescription(const char* text) {
  if (!text) return;
  for (const CEffectSection& section : Split(text, kMaxPreloadSections, kMaxPreloadKind)) {
    // Points into the section's own string, so it must not be kept beyond this pass of the loop.
    const char* attributes = section.attributes.c_str();
    if (Same(section.kind, "sound")) PreloadSoundDescription(attributes);
    if (Same(section.kind, "mesh")) PreloadMeshDescription(attributes);
    if (Same(section.kind, "flare")) PreloadFlareDescription(attributes);
    if (Same(section.kind, "particle") || Same(section.kind, "particle-line"))
      PreloadParticleDescription(attributes);
    if (Same(section.kind, "efx3dvis")) PreloadEfx3dVisDescription(attributes);
    if (Same(section.kind, "billboard") || Same(section.kind, "bullet-line"))
      PreloadBillboardDescription(attributes);
    if (Same(section.kind, "hit-mark")) PreloadHitMarkDescription(attributes);
    if (Same(section.kind, "fflines")) PreloadFFLinesDescription(attributes);
    if (Same(section.kind, "sword-line")) PreloadSwordLineDescription(attributes);
  }
}

// Does not mark the template as prepared; PrecacheTemplateEffects does that after the call.
void PreloadTemplateEffects(CBaseTemplate* tmpl) {
  if (!tmpl) return;
  const uint32_t type = static_cast<uint32_t>(tmpl->GetType());
  if (type & (TYPE_WEAPON | TYPE_WEAPON_MODULE)) {
    // effectParams starts as null, and PreloadEffectDescription returns at once on null, so a
    // value the hooks leave unset does no harm.
    CWeaponEffectValues values;
    CEffectsCharacterHooks* hooks = GetEffectsCharacterHooks();
    if (hooks && hooks->GetWeaponEffectValues(tmpl, values)) PreloadEffectDescription(values.effectParams);
  }
  PreloadEffectDescription(tmpl->Special_effects.Get());
}

// The global texts are gone through on every call; the flag all affects only the templates.
void PrecacheTemplateEffects(bool all) {
  if (gGlobalFeel) {
    PreloadEffectDescription(gGlobalFeel->Combat_effects.Get());
    PreloadEffectDescription(gGlobalFeel->Special_effects.Get());
    PreloadEffectDescription(gGlobalFeel->Damage_effects.Get());
  }
  if (!gTemplateManager) return;
  int32_t cursor = 0;
  // The loop leaves cursor alone: NextLoadedTemplate moves it on and ends the walk with null, so
  // skipping a prepared template needs no extra step.
  while (CBaseTemplate* tmpl = gTemplateManager->NextLoadedTemplate(cursor)) {
    if (!all && tmpl->AreEffectsPrepared()) continue;
    PreloadTemplateEffects(tmpl);
    tmpl->SetEffectsPrepared(true);
  }
}
