#pragma once
// Fixed little-endian savegame records of the scene's objects: a record packed and unpacked field by
// field (the formats are the 32-bit ones), and a raw record item of a fixed size, refused (the fields
// unchanged, the owner named in the log) when the stored item has another size. Main thread.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "core/time/GameTime.h"
#include "math/Vector.h"

namespace scene_savegame {

class CRecord {
 public:
  CRecord(uint8_t* bytes, bool writing) : bytes_(bytes), writing_(writing) {}
  template <typename T>
  void Field(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    Bytes(&value, sizeof(T));
  }
  void Bytes(void* data, size_t size) {
    if (writing_) {
      std::memcpy(bytes_ + at_, data, size);
    } else {
      std::memcpy(data, bytes_ + at_, size);
    }
    at_ += size;
  }
  void Vector4(Vector& v) {
    Field(v.x);
    Field(v.y);
    Field(v.z);
    Field(v.w);
  }
  void Time(CGameTime& time) {
    int64_t ticks = time.Ticks();
    Field(ticks);
    if (!writing_) time = CGameTime(ticks);
  }
  // Zero bytes when writing; skipped when reading.
  void Padding(size_t size) {
    if (writing_) std::memset(bytes_ + at_, 0, size);
    at_ += size;
  }
  size_t Size() const { return at_; }

 private:
  uint8_t* bytes_;
  bool writing_;
  size_t at_ = 0;
};

// Written from the fields, or read whole; true when the fields were read.
template <size_t N, typename TVisit>
bool RawRecord(const char* tag, TVisit visit, const char* owner = nullptr) {
  uint8_t bytes[N] = {};
  if (gChunkSaver.IsWriting()) {
    CRecord record(bytes, true);
    visit(record);
    gChunkSaver.SaveItem(tag, bytes, static_cast<int32_t>(N));
    return false;
  }
  if (!gChunkSaver.IsReading()) return false;
  ChunkOp op;
  op.op = ChunkOp::OP_ITEM;
  op.tag = tag;
  op.data = bytes;
  op.size = static_cast<int32_t>(N);
  if (!gChunkSaver.Serialize(op)) return false;
  if (gChunkSaver.GetFoundSize() != static_cast<int32_t>(N)) {
    if (gConsole) {
      if (owner) {
        gConsole->print(1, "Savegame item %s of %s holds %d bytes instead of %d; ignored", tag, owner,
                        gChunkSaver.GetFoundSize(), static_cast<int>(N));
      } else {
        gConsole->print(1, "Savegame item %s holds %d bytes instead of %d; ignored", tag,
                        gChunkSaver.GetFoundSize(), static_cast<int>(N));
      }
    }
    return false;
  }
  CRecord record(bytes, false);
  visit(record);
  return true;
}

}  // namespace scene_savegame
