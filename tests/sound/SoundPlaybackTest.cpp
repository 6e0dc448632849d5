// Waves on sound stubs: positioned against the listener by the inverse-clamped law, stopped beyond
// their range, released after their length, faded and re-pitched through the play-list operations, and
// given the room reverb and the wall occlusion of their stub.
#include <AL/efx-presets.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "core/frame/GameFrame.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GameFeel.h"
#include "core/time/GlobalTimer.h"
#include "math/BoundingBox.h"
#include "platform/sound/AudioDevice.h"
#include "scene/BaseObject.h"
#include "scene/SceneHooks.h"
#include "sound/EAXPresets.h"
#include "sound/SoundMaterial.h"
#include "sound/SoundSource.h"
#include "sound/SoundStub.h"
#include "tests/sound/SoundFixture.h"

namespace {

using test::Listen;
using test::Tone;

constexpr int kRate = 44100;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class SoundPlayback : public test::SoundFixture {
 protected:
  // The stubs still held by the test go once the thread has stopped.
  void TearDown() override {
    StopEngine();
    for (CSoundStub* stub : stubs_) delete stub;
    SoundFixture::TearDown();
  }
  void DeleteStub(CSoundStub* stub) {
    std::erase(stubs_, stub);
    engine_->DeleteSoundStub(stub);
  }
  bool Has(const std::string& text) {
    for (const std::string& line : Lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void Start3D() {
    StartEngine();
    engine_->Switch3DHardwareOn();
    const float origin[4] = {0, 0, 0, 1};
    engine_->SetListenerTransform(kIdentity, origin);
    Settle();
  }
  // A stub without owner, in front of the listener at that distance.
  CSoundStub* MakeStub(float distance, float range, float minPercent) {
    auto* stub = new CSoundStub(nullptr);
    stub->SetPosition(0, 0, -distance);
    stub->SetSoundRange(range, minPercent);
    engine_->AddSoundStub(stub);
    stubs_.push_back(stub);
    return stub;
  }
  std::vector<CSoundStub*> stubs_;
  double LoopLevel(float distance) {
    CSoundStub* stub = MakeStub(distance, 100.0f, 5.0f);
    engine_->PlayWave(stub, "hum.wav", true, false, 1.0f, 0.0f);
    Settle();
    const double rms = Listen(Render(0.5), kRate, 0.1, 0.5).rms;
    DeleteStub(stub);
    Settle();
    return rms;
  }
  CSoundSource* OnlyPlayingSource() {
    CSoundDevice& device = engine_->GetDevice();
    return device.GetSourceCount() > device.GetPreloadMark() ? device.GetSource(device.GetPreloadMark())
                                                             : nullptr;
  }
};

TEST_F(SoundPlayback, TwoStubsHaveConsecutiveIdsAndAnOwnerlessStubStandsAtTheOrigin) {
  CSoundStub a(nullptr), b(nullptr);
  EXPECT_EQ(b.GetId(), a.GetId() + 1);
  EXPECT_FALSE(a.hasOwner);
  const CSoundStub::CState state = a.GetState();
  EXPECT_EQ(state.position[0], 0.0f);
  EXPECT_EQ(state.occlusionLFRatio, 0.25f);
  EXPECT_EQ(state.occlusionRoomRatio, 0.5f);
}

// An object whose box does not sit at its origin.
class CBoxedObject : public CBaseObject {
 public:
  void GetMyBoundingBox(CBoundingBox& out) const override { out.Set(CVector3(0, 0, 0), CVector3(2, 4, 6)); }
};

TEST_F(SoundPlayback, AStubStandsAtItsOwnersBoxCentreInTheWorld) {
  InstallSceneObjectHooks();  // the stub reads its owner through the scene, here without an object manager
  CBoxedObject owner;
  owner.renderMatrix = Matrix(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1);
  CSoundStub stub(&owner);
  EXPECT_TRUE(stub.hasOwner);
  EXPECT_EQ(stub.GetOwner(), &owner);
  float p[3];
  stub.GetPosition(p);
  EXPECT_FLOAT_EQ(p[0], 8.0f);  // (1, 2, 3) as a row vector times the matrix
  EXPECT_FLOAT_EQ(p[1], 21.0f);
  EXPECT_FLOAT_EQ(p[2], 33.0f);
  owner.typeBits |= 4;  // the box is already in world space
  stub.UpdatePositionFromOwner(&owner);
  stub.GetPosition(p);
  EXPECT_FLOAT_EQ(p[0], 1.0f);
  EXPECT_FLOAT_EQ(p[1], 2.0f);
  EXPECT_FLOAT_EQ(p[2], 3.0f);
}

TEST_F(SoundPlayback, SetAnimationSoundsRaisesRetriggerOnlyForANewAnimationOrStart) {
  CSoundStub stub(nullptr);
  CAnimationSoundState state;
  state.tracks[0] = {3, 0, 1.0f, 1000, true};
  CSoundStub::CSlot slots[2];
  stub.SetAnimationSounds(state, false);
  stub.TakeAnimationSlots(slots);
  EXPECT_EQ(slots[0].retrigger, 1);
  EXPECT_EQ(slots[1].retrigger, 0);  // no animation on the second track
  stub.GetAnimationSlots(slots);
  EXPECT_EQ(slots[0].retrigger, 0);  // taken by the sound thread's copy
  stub.SetAnimationSounds(state, false);
  stub.GetAnimationSlots(slots);
  EXPECT_EQ(slots[0].retrigger, 0);
  state.tracks[0].startTime = 2000;
  stub.SetAnimationSounds(state, true);
  stub.GetAnimationSlots(slots);
  EXPECT_EQ(slots[0].retrigger, 0);
  stub.SetAnimationSounds(state, false);
  stub.GetAnimationSlots(slots);
  EXPECT_EQ(slots[0].retrigger, 0);  // the start was already taken over
  state.tracks[0].animationIndex = 4;
  stub.SetAnimationSounds(state, false);
  stub.GetAnimationSlots(slots);
  EXPECT_EQ(slots[0].retrigger, 1);
  stub.ClearAnimationSounds();
  stub.GetAnimationSlots(slots);
  EXPECT_EQ(slots[0].animationIndex, -1);
  EXPECT_EQ(slots[0].retrigger, 0);
}

TEST_F(SoundPlayback, A3DWaveFallsByTheInverseClampedLawAndIsSilentBeyondItsRange) {
  PutSound("hum.wav", test::WavBytes(Tone(1, 44100, 1.0, 300), 1, 44100));
  Start3D();
  ASSERT_TRUE(engine_->IsHardware3DOn());
  const double near = LoopLevel(2.0f);  // inside the minimum distance (5): full level
  const double far = LoopLevel(20.0f);
  ASSERT_GT(near, 1000);
  // minimum 5, rolloff 10: 5 / (5 + 10 x (20 - 5))
  const double expected = 20.0 * std::log10(5.0 / (5.0 + 10.0 * 15.0));
  EXPECT_NEAR(20.0 * std::log10(far / near), expected, 1.0);
  EXPECT_LT(LoopLevel(150.0f), 1.0);
}

TEST_F(SoundPlayback, AOneShotIsReleasedHalfASecondAfterItsLength) {
  PutSound("shot.wav", test::WavBytes(Tone(1, 44100, 1.2, 300), 1, 44100));
  UseManualClock();
  StartEngine();
  EXPECT_FLOAT_EQ(engine_->_PreloadFreeWave("shot.wav", false), 1.2f);
  CSoundStub* stub = MakeStub(1.0f, 100.0f, 10.0f);
  engine_->PlayWave(stub, "shot.wav", false, false, 1.0f, 0.0f);
  Settle();
  const double start = ClockSeconds();
  ASSERT_NE(OnlyPlayingSource(), nullptr);
  EXPECT_EQ(stub->GetFirstSource(), OnlyPlayingSource());
  Render(1.6);
  EXPECT_NE(OnlyPlayingSource(), nullptr) << ClockSeconds() - start;
  Render(0.2);
  EXPECT_EQ(OnlyPlayingSource(), nullptr) << ClockSeconds() - start;
  EXPECT_EQ(stub->GetFirstSource(), nullptr);  // released sources leave the play list
}

TEST_F(SoundPlayback, A3DPlayWithoutAStubIsLoggedAndStillPlays) {
  PutSound("hum.wav", test::WavBytes(Tone(1, 44100, 1.0, 300), 1, 44100));
  StartEngine();
  engine_->PlayWave(nullptr, "hum.wav", false, false, 1.0f, 0.0f);
  Settle();
  EXPECT_TRUE(Has("3D sound played w/o a stub: hum.wav"));
  EXPECT_NE(OnlyPlayingSource(), nullptr);
}

TEST_F(SoundPlayback, FadesStoreAndRestoreActOnTheMatchingPlayIds) {
  PutSound("hum.wav", test::WavBytes(Tone(1, 44100, 1.0, 300), 1, 44100));
  UseManualClock();
  StartEngine();
  CSoundStub* stub = MakeStub(1.0f, 100.0f, 10.0f);
  const int a = engine_->PlayWave(stub, "hum.wav", true, true, 1.0f, 0.0f);
  const int b = engine_->PlayWave(stub, "hum.wav", true, true, 0.8f, 0.0f);
  Settle();
  CSoundSource* sb = stub->GetFirstSource();
  CSoundSource* sa = sb->stubNext;
  ASSERT_EQ(sa->playId, a);
  engine_->StoreWavesVolume(stub, a);
  engine_->FadeWaves(stub, 0.0f, 1.0f, a);
  Settle();
  EXPECT_EQ(engine_->GetActiveFades(), 1);
  Render(0.5);
  {
    CHold hold(*engine_);
    EXPECT_NEAR(sa->volume, 0.5f, 0.12f);
  }
  Render(0.6);
  EXPECT_EQ(sa->volume, 0.0f);
  EXPECT_EQ(engine_->GetActiveFades(), 0);
  EXPECT_EQ(sb->volume, 0.8f);
  engine_->RestoreWavesVolume(stub, 0.0f, a);
  Settle();
  EXPECT_EQ(sa->volume, 1.0f);
  EXPECT_EQ(sa->storedVolume, -1.0f);
  engine_->StopWaves(stub, b);
  Settle();
  EXPECT_EQ(stub->GetFirstSource(), sa);
  engine_->StopWaves(stub, -1);
  Settle();
  EXPECT_EQ(stub->GetFirstSource(), nullptr);
}

TEST_F(SoundPlayback, AFrequencyGlideReachesItsTargetAndLowFrequenciesAreNotPosted) {
  PutSound("hum.wav", test::WavBytes(Tone(1, 22050, 1.0, 441), 1, 22050));
  UseManualClock();
  StartEngine();
  CSoundStub* stub = MakeStub(1.0f, 100.0f, 10.0f);
  engine_->PlayWave(stub, "hum.wav", true, true, 1.0f, 0.0f);
  Settle();
  engine_->SetWaveFrequency(stub, 100, 0.0f, -1);
  engine_->SetWaveFrequency(stub, 44100, 0.5f, -1);
  Settle();
  {
    CHold hold(*engine_);
    EXPECT_EQ(stub->GetFirstSource()->frequency, 22050);
  }
  const std::vector<int16_t> out = Render(1.2);
  EXPECT_EQ(stub->GetFirstSource()->frequency, 44100);
  EXPECT_NEAR(Listen(out, kRate, 0.7, 1.2).hertz, 882, 6);
}

TEST_F(SoundPlayback, PitchRandomisationStaysWithinItsBand) {
  PutSound("hum.wav", test::WavBytes(Tone(1, 22050, 1.0, 441), 1, 22050));
  StartEngine();
  CSoundStub* stub = MakeStub(1.0f, 100.0f, 10.0f);
  for (int i = 0; i < 12; ++i) engine_->PlayWave(stub, "hum.wav", true, true, 0.1f, 0.1f);
  Settle();
  int count = 0;
  bool varied = false;
  for (CSoundSource* s = stub->GetFirstSource(); s; s = s->stubNext, ++count) {
    EXPECT_GE(s->frequency, 19845);
    EXPECT_LE(s->frequency, 24255);
    varied |= s->frequency != 22050;
  }
  EXPECT_EQ(count, 12);
  EXPECT_TRUE(varied);
}

TEST_F(SoundPlayback, DeletingAStubStopsItsLoopAndLetsItsOneShotPlayOut) {
  PutSound("hum.wav", test::WavBytes(Tone(1, 44100, 1.0, 300), 1, 44100));
  StartEngine();
  CSoundStub* stub = MakeStub(1.0f, 100.0f, 10.0f);
  engine_->PlayWave(stub, "hum.wav", true, true, 1.0f, 0.0f);
  engine_->PlayWave(stub, "hum.wav", false, true, 1.0f, 0.0f);
  Settle();
  CSoundDevice& device = engine_->GetDevice();
  EXPECT_EQ(device.GetSourceCount() - device.GetPreloadMark(), 2);
  DeleteStub(stub);
  Settle();
  EXPECT_TRUE(Has("Deleting sound stub"));
  ASSERT_EQ(device.GetSourceCount() - device.GetPreloadMark(), 1);
  EXPECT_EQ(OnlyPlayingSource()->mode, CSoundSource::MODE_ONE_SHOT);
  EXPECT_EQ(OnlyPlayingSource()->ownerStub, nullptr);
  EXPECT_EQ(device.GetFirstStub(), nullptr);
}

// The engine's sounds scale as a cutscene sets it for the scene sounds (0 over 0.3 s, positional only):
// a looped 3D wave in front of the listener is heard at its level before, falls in the fade, is silent
// after it and comes back when the scale returns to 1; a plain wave plays on at its level meanwhile.
// For the library's 3D placement and for the engine's own.
TEST_F(SoundPlayback, TheSoundsScaleFadesThe3DWavesAndLeavesThePlainOnes) {
  PutSound("hum.wav", test::WavBytes(Tone(1, 44100, 1.0, 300), 1, 44100));
  PutSound("beep.wav", test::WavBytes(Tone(1, 44100, 1.0, 600), 1, 44100));
  UseManualClock();
  StartEngine();
  const float origin[4] = {0, 0, 0, 1};
  engine_->SetListenerTransform(kIdentity, origin);
  for (const bool hardware : {false, true}) {
    if (hardware) engine_->Switch3DHardwareOn();
    Settle();
    ASSERT_EQ(engine_->IsHardware3DOn(), hardware);
    CSoundStub* stub = MakeStub(2.0f, 100.0f, 5.0f);  // inside the minimum distance: the full level
    engine_->PlayWave(stub, "hum.wav", true, false, 1.0f, 0.0f);
    Settle();
    const double before = Listen(Render(0.4), kRate, 0.1, 0.4).rms;
    engine_->_SetSoundsScale(0.0f, 0.3f, false, true);
    Settle();
    const std::vector<int16_t> fading = Render(0.6);
    const double during = Listen(fading, kRate, 0.1, 0.2).rms;
    const double after = Listen(fading, kRate, 0.4, 0.6).rms;
    EXPECT_GT(before, 1000) << hardware;
    EXPECT_LT(during, 0.9 * before) << hardware;
    EXPECT_GT(during, 10 * after + 1) << hardware;
    EXPECT_LT(after, 0.01 * before) << hardware;
    // A plain wave is not scaled: it is all that is heard.
    CSoundStub* plainStub = MakeStub(2.0f, 100.0f, 5.0f);
    engine_->PlayWave(plainStub, "beep.wav", true, true, 1.0f, 0.0f);
    Settle();
    const test::CHeard plain = Listen(Render(0.4), kRate, 0.1, 0.4);
    EXPECT_GT(plain.rms, 1000) << hardware;
    EXPECT_NEAR(plain.hertz, 600, 15) << hardware;
    DeleteStub(plainStub);
    engine_->_SetSoundsScale(1.0f, 0.3f, false, true);
    Settle();
    const double back = Listen(Render(0.6), kRate, 0.4, 0.6).rms;
    EXPECT_NEAR(back, before, 0.1 * before) << hardware;
    DeleteStub(stub);
    Settle();
  }
}

TEST_F(SoundPlayback, AStubDeletedWithoutARunningThreadGoesAtOnce) {
  auto* stub = new CSoundStub(nullptr);
  engine_->DeleteSoundStub(stub);  // the thread was never started
  EXPECT_TRUE(Has("Deleting sound stub from the main thread"));
}

// The rooms both tables share (the castle, factory and ice-palace rows are the engine's own levels),
// and rows taken from the library's list, which come back unchanged through the record's units.
TEST_F(SoundPlayback, PresetRowsMatchTheLibrarysPresetsOfTheSameRooms) {
  struct Case {
    int row;
    EFXEAXREVERBPROPERTIES library;
  } cases[] = {{1, EFX_REVERB_PRESET_PADDEDCELL},
               {8, EFX_REVERB_PRESET_CAVE},
               {14, EFX_REVERB_PRESET_ALLEY},
               {22, EFX_REVERB_PRESET_UNDERWATER},
               {60, EFX_REVERB_PRESET_SPACESTATION_ALCOVE},
               {111, EFX_REVERB_PRESET_CHAPEL}};
  for (const Case& c : cases) {
    const platform::CReverbParameters p = ToReverbParameters(GetEAXPreset(c.row, -1670));
    const EFXEAXREVERBPROPERTIES& e = c.library;
    EXPECT_NEAR(p.gain, e.flGain, 0.01) << c.row;
    EXPECT_NEAR(p.gainHF, e.flGainHF, 0.01) << c.row;
    EXPECT_NEAR(p.decayTime, e.flDecayTime, 0.01) << c.row;
    EXPECT_NEAR(p.reflectionsGain, e.flReflectionsGain, 0.02) << c.row;
    EXPECT_NEAR(p.lateReverbGain, e.flLateReverbGain, 0.02) << c.row;
    EXPECT_NEAR(p.hfReference, e.flHFReference, 1.0) << c.row;
    EXPECT_EQ(p.decayHFLimit, e.iDecayHFLimit != 0) << c.row;
  }
  EXPECT_EQ(GetEAXPreset(0, -2000).room, -2000);
  EXPECT_EQ(GetEAXPreset(5, -2000).room, -1000);
  const CEAXReverb generic = GetEAXPreset(200, -1670);
  EXPECT_EQ(generic.environment, 0u);
  EXPECT_EQ(generic.reflections, -2602);
}

// The game's frames write a stub's position, range, material, room, occlusion and animation slots while
// the sound thread reads them every pass, and its owner goes as the stub is deleted: the sound thread
// takes each as one copy, and the source ends up where the last frame put the stub.
TEST_F(SoundPlayback, AStubTheGameMovesEveryFrameIsReadWholeByTheSoundThread) {
  PutSound("hum.wav", test::WavBytes(Tone(1, 44100, 1.0, 300), 1, 44100));
  gGameFeel->Enabled_EAX = 1;
  gGameFeel->EAX_WallOcclusion = 1;
  Start3D();
  CSoundMaterialBlockList blocks;
  blocks.AddBlock("Gravel");
  CBaseObject owner;
  auto* stub = new CSoundStub(&owner);
  stub->SetSoundRange(100.0f, 10.0f);
  stub->SetPosition(0, 0, -2);
  engine_->AddSoundStub(stub);
  ASSERT_GE(engine_->PlayWave(stub, "hum.wav", true, false, 1.0f, 0.0f), 0);
  Settle();
  CAnimationSoundState state;
  state.tracks[0].animationIndex = 1;
  state.tracks[0].length = 0.5f;
  state.tracks[0].cycling = true;
  state.tracks[0].blocks = &blocks;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  const uint64_t passes = engine_->GetPassCount();
  for (int frame = 0; std::chrono::steady_clock::now() < end || engine_->GetPassCount() < passes + 6;
       ++frame) {
    const float step = static_cast<float>(frame % 20);
    stub->SetPosition(step, 0, -2 - step);
    stub->SetSoundRange(50.0f + step, 10.0f);
    stub->SetSurfaceMaterial(frame % 3);
    stub->SetRoomEnvironment(frame % 2 ? 53 : 0);
    stub->SetOcclusion(0, -100.0f * step, 0.25f, 1);
    state.tracks[0].startTime = gGlobalTimer.GetGameTime().Ticks();
    state.tracks[0].animationIndex = frame % 2;
    stub->SetAnimationSounds(state, false);
    gGlobalTimer.SetLastFrameTime(gGlobalTimer.GetTime());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stub->SetPosition(0, 0, -7);
  Settle();
  CSoundSource* source = OnlyPlayingSource();
  ASSERT_NE(source, nullptr);
  EXPECT_FLOAT_EQ(source->position[2], -7.0f);
  EXPECT_EQ(source->ownerStub, stub);
  // The owner goes while the sound thread still walks the stub list.
  engine_->DeleteSoundStub(stub);
  Settle();
  EXPECT_EQ(OnlyPlayingSource(), nullptr);  // the looping wave went with its stub
}

TEST_F(SoundPlayback, ARoomsPresetReachesTheReverbSlotAndOcclusionMufflesTheDirectPath) {
  PutSound("hum.wav", test::WavBytes(Tone(1, 44100, 1.0, 4000), 1, 44100));
  gGameFeel->Enabled_EAX = 1;
  gGameFeel->EAX_WallOcclusion = 1;
  Start3D();
  ASSERT_TRUE(engine_->IsEAXOn());
  CSoundStub* stub = MakeStub(2.0f, 100.0f, 10.0f);
  stub->SetRoomEnvironment(53);
  engine_->PlayWave(stub, "hum.wav", true, false, 1.0f, 0.0f);
  Settle();
  const double open = Listen(Render(0.5), kRate, 0.1, 0.5).rms;
  platform::CReverbParameters p;
  ASSERT_TRUE(engine_->GetDevice().GetReverb()->Read(p));
  EXPECT_EQ(engine_->GetDevice().GetAppliedPreset(), 53);
  struct Value {
    const char* name;
    float actual, expected;
  } values[] = {{"density", p.density, 1.5f * 1.5f * 1.5f / 16.0f},
                {"diffusion", p.diffusion, 0.78f},
                {"gain", p.gain, 0.2818f},
                {"gainHF", p.gainHF, 0.7079f},
                {"gainLF", p.gainLF, 0.8913f},
                {"decay", p.decayTime, 1.16f},
                {"decayHF", p.decayHFRatio, 0.81f},
                {"decayLF", p.decayLFRatio, 0.55f},
                {"reflections", p.reflectionsGain, 1.4125f},
                {"reflectionsDelay", p.reflectionsDelay, 0.007f},
                {"late", p.lateReverbGain, 0.5623f},
                {"lateDelay", p.lateReverbDelay, 0.018f},
                {"echoTime", p.echoTime, 0.192f},
                {"echoDepth", p.echoDepth, 0.21f},
                {"air", p.airAbsorptionGainHF, 0.99426f},
                {"hfReference", p.hfReference, 3316.1f},
                {"lfReference", p.lfReference, 458.2f}};
  for (const Value& v : values)
    EXPECT_NEAR(v.actual, v.expected, 0.001f * std::max(1.0f, v.expected)) << v.name;
  EXPECT_TRUE(p.decayHFLimit);

  stub->SetOcclusion(0, -2300.0f, 0.0f, 1);
  stub->SetPosition(0, 0, -3.5f);  // moved by more than 1: updated on the next pass
  Settle();
  float gain = 0, gainHF = 0;
  ASSERT_TRUE(stub->GetFirstSource()->voice->GetDirectFilter(gain, gainHF));
  EXPECT_NEAR(gain, 1.0f, 1e-4);
  EXPECT_NEAR(gainHF, std::pow(10.0f, -2300.0f / 2000.0f), 1e-3);
  const double muffled = Listen(Render(0.5), kRate, 0.1, 0.5).rms;
  EXPECT_LT(muffled, open * 0.5);

  engine_->_SetEAXGenericRoomLevel(-2000);
  Settle();
  stub->SetRoomEnvironment(0);
  stub->SetPosition(0, 0, -2.0f);
  Settle();
  ASSERT_TRUE(engine_->GetDevice().GetReverb()->Read(p));
  EXPECT_NEAR(p.gain, 0.1f, 1e-3);  // row 0 with the generic level
}

TEST_F(SoundPlayback, ObstructionAndTheSwitchedOffEffectsSetNothing) {
  PutSound("hum.wav", test::WavBytes(Tone(1, 44100, 1.0, 4000), 1, 44100));
  gGameFeel->Enabled_EAX = 1;
  gGameFeel->EAX_WallOcclusion = 1;
  Start3D();
  CSoundStub* stub = MakeStub(2.0f, 100.0f, 10.0f);
  stub->SetOcclusion(1, -2300.0f, 0.0f, 1);
  engine_->PlayWave(stub, "hum.wav", true, false, 1.0f, 0.0f);
  Settle();
  float gain = 0, gainHF = 0;
  EXPECT_FALSE(stub->GetFirstSource()->voice->GetDirectFilter(gain, gainHF));
  engine_->SwitchEAXOff();
  stub->SetOcclusion(0, -2300.0f, 0.0f, 1);
  stub->SetRoomEnvironment(53);
  stub->SetPosition(0, 0, -3.0f);
  Settle();
  EXPECT_FALSE(stub->GetFirstSource()->voice->GetDirectFilter(gain, gainHF));
  EXPECT_EQ(engine_->GetDevice().GetAppliedPreset(), 0);
}

TEST(EAXMaterial, StartsWithItsDefaultsAndKeepsWholeLevels) {
  CEAXMaterial material;
  EXPECT_STREQ(material.GetTag(), "CEAXMaterial");
  EXPECT_EQ(material.MaterialType, CEAXMaterial::EAX_MATERIAL_OCCLUDE);
  EXPECT_EQ(material.Level, 0.0f);
  EXPECT_EQ(material.LFRatio, 0.25f);
  EXPECT_EQ(material.RoomRatio, 0.5f);
  material.SetLevel(-1234.75f);
  EXPECT_EQ(material.Level, -1234.0f);
}

}  // namespace

namespace {

class AnimationSounds : public SoundPlayback {
 protected:
  int Count(const std::string& text) {
    int n = 0;
    for (const std::string& line : Lines()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
};

// A cycling track swept from half its length to a fifth past its end: the keys just before the end and just
// after the start fire once each in the pass that wraps, the key the sweep never reaches stays silent.
TEST_F(AnimationSounds, ACyclingTrackFiresTheKeysOnBothSidesOfItsWrap) {
  for (const char* name : {"a.wav", "b.wav", "c.wav"})
    PutSound(name, test::WavBytes(Tone(1, 44100, 0.1, 300), 1, 44100));
  gGameDebugFeel->Report_played_sounds_in_sound_blocks_from_animations = 1;
  UseManualClock();
  StartEngine();
  CSoundMaterialBlockList blocks;
  CSoundMaterialBlock* block = blocks.AddBlock("Gravel");
  const char* names[] = {"a.wav", "b.wav", "c.wav"};
  const float times[] = {0.97f, 0.02f, 0.3f};
  for (int i = 0; i < 3; ++i) {
    engine_->_PreloadFreeWave(names[i], true);
    block->AddKey(names[i], times[i])->waves[0] = {true, 100, engine_->RegisterWave(names[i], true), 1.0f,
                                                   0.0f};
  }
  CBaseObject owner;
  auto* stub = new CSoundStub(&owner);
  stub->SetSoundRange(100.0f);
  stub->SetPosition(0, 0, -1);
  engine_->AddSoundStub(stub);
  gGlobalTimer.SetLastFrameTime(gGlobalTimer.GetTime());
  Settle();  // a pass at this frame's time
  CAnimationSoundState state;
  state.tracks[0].animationIndex = 2;
  state.tracks[0].length = 1.0f;
  state.tracks[0].cycling = true;
  state.tracks[0].blocks = &blocks;
  state.tracks[0].startTime = gGlobalTimer.GetGameTime().Ticks() - CGameTime::FromSeconds(0.5).Ticks();
  state.tracks[1] = state.tracks[0];  // the same animation on both tracks plays once
  stub->SetAnimationSounds(state, true);
  // The game's frames move the game clock on.
  for (int i = 0; i < 7; ++i) {
    gGlobalTimer.SetLastFrameTime(gGlobalTimer.GetTime());
    Render(0.1);
  }
  EXPECT_EQ(Count("Playing sound \"a.wav\" from animation <unknown>"), 1);
  EXPECT_EQ(Count("Playing sound \"b.wav\" from animation <unknown>"), 1);
  EXPECT_EQ(Count("Playing sound \"c.wav\""), 0);
  engine_->DeleteSoundStub(stub);
  Settle();
}

// The draw filter's bit DISABLE_ANIMATION_SOUNDS (cutscenes and gDebug:SetDrawFilter set it) silences the
// animation sounds: a key the sweep passes plays nothing while it is set (nothing in the capture, no
// line), and is heard once it is clear.
TEST_F(AnimationSounds, TheDrawFiltersBitSilencesThem) {
  PutSound("tone.wav", test::WavBytes(Tone(1, kRate, 0.3, 440), 1, kRate));
  gGameDebugFeel->Report_played_sounds_in_sound_blocks_from_animations = 1;
  UseManualClock();
  StartEngine();
  engine_->_PreloadFreeWave("tone.wav", true);
  CSoundMaterialBlockList blocks;
  blocks.AddBlock("Gravel")->AddKey("tone.wav", 0.6f)->waves[0] = {
      true, 100, engine_->RegisterWave("tone.wav", true), 1.0f, 0.0f};
  CBaseObject owner;
  for (const bool silenced : {true, false}) {
    SCOPED_TRACE(silenced);
    GameFrame().drawFilter = silenced ? DISABLE_ANIMATION_SOUNDS : 0;
    auto* stub = new CSoundStub(&owner);
    stub->SetSoundRange(100.0f);
    stub->SetPosition(0, 0, -1);
    engine_->AddSoundStub(stub);
    gGlobalTimer.SetLastFrameTime(gGlobalTimer.GetTime());
    Settle();
    // A track of one second begun half a second ago: the key at 0.6 comes up in the next frames.
    CAnimationSoundState state;
    state.tracks[0].animationIndex = 1;
    state.tracks[0].length = 1.0f;
    state.tracks[0].blocks = &blocks;
    state.tracks[0].startTime = gGlobalTimer.GetGameTime().Ticks() - CGameTime::FromSeconds(0.5).Ticks();
    stub->SetAnimationSounds(state, true);
    std::vector<int16_t> heard;
    for (int i = 0; i < 4; ++i) {
      gGlobalTimer.SetLastFrameTime(gGlobalTimer.GetTime());
      const std::vector<int16_t> part = Render(0.1);
      heard.insert(heard.end(), part.begin(), part.end());
    }
    const double rms = Listen(heard, kRate, 0.0, 0.4).rms;
    if (silenced) {
      EXPECT_LT(rms, 1.0);
      EXPECT_EQ(Count("Playing sound \"tone.wav\" from animation"), 0);
    } else {
      EXPECT_GT(rms, 500.0);
      EXPECT_EQ(Count("Playing sound \"tone.wav\" from animation"), 1);
    }
    engine_->DeleteSoundStub(stub);
    Settle();
  }
  GameFrame().drawFilter = 0;
}

}  // namespace
