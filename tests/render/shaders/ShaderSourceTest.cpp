// The text work on shader files: includes, commenting out entries and the "#default" lines.
#include "render/shaders/ShaderSource.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/core/log/ConsoleFixture.h"

namespace {

// Runs the shader text functions on small in-memory sources and checks both the text or values
// they give back and the messages they log. Expand passes the expander a loader that answers from
// files_ and notes each name in requested_, so a test fills files_ first and can afterwards see
// what was asked for. Count scans the whole console, which makes it a running total; the table
// tests therefore take it before and after each call and compare the difference.
class ShaderSource : public test::ConsoleFixture {
 protected:
  void SetUp() override {
    ConsoleFixture::SetUp();
    StartConsole();
  }
  // Counts matching console lines, not matches: a line holding the text twice adds one.
  int Count(const std::string& text) {
    console_->Flush();
    int count = 0;
    for (int i = 0; i < console_->GetLineCount(); ++i)
      count += std::string(console_->GetLine(i)).find(text) != std::string::npos ? 1 : 0;
    return count;
  }
  std::string Expand(const std::string& text) {
    return ExpandShaderIncludes(text, [this](const std::string& name) {
      // Noted before the lookup, so names missing from files_ are counted as requests too.
      requested_.push_back(name);
      auto it = files_.find(name);
      // An empty string is the answer for a missing file, which makes it look the same as an empty
      // one.
      return it == files_.end() ? std::string() : it->second;
    });
  }
  std::vector<CShaderDefault> Defaults(const std::string& text) {
    std::vector<CShaderDefault> found;
    ReadShaderDefaults(text, [&](const CShaderDefault& d) { found.push_back(d); });
    return found;
  }

