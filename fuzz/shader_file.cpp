// A shader file's text work on damaged input, without compiling: the input is split at the first zero
// byte into the main file and a pool of include files (separated by further zero bytes, named "a", "b",
// ...). Includes are expanded, both stage sources are made by commenting out the entries, and the
// "#default" lines are read. Checks: no "#include" survives expansion, every file is read at most once,
// every default line is bounded by the line buffer, and commenting out never loses text.
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "render/shaders/ShaderSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> files;
  size_t at = input.find('\0');
  const std::string main = input.substr(0, at);
  char name = 'a';
  while (at != std::string::npos && name <= 'z') {
    const size_t next = input.find('\0', at + 1);
    files[std::string(1, name++)] =
        input.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    at = next;
  }
  std::set<std::string> read;
  const std::string text = ExpandShaderIncludes(main, [&](const std::string& include) {
    if (!read.insert(include).second) __builtin_trap();  // a file pasted twice
    auto it = files.find(include);
    return it == files.end() ? std::string() : it->second;
  });
  if (text.find("#include") != std::string::npos) __builtin_trap();

  for (const char* entry : {"main", "vertex", "vertexPS"}) {
    const std::string out = CommentOutShaderEntry(text, entry);
    if (out.size() < text.size()) __builtin_trap();
  }
  ReadShaderDefaults(text, [](const CShaderDefault& d) {
    if (d.name.empty() || d.name.size() + d.value.size() >= kShaderDefaultLineBuffer) __builtin_trap();
  });
  return 0;
}
