/*
 * Serves the bytes of packed files from the pack's mapping, either directly or through zlib. The
 * stored stream gives its base class the whole file as one read window, so its position is the
 * distance of the next unread byte from the file's first. The inflating stream starts in Open and
 * supplies its base class through Fill and ReadDirect; both go through Inflate, which advances
 * produced_. Its position is that count less the bytes still buffered, and going backwards means
 * Restart.
 */
#include "core/storage/ZapFileStream.h"

#include <algorithm>
#include <cstring>

#include "platform/system/MappedFile.h"

// ---- raw files

CZapStoredStream::CZapStoredStream(const CFileInfo& info, std::shared_ptr<const platform::CMappedFile> map,
                                   const uint8_t* data)
    : CFileStream(info, false), map_(std::move(map)), data_(reinterpret_cast<const char*>(data)) {
  SetWindow(data_, data_ + size_);
}

bool CZapStoredStream::Seek(uint32_t position) {
  DropPending();
  if (position > size_) return false;
  SetWindow(data_ + position, data_ + size_);
  return true;
}

int32_t CZapStoredStream::Tell() {
  return static_cast<int32_t>(BufferedNext() - data_);
}

bool CZapStoredStream::IsEof() {
  return Pending() == 0 && Buffered() == 0;
}

// ---- deflated files

CZapInflateStream::CZapInflateStream(const CFileInfo& info, std::shared_ptr<const platform::CMappedFile> map,
                                     const uint8_t* data, uint32_t storedSize)
    : CBufferedFileStream(info, true), map_(std::move(map)), data_(data), storedSize_(storedSize) {}

CStreamPtr CZapInflateStream::Open(const CFileInfo& info, std::shared_ptr<const platform::CMappedFile> map,
                                   const uint8_t* data, uint32_t storedSize) {
  CStreamPtr stream(new CZapInflateStream(info, std::move(map), data, storedSize));
  auto* self = static_cast<CZapInflateStream*>(stream.get());
  // Negative window bits select raw deflate data, without a zlib header or checksum. On failure
  // zstreamReady_ stays false, so the destructor skips inflateEnd.
  if (inflateInit2(&self->zstream_, -15) != Z_OK) return nullptr;
  self->zstreamReady_ = true;
  self->zstream_.next_in = const_cast<Bytef*>(data);
  self->zstream_.avail_in = storedSize;
  return stream;
}

CZapInflateStream::~CZapInflateStream() {
  if (zstreamReady_) inflateEnd(&zstream_);
}

bool CZapInflateStream::Restart() {
  DropBuffer();
  produced_ = 0;
  finished_ = false;
  // A reset reuses the allocated state; if it fails, the state is freed and built anew. Should
  // that fail too, finished_ makes Inflate return 0.
  if (!zstreamReady_ || inflateReset(&zstream_) != Z_OK) {
    if (zstreamReady_) inflateEnd(&zstream_);
    zstream_ = z_stream{};
    zstreamReady_ = inflateInit2(&zstream_, -15) == Z_OK;
    if (!zstreamReady_) {
      finished_ = true;
      return false;
    }
  }
  zstream_.next_in = const_cast<Bytef*>(data_);
  zstream_.avail_in = storedSize_;
  return true;
}

uint32_t CZapInflateStream::Inflate(char* out, uint32_t count) {
  // With size_ 1000 and produced_ 900, a request for 200 bytes is cut to 100.
  count = std::min(count, size_ - produced_);
  if (count == 0 || finished_ || !zstreamReady_) return 0;
  zstream_.next_out = reinterpret_cast<Bytef*>(out);
  zstream_.avail_out = count;
  while (zstream_.avail_out > 0) {
    const int result = inflate(&zstream_, Z_NO_FLUSH);
    if (result == Z_OK) continue;
    // The end of the deflate stream, damaged data, or input used up before the promised size.
    finished_ = true;
    break;
  }
  const uint32_t got = count - zstream_.avail_out;
  produced_ += got;
  return got;
}

int32_t CZapInflateStream::Fill(char* into, int32_t capacity) {
  return static_cast<int32_t>(Inflate(into, static_cast<uint32_t>(capacity)));
}

int32_t CZapInflateStream::Tell() {
  return static_cast<int32_t>(Delivered());
}

bool CZapInflateStream::IsEof() {
  return Pending() == 0 && Delivered() >= size_;
}

bool CZapInflateStream::Seek(uint32_t position) {
  DropPending();
  if (position > size_) return false;
  if (position < Delivered() && !Restart()) return false;
  // From 100 to 250 with 64 bytes buffered, the first pass skips 64, and later passes refill and
  // skip the remaining 86.
  while (Delivered() < position) {
    if (Buffered() == 0 && !Refill(1)) return false;
    const uint32_t take = std::min(position - Delivered(), static_cast<uint32_t>(Buffered()));
    SkipBuffered(static_cast<int32_t>(take));
  }
  return true;
}

bool CZapInflateStream::ReadDirect(char* out, int32_t count) {
  // Inflated bytes follow those already buffered, so the order holds only when the buffer is
  // empty. A short result counts as failure.
  return Inflate(out, static_cast<uint32_t>(count)) == static_cast<uint32_t>(count);
}
