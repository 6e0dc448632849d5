/*
 * Moves speech texts between cutscenes and text files. The export walks the subtitled speech
 * actions and writes four escaped lines for each, the import finds an action again by index,
 * speaker and file, and the collect and apply pair carries texts out of a cutscene file and back
 * by action index. CreateSpeechCutscene joins a sample list with a translated text file into a new
 * cutscene. Two index spaces exist: the export and import side counts subtitled speech actions
 * only, while CCutsceneText counts all actions of the cutscene.
 */
#include "cutscene/SpeechTexts.h"

#include <strings.h>
#include <cctype>
#include <cstring>
#include <memory>

#include "core/data/GameStrings.h"
#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/InputFile.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneCharacterActions.h"

namespace {

// Room for the longest line the tools write, 65535 units, and its terminator.
constexpr size_t kConvertUnits = 65536;

void LogError(const char* format, const char* text = nullptr) {
  if (gConsole) gConsole->print(1, format, text ? text : "");
}

// The caption is the only type check before the static_casts to CCutsceneActionSpeech below, so no
// other action class may return this caption.
bool IsSpeech(const CCutsceneAction* action) {
  return std::strcmp(action->GetTypeCaption(), "Speech") == 0;
}

// The cutscene's speech actions with subtitles on, in order.
std::vector<CCutsceneActionSpeech*> SubtitledSpeech(CCutscene& cutscene) {
  // Positions in this list are the indexes that FindSpeechActionForText and ImportSpeechText take.
  // Switching DisplaySubtitles on one action shifts the index of every subtitled action after it.
  std::vector<CCutsceneActionSpeech*> out;
  for (CCutsceneAction* action : cutscene.GetActions()) {
    if (!IsSpeech(action)) continue;
    auto* speech = static_cast<CCutsceneActionSpeech*>(action);
    if (speech->DisplaySubtitles) out.push_back(speech);
  }
  return out;
}

bool Matches(CCutsceneActionSpeech& action, const char* speaker, const char* file) {
  // Only the action's name loses its trailing number; the speaker passed in is compared as given
  // and with case. "Guard" matches an action for "Guard-12", but "Guard-12" does not.
  if (GetSpeakerName(action.GetTargetName()) != (speaker ? speaker : "")) return false;
  if (!action.HasSpeechFile()) return true;
  return strcasecmp(GetFileBaseName(action.GetSpeechFile()), file ? file : "") == 0;
}

// Whether a load read the whole file: lines about targets missing from the scene do not count.
bool LoadedWhole(const char* error) {
  if (!error) return true;
  // Just the start of each message is compared, so whatever follows it may vary. Any other error
  // counts as a whole load.
  return std::strncmp(error, "Can't open file", 15) != 0 && std::strncmp(error, "Bad magic", 9) != 0 &&
         std::strncmp(error, "Unknown action id", 17) != 0;
}

// Whether the file holds a cutscene's "main" group with its magic number (a file of anything else reads
// as an empty cutscene, which must not be written over it).
bool IsCutsceneFile(const char* path) {
  ChunkSaver saver;
  if (!path || !saver.Open(ChunkSaver::MODE_READ, path, nullptr, nullptr)) return false;
  saver.BeginChunk("main");
  uint32_t magic = 0;
  saver.SaveItem("mAgc", magic);
  saver.EndChunk("main");
  saver.Close();
  return magic == CCutscene::kMagic;
}

bool IsSeparator(char16_t c) {
  return c == u' ' || c == u'\n' || c == u'\t';
}

}  // namespace

// Digits are dropped only when a dash stands before them. For "Guard--12" end moves from 9 to 7
// past the digits, then to 5 past both dashes, giving "Guard". For "Guard12" the character before
// the digits is "d", so the name is returned whole, and "-12" gives an empty name.
std::string GetSpeakerName(const char* characterName) {
  std::string name = characterName ? characterName : "";
  size_t end = name.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
  if (end > 0 && name[end - 1] == '-') {
    while (end > 0 && name[end - 1] == '-') --end;
    name.resize(end);
  }
  return name;
}

