// Writes the demo level's cutscenes:
//   make_demo_cutscene <data folder>
// into <data folder>/scenes/demo.scene/cutscenes/, both with the default playback flags:
// - intro.cutscene (3 s, played by the level at a new game's begin): a camera key at 0 s and a linear
//   one at 1.5 s sweeping over the level's patrol (then still), a fade in from black over the first
//   second, a script line at 0 s that logs the intro's start, the demo music over the 3 s, the level's
//   "Mover" box carried along the patrol's first side at an even speed in 1.5 s and the guard's call
//   (sounds/speech/guard_halt.ogg) with its subtitle from 0.5 s;
// - gate.cutscene (4 s, played by the trigger box in the gate when the player enters it): a camera ride
//   past the gate from 0 s to 2 s (then still), a fade in from black over the first half second, a
//   script line at 0 s, the demo music as its cue over the 4 s and the hero's line
//   (sounds/speech/gate_line.ogg, 1.6 s: make_demo_music --speech <file> 1.6) with its subtitle from 1 s.
// The still ends keep the cutscenes' later frames the same while the music's start shifts their clock
// by a frame or so. The output is the same on every run.
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/storage/FileSystem.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneCharacterActions.h"
#include "cutscene/CutsceneMeshActions.h"
#include "cutscene/CutsceneMusicAction.h"
#include "cutscene/CutscenePictureActions.h"
#include "cutscene/CutsceneScriptActions.h"

namespace {

// A linear camera key at the start, from the eye to the target.
CCutsceneActionCameraCtrl* Key(float start, const CVector3& eye, const CVector3& target) {
  auto* key = new CCutsceneActionCameraCtrl();
  key->SetStartTime(start);
  key->Interpolation = CCutsceneActionCameraCtrl::LINEAR;
  key->Pose.fieldOfView = 60.0f * 3.14159265f / 180.0f;  // radians: 60 degrees
  key->Pose.eye = eye;
  key->Pose.target = target;
  return key;
}

// An intro key, looking at the middle of the level's patrol from eye x.
CCutsceneActionCameraCtrl* Key(float start, float eyeX) {
  return Key(start, CVector3(eyeX, 40.0f, 3940.0f), CVector3(4000.0f, 0.0f, 4000.0f));
}

CCutsceneActionScreenFade* FadeIn(float length) {
  auto* fade = new CCutsceneActionScreenFade();
  fade->SetLength(length);
  fade->BeginAlpha = 1.0f;
  fade->EndAlpha = 0.0f;
  fade->TrackNumber = 1;
  return fade;
}

CCutsceneActionLuaScript* Line(const char* script) {
  auto* line = new CCutsceneActionLuaScript();
  line->TrackNumber = 2;
  line->SetScript(script);
  return line;
}

CCutsceneActionMusic* Music(float length) {
  auto* music = new CCutsceneActionMusic();
  music->SetMusicFile("music\\demo_music");
  music->SetLength(length);
  music->TrackNumber = 3;
  return music;
}

CCutsceneActionSpeech* Speech(float start, const char* speaker, const char16_t* text, const char* file) {
  auto* speech = new CCutsceneActionSpeech();
  speech->TrackNumber = 5;
  speech->SetStartTime(start);
  speech->SetSpeech(speaker, text, file);
  return speech;
}

// Saves the cutscene into the folder; false after the error is written.
bool Save(CCutscene& cutscene, const std::filesystem::path& folder, const char* name) {
  const std::string path = (folder / name).string();
  if (const char* error = cutscene.Save(path.c_str(), nullptr)) {
    std::fprintf(stderr, "make_demo_cutscene: %s: %s\n", path.c_str(), error);
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_cutscene <data folder>\n");
    return 2;
  }
  const std::filesystem::path folder =
      std::filesystem::absolute(std::filesystem::path(argv[1]) / "scenes" / "demo.scene" / "cutscenes");
  std::filesystem::create_directories(folder);
  CFileSystem files;
  gFileSystem = &files;
  // In ascending start times, as the timeline reads them.
  CCutscene intro;
  intro.TotalTime = 3.0f;
  intro.AddAction(Key(0.0f, 3940.0f));
  intro.AddAction(FadeIn(1.0f));
  intro.AddAction(Line("gConsole:print('Demo level: intro cutscene')"));
  intro.AddAction(Music(3.0f));
  auto* move = new CCutsceneActionMove();
  move->TrackNumber = 4;
  move->SetTargetName("Mover");
  move->SetLength(1.5f);
  move->Mode = CCutsceneActionMove::MODE_AUTO_VELOCITY;
  move->GetKeys()[0].position = CVector3(3980.0f, 0.0f, 3980.0f);
  move->GetKeys()[1].position = CVector3(4020.0f, 0.0f, 3980.0f);
  intro.AddAction(move);
  intro.AddAction(Speech(0.5f, "Guard", u"Halt! Who goes there?", "speech\\guard_halt.ogg"));
  intro.AddAction(Key(1.5f, 4060.0f));

  // The gate (3950, 0, 4070), seen from the level's side.
  CCutscene gate;
  gate.TotalTime = 4.0f;
  const CVector3 gateView(3950.0f, 12.0f, 4070.0f);
  gate.AddAction(Key(0.0f, CVector3(3905.0f, 26.0f, 4010.0f), gateView));
  gate.AddAction(FadeIn(0.5f));
  gate.AddAction(Line("gConsole:print('Demo level: gate cutscene')"));
  gate.AddAction(Music(4.0f));
  gate.AddAction(Speech(1.0f, "Hero", u"The gate stands open.", "speech\\gate_line.ogg"));
  gate.AddAction(Key(2.0f, CVector3(3975.0f, 26.0f, 4005.0f), gateView));

  const bool saved = Save(intro, folder, "intro.cutscene") && Save(gate, folder, "gate.cutscene");
  gFileSystem = nullptr;
  return saved ? 0 : 1;
}
