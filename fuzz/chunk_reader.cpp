// A chunk file read by an owner routine that uses every operation of ChunkSaver: nested groups, a
// group with a leading int and raw data, every read kind, object, body, rag-doll, joint and template
// references (against stand-ins), read once in the order written and once in another order, then the
// fix-ups resolved.
//
// Seeds: CHUNK_READER_WRITE_SEED=<file> fuzz_chunk_reader writes the routine's own file and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/storage/ChunkLinks.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/StringPool.h"
#include "core/value/Value.h"

namespace {

// Stand-in objects: ids 0 to 7; type bits by id.
struct CFuzzObject {
  int32_t id;
};
// Each id equals its position in the array, which makes Object and IndexOf inverses of each other.
CFuzzObject gObjects[8] = {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}};
CBaseObject* Object(int32_t i) {
  return reinterpret_cast<CBaseObject*>(&gObjects[i]);
}
int32_t IndexOf(const CBaseObject* object) {
  return reinterpret_cast<const CFuzzObject*>(object)->id;
}

class CFuzzResolver final : public CObjectResolver {
 public:
  bool IsObjectPointerValid(const CBaseObject* object) const override {
    // Compares addresses without reading through the pointer, so a pointer to anything else is
    // answered with false.
    for (const CFuzzObject& o : gObjects) {
      if (reinterpret_cast<const CBaseObject*>(&o) == object) return true;
    }
    return false;
  }
  int32_t GetObjectId(const CBaseObject* object) const override { return IndexOf(object); }
  CBaseObject* FindObjectByID(int32_t id) const override { return id >= 0 && id < 8 ? Object(id) : nullptr; }
  // One distinct bit per object: id 0 gives bit 0, id 2 gives bit 6 and id 7 gives bit 21, which
  // still fits in 32 bits.
  uint32_t GetTypeBits(const CBaseObject* object) const override { return 1u << (IndexOf(object) * 3); }
};

// Bodies: two per object (index 0 and 1); rag-doll elements: three per object; one joint kind.
struct CFuzzBody {
  int32_t object, index;
};
// Laid out as object * 2 + index, so body 5 is index 1 of object 2. The constructor of
// CFuzzPhysics fills the table and GetBodyByIndex relies on the same layout.
CFuzzBody gBodies[16];
struct CFuzzElement {
  int32_t object, index;
  char name[8];
};
CFuzzElement gElements[24];
// A joint's type is its position here; the stored ints are not used. CreateJoint never hands out
// position 0.
int32_t gJoints[10];

class CFuzzPhysics final : public CChunkPhysicsLinks {
 public:
  CFuzzPhysics() {
    for (int i = 0; i < 16; ++i) gBodies[i] = {i / 2, i % 2};
    for (int i = 0; i < 24; ++i) {
      gElements[i] = {i / 3, i % 3, {}};
      // The names "el0" to "el2" repeat for every object, so a name identifies an element only
      // together with its owner.
      std::snprintf(gElements[i].name, sizeof gElements[i].name, "el%d", i % 3);
    }
  }
  CBaseObject* GetBodyOwner(void* body) override { return Object(static_cast<CFuzzBody*>(body)->object); }
  int32_t GetBodyIndex(CBaseObject* owner, void* body) override {
    auto* b = static_cast<CFuzzBody*>(body);
    // A body that belongs to another object has no index under this owner, hence -1.
    return IndexOf(owner) == b->object ? b->index : -1;
  }
  void* GetBodyByIndex(CBaseObject* owner, int32_t index) override {
    // The index is tested before the owner is read. An accepted index still needs an owner from
    // gObjects, since IndexOf reads its id.
    return index >= 0 && index < 2 ? &gBodies[IndexOf(owner) * 2 + index] : nullptr;
  }
  CBaseObject* GetElementOwner(CRagDollElement* element) override {
    return Object(reinterpret_cast<CFuzzElement*>(element)->object);
  }
  int32_t GetElementIndex(CRagDollElement* element) override {
    return reinterpret_cast<CFuzzElement*>(element)->index;
  }
  const char* GetElementName(CRagDollElement* element) override {
    return reinterpret_cast<CFuzzElement*>(element)->name;
  }
  CRagDollElement* GetElementByIndex(CBaseObject* owner, int32_t index) override {
    if (index < 0 || index >= 3) return nullptr;
    return reinterpret_cast<CRagDollElement*>(&gElements[IndexOf(owner) * 3 + index]);
  }
  CRagDollElement* FindElement(CBaseObject* owner, const char* name) override {
    for (int i = 0; i < 3; ++i) {
      CFuzzElement& e = gElements[IndexOf(owner) * 3 + i];
      if (std::strcmp(e.name, name) == 0) return reinterpret_cast<CRagDollElement*>(&e);
    }
    return nullptr;
  }
  int32_t GetJointType(void* joint) override {
    return static_cast<int32_t>(static_cast<int32_t*>(joint) - gJoints);
  }
  void GetJointBodies(void* joint, void*& first, void*& second) override {
    // The same two bodies for every joint: index 1 of object 0 and index 0 of object 3.
    first = &gBodies[1];
    second = &gBodies[6];
  }
  // Ignores both bodies and returns a static slot, so two joints of one type share a pointer and
  // nothing has to be freed. A type outside 1 to 9 gives null.
  void* CreateJoint(const ChunkBodyRef& first, const ChunkBodyRef& second, int32_t type) override {
    return type >= 1 && type <= 9 ? &gJoints[type] : nullptr;
  }
};

