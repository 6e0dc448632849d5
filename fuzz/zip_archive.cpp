// A zip archive read from outside: mounted, every folder listed, every file looked up, opened and read
// whole, sought back and read again.
#include "core/storage/ZipDrive.h"
#include "fuzz/ArchiveDriveWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::WalkArchiveDrive<CZipDrive>(data, size, "/tmp/fuzz-zip-XXXXXX.zip");
}
