#pragma once
// The files the mesh tests read: the data folder's props (where the target names ENGINE_DATA_DIR) and
// the XSI fixtures.

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace test {

#ifdef ENGINE_DATA_DIR
// A file of the data folder's "templates/props"; empty when missing.
inline std::string DataFile(const std::string& relative) {
  return ReadFile(std::filesystem::path(ENGINE_DATA_DIR) / "templates/props" / relative);
}
inline std::string DataBoxMesh() {
  return DataFile("box.mesh");
}
#endif

inline std::string XsiFixture(const std::string& name) {
  return ReadFile(std::filesystem::path(ENGINE_FIXTURES_DIR) / "xsi" / name);
}

}  // namespace test
