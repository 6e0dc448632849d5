/*
 * Checks a fixed 44-byte RIFF header field by field and extracts the sample format and the place
 * of the data.
 */
#include "sound/WaveFile.h"

#include <cstring>

namespace {

// Built from single bytes, so neither the host's byte order nor the alignment matters.
int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int32_t Le16(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8);
}

}  // namespace

// On failure out may already be partly filled, so use it only after true. The format values are
// passed on unchecked.
bool ParseWaveHeader(const uint8_t* bytes, int32_t count, int64_t fileSize, CWaveFile& out,
                     const char*& reason) {
  reason = nullptr;
  if (!bytes || count < CWaveFile::kHeaderSize || fileSize <= 47) {
    reason = "too short";
    return false;
  }
  if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
    reason = "no RIFF WAVE header";
    return false;
  }
  if (std::memcmp(bytes + 12, "fmt ", 4) != 0 || Le32(bytes + 16) != 16) {
    reason = "no 16-byte format chunk";
    return false;
  }
  CWaveFormat& format = out.format;
  format.formatTag = Le16(bytes + 20);
  format.channels = Le16(bytes + 22);
  format.sampleRate = Le32(bytes + 24);
  format.bytesPerSecond = Le32(bytes + 28);
  format.blockAlign = Le16(bytes + 32);
  format.bitsPerSample = Le16(bytes + 34);
  if (std::memcmp(bytes + 36, "data", 4) != 0) {
    reason = "no data chunk behind the format chunk";
    return false;
  }
  out.dataOffset = CWaveFile::kHeaderSize;
  // Widened as unsigned: a size field of FF FF FF FF becomes 4294967295 and fails the next test,
  // where -1 would pass it.
  const int64_t size = static_cast<uint32_t>(Le32(bytes + 40));
  if (size > fileSize - CWaveFile::kHeaderSize) {
    reason = "data chunk runs past the end of the file";
    return false;
  }
  out.dataSize = static_cast<int32_t>(size);
  return true;
}
