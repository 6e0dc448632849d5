#pragma once
// The character layer's fixed-size savegame items: written as they are, read through a scratch copy so
// that an item of another size is logged (with the owner's name) and leaves the field as it was; and a
// cursor that puts fields at fixed offsets of a saved block. Main thread.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"

namespace character_chunks {

// True when the field was read. `kind` names the owner in the message ("Character", "Item").
inline bool TransferExact(ChunkSaver& saver, const char* tag, void* field, int32_t size, const char* owner,
                          const char* kind = "Character") {
  if (saver.IsWriting()) {
    saver.SaveItem(tag, field, size);
    return false;
  }
  std::vector<uint8_t> scratch(static_cast<size_t>(size));
  ChunkOp op;
  op.op = ChunkOp::OP_ITEM;
  op.tag = tag;
  op.data = scratch.data();
  op.size = size;
  if (!saver.Serialize(op)) return false;
  if (saver.GetFoundSize() != size) {
    if (gConsole)
      gConsole->print(1, "%s %s: chunk '%s' holds %d bytes instead of %d; ignored", kind, owner, tag,
                      saver.GetFoundSize(), size);
    return false;
  }
  std::memcpy(field, scratch.data(), static_cast<size_t>(size));
  return true;
}

template <typename T>
bool Transfer(ChunkSaver& saver, const char* tag, T& field, const char* owner,
              const char* kind = "Character") {
  static_assert(std::is_trivially_copyable_v<T>);
  return TransferExact(saver, tag, &field, static_cast<int32_t>(sizeof(T)), owner, kind);
}

// Puts each field of a saved block at its offset, or takes it from there.
class CBlockCursor {
 public:
  CBlockCursor(uint8_t* bytes, bool writing) : bytes_(bytes), writing_(writing) {}
  template <typename T>
  void At(size_t offset, T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (writing_) {
      std::memcpy(bytes_ + offset, &value, sizeof(T));
    } else {
      std::memcpy(&value, bytes_ + offset, sizeof(T));
    }
  }

 private:
  uint8_t* bytes_;
  bool writing_;
};

// A movement mode's saved block ("mvM1"): the fields are put into it before it is written, and taken from
// it once a block of its size was read (`direction` 0 writes).
template <typename Visit>
void TransferModeBlock(int32_t direction, uint8_t* block, int32_t size, const char* owner, Visit visit) {
  if (direction == 0) {
    CBlockCursor cursor(block, true);
    visit(cursor);
  }
  if (TransferExact(gChunkSaver, "mvM1", block, size, owner)) {
    CBlockCursor cursor(block, false);
    visit(cursor);
  }
}

}  // namespace character_chunks
