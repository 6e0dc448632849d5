/*
 * Reads lines, UTF-16 lines, words and scanf-style values from a stream opened by the virtual file
 * system. An input file always holds a stream: while closed it is the null stream, so the reading
 * methods need no null check. Each formatted read builds a short-lived scanner that walks the
 * format, looks at bytes in the stream's window and takes them once they are accepted. Position is
 * kept by the stream alone, so line reads, seeks and scans can be mixed, and each goes on where
 * the last one stopped.
 */
#include "core/storage/InputFile.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/log/Console.h"
#include "core/storage/FileSystem.h"

namespace {

// Atomic because it may be replaced while another thread opens a file; null means that opens are
// not reported.
std::atomic<CInputFile::TGameRunningQuery> gGameRunningQuery{nullptr};

// The C library's white space in the "C" locale: blank, tab, LF, VT, FF and CR.
inline bool IsSpace(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == ' ' || (u >= '\t' && u <= '\r');
}

// The formatted reader: one call of CInputFile::Scanf.
class CScanner {
 public:
  CScanner(CFileStream& stream, const CScanArg* args, size_t count)
      : stream_(stream), args_(args), count_(count) {}

  int Run(const char* format);
  // One "%s" conversion into the (only) argument.
  bool ScanWordArgument() { return ScanWord(-1, false); }

 private:
  // MOD_LONG is accepted but changes nothing: the width of the stored value comes from the
  // argument's size. Only MOD_SUPPRESS and MOD_SHORT are tested.
  enum EModifier { MOD_NONE, MOD_SUPPRESS, MOD_SHORT, MOD_LONG };

  // The next character with CR LF folded, looked at in the stream's window and not taken yet; false
  // at the end. Accept takes it; Leave leaves it unread as a pushed-back character would be: of a
  // CR LF the CR is taken and the LF stays.
  bool Peek(char& c) {
    // Looking may refill the window, so pointers obtained from Window before a Peek must not be
    // used after it.
    if (stream_.Fetch(1) == 0) return false;
    const char b = *stream_.Window();
    if (b != '\r') {
      c = b;
      span_ = 1;
      return true;
    }
    return PeekCr(c);
  }
  bool PeekCr(char& c);
  void Accept() {
    if (span_ > 0) stream_.Take(span_);
  }
  void Leave() {
    if (span_ == 2) {
      // Callers do not count this CR. The LF is counted when it is read later, so a CR LF adds one
      // to consumed_ whether it is accepted or left.
      stream_.Take(1);
    } else if (span_ == 0) {
      stream_.UngetChar(slowChar_);
    }
  }
  // One byte as it stands (no folding).
  bool ReadRaw(char& c) {
    if (stream_.Fetch(1) == 0) return false;
    c = *stream_.Window();
    stream_.Take(1);
    return true;
  }
  void SkipWhitespace();
  // The next argument when it has the wanted kind; logs and gives null otherwise.
  const CScanArg* Take(char letter, bool wantText);

  bool ScanNumber(char letter, int width, EModifier modifier);
  bool ScanWord(int width, bool suppress);
  bool ScanChars(int width, bool suppress);
  bool ScanSet(const char*& format, int width, bool suppress);
  bool StoreCount(EModifier modifier);

