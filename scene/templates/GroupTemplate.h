#pragma once
// CGroupTemplate: the template of group objects and the scene root ("Null"), and the base of every kind
// whose file is a ".tmpdata" text template file.
//
// The file: the line "template", one "    <name> <value>" line per property, parents first (Type, Name,
// Version, Format_version 3, ...), the line "  end-variables", then the group block when the template
// has a group (BaseTemplate.h). Reading keeps what a cut file held; writing first copies the old file to
// the "backup" mount. Main thread.

#include "scene/templates/BaseTemplate.h"

class CGroupTemplate : public CBaseTemplate {
 public:
  CGroupTemplate() = default;
  CGroupTemplate(int32_t slotIndex, const char* name, const char* filePath)
      : CBaseTemplate(slotIndex, name, filePath) {}

  const char* GetClassName() const override { return "CGroupTemplate"; }
  CPropertyList* GetPropertyList() const override;
  // The base defaults, the type bit TYPE_NULL (2), loaded without a file, Wireframe_color
  // (0.8, 0.2, 0.4, 1).
  void SetDefaults() override;
  // Reads the text template file: properties up to "end-variables" (unknown words skipped), then a group
  // block after the exact word "begin-grouping-template"; sets loaded and the time stamp, then applies
  // the properties. A file that cannot be opened leaves the template not loaded.
  void ReadData() override;
  // Copies the old file to "backup", then writes the file with Format_version 3 and the group block.
  void WriteData() override;
  // Registers the file with the file system's used-file collector; true.
  bool PostWrite() override;
  bool IsHelperTemplate() const override { return true; }
  // Group objects are not part of the engine yet: logs it and creates nothing.
  CBaseObject* CreateObject() override;

  // Reads the ".tmpdata" header: "template", "Type" and an integer, "Name" and one word, "Version" and
  // an integer, words compared exactly. False when the file does not open or its first items are
  // anything else; the name is returned whole (the plug cuts it).
  static bool ReadTemplateHeader(const char* path, int32_t& type, std::string& name, int32_t& version);
};
