// A cutscene file read from damaged bytes into a scene with two named objects and a mesh object with an
// animation, then prepared, started, stepped ten times through its end and a closing step, and finished. The script system runs in the editor's mode, so that
// script lines of the input are read and begun but never run: the input stays data.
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
  cutscene.Load(path.c_str(), nullptr, true);
  for (const CCutsceneAction* action : cutscene.GetActions()) {
    if (!action || action->GetLength() < 0.0f || action->GetStartTime() < 0.0f) __builtin_trap();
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
