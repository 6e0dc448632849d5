#pragma once
// What the scene loader asks of the game when it loads a savegame, saves or changes scenes: the game's
// pause, the reset of its input and clocks before a scene change, and the savegame driver with its
// check. The game fills them in when it is made; without them (the scene alone, in tools and tests)
// the pause and the reset do nothing and no savegame is written, read or found sound. Main thread.

#include <cstdint>
#include <string>

#include "core/time/GameTime.h"
#include "math/Vector3.h"

class CSceneGameHooks {
 public:
  virtual ~CSceneGameHooks() = default;
  // Pauses (nonzero) or resumes the game clock.
  virtual void PauseGame(int pause, int sleep) = 0;
  // Resets the game's input, clocks and camera control before a scene starts.
  virtual void ReinitGame() = 0;
  // Once the new scene has begun: the physics world steps on from now, without catch-up steps.
  virtual void SyncPhysicsClock() = 0;
  // The savegame driver: direction 0 saves, 1 loads; `time` is the savegame's "TIME". False on failure.
  virtual bool SaveGame(int direction, CGameTime* time, const char* name) = 0;
  // Checks "<name>.savegame" in the folder as a load would, changing nothing. False when unsound.
  virtual bool CheckSaveGameFile(const std::string& folder, const char* name) = 0;
  // A cutscene plays (the characters' frame update holds them where the cutscene put them).
  virtual bool IsCutsceneActive() const { return false; }
  // Ends a playing cutscene as its skip does (its objects given back, its caller told); a scene change
  // and the game's end call it before the scene goes.
  virtual void EndCutscene() {}
  // Sets the player control's targeting mode and answers the one it had (the game begin's first update
  // runs in mode 2); without a player control nothing changes.
  virtual int32_t SwapTargetingMode(int32_t mode) { return mode; }
  // Whether the game key is held now, and whether it went down this frame; without a game, up.
  virtual bool GetGameKeyState(int gameKey, bool& wentDown) const {
    wentDown = false;
    return false;
  }
  // The player camera goes back behind the player character (at a game's begin).
  virtual void ResetCameraToPlayer() {}
  // The camera position the player control keeps (its copy of the frame's camera); false without one.
  virtual bool GetControlCameraPosition(CVector3& position) const {
    (void)position;
    return false;
  }
};

// The installed hooks, or null; install null before destroying them.
CSceneGameHooks* GetSceneGameHooks();
void SetSceneGameHooks(CSceneGameHooks* hooks);
