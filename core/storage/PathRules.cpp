/*
 * Compares, folds and matches names and paths as plain text, without touching the disk. The
 * comparisons and the wildcard match go through FoldCase, so they agree on which letters are
 * equal. The two path folders differ in strictness: NormalisePath edits in place and knows only
 * backslashes, while FoldPathSteps splits at both separators and rebuilds the path.
 */
#include "core/storage/PathRules.h"

#include <algorithm>
#include <vector>

// Folding to lower case fixes where the characters between "Z" and "a" sort: "_" (95) comes before
// "b" (98), so "a_" orders before "aB". Data sorted by another folding would not agree with this
// order.
bool CaseInsensitiveLess(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldCase(a[i]);
    const unsigned char y = FoldCase(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool CaseInsensitiveEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool CaseInsensitiveStartsWith(std::string_view text, std::string_view prefix) {
  // The size test comes first because substr would quietly shorten the piece of a text that is
  // shorter than the prefix.
  return text.size() >= prefix.size() && CaseInsensitiveEqual(text.substr(0, prefix.size()), prefix);
}

bool NormalisePath(std::string& path, size_t rootLength) {
  // "\.\" steps: at the very start all three characters go, elsewhere the "\." before the next
  // backslash.
  for (size_t at = path.find("\\.\\"); at != std::string::npos; at = path.find("\\.\\", at)) {
    if (at < rootLength) return false;
    // The search resumes at the same position, because the backslash now there may begin another
    // step: "a\.\.\b" becomes "a\.\b", then "a\b".
    path.erase(at, at == 0 ? 3 : 2);
  }
  if (path.compare(0, 2, ".\\") == 0) {
    if (rootLength > 0) return false;
    path.erase(0, 2);
  }
  // "\parent\..\" pairs: the backslash, the parent and the dots go; the backslash after them stays.
  size_t from = 0;
  for (size_t d = path.find("\\..\\", from); d != std::string::npos; d = path.find("\\..\\", from)) {
    const size_t c = d > 0 ? path.rfind('\\', d - 1) : std::string::npos;
    if (c != std::string::npos && path.compare(c, 4, "\\..\\") != 0) {
      if (c < rootLength) return false;
      // In "a\b\..\c" the dots are found at d = 3 and the parent begins at c = 1, so 5 characters
      // go and "a\c" is left.
      path.erase(c, d + 3 - c);
      // The backslash kept at c may itself begin the next "\..\", as in "\a\b\..\..\c", so the
      // search goes on from there and not behind it.
      from = c;
    } else {
      from = d + 1;
    }
  }
  return true;
}

bool FoldPathSteps(std::string& path, size_t rootLength) {
  if (rootLength > path.size()) return false;
  const std::string_view rest = std::string_view(path).substr(rootLength);
  const bool leading = !rest.empty() && IsPathSeparator(rest[0]);
  // The parts are views into path, so path must not change until the result has been built in a
  // string of its own. This also leaves path untouched on the early false returns.
  std::vector<std::string_view> parts;
  for (size_t at = 0; at < rest.size();) {
    size_t end = at;
    while (end < rest.size() && !IsPathSeparator(rest[end])) ++end;
    const std::string_view part = rest.substr(at, end - at);
    if (part == "..") {
      // No component is left to take back, so the step would climb into the root.
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  // With a root length of 2, "C:/a/../b//c/" keeps "C:", notes the leading separator, is left with
  // the parts "b" and "c", and becomes "C:\b\c".
  std::string folded = path.substr(0, rootLength);
  if (leading) folded += '\\';
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) folded += '\\';
    folded.append(parts[i]);
  }
  path.swap(folded);
  return true;
}

bool WildcardMatch(std::string_view name, std::string_view pattern) {
  size_t n = 0;
  size_t p = 0;
  bool star = false;
  bool restartKnown = false;
  bool recordNext = true;      // the next find after a star records the restart point
  bool justRestarted = false;  // no find since the last restart: another one would repeat it
  size_t restartName = 0;
  size_t restartPattern = 0;

  // Goes back to the restart point with the star set; false when there is none.
  auto restart = [&]() {
    if (!restartKnown || justRestarted) return false;
    n = restartName;
    p = restartPattern;
    star = true;
    recordNext = true;
    justRestarted = true;
    return true;
  };

  for (;;) {
    if (p < pattern.size() && n < name.size()) {
      const char c = pattern[p];
      if (c == '?') {
        ++n;
        ++p;
        continue;
      }
      if (c == '*') {
        star = true;
        ++p;
        continue;
      }
      const unsigned char wanted = FoldCase(c);
      if (star) {
        size_t found = n;
        while (found < name.size() && FoldCase(name[found]) != wanted) ++found;
        if (found == name.size()) {
          if (!restart()) return false;
          continue;
        }
        n = found + 1;
        justRestarted = false;
        if (recordNext) {
          restartKnown = true;
          restartName = n;
          restartPattern = p;
          recordNext = false;
        }
        ++p;
        star = false;
        continue;
      }
      if (FoldCase(name[n]) == wanted) {
        ++n;
        ++p;
        continue;
      }
      if (!restart()) return false;
      continue;
    }
    // The pattern or the name has run out.
    if (n == name.size()) {
      // What is left of the pattern must be stars only.
      if (pattern.find_first_not_of('*', p) == std::string_view::npos) return true;
    } else if (!pattern.empty() && pattern.back() == '*') {
      // The pattern is used up while characters of the name remain, and a closing star takes them:
      // "save*" against "save01" gets here with "01" left.
      return true;
    }
    if (!restart()) return false;
  }
}

size_t CountLeadingSeparators(std::string_view path) {
  size_t count = 0;
  while (count < path.size() && IsPathSeparator(path[count])) ++count;
  return count;
}

void TrimMountName(std::string& name) {
  // Takes off one separator at most, so a name ending in two keeps one; an empty name is left
  // alone.
  if (!name.empty() && IsPathSeparator(name.back())) name.pop_back();
}

void ReplaceChar(std::string& text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
}
