#pragma once
// CFileStream: the one read interface behind every file opened through the file system.
//
// A stream is made by the file system or one of its drives and owned by its reader (normally a
// CInputFile). Whether the bytes come from a loose file, a zip entry or a pack stays hidden. Size, date
// and kind are fixed when the stream opens. One stream is used by one thread at a time; streams of one
// archive may be used on different threads at once.
//
// Every stream hands its bytes out of a read window: the next bytes of the stream, in memory, which
// the stream refills in blocks (a buffer of its own, or a view of a mapped pack). Read, ReadChar and
// UngetChar work on that window, and the text readers scan it in place (Fetch, Window, Take) instead of
// asking for every byte. Pushed-back bytes are handed out before the window, alone.
//
// CNullFileStream holds nothing. One shared instance exists for the whole run (GetNullFileStream); it
// is handed out for empty archive entries and held by closed read handles, and is never deleted:
// CStreamPtr's deleter passes over it.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/storage/FileInfo.h"

class CFileStream {
 public:
  CFileStream(const CFileInfo& info, bool compressed);
  virtual ~CFileStream();
  CFileStream(const CFileStream&) = delete;
  CFileStream& operator=(const CFileStream&) = delete;

  // Moves to an absolute position from the start; true on success. Drops pushed-back bytes.
  virtual bool Seek(uint32_t position) = 0;
  // The current position; -1 when there is none.
  virtual int32_t Tell() = 0;
  // The end has been reached.
  virtual bool IsEof() = 0;
  // Reads count bytes; true only when all of them were read (a read of 0 bytes is true).
  virtual bool Read(void* buffer, int32_t count);
  // Pushes one byte back so that the next read returns it (any byte value; up to two deep).
  virtual void UngetChar(char c);
  // The C library stream of a loose file; null for every other stream.
  virtual std::FILE* GetData();
  // The stream's GetSize() bytes when they lie whole in memory for as long as the stream lives (a raw
  // file of a pack: a window into the pack's mapping), for readers that take them in place; null for
  // every other stream. Reading the view moves no position.
  virtual const uint8_t* GetView() const;
  // Reads one byte; false at the end.
  virtual bool ReadChar(char& out);

  // Reads one byte, folding CR LF into LF (a lone CR stays CR); false at the end.
  bool ReadTextChar(char& out);

  // In-place reading. Fetch makes at least `want` bytes readable at Window() and gives how many are
  // (fewer only at the end of the stream, or while pushed-back bytes are handed out: those come alone,
  // without the bytes behind them). Take steps over count of them (at most what Fetch gave).
  int32_t Fetch(int32_t want = 1) {
    const int32_t have = static_cast<int32_t>(end_ - next_);
    return have >= want ? have : FetchMore(want);
  }
  const char* Window() const { return next_; }
  void Take(int32_t count) { next_ += count; }

  bool IsDirectory() const { return isDirectory_ != 0; }
  uint32_t GetDosDateTime() const { return dosDateTime_; }
  uint32_t GetSize() const { return size_; }
  // True when a backward seek is expensive (archive entries).
  bool IsCompressed() const { return compressed_ != 0; }

 protected:
  // Called with no pushed-back byte pending and fewer than `want` unread bytes in the window: brings
  // more bytes of the stream into the window behind the unread ones (SetWindow); false when none
  // could be added. The default has nothing to add.
  virtual bool Refill(int32_t want);
  // Reads count bytes that lie beyond the window (which is empty); false when not all are there. The
  // default refills the window and copies out of it.
  virtual bool ReadBeyond(char* out, int32_t count);

  // The stream's own window: its unread bytes [begin, end). Drops pushed-back bytes.
  void SetWindow(const char* begin, const char* end);
  // Forgets the pushed-back bytes not read again.
  void DropPending();
  // Unread bytes of the stream's own window, pushed-back bytes aside.
  int32_t Buffered() const { return static_cast<int32_t>(pushing_ ? mainEnd_ - mainNext_ : end_ - next_); }
  // Pushed-back bytes not read again.
  int32_t Pending() const { return pushing_ ? static_cast<int32_t>(end_ - next_) : 0; }
  // The reading position and the end of the stream's own window, pushed-back bytes aside.
  const char* BufferedNext() const { return pushing_ ? mainNext_ : next_; }
  const char* BufferedEnd() const { return pushing_ ? mainEnd_ : end_; }
  // Steps over count unread bytes of the stream's own window (count <= Buffered()).
  void SkipBuffered(int32_t count);
  // Set when a read wanted more than the stream holds (the C library's end-of-file indicator);
  // cleared by UngetChar. A stream's Seek clears it.
  bool shortRead_ = false;

  int32_t isDirectory_ = 0;
  uint32_t dosDateTime_ = 0;
  uint32_t size_ = 0;
  uint8_t compressed_ = 0;

 private:
  int32_t FetchMore(int32_t want);

  const char* next_ = nullptr;  // the window being handed out: the stream's own or the pushed bytes
  const char* end_ = nullptr;
  const char* mainNext_ = nullptr;  // the stream's own window while pushed-back bytes are handed out
  const char* mainEnd_ = nullptr;
  bool pushing_ = false;
  char pushed_[2] = {};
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