struct CFuzzTemplate {
  char name[8];
};
CFuzzTemplate gTemplate = {"Crate"};

class CFuzzTemplates final : public CChunkTemplateLinks {
 public:
  CBaseTemplate* FindTemplate(const char* name) override {
    return std::strcmp(name, gTemplate.name) == 0 ? reinterpret_cast<CBaseTemplate*>(&gTemplate) : nullptr;
  }
  const char* GetTemplateName(const CBaseTemplate* tmpl) override {
    return reinterpret_cast<const CFuzzTemplate*>(tmpl)->name;
  }
};

struct CState {
  int32_t count = 0;
  int64_t time = 0;
  char fixed[16] = {};
  char* text = nullptr;
  char* prefixed = nullptr;
  std::string string;
  char16_t* wide = nullptr;
  char16_t wideFixed[8] = {};
  CPooledStringId pooled = 0;
  char path[24] = {};
  CBaseObject* object = nullptr;
  CObjectRefPair pair;
  CValue number, reference, unset;
  std::vector<CBaseObject*> list;
  int32_t ints[4] = {};
  CBaseTemplate* tmpl = nullptr;
  void* body = nullptr;
  CRagDollElement* element = nullptr;
  CRagDollElement* named = nullptr;
  void* joint = nullptr;
  int32_t lead = 0;
  char raw[12] = {};
  int32_t deferred = 0;

  ~CState() {
    // Released with free, so these three must come from the malloc family, as strdup and calloc do
    // in WriteSeed. Null is fine for a string that was never set.
    std::free(text);
    std::free(prefixed);
    std::free(wide);
  }
};

// Like the other group routines, this serves both directions: the mode the saver was opened in
// decides whether the fields are written or filled.
void Info(ChunkSaver& s, CState& f) {
  s.BeginChunk("INFO");
  s.SaveRelativePath("SCEN", f.path, "scenes\\");
  s.SaveItem("TIME", f.time);
  s.SaveItem("MXID", f.count);
  s.SaveStringInPlace("fixd", f.fixed);
  s.SaveWideStringInPlace("wfix", f.wideFixed);
  s.EndChunk();
}

void Scripts(ChunkSaver& s, CState& f) {
  s.BeginChunkWithInt("LuaE", f.lead);
  s.SaveRaw(f.raw, sizeof f.raw);
  s.EndChunk();
}

void Objects(ChunkSaver& s, CState& f, bool reversed) {
  s.BeginChunk("OBJM");
  if (!s.IsGroupMissing()) {
    s.BeginChunk("obj_");
    // The unset value moves from after "vref" to the front, so items inside a group are also asked
    // for out of their written order.
    if (reversed) s.SaveValue("unst", f.unset);
    s.SaveObjectRef("ref_", f.object);
    s.SaveObjectRefPair("pair", f.pair);
    s.SaveValue("num_", f.number);
    s.SaveValue("vref", f.reference);
    if (!reversed) s.SaveValue("unst", f.unset);
    s.SaveObjectRefArray("list", f.list);
    s.SaveIntArray("ints", f.ints, 4);
    s.EndChunk();
    s.SaveString("text", f.text);
    s.SaveString("strg", f.string);
    s.SaveWideString("wide", f.wide);
    s.SavePooledString("pool", f.pooled);
    s.SavePrefixedString("pref", f.prefixed, "textures\\");
    s.SaveTemplateRef("tmpl", f.tmpl);
    s.SaveDeferredName("defr", "Crate-1", &f.deferred);
  }
  s.EndChunk();
}

