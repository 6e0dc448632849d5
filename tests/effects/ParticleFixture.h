#pragma once
// The particle kinds over the template fixture (a file system with "templates" and "backup", a template
// manager and an object manager with its root): the effects layer registered, the counter frequency in
// force, the frame's game time set by hand, and a recording vertex sink.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/frame/GameFrame.h"
#include "core/time/GameTime.h"
#include "effects/EffectsLayer.h"
#include "effects/particles/ParticleSystem.h"
#include "effects/particles/ParticleSystemObject.h"
#include "effects/particles/ParticleSystemTemplate.h"
#include "math/RuntimeRandom.h"
#include "properties/PropertyRegistry.h"
#include "scene/SceneEffectsHooks.h"
#include "tests/scene/TemplateFixture.h"

namespace test {

// One vertex as the drawing writes it, with the components its format has.
struct CWrittenVertex {
  CVector3 position;
  CVector3 normal;
  float u = 0, v = 0;
  uint8_t colour[4] = {};
};

class CRecordingSink final : public CParticleVertexSink {
 public:
  explicit CRecordingSink(int format) : format_(format) {}
  void Write(const uint8_t* bytes, int stride, int count) override {
    for (int i = 0; i < count; ++i) {
      const uint8_t* p = bytes + i * stride;
      CWrittenVertex v;
      std::memcpy(&v.position, p, 12);
      p += 12;
      if (format_ & 0x02) {
        std::memcpy(&v.normal, p, 12);
        p += 12;
      }
      if (format_ & 0x04) {
        std::memcpy(&v.u, p, 4);
        std::memcpy(&v.v, p + 4, 4);
        p += 8;
      }
      std::memcpy(v.colour, p, 4);
      vertices.push_back(v);
    }
  }
  std::vector<CWrittenVertex> vertices;

 private:
  int format_;
};

class ParticleFixture : public TemplateFixture {
 protected:
  void SetUp() override {
    TemplateFixture::SetUp();
    RegisterEffectsLayer();
    InitPropertyLists();
    savedFrequency_ = gCounterFrequency;
    savedFrequencyD_ = gCounterFrequencyD;
    gCounterFrequency = kFrequency;
    gCounterFrequencyD = static_cast<double>(kFrequency);
    RuntimeSrand(1);
    At(0.0);
  }
  void TearDown() override {
    GameFrame().CurrentFrameTime = CGameTime::ZERO;
    GameFrame().drawFilter = 0;
    gCounterFrequency = savedFrequency_;
    gCounterFrequencyD = savedFrequencyD_;
    TemplateFixture::TearDown();
    SetSceneEffectsHooks(nullptr);
  }

  static constexpr int64_t kFrequency = 3579545;
  static CGameTime Seconds(double s) { return CGameTime(static_cast<int64_t>(s * kFrequency)); }
  static void At(double s) { GameFrame().CurrentFrameTime = Seconds(s); }

  // A template of the manager's table with its defaults, registered under the name.
  CParticleSystemTemplate& NewTemplate(const char* name) {
    CBaseTemplate* tmpl = Manager().RegisterTemplate(TYPE_PARTICLE_SYSTEM, name, nullptr);
    EXPECT_NE(tmpl, nullptr);
    return *dynamic_cast<CParticleSystemTemplate*>(tmpl);
  }
  // An object of the template in the scene.
  CParticleSystemObject* NewObject(CParticleSystemTemplate& tmpl) {
    auto* object = dynamic_cast<CParticleSystemObject*>(tmpl.CreateObject());
    EXPECT_NE(object, nullptr);
    objects_->AddObject(object, nullptr);
    return object;
  }

  int64_t savedFrequency_ = 1;
  double savedFrequencyD_ = 1.0;
};

}  // namespace test