  CFileStream& stream_;
  const CScanArg* args_;
  size_t count_;
  // Index of the next argument. It advances even when the argument turns out not to fit, which is
  // why the messages can print it as a one-based number.
  size_t next_ = 0;
  // The result of Run. Suppressed conversions and "%n" do not raise it.
  int assigned_ = 0;
  // Characters taken so far by this call, for "%n"; a folded CR LF counts as one.
  int consumed_ = 0;
  // The bytes the peeked character spans in the window (1, or 2 for a CR LF); 0 when it was read
  // already (slowChar_, to be pushed back by Leave).
  int32_t span_ = 1;
  char slowChar_ = 0;
};

// Stores the low bytes of the value, so one routine serves signed and unsigned types of each size:
// 300 into a one-byte destination leaves 44. No range check happens here; clamping to 32 bits is
// done by ScanNumber.
void StoreInteger(const CScanArg& arg, int64_t value) {
  switch (arg.size) {
    case 1: {
      const auto v = static_cast<uint8_t>(value);
      std::memcpy(arg.pointer, &v, 1);
      break;
    }
    case 2: {
      const auto v = static_cast<uint16_t>(value);
      std::memcpy(arg.pointer, &v, 2);
      break;
    }
    case 4: {
      const auto v = static_cast<uint32_t>(value);
      std::memcpy(arg.pointer, &v, 4);
      break;
    }
    default: {
      // A wider destination keeps the value's sign as the conversion gave it.
      const int64_t v = arg.isSigned ? value : static_cast<int64_t>(static_cast<uint64_t>(value));
      std::memcpy(arg.pointer, &v, 8);
      break;
    }
  }
}

// The argument must already be known to be a floating one: a size that matches neither float nor
// double is written as a long double.
void StoreFloat(const CScanArg& arg, double value) {
  if (arg.size == sizeof(float)) {
    *static_cast<float*>(arg.pointer) = static_cast<float>(value);
  } else if (arg.size == sizeof(double)) {
    *static_cast<double*>(arg.pointer) = value;
  } else {
    *static_cast<long double*>(arg.pointer) = value;
  }
}

// The characters of a text destination; once a buffer is full the rest is dropped.
struct CTextSink {
  explicit CTextSink(const CScanArg* arg) : arg_(arg) {}
  void Put(char c) { Put(&c, 1); }
  void Put(const char* text, size_t count) {
    // A suppressed conversion has no argument; its characters are consumed by the caller and
    // vanish here.
    if (!arg_) return;
    if (arg_->kind == CScanArg::KIND_STRING) {
      static_cast<std::string*>(arg_->pointer)->append(text, count);
      return;
    }
    if (arg_->capacity != 0) {
      // One place stays reserved for the terminator: with capacity 8 and 5 stored, 2 more fit.
      // Testing stored_ + 1 first keeps the unsigned subtraction from wrapping. Capacity 0 means
      // an unknown size and skips the limit, so the conversion's width has to bound the text.
      const size_t room = stored_ + 1 < arg_->capacity ? arg_->capacity - 1 - stored_ : 0;
      if (count > room) count = room;
    }
    std::memcpy(static_cast<char*>(arg_->pointer) + stored_, text, count);
    stored_ += count;
  }
  void Terminate() {
    if (arg_ && arg_->kind == CScanArg::KIND_CHARS) static_cast<char*>(arg_->pointer)[stored_] = '\0';
  }
  // Needed because Put appends to a string; without it the text would follow the old contents.
  void Begin() {
    if (arg_ && arg_->kind == CScanArg::KIND_STRING) static_cast<std::string*>(arg_->pointer)->clear();
  }
  const CScanArg* arg_;
  size_t stored_ = 0;
};

bool CScanner::PeekCr(char& c) {
  if (stream_.Fetch(2) >= 2) {
    const bool lf = stream_.Window()[1] == '\n';
    c = lf ? '\n' : '\r';
    span_ = lf ? 2 : 1;
    return true;
  }
  // A CR with nothing behind it in the window (the end of the stream, or a pushed-back CR): read it
  // and the byte after it one by one, pushing that byte back unless it is the LF.
  char cr = '\r';
  stream_.ReadChar(cr);
  c = '\r';
  char next;
  if (stream_.ReadChar(next)) {
    if (next == '\n') {
      c = '\n';
    } else {
      stream_.UngetChar(next);
    }
  }
  // Both bytes have left the stream by now, so Accept has nothing to take, and Leave must push
  // back the folded character.
  span_ = 0;
  slowChar_ = c;
  return true;
}

// Skips whole runs inside the window and refills it when a run reaches its end. A CR stops the run
// although it is white space, because only Peek can tell whether an LF follows and the pair counts
// once.
void CScanner::SkipWhitespace() {
  for (;;) {
    const int32_t have = stream_.Fetch(1);
    if (have == 0) return;
    const char* at = stream_.Window();
    int32_t n = 0;
    while (n < have && at[n] != '\r' && IsSpace(at[n])) ++n;
    consumed_ += n;
    stream_.Take(n);
    if (n == have) continue;
    if (at[n] != '\r') return;
    char c;
    Peek(c);  // a CR or a CR LF: one character
    Accept();
    ++consumed_;
  }
}

// A null result ends the scan, so a bad argument list costs the remaining conversions but never
// writes through a pointer of the wrong kind. Integer against floating is not settled here, except
// for "%n", which needs an integer; ScanNumber checks the rest.
const CScanArg* CScanner::Take(char letter, bool wantText) {
  if (next_ >= count_) {
    if (gConsole) gConsole->print(1, "CInputFile::Scanf: no argument for the conversion %%%c", letter);
    return nullptr;
  }
  const CScanArg& arg = args_[next_++];
  const bool isText = arg.kind == CScanArg::KIND_CHARS || arg.kind == CScanArg::KIND_STRING;
  const bool fits = wantText ? isText : !isText && (arg.kind == CScanArg::KIND_INTEGER || letter != 'n');
  if (!fits) {
    if (gConsole) {
      gConsole->print(1, "CInputFile::Scanf: argument %d does not fit the conversion %%%c",
                      static_cast<int>(next_), letter);
    }
    return nullptr;
  }
  return &arg;
}

// Collects the longest run of fitting characters into a local field, then converts it with strtod
// or strtoull. The argument is checked before any input is read, so a mismatch leaves the stream
// untouched.
bool CScanner::ScanNumber(char letter, int width, EModifier modifier) {
  // Room for the default width of 40, a sign and the terminator; wider fields are limited to it.
  constexpr int kFieldSize = 64;
  const bool isFloat = letter == 'e' || letter == 'f' || letter == 'g' || letter == 'E' || letter == 'G';
  const bool suppress = modifier == MOD_SUPPRESS;
  const CScanArg* arg = nullptr;
  if (!suppress) {
    arg = Take(letter, false);
    if (!arg) return false;
    const bool argIsFloat = arg->kind == CScanArg::KIND_FLOAT;
    if (argIsFloat != isFloat) {
      if (gConsole) {
        gConsole->print(1, "CInputFile::Scanf: argument %d does not fit the conversion %%%c",
                        static_cast<int>(next_), letter);
      }
      return false;
    }
  }
  if (width < 0) width = 40;
  // At most 62 characters are accepted and each stores at most one, so the terminator always fits
  // into the 64-byte field.
  if (width > kFieldSize - 2) width = kFieldSize - 2;
  SkipWhitespace();
  if (width == 0) return false;
  char c;
  bool have = Peek(c);
  if (!have) return false;

  char field[kFieldSize];
  int length = 0;
  // Differs from length once an "x" is dropped: the width and consumed_ go by used, the conversion
  // by length.
  int used = 0;
  // Takes the character looked at and looks at the next one while the width lasts.
  auto advance = [&]() {
    Accept();
    have = used < width && Peek(c);
  };
  bool signOnly = false;
  if (c == '+' || c == '-') {
    field[length++] = c;
    ++used;
    signOnly = true;
    advance();
  }
  int base = 10;
  if (letter == 'o') base = 8;
  if (letter == 'x' || letter == 'X' || letter == 'p') base = 16;
  // Finds the base from the prefix. For "%i", "0x1F" becomes the field "01F" in base 16 (31) and
  // "010" is read in base 8 (8). The zero is kept as a digit, so a plain "0" is already a complete
  // number.
  if ((letter == 'i' || base == 16) && have && c == '0') {
    field[length++] = '0';
    ++used;
    signOnly = false;
    advance();
    if (have && (c == 'x' || c == 'X')) {
      ++used;  // consumed, not kept
      base = 16;
      advance();
    } else if (letter == 'i') {
      base = 8;
    }
  }
  bool seenDot = false;
  bool seenExponent = false;
  while (have) {
    bool valid;
    char stored = c;
    if (isFloat) {
      if (c >= '0' && c <= '9') {
        valid = true;
      } else if (c == '.') {
        valid = !seenDot && !seenExponent;
        seenDot = true;
      } else if (c == 'e' || c == 'E') {
        valid = !seenExponent && length > 0;
        seenExponent = true;
        // Stored in lower case so that the sign test below has one letter to look for.
        stored = 'e';
      } else if (c == '+' || c == '-') {
        // Past the start a sign belongs to the number only right after the exponent letter: "1e-3"
        // is one number, while "1-2" stops after the 1.
        valid = length > 0 && field[length - 1] == 'e';
      } else {
        valid = false;
      }
    } else if (base == 16) {
      valid = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    } else if (base == 8) {
      valid = c >= '0' && c <= '7';
    } else {
      valid = c >= '0' && c <= '9';
    }
    if (!valid) break;
    field[length++] = stored;
    ++used;
    signOnly = false;
    advance();
  }
  // True only when a character was looked at and refused. When the width ran out nothing further
  // was looked at, and there is nothing to leave.
  if (have) Leave();
  // A sign without digits is no number. The sign has already been accepted and is not put back.
  if (length == 0 || signOnly) return false;
  field[length] = '\0';
  consumed_ += used;

  if (isFloat) {
    const double value = std::strtod(field, nullptr);
    if (arg) StoreFloat(*arg, value);
  } else {
    const bool isSignedConversion = letter == 'd' || letter == 'i';
    const bool negative = field[0] == '-';
    const char* digits = (field[0] == '-' || field[0] == '+') ? field + 1 : field;
    char* end = nullptr;
    // Too many digits give the largest value instead of wrapping, so the clamps below still work.
    const unsigned long long magnitude = std::strtoull(digits, &end, base);
    if (*end != '\0' || *digits == '+' || *digits == '-') return false;
    int64_t value;
    // 32-bit conversions, as the C library of a 32-bit program makes them.
    if (isSignedConversion) {
      if (negative) {
        // Clamps instead of wrapping: "-2147483649" gives -2147483648, and the positive branch
        // turns "2147483648" into 2147483647.
        value = magnitude > 2147483648ull ? INT32_MIN : -static_cast<int64_t>(magnitude);
      } else {
        value = magnitude > 2147483647ull ? INT32_MAX : static_cast<int64_t>(magnitude);
      }
      // The short form keeps the low 16 bits after the clamp: 40000 becomes -25536.
      if (modifier == MOD_SHORT) value = static_cast<int16_t>(value);
    } else {
      uint32_t u = magnitude > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(magnitude);
      // A minus sign wraps modulo 2^32, so "-1" read with "%u" gives 4294967295.
      if (negative && magnitude <= 0xFFFFFFFFull) u = 0u - u;
      if (modifier == MOD_SHORT && letter != 'p') u = static_cast<uint16_t>(u);
      value = static_cast<int64_t>(u);
      if (arg && arg->isSigned && arg->size == 4) value = static_cast<int32_t>(u);
    }
    if (arg) StoreInteger(*arg, value);
  }
  if (!suppress) ++assigned_;
  return true;
}

// Skips leading white space, then copies bytes up to the next white space, the width or the end.
// It works on runs of the window; a word crossing the window's end continues after the next Peek.
bool CScanner::ScanWord(int width, bool suppress) {
  const CScanArg* arg = nullptr;
  if (!suppress) {
    arg = Take('s', true);
    if (!arg) return false;
    if (arg->kind == CScanArg::KIND_CHARS && arg->capacity == 0 && width < 0) {
      if (gConsole) gConsole->print(1, "CInputFile::Scanf: %%s into a buffer of unknown size needs a width");
      return false;
    }
  }
  SkipWhitespace();
  char c;
  if (!Peek(c)) return false;
  CTextSink sink(arg);
  // Reached only when a character is there, so at the end of the stream the destination keeps its
  // old contents.
  sink.Begin();
  int used = 0;
  bool have = true;
  while (have && !IsSpace(c)) {
    // The run of word bytes in the window, as far as the width lets it go (at least the one looked at).
    const int32_t available = stream_.Fetch(1);
    const char* at = stream_.Window();
    int32_t limit = available;
    if (width >= 0 && width - used < limit) limit = width - used;
    int32_t n = 1;
    while (n < limit && !IsSpace(at[n])) ++n;
    sink.Put(at, static_cast<size_t>(n));
    stream_.Take(n);
    used += n;
    have = (width < 0 || used < width) && Peek(c);
  }
  if (have) Leave();
  sink.Terminate();
  consumed_ += used;
  if (!suppress) ++assigned_;
  return true;
}

// Takes exactly width bytes, one by default, without skipping white space, and writes no
// terminator. With a buffer of 4 and a width of 10, 4 bytes are stored and 6 dropped. If the
// stream ends early the conversion is not counted.
bool CScanner::ScanChars(int width, bool suppress) {
  if (width < 0) width = 1;
  const CScanArg* arg = nullptr;
  if (!suppress) {
    arg = Take('c', true);
    if (!arg) return false;
  }
  if (arg && arg->kind == CScanArg::KIND_STRING) {
    auto* text = static_cast<std::string*>(arg->pointer);
    text->resize(static_cast<size_t>(width));
    if (width > 0 && !stream_.Read(text->data(), width)) return false;
  } else if (arg) {
    // Bounded by the buffer; the bytes beyond it are read and dropped.
    const int32_t fits =
        arg->capacity == 0 ? width : static_cast<int32_t>(std::min<size_t>(arg->capacity, width));
    if (fits > 0 && !stream_.Read(arg->pointer, fits)) return false;
    char c;
    for (int32_t i = fits; i < width; ++i) {
      if (!ReadRaw(c)) return false;
    }
  } else {
    char c;
    for (int i = 0; i < width; ++i) {
      if (!ReadRaw(c)) return false;
    }
  }
  consumed_ += width;
  if (!suppress) ++assigned_;
  return true;
}

// Parses the set up to its closing bracket, moves the caller's format pointer behind it, then
// copies characters while they belong. White space is not skipped first. An empty run still
// succeeds, stores an empty text and counts as assigned.
bool CScanner::ScanSet(const char*& format, int width, bool suppress) {
  bool member[256] = {};
  const char* f = format;  // just after "["
  bool negate = false;
  if (*f == '^') {
    negate = true;
    ++f;
  }
  // Directly after "[" or "[^" these two stand for themselves; elsewhere "]" closes the set and
  // "-" can form a range.
  if (*f == ']' || *f == '-') member[static_cast<unsigned char>(*f++)] = true;
  while (*f && *f != ']') {
    const unsigned char first = static_cast<unsigned char>(*f);
    if (f[1] == '-' && f[2] && f[2] != ']') {
      const unsigned char last = static_cast<unsigned char>(f[2]);
      if (first <= last) {
        // The counter is wider than a byte, because an unsigned char could never pass a last value
        // of 255.
        for (unsigned v = first; v <= last; ++v) member[v] = true;
      } else {
        // A reversed range such as "z-a" is no range: it adds its three characters.
        member[first] = true;
        member[static_cast<unsigned char>('-')] = true;
        member[last] = true;
      }
      f += 3;
    } else {
      member[first] = true;
      ++f;
    }
  }
  if (*f != ']') return false;
  format = f + 1;

  const CScanArg* arg = nullptr;
  if (!suppress) {
    arg = Take('[', true);
    if (!arg) return false;
    if (arg->kind == CScanArg::KIND_CHARS && arg->capacity == 0 && width < 0) {
      if (gConsole) gConsole->print(1, "CInputFile::Scanf: %%[ into a buffer of unknown size needs a width");
      return false;
    }
  }
  CTextSink sink(arg);
  sink.Begin();
  int used = 0;
  char c;
  while ((width < 0 || used < width) && Peek(c)) {
    // Equality means the character does not belong: outside a plain set, or listed in a negated
    // one. With "[^,]" a comma is listed and negate is true, so the comma stops the run and stays
    // unread.
    if (member[static_cast<unsigned char>(c)] == negate) {
      Leave();
      break;
    }
    sink.Put(c);
    Accept();
    ++used;
  }
  sink.Terminate();
  consumed_ += used;
  if (!suppress) ++assigned_;
  return true;
}

// Reads no input and does not raise assigned_, so the result of Run does not show whether it was
// reached.
bool CScanner::StoreCount(EModifier modifier) {
  if (modifier == MOD_SUPPRESS) return true;
  const CScanArg* arg = Take('n', false);
  if (!arg) return false;
  StoreInteger(*arg, modifier == MOD_SHORT ? static_cast<int16_t>(consumed_) : consumed_);
  return true;
}

// Stops at the first literal or conversion that fails and returns the number of values stored
// until then; those stay stored. White space in the format matches any amount in the input,
// including none.
int CScanner::Run(const char* format) {
  if (!format) return 0;
  const char* f = format;
  while (*f) {
    const char fc = *f;
    if (IsSpace(fc)) {
      SkipWhitespace();
      ++f;
      continue;
    }
    if (fc != '%') {
      char c;
      // The byte is taken before it is compared, so one that does not match is gone from the
      // stream.
      if (!ReadRaw(c) || c != fc) return assigned_;
      ++consumed_;
      ++f;
      continue;
    }
    ++f;
    EModifier modifier = MOD_NONE;
    auto readModifier = [&]() {
      switch (*f) {
        case '*':
          modifier = MOD_SUPPRESS;
          break;
        case 'h':
          modifier = MOD_SHORT;
          break;
        case 'l':
          modifier = MOD_LONG;
          break;
        default:
          return;
      }
      ++f;
    };
    // One modifier is allowed, before or after the width: "%*5d" and "%5hd" both work. A second
    // one is taken for the conversion letter and ends the scan.
    readModifier();
    int width = -1;
    if (*f >= '0' && *f <= '9') {
      width = 0;
      while (*f >= '0' && *f <= '9') {
        // Further digits are dropped once the width reaches a million, which keeps the int from
        // overflowing.
        if (width < 1'000'000) width = width * 10 + (*f - '0');
        ++f;
      }
      if (modifier == MOD_NONE) readModifier();
    }
    const char letter = *f;
    if (!letter) return assigned_;
    ++f;
    bool ok;
    switch (letter) {
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
      case 'p':
      case 'e':
      case 'f':
      case 'g':
      case 'E':
      case 'G':
        ok = ScanNumber(letter, width, modifier);
        break;
      case 's':
        ok = ScanWord(width, modifier == MOD_SUPPRESS);
        break;
      case 'c':
        ok = ScanChars(width, modifier == MOD_SUPPRESS);
        break;
      case '[':
        ok = ScanSet(f, width, modifier == MOD_SUPPRESS);
        break;
      case 'n':
        ok = StoreCount(modifier);
        break;
      case '%': {
        char c;
        ok = ReadRaw(c) && c == '%';
        if (ok) ++consumed_;
        break;
      }
      default:
        ok = false;
        break;
    }
    if (!ok) return assigned_;
  }
  return assigned_;
}

}  // namespace

