// The object's own savegame chunks (one routine for both directions) and the lists rebuilt after a load.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "core/log/Console.h"
#include "core/save/SavegameFaults.h"
#include "core/save/SavegameNames.h"
#include "core/storage/ChunkSaver.h"
#include "scene/BaseObject.h"
#include "scene/MountHost.h"  // the mount host field is checked to be a host
#include "scene/ObjectManager.h"
#include "scene/SavegameRecord.h"
#include "scene/templates/BaseTemplate.h"

namespace {

using scene_savegame::CRecord;
using scene_savegame::RawRecord;

constexpr int32_t kBlock1Size = 148;
// Must match what VisitBlend visits: 8 leading bytes and two channels of 32, each made of the flag
// with its padding (8), the start time (8), three floats (12) and 4 bytes of padding.
constexpr int32_t kBlendSize = 72;

// One visit serves saving and loading, so the order of these calls is the layout of the record.
// Moving, adding or resizing a field changes kBlock1Size or makes existing savegames load into the
// wrong members.
void VisitBlock1(CRecord& record, CBaseObject& object) {
  record.Field(object.s_baseobject_blk1_begin);
  record.Bytes(object.Name, sizeof object.Name);
  record.Vector4(object.Position);
  record.Vector4(object.Rotation);
  record.Vector4(object.Scale);
  record.Field(object.Hidden);
  record.Field(object.Fog_enabled);
  record.Field(object.Object_usable);
  record.Bytes(object.Difficulty_levels, sizeof object.Difficulty_levels);
  record.Field(object.Optimized);
  record.Field(object.Optimized_source);
}

void VisitBlend(CRecord& record, CObjectBlend& blend) {
  record.Padding(8);
  for (CObjectBlendChannel& channel : blend.channels) {
    record.Field(channel.active);
    record.Padding(7);
    record.Time(channel.start);
    record.Field(channel.duration);
    record.Field(channel.startValue);
    record.Field(channel.targetValue);
    record.Padding(4);
  }
}

// Sixteen floats, row by row, which gives the 64 bytes of the "rMat" and "iMat" records.
void VisitMatrix(CRecord& record, Matrix& matrix) {
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) record.Field(matrix.m[row][column]);
}

// A text member as a string item ("text + 1" bytes; an empty text is one zero byte).
void SaveDynamicString(const char* tag, CDynamicString& text) {
  // The text travels through a local copy, and the member is set only when reading, so saving
  // leaves it untouched.
  std::string value = text.c_str();
  gChunkSaver.SaveString(tag, value);
  if (gChunkSaver.IsReading()) text.Set(value.c_str());
}

}  // namespace

