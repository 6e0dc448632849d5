// The speech text tools on files of the fixture's folder: the UTF-16 export with its sample list, the
// translated text files, the matching of texts to speech lines and the cutscene built from recorded
// samples.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneCharacterActions.h"
#include "cutscene/SpeechTexts.h"
#include "tests/scene/TemplateFixture.h"
#include "tests/sound/SoundFixture.h"

namespace {

// Checks the speech text functions end to end by writing real files into the fixture's folder,
// running a function on them and comparing bytes, log lines or the resulting speech actions. The
// fixture owns one cutscene that the helpers fill and the export and import tests work on, while
// the file-reading tests leave it empty. Text files are built as raw UTF-16LE bytes, so a test
// chooses for itself whether the FF FE signature is there. Log counts add up over a whole test, so
// a later count includes what earlier calls logged.
constexpr int kSampleRate = 22050;

// The UTF-16LE bytes of the text.
std::string Utf16(const std::u16string& text) {
  // Low byte first, and no signature: callers that need one put "\xFF\xFE" in front themselves.
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// Lines as the tools write them: each followed by CR LF.
std::string Lines16(const std::vector<std::u16string>& lines) {
  std::string bytes;
  for (const std::u16string& line : lines) bytes += Utf16(line + u"\r\n");
  return bytes;
}

// Adds two mounted folders, "sounds" and "texts", and an empty cutscene to the template fixture.
// The cutscene is made after the base set-up and released before the base tear-down, so it never
// outlives what the base provides.
class SpeechTexts : public test::TemplateFixture {
 protected:
  void SetUp() override {
    TemplateFixture::SetUp();
    std::filesystem::create_directories(dir_ / "sounds");
    std::filesystem::create_directories(dir_ / "texts");
    ASSERT_TRUE(fs_.MountDirectory("sounds", Path("sounds").c_str()));
    ASSERT_TRUE(fs_.MountDirectory("texts", Path("texts").c_str()));
    cutscene_ = std::make_unique<CCutscene>();
  }
  void TearDown() override {
    cutscene_.reset();
    TemplateFixture::TearDown();
  }
  void PutSpeech(const std::string& name, double seconds) {
    Put("sounds/" + name, test::OggBytes(test::Tone(1, kSampleRate, seconds, 300), 1, kSampleRate));
  }
  // Adds one speech action to the fixture's cutscene and returns it so that a test can look at it
  // later; no caller deletes it. With subtitles at 0 the export and the import pass the line over.
  CCutsceneActionSpeech* Speech(const char* character, const char* file, const char16_t* text,
                                int32_t subtitles = 1) {
    auto* speech = new CCutsceneActionSpeech();
    // SetSpeech takes the text before the file, the reverse of this helper's own order.
    speech->SetSpeech(character, text, file);
    speech->DisplaySubtitles = subtitles;
    cutscene_->AddAction(speech);
    return speech;
  }
  // Runs the export into two files of the folder; their bytes.
  const char* Export(const char* categories, std::string& text, std::string& samples) {
    std::FILE* textFile = std::fopen(Path("out.txt").c_str(), "wb");
    std::FILE* sampleFile = std::fopen(Path("out.lst").c_str(), "wb");
    const char* error = ExportSpeechTexts(*cutscene_, textFile, "intro", categories, sampleFile);
    // Both files must be closed before they are read back, or buffered output could still be
    // missing from the bytes compared.
    std::fclose(textFile);
    std::fclose(sampleFile);
    text = test::ReadFile(dir_ / "out.txt");
    samples = test::ReadFile(dir_ / "out.lst");
    return error;
  }
  // Counts the logged lines that contain the part, a line counting once however often the part
  // occurs in it.
  int Logged(const std::string& part) {
    int count = 0;
    for (const std::string& line : Lines()) count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
  }

  std::unique_ptr<CCutscene> cutscene_;
};

TEST_F(SpeechTexts, AnExportWritesEscapedUtf16LinesAndTheSampleList) {
  // The one sample file that exists here; its 1.5 seconds become the "1.50" of the export.
  PutSpeech("guard_01_hello.ogg", 1.5);
  Speech("Guard-3", "guard_01_hello.ogg", u"Hi\nthere");
  Speech("Cook", "cook_01.ogg", u"not exported", 0);
  Speech("Cook", "", u"no file");
  std::string text, samples;
  EXPECT_EQ(Export(nullptr, text, samples), nullptr);
  // Guard-3 loses its number, and the line break in the text becomes a backslash and an n, so one
  // speech stays on one line. Cook's first line is missing for want of subtitles, the second for
  // want of a file.
  EXPECT_EQ(text, Lines16({u"DIALOG_BEGIN", u"intro", u"guard_01_hello.ogg", u"1.50", u"Guard", u"Hi\\nthere",
                           u"DIALOG_END"}))
      << "no signature, every line ended by CR LF";
  // A sample of known length ends in a blank after the last tab; one whose length cannot be read
  // gets "NoLengthCheck" there, as the category test shows.
  EXPECT_EQ(samples, "\"sounds\\guard_01_hello.wav\"\t=\t\"guard_01_hello.ogg\"\t \n");
  EXPECT_EQ(Logged("Incomplete speech action: has speech file (0), has text message (1)"), 1);

  // Without any subtitled line nothing is written.
  cutscene_->DeleteActions();
  Speech("Cook", "cook_01.ogg", u"x", 0);
  EXPECT_EQ(Export(nullptr, text, samples), nullptr);
  // Not even the DIALOG_BEGIN and DIALOG_END frame appears.
  EXPECT_EQ(text, "");
}

TEST_F(SpeechTexts, CategoriesTakeTheLinesTheirPatternsMatchAndTheRestGoesToMisc) {
  // A category line is a quoted title followed by its pattern. Each question mark stands for
  // exactly one character: in Guard_1_x.ogg the two take "1_", the pattern's last underscore then
  // meets "x", and the line falls to the misc group.
  Put("texts/categories.txt", "\xFF\xFE" + Lines16({u"\"Guards\" Guard_??_"}));
  Speech("Guard-1", "guard_01_hello.ogg", u"one");
  Speech("Guard-2", "sounds\\Guard_22_x.ogg", u"two");
  Speech("Guard", "Guard_1_x.ogg", u"three");
  Speech("Guard", "", u"no file");
  std::string text, samples;
  EXPECT_EQ(Export(Path("texts/categories.txt").c_str(), text, samples), nullptr);
  // No sample file was put in the folder, hence the length -1.00. The folder in front of
  // Guard_22_x.ogg is dropped here and ignored by the pattern.
  EXPECT_EQ(text, Lines16({u"DIALOG_BEGIN", u"intro", u"COMMENT", u"Guards", u"guard_01_hello.ogg", u"-1.00",
                           u"Guard", u"one", u"Guard_22_x.ogg", u"-1.00", u"Guard", u"two", u"COMMENT",
                           u"Misc speeches", u"Guard_1_x.ogg", u"-1.00", u"Guard", u"three", u"DIALOG_END"}));
  // Unlike the text file, the sample list keeps the folder of the speech file and still puts
  // "sounds\" in front, which gives "sounds\sounds\" for the second line.
  EXPECT_EQ(samples,
            "\"sounds\\guard_01_hello.wav\"\t=\t\"guard_01_hello.ogg\"\t \"NoLengthCheck\"\n"
            "\"sounds\\sounds\\Guard_22_x.wav\"\t=\t\"sounds\\Guard_22_x.ogg\"\t \"NoLengthCheck\"\n"
            "\"sounds\\Guard_1_x.wav\"\t=\t\"Guard_1_x.ogg\"\t \"NoLengthCheck\"\n");
  EXPECT_EQ(Logged("Incomplete speech action"), 0) << "a line without file matches no category";
  EXPECT_STREQ(Export(Path("texts/missing.txt").c_str(), text, samples),
               "Error while building category array");
}

TEST_F(SpeechTexts, ALongLineIsCutAtTheLimitWithAWarning) {
  // One unit short of the limit, so the break, two units once escaped, has room for just one of
  // them.
  std::u16string longText(kSpeechLineUnits - 1, u'a');
  longText += u"\nb";
  std::FILE* out = std::fopen(Path("long.txt").c_str(), "wb");
  WriteSpeechLine(out, longText.c_str());
  std::fclose(out);
  const std::string bytes = test::ReadFile(dir_ / "long.txt");
  // The limit's worth of units plus CR and LF, two bytes each: the line end comes on top of the
  // limit, and the "b" is gone.
  ASSERT_EQ(bytes.size(), (kSpeechLineUnits + 2) * 2);
  EXPECT_EQ(bytes.substr(bytes.size() - 6), Utf16(u" \r\n")) << "the break that no longer fits is a blank";
  EXPECT_EQ(Logged("Warning: Single unicode line is too long."), 1);
  // An ANSI line that its escaped breaks take past the limit names itself.
  const std::string ansi = std::string(40000, 'c') + std::string(20000, '\n');
  out = std::fopen(Path("long-ansi.txt").c_str(), "wb");
  WriteSpeechLine(out, ansi.c_str());
  std::fclose(out);
  EXPECT_EQ(test::ReadFile(dir_ / "long-ansi.txt").size(), (kSpeechLineUnits + 2) * 2);
  EXPECT_EQ(Logged("Warning: Single line " + ansi.substr(0, 64)), 1);
  EXPECT_EQ(Logged("Warning: Converted line"), 0);
  // The one counted is still that of the first, UTF-16 line.
  EXPECT_EQ(Logged("Warning: Single unicode line is too long."), 1) << "no second unicode warning";
}

TEST_F(SpeechTexts, ATranslatedTextFileIsReadUpToItsFirstBlankLine) {
  const std::string bom = "\xFF\xFE";
  // The entry count is checked just for files that read successfully, and a null logged skips the
  // log check.
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    size_t entries;
    const char* logged;
  };
  // What stands before the first quote and after the sample name is ignored, and a blank or a tab
  // may separate text and sample. A file holding nothing but the signature is valid and gives no
  // entries, while one without a signature is refused. A lone CR also ends a line, and the last
  // line needs no ending.
  const std::vector<Case> cases = {
      {"plain", bom + Lines16({u"1 \"Hello there\" guard_01_hello rest", u"\"Bye\"\tcook_02"}), true, 2,
       nullptr},
      {"nosig", Lines16({u"\"Hello\" a"}), false, 0, nullptr},
      {"empty", bom, true, 0, nullptr},
      {"blank", bom + Lines16({u"\"One\" a", u"", u"\"Two\" b"}), true, 1, nullptr},
      {"crOnly", bom + Utf16(u"\"One\" a\r\"Two\" b"), true, 2, nullptr},
      {"noQuote", bom + Lines16({u"\"One\" a", u"no quote here"}), false, 0,
       "Error in text message, file texts\\noQuote.txt, line 2."},
      {"open", bom + Lines16({u"\"unclosed a"}), false, 0,
       "Error in text message, file texts\\open.txt, line 1."},
      {"noSample", bom + Lines16({u"\"One\" a", u"\"Two\" b", u"\"Three\"  \t"}), false, 0,
       "Error in sample name, file texts\\noSample.txt, line 3."},
  };
  for (const Case& c : cases) {
    Put(std::string("texts/") + c.name + ".txt", c.bytes);
    CSpeechTextList list;
    // Here the folder is part of the name and the folder argument is null; the reads further down
    // pass the folder separately.
    const std::string file = std::string("texts\\") + c.name + ".txt";
    EXPECT_EQ(ReadSpeechTextFile(file.c_str(), nullptr, list), c.ok) << c.name;
    if (c.ok) EXPECT_EQ(list.size(), c.entries) << c.name;
    if (c.logged) EXPECT_EQ(Logged(c.logged), 1) << c.name;
  }
  CSpeechTextList list;
  ASSERT_TRUE(ReadSpeechTextFile("plain.txt", "texts", list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].text, u"Hello there");
  EXPECT_EQ(list[0].sample, "guard_01_hello");
  EXPECT_EQ(list[1].sample, "cook_02");
  EXPECT_FALSE(ReadSpeechTextFile("missing.txt", "texts", list));

  // A line past 5,119 characters keeps its first 5,119.
  std::u16string longText(6000, u'x');
  // Quote, 5,115 characters, quote, blank and "s" make exactly 5,119, so the cut falls right after
  // the first letter of the sample name.
  Put("texts/long.txt", bom + Lines16({u"\"" + longText.substr(0, 5115) + u"\" s" + longText}));
  CSpeechTextList cut;
  ASSERT_TRUE(ReadSpeechTextFile("long.txt", "texts", cut));
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].text.size(), 5115u);
  EXPECT_EQ(cut[0].sample, "s");
}

