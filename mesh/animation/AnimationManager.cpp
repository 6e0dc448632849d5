/*
 * Turns animation files into channel sets and hands those sets out by reference count. An acquire
 * finds or takes a stub, and Load then picks the binary reader, the dotXSI import or the text
 * reader by file name, engine mode and file times. The readers parse into local storage first and
 * fill the set's channels at the end, after which the set owns them through each channel's owned
 * flag or through its two blocks. Holders keep plain pointers to a set, so a reload refills the
 * same object, and the release that brings the count to 0 destroys it.
 */
#include "mesh/animation/AnimationManager.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/settings/GameDebugFeel.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "math/BoundingBox.h"
#include "math/TransformDecomposition.h"
#include "mesh/MeshData.h"
#include "mesh/MeshPose.h"
#include "mesh/animation/ByteReader.h"
#include "mesh/animation/TextCursor.h"
#include "mesh/xsi/XSIScene.h"
#include "mesh/xsi/XSITokens.h"

CAnimationManager* gAnimationManager = nullptr;

namespace {

// All eight bytes count, the closing zero included: they are written and compared as raw bytes,
// and the version number starts at byte 8.
constexpr char kMagic[8] = {'X', 'S', 'I', 'B', 'I', 'N', ' ', '\0'};

// Returns a pointer into the argument, not a copy. "man.arm.hand" gives "hand", and a name without
// a dot comes back whole.
const char* AfterLastDot(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot ? dot + 1 : name;
}

bool ReportLoads() {
  return gGameDebugFeel && gGameDebugFeel->Report_loaded_animations != 0;
}

template <typename... TArgs>
void Log(int type, const char* format, TArgs... args) {
  if (gConsole) gConsole->print(type, format, args...);
}

// An empty file counts as a successful read and leaves the buffer empty. The parsers then reject
// it themselves, for the absent magic or the absent HIER_END.
bool ReadWholeFile(CInputFile& file, std::vector<uint8_t>& out) {
  out.resize(file.GetSize());
  return out.empty() || file.Read(out.data(), static_cast<int32_t>(out.size()));
}

}  // namespace

bool AnimationNamesMatch(const char* a, const char* b) {
  if (!a || !b) return false;
  return strcasecmp(AfterLastDot(a), AfterLastDot(b)) == 0;
}

bool AnimationNamesMatchToUnderscore(const char* a, const char* b) {
  if (!a || !b) return false;
  // Comparing stops as soon as either name ends or reaches '_', so the shorter stem decides:
  // "walk_fast" matches "Walk", and "walk" also matches "walking". An empty name matches every
  // non-null name.
  for (;; ++a, ++b) {
    const bool endA = *a == '\0' || *a == '_', endB = *b == '\0' || *b == '_';
    if (endA || endB) return true;
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  }
}

// ---- set

CAnimationSet::CAnimationSet() = default;

CAnimationSet::~CAnimationSet() {
  Clear();
}

void CAnimationSet::Clear() {
  // The owned flag is read through each channel pointer, and keyed channels from a binary file
  // live inside keyedBlock_ with the flag off. The loop therefore has to run before the block is
  // released. Deleting one of those channels singly would free memory in the middle of an array.
  for (CAnimSource* channel : channels_) {
    if (channel && channel->IsOwned()) delete channel;
  }
  channels_.clear();
  keyedBlock_.reset();
  rotationBlock_.reset();
}

void CAnimationSet::AddChannel(CAnimSource* source) {
  channels_.push_back(source);
}

// Moving the two blocks hands over their heap memory without relocating it, so the channel
// pointers into keyedBlock_, and the channels' own pointers into rotationBlock_, stay valid.
void CAnimationSet::TakeChannels(CAnimationSet& other) {
  Clear();
  state = other.state;
  name = other.name;
  duration = other.duration;
  channels_ = std::move(other.channels_);
  keyedBlock_ = std::move(other.keyedBlock_);
  rotationBlock_ = std::move(other.rotationBlock_);
  // A moved-from vector has no guaranteed content. Emptying it makes sure the other set's
  // destructor does not delete channels that now belong here.
  other.channels_.clear();
}

