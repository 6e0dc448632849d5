#pragma once
// CBufferedFileStream: a stream that reads through a buffer of its own (loose files, zip entries,
// deflated ZAP files). The derived stream fills the buffer in blocks; the bytes not read yet move to
// its front before each fill, so that a reader looking two bytes ahead always sees them together.
// Reads of a whole buffer or more go straight to the derived stream. The buffer is made at the first
// fill, so a stream read only in large blocks never has one.

#include <cstdint>
#include <memory>

#include "core/storage/FileStream.h"

class CBufferedFileStream : public CFileStream {
 public:
  static constexpr int32_t kBufferSize = 8192;

  CBufferedFileStream(const CFileInfo& info, bool compressed, int32_t capacity = kBufferSize);

 protected:
  // Makes up to capacity of the next bytes at `into`; the number made, 0 when nothing more comes.
  virtual int32_t Fill(char* into, int32_t capacity) = 0;
  // Reads exactly count bytes past the buffer into out; false when they are not all there.
  virtual bool ReadDirect(char* out, int32_t count) = 0;

  bool Refill(int32_t want) final;
  bool ReadBeyond(char* out, int32_t count) final;

  // Forgets the buffered and the pushed-back bytes (the stream moved).
  void DropBuffer() { SetWindow(nullptr, nullptr); }
  // Moves to target when the buffer still holds it; bufferEndPosition is the stream position of the
  // buffer's last byte plus one. Drops pushed-back bytes. False (nothing changed) otherwise.
  bool SeekInBuffer(int64_t bufferEndPosition, int64_t target);

 private:
  int32_t capacity_;
  std::unique_ptr<char[]> buffer_;
};