// A two-digit enemy number finds the entry written with "xx", so Enemy_07_alert and Enemy_12_alert
// both get the text of Enemy_xx_alert. The single digit of Enemy_7 is matched as it stands. Case
// and a leading folder make no difference.
TEST_F(SpeechTexts, NumberedEnemyLinesShareOneText) {
  CSpeechTextList list;
  for (const char* sample : {"Enemy_xx_alert", "Enemy_7", "guard_01"}) {
    CSpeechText entry;
    entry.sample = sample;
    entry.hasSample = true;
    // Widens the name character by character, which is enough because the names are plain ASCII.
    entry.text = std::u16string(u"text of ") + std::u16string(sample, sample + std::strlen(sample));
    list.push_back(entry);
  }
  struct Case {
    const char* sample;
    const char16_t* text;
  };
  for (const Case& c :
       {Case{"Enemy_07_alert", u"text of Enemy_xx_alert"}, Case{"enemy_12_alert", u"text of Enemy_xx_alert"},
        Case{"sounds\\Enemy_33_alert", u"text of Enemy_xx_alert"}, Case{"Enemy_7", u"text of Enemy_7"},
        Case{"GUARD_01", u"text of guard_01"}, Case{"guard_02", nullptr}}) {
    const char16_t* text = FindSpeechText(list, c.sample);
    if (!c.text) {
      EXPECT_EQ(text, nullptr) << c.sample;
    } else {
      // Has to stop the test on null, since the next check builds a string from the pointer.
      ASSERT_NE(text, nullptr) << c.sample;
      EXPECT_EQ(std::u16string(text), c.text) << c.sample;
    }
  }
}