bool CAnimationSet::LoadBinary(const char* fileName) {
  Clear();
  const std::string file = std::string(fileName ? fileName : "") + ".bin";
  if (gFileSystem) gFileSystem->CollectFile(fileName, true, "bin", "animations");
  CInputFile in;
  if (!in.Open(fileName, 1, "bin", "animations")) return false;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(in, bytes)) {
    Log(1, "Damaged animation file '%s': a short read", file.c_str());
    return false;
  }
  return LoadBinaryBytes(bytes.data(), bytes.size(), file.c_str());
}

// Until the last check has passed, everything read is held by local owners. Each early return
// therefore frees the partial data and leaves the set without channels, its state, name and
// duration as they were.
bool CAnimationSet::LoadBinaryBytes(const uint8_t* data, size_t size, const char* fileName) {
  Clear();
  const char* shown = fileName ? fileName : "";
  auto damaged = [&](const char* reason) {
    Log(1, "Damaged animation file '%s': %s", shown, reason);
    return false;
  };
  CAnimByteReader in(data, size);
  char magic[8];
  int32_t version = 0;
  if (!in.Bytes(magic, 8) || std::memcmp(magic, kMagic, 8) != 0) return damaged("not an XSIBIN file");
  if (!in.Int32(version) || version < 1) return damaged("a version below 1");
  uint8_t nameLength = 0;
  // The length byte can be at most 255, so 256 zeroed bytes hold any name with its terminator.
  // That is why the limit of 59 can be tested after the read.
  char setName[256] = {};
  if (!in.UInt8(nameLength) || !in.Bytes(setName, nameLength)) return damaged("the file ends in the name");
  if (nameLength > kMaxName) return damaged("a set name longer than 59 characters");
  int32_t channelCount = 0;
  float setDuration = 0.0f;
  if (!in.Int32(channelCount) || !in.Float(setDuration)) return damaged("the file ends in the header");
  // A channel record is at least 65 bytes: owner id, name length, and a shape channel's kind, pose,
  // length and counts (a keyed channel's nine track headers take more).
  constexpr size_t kSmallestChannel = 5 + CShapeAnimSource::kBinaryBodySize;
  // The count is checked before it sizes an allocation. Dividing the bytes left, instead of
  // multiplying the count, cannot overflow: 650 bytes left admit at most 10 channels.
  if (channelCount < 0 || static_cast<size_t>(channelCount) > in.Left() / kSmallestChannel)
    return damaged("more channels than the file holds");

  // Every channel is read into a block of its own (keyed channels) or a source of its own (shape
  // channels, kind 1) before the set takes them, in file order.
  auto block = std::make_unique<CKeyedAnimSource[]>(static_cast<size_t>(channelCount));
  // Counts the block entries in use. The block has room for every channel in the file, so when
  // some are shape channels its tail stays unused, and `order` alone keeps the file's sequence.
  int32_t keyedCount = 0;
  std::vector<std::unique_ptr<CShapeAnimSource>> shapes;
  std::vector<CAnimSource*> order;
  order.reserve(static_cast<size_t>(channelCount));
  size_t rotationTotal = 0;
  for (int32_t i = 0; i < channelCount; ++i) {
    int32_t ownerId = 0;
    uint8_t length = 0;
    char channelName[256] = {};
    if (!in.Int32(ownerId) || !in.UInt8(length) || !in.Bytes(channelName, length))
      return damaged("the file ends in a channel name");
    if (length > CAnimSource::kMaxName) return damaged("a channel name longer than 59 characters");
    int32_t kind = 0;
    // The kind is only peeked at, since each body reader consumes it again as its own first field.
    // With fewer than 4 bytes left it stays 0 and the keyed reader is the one to refuse the body.
    if (in.Left() >= 4) std::memcpy(&kind, data + in.Position(), 4);
    if (kind == CShapeAnimSource::kKindShape) {
      auto shape = std::make_unique<CShapeAnimSource>(channelName, ownerId);
      const size_t used = shape->ReadBinary(data + in.Position(), in.Left());
      if (used == 0) return damaged("a shape channel does not fit");
      in.Skip(used);
      order.push_back(shape.get());
      shapes.push_back(std::move(shape));
      continue;
    }
    CKeyedAnimSource& channel = block[static_cast<size_t>(keyedCount)];
    const size_t used = channel.ReadBinary(data + in.Position(), in.Left(), version);
    if (used == 0) return damaged("a channel's tracks do not fit");
    in.Skip(used);
    channel.SetName(channelName, ownerId);
    // The block owns this channel, so Clear must not delete it on its own.
    channel.SetOwned(false);
    // Key counts are summed first because the shared rotation block is allocated once. Growing it
    // later would break the pointers that channels keep into it.
    rotationTotal += static_cast<size_t>(channel.GetRotationKeyCount());
    order.push_back(&channel);
    ++keyedCount;
  }
  if (in.Left() != 0)
    Log(2, "Animation file '%s': %d bytes after the last channel", shown, static_cast<int>(in.Left()));

  // At least one entry is allocated, so the block exists even when no channel has rotation keys.
  // Entries start as the identity quaternion, w first.
  auto rotations = std::make_unique<float[][4]>(std::max<size_t>(rotationTotal, 1));
  for (size_t k = 0; k < rotationTotal; ++k) {
    rotations[k][0] = 1.0f;
    rotations[k][1] = rotations[k][2] = rotations[k][3] = 0.0f;
  }
  size_t next = 0;
  for (int32_t i = 0; i < keyedCount; ++i) {
    // Each channel writes its quaternions at the running offset and returns how many it used.
    // Counts of 3, 0 and 5 give offsets 0, 3 and 3 in a block of 8.
    next +=
        static_cast<size_t>(block[static_cast<size_t>(i)].BuildRotationKeys(rotations.get() + next, false));
  }
  keyedBlock_ = std::move(block);
  rotationBlock_ = std::move(rotations);
  // Shape channels are owned one by one (deleted by Clear); keyed ones belong to the block.
  for (std::unique_ptr<CShapeAnimSource>& shape : shapes) shape.release();
  channels_ = std::move(order);
  name.assign(setName, nameLength);
  duration = setDuration;
  state = STATE_BINARY;
  return true;
}

