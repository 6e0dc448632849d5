// The dotXSI token reader on C streams, and the name comparison.

#include "mesh/xsi/XSITokens.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A read stream over the text, as archive entries are read.
class CTextStream {
 public:
  // The text is copied first and the stream is opened over the copy, so a caller may pass a
  // temporary such as longWord + " next".
  explicit CTextStream(const std::string& text) : text_(text) {
    // The size leaves out the terminating zero, so the end of the stream comes right after the
    // last character of the text.
    stream_ = fmemopen(text_.data(), text_.size(), "r");
  }
  // Members are destroyed after the destructor body, so text_ still exists while the stream over
  // it is being closed.
  ~CTextStream() { std::fclose(stream_); }
  std::FILE* get() { return stream_; }

 private:
  std::string text_;
  std::FILE* stream_;
};

TEST(XSINames, MatchIgnoringNamespaceAndCopySuffix) {
  struct Case {
    const char* a;
    const char* b;
    bool exact;
    bool match;
  };
  // A namespace is dropped when the other name has none, but two different ones keep "A.body" and
  // "B.body" apart. The copy suffix must be a number: "_2" is ignored, "_x" is not. With exact
  // set, letter case counts as well, so "ARM_1" against "x.arm" changes its result with the flag
  // alone.
  const Case cases[] = {
      {"MDL-arm", "arm_2", true, true},   {"ns.arm", "arm", true, true},
      {"ARM_1", "x.arm", false, true},    {"ARM_1", "x.arm", true, false},
      {"arm", "armor", false, false},     {"A.body", "B.body", false, false},
      {"arm", "ARM", false, true},        {"arm", "ARM", true, false},
      {"a.b.arm", "arm", true, true},     {"arm_x", "arm", true, false},
      {"MDL-arm", "MDL-arm", true, true}, {"", "", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XSINamesMatch(c.a, c.b, c.exact), c.match) << c.a << " / " << c.b << " exact " << c.exact;
    // The swapped call checks that the result does not depend on which side carries the namespace
    // or suffix.
    EXPECT_EQ(XSINamesMatch(c.b, c.a, c.exact), c.match) << c.b << " / " << c.a << " exact " << c.exact;
  }
}

TEST(XSITokens, SeparatorsIncludeCommaAndSemicolonButOnlyWhiteSpaceEndsAToken) {
  // The leading " ,;" is skipped as separators, but once word1 has begun, commas, quotes and
  // semicolons belong to the token until the space.
  CTextStream in(" ,;word1,\"a\",\"b\";  {x {\n} ;");
  std::string token;
  ASSERT_TRUE(XSIReadToken(in.get(), token));
  EXPECT_EQ(token, "word1,\"a\",\"b\";");
  ASSERT_TRUE(XSIReadToken(in.get(), token));
  EXPECT_EQ(token, "{x");  // not a brace
  EXPECT_TRUE(XSIExpectToken(in.get(), "{"));
  EXPECT_TRUE(XSIExpectToken(in.get(), "}"));
  // After the "}" just a space and a semicolon are left. Both are separators, so the read reaches
  // the end without a token.
  EXPECT_FALSE(XSIReadToken(in.get(), token));
  EXPECT_EQ(token, "{x");  // unchanged at the end
  EXPECT_FALSE(XSIReadTokenIs(in.get(), "xsi"));
}

TEST(XSITokens, NumbersVectorsAndMatrices) {
  // The number readers stop at a comma or semicolon, where XSIReadToken would take "1.5,-2;3" as
  // one token.
  CTextStream in("1.5,-2;3 4 5\n{ 1 0 0 0 0 1 0 0 0 0 1 0 7 8 9 1 }\n12, name 3");
  float f = 0;
  int i = 0;
  ASSERT_TRUE(XSIReadFloat(in.get(), f));
  EXPECT_FLOAT_EQ(f, 1.5f);
  ASSERT_TRUE(XSIReadInt(in.get(), i));
  EXPECT_EQ(i, -2);
  // w starts at 0 and the text gives three numbers, so the 1 expected below must come from the
  // reader.
  Vector v(0, 0, 0, 0);
  ASSERT_TRUE(XSIReadVector(in.get(), v));
  EXPECT_EQ(v.x, 3.0f);
  EXPECT_EQ(v.z, 5.0f);
  EXPECT_EQ(v.w, 1.0f);
  Matrix m = Matrix::Identity();
  // The braces are consumed with the sixteen numbers, which fill the matrix row by row: the 13th,
  // 7, lands in m[3][0].
  ASSERT_TRUE(XSIReadMatrix(in.get(), m));
  EXPECT_EQ(m.m[3][0], 7.0f);  // the fourth row is the translation
  EXPECT_EQ(m.m[3][2], 9.0f);
  ASSERT_TRUE(XSIReadInt(in.get(), i));
  EXPECT_EQ(i, 12);
  EXPECT_FALSE(XSIReadFloat(in.get(), f));  // a word stands there
  EXPECT_FLOAT_EQ(f, 1.5f);
  std::string token;
  // The failed float read has not consumed the word, so it can still be read as a token.
  ASSERT_TRUE(XSIReadToken(in.get(), token));
  EXPECT_EQ(token, "name");
  ASSERT_TRUE(XSIReadInt(in.get(), i));
  EXPECT_EQ(i, 3);
}

