#include "properties/PropertyKinds.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log/Console.h"
#include "core/reflection/ShaderPackageAccess.h"
#include "properties/DynamicString.h"
#include "properties/IntListGrid.h"

namespace {

int RoundUp(int value, int multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

// How a number text went: no number at all (the kind stores its zero), a number the field holds, or a
// number it cannot hold (not finite, or beyond the field's range), which is refused.
enum class ENumber { kNone, kValue, kRefused };

// The leading integer of the text, as "%d" and "%u" read it (white space skipped, the digits up to the
// first other character). The text is refused when the number it writes, read as a real number with
// its fraction and exponent ("1e39", "inf", "nan"), is not finite or lies outside [low, high] once
// truncated toward zero.
ENumber ReadInteger(const char* text, long long low, long long high, long long& value) {
  errno = 0;
  char* end = nullptr;
  const long long integer = std::strtoll(text, &end, 10);
  const bool overflow = errno == ERANGE;
  // The text reads further as a real number only where the integer stops at a fraction, an exponent
  // or a hexadecimal prefix, or where it has no digits at all ("inf", ".5"): only then is it read so.
  if (end == text || *end == '.' || *end == 'e' || *end == 'E' || *end == 'x' || *end == 'X') {
    char* realEnd = nullptr;
    const double real = std::strtod(text, &realEnd);
    if (realEnd > end && !(std::isfinite(real) && real > static_cast<double>(low) - 1.0 &&
                           real < static_cast<double>(high) + 1.0)) {
      return ENumber::kRefused;
    }
  }
  if (end == text) return ENumber::kNone;
  if (overflow || integer < low || integer > high) return ENumber::kRefused;
  value = integer;
  return ENumber::kValue;
}

// strtod, with the plain decimal texts ("-12.5", "3e-2", ".5") converted by from_chars, which gives the
// same correctly rounded value several times faster; every other text (hexadecimal, inf, nan, no
// number, a value beyond the range) goes to strtod itself.
double ReadReal(const char* text, const char*& end) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  const bool decimal = (*p >= '0' && *p <= '9' && !(p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))) ||
                       (*p == '.' && p[1] >= '0' && p[1] <= '9');
  if (decimal) {
    double value = 0.0;
    const std::from_chars_result result =
        std::from_chars(p, p + std::strlen(p), value, std::chars_format::general);
    if (result.ec == std::errc{}) {
      end = result.ptr;
      return negative ? -value : value;
    }
  }
  char* stop = nullptr;
  const double value = std::strtod(text, &stop);
  end = stop;
  return value;
}

// A real number for a float member (atof: white space skipped, no number gives kNone), refused when it
// is not finite or beyond the float range. `end` gets where the number's text ends.
ENumber ReadFloat(const char* text, float& value, const char*& end) {
  const char* stop = nullptr;
  const double real = ReadReal(text, stop);
  end = stop;
  if (stop == text) return ENumber::kNone;
  // From FLT_MAX plus half its step on, a double rounds to infinity as a float.
  constexpr double kFloatLimit = static_cast<double>(FLT_MAX) + 0x1p103;
  if (!std::isfinite(real) || std::fabs(real) >= kFloatLimit) return ENumber::kRefused;
  value = static_cast<float>(real);
  return ENumber::kValue;
}

// The kinds keep the member as it was when a number is refused, and say so.
void ReportRefused(const CPropertyDesc& d, const char* text) {
  if (!gConsole) return;
  while (*text == ' ') ++text;
  gConsole->print(1,
                  "Property %s: the value '%.64s' is not a number the property can hold; it keeps its value",
                  d.GetName(), text);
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
  float read[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const char* at = text;
  for (float& component : read) {
    const ENumber number = ReadFloat(at, component, at);
    if (number == ENumber::kRefused) {
      ReportRefused(*this, text);
      return;
    }
    if (number == ENumber::kNone) break;
  }
  std::memcpy(&Member<float>(*this, object), read, sizeof read);
}

void CVectorPropertyDesc::FormatText(const void* object, std::string& text) const {
  const float* v = &Member<float>(*this, object);
  AppendFormat(text, "%.16g %.16g %.16g %.16g", static_cast<double>(v[0]), static_cast<double>(v[1]),
               static_cast<double>(v[2]), static_cast<double>(v[3]));
}

// ---- int, bool, enum ----

void CIntPropertyDesc::ParseText(void* object, const char* text) const {
  long long value = 0;
  switch (ReadInteger(text, INT32_MIN, INT32_MAX, value)) {
    case ENumber::kRefused:
      ReportRefused(*this, text);
      return;
    case ENumber::kNone:
    case ENumber::kValue:
      Member<int32_t>(*this, object) = static_cast<int32_t>(value);
      return;
  }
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
  float value = 0.0f;
  const char* end = nullptr;
  if (ReadFloat(text, value, end) == ENumber::kRefused) {
    ReportRefused(*this, text);
    return;
  }
  Member<float>(*this, object) = value;
}

void CFloatPropertyDesc::FormatText(const void* object, std::string& text) const {
  AppendFormat(text, "%.6f", static_cast<double>(Member<float>(*this, object)));
}

// ---- unsigned ----

void CUnsignedPropertyDesc::ParseText(void* object, const char* text) const {
  long long value = 0;
  if (ReadInteger(text, 0, UINT32_MAX, value) == ENumber::kRefused) {
    ReportRefused(*this, text);
    return;
  }
  Member<uint32_t>(*this, object) = static_cast<uint32_t>(value);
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
  // The cells are gathered first: a value the cells cannot hold refuses the whole text, while text that
  // stops being grid text keeps what was read before it.
  struct CEntry {
    int row, column;
    std::vector<int32_t> values;
  };
  std::vector<CEntry> entries;
  const auto apply = [&] {
    for (CEntry& entry : entries) grid.MakeCell(entry.row, entry.column)->values = std::move(entry.values);
  };
  const char* at = end;
  while (at - start < length - 4) {
    long numbers[3];
    for (long& number : numbers) {
      number = std::strtol(at, &end, 10);
      if (end == at) return apply();  // not a number: the rest is not grid text
      at = end;
    }
    const long row = numbers[0], column = numbers[1], count = numbers[2];
    // Every value takes at least two characters, so a count beyond that cannot be real.
    if (count < 0 || count > (length - (at - start)) / 2 + 1) {
      if (gConsole) {
        gConsole->print(1, "Property %s: invalid int grid entry (%ld %ld %ld), the rest is dropped",
                        GetName(), row, column, count);
      }
      return apply();
    }
    CEntry* entry = nullptr;
    if (row >= 0 && row < grid.GetRows() && column >= 0 && column < grid.GetColumns()) {
      entries.push_back({static_cast<int>(row), static_cast<int>(column),
                         std::vector<int32_t>(static_cast<size_t>(count), 0)});
      entry = &entries.back();
    }
    for (long i = 0; i < count; ++i) {
      const double value = std::strtod(at, &end);
      if (end == at) return apply();
      if (!std::isfinite(value) || value <= static_cast<double>(INT32_MIN) - 1.0 ||
          value >= static_cast<double>(INT32_MAX) + 1.0) {
        ReportRefused(*this, text);
        return;
      }
      at = end;
      if (entry) entry->values[static_cast<size_t>(i)] = static_cast<int32_t>(value);  // toward zero
    }
  }
  apply();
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
