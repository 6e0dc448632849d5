#pragma once
// Scratch files of the fuzz targets that read their input through a file (the chunk readers open
// paths, not memory).

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace fuzz {

// A new empty file under /tmp made from the mkstemp pattern; its name.
inline std::string TemporaryFile(const char* pattern) {
  std::string name = pattern;
  const int fd = mkstemp(name.data());
  if (fd >= 0) close(fd);
  return name;
}

// Replaces the file's content with the input bytes.
inline void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace fuzz
