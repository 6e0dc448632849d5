/*
 * Turns Ogg Vorbis data into 16-bit PCM one block at a time, pulling the compressed bytes through
 * callbacks from an open file or a caller's memory block. Open chooses the source, has vorbisfile
 * parse the headers and fixes the block layout; DecodeNext then refills block_ until the stream
 * ends. The callbacks are given the decoder's own address, and the read position lives in file_ or
 * memoryPosition_, so both sources look alike to the library. GetOggSoundLength needs no decoder:
 * it opens a file with callbacks of its own, asks the play time and closes it.
 */
#include "sound/OggDecoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "core/log/Console.h"
#include "core/storage/InputFile.h"

namespace {

// From this size on, a source that is no Ogg stream gets a warning.
constexpr int32_t kProbeBytes = 4096;

template <typename... TArgs>
void Warn(const char* format, TArgs... args) {
  if (gConsole) gConsole->print(2, format, args...);
}

// vorbisfile's callbacks over an engine file handle; the decoder's are below.
size_t ReadFile(void* buffer, size_t size, size_t count, void* source) {
  auto* file = static_cast<CInputFile*>(source);
  if (size == 0 || count == 0) return 0;
  const int64_t left = static_cast<int64_t>(file->GetSize()) - file->Tell();
  // Counts whole items as fread does: with size 4 and 10 bytes left, whole is 2 and 8 bytes are
  // read.
  const size_t whole = static_cast<size_t>(std::max<int64_t>(left, 0)) / size;
  const size_t n = std::min(count, whole);
  if (n == 0 || !file->Read(buffer, static_cast<int32_t>(n * size))) return 0;
  return n;
}

int SeekFile(void* source, ogg_int64_t offset, int whence) {
  auto* file = static_cast<CInputFile*>(source);
  // The file handle takes 32-bit offsets; a larger one is refused, since cutting it would land at
  // a wrong position.
  if (offset < INT32_MIN || offset > INT32_MAX) return -1;
  return file->Seek(static_cast<int32_t>(offset), whence) ? 0 : -1;
}

long TellFile(void* source) {
  return static_cast<CInputFile*>(source)->Tell();
}

int16_t ToSample(float value) {
  // Truncated toward zero, limited to the 16-bit range.
  const float scaled = std::clamp(value * 32767.0f, -32768.0f, 32767.0f);
  // The limit has to come before the cast, because converting a float outside the integer's range
  // is undefined. 0.5 gives 16383.5 and so 16383; 1.2 is limited to 32767; -1.0 gives -32767, so
  // -32768 needs a value below -1.0.
  return static_cast<int16_t>(scaled);
}

}  // namespace

struct OggDecoderCallbacks {
  static size_t Read(void* buffer, size_t size, size_t count, void* source) {
    if (size == 0 || count == 0) return 0;
    auto* decoder = static_cast<OggDecoder*>(source);
    // ReadSource counts bytes while vorbisfile expects a count of items.
    return decoder->ReadSource(buffer, size * count) / size;
  }
  static int Seek(void* source, ogg_int64_t offset, int whence) {
    return static_cast<OggDecoder*>(source)->SeekSource(offset, whence);
  }
  static long Tell(void* source) { return static_cast<OggDecoder*>(source)->TellSource(); }
};

// Defined here because the header only declares CInputFile and OggVorbis_File, and their
// unique_ptr members need the full types.
OggDecoder::OggDecoder() = default;

OggDecoder::~OggDecoder() {
  Close();
}

// Returns the bytes delivered, cut to what is left; 0 stands for both the end and a failed file
// read.
size_t OggDecoder::ReadSource(void* buffer, size_t bytes) {
  if (file_) {
    const int64_t left = static_cast<int64_t>(file_->GetSize()) - file_->Tell();
    const size_t n = std::min(bytes, static_cast<size_t>(std::max<int64_t>(left, 0)));
    return n > 0 && file_->Read(buffer, static_cast<int32_t>(n)) ? n : 0;
  }
  // SeekSource keeps memoryPosition_ between 0 and memorySize_, so the difference is never
  // negative.
  const size_t n = std::min(bytes, static_cast<size_t>(memorySize_ - memoryPosition_));
  std::memcpy(buffer, memory_ + memoryPosition_, n);
  memoryPosition_ += static_cast<int32_t>(n);
  return n;
}

int OggDecoder::SeekSource(int64_t offset, int whence) {
  if (file_) {
    if (offset < INT32_MIN || offset > INT32_MAX) return -1;
    return file_->Seek(static_cast<int32_t>(offset), whence) ? 0 : -1;
  }
  // Any whence other than SEEK_SET and SEEK_CUR counts from the end. With 1000 bytes and position
  // 200, SEEK_CUR by 50 gives 250. Position 1000, just past the last byte, is allowed: seeking
  // there and asking the position is how the library learns the size.
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? memoryPosition_ : memorySize_;
  const int64_t target = base + offset;
  if (target < 0 || target > memorySize_) return -1;
  memoryPosition_ = static_cast<int32_t>(target);
  return 0;
}

long OggDecoder::TellSource() {
  return file_ ? file_->Tell() : memoryPosition_;
}

