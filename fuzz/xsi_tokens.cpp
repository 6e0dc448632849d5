// The dotXSI token reader: the bytes as a stream through fmemopen, read by a mix of operations chosen
// by the first byte, as the importer's template readers mix them.
#include <cstdint>
#include <cstdio>
#include <string>

#include "mesh/xsi/XSITokens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t plan = data[0];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::FILE* stream = fmemopen(text.data(), text.size(), "r");
  if (!stream) return 0;
  std::string token, quoted;
  float f;
  int i;
  Vector v;
  Matrix m;
  for (int step = 0; step < 64 && !std::feof(stream); ++step) {
    switch ((plan >> (step % 4) * 2 ^ step) % 8) {
      case 0:
        XSIReadToken(stream, token);
        break;
      case 1:
        XSIReadQuotedString(stream, quoted);
        break;
      case 2:
        XSIReadQuotedToken(stream, quoted);
        break;
      case 3:
        XSIReadFloat(stream, f);
        break;
      case 4:
        XSIReadInt(stream, i);
        break;
      case 5:
        XSIReadMatrix(stream, m);
        break;
      case 6:
        XSISkipTemplate(stream);
        break;
      default:
        XSIReadVector(stream, v);
        break;
    }
    XSINamesMatch(token.c_str(), quoted.c_str(), (step & 1) != 0);
  }
  std::fclose(stream);
  return 0;
}
