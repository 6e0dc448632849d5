#pragma once
// CZipDrive: a zip archive mounted under a name, read through minizip.
//
// Mounting reads the archive's central directory once into the entry table. Every open entry gets a
// minizip reader handle of its own, taken from the drive's pool and given back when the stream closes,
// so that streams of one archive can be read on different threads at once. The pool lives as long as
// the last of its streams, even past an unmount.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/storage/ArchiveDrive.h"

// Reader handles of one archive file. Any thread.
class CZipReaderPool {
 public:
  explicit CZipReaderPool(std::string nativePath);
  ~CZipReaderPool();
  CZipReaderPool(const CZipReaderPool&) = delete;
  CZipReaderPool& operator=(const CZipReaderPool&) = delete;

  // A reader handle (minizip's unzFile) with no open entry; null when the archive cannot be opened.
  void* Acquire();
  // Takes a handle back; its entry must be closed.
  void Release(void* reader);

 private:
  static constexpr size_t kMaxIdle = 8;
  std::string nativePath_;
  std::mutex lock_;
  std::vector<void*> idle_;
};

class CZipDrive final : public CArchiveDrive {
 public:
  // Opens the archive (an absolute engine path) and reads its directory; ready when both succeed.
  explicit CZipDrive(std::string archivePath);
  ~CZipDrive() override;

  // A stream over the entry's raw bytes (the binary flag is not used); the shared null stream for an
  // entry of size 0 (an empty file or a folder); null when missing or when it cannot be opened.
  CStreamPtr OpenFile(std::string_view path, bool binary) override;

 private:
  bool ReadDirectory(void* reader);

  std::shared_ptr<CZipReaderPool> pool_;
};