// The field order mirrors LoadBinaryBytes and the two must change together: magic, version, name
// length and name, channel count, duration, then per channel the owner id, name length, name and
// body.
void CAnimationSet::SaveBinaryBytes(std::vector<uint8_t>& out) const {
  out.clear();
  PutBytes(out, kMagic, 8);
  PutInt32(out, kBinaryVersion);
  const std::string shortName = name.substr(0, std::min<size_t>(name.size(), kMaxName));
  out.push_back(static_cast<uint8_t>(shortName.size()));
  PutBytes(out, shortName.data(), shortName.size());
  // Keyed and shape sources have a binary body; other kinds (procedural ones) are not written.
  std::vector<const CAnimSource*> written;
  // The channels to write are gathered before anything else about them goes out, because the count
  // stands ahead of the records and must leave out the skipped kinds.
  for (const CAnimSource* channel : channels_) {
    if (dynamic_cast<const CKeyedAnimSource*>(channel) || dynamic_cast<const CShapeAnimSource*>(channel))
      written.push_back(channel);
  }
  PutInt32(out, static_cast<int32_t>(written.size()));
  PutFloat(out, duration);
  for (const CAnimSource* channel : written) {
    PutInt32(out, channel->GetOwnerId());
    const size_t length = std::strlen(channel->GetName());
    // One byte is enough for the length, as a source name never exceeds 59 characters.
    out.push_back(static_cast<uint8_t>(length));
    PutBytes(out, channel->GetName(), length);
    if (const auto* keyed = dynamic_cast<const CKeyedAnimSource*>(channel))
      keyed->WriteBinary(out);
    else
      static_cast<const CShapeAnimSource*>(channel)->WriteBinary(out);
  }
}

bool CAnimationSet::SaveBinary(const char* fileName) const {
  std::vector<uint8_t> bytes;
  SaveBinaryBytes(bytes);
  COutputFile file;
  if (!file.Open(fileName, 1, "bin", "animations")) return false;
  if (!file.Write(bytes.data(), static_cast<int32_t>(bytes.size()))) {
    // A failed write gives the file up instead of closing it as finished. Close also reports
    // failure, so true needs both steps to succeed.
    file.Abandon();
    return false;
  }
  return file.Close();
}

