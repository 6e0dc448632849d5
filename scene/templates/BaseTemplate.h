#pragma once
// CTemplatePlug and CBaseTemplate: the roots of every template.
//
// A plug stands for a template whose file was found but not loaded: it knows the file header's type,
// name and version and the file's path, and it cannot create objects. A template (CBaseTemplate or a
// kind derived from it) is the real thing: it replaces its plug in the template manager's slot when it
// is loaded and is replaced by a plug again when it is unloaded. Every scene object is made from a
// template by the template's CreateObject and keeps a pointer to it; the template counts its live
// objects.
//
// Every named public field below is a property of the class's list, declared in list order; its name is
// the key used in template files. The virtual operations are declared in the order of the class's table
// of virtual operations; the kinds (TemplateKinds.h, GroupTemplate.h) override them. Main thread.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/reflection/Item.h"
#include "math/Vector.h"
#include "properties/DynamicString.h"
#include "scene/templates/TemplatePhysicsGeometry.h"

class CBaseObject;
class CInputFile;
class COutputFile;

class CTemplatePlug : public CItem {
 public:
  static constexpr int kNameSize = 64;
  static constexpr int kMaxNameLength = 60;
  static constexpr int kPathSize = 260;
  // The path of a template that has no file.
  static constexpr const char* kNoFile = "(null)";

  // A plug with no name, no type and no file; the manager fills it in.
  CTemplatePlug();

  const char* GetClassName() const override { return "CTemplatePlug"; }
  CPropertyList* GetPropertyList() const override;
  // A plug is not a template and cannot create objects.
  virtual bool IsTemplate() const { return false; }

  const char* GetFilePath() const { return filePath_; }
  // Stores the path ("(null)" for none), cut to the 259 characters the field holds.
  void SetFilePath(const char* path);
  // Stores a name as a file header spells it: cut to the 60 characters of Name. A longer name is kept
  // whole beside it, so that the template refuses it when it is loaded.
  void SetHeaderName(const char* name);
  // The name to build the template with: the whole header name when it was longer than Name holds.
  const char* GetFullName() const { return overlongName_.empty() ? Name : overlongName_.c_str(); }
  // Registered as the scene's own: the template goes with the next unload of temporary templates,
  // whatever its file says. Kept from plug to template and back.
  bool IsRegisteredTemporary() const { return registeredTemporary_; }
  void SetRegisteredTemporary(bool temporary) { registeredTemporary_ = temporary; }
  // The display name: the name when there is no file, else the file name without folder and extension.
  // Cut to `size` bytes and terminated.
  void GetTemplateName(char* out, size_t size) const;
  std::string GetTemplateName() const;

  int32_t Type = 0;
  char Name[kNameSize] = {};
  int32_t Version = 0;

 protected:
  char filePath_[kPathSize] = {};

 private:
  std::string overlongName_;
  bool registeredTemporary_ = false;
};

class CBaseTemplate : public CTemplatePlug {
 public:
  enum EUnique : int32_t { UNIQUE_STANDARD = 0, UNIQUE_ONE_INSTANCE = 1, UNIQUE_MORE_INSTANCES = 2 };
  static constexpr int kLastModifiedSize = 40;
  static constexpr int kTimeStampSize = 50;
  static constexpr const char* kNoTimeStamp = "N/A";

  // No file, no name, slot 0: a template built by code (not initialised).
  CBaseTemplate();
  // A template of the manager's slot; no path means no file. A name of more than 60 characters is
  // refused: the box "BT 1" and CriticalErrorException.
  CBaseTemplate(int32_t slotIndex, const char* name, const char* filePath);
  ~CBaseTemplate() override;

  // --- The table of virtual operations, in order ---------------------------------------------------
  const char* GetClassName() const override { return "CBaseTemplate"; }
  CPropertyList* GetPropertyList() const override;
  // Applies the property values, then Reload(false).
  void UpdateProperties() override;
  int GetItemKind() const override { return ITEM_KIND_TEMPLATE; }
  bool IsTemplate() const override { return true; }
  // Every default of the base, the type 0 and not loaded; kinds add their type bits and defaults.
  virtual void SetDefaults();
  // TemporaryTemplate is set, or the template was registered as a scene's own.
  virtual bool IsTemporary() const { return TemporaryTemplate != 0 || IsRegisteredTemporary(); }
  // The class name of the objects the template creates, as scripts see it.
  virtual const char* GetObjectClassName() const { return "CBaseObject"; }
  // Reads and writes the template's file; nothing in the base.
  virtual void ReadData() {}
  virtual void WriteData() {}
  // Registers the file as used by the file system's collector; nothing (false) in the base.
  virtual bool PostWrite() { return false; }
  // Copies the template's data files for a new path; -1 (nothing to copy) in the base.
  virtual int32_t CopyFiles(const char* newPath) { return -1; }
  // Moves the file to the new path. False, with the path unchanged, when any template has that path,
  // the copy fails or the old file cannot be deleted (the copy is then deleted again).
  virtual bool RenameFile(const char* newPath);
  // Saves a copy under a free name and a free file beside this one and returns it loaded; null when
  // the copy cannot be registered.
  virtual CBaseTemplate* MakeUniqueName();
  // Writes the group text to the group file that belongs to the template path.
  virtual void CopyGroupTemplateFile(const char* path);
  // The file path is not "(null)"; the manager never unloads or removes a template without a file.
  virtual bool HasFile() const;
  virtual bool IsHelperTemplate() const { return false; }
  // Speech on the sound stubs of the template's objects is positioned in space (character kinds ask).
  virtual bool AllowsPositionalSpeech() const { return false; }
  // Kinds build their object here: they raise the reference count, make the object and bind it with
  // SetTemplate. The base creates nothing.
  virtual CBaseObject* CreateObject() { return nullptr; }
  virtual void PrepareData() { ReleaseData(); }
  virtual void ReleaseData() {}
  // Rebuilds the render data of every object of the scene made from this template.
  virtual void RefreshObjects();
  // full: ReleaseData, PrepareData, RefreshObjects; otherwise RefreshMaterials, RefreshObjects.
  virtual void Reload(bool full);
  virtual void RefreshMaterials() {}
  virtual void ReloadIfFlagged() {}
  virtual int32_t GetMeshSlotCount() const { return 0; }
  virtual void PrepareVisualization() {}
  virtual void AcquireTextures() {}
  virtual void ReleaseTextures() {}
  virtual void ReleaseAnimationData() {}
  // --- End of the table ----------------------------------------------------------------------------

