/*
 * Inflates one zip entry in sequence and offers seeking on top of it. The logical position is the
 * inflater's position minus the bytes still buffered, so every move must keep the two in step. A
 * seek tries the buffer first, then restarts the entry if the target lies behind, and inflates up
 * to it.
 */
#include "core/storage/ZipFileStream.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>

#include "core/storage/ZipDrive.h"

CZipFileStream::CZipFileStream(const CFileInfo& info, std::shared_ptr<CZipReaderPool> pool, void* reader,
                               uint64_t offset, uint64_t index)
    : CBufferedFileStream(info, true),
      pool_(std::move(pool)),
      reader_(reader),
      offset_(offset),
      index_(index) {}

CZipFileStream::~CZipFileStream() {
  // The entry is open unless a restart failed; Release requires it closed.
  if (entryOpen_) unzCloseCurrentFile(reader_);
  pool_->Release(reader_);
}

int32_t CZipFileStream::Fill(char* into, int32_t capacity) {
  if (!entryOpen_) return 0;
  const int got = unzReadCurrentFile(reader_, into, static_cast<unsigned>(capacity));
  return got > 0 ? got : 0;
}

bool CZipFileStream::Restart() {
  if (entryOpen_) unzCloseCurrentFile(reader_);
  // Stays false if reopening fails: Fill then delivers nothing and Tell gives -1, until a later
  // Seek restarts successfully.
  entryOpen_ = false;
  DropBuffer();
  unz64_file_pos position{offset_, index_};
  if (unzGoToFilePos64(reader_, &position) != UNZ_OK || unzOpenCurrentFile(reader_) != UNZ_OK) return false;
  entryOpen_ = true;
  return true;
}

int32_t CZipFileStream::Tell() {
  if (!entryOpen_) return -1;
  // With 4096 bytes inflated and 1000 still buffered, the caller stands at 3096.
  return static_cast<int32_t>(unztell64(reader_) - static_cast<uint64_t>(Buffered()));
}

bool CZipFileStream::IsEof() {
  if (Pending() > 0 || Buffered() > 0) return false;
  if (!entryOpen_) return true;
  return unzeof(reader_) == 1;
}

bool CZipFileStream::Seek(uint32_t position) {
  DropPending();
  int64_t current = Tell();
  if (current == static_cast<int64_t>(position)) return true;
  // Inside the buffer (backwards too) nothing needs inflating again.
  if (current >= 0 && SeekInBuffer(static_cast<int64_t>(unztell64(reader_)), position)) return true;
  if (current < 0 || static_cast<int64_t>(position) < current) {
    if (!Restart()) return false;
    current = 0;
  }
  // Inflate and drop the bytes between; the last block's rest stays buffered.
  uint64_t skip = position - static_cast<uint64_t>(current);
  while (skip > 0) {
    // An entry that ends before the target fails the seek, with the bytes up to there already
    // dropped.
    if (Buffered() == 0 && !Refill(1)) return false;
    const auto take = static_cast<int32_t>(std::min<uint64_t>(skip, static_cast<uint64_t>(Buffered())));
    SkipBuffered(take);
    skip -= static_cast<uint64_t>(take);
  }
  return true;
}

bool CZipFileStream::ReadDirect(char* out, int32_t count) {
  if (!entryOpen_) return false;
  // Reads from the inflater's position, behind any buffered bytes. A short read counts as failure.
  return unzReadCurrentFile(reader_, out, static_cast<unsigned>(count)) == count;
}
