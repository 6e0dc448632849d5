// The sound element: its candidate waves by surface material (the parent of a group's material counts),
// what plays through OpenAL Soft's loopback device for a material, a delayed sound that an event cancels,
// and the preload of a description's waves.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "character/ItemTemplate.h"
#include "core/settings/GlobalFeel.h"
#include "effects/CombatEffect.h"
#include "effects/EffectDescription.h"
#include "effects/SfxSoundElement.h"
#include "math/RuntimeRandom.h"
#include "scene/templates/TemplateManager.h"
#include "sound/SoundEngine.h"
#include "tests/effects/EffectsFixture.h"

namespace {

using test::EffectsFixture;

// The test waves are written at this rate and the rendered sound is measured with it, so a
// measured pitch can be compared directly with the pitch of the tone put in.
constexpr int kRate = 44100;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class SoundElement : public EffectsFixture {
 protected:
  // Each Remove must take its element out of the list, as the loop looks at index 0 until the list
  // is empty. The elements go first, while what the base fixture set up still stands.
  void TearDown() override {
    while (!effect_.elements.IsEmpty()) effect_.elements[0]->Remove(&effect_);
    EffectsFixture::TearDown();
  }
  // Starts an element at 100 s and lets the description pick its wave for the material, where -1
  // stands for no material. The element joins effect_, so callers end it with Remove and never
  // delete it.
  CSfxSoundElement* Read(const std::string& text, int32_t material) {
    auto* element = new CSfxSoundElement();
    element->Start(1, 100.0, 0.05);
    element->ReadDescription(&effect_, text.c_str(), nullptr, nullptr, material);
    return element;
  }
  // The waves 40 reads of the text pick for the material.
  std::set<std::string> Picks(const std::string& text, int32_t material) {
    // Seeding again on every call makes a case's picks independent of the cases before it. With
    // two equally likely candidates, 40 reads would miss one about once in 2^39 runs.
    RuntimeSrand(1);
    std::set<std::string> waves;
    for (int i = 0; i < 40; ++i) {
      CSfxSoundElement* element = Read(text, material);
      // An empty name means no candidate was found, so silence shows up as an empty set.
      if (element->wave[0]) waves.insert(element->wave);
      element->Remove(&effect_);
    }
    return waves;
  }
  // The two tones differ in pitch, 300 and 900 Hz, so the measured frequency tells which wave
  // played. Callers check HasFatalFailure afterwards, because a fatal assertion in a helper leaves
  // only the helper.
  void StartListening() {
    PutSound("mid.wav", test::WavBytes(test::Tone(1, kRate, 1.0, 300), 1, kRate));
    PutSound("high.wav", test::WavBytes(test::Tone(1, kRate, 1.0, 900), 1, kRate));
    StartGameEngine();
    gSoundEngine.Switch3DHardwareOn();
    const float origin[4] = {0, 0, 0, 1};
    gSoundEngine.SetListenerTransform(kIdentity, origin);
  }

  CCombatEffect effect_;
};

TEST_F(SoundElement, CandidatesFollowTheMaterialSections) {
  materials_.AddMaterial("metal:rusty");  // index 4, its parent "metal" (1)
  // A wave belongs to the last material named before it: top.wav follows high.wav under metal,
  // while low.wav, before any material, joins the Default ones. Material 99, which does not exist,
  // gets the Default waves just as -1 does.
  const std::string text =
      "wave \"low.wav\" material \"Default\" wave \"mid.wav\" material \"metal\" wave \"high.wav\" wave "
      "\"top.wav\" material \"stone\" wave \"rock.wav\" material \"sand\" wave \"dune.wav\"";
  const struct {
    int32_t material;
    std::set<std::string> waves;
  } cases[] = {
      {-1, {"low.wav", "mid.wav"}}, {0, {"low.wav", "mid.wav"}}, {1, {"high.wav", "top.wav"}},
      {4, {"high.wav", "top.wav"}}, {2, {"rock.wav"}},           {99, {"low.wav", "mid.wav"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Picks(text, c.material), c.waves) << c.material;
  // No candidate: silence; numeric keys without a value read 0.
  CSfxSoundElement* silent = Read("material \"glass\" wave \"x.wav\" volume", 1);
  // The text has a glass section only, so material 1 finds neither its own waves nor Default ones.
  // The element then ends at 100.5, half a second after its start, and not after the 0.05 s given
  // to Start.
  EXPECT_STREQ(silent->wave, "");
  EXPECT_EQ(silent->volume, 0.0f);
  EXPECT_EQ(silent->endTime, CGameTime::FromSeconds(100.5));
  EXPECT_EQ(silent->state, 1);
  EXPECT_EQ(silent->soundStub, nullptr);
}

TEST_F(SoundElement, OnlyTheWavesOfTheHitsMaterialPlay) {
  StartListening();
  if (HasFatalFailure()) return;
  const std::string text = "wave \"mid.wav\" material \"metal\" wave \"high.wav\"";
  // Material 3 has no section in this text, so it falls back to the wave named before any
  // material, at 300 Hz.
  const struct {
    int32_t material;
    double hertz;
  } cases[] = {{1, 900.0}, {-1, 300.0}, {3, 300.0}};
  for (const auto& c : cases) {
    CSfxSoundElement* element = Read(text, c.material);
    SettleGame();
    const test::CHeard heard = test::Listen(RenderGame(0.4), kRate, 0.05, 0.4);
    EXPECT_GT(heard.rms, 500.0) << c.material;
    EXPECT_NEAR(heard.hertz, c.hertz, 20.0) << c.material;
    element->Remove(&effect_);  // its stub goes, and its sound with it
    SettleGame();
    // The tone lasts a second and only 0.4 s of it was rendered. This stretch is thrown away so
    // that no remainder reaches the next case's measurement.
    RenderGame(0.2);
  }
}

TEST_F(SoundElement, ADelayedSoundThatHearsAnEventNeverPlays) {
  StartListening();
  if (HasFatalFailure()) return;
  // The pass without an event is the control: it shows that the same delay and times do produce
  // sound, so the silence of the first pass comes from the event.
  for (const bool event : {true, false}) {
    Read("delay 0.3 wave \"mid.wav\"", -1);
    At(100.0);
    // The first update falls before the delay ends at 100.3, so the event arrives while the sound
    // is still waiting.
    effect_.Update();
    if (event) effect_.SendEvent(gStringPool.FindOrAdd("ANYTHING"));
    At(100.35);
    effect_.Update();
    // Both passes reach state 2, so the state cannot tell a cancelled sound from a played one;
    // only the rendered output does.
    ASSERT_EQ(effect_.elements[0]->state, 2);
    SettleGame();
    const test::CHeard heard = test::Listen(RenderGame(0.4), kRate, 0.05, 0.4);
    if (event) {
      EXPECT_LT(heard.rms, 1.0);
    } else {
      EXPECT_GT(heard.rms, 500.0);
      EXPECT_NEAR(heard.hertz, 300.0, 20.0);
    }
    effect_.elements[0]->Remove(&effect_);
    SettleGame();
    RenderGame(0.2);
  }
}

TEST_F(SoundElement, PreloadRegistersEveryWaveOfTheSoundSections) {
  // The flare section's wave must stay unregistered though it uses the same key, and the last
  // sound section names no wave at all.
  PreloadEffectDescription("AT(sound) wave \"one.wav\" wave \"two.wav\"#HT(flare) wave \"no.wav\"#(sound)x");
  EXPECT_GE(gSoundEngine.FindWaveRecord("one.wav"), 0);
  EXPECT_GE(gSoundEngine.FindWaveRecord("two.wav"), 0);
  EXPECT_LT(gSoundEngine.FindWaveRecord("no.wav"), 0);
}

}  // namespace

namespace {

// The Globals' descriptions and the loaded templates' are preloaded; a prepared template only again when
// all are asked for.
TEST_F(SoundElement, PrecachingPreparesEachTemplateOnceUnlessAllAreAsked) {
  gGlobalFeel->Special_effects.Set("Glow(sound) wave \"globals.wav\"");
  CTemplateManager templates;
  templates.Init();
  auto weapon = std::make_unique<CWeaponTemplate>(-1, "gun", nullptr);
  weapon->SetDefaults();
  weapon->SetLoaded(true);
  weapon->Effect_params.Set("AT(sound) wave \"shot.wav\"");
  weapon->Special_effects.Set("Glow(sound) wave \"first.wav\"");
  // The manager takes ownership below, so this plain pointer is kept to reach the template
  // afterwards; it is valid only while the manager holds it.
  CWeaponTemplate* gun = weapon.get();
  templates.SetTemplateAt(std::move(weapon), -1);
  templates.PrecacheTemplateEffects(false);
  for (const char* wave : {"globals.wav", "shot.wav", "first.wav"})
    EXPECT_GE(gSoundEngine.FindWaveRecord(wave), 0) << wave;
  EXPECT_TRUE(gun->AreEffectsPrepared());
  // Changing the text does not clear the prepared mark, so the next call with false skips the
  // template and second.wav stays unknown until the call with true.
  gun->Special_effects.Set("Glow(sound) wave \"second.wav\"");
  templates.PrecacheTemplateEffects(false);
  EXPECT_LT(gSoundEngine.FindWaveRecord("second.wav"), 0);
  templates.PrecacheTemplateEffects(true);
  EXPECT_GE(gSoundEngine.FindWaveRecord("second.wav"), 0);
}

}  // namespace
