// The ZAP pack writer (CArchiveSet::WriteZap); the layout is described in ZapDrive.h.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "core/log/Console.h"
#include "core/storage/ArchiveSet.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/NativePath.h"
#include "core/storage/ZapDrive.h"

namespace {

// A name's length is stored in one byte, hence 255.
constexpr size_t kMaxName = 255;
constexpr size_t kMaxCount = 65535;

// One folder of the pack being written.
struct CZapDirectory {
  // The positions are filled in by the two writing passes: WriteTables sets tablePosition, then
  // WriteRecords reads it and sets recordPosition and nameOffset.
  uint32_t recordPosition = 0;
  uint32_t tablePosition = 0;
  uint32_t nameOffset = 0;  // of its name entry in the parent's record
  // The maps' order is the stored order, and the reader's binary search depends on it. It also
  // keeps the offset loops and the entry loops below in step.
  std::map<std::string, std::unique_ptr<CZapDirectory>, CCaseInsensitiveLess> folders;
  // The entries belong to the archive set; the tree only points at them, so they must stay in
  // place while it exists.
  std::map<std::string, CArchiveSetEntry*, CCaseInsensitiveLess> files;
};

uint32_t Flags(const CArchiveSetEntry& entry) {
  // An empty file is never flagged as deflated, even when compression was asked for, because no
  // bytes are stored for it.
  return entry.compress && entry.size > 0 ? kZapFlagDeflated : 0;
}

class CPackFile {
 public:
  CPackFile(std::FILE* file, const std::string& path) : file_(file), path_(path) {}

  // The first failure sticks: every later write is refused. Callers can therefore issue a run of
  // Put calls unchecked and test Ok once at the end.
  bool Write(const void* data, size_t count) {
    if (!ok_) return false;
    // The position is kept in 64 bits so that this sum cannot wrap. Refusing anything past
    // UINT32_MAX keeps each position handed out by Position within the format's 32-bit words.
    if (position_ + count > UINT32_MAX) {
      if (gConsole) gConsole->print("Archiwum ZAP %s przekracza 4 GB.\n", path_.c_str());
      ok_ = false;
      return false;
    }
    // fwrite returns 0 for a zero count, which would look like an error, so empty writes skip it.
    if (count > 0 && std::fwrite(data, count, 1, file_) != 1) ok_ = false;
    position_ += count;
    return ok_;
  }
  bool Put8(uint32_t value) {
    const uint8_t byte = static_cast<uint8_t>(value);
    return Write(&byte, 1);
  }
  bool Put16(uint32_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return Write(bytes, 2);
  }
  bool Put32(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return Write(bytes, 4);
  }
  bool PutName(const std::string& name) {
    return Put8(static_cast<uint32_t>(name.size())) && Write(name.data(), name.size());
  }

  uint32_t Position() const { return static_cast<uint32_t>(position_); }
  bool Ok() const { return ok_; }

