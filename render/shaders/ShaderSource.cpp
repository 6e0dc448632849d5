/*
 * Shader text is edited here by plain string search, without parsing: a directive or an entry
 * header is found wherever its characters stand, even inside a comment. The functions share no
 * state beyond the console they report to, and each leaves its input as it was. Text whose
 * included parts must also be searched for entries or defaults has to go through
 * ExpandShaderIncludes first.
 */
#include "render/shaders/ShaderSource.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "core/log/Console.h"

std::string ExpandShaderIncludes(const std::string& source, const ShaderIncludeReader& read) {
  static constexpr char kDirective[] = "#include";
  std::string text = source;
  std::vector<std::string> included;
  int pasted = 0;
  // The search starts again at the beginning each time because pasted text can hold directives of
  // its own. Each round takes one directive out and at most kShaderMaxIncludes files are pasted,
  // so the loop ends.
  for (size_t at = text.find(kDirective); at != std::string::npos; at = text.find(kDirective)) {
    const size_t afterDirective = at + std::strlen(kDirective);
    const size_t open = text.find('"', afterDirective);
    const size_t close = open == std::string::npos ? std::string::npos : text.find('"', open + 1);
    size_t last;  // the directive's last character
    std::string insert;
    if (close != std::string::npos) {
      last = close;
      std::string name = text.substr(open + 1, close - open - 1);
      if (name.size() > kShaderIncludeNameLength) {
        if (gConsole)
          gConsole->print(1, "Include name longer than %d characters cut\n",
                          static_cast<int>(kShaderIncludeNameLength));
        name.resize(kShaderIncludeNameLength);
      }
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      // With the name already in lower case, "Common.CGINC" becomes "common" here, and that form
      // is compared, recorded and handed to the reader.
      if (const size_t ext = name.find(".cginc"); ext != std::string::npos) name.resize(ext);
      const bool repeat = std::any_of(included.begin(), included.end(), [&](const std::string& other) {
        return strcasecmp(other.c_str(), name.c_str()) == 0;
      });
      if (repeat) {
        if (gConsole) gConsole->print(2, "Warning! File %s already included\n", name.c_str());
      } else if (pasted >= kShaderMaxIncludes) {
        if (gConsole)
          gConsole->print(1, "More than %d include files; %s not included\n", kShaderMaxIncludes,
                          name.c_str());
      } else {
        // Recorded before its text is searched, so a file that includes itself, directly or
        // through another, is dropped as a repeat.
        included.push_back(name);
        ++pasted;
        insert = read(name);
        // The included text stays on the directive's line so that the file keeps its line numbers.
        std::replace(insert.begin(), insert.end(), '\n', ' ');
      }
    } else {
      const size_t lineEnd = text.find('\n', afterDirective);
      last = lineEnd != std::string::npos ? lineEnd : text.size() - 1;
    }
    text = text.substr(0, at) + insert + text.substr(last + 1);
  }
  return text;
}

std::string CommentOutShaderEntry(const std::string& text, const char* entry) {
  const std::string header = std::string(entry) + "(";
  const size_t hit = text.find(header);
  if (hit == std::string::npos) return text;
  const size_t lineBreak = text.rfind('\n', hit);
  // Copying starts at the line break before the header, so that the loop below puts "//" in front
  // of the header's line too.
  const size_t from = lineBreak == std::string::npos ? 0 : lineBreak;
  std::string out = text.substr(0, from);
  int depth = 0;
  size_t i = from;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      out += "\n//";
      continue;
    }
    out += c;
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      // The brace that brings the depth back to 0 ends the function: in "{ if (a) { b; } }" the
      // depth runs 1, 2, 1, 0. What follows on that line stays behind its "//".
      if (--depth == 0) {
        ++i;
        break;
      }
    }
  }
  out.append(text, std::min(i, text.size()), std::string::npos);
  return out;
}

void ReadShaderDefaults(const std::string& text, const std::function<void(const CShaderDefault&)>& found) {
  static constexpr char kDirective[] = "#default";
  static constexpr size_t kLength = 8;
  for (size_t at = text.find(kDirective); at != std::string::npos; at = text.find(kDirective, at + kLength)) {
    const size_t lineEnd = text.find('\n', at);
    std::string line = text.substr(at, lineEnd == std::string::npos ? std::string::npos : lineEnd - at);
    if (line.size() > kShaderDefaultLineBuffer - 1) {
      line.resize(kShaderDefaultLineBuffer - 1);
      if (gConsole)
        gConsole->print(1, "Default param line longer than %d characters cut: %s\n",
                        static_cast<int>(kShaderDefaultLineBuffer - 1), line.c_str());
    }
    // Tokens after the directive, split at blanks, tabs and line breaks.
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    size_t p = kLength;
    while (p < line.size() && separator(line[p])) ++p;
    const size_t nameStart = p;
    while (p < line.size() && !separator(line[p])) ++p;
    const std::string name = line.substr(nameStart, p - nameStart);
    while (p < line.size() && separator(line[p])) ++p;
    const size_t equalsStart = p;
    while (p < line.size() && !separator(line[p])) ++p;
    const std::string equals = line.substr(equalsStart, p - equalsStart);
    // "#default Glow = 0.5" gives "Glow" and "="; "#default Glow=0.5" is a single token, leaves
    // the second empty and is refused.
    if (name.empty() || equals != "=") {
      if (gConsole) gConsole->print(1, "Invalid default param def: %s\n", line.c_str());
      continue;
    }
    // The value is what follows the one separator that ended "=".
    std::string value = p < line.size() ? line.substr(p + 1) : std::string();
    // With "\r\n" line breaks the cut line still ends in "\r", which would otherwise become part
    // of the value.
    if (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    found(CShaderDefault{name, value});
  }
}
