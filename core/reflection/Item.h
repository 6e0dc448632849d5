#pragma once
// CItem: the root of every reflected class (settings groups, templates, scene objects, cameras, cutscene
// actions). It fixes the first virtual operations every reflected class answers and copies property
// values between items of one class.
//
// Property lists work on an object's start address; every reflected class derives from CItem alone
// (single, non-virtual inheritance), so a CItem pointer and its object's address are the same.

#include <cstddef>

class CPropertyList;

class CItem {
 public:
  enum EItemKind : int { ITEM_KIND_ITEM = 0, ITEM_KIND_TEMPLATE = 1, ITEM_KIND_OBJECT = 2 };

  CItem() = default;
  virtual ~CItem() = default;

  virtual const char* GetClassName() const { return "CItem"; }
  // The class's property list; CItem's own is empty and roots every chain.
  virtual CPropertyList* GetPropertyList() const;
  // An information line, or null.
  virtual const char* GetInfoText() const { return nullptr; }
  // Runs the update pass of the class's list on this item; called after property values were read.
  virtual void UpdateProperties();
  virtual void UpdateLocation(bool rebuildLocal, bool updateChildren) {}
  virtual int GetItemKind() const { return ITEM_KIND_ITEM; }
  virtual void Rebuild() {}

  // Copies every property value of `source` into `destination` (items of one class), but "Name".
  static void CopyVariables(CItem* destination, const CItem* source);
};

// CItem's own list: empty, the root of every chain of parent lists.
CPropertyList& GetItemPropertyList();

// The next name of a numbered series: Crate -> Crate-0, Crate-0 -> Crate-1, Box12 -> Box13,
// Box007 -> Box8, 42 -> 43. The result is cut to `capacity` bytes and always terminated.
void MakeUniqueName(const char* source, char* destination, size_t capacity);
