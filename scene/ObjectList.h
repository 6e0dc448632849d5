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
//
// A list that is emptied and filled anew all the time (the scene pass's Visible list) keeps a stamp in
// place of the flag: its policy gives `static uint64_t& Stamp(T*)` instead of Flag. An element is a
// member while its stamp equals the list's, so that emptying the list takes a new stamp of the list and
// never walks the old members. Stamps are never reused, by any list of the process; 0 is no list's.
// Such a list also keeps its members in the order they were added, in an array that grows to the most
// members it had: while nothing but adds changed it since it was emptied, ForEach walks that array (the
// next members' memory asked for ahead) instead of following the links from member to member.

#include <cstdint>
#include <vector>

// The stamps of the stamped lists, handed out in turn (main thread).
inline uint64_t gObjectListStamps = 0;

template <class T, class Links>
class CObjectList {
  static constexpr bool kStamped = requires(T* element) { Links::Stamp(element); };

 public:
  CObjectList() {
    if constexpr (kStamped) NewStamp();
  }

  T* GetFirst() const { return first_; }
  T* GetLast() const { return last_; }
  bool IsEmpty() const { return first_ == nullptr; }

  // Appends the element at the end unless it is a member already; returns it.
  T* Add(T* element) {
    if (IsMember(element)) return element;
    Mark(element);
    if constexpr (kStamped) {
      if (inOrder_) order_.push_back(element);
    }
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
    if (!IsMember(element)) return;
    Unmark(element);
    Unlink(element);
    Reordered();
  }

  // Removes every member, first to last, so that every flag is cleared (in one walk: the members'
  // own links keep their old values, as Remove leaves them). A stamped list takes a new stamp instead:
  // no member's stamp matches it.
  void Clear() {
    if constexpr (kStamped) {
      NewStamp();
      Emptied();
    } else {
      for (T* element = first_; element;) {
        T* following = Links::Next(element);
        Links::Flag(element) = 0;
        element = following;
      }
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
  uint8_t Contains(T* element) const { return IsMember(element) ? 1 : 0; }

  // Moves a member to just behind another member. Refused (nothing changes) unless both are members and
  // they differ. Returns the element.
  T* MoveAfter(T* element, T* other) {
    if (element == other || !IsMember(element) || !IsMember(other)) return element;
    Reordered();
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
    if (!IsMember(element)) return element;
    Reordered();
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
  T*& FirstLink() {
    Reordered();
    return first_;
  }
  T*& LastLink() {
    Reordered();
    return last_;
  }
  // Forgets the members without touching them (a new manager's lists before a savegame load); on a
  // stamped list they are no members any more.
  void ResetEnds() {
    if constexpr (kStamped) {
      NewStamp();
      Emptied();
    }
    first_ = last_ = nullptr;
  }

  // Calls visit(member) for every member from the first to the last, reading the next member after
  // the call returns, as a walk along the links does (a visit may remove or move members). `ahead(m)`
  // is called for a member some places ahead, to ask for its memory early (a stamped list only).
  template <class Visit, class Ahead>
  void ForEach(Visit&& visit, Ahead&& ahead) {
    if constexpr (kStamped) {
      // While the array is the list and nothing changes it but adds, its next entry is the next member.
      const uint64_t changes = changes_;
      size_t at = 0;
      T* element = first_;
      while (element && inOrder_ && changes_ == changes) {
        if (at + kAhead < order_.size()) ahead(order_[at + kAhead]);
        visit(element);
        if (!inOrder_ || changes_ != changes) {
          element = Links::Next(element);
          break;
        }
        element = ++at < order_.size() ? order_[at] : nullptr;
      }
      for (; element; element = Links::Next(element)) visit(element);
    } else {
      for (T* element = first_; element; element = Links::Next(element)) visit(element);
    }
  }

 private:
  bool IsMember(T* element) const {
    if constexpr (kStamped) {
      return Links::Stamp(element) == stamp_;
    } else {
      return Links::Flag(element) != 0;
    }
  }
  void Mark(T* element) {
    if constexpr (kStamped) {
      Links::Stamp(element) = stamp_;
    } else {
      Links::Flag(element) = 1;
    }
  }
  void Unmark(T* element) {
    if constexpr (kStamped) {
      Links::Stamp(element) = 0;
    } else {
      Links::Flag(element) = 0;
    }
  }
  void NewStamp() { stamp_ = ++gObjectListStamps; }
  // A stamped list was emptied: its array starts again. Any other change but an add leaves the array
  // behind until the next emptying.
  void Emptied() {
    order_.clear();
    inOrder_ = true;
    ++changes_;
  }
  void Reordered() {
    if constexpr (kStamped) {
      inOrder_ = false;
      ++changes_;
    }
  }
  static constexpr size_t kAhead = 8;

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
  // Stamped lists: the members' stamp, the members in the order they were added, whether that is the
  // list's order, and a count of the changes other than adds.
  uint64_t stamp_ = 0;
  std::vector<T*> order_;
  bool inOrder_ = true;
  uint64_t changes_ = 0;
};