TEST_F(SpeechTexts, SpeakerNamesAndSamplePatterns) {
  struct Name {
    const char* character;
    const char* speaker;
  };
  // One trailing number goes together with the hyphens before it: A-1-2 keeps its "-1", Guard--3
  // loses both hyphens. Digits without a hyphen stay, and a bare hyphen at the end is dropped too.
  for (const Name& n : {Name{"Guard-12", "Guard"}, Name{"Guard-", "Guard"}, Name{"Guard12", "Guard12"},
                        Name{"A-1-2", "A-1"}, Name{"Guard--3", "Guard"}, Name{"", ""}})
    EXPECT_EQ(GetSpeakerName(n.character), n.speaker) << n.character;
  struct Pattern {
    const char* file;
    const char* pattern;
    bool matches;
  };
  // The pattern has to match the start of the file name after its folder, and whatever follows is
  // free. Guard_12 fails because it ends before the pattern's last underscore. A null pattern
  // accepts a speech that has a file, but not one without.
  for (const Pattern& p :
       {Pattern{"guard_01_hello.ogg", "Guard_??_", true}, Pattern{"Guard_22_x.ogg", "Guard_??_", true},
        Pattern{"Guard_1_x.ogg", "Guard_??_", false}, Pattern{"Guard_12", "Guard_??_", false},
        Pattern{"sounds\\guard_12_", "GUARD_", true}, Pattern{"any.ogg", nullptr, true},
        Pattern{"", nullptr, false}}) {
    CCutsceneActionSpeech speech;
    speech.SetSpeechFile(p.file);
    EXPECT_EQ(MatchesSamplePattern(speech, p.pattern), p.matches)
        << p.file << " " << (p.pattern ? p.pattern : "");
  }
}

