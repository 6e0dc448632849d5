// The console's stream form for the math types.

#include "math/MathStream.h"

#include <gtest/gtest.h>

#include <vector>

#include "math/DVector.h"
#include "math/Matrix.h"
#include "math/OctBox.h"
#include "math/Vector.h"
#include "tests/core/log/ConsoleFixture.h"

namespace {

using MathStream = test::ConsoleFixture;

TEST_F(MathStream, EachTypeHasItsFormat) {
  CConsole& console = StartConsole();
  // Three decimals are rounded, not cut: 1e-4 prints as 0.000 and 0.0005001 as 0.001. A tiny
  // negative value keeps its sign, as in -0.000.
  const std::vector<DVector> list = {DVector(1, 2, 3), DVector(-0.5, 0.25, 1e-4)};
  struct Case {
    const char* expected;
    // A plain function pointer, which only lambdas without captures convert to. The list is
    // therefore handed over as an argument.
    void (*stream)(CConsole&, const std::vector<DVector>&);
  } cases[] = {
      {"(1.000,2.500,-3.000,1.000)", [](CConsole& c, const auto&) { c << Vector(1, 2.5f, -3, 1); }},
      {"(0.125,-0.000,100.000)", [](CConsole& c, const auto&) { c << CVector3(0.125f, -0.0001f, 100); }},
      {"(-3,1024,32767)", [](CConsole& c, const auto&) { c << COctElement(-3, 1024, 32767); }},
      {"(1.000,0.000,0.000,0.000)(0.000,1.000,0.000,0.000)(0.000,0.000,1.000,0.000)(4.000,5.000,6.000,1.000)",
       [](CConsole& c, const auto&) { c << Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1); }},
      {"(1.500,-2.000,0.001)", [](CConsole& c, const auto&) { c << DVector(1.5, -2, 0.0005001); }},
      {"[(1.000,2.000,3.000)(-0.500,0.250,0.000)]",
       [](CConsole& c, const auto& l) { c << std::span<const DVector>(l); }},
      {"[]", [](CConsole& c, const auto&) { c << std::span<const DVector>(); }},
  };
  for (const auto& c : cases) {
    c.stream(console, list);
    // Closes the line; otherwise the next case would be appended to the same one.
    console.EndStreamLine(0);
  }
  console.Flush();
  // Fatal on a mismatch, because the loop below uses the console's line number as an index into
  // cases.
  ASSERT_EQ(console.GetLineCount(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < console.GetLineCount(); ++i) EXPECT_STREQ(console.GetLine(i), cases[i].expected);
}

TEST_F(MathStream, ChainsWithTextAndNumbers) {
  CConsole& console = StartConsole();
  console << "box " << CVector3(0, 1, 2) << " to " << Vector(3, 4, 5, 1) << " n=" << 2;
  console.EndStreamLine(0);
  console.Flush();
  ASSERT_EQ(console.GetLineCount(), 1);
  EXPECT_STREQ(console.GetLine(0), "box (0.000,1.000,2.000) to (3.000,4.000,5.000,1.000) n=2");
}

TEST_F(MathStream, LargestFloatsAreCutToTheStreamLineNotOverrun) {
  CConsole& console = StartConsole();
  const float big = -3.4028235e38f;
  // Each value takes 44 characters, so the sixteen with their brackets and commas need 724, more
  // than a stream line holds.
  console << Matrix(big, big, big, big, big, big, big, big, big, big, big, big, big, big, big, big);
  console.Flush();
  // The line was never ended, so its text is still pending. A size equal to the limit shows that
  // the overlong text was cut and not dropped.
  EXPECT_EQ(std::string(console.GetPendingStreamLine()).size(),
            static_cast<size_t>(CConsole::kMaxStreamLine));
  EXPECT_EQ(
      std::string(console.GetPendingStreamLine()).rfind("(-340282346638528859811704183484516925440.000,", 0),
      0u);
}

TEST_F(MathStream, MuteConsoleFormatsNothing) {
  // Set before StartConsole, so the console already starts without its file output.
  settings_.saveConsoleToFile = false;
  CConsole& console = StartConsole();
  console << CVector3(1, 2, 3) << Matrix::Identity() << COctElement(1, 2, 3);
  console.Flush();
  // No line was ended, so text that had been formatted would still be waiting here.
  EXPECT_STREQ(console.GetPendingStreamLine(), "");
}

}  // namespace
