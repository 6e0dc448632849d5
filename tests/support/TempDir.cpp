/*
 * Gives tests a scratch folder that lives as long as its object, whole-file binary reads and
 * writes, and a tree copy that tolerates files vanishing meanwhile.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace test {

CTempDir::CTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "engine-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern names the real folder only after this call.
  if (!mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

CTempDir::~CTempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

void CopyDataTree(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(from, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::path& source = it->path();
    const fs::path target = to / fs::relative(source, from);
    std::error_code status;
    if (it->is_directory(status)) {
      // A folder is listed before its contents, so to/a exists before from/a/b.txt is copied into
      // it.
      fs::create_directories(target);
      continue;
    }
    if (source.extension() == ".xbn") continue;
    std::error_code copied;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, copied);
    // A file that went between the listing and its copy was a scratch file being renamed or removed.
    if (copied && fs::exists(source)) throw fs::filesystem_error("cannot copy", source, target, copied);
  }
  // A listing error ends the loop, so part of the tree may already be copied here.
  if (error) throw fs::filesystem_error("cannot list", from, error);
}

}  // namespace test
