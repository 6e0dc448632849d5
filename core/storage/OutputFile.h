#pragma once
// COutputFile: the write handle, a C library stream on the folder behind a writable mount (or an
// absolute disk path). The file is written whole beside its place and replaces the old one only when it
// is closed complete (CReplaceFile): a failed write or a crash leaves the old file as it was. Used by
// one thread at a time.

#include <cstdint>
#include <cstdio>
#include <memory>

class CReplaceFile;

class COutputFile {
 public:
  COutputFile();
  // Opens at once when name is not null. mode: 0 text, 1 binary.
  COutputFile(const char* name, int mode, const char* extension = nullptr, const char* mount = nullptr);
  ~COutputFile();
  COutputFile(const COutputFile&) = delete;
  COutputFile& operator=(const COutputFile&) = delete;

  // Abandons what is open and starts a new file of that name; the file system logs why it could not.
  bool Open(const char* name, int mode, const char* extension = nullptr, const char* mount = nullptr);
  // Puts the written file in place; false (logged, the old file kept) when any write or the replacing
  // failed. The destructor does the same for a file still open.
  bool Close();
  // Drops what was written; the old file stays.
  void Abandon();
  // The open file is a working copy, thrown away soon: Close puts it in place without waiting for the
  // disk (CReplaceFile::SetScratch).
  void SetScratch();
  bool IsOpen() const { return file_ != nullptr; }

  // True when all count bytes were written (0 bytes: true); false when closed.
  bool Write(const void* data, int32_t count);
  // As fseek; false when closed.
  bool Seek(int32_t offset, int origin);
  // As ftell; -1 when closed.
  int32_t Tell();
  // Writes the text up to its end or its first LF, then an LF; false when closed or on a write error.
  bool PutLine(const char* text);
  // As fprintf; 0 when closed or without a format.
  int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::FILE* GetFile() { return file_; }

 private:
  std::unique_ptr<CReplaceFile> replace_;
  std::FILE* file_ = nullptr;
};
