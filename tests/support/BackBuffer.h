#pragma once
// The GL back buffer read into a picture (rows from the top), for the tests that compare frames.

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/ReferenceImage.h"

namespace test {

// The RGB of the back buffer's lower-left width x height pixels, the top row first.
inline CRgbImage ReadBackBuffer(int width, int height) {
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  std::vector<uint8_t> rgba(w * h * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  CRgbImage image{width, height, std::vector<uint8_t>(w * h * 3)};
  for (size_t y = 0; y < h; ++y)
    for (size_t x = 0; x < w; ++x)
      for (size_t c = 0; c < 3; ++c) image.rgb[(y * w + x) * 3 + c] = rgba[((h - 1 - y) * w + x) * 4 + c];
  return image;
}

}  // namespace test
