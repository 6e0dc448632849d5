#pragma once
// ChunkSaver: the writer and reader of tagged chunk files (savegames, key bindings, visual effects,
// cutscenes, script globals).
//
// A chunk is a four-character tag, a signed 32-bit little-endian payload size and the payload; a group
// chunk's payload is more chunks (and raw blocks). One routine per owner serves both directions: every
// operation below writes when the saver was opened for writing and reads when it was opened for
// reading. Reading finds a chunk by its tag among the children of the current group, so owners may add,
// drop or reorder chunks: a missing group is skipped with all it holds (IsGroupMissing tells), a missing
// item leaves the owner's field as it was. Raw blocks cannot be stepped over, so a group holding raw
// data is read strictly in order.
//
// A damaged file is never read out of bounds: a chunk whose size is negative or reaches past its group
// is refused (its search stops there and the damage is logged), a stored item larger than the reader's
// field fills the field and skips the rest, texts are always terminated.
//
// Object references are written as object ids (gObjectResolver) and read into a list of pending
// fix-ups that the savegame pass resolves once every object exists (ResolveFixUps); ids at or above the
// id limit (compared unsigned) count as no object. Bodies, rag-doll elements, joints and templates go
// through the hooks of ChunkLinks.h.
//
// An owner's section, for both directions:
//   void CThing::Serialize(ChunkSaver& saver) {
//     saver.BeginChunk("THNG");
//     if (!saver.IsGroupMissing()) {
//       saver.SaveItem("Cnt_", count_);          // fixed-size field, copied byte for byte
//       saver.SaveString("Name", name_);         // owned text
//       saver.SaveObjectRef("Trgt", target_);    // object reference, patched after a savegame load
//     }
//     saver.EndChunk("THNG");
//   }
// A saver is used by one thread (the global ones by the main thread).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/storage/ChunkLinks.h"
#include "core/storage/StringPool.h"
#include "core/value/Value.h"

class CInputFile;
class COutputFile;

// The argument of ChunkSaver::Serialize.
struct ChunkOp {
  enum EOp : int32_t { OP_BEGIN_GROUP = 0, OP_END_GROUP = 1, OP_ITEM = 2, OP_RAW = 3 };
  // How a found item is read (OP_ITEM when reading). target's type per kind is given with it.
  enum EReadKind : int32_t {
    READ_IN_PLACE = 0,        // into data, at most size bytes
    READ_ALLOCATED_TEXT = 1,  // char**: the old block freed (std::free), a new malloc'd one, null for 0
    READ_POINTER_ARRAY = 2,   // std::vector<CBaseObject*>*: one entry per id, each a fix-up
    READ_INT_ARRAY = 3,       // ChunkIntArray*: at most its count ints
    READ_OBJECT_POINTER = 4,  // CBaseObject**: a fix-up
    READ_OBJECT_POINTER_AND_INT = 5,  // CObjectRefPair*: the int at once, the object a fix-up
    READ_TYPED_VALUE = 6,             // CValue*
    READ_DEFERRED_NAME = 7,           // any pointer, kept with a copy of the text
    READ_POOLED_TEXT = 8,             // CPooledStringId*: the text interned in gStringPool
    READ_ALLOCATED_WIDE_TEXT = 9,     // char16_t**: as kind 1 for UTF-16 text
    READ_STRING = 10,                 // std::string*: the text up to its terminator
  };

  int32_t op = OP_ITEM;
  const char* tag = nullptr;  // four characters (ignored by OP_END_GROUP and OP_RAW)
  // Bytes to write (OP_ITEM, OP_RAW); when reading, the bytes OP_RAW reads and the most READ_IN_PLACE
  // fills.
  int32_t size = 0;
  void* data = nullptr;    // the bytes to write, or the destination of READ_IN_PLACE and OP_RAW
  void* target = nullptr;  // the owner's field for read kinds 1 to 10
  int32_t readKind = READ_IN_PLACE;
};

// An object reference with an int beside it (SaveObjectRefPair).
struct CObjectRefPair {
  CBaseObject* object = nullptr;
  int32_t value = 0;
};

// An int array of fixed count (SaveIntArray).
struct ChunkIntArray {
  int32_t* data = nullptr;
  int32_t count = 0;
};

// A pending object reference: the object saved under the id goes to the target once it exists.
struct ChunkFixUp {
  enum EKind : int32_t { FIXUP_POINTER = 0, FIXUP_VALUE = 1, FIXUP_PAIR = 2 };
  void* target = nullptr;  // CBaseObject** (FIXUP_POINTER, FIXUP_PAIR) or CValue* (FIXUP_VALUE)
  int32_t objectId = -1;
  int32_t kind = FIXUP_POINTER;
  // For a field of a derived type: whether the found object is of that type (null accepts any).
  bool (*accepts)(CBaseObject*) = nullptr;
};

