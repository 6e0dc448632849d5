#pragma once
// Animation slots: the entries of a template's animation table. CAnimationSlot names an animation,
// holds its set (through the animation manager) and the playing parameters (duration, blend-in time,
// range in percent, looping, random variation). CAnimationSlotRef plays another slot's animation on the
// body and, optionally, a third slot's on the legs with a range and blend-in time of its own.
// Properties are read and written as the text lines of the template's "slot" and "vslot" blocks.
// Main thread.

#include <cstdint>
#include <string>

#include "math/BoundingBox.h"

class CAnimationSet;
class CInputFile;
class COutputFile;

// What a slot asks of the template that owns it. The mesh template implements it.
class CAnimationSlotOwner {
 public:
  virtual ~CAnimationSlotOwner() = default;
  // Loads the file into the slot of that index ("File").
  virtual void LoadAnimation(int32_t slotIndex, const char* fileName) = 0;
  // The slot of that name, ignoring case; null when none.
  virtual class CAnimationSlot* FindAnimationSlot(const char* name) = 0;
};

class CAnimationSlot {
 public:
  static constexpr int kMaxName = 59;

  explicit CAnimationSlot(int32_t slotIndex);
  virtual ~CAnimationSlot() = default;
  CAnimationSlot(const CAnimationSlot&) = delete;
  CAnimationSlot& operator=(const CAnimationSlot&) = delete;

  // Reads the value of one property whose name the template has read; false when the name is not a
  // slot property (nothing is read then) or its value is missing.
  virtual bool ReadProperty(CAnimationSlotOwner* owner, int32_t slotIndex, CInputFile& file,
                            const char* name);
  virtual void WriteProperties(COutputFile& file) const;
  virtual CAnimationSet*& GetAnimationSetRef() { return set_; }
  virtual CAnimationSet*& GetLegsAnimationSetRef() { return set_; }
  virtual int32_t GetBodySlotIndex() const { return slotIndex; }
  virtual int32_t GetLegsSlotIndex() const { return slotIndex; }
  // The played range as fractions of the duration.
  virtual void GetRange(float& start, float& end) const;
  virtual void GetLegsRange(float& start, float& end) const;
  virtual float GetInterpolationTime() const { return InterpTime; }
  // Forgets references to a slot the template is about to remove.
  virtual void OnSlotRemoved(const CAnimationSlot*) {}

  bool IsReference() const { return kind == 1; }

  int32_t kind = 0;  // 0 plain, 1 reference
  std::string Name;
  int32_t slotIndex = 0;
  float Velocity = 1.0f;
  float Time = 0.0f;
  int32_t Looped = 0;
  float Randomizer = 0.0f;
  float InterpTime;  // "Interp-time"; the Rendering setting Animation_interpolation_time at creation
  float Start = 0.0f;
  float End = 100.0f;
  CBoundingBox boxA;  // "bbox02"
  CBoundingBox boxB;  // "relativeBBox"

 protected:
  CAnimationSet* set_ = nullptr;
};

class CAnimationSlotRef : public CAnimationSlot {
 public:
  explicit CAnimationSlotRef(int32_t slotIndex);

  bool ReadProperty(CAnimationSlotOwner* owner, int32_t slotIndex, CInputFile& file,
                    const char* name) override;
  void WriteProperties(COutputFile& file) const override;
  CAnimationSet*& GetAnimationSetRef() override;
  CAnimationSet*& GetLegsAnimationSetRef() override;
  int32_t GetBodySlotIndex() const override { return bodySlot ? bodySlot->slotIndex : -1; }
  int32_t GetLegsSlotIndex() const override { return legsSlot ? legsSlot->slotIndex : -1; }
  void GetLegsRange(float& start, float& end) const override;
  float GetInterpolationTime() const override { return legsSlot ? InterpTimeLegs : InterpTime; }
  void OnSlotRemoved(const CAnimationSlot* slot) override;
  // Looks the pending names up (body, then legs) among the owner's slots; the pending names go.
  void ResolveSlotNames(CAnimationSlotOwner* owner);

  CAnimationSlot* bodySlot = nullptr;
  CAnimationSlot* legsSlot = nullptr;
  std::string pendingBodyName;  // empty: none
  std::string pendingLegsName;
  float StartLegs = 0.0f;
  float EndLegs = 100.0f;
  float InterpTimeLegs;
};
