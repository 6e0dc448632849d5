#pragma once
// The speech texts of cutscenes for translators and recorders: the export of a cutscene's subtitled
// speech lines into a UTF-16LE text file (optionally grouped into categories) with the list of samples
// to convert, the reading of translated text files, the transfer of texts into and out of cutscene
// files, and the building of a whole cutscene of speech lines from a list of recorded samples. Every
// UTF-16 line these tools write is escaped (LF as "\n", CR as "\r") and ends with CR LF; no byte-order
// signature is written. Main thread.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CCutscene;
class CCutsceneActionSpeech;

// A sample name (none: hasSample false) and its text; the same list holds an export's categories
// (pattern, title).
struct CSpeechText {
  std::string sample;
  bool hasSample = false;
  std::u16string text;
};
using CSpeechTextList = std::vector<CSpeechText>;

// A speech action's index in its cutscene and its text.
struct CCutsceneText {
  int32_t index = -1;
  std::u16string text;
};
using CCutsceneTextList = std::vector<CCutsceneText>;

// The longest line the tools write, in UTF-16 units.
constexpr size_t kSpeechLineUnits = 65535;
// The longest line a translated text file keeps, in UTF-16 units.
constexpr size_t kTranslatedLineUnits = 5119;
// The longest line of a sample list, and of a sample name after conversion, in bytes.
constexpr size_t kSampleListLineBytes = 10239;
constexpr size_t kMaxSpeakerLength = 259;
constexpr size_t kMaxSampleNameLength = 255;

// The character name without its trailing number: "Guard-12" and "Guard-" give "Guard", "Guard12"
// stays, "A-1-2" gives "A-1".
std::string GetSpeakerName(const char* characterName);
// The name after the last backslash.
const char* GetFileBaseName(const char* path);

// Writes the text escaped and cut to kSpeechLineUnits, then CR LF, as UTF-16LE; a cut logs "Warning:
// Single unicode line is too long.".
void WriteSpeechLine(std::FILE* out, const char16_t* text);
// The ANSI text converted, then written as above; a cut logs "Warning: Single line %s is too long" with
// the text.
void WriteSpeechLine(std::FILE* out, const char* text);

// The export text file and the sample list of the cutscene's subtitled speech lines; null or an error
// text.
const char* ExportSpeechTexts(CCutscene& cutscene, std::FILE* textFile, const char* cutsceneName,
                              const char* categoryFile, std::FILE* sampleList);
// One line's four text lines and its sample list line (nothing, logged, without file or text).
void ExportSpeechAction(CCutsceneActionSpeech& action, std::FILE* textFile, std::FILE* sampleList,
                        const char* extra, bool withLength);

// The subtitled speech action at the index (counted among the subtitled ones), else the first one that
// matches the speaker and the file's base name (ignoring case; an action without file matches any).
CCutsceneActionSpeech* FindSpeechActionForText(CCutscene& cutscene, int32_t index, const char* speaker,
                                               const char* file);
// 0: the action at the index took the text; 1: one found by the search did; 2: none matched.
int ImportSpeechText(CCutscene& cutscene, int32_t index, const char* speaker, const char* file,
                     const char16_t* text);
// The pattern ("?" any character, ignoring case) against the start of the speech file's base name;
// false without a file, true for a null pattern.
bool MatchesSamplePattern(const CCutsceneActionSpeech& action, const char* pattern);

// Reads a translated text file (UTF-16LE with FF FE) into the list; false when it cannot be opened,
// lacks the signature or has a malformed line (logged with its number).
bool ReadSpeechTextFile(const char* fileName, const char* mount, CSpeechTextList& list);
// The text of the sample (its base name; numbered "Enemy_" variants share the "Enemy_xx" text), or null.
const char16_t* FindSpeechText(const CSpeechTextList& list, const char* sampleName);

// Loads the cutscene and lets every action register the files it uses.
void CollectCutsceneFiles(const char* cutsceneFile);
// The list becomes the texts of the cutscene's speech actions that have one.
void CollectSpeechTexts(const char* cutsceneFile, CCutsceneTextList& list);
// The entries' texts go into the speech actions they name; the cutscene is saved back (not when it
// could not be loaded).
void ApplySpeechTexts(const char* cutsceneFile, const CCutsceneTextList& list);
// Builds a cutscene of speech lines from the sample list and the translated texts and saves it; false
// when an input cannot be read, a line is malformed or the save fails.
bool CreateSpeechCutscene(const char* sampleList, const char* textFile, const char* mount,
                          const char* cutsceneFile, const char* saveMount);

// The text between the next two double quotes; the position after the closing one, or null.
const char* ExtractQuoted(const char* source, std::string& out);
const char16_t* ExtractQuotedWide(const char16_t* source, std::u16string& out);
