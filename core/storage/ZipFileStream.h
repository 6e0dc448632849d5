#pragma once
// CZipFileStream: a stream over one entry of a zip archive, with a reader handle of its own.
//
// Bytes are inflated into a small read-ahead buffer (large reads go straight to the caller). Seeks
// inside the buffer are free; forward seeks beyond it inflate and drop the bytes between; backward seeks
// beyond it restart the entry, which is why the stream reports itself compressed.

#include <cstdint>
#include <memory>

#include "core/storage/BufferedFileStream.h"

class CZipReaderPool;

class CZipFileStream final : public CBufferedFileStream {
 public:
  // Takes over a reader whose current entry (at offset, index) is open.
  CZipFileStream(const CFileInfo& info, std::shared_ptr<CZipReaderPool> pool, void* reader, uint64_t offset,
                 uint64_t index);
  // Closes the entry and hands the reader back to the pool.
  ~CZipFileStream() override;

  bool Seek(uint32_t position) override;
  int32_t Tell() override;
  bool IsEof() override;

 protected:
  int32_t Fill(char* into, int32_t capacity) override;
  bool ReadDirect(char* out, int32_t count) override;

 private:
  bool Restart();

  std::shared_ptr<CZipReaderPool> pool_;
  void* reader_;
  uint64_t offset_;
  uint64_t index_;
  bool entryOpen_ = true;
};
