// CSoundEngine as scripts see it, on a Lua state of its own and a sound engine on OpenAL Soft's loopback
// device: the argument tests, the multipliers and switches, the music requests as the sound thread
// carries them out, the wave preload, and the global gSoundEngine.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <string>

#include "bindings/GamePackage.h"
#include "core/settings/GameFeel.h"
#include "platform/tolua/ToLua.h"
#include "sound/SoundStub.h"
#include "sound/StreamedSound.h"
#include "tests/bindings/ScriptEval.h"
#include "tests/sound/SoundFixture.h"

namespace {

// Puts a Lua state beside the sound fixture's engine and hands that engine to scripts as the
// global "engine". Scripts hold a plain pointer to it, and the engine itself stays in the
// fixture's hands, so the state must not outlive it.
class SoundEngineBindings : public test::SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    // A fatal failure inside the base SetUp leaves that function but not this one. Without the
    // test the Lua setup would go on with a fixture that is not ready; with it L_ stays null,
    // which TearDown allows for.
    if (HasFatalFailure()) return;
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    tolua_open(L_);
    // The type name goes in before the package is opened and before the tag lookup below, which
    // uses the same name.
    tolua_usertype(L_, "CSoundEngine");
    game_package::OpenSoundEngine(L_);
    // The fixture's engine, under the same type as the global one.
    tolua_pushusertype(L_, engine_.get(), tolua_tag(L_, "CSoundEngine"));
    lua_setglobal(L_, "engine");
  }
  void TearDown() override {
    // Closed before the base class tears down its engine, because the state still holds a pointer
    // to it. L_ is null when SetUp gave up early.
    if (L_) lua_close(L_);
    SoundFixture::TearDown();
  }

  // Runs the chunk in a protected call: its results joined by blanks, or "error: <message>".
  std::string Eval(const std::string& chunk) { return test::EvalChunk(L_, chunk); }
  bool ErrorContains(const std::string& chunk, const std::string& part) {
    return test::EvalFailsWith(L_, chunk, part);
  }
  void PutTone(const std::string& name) {
    PutSound(name, test::OggBytes(test::Tone(1, 44100, 2.0, 441), 1, 44100));
  }

  lua_State* L_ = nullptr;
};

TEST_F(SoundEngineBindings, TheClassHoldsItsThirtyTwoMembers) {
  // The loop catches a missing or misspelt name and the count below catches an extra one, so a new
  // member needs both an entry here and a new number there.
  const char* const names[] = {"GetMinDistanceMult",
                               "SetMinDistanceMult",
                               "GetMaxDistanceMult",
                               "SetMaxDistanceMult",
                               "Switch3DHardwareOff",
                               "Switch3DHardwareOn",
                               "IsHardware3d",
                               "isHardware3DAllowed",
                               "SwitchWallOcclusionOn",
                               "SwitchWallOcclusionOff",
                               "IsWallOcclusionOn",
                               "SwitchEAXOff",
                               "SwitchEAXOn",
                               "isHardwareEAXAllowed",
                               "_SetEAXGenericRoomLevel",
                               "_SetSoundsScale",
                               "PrintStats",
                               "_Music_Play",
                               "_Music_Stop",
                               "_Music_Pause",
                               "_Music_Resume",
                               "_Music_FadeVolume",
                               "_Music_SetVolume",
                               "_Music_Push",
                               "_Music_Pop",
                               "_Music_GoTo",
                               "_Music_Clear",
                               "_Music_SetFile",
                               "_Music_SetLoopFile",
                               "_OnActivateApplication",
                               "_PreloadFreeWave",
                               "ReportStatistics"};
  for (const char* name : names)
    EXPECT_EQ(Eval(std::string("return type(CSoundEngine['") + name + "'])"), "function") << name;
  // pairs visits the class table's own entries and does not follow a metatable, whereas the
  // indexing in the loop above may.
  EXPECT_EQ(
      Eval("local n = 0 for k, v in pairs(CSoundEngine) do if type(v) == 'function' then n = n + 1 end end "
           "return n"),
      "32");
}

