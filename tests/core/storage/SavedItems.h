#pragma once
// Reading an uncompressed chunk file the way the savegame tests look at it: an item is its four-letter
// tag, its size as a little-endian 32-bit word, then its payload.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test {

inline uint32_t ItemSizeAt(const std::string& file, size_t at) {
  uint32_t size = 0;
  for (int i = 0; i < 4; ++i)
    size |= static_cast<uint32_t>(static_cast<uint8_t>(file[at + 4 + i])) << (8 * i);
  return size;
}

// The payload of the first item of the tag; empty when there is none.
inline std::string Payload(const std::string& file, const std::string& tag) {
  const size_t at = file.find(tag);
  if (at == std::string::npos || at + 8 > file.size()) return {};
  return file.substr(at + 8, ItemSizeAt(file, at));
}

// The tags and sizes of the consecutive items from the first of `first` through the first of `last`.
inline std::vector<std::pair<std::string, uint32_t>> ItemRun(const std::string& file,
                                                             const std::string& first,
                                                             const std::string& last) {
  std::vector<std::pair<std::string, uint32_t>> items;
  size_t at = file.find(first);
  while (at != std::string::npos && at + 8 <= file.size()) {
    const uint32_t size = ItemSizeAt(file, at);
    items.emplace_back(file.substr(at, 4), size);
    if (file.compare(at, 4, last) == 0) break;
    at += 8 + size;
  }
  return items;
}

}  // namespace test
