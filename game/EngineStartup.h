#pragma once
// Engine start-up in five phases around the creation of the main window, and the release in reverse.
// Phases 0 and 1 run before the window exists; phase 2 needs the window and its GL context. Main thread.

#include <string>

struct SDL_Window;

// Runs one phase (0 to 4) for the engine mode (0 editor, 1 agent, 2 game).
void EngineStartup(int engineMode, int phase, SDL_Window* window = nullptr);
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
