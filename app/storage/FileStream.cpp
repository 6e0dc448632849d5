/*
 * Builds text reading on the derived streams' ReadChar and UngetChar, and supplies the null
 * GetData and GetView for streams that have neither.
 */
#include "app/storage/FileStream.h"

CFileStream::CFileStream(const CFileInfo& info, bool compressed)
    : isDirectory_(info.isDirectory),
      dosDateTime_(info.dosDateTime),
      size_(info.size),
      compressed_(compressed ? 1 : 0) {}

CFileStream::~CFileStream() = default;

std::FILE* CFileStream::GetData() {
  return nullptr;
}

const uint8_t* CFileStream::GetView() const {
  return nullptr;
}

bool CFileStream::ReadTextChar(char& out) {
  char c;
  if (!ReadChar(c)) return false;
  if (c == '\r') {
    char next;
    if (ReadChar(next)) {
      if (next == '\n') {
        c = '\n';
      } else {
        // Only one byte is looked ahead: CR then 'A' gives CR now and 'A' on the next read.
        UngetChar(next);
      }
    }
  }
  out = c;
  return true;
}

CNullFileStream::CNullFileStream() : CFileStream(CFileInfo{}, false) {}

CFileStream* GetNullFileStream() {
  static CNullFileStream instance;
  return &instance;
}

void CStreamDeleter::operator()(CFileStream* stream) const {
  if (stream != GetNullFileStream()) delete stream;
}
