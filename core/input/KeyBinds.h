#pragma once
// CKeyBinds (gKeyBinds): the console's command line and the user's key bindings. A typed line either
// binds a key ("bind <key> <command>") or runs as script text; a binding runs its command each time its
// key goes down during play. The bindings are kept in the tagged chunk file "keybinds.bin" in the
// "locals" mount (the program folder):
//   group "kebd": item "numO" (int32 count n), then n times item "keyN" (int32 key code) and item
//   "keyS" (the command, zero-terminated; an empty item for a binding without command).
// Key codes are DirectInput scan codes, the index into the keyboard state; "bind" names the keys a to z
// and 0 to 9 (any case). One instance exists while a game runs (the game start makes and loads it, the
// game stop saves and deletes it); gKeyBinds is null otherwise. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

class CKeyBinds {
 public:
  static constexpr int kCompletionEntrySize = 200;  // entries and prefix keep at most 199 characters

  struct CBinding {
    int32_t key = 0;
    bool hasCommand = false;
    std::string command;  // empty without command
  };

  CKeyBinds() = default;
  ~CKeyBinds() = default;
  CKeyBinds(const CKeyBinds&) = delete;
  CKeyBinds& operator=(const CKeyBinds&) = delete;

  // Replaces the bindings by those of "keybinds.bin"; a missing file leaves none. A damaged file gives
  // the pairs read before the damage (a count larger than the group can hold is cut to what it holds)
  // and is kept as "keybinds.bin.bad" (logged), so that the next save does not replace it unseen.
  void Load();
  // Writes every binding, in order; the new file replaces the old one only when complete. False, logged,
  // when it cannot be written (the old file is then as it was).
  bool Save();
  // A step of the game's begin sequence; nothing to do.
  void Init() {}

  // Runs one console line: "-" clears the script system's run flag; a line of at least 5 characters
  // beginning with "bind " (any case) goes to ParseBind; any other line runs as script text, with "()"
  // appended when it holds neither "=" nor "(" (a bare name calls that function). No length limit.
  void ExecuteLine(const char* line);
  // "bind <key> <command>": replaces the first binding of the key by a new one at the end (without a
  // command when nothing follows the blank after the key name); an unknown key name, or no blank after
  // the name, changes nothing.
  void ParseBind(const char* line);
  // Runs the command of every binding whose key went down: bit 7 set in current and clear in previous
  // (the 256-byte keyboard states of this and the previous frame). Key codes outside 0..255 never run.
  void RunBoundCommands(const uint8_t current[256], const uint8_t previous[256]);

  // Completion over the completion list: BeginCompletion stores the prefix (at most 199 characters);
  // each NextCompletion returns the next entry that begins with it (ignoring case), null when no more.
  void BeginCompletion(const char* prefix);
  const char* NextCompletion();
  // Appends an entry (at most 199 characters) to the completion list; the list starts empty.
  void AddCompletion(const char* entry);
  void ClearCompletions() { completions_.clear(); }

  const std::vector<CBinding>& GetBindings() const { return bindings_; }
  // The key code of a key name of "bind" ("q" 16, "Q" 16, "0" 11), or -1.
  static int KeyCodeOfName(const char* name);

 private:
  void KeepDamagedFile();

  int32_t completionSkip_ = 0;
  std::string completionPrefix_;
  std::vector<std::string> completions_;
  std::vector<CBinding> bindings_;
};

extern CKeyBinds* gKeyBinds;
