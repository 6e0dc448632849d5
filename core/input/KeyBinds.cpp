/*
 * Turns console lines into key bindings or script calls, and stores the bindings between runs.
 * Load and ParseBind fill one ordered list; RunBoundCommands walks it with two keyboard states and
 * hands the commands of freshly pressed keys to ExecuteLine, so a bound command can itself bind
 * keys. Save writes the list in the order in which Load reads it. Completion works on a separate
 * list, with a prefix and a count of the matches already given out.
 */
#include "core/input/KeyBinds.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "core/input/ScriptText.h"
#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/FileSystem.h"

CKeyBinds* gKeyBinds = nullptr;

namespace {

constexpr const char* kFileName = "keybinds.bin";
constexpr const char* kMount = "locals";
// The smallest stored pair: "keyN" with its 4 bytes and an empty "keyS".
constexpr int32_t kSmallestPair = 8 + 4 + 8;

struct CKeyName {
  char name;
  int code;
};

// The codes follow a key's place on the keyboard, not the alphabet (q 16, w 17, e 18), so they are
// looked up and not computed.
constexpr CKeyName kKeyNames[] = {
    {'a', 30}, {'b', 48}, {'c', 46}, {'d', 32}, {'e', 18}, {'f', 33}, {'g', 34}, {'h', 35}, {'i', 23},
    {'j', 36}, {'k', 37}, {'l', 38}, {'m', 50}, {'n', 49}, {'o', 24}, {'p', 25}, {'q', 16}, {'r', 19},
    {'s', 31}, {'t', 20}, {'u', 22}, {'v', 47}, {'w', 17}, {'x', 45}, {'y', 21}, {'z', 44}, {'0', 11},
    {'1', 2},  {'2', 3},  {'3', 4},  {'4', 5},  {'5', 6},  {'6', 7},  {'7', 8},  {'8', 9},  {'9', 10},
};

std::string Cut(const char* text) {
  // Entries and prefix are cut alike, so an overlong prefix can still match its own entry.
  return std::string(text, strnlen(text, CKeyBinds::kCompletionEntrySize - 1));
}

}  // namespace

int CKeyBinds::KeyCodeOfName(const char* name) {
  // One character exactly is accepted; name[1] may be read because name[0] is not the terminator.
  if (!name || !name[0] || name[1]) return -1;
  char c = name[0];
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const CKeyName& key : kKeyNames) {
    if (key.name == c) return key.code;
  }
  return -1;
}

void CKeyBinds::Load() {
  bindings_.clear();
  ChunkSaver saver;
  if (!saver.Open(ChunkSaver::MODE_READ, kFileName, nullptr, kMount)) return;
  // Damage anywhere: the file is kept aside, so that the bindings saved at exit do not take its place
  // unseen. What was read before the damage is used.
  bool damaged = !saver.CheckTree(1);
  saver.BeginChunk("kebd");
  if (!saver.IsGroupMissing()) {
    const int32_t groupSize = saver.GetFoundSize();
    int32_t count = 0;
    if (!saver.Serialize({ChunkOp::OP_ITEM, "numO", 4, &count}) || count < 0) damaged = true;
    // A count the group cannot hold is damage: read no more pairs than fit.
    const int32_t fit = groupSize / kSmallestPair;
    // With a group of 100 bytes fit is 100 / 20 = 5, so a stored count of 8 is cut to 5.
    if (count > fit) {
      count = fit;
      damaged = true;
    }
    for (int32_t i = 0; i < count; ++i) {
      int32_t key = 0;
      if (!saver.Serialize({ChunkOp::OP_ITEM, "keyN", 4, &key})) {
        damaged = true;
        break;
      }
      char* command = nullptr;
      // Unlike a failed key, a failed text does not end the loop: the pair is still added, without
      // a command if no text came back.
      if (!saver.Serialize({ChunkOp::OP_ITEM, "keyS", 0, nullptr, &command, ChunkOp::READ_ALLOCATED_TEXT}))
        damaged = true;
      CBinding binding;
      binding.key = key;
      if (command && command[0]) {
        binding.hasCommand = true;
        binding.command = command;
      }
      // The binding holds its own copy by now, and free accepts the null of a read that gave no
      // text.
      std::free(command);
      bindings_.push_back(std::move(binding));
    }
  } else {
    damaged = true;
  }
  saver.EndChunk("kebd");
  if (saver.IsDamaged()) damaged = true;
  saver.Close();
  // The copy is made after Close, when the saver is done with the file.
  if (damaged) KeepDamagedFile();
}

