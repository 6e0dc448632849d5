#pragma once
// CLineBuffer: a scratch buffer for a text reader's lines and words, neither cleared nor allocated on
// every use: the calling thread keeps a few freed buffers and hands one out again when it is large
// enough. Readers that run inside one another (a settings block read inside the group list) each get
// their own. The contents are undefined until written.

#include <cstddef>
#include <memory>

class CLineBuffer {
 public:
  explicit CLineBuffer(size_t size);
  ~CLineBuffer();
  CLineBuffer(const CLineBuffer&) = delete;
  CLineBuffer& operator=(const CLineBuffer&) = delete;

  char* get() const { return data_.get(); }
  // At least the size asked for.
  size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_;
};
