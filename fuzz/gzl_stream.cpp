// A file read as a length-prefixed compressed stream: through gzlread in blocks of several sizes, and
// unpacked whole by GzipUnpackFile.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/storage/DiskFileUtils.h"
#include "core/storage/GzlStream.h"

namespace {

// mkstemp creates the file as well as naming it; the descriptor is closed because the path is
// reopened by name.
std::string TempPath(const char* pattern) {
  std::string name = pattern;
  const int fd = mkstemp(name.data());
  if (fd >= 0) close(fd);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = TempPath("/tmp/fuzz-gzl-XXXXXX");
  static const std::string out = TempPath("/tmp/fuzz-gzl-out-XXXXXX");
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  std::vector<char> buffer(70000);
  // Each size starts again from a freshly opened stream; the largest fills the buffer exactly.
  for (const uint32_t block : {1u, 777u, 70000u}) {
    GzlStream* stream = gzlopen(path.c_str(), "rb");
    if (!stream) return 0;
    uint64_t total = 0;
    int got;
    // The total is tested after a read, so with full blocks of 70000 bytes 120 are counted
    // (8400000, past 8388608) and the 121st read ends the loop.
    while ((got = gzlread(stream, buffer.data(), block)) > 0 && total < (8u << 20))
      total += static_cast<uint64_t>(got);
    gzlclose(stream);
  }
  GzipUnpackFile(path.c_str(), out.c_str());
  return 0;
}
