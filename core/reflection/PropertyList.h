#pragma once
// CPropertyList: the ordered property descriptors of one reflected class, linked to its parent class's
// list. It writes an object's properties as property text ("    Name value" lines), reads such a block
// back up to "end-variables", finds properties by name or path and runs the update pass.
//
// Lists are built once at start-up and then only read, from any thread. Each list keeps an index of its
// own descriptors by name, made as they are added, so that a lookup costs a hash probe per list of the
// chain instead of a walk.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/reflection/PropertyDesc.h"

class CInputFile;
class COutputFile;

class CPropertyList {
 public:
  static constexpr const char* kEndWord = "end-variables";

  CPropertyList() = default;
  ~CPropertyList();
  CPropertyList(const CPropertyList&) = delete;
  CPropertyList& operator=(const CPropertyList&) = delete;

  // Appends a descriptor at the end; the list owns it from now on.
  CPropertyDesc* Add(std::unique_ptr<CPropertyDesc> descriptor);
  // Deletes every descriptor.
  void Clear();

  // Writes the object's properties, the parent lists' first. Properties whose names occur inside
  // `exclusion` are left out; `prefix` goes before every name of this list's own lines.
  void Write(const void* object, COutputFile& file, const char* prefix = nullptr,
             const char* exclusion = nullptr) const;
  void WriteToFile(const void* object, std::FILE* file, const char* prefix = nullptr,
                   const char* exclusion = nullptr) const;
  // The same text as one string.
  std::string WriteToString(const void* object, const char* prefix = nullptr,
                            const char* exclusion = nullptr) const;

  // Reads property lines into the object until "end-variables"; unknown names are dropped word by word.
  // False when the file ended first (every value read so far is kept).
  bool Read(void* object, CInputFile& file) const;

  // Looks a name or a "package:parameter" path up in the parent lists (root first), then in this list.
  // On a hit inside a nested object or a package, `object` becomes that sub-object's address.
  CPropertyDesc* FindInHierarchy(const char* name, void*& object) const;
  // Looks a name up in this list, its nested objects and, for a path, its packages.
  CPropertyDesc* Find(const char* name, void*& object) const;

  // Runs every descriptor's update on the object: own list first, then the parents, through nested
  // objects and packages.
  void UpdateAll(void* object) const;

  CPropertyDesc* GetFirst() const { return first_; }
  CPropertyDesc* GetLast() const { return last_; }
  const CPropertyList* GetParent() const { return parent_; }
  void SetParent(const CPropertyList* parent) { parent_ = parent; }
  bool IsEmpty() const { return first_ == nullptr; }

 private:
  // A looked-up name with its hash, worked out once for the whole chain.
  struct CNameKey {
    const char* name;
    size_t length;
    uint32_t hash;
    const char* colon;  // the first ":" (a package path), or null
  };
  struct CIndexSlot {
    uint32_t hash = 0;
    CPropertyDesc* descriptor = nullptr;
  };
  static CNameKey MakeKey(const char* name, size_t length);
  CPropertyDesc* FindInHierarchy(const CNameKey& key, void*& object) const;
  CPropertyDesc* Find(const CNameKey& key, void*& object) const;
  // The first descriptor of this list (not its nested ones) with exactly that name.
  CPropertyDesc* Lookup(const CNameKey& key) const;
  void Index(CPropertyDesc* descriptor);

  using LineSink = void (*)(void* context, const char* line);
  void WriteLines(const void* object, LineSink sink, void* context, const char* prefix, const char* exclusion,
                  std::string& line) const;

  CPropertyDesc* first_ = nullptr;
  CPropertyDesc* last_ = nullptr;
  const CPropertyList* parent_ = nullptr;
  std::vector<CIndexSlot> index_;  // open addressing, a power of two long, at most half full
  size_t indexed_ = 0;
  std::vector<const CPropertyDesc*> nested_;  // the nested-object descriptors, in list order
  bool hasPackages_ = false;                  // some descriptor is an embedded package
};
