#pragma once
// CBufferedFileStream: the part of the inflating streams (zip entries, deflated ZAP files) that hands
// bytes out of a read-ahead buffer: two pushed-back bytes first, then the buffer, which the derived
// stream refills; reads of a whole buffer or more go straight to the derived stream.

#include <cstdint>

#include "app/storage/FileStream.h"

class CBufferedFileStream : public CFileStream {
 public:
  static constexpr int32_t kBufferSize = 8192;

  using CFileStream::CFileStream;

  bool Read(void* buffer, int32_t count) override;
  void UngetChar(char c) override;
  bool ReadChar(char& out) override;

 protected:
  // Refills the buffer (bufferPos_ 0, bufferEnd_ the bytes made); false when nothing more comes.
  virtual bool Fill() = 0;
  // Reads exactly count bytes past the buffer into out; false when they are not all there.
  virtual bool ReadDirect(char* out, int32_t count) = 0;

  // Buffered bytes not handed out yet.
  int32_t Buffered() const { return bufferEnd_ - bufferPos_; }
  void DropBuffer() { bufferPos_ = bufferEnd_ = 0; }

  int32_t pendingCount_ = 0;
  char pending_[2] = {};
  int32_t bufferPos_ = 0;
  int32_t bufferEnd_ = 0;
  char buffer_[kBufferSize];
};