bool CAnimationSet::LoadText(const char* fileName) {
  CInputFile in;
  if (!in.Open(fileName, 0)) {
    Clear();
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(in, bytes)) {
    Clear();
    Log(1, "Damaged animation file '%s': a short read", fileName);
    return false;
  }
  return LoadTextBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size(), fileName);
}

// Works in two passes over one cursor. The lines up to HIER_END create the channels, and the rest
// supplies their key tracks, matched by owner id. The channels stay in `read` until all tracks are
// in, so damaged text leaves the set empty.
bool CAnimationSet::LoadTextBytes(const char* data, size_t size, const char* fileName) {
  Clear();
  const char* shown = fileName ? fileName : "";
  CTextCursor text(std::string_view(data, size));
  std::vector<std::unique_ptr<CKeyedAnimSource>> read;
  auto damaged = [&](const char* reason) {
    Log(1, "Damaged animation file '%s', line %d: %s", shown, text.LineNumber(), reason);
    return false;
  };
  std::string line;
  bool ended = false;
  while (!ended && text.Line(line)) {
    if (line.find("HIER_NAME") != std::string::npos) {
      char qualified[65] = {};
      int ownerId = 0;
      // The first word is skipped, and the name is limited to 64 characters to fit the 65-byte
      // buffer with its terminator. Both the name and the id must convert.
      if (std::sscanf(line.c_str(), "%*s %64s %d", qualified, &ownerId) != 2)
        return damaged("a HIER_NAME line without a name and an id");
      // The channel is the text between the first '-' and the next '.'; without a '-' the whole name
      // counts, and without a '.' after it the rest of the name.
      std::string channel(qualified);
      // The dash is cut first, so a dot before it does not count: "a.b-hips.x" becomes "hips.x"
      // and then "hips".
      const size_t dash = channel.find('-');
      if (dash != std::string::npos) channel.erase(0, dash + 1);
      const size_t dot = channel.find('.');
      if (dot != std::string::npos) channel.erase(dot);
      read.push_back(std::make_unique<CKeyedAnimSource>(channel.c_str(), ownerId));
    } else if (line.find("HIER_END") != std::string::npos) {
      ended = true;
    }
  }
  if (!ended) return damaged("the file ends before HIER_END");
  while (text.Line(line)) {
    if (line.find("OWNER_ID") == std::string::npos) continue;
    int ownerId = 0;
    if (std::sscanf(line.c_str(), "%*s %d", &ownerId) != 1) return damaged("an OWNER_ID line without an id");
    for (const auto& channel : read) {
      if (channel->GetOwnerId() != ownerId) continue;
      // The track reader goes on from the same cursor and consumes the lines after OWNER_ID. Only
      // the first channel with that id receives the track, and a block whose id matches no channel
      // is passed over line by line.
      if (!channel->ReadTextTrack(text)) return damaged("a key track that cannot be read");
      break;
    }
  }
  for (auto& channel : read) {
    // Runs after all tracks are read, since one cycling rotation track makes all three cycle and
    // they may arrive in any order.
    channel->ShareCycling(CKeyedAnimSource::ROTX, CKeyedAnimSource::kCycle);
    channel->SetOwned(true);
    channels_.push_back(channel.release());
  }
  name = channels_.empty() ? "unnamed" : channels_.front()->GetName();
  state = STATE_TEXT;
  // Must follow the transfer into channels_, which is what the duration is computed from. A text
  // without channels gives "unnamed" and a duration of 0.
  duration = ComputeDuration();
  return true;
}

CAnimSource* CAnimationSet::FindChannel(const char* nodeName) const {
  for (CAnimSource* channel : channels_) {
    // Only keyed sources qualify. ChannelAnimatesRotationOrScale relies on this when it casts the
    // result without a check.
    if (channel->GetKind() == CAnimSource::KIND_KEYED && XSINamesMatch(channel->GetName(), nodeName, false))
      return channel;
  }
  return nullptr;
}