struct ChunkDeferredName {
  std::string text;
  void* target = nullptr;
};

class ChunkSaver {
 public:
  enum EMode : int32_t { MODE_WRITE = 0, MODE_READ = 1, MODE_CLOSED = 2 };

  // Closed, with every list empty and the id limit 0.
  ChunkSaver();
  ~ChunkSaver();
  ChunkSaver(const ChunkSaver&) = delete;
  ChunkSaver& operator=(const ChunkSaver&) = delete;

  // Opens the file (name, extension and mount as CFileSystem::MakePath joins them) for writing (mode
  // 0: a new file that replaces the old one at Close when complete) or reading (mode 1). False when it
  // does not open: the mode is set, but every operation then does nothing. A scratch file (written to be
  // read and thrown away at once) is not synced to the disk.
  bool Open(int32_t mode, const char* name, const char* extension = nullptr, const char* mount = nullptr,
            bool scratch = false);
  // Closes the file. False when writing failed somewhere (the file is then incomplete).
  bool Close();

  // The one operation behind all others (see ChunkOp). True when it was carried out: written, or found
  // and read (a group: found).
  bool Serialize(const ChunkOp& op);

  int32_t GetMode() const { return mode_; }
  bool IsWriting() const { return mode_ == MODE_WRITE; }
  bool IsReading() const { return mode_ == MODE_READ; }
  // Reading, and the innermost open group was not found (or was refused as damaged).
  bool IsGroupMissing() const;
  // The payload size of the chunk the last search found.
  int32_t GetFoundSize() const { return foundSize_; }
  // Reading found damage (logged) since the file was opened.
  bool IsDamaged() const { return damageCount_ > 0; }
  // Reading, before anything is read: walks the whole chunk tree and checks that every chunk lies inside
  // its parent. The chunks of the first groupDepth levels (the file's top level is the first) are taken
  // as groups, whose payload must be exactly a run of whole chunks; chunks further down are not opened
  // (an item's bytes may look like anything). False, with the damage logged, when a size does not fit.
  bool CheckTree(int32_t groupDepth);

  // Reading: CheckTree for the payload of the innermost open group (its chunks the first level).
  // False, logged, when a size does not fit; also for a missing group. The position is kept.
  bool CheckCurrentGroup(int32_t groupDepth);
  // Reading: how many direct children of the innermost open group carry the tag (0 in a missing
  // group). The position is kept.
  int32_t CountChildren(const char* tag);
  // Reading: moves forward over the direct children of the innermost open group, from the current
  // position, to the next one that carries the tag, so that the next search finds it there (chunks that
  // share one tag are then read one after another, whatever lies between them). False, with the position
  // kept, when none follows (also in a missing group).
  bool SkipToNextChild(const char* tag);

  // Groups: every BeginChunk is matched by one EndChunk, in both directions, also for missing groups.
  void BeginChunk(const char* tag);
  void EndChunk(const char* tag = nullptr);
  // A group whose payload starts with an int (read in order, never searched as a child).
  void BeginChunkWithInt(const char* tag, int32_t& value);

  // Plain items: size bytes copied byte for byte; reading fills at most size bytes.
  void SaveItem(const char* tag, void* data, int32_t size);
  template <typename T>
  void SaveItem(const char* tag, T& value) {
    static_assert(std::is_trivially_copyable_v<T>, "plain items are copied byte for byte");
    SaveItem(tag, &value, static_cast<int32_t>(sizeof(T)));
  }
  // size bytes without tag or size, at the current position.
  void SaveRaw(void* data, int32_t size);

