/*
 * Wraps a C stream that belongs to a CReplaceFile: Open obtains the writer, the write calls use
 * its stream, and Close commits it. file_ is borrowed from replace_, so the two are set and
 * cleared together. Dropping replace_ without Commit runs its destructor, which removes the
 * temporary file.
 */
#include "core/storage/OutputFile.h"

#include <cstdarg>
#include <string>

#include "core/storage/FileSystem.h"
#include "core/storage/ReplaceFile.h"

COutputFile::COutputFile() = default;

COutputFile::COutputFile(const char* name, int mode, const char* extension, const char* mount) {
  if (name) Open(name, mode, extension, mount);
}

COutputFile::~COutputFile() {
  Close();
}

bool COutputFile::Open(const char* name, int mode, const char* extension, const char* mount) {
  Abandon();
  if (!gFileSystem) return false;
  const std::string path = CFileSystem::MakePath(name, extension, mount);
  replace_ = gFileSystem->OpenForWrite(path.c_str(), mode != 0);
  file_ = replace_ ? replace_->GetFile() : nullptr;
  return file_ != nullptr;
}

bool COutputFile::Close() {
  if (!replace_) return false;
  // Commit also checks the stream's error flag, so a write that failed earlier makes this false
  // even if its caller ignored the result.
  const bool ok = replace_->Commit();
  replace_.reset();
  file_ = nullptr;
  return ok;
}

void COutputFile::SetScratch() {
  if (replace_) replace_->SetScratch();
}

void COutputFile::Abandon() {
  replace_.reset();
  file_ = nullptr;
}

bool COutputFile::Write(const void* data, int32_t count) {
  if (!file_ || count < 0) return false;
  if (count == 0) return true;
  // One item of count bytes, so fwrite returns 1 only for the whole block and a partial write
  // counts as failure.
  return std::fwrite(data, static_cast<size_t>(count), 1, file_) == 1;
}

bool COutputFile::Seek(int32_t offset, int origin) {
  return file_ && std::fseek(file_, offset, origin) == 0;
}

int32_t COutputFile::Tell() {
  return file_ ? static_cast<int32_t>(std::ftell(file_)) : -1;
}

bool COutputFile::PutLine(const char* text) {
  if (!file_) return false;
  for (const char* c = text ? text : ""; *c && *c != '\n'; ++c) {
    std::fputc(*c, file_);
    if (std::ferror(file_)) return false;
  }
  std::fputc('\n', file_);
  return std::ferror(file_) == 0;
}

int COutputFile::Printf(const char* format, ...) {
  if (!file_ || !format) return 0;
  va_list args;
  va_start(args, format);
  const int written = std::vfprintf(file_, format, args);
  va_end(args);
  return written;
}