  int32_t GetType() const { return Type; }
  // The collision geometry that the template's physics instances share.
  CTemplatePhysicsGeometry& GetPhysicsGeometry() { return physicsGeometry_; }
  // True without a file, in the game, or when the file system finds the file.
  bool IsFileAvailable() const;

  // The file's last-write time in UTC, "%d-%d-%d-%d-%d-%d-%d" (year, month from 1, day, hour, minute,
  // second, millisecond); "N/A" until it is first read. Kept when the file cannot be opened.
  const char* GetTimeStampText() const { return timeStamp_; }
  void UpdateFileTimeStamp();

  bool IsLoaded() const { return loaded_; }
  void SetLoaded(bool loaded) { loaded_ = loaded; }
  int32_t GetSlotIndex() const { return slotIndex_; }
  void SetSlotIndex(int32_t index) { slotIndex_ = index; }
  int32_t GetReferenceCount() const { return referenceCount_; }
  void AddReference() { ++referenceCount_; }
  void ReleaseReference() { --referenceCount_; }
  // The template's file is up to date (not 0).
  int32_t GetSaved() const { return saved_; }
  void SetSaved(int32_t saved) { saved_ = saved; }
  bool GetContainerFlag() const { return containerFlag_; }
  bool AreEffectsPrepared() const { return effectsPrepared_; }
  void SetEffectsPrepared(bool prepared) { effectsPrepared_ = prepared; }
  // Built by the factory with slot, name and file (not by the constructor without arguments).
  bool IsInitialised() const { return initialised_; }

  // --- Group templates ------------------------------------------------------------------------------
  // The text of the group file (null when the template has no group) and the group file's path.
  const char* GetGroupText() const { return groupText_.empty() ? nullptr : groupText_.c_str(); }
  void SetGroupText(const char* text) { groupText_ = text ? text : ""; }
  const char* GetGroupFilePath() const { return groupFilePath_.empty() ? nullptr : groupFilePath_.c_str(); }
  // Reads the group block of a template file after "begin-grouping-template" and then the group file
  // it names, from the template file's folder.
  void LoadGroupTemplate(CInputFile& file);
  // Writes the group block into the template file and the group text into the group file beside it;
  // nothing without group text.
  void SaveGroupTemplate(COutputFile& file);
  // A new group template from the children of the object, saved in the folder under the new name and
  // loaded; null when the template has no file, the name or its path is taken, or the new file cannot
  // be registered.
  CBaseTemplate* SaveAsGroupTemplate(CBaseObject* object, const char* newName, const char* folder);

  // --- The properties, in list order ----------------------------------------------------------------
  int32_t Format_version = 0;
  char Last_modified[kLastModifiedSize + 1] = {};
  float Sound_range = 200.0f;
  float Sound_small_range_in_perc = 10.0f;
  float Speech_volume_multiplicator = 1.0f;
  Vector Wireframe_color{0.0f, 0.0f, 0.0f, 1.0f};
  CDynamicString LUA_initializer;
  CDynamicString LUA_class;
  int32_t Object_usable = 0;
  int32_t Object_targetable = 0;
  int32_t Object_noticable = 0;
  int32_t Manual_targeting_only = 0;
  CDynamicString Object_class;
  // "Unique": with UNIQUE_ONE_INSTANCE only one object of the template may exist, named after it.
  int32_t Unique = UNIQUE_STANDARD;
  CDynamicString Special_effects;
  int32_t Never_blend_automatically = 0;
  float Blending_time = 0.5f;
  float Blending_value = 0.5f;
  int32_t Special_blend_mode = 0;
  // The template's objects are for the editor only: the game removes them when it begins.
  int32_t Editor_only = 0;
  float Pickup_distance = 0.0f;
  int32_t TemporaryTemplate = 0;

 protected:
  // The group file path of a template path: its folder and file name with the extension "group".
  static std::string GroupFilePathFor(const char* templatePath);
  // CreateObject of a kind whose object class lives in a layer above (a derived template there makes
  // it): logs one line naming the class and creates nothing (the reference count is not touched).
  CBaseObject* ObjectClassMissing(const char* objectClass) const;

  bool loaded_ = false;
  bool containerFlag_ = false;

 private:
  CTemplatePhysicsGeometry physicsGeometry_;
  char timeStamp_[kTimeStampSize] = {};
  int32_t saved_ = 1;
  std::string groupText_;
  std::string groupFilePath_;
  bool effectsPrepared_ = false;
  bool initialised_ = false;
  int32_t slotIndex_ = 0;
  int32_t referenceCount_ = 0;
};
