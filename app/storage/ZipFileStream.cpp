/*
 * Reads one zip entry through a minizip reader borrowed from a shared pool. Restart opens the
 * entry and must succeed before Fill or ReadDirect can deliver bytes; Seek calls it when no entry
 * is open. Decompression only runs forwards, so seeking back starts the entry again.
 */
#include "app/storage/ZipFileStream.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>

#include "app/storage/ZipDrive.h"

CZipFileStream::CZipFileStream(const CFileInfo& info, std::shared_ptr<CZipReaderPool> pool, void* reader,
                               uint64_t offset, uint64_t index)
    : CBufferedFileStream(info, true),
      pool_(std::move(pool)),
      reader_(reader),
      offset_(offset),
      index_(index) {}

CZipFileStream::~CZipFileStream() {
  // Closed first, so the reader goes back to the pool with no entry open.
  if (entryOpen_) unzCloseCurrentFile(reader_);
  pool_->Release(reader_);
}

bool CZipFileStream::Fill() {
  bufferPos_ = 0;
  bufferEnd_ = 0;
  if (!entryOpen_) return false;
  const int got = unzReadCurrentFile(reader_, buffer_, kBufferSize);
  if (got <= 0) return false;
  bufferEnd_ = got;
  return true;
}

bool CZipFileStream::Restart() {
  if (entryOpen_) unzCloseCurrentFile(reader_);
  // Cleared before reopening, so a failure leaves the stream closed: Tell gives -1 and Fill fails.
  entryOpen_ = false;
  bufferPos_ = 0;
  bufferEnd_ = 0;
  unz64_file_pos position{offset_, index_};
  if (unzGoToFilePos64(reader_, &position) != UNZ_OK || unzOpenCurrentFile(reader_) != UNZ_OK) return false;
  entryOpen_ = true;
  return true;
}

int32_t CZipFileStream::Tell() {
  if (!entryOpen_) return -1;
  // The reader runs ahead by the unread buffer: 1000 bytes decompressed with 300 unread gives 700.
  return static_cast<int32_t>(unztell64(reader_) - static_cast<uint64_t>(bufferEnd_ - bufferPos_));
}

bool CZipFileStream::IsEof() {
  if (pendingCount_ > 0 || bufferPos_ < bufferEnd_) return false;
  if (!entryOpen_) return true;
  return unzeof(reader_) == 1;
}

bool CZipFileStream::Seek(uint32_t position) {
  pendingCount_ = 0;
  int64_t current = Tell();
  if (current == static_cast<int64_t>(position)) return true;
  if (current < 0 || static_cast<int64_t>(position) < current) {
    if (!Restart()) return false;
    current = 0;
  }
  uint64_t skip = position - static_cast<uint64_t>(current);
  const int32_t buffered = bufferEnd_ - bufferPos_;
  // From 700 with 300 buffered, a seek to 900 only moves bufferPos_; one to 1200 drops the 300 and
  // decompresses 200 more to discard.
  if (skip <= static_cast<uint64_t>(buffered)) {
    bufferPos_ += static_cast<int32_t>(skip);
    return true;
  }
  skip -= static_cast<uint64_t>(buffered);
  bufferPos_ = bufferEnd_ = 0;
  while (skip > 0) {
    const int piece = static_cast<int>(std::min<uint64_t>(skip, kBufferSize));
    // A short read, as when the target lies past the entry's end, fails the seek.
    if (unzReadCurrentFile(reader_, buffer_, static_cast<unsigned>(piece)) != piece) return false;
    skip -= static_cast<uint64_t>(piece);
  }
  return true;
}

bool CZipFileStream::ReadDirect(char* out, int32_t count) {
  if (!entryOpen_) return false;
  return unzReadCurrentFile(reader_, out, static_cast<unsigned>(count)) == count;
}
