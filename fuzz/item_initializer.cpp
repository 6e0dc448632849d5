// The item initializer: the bytes up to the first zero byte as the initializer text, the rest as the
// item's forced initializer. A value named "Door" names an object; the draws come from a fixed sequence.
// The result is empty or ends in one blank, and the number of choices is at most the number of
// sections the text opens.
#include <cstdint>
#include <cstring>
#include <string>

#include "character/ItemInitializer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find('\0');
  const std::string text = bytes.substr(0, split);
  const std::string forced = split == std::string::npos ? std::string() : bytes.substr(split + 1);
  int chosen = 0;
  float next = 0.0f;
  CItemInitializerHooks hooks;
  hooks.objectExists = [](const char* name) { return std::strcmp(name, "Door") == 0; };
  hooks.draw = [&next] {
    next += 0.37f;
    if (next > 1.0f) next -= 1.0f;
    return next;
  };
  hooks.chosen = [&chosen] { ++chosen; };
  const std::string result = RunItemInitializer(text.c_str(), forced.c_str(), "Fuzz", hooks);
  if (!result.empty() && result.back() != ' ') __builtin_trap();
  size_t sections = 0;
  for (size_t at = text.find('#'); at != std::string::npos; at = text.find('#', at + 1)) ++sections;
  if (static_cast<size_t>(chosen) > sections) __builtin_trap();
  return 0;
}
