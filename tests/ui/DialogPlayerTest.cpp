// The dialog player on a real Lua state and the game's sound engine on OpenAL Soft's loopback device:
// the timing of its entries on universal time, the subtitle event at each start and once at the end,
// which names stream as speech and which play as waves, missing sounds, and its bindings.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/time/GlobalTimer.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneCharacterActions.h"
#include "cutscene/CutsceneScriptActions.h"
#include "game/Game.h"
#include "platform/sound/AudioDevice.h"
#include "platform/system/PerformanceCounter.h"
#include "platform/tolua/ToLua.h"
#include "script/LuaSystem.h"
#include "sound/SoundEngine.h"
#include "tests/sound/SoundFixture.h"
#include "ui/UserInterfaceDialogPlayer.h"
#include "ui/UserInterfaceScreen.h"
#include "ui/UserInterfaceText.h"

namespace {

constexpr int kRate = 44100;
constexpr double kFrame = 1.0 / 60;

struct CDialogEvent {
  double seconds;
  bool hasText;
};
std::vector<CDialogEvent> gEvents;
double gNow = 0;

// Called by the screen's "OnSetDialogText": what the screen holds while the event runs.
int Capture(lua_State* L) {
  CLEUserInterfaceScreen* screen = gGame.GetCurrentScreen();
  gEvents.push_back({gNow, screen && screen->GetDialogText() != nullptr});
  return 0;
}

class DialogPlayer : public test::SoundFixture {
 protected:
  void SetUp() override {
    gGlobalTimer = CGlobalTimer();  // the real clock and its frequency
    SoundFixture::SetUp();
    if (HasFatalFailure()) return;
    Put("globals/scripts/.keep", "");
    Put("scenes/.keep", "");
    fs_.MountDirectory("scenes", Path("scenes").c_str());
    gEvents.clear();
    gNow = 0;
    gLua.Start(0);
    lua_register(gLua.GetState(), "Capture", Capture);
    Run("function CLEUserInterfaceScreen:OnSetDialogText() Capture() end\n"
        "screen = CLEUserInterfaceScreen:new()");
    lua_getglobal(gLua.GetState(), "screen");
    screen_ = static_cast<CLEUserInterfaceScreen*>(
        static_cast<CLuaElement*>(tolua_getusertype(gLua.GetState(), -1, nullptr)));
    lua_pop(gLua.GetState(), 1);
    gGame.AddInterfaceScreen(screen_, true);
  }
  void TearDown() override {
    gGame.AddInterfaceScreen(nullptr, true);
    Run("screen:delete()");
    gLua.Close();
    gLua.SetRunFlag(false);
    StopGameEngine();  // before the manual clock goes
    if (manual_) {
      platform::SetPerformanceClock(nullptr);
      gGlobalTimer = CGlobalTimer();
    }
    SoundFixture::TearDown();
  }
  void Run(const std::string& text) { ASSERT_EQ(gLua.DoString(text.c_str()), 0) << text; }
  std::string Global(const char* name) {
    lua_State* L = gLua.GetState();
    lua_getglobal(L, name);
    std::string text = lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return text;
  }
  CLEUserInterfaceDialogPlayer* Player(const char* global) {
    lua_getglobal(gLua.GetState(), global);
    void* p = tolua_getusertype(gLua.GetState(), -1, nullptr);
    lua_pop(gLua.GetState(), 1);
    return static_cast<CLEUserInterfaceDialogPlayer*>(static_cast<CLuaElement*>(p));
  }
  // The universal clock by hand, in seconds from the start.
  void UseManualTime() {
    manual_ = true;
    platform::SetPerformanceClock(&clock_);
    gGlobalTimer = CGlobalTimer();
    At(0);
  }
  void At(double seconds) {
    gNow = seconds;
    clock_.Set(1'000'000 + static_cast<int64_t>(seconds * 1e6 + 0.5));
  }
  // Draws the player once a frame from `from` to `to` seconds.
  void RunFrames(CLEUserInterfaceDialogPlayer* player, double from, double to) {
    for (long frame = std::lround(from / kFrame); frame * kFrame <= to + 1e-9; ++frame) {
      At(static_cast<double>(frame) / 60);
      player->RenderContent();
    }
  }
  // A tone of the length as an Ogg file in the sounds folder.
  void PutOgg(const std::string& name, double seconds) {
    PutSound(name, test::OggBytes(test::Tone(1, kRate, seconds, 440), 1, kRate));
  }
  // The rms level of the game engine's output over the seconds.
  double Level(double seconds) { return test::Listen(RenderGame(seconds), kRate, 0, seconds).rms; }
  int CountLines(const std::string& text) {
    int count = 0;
    for (const std::string& line : Lines()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  CLEUserInterfaceScreen* screen_ = nullptr;
  platform::CManualClock clock_{1'000'000, 1'000'000};
  bool manual_ = false;
};

TEST_F(DialogPlayer, ThreeEntriesStartAtTheirTimesAndTheSubtitleIsClearedOnceAtTheEnd) {
  PutOgg("s1.ogg", 1.0);
  PutOgg("s2.ogg", 2.0);
  PutOgg("s3.ogg", 1.0);
  UseManualTime();
  Run("p = CLEUserInterfaceDialogPlayer:new() p:AddWave('s1') p:AddWave('s2') p:AddWave('s3') p:Play()");
  CLEUserInterfaceDialogPlayer* player = Player("p");
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_TRUE(player->IsStreaming());
  EXPECT_NEAR(player->GetDuration(), 1.0, 0.01);
  RunFrames(player, kFrame, 6.0);
  const double expected[] = {0, 1.3, 3.6, 4.9};
  ASSERT_EQ(gEvents.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(gEvents[i].seconds, expected[i], kFrame + 1e-6) << i;
    EXPECT_FALSE(gEvents[i].hasText) << i;  // no subtitles, and the clear
  }
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(player->GetCurrentIndex(), -1);

  // Play restarts from the first entry, also after the end and while playing.
  Run("p:Play()");
  EXPECT_EQ(player->GetCurrentIndex(), 0);
  RunFrames(player, 6.0 + kFrame, 7.5);
  EXPECT_EQ(player->GetCurrentIndex(), 1);
  Run("p:Play()");
  EXPECT_EQ(player->GetCurrentIndex(), 0);
  // A player deleted while playing clears the subtitle once.
  gEvents.clear();
  Run("p:delete()");
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_FALSE(gEvents[0].hasText);
}

TEST_F(DialogPlayer, OnlyNamesWithoutExtensionOrWithOggInAnyCaseAreTriedAsStreams) {
  PutOgg("s1.ogg", 1.0);
  PutOgg("upper.ogg", 1.0);
  // Ogg data under a wave's name: a stream attempt would find it.
  PutOgg("fake.wav", 1.0);
  PutOgg("fake.wav.ogg", 1.0);
  UseManualTime();
  const struct {
    const char* name;
    bool streams;
  } rows[] = {
      {"s1", true},         // s1.ogg exists
      {"s1.ogg", true},     //
      {"upper.OGG", true},  // the extension in capitals
      {"fake.wav", false},  // never tried as a stream
      {"absent", false},    // no absent.ogg: a wave, which does not exist either
      {"s1.og", false},     // not the extension
  };
  for (const auto& row : rows) {
    Run(std::string("q = CLEUserInterfaceDialogPlayer:new() q:AddWave('") + row.name + "') q:Play()");
    CLEUserInterfaceDialogPlayer* player = Player("q");
    EXPECT_EQ(player->IsStreaming(), row.streams) << row.name;
    EXPECT_NEAR(player->GetDuration(), row.streams ? 1.0 : 0.0, 0.01) << row.name;
    Run("q:delete()");
  }
}

TEST_F(DialogPlayer, AMissingSoundWaitsOnlyItsPauseAndIsLoggedOnce) {
  PutOgg("s1.ogg", 1.0);
  UseManualTime();
  Run("p = CLEUserInterfaceDialogPlayer:new() p:AddWave('missing', 0.5) p:AddWave('s1') p:Play()");
  CLEUserInterfaceDialogPlayer* player = Player("p");
  EXPECT_FLOAT_EQ(player->GetDuration(), 0.0f);
  RunFrames(player, kFrame, 0.75);
  ASSERT_EQ(gEvents.size(), 2u);
  EXPECT_NEAR(gEvents[1].seconds, 0.5, kFrame + 1e-6);
  EXPECT_EQ(player->GetCurrentIndex(), 1);
  Run("p:Play()");
  EXPECT_EQ(CountLines("Dialog player: sound missing not found"), 1);
  Run("p:delete()");
}

// A pause too long for the clock's ticks (a caller in the engine may give one; scripts are held to their
// range) waits for its entry instead of wrapping round to a start at once.
TEST_F(DialogPlayer, APauseBeyondTheClocksTicksKeepsItsEntryWaiting) {
  UseManualTime();
  Run("p = CLEUserInterfaceDialogPlayer:new()");
  CLEUserInterfaceDialogPlayer* player = Player("p");
  const float pauses[] = {1e30f, std::numeric_limits<float>::infinity()};
  for (int i = 0; i < 2; ++i) {
    At(2.0 * i);
    player->ClearData();
    player->AddWave("missing", pauses[i]);
    player->AddWave("other");
    player->Play();
    RunFrames(player, 2.0 * i + kFrame, 2.0 * i + 1.5);
    EXPECT_EQ(player->GetCurrentIndex(), 0) << pauses[i];
    EXPECT_TRUE(player->IsPlaying()) << pauses[i];
  }
  Run("p:delete()");
}

TEST_F(DialogPlayer, BindingsTakeTheirDefaultsAndNilStringsChangeNothing) {
  UseManualTime();
  Run("p = CLEUserInterfaceDialogPlayer:new() p:AddWave('a') p:AddWave('b', 1.5) p:AddWave(nil)");
  CLEUserInterfaceDialogPlayer* player = Player("p");
  ASSERT_EQ(player->GetEntryCount(), 2);
  EXPECT_FLOAT_EQ(player->GetEntry(0).pause, 0.3f);
  EXPECT_FLOAT_EQ(player->GetEntry(1).pause, 1.5f);
  EXPECT_STREQ(player->GetTag(), "CLEUserInterfaceDialogPlayer");
  EXPECT_FLOAT_EQ(player->SizeX(), 0);

  // Nil folder or name: nothing changes; a cutscene that cannot be read empties the list and logs.
  Run("p:LoadCutscene(nil, 'x') p:LoadCutscene('scenes', nil)");
  EXPECT_EQ(player->GetEntryCount(), 2);
  Run("p:Play() p:LoadCutscene('scenes', 'intro')");
  EXPECT_EQ(player->GetEntryCount(), 0);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(CountLines("Dialog player: cannot read cutscene scenes\\cutscenes\\intro.cutscene"), 1);

  // A folder and name beyond the path's 261 characters are refused with a line, never written past it.
  Run("p:AddWave('a') p:LoadCutscene(string.rep('f', 200), string.rep('n', 60))");
  EXPECT_EQ(player->GetEntryCount(), 0);
  EXPECT_EQ(CountLines("Dialog player: cutscene path too long"), 1);
  // A name longer than an entry keeps is refused.
  Run("p:AddWave(string.rep('w', 260)) p:AddWave(string.rep('w', 259))");
  EXPECT_EQ(player->GetEntryCount(), 1);

  Run("p:ClearData()");
  EXPECT_EQ(player->GetEntryCount(), 0);
  Run("ok1 = pcall(function() p:AddWave(1, 2, 3) end)\n"
      "local ok, m = pcall(function() p:Play(1) end) m1 = m\n"
      "ok, m = pcall(function() CLEUserInterfaceDialogPlayer.Stop(nil) end) m2 = m");
  EXPECT_NE(Global("m1").find("error in function 'Play'."), std::string::npos) << Global("m1");
  EXPECT_NE(Global("m2").find("invalid 'self' in function 'Stop'"), std::string::npos) << Global("m2");
  Run("p:delete()");
}

TEST_F(DialogPlayer, AStreamAndAWavePlayOnTheSoundEngineAndStopWithThePlayer) {
  PutOgg("speech.ogg", 3.0);
  PutSound("tone", test::WavBytes(test::Tone(1, kRate, 3.0, 440), 1, kRate));
  StartGameEngine();
  if (HasFatalFailure()) return;
  Settle();
  const double silence = Level(0.2);
  EXPECT_LT(silence, 1.0);

  Run("p = CLEUserInterfaceDialogPlayer:new() p:AddWave('speech') p:Play()");
  CLEUserInterfaceDialogPlayer* player = Player("p");
  EXPECT_TRUE(player->IsStreaming());
  EXPECT_GT(Level(0.5), 500.0);
  Run("p:Stop()");
  SettleGame();
  Level(0.1);
  EXPECT_LT(Level(0.3), 1.0);

  // A bare name without its Ogg file plays as a wave on the player's stub, with the wave's length.
  Run("p:ClearData() p:AddWave('tone') p:Play()");
  EXPECT_FALSE(player->IsStreaming());
  EXPECT_NEAR(player->GetDuration(), 3.0, 0.01);
  EXPECT_GT(Level(0.5), 500.0);
  // Deleting the playing player stops its wave.
  Run("p:delete()");
  SettleGame();
  Level(0.1);
  EXPECT_LT(Level(0.3), 1.0);
}

TEST_F(DialogPlayer, TheSubtitleCopiesIntoATextWhilePlaying) {
  PutOgg("s1.ogg", 1.0);
  UseManualTime();
  CLEUserInterfaceDialogPlayer player;
  CLEUserInterfaceText text("old");
  player.CopySubtitleTo(&text);
  EXPECT_EQ(text.GetText(), u"");
  player.AddWave("s1");
  player.Play();
  player.CopySubtitleTo(&text);
  EXPECT_EQ(text.GetText(), u"");  // an entry without subtitle
}

// While "OnSetDialogText" runs, the screen's script copies the held speaker name and text into a text
// element; no element, no held string or a call after the event appends nothing.
TEST_F(DialogPlayer, TheScreenAppendsTheHeldSpeakerAndTextOnlyWhileItsEventRuns) {
  Run("subtitle = CLEUserInterfaceText:new('old')\n"
      "function CLEUserInterfaceScreen:OnSetDialogText()\n"
      "  subtitle:SetText(nil)\n"
      "  self:AppendSpeakerName(subtitle)\n"
      "  subtitle:AppendText(': ')\n"
      "  self:AppendDialogText(subtitle)\n"
      "  self:AppendDialogText(nil)\n"
      "end\n");
  lua_getglobal(gLua.GetState(), "subtitle");
  auto* subtitle = static_cast<CLEUserInterfaceText*>(
      static_cast<CLuaElement*>(tolua_getusertype(gLua.GetState(), -1, nullptr)));
  lua_pop(gLua.GetState(), 1);
  ASSERT_NE(subtitle, nullptr);
  screen_->OnSetDialogText(nullptr, u"Guard", u"Halt! Who goes there?");
  EXPECT_EQ(subtitle->GetText(), u"Guard: Halt! Who goes there?");
  screen_->OnSetDialogText(nullptr, nullptr, u"a line");
  EXPECT_EQ(subtitle->GetText(), u": a line");
  screen_->OnSetDialogText(nullptr, nullptr, nullptr);
  EXPECT_EQ(subtitle->GetText(), u": ");
  Run("screen:AppendSpeakerName(subtitle) screen:AppendDialogText(subtitle)");
  EXPECT_EQ(subtitle->GetText(), u": ");
  Run("subtitle:delete()");
}

// A cutscene file of two speech lines, a script line between them and a line without a sound file;
// its characters are not in any scene.
void WriteTalk(const std::string& path) {
  CCutscene talk;
  auto line = [&talk](const char* who, const char* file, const char16_t* text) {
    auto* speech = new CCutsceneActionSpeech();
    speech->SetSpeech(who, text, file);
    talk.AddAction(speech);
  };
  line("Guard-3", "guard_01_hello.ogg", u"Hi\nthere");
  talk.AddAction(new CCutsceneActionLuaScript());
  line("Guard-3", "", u"no sound");
  line("Cook", "cook_02.ogg", nullptr);
  ASSERT_EQ(talk.Save(path.c_str(), nullptr), nullptr);
}

TEST_F(DialogPlayer, ACutscenesSpeechLinesAreQueuedWithTheirTextsAndThePause) {
  Put("scenes/cutscenes/.keep", "");
  WriteTalk(Path("scenes/cutscenes/talk.cutscene"));
  CLEUserInterfaceDialogPlayer player;
  player.AddWave("old");
  player.LoadCutscene("scenes", "talk", 0.8f);
  ASSERT_EQ(player.GetEntryCount(), 2) << "the missing characters do not keep the lines out";
  EXPECT_EQ(player.GetEntry(0).name, "guard_01_hello.ogg");
  EXPECT_TRUE(player.GetEntry(0).hasSubtitle);
  EXPECT_EQ(player.GetEntry(0).subtitle, u"Hi\nthere");
  EXPECT_FLOAT_EQ(player.GetEntry(0).pause, 0.8f);
  EXPECT_EQ(player.GetEntry(1).name, "cook_02.ogg");
  EXPECT_FALSE(player.GetEntry(1).hasSubtitle);
  Run("p = CLEUserInterfaceDialogPlayer:new() p:LoadCutscene('scenes', 'talk')");
  ASSERT_EQ(Player("p")->GetEntryCount(), 2);
  EXPECT_FLOAT_EQ(Player("p")->GetEntry(1).pause, 0.3f);
  Run("p:delete()");
}

// The demo level's intro holds the guard's call.
TEST_F(DialogPlayer, TheDemoIntrosLineIsQueued) {
  Put("scenes/cutscenes/.keep", "");
  std::filesystem::copy_file(std::string(ENGINE_DATA_DIR) + "/scenes/demo.scene/cutscenes/intro.cutscene",
                             Path("scenes/cutscenes/intro.cutscene"));
  CLEUserInterfaceDialogPlayer player;
  player.LoadCutscene("scenes", "intro");
  ASSERT_EQ(player.GetEntryCount(), 1);
  EXPECT_EQ(player.GetEntry(0).name, "speech\\guard_halt.ogg");
  EXPECT_EQ(player.GetEntry(0).subtitle, u"Halt! Who goes there?");
}

// The reading makes a cutscene of its own while one plays: the playing one stays current with its
// clock and its fade.
TEST_F(DialogPlayer, ALoadWhileACutscenePlaysLetsItPlayOn) {
  Put("scenes/cutscenes/.keep", "");
  WriteTalk(Path("scenes/cutscenes/talk.cutscene"));
  CCutscene playing;
  playing.SetActive(true);
  CCutscene::LastTime = 1.25f;
  CCutscene::ScreenFadeColour[3] = 0.5f;
  CLEUserInterfaceDialogPlayer player;
  player.LoadCutscene("scenes", "talk");
  EXPECT_EQ(player.GetEntryCount(), 2);
  player.LoadCutscene("scenes", "missing");
  EXPECT_EQ(player.GetEntryCount(), 0);
  EXPECT_EQ(CCutscene::CurrentCutscene, &playing);
  EXPECT_EQ(CCutscene::LastTime, 1.25f);
  EXPECT_EQ(CCutscene::ScreenFadeColour[3], 0.5f);
  CCutscene::ScreenFadeColour[3] = 0.0f;
}

}  // namespace
