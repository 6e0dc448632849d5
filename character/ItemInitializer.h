#pragma once
// The item initializer: a text of sections ("#P" or "#S", either case), each a value and weighted
// entries (name, value, weight, a second number), from which one entry per section is drawn when an
// item object comes into being. Backslash-n counts as a blank; text outside tokens is skipped. A value
// is a number or the name of a scene object; a name is a run of letters, digits and
// !@$%^&*()-_=+[]{};:',./" or a double-quoted text (a doubled quote stands for one).
//
// The item's forced initializer, when set, picks by name instead of drawing: its ";"-separated parts
// go one to a section, in order. A "#P" choice adds its name and one blank to the result ("*" adds
// nothing); "#S" adds nothing. Names and parts longer than kMaxInitializerName characters are cut
// there, with one logged line each. Main thread.

#include <functional>
#include <string>

constexpr int kMaxInitializerName = 255;

struct CItemInitializerHooks {
  // Whether a scene object of the name exists (a value given by name).
  std::function<bool(const char*)> objectExists;
  // The next draw 0..1 (random stream 4).
  std::function<float()> draw;
  // Told after each choice (the item's "OnItemInit").
  std::function<void()> chosen;
};

// Runs the initializer text; forced may be null or empty, itemName names the item in the log. The
// result, empty when nothing was added.
std::string RunItemInitializer(const char* text, const char* forced, const char* itemName,
                               const CItemInitializerHooks& hooks);
