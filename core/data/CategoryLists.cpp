/*
 * Holds a fixed set of named value lists, such as weapon types and difficulty levels, and converts
 * between a value's text and its index. Load fills the lists with the built-in values from the
 * tables here, then ReadFile appends the extra values found in Categories.set, choosing the list
 * by the first character of the line. An index is the place in that order, so built-in values keep
 * theirs whatever the file adds. Load has to run before the lookups can find these values, and
 * running it again rebuilds the lists.
 */
#include "core/data/CategoryLists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "platform/window/MessageBox.h"

namespace {

// It has internal linkage, so code elsewhere reaches this object through the gCategoryLists
// pointer.
CCategoryLists gDefaultCategoryLists;

// The existence test, the creation and the reading all use this name with the mount below; they
// must agree, or Load would create one file and read another.
constexpr const char* kFileName = "Categories.set";
constexpr const char* kMount = "globals";

// The order is part of the data: a value's place here is its index, so "Idle" is 0, "Cutscene" 1
// and "Walk-F" 2. Inserting or sorting entries shifts the indices of those that follow. FindValue
// compares with strcmp, so the spelling and the case of each entry matter as they stand, for
// example "Lean-Left-fire-In" beside "Lean-Left-Fire-Out".
const char* const kStandardAnimations[] = {"Idle",
                                           "Cutscene",
                                           "Walk-F",
                                           "Walk-B",
                                           "Walk-L",
                                           "Walk-R",
                                           "Walk-FL",
                                           "Walk-FR",
                                           "Walk-BL",
                                           "Walk-BR",
                                           "Run-F",
                                           "Run-B",
                                           "Run-L",
                                           "Run-R",
                                           "Run-FL",
                                           "Run-FR",
                                           "Run-BL",
                                           "Run-BR",
                                           "Turn-L",
                                           "Turn-R",
                                           "Fall",
                                           "Fall-End",
                                           "Fall-Short-End",
                                           "Jump-Up-Start",
                                           "Jump-Up-Middle",
                                           "Jump-Up-End",
                                           "Jump-F-Start",
                                           "Jump-F-Middle",
                                           "Jump-F-End",
                                           "Jump-B-Start",
                                           "Jump-B-Middle",
                                           "Jump-B-End",
                                           "Jump-L-Start",
                                           "Jump-L-Middle",
                                           "Jump-L-End",
                                           "Jump-R-Start",
                                           "Jump-R-Middle",
                                           "Jump-R-End",
                                           "Jump-Run-F-Start",
                                           "Jump-Run-F-Middle",
                                           "Jump-Run-F-End",
                                           "Jump-Run-B-Start",
                                           "Jump-Run-B-Middle",
                                           "Jump-Run-B-End",
                                           "Jump-Run-L-Start",
                                           "Jump-Run-L-Middle",
                                           "Jump-Run-L-End",
                                           "Jump-Run-R-Start",
                                           "Jump-Run-R-Middle",
                                           "Jump-Run-R-End",
                                           "Slide",
                                           "Draw",
                                           "Hide",
                                           "Block",
                                           "Attack-Run",
                                           "Attack-Sneak",
                                           "Throw-Start",
                                           "Throw-Idle",
                                           "Throw-End",
                                           "ThrowLow-Start",
                                           "ThrowLow-Idle",
                                           "ThrowLow-End",
                                           "Idle-Targeting",
                                           "Sneak-Idle-Targeting",
                                           "Reload",
                                           "Reload-Sneak",
                                           "Hit-F",
                                           "Hit-B",
                                           "Hit-R",
                                           "Hit-L",
                                           "Pickup-Ground",
                                           "Fly-F",
                                           "Idle-Activity",
                                           "Attack-w/o-ammo",
                                           "Idle-Dialog",
                                           "Sneak-Idle",
                                           "Sneak-F",
                                           "Sneak-B",
                                           "Sneak-L",
                                           "Sneak-R",
                                           "Sneak-FL",
                                           "Sneak-FR",
                                           "Sneak-BL",
                                           "Sneak-BR",
                                           "Sneak-Turn-L",
                                           "Sneak-Turn-R",
                                           "Roll-F",
                                           "Roll-B",
                                           "Roll-L",
                                           "Roll-R",
                                           "Roll-FL",
                                           "Roll-FR",
                                           "Ladder-Idle",
                                           "Ladder-Up",
                                           "Ladder-Down",
                                           "Ladder-Step-In-Down",
                                           "Ladder-Step-In-Up",
                                           "Ladder-Step-Out-Down",
                                           "Ladder-Step-Out-Up",
                                           "Ladder-Jump-Out",
                                           "Wall-In",
                                           "Wall-Out",
                                           "Wall-Right",
                                           "Wall-Left",
                                           "Wall-Lean-Left",
                                           "Wall-Lean-Left-Return",
                                           "Wall-Lean-Right",
                                           "Wall-Lean-Right-Return",
                                           "Wall-Idle",
                                           "Wall-Lean-Left-Idle",
                                           "Wall-Lean-Right-Idle",
                                           "Wall-Lean-Left-Idle-Crounch",
                                           "Wall-Lean-Right-Idle-Crounch",
                                           "Wall-Lean-Right-Shoot-In",
                                           "Wall-Lean-Right-Shoot-Out",
                                           "Wall-Lean-Right-Shoot",
                                           "Wall-Lean-Left-Shoot-In",
                                           "Wall-Lean-Left-Shoot-Out",
                                           "Wall-Lean-Left-Shoot",
                                           "Wall-In-Crouch",
                                           "Wall-Out-Crouch",
                                           "Wall-Crouch-Right",
                                           "Wall-Crouch-Left",
                                           "Wall-Crouch-Lean-Left",
                                           "Wall-Crouch-Left-Return",
                                           "Wall-Crouch-Lean-Right",
                                           "Wall-Crouch-Right-Return",
                                           "Wall-Crouch-Idle",
                                           "Wall-Right-Shoot-In-Crouch",
                                           "Wall-Right-Shoot-Out-Crouch",
                                           "Wall-Right-Shoot-Crouch",
                                           "Wall-Left-Shoot-In-Crouch",
                                           "Wall-Left-Shoot-Out-Crouch",
                                           "Wall-Left-Shoot-Crouch",
                                           "Wall-Left-CoverF",
                                           "Wall-Left-CoverF-Crouch",
                                           "Wall-Left-CoverF-In",
                                           "Wall-Left-CoverF-In-Crouch",
                                           "Wall-Left-CoverF-Out",
                                           "Wall-Left-CoverF-Out-Crouch",
                                           "Wall-Right-CoverF",
                                           "Wall-Right-CoverF-Crouch",
                                           "Wall-Right-CoverF-In",
                                           "Wall-Right-CoverF-In-Crouch",
                                           "Wall-Right-CoverF-Out",
                                           "Wall-Right-CoverF-Out-Crouch",
                                           "Wall-Gun-Reload",
                                           "Wall-Gun-Crouch-Reload",
                                           "Lean-Up",
                                           "Lean-Left-Idle",
                                           "Lean-Left-In",
                                           "Lean-Left-Out",
                                           "Lean-Right-Idle",
                                           "Lean-Right-In",
                                           "Lean-Right-Out",
                                           "Lean-Left-Fire",
                                           "Lean-Left-fire-In",
                                           "Lean-Left-Fire-Out",
                                           "Lean-Right-Fire",
                                           "Lean-Right-fire-In",
                                           "Lean-Right-Fire-Out",
                                           "Lean-Up-Fire",
                                           "Body-Pull-b",
                                           "Body-Pull-idle",
                                           "Body-Pull-left",
                                           "Body-Pull-right",
                                           "Tunel-jump-in",
                                           "Tunel-jump-out",
                                           "Catch-A-idle",
                                           "Catch-A-talk",
                                           "Catch-A-walk-f",
                                           "Catch-A-walk-fl",
                                           "Catch-A-walk-fr",
                                           "Catch-A-walk-l",
                                           "Catch-A-walk-r",
                                           "Catch-A-walk-b",
                                           "Catch-A-walk-bl",
                                           "Catch-A-walk-br",
                                           "Catch-A",
                                           "Catch-A-Hit1",
                                           "Catch-A-Hit2",
                                           "Catch-A-Hit3",
                                           "Catch-B-idle",
                                           "Catch-B-talk",
                                           "Catch-B-walk-f",
                                           "Catch-B-walk-fl",
                                           "Catch-B-walk-fr",
                                           "Catch-B-walk-l",
                                           "Catch-B-walk-r",
                                           "Catch-B-walk-b",
                                           "Catch-B-walk-bl",
                                           "Catch-B-walk-br",
                                           "Catch-B",
                                           "Catch-B-Hit1",
                                           "Catch-B-Hit2",
                                           "Catch-B-Hit3",
                                           "Wall-Throw-Left-Start",
                                           "Wall-Throw-Right-Start",
                                           "Wall-Throw-Left-Idle",
                                           "Wall-Throw-Right-Idle",
                                           "Wall-Throw-Left-End",
                                           "Wall-Throw-Right-End",
                                           "Wall-Throw-Left-Start-Crouch",
                                           "Wall-Throw-Right-Start-Crouch",
                                           "Wall-Throw-Left-Idle-Crouch",
                                           "Wall-Throw-Right-Idle-Crouch",
                                           "Wall-Throw-Left-End-Crouch",
                                           "Wall-Throw-Right-End-Crouch",
                                           "Knife-Kill-Stand-A",
                                           "Knife-Kill-Stand-B",
                                           "Knife-Kill-Sit-A",
                                           "Knife-Kill-Sit-B",
                                           "Knife-Kill-Stun-A",
                                           "Knife-Kill-Stun-B",
                                           "Fan-Jump-In",
                                           "Fan-Jump-Out",
                                           "Body-Pull-Catch"};
// Change the number together with the table. The check also catches a forgotten comma, which would
// compile without complaint otherwise: adjacent string literals join, so two entries would become
// one and the later indices would drop by one.
static_assert(sizeof kStandardAnimations / sizeof kStandardAnimations[0] == 217);

// The built-in part of one list: its title, the character that selects it in the file, and the
// values it starts with. The letters have to differ from each other, since ReadFile stops at the
// first list that matches. Case counts, as 'E' selects the attitudes and 'e' the loading screens.
struct CListDefaults {
  const char* name;
  char letter;
  // An initializer_list does not own its elements. It works here because kLists is initialized as
  // an aggregate at namespace scope, which gives the element arrays the lifetime of the table; a
  // list assigned later from a braced temporary would dangle.
  std::initializer_list<const char*> values;
};

// The lists in their fixed order; the standard animations are filled from the table above.
const CListDefaults kLists[CCategoryLists::kListCount] = {
    {"Weapon types",
     'W',
     {"Unarmed", "Knife", "LSword", "HSword", "Axe", "Bow", "XBow", "Pistol", "Shotgun", "Sniper", "MGun",
      "RL", "Throwable", "Sp1", "Sp2", "Sp3"}},
    {"Weapon classes", 'V', {"Close combat", "Ranged"}},
    {"Attitudes", 'E', {}},
    {"Damage effect types", 'D', {"Standard"}},
    {"Standard animations", 'A', {}},
    {"Combat visualization", 'C', {"Shooting", "Explosion"}},
    {"Select: Conditional operators", '2', {"<", "<=", "=", ">=", ">", "=/="}},
    {"Select: Possible directions",
     '3',
     {"Front", "Left", "Right", "Back", "Front+Left", "Front+Right", "Left+Front+Right",
      "Front+Left+Right+Back"}},
    {"Difficulty levels", 'L', {"Easy", "Normal", "Hard"}},
    {"Loading screens", 'e', {"None", "Simple", "Tease", "Hit-and-Hide"}},
    {"Loading screens (alt)", 'f', {"Maintain-distance", "Shape-mover", "Random"}},
};

}  // namespace

