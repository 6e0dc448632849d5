#pragma once
// The 113 room reverb presets of the EAX record layout (indexed by a room box's environment), their
// conversion to the output library's reverb parameters, the occlusion gains of a stub's occlusion
// values, and CEAXMaterial, the scripts' occlusion material record.

#include <cstdint>

#include "script/LuaElement.h"

namespace platform {
struct CReverbParameters;
}

constexpr int kEAXPresetCount = 113;
constexpr uint32_t kEAXDecayHFLimit = 0x20;

// One reverb record (hundredths of a decibel for levels); the defaults are the standard Generic room.
struct CEAXReverb {
  uint32_t environment = 0;
  float environmentSize = 7.5f;
  float environmentDiffusion = 1.0f;
  int32_t room = -1000, roomHF = -100, roomLF = 0;
  float decayTime = 1.49f, decayHFRatio = 0.83f, decayLFRatio = 1.0f;
  int32_t reflections = -2602;
  float reflectionsDelay = 0.007f;
  float reflectionsPan[3] = {0, 0, 0};
  int32_t reverb = 200;
  float reverbDelay = 0.011f;
  float reverbPan[3] = {0, 0, 0};
  float echoTime = 0.25f, echoDepth = 0.0f, modulationTime = 0.25f, modulationDepth = 0.0f;
  float airAbsorptionHF = -5.0f, hfReference = 5000.0f, lfReference = 250.0f, roomRolloffFactor = 0.0f;
  uint32_t flags = 0x3F;
};

// The record of a room environment; row 0 takes the generic room level, an index outside the table
// gives the standard Generic record.
CEAXReverb GetEAXPreset(int index, int genericRoomLevel);
// Levels to gains (10^(mB / 2000)), the room size to the density (size^3 / 16, at most 1), the
// decay-HF-limit flag.
platform::CReverbParameters ToReverbParameters(const CEAXReverb& reverb);

struct COcclusionGains {
  float directGain = 1.0f, directGainHF = 1.0f, sendGain = 1.0f;
};
// An occluding wall's level (mB at high frequencies), its low-frequency share and its room share as
// the direct path's low-pass and the reverb send's gain.
COcclusionGains OcclusionGains(float level, float lowFrequencyRatio, float roomRatio);

// What a script keeps of a wall's occlusion; the engine itself does not read it.
class CEAXMaterial : public CLuaElement {
 public:
  enum eEAXMaterialType : int32_t { EAX_MATERIAL_OCCLUDE = 0, EAX_MATERIAL_OBSTRUCT = 1 };

  CEAXMaterial();
  CEAXMaterial(const CEAXMaterial& other);
  CEAXMaterial& operator=(const CEAXMaterial& other) = default;
  ~CEAXMaterial() override;
  // Keeps the whole-number part.
  void SetLevel(float value);
  // Whether the address is the MaterialType member of a material that still exists (scripts hold
  // references to that member, which must not outlive the material).
  static bool IsLiveMaterialType(const void* member);

  int32_t MaterialType = EAX_MATERIAL_OCCLUDE;
  float Level = 0.0f;
  float LFRatio = 0.25f;
  float RoomRatio = 0.5f;
};
