// Property text on the file system's handles.

#include <cstring>
#include <string>
#include <string_view>

#include "core/log/Console.h"
#include "core/reflection/PropertyList.h"
#include "core/storage/InputFile.h"
#include "core/storage/LineBuffer.h"
#include "core/storage/OutputFile.h"

namespace {
constexpr int32_t kLineBufferSize = 65536;
}  // namespace

void CPropertyList::Write(const void* object, COutputFile& file, const char* prefix,
                          const char* exclusion) const {
  std::string line;
  WriteLines(
      object, [](void* f, const char* text) { static_cast<COutputFile*>(f)->Printf("%s", text); }, &file,
      prefix, exclusion, line);
}

bool CPropertyList::Read(void* object, CInputFile& file) const {
  std::string word;
  const CLineBuffer line(kLineBufferSize);
  while (!file.IsEof()) {
    if (!file.ReadWord(word)) continue;  // only white space was left
    if (word == std::string_view(kEndWord)) return true;
    if (word.size() > CPropertyDesc::kMaxNameLength) {
      if (gConsole) gConsole->print(2, "Property text: a word of %zu characters skipped", word.size());
      continue;
    }
    const CNameKey key = MakeKey(word.c_str(), word.size());
    void* target = object;
    const CPropertyDesc* d = parent_ ? parent_->FindInHierarchy(key, target) : nullptr;
    if (!d) {
      target = object;
      d = Find(key, target);
    }
    if (!d) continue;  // unknown names are dropped word by word
    file.ReadLine(line.get(), kLineBufferSize);
    if (std::strlen(line.get()) == kLineBufferSize - 1) {
      // The value is longer than the format allows: keep its start, drop the rest of the line.
      if (gConsole)
        gConsole->print(2, "Property %s: value longer than %d characters cut", word.c_str(),
                        kLineBufferSize - 1);
      const CLineBuffer rest(kLineBufferSize);
      while (file.ReadLine(rest.get(), kLineBufferSize) && std::strlen(rest.get()) == kLineBufferSize - 1) {
      }
    }
    d->ParseText(target, line.get());
  }
  return false;
}
