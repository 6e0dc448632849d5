#pragma once
// What the scene asks of the characters' AI, which lives in the character layer above it: telling a
// character that it heard a noise, telling every character that an object is being deleted, the frame's
// path-request step, the AI map's path debug drawing and the synchronous debug path search. The
// character layer installs the hooks when it is registered; without them (the scene alone, in tools
// and tests of the lower layers) nobody hears noises, a deletion reaches the characters of the
// Characters list only, no path is searched and pass 9 draws the AI map through the world's hooks.
// Main thread.

#include <cstdint>

#include "math/Vector3.h"

class CBaseObject;
class CObjectManager;

class CSceneAIHooks {
 public:
  virtual ~CSceneAIHooks() = default;
  // The listener heard the noise: kind, position, strength, loudness (0..1) and the noise maker.
  virtual void OnNoiseHeard(CBaseObject& listener, int32_t kind, const CVector3& position, float strength,
                            float loudness, CBaseObject* source) = 0;
  // The object is being deleted: every character that exists, enabled or not, and the game control
  // drop their references to it.
  virtual void ForgetDeletedObject(CBaseObject& object) = 0;
  // The frame's path requests of the manager's AI map, within the budget (milliseconds).
  virtual void ProcessPathRequests(CObjectManager& manager, float budgetMilliseconds) = 0;
  // Pass 9: the manager's AI map with the pathfinder's debug drawing.
  virtual void RenderPathDebug(CObjectManager& manager) = 0;
  // The debug search from start to destination with the request flags; its path is kept for drawing.
  virtual bool FindPathNow(CObjectManager& manager, const CVector3& start, const CVector3& destination,
                           int32_t flags) = 0;
};

// The installed hooks, or null; install null before destroying them.
CSceneAIHooks* GetSceneAIHooks();
void SetSceneAIHooks(CSceneAIHooks* hooks);
