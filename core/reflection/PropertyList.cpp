/*
 * Keeps a class's descriptors in a linked list and finds, writes and updates an object's members
 * through them. Add links a descriptor and indexes its name; Find probes that index, then searches
 * the nested objects, while a package path walks the list instead. Each step into a nested object
 * or package swaps both the list and the object address, since offsets count from the start of the
 * object that holds the member. Writing and lookup take the parent lists first, the update pass
 * takes them last.
 */
#include "core/reflection/PropertyList.h"

#include <cstring>
#include <vector>

#include "core/reflection/ShaderPackageAccess.h"

namespace {
// Null until one is set; the code here tests it before each use and never deletes it.
CShaderPackageAccess* gShaderPackageAccess = nullptr;
}  // namespace

CShaderPackageAccess* GetShaderPackageAccess() {
  return gShaderPackageAccess;
}
void SetShaderPackageAccess(CShaderPackageAccess* access) {
  gShaderPackageAccess = access;
}

CPropertyList::~CPropertyList() {
  Clear();
}

// Leaves the list ready for new descriptors; the parent link stays as it was.
void CPropertyList::Clear() {
  for (CPropertyDesc* d = first_; d;) {
    // Read before the delete, because the link lives inside the descriptor.
    CPropertyDesc* next = d->next_;
    delete d;
    d = next;
  }
  first_ = last_ = nullptr;
  index_.clear();
  indexed_ = 0;
  nested_.clear();
  hasPackages_ = false;
}

CPropertyList::CNameKey CPropertyList::MakeKey(const char* name, size_t length) {
  // Eight bytes at a time, each step a multiply and a shift (names are short: a few steps).
  uint64_t hash = (length + 1) * 0x9E3779B97F4A7C15ull;
  const char* at = name;
  size_t left = length;
  uint64_t word;
  for (; left >= 8; at += 8, left -= 8) {
    // memcpy reads the bytes without needing the name to be aligned.
    std::memcpy(&word, at, 8);
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 31;
  }
  if (left > 0) {
    // The last 1 to 7 bytes are padded with zeros: an 11-character name takes one full word, then
    // 3 bytes.
    word = 0;
    std::memcpy(&word, at, left);
    hash = (hash ^ word) * 0x94D049BB133111EBull;
    hash ^= hash >> 29;
  }
  const auto* colon = static_cast<const char*>(std::memchr(name, ':', length));
  return {name, length, static_cast<uint32_t>(hash ^ (hash >> 32)), colon};
}

void CPropertyList::Index(CPropertyDesc* descriptor) {
  const int kind = descriptor->GetKindCode();
  // Recorded before the check for repeated names below, so a nested object whose name is already
  // taken still has its members searched.
  if (kind == CPropertyDesc::KIND_NESTED) nested_.push_back(descriptor);
  if (kind == CPropertyDesc::KIND_OBJECT) hasPackages_ = true;
  // Keeps at least half of the slots empty, so that every probe loop meets an empty one and ends.
  // With 16 slots and 8 names stored, the next call doubles the table to 32.
  if ((indexed_ + 1) * 2 > index_.size()) {
    std::vector<CIndexSlot> old = std::move(index_);
    index_.assign(old.empty() ? 16 : old.size() * 2, CIndexSlot{});
    indexed_ = 0;
    for (const CIndexSlot& slot : old) {
      if (!slot.descriptor) continue;
      // A slot's place depends on the table length, so each entry is placed anew from its stored
      // hash.
      size_t i = slot.hash & (index_.size() - 1);
      while (index_[i].descriptor) i = (i + 1) & (index_.size() - 1);
      index_[i] = slot;
      ++indexed_;
    }
  }
  const CNameKey key = MakeKey(descriptor->GetName(), std::strlen(descriptor->GetName()));
  size_t i = key.hash & (index_.size() - 1);
  while (index_[i].descriptor) {
    // A repeated name: the first descriptor of that name is the one lookups find.
    if (index_[i].hash == key.hash && std::strcmp(index_[i].descriptor->GetName(), key.name) == 0) return;
    i = (i + 1) & (index_.size() - 1);
  }
  index_[i] = {key.hash, descriptor};
  ++indexed_;
}

CPropertyDesc* CPropertyList::Lookup(const CNameKey& key) const {
  // An empty table has no slot to probe, and stored names are cut to 255 characters, so a longer
  // one cannot match.
  if (index_.empty() || key.length > CPropertyDesc::kMaxNameLength) return nullptr;
  const size_t mask = index_.size() - 1;
  for (size_t i = key.hash & mask; index_[i].descriptor; i = (i + 1) & mask) {
    const CIndexSlot& slot = index_[i];
    if (slot.hash == key.hash && std::strcmp(slot.descriptor->GetName(), key.name) == 0) {
      return slot.descriptor;
    }
  }
  return nullptr;
}

CPropertyDesc* CPropertyList::Add(std::unique_ptr<CPropertyDesc> descriptor) {
  CPropertyDesc* d = descriptor.release();
  d->next_ = nullptr;
  d->prev_ = last_;
  if (last_) {
    last_->next_ = d;
  } else {
    first_ = d;
  }
  last_ = d;
  Index(d);
  return d;
}

