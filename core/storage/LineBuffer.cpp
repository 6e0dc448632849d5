#include "core/storage/LineBuffer.h"

namespace {

// The freed buffers of this thread.
struct CSpareBuffers {
  static constexpr int kSlots = 4;
  std::unique_ptr<char[]> data[kSlots];
  size_t size[kSlots] = {};
};

thread_local CSpareBuffers tSpares;

}  // namespace

CLineBuffer::CLineBuffer(size_t size) : size_(size) {
  for (int i = 0; i < CSpareBuffers::kSlots; ++i) {
    if (tSpares.data[i] && tSpares.size[i] >= size) {
      data_ = std::move(tSpares.data[i]);
      size_ = tSpares.size[i];
      return;
    }
  }
  data_ = std::make_unique_for_overwrite<char[]>(size);
}

CLineBuffer::~CLineBuffer() {
  // Kept in a free slot, else in place of a smaller buffer; otherwise freed.
  int smallest = 0;
  for (int i = 0; i < CSpareBuffers::kSlots; ++i) {
    if (!tSpares.data[i]) {
      tSpares.data[i] = std::move(data_);
      tSpares.size[i] = size_;
      return;
    }
    if (tSpares.size[i] < tSpares.size[smallest]) smallest = i;
  }
  if (tSpares.size[smallest] < size_) {
    tSpares.data[smallest] = std::move(data_);
    tSpares.size[smallest] = size_;
  }
}
