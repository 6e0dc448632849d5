#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end.

#include <filesystem>
#include <string>

namespace test {

class CTempDir {
 public:
  CTempDir();
  ~CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path with a trailing separator, the form the engine keeps folders in.
  std::string Folder() const { return path_.string() + "/"; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);

// Copies the folder tree `from` into `to` (made when missing, files there overwritten) without the
// mesh caches (".xbn") that games and tests write beside the meshes: a copy then never depends on which
// tests ran before it, and a cache or a scratch file written into `from` while the copy runs (renamed
// or gone before its turn) is passed over instead of failing the copy.
void CopyDataTree(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace test