void Physics(ChunkSaver& s, CState& f) {
  s.BeginChunk("PHIS");
  s.SaveBodyRef("body", f.body);
  s.SaveRagDollElementRef("elem", f.element);
  s.SaveNamedRagDollElementRef("nelm", f.named);
  s.BeginChunk("jnt_");
  s.SaveJoint(f.joint);
  s.EndChunk();
  s.EndChunk();
}

// The order of the four groups is exactly turned round when reversed. Seeds are written with
// reversed false, so only a read meets the other order.
void Exchange(ChunkSaver& s, CState& f, bool reversed) {
  s.BeginChunk("SAVE");
  if (!s.IsGroupMissing()) {
    if (reversed) {
      Physics(s, f);
      Objects(s, f, true);
      Scripts(s, f);
      Info(s, f);
    } else {
      Info(s, f);
      Scripts(s, f);
      Objects(s, f, false);
      Physics(s, f);
    }
  }
  s.EndChunk("SAVE");
}

CFuzzResolver gResolver;
CFuzzPhysics gPhysics;
CFuzzTemplates gTemplates;

// Has to run before a saver meets any reference; LLVMFuzzerInitialize calls it ahead of both the
// seed and the inputs.
void Install() {
  gObjectResolver = &gResolver;
  gChunkPhysicsLinks = &gPhysics;
  gChunkTemplateLinks = &gTemplates;
}

void WriteSeed(const char* path) {
  CState f;
  f.count = 8;
  f.time = 123456789;
  std::strcpy(f.fixed, "fixed text");
  // Ten bytes are four characters and the terminator, two bytes each.
  std::memcpy(f.wideFixed, u"wide", 10);
  f.text = strdup("owned text");
  f.prefixed = strdup("textures\\wall.tga");
  f.string = "a std string";
  f.wide = static_cast<char16_t*>(std::calloc(4, 2));
  // Copies the three characters only; the fourth, zeroed by calloc, terminates the string.
  std::memcpy(f.wide, u"abc", 6);
  f.pooled = gStringPool.FindOrAdd("!ACTION");
  std::strcpy(f.path, "scenes\\a\\a.scene");
  f.object = Object(3);
  f.pair = {Object(5), 77};
  f.number.SetNumber(1.5f);
  f.reference.SetObject(Object(2), 0);
  // The null in the middle puts an empty reference between two real ones.
  f.list = {Object(1), nullptr, Object(7)};
  for (int i = 0; i < 4; ++i) f.ints[i] = i * 11;
  f.tmpl = reinterpret_cast<CBaseTemplate*>(&gTemplate);
  // Body 5 is index 1 of object 2. Below, element 7 is "el1" of object 2, element 10 is "el1" of
  // object 3, and the joint has type 4.
  f.body = &gBodies[5];
  f.element = reinterpret_cast<CRagDollElement*>(&gElements[7]);
  f.named = reinterpret_cast<CRagDollElement*>(&gElements[10]);
  f.joint = &gJoints[4];
  f.lead = 3;
  // Eleven characters and the terminator fill the twelve bytes of raw exactly.
  std::memcpy(f.raw, "raw block!!", 12);
  ChunkSaver saver;
  saver.SetIdLimit(8);
  if (saver.Open(0, path)) {
    Exchange(saver, f, false);
    saver.Close();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Install();
  if (const char* seed = std::getenv("CHUNK_READER_WRITE_SEED")) {
    WriteSeed(seed);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz-chunk-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  // Mode "wb" truncates the file, so a shorter input keeps no tail of the one before.
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  // Shared by both passes and by later inputs, which is why each pass ends with ClearPassState.
  static ChunkSaver saver;
  for (const bool reversed : {false, true}) {
    // Declared inside the loop so that the second pass starts from defaults. It outlives
    // ResolveFixUps and ClearPassState, which keeps field addresses given to the saver, such as
    // that of deferred, valid until then.
    CState state;
    saver.SetIdLimit(8);
    if (!saver.Open(1, path.c_str())) return 0;
    Exchange(saver, state, reversed);
    saver.Close();
    saver.ClearLoadedObjects();
    // Registers only ids 0, 2, 4 and 6. In the seed's file the value reference to object 2
    // therefore names a registered object, while the references to 3 and 5 do not.
    for (int i = 0; i < 8; i += 2) saver.RegisterLoadedObject(Object(i));
    saver.ResolveFixUps();
    saver.ClearPassState();
  }
  return 0;
}