  // Texts. An owned text is a malloc'd block (std::free); null is written as an empty item and read
  // back as null.
  void SaveString(const char* tag, char*& text);
  void SaveString(const char* tag, std::string& text);
  void SaveWideString(const char* tag, char16_t*& text);
  // A text in a buffer of capacity characters; reading cuts it to the buffer and terminates it.
  void SaveStringInPlace(const char* tag, char* buffer, int32_t capacity);
  template <size_t N>
  void SaveStringInPlace(const char* tag, char (&buffer)[N]) {
    SaveStringInPlace(tag, buffer, static_cast<int32_t>(N));
  }
  void SaveWideStringInPlace(const char* tag, char16_t* buffer, int32_t capacity);
  template <size_t N>
  void SaveWideStringInPlace(const char* tag, char16_t (&buffer)[N]) {
    SaveWideStringInPlace(tag, buffer, static_cast<int32_t>(N));
  }
  // The text of a pool index; reading interns the text again.
  void SavePooledString(const char* tag, CPooledStringId& index);
  // The path without the root's length of characters; reading puts the root back in front (cut to the
  // buffer). A missing or empty item gives an empty path.
  void SaveRelativePath(const char* tag, char* path, int32_t capacity, const char* root);
  template <size_t N>
  void SaveRelativePath(const char* tag, char (&path)[N], const char* root) {
    SaveRelativePath(tag, path, static_cast<int32_t>(N), root);
  }
  // The text without the prefix's length of characters; a non-empty text read back gets the prefix in
  // front, an empty one becomes null.
  void SavePrefixedString(const char* tag, char*& text, const char* prefix);

  // Object references: the id, -1 for null or an object that is not live; reading adds a fix-up.
  void SaveObjectRef(const char* tag, CBaseObject*& object);
  // For fields of a derived object type (every scene object class derives from CBaseObject alone, so the
  // pointers are the same). A loaded id that names an object of another class resolves to null (logged):
  // a damaged savegame cannot make the field point at an object of the wrong class.
  template <typename T>
  void SaveObjectRef(const char* tag, T*& object) {
    static_assert(sizeof(T*) == sizeof(CBaseObject*));
    SaveObjectRef(tag, reinterpret_cast<CBaseObject*&>(object));
    if constexpr (!std::is_same_v<T, CBaseObject>) {
      if (IsReading())
        RestrictLastFixUp(&object, [](CBaseObject* found) { return dynamic_cast<T*>(found) != nullptr; });
    }
  }
  // 8 bytes: the id (-1 also at or above the id limit) and the int.
  void SaveObjectRefPair(const char* tag, CObjectRefPair& pair);
  // Unset: {8}; number {7, bits}; constant {10, bits}; def-value {9}; object {kind, id} ({8, id} at or
  // above the id limit, {8} when not live).
  void SaveValue(const char* tag, CValue& value);
  // count x 4 bytes of ids; reading resizes the array to the stored count.
  void SaveObjectRefArray(const char* tag, std::vector<CBaseObject*>& objects);
  // count x 4 bytes; reading fills at most count ints.
  void SaveIntArray(const char* tag, int32_t* data, int32_t count);
  // The text; reading appends a copy of it with the target to the deferred names.
  void SaveDeferredName(const char* tag, const char* text, void* target);
  // The template's internal name ("" for null); reading finds (and loads) the template by name: an
  // empty name gives null, an unknown one null and "Error - ChunkSaver cannot find template: %s\n".
  ChunkSaver& SaveTemplateRef(const char* tag, CBaseTemplate*& tmpl);

  // Physics references (two items under one tag: owner id and index). Reading stores what is found;
  // an unknown object leaves the field unchanged.
  void SaveBodyRef(const char* tag, void*& body);
  template <typename T>
  void SaveBodyRef(const char* tag, T*& body) {
    void* opaque = body;
    SaveBodyRef(tag, opaque);
    body = static_cast<T*>(opaque);
  }
  void SaveRagDollElementRef(const char* tag, CRagDollElement*& element);
  // Owner id, then the element's name; reading finds the element by name.
  void SaveNamedRagDollElementRef(const char* tag, CRagDollElement*& element);
  // A rag-doll motor: owner id, then the motor's index; reading finds the motor by index (an unknown
  // owner leaves the field unchanged, a missing motor gives null).
  void SaveSubobjectRef(const char* tag, CRagDollMotor*& motor);
  // Five items "BoJ1", "BdJ1", "BoJ2", "BdJ2", "JTyp"; reading makes the joint anew.
  void SaveJoint(void*& joint);
  template <typename T>
  void SaveJoint(T*& joint) {
    void* opaque = joint;
    SaveJoint(opaque);
    joint = static_cast<T*>(opaque);
  }

  // The savegame pass. Ids at or above the limit count as no object; 0 unless the pass sets it.
  void SetIdLimit(int32_t limit) { idLimit_ = limit; }
  int32_t GetIdLimit() const { return idLimit_; }
  // The object manager registers every object it creates while a savegame is read.
  void RegisterLoadedObject(CBaseObject* object) { loadedObjects_.push_back(object); }
  const std::vector<CBaseObject*>& GetLoadedObjects() const { return loadedObjects_; }
  void ClearLoadedObjects() { loadedObjects_.clear(); }
  const std::vector<ChunkFixUp>& GetFixUps() const { return fixUps_; }
  const std::vector<ChunkDeferredName>& GetDeferredNames() const { return deferredNames_; }
  // Patches every fix-up, in the order made, with the loaded object of its id (by each object's id as
  // loaded; of two with one id the later wins; -1 or an unknown id: null, a value becomes unset). step
  // (may be null) is called once per fix-up. The fix-ups stay until ClearPassState.
  void ResolveFixUps(void (*step)(void* context) = nullptr, void* context = nullptr);
  // Frees the fix-ups, the deferred names and the scratch buffer.
  void ClearPassState();