// The result is 0 when the line at the index matches, 1 when another line had to be found and 2
// when none matches. Speaker and file must both agree, the speaker without its number.
TEST_F(SpeechTexts, AnImportedTextGoesToTheLineAtItsIndexOrTheFirstThatMatches) {
  CCutsceneActionSpeech* first = Speech("Guard-1", "guard_01.ogg", u"a");
  Speech("Cook", "cook_01.ogg", u"b", 0);  // without subtitles: never matched
  CCutsceneActionSpeech* second = Speech("Guard-2", "sounds\\guard_02.ogg", u"c");
  CCutsceneActionSpeech* third = Speech("Cook", "", u"d");
  // The index counts subtitled lines: Guard-2 is the third action but has index 1, because Cook's
  // line without subtitles is not counted.
  EXPECT_EQ(ImportSpeechText(*cutscene_, 1, "Guard", "GUARD_02.ogg", u"new\\nline"), 0);
  EXPECT_EQ(second->GetText(), u"new\\nline") << "no unescaping";
  EXPECT_EQ(ImportSpeechText(*cutscene_, 1, "Guard", "guard_01.ogg", u"x"), 1);
  EXPECT_EQ(first->GetText(), u"x");
  EXPECT_EQ(ImportSpeechText(*cutscene_, 0, "Cook", "cook_01.ogg", u"y"), 1) << "a line without file matches";
  EXPECT_EQ(third->GetText(), u"y");
  // Index -1 names no line and leaves just the search; the file exists here but the speaker does
  // not, so nothing matches.
  EXPECT_EQ(ImportSpeechText(*cutscene_, -1, "Nobody", "guard_01.ogg", u"z"), 2);
  EXPECT_EQ(FindSpeechActionForText(*cutscene_, -1, "Guard", "guard_02.ogg"), second);
}

