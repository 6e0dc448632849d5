#pragma once
// CGameStrings (gGameStrings): the player-visible texts of the user interface, a table from an ANSI key
// to a UTF-16 text, filled from ".gamestr" files of the "globals" mount. Keys are not unique: entries
// are only appended and a lookup takes the first match (ignoring case), so a key from an earlier file,
// or from earlier in a file, wins.
//
// A ".gamestr" file is UTF-16 little-endian text after a 2-byte signature (read, not tested). Lines end
// at a carriage return; line feeds are dropped wherever they stand; a last line without its carriage
// return is lost. Lines alternate: key, text, key, text, ... A key keeps at most 255 code units,
// converted to the code page in at most 255 bytes; a text keeps at most 65,535 units, and each
// backslash followed by "n" in it becomes a line feed. A pair with an empty key is skipped; a text that
// is empty gives an entry without text (its lookup answers null).
//
// The conversions between ANSI and UTF-16 use iconv with the configured code page ("CP1250" unless
// set); characters the other side cannot show become '?'. The table is used on the main thread; the
// conversion functions may be called from any thread.

#include <cstddef>
#include <string>
#include <vector>

class CGameStrings {
 public:
  static constexpr int kMaxKeyUnits = 255;
  static constexpr int kMaxTextUnits = 65535;

  CGameStrings() = default;
  ~CGameStrings() = default;
  CGameStrings(const CGameStrings&) = delete;
  CGameStrings& operator=(const CGameStrings&) = delete;

  // Appends the pairs of a ".gamestr" file (in the mount); false when it does not open (nothing added).
  bool Load(const char* fileName, const char* mount = "globals");
  // Appends the pairs of a tab-separated text file in the code page (a path the file system resolves):
  // each line is key, a tab and the text up to the line's end; lines without a tab are skipped, no
  // escapes are processed, lines longer than 65,536 characters arrive in pieces. False when it does
  // not open.
  bool LoadTabbed(const char* path);
  // The text of the first entry whose key equals the given one ignoring case; null for none, for a
  // null key and for an entry without text. Valid until the table changes.
  const char16_t* Find(const char* key) const;
  // Empties the table.
  void Clear() { entries_.clear(); }
  size_t GetCount() const { return entries_.size(); }

  // Appends an entry: the key copied (no key for an empty one), the text unescaped.
  void Add(const char* key, const char16_t* text);

 private:
  struct CEntry {
    bool hasKey = false;
    bool hasText = false;
    std::string key;
    std::u16string text;
  };
  std::vector<CEntry> entries_;
};

extern CGameStrings gGameStrings;

// Sets the code page of the conversions (an iconv name); null or "" restores "CP1250".
void SetStringCodePage(const char* name);
// Converts a zero-terminated ANSI text into UTF-16, writing at most destinationBytes / 2 units with the
// terminator (cut to fit). Returns the units written without the terminator.
size_t AnsiToWide(const char* text, char16_t* destination, size_t destinationBytes);
// Converts a zero-terminated UTF-16 text into ANSI, writing at most destinationBytes bytes with the
// terminator (cut to fit, never inside a character). Returns the bytes written without the terminator.
size_t WideToAnsi(char* destination, const char16_t* text, size_t destinationBytes);
