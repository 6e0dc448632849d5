/*
 * Keeps the settings groups in a doubly linked list threaded through the groups themselves and
 * moves their values to and from text files. Load checks the heading and hands the open file to
 * ReadGroups, which finds the group of each block by name and lets that group's property list
 * parse it. Save writes the heading and leaves the blocks to WriteScope, which follows the list
 * order. Groups have to be registered before a file is read, since a block without a matching
 * group is dropped.
 */
#include "core/settings/FeelManager.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/log/Console.h"
#include "core/reflection/PropertyList.h"
#include "core/settings/Feel.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/LineBuffer.h"
#include "core/storage/OutputFile.h"

CFeelManager* gFeelManager = nullptr;
char gSettingsProfile[260] = "standard_game";

namespace {

constexpr const char* kHeading = "settings";
constexpr int32_t kBufferSize = 32000;

// Reads a line into `line`; a line longer than the buffer keeps its start and the rest is dropped.
void ReadWholeLine(CInputFile& file, char* line) {
  file.ReadLine(line, kBufferSize);
  // A text shorter than 31999 characters did not fill the buffer, so the line ended within it.
  if (std::strlen(line) < static_cast<size_t>(kBufferSize - 1)) return;
  if (gConsole) gConsole->print(2, "Settings line longer than %d characters cut", kBufferSize - 1);
  const CLineBuffer rest(kBufferSize);
  // A piece that fills the buffer may have more behind it; a shorter one ends the line. Left
  // unread, the remainder would be taken for the next words of the block.
  while (file.ReadLine(rest.get(), kBufferSize) &&
         std::strlen(rest.get()) == static_cast<size_t>(kBufferSize - 1)) {
  }
}

}  // namespace

CFeel* CFeelManager::Add(CFeel* group) {
  // The group must not be in a list already, because its links are overwritten here.
  group->next_ = nullptr;
  group->prev_ = last_;
  if (last_) {
    last_->next_ = group;
  } else {
    first_ = group;
  }
  last_ = group;
  return group;
}

void CFeelManager::Remove(CFeel* group) {
  // An unregistered group has null links, just like the only member of a list; unlinking it
  // without this search would clear first_ and last_ and lose every registered group.
  CFeel* found = first_;
  while (found && found != group) found = found->next_;
  if (!found) return;  // not in this list (never registered, or removed before)
  if (group->prev_) {
    group->prev_->next_ = group->next_;
  } else {
    first_ = group->next_;
  }
  if (group->next_) {
    group->next_->prev_ = group->prev_;
  } else {
    last_ = group->prev_;
  }
  group->prev_ = group->next_ = nullptr;
}

CFeel* CFeelManager::Find(const char* name) const {
  if (!name) return nullptr;
  for (CFeel* group = first_; group; group = group->next_) {
    // A name that fills all 60 bytes has no terminator and strcasecmp would read past the array,
    // so such a group is never matched.
    if (strnlen(group->Name, CFeel::kNameSize) < CFeel::kNameSize && strcasecmp(group->Name, name) == 0) {
      return group;
    }
  }
  return nullptr;
}

bool CFeelManager::Load(const char* name, bool global) {
  if (gConsole) {
    gConsole->PushStateString("load settings");
    gConsole->print("Loading file %s", name);
  }
  const char* mount = global ? "globals" : "locals";
  CInputFile file(name, 0, "feel", mount);
  const bool opened = file.IsOpen();
  bool loaded = false;
  if (opened) {
    char word[256] = {};
    if (file.Scanf("%255s", word) == 1 && std::strcmp(word, kHeading) == 0) {
      ReadGroups(file);
      loaded = true;
    }
  }
  // Closed before ReportUnread, which may copy this same file; whether it had opened was noted
  // earlier for that call.
  file.Close();
  if (gConsole) gConsole->PopStateString();
  if (!loaded) ReportUnread(name, global, opened);
  return loaded;
}

