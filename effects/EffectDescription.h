#pragma once
// Effect descriptions: the texts in templates ("Effect_params", "Special_effects", "Damage_effects") and
// in the Globals settings that list the elements an effect instance gets. A description is cut at "#"
// into sections; a section is a prefix (the moment it belongs to), an optional condition in square
// brackets, the kind in parentheses and the kind's attribute text after the ")", in which every
// backslash-n becomes a line break and a blank:
//
//   AT[Default](sound) wave "hit.wav"#HT(flare) tex "f.tga"
//
// One start works on at most kMaxDescription characters and kMaxSections sections; a prefix text or a
// kind longer than kMaxWord characters is taken as empty, a longer condition or attribute text is cut.
// Whatever is cut or dropped is logged once per description. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CBaseTemplate;

inline constexpr size_t kMaxDescription = 99999;
inline constexpr size_t kMaxSections = 128;
inline constexpr size_t kMaxPreloadSections = 1024;
inline constexpr size_t kMaxWord = 1022;
inline constexpr size_t kMaxPreloadKind = 126;
inline constexpr size_t kMaxCondition = 1023;
inline constexpr size_t kMaxAttributes = 31999;

struct CEffectSection {
  std::string kind;
  std::string prefix;     // empty when the section has none
  std::string condition;  // empty when absent
  std::string attributes;
};

// The sections with a kind, in order (malformed ones are skipped). maxSections and maxKind are the
// start's limits or the preload's.
std::vector<CEffectSection> SplitEffectDescription(const char* text, size_t maxSections = kMaxSections,
                                                   size_t maxKind = kMaxWord);
// Whether a section's prefix fits the code (sectionName for codes 9 and 10).
bool SectionFitsCode(const CEffectSection& section, int32_t code, const char* sectionName);
// Whether the condition passes for the material index (an index into gMaterialManager, -1 for none).
bool ConditionPasses(const std::string& condition, int32_t materialIndex);

// Loads in advance what every section's elements will need.
void PreloadEffectDescription(const char* text);
// The template's "Effect_params" (weapons and ammunition) and its "Special_effects".
void PreloadTemplateEffects(CBaseTemplate* tmpl);
// The Globals' "Combat_effects", "Special_effects" and "Damage_effects", then every loaded template
// whose effects are not prepared yet (every one when asked), marking them prepared.
void PrecacheTemplateEffects(bool all);