TEST_F(SpeechTexts, ASpeechCutsceneIsBuiltFromTheSampleList) {
  PutSpeech("guard_01_hello.ogg", 1.5);
  PutSpeech("cook_02_bye.ogg", 0.5);
  // The quoted fields are speaker, default text and sample name without extension; anything before
  // the first or after the last is ignored. The blank line ends the list, so "Late" is not built.
  Put("texts/list.txt",
      "\"Guard-3\" \"Hello (default)\" \"guard_01_hello\"\r\n"
      "skipped \"Cook\"\t\"Bye now\"\t\"cook_02_bye\" rest\n"
      "\n"
      "\"Late\" \"after the blank\" \"late\"\n");
  // Translates the guard's sample alone, which leaves Cook with the default text from the list.
  Put("texts/texts.txt", "\xFF\xFE" + Lines16({u"\"Cześć\" guard_01_hello"}));
  CCutscene playing;
  ASSERT_TRUE(CreateSpeechCutscene("list.txt", "texts.txt", "texts", "built.cutscene", "texts"));
  // Checked before another cutscene is constructed below, which could itself change the current
  // one.
  EXPECT_EQ(CCutscene::CurrentCutscene, &playing) << "the building left the current cutscene alone";
  CCutscene built;
  built.Load("built.cutscene", "texts", false);
  ASSERT_EQ(built.GetActions().size(), 2u);
  const auto* guard = dynamic_cast<const CCutsceneActionSpeech*>(built.GetActions()[0]);
  const auto* cook = dynamic_cast<const CCutsceneActionSpeech*>(built.GetActions()[1]);
  ASSERT_TRUE(guard && cook);
  EXPECT_STREQ(guard->GetTargetName(), "Guard-3");
  EXPECT_STREQ(guard->GetSpeechFile(), "guard_01_hello.ogg");
  EXPECT_EQ(guard->GetText(), u"Cześć") << "the translation";
  EXPECT_EQ(cook->GetText(), u"Bye now") << "the default text";
  EXPECT_EQ(guard->TrackNumber, 1);
  EXPECT_EQ(cook->TrackNumber, 2);
  // Cook starts at 0 on a track of its own instead of after the guard's 1.5 seconds.
  EXPECT_EQ(cook->GetStartTime(), 0.0f);
  // The lengths come from the sample files, with a tolerance for the encoding.
  EXPECT_NEAR(guard->GetLength(), 1.5f, 0.01f);
  EXPECT_NEAR(cook->GetLength(), 0.5f, 0.01f);
  EXPECT_EQ(guard->Volume, 1.0f);
  EXPECT_EQ(guard->DisplaySubtitles, 1);
  EXPECT_EQ(guard->Sound3D, 0);
}

