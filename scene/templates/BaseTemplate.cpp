#include "scene/templates/BaseTemplate.h"

#include <cstdio>
#include <cstring>

#include "properties/PropertyRegistry.h"

CTemplatePlug::CTemplatePlug() {
  SetFilePath(nullptr);
}

CPropertyList* CTemplatePlug::GetPropertyList() const {
  return &GetClassPropertyList(PL_CTemplatePlug);
}

void CTemplatePlug::SetFilePath(const char* path) {
  std::snprintf(filePath_, sizeof filePath_, "%s", path && *path ? path : kNoFile);
}

CBaseTemplate::CBaseTemplate() = default;

CBaseTemplate::CBaseTemplate(int32_t slotIndex, const char* name, const char* filePath)
    : slotIndex_(slotIndex) {
  std::snprintf(Name, kMaxNameLength + 1, "%s", name ? name : "");
  SetFilePath(filePath);
}

CPropertyList* CBaseTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CBaseTemplate);
}

bool CBaseTemplate::HasFile() const {
  return std::strcmp(filePath_, kNoFile) != 0;
}

void CBaseTemplate::GetTemplateName(char* out, size_t size) const {
  if (!out || size == 0) return;
  if (!HasFile()) {
    std::snprintf(out, size, "%s", Name);
    return;
  }
  // The file name: after the last folder separator of either kind, up to the last dot.
  const char* start = filePath_;
  for (const char* c = filePath_; *c; ++c) {
    if (*c == '\\' || *c == '/' || *c == ':') start = c + 1;
  }
  const char* dot = std::strrchr(start, '.');
  const size_t length = dot ? static_cast<size_t>(dot - start) : std::strlen(start);
  std::snprintf(out, size, "%.*s", static_cast<int>(length), start);
}
