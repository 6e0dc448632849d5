/*
 * Forwards effect requests made on objects, the object manager and the template manager to one
 * installed hook table, held in a file-local pointer. Each forwarding call tests that pointer, so
 * without hooks a request has no effect and LoadEfx3DVisualization answers false. The table is not
 * owned here: whoever installs it keeps it alive until another pointer, or null, is set.
 */
#include "scene/SceneEffectsHooks.h"

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/GameDebugFeel.h"
#include "core/time/GameTime.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/templates/TemplateManager.h"

namespace {
CSceneEffectsHooks* gHooks = nullptr;
}

CSceneEffectsHooks* GetSceneEffectsHooks() {
  return gHooks;
}

void SetSceneEffectsHooks(CSceneEffectsHooks* hooks) {
  gHooks = hooks;
}

void CBaseObject::StartSpecialEffect(const char* description, float number, const CHitRecord* hit,
                                     bool onlyWhenVisible, bool useCurrentHit, const Matrix* matrix) {
  // The visibility filter is settled here and is not passed on to the hooks. With onlyWhenVisible
  // set and no object manager, no object counts as visible and the request is dropped.
  if (onlyWhenVisible && !(gObjectManager && gObjectManager->GetVisibleList().Contains(this))) return;
  if (gHooks) gHooks->StartSpecialEffect(this, description, number, hit, useCurrentHit, matrix);
}

void CBaseObject::StopSpecialEffects() {
  if (gHooks) gHooks->StopEffectsOfOwner(this);
}

void CBaseObject::SendEventToSpecialEffects(const char* eventName) {
  // The name is looked up or added before the hook test, so the event gets its pool entry even
  // when no hooks are installed.
  const CPooledStringId event = gStringPool.FindOrAdd(eventName);
  if (gGameDebugFeel && gGameDebugFeel->Report_generated_events && gConsole)
    gConsole->print(3, "[SPECIAL_EFFECTS] << %s (%.2f) (c)", eventName ? eventName : "",
                    GameFrame().CurrentFrameTime.Seconds());
  if (gHooks) gHooks->SendEventToEffectsOfOwner(this, event);
}

void CTemplateManager::PrecacheTemplateEffects(bool all) {
  if (gHooks) gHooks->PrecacheTemplateEffects(all);
}

void CObjectManager::StartSpecialEffect(const char* description, float duration, float delay,
                                        const char* fallback, const CVector3& position) {
  if (gHooks) gHooks->StartSpecialEffectAt(description, duration, delay, fallback, position);
}

bool CObjectManager::LoadEfx3DVisualization(const char* name) {
  return gHooks && gHooks->LoadEfx3DVisualization(name);
}

void CObjectManager::ComputeRandomHitMarks(const CVector3& centre, float radius, float size,
                                           const char* decalName, int32_t count, int32_t option1,
                                           int32_t option2, float fraction, CBaseObject* source,
                                           bool shaped) {
  if (gHooks)
    gHooks->ComputeRandomHitMarks(centre, radius, size, decalName, count, option1, option2, fraction, source,
                                  shaped);
}
