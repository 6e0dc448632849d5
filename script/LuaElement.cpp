/*
 * Each element owns a malloc'd copy of its tag, and replacement and destruction both go through
 * FreeTag, which counts the free in gNameTextFrees.
 */
#include "script/LuaElement.h"

#include <cstdlib>
#include <cstring>

#include "properties/DynamicString.h"
#include "script/LuaSystem.h"

namespace {

char* CopyTag(const char* tag) {
  if (!tag || !*tag) return nullptr;
  const size_t size = std::strlen(tag) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, tag, size);
  return copy;
}

}  // namespace

CLuaElement::CLuaElement() : tag_(CopyTag("CLuaElement")) {}

CLuaElement::CLuaElement(const CLuaElement& other) : tag_(CopyTag(other.tag_)) {}

CLuaElement& CLuaElement::operator=(const CLuaElement& other) {
  if (this != &other) SetTag(other.tag_);
  return *this;
}

CLuaElement::~CLuaElement() {
  // Must come before FreeTag, because it is handed the tag text that FreeTag frees.
  CLuaSystem::ReleaseFromDestructor(this, tag_);
  FreeTag();
}

void CLuaElement::SetTag(const char* tag) {
  // Copied before the old text is freed, so SetTag(GetTag()) still reads live memory.
  char* copy = CopyTag(tag);
  FreeTag();
  tag_ = copy;
}

void CLuaElement::FreeTag() {
  // The calls by name know a tag by its address while no such text is freed.
  if (tag_) ++gNameTextFrees;
  std::free(tag_);
  tag_ = nullptr;
}

void CLuaElement::CallScriptDelete() {
  gLua.CallElementMethod(this, "delete");
}
