#pragma once
// The little-endian fields of "freespacemap.data": a writer that appends them to a byte buffer, and a
// reader over a buffer that refuses every field the bytes left cannot hold (it then reads nothing and
// stays where it is). Floats are IEEE single precision, written by their bits.

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "math/Matrix.h"
#include "math/Vector3.h"

class CFSMByteWriter {
 public:
  void U8(uint8_t value) { bytes_.push_back(value); }
  void U16(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
  }
  void I32(int32_t value) {
    const uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(u >> (8 * i)));
  }
  void F32(float value) { I32(static_cast<int32_t>(std::bit_cast<uint32_t>(value))); }
  void Vec3(const CVector3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  void Mat(const Matrix& m) {
    for (const auto& row : m.m)
      for (float value : row) F32(value);
  }
  void Raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class CFSMByteReader {
 public:
  CFSMByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Left() const { return size_ - at_; }
  size_t Position() const { return at_; }
  // Whether `count` items of `size` bytes each are left (no overflow for any count).
  bool Holds(int64_t count, size_t size) const {
    return count >= 0 && static_cast<uint64_t>(count) <= Left() / size;
  }

  bool U8(uint8_t& value) {
    if (Left() < 1) return false;
    value = data_[at_++];
    return true;
  }
  bool U16(uint16_t& value) {
    if (Left() < 2) return false;
    value = static_cast<uint16_t>(data_[at_] | (data_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool I32(int32_t& value) {
    if (Left() < 4) return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(data_[at_ + i]) << (8 * i);
    value = static_cast<int32_t>(u);
    at_ += 4;
    return true;
  }
  bool F32(float& value) {
    int32_t bits = 0;
    if (!I32(bits)) return false;
    value = std::bit_cast<float>(static_cast<uint32_t>(bits));
    return true;
  }
  bool Vec3(CVector3& v) {
    if (Left() < 12) return false;
    F32(v.x);
    F32(v.y);
    F32(v.z);
    return true;
  }
  bool Mat(Matrix& m) {
    if (Left() < 64) return false;
    for (auto& row : m.m)
      for (float& value : row) F32(value);
    return true;
  }
  // `count` floats into the array (sized to them), only when all are there.
  bool Floats(std::vector<float>& out, int64_t count) {
    if (!Holds(count, 4)) return false;
    out.resize(static_cast<size_t>(count));
    for (float& value : out) F32(value);
    return true;
  }
  bool Skip(size_t count) {
    if (Left() < count) return false;
    at_ += count;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};
