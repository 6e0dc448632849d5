/*
 * Writes small ZAP packs and checks them from both sides: the exact bytes of the file, and what
 * comes back when the file is mounted or opened as a drive. Tests that go through fs_ write a
 * pack, mount it under a name and then read by that name; the lookup and listing tests open a
 * CZapDrive on the file directly. The damage test takes the bytes of one good pack, spoils them in
 * one place for each table row, and expects either the mount or a later lookup to refuse them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/storage/FileFinder.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/ZapDrive.h"
#include "tests/core/storage/PackFixture.h"

namespace {

using test::CPackItem;
using test::PutWord;
using test::Word;

class Zap : public test::PackFixture {
 protected:
  static std::vector<std::string> List(CFileDrive& drive, const std::string& folder,
                                       const std::string& pattern) {
    return test::ListDrive(drive, folder, pattern);
  }
  // A pack of a few files of both kinds, its bytes, and its drive.
  std::string MakeSample() {
    // Sub and sub must end up as one folder, and a.txt, ab and abc share beginnings, so a lookup
    // that compared only a prefix would find the wrong file. ASSERT_TRUE cannot stand here,
    // because it returns without a value and this function returns a string.
    EXPECT_TRUE(WritePack("sample.zap", {{"a.txt", "alpha"},
                                         {"ab", "short"},
                                         {"abc", "longer"},
                                         {"Sub\\B.txt", std::string(70000, 'b') + "end", true},
                                         {"sub\\raw.bin", "raw bytes", false},
                                         {"sub\\deeper\\c.dat", "c"},
                                         {"empty.txt", ""}}));
    return test::ReadFile(Path("sample.zap"));
  }
};

using Names = std::vector<std::string>;

TEST_F(Zap, PackWrittenFromASetHasTheTrailerAndGivesBackTheBytes) {
  const std::string bytes = MakeSample();
  ASSERT_GE(bytes.size(), kZapTrailerSize);
  // Needs the size check before it: this unsigned subtraction would wrap for a shorter file.
  const size_t trailer = bytes.size() - kZapTrailerSize;
  // The trailer is five words: magic, version, position of the first directory record, position of
  // the root record, size of the largest file table.
  EXPECT_EQ(Word(bytes, trailer), 0x20031031u);
  EXPECT_EQ(Word(bytes, trailer + 4), 4u);
  const uint32_t directoryStart = Word(bytes, trailer + 8);
  const uint32_t root = Word(bytes, trailer + 12);
  EXPECT_LE(directoryStart, root);
  EXPECT_LT(root, trailer);
  EXPECT_NE(Word(bytes, trailer + 16), 0u);

  ASSERT_TRUE(fs_.MountArchive("packed", Path("sample.zap").c_str()));
  EXPECT_EQ(Text("a.txt", "packed"), "alpha");
  EXPECT_EQ(Text("ab", "packed"), "short");
  EXPECT_EQ(Text("abc", "packed"), "longer");
  // Compared inside EXPECT_TRUE, so a mismatch does not print two strings of 70003 characters.
  EXPECT_TRUE(Text("sub\\b.txt", "packed") == std::string(70000, 'b') + "end");
  // Lookup ignores case and takes either slash, with or without a leading one.
  EXPECT_TRUE(Text("SUB/B.TXT", "packed") == std::string(70000, 'b') + "end");
  EXPECT_EQ(Text("\\Sub\\Raw.bin", "packed"), "raw bytes");
  EXPECT_EQ(Text("sub\\deeper\\C.DAT", "packed"), "c");
  // Names must match in full: a begins three of the root's names and abcd continues one. The
  // folder counts too, as a.txt exists only in the root.
  EXPECT_EQ(Text("a", "packed"), "<missing>");
  EXPECT_EQ(Text("sub\\a.txt", "packed"), "<missing>");
  EXPECT_EQ(Text("abcd", "packed"), "<missing>");
  // The source's dates travel with the files.
  EXPECT_EQ(fs_.GetFileTime("sub\\raw.bin", nullptr, "packed"),
            fs_.GetFileTime("sub\\raw.bin", nullptr, "src"));
  // Without this, the comparison above would also hold if both dates were 0.
  EXPECT_NE(fs_.GetFileTime("sub\\raw.bin", nullptr, "packed"), 0u);
}

TEST_F(Zap, PackLayoutIsFieldByField) {
  ASSERT_TRUE(WritePack("two.zap", {{"a.txt", "A", false}, {"sub\\b.txt", "BB", false}}));
  // The dates depend on when the source files were written, so they are read from there and not
  // spelled out.
  const uint32_t dateA = fs_.GetFileTime("a.txt", nullptr, "src");
  const uint32_t dateB = fs_.GetFileTime("sub\\b.txt", nullptr, "src");
  // Both files are stored raw, so the data area is their bytes back to back: A at 0, BB at 1.
  std::string expected = "ABB";
  auto put32 = [&](uint32_t v) {
    // Lowest byte first: 0x20031031 is written as 31 10 03 20.
    for (int i = 0; i < 4; ++i) expected += static_cast<char>(v >> (8 * i));
  };
  auto put16 = [&](uint32_t v) {
    expected += static_cast<char>(v);
    expected += static_cast<char>(v >> 8);
  };
  auto fileTable = [&](const std::string& name, uint32_t data, uint32_t size, uint32_t date) {
    // The offset of the entry, counted from the start of the table, so it points just past these 4
    // bytes.
    put32(4);
    expected += static_cast<char>(name.size());
    expected += name;
    // Six words make 24 bytes; with the offset, the length byte and a name of five characters the
    // table takes 4 + 1 + 5 + 24 = 34.
    for (uint32_t w : {data, size, size, date, 0u, 0u}) put32(w);
  };
  // The subfolder's table comes first, then the root's.
  fileTable("b.txt", 1, 2, dateB);  // at 3, 34 bytes
  fileTable("a.txt", 0, 1, dateA);  // at 37, 34 bytes
  // The subfolder's record (at 71), then the root's (at 79) with its one name entry.
  put16(0);
  put16(1);
  // No subfolders, one file, its table at 3: the record takes 8 bytes, which puts the root at 79.
  put32(3);
  put16(1);
  put16(1);
  put32(37);
  // This offset counts from its own position, 79 + 8 = 87, so the name entry is at 91: length,
  // name, then the position of the subfolder's record.
  put32(4);
  expected += '\3';
  expected += "sub";
  put32(71);
  // The trailer starts at 99 and ends the file at 119. Both file tables take 34 bytes, so 34 is
  // also the largest.
  for (uint32_t w : {0x20031031u, 4u, 71u, 79u, 34u}) put32(w);
  EXPECT_EQ(test::ReadFile(Path("two.zap")), expected);
}

TEST_F(Zap, LookupsFoldersEmptyFilesAndListings) {
  MakeSample();
  CZapDrive drive(Absolute("sample.zap"));
  ASSERT_TRUE(drive.IsOk());
  CFileInfo info;
  ASSERT_TRUE(drive.GetFileInfo("\\sub", info));
  EXPECT_EQ(info.isDirectory, 1);
  EXPECT_EQ(info.size, 0u);
  EXPECT_EQ(info.dosDateTime, 0u);
  ASSERT_TRUE(drive.GetFileInfo("\\ab", info));
  EXPECT_EQ(info.isDirectory, 0);
  EXPECT_EQ(info.size, 5u);
  ASSERT_TRUE(drive.GetFileInfo("", info));
  EXPECT_EQ(info.isDirectory, 1);
  // A folder can be found but not opened. An empty file does open, as the one shared null stream,
  // hence the comparison by address.
  EXPECT_EQ(drive.OpenFile("\\sub", true), nullptr);
  EXPECT_EQ(drive.OpenFile("\\empty.txt", true).get(), GetNullFileStream());
  EXPECT_TRUE(drive.Exists("SUB\\DEEPER"));
  EXPECT_FALSE(drive.Exists("\\sub\\deeper\\c"));

  // Folders come first, with a slash behind the name, then the files. The merged folder shows the
  // spelling of the item that named it first.
  EXPECT_EQ(List(drive, "", ""), (Names{"Sub/", "a.txt", "ab", "abc", "empty.txt"}));
  EXPECT_EQ(List(drive, "", "*.txt"), (Names{"a.txt", "empty.txt"}));
  EXPECT_EQ(List(drive, "sub", ""), (Names{"deeper/", "B.txt", "raw.bin"}));
  // The pattern filters folder names as well as file names.
  EXPECT_EQ(List(drive, "sub", "d*"), (Names{"deeper/"}));
  EXPECT_EQ(List(drive, "sub\\deeper", "*.dat"), (Names{"c.dat"}));
  EXPECT_EQ(List(drive, "nothing", ""), (Names{}));

  // The iterator's own errors.
  CFileFinder finder;
  CFindResult result;
  // This finder has not been through FindFirst, so it holds no opaque0 to continue from.
  EXPECT_FALSE(drive.FindNext(finder, result));
  EXPECT_TRUE(Logged("Blad iteratora plikow (ZAP), opaque0 nie jest ustawiony."));
  ASSERT_TRUE(drive.FindFirst(finder, result));
  // FindFirst has set opaque0 by now, which leaves opaque1 to be refused; the root has just one
  // subfolder.
  finder.currentIsDirectory = true;
  finder.opaque1 = 7;
  EXPECT_FALSE(drive.FindNext(finder, result));
  EXPECT_TRUE(Logged("Blad iteratora plikow (ZAP), opaque1 ma bledna wartosc 7."));
}

TEST_F(Zap, ListingTwoSubfoldersAndThreeFilesByPattern) {
  ASSERT_TRUE(WritePack(
      "l.zap", {{"one.txt\\x", "1"}, {"two\\y", "2"}, {"a.txt", "a"}, {"b.dat", "b"}, {"c.TXT", "c"}}));
  CZapDrive drive(Absolute("l.zap"));
  ASSERT_TRUE(drive.IsOk());
  // The folder one.txt passes the pattern and two does not; c.TXT shows that matching ignores
  // case.
  EXPECT_EQ(List(drive, "", "*.txt"), (Names{"one.txt/", "a.txt", "c.TXT"}));
}

TEST_F(Zap, StreamsSeekReadInPiecesAndPushBack) {
  std::string big;
  // Neighbouring bytes differ, so a position that is off by one gives a wrong letter.
  for (int i = 0; i < 50000; ++i) big += static_cast<char>('a' + i % 23);
  ASSERT_TRUE(WritePack("s.zap", {{"deflated.bin", big, true}, {"raw.bin", big, false}}));
  ASSERT_TRUE(fs_.MountArchive("s", Path("s.zap").c_str()));
  for (const char* name : {"deflated.bin", "raw.bin"}) {
    SCOPED_TRACE(name);
    CInputFile file(name, 1, nullptr, "s");
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.IsCompressed(), std::string(name) == "deflated.bin");
    std::string first(big.size() / 2, '\0');
    std::string second(big.size() - first.size(), '\0');
    ASSERT_TRUE(file.Read(first.data(), static_cast<int32_t>(first.size())));
    ASSERT_TRUE(file.Read(second.data(), static_cast<int32_t>(second.size())));
    EXPECT_TRUE(first + second == big);
    // The end shows as soon as the last byte is read, without a failed read first.
    EXPECT_TRUE(file.IsEof());
    char c;
    EXPECT_FALSE(file.Read(&c, 1));

    CFileStream& stream = file.GetStream();
    ASSERT_TRUE(stream.Seek(0));
    std::string whole(big.size(), '\0');
    ASSERT_TRUE(file.Read(whole.data(), static_cast<int32_t>(whole.size())));
    EXPECT_TRUE(whole == big);

    // Forward, backward, to the end, beyond it.
    ASSERT_TRUE(stream.Seek(40000));
    ASSERT_TRUE(stream.ReadChar(c));
    EXPECT_EQ(c, big[40000]);
    ASSERT_TRUE(stream.Seek(3));
    EXPECT_EQ(stream.Tell(), 3);
    ASSERT_TRUE(stream.ReadChar(c));
    EXPECT_EQ(c, big[3]);
    // 0xFF is -1 in a signed char, so it must not be mistaken for having nothing pushed back. It
    // also has to clear the end state if there is one, and it uses up no byte of the file: reading
    // goes on at 4.
    stream.UngetChar('\xFF');
    EXPECT_FALSE(stream.IsEof());
    ASSERT_TRUE(stream.ReadChar(c));
    EXPECT_EQ(c, '\xFF');
    ASSERT_TRUE(stream.ReadChar(c));
    EXPECT_EQ(c, big[4]);
    // The size itself is a valid position, one more is refused.
    EXPECT_TRUE(stream.Seek(static_cast<uint32_t>(big.size())));
    EXPECT_TRUE(stream.IsEof());
    EXPECT_FALSE(stream.ReadChar(c));
    EXPECT_FALSE(stream.Seek(static_cast<uint32_t>(big.size()) + 1));
  }
}

TEST_F(Zap, ReadsAtTheRangeEndsAndPastTheEnd) {
  std::string content;
  for (int i = 0; i < 50000; ++i) content += static_cast<char>('a' + (i * 7) % 26);
  ASSERT_TRUE(WritePack("r.zap", {{"deflated.bin", content, true}, {"raw.bin", content, false}}));
  ASSERT_TRUE(fs_.MountArchive("r", Path("r.zap").c_str()));
  const uint32_t size = static_cast<uint32_t>(content.size());
  // Traced for {size - 10, 11, 10}: ten bytes arrive, Read returns false, the buffer keeps its #
  // from index 10 on, and the position ends at 50000 with IsEof true. A count of 0 succeeds
  // without moving. The rows around 8192 read across that offset and read more than that many
  // bytes in one call.
  struct Case {
    uint32_t from;
    int32_t count;
    int32_t got;  // the bytes that arrive; the read is true when all count do
  } cases[] = {
      {0, 0, 0},        {0, 1, 1},           {8191, 2, 2},        {8192, 9000, 9000},
      {size - 1, 1, 1}, {size - 10, 10, 10}, {size - 10, 11, 10}, {size - 10, 20000, 10},
      {size, 1, 0},     {0, 50000, 50000},   {0, 50001, 50000},
  };
  for (const char* name : {"deflated.bin", "raw.bin"}) {
    CInputFile file(name, 1, nullptr, "r");
    ASSERT_TRUE(file.IsOpen());
    CFileStream& stream = file.GetStream();
    // A raw file's bytes are handed out in place; a deflated one has none to hand out.
    const uint8_t* view = stream.GetView();
    if (std::string(name) == "raw.bin") {
      // Fatal on failure, because the next line reads size bytes through the pointer.
      ASSERT_NE(view, nullptr);
      EXPECT_TRUE(std::string(reinterpret_cast<const char*>(view), size) == content);
    } else {
      EXPECT_EQ(view, nullptr);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + " from " + std::to_string(c.from) + " count " +
                   std::to_string(c.count));
      ASSERT_TRUE(stream.Seek(c.from));
      // A canary behind the requested bytes.
      std::string buffer(static_cast<size_t>(c.count) + 16, '#');
      EXPECT_EQ(stream.Read(buffer.data(), c.count), c.got == c.count);
      // With from equal to the size this compares zero characters at the very end of content, a
      // start that compare still accepts.
      EXPECT_TRUE(buffer.compare(0, c.got, content, c.from, c.got) == 0);
      // The content is lower-case letters only, so a byte written past the end cannot pass for a
      // #.
      EXPECT_EQ(buffer.find_first_not_of('#', c.got), std::string::npos);
      // A short read advances by the bytes that arrived, not by the count asked for.
      EXPECT_EQ(stream.Tell(), static_cast<int32_t>(c.from + c.got));
      EXPECT_EQ(stream.IsEof(), c.from + c.got == size);
    }
    EXPECT_EQ(stream.GetView(), view);
  }
}

TEST_F(Zap, OpenStreamsOutliveTheUnmount) {
  ASSERT_TRUE(WritePack("u.zap", {{"f.txt", "still here"}}));
  ASSERT_TRUE(fs_.MountArchive("u", Path("u.zap").c_str()));
  CInputFile file("f.txt", 1, nullptr, "u");
  ASSERT_TRUE(file.IsOpen());
  // From here on the stream itself has to keep the pack's contents reachable.
  fs_.UnmountArchive("u");
  std::string text(file.GetSize(), '\0');
  ASSERT_TRUE(file.Read(text.data(), static_cast<int32_t>(text.size())));
  EXPECT_EQ(text, "still here");
}

// A pack whose bytes were changed: the mount or the lookup fails with its message, nothing reads
// outside the file.
struct CDamage {
  const char* what;
  // Edits a copy of the good pack in place. The lambdas capture nothing, so they convert to this
  // plain pointer.
  void (*change)(std::string& bytes);
  bool mounts;
  const char* message;  // a logged line, or "" when the refusal is silent
};

// Needs at least kZapTrailerSize bytes, or the subtraction wraps.
size_t TrailerAt(const std::string& bytes) {
  return bytes.size() - kZapTrailerSize;
}

// Damage to the trailer, the root's counts or the root's file table position fails the mount. Name
// entries, subfolder records and data positions are met only when something is looked up, so those
// packs mount first and log the bad directory later.
const CDamage kDamages[] = {
    {"magic", [](std::string& b) { PutWord(b, TrailerAt(b), 0x20031030); }, false,
     "Niewlasciwy magiczny numerek :) dla ZAP 537071664, powinno byc 537071665"},
    {"version 3", [](std::string& b) { PutWord(b, TrailerAt(b) + 4, 3); }, false,
     "Niewlasciwa wersja archuwum ZAP 3, powinna byc 4"},
    {"root beyond the trailer",
     [](std::string& b) { PutWord(b, TrailerAt(b) + 12, static_cast<uint32_t>(b.size())); }, false, ""},
    {"no largest table", [](std::string& b) { PutWord(b, TrailerAt(b) + 16, 0); }, false, ""},
    {"root at the trailer",
     [](std::string& b) { PutWord(b, TrailerAt(b) + 12, static_cast<uint32_t>(TrailerAt(b))); }, false, ""},
    {"shorter than a trailer", [](std::string& b) { b.resize(19); }, false, ""},
    {"cut off", [](std::string& b) { b.resize(b.size() - 7); }, false, ""},
    {"root counts beyond the directory",
     [](std::string& b) {
       // The record starts with the 16-bit number of subfolders, which becomes 65535 here.
       const uint32_t root = Word(b, TrailerAt(b) + 12);
       b[root] = '\xFF';
       b[root + 1] = '\xFF';
     },
     false, ""},
    {"name entry offset",
     [](std::string& b) {
       const uint32_t root = Word(b, TrailerAt(b) + 12);
       PutWord(b, root + 8, 0x7FFFFFF0);
     },
     true, "bledne dane katalogu"},
    {"name length",
     [](std::string& b) {
       const uint32_t root = Word(b, TrailerAt(b) + 12);
       // The first name offset leads to the entry, which starts with its length byte. A name of
       // 255 characters would run past the trailer and the end of the file.
       const uint32_t entry = root + 8 + Word(b, root + 8);
       b[entry] = '\xFF';
     },
     true, "bledne dane katalogu"},
    {"subfolder record",
     [](std::string& b) {
       const uint32_t root = Word(b, TrailerAt(b) + 12);
       const uint32_t entry = root + 8 + Word(b, root + 8);
       // The position of the subfolder's record stands behind the length byte and the name. The
       // cast keeps a length above 127 from turning negative.
       PutWord(b, entry + 1 + static_cast<uint8_t>(b[entry]), 0xFFFFFFF0);
     },
     true, "bledne dane katalogu"},
    {"file table position",
     [](std::string& b) {
       const uint32_t root = Word(b, TrailerAt(b) + 12);
       PutWord(b, root + 4, 0xFFFFFF00);
     },
     false, ""},
    {"subfolder's file table position",
     [](std::string& b) {
       // The first record is the subfolder "d".
       PutWord(b, Word(b, TrailerAt(b) + 8) + 4, 0xFFFFFF00);
     },
     true, "bledne dane katalogu"},
    {"data range",
     [](std::string& b) {
       // The root's only file, "f.txt": its data position.
       const uint32_t root = Word(b, TrailerAt(b) + 12);
       const uint32_t table = Word(b, root + 4);
       const uint32_t entry = table + Word(b, table);
       // One length byte and the five characters of f.txt come before the data position.
       PutWord(b, entry + 1 + 5, 0xFFFFFF00);
     },
     true, "bledne dane katalogu"},
};

TEST_F(Zap, DamagedPacksAreRefusedCleanly) {
  // The damage table counts on this content: one root file with a name of five characters, and one
  // subfolder.
  ASSERT_TRUE(WritePack("good.zap", {{"f.txt", "file"}, {"d\\g.txt", "gee"}}));
  const std::string good = test::ReadFile(Path("good.zap"));
  int n = 0;
  for (const CDamage& damage : kDamages) {
    SCOPED_TRACE(damage.what);
    // Several rows log the same text, so what counts is the increase, not the presence.
    auto count = [&](const char* text) {
      int lines = 0;
      for (const std::string& line : Lines()) lines += line.find(text) != std::string::npos ? 1 : 0;
      return lines;
    };
    const int before = *damage.message ? count(damage.message) : 0;
    std::string bytes = good;
    damage.change(bytes);
    // A new name for each row, so the refusal looked for below cannot be an earlier row's line.
    const std::string name = "bad" + std::to_string(n++) + ".zap";
    test::WriteFile(dir_ / name, bytes);
    const bool mounted = fs_.MountArchive("bad", Path(name).c_str());
    EXPECT_EQ(mounted, damage.mounts);
    if (mounted) {
      // Every lookup, open and listing either fails or answers from inside the pack.
      Text("f.txt", "bad");
      Text("d\\g.txt", "bad");
      fs_.FileExists("d\\g.txt", nullptr, "bad");
      CFileFinder root("bad", nullptr);
      // Ending is part of the check: damaged entries must not keep the iteration going for ever.
      while (root.Next()) {
      }
      CFileFinder sub("bad\\d", nullptr);
      while (sub.Next()) {
      }
      fs_.UnmountArchive("bad");
    } else {
      EXPECT_TRUE(Logged("Nie mozna podlaczyc archiwum " + Absolute(name) + "."));
    }
    if (*damage.message) {
      // Exactly one new line, however many of the lookups meet the damage.
      EXPECT_EQ(count(damage.message), before + 1) << damage.message;
    }
  }
  // This comes from the row that sets the root to the file size. Its numbers are known only at run
  // time, so the table cannot hold the text.
  EXPECT_TRUE(Logged("Uszkodzony naglowek archiwum ZAP, wejscie do katalogu glownego " +
                     std::to_string(good.size()) + ", max. rozm. zbioru plikow " +
                     std::to_string(Word(good, TrailerAt(good) + 16))));
}

}  // namespace
