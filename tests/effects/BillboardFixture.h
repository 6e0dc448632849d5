#pragma once
// The billboard kinds over the template fixture: the effects layer registered before the template
// manager makes its built-ins (so "Billboard" and "BillboardContainer" are the effects layer's), the
// counter frequency in force and the frame's game time set by hand; helpers for looks, objects and
// chunk files in the fixture's "backup" folder.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/frame/GameFrame.h"
#include "core/storage/ChunkSaver.h"
#include "core/time/GameTime.h"
#include "effects/EffectsLayer.h"
#include "effects/billboards/BillboardContainer.h"
#include "effects/billboards/BillboardObjects.h"
#include "effects/billboards/BillboardSystem.h"
#include "math/Random.h"
#include "scene/SceneEffectsHooks.h"
#include "tests/scene/TemplateFixture.h"

namespace test {

class BillboardFixture : public TemplateFixture {
 protected:
  void SetUp() override {
    RegisterEffectsLayer();
    TemplateFixture::SetUp();
    savedFrequency_ = gCounterFrequency;
    savedFrequencyD_ = gCounterFrequencyD;
    gCounterFrequency = kFrequency;
    gCounterFrequencyD = static_cast<double>(kFrequency);
    ResetRandomStreams();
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
  static CGameTime Seconds(double s) { return CGameTime(std::llround(s * kFrequency)); }
  static void At(double s) { GameFrame().CurrentFrameTime = Seconds(s); }

  // A billboard object of the built-in "Billboard" template under the parent (the root).
  CBillboardObject* NewBillboard(const char* name, CBaseObject* parent = nullptr) {
    CBaseObject* made = objects_->CreateObjectFromTemplateName("Billboard", parent);
    auto* billboard = dynamic_cast<CBillboardObject*>(made);
    EXPECT_NE(billboard, nullptr);
    if (billboard) billboard->Rename(name);
    return billboard;
  }
  // A billboard system template of the manager's table with its defaults.
  CBillboardSystemTemplate& NewSystemTemplate(const char* name) {
    CBaseTemplate* tmpl = Manager().RegisterTemplate(TYPE_BILLBOARD_SYSTEM, name, nullptr);
    EXPECT_NE(tmpl, nullptr);
    auto* system = dynamic_cast<CBillboardSystemTemplate*>(tmpl);
    system->SetLoaded(true);
    return *system;
  }
  CBillboardSystemObject* NewSystemObject(CBillboardSystemTemplate& tmpl, CBaseObject* parent = nullptr) {
    auto* object =
        dynamic_cast<CBillboardSystemObject*>(objects_->CreateObjectFromTemplateObject(&tmpl, parent));
    EXPECT_NE(object, nullptr);
    return object;
  }
  bool OnAnimatedList(CBaseObject* object) { return objects_->GetAnimatedList().Contains(object) != 0; }

  // Writes through the routine into "backup\\<name>.sav" and returns the file's bytes.
  template <typename TWrite>
  std::string Write(const char* name, TWrite&& write) {
    ChunkSaver saver;
    EXPECT_TRUE(saver.Open(ChunkSaver::MODE_WRITE, name, "sav", "backup"));
    write(saver);
    EXPECT_TRUE(saver.Close());
    return ReadFile(dir_ / (std::string("Backup/") + name + ".sav"));
  }
  // Puts the bytes as "backup\\<name>.sav" and reads them through the routine.
  template <typename TRead>
  void Read(const char* name, const std::string& bytes, TRead&& read) {
    Put(std::string("Backup/") + name + ".sav", bytes);
    ChunkSaver saver;
    ASSERT_TRUE(saver.Open(ChunkSaver::MODE_READ, name, "sav", "backup"));
    read(saver);
    saver.Close();
  }

  int64_t savedFrequency_ = 1;
  double savedFrequencyD_ = 1.0;
};

}  // namespace test
