#pragma once
// CCharacterBodyOwner: what a character's physics instance needs of its character, which lives in a
// layer above the physics. The character class implements it and hands itself over in the physics
// description when it creates its capsule (mode 7). Sizes are game units. Main thread.

#include <cstdint>

class CCharacterBodyOwner {
 public:
  virtual ~CCharacterBodyOwner() = default;
  // The capsule's current height and width, which the body sizes set.
  virtual float GetBodyHeight() const = 0;
  virtual float GetBodyWidth() const = 0;
  virtual void SetBodySize(float height, float width) = 0;
  // The character template's normal and alternative sizes.
  virtual float GetNormalHeight() const = 0;
  virtual float GetNormalWidth() const = 0;
  virtual float GetAlternativeHeight() const = 0;
  virtual float GetAlternativeWidth() const = 0;
  // A player character (on the object manager's PlayerCharacters list).
  virtual bool IsPlayerBody() const = 0;
  // The ground material under the character's feet (a terrain cell's or a template's).
  virtual void SetGroundMaterial(int32_t material) = 0;
  // The kind of the character's current movement mode; 4 takes no landing event. -1 without one.
  virtual int32_t GetMovementModeKind() const = 0;
  // The contact handling met a free-space element marked ladder (the element, not owned): the
  // character's ladder element.
  virtual void SetLadderContact(void* element) {}
  // The contact handling met a free-space element marked wall: a movement mode of the wall kind takes it.
  virtual void TouchWall(void* element) {}
  // Whether the character's rag-doll may touch characters.
  virtual bool DollCollidesWithCharacters() const { return true; }
};
