#include "core/storage/ChunkSaver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/core/storage/PackFixture.h"
#include "tests/core/value/StandInObjects.h"

namespace {

using test::ReadFile;

// Little-endian file bytes, built piece by piece.
struct CBytes {
  // Takes four bytes without looking for a terminator, so the tag must have at least four
  // characters.
  CBytes& Tag(const char* tag) {
    text.append(tag, 4);
    return *this;
  }
  // Copies the value as it lies in memory, so the expected bytes are little-endian just when the
  // machine is.
  CBytes& Int(int32_t value) {
    text.append(reinterpret_cast<const char*>(&value), 4);
    return *this;
  }
  CBytes& Raw(const std::string& bytes) {
    text += bytes;
    return *this;
  }
  std::string text;
};

// Physics as the chunk files see it: bodies and rag-doll elements owned by stand-in objects, joints
// between bodies.
class CStandInPhysics final : public CChunkPhysicsLinks {
 public:
  struct CBody {
    CBaseObject* owner;
    int32_t index;
  };
  struct CElement {
    CBaseObject* owner;
    int32_t index;
    std::string name;
  };
  // A joint made by a test points to its two bodies. One made by CreateJoint has null there and
  // keeps the references read from the file, which the test then examines.
  struct CJoint {
    CBody* first;
    CBody* second;
    int32_t type;
    ChunkBodyRef firstRef, secondRef;
  };

  // Installs itself as the global link for as long as it lives. It must be declared before the
  // first save or load that touches bodies, elements or joints, and two of them must not overlap.
  CStandInPhysics() { gChunkPhysicsLinks = this; }
  ~CStandInPhysics() override { gChunkPhysicsLinks = nullptr; }

  CBody* MakeBody(CBaseObject* owner, int32_t index) { return &bodies.emplace_back(CBody{owner, index}); }
  // The pointer handed out is really a CElement in disguise. Code may pass it around and compare
  // it, but the way to look inside is through Element().
  CRagDollElement* MakeElement(CBaseObject* owner, int32_t index, const char* name) {
    return reinterpret_cast<CRagDollElement*>(&elements.emplace_back(CElement{owner, index, name}));
  }
  static CElement* Element(CRagDollElement* element) { return reinterpret_cast<CElement*>(element); }

  CBaseObject* GetBodyOwner(void* body) override { return static_cast<CBody*>(body)->owner; }
  // A body asked for under the wrong owner has no index, shown as -1.
  int32_t GetBodyIndex(CBaseObject* owner, void* body) override {
    auto* b = static_cast<CBody*>(body);
    return b->owner == owner ? b->index : -1;
  }
  // Finds a body again by owner and index, the two things that survive in a file. After a load the
  // owner is a new object, so the body must have been made for that one.
  void* GetBodyByIndex(CBaseObject* owner, int32_t index) override {
    for (CBody& b : bodies) {
      if (b.owner == owner && b.index == index) return &b;
    }
    return nullptr;
  }
  CBaseObject* GetElementOwner(CRagDollElement* element) override { return Element(element)->owner; }
  int32_t GetElementIndex(CRagDollElement* element) override { return Element(element)->index; }
  const char* GetElementName(CRagDollElement* element) override { return Element(element)->name.c_str(); }
  CRagDollElement* GetElementByIndex(CBaseObject* owner, int32_t index) override {
    for (CElement& e : elements) {
      if (e.owner == owner && e.index == index) return reinterpret_cast<CRagDollElement*>(&e);
    }
    return nullptr;
  }
  CRagDollElement* FindElement(CBaseObject* owner, const char* name) override {
    for (CElement& e : elements) {
      if (e.owner == owner && e.name == name) return reinterpret_cast<CRagDollElement*>(&e);
    }
    return nullptr;
  }
  int32_t GetJointType(void* joint) override { return static_cast<CJoint*>(joint)->type; }
  void GetJointBodies(void* joint, void*& first, void*& second) override {
    first = static_cast<CJoint*>(joint)->first;
    second = static_cast<CJoint*>(joint)->second;
  }
  // Keeps what it was given without looking up the bodies, so a test can see exactly which ids and
  // indices came out of the file.
  void* CreateJoint(const ChunkBodyRef& first, const ChunkBodyRef& second, int32_t type) override {
    return &joints.emplace_back(CJoint{nullptr, nullptr, type, first, second});
  }

  // A deque does not move its elements when one is added at the end, so the pointers given out by
  // the Make functions stay valid. A vector would break them as it grows.
  std::deque<CBody> bodies;
  std::deque<CElement> elements;
  std::deque<CJoint> joints;
};

// Lies behind the CBaseTemplate pointers that the class below hands out; its name is what a file
// stores in place of the pointer.
struct CTemplateStandIn {
  std::string name;
};

class CStandInTemplates final : public CChunkTemplateLinks {
 public:
  CStandInTemplates() { gChunkTemplateLinks = this; }
  ~CStandInTemplates() override { gChunkTemplateLinks = nullptr; }
  CBaseTemplate* Make(const char* name) {
    return reinterpret_cast<CBaseTemplate*>(&templates.emplace_back(CTemplateStandIn{name}));
  }
  CBaseTemplate* FindTemplate(const char* name) override {
    for (CTemplateStandIn& t : templates) {
      if (t.name == name) return reinterpret_cast<CBaseTemplate*>(&t);
    }
    return nullptr;
  }
  const char* GetTemplateName(const CBaseTemplate* tmpl) override {
    return reinterpret_cast<const CTemplateStandIn*>(tmpl)->name.c_str();
  }
  std::deque<CTemplateStandIn> templates;
};

// Where a file is read from: a loose file, or the same bytes as a raw or a deflated file of a pack.
enum class ESource { LOOSE, STORED, DEFLATED };
// Tests loop over these, since each source takes its own way through reading and seeking while the
// results have to be the same.
constexpr ESource kSources[] = {ESource::LOOSE, ESource::STORED, ESource::DEFLATED};
const char* SourceName(ESource source) {
  return source == ESource::LOOSE ? "loose" : (source == ESource::STORED ? "stored" : "deflated");
}

class ChunkFile : public test::PackFixture {
 protected:
  std::string File(const char* name = "test.chunk") const { return Path(name); }
  // Puts the bytes where the source keeps them and opens the saver there for reading.
  bool OpenFrom(ESource source, const std::string& bytes) {
    // A counter in the names keeps repeated calls within one test apart: the first uses "from0"
    // and "pack0", the next "from1" and "pack1", so no file or mount of an earlier pass is met
    // again.
    const std::string n = std::to_string(opened_++);
    if (source == ESource::LOOSE) {
      test::WriteFile(dir_ / ("from" + n + ".chunk"), bytes);
      return saver_.Open(1, Path("from" + n + ".chunk").c_str());
    }
    const std::string pack = "from" + n + ".zap", mount = "pack" + n;
    // The steps depend on each other, so the chain stops at the first that fails and the caller
    // sees false.
    return WritePack(pack, {{"f.chunk", bytes, source == ESource::DEFLATED}}) &&
           fs_.MountArchive(mount.c_str(), Path(pack).c_str()) &&
           saver_.Open(1, "f.chunk", nullptr, mount.c_str());
  }
  int opened_ = 0;
  // Looks for the piece within single log lines, so a test need not repeat the whole message with
  // its path or offset.
  bool Contains(const std::string& piece) {
    for (const std::string& line : Lines()) {
      if (line.find(piece) != std::string::npos) return true;
    }
    return false;
  }

