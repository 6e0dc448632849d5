/*
 * Mounts a zip archive by copying its central directory into entries, then opens files by jumping
 * straight to a recorded position. Reader handles come from a shared pool, which reuses idle ones
 * and opens another when none is idle. The drive borrows one handle for the directory scan; later
 * ones pass to streams, which return them when destroyed.
 */
#include "core/storage/ZipDrive.h"

#include <minizip/unzip.h>

#include "core/storage/NativePath.h"
#include "core/storage/ZipFileStream.h"

CZipReaderPool::CZipReaderPool(std::string nativePath) : nativePath_(std::move(nativePath)) {}

CZipReaderPool::~CZipReaderPool() {
  // Only idle handles are left to close: a stream that still holds one also shares ownership of
  // the pool.
  for (void* reader : idle_) unzClose(reader);
}

void* CZipReaderPool::Acquire() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!idle_.empty()) {
      void* reader = idle_.back();
      idle_.pop_back();
      return reader;
    }
  }
  return unzOpen64(nativePath_.c_str());
}

void CZipReaderPool::Release(void* reader) {
  if (!reader) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The cap limits idle handles, not open ones: if ten come back with none taken, eight are kept
    // and two closed.
    if (idle_.size() < kMaxIdle) {
      idle_.push_back(reader);
      return;
    }
  }
  unzClose(reader);
}

CZipDrive::CZipDrive(std::string archivePath) : CArchiveDrive(std::move(archivePath)) {
  std::string native;
  ResolveNativePath(root_, native, nullptr);
  pool_ = std::make_shared<CZipReaderPool>(native);
  void* reader = pool_->Acquire();
  if (!reader) return;
  ok_ = ReadDirectory(reader);
  pool_->Release(reader);
}

CZipDrive::~CZipDrive() = default;

bool CZipDrive::ReadDirectory(void* reader) {
  if (unzGoToFirstFile(reader) != UNZ_OK) return false;
  std::string name;
  for (;;) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    // The first call yields the name's length; the second fills a buffer of exactly that size.
    name.resize(info.size_filename);
    if (unzGetCurrentFileInfo64(reader, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                nullptr, 0) != UNZ_OK) {
      return false;
    }
    unz64_file_pos position;
    if (unzGetFilePos64(reader, &position) != UNZ_OK) return false;
    CArchiveEntry entry;
    entry.dosDate = static_cast<uint32_t>(info.dosDate);
    entry.size = static_cast<uint32_t>(info.uncompressed_size);
    // This pair lets OpenFile jump to the entry without a search by name.
    entry.offset = position.pos_in_zip_directory;
    entry.index = position.num_of_file;
    AddEntry(name, entry);
    const int next = unzGoToNextFile(reader);
    if (next == UNZ_END_OF_LIST_OF_FILE) break;
    if (next != UNZ_OK) return false;
  }
  AddFolders();
  return true;
}

CStreamPtr CZipDrive::OpenFile(std::string_view path, bool binary) {
  const CArchiveEntry* entry = FindEntry(path);
  if (!entry) return nullptr;
  if (entry->size == 0) return CStreamPtr(GetNullFileStream());
  void* reader = pool_->Acquire();
  if (!reader) return nullptr;
  unz64_file_pos position{entry->offset, entry->index};
  // Either failure leaves no entry open, so the handle can go back to the pool at once.
  if (unzGoToFilePos64(reader, &position) != UNZ_OK || unzOpenCurrentFile(reader) != UNZ_OK) {
    pool_->Release(reader);
    return nullptr;
  }
  CFileInfo info;
  info.isDirectory = entry->isDirectory ? 1 : 0;
  info.dosDateTime = entry->dosDate;
  info.size = entry->size;
  return CStreamPtr(new CZipFileStream(info, pool_, reader, entry->offset, entry->index));
}
