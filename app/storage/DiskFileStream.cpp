/*
 * Maps the stream interface onto a C FILE, whose own position and push-back serve every call.
 */
#include "app/storage/DiskFileStream.h"

CDiskFileStream::CDiskFileStream(std::FILE* file, const CFileInfo& info)
    : CFileStream(info, false), file_(file) {}

CDiskFileStream::~CDiskFileStream() {
  if (file_) std::fclose(file_);
}

bool CDiskFileStream::Seek(uint32_t position) {
  return fseeko(file_, static_cast<off_t>(position), SEEK_SET) == 0;
}

int32_t CDiskFileStream::Tell() {
  return static_cast<int32_t>(ftello(file_));
}

bool CDiskFileStream::IsEof() {
  // Becomes true only after a read has run into the end, not on merely reaching it.
  return std::feof(file_) != 0;
}

bool CDiskFileStream::Read(void* buffer, int32_t count) {
  if (count < 0) return false;
  if (count == 0) return true;
  // A short read returns false, though its bytes are consumed. The unlocked call requires that no
  // other thread uses the file meanwhile.
  return fread_unlocked(buffer, 1, static_cast<size_t>(count), file_) == static_cast<size_t>(count);
}

void CDiskFileStream::UngetChar(char c) {
  // As an unsigned byte, so that 0xFF is pushed back like any other byte.
  std::ungetc(static_cast<unsigned char>(c), file_);
}

bool CDiskFileStream::ReadChar(char& out) {
  const int c = getc_unlocked(file_);
  if (c == EOF) return false;
  out = static_cast<char>(c);
  return true;
}