// Initialized with a constant address, so the pointer is set before constructors of other static
// objects run. The lists behind it get their values from Load, not from construction.
CCategoryLists* gCategoryLists = &gDefaultCategoryLists;

// ---- one list

const char* CCategoryList::GetValue(int index) const {
  // The sign is tested before the cast to size_t below, where a negative index would turn into a
  // huge one.
  if (index < 0 || index >= GetCount()) return nullptr;
  const std::string& value = values_[static_cast<size_t>(index)];
  // An empty value still takes up an index but is reported as null, just like an index out of
  // range, so callers need one test for "no text". The pointer leads into the stored string and
  // may be invalid after the next Append or Reset of this list.
  return value.empty() ? nullptr : value.c_str();
}

void CCategoryList::Reset(const char* name, char letter) {
  name_ = name;
  letter_ = letter;
  // Clearing drops the values but keeps the room already allocated, so a repeated Load can fill
  // the list without growing it step by step.
  values_.clear();
}

void CCategoryList::Append(std::string_view value) {
  // Twice the room (2 when there is none) once the array is full or more than nine tenths full.
  const size_t capacity = values_.capacity();
  // The first test also covers the empty array, as 0 >= 0 holds. The second one acts a little
  // before the array is full: with room for 16, 14 values give 140 against 144 and nothing
  // happens, while 15 give 150 and the room becomes 32. With room for 8 or less, just the first
  // test can trigger.
  if (values_.size() >= capacity || values_.size() * 10 > capacity * 9) {
    values_.reserve(capacity == 0 ? 2 : capacity * 2);
  }
  // The characters are copied into a string of the list's own, so the caller may reuse its buffer
  // at once, as ReadFile does with its line.
  values_.emplace_back(value);
}

