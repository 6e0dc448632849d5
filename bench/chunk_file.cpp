// Writes a chunk file of mixed items (groups, ints, floats, fixed records, texts, pooled names, values,
// blobs) with ChunkSaver and reads it back with the same routine, plain and through the compressed
// stream (GzipPackFile, GzipUnpackFile), and prints the rates beside zlib's own compress2/uncompress
// of the same bytes in memory.
//   bench_chunk_file [--mb=64] [--dir=<temp folder>]
// The files go to a fresh temporary folder, removed at the end.

#include <stdlib.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/storage/ChunkSaver.h"
#include "app/storage/DiskFileUtils.h"
#include "app/storage/StringPool.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// One record of the file: the fields of a typical scene object's section.
struct CRecord {
  int32_t id = 0;
  float position[3] = {};
  struct {
    float matrix[16];
  } transform = {};
  char name[32] = {};
  std::string script;
  CPooledStringId event = 0;
  CValue value;
  std::vector<char> blob;
};

void Exchange(ChunkSaver& saver, CRecord& r) {
  saver.BeginChunk("OBJ_");
  saver.SaveItem("id__", r.id);
  saver.SaveItem("pos_", r.position);
  saver.SaveItem("mtrx", r.transform);
  saver.SaveStringInPlace("name", r.name);
  saver.BeginChunk("scrp");
  saver.SaveString("text", r.script);
  saver.SavePooledString("evnt", r.event);
  saver.SaveValue("valu", r.value);
  saver.EndChunk();
  int32_t size = static_cast<int32_t>(r.blob.size());
  saver.SaveItem("blbn", size);
  if (saver.IsReading()) r.blob.resize(static_cast<size_t>(size));
  saver.SaveItem("blob", r.blob.data(), size);
  saver.EndChunk();
}

// Text-like, half compressible bytes.
void Fill(std::vector<char>& out, size_t size, std::mt19937& random) {
  static const char* const kWords[] = {"mesh", "Position", "1.000000", "light", "end",
                                       "0",    "{",        "}",        "vertex"};
  out.resize(size);
  size_t i = 0;
  while (i < size) {
    const char* word = kWords[random() % 9];
    for (const char* c = word; *c && i < size; ++c) out[i++] = *c;
    if (i < size) out[i++] = random() % 4 == 0 ? static_cast<char>(random()) : ' ';
  }
}

std::vector<CRecord> MakeRecords(size_t targetBytes) {
  std::mt19937 random(2003);
  const char* const kEvents[] = {"!PICKUP", "!ACTION", "!ATTACK", "!JUMP", "DEATH"};
  std::vector<CRecord> records;
  size_t bytes = 0;
  while (bytes < targetBytes) {
    CRecord& r = records.emplace_back();
    r.id = static_cast<int32_t>(records.size());
    for (float& f : r.position) f = static_cast<float>(random() % 10000) / 7.0f;
    for (float& f : r.transform.matrix) f = static_cast<float>(random() % 1000) / 3.0f;
    std::snprintf(r.name, sizeof r.name, "Crate-%d", r.id);
    r.script.assign(8 + random() % 56, 'a' + static_cast<char>(random() % 26));
    r.event = gStringPool.FindOrAdd(kEvents[random() % 5]);
    r.value.SetNumber(static_cast<float>(r.id));
    Fill(r.blob, 256 + random() % 4096, random);
    // The record's bytes in the file: eleven chunk headers and the payloads.
    bytes += 11 * 8 + 4 + 12 + 64 + std::strlen(r.name) + 1 + r.script.size() + 1 +
             std::strlen(gStringPool.GetText(r.event)) + 1 + 8 + 4 + r.blob.size();
  }
  return records;
}

uint64_t Checksum(const std::vector<CRecord>& records) {
  uint64_t sum = 0;
  for (const CRecord& r : records) {
    sum = sum * 31 + static_cast<uint64_t>(r.id) + r.script.size() + static_cast<uint64_t>(r.event);
    sum =
        sum * 31 + crc32(0, reinterpret_cast<const Bytef*>(r.blob.data()), static_cast<uInt>(r.blob.size()));
    sum = sum * 31 + static_cast<uint64_t>(r.position[1]) + static_cast<uint64_t>(r.value.GetNumber());
  }
  return sum;
}

bool WriteFile(const std::string& path, std::vector<CRecord>& records) {
  ChunkSaver saver;
  if (!saver.Open(0, path.c_str())) return false;
  saver.BeginChunk("SAVE");
  int32_t count = static_cast<int32_t>(records.size());
  saver.SaveItem("cnt_", count);
  for (CRecord& r : records) Exchange(saver, r);
  saver.EndChunk();
  return saver.Close();
}

bool ReadFile(const std::string& path, std::vector<CRecord>& records) {
  ChunkSaver saver;
  if (!saver.Open(1, path.c_str())) return false;
  saver.BeginChunk("SAVE");
  int32_t count = 0;
  saver.SaveItem("cnt_", count);
  records.resize(static_cast<size_t>(count));
  for (CRecord& r : records) Exchange(saver, r);
  saver.EndChunk();
  saver.Close();
  return !saver.IsDamaged();
}

