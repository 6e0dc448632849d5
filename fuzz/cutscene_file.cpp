// A cutscene file read from damaged bytes into a scene with two named objects and a mesh object with an
// animation, checked against what the reader promises, then prepared, started, stepped ten times
// through its end and a closing step, and finished. The script system runs in the editor's mode, so that
// script lines of the input are read and begun but never run: the input stays data.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include <unistd.h>

#include "bindings/ScriptPackages.h"
#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneAction.h"
#include "fuzz/ScratchFile.h"
#include "mesh/MeshLayer.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationSlot.h"
#include "properties/PropertyRegistry.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "script/LuaSystem.h"

namespace {

constexpr int kEditorMode = 1;

void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  static CConsole console;
  if (!gConsole) gConsole = &console;
  RegisterScenePropertyLists();
  RegisterMeshLayer();
  InitPropertyLists();
  InstallScriptPackages();
  gLua.Start(kEditorMode);
  auto* manager = new CObjectManager();
  manager->CreateSceneRoot();
  for (const char* name : {"Foo", "Guard"}) manager->AddObject(new CBaseObject(), nullptr)->Rename(name);
  // "Mover": a mesh of a template with the animation "Wave" (a slot without animation data).
  auto* tmpl = new CMeshTemplate(1, "Mover", nullptr);
  tmpl->SetDefaults();
  auto slot = std::make_unique<CAnimationSlot>(0);
  slot->Name = "Wave";
  slot->Time = 4.0f;
  tmpl->SetAnimationSlot(0, std::move(slot));
  auto* mover = new CMeshObject();
  tmpl->AddReference();
  mover->SetTemplate(tmpl);
  manager->AddObject(mover, nullptr)->Rename("Mover");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Prepare();
  static const std::string path = fuzz::TemporaryFile("/tmp/fuzz-cutscene-XXXXXX");
  fuzz::WriteInput(path, data, size);
  CCutscene cutscene;
  const char* error = cutscene.Load(path.c_str(), nullptr, true);
  // What the reader promises: a file refused whole leaves no action; the end and every action's start
  // and length are numbers within 0 to a day; every envelope point is a number.
  const std::string text = error ? error : "";
  const bool whole = text.rfind("Damaged cutscene file", 0) == 0 || text.rfind("No cutscene in", 0) == 0 ||
                     text.rfind("No magic", 0) == 0 || text.rfind("Bad magic", 0) == 0 ||
                     text.rfind("The cutscene would never end", 0) == 0;
  if (whole && !cutscene.GetActions().empty()) __builtin_trap();
  const auto inRange = [](float seconds) { return seconds >= 0.0f && seconds <= CCutscene::kMaxSeconds; };
  if (!inRange(cutscene.TotalTime) || !std::isfinite(cutscene.EndMark) ||
      !inRange(std::max(cutscene.GetEnd(), 0.0f)))
    __builtin_trap();
  for (CCutsceneAction* action : cutscene.GetActions()) {
    if (!action || !inRange(action->GetLength()) || !inRange(action->GetStartTime())) __builtin_trap();
    if (const CVolumeEnvelope* envelope = action->GetVolumeEnvelope()) {
      for (const CEnvelopePoint& point : envelope->points)
        if (!std::isfinite(point.time) || !std::isfinite(point.factor)) __builtin_trap();
    }
  }
  GameFrame().CurrentFrameTime = CGameTime::FromSeconds(1000.0);
  cutscene.Prepare();
  cutscene.Start(nullptr);
  const float end = cutscene.GetEnd();
  for (int step = 1; step <= 10; ++step) {
    cutscene.UpdateTimeline(end * static_cast<float>(step) / 10.0f, nullptr, false, false);
  }
  cutscene.UpdateTimeline(end + 0.000001f, nullptr, true, true);
  cutscene.Finish();
  return 0;
}