// ---- the lists

void CCategoryLists::Load() {
  // A missing file is created only outside the local game mode and when there is a file system. In
  // the other cases Load carries on, and ReadFile then finds nothing to open, which leaves the
  // built-in values alone in the lists.
  if (gEngineMode != ENGINE_LOCAL_GAME && gFileSystem &&
      !gFileSystem->FileExists(kFileName, nullptr, kMount)) {
    // The file object lives until the end of this block, so it is destroyed before ReadFile opens
    // the same file for reading.
    COutputFile file(kFileName, 1, nullptr, kMount);
    if (!file.IsOpen()) {
      // The console is optional here: without one, the message box alone tells the user what
      // happened.
      if (gConsole) gConsole->print(1, "Cannot create Categories.set file");
      platform::ShowMessageBox("Cannot create Categories.set file. Press OK to abort program", "Error",
                               platform::MB_OK | platform::MB_SYSTEMMODAL);
      // The program cannot go on without its category file: it ends as a failure, once the log has the
      // line. It ends at once, as a failed assertion does: exit's static destructors would run while the
      // console and other threads still use what they destroy.
      if (gConsole) gConsole->Flush();
      // _Exit skips the atexit handlers as well as the destructors, so nothing after this point
      // would bring out a pending log line; the flush has to come first.
      std::_Exit(EXIT_FAILURE);
    }
    // Written as the Windows text file it is: CR LF.
    file.Write("; E - attitudes\r\n", 17);
  }

  // Built afresh on every call, so that a second Load does not add lists.
  listCount_ = 0;
  // Table and lists share one index, so the entries of kLists must stand in the order of the list
  // numbers that callers pass. Too many entries do not compile, but too few would leave a null
  // name and a zero letter at the end.
  for (int i = 0; i < kListCount; ++i) {
    CCategoryList& list = lists_[i];
    list.Reset(kLists[i].name, kLists[i].letter);
    // This constant has to match the place of "Standard animations" in kLists, which is 4 counted
    // from 0. If the two drift apart, the animation names land in another list and that list loses
    // its own defaults.
    if (i == CATEGORY_STANDARD_ANIMATIONS) {
      for (const char* value : kStandardAnimations) list.Append(value);
    } else {
      for (const char* value : kLists[i].values) list.Append(value);
    }
    // The count rises after a list is complete. FindValue and ReadFile are bounded by it, so
    // neither looks at a list that has not been set up in this run.
    ++listCount_;
  }
  // The file comes last because it needs the letters set above and because its values must follow
  // the built-in ones. A line for 'D', for example, adds index 1 behind "Standard" at 0.
  ReadFile();
}

