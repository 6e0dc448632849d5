#pragma once
// The wall-clock budget of the running test. Tests that wait for a program (an event in its log, a file
// it writes, its exit) wait for the event itself, never for a figure of seconds of their own: on a slow or
// loaded machine a wait only takes longer. The budget only ends a wait whose event never comes, so that a
// hung program fails its test well inside ctest's limit for it.

#include <chrono>
#include <functional>

namespace test {

// When the running test's waits give up: its start plus ENGINE_TEST_WAIT_BUDGET seconds (default 600).
std::chrono::steady_clock::time_point TestDeadline();

// Polls `done` every `poll` until it holds (true) or the test's deadline passes (false).
bool WaitUntilDeadline(const std::function<bool()>& done,
                       std::chrono::milliseconds poll = std::chrono::milliseconds(50));

}  // namespace test
