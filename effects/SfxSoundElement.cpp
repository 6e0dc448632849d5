/*
 * Chooses one wave from a "sound" text by the material struck and plays it at the element's
 * anchor. Reading gathers the candidate waves and picks one at random, then starts it at once or,
 * with a delay, marks it pending for Update to start. An empty wave name means silence throughout.
 */
#include "effects/SfxSoundElement.h"

#include <strings.h>
#include <cstring>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/storage/FileSystem.h"
#include "math/RuntimeRandom.h"
#include "sound/SoundEngine.h"
#include "sound/SoundStub.h"

namespace {

bool Same(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

// The token buffer holds any key; longer tokens are no key of this kind.
constexpr size_t kTokenSize = 64;

}  // namespace

void CSfxSoundElement::ReadDescription(CCombatEffect* owner, const char* text, CBaseObject* source,
                                       CSfxCommonElement* common, int32_t materialIndex) {
  loop = 0;
  pending = 0;
  volume = 1.0f;
  frequencyRandomizer = 0.0f;
  smallRange = 5.0f;
  range = 200.0f;
  wave[0] = '\0';
  const CEnvironmentMaterialManager* materials = gMaterialManager;
  const int count = materials ? materials->GetCount() : 0;
  // An unknown index becomes -1, which matches no named section. A material with a parent is
  // replaced by that parent, one level up, so sections are compared with the parent.
  if (materialIndex < 0 || materialIndex >= count) {
    materialIndex = -1;
  } else if (materials->GetEntry(materialIndex).parent >= 0) {
    materialIndex = materials->GetEntry(materialIndex).parent;
  }

  char candidates[kMaxCandidates][kWaveSize];
  int candidateCount = 0;
  bool open = true;
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    if (ReadCommonAttribute(token, tokens)) continue;
    if (Same(token, "material")) {
      char name[kWaveSize];
      tokens.ParseQuotedAttribute(name, sizeof name);
      if (Same(name, "Default")) {
        open = true;
      } else {
        const int at = count > 0 ? materials->FindMaterial(name) : -1;
        // A matching section discards the waves gathered so far: after "Default" with a and b, a
        // matching section with c leaves only c, while one that does not match leaves a and b. The
        // test for at >= 0 keeps an unknown name from matching an unknown material, both being -1.
        open = at >= 0 && at == materialIndex;
        if (open) candidateCount = 0;
      }
    } else if (Same(token, "wave")) {
      // Read even in a closed section, so that the value is consumed; the field gets its final
      // content after the loop.
      tokens.ParseQuotedAttribute(wave, sizeof wave);
      if (open && candidateCount < kMaxCandidates)
        std::memcpy(candidates[candidateCount++], wave, sizeof wave);
    } else if (Same(token, "loop")) {
      loop = tokens.ParseBoolAttribute() ? 1 : 0;
    } else if (Same(token, "volume")) {
      volume = tokens.ParseFloatAttribute();
    } else if (Same(token, "freq-randomizer")) {
      frequencyRandomizer = tokens.ParseFloatAttribute();
    } else if (Same(token, "range")) {
      range = tokens.ParseFloatAttribute();
    } else if (Same(token, "small-range")) {
      smallRange = tokens.ParseFloatAttribute();
    }
  }
  endTime = SecondsAfter(startTime, 0.5);
  CBoundingBox ignored;
  GetBoundingBox(ignored);
  Attach(owner, common);
  (void)source;  // the stub takes its owner from the instance
  if (candidateCount == 0) {
    wave[0] = '\0';
    return;
  }
  // The return above guarantees at least one candidate, so the remainder never divides by zero.
  std::memcpy(wave, candidates[RuntimeRand() % candidateCount], sizeof wave);
  if (delay > 0.0f) {
    pending = 1;
  } else {
    StartSound();
  }
}

void CSfxSoundElement::StartSound() {
  if (!wave[0]) return;
  CSoundStub* stub = GetSoundStub();
  // The stub keeps its small range as a percentage of its range.
  stub->SetSoundRange(range, range > 0.0f ? smallRange / range * 100.0f : 0.0f);
  const Matrix m = ComputeAnchorMatrix();
  stub->SetPosition(m.m[3][0], m.m[3][1], m.m[3][2]);
  gSoundEngine.PlayWave(stub, wave, loop != 0, false, volume, frequencyRandomizer);
}

void CSfxSoundElement::Update(CCombatEffect* owner, CGameTime time) {
  CSfxElement::Update(owner, time);
  if (state == 2 && pending) {
    // Cleared first, so a delayed sound starts only once.
    pending = 0;
    StartSound();
  }
}

void CSfxSoundElement::Stop(CGameTime time) {
  // A sound that does not loop keeps its end and plays out.
  if (loop) endTime = time;
}

void CSfxSoundElement::OnEvent(CGameTime time, CPooledStringId event) {
  if (event == endEvent) endTime = time;
  // Whatever the event, a start still waiting for its delay is cancelled.
  pending = 0;
}

void PreloadSoundDescription(const char* text) {
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    // Waves of all sections are registered, because the material is known only when the effect is
    // read.
    if (!Same(token, "wave")) continue;
    char name[CSfxSoundElement::kWaveSize];
    tokens.ParseQuotedAttribute(name, sizeof name);
    if (!name[0]) continue;
    if (gFileSystem) gFileSystem->CollectFile(name, true, nullptr, "sounds");
    gSoundEngine.RegisterWave(name, true);
  }
}