// Each refusal names the member's script name; the engine's state stays as it was.
TEST_F(SoundEngineBindings, ArgumentsThatDoNotMatchRaiseTheMembersError) {
  struct CCase {
    const char* chunk;
    const char* error;
  };
  // The colon form passes the engine as self and the dot form passes it by hand. That separates
  // two refusals: a self of the wrong type, such as 5, counts as a wrong argument, while nil gets
  // the message about an invalid self. The list also covers too few arguments, one too many, and a
  // string where a flag belongs.
  const CCase cases[] = {
      {"engine:_SetSoundsScale(0.5, 1, 1)", "error in function '_SetSoundsScale'."},  // both flags required
      {"engine:_SetSoundsScale(0.5, 1, 1, 'yes')", "error in function '_SetSoundsScale'."},
      {"engine:GetMinDistanceMult(1)", "error in function 'GetMinDistanceMult'."},
      {"engine:SetMinDistanceMult()", "error in function 'SetMinDistanceMult'."},
      {"engine:SetMinDistanceMult('two')", "error in function 'SetMinDistanceMult'."},
      {"engine:_Music_Play()", "error in function '_Music_Play'."},
      {"engine:_Music_Play('x', nil, nil)", "error in function '_Music_Play'."},  // a nil number
      {"engine:_Music_Play('x', 0, 63, 1, 1, 1)", "error in function '_Music_Play'."},
      {"engine:_Music_GoTo(1)", "error in function '_Music_GoTo'."},
      {"engine:_Music_SetFile('a', 'b')", "error in function '_Music_SetFile'."},
      {"engine:_Music_FadeVolume(10)", "error in function '_Music_FadeVolume'."},
      {"engine:_PreloadFreeWave('w.wav', 'yes')", "error in function '_PreloadFreeWave'."},
      {"CSoundEngine.PrintStats(5)", "error in function 'PrintStats'."},
      {"CSoundEngine.PrintStats(nil)", "invalid 'self' in function 'PrintStats'"},
      {"CSoundEngine._Music_Play(nil, 'x')", "invalid 'self' in function '_Music_Play'"},
  };
  // The text after << is built when the expectation fails, so the chunk runs a second time just to
  // show what it really returned.
  for (const CCase& c : cases)
    EXPECT_TRUE(ErrorContains(c.chunk, c.error)) << c.chunk << " -> " << Eval(c.chunk);
  // The refused SetMinDistanceMult calls above must not have stored anything, so the starting
  // value is still there.
  EXPECT_EQ(engine_->GetMinDistanceMult(), 1.0f);
}

TEST_F(SoundEngineBindings, TheMultipliersAreStoredAsFloatsAndReadBack) {
  EXPECT_EQ(Eval("return engine:GetMinDistanceMult(), engine:GetMaxDistanceMult()"), "1 1");
  EXPECT_EQ(Eval("engine:SetMinDistanceMult(2) return engine:GetMinDistanceMult()"), "2");
  EXPECT_EQ(engine_->GetMinDistanceMult(), 2.0f);
  Eval("engine:SetMaxDistanceMult(0.1)");
  EXPECT_EQ(engine_->GetMaxDistanceMult(), 0.1f);
  // 0.1 stored as a float and widened again is about 0.1000000015, which differs from Lua's double
  // 0.1.
  EXPECT_EQ(Eval("return engine:GetMaxDistanceMult() == 0.1"), "false");  // single precision
  // Setting the maximum must leave the minimum at the 2 stored before.
  EXPECT_EQ(engine_->GetMinDistanceMult(), 2.0f);
}

// A source placed after the change takes the doubled minimum distance: at 8 units from the listener
// (minimum 5, rolloff 10) it falls from 5 / (5 + 10 x 3) of the full level to the full level.
TEST_F(SoundEngineBindings, TheMinimumDistanceMultiplierWidensTheFullLevelOfSourcesPlacedAfterwards) {
  PutSound("hum.wav", test::WavBytes(test::Tone(1, 44100, 1.0, 300), 1, 44100));
  StartEngine();
  engine_->Switch3DHardwareOn();
  ASSERT_TRUE(engine_->IsHardware3DOn());
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float origin[4] = {0, 0, 0, 1};
  // With the listener at the origin and no rotation, a stub at (0, 0, -distance) is exactly that
  // distance away.
  engine_->SetListenerTransform(identity, origin);
  Settle();
  // The level of a looping hum at that distance; its stub goes again afterwards.
  auto level = [&](float distance) {
    // Each call makes a new stub, since the multiplier is expected to count for sources placed
    // after it changes.
    auto* stub = new CSoundStub(nullptr);  // the engine deletes it
    stub->SetPosition(0, 0, -distance);
    stub->SetSoundRange(100.0f, 5.0f);
    engine_->AddSoundStub(stub);
    engine_->PlayWave(stub, "hum.wav", true, false, 1.0f, 0.0f);
    Settle();
    const double rms = test::Listen(Render(0.5), 44100, 0.1, 0.5).rms;
    engine_->DeleteSoundStub(stub);
    // Lets the deletion take effect before the next measurement, which would otherwise pick up
    // this hum as well.
    Settle();
    return rms;
  };
  // 2 units lies inside the minimum distance of 5, so this is the reference that the other two
  // levels are divided by.
  const double full = level(2.0f);
  const double before = level(8.0f);
  ASSERT_EQ(Eval("engine:SetMinDistanceMult(2)"), "");
  const double after = level(8.0f);
  // Guards the ratios below: with silence the division and its logarithm would mean nothing.
  ASSERT_GT(full, 1000);
  // 5 / 35 is about 0.143, or -16.9 dB; one decibel either way is accepted.
  EXPECT_NEAR(20.0 * std::log10(before / full), 20.0 * std::log10(5.0 / 35.0), 1.0);
  // The doubled minimum is 10, so 8 units now lies inside it and the expected drop is 0 dB.
  EXPECT_NEAR(20.0 * std::log10(after / full), 0.0, 1.0);
}