void CCategoryLists::ReadFile() {
  CInputFile file(kFileName, 0, nullptr, kMount);
  // A file that cannot be opened is not an error at this point; the lists keep what Load has put
  // into them.
  if (!file.IsOpen()) return;
  char line[kLineSize];
  while (file.ReadLine(line, kLineSize)) {
    size_t length = std::strlen(line);
    // A usable line has a letter, a separator and at least one more character. The test also keeps
    // the arithmetic below in range: length is at least 3 here and at least 2 after the cut, so
    // length - 2 cannot wrap around.
    if (length <= 2) continue;
    // The last character of every line is not part of the value.
    line[--length] = '\0';
    for (int i = 0; i < listCount_; ++i) {
      // A line whose first character belongs to no list is passed over without a message. That is
      // how the line beginning with ';' that Load writes into a new file works as a comment.
      if (lists_[i].GetLetter() != line[0]) continue;
      // The value starts at the third character; the second one is skipped without being looked
      // at. For "E Calm" plus one closing character, length goes from 7 to 6 and the 4 characters
      // of "Calm" are stored. A line of exactly three characters stores an empty value, which
      // still uses up an index. Values already in the list are not filtered out.
      lists_[i].Append(std::string_view(line + 2, length - 2));
      break;
    }
  }
}

