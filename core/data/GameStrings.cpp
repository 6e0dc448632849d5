/*
 * Fills a list of key and text entries from two file forms, answers lookups from it and converts
 * text between a code page and UTF-16 through iconv. Load narrows its wide keys with WideToAnsi
 * and hands each pair to Add, while LoadTabbed widens its texts with AnsiToWide and appends
 * entries itself. Both conversions share one locked pair of converters. Stored entries are not
 * converted again, so the code page has to be set before the files are loaded.
 */
#include "core/data/GameStrings.h"

#include <iconv.h>
#include <strings.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/storage/InputFile.h"

CGameStrings gGameStrings;

namespace {

constexpr const char* kDefaultCodePage = "CP1250";
// The byte order is named outright, so iconv neither writes a byte order mark into the output nor
// needs one in the input.
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
// The value iconv_open returns on failure. It also marks a converter not opened yet; the tried
// flags tell the two apart.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// The two converters of the configured code page, made when first needed.
struct CConverters {
  std::mutex lock;
  std::string codePage = kDefaultCodePage;
  iconv_t toWide = kNoConverter;
  iconv_t toAnsi = kNoConverter;
  bool toWideTried = false;
  bool toAnsiTried = false;

  void Close() {
    if (toWide != kNoConverter) iconv_close(toWide);
    if (toAnsi != kNoConverter) iconv_close(toAnsi);
    toWide = toAnsi = kNoConverter;
    toWideTried = toAnsiTried = false;
  }
};

// Built at the first call, so it is ready even for code that runs during static initialization.
CConverters& Converters() {
  static CConverters* converters = new CConverters;  // used until exit
  return *converters;
}

size_t WideLength(const char16_t* text) {
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

// Closing also clears the tried flags, so the next conversion in each direction opens a converter
// for the new name. The lock keeps a converter from being closed while another thread is using it.
void SetStringCodePage(const char* name) {
  CConverters& c = Converters();
  std::lock_guard<std::mutex> guard(c.lock);
  c.Close();
  c.codePage = name && *name ? name : kDefaultCodePage;
}

size_t AnsiToWide(const char* text, char16_t* destination, size_t destinationBytes) {
  const size_t capacity = destinationBytes / 2;
  if (!destination || capacity == 0) return 0;
  destination[0] = 0;
  if (!text) return 0;
  const size_t room = capacity - 1;
  size_t written = 0;
  const size_t length = std::strlen(text);

  CConverters& c = Converters();
  std::lock_guard<std::mutex> guard(c.lock);
  // One attempt per code page: after a failure later calls go straight to the ASCII fallback.
  if (!c.toWideTried) {
    c.toWideTried = true;
    c.toWide = iconv_open(kUtf16, c.codePage.c_str());
  }
  size_t at = 0;
  // Returns the shared converter to its initial state, which an earlier call that stopped midway
  // may have left.
  if (c.toWide != kNoConverter) iconv(c.toWide, nullptr, nullptr, nullptr, nullptr);
  while (at < length && written < room) {
    if (c.toWide == kNoConverter) {
      // Without a converter ASCII passes and everything else is unknown.
      const auto byte = static_cast<unsigned char>(text[at++]);
      destination[written++] = byte < 0x80 ? byte : u'?';
      continue;
    }
    char* in = const_cast<char*>(text + at);
    size_t inLeft = length - at;
    char* out = reinterpret_cast<char*>(destination + written);
    size_t outLeft = (room - written) * 2;
    const size_t result = iconv(c.toWide, &in, &inLeft, &out, &outLeft);
    // iconv moves its pointers even when it fails, so progress is taken from what is left. With an
    // undefined byte between "A" and "B", the first pass stores "A" and stops at 1; the "?" makes
    // both counts 2, and the next pass converts "B".
    at = length - inLeft;
    written = room - outLeft / 2;
    if (result != static_cast<size_t>(-1)) break;
    // Out of room, also when the converter reports the bad byte before the full buffer.
    if (errno == E2BIG || written >= room) break;
    // A byte the code page does not define, or a sequence cut at the end.
    destination[written++] = u'?';
    ++at;
  }
  destination[written] = 0;
  return written;
}

size_t WideToAnsi(char* destination, const char16_t* text, size_t destinationBytes) {
  if (!destination || destinationBytes == 0) return 0;
  destination[0] = 0;
  if (!text) return 0;
  const size_t room = destinationBytes - 1;
  const size_t length = WideLength(text);
  size_t written = 0;

  CConverters& c = Converters();
  std::lock_guard<std::mutex> guard(c.lock);
  if (!c.toAnsiTried) {
    c.toAnsiTried = true;
    c.toAnsi = iconv_open(c.codePage.c_str(), kUtf16);
  }
  size_t at = 0;  // in units
  if (c.toAnsi != kNoConverter) iconv(c.toAnsi, nullptr, nullptr, nullptr, nullptr);
  while (at < length && written < room) {
    if (c.toAnsi == kNoConverter) {
      const char16_t unit = text[at++];
      destination[written++] = unit < 0x80 ? static_cast<char>(unit) : '?';
      continue;
    }
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text + at));
    size_t inLeft = (length - at) * 2;
    char* out = destination + written;
    size_t outLeft = room - written;
    const size_t result = iconv(c.toAnsi, &in, &inLeft, &out, &outLeft);
    at = length - inLeft / 2;
    written = room - outLeft;
    if (result != static_cast<size_t>(-1)) break;
    // The second test keeps the "?" inside the buffer. With 4 bytes, room is 3: once "abc" is
    // stored, a "?" would take the terminator's place at index 3 and push the terminator to index
    // 4, past the end.
    if (errno == E2BIG || written >= room) break;
    // A character the code page cannot show: one '?' for it (a surrogate pair is one character).
    destination[written++] = '?';
    at += IsHighSurrogate(text[at]) && at + 1 < length && IsLowSurrogate(text[at + 1]) ? 2 : 1;
  }
  destination[written] = 0;
  return written;
}

