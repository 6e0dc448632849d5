#pragma once
// What the fuzz targets of a scene object's savegame groups share: writing the object's groups alone,
// reading them back into a fresh object as a savegame load does (the root and the object the only
// objects references may name, the hierarchy repaired and the indexes rebuilt), and deleting it again.

#include <cstdint>

#include "core/storage/ChunkSaver.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"

namespace fuzz {

inline bool WriteObjectChunks(CBaseObject& object, const char* path) {
  if (!gChunkSaver.Open(ChunkSaver::MODE_WRITE, path, nullptr, nullptr, true)) return false;
  gChunkSaver.SetIdLimit(1 << 30);
  object.SerializeSavegame(0);
  const bool closed = gChunkSaver.Close();
  gChunkSaver.SetIdLimit(0);
  return closed;
}

inline void ReadObjectChunks(CObjectManager& objects, CBaseObject& object, const char* path) {
  CBaseObject* root = objects.GetRoot();
  // As in a savegame load, the id and name indexes are rebuilt once the objects are read.
  objects.ClearIdIndex();
  objects.ClearNameIndex();
  if (gChunkSaver.Open(ChunkSaver::MODE_READ, path)) {
    gChunkSaver.SetIdLimit(1 << 30);
    gChunkSaver.RegisterLoadedObject(root);
    gChunkSaver.RegisterLoadedObject(&object);
    object.SerializeSavegame(1);
    gChunkSaver.ResolveFixUps();
    gChunkSaver.ClearPassState();
    gChunkSaver.ClearLoadedObjects();
    gChunkSaver.Close();
    gChunkSaver.SetIdLimit(0);
    objects.RepairAfterLoad({root, &object});
  }
  objects.BuildIdIndex();
  objects.BuildNameIndex();
}

// A stored id of -1 or one the root holds is not found by id, and the manager deletes only what it
// finds: such an object goes as the manager's delete would take it, without the events.
inline void DeleteReadObject(CObjectManager& objects, CBaseObject* object) {
  if (objects.FindObjectByID(object->id) == object) {
    objects.DeleteObject(object);
  } else {
    object->DeleteChildrenAndUnlink();
    delete object;
  }
}

}  // namespace fuzz
