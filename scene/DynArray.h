#pragma once
// CDynArray: a growable array of plain values (data, count, capacity), used for the lists that change
// often and are walked in order (the terrain cells' object and light lists).
//
// Appending doubles the capacity when the array is full (2 when it holds no block), or earlier, when
// the caller asks for it, once the array is more than nine tenths full. Removing shifts the later
// entries down, so the order of the rest never changes. Clear frees the block. Main thread.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>

template <typename T>
class CDynArray {
  static_assert(std::is_trivially_copyable_v<T>, "entries are moved as plain bytes");

 public:
  CDynArray() = default;
  CDynArray(const CDynArray&) = delete;
  CDynArray& operator=(const CDynArray&) = delete;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  bool IsEmpty() const { return count_ == 0; }
  T& operator[](int32_t index) { return data_[index]; }
  const T& operator[](int32_t index) const { return data_[index]; }
  T* begin() { return data_.get(); }
  T* end() { return data_.get() + count_; }
  const T* begin() const { return data_.get(); }
  const T* end() const { return data_.get() + count_; }

  // Appends the value; `earlyGrowth` grows the block once more than nine tenths of it are used.
  void Add(const T& value, bool earlyGrowth = false) {
    const bool full = count_ >= capacity_;
    const bool nearlyFull = earlyGrowth && int64_t{count_} * 10 > int64_t{capacity_} * 9;
    if (full || nearlyFull) Grow(capacity_ > 0 ? capacity_ * 2 : 2);
    data_[count_++] = value;
  }
  // The index of the first entry equal to the value, or -1.
  int32_t Find(const T& value) const {
    for (int32_t i = 0; i < count_; ++i) {
      if (data_[i] == value) return i;
    }
    return -1;
  }
  // The index of the last entry equal to the value, or -1.
  int32_t FindLast(const T& value) const {
    for (int32_t i = count_ - 1; i >= 0; --i) {
      if (data_[i] == value) return i;
    }
    return -1;
  }
  bool Contains(const T& value) const { return Find(value) >= 0; }
  // Removes the first entry equal to the value; false when there is none.
  bool Remove(const T& value) {
    const int32_t at = Find(value);
    if (at < 0) return false;
    RemoveAt(at);
    return true;
  }
  // Removes the last entry equal to the value; false when there is none. For a list that holds each
  // value at most once this is Remove, found from the end (where recent additions are).
  bool RemoveLast(const T& value) {
    const int32_t at = FindLast(value);
    if (at < 0) return false;
    RemoveAt(at);
    return true;
  }
  void RemoveAt(int32_t index) {
    std::copy(data_.get() + index + 1, data_.get() + count_, data_.get() + index);
    --count_;
  }
  // Empties the array and frees its block.
  void Clear() {
    data_.reset();
    count_ = 0;
    capacity_ = 0;
  }

 private:
  void Grow(int32_t capacity) {
    std::unique_ptr<T[]> grown(new T[static_cast<size_t>(capacity)]);
    std::copy(data_.get(), data_.get() + count_, grown.get());
    data_ = std::move(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<T[]> data_;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};
