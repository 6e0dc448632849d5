#pragma once
// Helpers for tests of packs and archive sets: packing a tree of fixture files into a ZAP pack, and the
// little-endian words of a pack file.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/core/storage/StorageFixture.h"

namespace test {

struct CPackItem {
  std::string name;  // "\\"-separated, below the source folder
  std::string content;
  bool compress = true;
};

class PackFixture : public StorageFixture {
 protected:
  // The engine's absolute form of a fixture path.
  std::string Absolute(const std::string& relative);
  // Writes the items under "src/", records them in a set read through the mount "src" and writes the
  // pack to the fixture path; false when the writer fails. The mount "src" stays.
  bool WritePack(const std::string& pack, const std::vector<CPackItem>& items);
  // The content of a file opened through the file system; "<missing>" when it does not open.
  std::string Text(const char* name, const char* mount);
};

uint32_t Word(const std::string& bytes, size_t at);
void PutWord(std::string& bytes, size_t at, uint32_t value);

}  // namespace test
