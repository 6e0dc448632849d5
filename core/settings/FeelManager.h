#pragma once
// CFeelManager (gFeelManager): the registered settings groups, in registration order, and the settings
// files they are read from and written to.
//
// A settings file is text: the word "settings", then per group of the file's scope its property text
// (the "Name" line first), a line "end-variables" and an empty line. Local files are in the mount
// "locals", global ones in "globals", both with the extension "feel". Main thread.

#include <cstdint>

class CFeel;
class CInputFile;
class COutputFile;

class CFeelManager {
 public:
  CFeelManager() = default;

  // Appends a group at the end of the list.
  CFeel* Add(CFeel* group);
  // Unlinks a group wherever it stands; a group that is not in the list is left alone.
  void Remove(CFeel* group);
  // The first group of that name, compared case-insensitively; null when none.
  CFeel* Find(const char* name) const;

  // Reads a settings file into the registered groups; false when it cannot be opened or does not start
  // with "settings" (every group keeps its values then). Such a failure is logged as an error, except a
  // local file that does not exist (the first run); a local file that exists but cannot be read is
  // copied to "<name>.feel.bad" first, so that the defaults saved later do not replace it unseen.
  bool Load(const char* name, bool global);
  // Reads group blocks from the current position of an open text file up to a word other than "Name"
  // (the scene reader's "end-settings") or the end of the file.
  void ReadGroups(CInputFile& file);
  // Writes the groups of one scope into a settings file, which replaces the old one only when it is
  // complete; false, logged, when it could not be written (the old file is then as it was). Saving the
  // global scope copies the global file in place to "backup\\globals" first.
  bool Save(const char* name, int32_t scope);
  // Writes the blocks of one scope, without the "settings" heading.
  void WriteScope(COutputFile& file, int32_t scope);
  // Deletes every registered group.
  void DeleteAll();

  CFeel* GetFirst() const { return first_; }
  CFeel* GetLast() const { return last_; }

 private:
  void ReportUnread(const char* name, bool global, bool opened);

  CFeel* first_ = nullptr;
  CFeel* last_ = nullptr;
};

extern CFeelManager* gFeelManager;

// The settings profile: names the local settings file ("standard_game" for the game).
extern char gSettingsProfile[260];