// The result points into path and lives only as long as it does. A forward slash does not separate
// folders here.
const char* GetFileBaseName(const char* path) {
  if (!path) return "";
  const char* slash = std::strrchr(path, '\\');
  return slash ? slash + 1 : path;
}

namespace {

// Writes the escaped line with its CR LF; true when it was cut at the limit.
bool WriteEscapedLine(std::FILE* out, const char16_t* text) {
  std::u16string line;
  bool cut = false;
  for (const char16_t* c = text ? text : u""; *c; ++c) {
    if (*c == u'\n' || *c == u'\r') {
      // The limit counts escaped characters, so a break needs two free units. At 65534 units only
      // one is left: a blank fills it and the line is cut, which keeps a lone backslash from
      // ending the text.
      if (line.size() + 2 > kSpeechLineUnits) {
        // A break that no longer fits as two characters becomes a blank.
        if (line.size() < kSpeechLineUnits) line.push_back(u' ');
        cut = true;
        break;
      }
      line.push_back(u'\\');
      line.push_back(*c == u'\n' ? u'n' : u'r');
    } else {
      if (line.size() + 1 > kSpeechLineUnits) {
        cut = true;
        break;
      }
      line.push_back(*c);
    }
  }
  // Added after the limit was applied, so a cut line still ends properly and can take 65537 units
  // in the file.
  line += u"\r\n";
  for (char16_t c : line) {
    // Low byte first on every platform: "A" is written as 41 00.
    const unsigned char bytes[2] = {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8)};
    std::fwrite(bytes, 1, 2, out);
  }
  return cut;
}

}  // namespace

void WriteSpeechLine(std::FILE* out, const char16_t* text) {
  if (WriteEscapedLine(out, text)) LogError("Warning: Single unicode line is too long.");
}

void WriteSpeechLine(std::FILE* out, const char* text) {
  std::vector<char16_t> wide(kConvertUnits);
  // The size is passed in bytes, while the result is compared in units. The first warning comes
  // once the conversion reaches 65535 units, the second when escaping makes the line exceed the
  // limit, so one text can log both.
  const size_t units = AnsiToWide(text ? text : "", wide.data(), wide.size() * sizeof(char16_t));
  if (units + 1 >= kConvertUnits) LogError("Warning: Converted line %s is too long", text);
  if (WriteEscapedLine(out, wide.data())) LogError("Warning: Single line %s is too long", text);
}

void ExportSpeechAction(CCutsceneActionSpeech& action, std::FILE* textFile, std::FILE* sampleList,
                        const char* extra, bool withLength) {
  if (!action.DisplaySubtitles) return;
  const bool hasFile = action.HasSpeechFile();
  const bool hasText = action.HasText();
  // Nothing has been written yet, so an incomplete action leaves no partial record in either file.
  if (!hasFile || !hasText) {
    if (gConsole)
      gConsole->print(1, "Incomplete speech action: has speech file (%d), has text message (%d)",
                      hasFile ? 1 : 0, hasText ? 1 : 0);
    return;
  }
  const std::string file = action.GetSpeechFile();
  std::string stem = file;
  // The stem keeps its folders and loses its extension: "vo\line1.wav" lists "sounds\vo\line1.wav"
  // against "vo\line1.ogg", while the text file gets just "line1.wav".
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
  if (sampleList)
    std::fprintf(sampleList, "\"sounds\\%s.wav\"\t=\t\"%s.ogg\"\t %s\n", stem.c_str(), stem.c_str(),
                 extra ? extra : "");
  WriteSpeechLine(textFile, GetFileBaseName(file.c_str()));
  // Without a length the second line reads "-1.00", and the zero-length warning cannot fire.
  const float length = withLength ? action.GetLength() : -1.0f;
  if (length == 0.0f) LogError("Warning: sample %s has ZERO length ?", file.c_str());
  char number[64];
  std::snprintf(number, sizeof number, "%0.2f", static_cast<double>(length));
  WriteSpeechLine(textFile, number);
  WriteSpeechLine(textFile, GetSpeakerName(action.GetTargetName()).c_str());
  WriteSpeechLine(textFile, action.GetText().c_str());
}

