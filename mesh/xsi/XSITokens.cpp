/*
 * Turns an open dotXSI text stream into tokens, numbers and quoted strings, and compares object
 * names. Token reads skip separators, scan a word into a buffer shared within the thread, then
 * compare it or copy it out; numbers are converted straight from the stream. The stream position
 * is what carries over from one call to the next, so calls must follow the order of the text.
 * Skipping a block builds on seeking a token and then counts braces until they balance.
 */
#include "mesh/xsi/XSITokens.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace {

bool IsSeparator(int c) {
  // Carriage return is not in this set; the scanf conversions skip it themselves as leading white
  // space.
  return c == ' ' || c == '\t' || c == '\n' || c == ',' || c == ';';
}

void SkipSeparators(std::FILE* stream) {
  int c = std::getc(stream);
  while (c != EOF && IsSeparator(c)) c = std::getc(stream);
  if (c != EOF) std::ungetc(c, stream);
}

// Reads one "%s" token into buffer (kXSITokenBufferSize bytes); false when nothing could be read.
bool ScanToken(std::FILE* stream, char* buffer) {
  // Emptied first, so a failed scan leaves "" and not the previous token.
  buffer[0] = '\0';
  static_assert(kXSITokenBufferSize == 16384, "the width below is the buffer size minus one");
  return std::fscanf(stream, "%16383s", buffer) == 1;
}

// One token buffer per thread, reused by every operation.
struct CTokenBuffer {
  char* get() {
    // Each CTokenBuffer in a thread hands out this same array. XSISeekToken, called from
    // XSISkipTemplate, overwrites it, so a token must be used or copied before the next scan.
    thread_local char data[kXSITokenBufferSize];
    return data;
  }
};

bool AtEnd(std::FILE* stream) {
  const int c = std::getc(stream);
  if (c == EOF) return true;
  std::ungetc(c, stream);
  return false;
}

// The text after the last '.', else after a leading "MDL-", else the whole name.
const char* BaseName(const char* name) {
  // The dot is looked for first: "MDL-x.arm" gives "arm", as does "MDL-arm" by the second rule.
  if (const char* dot = std::strrchr(name, '.')) return dot + 1;
  if (std::strncmp(name, "MDL-", 4) == 0) return name + 4;
  return name;
}

bool SamePrefix(const char* a, const char* b, size_t n, bool exactCase) {
  return exactCase ? std::strncmp(a, b, n) == 0 : strncasecmp(a, b, n) == 0;
}

}  // namespace

bool XSIReadToken(std::FILE* stream, std::string& out) {
  SkipSeparators(stream);
  CTokenBuffer buffer;
  if (!ScanToken(stream, buffer.get())) {
    if (std::feof(stream)) return false;
    out.clear();
    return false;
  }
  out = buffer.get();
  return !out.empty();
}

bool XSIExpectToken(std::FILE* stream, const char* text) {
  SkipSeparators(stream);
  CTokenBuffer buffer;
  // The result can be ignored: after a failed scan the buffer is empty and matches no non-empty
  // text.
  ScanToken(stream, buffer.get());
  return std::strcmp(buffer.get(), text) == 0;
}

bool XSIReadTokenIs(std::FILE* stream, const char* text) {
  // This looks at the very next character without skipping separators, so trailing blanks do not
  // count as the end here.
  if (AtEnd(stream)) return false;
  return XSIExpectToken(stream, text);
}

bool XSISeekToken(std::FILE* stream, const char* text, bool expectOnly) {
  CTokenBuffer buffer;
  for (;;) {
    SkipSeparators(stream);
    if (!ScanToken(stream, buffer.get())) return false;
    if (std::strcmp(buffer.get(), text) == 0) return true;
    // The token that did not match has been consumed.
    if (expectOnly) return false;
  }
}

bool XSIReadQuotedString(std::FILE* stream, std::string& out) {
  SkipSeparators(stream);
  int c = std::getc(stream);
  while (c != EOF && c != '"') c = std::getc(stream);
  if (c == EOF) return false;
  std::string text;
  for (c = std::getc(stream); c != EOF && c != '"'; c = std::getc(stream)) {
    // Characters beyond the limit are still read, so the stream ends up after the closing quote
    // even when the text is cut.
    if (text.size() < static_cast<size_t>(kXSITokenBufferSize - 1)) text.push_back(static_cast<char>(c));
  }
  out = std::move(text);
  return true;
}