void CFeelManager::ReportUnread(const char* name, bool global, bool opened) {
  const char* mount = global ? "globals" : "locals";
  const bool exists = gFileSystem && gFileSystem->FileExists(name, "feel", mount);
  if (global) {
    if (gConsole) {
      gConsole->print(1,
                      opened ? "Global settings file %s.feel is no settings file; it is not used"
                             : "Cannot read the global settings file %s.feel",
                      name);
    }
    return;
  }
  // No local file yet is the first run; one that is there but cannot be read is kept aside, so that the
  // defaults written at exit do not take its place unseen.
  if (!exists) return;
  const bool kept = gFileSystem->CopyFile(name, "feel", mount, name, "feel.bad", mount, false, false);
  if (!gConsole) return;
  if (kept) {
    gConsole->print(
        1, "Cannot read the local settings file %s.feel; it is kept as %s.feel.bad and the defaults are used",
        name, name);
  } else {
    gConsole->print(
        1, "Cannot read the local settings file %s.feel, nor keep it as %s.feel.bad; the defaults are used",
        name, name);
  }
}

void CFeelManager::ReadGroups(CInputFile& file) {
  std::string word;
  const CLineBuffer line(kBufferSize);
  while (!file.IsEof()) {
    if (!file.ReadWord(word)) return;
    if (word != "Name") return;  // the end of the block list
    ReadWholeLine(file, line.get());
    // Drops the separator left in front of the name, so " Editor" becomes "Editor"; an empty line
    // stays empty instead of being stepped over its terminator.
    const char* groupName = line.get()[0] ? line.get() + 1 : line.get();
    if (gConsole) gConsole->print("Loading settings %s", groupName);
    if (CFeel* group = Find(groupName)) {
      group->GetPropertyList()->Read(group, file);
      // Runs once the whole block is in, so a group can correct what was read, as CGameDebugFeel
      // does with Script_time_limit.
      group->UpdateProperties();
      continue;
    }
    // An unknown group: its block is dropped up to its end.
    while (!file.IsEof()) {
      // Stopping right behind the end word puts the outer loop on the next "Name"; any other word
      // there would end the reading and leave the later groups unread.
      if (!file.ReadWord(word) || word == CPropertyList::kEndWord) break;
    }
  }
}

void CFeelManager::WriteScope(COutputFile& file, int32_t scope) {
  for (CFeel* group = first_; group; group = group->next_) {
    if (group->GetScope() != scope) continue;
    group->GetPropertyList()->Write(group, file, nullptr, nullptr);
    file.Printf("%s", CPropertyList::kEndWord);
    file.Printf("\n\n");
  }
}

bool CFeelManager::Save(const char* name, int32_t scope) {
  // Any scope other than the local one is written to "globals".
  const bool local = scope == FEEL_SCOPE_LOCAL;
  // The global file in place is kept in "backup\\globals" first (a missing one is only logged).
  if (!local && gFileSystem)
    gFileSystem->CopyFile(name, "feel", "globals", name, "feel", "backup\\globals", false, false);
  const char* mount = local ? "locals" : "globals";
  COutputFile file(name, 0, "feel", mount);
  bool saved = file.IsOpen();
  if (saved) {
    file.Printf("%s", kHeading);
    file.Printf("\n");
    WriteScope(file, scope);
    // Success is decided by Close, not by the single Printf calls before it.
    saved = file.Close();
  }
  if (!saved && gConsole) gConsole->print(1, "Cannot save the settings file %s.feel in \"%s\"", name, mount);
  return saved;
}

void CFeelManager::DeleteAll() {
  for (CFeel* group = first_; group;) {
    // Fetched before the delete, as the link is stored in the group itself.
    CFeel* next = group->next_;
    delete group;
    group = next;
  }
  // The groups' destructors do not unlink them, so both ends would still point at deleted groups.
  first_ = last_ = nullptr;
}