TEST(XSITokens, QuotedStringsAndQuotedTokens) {
  CTextStream in("\"a b c\", \"\" \"tex.pic\", \"two words\" end");
  std::string text = "old";
  ASSERT_TRUE(XSIReadQuotedString(in.get(), text));
  EXPECT_EQ(text, "a b c");
  ASSERT_TRUE(XSIReadQuotedString(in.get(), text));
  EXPECT_TRUE(text.empty());
  ASSERT_TRUE(XSIReadQuotedToken(in.get(), text));
  EXPECT_EQ(text, "tex.pic");
  // This failed read does consume its token, which is why the next search for a quote starts
  // inside "two words" and finds the closing one.
  EXPECT_FALSE(XSIReadQuotedToken(in.get(), text));   // "two is a token without its closing quote
  ASSERT_TRUE(XSIReadQuotedString(in.get(), text));   // opens at the quote after "words"
  EXPECT_EQ(text, " end");                            // the end of the stream ends the string
  EXPECT_FALSE(XSIReadQuotedString(in.get(), text));  // no opening quote before the end
  EXPECT_EQ(text, " end");
}

TEST(XSITokens, SeekingAndSkippingTemplates) {
  CTextStream in("SI_Scene a { x { y } { } z } after\nnever");
  // The words before the first brace are passed over, then braces are counted: the inner pairs
  // bring the depth back to 1, and the brace after z ends the template.
  EXPECT_TRUE(XSISkipTemplate(in.get()));
  std::string token;
  ASSERT_TRUE(XSIReadToken(in.get(), token));
  EXPECT_EQ(token, "after");
  EXPECT_FALSE(XSISeekToken(in.get(), "missing", false));

  // Two braces open and one closes, so the stream ends at depth 1 and the skip fails.
  CTextStream open("T { { }");
  EXPECT_FALSE(XSISkipTemplate(open.get()));
  CTextStream expect("one two three");
  // With true, just the next token is compared, and it is consumed even on a mismatch. "one" is
  // therefore gone and the same call then succeeds. With false, the search reads on until it finds
  // the word or the stream ends.
  EXPECT_FALSE(XSISeekToken(expect.get(), "two", true));
  EXPECT_TRUE(XSISeekToken(expect.get(), "two", true));
  EXPECT_TRUE(XSISeekToken(expect.get(), "three", false));
}

TEST(XSITokens, ALongTokenStaysInsideItsBufferAndIsSplit) {
  const std::string longWord(20000, 'w');
  CTextStream in(longWord + " next");
  std::string token;
  ASSERT_TRUE(XSIReadToken(in.get(), token));
  EXPECT_EQ(token.size(), 16383u);
  ASSERT_TRUE(XSIReadToken(in.get(), token));
  // The remaining 3617 characters come back as a token of their own, so an unquoted word is split
  // without loss.
  EXPECT_EQ(token.size(), 20000u - 16383u);
  ASSERT_TRUE(XSIReadToken(in.get(), token));
  EXPECT_EQ(token, "next");

  CTextStream quoted("\"" + longWord + "\" after");
  ASSERT_TRUE(XSIReadQuotedString(quoted.get(), token));
  // A quoted string is cut at the same length, but its rest is read and dropped up to the closing
  // quote. Otherwise the next token would be a run of w's and not "after".
  EXPECT_EQ(token.size(), 16383u);
  ASSERT_TRUE(XSIReadToken(quoted.get(), token));
  EXPECT_EQ(token, "after");
}

}  // namespace
