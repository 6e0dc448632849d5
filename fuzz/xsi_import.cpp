// The dotXSI import: the bytes as a whole file through fmemopen, into the mesh import (parse, build,
// results, influences), the one-model import of every top-level model, and, as an animation, into the
// animation-only parse and the animation set, written to the binary file and read back.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mesh/MeshData.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/xsi/XSIScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text.push_back('\n');
  if (std::FILE* stream = fmemopen(text.data(), text.size(), "r")) {
    CMeshData mesh;
    mesh.ImportXsiStream(stream, "fuzz.xsi");
    std::fclose(stream);
  }
  if (std::FILE* stream = fmemopen(text.data(), text.size(), "r")) {
    CXSIScene scene;
    if (scene.Parse(stream, "fuzz.xsi")) {
      for (const CXSIModel* model = scene.root.firstChild.get(); model; model = model->nextSibling.get()) {
        CMeshData mesh;
        mesh.ImportSubscene(*model, scene, "D:", "\\data");
      }
    }
    std::fclose(stream);
  }
  if (std::FILE* stream = fmemopen(text.data(), text.size(), "r")) {
    SetXSIAnimationOnlyMode(true);
    CXSIScene scene;
    if (scene.ParseAnimation(stream, "fuzz.xsi")) {
      std::unique_ptr<CAnimationSet> set = scene.CreateAnimationSet();
      CPoseTransform pose;
      for (int32_t i = 0; i < set->GetChannelCount(); ++i) set->GetChannel(i)->Evaluate(pose, 0.5f);
      std::vector<uint8_t> bytes;
      set->SaveBinaryBytes(bytes);
      CAnimationSet back;
      if (!back.LoadBinaryBytes(bytes.data(), bytes.size(), "fuzz.xsi.bin")) __builtin_trap();
    }
    SetXSIAnimationOnlyMode(false);
    std::fclose(stream);
  }
  return 0;
}
