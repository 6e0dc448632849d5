#pragma once
// OggDecoder: Ogg Vorbis to 16-bit PCM, block by block, from a file of the "sounds" mount or from a
// block in memory (vorbisfile over the engine's file handle). GetOggSoundLength reports a file's play
// time. Used by one thread at a time: music and speech streams and every playing instance of an Ogg
// wave own one each.

#include <cstdint>
#include <memory>

class CInputFile;
struct OggVorbis_File;

class OggDecoder {
 public:
  static constexpr int kBlockBytes = 8192;  // one output block: 4096 samples of all channels
  // The streams that open: mono or stereo, 1 Hz to 192 kHz.
  static constexpr int kMaxChannels = 2;
  static constexpr int kMinRate = 1;
  static constexpr int kMaxRate = 192000;

  OggDecoder();
  ~OggDecoder();
  OggDecoder(const OggDecoder&) = delete;
  OggDecoder& operator=(const OggDecoder&) = delete;

  // Opens the stream: from memory when memoryData is given (the block must outlive the decoder's use),
  // else the file in the "sounds" mount. False, with the "Some kind of error in ogg stream (...)"
  // warning, when the headers cannot be read; only mono and stereo streams of 1 to 192000 Hz open.
  bool Open(const char* fileName, const uint8_t* memoryData, int32_t memorySize);
  // Decodes the next block: true with GetDecodedBytes set, false at the end of the stream or when
  // nothing is open. Damaged data inside the stream is skipped with a warning.
  bool DecodeNext();
  // Releases the stream and the file; the memory read position returns to the start.
  void Close();

  bool IsOpen() const { return open_; }
  bool IsEndOfStream() const { return endOfStream_; }
  int GetChannels() const { return channels_; }
  int GetRate() const { return rate_; }
  int GetSamplesPerBlock() const { return samplesPerBlock_; }
  int GetDecodedBytes() const { return decodedBytes_; }
  // The play time of the whole stream in seconds (every chained part); 0 when unknown.
  double GetLengthSeconds();
  const int16_t* GetBlock() const { return block_; }

 private:
  friend struct OggDecoderCallbacks;
  size_t ReadSource(void* buffer, size_t bytes);
  int SeekSource(int64_t offset, int whence);
  long TellSource();

  std::unique_ptr<CInputFile> file_;
  const uint8_t* memory_ = nullptr;
  int32_t memorySize_ = 0;
  int32_t memoryPosition_ = 0;
  std::unique_ptr<OggVorbis_File> vorbis_;
  bool open_ = false;
  bool endOfStream_ = false;
  int channels_ = 0;
  int rate_ = 0;
  int samplesPerBlock_ = 0;
  int decodedBytes_ = 0;
  int16_t block_[kBlockBytes / 2] = {};
};

// The play time of an Ogg Vorbis file of the "sounds" mount in seconds: 0 when the file is missing or
// is not a Vorbis stream.
float GetOggSoundLength(const char* fileName);