int CCategoryLists::FindValue(int list, const char* text) const {
  // Bad arguments get the same answer as a text that is not found.
  if (list < 0 || list >= listCount_ || !text) return 0;
  const CCategoryList& values = lists_[list];
  for (int i = 0; i < values.GetCount(); ++i) {
    const char* value = values.GetValue(i);
    // Empty values come back as null and must not reach strcmp. The first match wins, so a
    // duplicate appended from the file is never the one returned. In list 0, "Axe" gives 4.
    if (value && std::strcmp(value, text) == 0) return i;
  }
  // Zero is also the index of the first value, so the result alone does not tell "Unarmed" from an
  // unknown weapon type. A caller that needs the difference has to compare the text at index 0.
  return 0;
}

bool CCategoryLists::GetValue(int list, int value, char* buffer, size_t size) const {
  if (!buffer || size == 0) return false;
  // The buffer is emptied before the other checks, so a caller that ignores the result of a failed
  // lookup still reads a terminated string.
  buffer[0] = '\0';
  if (list < 0 || list >= kMaxLists) return false;
  const CCategoryList& values = lists_[list];
  // One unsigned comparison covers both ends: -1 becomes the largest unsigned number and fails
  // like an index past the end. A list without values refuses every index here.
  if (static_cast<unsigned>(value) >= static_cast<unsigned>(values.GetCount())) return false;
  const char* text = values.GetValue(value);
  if (text) {
    // One byte is kept for the terminator, so long text is cut without notice: "Shotgun" with a
    // size of 4 gives "Sho", and the result is still true.
    const size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
  }
  // True means that the index exists. For an empty value the buffer stays empty and the answer is
  // the same.
  return true;
}
