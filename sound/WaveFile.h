#pragma once
// The header of a ".wav" sample: "RIFF", "WAVE", a 16-byte PCM format chunk and the "data" chunk right
// behind it. Parsing checks the header against the file's size; it never reads past the bytes given.

#include <cstdint>

struct CWaveFormat {
  int32_t formatTag = 0;
  int32_t channels = 0;
  int32_t sampleRate = 0;
  int32_t bytesPerSecond = 0;
  int32_t blockAlign = 0;
  int32_t bitsPerSample = 0;
};

struct CWaveFile {
  static constexpr int32_t kHeaderSize = 44;

  CWaveFormat format;
  int32_t dataOffset = 0;  // where the samples begin
  int32_t dataSize = 0;    // the data chunk's size, which lies wholly inside the file
};

// Reads the header from the first bytes of a file of fileSize bytes (at least the 44 header bytes must
// be given). False, with the reason, when it is no such header or its data chunk runs past the file.
bool ParseWaveHeader(const uint8_t* bytes, int32_t count, int64_t fileSize, CWaveFile& out,
                     const char*& reason);
