/*
 * Keeps property descriptors in an owned linked list and walks it to write, find and update the
 * properties of an object. Further lists hang off it in three ways: the parent list, which works
 * on the same object address, nested lists, and the parameter lists of shader packages. For the
 * last two the address is replaced by that of the sub-object before the walk goes on, so address
 * and list must fit each other at every level.
 */
#include "app/reflection/PropertyList.h"

#include <cstring>
#include <vector>

#include "app/reflection/ShaderPackageAccess.h"

namespace {
// While this is null, object properties are still written and found by their own names, but their
// package parameters are left out.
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

void CPropertyList::Clear() {
  for (CPropertyDesc* d = first_; d;) {
    // The link is read before the delete, since it lives inside the descriptor.
    CPropertyDesc* next = d->next_;
    delete d;
    d = next;
  }
  first_ = last_ = nullptr;
}

// The list takes ownership; the returned pointer stays valid until Clear or the destructor runs.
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
  return d;
}

// Parent properties come out first, without the prefix. The one line buffer is reused through the
// whole recursion, so the sink has to use or copy its text before it returns.
void CPropertyList::WriteLines(const void* object, LineSink sink, void* context, const char* prefix,
                               const char* exclusion, std::string& line) const {
  if (parent_) parent_->WriteLines(object, sink, context, nullptr, exclusion, line);
  for (const CPropertyDesc* d = first_; d; d = d->GetNext()) {
    // The test looks for the property's name inside the exclusion text, so "Name Size" leaves out
    // both "Name" and "Size".
    if (exclusion && std::strstr(exclusion, d->GetName())) continue;
    const int kind = d->GetKindCode();
    // A nested object gets no line of its own: its members are written as if they belonged to the
    // outer object, without their "Name".
    if (kind == CPropertyDesc::KIND_NESTED) {
      if (const CPropertyList* nested = d->GetNestedList()) {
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
    sink(context, line.c_str());
    // The package's own line has already gone to the sink, so the buffer is free for the parameter
    // lines. A property "shader" with a parameter "gloss" yields the name "shader:gloss".
    if (kind == CPropertyDesc::KIND_OBJECT && gShaderPackageAccess) {
      const void* package = d->GetAddress(object);
      if (const CPropertyList* parameters = gShaderPackageAccess->GetParameterList(package)) {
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

// The topmost ancestor is searched first, so its property wins over one of the same name further
// down.
CPropertyDesc* CPropertyList::FindInHierarchy(const char* name, void*& object) const {
  if (parent_) {
    if (CPropertyDesc* d = parent_->FindInHierarchy(name, object)) return d;
  }
  return Find(name, object);
}

// On success object becomes the address the found descriptor applies to, which differs from the
// one passed in when the match lies in a nested object or a package. On failure it is left as it
// was.
CPropertyDesc* CPropertyList::Find(const char* name, void*& object) const {
  if (!name) return nullptr;
  const char* colon = std::strchr(name, ':');
  const size_t headLength = colon ? static_cast<size_t>(colon - name) : 0;
  std::vector<const CPropertyDesc*> nested;
  for (CPropertyDesc* d = first_; d; d = d->GetNext()) {
    const int kind = d->GetKindCode();
    if (kind == CPropertyDesc::KIND_NESTED) nested.push_back(d);
    // For "shader:gloss" the head is 6 characters long: the lengths must agree as well, so that
    // "shade" does not match, and "gloss" is then looked up in the package. If that fails, the
    // scan goes on.
    if (colon && kind == CPropertyDesc::KIND_OBJECT && gShaderPackageAccess &&
        std::strlen(d->GetName()) == headLength && std::strncmp(d->GetName(), name, headLength) == 0) {
      void* package = d->GetAddress(object);
      if (const CPropertyList* parameters = gShaderPackageAccess->GetParameterList(package)) {
        if (CPropertyDesc* found = parameters->Find(colon + 1, package)) {
          object = package;
          return found;
        }
      }
    }
    if (std::strcmp(d->GetName(), name) == 0) return d;
  }
  // Nested lists wait until all direct properties have been compared, so a direct one wins even if
  // it was added later.
  for (const CPropertyDesc* d : nested) {
    const CPropertyList* list = d->GetNestedList();
    if (!list) continue;
    void* sub = d->GetAddress(object);
    if (CPropertyDesc* found = list->Find(name, sub)) {
      object = sub;
      return found;
    }
  }
  return nullptr;
}

// Updates this list first and then its parents, the reverse of the order used for writing.
void CPropertyList::UpdateAll(void* object) const {
  for (const CPropertyList* list = this; list; list = list->parent_) {
    for (const CPropertyDesc* d = list->first_; d; d = d->GetNext()) {
      d->Update(object);
      const int kind = d->GetKindCode();
      if (kind == CPropertyDesc::KIND_NESTED) {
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
