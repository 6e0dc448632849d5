#pragma once
// What the physics fuzz targets share: a physics asset text in a "globals" folder of its own (where
// templates find their assets), a second of world steps at a chosen game time, and the check of a
// body's place and speed.

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/storage/FileSystem.h"
#include "core/time/GlobalTimer.h"
#include "fuzz/ScratchFile.h"
#include "physics/PhysicsDetail.h"
#include "physics/PhysicsWorld.h"
#include "platform/karma/Karma.h"

namespace fuzz {

// Writes the text to Karma/<database>.ka of a new folder under /tmp and mounts that folder as
// "globals".
inline void MountKarmaAsset(const char* database, const char* text, size_t size) {
  char name[] = "/tmp/fuzz-physics-globals-XXXXXX";
  const char* made = mkdtemp(name);
  if (!made) return;
  const std::string folder = std::string(made) + "/";
  mkdir((folder + "Karma").c_str(), 0700);
  WriteInput(folder + "Karma/" + database + ".ka", reinterpret_cast<const uint8_t*>(text), size);
  gFileSystem->MountDirectory("globals", folder.c_str());
}

// Ten frames of a tenth of a second from the game time on (the world's steps fall in them), so that
// the saved times are measured against a present of that time.
inline void StepASecondFrom(double seconds) {
  CPhysicsDetail* detail = CPhysicsWorld::GetDetail();
  gGlobalTimer.SetLastFrameTime(CGameTime::FromSeconds(seconds));
  detail->ResetStepTime();
  for (int frame = 1; frame <= 10; ++frame) {
    gGlobalTimer.SetLastFrameTime(CGameTime::FromSeconds(seconds + 0.1 * frame));
    detail->Update();
  }
}

// Traps unless the body (if any) is within the world's extent, at a speed within a step's reach of the
// largest.
inline void CheckBody(const MdtBody* body) {
  if (!body) return;
  float p[3], v[3];
  MdtBodyGetPosition(body, p);
  MdtBodyGetLinearVelocity(body, v);
  for (int k = 0; k < 3; ++k) {
    if (!(std::fabs(p[k]) <= kKaWorldExtent)) __builtin_trap();
    if (!(std::fabs(v[k]) <= 4 * kKaLargestSpeed)) __builtin_trap();
  }
}

}  // namespace fuzz