// The saver's state decides the direction, and the pass matters only for the terrain step at the
// end. Later steps use what earlier ones loaded: the id check reports the name from "blk1", and
// the terrain step tests the state flags from "blk2".
void CBaseObject::SerializeSavegame(int32_t pass) {
  ChunkSaver& saver = gChunkSaver;
  const bool reading = saver.IsReading();
  // The id is read into a local, because the object must keep its old id until the new one is
  // checked and the index entry under the old one is removed.
  int32_t savedId = id;
  saver.SaveItem("$id$", savedId);

  saver.SaveObjectRef("$par", belongsTo);
  saver.SaveObjectRef("$nxt", next);
  saver.SaveObjectRef("$prv", prev);
  saver.SaveObjectRef("$c-1", objfirst);
  saver.SaveObjectRef("$c-l", objlast);
  saver.SaveObjectRef("$mnt", mountHierarchy);

  RawRecord<kBlock1Size>("blk1", [this](CRecord& r) { VisitBlock1(r, *this); });
  // A loaded name may fill the whole buffer, so its last byte is forced to zero to keep it a
  // terminated string.
  if (reading) Name[kNameSize - 1] = '\0';
  RawRecord<3>("blk2", [this](CRecord& r) {
    r.Field(spareFlags);
    r.Field(stateFlags);
    r.Field(selectionFlags);
  });
  SaveDynamicString("CLAS", CurrentClass);
  SaveDynamicString("LuCl", LUA_class);

  // The scene the object came from, without the Scenes directory (put back on load).
  if (saver.IsWriting()) {
    std::string stored;
    // A missing name is saved as a null text, not as an empty one. On load both clear the member.
    const bool present = OriginalSceneName.Get() != nullptr;
    if (present) stored = PackOriginalSceneName(OriginalSceneName.Get());
    if (present) {
      saver.SaveString("OScN", stored);
    } else {
      char* none = nullptr;
      saver.SaveString("OScN", none);
    }
  } else if (reading) {
    char* stored = nullptr;
    bool found = false;
    {
      ChunkOp op;
      op.op = ChunkOp::OP_ITEM;
      op.tag = "OScN";
      op.target = &stored;
      // The text arrives in an allocated block that this function then owns and frees below.
      op.readKind = ChunkOp::READ_ALLOCATED_TEXT;
      found = saver.Serialize(op);
    }
    // Without the item the object keeps the scene name it already has.
    if (found) {
      if (stored && *stored) {
        OriginalSceneName.Set(UnpackOriginalSceneName(stored).c_str());
      } else {
        OriginalSceneName.Clear();
      }
    }
    // Stands outside the test above so that a block is released on every path; freeing null does
    // nothing.
    std::free(stored);
  }

  RawRecord<64>("rMat", [this](CRecord& r) { VisitMatrix(r, renderMatrix); });
  RawRecord<64>("iMat", [this](CRecord& r) { VisitMatrix(r, inverseRenderMatrix); });

  // An id at or above the savegame's id limit (one above the highest id saved) cannot have been saved;
  // the largest id would leave the id counter no room.
  const int32_t limit = saver.GetIdLimit();
  // With a limit of 100, id 99 passes and 100 is refused. The unsigned comparison also refuses
  // negative ids such as -2, which becomes 4294967294, while -1 is let through. A limit of 0 or
  // less switches the range test off, but INT32_MAX is still refused.
  if (reading && (savedId == INT32_MAX || (limit > 0 && savedId != -1 &&
                                           static_cast<uint32_t>(savedId) >= static_cast<uint32_t>(limit)))) {
    ReportSavegameFault("Savegame object %.*s has the id %d, outside the savegame's id limit %d",
                        static_cast<int>(sizeof Name), Name, savedId, limit);
    // The load goes on with the id the object had before.
    savedId = id;
  }
  if (reading && gObjectManager) {
    // Removal has to come before the assignment, while the object still carries the id it was
    // indexed under. Without an object manager the loaded id is not taken over.
    if (id != -1) gObjectManager->RemoveFromIdIndex(this);
    id = savedId;
    gObjectManager->AddToIdIndex(this);
  }

  // The flag goes first because on load its fresh value decides whether two links follow. An
  // object that is on none of the three lists saves three flags and no links; on load a zero flag
  // leaves the link members as they are.
  const auto list = [&saver](const char* flagTag, const char* nextTag, const char* prevTag, uint8_t& flag,
                             CBaseObject*& nextLink, CBaseObject*& prevLink) {
    saver.SaveItem(flagTag, flag);
    if (flag) {
      saver.SaveObjectRef(nextTag, nextLink);
      saver.SaveObjectRef(prevTag, prevLink);
    }
  };
  list("^Up1", "^Up2", "^Up3", IsOnUpdateList, Update_next, Update_prev);
  list("^An1", "^An2", "^An3", IsOnAnimatedList, Animated_next, Animated_prev);
  list("^Sp1", "^Sp2", "^Sp3", IsOnNoticeableList, Noticeable_next, Noticeable_prev);

  RawRecord<kBlendSize>("blen", [this](CRecord& r) { VisitBlend(r, blend); });

  // The grid cells are not saved, so the object is entered again from its global box.
  if (pass == 1 && (stateFlags & STATE_GRID_GLOBAL) && gObjectManager) {
    CBoundingBox box;
    GetGlobalBB(box);
    gObjectManager->GetTerrain().UpdateObjectCells(this, box, true);
  }
}

// The usable and targetable lists have no items in the savegame and are derived again from the
// object's state. The template must be set by now, or the object is not made targetable. The fade
// is reset even without an object manager.
void CBaseObject::RestoreListsAfterLoad() {
  fade.Reset();
  if (!gObjectManager) return;
  if (IsUsable()) gObjectManager->AddObjectToUsableList(this);
  if (baseTemplate && baseTemplate->Object_targetable) gObjectManager->AddObjectToTargetableList(this);
}
