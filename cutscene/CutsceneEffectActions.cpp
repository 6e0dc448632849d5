/*
 * Runs two cutscene effects: a visual effect placed at a point of the scene and a shake of the
 * game camera. Begin dates each one by the cutscene's clock and starts nothing when the action is
 * already over. The visual effect also stands in the object manager's list, which may lose it
 * first, so the destructor, Begin and ResetTarget all stop it through StopEffect, which looks
 * there before touching the pointer. The quake keeps no running state here, since the game control
 * plays it.
 */
#include "cutscene/CutsceneEffectActions.h"

#include <strings.h>
#include <cstdio>

#include "character/GameControl.h"
#include "core/frame/GameFrame.h"
#include "core/storage/ChunkSaver.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneProperties.h"
#include "effects/CombatEffect.h"
#include "effects/vis/VisEffectLibrary.h"
#include "math/BoundingBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"

namespace {

constexpr float kBoxReach = 5.0f;
// The effect runs until it is stopped: its duration is the longest the effect's clock counts.
constexpr double kEndlessSeconds = 2147483648.0;

}  // namespace

// ---- visual effect ----

CCutsceneActionEfx3dvis::CCutsceneActionEfx3dvis() {
  length_ = 5.0f;
}

CCutsceneActionEfx3dvis::~CCutsceneActionEfx3dvis() {
  StopEffect();
}

CPropertyList* CCutsceneActionEfx3dvis::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionEfx3dvis);
}

void CCutsceneActionEfx3dvis::UpdateProperties() {
  // "smoke.VIS" becomes "smoke", while a name that is just ".vis" stays, since cutting it would
  // leave nothing.
  const size_t n = visualization.size();
  if (n > 4 && strcasecmp(visualization.c_str() + n - 4, ".vis") == 0) visualization.resize(n - 4);
  CCutsceneAction::UpdateProperties();
}

void CCutsceneActionEfx3dvis::GetBoundingBox(CBoundingBox& out) const {
  out = CBoundingBox();
  out.Expand(CVector3(Position.x - kBoxReach, Position.y - kBoxReach, Position.z - kBoxReach));
  out.Expand(CVector3(Position.x + kBoxReach, Position.y + kBoxReach, Position.z + kBoxReach));
}

bool CCutsceneActionEfx3dvis::ResolveTarget() {
  Resolved = !visualization.empty() && gVisEffectLibrary.Load(visualization.c_str()) ? 1 : 0;
  return Resolved != 0;
}

void CCutsceneActionEfx3dvis::StopEffect() {
  CSpecialEffect* effect = effect_;
  // Cleared before anything else, so a second call finds nothing to stop. Without an object
  // manager the pointer is only dropped.
  effect_ = nullptr;
  if (!effect || !gObjectManager) return;
  // The manager may have deleted the effect meanwhile: only one still in its list is touched.
  for (CSpecialEffect* listed = gObjectManager->GetSpecialEffectsList().GetFirst(); listed;
       listed = listed->SpecialEffects_next) {
    // Only addresses are compared until the effect is found, because the pointer may be stale. The
    // return after the delete matters too: the loop would otherwise step on through the deleted
    // entry.
    if (listed != effect) continue;
    effect->StopAll();
    gObjectManager->RemoveFromSpecialEffectsList(effect);
    delete effect;
    return;
  }
}

void CCutsceneActionEfx3dvis::Begin(bool alreadyOver) {
  if (alreadyOver) return;
  // An effect left from an earlier Begin goes first; otherwise its pointer would be overwritten
  // and nothing here could stop it.
  StopEffect();
  if (!gObjectManager || visualization.empty() || !gVisEffectLibrary.Load(visualization.c_str())) return;
  const CGameTime g = CutsceneTimeToGameTime(startTime_, length_);
  char description[256];
  std::snprintf(description, sizeof description, "#Expl(efx3dvis) name=\"%s\" life=%f", visualization.c_str(),
                static_cast<double>(length_));
  effect_ = new CSpecialEffect();
  // Begun late, the effect goes on as if it had started at the action's start.
  const double delay = (g - GameFrame().CurrentFrameTime).Seconds();
  // An action due at 10 s and begun at 12 s gives a delay of -2. The action's length goes only
  // into the description's life; the duration passed is the endless one.
  effect_->Start("Expl", kEndlessSeconds, delay, description, Position.x, Position.y, Position.z);
}

const char* CCutsceneActionEfx3dvis::Serialize(ChunkSaver& saver) {
  CCutsceneAction::Serialize(saver);
  saver.SaveString("fXn", visualization);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "fXp", Position);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "fXr", SecondVector);
  return nullptr;
}

// ---- camera quake ----

CCutsceneActionEfxQuake::CCutsceneActionEfxQuake() {
  length_ = 1.5f;
}

CPropertyList* CCutsceneActionEfxQuake::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionEfxQuake);
}

void CCutsceneActionEfxQuake::Begin(bool alreadyOver) {
  if (alreadyOver || !gGameControl) return;
  const CGameTime g = CutsceneTimeToGameTime(startTime_, length_);
  gGameControl->StartQuakeEffect(g, length_, xAmplitude, yAmplitude, xFreqMult, yFreqMult);
}

void CCutsceneActionEfxQuake::ResetTarget() {
  // The call carries nothing of this action: it is the game control's quake as a whole that stops.
  if (gGameControl) gGameControl->StopQuakeEffect();
}

const char* CCutsceneActionEfxQuake::Serialize(ChunkSaver& saver) {
  CCutsceneAction::Serialize(saver);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "EQxa", xAmplitude);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "EQya", yAmplitude);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "EQxf", xFreqMult);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "EQyf", yFreqMult);
  return nullptr;
}

void CCutsceneActionEfx3dvis::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_TEXT(b, "visualization", CCutsceneActionEfx3dvis, visualization);
}

void CCutsceneActionEfxQuake::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_FLOAT(b, "xAmplitude", CCutsceneActionEfxQuake, xAmplitude);
  CUTSCENE_FLOAT(b, "yAmplitude", CCutsceneActionEfxQuake, yAmplitude);
  CUTSCENE_FLOAT(b, "xFreqMult", CCutsceneActionEfxQuake, xFreqMult);
  CUTSCENE_FLOAT(b, "yFreqMult", CCutsceneActionEfxQuake, yFreqMult);
}