TEST_F(SoundEngineBindings, SwitchesActOnlyWhereTheDeviceAllowsThem) {
  // The setting stays 0 for the whole test, so the change from refused to allowed further down
  // comes from SetHardware3DCapable alone.
  gGameFeel->Enabled_3D_sound = 0;
  // The number of log lines before the refused switch, compared afterwards to show that it wrote
  // none.
  const size_t lines = Lines().size();
  EXPECT_EQ(Eval("engine:Switch3DHardwareOn() return engine:IsHardware3d(), engine:isHardware3DAllowed()"),
            "nil nil");
  EXPECT_EQ(Lines().size(), lines);  // nothing logged
  engine_->SetHardware3DCapable(true);
  EXPECT_EQ(Eval("engine:Switch3DHardwareOn() return engine:IsHardware3d(), engine:isHardware3DAllowed()"),
            "1 1");
  EXPECT_TRUE(Logged("SoundEngine: 3D sound on"));
  EXPECT_EQ(Eval("engine:Switch3DHardwareOff() return engine:IsHardware3d()"), "nil");
  EXPECT_TRUE(Logged("SoundEngine: 3D sound off"));

  // Wall occlusion follows its switch at once; unlike 3D sound and EAX it needs no capability set
  // first.
  EXPECT_EQ(Eval("engine:SwitchWallOcclusionOn() return engine:IsWallOcclusionOn()"), "1");
  EXPECT_EQ(Eval("engine:SwitchWallOcclusionOff() return engine:IsWallOcclusionOn()"), "nil");

  // The same request is made before and after EAX becomes available: the first leaves it off, the
  // second turns it on.
  EXPECT_EQ(Eval("engine:SwitchEAXOn() return engine:isHardwareEAXAllowed()"), "nil");
  EXPECT_FALSE(engine_->IsEAXOn());
  engine_->SetEAXAvailable(true);
  EXPECT_EQ(Eval("engine:SwitchEAXOn() return engine:isHardwareEAXAllowed()"), "1");
  EXPECT_TRUE(engine_->IsEAXOn());
  Eval("engine:SwitchEAXOff()");
  EXPECT_FALSE(engine_->IsEAXOn());
}

TEST_F(SoundEngineBindings, MusicWithOnlyANamePlaysAtFullVolumeLoopingAndScaledBySettings) {
  PutTone("x.ogg");
  PutTone("y.ogg");
  StartEngine();
  ASSERT_EQ(Eval("engine:_Music_Play('x')"), "");
  // The script call only leaves a request for the sound thread. Settle waits for it to be carried
  // out, so the stream can then be looked at.
  Settle();
  const CStreamedSound* music = engine_->GetCurrentMusic();
  ASSERT_NE(music, nullptr);
  // The script names the music without an extension, and the stream carries it with ".ogg" added.
  EXPECT_STREQ(music->fileName, "x.ogg");
  EXPECT_EQ(music->volume, 63);
  EXPECT_TRUE(music->continueWithLoopFile);
  EXPECT_TRUE(music->scaleBySetting);
  EXPECT_TRUE(music->IsPlaying());

  // Volumes are truncated toward zero; the engine clamps them to 63.
  Eval("engine:_Music_SetVolume(20.9)");
  Settle();
  // The stream is fetched again after each Settle instead of being kept in a pointer, since the
  // requests are carried out elsewhere.
  EXPECT_EQ(engine_->GetCurrentMusic()->volume, 20);
  Eval("engine:_Music_SetVolume(70.9)");
  Settle();
  // 70.9 becomes 70 by truncation and then 63 by the clamp.
  EXPECT_EQ(engine_->GetCurrentMusic()->volume, 63);
  // With a fade time of 0 the target is reached at once: 30.8 is truncated to 30.
  Eval("engine:_Music_FadeVolume(30.8, 0)");
  Settle();
  EXPECT_EQ(engine_->GetCurrentMusic()->volume, 30);

  // Every argument given: stopped at its start, volume 10, no loop, not scaled by the settings.
  Eval("engine:_Music_Stop() engine:_Music_Play('y', 1, 10.7, nil, 0)");
  Settle();
  // The pointer from the first piece must not be used past this point, because the stop and the
  // new play may have replaced that stream.
  music = engine_->GetCurrentMusic();
  ASSERT_NE(music, nullptr);
  EXPECT_STREQ(music->fileName, "y.ogg");
  EXPECT_EQ(music->volume, 10);
  EXPECT_FALSE(music->continueWithLoopFile);
  EXPECT_FALSE(music->scaleBySetting);
  EXPECT_FALSE(music->IsPlaying());
}

