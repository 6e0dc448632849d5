#pragma once
// The special-effect elements that act on something other than their own geometry:
// - "light" (CSfxLightElement): a dynamic point light that follows the effect's carrier (or, with
//   "linkWithMount", the element's anchor) and can fade to another colour at its end;
// - "quake" (CSfxQuakeElement) and "shock-camera" (CSfxShockCameraElement): the game camera's quake and
//   back shock, started once when read;
// - "flash-screen" (CSfxFlashScreenElement): the current interface screen's script method "FlashScreen"
//   with a colour and three times;
// - "hit-mark" (CSfxHitMarkElement): a decal at the instance's hit point on the struck mesh object or
//   terrain, and through glass one more on the pane's far side.
// All but the light act while their text is read. Main thread only.

#include <cstdint>

#include "effects/SfxElement.h"
#include "render/lights/LightSource.h"

class CSfxLightElement : public CSfxElement {
 public:
  ~CSfxLightElement() override;

  void Update(CCombatEffect* instance, CGameTime time) override;
  // The light leaves the grid.
  void Remove(CCombatEffect* instance) override;
  // The end, and the fade's start (the end minus the fade duration, not before the start).
  void SetEndTime(double seconds) override;
  void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common);

  float offsetFactor = 0.0f;  // "useboff": stored
  uint8_t fading = 0;
  float fadeStart = 0.0f;  // seconds of the game clock
  Vector colour{1.0f, 1.0f, 1.0f, 1.0f};
  Vector fadeColour{1.0f, 1.0f, 1.0f, 1.0f};
  float nearRange = 0.01f;
  float farRange = 30.0f;
  uint8_t draw = 0;  // stored
  float endSeconds = 0.0f;
  Vector lightOffset{0.0f, 0.0f, 0.0f, 1.0f};
  CLightSource light;
  float fadeDuration = 0.0f;
  uint8_t followAnchor = 0;  // "linkWithMount"

 private:
  // The light's placement: (the offset's translation) times the frame.
  void Place(const Matrix& frame);
};

class CSfxQuakeElement : public CSfxElement {
 public:
  // Starts the camera quake; the element ends with the quake's life (or earlier, when its instance
  // stops it), so that an instance with a quake ends as the others do.
  void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common);

  float amplitudeX = 0.02f;
  float amplitudeY = 0.0f;
  float frequencyX = 1.0f;
  float frequencyY = 1.0f;
  float life = 2.0f;
};

class CSfxShockCameraElement : public CSfxElement {
 public:
  // Starts the camera's back shock ("split" as its peak) and ends at its start.
  void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common);

  float life = 1.0f;
  float amplitude = 10.0f;
  float split = 0.0f;
};

class CSfxFlashScreenElement : public CSfxElement {
 public:
  bool IsDrawn() const override { return false; }
  // Calls the current screen's "FlashScreen" (colour as a script-owned Vector, attack, sustain and
  // release seconds) and ends at its start; without a current screen nothing is flashed.
  void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common);

  Vector colour{1.0f, 1.0f, 1.0f, 1.0f};
  float attackTime = 0.2f;
  float sustainTime = 0.2f;
  float releaseTime = 0.2f;
};

class CSfxHitMarkElement : public CSfxElement {
 public:
  static constexpr int kNameSize = 260;  // 259 characters and the terminator
  static constexpr int kMaxCandidates = 16;

  bool IsDrawn() const override { return false; }
  // Reads the text (material sections of candidate textures, size and tiling) and, with a candidate and
  // an instance, lays the mark on the instance's hit object or the terrain under the hit point. A
  // texture name longer than 259 characters, or a candidate past the sixteenth, is cut or dropped and
  // logged once per text.
  void ReadDescription(CCombatEffect* instance, const char* text, CBaseObject* source,
                       CSfxCommonElement* common, int32_t materialIndex);

  // What the reading chose (for the checks).
  char texture[kNameSize] = {};
  float size = 1.0f;
  int32_t uTiles = 1;
  int32_t vTiles = 1;
  int32_t marks = 0;  // the decals laid (0, 1 or 2 through glass)
};

// Every "texture" of a "hit-mark" text is registered as an ordinary texture, loaded, bound and at once
// released again, so that its picture is prepared without being held.
void PreloadHitMarkDescription(const char* text);
