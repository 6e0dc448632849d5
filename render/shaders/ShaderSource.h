#pragma once
// The text work on a shader file before it is compiled: pasting in "#include" files, commenting out an
// entry function for the other stage's source, and reading the "#hidden", "#invertalpha" and "#default"
// directives. Pure text functions (messages go to the console when there is one); no GL, no files: the
// include reader is handed in. Main thread.

#include <functional>
#include <string>

// Include file names are cut to this many characters; "#default" lines to one less than the line
// buffer's size.
inline constexpr size_t kShaderIncludeNameLength = 259;
inline constexpr size_t kShaderDefaultLineBuffer = 1024;
// At most this many files are pasted in during one expansion; later directives are removed.
inline constexpr int kShaderMaxIncludes = 64;

// The text of an include name (lower case, without ".cginc"); empty when the file cannot be read.
using ShaderIncludeReader = std::function<std::string(const std::string& name)>;

// Replaces every "#include "name"" by the file's text with its line breaks turned into blanks, each file
// at most once ("Warning! File %s already included", type 2, for a repeat); a directive without two
// quotes is removed up to its line break. Included text is searched again, so nested includes expand.
std::string ExpandShaderIncludes(const std::string& text, const ShaderIncludeReader& read);

// The text with every line from the first "entry(" header's line to the line of the function's closing
// brace starting with "//" (a header on the very first line keeps that line). A copy when "entry(" is
// not in the text.
std::string CommentOutShaderEntry(const std::string& text, const char* entry);

// One well-formed "#default name = value" line: the name, the value (may be empty).
struct CShaderDefault {
  std::string name;
  std::string value;
};

// Calls `found` for each well-formed "#default" line in text order and logs "Invalid default param def:
// %s" (type 1) for each malformed one; a line longer than the line buffer is cut (and logged) first.
void ReadShaderDefaults(const std::string& text, const std::function<void(const CShaderDefault&)>& found);
