// The dotXSI import: the bytes as a whole file through fmemopen, into the mesh import (parse, build,
// results, influences) and, as an animation, into the animation-only parse and the animation set.
#include <cstdint>
#include <cstdio>
#include <string>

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
    SetXSIAnimationOnlyMode(true);
    CXSIScene scene;
    if (scene.ParseAnimation(stream, "fuzz.xsi")) {
      std::unique_ptr<CAnimationSet> set = scene.CreateAnimationSet();
      CPoseTransform pose;
      for (int32_t i = 0; i < set->GetChannelCount(); ++i) set->GetChannel(i)->Evaluate(pose, 0.5f);
    }
    SetXSIAnimationOnlyMode(false);
    std::fclose(stream);
  }
  return 0;
}
