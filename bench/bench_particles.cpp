// Particles simulated and written per second: a smoke emitter of 2,000 particles a second living 5
// seconds (10,001 records) runs frames of 1/60 s through the particle system's emission, ageing and quad
// writing into a vertex array (the same bytes the particle pool receives), against a plain loop of the
// same arithmetic (the age from the ticks, the keys' size and colour, the closed-form position, fixed
// camera-facing corners) that writes the quads straight into a vertex array of the same layout. Prints
// each path's particles per second and the ratio plain / system (the system's time a particle over the
// plain loop's), and a hash of the system's last frame of vertex bytes (equal across builds that write
// the same vertices). No GL context: the vertex bytes go to memory. The rounds come in pairs, one of
// each side, their order turning from pair to pair, each timed in the thread's CPU time (so that a busy
// machine's other work is not counted); every pair gives a ratio, and the figure is their median with
// the least and the greatest.
//   bench_particles [--frames=200] [--rate=2000] [--rounds=21]  (pairs of rounds)

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/time/GameTime.h"
#include "effects/EffectsLayer.h"
#include "effects/particles/ParticleSystem.h"
#include "effects/particles/ParticleSystemTemplate.h"
#include "math/RuntimeRandom.h"
#include "mesh/MeshLayer.h"
#include "properties/PropertyRegistry.h"
#include "scene/BaseObject.h"

namespace {

// The thread's CPU time in seconds.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int Option(int argc, char** argv, const char* name, int fallback) {
  const size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=')
      return std::atoi(argv[i] + length + 1);
  }
  return fallback;
}

// Copies the batches into one vertex array, as the pool's vertex buffer takes them.
class CArraySink final : public CParticleVertexSink {
 public:
  explicit CArraySink(size_t bytes) : bytes_(bytes) {}
  void Write(const uint8_t* vertices, int stride, int count) override {
    const size_t size = static_cast<size_t>(stride) * static_cast<size_t>(count);
    if (used_ + size > bytes_.size()) return;
    std::memcpy(bytes_.data() + used_, vertices, size);
    used_ += size;
  }
  void Reset() { used_ = 0; }
  // FNV-1a over the last frame's bytes: equal across builds when the written vertices are.
  uint32_t Hash() const {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < used_; ++i) h = (h ^ bytes_[i]) * 16777619u;
    return h;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
};

struct CQuadVertex {
  float position[3];
  float uv[2];
  uint8_t colour[4];
};
static_assert(sizeof(CQuadVertex) == 24);

}  // namespace

