#pragma once
// A started console and a fresh file system with the fixture's folder "Data" mounted as "data", the
// editor's start-up mode (so the cache's time decides), and helpers for files, times and logs.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/log/ProcessInfo.h"
#include "mesh/MeshData.h"
#include "tests/core/storage/StorageFixture.h"

namespace test {

class MeshFixture : public StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    std::filesystem::create_directories(dir_ / "Data");
    ASSERT_TRUE(fs_.MountDirectory("data", Path("Data").c_str()));
    gEngineMode = ENGINE_LOCAL_EDITOR;
  }
  void TearDown() override {
    gEngineMode = ENGINE_LOCAL_GAME;
    StorageFixture::TearDown();
  }

  static std::string Fixture(const std::string& name) {
    return ReadFile(std::filesystem::path(ENGINE_FIXTURES_DIR) / "mesh" / name);
  }
  // Writes a file into "Data" and gives its native path.
  std::filesystem::path PutData(const std::string& relative, const std::string& content) {
    return Put("Data/" + relative, content);
  }
  std::filesystem::path DataPath(const std::string& relative) const { return dir_ / "Data" / relative; }
  // Sets a file's time to now minus the seconds (DOS times step by 2 seconds: use even steps).
  static void SetAge(const std::filesystem::path& path, int secondsAgo) {
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
  }
  // Lines that contain the text.
  int CountLogged(const std::string& part) {
    int count = 0;
    for (const std::string& line : Lines()) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
  }
  std::string FindLogged(const std::string& part) {
    for (const std::string& line : Lines()) {
      if (line.find(part) != std::string::npos) return line;
    }
    return std::string();
  }
  // Forgets the lines so far.
  void ClearLog() { skipped_ = StorageFixture::Lines().size(); }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines = StorageFixture::Lines();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(skipped_, lines.size())));
    return lines;
  }

  size_t skipped_ = 0;
};

// Reads the whole text mesh from memory.
inline bool ReadTextString(CMeshData& mesh, const std::string& text, const char* name = "test.mesh") {
  return mesh.ReadTextBytes(text.data(), text.size(), name);
}

// The text mesh written to memory.
inline std::string WriteTextString(const CMeshData& mesh) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* file = open_memstream(&buffer, &size);
  mesh.WriteText(file);
  std::fclose(file);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

}  // namespace test
