#pragma once
// The carried-items text of a character template ("Carried_items"): lines separated by backslash-n,
// each a section header ("#D" what the character leaves when it dies, "#S" what it carries from the
// start, "#P"; any case) or an entry: a template file name, a percentage, optionally a count and an
// extra count. One roll 0..100 (random stream 3) per parse picks at most one entry per section: the
// first whose running percentage exceeds the roll. Main thread.
//
// Bad input ends the parse at that line with one logged line (only when a character is given):
// "Bad carried items description in template %s" for an entry without a percentage, "... cannot find
// template %s" for an unknown file name; objects made before that line stay. A text longer than
// kMaxCarriedItemsText characters is cut there (logged).

#include <cstdint>
#include <vector>

class CBaseCharacterObject;

constexpr int kMaxCarriedItemsText = 10000;
// The deepest chain of carried characters: a template whose "#S" objects carry objects whose templates
// carry objects, and so on, makes at most this many templates deep (the outermost counting as one).
// An entry that would go deeper, or that names a template already on the chain (a template that carries
// itself, directly or through others), is refused with the logged line "Carried items of template %s:
// %s refused (...)" naming the chain, and the character is made without it.
constexpr int kMaxCarriedItemsDepth = 8;
// The most objects the carried items of one character make in all, its carried characters' own carried
// items included (the count grows as the product of the entries along a chain). Entries beyond it are
// refused, one logged line "Carried items of template %s: %d entries refused (more than %d objects in
// all: ...)" per parse naming the chain.
constexpr int kMaxCarriedItemsObjects = 256;

// section is 'd', 's' or 'p'. With a list: the slot of every entry of the section is appended
// (whatever the roll) and nothing is made. Without one: the chosen entries' templates are loaded and,
// for 's', an object of each is made under the character and started (see the source).
void ParseCarriedItems(CBaseCharacterObject* character, const char* text, char section,
                       std::vector<int32_t>* list);
