// Writes a chunk file of mixed items (groups, ints, floats, fixed records, texts, pooled names, values,
// blobs) with ChunkSaver and reads it back with the same routine, plain and through the compressed
// stream (GzipPackFile, GzipUnpackFile), and prints the rates beside zlib's own compress2/uncompress
// of the same bytes in memory.
// The read's baseline fills the same records without ChunkSaver: one fread of the whole file, then a
// walk that knows the layout, copying each payload into its field (texts assigned, pooled names
// interned, the number set). The two reads alternate for a number of rounds; the last line is the
// ChunkSaver read's time over the baseline's, from the medians (the minimum is printed beside them).
//   bench_chunk_file [--mb=64] [--rounds=7] [--dir=<temp folder>]
// The files go to a fresh temporary folder, removed at the end.

#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/storage/ChunkSaver.h"
#include "core/storage/DiskFileUtils.h"
#include "core/storage/StringPool.h"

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

// The baseline's reader: a cursor over the file's bytes that takes the chunks in the order written.
class CLayoutReader {
 public:
  CLayoutReader(const char* data, size_t size) : at_(data), end_(data + size) {}

  // The header of the tag at the cursor; false (and failed) when it is another or does not fit.
  bool Header(const char* tag, int32_t& size) {
    if (end_ - at_ < 8 || std::memcmp(at_, tag, 4) != 0) return Fail();
    std::memcpy(&size, at_ + 4, 4);
    at_ += 8;
    return size >= 0 && size <= end_ - at_ ? true : Fail();
  }
  // An item's payload: copied into at most room bytes of the field.
  bool Item(const char* tag, void* field, size_t room) {
    int32_t size;
    if (!Header(tag, size)) return false;
    std::memcpy(field, at_, std::min(room, static_cast<size_t>(size)));
    at_ += size;
    return true;
  }
  template <typename T>
  bool Item(const char* tag, T& field) {
    return Item(tag, &field, sizeof field);
  }
  // A text item (stored with its terminator): its payload without the terminator.
  bool Text(const char* tag, const char*& text, size_t& length) {
    int32_t size;
    if (!Header(tag, size) || size == 0 || at_[size - 1] != '\0') return Fail();
    text = at_;
    length = static_cast<size_t>(size) - 1;
    at_ += size;
    return true;
  }
  bool ok() const { return ok_; }

 private:
  bool Fail() {
    ok_ = false;
    at_ = end_;
    return false;
  }
  const char* at_;
  const char* end_;
  bool ok_ = true;
};

// The baseline: one fread of the whole file into a buffer it keeps from call to call (so that, as the
// saver's own buffers, it is warm), then the fields copied out of it.
bool ReadFileBaseline(const std::string& path, std::vector<CRecord>& records) {
  static std::vector<char> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  if (size < 0) {
    std::fclose(file);
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  const bool read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  if (!read) return false;

  CLayoutReader in(bytes.data(), bytes.size());
  int32_t groupSize, count = 0;
  in.Header("SAVE", groupSize);
  in.Item("cnt_", count);
  records.resize(static_cast<size_t>(std::max(count, 0)));
  for (CRecord& r : records) {
    const char* text;
    size_t length;
    int32_t words[2] = {};
    in.Header("OBJ_", groupSize);
    in.Item("id__", r.id);
    in.Item("pos_", r.position);
    in.Item("mtrx", r.transform);
    if (in.Text("name", text, length)) {
      const size_t kept = std::min(length, sizeof r.name - 1);
      std::memcpy(r.name, text, kept);
      r.name[kept] = '\0';
    }
    in.Header("scrp", groupSize);
    if (in.Text("text", text, length)) r.script.assign(text, length);
    if (in.Text("evnt", text, length)) gStringPool.Intern(r.event, text);
    if (in.Item("valu", words) && words[0] == CValue::KIND_NUMBER) {
      float number;
      std::memcpy(&number, &words[1], sizeof number);
      r.value.SetNumber(number);
    }
    int32_t blobSize = 0;
    in.Item("blbn", blobSize);
    r.blob.resize(static_cast<size_t>(std::max(blobSize, 0)));
    in.Item("blob", r.blob.data(), r.blob.size());
    if (!in.ok()) return false;
  }
  return in.ok();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

std::vector<char> Slurp(const std::string& path) {
  size_t size = 0;
  auto data = ReadWholeDiskFile(path.c_str(), "rb", &size);
  return std::vector<char>(data.get(), data.get() + size);
}

}  // namespace

int main(int argc, char** argv) {
  int megabytes = 64, rounds = 7;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--mb=", 5) == 0) megabytes = std::atoi(argv[i] + 5);
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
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

  // Each reader reads into records of its own, untimed once first: the first pass's allocations are
  // the owner's work, not the reader's. Then the two alternate, timed.
  std::vector<CRecord> back, baseline;
  bool read = ReadFile(plain, back);
  bool baselineRead = ReadFileBaseline(plain, baseline);
  std::vector<double> readTimes, baselineTimes;
  for (int round = 0; round < rounds; ++round) {
    start = Clock::now();
    read = ReadFile(plain, back) && read;
    readTimes.push_back(Seconds(start));
    start = Clock::now();
    baselineRead = ReadFileBaseline(plain, baseline) && baselineRead;
    baselineTimes.push_back(Seconds(start));
  }
  const double readSeconds = Median(readTimes);
  const double baselineSeconds = Median(baselineTimes);
  const bool same = read && Checksum(back) == expected;
  const bool baselineSame = baselineRead && Checksum(baseline) == expected;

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
  std::printf("  fread + memcpy (baseline)  %8.1f MB/s%s\n", mb / baselineSeconds,
              baselineSame ? "" : "  (MISMATCH)");
  std::printf(
      "  read times over %d rounds: ChunkSaver min %.2f ms median %.2f ms, baseline min %.2f ms median "
      "%.2f ms\n",
      rounds, 1e3 * *std::min_element(readTimes.begin(), readTimes.end()), 1e3 * readSeconds,
      1e3 * *std::min_element(baselineTimes.begin(), baselineTimes.end()), 1e3 * baselineSeconds);
  std::printf("time ratio ChunkSaver read / fread + memcpy: %.3f\n", readSeconds / baselineSeconds);

  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return written && same && baselineSame && packOk && unpackedSame ? 0 : 1;
}
