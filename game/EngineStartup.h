#pragma once
// Engine start-up in five phases around the creation of the main window, and the release in reverse.
// Phases 0 and 1 run before the window exists; phase 2 needs the window and its GL context. Main thread.

#include <string>

struct SDL_Window;

// Runs one phase (0 to 4) for the engine mode (0 editor, 1 agent, 2 game) and logs
// "Start-up phase %d: %.3f s, at %.3f s" (its own time, and the time since the program started); phase 0
// first logs "Program start at %.6f s of the monotonic clock" (when the program's clock started).
// Phase 2 starts the sound thread without waiting for its device: the wait (FinishSoundStart) comes
// with phase 3 at the latest, after the intro's pictures, which need no sound unless intro music plays.
void EngineStartup(int engineMode, int phase, SDL_Window* window = nullptr);
// The end of phase 2's sound start: waits for the thread's device and initialises the engine (once).
void FinishSoundStart();
// Seconds since the program started (its static objects were made).
double SecondsSinceProgramStart();
// Start-up's two marks in the log, each once a run (ForgetStartupNotes, at the game's start, forgets
// them): "First picture (<what>) at %.3f s" for the first frame that shows more than black, and
// "First frame of the level at %.3f s" for the first frame drawn after the level started (also a
// first picture when no intro came before it).
void NoteFirstPicture(const char* what);
void NoteLevelFrame();
void ForgetStartupNotes();
// Releases everything the phases made, in reverse order.
void EngineRelease();

// The program's own folder: GAME_PROGRAM_DIR when set (tests give each run its own), else the folder
// of the executable.
std::string ProgramFolder();

// Whether a texture registered now is a run-time registration, worth the texture manager's warning: the
// game runs and is not loading a scene (the first level's load and start, a level switch and a savegame
// load run in game state GAME_STATE_LOADING). Installed as the texture manager's query in phase 2.
bool IsRuntimeTextureRegistration();

// SSE support word: 2 when the processor executes SSE instructions (always on x86_64), 0 otherwise.
int ProbeSSE();
extern int gSSESupport;