 private:
  std::FILE* file_;
  const std::string& path_;
  uint64_t position_ = 0;
  bool ok_ = true;
};

// Files a path's folders and name into the tree; false (logged) for a name the format cannot hold.
bool FileInto(CZapDirectory& root, const std::string& path, CArchiveSetEntry& entry) {
  CZapDirectory* folder = &root;
  size_t start = 0;
  for (;;) {
    while (start < path.size() && path[start] == '\\') ++start;
    size_t end = path.find('\\', start);
    const bool last = end == std::string::npos;
    if (last) end = path.size();
    const std::string component = path.substr(start, end - start);
    // Runs of backslashes count as one and leading ones are ignored, but a path that is empty or
    // ends in a backslash has no file name and is refused.
    if (component.empty()) return false;
    if (component.size() > kMaxName) {
      if (gConsole) {
        gConsole->print("Nazwa %s jest za dluga dla archiwum ZAP (najwyzej %d znakow).\n", component.c_str(),
                        static_cast<int>(kMaxName));
      }
      return false;
    }
    if (last) {
      // emplace keeps the first entry when two names compare equal.
      folder->files.emplace(component, &entry);
      return true;
    }
    auto& child = folder->folders[component];
    if (!child) child = std::make_unique<CZapDirectory>();
    folder = child.get();
    start = end;
  }
}

// Counts are written by Put16, which keeps only the low 16 bits: 65536 would be stored as 0. This
// must pass for the whole tree before WriteRecords runs.
bool CheckCounts(const CZapDirectory& folder) {
  if (folder.folders.size() > kMaxCount || folder.files.size() > kMaxCount) {
    if (gConsole)
      gConsole->print("Za duzo plikow w jednym katalogu archiwum ZAP (najwyzej %d).\n",
                      static_cast<int>(kMaxCount));
    return false;
  }
  for (const auto& [name, child] : folder.folders) {
    if (!CheckCounts(*child)) return false;
  }
  return true;
}

// File tables, the subfolders' before the folder's own.
bool WriteTables(CPackFile& pack, CZapDirectory& folder, uint32_t& largest) {
  for (auto& [name, child] : folder.folders) {
    if (!WriteTables(pack, *child, largest)) return false;
  }
  folder.tablePosition = pack.Position();
  // Offsets count from the start of the table, whose first part is the offset array itself. Each
  // entry takes a length byte, the name and six words, so the name's length plus 25. For a.txt and
  // bc.txt the offsets are 8 and 38, and the table is 69 bytes long.
  uint32_t offset = static_cast<uint32_t>(folder.files.size()) * 4;
  for (const auto& [name, entry] : folder.files) {
    pack.Put32(offset);
    offset += static_cast<uint32_t>(name.size()) + 25;
  }
  for (const auto& [name, entry] : folder.files) {
    pack.PutName(name);
    pack.Put32(entry->dataPosition);
    pack.Put32(entry->size);
    pack.Put32(entry->storedSize);
    pack.Put32(entry->dosDateTime);
    pack.Put32(entry->reserved);
    pack.Put32(Flags(*entry));
  }
  largest = std::max(largest, offset);
  return pack.Ok();
}

// Folder records, the subfolders' before the folder's own; the root's comes last.
bool WriteRecords(CPackFile& pack, CZapDirectory& folder) {
  uint32_t offset = static_cast<uint32_t>(folder.folders.size()) * 4;
  // A parent's record stores the positions of its children's records, so these have to be written
  // first.
  for (auto& [name, child] : folder.folders) {
    if (!WriteRecords(pack, *child)) return false;
    // Name offsets count from the end of the record's 8-byte head, and each entry takes a length
    // byte, the name and one word. For subfolders maps and ui they are 8 and 17, which is 16 and
    // 25 bytes from the record's start.
    child->nameOffset = offset;
    offset += static_cast<uint32_t>(name.size()) + 5;
  }
  folder.recordPosition = pack.Position();
  pack.Put16(static_cast<uint32_t>(folder.folders.size()));
  pack.Put16(static_cast<uint32_t>(folder.files.size()));
  pack.Put32(folder.tablePosition);
  for (const auto& [name, child] : folder.folders) pack.Put32(child->nameOffset);
  for (const auto& [name, child] : folder.folders) {
    pack.PutName(name);
    pack.Put32(child->recordPosition);
  }
  return pack.Ok();
}

}  // namespace

