#pragma once
// Field-by-field little-endian images of the light chunks, and the size-checked item read they share.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "math/Vector.h"

class ChunkSaver;

static_assert(std::endian::native == std::endian::little, "the payloads are copied as little-endian bytes");

namespace light_chunks {

class CWriter {
 public:
  explicit CWriter(uint8_t* out) : out_(out) {}
  template <typename T>
  void Field(const T& value) {
    std::memcpy(out_ + at_, &value, sizeof(T));
    at_ += sizeof(T);
  }
  void Field(const Vector& v) { Field(v.x), Field(v.y), Field(v.z), Field(v.w); }
  void Bytes(const void* data, size_t n) {
    std::memcpy(out_ + at_, data, n);
    at_ += n;
  }
  void Pad(size_t n) {
    std::memset(out_ + at_, 0, n);
    at_ += n;
  }
  size_t At() const { return at_; }

 private:
  uint8_t* out_;
  size_t at_ = 0;
};

class CReader {
 public:
  explicit CReader(const uint8_t* in) : in_(in) {}
  template <typename T>
  void Field(T& value) {
    std::memcpy(&value, in_ + at_, sizeof(T));
    at_ += sizeof(T);
  }
  void Field(Vector& v) { Field(v.x), Field(v.y), Field(v.z), Field(v.w); }
  void Bytes(void* data, size_t n) {
    std::memcpy(data, in_ + at_, n);
    at_ += n;
  }
  void Pad(size_t n) { at_ += n; }
  size_t At() const { return at_; }

 private:
  const uint8_t* in_;
  size_t at_ = 0;
};

// Reads the item into `buffer` when it is there and exactly `size` bytes long. A missing item gives
// false; one of another size is refused with a logged error and gives false.
bool ReadExactItem(ChunkSaver& saver, const char* tag, void* buffer, int32_t size);

}  // namespace light_chunks
