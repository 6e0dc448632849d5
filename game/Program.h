#pragma once
// The program: the command line, the main window and its procedure, the start-up around the window's
// creation, and the main loop with its pending start, shutdown and display-change branches.

#include <cstdint>
#include <string>

struct CCommandLine {
  bool fullscreen = true;   // "window" clears it
  bool consoleKey = false;  // "console" sets it
};

// Splits the line into tokens at blanks, tabs and slashes; "window" and "console" count in any case.
CCommandLine ParseCommandLine(const std::string& line);

// The exit code of a run that ended normally but could not write a file it keeps (settings, key
// bindings, savegames, the current-save folder, the log): a launcher sees that something was lost.
constexpr int kExitUnsavedFiles = 2;

// Runs the game; the exit code of the process: 0, kExitUnsavedFiles, or 1 when the main window could
// not be made.
int GameMain(const std::string& commandLine);

// Runs the program as a computation-farm agent: the start-up phases in agent mode (no font manager,
// no GL work, profile "standard") with a hidden window, then only the farm (the local agent pumped)
// until SIGINT or SIGTERM, and the release. The exit code as GameMain's.
int FarmAgentMain(const std::string& commandLine);

// Asks the running game to end as the user's system would (SIGINT, SIGTERM): the running flag is
// cleared at the next turn of the main loop and the engine is released in order.
void RequestGameQuit();

// True from a quit request (RequestGameQuit, SIGINT, SIGTERM) until GameMain returns: waits that would
// hold the end poll it. Any thread.
bool IsGameQuitRequested();
// Forgets a quit request (GameMain does as it returns).
void ClearGameQuitRequest();
// Sleeps up to `milliseconds` in steps of at most 50 ms and returns early once a quit is requested; true
// when it slept the whole time.
bool SleepUnlessQuitRequested(uint32_t milliseconds);