const char* ExportSpeechTexts(CCutscene& cutscene, std::FILE* textFile, const char* cutsceneName,
                              const char* categoryFile, std::FILE* sampleList) {
  std::vector<CCutsceneActionSpeech*> remaining = SubtitledSpeech(cutscene);
  if (remaining.empty() || !textFile) return nullptr;
  WriteSpeechLine(textFile, "DIALOG_BEGIN");
  WriteSpeechLine(textFile, cutsceneName ? cutsceneName : "");
  if (!categoryFile) {
    for (CCutsceneActionSpeech* action : remaining)
      ExportSpeechAction(*action, textFile, sampleList, "", true);
  } else {
    CSpeechTextList categories;
    if (!ReadSpeechTextFile(categoryFile, nullptr, categories)) return "Error while building category array";
    // This last category has no sample, so its pattern is null and takes every remaining action
    // that has a speech file.
    CSpeechText misc;
    misc.text = u"Misc speeches";
    categories.push_back(misc);
    for (const CSpeechText& category : categories) {
      WriteSpeechLine(textFile, "COMMENT");
      WriteSpeechLine(textFile, category.text.c_str());
      const char* pattern = category.hasSample ? category.sample.c_str() : nullptr;
      for (auto it = remaining.begin(); it != remaining.end();) {
        if (MatchesSamplePattern(**it, pattern)) {
          // An exported action leaves the list, so it appears only under the first category that
          // matches it, and the order of the category file decides between overlapping patterns.
          // Erasing already yields the next position, hence the step forward only in the other
          // branch.
          ExportSpeechAction(**it, textFile, sampleList, "\"NoLengthCheck\"", false);
          it = remaining.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  WriteSpeechLine(textFile, "DIALOG_END");
  return nullptr;
}

CCutsceneActionSpeech* FindSpeechActionForText(CCutscene& cutscene, int32_t index, const char* speaker,
                                               const char* file) {
  const std::vector<CCutsceneActionSpeech*> actions = SubtitledSpeech(cutscene);
  // The index is tried first because several actions can share speaker and file; the search alone
  // would return the first of them each time.
  if (index >= 0 && static_cast<size_t>(index) < actions.size() &&
      Matches(*actions[static_cast<size_t>(index)], speaker, file))
    return actions[static_cast<size_t>(index)];
  for (CCutsceneActionSpeech* action : actions)
    if (Matches(*action, speaker, file)) return action;
  return nullptr;
}

int ImportSpeechText(CCutscene& cutscene, int32_t index, const char* speaker, const char* file,
                     const char16_t* text) {
  const std::vector<CCutsceneActionSpeech*> actions = SubtitledSpeech(cutscene);
  CCutsceneActionSpeech* atIndex = index >= 0 && static_cast<size_t>(index) < actions.size()
                                       ? actions[static_cast<size_t>(index)]
                                       : nullptr;
  CCutsceneActionSpeech* found = FindSpeechActionForText(cutscene, index, speaker, file);
  if (!found) return 2;
  found->SetText(text);
  // found is not null here, so when it equals atIndex, atIndex can be dereferenced.
  return found == atIndex && Matches(*atIndex, speaker, file) ? 0 : 1;
}

bool MatchesSamplePattern(const CCutsceneActionSpeech& action, const char* pattern) {
  if (!action.HasSpeechFile()) return false;
  if (!pattern) return true;
  const char* name = GetFileBaseName(action.GetSpeechFile());
  for (; *pattern; ++pattern, ++name) {
    if (!*name) return false;
    if (*pattern == '?') continue;
    if (std::tolower(static_cast<unsigned char>(*pattern)) != std::tolower(static_cast<unsigned char>(*name)))
      return false;
  }
  return true;
}

const char16_t* ExtractQuotedWide(const char16_t* source, std::u16string& out) {
  // Cleared first, so a failed call leaves an empty text. The returned position lets calls be
  // chained along a line; a quote inside the text cannot be escaped.
  out.clear();
  if (!source) return nullptr;
  const char16_t* open = source;
  while (*open && *open != u'"') ++open;
  if (!*open) return nullptr;
  const char16_t* close = open + 1;
  while (*close && *close != u'"') ++close;
  if (!*close) return nullptr;
  out.assign(open + 1, close);
  return close + 1;
}

const char* ExtractQuoted(const char* source, std::string& out) {
  out.clear();
  if (!source) return nullptr;
  const char* open = std::strchr(source, '"');
  if (!open) return nullptr;
  const char* close = std::strchr(open + 1, '"');
  if (!close) return nullptr;
  out.assign(open + 1, close);
  return close + 1;
}

// Entries are appended to the list, and those read before a malformed line stay in it when the
// result is false.
bool ReadSpeechTextFile(const char* fileName, const char* mount, CSpeechTextList& list) {
  CInputFile file;
  if (!fileName || !file.Open(fileName, 1, nullptr, mount)) return false;
  unsigned char signature[2] = {0, 0};
  if (!file.Read(signature, 2) || signature[0] != 0xFF || signature[1] != 0xFE) return false;
  // The extra unit is for the terminator; ReadWideLine takes the size in bytes, here 10240.
  std::vector<char16_t> line(kTranslatedLineUnits + 1);
  for (int number = 1;; ++number) {
    const bool more = file.ReadWideLine(line.data(), static_cast<int32_t>(line.size() * sizeof(char16_t)));
    if (!line[0]) break;  // an empty line, or the end, ends the file
    std::u16string text;
    const char16_t* after = ExtractQuotedWide(line.data(), text);
    if (!after) {
      if (gConsole) gConsole->print(1, "Error in text message, file %s, line %d.", fileName, number);
      return false;
    }
    while (*after && IsSeparator(*after)) ++after;
    const char16_t* end = after;
    while (*end && !IsSeparator(*end)) ++end;
    if (end == after) {
      if (gConsole) gConsole->print(1, "Error in sample name, file %s, line %d.", fileName, number);
      return false;
    }
    // The sample name runs to the next blank, tab or line feed and the rest of the line is
    // ignored: "Halt!" in quotes followed by guard_01.wav 2 gives the text Halt! and the sample
    // guard_01.wav. Escapes inside the quoted text are stored as they stand.
    const std::u16string token(after, end);
    char sample[kSampleListLineBytes + 1];
    WideToAnsi(sample, token.c_str(), sizeof sample);
    CSpeechText entry;
    entry.sample = sample;
    entry.hasSample = true;
    entry.text = std::move(text);
    list.push_back(std::move(entry));
    // Tested only after the entry is stored, so a last line without a line break still counts.
    if (!more) break;
  }
  return true;
}

const char16_t* FindSpeechText(const CSpeechTextList& list, const char* sampleName) {
  std::string name = GetFileBaseName(sampleName);
  // Every numbered enemy variant shares one text: "Enemy_07_alert" reads "Enemy_xx_alert". A name too
  // short to hold the number is compared as it is.
  if (name.size() >= 8 && (name.compare(0, 6, "Enemy_") == 0 || name.compare(0, 6, "enemy_") == 0)) {
    name[6] = 'x';
    name[7] = 'x';
  }
  // Only the name looked up is rewritten, so the list itself must hold the "xx" form. The first
  // match wins, and the pointer returned belongs to the list and ends with any change to that
  // entry.
  for (const CSpeechText& entry : list)
    if (entry.hasSample && strcasecmp(entry.sample.c_str(), name.c_str()) == 0) return entry.text.c_str();
  return nullptr;
}

void CollectCutsceneFiles(const char* cutsceneFile) {
  CCutscene cutscene;
  if (!LoadedWhole(cutscene.Load(cutsceneFile, nullptr, false))) return;
  for (CCutsceneAction* action : cutscene.GetActions()) action->RegisterUsedFiles();
}

void CollectSpeechTexts(const char* cutsceneFile, CCutsceneTextList& list) {
  list.clear();
  CCutscene cutscene;
  cutscene.Load(cutsceneFile, nullptr, false);
  const std::vector<CCutsceneAction*>& actions = cutscene.GetActions();
  for (size_t i = 0; i < actions.size(); ++i) {
    if (!IsSpeech(actions[i])) continue;
    const auto* speech = static_cast<const CCutsceneActionSpeech*>(actions[i]);
    if (!speech->HasText()) continue;
    CCutsceneText entry;
    // The position among all actions, which ApplySpeechTexts uses to find the action again. The
    // texts must go back before actions are added, removed or reordered in the file.
    entry.index = static_cast<int32_t>(i);
    entry.text = speech->GetText();
    list.push_back(std::move(entry));
  }
}

void ApplySpeechTexts(const char* cutsceneFile, const CCutsceneTextList& list) {
  // Checked before the load because the same path is written at the end.
  if (!IsCutsceneFile(cutsceneFile)) return;
  CCutscene cutscene;
  // A file that could not be read whole is never written over.
  if (!LoadedWhole(cutscene.Load(cutsceneFile, nullptr, false))) return;
  const std::vector<CCutsceneAction*>& actions = cutscene.GetActions();
  for (const CCutsceneText& entry : list) {
    // Entries whose index is out of range or names another kind of action are skipped, and the
    // rest still apply.
    if (entry.index < 0 || static_cast<size_t>(entry.index) >= actions.size()) continue;
    CCutsceneAction* action = actions[static_cast<size_t>(entry.index)];
    if (!IsSpeech(action)) continue;
    static_cast<CCutsceneActionSpeech*>(action)->SetText(entry.text.c_str());
  }
  cutscene.Save(cutsceneFile, nullptr);
}

// Each line of the sample list holds three quoted texts: speaker, default text and sample name.
// The output is saved only after the last line was read, so a failure on the way leaves the
// cutscene file untouched.
bool CreateSpeechCutscene(const char* sampleList, const char* textFile, const char* mount,
                          const char* cutsceneFile, const char* saveMount) {
  CInputFile samples;
  if (!sampleList || !samples.Open(sampleList, 0, nullptr, mount)) return false;
  CSpeechTextList texts;
  if (!ReadSpeechTextFile(textFile, mount, texts)) return false;
  auto cutscene = std::make_unique<CCutscene>();
  int32_t track = 1;
  std::vector<char> line(kSampleListLineBytes + 1);
  while (samples.ReadLine(line.data(), static_cast<int32_t>(line.size()))) {
    if (!line[0]) break;
    std::string speaker, defaultText, sample;
    const char* at = ExtractQuoted(line.data(), speaker);
    // A null from one step passes through the others, so the single test below covers all three
    // texts.
    at = at ? ExtractQuoted(at, defaultText) : nullptr;
    at = at ? ExtractQuoted(at, sample) : nullptr;
    if (!at) return false;
    if (speaker.size() > kMaxSpeakerLength || sample.size() > kMaxSampleNameLength) {
      if (gConsole)
        gConsole->print(1, "Speech cutscene: a speaker or sample name is too long in %.64s", line.data());
      return false;
    }
    std::u16string text;
    // The lookup uses the sample name as listed, before ".ogg" is added, so the text file must
    // name the sample in the same form. A sample it does not name keeps the default text of its
    // line.
    if (const char16_t* translated = FindSpeechText(texts, sample.c_str())) {
      text = translated;
    } else {
      std::vector<char16_t> wide(kConvertUnits);
      AnsiToWide(defaultText.c_str(), wide.data(), wide.size() * sizeof(char16_t));
      text = wide.data();
    }
    auto* action = new CCutsceneActionSpeech();
    action->SetStartTime(0.0f);
    // All lines start at time 0, so each gets a track of its own: 1, 2, 3 and on.
    action->TrackNumber = track++;
    action->SetSpeech(speaker.c_str(), text.c_str(), (sample + ".ogg").c_str());
    cutscene->AddAction(action);
  }
  // Save returns null on success and an error text otherwise.
  return cutscene->Save(cutsceneFile, saveMount) == nullptr;
}
