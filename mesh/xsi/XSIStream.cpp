// CXSIStream: the parsed stream with its first fault, and the process-wide dotXSI state.
#include <cstdarg>
#include <cstring>

#include "mesh/xsi/XSIScene.h"
#include "mesh/xsi/XSITokens.h"

namespace {
// Both settings hold until the next setter call; nothing in CXSIStream reads or resets them here.
int gXSIVersion = 1;
bool gXSIAnimationOnly = false;
}  // namespace

int GetXSIVersion() {
  return gXSIVersion;
}
void SetXSIVersion(int version) {
  gXSIVersion = version;
}
void SetXSIAnimationOnlyMode(bool on) {
  gXSIAnimationOnly = on;
}
bool GetXSIAnimationOnlyMode() {
  return gXSIAnimationOnly;
}

// Measures the file once, because CountFits later weighs counts against size_. The read position
// is put back, so parsing starts where the caller left the stream, not at its beginning.
CXSIStream::CXSIStream(std::FILE* stream, const char* fileName)
    : file(stream), name(fileName ? fileName : "") {
  if (file) {
    const long at = std::ftell(file);
    if (std::fseek(file, 0, SEEK_END) == 0) size_ = std::ftell(file);
    std::fseek(file, at, SEEK_SET);
  }
}

int CXSIStream::LineAt(long position) {
  if (!file || position < 0) return 0;
  const long at = std::ftell(file);
  std::clearerr(file);
  std::fseek(file, 0, SEEK_SET);
  int line = 1;
  for (long i = 0; i < position; ++i) {
    const int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\n') ++line;
  }
  std::fseek(file, at, SEEK_SET);
  return line;
}

namespace {
std::string Format(const char* format, va_list args) {
  // vsnprintf cuts the message at 511 characters plus the terminator.
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}
}  // namespace

bool CXSIStream::FailAt(long position, const char* templateName, const char* format, ...) {
  // The first fault wins: later ones return at once, so error_ keeps naming the place where
  // parsing went wrong. The result is false on both paths, which lets callers return the call
  // itself.
  if (failed_) return false;
  va_list args;
  va_start(args, format);
  const std::string what = Format(format, args);
  va_end(args);
  failed_ = true;
  error_ = name + ", line " + std::to_string(LineAt(position)) + ", " + (templateName ? templateName : "") +
           ": " + what;
  return false;
}

bool CXSIStream::Fail(const char* templateName, const char* format, ...) {
  if (failed_) return false;
  // The position is taken before LineAt moves the stream.
  const long position = file ? std::ftell(file) : 0;
  va_list args;
  va_start(args, format);
  const std::string what = Format(format, args);
  va_end(args);
  // The text is already formatted, so it goes through "%s"; a percent sign inside it would
  // otherwise be read as a conversion.
  return FailAt(position, templateName, "%s", what.c_str());
}

bool CXSIStream::CountFits(int64_t count, int64_t numbersPerItem, const char* templateName,
                           const char* what) {
  if (failed_) return false;
  const long at = file ? std::ftell(file) : 0;
  const int64_t left = size_ > at ? size_ - at : 0;
  if (count < 0) return Fail(templateName, "a negative %s count (%lld)", what, static_cast<long long>(count));
  // A number takes at least one digit and one separator, and the last needs no separator, so the
  // bytes left hold at most (left + 1) / 2 numbers. With 11 bytes left and 3 numbers per item the
  // limit is 12 / 6 = 2 items. Dividing the space keeps a huge count from overflowing a product.
  if (numbersPerItem > 0 && count > (left + 1) / (2 * numbersPerItem)) {
    return Fail(templateName, "a %s count (%lld) larger than the file can hold", what,
                static_cast<long long>(count));
  }
  return true;
}

bool CXSIStream::Int(int& out, const char* templateName, const char* what) {
  if (failed_) return false;
  if (XSIReadInt(file, out)) return true;
  // AtEnd is asked only after a failed read, to tell a truncated file from a wrong word.
  return AtEnd() ? Fail(templateName, "the file ends before %s", what)
                 : Fail(templateName, "%s expected", what);
}

bool CXSIStream::Float(float& out, const char* templateName, const char* what) {
  if (failed_) return false;
  if (XSIReadFloat(file, out)) return true;
  return AtEnd() ? Fail(templateName, "the file ends before %s", what)
                 : Fail(templateName, "%s expected", what);
}

bool CXSIStream::Floats(float* out, int count, const char* templateName, const char* what) {
  for (int i = 0; i < count; ++i) {
    // Elements read before a fault stay written in out.
    if (!Float(out[i], templateName, what)) return false;
  }
  return true;
}

bool CXSIStream::Token(std::string& out, const char* templateName, const char* what) {
  if (failed_) return false;
  if (XSIReadToken(file, out)) return true;
  return Fail(templateName, "the file ends before %s", what);
}

bool CXSIStream::Quoted(std::string& out, const char* templateName, const char* what) {
  if (failed_) return false;
  if (XSIReadQuotedString(file, out)) return true;
  return Fail(templateName, "the file ends before %s", what);
}

bool CXSIStream::Expect(const char* text, const char* templateName) {
  if (failed_) return false;
  // The end is tested first because XSIExpectToken consumes a token and reports a mismatch and an
  // empty stream alike.
  if (AtEnd()) return Fail(templateName, "the file ends before \"%s\"", text);
  if (XSIExpectToken(file, text)) return true;
  return Fail(templateName, "\"%s\" expected", text);
}

bool CXSIStream::SkipTemplate(const char* templateName) {
  if (failed_) return false;
  if (XSISkipTemplate(file)) return true;
  return Fail(templateName, "the file ends before the closing brace");
}

bool CXSIStream::AtEnd() {
  // Looks past separators, which stay consumed; the first other character is pushed back for the
  // next read.
  int c = std::getc(file);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ';') c = std::getc(file);
  if (c == EOF) return true;
  std::ungetc(c, file);
  return false;
}