void CPropertyList::WriteLines(const void* object, LineSink sink, void* context, const char* prefix,
                               const char* exclusion, std::string& line) const {
  // The prefix belongs to this list's own lines, so the parents get none; the exclusion applies to
  // them too.
  if (parent_) parent_->WriteLines(object, sink, context, nullptr, exclusion, line);
  for (const CPropertyDesc* d = first_; d; d = d->GetNext()) {
    if (exclusion && std::strstr(exclusion, d->GetName())) continue;
    const int kind = d->GetKindCode();
    if (kind == CPropertyDesc::KIND_NESTED) {
      if (const CPropertyList* nested = d->GetNestedList()) {
        // A nested object's members are written as plain lines without its name in front, and its
        // own "Name" is left out whatever the caller's exclusion says.
        nested->WriteLines(d->GetAddress(object), sink, context, nullptr, "Name", line);
      }
      continue;
    }
    if (kind == CPropertyDesc::KIND_GROUP || d->GetFlags() == CPropertyDesc::FLAG_NOT_WRITTEN) continue;
    line.assign("    ");
    if (prefix) line.append(prefix);
    line.append(d->GetName());
    line.push_back(' ');
    d->FormatText(object, line);
    line.push_back('\n');
    // Handed over before the package's parameters are written, because they reuse the same line
    // buffer.
    sink(context, line.c_str());
    if (kind == CPropertyDesc::KIND_OBJECT && gShaderPackageAccess) {
      const void* package = d->GetAddress(object);
      if (const CPropertyList* parameters = gShaderPackageAccess->GetParameterList(package)) {
        // Parameter Color of a package named Skin is written as "Skin:Color", the path that Find
        // splits at the colon.
        const std::string packagePrefix = std::string(d->GetName()) + ":";
        parameters->WriteLines(package, sink, context, packagePrefix.c_str(), nullptr, line);
      }
    }
  }
}

void CPropertyList::WriteToFile(const void* object, std::FILE* file, const char* prefix,
                                const char* exclusion) const {
  std::string line;
  WriteLines(
      object, [](void* f, const char* text) { std::fputs(text, static_cast<std::FILE*>(f)); }, file, prefix,
      exclusion, line);
}

std::string CPropertyList::WriteToString(const void* object, const char* prefix,
                                         const char* exclusion) const {
  std::string text, line;
  WriteLines(
      object, [](void* out, const char* part) { static_cast<std::string*>(out)->append(part); }, &text,
      prefix, exclusion, line);
  return text;
}

CPropertyDesc* CPropertyList::FindInHierarchy(const char* name, void*& object) const {
  if (!name) return nullptr;
  return FindInHierarchy(MakeKey(name, std::strlen(name)), object);
}

CPropertyDesc* CPropertyList::FindInHierarchy(const CNameKey& key, void*& object) const {
  if (parent_) {
    // The address changes only on a hit, so after a miss in the parents this list still searches
    // from the caller's object.
    if (CPropertyDesc* d = parent_->FindInHierarchy(key, object)) return d;
  }
  return Find(key, object);
}

CPropertyDesc* CPropertyList::Find(const char* name, void*& object) const {
  if (!name) return nullptr;
  return Find(MakeKey(name, std::strlen(name)), object);
}

CPropertyDesc* CPropertyList::Find(const CNameKey& key, void*& object) const {
  // Without a colon, a package or an installed access object, the index alone decides for this
  // list's own names.
  if (key.colon && hasPackages_ && gShaderPackageAccess) {
    // A package path: the descriptors in order, each package of the head's name tried before the
    // whole name is compared.
    const size_t headLength = static_cast<size_t>(key.colon - key.name);
    for (CPropertyDesc* d = first_; d; d = d->GetNext()) {
      if (d->GetKindCode() == CPropertyDesc::KIND_OBJECT && std::strlen(d->GetName()) == headLength &&
          std::strncmp(d->GetName(), key.name, headLength) == 0) {
        void* package = d->GetAddress(object);
        if (const CPropertyList* parameters = gShaderPackageAccess->GetParameterList(package)) {
          // For "Skin:Color" this looks up "Color" with the package's address as the object, and
          // the search may move that address further into a nested object.
          if (CPropertyDesc* found = parameters->Find(key.colon + 1, package)) {
            object = package;
            return found;
          }
        }
      }
      if (std::strcmp(d->GetName(), key.name) == 0) return d;
    }
  } else if (CPropertyDesc* d = Lookup(key)) {
    return d;
  }
  // Own names win over nested ones; among nested objects the first in list order that knows the
  // name is taken.
  for (const CPropertyDesc* d : nested_) {
    const CPropertyList* list = d->GetNestedList();
    if (!list) continue;
    void* sub = d->GetAddress(object);
    if (CPropertyDesc* found = list->Find(key, sub)) {
      object = sub;
      return found;
    }
  }
  return nullptr;
}

void CPropertyList::UpdateAll(void* object) const {
  for (const CPropertyList* list = this; list; list = list->parent_) {
    for (const CPropertyDesc* d = list->first_; d; d = d->GetNext()) {
      d->Update(object);
      const int kind = d->GetKindCode();
      if (kind == CPropertyDesc::KIND_NESTED) {
        // The nested call walks the nested class's parent lists as well, all on the sub-object's
        // address.
        if (const CPropertyList* nested = d->GetNestedList()) nested->UpdateAll(d->GetAddress(object));
      } else if (kind == CPropertyDesc::KIND_OBJECT && gShaderPackageAccess) {
        void* package = d->GetAddress(object);
        if (const CPropertyList* parameters = gShaderPackageAccess->GetParameterList(package)) {
          parameters->UpdateAll(package);
        }
      }
    }
  }
}