void CInputFile::SetGameRunningQuery(TGameRunningQuery query) {
  gGameRunningQuery.store(query);
}

CInputFile::CInputFile() : stream_(GetNullFileStream()) {}

CInputFile::CInputFile(const char* name, int mode, const char* extension, const char* mount)
    : stream_(GetNullFileStream()) {
  if (name) Open(name, mode, extension, mount);
}

CInputFile::~CInputFile() = default;

// The old stream is given up first, so after a failure the file is closed rather than still on its
// previous stream. Any nonzero mode opens in binary.
bool CInputFile::Open(const char* name, int mode, const char* extension, const char* mount) {
  Close();
  const std::string path = CFileSystem::MakePath(name, extension, mount);
  // Loaded once, so that the pointer tested is also the pointer called, even if it is replaced
  // meanwhile.
  const TGameRunningQuery query = gGameRunningQuery.load();
  if (query && query() && gConsole) gConsole->print(2, "Runtime file access: %s", path.c_str());
  if (!gFileSystem) return false;
  CStreamPtr stream = gFileSystem->OpenStream(path.c_str(), mode != 0);
  if (!stream) return false;
  stream_ = std::move(stream);
  return true;
}

void CInputFile::Close() {
  stream_.reset(GetNullFileStream());
}

bool CInputFile::IsOpen() const {
  return stream_.get() != GetNullFileStream();
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end. The sum is made
// in 64 bits so it cannot wrap. With a size of 100, an offset of -10 from the end gives 90;
// position 100 is allowed, 101 is refused without moving.
bool CInputFile::Seek(int32_t offset, int origin) {
  int64_t target;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      target = static_cast<int64_t>(stream_->Tell()) + offset;
      break;
    case 2:
      target = static_cast<int64_t>(stream_->GetSize()) + offset;
      break;
    default:
      return false;
  }
  if (target < 0 || target > static_cast<int64_t>(stream_->GetSize())) return false;
  return stream_->Seek(static_cast<uint32_t>(target));
}

