/*
 * Block reads and single characters share the same push-back bytes and buffer position, so they
 * can be mixed freely.
 */
#include "app/storage/BufferedFileStream.h"

#include <algorithm>
#include <cstring>

bool CBufferedFileStream::Read(void* buffer, int32_t count) {
  if (count < 0) return false;
  char* out = static_cast<char*>(buffer);
  // The last byte pushed back comes out first.
  while (count > 0 && pendingCount_ > 0) {
    *out++ = pending_[--pendingCount_];
    --count;
  }
  for (;;) {
    const int32_t take = std::min(count, Buffered());
    if (take > 0) {
      std::memcpy(out, buffer_ + bufferPos_, static_cast<size_t>(take));
      bufferPos_ += take;
      out += take;
      count -= take;
    }
    if (count == 0) return true;
    // The buffer is empty here. With 3000 bytes buffered, a read of 10000 leaves 7000, which is
    // below 8192 and goes through Fill.
    if (count >= kBufferSize) return ReadDirect(out, count);
    if (!Fill()) return false;
  }
}

void CBufferedFileStream::UngetChar(char c) {
  if (pendingCount_ < 2) pending_[pendingCount_++] = c;
}

bool CBufferedFileStream::ReadChar(char& out) {
  if (pendingCount_ > 0) {
    out = pending_[--pendingCount_];
    return true;
  }
  if (bufferPos_ == bufferEnd_ && !Fill()) return false;
  out = buffer_[bufferPos_++];
  return true;
}
