#pragma once
// The objects a cutscene shows and hides: the process-wide cutscene-only list (meshes of the script
// class "CutsceneOnly", hidden in the game and shown while a cutscene names them) and the bystander list
// (every other character, hidden while a cutscene plays unless it has the class "EnableInCutscene"),
// both rebuilt from the scene before every cutscene. The lists hold no ownership; a destroyed object
// leaves them (and the playing cutscene's targets) through the scene's cutscene listener. Main thread.

#include <cstdint>
#include <vector>

class CBaseObject;
class CCutscene;

// A character that takes no part in the cutscene, and whether its physics was frozen before it.
struct CCutsceneBystander {
  CBaseObject* character = nullptr;
  uint8_t wasFrozen = 0;
};

std::vector<CBaseObject*>& CutsceneOnlyObjects();
std::vector<CCutsceneBystander>& CutsceneBystanders();

// Rebuilds both lists from the scene (nothing without an object manager).
void CollectCutsceneObjects();
// Collects, then disables and hides every cutscene-only object; the number of them.
int32_t DisableCutsceneCharacters();
// Every occurrence of the object leaves the cutscene-only list, its first entry the bystander list.
void RemoveFromCutsceneLists(CBaseObject* object);
// Makes the scene tell the cutscenes of destroyed objects (the lists, every live cutscene's targets and
// its actions' targets forget them). Called by every cutscene's constructor and by the game.
void InstallCutsceneObjectListener();
// Every cutscene joins the listener's set while it lives (not only the current one: a second cutscene
// made while one plays must not leave the playing one unwarned).
void RegisterLiveCutscene(CCutscene* cutscene, bool live);
// Whether the cutscene is alive.
bool IsLiveCutscene(const CCutscene* cutscene);
