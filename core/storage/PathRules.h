#pragma once
// The text rules that every part of the file system shares.
//
// Mount names, paths, archive entry names and search patterns compare without regard to ASCII letter
// case (the "C" locale's tolower); "\\" is the path separator, and "/" is accepted where a path is
// read. Pure functions without state: any thread.

#include <cstddef>
#include <string>
#include <string_view>

// The byte folded to lower case in the "C" locale (only A-Z change).
inline unsigned char FoldCase(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

inline bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

// a orders before b: the first differing folded byte decides (as unsigned), else the shorter string.
bool CaseInsensitiveLess(std::string_view a, std::string_view b);
bool CaseInsensitiveEqual(std::string_view a, std::string_view b);
// text begins with prefix, without regard to case.
bool CaseInsensitiveStartsWith(std::string_view text, std::string_view prefix);

// The ordering of every name map of the file system; transparent, so lookups take string views.
struct CCaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CaseInsensitiveLess(a, b); }
};

// Removes "\\.\\" steps and folds "\\parent\\..\\" pairs in place. False when the path would leave its
// first rootLength characters (the mount root); the path may then be partly changed. A ".." at the very
// end (without a backslash after it) is left alone.
bool NormalisePath(std::string& path, size_t rootLength);

// Folds the path completely for a step that changes the disk: after its first rootLength characters
// (kept as they are), every "." component and every empty one ("\\\\" inside) goes and every ".." takes the
// component before it with it; "/" becomes "\\". A leading separator of the rest stays, a trailing one
// goes. False, the path left as it was, when a ".." would climb into the root.
bool FoldPathSteps(std::string& path, size_t rootLength);

// The name matches the pattern: "?" is any one character, "*" any run; letters compare folded. An empty
// pattern matches only the empty name (callers treat "every entry" before matching).
bool WildcardMatch(std::string_view name, std::string_view pattern);

// The number of "\\" or "/" characters at the start of the path.
size_t CountLeadingSeparators(std::string_view path);

// Removes one trailing "/" or "\\".
void TrimMountName(std::string& name);

// Replaces every occurrence of a character.
void ReplaceChar(std::string& text, char from, char to);