// Reads up to size - 1 characters and drops the line's end. A line too long for the buffer is cut,
// and the next call continues with its rest.
bool CInputFile::ReadLine(char* buffer, int32_t size) {
  if (!buffer || size < 1) return false;
  CFileStream& stream = *stream_;
  int32_t stored = 0;
  bool readAny = false;
  while (stored < size - 1) {
    const int32_t have = stream.Fetch(1);
    if (have == 0) break;
    readAny = true;
    // The run up to the line's end or a CR, straight out of the stream's window.
    const char* at = stream.Window();
    const int32_t room = have < size - 1 - stored ? have : size - 1 - stored;
    const auto* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(room)));
    int32_t n = lf ? static_cast<int32_t>(lf - at) : room;
    // For "ab\r\n" the LF is found at 3 and the CR at 2, so "ab" is copied and the line's end is
    // left to ReadTextChar.
    if (const auto* cr = static_cast<const char*>(std::memchr(at, '\r', static_cast<size_t>(n)))) {
      n = static_cast<int32_t>(cr - at);
    }
    std::memcpy(buffer + stored, at, static_cast<size_t>(n));
    stored += n;
    stream.Take(n);
    // Neither LF nor CR was met: either the window is used up or the buffer is full, and the loop
    // condition tells which.
    if (n == room) continue;
    char c;
    stream.ReadTextChar(c);  // LF, CR LF, or a lone CR that belongs to the line
    if (c == '\n') break;
    // There is a place for it, since n stayed below room.
    buffer[stored++] = c;
  }
  buffer[stored] = '\0';
  // An empty line still returns true, because its end was read. A buffer of size 1 reads nothing
  // and only reports whether the stream has ended.
  return readAny || (size == 1 && !stream_->IsEof());
}

