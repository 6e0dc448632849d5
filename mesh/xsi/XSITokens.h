#pragma once
// The token reader of the dotXSI text format: small operations on an open C stream (a loose file, or an
// archive entry through fmemopen) that skip separators, read what they are asked for into the caller's
// variable and report success as a flag. They keep no state of their own.
//
// Separators are space, tab, newline, comma and semicolon; a token is what "%s" reads after them, so it
// ends only at white space (a comma or semicolon right after a word belongs to the token). Braces are
// the tokens "{" and "}". A token or quoted string holds at most 16,383 characters: a longer token is
// split (its rest is the next token), a longer quoted string is cut. String results are stored in the
// caller's std::string; an empty result leaves it empty (the "no string" value).
//
// Any thread, one stream per thread.

#include <cstdio>
#include <string>

#include "math/Matrix.h"
#include "math/Vector.h"

inline constexpr int kXSITokenBufferSize = 16384;

// Reads one token. False at the end of the stream (the variable unchanged) or for an empty token (the
// variable emptied).
bool XSIReadToken(std::FILE* stream, std::string& out);
// Reads one token and compares it with the text byte for byte; the token is consumed either way.
bool XSIExpectToken(std::FILE* stream, const char* text);
// As XSIExpectToken, but false at once when the stream is at its end (the file header "xsi").
bool XSIReadTokenIs(std::FILE* stream, const char* text);
// Seek mode (expectOnly false): reads tokens until one equals the text (true) or the stream ends
// (false). Expect mode: true when the next token equals the text.
bool XSISeekToken(std::FILE* stream, const char* text, bool expectOnly);
// Skips everything up to and including the next double quote, then reads the text up to the next
// double quote (or the end of the stream). True when an opening quote was found; false when the stream
// ended before one (the variable unchanged). What follows the closing quote stays in the stream.
bool XSIReadQuotedString(std::FILE* stream, std::string& out);
// Reads one token that must begin with a double quote and hold a second one; stores the text between.
bool XSIReadQuotedToken(std::FILE* stream, std::string& out);
// "%f" and "%d" after the separators; true when a value was converted. A failed read leaves the stream
// at the word that stands there.
bool XSIReadFloat(std::FILE* stream, float& out);
bool XSIReadInt(std::FILE* stream, int& out);
// Three floats; w = 1 on success.
bool XSIReadVector(std::FILE* stream, Vector& out);
// A token (the opening brace, not compared), sixteen floats row by row, a token (the closing brace).
bool XSIReadMatrix(std::FILE* stream, Matrix& out);
// Tokens up to "{", then up to its matching "}". False when the stream ends first.
bool XSISkipTemplate(std::FILE* stream);

// Node and material names that may carry a namespace (up to the last '.', or a leading "MDL-") and a copy
// suffix ("_" and a decimal digit). Names of equal length compare whole (so "A.body" and "B.body" stay
// apart); when they differ, or the lengths differ, the names match when their bases do, the longer base
// being allowed to go on with a copy suffix right after the shorter one. exactCase compares bytes,
// otherwise letter case is ignored.
bool XSINamesMatch(const char* a, const char* b, bool exactCase);
