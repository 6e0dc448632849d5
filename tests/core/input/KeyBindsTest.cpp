/*
 * Checks how key bindings are made from typed lines, kept in a chunk file and run when their keys
 * go down. Most tests share a fixture that mounts a program directory, writes sound or damaged
 * files built from nested chunks and passes the bindings two key-state arrays per frame. Text
 * meant for the script system lands in a recorder, and Take hands over what has gathered there.
 * What was saved is judged by the file's bytes or by loading it into a second object, so the first
 * object's memory cannot stand in for the file.
 */
#include "core/input/KeyBinds.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/storage/ChunkSaver.h"
#include "tests/core/input/ScriptRecorder.h"
#include "tests/core/storage/StorageFixture.h"
#include "tests/support/FileSizeLimit.h"

namespace {

using Texts = std::vector<std::string>;

// The value is copied in the machine's own byte order. On a little-endian machine Int32(16) is the
// bytes 10 00 00 00.
std::string Int32(int32_t value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

// The stored length counts the payload alone, not the eight bytes of tag and length before it.
// Chunk("numO", Int32(1)) is 12 bytes long with a stored length of 4, and inside a "kebd" group it
// adds all 12 to the group's length.
std::string Chunk(const std::string& tag, const std::string& payload) {
  return tag + Int32(static_cast<int32_t>(payload.size())) + payload;
}

class KeyBinds : public test::StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    // The empty file goes in before the mount so that the directory exists, while keybinds.bin
    // itself is still missing.
    Put("program/.keep", "");
    ASSERT_TRUE(fs_.MountDirectory("locals", Path("program").c_str()));
  }
  std::string File() const { return test::ReadFile(dir_ / "program" / "keybinds.bin"); }
  void PutFile(const std::string& bytes) { Put("program/keybinds.bin", bytes); }
  // One frame with the key (a scan code) down or up; the previous frame's state moves along.
  void Frame(CKeyBinds& binds, int key, bool down) {
    // The old state must be copied before the new one is filled, or both arrays would hold the
    // same keys and no press could be told from a held key. A frame has one key down at most, so
    // naming another key also releases the one held before. The key is an index and must lie in 0
    // to 255.
    previous_ = current_;
    current_.fill(0);
    if (down) current_[key] = 0x80;
    binds.RunBoundCommands(current_.data(), previous_.data());
  }

  test::CScriptRecorder script_;
  std::array<uint8_t, 256> current_{};
  std::array<uint8_t, 256> previous_{};
};

TEST_F(KeyBinds, BindQWritesTheChunkFileAndLoadingRestoresIt) {
  CKeyBinds binds;
  binds.ExecuteLine("bind q x");
  ASSERT_TRUE(binds.Save());
  // The command is stored with its terminating zero, which is why the string is built with an
  // explicit length of 2; without it the constructor would stop at the zero. The group's payload
  // is 12 + 12 + 10 = 34 bytes.
  const std::string expected = Chunk(
      "kebd", Chunk("numO", Int32(1)) + Chunk("keyN", Int32(16)) + Chunk("keyS", std::string("x\0", 2)));
  EXPECT_EQ(File(), expected);

  CKeyBinds loaded;
  loaded.Load();
  ASSERT_EQ(loaded.GetBindings().size(), 1u);
  EXPECT_EQ(loaded.GetBindings()[0].key, 16);
  EXPECT_TRUE(loaded.GetBindings()[0].hasCommand);
  EXPECT_EQ(loaded.GetBindings()[0].command, "x");
  EXPECT_TRUE(script_.Take().empty());  // binding runs nothing
}