TEST_F(SpeechTexts, ABadSampleListOrTextFileBuildsNothing) {
  Put("texts/texts.txt", "\xFF\xFE" + Lines16({u"\"x\" y"}));
  Put("texts/nosig.txt", Lines16({u"\"x\" y"}));
  const std::string longSpeaker(260, 's');
  const std::string longSample(256, 'f');
  struct Case {
    const char* name;
    std::string list;
    const char* texts;
  };
  // In order: a third field that is never closed, a missing third field, a speaker of 260
  // characters, a sample name of 256, a text file without signature and a text file that does not
  // exist.
  const std::vector<Case> cases = {
      {"quote", "\"Guard\" \"text\" \"sample\n", "texts.txt"},
      {"fields", "\"Guard\" \"text\"\n", "texts.txt"},
      {"speaker", "\"" + longSpeaker + "\" \"t\" \"s\"\n", "texts.txt"},
      {"sample", "\"Guard\" \"t\" \"" + longSample + "\"\n", "texts.txt"},
      {"signature", "\"Guard\" \"t\" \"s\"\n", "nosig.txt"},
      {"notext", "\"Guard\" \"t\" \"s\"\n", "missing.txt"},
  };
  for (const Case& c : cases) {
    Put(std::string("texts/") + c.name + ".lst", c.list);
    const std::string out = std::string(c.name) + ".cutscene";
    EXPECT_FALSE(
        CreateSpeechCutscene((std::string(c.name) + ".lst").c_str(), c.texts, "texts", out.c_str(), "texts"))
        << c.name;
    // A failed build leaves no output file behind either.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "texts" / out)) << c.name;
  }
  // One each from the "speaker" and "sample" cases.
  EXPECT_EQ(Logged("a speaker or sample name is too long"), 2);
  EXPECT_FALSE(CreateSpeechCutscene("missing.lst", "texts.txt", "texts", "x.cutscene", "texts"));
  // The longest speaker and sample name still build.
  Put("texts/edge.lst", "\"" + std::string(259, 's') + "\" \"t\" \"" + std::string(255, 'f') + "\"\n");
  // Neither a sample file nor a translation exists for this name, and the build succeeds all the
  // same.
  EXPECT_TRUE(CreateSpeechCutscene("edge.lst", "texts.txt", "texts", "edge.cutscene", "texts"));
}

TEST_F(SpeechTexts, TextsGoOutOfAndBackIntoACutsceneFile) {
  Speech("Guard", "a.ogg", u"first");
  Speech("Guard", "b.ogg", nullptr);
  cutscene_->AddAction(CreateCutsceneAction("Lua script"));
  Speech("Cook", "c.ogg", u"third");
  const std::string path = Path("texts/talk.cutscene");
  ASSERT_EQ(cutscene_->Save(path.c_str(), nullptr), nullptr);
  CCutsceneTextList texts;
  // Collecting has to replace what the list held, so this entry must be gone afterwards.
  texts.push_back({7, u"stale"});
  CollectSpeechTexts(path.c_str(), texts);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].index, 0);
  EXPECT_EQ(texts[0].text, u"first");
  // This index is the position among all actions, the Lua script and the speech without text
  // included, unlike the import's count of subtitled lines.
  EXPECT_EQ(texts[1].index, 3);
  texts[0].text = u"erste";
  // An empty text clears the line, which has no text at all after loading.
  texts[1].text = u"";
  // Action 2 is the Lua script and 99 lies past the end; both entries are skipped without spoiling
  // the others.
  texts.push_back({2, u"not a speech line"});
  texts.push_back({99, u"no such line"});
  ApplySpeechTexts(path.c_str(), texts);
  CCutscene back;
  back.Load(path.c_str(), nullptr, false);
  ASSERT_EQ(back.GetActions().size(), 4u);
  EXPECT_EQ(static_cast<CCutsceneActionSpeech*>(back.GetActions()[0])->GetText(), u"erste");
  EXPECT_FALSE(static_cast<CCutsceneActionSpeech*>(back.GetActions()[3])->HasText());

  // A file that cannot be read is not written.
  Put("texts/broken.cutscene", "garbage");
  // The list still holds a usable entry for index 0, so it is the unreadable file that prevents
  // the write.
  ApplySpeechTexts(Path("texts/broken.cutscene").c_str(), texts);
  EXPECT_EQ(test::ReadFile(dir_ / "texts" / "broken.cutscene"), "garbage");
}

}  // namespace