bool CAnimationSet::ChannelAnimatesRotationOrScale(const char* nodeName) const {
  const CAnimSource* channel = FindChannel(nodeName);
  return channel && static_cast<const CKeyedAnimSource*>(channel)->HasKeys(true, false, true);
}

// Unlike FindChannel this accepts a source of any kind. With duplicate ids the first in channel
// order is returned.
CAnimSource* CAnimationSet::FindChannelByOwnerId(int32_t ownerId) const {
  for (CAnimSource* channel : channels_) {
    if (channel->GetOwnerId() == ownerId) return channel;
  }
  return nullptr;
}

float CAnimationSet::ComputeDuration() const {
  float longest = 0.0f;
  for (const CAnimSource* channel : channels_) longest = std::max(longest, channel->GetLength());
  return longest;
}

// Sorts by swapping, so it changes the channel order but neither adds nor drops a channel. Sets
// from binary files, and sets that are not loaded, are left alone.
void CAnimationSet::BindToMeshNodes(CMeshData& mesh) {
  if (state != STATE_TEXT) return;
  const size_t count = std::min(channels_.size(), mesh.nodes.size());
  for (size_t k = 0; k < count; ++k) {
    const CMeshNode& node = mesh.nodes[k];
    // Slots below k are already settled, so the search begins at k. With nodes A, B and channels
    // B, A, the first round finds A in slot 1 and swaps it into slot 0, which also puts B in
    // place.
    for (size_t i = k; i < channels_.size(); ++i) {
      if (node.GetName() != channels_[i]->GetName()) continue;
      if (channels_[i]->GetKind() == CAnimSource::KIND_KEYED) {
        CPoseTransform base;
        MatrixToQuaternion(base, node.local);
        static_cast<CKeyedAnimSource*>(channels_[i])->SetBasePose(base);
      }
      std::swap(channels_[k], channels_[i]);
      break;
    }
  }
}

// Poses and skins the real mesh once per frame, using its own vertex array as the work buffer. The
// boxes only grow, so their starting extent is the caller's choice.
void CAnimationSet::ComputeAnimatedBounds(CMeshData& mesh, CBoundingBox& boxA, CBoundingBox& boxB,
                                          CMeshPose& pose) {
  BindToMeshNodes(mesh);
  // The fraction is dropped: 2.05 seconds give 61 frames, sampled from frame 60 (2.0 s) down to
  // frame 0.
  const int frames = static_cast<int>(duration * 30.0f);
  if (frames <= 0 || mesh.vertices.empty() || mesh.sourceVertices.size() != mesh.vertices.size()) return;
  const CMeshOwner* owner = mesh.GetTemplate();
  CMeshData::SetRootMatrix(owner ? owner->GetMeshMatrix() : Matrix::Identity());
  pose.valid = 1;
  // Holds at least one matrix, so data() points to real storage even for a mesh without skinned
  // bones.
  std::vector<Matrix> skin(static_cast<size_t>(std::max(mesh.skinnedBoneCount, 1)), Matrix::Identity());
  for (int k = frames - 1; k >= 0; --k) {
    mesh.ClearNodeSources();
    CBoundingBox scratch;
    mesh.SetAnimation(static_cast<float>(k) * 0.033333335f, this, &pose, scratch);
    mesh.ApplyAnimation(3, nullptr, 0.0f, 0.0f, 0);
    mesh.ComputePoseMatrices(skin.data());
    mesh.SkinVerticesWithMatrices(mesh.vertices.data(), mesh.sourceVertices.data(), skin.data());
    CBoundingBox a, b;
    mesh.ComputeBoundingBox(nullptr, a, &b);
    boxA.Expand(a);
    boxB.Expand(b);
  }
  // The node sources set for sampling are cleared again, and the mesh's vertices, overwritten in
  // each round, are skinned afresh.
  mesh.ClearNodeSources();
  mesh.SkinVertices(mesh.vertices);
}

// ---- manager

CAnimationManager::CAnimationManager() : stubs_(std::make_unique<CAnimationStub[]>(kStubCount)) {
  names_.reserve(2);
}

// Destroying the pool destroys every set still loaded, whatever its reference count, so no set
// pointer outlives the manager.
CAnimationManager::~CAnimationManager() = default;

