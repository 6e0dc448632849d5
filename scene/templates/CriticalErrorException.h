#pragma once
// CriticalErrorException: the exception of a fatal template inconsistency (too many templates, a
// template name over 60 characters, an object asked of a template that was never initialised).
//
// RaiseCriticalError shows the text in a system-modal message box captioned "Exception" (headless: the
// box is logged and answered) and then throws the exception with the same text.

#include <stdexcept>

class CriticalErrorException : public std::runtime_error {
 public:
  explicit CriticalErrorException(const char* text) : std::runtime_error(text ? text : "") {}
  const char* GetText() const { return what(); }
};

[[noreturn]] void RaiseCriticalError(const char* text);