 private:
  struct CLevel {
    int64_t start = 0;  // writing: the position of the size field; reading: of the payload
    int64_t size = 0;
    bool missing = false;
  };

  // Writing.
  void WriteBytes(const void* data, size_t size);
  void FlushWrites();
  int64_t WritePosition() const { return bufferStart_ + static_cast<int64_t>(writeBuffer_.size()); }
  void PatchSize(int64_t position, int32_t value);
  void WriteItem(const char* tag, const void* data, int32_t size);
  // Reading. Bytes come out of the window: the whole file when it lies in memory, else a block of a
  // loose file that Refill reads from the stream at the position.
  bool ReadBytes(void* data, int64_t size);
  bool Refill(int64_t position);
  void SeekTo(int64_t position);
  void CurrentRange(int64_t& start, int64_t& end) const;
  bool FindTag(const char* tag);
  void CheckRange(int64_t start, int64_t end, int32_t level, int32_t groupDepth);
  bool ReadItem(const ChunkOp& op);
  // Reads the found payload (size foundSize_) whole into the scratch buffer, terminated by a zero byte
  // (two for UTF-16). False when it could not be read.
  bool ReadPayloadToScratch(int terminatorBytes);
  // Replaces the owned text (malloc'd) by a new block holding the found payload, always terminated.
  template <typename TChar>
  bool ReadAllocatedText(TChar*& text, int64_t payload, const char* tag);
  // Logs damage found at the file position (each position once, the first few only).
  void ReportDamage(int64_t position, const char* format, ...) __attribute__((format(printf, 3, 4)));
  bool InsideMissingGroup() const;
  // The 4-byte id a reference is read back as: -1 at or above the id limit.
  int32_t LimitId(int32_t id) const;
  static int32_t IdOfLiveObject(const CBaseObject* object);
  // Reads one 4-byte item of the tag into value (unchanged when missing); true when found.
  bool ReadWordItem(const char* tag, int32_t& value);
  // Reads a text item into the buffer (unchanged when missing); true when found.
  bool ReadTextItem(const char* tag, char* buffer, int32_t capacity);

  std::unique_ptr<CInputFile> input_;
  std::unique_ptr<COutputFile> output_;
  std::vector<CLevel> levels_;  // innermost last
  int32_t foundSize_ = 0;
  int32_t mode_ = MODE_CLOSED;
  int32_t idLimit_ = 0;
  CObjectResolver* batchResolver_ = nullptr;  // the resolver told of this writing's liveness batch
  std::vector<ChunkDeferredName> deferredNames_;
  // Gives the fix-up just added for the field its type test.
  void RestrictLastFixUp(void* target, bool (*accepts)(CBaseObject*));
  std::vector<ChunkFixUp> fixUps_;
  std::vector<char> scratch_;
  std::vector<CBaseObject*> loadedObjects_;

  std::string fileName_;  // for messages
  // Reading: the position (kept here, so that reads need no position query) and the file's size.
  int64_t position_ = 0;
  int64_t fileSize_ = 0;
  // The window: windowLength_ bytes of the file from windowStart_. A raw pack file is its own window (the
  // stream's view), an archive entry is read whole into memory_ at open; a loose file is read in blocks
  // into readBuffer_ (kept from file to file), with streamPosition_ where the stream stands.
  const char* window_ = nullptr;
  int64_t windowStart_ = 0;
  int64_t windowLength_ = 0;
  bool streamed_ = false;
  int64_t streamPosition_ = 0;
  std::unique_ptr<char[]> memory_;
  std::unique_ptr<char[]> readBuffer_;
  int32_t damageCount_ = 0;
  std::vector<int64_t> damageReported_;
  // Writing: bytes not yet handed to the file, which begin at bufferStart_.
  std::vector<char> writeBuffer_;
  int64_t bufferStart_ = 0;
  bool writeFailed_ = false;
};

// The savegame saver, which every owner's savegame routine uses.
extern ChunkSaver gChunkSaver;
// The saver of the script globals files.
extern ChunkSaver gScriptChunkSaver;
