#pragma once
// Assertion reporting.
//
// A failed check becomes an error line on the console ("Assertion falied [...]"), or, when the Engine
// group's Break_on_assert is on, a blocking box after which the program ends. At exit, when any check
// failed, a box asks for the console log and another shows the last message. Any thread.

void AssertionFailed(const char* expression, const char* file, int line);

// Registered to run at process exit by the first failed assertion.
void ShowLastAssertion();

// The last assertion message ("" when none failed).
const char* GetLastAssertionMessage();

#define ENGINE_ASSERT(expression) \
  ((expression) ? static_cast<void>(0) : AssertionFailed(#expression, __FILE__, __LINE__))
