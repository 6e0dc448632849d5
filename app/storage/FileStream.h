#pragma once
// CFileStream: the one read interface behind every file opened through the file system.
//
// A stream is made by the file system or one of its drives and owned by its reader (normally a
// CInputFile). Whether the bytes come from a loose file, a zip entry or a pack stays hidden. Size, date
// and kind are fixed when the stream opens. One stream is used by one thread at a time; streams of one
// archive may be used on different threads at once.
//
// CNullFileStream holds nothing. One shared instance exists for the whole run (GetNullFileStream); it
// is handed out for empty archive entries and held by closed read handles, and is never deleted:
// CStreamPtr's deleter passes over it.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "app/storage/FileInfo.h"

class CFileStream {
 public:
  CFileStream(const CFileInfo& info, bool compressed);
  virtual ~CFileStream();
  CFileStream(const CFileStream&) = delete;
  CFileStream& operator=(const CFileStream&) = delete;

  // Moves to an absolute position from the start; true on success.
  virtual bool Seek(uint32_t position) = 0;
  // The current position; -1 when there is none.
  virtual int32_t Tell() = 0;
  // The end has been reached.
  virtual bool IsEof() = 0;
  // Reads count bytes; true only when all of them were read (a read of 0 bytes is true).
  virtual bool Read(void* buffer, int32_t count) = 0;
  // Pushes one byte back so that the next read returns it (any byte value; up to two deep).
  virtual void UngetChar(char c) = 0;
  // The C library stream of a loose file; null for every other stream.
  virtual std::FILE* GetData();
  // The stream's GetSize() bytes when they lie whole in memory for as long as the stream lives (a raw
  // file of a pack: a window into the pack's mapping), for readers that take them in place; null for
  // every other stream. Reading the view moves no position.
  virtual const uint8_t* GetView() const;
  // Reads one byte; false at the end.
  virtual bool ReadChar(char& out) = 0;

  // Reads one byte, folding CR LF into LF (a lone CR stays CR); false at the end.
  bool ReadTextChar(char& out);

  bool IsDirectory() const { return isDirectory_ != 0; }
  uint32_t GetDosDateTime() const { return dosDateTime_; }
  uint32_t GetSize() const { return size_; }
  // True when a backward seek is expensive (archive entries).
  bool IsCompressed() const { return compressed_ != 0; }

 protected:
  int32_t isDirectory_ = 0;
  uint32_t dosDateTime_ = 0;
  uint32_t size_ = 0;
  uint8_t compressed_ = 0;
};

class CNullFileStream final : public CFileStream {
 public:
  CNullFileStream();
  bool Seek(uint32_t position) override { return false; }
  int32_t Tell() override { return -1; }
  bool IsEof() override { return true; }
  bool Read(void* buffer, int32_t count) override { return false; }
  void UngetChar(char c) override {}
  bool ReadChar(char& out) override { return false; }
};

// The shared empty stream.
CFileStream* GetNullFileStream();

// Deletes a stream unless it is the shared null stream.
struct CStreamDeleter {
  void operator()(CFileStream* stream) const;
};
using CStreamPtr = std::unique_ptr<CFileStream, CStreamDeleter>;
