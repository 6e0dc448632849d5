#pragma once
// The two streams of a file in a ZAP pack, both reading straight out of the pack's mapping, which they
// keep alive.
//
// CZapStoredStream serves a raw file: its read window is the file's bytes in the mapping, so reads copy
// from the mapping, the text readers scan it in place, seeks are free, and GetView hands out those bytes
// themselves.
// CZapInflateStream serves a deflated file (a raw deflate stream): bytes are inflated into a small
// read-ahead buffer (large reads go straight to the caller); forward seeks inflate and drop the bytes
// between, backward seeks restart the file, which is why it reports itself compressed.
// Both accept any pushed-back byte, two deep; Tell does not count pushed-back bytes.

#include <zlib.h>

#include <cstdint>
#include <memory>

#include "core/storage/BufferedFileStream.h"
#include "core/storage/FileStream.h"

namespace platform {
class CMappedFile;
}

class CZapStoredStream final : public CFileStream {
 public:
  // data: the file's first byte in the mapping; info.size bytes follow it inside the mapping.
  CZapStoredStream(const CFileInfo& info, std::shared_ptr<const platform::CMappedFile> map,
                   const uint8_t* data);

  // False beyond the end (the end itself is a valid position).
  bool Seek(uint32_t position) override;
  int32_t Tell() override;
  bool IsEof() override;
  const uint8_t* GetView() const override { return reinterpret_cast<const uint8_t*>(data_); }

 private:
  std::shared_ptr<const platform::CMappedFile> map_;
  const char* data_;
};

class CZapInflateStream final : public CBufferedFileStream {
 public:
  // A stream inflating storedSize bytes at data (inside the mapping) into info.size bytes; null when
  // zlib cannot set up its state.
  static CStreamPtr Open(const CFileInfo& info, std::shared_ptr<const platform::CMappedFile> map,
                         const uint8_t* data, uint32_t storedSize);
  ~CZapInflateStream() override;

  // False beyond the end or when the data is damaged.
  bool Seek(uint32_t position) override;
  int32_t Tell() override;
  bool IsEof() override;

 protected:
  int32_t Fill(char* into, int32_t capacity) override;
  bool ReadDirect(char* out, int32_t count) override;

 private:
  CZapInflateStream(const CFileInfo& info, std::shared_ptr<const platform::CMappedFile> map,
                    const uint8_t* data, uint32_t storedSize);
  bool Restart();
  // Inflates up to count bytes (never past the file's size) into out; the number produced.
  uint32_t Inflate(char* out, uint32_t count);
  uint32_t Delivered() const { return produced_ - static_cast<uint32_t>(Buffered()); }

  std::shared_ptr<const platform::CMappedFile> map_;
  const uint8_t* data_;
  uint32_t storedSize_;
  z_stream zstream_{};
  bool zstreamReady_ = false;
  bool finished_ = false;  // the deflate stream ended or failed: nothing more comes
  uint32_t produced_ = 0;  // bytes inflated so far (delivered or buffered)
};