TEST_F(SoundEngineBindings, TheSoundsScaleAndTheRoomLevelReachTheSoundThread) {
  StartEngine();
  // The fourth argument is given as nil, which passes for a false flag; leaving it out is an
  // error, as the argument test shows.
  Eval("engine:_SetSoundsScale(0.5, 0, 1, nil)");
  Eval("engine:_SetEAXGenericRoomLevel(-100.7)");
  Settle();
  EXPECT_FLOAT_EQ(engine_->GetSoundsScale(), 0.5f);
  EXPECT_FLOAT_EQ(engine_->GetScaleFactor(false), 0.5f);
  // The factor of 0.5 applies to one kind of sound and leaves the other at 1.
  EXPECT_FLOAT_EQ(engine_->GetScaleFactor(true), 1.0f);
  // -100.7 is truncated toward zero, giving -100 and not -101.
  EXPECT_EQ(engine_->GetEAXGenericRoomLevel(), -100);
}

TEST_F(SoundEngineBindings, APreloadedWaveIsRegisteredPerKindAndItsLengthStaysWithTheEngine) {
  PutSound("w.wav", test::WavBytes(test::Tone(1, 22050, 0.5, 441), 1, 22050));
  StartEngine();
  EXPECT_EQ(Eval("return engine:_PreloadFreeWave('w.wav', 1)"), "");  // no result
  // select('#') counts results, so it tells a call that returns nothing from one that returns nil.
  EXPECT_EQ(Eval("return select('#', engine:_PreloadFreeWave('w.wav'))"), "0");
  // The third call repeats the first, name and kind alike, and must not add a record: three calls
  // leave two.
  Eval("engine:_PreloadFreeWave('w.wav', 1)");
  Settle();
  ASSERT_EQ(engine_->GetWaveCount(), 2);
  // Records stand in the order of registration, the 3D one first.
  EXPECT_EQ(Record(0).is3D, 1);
  EXPECT_EQ(Record(1).is3D, 0);
  EXPECT_STREQ(Record(1).name, "w.wav");
}

// Scripts have only the one engine to give it: assigning it to itself keeps its wave table.
TEST_F(SoundEngineBindings, AssigningTheGlobalChangesNothing) {
  // gSoundEngine is shared by the whole test program, so the counts are compared with this
  // starting value and not with fixed numbers.
  const int before = gSoundEngine.GetWaveCount();
  const int index = gSoundEngine.RegisterWave("kept.wav", true);
  ASSERT_GE(index, 0);
  // Reading the global twice gives the very same Lua value, and the fixture's engine is a
  // different one.
  EXPECT_EQ(Eval("return rawequal(gSoundEngine, gSoundEngine), rawequal(gSoundEngine, engine)"),
            "true false");

  EXPECT_EQ(Eval("gSoundEngine = gSoundEngine"), "");
  EXPECT_EQ(gSoundEngine.GetWaveCount(), before + 1);
  CWaveRecord record;
  ASSERT_TRUE(gSoundEngine.GetWaveRecord(index, record));
  EXPECT_STREQ(record.name, "kept.wav");
  EXPECT_EQ(record.is3D, 1);

  EXPECT_TRUE(ErrorContains("gSoundEngine = 5", "invalid type in variable assignment."));
  // The class table is not an object of the class, so it is refused just like a number.
  EXPECT_TRUE(ErrorContains("gSoundEngine = CSoundEngine", "invalid type in variable assignment."));
  // Neither assigning nil nor assigning another engine raises an error, yet the global does not
  // become the fixture's engine, and the wave count checked next stays the same.
  EXPECT_EQ(Eval("gSoundEngine = nil gSoundEngine = engine return rawequal(gSoundEngine, engine)"), "false");
  EXPECT_EQ(gSoundEngine.GetWaveCount(), before + 1);
  EXPECT_EQ(Eval("gSoundEngine:SetMinDistanceMult(3) return gSoundEngine:GetMinDistanceMult()"), "3");
  EXPECT_EQ(gSoundEngine.GetMinDistanceMult(), 3.0f);
  // Puts the multiplier back, since the global engine lives on into other tests.
  gSoundEngine.SetMinDistanceMult(1.0f);
}

}  // namespace