void CGameStrings::Add(const char* key, const char16_t* text) {
  CEntry entry;
  if (key && key[0]) {
    entry.hasKey = true;
    entry.key = key;
  }
  if (text) {
    // Each backslash followed by "n" becomes one line feed.
    const size_t length = WideLength(text);
    entry.text.reserve(length);
    for (size_t i = 0; i < length; ++i) {
      // The backslash itself has no escape: two backslashes and an "n" give one backslash and a
      // line feed. A backslash that ends the text is kept.
      if (text[i] == u'\\' && i + 1 < length && text[i + 1] == u'n') {
        entry.text.push_back(u'\n');
        ++i;
      } else {
        entry.text.push_back(text[i]);
      }
    }
    entry.hasText = !entry.text.empty();
  }
  entries_.push_back(std::move(entry));
}

bool CGameStrings::Load(const char* fileName, const char* mount) {
  if (!fileName) return false;
  CInputFile file;
  if (!file.Open(fileName, 1, nullptr, mount)) return false;
  unsigned char signature[2];
  file.Read(signature, 2);
  char16_t key[kMaxKeyUnits + 1];
  std::vector<char16_t> text(kMaxTextUnits + 1);
  char ansiKey[kMaxKeyUnits + 1];
  // A line counts only when its carriage return came before the end of the file.
  while (file.ReadWideLine(key, sizeof key) &&
         file.ReadWideLine(text.data(), static_cast<int32_t>(text.size() * sizeof(char16_t)))) {
    // Tested only after both lines are read, so skipping a pair keeps keys and texts in step.
    if (key[0] == 0) continue;
    WideToAnsi(ansiKey, key, sizeof ansiKey);
    Add(ansiKey, text.data());
  }
  return true;
}

bool CGameStrings::LoadTabbed(const char* path) {
  if (!path) return false;
  CInputFile file;
  if (!file.Open(path, 0)) return false;
  std::vector<char> line(65537);
  std::vector<char16_t> text(65537);
  while (file.ReadLine(line.data(), static_cast<int32_t>(line.size()))) {
    // Only the first tab splits the line; later ones stay in the text.
    char* tab = std::strchr(line.data(), '\t');
    if (!tab) continue;
    *tab = '\0';
    AnsiToWide(tab + 1, text.data(), text.size() * sizeof(char16_t));
    // The text is taken as it stands: no escapes in this form.
    CEntry entry;
    if (line[0]) {
      entry.hasKey = true;
      entry.key = line.data();
    }
    entry.text = text.data();
    entry.hasText = !entry.text.empty();
    entries_.push_back(std::move(entry));
  }
  return true;
}

const char16_t* CGameStrings::Find(const char* key) const {
  if (!key) return nullptr;
  for (const CEntry& entry : entries_) {
    if (entry.hasKey && strcasecmp(entry.key.c_str(), key) == 0) {
      // The first match decides even without a text: a later duplicate key that has one is not
      // reached.
      return entry.hasText ? entry.text.c_str() : nullptr;
    }
  }
  return nullptr;
}