  ChunkSaver saver_;
  test::CStandInResolver objects_;
};

TEST_F(ChunkFile, NestedGroupsAreSizedByWhatTheyEnclose) {
  ASSERT_TRUE(saver_.Open(0, File().c_str()));
  saver_.BeginChunk("A___");
  saver_.BeginChunk("B___");
  int32_t value = 0x11223344;
  saver_.SaveItem("ITEM", value);
  saver_.EndChunk("B___");
  saver_.EndChunk("A___");
  saver_.BeginChunk("EMPT");
  saver_.EndChunk("EMPT");
  saver_.BeginChunk("OPEN");  // never closed: keeps its placeholder
  ASSERT_TRUE(saver_.Close());
  // Sizes count what follows the 8-byte header. ITEM has 4 bytes, so B___ holds 8 + 4 = 12 and
  // A___ holds 8 + 12 = 20. The unclosed group keeps -1, which a reader can tell from the 0 of an
  // empty one.
  const std::string expected = CBytes()
                                   .Tag("A___")
                                   .Int(20)
                                   .Tag("B___")
                                   .Int(12)
                                   .Tag("ITEM")
                                   .Int(4)
                                   .Int(0x11223344)
                                   .Tag("EMPT")
                                   .Int(0)
                                   .Tag("OPEN")
                                   .Int(-1)
                                   .text;
  EXPECT_EQ(ReadFile(File()), expected);
}

TEST_F(ChunkFile, AGroupLargerThanTheWriteBufferIsSizedToo) {
  std::vector<char> big(300000, 'x');
  ASSERT_TRUE(saver_.Open(0, File().c_str()));
  saver_.BeginChunk("BIG_");
  saver_.SaveItem("blob", big.data(), static_cast<int32_t>(big.size()));
  int32_t last = 9;
  saver_.SaveItem("last", last);
  saver_.EndChunk();
  ASSERT_TRUE(saver_.Close());
  const std::string file = ReadFile(File());
  // The file is the group header of 8, the header of "blob" and its 300000 bytes, and 12 for
  // "last". The group's size leaves out its own header: 8 + 300000 + 12 = 300020.
  ASSERT_EQ(file.size(), 8u + 8 + 300000 + 12);
  EXPECT_EQ(file.substr(0, 8), CBytes().Tag("BIG_").Int(300000 + 20).text);
}

TEST_F(ChunkFile, ItemsAreFoundInAnyOrderAndGroupsEndAtTheirEnd) {
  int32_t one = 1, two = 2, three = 3, inner = 4, after = 5;
  ASSERT_TRUE(saver_.Open(0, File().c_str()));
  saver_.BeginChunk("GRP_");
  saver_.SaveItem("ONE_", one);
  saver_.SaveItem("SKIP", one);  // a chunk the reader does not know
  saver_.SaveItem("TWO_", two);
  saver_.BeginChunk("SUB_");
  saver_.SaveItem("IN__", inner);
  saver_.SaveItem("ONE_", inner);  // the same tag in a child group is not a sibling
  saver_.EndChunk();
  saver_.SaveItem("THR_", three);
  saver_.EndChunk();
  saver_.SaveItem("AFTR", after);
  ASSERT_TRUE(saver_.Close());

  int32_t r1 = 0, r2 = 0, r3 = 0, rInner = 0, rAfter = 0, rSubOne = 0;
  ASSERT_TRUE(saver_.Open(1, File().c_str()));
  saver_.BeginChunk("GRP_");
  EXPECT_FALSE(saver_.IsGroupMissing());
  // The last item of the group is asked for first. The later calls therefore need a search that
  // can go back to the start of the group, and not just forward.
  saver_.SaveItem("THR_", r3);
  saver_.BeginChunk("SUB_");
  saver_.SaveItem("IN__", rInner);
  saver_.EndChunk();
  saver_.SaveItem("TWO_", r2);
  // Finds the group's own item with 1. The item of the same tag inside SUB_ holds 4 and must be
  // stepped over together with its group.
  saver_.SaveItem("ONE_", r1);
  saver_.EndChunk();
  // Lies outside GRP_, so it can be found only after EndChunk has widened the search to the whole
  // file again.
  saver_.SaveItem("AFTR", rAfter);
  saver_.BeginChunk("SUB_");  // only a child of GRP_, not of the file
  EXPECT_TRUE(saver_.IsGroupMissing());
  saver_.SaveItem("ONE_", rSubOne);
  saver_.EndChunk();
  saver_.Close();
  EXPECT_EQ(r1, 1);
  EXPECT_EQ(r2, 2);
  EXPECT_EQ(r3, 3);
  EXPECT_EQ(rInner, 4);
  EXPECT_EQ(rAfter, 5);
  EXPECT_EQ(rSubOne, 0);
  // A tag that is not found is a normal case, for example in an older file, and does not mark the
  // file as damaged.
  EXPECT_FALSE(saver_.IsDamaged());
}

TEST_F(ChunkFile, AFileInAnArchiveIsSearchedLikeALooseOne) {
  int32_t values[3] = {10, 20, 30};
  ASSERT_TRUE(saver_.Open(0, File().c_str()));
  saver_.BeginChunk("kebd");
  saver_.SaveItem("numA", values[0]);
  saver_.SaveItem("numB", values[1]);
  saver_.SaveItem("numC", values[2]);
  saver_.EndChunk();
  ASSERT_TRUE(saver_.Close());
  ASSERT_TRUE(test::WriteZip(Path("data.zip"), {{"keys/keybinds.bin", ReadFile(File())}}));
  ASSERT_TRUE(fs_.MountArchive("data", Path("data.zip").c_str()));

  int32_t read[3] = {};
  // The path is given with a backslash and a separate extension, and it must lead to the entry
  // "keys/keybinds.bin" of the zip.
  ASSERT_TRUE(saver_.Open(1, "keys\\keybinds", "bin", "data"));
  saver_.BeginChunk("kebd");
  saver_.SaveItem("numC", read[2]);
  saver_.SaveItem("numB", read[1]);
  saver_.SaveItem("numA", read[0]);
  saver_.EndChunk();
  saver_.Close();
  EXPECT_EQ(read[0], 10);
  EXPECT_EQ(read[1], 20);
  EXPECT_EQ(read[2], 30);
}

// A file of several read blocks (items crossing their edges, one payload larger than a block, the last
// item at the file's very end) reads the same from every source, in the order written and in reverse
// (each search walking back over blocks already passed).
TEST_F(ChunkFile, ALargeFileReadsTheSameFromEverySource) {
  constexpr int kItems = 41;
  std::vector<std::string> payloads;
  for (int i = 0; i < kItems; ++i) {
    // The sizes grow by 13 from 4999, so item borders fall at changing places within the read
    // blocks; item 20 is larger than a whole block. Together with the headers this makes 360708
    // bytes, well over the four blocks of 64 KB asked for below.
    const size_t size = i == 20 ? 150000 : 4999 + static_cast<size_t>(i) * 13;
    std::string payload(size, '\0');
    // The text depends on the item number as well as the position, so bytes from the wrong item or
    // the wrong place show. The letters run from 'A' to 'u', so the '#' used as filling below
    // cannot occur in them.
    for (size_t k = 0; k < size; ++k)
      payload[k] = static_cast<char>('A' + (k * 31 + static_cast<size_t>(i)) % 53);
    payloads.push_back(payload);
  }
  // Builds tags of exactly four characters, such as "i007" for 7. That holds up to 999 items.
  const auto tag = [](int i) {
    char text[5];
    std::snprintf(text, sizeof text, "i%03d", i);
    return std::string(text);
  };
  int32_t last = 0x5EEDF00D;
  ASSERT_TRUE(saver_.Open(0, File().c_str()));
  saver_.BeginChunk("BIG_");
  for (int i = 0; i < kItems; ++i)
    saver_.SaveItem(tag(i).c_str(), payloads[i].data(), static_cast<int32_t>(payloads[i].size()));
  saver_.EndChunk();
  saver_.SaveItem("last", last);
  ASSERT_TRUE(saver_.Close());
  const std::string bytes = ReadFile(File());
  ASSERT_GT(bytes.size(), 4u * 64 * 1024);

  for (ESource source : kSources) {
    SCOPED_TRACE(SourceName(source));
    for (bool reverse : {false, true}) {
      ASSERT_TRUE(OpenFrom(source, bytes));
      saver_.BeginChunk("BIG_");
      ASSERT_FALSE(saver_.IsGroupMissing());
      for (int k = 0; k < kItems; ++k) {
        const int i = reverse ? kItems - 1 - k : k;
        std::string read(payloads[i].size() + 8, '#');  // room beyond the stored size stays as it was
        saver_.SaveItem(tag(i).c_str(), read.data(), static_cast<int32_t>(read.size()));
        // The size found is the stored one, not the 8 bytes larger room that the caller offered.
        EXPECT_EQ(saver_.GetFoundSize(), static_cast<int32_t>(payloads[i].size())) << i;
        EXPECT_TRUE(read == payloads[i] + "########") << "item " << i << (reverse ? " reversed" : "");
      }
      saver_.EndChunk();
      int32_t readLast = 0;
      saver_.SaveItem("last", readLast);
      EXPECT_EQ(readLast, last);
      EXPECT_FALSE(saver_.IsDamaged());
      // Nothing lies past the end: a raw block there is refused as damage and reads nothing.
      char raw[4] = {'-', '-', '-', '-'};
      // Raw bytes have no tag that could be missing, so running out of file here counts as damage,
      // unlike a search that finds nothing.
      saver_.SaveRaw(raw, 4);
      EXPECT_EQ(std::string(raw, 4), "----");
      EXPECT_TRUE(saver_.IsDamaged());
      saver_.Close();
    }
  }
}

TEST_F(ChunkFile, AMissingGroupIsSkippedAndAMissingItemLeavesItsField) {
  int32_t value = 7;
  ASSERT_TRUE(saver_.Open(0, File().c_str()));
  saver_.BeginChunk("HAVE");
  saver_.SaveItem("ITEM", value);
  saver_.EndChunk();
  ASSERT_TRUE(saver_.Close());

  int32_t field = 77, nested = 88;
  char raw[4] = {};
  ASSERT_TRUE(saver_.Open(1, File().c_str()));
  saver_.BeginChunk("MISS");
  EXPECT_TRUE(saver_.IsGroupMissing());
  // A group called HAVE does exist at the top of the file. It must not be found from here, because
  // the search is confined to the group that is missing.
  saver_.BeginChunk("HAVE");  // inside a missing group everything is missing
  EXPECT_TRUE(saver_.IsGroupMissing());
  saver_.SaveItem("ITEM", nested);
  // Every BeginChunk needs its EndChunk even when the group is missing, otherwise the later
  // searches would still run inside it.
  saver_.EndChunk();
  saver_.EndChunk();
  saver_.SaveItem("NOPE", field);
  // Neither the missing group nor the missing item moved the position: a raw read takes the first tag.
  saver_.SaveRaw(raw, 4);
  saver_.Close();
  EXPECT_EQ(nested, 88);
  EXPECT_EQ(field, 77);
  EXPECT_EQ(std::string(raw, 4), "HAVE");
  // After the two EndChunk calls the state is back at file level, where nothing is missing.
  EXPECT_FALSE(saver_.IsGroupMissing());
}

TEST_F(ChunkFile, AGroupWithALeadingIntIsReadInOrder) {
  int32_t count = 3, item = 42;
  char raw[6] = "raw!!";
  ASSERT_TRUE(saver_.Open(0, File().c_str()));
  saver_.BeginChunkWithInt("LuaE", count);
  // Raw bytes are written without a tag or size of their own. A reader must ask for them at the
  // same place and with the same length, here right after the leading number.
  saver_.SaveRaw(raw, 6);
  saver_.EndChunk();
  saver_.BeginChunkWithInt("Tick", count);
  saver_.SaveItem("elem", item);
  saver_.EndChunk();
  ASSERT_TRUE(saver_.Close());
  // The group's size is 4 for the number and 6 for the raw bytes. With tag and size in front that
  // makes 18 bytes; the terminator is added at the end because Raw takes the text without it.
  EXPECT_EQ(ReadFile(File()).substr(0, 18), CBytes().Tag("LuaE").Int(10).Int(3).Raw("raw!!").text + '\0');

  int32_t readCount = 0, secondCount = 0, readItem = 0;
  char readRaw[6] = {};
  ASSERT_TRUE(saver_.Open(1, File().c_str()));
  // The second group is read first, so the raw bytes of the other one are reached by its tag and
  // not by being next in the file.
  saver_.BeginChunkWithInt("Tick", secondCount);
  saver_.SaveItem("elem", readItem);
  saver_.EndChunk();
  saver_.BeginChunkWithInt("LuaE", readCount);
  saver_.SaveRaw(readRaw, 6);
  saver_.EndChunk();
  saver_.Close();
  EXPECT_EQ(readCount, 3);
  EXPECT_EQ(secondCount, 3);
  EXPECT_EQ(readItem, 42);
  EXPECT_STREQ(readRaw, "raw!!");
}

TEST_F(ChunkFile, StoredSizesOtherThanTheFieldFillOnlyWhatFits) {
  int16_t small = 0x0102;
  // Reading this into four bytes keeps the low half, 01 02 03 04 in file order, which gives
  // 0x04030201.
  int64_t large = 0x0807060504030201;
  int32_t next = 5;
  char text[] = "a rather long name";
  ASSERT_TRUE(saver_.Open(0, File().c_str()));
  saver_.SaveItem("SMAL", small);
  saver_.SaveItem("LARG", large);
  saver_.SaveStringInPlace("TEXT", text);
  saver_.SaveItem("NEXT", next);
  ASSERT_TRUE(saver_.Close());

  int32_t intoSmall = -1, intoLarge = -1, readNext = 0;
  // Six characters and a terminator fit. The stored text is longer and is cut to "a rath", still
  // terminated.
  char shortBuffer[7];
  std::memset(shortBuffer, 'z', sizeof shortBuffer);
  ASSERT_TRUE(saver_.Open(1, File().c_str()));
  saver_.SaveItem("SMAL", intoSmall);
  saver_.SaveItem("LARG", intoLarge);
  saver_.SaveStringInPlace("TEXT", shortBuffer);
  saver_.SaveItem("NEXT", readNext);
  saver_.Close();
  EXPECT_EQ(intoSmall, static_cast<int32_t>(0xFFFF0102));  // two bytes filled, the rest kept
  EXPECT_EQ(intoLarge, 0x04030201);
  EXPECT_STREQ(shortBuffer, "a rath");
  // The item behind the cut text is found, so reading less than the stored size does not upset the
  // position.
  EXPECT_EQ(readNext, 5);
  EXPECT_TRUE(Contains("item 'LARG' holds 8 bytes, more than the 4 of its field; the rest is skipped"));
}

// An owner with a field of every kind, written and read by one routine.
struct COwner {
  int32_t plain = 0;
  char* text = nullptr;
  char* emptyText = nullptr;
  std::string string;
  char16_t* wide = nullptr;
  char inPlace[32] = {};
  char16_t wideInPlace[16] = {};
  CPooledStringId pooled = 0;
  char path[64] = {};
  char* prefixed = nullptr;
  CBaseObject* object = nullptr;
  CBaseObject* deadObject = nullptr;
  CObjectRefPair pair;
  CValue number, unset, objectValue, constant;
  std::vector<CBaseObject*> list;
  int32_t ints[3] = {};
  CBaseTemplate* tmpl = nullptr;
  void* body = nullptr;
  CRagDollElement* element = nullptr;
  CRagDollElement* namedElement = nullptr;
  void* joint = nullptr;
  int32_t deferredTarget = 0;