bool XSIReadQuotedToken(std::FILE* stream, std::string& out) {
  SkipSeparators(stream);
  CTokenBuffer buffer;
  if (!ScanToken(stream, buffer.get())) return false;
  const char* token = buffer.get();
  if (token[0] != '"') return false;
  const char* close = std::strchr(token + 1, '"');
  // A token stops at white space, so quoted text with a space in it has no second quote here and
  // fails, with its first word consumed.
  if (!close) return false;
  // Whatever follows the second quote is dropped: the token "arm"; with its quotes and semicolon
  // stores arm.
  out.assign(token + 1, close);
  return true;
}

// A failed conversion may have taken the start of a word that looked like a number ("na" of "name"
// for "nan"); the stream goes back to where the word began.
template <typename T>
bool ScanNumber(std::FILE* stream, const char* format, T& out) {
  SkipSeparators(stream);
  const long start = std::ftell(stream);
  T value;
  if (std::fscanf(stream, format, &value) != 1) {
    // A stream that cannot tell its position gives -1 and is not moved back.
    if (start >= 0) std::fseek(stream, start, SEEK_SET);
    return false;
  }
  out = value;
  return true;
}

bool XSIReadFloat(std::FILE* stream, float& out) {
  return ScanNumber(stream, "%f", out);
}

bool XSIReadInt(std::FILE* stream, int& out) {
  return ScanNumber(stream, "%d", out);
}

bool XSIReadVector(std::FILE* stream, Vector& out) {
  float x, y, z;
  // Out is written only when all three are read, but numbers read before a failure stay consumed.
  if (!XSIReadFloat(stream, x) || !XSIReadFloat(stream, y) || !XSIReadFloat(stream, z)) return false;
  out = Vector(x, y, z, 1.0f);
  return true;
}

bool XSIReadMatrix(std::FILE* stream, Matrix& out) {
  std::string brace;
  XSIReadToken(stream, brace);
  // Filled separately so that a matrix that breaks off leaves out untouched.
  Matrix read;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (!XSIReadFloat(stream, read.m[r][c])) return false;
    }
  }
  XSIReadToken(stream, brace);
  out = read;
  return true;
}

bool XSISkipTemplate(std::FILE* stream) {
  CTokenBuffer buffer;
  if (!XSISeekToken(stream, "{", false)) return false;
  // For "Mesh { A { } }" the seek stops after the first brace at depth 1; the rest takes it to 2,
  // 1 and 0. Only a brace standing alone as a token counts, so "A{" would not.
  int depth = 1;
  while (depth > 0) {
    SkipSeparators(stream);
    if (!ScanToken(stream, buffer.get())) return false;
    if (std::strcmp(buffer.get(), "{") == 0) {
      ++depth;
    } else if (std::strcmp(buffer.get(), "}") == 0) {
      --depth;
    }
  }
  return true;
}

bool XSINamesMatch(const char* a, const char* b, bool exactCase) {
  if (!a || !b) return false;
  const size_t lengthA = std::strlen(a);
  const size_t lengthB = std::strlen(b);
  if (lengthA == lengthB && SamePrefix(a, b, lengthA, exactCase)) return true;
  const char* baseA = BaseName(a);
  const char* baseB = BaseName(b);
  const size_t baseLengthA = std::strlen(baseA);
  const size_t baseLengthB = std::strlen(baseB);
  if (baseLengthA == baseLengthB) {
    // Names of equal length that differ whole do not match by their bases alone.
    if (lengthA == lengthB) return false;
  } else {
    const char* longer = baseLengthA > baseLengthB ? baseA : baseB;
    const size_t shorter = baseLengthA > baseLengthB ? baseLengthB : baseLengthA;
    // "arm" and "arm_1" pass: at index 3 stands '_' and at 4 a digit. "arm_left" fails. Only the
    // first character after '_' is tested, and it is read only once '_' is found, so it is at
    // worst the terminator.
    if (longer[shorter] != '_' || !std::isdigit(static_cast<unsigned char>(longer[shorter + 1])))
      return false;
  }
  // Compares over the shorter base; "MDL-arm" and "arm" both reduce to "arm" and match.
  return SamePrefix(baseA, baseB, baseLengthA < baseLengthB ? baseLengthA : baseLengthB, exactCase);
}