std::vector<char> Slurp(const std::string& path) {
  size_t size = 0;
  auto data = ReadWholeDiskFile(path.c_str(), "rb", &size);
  return std::vector<char>(data.get(), data.get() + size);
}

}  // namespace

int main(int argc, char** argv) {
  int megabytes = 64;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--mb=", 5) == 0) megabytes = std::atoi(argv[i] + 5);
    if (std::strncmp(argv[i], "--dir=", 6) == 0) dir = argv[i] + 6;
  }
  std::string pattern =
      (dir.empty() ? std::filesystem::temp_directory_path().string() : dir) + "/bench-chunk-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "cannot make a folder in %s\n", pattern.c_str());
    return 1;
  }
  const std::string folder = pattern;
  const std::string plain = folder + "/plain.chunk";
  const std::string packed = folder + "/packed.savegame";
  const std::string unpacked = folder + "/unpacked.chunk";

  std::vector<CRecord> records = MakeRecords(static_cast<size_t>(megabytes) << 20);
  const uint64_t expected = Checksum(records);

  auto start = Clock::now();
  const bool written = WriteFile(plain, records);
  const double writeSeconds = Seconds(start);
  const double mb = static_cast<double>(std::filesystem::file_size(plain)) / (1 << 20);

  // Read twice into the same records, timing the second pass: the first one's allocations are the
  // owner's work, not the reader's.
  std::vector<CRecord> back;
  ReadFile(plain, back);
  start = Clock::now();
  const bool read = ReadFile(plain, back);
  const double readSeconds = Seconds(start);
  const bool same = read && Checksum(back) == expected;

  start = Clock::now();
  const bool packOk = GzipPackFile(plain.c_str(), packed.c_str()) == 0;
  const double packSeconds = Seconds(start);
  start = Clock::now();
  const bool unpackOk = GzipUnpackFile(packed.c_str(), unpacked.c_str()) == 1;
  const double unpackSeconds = Seconds(start);
  const double packedMb = static_cast<double>(std::filesystem::file_size(packed)) / (1 << 20);

  // zlib on the same bytes, in memory.
  const std::vector<char> bytes = Slurp(plain);
  std::vector<Bytef> compressed(compressBound(static_cast<uLong>(bytes.size())));
  uLongf compressedSize = static_cast<uLongf>(compressed.size());
  start = Clock::now();
  compress2(compressed.data(), &compressedSize, reinterpret_cast<const Bytef*>(bytes.data()),
            static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION);
  const double zlibCompressSeconds = Seconds(start);
  std::vector<Bytef> restored(bytes.size());
  uLongf restoredSize = static_cast<uLongf>(restored.size());
  start = Clock::now();
  uncompress(restored.data(), &restoredSize, compressed.data(), compressedSize);
  const double zlibUncompressSeconds = Seconds(start);
  const bool zlibSame =
      restoredSize == bytes.size() && std::memcmp(restored.data(), bytes.data(), bytes.size()) == 0;

  const bool unpackedSame = unpackOk && Slurp(unpacked) == bytes;
  std::printf("chunk file: %.1f MB, %zu records, compressed %.1f MB\n", mb, records.size(), packedMb);
  std::printf("  ChunkSaver write           %8.1f MB/s%s\n", mb / writeSeconds, written ? "" : "  (FAILED)");
  std::printf("  ChunkSaver read            %8.1f MB/s%s\n", mb / readSeconds, same ? "" : "  (MISMATCH)");
  std::printf("  GzipPackFile               %8.1f MB/s%s\n", mb / packSeconds, packOk ? "" : "  (FAILED)");
  std::printf("  GzipUnpackFile             %8.1f MB/s%s\n", mb / unpackSeconds,
              unpackedSame ? "" : "  (MISMATCH)");
  std::printf("  write + pack               %8.1f MB/s\n", mb / (writeSeconds + packSeconds));
  std::printf("  unpack + read              %8.1f MB/s\n", mb / (unpackSeconds + readSeconds));
  std::printf("  zlib compress2             %8.1f MB/s (%.1f MB)\n", mb / zlibCompressSeconds,
              static_cast<double>(compressedSize) / (1 << 20));
  std::printf("  zlib uncompress            %8.1f MB/s%s\n", mb / zlibUncompressSeconds,
              zlibSame ? "" : "  (MISMATCH)");
  std::printf("  GzipPackFile / compress2   %8.2f\n", zlibCompressSeconds / packSeconds);
  std::printf("  GzipUnpackFile / uncompress%8.2f\n", zlibUncompressSeconds / unpackSeconds);
  std::printf("  write+pack / compress2     %8.2f\n", zlibCompressSeconds / (writeSeconds + packSeconds));
  std::printf("  unpack+read / uncompress   %8.2f\n", zlibUncompressSeconds / (unpackSeconds + readSeconds));

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return written && same && packOk && unpackedSame ? 0 : 1;
}
