#pragma once
// The console log's stream form for the math types: each value is formatted and appended to the
// pending stream line (nothing is formatted while the console is mute). Any thread, as CConsole.
//   Vector "(%.3f,%.3f,%.3f,%.3f)", CVector3 "(%.3f,%.3f,%.3f)", COctElement "(%d,%d,%d)",
//   Matrix four "(%.3f,%.3f,%.3f,%.3f)" groups row by row, DVector "(%.3f,%.3f,%.3f)",
//   a list of DVectors "[" + one "(%.3f,%.3f,%.3f)" per element + "]".

#include <span>

class CConsole;
class COctElement;
class CVector3;
class DVector;
class Matrix;
class Vector;

CConsole& operator<<(CConsole& console, const Vector& value);
CConsole& operator<<(CConsole& console, const CVector3& value);
CConsole& operator<<(CConsole& console, const COctElement& value);
CConsole& operator<<(CConsole& console, const Matrix& value);
CConsole& operator<<(CConsole& console, const DVector& value);
CConsole& operator<<(CConsole& console, std::span<const DVector> values);
