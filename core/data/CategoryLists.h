#pragma once
// CCategoryLists: the eleven named lists of short texts that the game and its data refer to by
// position (weapon types, weapon classes, attitudes, damage effect types, standard animations, ...),
// gCategoryLists.
//
// Load builds every list from its built-in defaults and appends the values of "Categories.set" in the
// "globals" mount: one value per line, the list's letter first (letters are case-sensitive: "e" and "E"
// are different lists), one separator character, the value, and one last character that is dropped.
// Lines of two characters or fewer and lines whose first character is no list letter (";" comments)
// are passed over. Outside the game (engine modes 0 and 1) a missing file is made with the single
// comment line "; E - attitudes". Main thread only; after Load the lists do not change.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum ECategoryList : int {
  CATEGORY_WEAPON_TYPES = 0,
  CATEGORY_WEAPON_CLASSES = 1,
  CATEGORY_ATTITUDES = 2,
  CATEGORY_DAMAGE_EFFECT_TYPES = 3,
  CATEGORY_STANDARD_ANIMATIONS = 4,
  CATEGORY_COMBAT_VISUALIZATION = 5,
  CATEGORY_CONDITIONAL_OPERATORS = 6,
  CATEGORY_POSSIBLE_DIRECTIONS = 7,
  CATEGORY_DIFFICULTY_LEVELS = 8,
  CATEGORY_LOADING_SCREENS = 9,
  CATEGORY_LOADING_SCREENS_ALT = 10,
};

// One named list. A value is a text, or null for an empty one.
class CCategoryList {
 public:
  const char* GetName() const { return name_; }
  char GetLetter() const { return letter_; }
  int GetCount() const { return static_cast<int>(values_.size()); }
  // The value at the index; null for an empty value or an index outside the list.
  const char* GetValue(int index) const;

  // Names the list and drops its values.
  void Reset(const char* name, char letter);
  // Appends a copy of the value (empty: a null value).
  void Append(std::string_view value);

 private:
  const char* name_ = nullptr;
  char letter_ = 0;
  std::vector<std::string> values_;  // an empty string stands for a null value
};

class CCategoryLists {
 public:
  static constexpr int kMaxLists = 32;
  static constexpr int kListCount = 11;
  static constexpr int kLineSize = 2048;

  // Builds the lists (see above). When "Categories.set" must be made and cannot be, shows "Cannot create
  // Categories.set file. Press OK to abort program" and ends the program with exit code 1.
  void Load();
  // The index of the first value of the list equal to the text (case counts); 0 when none matches, for
  // an empty list and for a list index outside the lists. Null values never match.
  int FindValue(int list, const char* text) const;
  // Copies the value (at most size - 1 characters; a null value as an empty text) into the buffer; false
  // and an empty text for a list or value index outside the lists.
  bool GetValue(int list, int value, char* buffer, size_t size) const;

  // 0 until Load, then 11.
  int GetListCount() const { return listCount_; }
  // The list at the index (0 to kMaxLists - 1).
  const CCategoryList& GetList(int index) const { return lists_[index]; }

 private:
  void ReadFile();

  CCategoryList lists_[kMaxLists];
  int listCount_ = 0;
};

// The one set of lists, made before the program starts; tests may point it elsewhere.
extern CCategoryLists* gCategoryLists;
