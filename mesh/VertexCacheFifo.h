#pragma once
// CVertexCacheFifo: a first-in first-out cache of vertex indices, the model of a graphics card's
// post-transform cache that the triangle reordering optimises for. Entry 0 is the newest; inserting an
// absent vertex pushes the oldest one out, touching a present one changes nothing (no move to the
// front). Empty entries hold -1.

#include <cstdint>
#include <vector>

class CVertexCacheFifo {
 public:
  explicit CVertexCacheFifo(int size) : entries_(static_cast<size_t>(size), -1) {}

  void Clear() { entries_.assign(entries_.size(), -1); }
  bool Contains(int32_t index) const {
    for (int32_t entry : entries_) {
      if (entry == index) return true;
    }
    return false;
  }
  // True when present; otherwise inserts at the front and returns false.
  bool Touch(int32_t index) {
    if (Contains(index)) return true;
    for (size_t i = entries_.size() - 1; i > 0; --i) entries_[i] = entries_[i - 1];
    entries_[0] = index;
    return false;
  }
  // The i-th oldest entry (0: the oldest).
  int32_t GetFromBack(int i) const { return entries_[entries_.size() - 1 - static_cast<size_t>(i)]; }
  int GetSize() const { return static_cast<int>(entries_.size()); }

 private:
  std::vector<int32_t> entries_;
};