void CKeyBinds::KeepDamagedFile() {
  // Copied before the console is tested, so that the file is kept even when nothing can be logged.
  // Without a file system kept is false.
  const bool kept = gFileSystem && gFileSystem->CopyFile("keybinds", "bin", kMount, "keybinds", "bin.bad",
                                                         kMount, false, false);
  if (!gConsole) return;
  if (kept) {
    gConsole->print(1,
                    "Cannot read the key bindings file %s; it is kept as %s.bad and the bindings read "
                    "before the damage are used",
                    kFileName, kFileName);
  } else {
    gConsole->print(1, "Cannot read the key bindings file %s, nor keep it as %s.bad", kFileName, kFileName);
  }
}

bool CKeyBinds::Save() {
  ChunkSaver saver;
  if (!saver.Open(ChunkSaver::MODE_WRITE, kFileName, nullptr, kMount)) {
    if (gConsole) gConsole->print(1, "Cannot save the key bindings to %s", kFileName);
    return false;
  }
  saver.BeginChunk("kebd");
  int32_t count = static_cast<int32_t>(bindings_.size());
  saver.SaveItem("numO", count);
  for (CBinding& binding : bindings_) {
    saver.SaveItem("keyN", binding.key);
    // Null stands for a binding without a command; Load turns an empty text back into hasCommand
    // false.
    char* command = binding.hasCommand ? binding.command.data() : nullptr;
    saver.SaveString("keyS", command);
  }
  saver.EndChunk("kebd");
  // The old file stays whole when the new one could not be written.
  if (saver.Close()) return true;
  if (gConsole)
    gConsole->print(1, "Cannot save the key bindings to %s; the previous ones are kept", kFileName);
  return false;
}

void CKeyBinds::ExecuteLine(const char* line) {
  if (!line) return;
  if (std::strcmp(line, "-") == 0) {
    SetScriptRunFlag(false);
    return;
  }
  // "bind" alone has 4 characters, falls through and runs as the script call "bind()".
  if (std::strlen(line) > 4 && strncasecmp(line, "bind ", 5) == 0) {
    ParseBind(line);
    return;
  }
  std::string text(line);
  if (text.find_first_of("=(") == std::string::npos) text += "()";
  RunScriptText(text.c_str());
}

void CKeyBinds::ParseBind(const char* line) {
  if (!line || std::strlen(line) < 5) return;
  // The first five characters are skipped without a look, since ExecuteLine has matched them; the
  // length test keeps rest inside the text. "bind Q f(1)" gives the name "Q", the code 16 and the
  // command "f(1)".
  const char* rest = line + 5;
  const char* blank = std::strchr(rest, ' ');
  if (!blank) return;
  const std::string name(rest, blank);
  const int code = KeyCodeOfName(name.c_str());
  if (code < 0) return;
  for (auto it = bindings_.begin(); it != bindings_.end(); ++it) {
    if (it->key == code) {
      bindings_.erase(it);
      // The erase has invalidated the iterator, so the walk has to end here.
      break;
    }
  }
  CBinding binding;
  binding.key = code;
  binding.command = blank + 1;
  binding.hasCommand = !binding.command.empty();
  bindings_.push_back(std::move(binding));
}

void CKeyBinds::RunBoundCommands(const uint8_t current[256], const uint8_t previous[256]) {
  // A command may bind keys itself, so the list can change under the walk: walk by index over a copy of
  // each command.
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const CBinding& binding = bindings_[i];
    // Load takes key codes from the file as they are, so this range test keeps the index inside
    // the 256-byte states.
    if (!binding.hasCommand || binding.key < 0 || binding.key > 255) continue;
    if ((current[binding.key] & 0x80) && !(previous[binding.key] & 0x80)) {
      const std::string command = binding.command;
      ExecuteLine(command.c_str());
    }
  }
}

void CKeyBinds::BeginCompletion(const char* prefix) {
  completionPrefix_ = prefix ? Cut(prefix) : std::string();
  completionSkip_ = 0;
}

// Each call walks the list from the top and passes over the matches already returned. With the
// entries "Game", "quit", "gate" and the prefix "ga", the first call returns "Game", the second
// skips one match and returns "gate", and the third returns null.
const char* CKeyBinds::NextCompletion() {
  int32_t skip = completionSkip_;
  for (const std::string& entry : completions_) {
    if (strncasecmp(entry.c_str(), completionPrefix_.c_str(), completionPrefix_.size()) != 0) continue;
    if (skip-- > 0) continue;
    ++completionSkip_;
    // The pointer belongs to the list and holds until AddCompletion or ClearCompletions changes
    // it.
    return entry.c_str();
  }
  return nullptr;
}

void CKeyBinds::AddCompletion(const char* entry) {
  if (entry) completions_.push_back(Cut(entry));
}
