/*
 * Serves reads out of a window of bytes bounded by next_ and end_. While that window holds enough,
 * reads only move next_; when it runs short, FetchMore and ReadBeyond call Refill, which a stream
 * with real data overrides. UngetChar swaps the window for the small pushed_ buffer and parks the
 * real one in mainNext_ and mainEnd_, so readers need no separate path, and DropPending swaps it
 * back.
 */
#include "core/storage/FileStream.h"

#include <algorithm>
#include <cstring>

CFileStream::CFileStream(const CFileInfo& info, bool compressed)
    : isDirectory_(info.isDirectory),
      dosDateTime_(info.dosDateTime),
      size_(info.size),
      compressed_(compressed ? 1 : 0) {}

CFileStream::~CFileStream() = default;

std::FILE* CFileStream::GetData() {
  return nullptr;
}

const uint8_t* CFileStream::GetView() const {
  return nullptr;
}

bool CFileStream::Refill(int32_t) {
  return false;
}

int32_t CFileStream::FetchMore(int32_t want) {
  if (pushing_) {
    // May be fewer than want: pushed-back bytes and the stream's own window are separate memory
    // and can't be shown as one run.
    if (next_ != end_) return static_cast<int32_t>(end_ - next_);
    DropPending();  // every pushed-back byte was read again
    if (end_ - next_ >= want) return static_cast<int32_t>(end_ - next_);
  }
  while (end_ - next_ < want && Refill(want)) {
  }
  const auto have = static_cast<int32_t>(end_ - next_);
  // Written only when it changes: the shared null stream starts with it set and is never written.
  if (have < want && !shortRead_) shortRead_ = true;
  return have;
}

bool CFileStream::ReadBeyond(char* out, int32_t count) {
  while (count > 0) {
    if (next_ == end_ && !Refill(1)) return false;
    const int32_t take = std::min(count, static_cast<int32_t>(end_ - next_));
    std::memcpy(out, next_, static_cast<size_t>(take));
    next_ += take;
    out += take;
    count -= take;
  }
  return true;
}

bool CFileStream::Read(void* buffer, int32_t count) {
  if (count < 0) return false;
  char* out = static_cast<char*>(buffer);
  for (;;) {
    const int32_t take = std::min(count, static_cast<int32_t>(end_ - next_));
    if (take > 0) {
      std::memcpy(out, next_, static_cast<size_t>(take));
      next_ += take;
      out += take;
      count -= take;
    }
    if (count == 0) return true;
    if (pushing_) {
      DropPending();
      // Goes round again to copy from the restored window, since ReadBeyond expects an empty one.
      continue;
    }
    if (ReadBeyond(out, count)) return true;
    shortRead_ = true;
    return false;
  }
}

bool CFileStream::ReadChar(char& out) {
  if (Fetch(1) == 0) return false;
  out = *next_++;
  return true;
}

void CFileStream::UngetChar(char c) {
  shortRead_ = false;
  if (!pushing_) {
    mainNext_ = next_;
    mainEnd_ = end_;
    pushing_ = true;
    next_ = end_ = pushed_ + sizeof pushed_;
  }
  if (next_ == pushed_) return;  // two deep at most
  // The buffer fills from its end: pushing 'A' then 'B' stores A at 1 and B at 0, so B is read
  // first. A third byte is ignored.
  const auto at = static_cast<size_t>(next_ - pushed_) - 1;
  pushed_[at] = c;
  next_ = pushed_ + at;
}

bool CFileStream::ReadTextChar(char& out) {
  if (Fetch(1) == 0) return false;
  char c = *next_++;
  // The byte after a CR is only looked at: it stays unread unless it is the LF of a CR LF.
  if (c == '\r' && Fetch(1) > 0 && *next_ == '\n') {
    ++next_;
    c = '\n';
  }
  out = c;
  return true;
}

void CFileStream::SetWindow(const char* begin, const char* end) {
  pushing_ = false;
  next_ = begin;
  end_ = end;
}

void CFileStream::DropPending() {
  if (!pushing_) return;
  pushing_ = false;
  next_ = mainNext_;
  end_ = mainEnd_;
}

void CFileStream::SkipBuffered(int32_t count) {
  if (pushing_) {
    // next_ points into pushed_ here, so the stream's own position is the parked one.
    mainNext_ += count;
  } else {
    next_ += count;
  }
}

CNullFileStream::CNullFileStream() : CFileStream(CFileInfo{}, false) {
  shortRead_ = true;  // so that no read ever writes to the one shared instance
}

CFileStream* GetNullFileStream() {
  static CNullFileStream instance;
  return &instance;
}

void CStreamDeleter::operator()(CFileStream* stream) const {
  if (stream != GetNullFileStream()) delete stream;
}