  std::map<std::string, std::string> files_;
  std::vector<std::string> requested_;
};

TEST_F(ShaderSource, IncludesPasteEachFileOnceOnTheDirectivesLine) {
  // Both line breaks turn into blanks when pasted, hence the blank after "float b;" in the
  // expected text. The line break that ends the directive's own line stays.
  files_["lib"] = "float a;\nfloat b;\n";
  files_["outer"] = "#include \"inner\"\nfloat o;";
  files_["inner"] = "float i;";
  struct Case {
    const char* what;
    const char* text;
    const char* expected;
    int warnings;
  };
  const Case cases[] = {
      {"line breaks become blanks", "A\n#include \"lib\"\nB", "A\nfloat a; float b; \nB", 0},
      {"names fold case and extension", "#include \"lib\"\n#include \"LIB.cginc\"\nB",
       "float a; float b; \n\nB", 1},
      {"nested", "#include \"outer\"\nX", "float i; float o;\nX", 0},
      {"missing file inserts nothing", "#include \"none\"\nX", "\nX", 0},
      {"no quotes removes the line", "A\n#include lib\nB", "A\nB", 0},
      {"no quotes at the end", "A\n#include lib", "A\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int warnings = Count("already included");
    EXPECT_EQ(Expand(c.text), c.expected);
    EXPECT_EQ(Count("already included"), warnings + c.warnings);
  }
  // Several cases include lib, yet only the repeat within one text warns: each Expand call starts
  // with no files seen. The message says lib although the repeated directive was written
  // LIB.cginc.
  EXPECT_EQ(Count("Warning! File lib already included"), 1);
}

TEST_F(ShaderSource, AnIncludeThatIncludesItselfIsPastedOnce) {
  files_["self"] = "S #include \"self\" T";
  // The inner directive is dropped from the middle of its line, and the blanks on either side of
  // it remain, giving two between S and T.
  EXPECT_EQ(Expand("#include \"self\""), "S  T");
  EXPECT_EQ(Count("Warning! File self already included"), 1);
}

TEST_F(ShaderSource, IncludesAreBoundedInNumberAndNameLength) {
  // A chain of distinct files, each including the next: stopped after the limit.
  for (int i = 0; i < kShaderMaxIncludes + 10; ++i)
    files_["f" + std::to_string(i)] = "x #include \"f" + std::to_string(i + 1) + "\"";
  // No name in the chain repeats, so the check for repeated files cannot end it; only the limit
  // can.
  const std::string out = Expand("#include \"f0\"");
  EXPECT_EQ(static_cast<int>(requested_.size()), kShaderMaxIncludes);
  EXPECT_EQ(Count("include files;"), 1);
  // The directive that hits the limit is removed as well, not left in the text.
  EXPECT_EQ(out.find("#include"), std::string::npos);

  // Forget the chain's names so that index 0 below is the long one.
  requested_.clear();
  const std::string longName(400, 'n');
  Expand("#include \"" + longName + "\"");
  ASSERT_EQ(requested_.size(), 1u);
  EXPECT_EQ(requested_[0].size(), kShaderIncludeNameLength);
  EXPECT_EQ(Count("Include name longer than 259 characters cut"), 1);
}

TEST_F(ShaderSource, CommentingOutAnEntryCoversItsLinesUpToTheClosingBrace) {
  struct Case {
    const char* what;
    const char* text;
    const char* entry;
    const char* expected;
  };
  const Case cases[] = {
      {"body lines", "int a;\nvoid vertex()\n{\n  { x; }\n}\nint b;\n", "vertex",
       "int a;\n//void vertex()\n//{\n//  { x; }\n//}\nint b;\n"},
      {"header on the first line", "void main() {\n  y;\n}\nz", "main", "void main() {\n//  y;\n//}\nz"},
      {"absent", "void other() {}\n", "main", "void other() {}\n"},
      {"tail of a longer name", "a\nvoid myvertex() { }\n", "vertex", "a\n//void myvertex() { }\n"},
      {"never closed", "a\nvoid main() {\nb", "main", "a\n//void main() {\n//b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Braces are counted: in "body lines" the inner "{ x; }" does not end the entry, and "int b;"
    // after the outer brace stays live. Without a closing brace the marks run to the end of the
    // text.
    EXPECT_EQ(CommentOutShaderEntry(c.text, c.entry), c.expected);
  }
}

TEST_F(ShaderSource, DefaultLinesGiveNameAndValueOrAreLogged) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<std::pair<std::string, std::string>> expected;
    // Log lines this case adds; "no name" holds two bad directives and so expects 2.
    int invalid;
  };
  const Case cases[] = {
      {"number", "// #default Speed = 2\n", {{"Speed", "2"}}, 0},
      {"vector with carriage return", "#default Tint = 1 0 0 1\r\nx", {{"Tint", "1 0 0 1"}}, 0},
      {"empty value", "#default Speed =\n", {{"Speed", ""}}, 0},
      {"tabs", "#default\tSpeed\t=\t3", {{"Speed", "3"}}, 0},
      {"no equals", "#default Speed 2\n", {}, 1},
      {"no name", "#default\n#default   \n", {}, 2},
      {"two lines", "#default A = 1\n#default B = x y\n", {{"A", "1"}, {"B", "x y"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int invalid = Count("Invalid default param def: ");
    const std::vector<CShaderDefault> found = Defaults(c.text);
    // Stops the test on a mismatch, since the loop indexes expected by the size of found.
    ASSERT_EQ(found.size(), c.expected.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].name, c.expected[i].first);
      EXPECT_EQ(found[i].value, c.expected[i].second);
    }
    EXPECT_EQ(Count("Invalid default param def: "), invalid + c.invalid);
  }
  EXPECT_EQ(Count("Invalid default param def: #default Speed 2"), 1);
}

TEST_F(ShaderSource, ADefaultLineLongerThanTheBufferIsCut) {
  // The value runs past the 1,024-byte line buffer; what lies behind the cut never arrives.
  const std::string value(2000, 'v');
  const std::vector<CShaderDefault> found = Defaults("#default Name = " + value + "CANARY\n");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Name");
  // The prefix takes 16 characters, so 1007 of the 2000 v's fit: 16 + 1007 = 1023, one less than
  // the buffer.
  EXPECT_EQ(std::string("#default Name = ").size() + found[0].value.size(), kShaderDefaultLineBuffer - 1);
  EXPECT_EQ(found[0].value.find("CANARY"), std::string::npos);
  EXPECT_EQ(Count("Default param line longer than 1023 characters cut"), 1);
}

}  // namespace
