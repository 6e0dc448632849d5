// The `.xbn` mesh cache: the bytes as a cache file in memory. A cache that is read is written out
// again and must read back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mesh/MeshData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMeshData mesh;
  if (!mesh.ReadXbnBytes(data, size, "fuzz.xbn")) return 0;
  std::vector<uint8_t> written;
  mesh.WriteXbnBytes(written);
  CMeshData again;
  if (!again.ReadXbnBytes(written.data(), written.size(), "again.xbn")) std::abort();
  std::vector<uint8_t> rewritten;
  again.WriteXbnBytes(rewritten);
  if (rewritten != written) std::abort();
  mesh.OptimizeVertexCache();
  mesh.BuildEdges();
  mesh.Validate();
  return 0;
}
