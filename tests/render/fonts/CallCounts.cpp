// The GL draw entries and FreeType's kerning query defined in this program: the engine's calls bind to
// these, which count them and pass each on to the library's own entry (the next definition after this
// program's, from dlsym).
#include "tests/render/fonts/CallCounts.h"

#include <GL/gl.h>
#include <dlfcn.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>

namespace {

template <typename F>
F Next(const char* name) {
  void* entry = dlsym(RTLD_NEXT, name);
  if (!entry) {
    std::fprintf(stderr, "no library entry %s\n", name);
    std::abort();
  }
  return reinterpret_cast<F>(entry);
}

}  // namespace

namespace test {

CCallCounts& CallCounts() {
  static CCallCounts counts;
  return counts;
}

}  // namespace test

extern "C" {

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  using F = void (*)(GLenum, GLint, GLsizei);
  static const F next = Next<F>("glDrawArrays");
  ++test::CallCounts().draws;
  test::CallCounts().vertices += count;
  next(mode, first, count);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  using F = void (*)(GLenum, GLsizei, GLenum, const void*);
  static const F next = Next<F>("glDrawElements");
  ++test::CallCounts().draws;
  test::CallCounts().vertices += count;
  next(mode, count, type, indices);
}

FT_Error FT_Get_Kerning(FT_Face face, FT_UInt left, FT_UInt right, FT_UInt mode, FT_Vector* kerning) {
  using F = FT_Error (*)(FT_Face, FT_UInt, FT_UInt, FT_UInt, FT_Vector*);
  static const F next = Next<F>("FT_Get_Kerning");
  ++test::CallCounts().kerningQueries;
  return next(face, left, right, mode, kerning);
}

}  // extern "C"