CAnimationManager::CAnimationStub* CAnimationManager::FindStubByName(const char* fileName) const {
  for (CAnimationStub* stub = first_; stub; stub = stub->next) {
    if (stub->fileName == fileName) return stub;
  }
  return nullptr;
}

CAnimationManager::CAnimationStub* CAnimationManager::FindStubBySet(const CAnimationSet* set) const {
  for (CAnimationStub* stub = first_; stub; stub = stub->next) {
    if (stub->set.get() == set) return stub;
  }
  return nullptr;
}

// Takes the first stub without a set and appends it to the list's tail. Creating the set is what
// marks the stub as used. The reference count starts at 0 because Load adds the caller's
// reference.
CAnimationManager::CAnimationStub* CAnimationManager::AllocateStub(const char* fileName) {
  for (int i = 0; i < kStubCount; ++i) {
    CAnimationStub& stub = stubs_[static_cast<size_t>(i)];
    if (!stub.IsFree()) continue;
    stub.fileName.assign(fileName, std::min<size_t>(std::strlen(fileName), kMaxFileName));
    stub.references = 0;
    stub.reload = false;
    stub.set = std::make_unique<CAnimationSet>();
    stub.previous = last_;
    stub.next = nullptr;
    if (last_) {
      last_->next = &stub;
    } else {
      first_ = &stub;
    }
    last_ = &stub;
    return &stub;
  }
  Log(1, "Not enough free animation stubs (%d). Soft will die.", kStubCount);
  Log(1, "animation manager error: not enough animation stubs (%d)", kStubCount);
  return nullptr;
}

// Unlinks the stub, moving first_ or last_ when it stood at an end, and then destroys the set,
// which makes the stub free for AllocateStub.
void CAnimationManager::FreeStub(CAnimationStub* stub) {
  if (stub->previous) {
    stub->previous->next = stub->next;
  } else {
    first_ = stub->next;
  }
  if (stub->next) {
    stub->next->previous = stub->previous;
  } else {
    last_ = stub->previous;
  }
  stub->previous = stub->next = nullptr;
  stub->set.reset();
  stub->references = 0;
  stub->fileName.clear();
  stub->reload = false;
}

bool CAnimationManager::AcquireAnimation(const char* fileName, CAnimationSet*& out, bool forceReload) {
  const char* requested = fileName ? fileName : "";
  // The name is cut to the length a stub stores before the lookup. Otherwise a longer name would
  // never equal its own stub and each acquire would take another one.
  const std::string key(requested, std::min<size_t>(std::strlen(requested), kMaxFileName));
  CAnimationStub* stub = FindStubByName(key.c_str());
  if (!stub) stub = AllocateStub(key.c_str());
  if (!stub) return false;
  stub->reload = stub->reload || forceReload;
  // On failure the set is reset for all of its holders, including those from before a forced
  // reload. Later acquires return this empty set without another attempt, until one forces a
  // reload or the last reference is released.
  if (!Load(*stub)) {
    // The stub stays listed with the reference just taken: the empty set is released like a loaded one.
    CAnimationSet& set = *stub->set;
    set.Clear();
    set.state = CAnimationSet::STATE_NOT_LOADED;
    set.name = "<Not_loaded>";
    set.duration = 1.0f;
  }
  out = stub->set.get();
  return true;
}

