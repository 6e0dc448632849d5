#pragma once
// CTemplatePlug and CBaseTemplate: the roots of every template.
//
// A plug stands for a template whose file was found but not loaded: it knows the file's type, name,
// version and path. A template (CBaseTemplate or a kind derived from it) is the real thing: every scene
// object is made from one by the template's CreateObject and keeps a pointer to it, and the template
// counts its live objects.
//
// This is the part of the template that objects and the object manager read. Files, defaults, the
// property lists and the kinds join with the template manager. Main thread.

#include <cstddef>
#include <cstdint>

#include "app/reflection/Item.h"

class CBaseObject;

class CTemplatePlug : public CItem {
 public:
  static constexpr int kNameSize = 64;
  static constexpr int kMaxNameLength = 60;
  static constexpr int kPathSize = 260;
  // The path of a template that has no file.
  static constexpr const char* kNoFile = "(null)";

  CTemplatePlug();

  const char* GetClassName() const override { return "CTemplatePlug"; }
  CPropertyList* GetPropertyList() const override;
  // A plug is not a template and cannot create objects.
  virtual bool IsTemplate() const { return false; }

  const char* GetFilePath() const { return filePath_; }
  // Stores the path ("(null)" for none), cut to the 259 characters the field holds.
  void SetFilePath(const char* path);

  int32_t Type = 0;
  char Name[kNameSize] = {};
  int32_t Version = 0;

 protected:
  char filePath_[kPathSize] = {};
};

class CBaseTemplate : public CTemplatePlug {
 public:
  enum EUnique : int32_t { UNIQUE_STANDARD = 0, UNIQUE_ONE_INSTANCE = 1, UNIQUE_MORE_INSTANCES = 2 };

  // No file, no name, slot 0: a template built by code.
  CBaseTemplate();
  // A template of the manager's slot; the name is cut to 60 characters, no path means no file.
  CBaseTemplate(int32_t slotIndex, const char* name, const char* filePath);

  const char* GetClassName() const override { return "CBaseTemplate"; }
  CPropertyList* GetPropertyList() const override;
  int GetItemKind() const override { return ITEM_KIND_TEMPLATE; }
  bool IsTemplate() const override { return true; }

  // The class name of the objects the template creates, as scripts see it.
  virtual const char* GetObjectClassName() const { return "CBaseObject"; }
  // The template has a file of its own (its path is not "(null)").
  virtual bool HasFile() const;
  // Kinds build their object here: they raise the reference count, make the object and bind it with
  // SetTemplate. The base creates nothing.
  virtual CBaseObject* CreateObject() { return nullptr; }

  int32_t GetType() const { return Type; }
  // The display name: the template's name when it has no file, else the file name without folder and
  // extension. Cut to `size` bytes and terminated.
  void GetTemplateName(char* out, size_t size) const;

  int32_t GetSlotIndex() const { return slotIndex_; }
  int32_t GetReferenceCount() const { return referenceCount_; }
  void AddReference() { ++referenceCount_; }
  void ReleaseReference() { --referenceCount_; }

  // "Unique": with UNIQUE_ONE_INSTANCE only one object of the template may exist, named after it.
  int32_t Unique = UNIQUE_STANDARD;
  // The template's objects are for the editor only: the game removes them when it begins.
  int32_t Editor_only = 0;

 private:
  int32_t slotIndex_ = 0;
  int32_t referenceCount_ = 0;
};
