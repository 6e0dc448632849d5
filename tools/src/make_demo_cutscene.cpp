// Writes the demo level's intro cutscene:
//   make_demo_cutscene <data folder>
// into <data folder>/scenes/demo.scene/cutscenes/intro.cutscene: the default playback flags, a camera
// key at 0 s and a linear one at 2 s sweeping over the level's patrol, a fade in from black over the
// first second, a script line at 0 s that logs the intro's start, the demo music over the 2 s, the
// level's "Mover" box carried along the patrol's first side at an even speed and the guard's call
// (sounds/speech/guard_halt.ogg) with its subtitle from 0.5 s. The output is the same on every run.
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

// A linear camera key at the start, looking at the middle of the level's patrol from eye x.
CCutsceneActionCameraCtrl* Key(float start, float eyeX) {
  auto* key = new CCutsceneActionCameraCtrl();
  key->SetStartTime(start);
  key->Interpolation = CCutsceneActionCameraCtrl::LINEAR;
  key->Pose.fieldOfView = 60.0f * 3.14159265f / 180.0f;  // radians: 60 degrees
  key->Pose.eye = CVector3(eyeX, 40.0f, 3940.0f);
  key->Pose.target = CVector3(4000.0f, 0.0f, 4000.0f);
  return key;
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
  CCutscene intro;
  intro.TotalTime = 2.0f;
  // In ascending start times, as the timeline reads them.
  intro.AddAction(Key(0.0f, 3940.0f));
  auto* fade = new CCutsceneActionScreenFade();
  fade->SetLength(1.0f);
  fade->BeginAlpha = 1.0f;
  fade->EndAlpha = 0.0f;
  fade->TrackNumber = 1;
  intro.AddAction(fade);
  auto* line = new CCutsceneActionLuaScript();
  line->TrackNumber = 2;
  line->SetScript("gConsole:print('Demo level: intro cutscene')");
  intro.AddAction(line);
  auto* music = new CCutsceneActionMusic();
  music->SetMusicFile("music\\demo_music");
  music->SetLength(2.0f);
  music->TrackNumber = 3;
  intro.AddAction(music);
  auto* move = new CCutsceneActionMove();
  move->TrackNumber = 4;
  move->SetTargetName("Mover");
  move->SetLength(2.0f);
  move->Mode = CCutsceneActionMove::MODE_AUTO_VELOCITY;
  move->GetKeys()[0].position = CVector3(3980.0f, 0.0f, 3980.0f);
  move->GetKeys()[1].position = CVector3(4020.0f, 0.0f, 3980.0f);
  intro.AddAction(move);
  auto* call = new CCutsceneActionSpeech();
  call->TrackNumber = 5;
  call->SetStartTime(0.5f);
  call->SetSpeech("Guard", u"Halt! Who goes there?", "speech\\guard_halt.ogg");
  intro.AddAction(call);
  intro.AddAction(Key(2.0f, 4060.0f));
  const std::string path = (folder / "intro.cutscene").string();
  const char* error = intro.Save(path.c_str(), nullptr);
  gFileSystem = nullptr;
  if (error) {
    std::fprintf(stderr, "make_demo_cutscene: %s\n", error);
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}
