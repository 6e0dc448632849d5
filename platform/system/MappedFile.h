#pragma once
// A read-only memory mapping of a whole file (POSIX mmap).
//
// Open takes the file and its size; Map maps all of it. The bytes stay valid until Close or destruction,
// even if the file is renamed or replaced on disk meanwhile (a file cut short by another writer is the
// one thing a mapping cannot survive). Reads of the mapping may come from any thread; Open, Map and
// Close from one.

#include <cstddef>
#include <cstdint>

namespace platform {

class CMappedFile {
 public:
  CMappedFile() = default;
  ~CMappedFile();
  CMappedFile(const CMappedFile&) = delete;
  CMappedFile& operator=(const CMappedFile&) = delete;

  // Opens the file (a Linux path) for reading; false when it cannot be opened or is not a plain file.
  bool Open(const char* path);
  // Reads count bytes at offset without mapping; false on a short read.
  bool ReadAt(uint64_t offset, void* buffer, size_t count) const;
  // Maps the whole open file read-only; false when that fails or the file is empty.
  bool Map();
  // Unmaps and closes.
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  // The file's size when it was opened.
  uint64_t GetSize() const { return size_; }
  // The mapped bytes (GetSize() of them); null before Map.
  const uint8_t* GetData() const { return data_; }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  const uint8_t* data_ = nullptr;
};

}  // namespace platform
