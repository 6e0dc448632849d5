// A stand-in for the external PIC converter, put where the import looks for "soft2tga": it writes its
// arguments, one a line, to "<second argument>.args", and, when SOFT2TGA_EXIT is unset or 0, a 1 x 1
// 24-bit TGA at the second argument. It exits with SOFT2TGA_EXIT.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 99;
  const char* exitText = std::getenv("SOFT2TGA_EXIT");
  const int code = exitText ? std::atoi(exitText) : 0;
  const std::string argsPath = std::string(argv[2]) + ".args";
  if (std::FILE* args = std::fopen(argsPath.c_str(), "w")) {
    for (int i = 1; i < argc; ++i) std::fprintf(args, "%s\n", argv[i]);
    std::fclose(args);
  }
  if (code == 0) {
    const unsigned char tga[21] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 1, 2, 3};
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) return 98;
    std::fwrite(tga, 1, sizeof tga, out);
    std::fclose(out);
  }
  return code;
}
