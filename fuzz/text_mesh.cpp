// The text mesh format: the bytes as a text mesh file in memory. A mesh that is read is written as
// text and must read again, and written as a cache it must read as one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "mesh/MeshData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMeshData mesh;
  if (!mesh.ReadTextBytes(reinterpret_cast<const char*>(data), size, "fuzz.mesh")) return 0;
  char* text = nullptr;
  size_t length = 0;
  std::FILE* file = open_memstream(&text, &length);
  mesh.WriteText(file);
  std::fclose(file);
  CMeshData again;
  const bool read = again.ReadTextBytes(text, length, "again.mesh");
  std::free(text);
  if (!read) std::abort();
  std::vector<uint8_t> bytes;
  mesh.WriteXbnBytes(bytes);
  CMeshData cached;
  if (!cached.ReadXbnBytes(bytes.data(), bytes.size(), "cached.xbn")) std::abort();
  return 0;
}