bool CAnimationManager::Load(CAnimationStub& stub) {
  // The reference is counted before any loading, so it is held whether or not the load succeeds.
  ++stub.references;
  if (stub.references > 1 && !stub.reload) return true;
  stub.reload = false;
  CAnimationSet& set = *stub.set;
  // A reload keeps the set object, so every holder sees the new contents.
  set.Clear();
  set.state = CAnimationSet::STATE_NOT_LOADED;
  set.name = "<Not_loaded>";
  set.duration = 1.0f;
  const char* name = stub.fileName.c_str();
  const char* dot = std::strrchr(name, '.');
  // The extension is compared exactly, so "walk.xsi" takes the binary or import route, while
  // "walk.XSI" or a name without a dot is read as hierarchy text.
  if (!dot || std::strcmp(dot, ".xsi") != 0) return set.LoadText(name);

  // In local game mode the binary file is tried without comparing dates. In other modes it must be
  // at least as new as its source, equal times included.
  bool tryBinary = gEngineMode == ENGINE_LOCAL_GAME;
  if (!tryBinary && gFileSystem) {
    const uint32_t binaryTime = gFileSystem->GetFileTime(name, "bin", "animations");
    const uint32_t sourceTime = gFileSystem->GetFileTime(name, nullptr, "animations");
    tryBinary = binaryTime >= sourceTime;
  }
  if (tryBinary) {
    if (ReportLoads()) Log(0, "Loading animation (bin): '%s.bin'", name);
    // A missing or damaged binary file is not final: control falls through to the import of the
    // source file.
    if (set.LoadBinary(name)) return true;
  }
  if (ReportLoads()) Log(0, "Loading animation: '%s'", name);
  return ImportXsiAnimation(set, name);
}

bool CAnimationManager::ImportXsiAnimation(CAnimationSet& set, const char* name) {
  CInputFile in;
  if (!in.Open(name, 0, nullptr, "animations")) {
    Log(1, "Animation file '%s' not found", name);
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(in, bytes)) {
    Log(1, "Damaged animation file '%s': a short read", name);
    return false;
  }
  // The added newline ends the last line and also keeps the buffer from being empty, a size that
  // fmemopen may refuse.
  bytes.push_back('\n');
  // The stream reads straight from `bytes`, so the vector must neither change nor go away before
  // fclose.
  std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "r");
  if (!stream) return false;
  CXSIScene scene;
  if (gConsole) gConsole->print("Loading XSI: %s", name);
  const bool ok = GetXSIAnimationOnlyMode() ? scene.ParseAnimation(stream, name) : scene.Parse(stream, name);
  std::fclose(stream);
  if (!ok) return false;
  std::unique_ptr<CAnimationSet> imported = scene.CreateAnimationSet();
  // The set object stays (holders keep their pointer); it takes the imported channels.
  set.TakeChannels(*imported);
  // The binary copy is written after the channels have moved, since it is this set that gets
  // saved. A failed save does not fail the import.
  if (GetXSIAnimationOnlyMode()) {
    Log(2, "Compressing XSI to XSI.BIN '%s.bin'", name);
    set.SaveBinary(name);
  }
  return true;
}

// The release that brings the count to 0 destroys the set, so the caller's pointer is dead after
// it. A null or unknown set changes nothing.
bool CAnimationManager::ReleaseAnimation(CAnimationSet* set) {
  CAnimationStub* stub = set ? FindStubBySet(set) : nullptr;
  if (!stub) return false;
  if (--stub->references <= 0) FreeStub(stub);
  return true;
}

// Names are only ever appended, so an index stays valid for the manager's life. The first spelling
// is the one kept: after "man.Hips", looking up "dog.hips" returns the same index, whose name is
// still "man.Hips".
int32_t CAnimationManager::FindAnimation(const char* name) {
  if (!name || !*name) return -1;
  const char* tail = AfterLastDot(name);
  for (size_t i = 0; i < names_.size(); ++i) {
    if (strcasecmp(AfterLastDot(names_[i].c_str()), tail) == 0) return static_cast<int32_t>(i);
  }
  names_.emplace_back(name, std::min<size_t>(std::strlen(name), kMaxRegistryName));
  return static_cast<int32_t>(names_.size() - 1);
}

// The pointer leads into the registry's own string. Adding a name can move the strings, so it
// should not be kept across a FindAnimation call that may add one.
const char* CAnimationManager::GetAnimationName(int32_t index) const {
  if (index < 0 || index >= GetNameCount()) return nullptr;
  return names_[static_cast<size_t>(index)].c_str();
}

int32_t CAnimationManager::GetUsedStubCount() const {
  int32_t count = 0;
  for (CAnimationStub* stub = first_; stub; stub = stub->next) ++count;
  return count;
}

// Every listed stub holds a set, so a null argument matches none and gives 0.
int32_t CAnimationManager::GetReferenceCount(const CAnimationSet* set) const {
  const CAnimationStub* stub = FindStubBySet(set);
  return stub ? stub->references : 0;
}
