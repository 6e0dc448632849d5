/*
 * Holds a regular file open by its descriptor, for positioned reads straight away and, after Map,
 * for direct access through a read-only mapping as long as the size Open recorded.
 */
#include "platform/system/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

CMappedFile::~CMappedFile() {
  Close();
}

bool CMappedFile::Open(const char* path) {
  Close();
  if (!path) return false;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Directories, pipes and devices are refused, since their st_size is no usable length.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

bool CMappedFile::ReadAt(uint64_t offset, void* buffer, size_t count) const {
  if (fd_ < 0) return false;
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    // pread may deliver less than asked, so the loop continues; 0 means end of file.
    const ssize_t got = pread(fd_, out, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<uint64_t>(got);
    count -= static_cast<size_t>(got);
  }
  return true;
}

bool CMappedFile::Map() {
  if (fd_ < 0 || size_ == 0) return false;
  if (data_) return true;
  void* view = mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_PRIVATE, fd_, 0);
  if (view == MAP_FAILED) return false;
  data_ = static_cast<const uint8_t*>(view);
  return true;
}

void CMappedFile::Close() {
  // Must precede the reset of size_, which is the mapping's length.
  if (data_) munmap(const_cast<uint8_t*>(data_), static_cast<size_t>(size_));
  data_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

}  // namespace platform
