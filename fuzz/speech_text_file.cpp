// Damaged bytes as a translated text file (read into a list, and as the texts of a speech cutscene
// built from a good sample list) and as the sample list of a speech cutscene (with a good text file).
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/log/Console.h"
#include "cutscene/SpeechTexts.h"
#include "fuzz/ScratchFile.h"

namespace {

void Write(const std::string& path, const std::string& bytes) {
  fuzz::WriteInput(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CConsole console;
  if (!gConsole) gConsole = &console;
  static const std::string input = fuzz::TemporaryFile("/tmp/fuzz-speech-in-XXXXXX");
  static const std::string goodList = fuzz::TemporaryFile("/tmp/fuzz-speech-list-XXXXXX");
  static const std::string goodTexts = fuzz::TemporaryFile("/tmp/fuzz-speech-texts-XXXXXX");
  static const std::string output = fuzz::TemporaryFile("/tmp/fuzz-speech-out-XXXXXX");
  static const bool written = [] {
    Write(goodList, "\"Guard-3\" \"Hello\" \"guard_01_hello\"\n\"Cook\" \"Bye\" \"Enemy_07_bye\"\n");
    static const char kTexts[] = "\xFF\xFE\"\0H\0i\0\"\0 \0g\0\r\0\n\0";  // UTF-16: "Hi" g
    Write(goodTexts, std::string(kTexts, sizeof kTexts - 1));
    return true;
  }();
  (void)written;
  fuzz::WriteInput(input, data, size);
  CSpeechTextList list;
  if (ReadSpeechTextFile(input.c_str(), nullptr, list)) {
    for (const CSpeechText& entry : list) {
      if (entry.text.size() > kTranslatedLineUnits || entry.sample.size() > kSampleListLineBytes)
        __builtin_trap();
    }
    FindSpeechText(list, "Enemy_07_alert");
  }
  CreateSpeechCutscene(goodList.c_str(), input.c_str(), nullptr, output.c_str(), nullptr);
  CreateSpeechCutscene(input.c_str(), goodTexts.c_str(), nullptr, output.c_str(), nullptr);
  return 0;
}
