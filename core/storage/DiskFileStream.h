#pragma once
// CDiskFileStream: a stream over a loose file, read through the C library in blocks of up to 64 KiB (a
// smaller file gets a buffer of its own size, rounded up to 4 KiB). It owns the file.
//
// Linux has no text mode: a file opened as text yields its bytes unchanged, and the text readers fold
// CR LF themselves, as they do for archive entries. IsEof is the C library's end-of-file indicator as
// reading byte by byte would leave it: set once a read wanted a byte beyond the end, cleared by a seek
// or a pushed-back byte. Tell counts pushed-back bytes, as the C library does.

#include <cstdio>

#include "core/storage/BufferedFileStream.h"

class CDiskFileStream final : public CBufferedFileStream {
 public:
  static constexpr int32_t kMaxBufferSize = 65536;

  // Takes over a file just opened (at its start); info describes it.
  CDiskFileStream(std::FILE* file, const CFileInfo& info);
  ~CDiskFileStream() override;

  bool Seek(uint32_t position) override;
  int32_t Tell() override;
  bool IsEof() override;
  // The C stream, placed at this stream's position (the bytes read ahead are given back to it). Call
  // it again before each direct use: reads through this stream read ahead of the C stream.
  std::FILE* GetData() override;

 protected:
  int32_t Fill(char* into, int32_t capacity) override;
  bool ReadDirect(char* out, int32_t count) override;

 private:
  // The C stream's position, which lies behind the buffered bytes; -1 when it cannot be told.
  int64_t FilePosition();

  std::FILE* file_;
  int64_t filePosition_ = 0;  // -1: ask the C stream
};