// The size is in bytes and includes the terminator: 8 bytes hold 3 units. Units are little-endian,
// and a CR ends the line. Unlike ReadLine, what does not fit is read and dropped.
bool CInputFile::ReadWideLine(char16_t* buffer, int32_t bytes) {
  if (!buffer || bytes < 2) return false;
  buffer[0] = 0;
  if (stream_->IsEof()) return false;
  const int32_t maxUnits = bytes / 2 - 1;
  int32_t stored = 0;
  unsigned char unit[2];
  while (stream_->Read(unit, 2)) {
    const char16_t value = static_cast<char16_t>(unit[0] | (unit[1] << 8));
    // LF is skipped wherever it stands, so the one behind a CR disappears at the start of the next
    // call.
    if (value == 10) continue;
    if (value == 13) {
      buffer[stored] = 0;
      return true;
    }
    if (stored < maxUnits) buffer[stored++] = value;
  }
  // The stream ended before a CR. The buffer may still hold the text of a last line, although the
  // result is false.
  buffer[stored] = 0;
  return false;
}

// The scanner is new for each call, so "%n" counts from this call's start, not from the start of
// the file.
int CInputFile::ScanArgs(const char* format, const CScanArg* args, size_t count) {
  CScanner scanner(*stream_, args, count);
  return scanner.Run(format);
}

// Goes straight to the "%s" conversion without a format. A failed scan leaves the string as it
// was, so it is cleared here and callers do not see the previous word again.
bool CInputFile::ReadWord(std::string& word) {
  const CScanArg arg = MakeScanArg(&word);
  CScanner scanner(*stream_, &arg, 1);
  if (scanner.ScanWordArgument()) return true;
  word.clear();
  return false;
}
