#pragma once
// CValue: the small typed value of the event and condition machinery: a reference to a scene object
// tagged with the object's kind, a number, or one of the markers unset and default value.
//
// The value word holds the object pointer (object kinds) or the float (number, constant); the extra
// word travels with an object reference. Files hold a value as three 32-bit words (Pack/Unpack), an
// object by its id. Scene objects live above the floor: their type bits, ids and liveness are asked of
// gObjectResolver, which the object manager fills in when it starts (null until then: no object is
// live, every object has no type bits). Main thread.

#include <cstdint>

class CBaseObject;

// What the floor needs to know of scene objects; the object manager implements it.
class CObjectResolver {
 public:
  virtual ~CObjectResolver() = default;
  // The pointer is a live object of the scene.
  virtual bool IsObjectPointerValid(const CBaseObject* object) const = 0;
  // A writer that asks the liveness of every reference it writes brackets the writing with these
  // (they nest): in between the answer may come from a set of the scene's objects built once.
  virtual void BeginLivenessBatch() {}
  virtual void EndLivenessBatch() {}
  // The object's id (the caller passes live objects only).
  virtual int32_t GetObjectId(const CBaseObject* object) const = 0;
  // The object of that id, or null.
  virtual CBaseObject* FindObjectByID(int32_t id) const = 0;
  // The object's type bit field (CValue::TYPE_...).
  virtual uint32_t GetTypeBits(const CBaseObject* object) const = 0;
};

// Filled in by the object manager; null while there is none.
extern CObjectResolver* gObjectResolver;

class CValue {
 public:
  // The type bits of scene objects that decide a reference's kind; the scene's full set
  // (scene/ObjectTypes.h) is checked equal to these.
  enum : uint32_t {
    TYPE_LIGHT = 1u,
    TYPE_BASE_CHARACTER = 64u,
    TYPE_LIGHT_POINT = 128u,
    TYPE_LIGHT_SPOT = 256u,
    TYPE_TEST_BOX = 512u,
    TYPE_FLAG = 2048u,
    TYPE_ITEM = 8192u,
    TYPE_PATH = 16384u,
    TYPE_CAMERA = 32768u,
    TYPE_WEAPON = 524288u,
    TYPE_WEAPON_MODULE = 4194304u,
  };

  enum EKind : int32_t {
    KIND_OBJECT = 0,
    KIND_FLAG = 1,
    KIND_CHARACTER = 2,
    KIND_ITEM = 3,
    KIND_LIGHT = 4,
    KIND_CAMERA = 5,
    KIND_PATH = 6,
    KIND_NUMBER = 7,
    KIND_UNSET = 8,
    KIND_DEF_VALUE = 9,
    KIND_CONSTANT = 10,
    KIND_WEAPON = 11,
    KIND_WEAPON_MODULE = 12,
    KIND_TEST_BOX = 13,
    KIND_COUNT = 14,
  };
  // Bytes of a value in a file: value word, extra word, kind.
  static constexpr int kFileSize = 12;

  // An unset value with zero words.
  CValue() = default;

  // kind := unset; value and extra stay.
  void SetUnset() { kind_ = KIND_UNSET; }
  // kind := number, value := the number; extra stays.
  void SetNumber(float number);
  // kind := constant, value := the number; extra stays.
  void SetConstant(float number);
  // kind := def-value; value and extra stay.
  void SetDefaultValue() { kind_ = KIND_DEF_VALUE; }
  // An object reference, its kind from the object's type bits. A null object logs
  // "Runtime error #EVx01: invalid value set." (type 1) and makes the value unset, words kept.
  void SetObject(CBaseObject* object, uint32_t extra);
  // Copies the object reference of another value, the kind taken anew from the object's type bits. A
  // value that holds no object is refused as SetObject refuses a null object.
  void SetObjectFrom(const CValue& other);
  // Copies the kind; then the number (number, constant), nothing (unset) or value and extra (others).
  void Assign(const CValue& other);

  int32_t GetKind() const { return kind_; }
  // The number of a number or constant (other kinds: the value word read as a float).
  float GetNumber() const { return word_.number; }
  // The object of an object kind (other kinds: null).
  CBaseObject* GetObject() const { return IsObjectKind(kind_) ? word_.object : nullptr; }
  uint32_t GetExtra() const { return extra_; }
  bool IsUnset() const { return kind_ == KIND_UNSET; }

  // The three file words: the object's id (-1 when it is not live) or the float's bits, extra, kind.
  void Pack(uint8_t out[kFileSize]) const;
  // The inverse: an object kind is looked up by id now; an id that finds no object gives unset. A kind
  // word outside 0 to 13 is refused with a logged error and the value stays as it was.
  void Unpack(const uint8_t in[kFileSize]);

  // Kind 0 to 13 -> "object", "flag", ..., "testbox"; "" for any other number.
  static const char* GetKindName(int32_t kind);
  // Neither is unset or def-value, and both fold to the same kind (constant to number, every object
  // kind to object).
  static bool KindsCompatible(int32_t a, int32_t b);
  // The kind of a reference to an object with these type bits.
  static int32_t KindFromTypeBits(uint32_t bits);
  static bool IsObjectKind(int32_t kind) {
    return (kind >= KIND_OBJECT && kind <= KIND_PATH) || (kind >= KIND_WEAPON && kind <= KIND_TEST_BOX);
  }

 private:
  union {
    CBaseObject* object;
    float number;
    uint64_t bits;
  } word_{.bits = 0};
  uint32_t extra_ = 0;
  int32_t kind_ = KIND_UNSET;
};

// A value made by SetObject.
CValue MakeObjectValue(CBaseObject* object, uint32_t extra = 0);
// A number value with extra 0.
CValue MakeNumberValue(float number);
