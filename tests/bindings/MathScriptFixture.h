#pragma once
// A started script system for the math package's value classes, with the results of a chunk read back
// on the engine side: numbers to 7 significant digits, nil, and the math values by their tolua type
// (so that a test does not rely on the members of another class being bound).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/OctBox.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "tests/script/ScriptFixture.h"

namespace test {

class MathScriptFixture : public ScriptFixture {
 public:
  // Runs the chunk in a protected call: its results joined by blanks, or "error: <message>".
  std::string Eval(const std::string& chunk) {
    lua_State* L = this->L();
    const int top = lua_gettop(L);
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
      std::string message = std::string("error: ") + lua_tostring(L, -1);
      lua_settop(L, top);
      return message;
    }
    std::string text;
    for (int i = top + 1; i <= lua_gettop(L); ++i) text += (i > top + 1 ? " " : "") + Show(i);
    lua_settop(L, top);
    return text;
  }

  // The first result of the chunk, which must be a value of the type (or of its const type).
  template <typename T>
  T Value(const std::string& chunk, const char* type) {
    lua_State* L = this->L();
    const int top = lua_gettop(L);
    T value{};
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
      ADD_FAILURE() << chunk << "\n -> " << lua_tostring(L, -1);
    } else if (!IsType(-1, type)) {
      ADD_FAILURE() << chunk << "\n -> a " << tolua_type(L, -1) << ", not a " << type;
    } else {
      value = *static_cast<const T*>(tolua_getusertype(L, lua_gettop(L), nullptr));
    }
    lua_settop(L, top);
    return value;
  }

  // A negative zero shows as 0.
  static std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.7g", value + 0.0);
    return text;
  }

 private:
  bool IsType(int index, const char* type) {
    const std::string name = tolua_type(L(), index);
    return name == type || name == std::string("const ") + type;
  }

  std::string Show(int index) {
    lua_State* L = this->L();
    if (lua_isnil(L, index)) return "nil";
    if (lua_isboolean(L, index)) return lua_toboolean(L, index) ? "true" : "false";
    if (lua_type(L, index) == LUA_TNUMBER) return Number(lua_tonumber(L, index));
    const void* p = lua_isuserdata(L, index) ? tolua_getusertype(L, index, nullptr) : nullptr;
    if (!p) return lua_tostring(L, index) ? lua_tostring(L, index) : lua_typename(L, lua_type(L, index));
    if (IsType(index, "CVector3")) return Show(*static_cast<const CVector3*>(p));
    if (IsType(index, "Vector")) return Show(*static_cast<const Vector*>(p));
    if (IsType(index, "CBoundingBox")) {
      const auto* box = static_cast<const CBoundingBox*>(p);
      return Show(box->min) + "-" + Show(box->max);
    }
    if (IsType(index, "COctElement")) return Show(*static_cast<const COctElement*>(p));
    if (IsType(index, "COctBox")) {
      const auto* box = static_cast<const COctBox*>(p);
      return Show(box->min) + "-" + Show(box->max);
    }
    if (IsType(index, "Matrix")) {
      const auto* m = static_cast<const Matrix*>(p);
      std::string text;
      for (int r = 0; r < 4; ++r)
        text += (r ? " " : "") + Show(Vector(m->m[r][0], m->m[r][1], m->m[r][2], m->m[r][3]));
      return text;
    }
    return tolua_type(L, index);
  }
  static std::string Show(const CVector3& v) {
    return "(" + Number(v.x) + " " + Number(v.y) + " " + Number(v.z) + ")";
  }
  static std::string Show(const Vector& v) {
    return "(" + Number(v.x) + " " + Number(v.y) + " " + Number(v.z) + " " + Number(v.w) + ")";
  }
  static std::string Show(const COctElement& e) {
    return "(" + std::to_string(e.x) + " " + std::to_string(e.y) + " " + std::to_string(e.z) + ")";
  }
};

// A chunk and what Eval shows for it; an expected text starting with "error: " matches when the rest is a
// part of the error message.
struct CMathCase {
  const char* chunk;
  const char* expected;
};

inline void ExpectMathCases(MathScriptFixture& fixture, std::initializer_list<CMathCase> cases) {
  for (const CMathCase& c : cases) {
    const std::string result = fixture.Eval(c.chunk);
    if (std::strncmp(c.expected, "error: ", 7) == 0) {
      EXPECT_NE(result.find(c.expected + 7), std::string::npos) << c.chunk << "\n -> " << result;
    } else {
      EXPECT_EQ(result, c.expected) << c.chunk;
    }
  }
}

}  // namespace test