bool OggDecoder::Open(const char* fileName, const uint8_t* memoryData, int32_t memorySize) {
  Close();
  int32_t sourceSize = 0;
  // Kept only to choose the warning below; bytes the source does not have stay zero.
  uint8_t head[4] = {};
  if (memoryData) {
    memory_ = memoryData;
    memorySize_ = std::max(memorySize, 0);
    memoryPosition_ = 0;
    sourceSize = memorySize_;
    std::memcpy(head, memory_, std::min<size_t>(4, static_cast<size_t>(memorySize_)));
  } else {
    if (!fileName) return false;
    auto file = std::make_unique<CInputFile>();
    if (!file->Open(fileName, 1, nullptr, "sounds")) return false;
    sourceSize = static_cast<int32_t>(file->GetSize());
    // The peeked bytes are given back, as vorbisfile starts reading at the current position.
    if (sourceSize >= 4 && file->Read(head, 4)) file->Seek(0, 0);
    file_ = std::move(file);
  }

  vorbis_ = std::make_unique<OggVorbis_File>();
  // With no close callback the library never closes the source; file_ stays its owner.
  const ov_callbacks callbacks = {OggDecoderCallbacks::Read, OggDecoderCallbacks::Seek, nullptr,
                                  OggDecoderCallbacks::Tell};
  const int result = ov_open_callbacks(this, vorbis_.get(), nullptr, 0, callbacks);
  if (result != 0) {
    const char* reason = nullptr;
    switch (result) {
      case OV_ENOTVORBIS:
        // Less than one read's worth of bytes that are no Ogg stream at all fails quietly.
        if (std::memcmp(head, "OggS", 4) == 0) {
          reason = "propably not vorbis file";
        } else if (sourceSize >= kProbeBytes) {
          reason = "Must not be Vorbis data.";
        }
        break;
      case OV_EVERSION:
        reason = "version mismatch perhaps";
        break;
      case OV_EBADHEADER:
        reason = "not a vorbis header";
        break;
      case OV_EREAD:
        reason = "End of file before finding all Vorbis headers";
        break;
      default:
        reason = "Data at some point was corrupted or missing";
        break;
    }
    if (reason) Warn("Some kind of error in ogg stream (%s).", reason);
    vorbis_.reset();  // ov_open_callbacks has cleared what it made
    file_.reset();
    memory_ = nullptr;
    memorySize_ = memoryPosition_ = 0;
    return false;
  }
  // The header's rate and channel count size every buffer made for the stream: a damaged one is
  // refused here, before anything is allocated from it.
  const vorbis_info* info = ov_info(vorbis_.get(), -1);
  if (!info || info->channels < 1 || info->channels > kMaxChannels || info->rate < kMinRate ||
      info->rate > kMaxRate) {
    Warn(
        "Some kind of error in ogg stream (%ld Hz, %d channels; only mono and stereo streams of %d to %d Hz "
        "play).",
        info ? info->rate : 0L, info ? info->channels : 0, kMinRate, kMaxRate);
    // The library did open this stream, and Close calls ov_clear only while open_ is set, so the
    // flag is raised just to have the stream freed.
    open_ = true;
    Close();
    return false;
  }
  channels_ = info->channels;
  rate_ = static_cast<int>(info->rate);
  // kBlockBytes / 2 is 4096 samples: 4096 frames in mono, 2048 in stereo.
  samplesPerBlock_ = (kBlockBytes / 2) / channels_;
  endOfStream_ = false;
  decodedBytes_ = 0;
  open_ = true;
  return true;
}

bool OggDecoder::DecodeNext() {
  // Clearing first leaves silence behind a block that is only partly filled.
  std::memset(block_, 0, sizeof block_);
  decodedBytes_ = 0;
  if (!open_ || endOfStream_) return false;
  for (;;) {
    float** pcm = nullptr;
    int section = 0;
    // The library returns what it has ready, often fewer frames than asked for, so the valid
    // length is GetDecodedBytes and not kBlockBytes.
    const long frames = ov_read_float(vorbis_.get(), &pcm, samplesPerBlock_, &section);
    if (frames == OV_HOLE) {
      Warn("Corrupt or missing data in bitstream; continuing...\n");
      continue;
    }
    // Zero is the regular end; a negative value other than OV_HOLE is an error and ends the stream
    // as well.
    if (frames <= 0) {
      endOfStream_ = true;
      return false;
    }
    // A chained stream that changes its channel count cannot continue in this block layout.
    const vorbis_info* info = ov_info(vorbis_.get(), section);
    if (!info || info->channels != channels_) {
      endOfStream_ = true;
      return false;
    }
    const long n = std::min<long>(frames, samplesPerBlock_);
    int16_t* out = block_;
    for (long i = 0; i < n; ++i) {
      for (int c = 0; c < channels_; ++c) *out++ = ToSample(pcm[c][i]);
    }
    // Two bytes a sample: 1000 stereo frames make 4000 bytes.
    decodedBytes_ = static_cast<int>(n * channels_ * 2);
    return true;
  }
}

double OggDecoder::GetLengthSeconds() {
  if (!open_) return 0.0;
  const double seconds = ov_time_total(vorbis_.get(), -1);
  return seconds > 0 ? seconds : 0.0;
}

void OggDecoder::Close() {
  // ov_clear works on the OggVorbis_File, so it has to run before vorbis_ is reset.
  if (open_) ov_clear(vorbis_.get());
  open_ = false;
  vorbis_.reset();
  file_.reset();
  memoryPosition_ = 0;
  endOfStream_ = false;
  decodedBytes_ = 0;
}

float GetOggSoundLength(const char* fileName) {
  if (!fileName) return 0.0f;
  CInputFile file;
  if (!file.Open(fileName, 1, nullptr, "sounds")) return 0.0f;
  OggVorbis_File vorbis;
  const ov_callbacks callbacks = {ReadFile, SeekFile, nullptr, TellFile};
  if (ov_open_callbacks(&file, &vorbis, nullptr, 0, callbacks) != 0) return 0.0f;
  const double seconds = ov_time_total(&vorbis, -1);
  // Runs whether or not a length was found, since the successful open allocated memory.
  const bool cleared = ov_clear(&vorbis) == 0;
  return cleared && seconds > 0 ? static_cast<float>(seconds) : 0.0f;
}