bool CArchiveSet::WriteZap(CCollectProgress* progress) {
  std::string native;
  ResolveNativePath(targetPath_, native, nullptr);
  std::FILE* out = std::fopen(native.c_str(), "wb");
  if (!out) return false;
  CPackFile pack(out, targetPath_);
  z_stream zstream{};
  bool zstreamReady = false;
  bool ok = false;
  // Once the output file is open, every return goes through here, which frees the deflate state
  // and the buffers and closes the file. Closing can still fail while flushing, so that also
  // counts as failure, and the incomplete pack is removed.
  auto finish = [&](bool success) {
    if (zstreamReady) deflateEnd(&zstream);
    firstBuffer_.reset();
    secondBuffer_.reset();
    const bool closed = std::fclose(out) == 0;
    if (!success || !closed) {
      std::remove(native.c_str());
      return false;
    }
    written_ = true;
    return true;
  };

  firstBuffer_.reset(new (std::nothrow) char[kBufferSize]);
  secondBuffer_.reset(new (std::nothrow) char[kBufferSize]);
  if (!firstBuffer_ || !secondBuffer_) {
    if (gConsole) gConsole->print("Za malo pamieci dla buforow, przy tworzeniu archiwum ZAP.\n");
    return finish(false);
  }
  // Window bits of -15 give raw deflate data, matching the -15 that CZapInflateStream passes to
  // inflateInit2.
  if (deflateInit2(&zstream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    return finish(false);
  }
  zstreamReady = true;
  bool deflateUsed = false;
  char* input = firstBuffer_.get();
  char* output = secondBuffer_.get();

  // The files' bytes, in the set's order.
  for (auto& [path, entry] : entries_) {
    // Open, not IsOpen: an empty file read from an archive is the (closed-looking) null stream.
    CInputFile file;
    if (!file.Open(path.c_str(), 1, nullptr, mountName_.c_str())) return finish(false);
    entry.dosDateTime = file.GetFileTime();
    entry.reserved = 0;
    entry.dataPosition = pack.Position();
    const uint32_t size = file.GetSize();
    entry.size = size;
    if (size == 0) {
      entry.storedSize = 0;
    } else if (entry.compress) {
      // One deflate state serves all files; the reset makes each file an independent stream that
      // can be inflated on its own.
      if (deflateUsed && deflateReset(&zstream) != Z_OK) return finish(false);
      deflateUsed = true;
      uint32_t left = size;
      uint64_t stored = 0;
      int result = Z_OK;
      while (result != Z_STREAM_END) {
        // New input is read only once zlib has used up the previous piece, since both share one
        // buffer.
        if (zstream.avail_in == 0 && left > 0) {
          const uint32_t piece = std::min<uint32_t>(left, kBufferSize);
          if (!file.Read(input, static_cast<int32_t>(piece))) return finish(false);
          left -= piece;
          zstream.next_in = reinterpret_cast<Bytef*>(input);
          zstream.avail_in = piece;
        }
        zstream.next_out = reinterpret_cast<Bytef*>(output);
        zstream.avail_out = kBufferSize;
        // Z_FINISH is passed from the moment the last piece has been read, and repeated until
        // Z_STREAM_END, as the remaining output may need several buffers. Z_BUF_ERROR only means
        // that no progress was possible in this call, so the loop goes on.
        result = deflate(&zstream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
          if (gConsole)
            gConsole->print("Blad podczas kompresji %s, kod %d", entry.displayText.c_str(), result);
          return finish(false);
        }
        const size_t produced = kBufferSize - zstream.avail_out;
        if (!pack.Write(output, produced)) return finish(false);
        stored += produced;
      }
      entry.storedSize = static_cast<uint32_t>(stored);
    } else {
      uint32_t left = size;
      while (left > 0) {
        const uint32_t piece = std::min<uint32_t>(left, kBufferSize);
        if (!file.Read(input, static_cast<int32_t>(piece)) || !pack.Write(input, piece)) return finish(false);
        left -= piece;
      }
      entry.storedSize = size;
    }
    if (progress) progress->Report(entry.displayText.c_str());
  }

  // The folder tree, then its tables and records, then the trailer.
  CZapDirectory root;
  // The tree is built after the data pass because the tables need each entry's position and sizes.
  for (auto& [path, entry] : entries_) {
    if (!FileInto(root, path, entry)) return finish(false);
  }
  if (!CheckCounts(root)) return finish(false);
  uint32_t largest = 0;
  // A largest table of 0 means that no folder holds a file, so an empty set yields no pack.
  if (!WriteTables(pack, root, largest) || largest == 0) return finish(false);
  // The records begin right where the last table ends.
  const uint32_t directoryStart = pack.Position();
  if (!WriteRecords(pack, root)) return finish(false);
  // The trailer's five words make up kZapTrailerSize, and nothing may follow them. A failed write
  // here shows up in Ok below.
  pack.Put32(kZapMagic);
  pack.Put32(kZapVersion);
  pack.Put32(directoryStart);
  pack.Put32(root.recordPosition);
  pack.Put32(largest);
  ok = pack.Ok();
  return finish(ok);
}