TEST_F(KeyBinds, BindLinesReplaceIgnoreCaseAndKeepEmptyBindings) {
  CKeyBinds binds;
  struct Step {
    const char* line;
    std::vector<std::pair<int, std::string>> after;  // "-" for no command
  };
  // Each step works on the list the steps before it left, so their order matters. A line that is
  // not a valid binding must leave the list unchanged, and a replaced binding goes to the end
  // instead of keeping its place.
  const Step steps[] = {
      {"bind q first", {{16, "first"}}},
      {"bind w walk()", {{16, "first"}, {17, "walk()"}}},
      {"BIND Q second one", {{17, "walk()"}, {16, "second one"}}},  // replaced, moved to the end
      {"bind w ", {{16, "second one"}, {17, "-"}}},                 // w keeps no command
      {"bind q", {{16, "second one"}, {17, "-"}}},                  // no blank after the name
      {"bind F1 x", {{16, "second one"}, {17, "-"}}},               // no such key name
      {"bind 0 zero", {{16, "second one"}, {17, "-"}, {11, "zero"}}},
  };
  for (const Step& step : steps) {
    binds.ExecuteLine(step.line);
    std::vector<std::pair<int, std::string>> now;
    for (const CKeyBinds::CBinding& b : binds.GetBindings()) {
      now.emplace_back(b.key, b.hasCommand ? b.command : "-");
    }
    EXPECT_EQ(now, step.after) << step.line;
  }
  ASSERT_TRUE(binds.Save());
  CKeyBinds loaded;
  loaded.Load();
  ASSERT_EQ(loaded.GetBindings().size(), 3u);
  // The saved order is 16, 17, 11, so index 1 is w: a binding without a command survives the file
  // as a binding and is not dropped.
  EXPECT_FALSE(loaded.GetBindings()[1].hasCommand);
  EXPECT_EQ(loaded.GetBindings()[2].command, "zero");
}

TEST_F(KeyBinds, BoundCommandsRunOncePerPressNotWhileHeld) {
  CKeyBinds binds;
  binds.ExecuteLine("bind q Jump");
  binds.ExecuteLine("bind e ");
  // The first frame runs Jump, the next two only hold the key, and the release lets the fifth
  // frame run it again. The last frame presses e and lets go of q, which adds nothing.
  Frame(binds, 16, true);
  Frame(binds, 16, true);
  Frame(binds, 16, true);
  Frame(binds, 16, false);
  Frame(binds, 16, true);
  Frame(binds, 18, true);  // e has no command
  EXPECT_EQ(script_.Take(), (Texts{"Jump()", "Jump()"}));
}

TEST_F(KeyBinds, LinesRunAsScriptTextWithCallsMadeOfBareNames) {
  CKeyBinds binds;
  // Only a bare name gets "()" added; a line that already holds a call or an assignment passes
  // unchanged. A lone "-" clears the run flag instead of running text, and "bin" shows that a part
  // of the word "bind" is still an ordinary name.
  binds.ExecuteLine("OpenInventory");
  binds.ExecuteLine("gDebug:MakeScreenshot()");
  binds.ExecuteLine("x = 1");
  binds.ExecuteLine("-");
  binds.ExecuteLine("bin");
  EXPECT_EQ(script_.Take(),
            (Texts{"OpenInventory()", "gDebug:MakeScreenshot()", "x = 1", "<run flag cleared>", "bin()"}));
}

TEST_F(KeyBinds, WithoutAScriptSystemALineIsLogged) {
  SetScriptTextHooks(nullptr);
  CKeyBinds binds;
  binds.ExecuteLine("Quit");
  EXPECT_TRUE(Logged("No script system: 'Quit()' not run"));
  // The hooks are set through a free function, not per object, so the recorder is put back before
  // the test ends.
  SetScriptTextHooks(&script_);
}

TEST_F(KeyBinds, ACommandOfAnyLengthRunsWhole) {
  // The command goes straight into the file, so its 5000 letters pass through Load and the run
  // step without being typed as a line.
  const std::string command(5000, 'a');
  PutFile(Chunk("kebd", Chunk("numO", Int32(1)) + Chunk("keyN", Int32(16)) +
                            Chunk("keyS", command + std::string(1, '\0'))));
  CKeyBinds binds;
  binds.Load();
  Frame(binds, 16, true);
  EXPECT_EQ(script_.Take(), Texts{command + "()"});
}

