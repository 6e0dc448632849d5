/*
 * Turns a failed check into a message kept in one heap state. Depending on the options it then
 * shows a blocking box and ends the process, or logs a type 1 console line and lets the caller
 * carry on. The exit handler, registered once by the first failure, reads the same state.
 */
#include "core/log/Assert.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "core/log/Console.h"
#include "core/log/LogSettings.h"
#include "platform/system/Thread.h"
#include "platform/window/MessageBox.h"

namespace {

struct AssertionState {
  char message[65536] = {};
  bool happened = false;
  bool exitBoxShown = false;
};

// Made on the first failure and kept to process exit, so the exit handler can still read it.
AssertionState* gState = nullptr;

// Exit code of a program ended by a failed assertion.
constexpr int kAssertionExitCode = 3;

}  // namespace

void AssertionFailed(const char* expression, const char* file, int line) {
  if (!gState) {
    gState = new AssertionState;
    std::atexit(ShowLastAssertion);
  }
  gState->happened = true;
  std::snprintf(gState->message, sizeof gState->message, "Assertion falied [%s], file %s, line %d",
                expression ? expression : "", file ? file : "", line);
  if (GetLogOptions().breakOnAssert) {
    // Marks the failure as already shown, which makes ShowLastAssertion return without a box.
    gState->exitBoxShown = true;
    platform::ShowMessageBox(gState->message, "Assertion failed, program will be terminated",
                             platform::MB_OK | platform::MB_SYSTEMMODAL);
    // Raised only under a debugger: elsewhere the signal's default action would end the process
    // before the exit code below is used.
    if (platform::IsDebuggerPresent()) std::raise(SIGTRAP);
    // _Exit runs no atexit handlers and no static destructors.
    std::_Exit(kAssertionExitCode);
  }
  if (gConsole) gConsole->print(1, "%s", gState->message);
}

void ShowLastAssertion() {
  if (!gState || !gState->happened || gState->exitBoxShown) return;
  gState->exitBoxShown = true;
  platform::ShowMessageBox("Please send file <console_output.html> to programmer.", "Assertion failed",
                           platform::MB_OK | platform::MB_SYSTEMMODAL);
  if (gState->message[0]) {
    platform::ShowMessageBox(gState->message, "Last assertion message",
                             platform::MB_OK | platform::MB_SYSTEMMODAL);
  }
}

const char* GetLastAssertionMessage() {
  return gState ? gState->message : "";
}
