#include "core/storage/BufferedFileStream.h"

#include <cstring>

CBufferedFileStream::CBufferedFileStream(const CFileInfo& info, bool compressed, int32_t capacity)
    : CFileStream(info, compressed), capacity_(capacity) {}

bool CBufferedFileStream::Refill(int32_t) {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(capacity_));
  char* start = buffer_.get();
  const int32_t keep = Buffered();
  if (keep >= capacity_) return false;  // a full buffer cannot take more (no reader asks for that)
  if (keep > 0 && BufferedNext() != start) std::memmove(start, BufferedNext(), static_cast<size_t>(keep));
  const int32_t got = Fill(start + keep, capacity_ - keep);
  SetWindow(start, start + keep + (got > 0 ? got : 0));
  return got > 0;
}

bool CBufferedFileStream::ReadBeyond(char* out, int32_t count) {
  if (count >= capacity_) {
    // The buffer no longer ends where the stream stands: a seek must not find these bytes in it.
    DropBuffer();
    return ReadDirect(out, count);
  }
  return CFileStream::ReadBeyond(out, count);
}

bool CBufferedFileStream::SeekInBuffer(int64_t bufferEndPosition, int64_t target) {
  const char* start = buffer_.get();
  const char* end = BufferedEnd();
  if (!start || !end || end < start) return false;
  const int64_t startPosition = bufferEndPosition - (end - start);
  if (target < startPosition || target > bufferEndPosition) return false;
  SetWindow(start + (target - startPosition), end);
  return true;
}
