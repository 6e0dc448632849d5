#pragma once
// CObjectList: one of the object manager's intrusive doubly linked lists.
//
// The manager holds the first and the last member; every member carries its own membership flag and its
// previous and next links for the list, reached through the list's Links policy:
//
//   struct Links {
//     static uint8_t& Flag(T* element);     // 1 exactly while the element is a member
//     static T*& Prev(T* element);
//     static T*& Next(T* element);
//     static int32_t Id(const T* element);  // the key of FindById
//   };
//
// Adding, removing and the membership test take constant time and allocate nothing; adding a member
// again or removing a non-member does nothing, so callers add and remove without testing first. The
// lists own nothing. The policy's functions are only called when an operation is used, so a list of a
// class that is only declared can be a member of the manager. Main thread.

#include <cstdint>

template <class T, class Links>
class CObjectList {
 public:
  T* GetFirst() const { return first_; }
  T* GetLast() const { return last_; }
  bool IsEmpty() const { return first_ == nullptr; }

  // Appends the element at the end unless it is a member already; returns it.
  T* Add(T* element) {
    if (Links::Flag(element)) return element;
    Links::Flag(element) = 1;
    Links::Next(element) = nullptr;
    Links::Prev(element) = last_;
    if (last_) {
      Links::Next(last_) = element;
    } else {
      first_ = element;
    }
    last_ = element;
    return element;
  }

  // Unlinks a member; a non-member is left alone. The element's own links keep their old values.
  void Remove(T* element) {
    if (!Links::Flag(element)) return;
    Links::Flag(element) = 0;
    Unlink(element);
  }

  // Removes every member, first to last, so that every flag is cleared (in one walk: the members'
  // own links keep their old values, as Remove leaves them).
  void Clear() {
    for (T* element = first_; element;) {
      T* following = Links::Next(element);
      Links::Flag(element) = 0;
      element = following;
    }
    first_ = last_ = nullptr;
  }

  // The first member, from the front, whose key equals `id`; null when none does.
  T* FindById(int32_t id) const {
    for (T* element = first_; element; element = Links::Next(element)) {
      if (Links::Id(element) == id) return element;
    }
    return nullptr;
  }

  // The element's membership flag.
  uint8_t Contains(T* element) const { return Links::Flag(element); }

  // Moves a member to just behind another member. Refused (nothing changes) unless both are members and
  // they differ. Returns the element.
  T* MoveAfter(T* element, T* other) {
    if (element == other || !Links::Flag(element) || !Links::Flag(other)) return element;
    Unlink(element);
    T* after = Links::Next(other);
    Links::Prev(element) = other;
    Links::Next(element) = after;
    if (after) {
      Links::Prev(after) = element;
    } else {
      last_ = element;
    }
    Links::Next(other) = element;
    return element;
  }

  // Moves a member to the front; a non-member is refused. Returns the element.
  T* MoveToFront(T* element) {
    if (!Links::Flag(element)) return element;
    Unlink(element);
    Links::Prev(element) = nullptr;
    Links::Next(element) = first_;
    if (first_) {
      Links::Prev(first_) = element;
    } else {
      last_ = element;
    }
    first_ = element;
    return element;
  }

  // The ends as fields, for the savegame's references (patched once every object is read).
  T*& FirstLink() { return first_; }
  T*& LastLink() { return last_; }
  // Forgets the members without touching them (a new manager's lists before a savegame load).
  void ResetEnds() { first_ = last_ = nullptr; }

 private:
  // Joins the element's neighbours (or moves the ends past it); its own links and flag stay.
  void Unlink(T* element) {
    T* previous = Links::Prev(element);
    T* following = Links::Next(element);
    if (previous) {
      Links::Next(previous) = following;
    } else {
      first_ = following;
    }
    if (following) {
      Links::Prev(following) = previous;
    } else {
      last_ = previous;
    }
  }

  T* first_ = nullptr;
  T* last_ = nullptr;
};
