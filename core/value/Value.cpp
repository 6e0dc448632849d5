/*
 * Sets, copies, compares and stores typed values whose kind decides how the shared union word_ is
 * read. The kind of an object reference is derived from the object's type bits through
 * gObjectResolver, both when it is set and when it is loaded. Pack replaces the pointer with an id
 * that Unpack looks up again, so a value survives a file even though the address does not.
 */
#include "core/value/Value.h"

#include <cstring>

#include "core/log/Console.h"

CObjectResolver* gObjectResolver = nullptr;

namespace {

// Indexed by EKind, so the order must follow the enum and a new kind needs its name at the same
// position.
const char* const kKindNames[CValue::KIND_COUNT] = {
    "object", "flag",  "character", "item",     "light",  "camera",        "path",
    "number", "unset", "def-value", "constant", "weapon", "weapon-module", "testbox",
};

uint32_t TypeBitsOf(const CBaseObject* object) {
  // Without a resolver the bits are 0, which KindFromTypeBits maps to KIND_OBJECT.
  return gObjectResolver ? gObjectResolver->GetTypeBits(object) : 0;
}

void ReportInvalidSet() {
  if (gConsole) gConsole->print(1, "Runtime error #EVx01: invalid value set.");
}

// Shifting the bytes out fixes the file's order, least significant first, whatever the machine's
// own order: 0x01020304 is stored as 04 03 02 01.
void PutWord(uint8_t* out, uint32_t word) {
  out[0] = static_cast<uint8_t>(word);
  out[1] = static_cast<uint8_t>(word >> 8);
  out[2] = static_cast<uint8_t>(word >> 16);
  out[3] = static_cast<uint8_t>(word >> 24);
}

uint32_t GetWord(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

}  // namespace

void CValue::SetNumber(float number) {
  // The float covers four of the union's eight bytes; clearing first removes the rest of an
  // earlier pointer.
  word_.bits = 0;
  word_.number = number;
  kind_ = KIND_NUMBER;
}

void CValue::SetConstant(float number) {
  word_.bits = 0;
  word_.number = number;
  kind_ = KIND_CONSTANT;
}

void CValue::SetObject(CBaseObject* object, uint32_t extra) {
  if (!object) {
    ReportInvalidSet();
    kind_ = KIND_UNSET;
    return;
  }
  kind_ = KindFromTypeBits(TypeBitsOf(object));
  word_.object = object;
  extra_ = extra;
}

void CValue::SetObjectFrom(const CValue& other) {
  // A value without an object has no type bits to read: its word is a number or nothing.
  if (!IsObjectKind(other.kind_) || !other.word_.object) {
    ReportInvalidSet();
    kind_ = KIND_UNSET;
    return;
  }
  kind_ = KindFromTypeBits(TypeBitsOf(other.word_.object));
  word_ = other.word_;
  extra_ = other.extra_;
}

void CValue::Assign(const CValue& other) {
  kind_ = other.kind_;
  switch (other.kind_) {
    case KIND_NUMBER:
    case KIND_CONSTANT:
      word_ = other.word_;
      break;
    case KIND_UNSET:
      break;
    // KIND_DEF_VALUE arrives here together with the object kinds. Unlike SetObjectFrom, this
    // copies the kind without asking for the type bits again.
    default:
      word_ = other.word_;
      extra_ = other.extra_;
      break;
  }
}

void CValue::Pack(uint8_t out[kFileSize]) const {
  uint32_t value;
  if (IsObjectKind(kind_)) {
    // GetObjectId takes live objects only, so validity is asked first; a null or dead pointer, or
    // no resolver, stores -1.
    const bool live = gObjectResolver && word_.object && gObjectResolver->IsObjectPointerValid(word_.object);
    value = static_cast<uint32_t>(live ? gObjectResolver->GetObjectId(word_.object) : -1);
  } else {
    std::memcpy(&value, &word_.number, sizeof value);
  }
  PutWord(out, value);
  PutWord(out + 4, extra_);
  PutWord(out + 8, static_cast<uint32_t>(kind_));
}

void CValue::Unpack(const uint8_t in[kFileSize]) {
  const uint32_t value = GetWord(in);
  const uint32_t extra = GetWord(in + 4);
  const int32_t kind = static_cast<int32_t>(GetWord(in + 8));
  // Checked before any member is written, which is what lets a refused value keep its old
  // contents.
  if (kind < 0 || kind >= KIND_COUNT) {
    // A damaged or foreign word: the value keeps what it held.
    if (gConsole) gConsole->print(1, "Typed value of unknown kind %d refused", kind);
    return;
  }
  // The stored kind only selects this branch, because SetObject derives the kind anew: a reference
  // saved as an item (3) becomes a weapon (11) if the object found now has the weapon bit.
  if (IsObjectKind(kind)) {
    CBaseObject* object =
        gObjectResolver ? gObjectResolver->FindObjectByID(static_cast<int32_t>(value)) : nullptr;
    if (object) {
      SetObject(object, extra);
    } else {
      SetUnset();
    }
    return;
  }
  word_.bits = 0;
  std::memcpy(&word_.number, &value, sizeof value);
  extra_ = extra;
  kind_ = kind;
}

const char* CValue::GetKindName(int32_t kind) {
  return kind >= 0 && kind < KIND_COUNT ? kKindNames[kind] : "";
}

bool CValue::KindsCompatible(int32_t a, int32_t b) {
  if (a == KIND_UNSET || a == KIND_DEF_VALUE || b == KIND_UNSET || b == KIND_DEF_VALUE) return false;
  // Number and constant (7 and 10) become compatible, as do character and weapon (2 and 11), while
  // item and number (3 and 7) stay different.
  const auto fold = [](int32_t kind) {
    if (kind == KIND_CONSTANT) return static_cast<int32_t>(KIND_NUMBER);
    if (IsObjectKind(kind)) return static_cast<int32_t>(KIND_OBJECT);
    return kind;
  };
  return fold(a) == fold(b);
}

int32_t CValue::KindFromTypeBits(uint32_t bits) {
  // The order decides for objects with several bits: a weapon is also an item.
  static const struct {
    uint32_t bit;
    int32_t kind;
  } kOrder[] = {
      {TYPE_FLAG, KIND_FLAG},
      {TYPE_PATH, KIND_PATH},
      {TYPE_BASE_CHARACTER, KIND_CHARACTER},
      {TYPE_WEAPON, KIND_WEAPON},
      {TYPE_WEAPON_MODULE, KIND_WEAPON_MODULE},
      {TYPE_ITEM, KIND_ITEM},
      {TYPE_LIGHT, KIND_LIGHT},
      {TYPE_CAMERA, KIND_CAMERA},
      {TYPE_TEST_BOX, KIND_TEST_BOX},
  };
  // The first matching row wins: bits 532480, weapon 524288 plus item 8192, give KIND_WEAPON.
  // TYPE_LIGHT_POINT and TYPE_LIGHT_SPOT have no row, so an object with just one of those ends as
  // KIND_OBJECT.
  for (const auto& entry : kOrder) {
    if (bits & entry.bit) return entry.kind;
  }
  return KIND_OBJECT;
}

CValue MakeObjectValue(CBaseObject* object, uint32_t extra) {
  CValue value;
  // A null object is logged here too and yields an unset value, so callers should test IsUnset
  // when the pointer may be null.
  value.SetObject(object, extra);
  return value;
}

CValue MakeNumberValue(float number) {
  CValue value;
  value.SetNumber(number);
  return value;
}
