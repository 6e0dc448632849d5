#pragma once
// ModelUserData: the record that every collision model the game makes carries as its kit user data, so
// that contacts, line-of-sight queries, grid cells and statistics lead back to the model's owner.

#include <cstdint>

enum EModelUserDataKind : int32_t {
  MODEL_USER_OBJECT = 0,          // a scene object, owner of a physics instance
  MODEL_USER_STATIC_ELEMENT = 1,  // a static collision element of the free-space map
  MODEL_USER_CONTACT_TEST = 2,    // a contact test record
  MODEL_USER_VOLUME = 4,          // a physics-instance volume with a touch list
  MODEL_USER_REJECTED = 5,        // a scene object whose contacts are always rejected
};

struct ModelUserData {
  int32_t kind = MODEL_USER_OBJECT;
  void* owner = nullptr;
};