int main(int argc, char** argv) {
  const int frames = std::max(1, Option(argc, argv, "--frames", 200));
  const int rate = std::max(1, Option(argc, argv, "--rate", 2000));
  const int rounds = std::max(1, Option(argc, argv, "--rounds", 21));
  gCounterFrequency = 10000000;
  gCounterFrequencyD = 1e7;
  RegisterScenePropertyLists();
  RegisterMeshLayer();
  RegisterEffectsLayer();
  InitPropertyLists();
  RuntimeSrand(1);

  CParticleSystemTemplate tmpl;
  tmpl.SetDefaults();
  tmpl.Spawning_rate = static_cast<float>(rate);
  tmpl.Life_time = 5.0f;
  tmpl.Rand_velocity = 1.0f;
  tmpl.Gravity = Vector(0.5f, 0.0f, 0.0f, 0.0f);
  tmpl.End_size = 4.0f;
  tmpl.RebuildKeys();
  CParticleSystem system;
  system.Init(CGameTime::ZERO, &tmpl, nullptr);
  system.Start(CGameTime::ZERO);
  system.textureId = 1;  // quads
  CArraySink sink(static_cast<size_t>(system.capacity) * 4 * 24);
  // Warm the ring: a whole life of particles before the timing.
  system.SetTime(CGameTime::FromSeconds(5.0));
  system.Advance(Matrix::Identity());

  // One round of the system: the next frames of its clock; the particles written and the seconds.
  int systemFrame = 0;
  const auto systemRound = [&](long long& simulated) {
    simulated = 0;
    const double start = ThreadSeconds();
    for (int f = 1; f <= frames; ++f) {
      ++systemFrame;
      system.SetTime(CGameTime::FromSeconds(5.0 + systemFrame / 60.0));
      system.Advance(Matrix::Identity());
      sink.Reset();
      simulated += system.WriteVertices(sink, system.GetModelMatrix(), 1.0f) / 4;
    }
    return ThreadSeconds() - start;
  };
  long long simulated = 0;
  systemRound(simulated);  // warm-up

  // The plain loop: the ring's last birth states, aged to the last frame's time in every frame (a full
  // ring of live particles each time, as the system's frames draw), with the system's arithmetic: the age
  // from the game ticks, the template's keys interpolated for the size and the four colour channels,
  // the closed-form position, the camera-facing corners, four vertices written straight into the array.
  std::vector<CParticle> births(static_cast<size_t>(system.capacity));
  for (int32_t i = 0; i < system.capacity; ++i)
    births[static_cast<size_t>(i)] = system.particles[static_cast<size_t>(i)];
  std::vector<CQuadVertex> quads(births.size() * 4);
  const CParticleKey* keys = tmpl.GetKeys();
  const float lifeTime = tmpl.Life_time;
  const double freq = gCounterFrequencyD;
  const CVector3 c1(-0.7071f, -0.7071f, 0.0f), c2(0.7071f, -0.7071f, 0.0f);
  const auto pack = [](float channel) {
    const float scaled = channel * 255.5f;
    return static_cast<uint8_t>(!(scaled > 0.0f) ? 0.0f : scaled >= 255.0f ? 255.0f : scaled);
  };
  uint8_t checksum = 0;
  const auto plainRound = [&](long long& written) {
    written = 0;
    const double plainStart = ThreadSeconds();
    for (int f = 1; f <= frames; ++f) {
      const double now = static_cast<double>(CGameTime::FromSeconds(5.0 + frames / 60.0).Ticks()) - (f % 2);
      size_t v = 0;
      for (CParticle& p : births) {
        const double born = std::trunc(static_cast<double>(p.birthTime) * freq);
        const float age = static_cast<float>((now - born) / freq);
        if (age < 0.0f || age >= lifeTime) continue;
        while (p.keyIndex < CParticleSystemTemplate::kKeyCount - 1 && keys[p.keyIndex].time <= age)
          ++p.keyIndex;
        const CParticleKey& k1 = keys[p.keyIndex];
        const CParticleKey& k0 = keys[p.keyIndex > 0 ? p.keyIndex - 1 : 0];
        const float span = k1.time - k0.time;
        const float t = span > 0.0f && span < 3.0e38f ? (age - k0.time) / span : 0.0f;
        const float size = (1.0f - t) * k0.size + t * k1.size;
        const uint8_t colour[4] = {
            pack((1.0f - t) * k0.red + t * k1.red), pack((1.0f - t) * k0.green + t * k1.green),
            pack((1.0f - t) * k0.blue + t * k1.blue), pack((1.0f - t) * k0.alpha + t * k1.alpha)};
        const CVector3 at = p.position + p.velocity * age + p.acceleration * (age * age * 0.5f);
        const CVector3 corners[4] = {at + c1 * size, at + c2 * size, at - c1 * size, at - c2 * size};
        const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
          CQuadVertex& q = quads[v++];
          std::memcpy(q.position, &corners[k], 12);
          q.uv[0] = uvs[k][0];
          q.uv[1] = uvs[k][1];
          std::memcpy(q.colour, colour, 4);
        }
        ++written;
      }
      checksum = static_cast<uint8_t>(checksum + (v ? quads[v - 1].colour[3] : 0));
    }
    return ThreadSeconds() - plainStart;
  };

  // Pairs of rounds, the order of the two sides turning from pair to pair; the ratio of each pair.
  long long written = 0;
  plainRound(written);  // warm-up
  std::vector<double> ratios, systemRates, plainRates;
  for (int round = 0; round < rounds; ++round) {
    long long s = 0, w = 0;
    double a = 0.0, b = 0.0;
    if (round % 2 == 0) {
      a = systemRound(s);
      b = plainRound(w);
    } else {
      b = plainRound(w);
      a = systemRound(s);
    }
    simulated = s;
    written = w;
    systemRates.push_back(static_cast<double>(s) / a);
    plainRates.push_back(static_cast<double>(w) / b);
    ratios.push_back(plainRates.back() / systemRates.back());
    std::printf("pair %d: particle system %.0f particles/s, plain loop %.0f particles/s, ratio %.2f\n",
                round + 1, systemRates.back(), plainRates.back(), ratios.back());
  }
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::printf("particle system: %lld particles in %d frames a round, median %.0f particles/s\n", simulated,
              frames, median(systemRates));
  std::printf("plain loop:      %lld particles in %d frames a round, median %.0f particles/s\n", written,
              frames, median(plainRates));
  std::printf("ratio plain / system, median of %d pairs: %.2f (%.2f-%.2f) (last frame's vertex hash %08x, "
              "plain checksum %d)\n",
              rounds, median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()), sink.Hash(), checksum);
  return 0;
}