TEST_F(KeyBinds, DamagedFilesGiveWhatTheyHoldAndOddKeyCodesNeverRun) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t bindings;
  };
  // One complete binding of q to "a", the only command that may run in the cases below.
  const std::string pair = Chunk("keyN", Int32(16)) + Chunk("keyS", std::string("a\0", 2));
  // The count is a limit, not a promise: reading ends at the last pair present, and a negative or
  // absent count gives none. The truncated file is cut after byte 30, while the value of "keyN"
  // fills bytes 28 to 31, so not even the key is whole. Codes 300 and -1 stay in the list although
  // they have no place in the 256 entries of state.
  const Case cases[] = {
      {"count far beyond the pairs", Chunk("kebd", Chunk("numO", Int32(1'000'000'000)) + pair), 1},
      {"negative count", Chunk("kebd", Chunk("numO", Int32(-4)) + pair), 0},
      {"no count", Chunk("kebd", pair), 0},
      {"no group", Chunk("abcd", pair), 0},
      {"key codes outside the state",
       Chunk("kebd", Chunk("numO", Int32(2)) + Chunk("keyN", Int32(300)) +
                         Chunk("keyS", std::string("b\0", 2)) + Chunk("keyN", Int32(-1)) +
                         Chunk("keyS", std::string("c\0", 2))),
       2},
      {"truncated", Chunk("kebd", Chunk("numO", Int32(1)) + pair).substr(0, 30), 0},
  };
  for (const Case& c : cases) {
    PutFile(c.bytes);
    CKeyBinds binds;
    binds.ExecuteLine("bind z stale");  // Load replaces what was there
    binds.Load();
    EXPECT_EQ(binds.GetBindings().size(), c.bindings) << c.name;
    // Every key goes from up to down at once, so each binding with a usable code runs. A leftover
    // "stale()" or a command of code 300 or -1 would show up in the recorder.
    current_.fill(0x80);
    previous_.fill(0);
    binds.RunBoundCommands(current_.data(), previous_.data());
    for (const std::string& line : script_.Take()) EXPECT_EQ(line, "a()") << c.name;
  }
}

// A save that cannot be written whole (the file size limit here, as a full disk or a kill) keeps the
// previous bindings file as it was and says so.
TEST_F(KeyBinds, AFailedSaveKeepsThePreviousFileAndIsReported) {
  CKeyBinds binds;
  binds.ExecuteLine("bind q x");
  ASSERT_TRUE(binds.Save());
  const std::string before = File();
  // The first file takes 42 bytes and fits under the limit of 64. Each of these commands has 41
  // characters, so one binding alone needs 12 + 8 + 42 = 62 bytes and the eight together go far
  // beyond it.
  for (const char* key : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
    binds.ExecuteLine(("bind " + std::string(key) + " SomeRatherLongScriptFunctionName(1, 2, 3)").c_str());
  }
  {
    // The inner block keeps the limit to this one Save.
    test::CFileSizeLimit limit(64);
    EXPECT_FALSE(binds.Save());
  }
  EXPECT_EQ(File(), before);
  EXPECT_TRUE(Logged("Cannot save the key bindings to keybinds.bin; the previous ones are kept"));
  CKeyBinds loaded;
  loaded.Load();
  ASSERT_EQ(loaded.GetBindings().size(), 1u);
  EXPECT_EQ(loaded.GetBindings()[0].command, "x");
}

// A damaged file is kept as "keybinds.bin.bad" before the next save puts other bindings in its place; a
// sound file, even one with key codes no key has, is not.
TEST_F(KeyBinds, ADamagedFileIsKeptAsBadBeforeASaveReplacesIt) {
  const std::string pair = Chunk("keyN", Int32(16)) + Chunk("keyS", std::string("a\0", 2));
  // Damage means that the chunks do not deliver what they announce, such as a count of 3 with one
  // pair. A count of 0 is sound, and so is code 300, since its chunks are complete.
  const struct {
    const char* name;
    std::string bytes;
    bool damaged;
  } cases[] = {
      {"sound", Chunk("kebd", Chunk("numO", Int32(1)) + pair), false},
      {"key code outside the state",
       Chunk("kebd",
             Chunk("numO", Int32(1)) + Chunk("keyN", Int32(300)) + Chunk("keyS", std::string(1, '\0'))),
       false},
      {"no bindings", Chunk("kebd", Chunk("numO", Int32(0))), false},
      {"count beyond the pairs", Chunk("kebd", Chunk("numO", Int32(3)) + pair), true},
      {"negative count", Chunk("kebd", Chunk("numO", Int32(-4)) + pair), true},
      {"no count", Chunk("kebd", pair), true},
      {"no group", Chunk("abcd", pair), true},
      {"a key without its command", Chunk("kebd", Chunk("numO", Int32(1)) + Chunk("keyN", Int32(16))), true},
      {"truncated", Chunk("kebd", Chunk("numO", Int32(1)) + pair).substr(0, 30), true},
      {"empty", "", true},
      {"text", "bind q x\n", true},
  };
  const std::filesystem::path bad = dir_ / "program" / "keybinds.bin.bad";
  for (const auto& c : cases) {
    // A copy left by the case before would make the existence check below pass or fail for the
    // wrong file.
    std::filesystem::remove(bad);
    PutFile(c.bytes);
    CKeyBinds binds;
    binds.Load();
    // The copy is already there after Load, before anything is saved.
    EXPECT_EQ(std::filesystem::exists(bad), c.damaged) << c.name;
    // The added binding makes the new file differ from the damaged one, so the check on the file's
    // bytes can tell that it was replaced.
    binds.ExecuteLine("bind w other");
    ASSERT_TRUE(binds.Save()) << c.name;
    if (c.damaged) {
      EXPECT_EQ(test::ReadFile(bad), c.bytes) << c.name;
      EXPECT_NE(File(), c.bytes) << c.name;
    }
  }
  EXPECT_TRUE(
      Logged("Cannot read the key bindings file keybinds.bin; it is kept as keybinds.bin.bad and the "
             "bindings read before the damage are used"));
}

TEST_F(KeyBinds, AMissingFileLeavesNoBindings) {
  CKeyBinds binds;
  binds.ExecuteLine("bind q x");
  // Load empties the list even when there is no file to read.
  binds.Load();
  EXPECT_TRUE(binds.GetBindings().empty());
}

TEST(KeyBindsCompletion, WalksTheMatchesOfThePrefixIgnoringCase) {
  CKeyBinds binds;
  for (const char* entry : {"gDebug", "gGame", "Quit", "GDEBUGX"}) binds.AddCompletion(entry);
  // Matches come in the order they were added, with "gGame" passed over, and a null pointer ends
  // the walk.
  binds.BeginCompletion("gde");
  EXPECT_STREQ(binds.NextCompletion(), "gDebug");
  EXPECT_STREQ(binds.NextCompletion(), "GDEBUGX");
  EXPECT_EQ(binds.NextCompletion(), nullptr);
  // An empty prefix matches from the first entry on, and each new start forgets how far the last
  // walk had come.
  binds.BeginCompletion("");
  EXPECT_STREQ(binds.NextCompletion(), "gDebug");
  binds.BeginCompletion("none");
  EXPECT_EQ(binds.NextCompletion(), nullptr);
}

// The codes follow the keyboard's layout, not the alphabet: 9 is 10, and 0 comes after it as 11. A
// name that is not exactly one letter or digit gives -1.
TEST(KeyBindsNames, LettersAndDigitsInAnyCase) {
  EXPECT_EQ(CKeyBinds::KeyCodeOfName("w"), 17);
  EXPECT_EQ(CKeyBinds::KeyCodeOfName("W"), 17);
  EXPECT_EQ(CKeyBinds::KeyCodeOfName("m"), 50);
  EXPECT_EQ(CKeyBinds::KeyCodeOfName("9"), 10);
  EXPECT_EQ(CKeyBinds::KeyCodeOfName("ww"), -1);
  EXPECT_EQ(CKeyBinds::KeyCodeOfName(""), -1);
  EXPECT_EQ(CKeyBinds::KeyCodeOfName("-"), -1);
}

}  // namespace
