#pragma once
// CDiskFileStream: a stream over a loose file, read through the C library. It owns the file.
//
// Linux has no text mode: a file opened as text yields its bytes unchanged, and the text readers fold
// CR LF themselves, as they do for archive entries.

#include <cstdio>

#include "app/storage/FileStream.h"

class CDiskFileStream final : public CFileStream {
 public:
  // Takes the open file over; info describes it.
  CDiskFileStream(std::FILE* file, const CFileInfo& info);
  ~CDiskFileStream() override;

  bool Seek(uint32_t position) override;
  int32_t Tell() override;
  bool IsEof() override;
  bool Read(void* buffer, int32_t count) override;
  void UngetChar(char c) override;
  std::FILE* GetData() override { return file_; }
  bool ReadChar(char& out) override;

 private:
  std::FILE* file_;
};
