// A ZAP pack read from outside: mounted, every folder listed, every file looked up, opened and read
// whole, sought back and read again.
#include "core/storage/ZapDrive.h"
#include "fuzz/ArchiveDriveWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz::WalkArchiveDrive<CZapDrive>(data, size, "/tmp/fuzz-zap-XXXXXX.zap");
}
