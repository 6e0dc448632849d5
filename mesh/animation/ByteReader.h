#pragma once
// Little-endian reads over bytes in memory with a bound check on every read: a short read leaves the
// reader failed and every later read fails too, so a caller checks once at the end of a record.

#include <cstdint>
#include <cstring>
#include <vector>

class CAnimByteReader {
 public:
  CAnimByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Bytes(void* out, size_t count) {
    if (failed_ || count > size_ - pos_) {
      failed_ = true;
      return false;
    }
    std::memcpy(out, data_ + pos_, count);
    pos_ += count;
    return true;
  }
  bool Skip(size_t count) {
    if (failed_ || count > size_ - pos_) {
      failed_ = true;
      return false;
    }
    pos_ += count;
    return true;
  }
  bool Int32(int32_t& out) { return Bytes(&out, 4); }
  bool Float(float& out) { return Bytes(&out, 4); }
  bool UInt8(uint8_t& out) { return Bytes(&out, 1); }
  size_t Left() const { return failed_ ? 0 : size_ - pos_; }
  size_t Position() const { return pos_; }
  bool Failed() const { return failed_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};

inline void PutBytes(std::vector<uint8_t>& out, const void* data, size_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + count);
}
inline void PutInt32(std::vector<uint8_t>& out, int32_t value) {
  PutBytes(out, &value, 4);
}
inline void PutFloat(std::vector<uint8_t>& out, float value) {
  PutBytes(out, &value, 4);
}
