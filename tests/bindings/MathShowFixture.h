#pragma once
// The started script system for the math value classes, shown by a script function: Eval runs a chunk
// and shows its results, and a table of chunks with their expected results (or a part of their error
// message) runs in one go.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tests/bindings/ScriptEval.h"
#include "tests/script/ScriptFixture.h"

namespace test {

class MathShowFixture : public ScriptFixture {
 public:
  // Runs the chunk in a protected call: its results joined by blanks (numbers to 4 decimals, vectors
  // as "(x y z w)", "(x y z)" or "(x y)", a matrix as its four rows), or "error: <message>". The
  // chunk sees the local function show.
  std::string Eval(const std::string& chunk) { return EvalChunk(L(), kShow + chunk); }

  // Each chunk ends with a return of shown values; an expectation that starts with "error: " is a part
  // of the error message.
  struct CCase {
    const char* chunk;
    const char* expected;
  };
  void ExpectCases(std::initializer_list<CCase> cases) {
    for (const CCase& c : cases) {
      const std::string result = Eval(c.chunk);
      if (std::string(c.expected).rfind("error: ", 0) == 0) {
        EXPECT_NE(result.find(c.expected + 7), std::string::npos) << c.chunk << "\n -> " << result;
      } else {
        EXPECT_EQ(result, c.expected) << c.chunk;
      }
    }
  }

  static inline const std::string kShow =
      "local function show(v)\n"
      "  if type(v) == 'number' then return (string.format('%.4f', v):gsub('%.?0+$', '')) end\n"
      "  if type(v) == 'userdata' then\n"
      "    if v.w then return string.format('(%g %g %g %g)', v.x, v.y, v.z, v.w) end\n"
      "    if v.z then return string.format('(%g %g %g)', v.x, v.y, v.z) end\n"
      "    if v.x then return string.format('(%g %g)', v.x, v.y) end\n"
      "    return show(v[0]) .. show(v[1]) .. show(v[2]) .. show(v[3])\n"
      "  end\n"
      "  return tostring(v)\n"
      "end\n";
};

}  // namespace test
