// The hierarchy text animation format: the bytes as a file in memory. A set that is read is evaluated
// across and beyond its keys and written as a binary file, which must read back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mesh/animation/AnimationManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CAnimationManager manager;
  gAnimationManager = &manager;
  {
    CAnimationSet set;
    if (set.LoadTextBytes(reinterpret_cast<const char*>(data), size, "fuzz.txt")) {
      for (int32_t i = 0; i < set.GetChannelCount(); ++i) {
        CPoseTransform pose;
        for (float t : {-1e30f, -2.0f, 0.0f, 0.5f, 3.0f, 1e30f}) set.GetChannel(i)->Evaluate(pose, t);
      }
      std::vector<uint8_t> written;
      set.SaveBinaryBytes(written);
      CAnimationSet again;
      if (!again.LoadBinaryBytes(written.data(), written.size(), "again.bin")) std::abort();
    }
  }
  gAnimationManager = nullptr;
  return 0;
}
