/*
 * Writes and reads files built as a tree of chunks: a four-byte tag, a 32-bit payload size, then
 * the payload, which for a group is a run of further chunks. The Save calls work in both
 * directions: they fill a ChunkOp and hand it to Serialize, which appends to a write buffer or
 * looks the tag up inside the innermost open group. The stack levels_ holds the open groups, so
 * begin and end calls must pair up in both directions. Object references are stored as ids; most
 * of them are queued on reading and become pointers in ResolveFixUps, which has to run once the
 * objects exist. Close decides whether a written file is kept.
 */
#include "core/storage/ChunkSaver.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/log/Console.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"

// Sizes, ids and floats are copied between memory and file with memcpy and no byte swapping, so
// another byte order would give files that do not match.
static_assert(std::endian::native == std::endian::little, "chunk files are read and written in place");

CChunkPhysicsLinks* gChunkPhysicsLinks = nullptr;
CChunkTemplateLinks* gChunkTemplateLinks = nullptr;
ChunkSaver gChunkSaver;
ChunkSaver gScriptChunkSaver;

namespace {

// The write buffer does not outgrow this: WriteBytes flushes before an append that would pass it.
constexpr size_t kWriteBufferSize = 64 * 1024;
// Serves twice: as the size of the window over a loose file, and as the length from which
// ReadBytes bypasses that window.
constexpr int64_t kReadBlockSize = 64 * 1024;
// Counts distinct places logged per opened file; damageCount_ goes on counting past it.
constexpr size_t kMaxDamageReports = 8;
// This and the next two are sizes of stack buffers for reading text, terminator included: a stored
// text that does not fit is cut to one character less than the size.
constexpr int32_t kTemplateNameSize = 512;
constexpr int32_t kRelativePathSize = 1024;
constexpr int32_t kElementNameSize = 128;
// Four tag bytes and the 32-bit payload size. The size does not include the header itself.
constexpr int64_t kHeaderSize = 8;

// The four tag bytes; a shorter tag is padded with zeros.
void CopyTag(const char* tag, char out[4]) {
  // The padding makes tags comparable as four plain bytes: "AB" becomes 'A', 'B', 0, 0. A null tag
  // gives four zeros.
  std::memset(out, 0, 4);
  for (int i = 0; tag && i < 4 && tag[i]; ++i) out[i] = tag[i];
}

// A tag as text for messages: bytes that do not print become '?'.
struct CPrintableTag {
  explicit CPrintableTag(const char* tag) {
    for (int i = 0; i < 4; ++i) {
      const unsigned char c = static_cast<unsigned char>(tag ? tag[i] : 0);
      text[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
      if (tag && !tag[i]) {
        text[i] = '\0';
        break;
      }
    }
  }
  // One byte more than a tag and zeroed, so a full four-character tag is terminated too.
  char text[5] = {};
};

// Goes through memcpy because a header or id may lie at an unaligned address.
int32_t GetInt32(const char* bytes) {
  int32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// Counts 16-bit units without the terminator; callers double it to get bytes. The text must not be
// null.
size_t WideLength(const char16_t* text) {
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}

}  // namespace

ChunkSaver::ChunkSaver() = default;

// A file still being written is flushed and closed here, but the result is lost; call Close first
// to learn whether the file was written.
ChunkSaver::~ChunkSaver() {
  Close();
}

// When the file cannot be opened, mode_ keeps the requested mode while output_ or input_ stays
// null. That is why the other methods test the pointer as well as the mode.
bool ChunkSaver::Open(int32_t mode, const char* name, const char* extension, const char* mount,
                      bool scratch) {
  // Finishes the previous file before its state is overwritten, so one saver can be used for file
  // after file.
  Close();
  mode_ = mode;
  // Messages name the file as the caller did (a disk path stays as it is spelt).
  fileName_ =
      extension || mount ? CFileSystem::MakePath(name ? name : "", extension, mount) : (name ? name : "");
  // Only the state of one file is reset. The queued fix-ups and deferred names stay, here and in
  // Close, until ClearPassState, so they can be resolved after the file is closed.
  levels_.clear();
  foundSize_ = 0;
  damageCount_ = 0;
  damageReported_.clear();
  if (mode == MODE_WRITE) {
    auto output = std::make_unique<COutputFile>();
    if (!name || !output->Open(name, 1, extension, mount)) return false;
    if (scratch) output->SetScratch();
    output_ = std::move(output);
    // Every reference written asks whether its object lives: the resolver answers from one set.
    if (gObjectResolver) {
      batchResolver_ = gObjectResolver;
      batchResolver_->BeginLivenessBatch();
    }
    // bufferStart_ is the file position of the first byte in writeBuffer_. PatchSize uses it to
    // tell whether a size field is still in memory or already in the file.
    bufferStart_ = std::max<int64_t>(output_->Tell(), 0);
    writeBuffer_.clear();
    writeBuffer_.reserve(kWriteBufferSize);
    writeFailed_ = false;
    return true;
  }
  if (mode == MODE_READ) {
    auto input = std::make_unique<CInputFile>();
    if (!name || !input->Open(name, 1, extension, mount)) return false;
    input_ = std::move(input);
    fileSize_ = input_->GetSize();
    position_ = 0;
    memory_.reset();
    windowStart_ = 0;
    streamed_ = false;
    streamPosition_ = 0;
    // The view belongs to the stream, so window_ may be used only while input_ is open. The window
    // spans the whole file and streamed_ stays false, so Refill is not used.
    if (const uint8_t* view = input_->GetStream().GetView()) {
      // A raw file of a pack is read in place, out of the pack's mapping.
      window_ = reinterpret_cast<const char*>(view);
      windowLength_ = fileSize_;
    } else if (input_->IsCompressed()) {
      // Another archive entry is read whole: searching seeks back, and a deflated entry would be
      // inflated again from its start for every step back.
      memory_ = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(fileSize_));
      // What could not be read is no part of the file.
      if (!input_->Read(memory_.get(), static_cast<int32_t>(fileSize_)))
        fileSize_ = std::max<int64_t>(input_->Tell(), 0);
      window_ = memory_.get();
      windowLength_ = fileSize_;
    } else {
      // A loose file is read in blocks, as the reading goes.
      if (!readBuffer_) readBuffer_ = std::make_unique_for_overwrite<char[]>(kReadBlockSize);
      // An empty window makes the first read call Refill. The buffer itself survives Close and
      // serves the next loose file.
      window_ = readBuffer_.get();
      windowLength_ = 0;
      streamed_ = true;
    }
    return true;
  }
  // Any other mode leaves the saver closed.
  mode_ = MODE_CLOSED;
  return false;
}

// May be called repeatedly. Returns false only when writing failed; closing a file that was read,
// or nothing at all, gives true.
bool ChunkSaver::Close() {
  bool ok = true;
  if (output_) {
    // Must come before the test of writeFailed_, since the last flush can itself be the write that
    // fails.
    FlushWrites();
    // The new file replaces the old one only when every byte of it was written.
    if (writeFailed_) {
      output_->Abandon();
    } else if (!output_->Close()) {
      writeFailed_ = true;
      if (gConsole) gConsole->print(1, "ChunkSaver: cannot write '%s'", fileName_.c_str());
    }
    ok = !writeFailed_;
    output_.reset();
  }
  // The resolver may have gone meanwhile (a scene deleted while writing); then there is none to tell.
  if (batchResolver_ && batchResolver_ == gObjectResolver) batchResolver_->EndLivenessBatch();
  batchResolver_ = nullptr;
  input_.reset();
  memory_.reset();
  // The window pointed into input_'s view, memory_ or readBuffer_, and the first two are gone by
  // now.
  window_ = nullptr;
  windowStart_ = windowLength_ = 0;
  streamed_ = false;
  writeBuffer_.clear();
  levels_.clear();
  mode_ = MODE_CLOSED;
  return ok;
}

bool ChunkSaver::IsGroupMissing() const {
  return mode_ == MODE_READ && InsideMissingGroup();
}

// Looking at the innermost level is enough: a group begun inside a missing one is pushed as
// missing too.
bool ChunkSaver::InsideMissingGroup() const {
  return !levels_.empty() && levels_.back().missing;
}

// ---- Writing ----

void ChunkSaver::WriteBytes(const void* data, size_t size) {
  // After the first failure nothing more is written, so the error is logged once and Close
  // abandons the file.
  if (writeFailed_ || size == 0) return;
  // With 65530 bytes waiting, an 8-byte header would reach 65538 and pass 65536. The buffer is
  // flushed first and the header goes whole into the empty buffer, which PatchSize relies on.
  if (writeBuffer_.size() + size > kWriteBufferSize) {
    FlushWrites();
    // A block this large skips the buffer. The flush just before keeps the bytes in order and
    // leaves the buffer empty, so bufferStart_ alone marks the end of the data.
    if (size >= kWriteBufferSize) {
      if (!writeFailed_ && !output_->Write(data, static_cast<int32_t>(size))) {
        writeFailed_ = true;
        if (gConsole) gConsole->print(1, "ChunkSaver: cannot write '%s'", fileName_.c_str());
      }
      bufferStart_ += static_cast<int64_t>(size);
      return;
    }
  }
  const char* bytes = static_cast<const char*>(data);
  writeBuffer_.insert(writeBuffer_.end(), bytes, bytes + size);
}

void ChunkSaver::FlushWrites() {
  if (writeBuffer_.empty()) return;
  if (!writeFailed_ && !output_->Write(writeBuffer_.data(), static_cast<int32_t>(writeBuffer_.size()))) {
    writeFailed_ = true;
    if (gConsole) gConsole->print(1, "ChunkSaver: cannot write '%s'", fileName_.c_str());
  }
  // Position and buffer move on even after a failure; the lost bytes are not tried again, because
  // writeFailed_ already condemns the file.
  bufferStart_ += static_cast<int64_t>(writeBuffer_.size());
  writeBuffer_.clear();
}

// Overwrites four bytes written earlier, the size field of a group that is now complete. A
// position not wholly inside the written data is ignored.
void ChunkSaver::PatchSize(int64_t position, int32_t value) {
  if (writeFailed_ || position < 0 || position + 4 > WritePosition()) return;
  if (position >= bufferStart_) {
    // Still in the buffer (a header is never split by a flush).
    std::memcpy(writeBuffer_.data() + (position - bufferStart_), &value, sizeof value);
    return;
  }
  // Pushes the buffered bytes out so that the file ends at bufferStart_. That is the place to
  // return to after the patch; without the seek back the next flush would overwrite what follows
  // the size field.
  FlushWrites();
  if (writeFailed_) return;
  const int64_t end = bufferStart_;
  if (!output_->Seek(static_cast<int32_t>(position), SEEK_SET) || !output_->Write(&value, sizeof value) ||
      !output_->Seek(static_cast<int32_t>(end), SEEK_SET)) {
    writeFailed_ = true;
    if (gConsole) gConsole->print(1, "ChunkSaver: cannot write '%s'", fileName_.c_str());
  }
}

// Size 0 is valid and leaves a bare 8-byte header. Serialize has already refused a negative size
// or missing data.
void ChunkSaver::WriteItem(const char* tag, const void* data, int32_t size) {
  char header[kHeaderSize];
  CopyTag(tag, header);
  std::memcpy(header + 4, &size, sizeof size);
  WriteBytes(header, sizeof header);
  WriteBytes(data, static_cast<size_t>(size));
}

// ---- Reading ----

bool ChunkSaver::ReadBytes(void* data, int64_t size) {
  // Zero bytes succeed without touching data, which may then be null; a negative size fails.
  if (size <= 0) return size == 0;
  char* out = static_cast<char*>(data);
  for (;;) {
    // With the window starting at 65536 and position_ at 65540, the copy starts at offset 4. A
    // seek elsewhere just gives an offset outside the window, and the code below fetches the right
    // block.
    const int64_t offset = position_ - windowStart_;
    if (offset >= 0 && offset < windowLength_) {
      const int64_t take = std::min(size, windowLength_ - offset);
      std::memcpy(out, window_ + offset, static_cast<size_t>(take));
      position_ += take;
      out += take;
      size -= take;
      if (size == 0) return true;
    }
    // Past the window: the end of a file in memory; a loose file reads on.
    if (!streamed_ || position_ < 0 || position_ >= fileSize_) return false;
    // Tested on what is left after the window was drained. The window is not changed by the direct
    // read and still matches its own range of the file.
    if (size >= kReadBlockSize) {
      // A large payload goes straight to its destination.
      if (streamPosition_ != position_) {
        // streamPosition_ is where the input really stands. Comparing it with position_ saves the
        // seek when reads follow one another.
        if (!input_->Seek(static_cast<int32_t>(position_), SEEK_SET)) return false;
        streamPosition_ = position_;
      }
      if (!input_->Read(out, static_cast<int32_t>(size))) {
        // After a failed read the stream may stand anywhere, so its position is asked for again;
        // otherwise a later read could skip a seek it needs.
        streamPosition_ = input_->Tell();
        return false;
      }
      streamPosition_ += size;
      position_ += size;
      return true;
    }
    // The new window starts at position_, so the next turn of the loop copies from offset 0. If
    // the window comes back shorter than needed, the loop tries once more and ends when Refill
    // gets nothing.
    if (!Refill(position_)) return false;
  }
}

bool ChunkSaver::Refill(int64_t position) {
  // The window is emptied before anything can fail, so old bytes are never taken for those at the
  // new position.
  windowStart_ = position;
  windowLength_ = 0;
  if (streamPosition_ != position) {
    if (!input_->Seek(static_cast<int32_t>(position), SEEK_SET)) {
      streamPosition_ = input_->Tell();
      return false;
    }
    streamPosition_ = position;
  }
  // The last block is shorter: in a file of 100000 bytes, a window from 65536 takes 34464.
  const int64_t count = std::min(kReadBlockSize, fileSize_ - position);
  if (count <= 0) return false;
  if (input_->Read(readBuffer_.get(), static_cast<int32_t>(count))) {
    windowLength_ = count;
    streamPosition_ += count;
    return true;
  }
  // A short read (the file is shorter than it was at open): the window holds what came.
  streamPosition_ = input_->Tell();
  windowLength_ = std::max<int64_t>(streamPosition_ - position, 0);
  return windowLength_ > 0;
}

// A position outside the file is ignored and the old one stays. The end of the file itself is
// allowed; reading there fails.
void ChunkSaver::SeekTo(int64_t position) {
  // Reads take the position; the stream follows when a block is read.
  if (position >= 0 && position <= fileSize_) position_ = position;
}

// Gives the span in which child chunks are searched: the whole file at the top level, else the
// payload of the innermost group. Meant for reading, where a level's start is its payload.
void ChunkSaver::CurrentRange(int64_t& start, int64_t& end) const {
  if (levels_.empty()) {
    start = 0;
    end = fileSize_;
  } else {
    start = levels_.back().start;
    end = start + levels_.back().size;
  }
}

// The count rises on every call, even for a place already logged, because CheckTree and
// CheckCurrentGroup compare it before and after their walk.
void ChunkSaver::ReportDamage(int64_t position, const char* format, ...) {
  ++damageCount_;
  // Each damaged place once (a routine may search past it many times), and only the first few.
  if (std::find(damageReported_.begin(), damageReported_.end(), position) != damageReported_.end()) return;
  if (damageReported_.size() >= kMaxDamageReports) {
    if (damageReported_.size() == kMaxDamageReports) {
      if (gConsole) gConsole->print(1, "ChunkSaver: further damage in '%s' is not logged", fileName_.c_str());
      // The marker takes the list from 8 entries to 9, so the closing notice is printed once and
      // later calls return silently.
      damageReported_.push_back(-1);
    }
    return;
  }
  damageReported_.push_back(position);
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (gConsole) gConsole->print(1, "ChunkSaver: damaged file '%s': %s", fileName_.c_str(), text);
}

// Walks the file's chunk headers and returns true if no damage was found. Headers do not say which
// chunks are groups, so groupDepth tells how many levels to open. Ends at position 0, ready for
// reading from the start.
bool ChunkSaver::CheckTree(int32_t groupDepth) {
  if (mode_ != MODE_READ || !input_) return false;
  const int32_t before = damageCount_;
  CheckRange(0, fileSize_, 0, groupDepth);
  SeekTo(0);
  return damageCount_ == before;
}

// Does the same for the innermost open group, or the whole file when none is open, and puts the
// read position back.
bool ChunkSaver::CheckCurrentGroup(int32_t groupDepth) {
  if (mode_ != MODE_READ || !input_ || InsideMissingGroup()) return false;
  const int32_t before = damageCount_;
  const int64_t here = position_;
  int64_t start, end;
  CurrentRange(start, end);
  CheckRange(start, end, 0, groupDepth);
  SeekTo(here);
  return damageCount_ == before;
}

// Counts direct children only; those inside nested groups do not count. The walk covers the group
// from its start wherever reading stands, and the position is restored.
int32_t ChunkSaver::CountChildren(const char* tag) {
  if (mode_ != MODE_READ || !input_ || InsideMissingGroup()) return 0;
  char wanted[4];
  CopyTag(tag, wanted);
  const int64_t here = position_;
  int64_t start, end;
  CurrentRange(start, end);
  int32_t count = 0;
  char header[kHeaderSize];
  for (int64_t at = start; at + kHeaderSize <= end;) {
    SeekTo(at);
    if (!ReadBytes(header, kHeaderSize)) break;
    const int32_t size = GetInt32(header + 4);
    // In a group from 100 to 120, a chunk at 100 with size 4 leads to the next header at 112. A
    // size of 10 there would end at 130, so the walk stops and the count so far is returned. The
    // sums are 64-bit and cannot overflow.
    if (size < 0 || at + kHeaderSize + size > end) break;
    if (std::memcmp(header, wanted, 4) == 0) ++count;
    at += kHeaderSize + size;
  }
  SeekTo(here);
  return count;
}

// Searches forward from the read position, which must stand at a chunk header, and does not wrap
// to the start of the group. On success it stands on the header found, so the next read of that
// tag matches at once. On failure the position is unchanged.
bool ChunkSaver::SkipToNextChild(const char* tag) {
  if (mode_ != MODE_READ || !input_ || InsideMissingGroup()) return false;
  char wanted[4];
  CopyTag(tag, wanted);
  const int64_t here = position_;
  int64_t start, end;
  CurrentRange(start, end);
  char header[kHeaderSize];
  for (int64_t at = std::max(here, start); at + kHeaderSize <= end;) {
    SeekTo(at);
    if (!ReadBytes(header, kHeaderSize)) break;
    const int32_t size = GetInt32(header + 4);
    if (size < 0 || at + kHeaderSize + size > end) break;
    if (std::memcmp(header, wanted, 4) == 0) {
      // Reading the header moved past it; FindTag expects to stand in front of it.
      SeekTo(at);
      return true;
    }
    at += kHeaderSize + size;
  }
  SeekTo(here);
  return false;
}

void ChunkSaver::CheckRange(int64_t start, int64_t end, int32_t level, int32_t groupDepth) {
  char header[kHeaderSize];
  for (int64_t at = start; at < end;) {
    SeekTo(at);
    // Between one and seven bytes left over cannot hold a header. The walk of this range ends, as
    // nothing tells where a further chunk would begin.
    if (at + kHeaderSize > end || !ReadBytes(header, kHeaderSize)) {
      ReportDamage(at, "%lld bytes at %lld are no whole chunk (group %lld to %lld)",
                   static_cast<long long>(end - at), static_cast<long long>(at),
                   static_cast<long long>(start), static_cast<long long>(end));
      return;
    }
    const int32_t size = GetInt32(header + 4);
    if (size < 0 || at + kHeaderSize + size > end) {
      ReportDamage(at, "chunk '%s' at %lld has size %d outside its group (%lld to %lld)",
                   CPrintableTag(header).text, static_cast<long long>(at), size,
                   static_cast<long long>(start), static_cast<long long>(end));
      return;
    }
    // With groupDepth 0 only the outer chunks are checked; with 1 their payloads are walked as
    // chunks too. A plain item on an opened level would have its data read as headers, so the
    // depth must fit the file's layout.
    if (level < groupDepth) CheckRange(at + kHeaderSize, at + kHeaderSize + size, level + 1, groupDepth);
    at += kHeaderSize + size;
  }
}

// On success position_ is at the first payload byte and foundSize_ holds the payload size, which
// ReadItem and the group code depend on. On failure the position is as before. Chunks with the
// same tag are read in turn only while they follow one another: with A, B, A, asking for A twice
// finds the first A both times unless SkipToNextChild moves ahead in between.
bool ChunkSaver::FindTag(const char* tag) {
  char wanted[4];
  CopyTag(tag, wanted);
  int64_t start, end;
  CurrentRange(start, end);
  const int64_t here = position_;
  char header[kHeaderSize];

  // The common case: chunks are read in the order they were written.
  if (here >= start && here + kHeaderSize <= end && ReadBytes(header, kHeaderSize) &&
      std::memcmp(header, wanted, 4) == 0) {
    const int32_t size = GetInt32(header + 4);
    // The payload must end inside the group, or reading it would run into the data of the next
    // one.
    if (size >= 0 && here + kHeaderSize + size <= end) {
      foundSize_ = size;
      return true;
    }
    ReportDamage(here, "chunk '%s' at %lld has size %d outside its group (%lld to %lld)",
                 CPrintableTag(header).text, static_cast<long long>(here), size,
                 static_cast<long long>(start), static_cast<long long>(end));
    // No second search is made after a bad size here; the item counts as not found.
    SeekTo(here);
    return false;
  }

  // Otherwise every child of the group, from its start; a size that leaves the group ends the walk.
  for (int64_t at = start; at + kHeaderSize <= end;) {
    // The quick test may have moved past a header, so each step sets its own position.
    SeekTo(at);
    if (!ReadBytes(header, kHeaderSize)) break;
    const int32_t size = GetInt32(header + 4);
    if (size < 0 || at + kHeaderSize + size > end) {
      ReportDamage(at, "chunk '%s' at %lld has size %d outside its group (%lld to %lld)",
                   CPrintableTag(header).text, static_cast<long long>(at), size,
                   static_cast<long long>(start), static_cast<long long>(end));
      break;
    }
    if (std::memcmp(header, wanted, 4) == 0) {
      foundSize_ = size;
      return true;
    }
    at += kHeaderSize + size;
  }
  SeekTo(here);
  return false;
}

// Call it right after FindTag, while position_ and foundSize_ describe the payload. The buffer is
// shared, so its contents last only until the next use of scratch_.
bool ChunkSaver::ReadPayloadToScratch(int terminatorBytes) {
  // Zero-filled first, so that the terminator is there and a failed read leaves nothing behind; an
  // empty payload without terminator leaves the buffer empty (and its data pointer possibly null).
  scratch_.assign(static_cast<size_t>(foundSize_) + static_cast<size_t>(terminatorBytes), 0);
  if (scratch_.empty()) return true;
  const bool ok = ReadBytes(scratch_.data(), foundSize_);
  // Bytes from a partial read are wiped, so the caller sees an empty text and not half of one.
  if (!ok) std::fill(scratch_.begin(), scratch_.end(), 0);
  return ok;
}

template <typename TChar>
bool ChunkSaver::ReadAllocatedText(TChar*& text, int64_t payload, const char* tag) {
  // The old text is released with free, so it must be null or come from malloc or calloc. The new
  // block belongs to whoever owns the pointer. An empty payload leaves the pointer null.
  std::free(text);
  text = nullptr;
  const int32_t stored = foundSize_;
  if (stored == 0) return true;
  constexpr int32_t unit = sizeof(TChar);
  // A wide text of 7 bytes gives 3 units; the odd byte is skipped when ReadItem moves to the
  // payload's end.
  if (stored % unit != 0) ReportDamage(payload, "wide text '%s' has an odd size %d", tag, stored);
  const int32_t count = stored / unit;
  // One zeroed unit more than the file holds, so even a text stored without terminator ends
  // properly.
  auto* block = static_cast<TChar*>(std::calloc(static_cast<size_t>(count) + 1, unit));
  if (!block) return false;
  const bool done = ReadBytes(block, static_cast<int64_t>(count) * unit);
  if (!done) std::memset(block, 0, static_cast<size_t>(count) * unit);
  if (count == 0 || block[count - 1] != 0) ReportDamage(payload, "text '%s' has no terminator", tag);
  text = block;  // calloc left the terminator after the stored text
  return done;
}

// Expects FindTag to have just succeeded. A payload too short for its kind is reported and leaves
// the target alone, yet counts as read; false means that bytes could not be read, memory ran out
// or the kind is unknown.
bool ChunkSaver::ReadItem(const ChunkOp& op) {
  const int64_t payload = position_;
  const int64_t payloadEnd = payload + foundSize_;
  const int32_t stored = foundSize_;
  const CPrintableTag tag(op.tag);
  bool done = true;

  switch (op.readKind) {
    case ChunkOp::READ_IN_PLACE: {
      // A payload of 16 bytes for a 12-byte field fills the field and skips 4 bytes. One of 4
      // bytes fills the first 4 and the other 8 keep their old value. Without data nothing is
      // copied.
      const int32_t room = op.data ? std::max(op.size, 0) : 0;
      const int32_t count = std::min(stored, room);
      if (stored > room && op.data) {
        ReportDamage(payload, "item '%s' holds %d bytes, more than the %d of its field; the rest is skipped",
                     tag.text, stored, room);
      }
      done = ReadBytes(op.data, count);
      break;
    }
    case ChunkOp::READ_ALLOCATED_TEXT:
      if (op.target) done = ReadAllocatedText(*static_cast<char**>(op.target), payload, tag.text);
      break;
    case ChunkOp::READ_ALLOCATED_WIDE_TEXT:
      if (op.target) done = ReadAllocatedText(*static_cast<char16_t**>(op.target), payload, tag.text);
      break;
    case ChunkOp::READ_STRING: {
      if (!op.target) break;
      done = ReadPayloadToScratch(1);
      if (stored > 0 && scratch_[static_cast<size_t>(stored) - 1] != 0) {
        ReportDamage(payload, "text '%s' has no terminator", tag.text);
      }
      // Copies up to the first zero, so a text with a zero inside is cut there.
      static_cast<std::string*>(op.target)->assign(scratch_.data());
      break;
    }
    case ChunkOp::READ_POINTER_ARRAY: {
      if (!op.target) break;
      auto& objects = *static_cast<std::vector<CBaseObject*>*>(op.target);
      if (stored % 4 != 0)
        ReportDamage(payload, "id list '%s' has a size %d that is no multiple of 4", tag.text, stored);
      const size_t count = static_cast<size_t>(stored / 4);
      done = ReadPayloadToScratch(0);
      // The vector gets its final size before any element's address is queued. It must not be
      // resized or destroyed until ResolveFixUps has run, or those addresses would dangle.
      objects.assign(count, nullptr);
      for (size_t i = 0; i < count; ++i) {
        const int32_t id = LimitId(GetInt32(scratch_.data() + i * 4));
        fixUps_.push_back({&objects[i], id, ChunkFixUp::FIXUP_POINTER});
      }
      break;
    }
    case ChunkOp::READ_INT_ARRAY: {
      const auto* array = static_cast<const ChunkIntArray*>(op.target);
      if (!array || !array->data) break;
      // Twelve stored bytes for a field of 2 ints give 2 ints read and one skipped. With fewer
      // stored, the remaining ints keep their values.
      const int32_t count = std::min(stored / 4, std::max(array->count, 0));
      if (stored / 4 > count) {
        ReportDamage(payload, "int array '%s' holds %d ints, more than the %d of its field", tag.text,
                     stored / 4, count);
      }
      done = ReadBytes(array->data, static_cast<int64_t>(count) * 4);
      break;
    }
    case ChunkOp::READ_OBJECT_POINTER: {
      int32_t id;
      if (!op.target) break;
      if (stored < 4) {
        ReportDamage(payload, "object reference '%s' has %d bytes", tag.text, stored);
        break;
      }
      // Only the id is noted; the pointer keeps its old value until ResolveFixUps, and the
      // variable must live that long.
      if ((done = ReadBytes(&id, 4))) fixUps_.push_back({op.target, LimitId(id), ChunkFixUp::FIXUP_POINTER});
      break;
    }
    case ChunkOp::READ_OBJECT_POINTER_AND_INT: {
      int32_t words[2];
      if (!op.target) break;
      if (stored < 8) {
        ReportDamage(payload, "object reference pair '%s' has %d bytes", tag.text, stored);
        break;
      }
      if ((done = ReadBytes(words, 8))) {
        auto* pair = static_cast<CObjectRefPair*>(op.target);
        // The plain int is valid at once, while the object half waits for ResolveFixUps.
        pair->value = words[1];
        fixUps_.push_back({&pair->object, LimitId(words[0]), ChunkFixUp::FIXUP_PAIR});
      }
      break;
    }
    case ChunkOp::READ_TYPED_VALUE: {
      // The first word is the kind, the second the bits of a float or an object id. Preset because
      // a payload of an unset or default value may be just 4 bytes long.
      int32_t words[2] = {CValue::KIND_UNSET, 0};
      auto* value = static_cast<CValue*>(op.target);
      if (!value) break;
      if (stored < 4) {
        ReportDamage(payload, "value '%s' has %d bytes", tag.text, stored);
        break;
      }
      if (!(done = ReadBytes(words, std::min(stored, 8)))) break;
      const int32_t kind = words[0];
      float number;
      // The word is reinterpreted bit by bit, not converted. For an object kind the resulting
      // number is not used.
      std::memcpy(&number, &words[1], sizeof number);
      if (kind == CValue::KIND_UNSET) {
        value->SetUnset();
      } else if (kind == CValue::KIND_DEF_VALUE) {
        value->SetDefaultValue();
      } else if (stored < 8) {
        ReportDamage(payload, "value '%s' of kind %d has %d bytes", tag.text, kind, stored);
      } else if (kind == CValue::KIND_NUMBER) {
        value->SetNumber(number);
      } else if (kind == CValue::KIND_CONSTANT) {
        value->SetConstant(number);
      } else if (LimitId(words[1]) < 0) {
        // An id outside the limit can name no object, so the value is cleared at once and nothing
        // is queued.
        value->SetUnset();
      } else {
        // Any other kind is taken as an object reference. The value keeps its old contents until
        // ResolveFixUps sets or clears it.
        fixUps_.push_back({value, words[1], ChunkFixUp::FIXUP_VALUE});
      }
      break;
    }
    case ChunkOp::READ_DEFERRED_NAME:
    case ChunkOp::READ_POOLED_TEXT: {
      done = ReadPayloadToScratch(1);
      if (stored > 0 && scratch_[static_cast<size_t>(stored) - 1] != 0) {
        ReportDamage(payload, "text '%s' has no terminator", tag.text);
      }
      if (op.readKind == ChunkOp::READ_DEFERRED_NAME) {
        // The text is copied because scratch_ is reused by the next item. The target is only
        // remembered, not written.
        deferredNames_.push_back({std::string(scratch_.data()), op.target});
      } else if (op.target) {
        gStringPool.Intern(*static_cast<CPooledStringId*>(op.target), scratch_.data());
      }
      break;
    }
    default:
      ReportDamage(payload, "item '%s' asked for the unknown read kind %d", tag.text, op.readKind);
      done = false;
      break;
  }
  // Whatever the reader took, the next chunk begins after the payload.
  SeekTo(payloadEnd);
  // Tells whether the payload was read; the position has moved to its end either way.
  return done;
}

// The one entry for both directions. Writing never searches, so the order of calls becomes the
// order in the file.
bool ChunkSaver::Serialize(const ChunkOp& op) {
  if (mode_ == MODE_WRITE) {
    if (!output_) return false;
    switch (op.op) {
      case ChunkOp::OP_BEGIN_GROUP: {
        char header[kHeaderSize];
        CopyTag(op.tag, header);
        // The size is unknown until the group ends, so -1 stands in for it. A group never ended
        // keeps it, and the readers refuse a negative size.
        const int32_t unclosed = -1;
        std::memcpy(header + 4, &unclosed, sizeof unclosed);
        WriteBytes(header, sizeof header);
        // When writing, a level's start is the position of the size field; when reading, it is the
        // first payload byte.
        levels_.push_back({WritePosition() - 4, 0, false});
        return true;
      }
      case ChunkOp::OP_END_GROUP: {
        if (levels_.empty()) {
          if (gConsole)
            gConsole->print(1, "ChunkSaver: a group ends in '%s' that was never begun", fileName_.c_str());
          return false;
        }
        const int64_t start = levels_.back().start;
        // For a group at position 0 the size field is at 4. If writing stands at 32, the size is
        // 32 - 4 - 4 = 24, the payload from 8 to 32.
        PatchSize(start, static_cast<int32_t>(WritePosition() - start - 4));
        levels_.pop_back();
        return true;
      }
      case ChunkOp::OP_ITEM:
      case ChunkOp::OP_RAW:
        // No data is fine with size 0, which is how a null text is written.
        if (op.size < 0 || (op.size > 0 && !op.data)) {
          if (gConsole) {
            gConsole->print(1, "ChunkSaver: item '%s' of %d bytes without data refused",
                            CPrintableTag(op.tag).text, op.size);
          }
          return false;
        }
        if (op.op == ChunkOp::OP_ITEM) {
          WriteItem(op.tag, op.data, op.size);
        } else {
          WriteBytes(op.data, static_cast<size_t>(op.size));
        }
        return !writeFailed_;
      default:
        return false;
    }
  }
  if (mode_ != MODE_READ || !input_) return false;
  switch (op.op) {
    case ChunkOp::OP_BEGIN_GROUP: {
      // Everything inside a missing group is missing.
      if (!InsideMissingGroup() && FindTag(op.tag)) {
        levels_.push_back({position_, foundSize_, false});
        return true;
      }
      // A level is pushed even though the group was not found, so the caller still has to end it.
      // Until then every item asked for inside counts as missing.
      levels_.push_back({0, 0, true});
      return false;
    }
    case ChunkOp::OP_END_GROUP: {
      if (levels_.empty()) {
        if (gConsole)
          gConsole->print(1, "ChunkSaver: a group ends in '%s' that was never begun", fileName_.c_str());
        return false;
      }
      const CLevel level = levels_.back();
      levels_.pop_back();
      // Jumps to the group's end, passing children that were not read, so that the next sibling is
      // found at once. A missing group never moved the position.
      if (!level.missing) SeekTo(level.start + level.size);
      return true;
    }
    case ChunkOp::OP_ITEM:
      if (InsideMissingGroup() || !FindTag(op.tag)) return false;
      return ReadItem(op);
    case ChunkOp::OP_RAW: {
      // A raw block has no header and is taken from where reading stands. Size 0 succeeds; a
      // negative size, missing data or a missing group fails.
      if (InsideMissingGroup() || op.size <= 0 || !op.data) return op.size == 0;
      int64_t start, end;
      CurrentRange(start, end);
      // With 12 bytes asked for and 8 left in the group, 8 are copied, the damage is reported and
      // the result is false. The position never runs into the next chunk.
      const int64_t room = position_ >= start && position_ <= end ? end - position_ : 0;
      const int64_t count = std::min<int64_t>(op.size, room);
      if (count < op.size) {
        ReportDamage(position_, "a raw block of %d bytes at %lld passes the end of its group", op.size,
                     static_cast<long long>(position_));
      }
      return ReadBytes(op.data, count) && count == op.size;
    }
    default:
      return false;
  }
}

// ---- Owner operations ----

void ChunkSaver::BeginChunk(const char* tag) {
  // The result is dropped here; after a begin, IsGroupMissing tells whether the group was found.
  Serialize({ChunkOp::OP_BEGIN_GROUP, tag});
}

void ChunkSaver::EndChunk(const char* tag) {
  // The tag is not compared with that of the open group: the innermost one ends, whatever is
  // passed.
  Serialize({ChunkOp::OP_END_GROUP, tag});
}

// Writes the int without a header, directly after the group's own. When the group is missing or
// too small, value stays as it was.
void ChunkSaver::BeginChunkWithInt(const char* tag, int32_t& value) {
  BeginChunk(tag);
  if (IsWriting()) {
    SaveRaw(&value, sizeof value);
    return;
  }
  if (!IsReading() || !input_ || levels_.empty() || levels_.back().missing) return;
  if (levels_.back().size < 4) {
    ReportDamage(position_, "group '%s' has no room for its leading int", CPrintableTag(tag).text);
    return;
  }
  SaveRaw(&value, sizeof value);
  // The int is no child: the group's children begin after it.
  levels_.back().start += 4;
  // Start and size change together, so the end stays put: a payload from 8 with size 28 becomes
  // one from 12 with size 24, both ending at 36, which the end of the group seeks to.
  levels_.back().size -= 4;
}

// Copies memory as it is, so the layout of data is the file format. A missing item leaves data
// untouched, and a default set beforehand survives.
void ChunkSaver::SaveItem(const char* tag, void* data, int32_t size) {
  Serialize({ChunkOp::OP_ITEM, tag, size, data, nullptr, ChunkOp::READ_IN_PLACE});
}

void ChunkSaver::SaveRaw(void* data, int32_t size) {
  Serialize({ChunkOp::OP_RAW, nullptr, size, data});
}

// A null text is written with size 0 and an empty one as a single zero byte, so the two stay
// distinct on reading. Reading replaces the pointer and frees the old text; a missing item leaves
// it alone.
void ChunkSaver::SaveString(const char* tag, char*& text) {
  if (IsWriting()) {
    Serialize({ChunkOp::OP_ITEM, tag, text ? static_cast<int32_t>(std::strlen(text) + 1) : 0, text});
  } else {
    Serialize({ChunkOp::OP_ITEM, tag, 0, nullptr, &text, ChunkOp::READ_ALLOCATED_TEXT});
  }
}

// The terminator is stored as well, since the reader reports a text without one.
void ChunkSaver::SaveString(const char* tag, std::string& text) {
  if (IsWriting()) {
    Serialize({ChunkOp::OP_ITEM, tag, static_cast<int32_t>(text.size() + 1), text.data()});
  } else {
    Serialize({ChunkOp::OP_ITEM, tag, 0, nullptr, &text, ChunkOp::READ_STRING});
  }
}

// "abc" takes 2 * 3 + 2 = 8 bytes. Null is stored with size 0, as for narrow text.
void ChunkSaver::SaveWideString(const char* tag, char16_t*& text) {
  if (IsWriting()) {
    Serialize({ChunkOp::OP_ITEM, tag, text ? static_cast<int32_t>(2 * WideLength(text) + 2) : 0, text});
  } else {
    Serialize({ChunkOp::OP_ITEM, tag, 0, nullptr, &text, ChunkOp::READ_ALLOCATED_WIDE_TEXT});
  }
}

// Returns false and leaves the buffer alone when the item is missing. Otherwise the buffer ends
// with a zero. Relies on foundSize_ still holding the stored size after Serialize, which may be
// larger than what was copied.
bool ChunkSaver::ReadTextItem(const char* tag, char* buffer, int32_t capacity) {
  if (!Serialize({ChunkOp::OP_ITEM, tag, capacity, buffer, nullptr, ChunkOp::READ_IN_PLACE})) return false;
  const int32_t stored = foundSize_;
  if (stored == 0) {
    buffer[0] = '\0';
    return true;
  }
  if (stored <= capacity && buffer[stored - 1] == '\0') return true;
  // Unterminated (the cut of a longer text was reported by the read).
  if (stored <= capacity)
    ReportDamage(position_ - stored, "text '%s' has no terminator", CPrintableTag(tag).text);
  // With capacity 8, a 5-byte text without terminator gets its zero at index 5; one of 8 or 12
  // bytes gets it at index 7 and loses what was there.
  buffer[std::min(stored, capacity - 1)] = '\0';
  return true;
}

void ChunkSaver::SaveStringInPlace(const char* tag, char* buffer, int32_t capacity) {
  if (!buffer || capacity <= 0) return;
  if (IsWriting()) {
    // The length is bounded by the capacity, so a buffer without terminator is not read past its
    // end.
    const size_t length = strnlen(buffer, static_cast<size_t>(capacity));
    if (length < static_cast<size_t>(capacity)) {
      Serialize({ChunkOp::OP_ITEM, tag, static_cast<int32_t>(length + 1), buffer});
    } else {
      // A full buffer without terminator: written with one.
      scratch_.assign(buffer, buffer + length);
      scratch_.push_back('\0');
      Serialize({ChunkOp::OP_ITEM, tag, static_cast<int32_t>(length + 1), scratch_.data()});
    }
    return;
  }
  ReadTextItem(tag, buffer, capacity);
}

void ChunkSaver::SaveWideStringInPlace(const char* tag, char16_t* buffer, int32_t capacity) {
  // The capacity counts 16-bit units, not bytes; it is doubled where Serialize needs bytes.
  if (!buffer || capacity <= 0) return;
  if (IsWriting()) {
    size_t length = 0;
    while (length < static_cast<size_t>(capacity) && buffer[length]) ++length;
    if (length < static_cast<size_t>(capacity)) {
      Serialize({ChunkOp::OP_ITEM, tag, static_cast<int32_t>(2 * length + 2), buffer});
    } else {
      // Room for the text and a two-byte terminator; a full buffer of 4 units is written as 10
      // bytes.
      scratch_.resize(2 * length + 2);
      std::memcpy(scratch_.data(), buffer, 2 * length);
      scratch_[2 * length] = scratch_[2 * length + 1] = 0;
      Serialize({ChunkOp::OP_ITEM, tag, static_cast<int32_t>(2 * length + 2), scratch_.data()});
    }
    return;
  }
  if (!Serialize({ChunkOp::OP_ITEM, tag, capacity * 2, buffer, nullptr, ChunkOp::READ_IN_PLACE})) return;
  const int32_t units = foundSize_ / 2;
  if (units == 0) {
    buffer[0] = 0;
  } else if (units <= capacity && buffer[units - 1] == 0) {
    // Terminated where it was written.
  } else {
    if (units <= capacity) {
      ReportDamage(position_ - foundSize_, "wide text '%s' has no terminator", CPrintableTag(tag).text);
    }
    // With capacity 8, 5 units without terminator are closed at index 5, and 8 or more at index 7.
    buffer[std::min(units, capacity - 1)] = 0;
  }
}

void ChunkSaver::SavePooledString(const char* tag, CPooledStringId& index) {
  if (IsWriting()) {
    // The file holds the text, not the index, so an index need not mean the same in the run that
    // reads it. An index without text is written as an empty one.
    const char* text = gStringPool.GetText(index);
    if (!text) text = "";
    Serialize({ChunkOp::OP_ITEM, tag, static_cast<int32_t>(std::strlen(text) + 1), const_cast<char*>(text)});
  } else {
    Serialize({ChunkOp::OP_ITEM, tag, 0, nullptr, &index, ChunkOp::READ_POOLED_TEXT});
  }
}

// Stores the path without its root: with root "data/" the path "data/a.txt" is written as "a.txt".
// Only the root's length is used, so the path must begin with it; a path shorter than the root
// becomes empty.
void ChunkSaver::SaveRelativePath(const char* tag, char* path, int32_t capacity, const char* root) {
  if (!path || capacity <= 0) return;
  const size_t rootLength = root ? std::strlen(root) : 0;
  if (IsWriting()) {
    const size_t length = strnlen(path, static_cast<size_t>(capacity));
    const size_t skip = std::min(rootLength, length);
    std::string rest(path + skip, length - skip);
    Serialize({ChunkOp::OP_ITEM, tag, static_cast<int32_t>(rest.size() + 1), rest.data()});
    return;
  }
  if (!IsReading() || !input_ || InsideMissingGroup()) return;
  // Starts empty, so a missing item clears the path, as does an empty one. In a missing group the
  // path is left alone by the return above.
  char text[kRelativePathSize] = "";
  ReadTextItem(tag, text, sizeof text);
  if (text[0]) {
    std::snprintf(path, static_cast<size_t>(capacity), "%s%s", root ? root : "", text);
  } else {
    path[0] = '\0';
  }
}

// Like SaveRelativePath, but for a heap text that is freed and replaced on reading. A text equal
// to the prefix is stored empty and comes back as null, not as the prefix.
void ChunkSaver::SavePrefixedString(const char* tag, char*& text, const char* prefix) {
  const size_t prefixLength = prefix ? std::strlen(prefix) : 0;
  if (IsWriting()) {
    if (!text) {
      Serialize({ChunkOp::OP_ITEM, tag, 0, nullptr});
      return;
    }
    const size_t length = std::strlen(text);
    char* rest = text + std::min(prefixLength, length);
    Serialize({ChunkOp::OP_ITEM, tag, static_cast<int32_t>(std::strlen(rest) + 1), rest});
    return;
  }
  if (!Serialize({ChunkOp::OP_ITEM, tag, 0, nullptr, &text, ChunkOp::READ_ALLOCATED_TEXT})) return;
  if (text && *text) {
    const size_t length = prefixLength + std::strlen(text) + 1;
    char* joined = static_cast<char*>(std::malloc(length));
    if (!joined) return;
    std::snprintf(joined, length, "%s%s", prefix ? prefix : "", text);
    // Freed only after the joined copy is made, because that copy is built from it.
    std::free(text);
    text = joined;
  } else {
    std::free(text);
    text = nullptr;
  }
}

int32_t ChunkSaver::LimitId(int32_t id) const {
  // Compared as unsigned, a negative id is a huge number, so one test covers both ends. With a
  // limit of 1000, 999 passes while 1000 and -5 become -1.
  return static_cast<uint32_t>(id) >= static_cast<uint32_t>(idLimit_) ? -1 : id;
}

// Asks the resolver whether the object lives before asking its id, so a stale pointer is written
// as -1, the id for no object.
int32_t ChunkSaver::IdOfLiveObject(const CBaseObject* object) {
  if (!object || !gObjectResolver || !gObjectResolver->IsObjectPointerValid(object)) return -1;
  return gObjectResolver->GetObjectId(object);
}

void ChunkSaver::SaveObjectRef(const char* tag, CBaseObject*& object) {
  if (IsWriting()) {
    int32_t id = IdOfLiveObject(object);
    Serialize({ChunkOp::OP_ITEM, tag, 4, &id});
  } else {
    Serialize({ChunkOp::OP_ITEM, tag, 0, nullptr, &object, ChunkOp::READ_OBJECT_POINTER});
  }
}

void ChunkSaver::SaveObjectRefPair(const char* tag, CObjectRefPair& pair) {
  if (IsWriting()) {
    // The id is limited here already, as well as on reading.
    int32_t words[2] = {LimitId(IdOfLiveObject(pair.object)), pair.value};
    Serialize({ChunkOp::OP_ITEM, tag, 8, words});
  } else {
    Serialize({ChunkOp::OP_ITEM, tag, 0, nullptr, &pair, ChunkOp::READ_OBJECT_POINTER_AND_INT});
  }
}

void ChunkSaver::SaveValue(const char* tag, CValue& value) {
  if (!IsWriting()) {
    Serialize({ChunkOp::OP_ITEM, tag, 0, nullptr, &value, ChunkOp::READ_TYPED_VALUE});
    return;
  }
  int32_t words[2] = {CValue::KIND_UNSET, 0};
  // Unset and default values are written as the kind alone, 4 bytes; numbers and object references
  // add a second word.
  int32_t size = 4;
  const int32_t kind = value.GetKind();
  if (kind == CValue::KIND_NUMBER || kind == CValue::KIND_CONSTANT) {
    const float number = value.GetNumber();
    words[0] = kind;
    std::memcpy(&words[1], &number, sizeof number);
    size = 8;
  } else if (kind == CValue::KIND_DEF_VALUE) {
    words[0] = kind;
  } else if (CValue::IsObjectKind(kind)) {
    const int32_t id = IdOfLiveObject(value.GetObject());
    // A reference to an object that no longer lives falls through and is written as unset.
    if (id != -1) {
      words[0] = LimitId(id) < 0 ? static_cast<int32_t>(CValue::KIND_UNSET) : kind;
      words[1] = id;
      size = 8;
    }
  }
  Serialize({ChunkOp::OP_ITEM, tag, size, words});
}

// An empty list is written as an item of size 0. Reading gives the vector as many elements as were
// stored, null until ResolveFixUps fills them in.
void ChunkSaver::SaveObjectRefArray(const char* tag, std::vector<CBaseObject*>& objects) {
  if (!IsWriting()) {
    Serialize({ChunkOp::OP_ITEM, tag, 0, nullptr, &objects, ChunkOp::READ_POINTER_ARRAY});
    return;
  }
  std::vector<int32_t> ids(objects.size());
  for (size_t i = 0; i < objects.size(); ++i) ids[i] = IdOfLiveObject(objects[i]);
  Serialize({ChunkOp::OP_ITEM, tag, static_cast<int32_t>(ids.size() * 4), ids.data()});
}

// The count is the caller's and is neither stored separately nor changed by reading.
void ChunkSaver::SaveIntArray(const char* tag, int32_t* data, int32_t count) {
  if (count < 0 || (count > 0 && !data)) return;
  if (IsWriting()) {
    Serialize({ChunkOp::OP_ITEM, tag, count * 4, data});
  } else {
    ChunkIntArray array{data, count};
    // A local is fine as target, because the ints are copied before Serialize returns and nothing
    // is queued.
    Serialize({ChunkOp::OP_ITEM, tag, 0, nullptr, &array, ChunkOp::READ_INT_ARRAY});
  }
}

// On reading, the name and its target are put in deferredNames_; the target is not changed here.
void ChunkSaver::SaveDeferredName(const char* tag, const char* text, void* target) {
  if (IsWriting()) {
    Serialize({ChunkOp::OP_ITEM, tag, text ? static_cast<int32_t>(std::strlen(text) + 1) : 0,
               const_cast<char*>(text)});
  } else {
    Serialize({ChunkOp::OP_ITEM, tag, 0, nullptr, target, ChunkOp::READ_DEFERRED_NAME});
  }
}

// Stores the template's name, empty for none, and looks it up at once on reading. An empty or
// missing item and an unknown name all give null; in a missing group the pointer keeps its value.
ChunkSaver& ChunkSaver::SaveTemplateRef(const char* tag, CBaseTemplate*& tmpl) {
  if (IsWriting()) {
    const char* name = tmpl && gChunkTemplateLinks ? gChunkTemplateLinks->GetTemplateName(tmpl) : nullptr;
    if (!name) name = "";
    Serialize({ChunkOp::OP_ITEM, tag, static_cast<int32_t>(std::strlen(name) + 1), const_cast<char*>(name)});
    return *this;
  }
  if (!IsReading() || !input_ || InsideMissingGroup()) return *this;
  char name[kTemplateNameSize] = "";
  ReadTextItem(tag, name, sizeof name);
  if (!name[0]) {
    tmpl = nullptr;
    return *this;
  }
  tmpl = gChunkTemplateLinks ? gChunkTemplateLinks->FindTemplate(name) : nullptr;
  if (!tmpl && gConsole) gConsole->print(1, "Error - ChunkSaver cannot find template: %s\n", name);
  return *this;
}

bool ChunkSaver::ReadWordItem(const char* tag, int32_t& value) {
  return Serialize({ChunkOp::OP_ITEM, tag, 4, &value, nullptr, ChunkOp::READ_IN_PLACE});
}

// Stored as the owner's id and the body's index, two items with one tag. The owner is looked up at
// once and not queued, so it must already be known to the resolver when this is read.
void ChunkSaver::SaveBodyRef(const char* tag, void*& body) {
  if (IsWriting()) {
    CBaseObject* owner = body && gChunkPhysicsLinks ? gChunkPhysicsLinks->GetBodyOwner(body) : nullptr;
    int32_t id = IdOfLiveObject(owner);
    // An id other than -1 means the owner came from gChunkPhysicsLinks, so the pointer needs no
    // second test.
    int32_t index = id != -1 ? gChunkPhysicsLinks->GetBodyIndex(owner, body) : -1;
    SaveItem(tag, id);
    SaveItem(tag, index);
    return;
  }
  if (!IsReading() || !input_ || InsideMissingGroup()) return;
  // The two items share the tag; the second is found right after the first.
  int32_t id = -1, index = -1;
  ReadWordItem(tag, id);
  ReadWordItem(tag, index);
  CBaseObject* owner = id != -1 && gObjectResolver ? gObjectResolver->FindObjectByID(id) : nullptr;
  if (!owner || !gChunkPhysicsLinks) return;
  // If the owner or the body is not found, the caller's pointer keeps its value.
  if (void* found = gChunkPhysicsLinks->GetBodyByIndex(owner, index)) body = found;
}

void ChunkSaver::SaveRagDollElementRef(const char* tag, CRagDollElement*& element) {
  if (IsWriting()) {
    CBaseObject* owner =
        element && gChunkPhysicsLinks ? gChunkPhysicsLinks->GetElementOwner(element) : nullptr;
    int32_t id = IdOfLiveObject(owner);
    int32_t index = id != -1 ? gChunkPhysicsLinks->GetElementIndex(element) : -1;
    SaveItem(tag, id);
    SaveItem(tag, index);
    return;
  }
  if (!IsReading() || !input_ || InsideMissingGroup()) return;
  int32_t id = -1, index = -1;
  ReadWordItem(tag, id);
  ReadWordItem(tag, index);
  CBaseObject* owner = id != -1 && gObjectResolver ? gObjectResolver->FindObjectByID(id) : nullptr;
  if (!owner) return;
  // Unlike a body, an element that the owner does not have gives null; an unknown owner leaves the
  // pointer as it was.
  element = gChunkPhysicsLinks ? gChunkPhysicsLinks->GetElementByIndex(owner, index) : nullptr;
}

// Works like SaveRagDollElementRef, with the index counted among the motors.
void ChunkSaver::SaveSubobjectRef(const char* tag, CRagDollMotor*& motor) {
  if (IsWriting()) {
    CBaseObject* owner = motor && gChunkPhysicsLinks ? gChunkPhysicsLinks->GetMotorOwner(motor) : nullptr;
    int32_t id = IdOfLiveObject(owner);
    int32_t index = id != -1 ? gChunkPhysicsLinks->GetMotorIndex(motor) : -1;
    SaveItem(tag, id);
    SaveItem(tag, index);
    return;
  }
  if (!IsReading() || !input_ || InsideMissingGroup()) return;
  int32_t id = -1, index = -1;
  ReadWordItem(tag, id);
  ReadWordItem(tag, index);
  CBaseObject* owner = id != -1 && gObjectResolver ? gObjectResolver->FindObjectByID(id) : nullptr;
  if (!owner) return;
  motor = gChunkPhysicsLinks ? gChunkPhysicsLinks->GetMotorByIndex(owner, index) : nullptr;
}

// Stores the element's name in place of its index, so it is found again by name. The id and the
// name share the tag and must be read in the order written.
void ChunkSaver::SaveNamedRagDollElementRef(const char* tag, CRagDollElement*& element) {
  if (IsWriting()) {
    CBaseObject* owner =
        element && gChunkPhysicsLinks ? gChunkPhysicsLinks->GetElementOwner(element) : nullptr;
    int32_t id = IdOfLiveObject(owner);
    const char* name = element && gChunkPhysicsLinks ? gChunkPhysicsLinks->GetElementName(element) : nullptr;
    if (!name) name = "";
    SaveItem(tag, id);
    Serialize({ChunkOp::OP_ITEM, tag, static_cast<int32_t>(std::strlen(name) + 1), const_cast<char*>(name)});
    return;
  }
  if (!IsReading() || !input_ || InsideMissingGroup()) return;
  int32_t id = -1;
  char name[kElementNameSize] = "";
  ReadWordItem(tag, id);
  ReadTextItem(tag, name, sizeof name);
  CBaseObject* owner = id != -1 && gObjectResolver ? gObjectResolver->FindObjectByID(id) : nullptr;
  if (!owner) return;
  element = gChunkPhysicsLinks ? gChunkPhysicsLinks->FindElement(owner, name) : nullptr;
}

// Uses fixed tags for its five items: owner id and body index for either body, then the joint
// type.
void ChunkSaver::SaveJoint(void*& joint) {
  if (IsWriting()) {
    void* bodies[2] = {nullptr, nullptr};
    int32_t type = 0;
    if (joint && gChunkPhysicsLinks) {
      gChunkPhysicsLinks->GetJointBodies(joint, bodies[0], bodies[1]);
      type = gChunkPhysicsLinks->GetJointType(joint);
    }
    int32_t ids[2], indices[2];
    for (int i = 0; i < 2; ++i) {
      // A body can be non-null only if the links were there to supply it, so they are not tested
      // again.
      CBaseObject* owner = bodies[i] ? gChunkPhysicsLinks->GetBodyOwner(bodies[i]) : nullptr;
      ids[i] = IdOfLiveObject(owner);
      indices[i] = ids[i] != -1 ? gChunkPhysicsLinks->GetBodyIndex(owner, bodies[i]) : -1;
    }
    SaveItem("BoJ1", ids[0]);
    SaveItem("BdJ1", indices[0]);
    SaveItem("BoJ2", ids[1]);
    SaveItem("BdJ2", indices[1]);
    SaveItem("JTyp", type);
    return;
  }
  if (!IsReading() || !input_ || InsideMissingGroup()) return;
  ChunkBodyRef first, second;
  int32_t type = 0;
  ReadWordItem("BoJ1", first.objectId);
  ReadWordItem("BdJ1", first.bodyIndex);
  ReadWordItem("BoJ2", second.objectId);
  ReadWordItem("BdJ2", second.bodyIndex);
  ReadWordItem("JTyp", type);
  // The joint is replaced by whatever CreateJoint returns, which may be null. Items that were
  // missing go in as -1 for ids and indices and 0 for the type. Without links the pointer stays
  // unchanged.
  if (gChunkPhysicsLinks) joint = gChunkPhysicsLinks->CreateJoint(first, second, type);
}

// ---- The savegame pass ----

void ChunkSaver::ResolveFixUps(void (*step)(void* context), void* context) {
  // Maps ids to the objects of this load only. If two carry the same id, the later one in the list
  // wins. Without a resolver the map stays empty and every queued reference is cleared.
  std::map<int32_t, CBaseObject*> byId;
  if (gObjectResolver) {
    for (CBaseObject* object : loadedObjects_) {
      if (object) byId[gObjectResolver->GetObjectId(object)] = object;
    }
  }
  for (const ChunkFixUp& fixUp : fixUps_) {
    // Called once per fix-up, before it is resolved.
    if (step) step(context);
    CBaseObject* object = nullptr;
    // An id of -1, or one that no loaded object has, ends as null or as an unset value, so no old
    // pointer is left in the target.
    if (fixUp.objectId != -1) {
      const auto found = byId.find(fixUp.objectId);
      if (found != byId.end()) object = found->second;
    }
    if (fixUp.kind == ChunkFixUp::FIXUP_VALUE) {
      auto* value = static_cast<CValue*>(fixUp.target);
      if (object) {
        value->SetObject(object, 0);
      } else {
        value->SetUnset();
      }
    } else {
      // The class check set by RestrictLastFixUp applies to plain and paired pointers, not to
      // values.
      if (object && fixUp.accepts && !fixUp.accepts(object)) {
        if (gConsole)
          gConsole->print(1, "Savegame reference to object %d names an object of another class; cleared",
                          fixUp.objectId);
        object = nullptr;
      }
      *static_cast<CBaseObject**>(fixUp.target) = object;
    }
  }
}

// Call it directly after the read that queued the reference. If the item was missing nothing was
// queued, and comparing the target keeps the check from landing on an earlier fix-up.
void ChunkSaver::RestrictLastFixUp(void* target, bool (*accepts)(CBaseObject*)) {
  if (!fixUps_.empty() && fixUps_.back().target == target) fixUps_.back().accepts = accepts;
}

void ChunkSaver::ClearPassState() {
  // Swapping with an empty vector gives the memory back, which clear would not. Call it after
  // ResolveFixUps, since fix-ups still queued are dropped.
  std::vector<ChunkFixUp>().swap(fixUps_);
  std::vector<ChunkDeferredName>().swap(deferredNames_);
  std::vector<char>().swap(scratch_);
}
