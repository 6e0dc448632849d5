#include "properties/PropertyKinds.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/log/Console.h"
#include "app/reflection/ShaderPackageAccess.h"
#include "properties/DynamicString.h"
#include "properties/IntListGrid.h"

namespace {

int RoundUp(int value, int multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

// "%d": leading white space skipped, no number gives 0, values beyond int32 are clamped.
int32_t ParseInt(const char* text) {
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A value converted to int32 by truncation toward zero, clamped to the type's range.
int32_t TruncateToInt(double value) {
  if (!(value > static_cast<double>(INT32_MIN) - 1.0)) return INT32_MIN;  // NaN lands here too
  if (!(value < static_cast<double>(INT32_MAX) + 1.0)) return INT32_MAX;
  return static_cast<int32_t>(value);
}

const char* SkipSpaces(const char* text) {
  while (*text == ' ') ++text;
  return text;
}

void AppendFormat(std::string& text, const char* format, auto... values) {
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, format, values...);
  if (n > 0) text.append(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

template <typename T>
T& Member(const CPropertyDesc& d, void* object) {
  return *static_cast<T*>(d.GetAddress(object));
}

template <typename T>
const T& Member(const CPropertyDesc& d, const void* object) {
  return *static_cast<const T*>(d.GetAddress(object));
}

}  // namespace

// ---- vector ----

void CVectorPropertyDesc::SetOffset(int start) {
  offset_ = RoundUp(start, 4);
}

void CVectorPropertyDesc::ParseText(void* object, const char* text) const {
  float* v = &Member<float>(*this, object);
  const char* at = text;
  for (int i = 0; i < 4; ++i) v[i] = 0.0f;
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    const float value = std::strtof(at, &end);
    if (end == at) break;
    v[i] = value;
    at = end;
  }
}

void CVectorPropertyDesc::FormatText(const void* object, std::string& text) const {
  const float* v = &Member<float>(*this, object);
  AppendFormat(text, "%.16g %.16g %.16g %.16g", static_cast<double>(v[0]), static_cast<double>(v[1]),
               static_cast<double>(v[2]), static_cast<double>(v[3]));
}

// ---- int, bool, enum ----

void CIntPropertyDesc::ParseText(void* object, const char* text) const {
  Member<int32_t>(*this, object) = ParseInt(text);
}

void CIntPropertyDesc::FormatText(const void* object, std::string& text) const {
  AppendFormat(text, "%d", Member<int32_t>(*this, object));
}

int CEnumPropertyDesc::GetValueCount() const {
  int count = 0;
  if (values_) {
    while (values_[count]) ++count;
  }
  return count;
}

// ---- float ----

void CFloatPropertyDesc::ParseText(void* object, const char* text) const {
  Member<float>(*this, object) = static_cast<float>(std::atof(text));
}

void CFloatPropertyDesc::FormatText(const void* object, std::string& text) const {
  AppendFormat(text, "%.6f", static_cast<double>(Member<float>(*this, object)));
}

// ---- unsigned ----

void CUnsignedPropertyDesc::ParseText(void* object, const char* text) const {
  Member<uint32_t>(*this, object) = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
}

void CUnsignedPropertyDesc::FormatText(const void* object, std::string& text) const {
  AppendFormat(text, "%u", Member<uint32_t>(*this, object));
}

// ---- fixed string ----

void CFixedStringPropertyDesc::ParseText(void* object, const char* text) const {
  char* member = &Member<char>(*this, object);
  text = SkipSpaces(text);
  const size_t length = std::strlen(text);
  const size_t copied = length < static_cast<size_t>(capacity_) ? length : static_cast<size_t>(capacity_);
  std::memcpy(member, text, copied);
  std::memset(member + copied, 0, static_cast<size_t>(capacity_) - copied);
}

void CFixedStringPropertyDesc::FormatText(const void* object, std::string& text) const {
  const char* member = &Member<char>(*this, object);
  text.append(member, strnlen(member, static_cast<size_t>(capacity_)));
}

// ---- dynamic string ----

void CDynamicStringPropertyDesc::ParseText(void* object, const char* text) const {
  Member<CDynamicString>(*this, object).Set(SkipSpaces(text));
}

void CDynamicStringPropertyDesc::FormatText(const void* object, std::string& text) const {
  text.append(Member<CDynamicString>(*this, object).c_str());
}

// ---- int-list grid ----

void CIntListPropertyDesc::SetOffset(int start) {
  offset_ = RoundUp(start, 4);
}

void CIntListPropertyDesc::FormatText(const void* object, std::string& text) const {
  const CIntListGrid& grid = Member<CIntListGrid>(*this, object);
  AppendFormat(text, "%d ", kMarker);
  for (int r = 0; r < grid.GetRows(); ++r) {
    for (int c = 0; c < grid.GetColumns(); ++c) {
      const CIntList* cell = grid.GetCell(r, c);
      if (!cell) continue;
      AppendFormat(text, " %d %d %d", r, c, static_cast<int>(cell->values.size()));
      for (int32_t value : cell->values) AppendFormat(text, " %.16g", static_cast<double>(value));
    }
  }
}

void CIntListPropertyDesc::ParseText(void* object, const char* text) const {
  CIntListGrid& grid = Member<CIntListGrid>(*this, object);
  const char* const start = text;
  const long length = static_cast<long>(std::strlen(text));
  char* end = nullptr;
  const long marker = std::strtol(text, &end, 10);
  if (end == text || marker != kMarker) return;
  const char* at = end;
  while (at - start < length - 4) {
    long entry[3];
    for (long& number : entry) {
      number = std::strtol(at, &end, 10);
      if (end == at) return;  // not a number: the rest is not grid text
      at = end;
    }
    const long row = entry[0], column = entry[1], count = entry[2];
    // Every value takes at least two characters, so a count beyond that cannot be real.
    if (count < 0 || count > (length - (at - start)) / 2 + 1) {
      if (gConsole) {
        gConsole->print(1, "Property %s: invalid int grid entry (%ld %ld %ld), the rest is dropped",
                        GetName(), row, column, count);
      }
      return;
    }
    CIntList* cell = nullptr;
    if (row >= 0 && row < grid.GetRows() && column >= 0 && column < grid.GetColumns()) {
      cell = grid.MakeCell(static_cast<int>(row), static_cast<int>(column));
      cell->values.assign(static_cast<size_t>(count), 0);
    }
    for (long i = 0; i < count; ++i) {
      const double value = std::strtod(at, &end);
      if (end == at) return;
      at = end;
      if (cell) cell->values[static_cast<size_t>(i)] = TruncateToInt(value);
    }
  }
}

// ---- nested object ----

void CNestedPropertyDesc::SetOffset(int start) {
  offset_ = RoundUp(start, 8);
}

// ---- embedded shader package ----

void CObjectPropertyDesc::SetOffset(int start) {
  offset_ = RoundUp(start, 4);
}

void CObjectPropertyDesc::ParseText(void* object, const char* text) const {
  CShaderPackageAccess* access = GetShaderPackageAccess();
  if (!access) return;
  text = SkipSpaces(text);
  access->SetEffect(GetAddress(object), *text ? text : nullptr);
}

void CObjectPropertyDesc::FormatText(const void* object, std::string& text) const {
  CShaderPackageAccess* access = GetShaderPackageAccess();
  if (!access) return;
  if (const char* name = access->GetEffectName(GetAddress(object))) text.append(name);
}

void CObjectPropertyDesc::Update(void* object) const {
  if (CShaderPackageAccess* access = GetShaderPackageAccess()) access->LoadTextures(GetAddress(object));
}
