/*
 * Reads a loose file through a C stream, with the base class buffering what Fill delivers.
 * filePosition_ tracks where the C stream stands, ahead of the reader by the unread bytes, so
 * Seek, Tell and GetData all work back from it.
 */
#include "core/storage/DiskFileStream.h"

namespace {

// A size of 5000 gives 8192, and 0 still gives 4096. The sum is done in 64 bits because a size
// near the 32-bit limit would wrap.
int32_t BufferSizeFor(uint32_t fileSize) {
  const uint64_t rounded = (static_cast<uint64_t>(fileSize) + 4095) / 4096 * 4096;
  if (rounded < 4096) return 4096;
  return rounded > CDiskFileStream::kMaxBufferSize ? CDiskFileStream::kMaxBufferSize
                                                   : static_cast<int32_t>(rounded);
}

}  // namespace

CDiskFileStream::CDiskFileStream(std::FILE* file, const CFileInfo& info)
    : CBufferedFileStream(info, false, BufferSizeFor(info.size)), file_(file) {}

CDiskFileStream::~CDiskFileStream() {
  if (file_) std::fclose(file_);
}

int64_t CDiskFileStream::FilePosition() {
  if (filePosition_ < 0) filePosition_ = ftello(file_);
  return filePosition_;
}

int32_t CDiskFileStream::Fill(char* into, int32_t capacity) {
  // Settles an unknown position before the read, so that adding the bytes got starts from a real
  // value.
  FilePosition();
  const size_t got = fread_unlocked(into, 1, static_cast<size_t>(capacity), file_);
  if (filePosition_ >= 0) filePosition_ += static_cast<int64_t>(got);
  return static_cast<int32_t>(got);
}

bool CDiskFileStream::ReadDirect(char* out, int32_t count) {
  FilePosition();
  const size_t got = fread_unlocked(out, 1, static_cast<size_t>(count), file_);
  if (filePosition_ >= 0) filePosition_ += static_cast<int64_t>(got);
  return got == static_cast<size_t>(count);
}

bool CDiskFileStream::Seek(uint32_t position) {
  const int64_t current = FilePosition();
  if (current >= 0 && SeekInBuffer(current, position)) {
    shortRead_ = false;
    return true;
  }
  // The buffer is dropped only after the move succeeds, so a failed seek leaves the stream as it
  // was.
  if (fseeko(file_, static_cast<off_t>(position), SEEK_SET) != 0) return false;
  DropBuffer();
  filePosition_ = position;
  shortRead_ = false;
  return true;
}

int32_t CDiskFileStream::Tell() {
  const int64_t position = FilePosition();
  if (position < 0) return -1;
  // With the C stream at 4096, 4000 bytes unread and one pushed back, this gives 95.
  return static_cast<int32_t>(position - Buffered() - Pending());
}

bool CDiskFileStream::IsEof() {
  return shortRead_;
}

std::FILE* CDiskFileStream::GetData() {
  const int64_t position = FilePosition();
  const int32_t pending = Pending();
  if (position >= 0 && (Buffered() > 0 || pending > 0)) {
    char pushed[2];
    for (int32_t i = 0; i < pending; ++i) pushed[i] = Window()[i];
    if (fseeko(file_, static_cast<off_t>(position - Buffered()), SEEK_SET) == 0) {
      // ungetc returns the last byte pushed first, so the bytes go back in reverse order.
      for (int32_t i = pending; i-- > 0;) std::ungetc(static_cast<unsigned char>(pushed[i]), file_);
    }
  }
  DropBuffer();
  // The caller may move the C stream, so the next use asks ftello again.
  filePosition_ = -1;
  return file_;
}
