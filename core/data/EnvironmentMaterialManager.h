#pragma once
// CEnvironmentMaterialManager: the list of environment (surface) materials, gMaterialManager.
//
// An entry is a group ("wood") or a group's material ("wood:plank", split at the first colon); other
// parts of the game name a material by its index, and a material's parent is its group's index (-1 for
// none). Indices never change while the program runs: removing an entry empties its name and keeps its
// slot. The list is read from "Material.set" in the "globals" mount at start-up and written back by the
// editing side, after a check that nobody changed the file meanwhile and a backup copy into
// "backup\\globals". Main thread only.
//
// "Material.set": a line with the number of names, one name (one word) per line in index order with
// removed entries left out, and the line "*end"; lines end in CR LF.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CInputFile;
class COutputFile;

struct CEnvironmentMaterialEntry {
  static constexpr size_t kNameSize = 60;  // 59 characters and the terminator

  char name[kNameSize] = {};  // empty for a removed entry
  int32_t parent = -1;
};

class CEnvironmentMaterialManager {
 public:
  CEnvironmentMaterialManager();
  virtual ~CEnvironmentMaterialManager();
  CEnvironmentMaterialManager(const CEnvironmentMaterialManager&) = delete;
  CEnvironmentMaterialManager& operator=(const CEnvironmentMaterialManager&) = delete;

  // Appends an entry and links it: a material to the last entry named like its group, a group to every
  // material of it. A null name or one beginning with a colon is ignored; a name longer than 59
  // characters is cut to 59 (logged). Sets the modified flag.
  void AddMaterial(const char* name);
  // Empties the first entry of that name (letters compared without regard to case) and unlinks its
  // materials. Sets the modified flag even when nothing matched; a null name does nothing.
  void RemoveMaterial(const char* name);
  // Writes the file's body; false when a write failed.
  bool WriteList(COutputFile& file) const;
  // Reads a file's body, adding each name; a malformed or short body is logged and read as far as it
  // goes. Clears the modified flag.
  void ReadList(CInputFile& file);
  // Empties the list and reads "Material.set" from "globals" (a missing file leaves it empty), keeping
  // the file's time stamp.
  void Load();
  // When modified: checks the file's stamp (a changed file asks "Warning" Yes/No first; only Yes goes
  // on), copies the file into "backup\\globals", writes the list and keeps the new stamp. True when the
  // list was written. The list stays modified.
  bool Save();
  // The lowest index of an entry of that name (letters compared without regard to case), or -1 for a
  // null, empty or unknown name. Costs the same however long the list is.
  int FindMaterial(const char* name) const;
  // The name at the index, or null for an index outside the list or a removed entry (scripts see nil).
  const char* _GetMaterialName(int index) const;

  int GetCount() const { return static_cast<int>(entries_.size()); }
  int GetCapacity() const { return static_cast<int>(entries_.capacity()); }
  const CEnvironmentMaterialEntry& GetEntry(int index) const { return entries_[static_cast<size_t>(index)]; }
  bool IsModified() const { return modified_; }
  uint32_t GetFileStamp() const { return fileStamp_; }

 private:
  // One folded name the list has met: as the name of entries (those of that name, lowest index first,
  // removed ones left out) and as a group (every material added under it, removed ones included: only
  // these can have the group's entry as their parent). The lists run through nextNamed_ and
  // nextMember_.
  struct CNameRecord {
    uint32_t hash;
    uint32_t keyOffset;  // the folded name in keys_
    uint32_t keyLength;
    int32_t firstNamed;
    int32_t lastNamed;
    int32_t firstMember;
    int32_t lastMember;
  };
  // A slot of the open-addressed table of the records (the hash kept beside the record's index, so that
  // a probe reads no record it does not match).
  struct CSlot {
    uint32_t hash;
    int32_t record;  // -1: empty
  };
  // The index of the folded name's record, or -1.
  int32_t FindRecord(const char* name, size_t length) const;
  // Room in the name table for this many names (at most three quarters full).
  void ReserveNames(size_t names);
  // Asks for the table slot of a name AddMaterial will look up.
  void PrefetchName(const char* name) const;
  // The index of the folded name's record, made when missing.
  int32_t MakeRecord(const char* name, size_t length);
  void Clear();

  std::vector<CEnvironmentMaterialEntry> entries_;
  // Beside each entry: the next entry of its name and the next material of its group; -1 ends a list.
  std::vector<int32_t> nextNamed_;
  std::vector<int32_t> nextMember_;
  std::vector<CNameRecord> records_;
  std::vector<CSlot> table_;  // a power of two in size, at most three quarters full
  std::string keys_;
  bool modified_ = false;
  uint32_t fileStamp_ = 0;  // DOS date and time of "Material.set" at the last load or save; 0 when missing
};

// The one material list, made before the program starts; tests may point it elsewhere.
extern CEnvironmentMaterialManager* gMaterialManager;
