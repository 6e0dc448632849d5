// The savegame chunks of the item, the weapon and the magazine (see ItemObject.h). Fixed-size items are
// read through a scratch copy: one of another size is logged with the object's name and leaves its
// fields as they were.

#include <cstring>
#include <vector>

#include "character/ChunkTransfer.h"
#include "character/ItemObject.h"
#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"

namespace {

// Fixed-size items, logged as the item's.
bool TransferExact(ChunkSaver& saver, const char* tag, void* field, int32_t size, const char* owner) {
  return character_chunks::TransferExact(saver, tag, field, size, owner, "Item");
}

template <typename T>
bool Transfer(ChunkSaver& saver, const char* tag, T& field, const char* owner) {
  return character_chunks::Transfer(saver, tag, field, owner, "Item");
}

void Put(uint8_t* at, const void* value, size_t size) {
  std::memcpy(at, value, size);
}

void Take(const uint8_t* at, void* value, size_t size) {
  std::memcpy(value, at, size);
}

}  // namespace

void CItemObject::SerializeSavegame(int32_t pass) {
  CMeshObject::SerializeSavegame(pass);
  ChunkSaver& saver = gChunkSaver;
  if (!saver.IsWriting() && !saver.IsReading()) return;
  std::string name = displayName.c_str();
  saver.SaveString("iNam", name);
  if (saver.IsReading()) displayName.Set(name.empty() ? nullptr : name.c_str());

  uint8_t block[kSavedBlockSize] = {};
  Put(block, &s_itemobject_blk1_begin, 4);
  Put(block + 4, &flags, 4);
  Put(block + 8, &carriedPosition, 4);
  if (TransferExact(saver, "io_1", block, kSavedBlockSize, Name)) {
    Take(block, &s_itemobject_blk1_begin, 4);
    Take(block + 4, &flags, 4);
    Take(block + 8, &carriedPosition, 4);
  }
}

void CWeaponObject::SerializeSavegame(int32_t pass) {
  CItemObject::SerializeSavegame(pass);
  ChunkSaver& saver = gChunkSaver;
  if (!saver.IsWriting() && !saver.IsReading()) return;
  // Three reserved bytes and a reserved int32, then the two times and the multiplier.
  uint8_t block[kSavedBlockSize] = {};
  int64_t shot = lastShotTime.Ticks();
  int64_t action = lastActionTime.Ticks();
  Put(block + 7, &shot, 8);
  Put(block + 15, &action, 8);
  Put(block + 23, &timeToAimMultiplier, 4);
  if (TransferExact(saver, "wbk1", block, kSavedBlockSize, Name)) {
    Take(block + 7, &shot, 8);
    Take(block + 15, &action, 8);
    Take(block + 23, &timeToAimMultiplier, 4);
    lastShotTime = CGameTime(shot);
    lastActionTime = CGameTime(action);
  }
  saver.SaveObjectRef("CuAm", CurrentAmmo);
  saver.SaveTemplateRef("NrOt", spentModuleTemplate);
}

void CWeaponModuleObject::SerializeSavegame(int32_t pass) {
  CItemObject::SerializeSavegame(pass);
  ChunkSaver& saver = gChunkSaver;
  if (!saver.IsWriting() && !saver.IsReading()) return;
  Transfer(saver, "CuBu", CurrentBullets, Name);
  Transfer(saver, "AcMt", accuracyMultiplier, Name);
}
