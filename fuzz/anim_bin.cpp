// The binary animation file ("XSIBIN "): the bytes as a file in memory. A set that is read is written
// out again (version 4) and must read back to the same bytes; every channel is evaluated across and
// beyond its keys.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mesh/animation/AnimationManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CAnimationManager manager;
  gAnimationManager = &manager;
  {
    CAnimationSet set;
    if (set.LoadBinaryBytes(data, size, "fuzz.bin")) {
      std::vector<uint8_t> written;
      set.SaveBinaryBytes(written);
      CAnimationSet again;
      if (!again.LoadBinaryBytes(written.data(), written.size(), "again.bin")) std::abort();
      std::vector<uint8_t> rewritten;
      again.SaveBinaryBytes(rewritten);
      if (rewritten != written) std::abort();
      for (int32_t i = 0; i < set.GetChannelCount(); ++i) {
        CPoseTransform pose;
        for (float t : {-1e30f, -3.5f, 0.0f, 0.4f, 1.0f, 7.25f, 1e30f}) set.GetChannel(i)->Evaluate(pose, t);
      }
      set.ComputeDuration();
    }
  }
  gAnimationManager = nullptr;
  return 0;
}