  // The saver fills these texts with memory that is released by free, so values put in by a test
  // must come from malloc as well. Objects, templates, bodies and joints are merely referred to
  // and not freed here.
  ~COwner() {
    std::free(text);
    std::free(emptyText);
    std::free(wide);
    std::free(prefixed);
  }

  // The order of the calls is the order of the items when writing. The saver's mode decides the
  // direction, so a field added here is handled both ways at once.
  void Exchange(ChunkSaver& saver) {
    saver.BeginChunk("OWNR");
    // When reading a file without this group, the fields keep their values and no reference is
    // noted. When writing, the group is not missing and the body runs. EndChunk is outside the
    // condition because it belongs to BeginChunk in both cases.
    if (!saver.IsGroupMissing()) {
      saver.SaveItem("plai", plain);
      saver.SaveString("text", text);
      saver.SaveString("empt", emptyText);
      saver.SaveString("strg", string);
      saver.SaveWideString("wide", wide);
      saver.SaveStringInPlace("inpl", inPlace);
      saver.SaveWideStringInPlace("winp", wideInPlace);
      saver.SavePooledString("pool", pooled);
      saver.SaveRelativePath("path", path, "scenes\\");
      saver.SavePrefixedString("pref", prefixed, "textures\\");
      saver.BeginChunk("REFS");
      saver.SaveObjectRef("obj_", object);
      saver.SaveObjectRef("dead", deadObject);
      saver.SaveObjectRefPair("pair", pair);
      saver.SaveValue("vnum", number);
      saver.SaveValue("vuns", unset);
      saver.SaveValue("vobj", objectValue);
      saver.SaveValue("vcon", constant);
      saver.SaveObjectRefArray("list", list);
      saver.EndChunk();
      saver.SaveIntArray("ints", ints, 3);
      saver.SaveTemplateRef("tmpl", tmpl);
      saver.SaveBodyRef("body", body);
      saver.SaveRagDollElementRef("elem", element);
      saver.SaveNamedRagDollElementRef("nelm", namedElement);
      // A joint takes no tag of its own, so it gets a group to keep its data apart from the
      // owner's other items.
      saver.BeginChunk("JNT_");
      saver.SaveJoint(joint);
      saver.EndChunk();
      saver.SaveDeferredName("defr", "Crate-0", &deferredTarget);
    }
    saver.EndChunk();
  }
};

// Allocates with malloc to match the free in COwner and in the saver's replacing of old texts.
char* Duplicate(const char* text) {
  char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
  std::strcpy(copy, text);
  return copy;
}

TEST_F(ChunkFile, EveryReadKindRoundTrips) {
  CStandInPhysics physics;
  CStandInTemplates templates;
  CBaseObject* crate = objects_.Make(10, TYPE_ITEM);
  CBaseObject* guard = objects_.Make(11, TYPE_BASE_CHARACTER);
  CBaseObject* gone = objects_.Make(12, 0);
  auto* mainBody = physics.MakeBody(crate, 0);
  auto* dollBody = physics.MakeBody(guard, 3);
  CRagDollElement* arm = physics.MakeElement(guard, 4, "left arm");
  CStandInPhysics::CJoint hinge{mainBody, dollBody, 2, {}, {}};

  COwner saved;
  saved.plain = 123;
  saved.text = Duplicate("hello");
  saved.string = "std text";
  // Three characters and the terminator at two bytes each.
  saved.wide = static_cast<char16_t*>(std::malloc(8));
  std::memcpy(saved.wide, u"\u0142ok", 8);
  std::strcpy(saved.inPlace, "in place");
  std::memcpy(saved.wideInPlace, u"wide", 10);
  saved.pooled = gStringPool.FindOrAdd("!PICKUP");
  std::strcpy(saved.path, "scenes\\level1\\level1.scene");
  saved.prefixed = Duplicate("textures\\wall.tga");
  saved.object = crate;
  saved.deadObject = gone;
  saved.pair = {guard, -17};
  saved.number.SetNumber(2.5f);
  saved.unset.SetUnset();
  saved.objectValue.SetObject(guard, 3);
  saved.constant.SetConstant(-1.0f);
  saved.list = {guard, nullptr, crate};
  saved.ints[0] = 1, saved.ints[1] = 2, saved.ints[2] = 3;
  saved.tmpl = templates.Make("Crate");
  saved.body = dollBody;
  saved.element = arm;
  saved.namedElement = arm;
  saved.joint = &hinge;
  // Marked dead after the owner has taken the pointer, as with an object deleted while something
  // still refers to it.
  test::FromObject(gone)->live = false;

  // Ids from the limit up count as unknown; 13 lets through the ids 10 to 12 used here.
  saver_.SetIdLimit(13);
  ASSERT_TRUE(saver_.Open(0, File().c_str()));
  saved.Exchange(saver_);
  ASSERT_TRUE(saver_.Close());

  // A load: the old objects are gone, new ones with the same ids are made and registered.
  test::FromObject(crate)->live = false;
  test::FromObject(guard)->live = false;
  CBaseObject* newCrate = objects_.Make(10, TYPE_ITEM);
  CBaseObject* newGuard = objects_.Make(11, TYPE_BASE_CHARACTER);
  // The saver finds the objects for stored ids among those registered here. They must be
  // registered before ResolveFixUps runs, though not before the file is read.
  saver_.RegisterLoadedObject(newCrate);
  saver_.RegisterLoadedObject(newGuard);
  auto* newDollBody = physics.MakeBody(newGuard, 3);
  CRagDollElement* newArm = physics.MakeElement(newGuard, 4, "left arm");

  COwner loaded;
  // These fields start with something else, so the null or unset values expected below must have
  // come from the file.
  loaded.emptyText = Duplicate("replaced by null");
  loaded.deadObject = newCrate;
  loaded.unset.SetNumber(9.0f);
  ASSERT_TRUE(saver_.Open(1, File().c_str()));
  loaded.Exchange(saver_);
  saver_.Close();
  EXPECT_EQ(saver_.GetFixUps().size(), 1u + 1 + 1 + 1 + 3);
  // Until this call the object references are just noted with the place to fill. It comes after
  // reading because a file may refer to an object that is loaded later.
  saver_.ResolveFixUps();

  EXPECT_EQ(loaded.plain, 123);
  EXPECT_STREQ(loaded.text, "hello");
  EXPECT_EQ(loaded.emptyText, nullptr);
  EXPECT_EQ(loaded.string, "std text");
  ASSERT_NE(loaded.wide, nullptr);
  EXPECT_EQ(std::u16string(loaded.wide), u"\u0142ok");
  EXPECT_STREQ(loaded.inPlace, "in place");
  EXPECT_EQ(std::u16string(loaded.wideInPlace), u"wide");
  EXPECT_STREQ(gStringPool.GetText(loaded.pooled), "!PICKUP");
  EXPECT_STREQ(loaded.path, "scenes\\level1\\level1.scene");
  EXPECT_STREQ(loaded.prefixed, "textures\\wall.tga");
  // The new object, not the one that was saved: the link between them is the id, 10 in both cases.
  EXPECT_EQ(loaded.object, newCrate);
  EXPECT_EQ(loaded.deadObject, nullptr);  // written as -1
  EXPECT_EQ(loaded.pair.object, newGuard);
  EXPECT_EQ(loaded.pair.value, -17);
  EXPECT_EQ(loaded.number.GetKind(), CValue::KIND_NUMBER);
  EXPECT_EQ(loaded.number.GetNumber(), 2.5f);
  EXPECT_TRUE(loaded.unset.IsUnset());
  // The kind follows the object: the guard was made as a character, so its value comes back as
  // one.
  EXPECT_EQ(loaded.objectValue.GetKind(), CValue::KIND_CHARACTER);
  EXPECT_EQ(loaded.objectValue.GetObject(), newGuard);
  EXPECT_EQ(loaded.constant.GetKind(), CValue::KIND_CONSTANT);
  EXPECT_EQ(loaded.constant.GetNumber(), -1.0f);
  EXPECT_EQ(loaded.list, (std::vector<CBaseObject*>{newGuard, nullptr, newCrate}));
  EXPECT_EQ(loaded.ints[2], 3);
  EXPECT_EQ(loaded.tmpl, saved.tmpl);
  EXPECT_EQ(loaded.body, newDollBody);
  EXPECT_EQ(loaded.element, newArm);
  EXPECT_EQ(loaded.namedElement, newArm);
  ASSERT_EQ(physics.joints.size(), 1u);
  EXPECT_EQ(loaded.joint, &physics.joints.back());
  EXPECT_EQ(physics.joints.back().type, 2);
  // The joint's ends come back as object id and body index: the crate's body 0 and the guard's
  // body 3.
  EXPECT_EQ(physics.joints.back().firstRef.objectId, 10);
  EXPECT_EQ(physics.joints.back().firstRef.bodyIndex, 0);
  EXPECT_EQ(physics.joints.back().secondRef.objectId, 11);
  EXPECT_EQ(physics.joints.back().secondRef.bodyIndex, 3);
  ASSERT_EQ(saver_.GetDeferredNames().size(), 1u);
  EXPECT_EQ(saver_.GetDeferredNames()[0].text, "Crate-0");
  // The saver keeps the address of the field, so the owner must stay where it is until the names
  // have been dealt with or cleared.
  EXPECT_EQ(saver_.GetDeferredNames()[0].target, &loaded.deferredTarget);
  EXPECT_FALSE(saver_.IsDamaged());
  saver_.ClearPassState();
  EXPECT_TRUE(saver_.GetFixUps().empty());

  // A file without the owner's group changes nothing.
  ASSERT_TRUE(saver_.Open(0, File("other.chunk").c_str()));
  saver_.BeginChunk("ELSE");
  saver_.EndChunk();
  saver_.Close();
  COwner untouched;
  untouched.plain = -5;
  ASSERT_TRUE(saver_.Open(1, File("other.chunk").c_str()));
  untouched.Exchange(saver_);
  saver_.Close();
  EXPECT_EQ(untouched.plain, -5);
  // No second joint was created and no fix-up noted, so the whole routine passed over the missing
  // group.
  EXPECT_TRUE(physics.joints.size() == 1u && saver_.GetFixUps().empty());
}

TEST_F(ChunkFile, ValuesAndReferencesHaveTheirBytes) {
  CBaseObject* low = objects_.Make(4, TYPE_LIGHT);
  CBaseObject* high = objects_.Make(20, TYPE_LIGHT);
  CBaseObject* dead = objects_.Make(5, 0);
  test::FromObject(dead)->live = false;
  CValue number = MakeNumberValue(1.0f), unset, lowValue = MakeObjectValue(low),
         highValue = MakeObjectValue(high), deadValue = MakeObjectValue(dead);
  CObjectRefPair highPair{high, 6};
  // Id 4 lies below the limit and id 20 above it, so the two lights take different ways through
  // the saver.
  saver_.SetIdLimit(10);
  ASSERT_TRUE(saver_.Open(0, File().c_str()));
  saver_.SaveValue("num_", number);
  saver_.SaveValue("uns_", unset);
  saver_.SaveValue("low_", lowValue);
  saver_.SaveValue("high", highValue);
  saver_.SaveValue("dead", deadValue);
  saver_.SaveObjectRefPair("pair", highPair);
  saver_.SaveObjectRef("ref_", high);
  ASSERT_TRUE(saver_.Close());
  // A number is its kind and the float bits, and an unset value is its kind alone, 8. The object
  // above the limit gets kind 8 as well but still has its id 20 behind it, while the dead one has
  // no id at all. A pair turns the same object into -1 and keeps its 6, but a plain reference
  // writes 20.
  const std::string expected = CBytes()
                                   .Tag("num_")
                                   .Int(8)
                                   .Int(7)
                                   .Int(0x3F800000)
                                   .Tag("uns_")
                                   .Int(4)
                                   .Int(8)
                                   .Tag("low_")
                                   .Int(8)
                                   .Int(CValue::KIND_LIGHT)
                                   .Int(4)
                                   .Tag("high")
                                   .Int(8)
                                   .Int(8)
                                   .Int(20)
                                   .Tag("dead")
                                   .Int(4)
                                   .Int(8)
                                   .Tag("pair")
                                   .Int(8)
                                   .Int(-1)
                                   .Int(6)
                                   .Tag("ref_")
                                   .Int(4)
                                   .Int(20)
                                   .text;
  EXPECT_EQ(ReadFile(File()), expected);

  // Reading with the id limit: the reference at or above it loads as none.
  CBaseObject* ref = low;
  CValue readLow, readHigh = MakeNumberValue(3.0f);
  // Both objects are registered. The one with id 20 is therefore refused because of the limit and
  // not because it cannot be found.
  saver_.RegisterLoadedObject(high);
  saver_.RegisterLoadedObject(low);
  ASSERT_TRUE(saver_.Open(1, File().c_str()));
  saver_.SaveValue("low_", readLow);
  saver_.SaveValue("high", readHigh);
  saver_.SaveObjectRef("ref_", ref);
  saver_.Close();
  EXPECT_TRUE(readHigh.IsUnset());
  saver_.ResolveFixUps();
  EXPECT_EQ(readLow.GetObject(), low);
  EXPECT_EQ(ref, nullptr);
}

TEST_F(ChunkFile, OfTwoLoadedObjectsWithOneIdTheLaterWins) {
  CBaseObject* first = objects_.Make(3);
  CBaseObject* second = objects_.Make(3);
  CBaseObject* ref = first;
  saver_.SetIdLimit(100);
  ASSERT_TRUE(saver_.Open(0, File().c_str()));
  saver_.SaveObjectRef("ref_", ref);
  saver_.Close();
  // Cleared so that a load that fills nothing cannot pass for a correct one.
  ref = nullptr;
  saver_.RegisterLoadedObject(first);
  // Replaces the first entry for id 3, so the order of registration decides which object a stored
  // reference gets.
  saver_.RegisterLoadedObject(second);
  ASSERT_TRUE(saver_.Open(1, File().c_str()));
  saver_.SaveObjectRef("ref_", ref);
  saver_.Close();
  saver_.ResolveFixUps();
  EXPECT_EQ(ref, second);
}

TEST_F(ChunkFile, AnUnknownTemplateReadsAsNullWithAnError) {
  CStandInTemplates templates;
  CBaseTemplate* tmpl = templates.Make("Barrel");
  ASSERT_TRUE(saver_.Open(0, File().c_str()));
  saver_.SaveTemplateRef("tmpl", tmpl);
  saver_.Close();
  // The file still says "Barrel", but no template has that name any more.
  templates.templates.front().name = "Renamed";
  ASSERT_TRUE(saver_.Open(1, File().c_str()));
  saver_.SaveTemplateRef("tmpl", tmpl);
  saver_.Close();
  EXPECT_EQ(tmpl, nullptr);
  EXPECT_TRUE(Logged("Error - ChunkSaver cannot find template: Barrel"));
}

// Items of no bytes at all read back as empty, whatever their kind (an empty id list once handed a null
// buffer to memset).
TEST_F(ChunkFile, EmptyItemsReadBackEmpty) {
  std::vector<CBaseObject*> list;
  char* text = nullptr;
  int32_t ints[2] = {5, 6};
  ASSERT_TRUE(saver_.Open(0, File().c_str()));
  saver_.BeginChunk("EMPT");
  saver_.SaveObjectRefArray("list", list);
  saver_.SaveString("text", text);
  saver_.SaveIntArray("ints", ints, 0);
  saver_.SaveDeferredName("name", nullptr, nullptr);
  saver_.EndChunk();
  ASSERT_TRUE(saver_.Close());

  // The list, the text and the numbers all hold something before the load. Empty items clear the
  // list and set the text to null, but leave the number array alone, since there are no bytes to
  // put in it.
  std::vector<CBaseObject*> loaded = {nullptr, nullptr};
  char* loadedText = Duplicate("old");
  int32_t deferredTarget = 0;
  ASSERT_TRUE(saver_.Open(1, File().c_str()));
  saver_.BeginChunk("EMPT");
  saver_.SaveObjectRefArray("list", loaded);
  saver_.SaveString("text", loadedText);
  // Asks for two numbers where none are stored, so both keep their values.
  saver_.SaveIntArray("ints", ints, 2);
  saver_.SaveDeferredName("name", nullptr, &deferredTarget);
  saver_.EndChunk();
  saver_.Close();
  EXPECT_TRUE(loaded.empty());
  EXPECT_EQ(loadedText, nullptr);
  EXPECT_EQ(ints[0], 5);
  ASSERT_EQ(saver_.GetDeferredNames().size(), 1u);
  // A null name was written as an item without bytes and comes back as an empty text, still noted
  // for its target.
  EXPECT_EQ(saver_.GetDeferredNames()[0].text, "");
  EXPECT_FALSE(saver_.IsDamaged());
  saver_.ClearPassState();
}

TEST_F(ChunkFile, FilesThatDoNotOpenOrCannotBeWrittenAreReported) {
  int32_t value = 4;
  EXPECT_FALSE(saver_.Open(1, File("missing.chunk").c_str()));
  // The failed Open still switches to reading, so the calls after it do not write anything and
  // leave their fields alone.
  EXPECT_TRUE(saver_.IsReading());
  saver_.BeginChunk("SAVE");
  // Without a file the group does not count as missing, so code that tests this goes on into its
  // items. They find nothing, and the value stays 4.
  EXPECT_FALSE(saver_.IsGroupMissing());
  saver_.SaveItem("ITEM", value);
  saver_.EndChunk();
  EXPECT_TRUE(saver_.Close());
  EXPECT_EQ(value, 4);

  // A Linux device that can be opened but refuses every write as if the disk were full. The item
  // is small enough to wait in a buffer, so the error comes out when Close writes it.
  ASSERT_TRUE(saver_.Open(0, "/dev/full"));
  saver_.SaveItem("ITEM", value);
  EXPECT_FALSE(saver_.Close());
  EXPECT_TRUE(Contains("ChunkSaver: cannot write"));
}

// A savegame-like file whose sizes the fuzzer damaged, read as the fuzz target reads it. With the size
// test of the walk switched off, the search for "strg" stepped onto an item of about 1.8 GB, far past
// its group and the file, and the reader set out to allocate and read it.
TEST_F(ChunkFile, ADamagedWalkEndsAtItsGroup) {
  const std::string path = std::string(ENGINE_FIXTURES_DIR) + "/chunks/walk_past_group.chunk";
  char scene[24] = {}, fixed[16] = {};
  char16_t wide[8] = {};
  int64_t time = 0;
  int32_t limit = 0, lead = 0, ints[4] = {};
  char raw[12] = {};
  CBaseObject* object = nullptr;
  CObjectRefPair pair;
  CValue number, reference, unset;
  std::vector<CBaseObject*> list;
  char* text = nullptr;
  std::string string;
  // The calls from here on must keep the order and nesting the file was written with, since the
  // expected message names the offset where the search for "strg" stops.
  ASSERT_TRUE(saver_.Open(1, path.c_str()));
  saver_.SetIdLimit(8);
  saver_.BeginChunk("SAVE");
  saver_.BeginChunk("INFO");
  saver_.SaveRelativePath("SCEN", scene, "scenes\\");
  saver_.SaveItem("TIME", time);
  saver_.SaveItem("MXID", limit);
  saver_.SaveStringInPlace("fixd", fixed);
  saver_.SaveWideStringInPlace("wfix", wide);
  saver_.EndChunk();
  saver_.BeginChunkWithInt("LuaE", lead);
  saver_.SaveRaw(raw, sizeof raw);
  saver_.EndChunk();
  saver_.BeginChunk("OBJM");
  saver_.BeginChunk("obj_");
  saver_.SaveObjectRef("ref_", object);
  saver_.SaveObjectRefPair("pair", pair);
  saver_.SaveValue("num_", number);
  saver_.SaveValue("vref", reference);
  saver_.SaveValue("unst", unset);
  saver_.SaveObjectRefArray("list", list);
  saver_.SaveIntArray("ints", ints, 4);
  saver_.EndChunk();
  saver_.SaveString("text", text);
  saver_.SaveString("strg", string);
  saver_.EndChunk();
  saver_.EndChunk();
  saver_.Close();
  EXPECT_TRUE(saver_.IsDamaged());
  // Refused before any memory is taken for it, so the text stays as it was.
  EXPECT_TRUE(string.empty());
  EXPECT_TRUE(Contains("chunk 'strg' at 274 has size 1811939341 outside its group"));
  // Null if nothing was read, which free accepts.
  std::free(text);
}

// Damaged files under tests/fixtures/chunks: each is read by the same routine, which must refuse what
// is damaged, log it, and read nothing from outside the file.
struct CDamageCase {
  const char* file;
  const char* logged;  // a piece of the logged error
  // What the two items should hold afterwards; -7 stands for a field that was not touched.
  int32_t first, second;
  // Null where the file has no readable text, which selects the second set of checks in the test.
  const char* text;
};

// Pairs one damaged file with one source, so the same checks run on all three ways of reading.
class DamagedChunkFile : public ChunkFile,
                         public ::testing::WithParamInterface<std::tuple<CDamageCase, ESource>> {};

// Each damaged file is refused alike whether it is read as a loose file or out of a pack.
TEST_P(DamagedChunkFile, IsRefusedWithALoggedError) {
  const CDamageCase& c = std::get<0>(GetParam());
  const std::string path = std::string(ENGINE_FIXTURES_DIR) + "/chunks/" + c.file;
  int32_t first = -7, second = -7;
  char* text = nullptr;
  std::string string = "unchanged";
  char inPlace[8] = "same";
  CPooledStringId pooled = 0;
  // The damaged bytes are copied to the source under test first, so the file in the fixtures
  // folder is not opened by the saver.
  ASSERT_TRUE(OpenFrom(std::get<1>(GetParam()), ReadFile(path)));
  saver_.BeginChunk("GRP_");
  saver_.SaveItem("ONE_", first);
  // The same item is read four times, once into each kind of text field. This works because a
  // search does not depend on where the last one ended.
  saver_.SaveString("TEXT", text);
  saver_.SaveString("TEXT", string);
  saver_.SaveStringInPlace("TEXT", inPlace);
  saver_.SavePooledString("TEXT", pooled);
  saver_.SaveItem("TWO_", second);
  saver_.EndChunk();
  saver_.Close();
  EXPECT_TRUE(saver_.IsDamaged());
  EXPECT_TRUE(Contains(c.logged)) << c.logged;
  EXPECT_EQ(first, c.first);
  EXPECT_EQ(second, c.second);
  if (c.text) {
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(string, c.text);
    EXPECT_STREQ(inPlace, c.text);
    EXPECT_STREQ(gStringPool.GetText(pooled), c.text);
  } else {
    // A refused text leaves both fields as they were: the pointer null and the string with its old
    // content.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(string, "unchanged");
  }
  std::free(text);
}

// Five files and three sources give fifteen tests. Where the damage sits inside the group, the
// items before it are still read: ONE_ gives 1 while TWO_ keeps -7. Where the group's own size is
// wrong, nothing in it is read.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DamagedChunkFile,
    ::testing::Combine(
        ::testing::Values(
            // GRP_ { ONE_ 1, a chunk of size -8, TWO_ 2 }: the walk stops at the negative size.
            CDamageCase{"negative_size.chunk", "has size -8 outside its group", 1, -7, nullptr},
            // GRP_ { ONE_ 1, ITEM claiming 1000 bytes } TWO_ 2 outside the group: nothing past the group.
            CDamageCase{"size_past_group.chunk", "has size 1000 outside its group", 1, -7, nullptr},
            // GRP_ claims more than the file holds: refused as a whole.
            CDamageCase{"group_past_file.chunk", "chunk 'GRP_' at 0 has size 4096", -7, -7, nullptr},
            // GRP_ { ONE_ 1, TEXT "abc" without terminator, TWO_ 2 }.
            CDamageCase{"unterminated_text.chunk", "text 'TEXT' has no terminator", 1, 2, "abc"},
            // A group its writer never closed (size -1).
            CDamageCase{"unclosed_group.chunk", "chunk 'GRP_' at 0 has size -1", -7, -7, nullptr}),
        ::testing::ValuesIn(kSources)),
    [](const ::testing::TestParamInfo<std::tuple<CDamageCase, ESource>>& info) {
      // Test names may hold letters, digits and underscores, so the file's extension is cut off:
      // "negative_size.chunk" read loose becomes "negative_size_loose".
      std::string name = std::get<0>(info.param).file;
      return name.substr(0, name.find('.')) + "_" + SourceName(std::get<1>(info.param));
    });

}  // namespace
