// The item initializer's reader: sections, values, entries and the choice of each section.

#include "character/ItemInitializer.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "core/log/Console.h"

namespace {

// Reads a text of sections opened by #P or #S, each holding a value and then entries of a name, a
// value and two numbers, and chooses one entry per section. CReader keeps a single position that
// moves forward, so the reads must follow the order of the text. A failed number or name read
// moves past blanks at most, which lets ReadValue try one after the other. RunItemInitializer
// takes the choice from the forced text or by a weighted draw, and joins the names chosen in the
// #P sections.
bool IsNameChar(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return c != '\0' && std::strchr("!@$%^&*()-_=+[]{};:',./\"", c) != nullptr;
}

// Cuts the text to the longest name, with one logged line.
void CutName(std::string& name, const char* what, const char* itemName) {
  // Entry names and forced parts are cut alike, so an overlong forced name still matches its
  // entry.
  if (name.size() <= static_cast<size_t>(kMaxInitializerName)) return;
  if (gConsole)
    gConsole->print(1, "Item %s: initializer %s longer than %d characters is cut", itemName ? itemName : "",
                    what, kMaxInitializerName);
  name.resize(static_cast<size_t>(kMaxInitializerName));
}

struct CEntry {
  std::string name;
  float weight = 0.0f;
};

class CReader {
 public:
  explicit CReader(const char* text) : at_(text) {}

  // Past blanks and backslash-n pairs.
  void SkipBlanks() {
    for (;;) {
      // This is a backslash followed by the letter n in the text itself, not a line break
      // character.
      if (*at_ == '\\' && at_[1] == 'n') {
        at_ += 2;
      } else if (*at_ != '\0' && std::isspace(static_cast<unsigned char>(*at_))) {
        ++at_;
      } else {
        return;
      }
    }
  }
  bool AtEnd() const { return *at_ == '\0'; }
  bool AtSectionEnd() {
    SkipBlanks();
    return *at_ == '\0' || *at_ == '#';
  }
  // From here to the next section start (#P or #S); its letter, or 0 at the end of the text.
  char NextSection() {
    for (; *at_; ++at_) {
      if (*at_ != '#') continue;
      // Either case opens a section; a # before another letter is passed over.
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(at_[1])));
      if (letter == 'P' || letter == 'S') {
        at_ += 2;
        return letter;
      }
    }
    return 0;
  }
  // A number: an optional "-", digits and at most one ".".
  bool ReadNumber(float& value) {
    SkipBlanks();
    // Works on a copy of the position, so "-x" fails without using up the minus. "1.2.3" reads as
    // 1.2 and leaves ".3".
    const char* p = at_;
    std::string digits;
    if (*p == '-') digits += *p++;
    bool any = false;
    bool point = false;
    for (;; ++p) {
      if (std::isdigit(static_cast<unsigned char>(*p))) {
        any = true;
      } else if (*p == '.' && !point) {
        point = true;
      } else {
        break;
      }
      digits += *p;
    }
    if (!any) return false;
    at_ = p;
    value = std::strtof(digits.c_str(), nullptr);
    return true;
  }
  // A name: a run of name characters, or a double-quoted text.
  bool ReadName(std::string& name) {
    SkipBlanks();
    name.clear();
    if (*at_ == '"') {
      const char* p = at_ + 1;
      for (;;) {
        if (*p == '\0') break;
        if (*p == '"') {
          // A doubled quote stands for one quote inside the text. Without a closing quote the name
          // runs to the end of the whole text.
          if (p[1] == '"') {
            name += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        name += *p++;
      }
      at_ = p;
      return true;
    }
    const char* p = at_;
    while (IsNameChar(*p) && !(*p == '\\' && p[1] == 'n')) name += *p++;
    if (p == at_) return false;
    at_ = p;
    return true;
  }
  // Skips what belongs to no token, up to a name or a section end; false at the section end.
  bool SkipToName() {
    for (;;) {
      if (AtSectionEnd()) return false;
      if (IsNameChar(*at_) && *at_ != '\\') return true;
      ++at_;
    }
  }

 private:
  const char* at_;
};

// A value: a number, or the name of an existing scene object.
bool ReadValue(CReader& reader, const CItemInitializerHooks& hooks) {
  if (reader.AtSectionEnd()) return false;
  float number = 0.0f;
  // The number is tried first, so from "12abc" the value takes 12 and leaves "abc" to the next
  // read.
  if (reader.ReadNumber(number)) return true;
  std::string name;
  if (!reader.ReadName(name)) return false;
  // Without the hook no name counts as a value.
  return hooks.objectExists && hooks.objectExists(name.c_str());
}

std::vector<std::string> SplitForced(const char* forced, const char* itemName) {
  std::vector<std::string> parts;
  if (!forced || !*forced) return parts;
  std::string part;
  for (const char* p = forced;; ++p) {
    // The end of the text closes a part just as a semicolon does, and empty parts are kept so that
    // later ones stay with their sections: "a;;b" gives "a", "" and "b".
    if (*p == ';' || *p == '\0') {
      CutName(part, "part", itemName);
      parts.push_back(part);
      part.clear();
      if (*p == '\0') break;
    } else {
      part += *p;
    }
  }
  return parts;
}

}  // namespace

std::string RunItemInitializer(const char* text, const char* forced, const char* itemName,
                               const CItemInitializerHooks& hooks) {
  std::string result;
  if (!text) return result;
  const std::vector<std::string> parts = SplitForced(forced, itemName);
  const bool isForced = forced && *forced;
  CReader reader(text);
  // The count goes up for skipped sections too, since the forced parts are matched by position.
  for (size_t section = 0;; ++section) {
    const char letter = reader.NextSection();
    if (!letter) break;
    if (!ReadValue(reader, hooks)) continue;
    std::vector<CEntry> entries;
    while (reader.SkipToName()) {
      CEntry entry;
      if (!reader.ReadName(entry.name)) break;
      CutName(entry.name, "name", itemName);
      float second = 0.0f;
      // The first number is the weight; the second must be there but is not used. A broken entry
      // ends the section's list, and the entries before it still count.
      if (!ReadValue(reader, hooks) || !reader.ReadNumber(entry.weight) || !reader.ReadNumber(second)) break;
      entries.push_back(std::move(entry));
    }
    if (entries.empty()) continue;

    const CEntry* choice = nullptr;
    if (isForced) {
      if (section < parts.size()) {
        for (const CEntry& entry : entries) {
          if (entry.name == parts[section]) {
            choice = &entry;
            break;
          }
        }
      }
      if (!choice) {
        if (gConsole)
          gConsole->print(1, "Error: Item %s has invalid forced initializer", itemName ? itemName : "");
        // A forced section without a match adds nothing and does not call the chosen hook; the
        // draw is not used instead.
        continue;
      }
    } else {
      float sum = 0.0f;
      for (const CEntry& entry : entries) sum += entry.weight;
      // With weights 1 and 3 and a draw of 0.5, r is 2; the running sum goes 1, 4, so the second
      // entry is chosen. Without a draw hook r is 0.
      const float r = (hooks.draw ? hooks.draw() : 0.0f) * sum;
      float running = 0.0f;
      for (const CEntry& entry : entries) {
        running += entry.weight;
        if (running >= r) {
          choice = &entry;
          break;
        }
      }
      // Catches a sum that stays below r, for instance when the draw is above 1.
      if (!choice) choice = &entries.back();
    }
    if (hooks.chosen) hooks.chosen();
    // A choice from #S, or the name "*", adds no text, though the chosen hook has been called for
    // it.
    if (letter == 'P' && choice->name != "*") result += choice->name + " ";
  }
  return result;
}
