#pragma once
// CSfxEfx3dVisElement ("efx3dvis"): plays a .vis visual effect of the library at the element's anchor.
// Reading copies the chosen effect's elements, so every playing element has its own state; each update
// drives their time (from the element's start) and placement, each drawing draws them (elements the
// frame's effects pool has no room for are not built; the first such frame is logged). The effects are
// loaded into the library in advance, when descriptions are preloaded; reading only finds loaded ones.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "effects/SfxElement.h"

class CVisEffectElement;

class CSfxEfx3dVisElement : public CSfxElement {
 public:
  static constexpr int kNameSize = 200;  // 199 characters and the terminator

  CSfxEfx3dVisElement();
  ~CSfxEfx3dVisElement() override;

  void Update(CCombatEffect* instance, CGameTime time) override;
  void Render() override;
  void Remove(CCombatEffect* instance) override;
  void GetLocalBoundingBox(CBoundingBox& out) override { out = localBox; }

  // Attaches the element with the common element and reads the text; the effect is one of its names,
  // taken at random.
  void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common);

  CBoundingBox localBox;
  std::vector<std::unique_ptr<CVisEffectElement>> elements;
  // The played effect's name, and whether its drawing found the effects pool full (logged once).
  std::string effectName;
  bool poolFullLogged = false;
};

// Loads every "name" of an "efx3dvis" text into the .vis library. A name that would leave the effects'
// folder (a folder separator or "..") is refused and logged.
void PreloadEfx3dVisDescription(const char* text);
