// Effect descriptions: the sections and their parts, the section codes and conditions, the starter's
// elements, report line and "no-commons", the line breaks of the attribute text, and the limits of one
// start (cut, logged once, the rest ignored).

#include <gtest/gtest.h>

#include <string>

#include "core/settings/GameDebugFeel.h"
#include "effects/CombatEffect.h"
#include "effects/EffectDescription.h"
#include "effects/SfxFlareElements.h"
#include "effects/SfxSoundElement.h"
#include "tests/effects/EffectsFixture.h"

namespace {

using test::EffectsFixture;

TEST(EffectDescription, SectionsAreCutIntoKindPrefixConditionAndText) {
  const struct {
    const char* text;
    const char* expected;  // kind|prefix|condition|attributes per section, ";" between sections
  } cases[] = {
      {"AT[Default](sound) wave \"a.wav\"", "sound|AT|Default| wave \"a.wav\""},
      {"#\t AT (flare)x##HT(mesh)", "flare|AT||x;mesh|HT||"},
      // The prefix of a section that opens with "[" runs through the "]".
      {"[Default](sound)", "sound|Default]|Default|"},
      // The condition may stand anywhere.
      {"HT(sound) x [metal] y", "sound|HT|metal| x [metal] y"},
      // No ")" after the "(", a ")" before the "(", no "(" at all: no section.
      {"AT(sound#AT)(flare)#BE#(mesh)ok", "mesh|||ok"},
      {"(sound)a\\nb\\\\n", "sound|||a\n b\\\n "},
  };
  for (const auto& c : cases) {
    std::string got;
    for (const CEffectSection& s : SplitEffectDescription(c.text)) {
      if (!got.empty()) got += ";";
      got += s.kind + "|" + s.prefix + "|" + s.condition + "|" + s.attributes;
    }
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

TEST(EffectDescription, PrefixesFitTheirCodesInAnyCase) {
  const struct {
    const char* prefix;
    int32_t code;
    const char* name;
    bool fits;
  } cases[] = {
      {"AT", 1, nullptr, true},     {"at", 1, nullptr, true},  {"HT", 1, nullptr, false},
      {"HT", 2, nullptr, true},     {"BE", 0, nullptr, true},  {"", 4, nullptr, true},
      {"AT", 4, nullptr, false},    {"", 1, nullptr, false},   {"p2", 7, nullptr, true},
      {"P2", 6, nullptr, false},    {"AT", 3, nullptr, false}, {"Glow", 10, "glow", true},
      {"Glow", 10, "Flash", false}, {"Hurt", 9, "HURT", true}, {"Glow", 1, "Glow", false},
  };
  for (const auto& c : cases) {
    CEffectSection section;
    section.prefix = c.prefix;
    EXPECT_EQ(SectionFitsCode(section, c.code, c.name), c.fits) << c.prefix << " " << c.code;
  }
}

class Starter : public EffectsFixture {
 protected:
  void SetUp() override {
    EffectsFixture::SetUp();
    attacker_ = Make("Attacker");
    target_ = Make("Target");
    effect_.sourceObject = attacker_;
    effect_.targetObject = target_;
  }
  void TearDown() override {
    effect_.StopAll();
    while (!effect_.elements.IsEmpty()) effect_.elements[0]->Remove(&effect_);
    EffectsFixture::TearDown();
  }
  int32_t Start(int32_t code, const char* text, int32_t material = -1) {
    const int32_t before = effect_.elements.Count();
    effect_.StartEffectDescription(code, text, 0, 0.0f, 0.0f, nullptr, material, nullptr, nullptr);
    return effect_.elements.Count() - before;
  }

  CBaseObject* attacker_ = nullptr;
  CBaseObject* target_ = nullptr;
  CCombatEffect effect_;
};

TEST_F(Starter, EachCodeStartsItsSectionsAndReportsThem) {
  gGameDebugFeel->Report_started_effects = 1;
  const char* text = "AT(sound) wave \"a.wav\"#HT(flare) tex \"f.tga\"";
  NewTexts();
  EXPECT_EQ(Start(1, text), 1);
  EXPECT_NE(dynamic_cast<CSfxSoundElement*>(effect_.elements[0]), nullptr);
  EXPECT_EQ(effect_.elements[0]->state, 1);
  EXPECT_EQ(effect_.elements[0]->channel, 1);
  auto lines = NewTexts();
  EXPECT_EQ(Count(lines, "100.00: Effect #AT[](sound) started [Attacker -- Target]"), 1);
  EXPECT_EQ(Count(lines, "Effect #"), 1);
  // The hit's section makes the flare.
  EXPECT_EQ(Start(2, text), 1);
  EXPECT_NE(dynamic_cast<CSfxFlareElement*>(effect_.elements[effect_.elements.Count() - 1]), nullptr);
  lines = NewTexts();
  EXPECT_EQ(Count(lines, ": Effect #HT[](flare) started [Attacker -- Target]"), 1);
  EXPECT_EQ(Start(4, text), 0);
  EXPECT_EQ(Count(NewTexts(), "Effect #"), 0);
  // Without the setting nothing is reported.
  gGameDebugFeel->Report_started_effects = 0;
  EXPECT_EQ(Start(1, text), 1);
  EXPECT_EQ(Count(NewTexts(), "Effect #"), 0);
}

TEST_F(Starter, ConditionsFollowTheMaterialIndex) {
  const struct {
    const char* condition;
    int32_t material;
    bool starts;
  } cases[] = {
      {"Default", -1, true}, {"-Default", -1, false}, {"Default", 2, false}, {"-default", 2, true},
      {"glass", 3, true},    {"-glass", 3, false},    {"GLASS", 1, false},   {"-glass", 1, true},
      {"sand", -1, false},   {"-sand", 3, false},     {"", 2, true},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("AT[") + c.condition + "](sound) wave \"a.wav\"";
    EXPECT_EQ(Start(1, text.c_str(), c.material), c.starts ? 1 : 0) << c.condition << " " << c.material;
  }
  // The unprefixed sections of an attack's start test no condition.
  EXPECT_EQ(Start(4, "[sand](sound) wave \"a.wav\"", 2), 0);  // "sand]" is its prefix
  EXPECT_EQ(Start(4, "(sound)[sand] wave \"a.wav\"", 2), 1);
  // A named condition fails while the list is empty.
  CEnvironmentMaterialManager empty;
  gMaterialManager = &empty;
  EXPECT_EQ(Start(1, "AT[-glass](sound) wave \"a.wav\"", 3), 0);
  EXPECT_EQ(Start(1, "AT[-Default](sound) wave \"a.wav\"", 3), 1);
}

TEST_F(Starter, NoCommonsAnswersFalseAndDestroyAttackerSetsTheFlag) {
  EXPECT_FALSE(effect_.StartEffectDescription(1, "AT(no-commons)", 0, 0, 0, nullptr, -1, nullptr, nullptr));
  EXPECT_TRUE(effect_.StartEffectDescription(2, "AT(no-commons)", 0, 0, 0, nullptr, -1, nullptr, nullptr));
  EXPECT_TRUE(effect_.StartEffectDescription(1, nullptr, 0, 0, 0, nullptr, -1, nullptr, nullptr));
  EXPECT_EQ(effect_.elements.Count(), 0);
  EXPECT_EQ(effect_.destroyAttacker, 0);
  EXPECT_TRUE(
      effect_.StartEffectDescription(1, "at(DESTROY-ATTACKER)", 0, 0, 0, nullptr, -1, nullptr, nullptr));
  EXPECT_EQ(effect_.destroyAttacker, 1);
}

// The attribute text's backslash-n is a line break and a blank for the element: "loop" stands apart.
TEST_F(Starter, ABackslashNSeparatesTheAttributesOfAnElement) {
  ASSERT_EQ(Start(1, "AT(sound) volume 0.25\\nloop 1\\nwave \"a.wav\""), 1);
  const auto* sound = dynamic_cast<CSfxSoundElement*>(effect_.elements[0]);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->loop, 1);
  EXPECT_FLOAT_EQ(sound->volume, 0.25f);
  EXPECT_STREQ(sound->wave, "a.wav");
}

// Texts beyond the limits are cut: the rest is ignored and the description logged once; what lies
// within the limits still starts.
TEST_F(Starter, OverlongPartsAreCutAndLoggedOncePerDescription) {
  const std::string sound = "AT(sound) wave \"a.wav\"";
  const struct {
    const char* what;
    std::string text;
    int32_t elements;
    bool logged;
  } cases[] = {
      {"within", sound + "#" + sound, 2, false},
      {"long text", sound + "#" + sound + std::string(kMaxDescription, ' ') + "#" + sound, 2, true},
      {"sections",
       [&] {
         std::string t;
         for (int i = 0; i < 130; ++i) t += sound + "#";
         return t;
       }(),
       128, true},
      {"long kind", "AT(" + std::string(kMaxWord + 1, 's') + ")#" + sound, 1, true},
      {"long head", std::string(kMaxWord + 1, 'A') + "(sound)#" + sound, 1, true},
      {"long condition", "AT[Default" + std::string(kMaxCondition, ' ') + "](sound)#" + sound, 1, true},
      {"long attributes", sound + std::string(kMaxAttributes + 10, ' ') + "loop 1", 1, true},
  };
  for (const auto& c : cases) {
    NewTexts();
    EXPECT_EQ(Start(1, c.text.c_str()), c.elements) << c.what;
    EXPECT_EQ(Count(NewTexts(), "Effect description exceeds its limits"), c.logged ? 1 : 0) << c.what;
  }
  // The cut attribute text lost its "loop".
  const auto* last = dynamic_cast<CSfxSoundElement*>(effect_.elements[effect_.elements.Count() - 1]);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->loop, 0);
}

TEST_F(Starter, ALongSpecialEffectNameIsBoundedAndStillNamesTheSections) {
  const std::string name(100, 'N');
  CBaseTemplate tmpl;
  tmpl.Special_effects.Set((name + "(sound) wave \"a.wav\"#Other(sound) wave \"b.wav\"").c_str());
  CBaseObject* owner = Make("Owner");
  owner->SetTemplate(&tmpl);
  auto* effect = new CSpecialEffect();
  EXPECT_TRUE(effect->StartOnObject(owner, name.c_str(), 5.0, 0.0f, nullptr));
  EXPECT_EQ(std::string(effect->name), name.substr(0, CCombatEffect::kNameSize - 1));
  ASSERT_EQ(effect->elements.Count(), 2);  // the carrier and the sound
  EXPECT_STREQ(static_cast<CSfxSoundElement*>(effect->elements[1])->wave, "a.wav");
  delete effect;
  owner->SetTemplate(nullptr);
}

}  // namespace
