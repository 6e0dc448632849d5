#pragma once
// An AVI file's first video stream, decoded frame by frame into 32-bit RGBA pixels (top row first), on
// FFmpeg's libavformat, libavcodec and libswscale; CVideoSoundReader reads the same file's sound stream
// (libswresample converts it). Only the AVI container opens, and only from a plain file or memory, so no
// data can make FFmpeg open other files or addresses.
//
// Every failure closes nothing behind the caller's back but leaves a reason in GetLastError; a file
// that ends before the frame count its header gives, or a frame the decoder refuses, is an error, not
// an end. FFmpeg's own log is switched off. One reader belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class EVideoRead {
  Frame,  // a new frame is in GetPixels
  End,    // the stream ended after its last frame
  Error,  // damaged data or a decoder failure; see GetLastError
};

class CVideoReader {
 public:
  // Frames wider or higher than this are refused at open.
  static constexpr int kMaxSide = 8192;

  CVideoReader();
  ~CVideoReader();
  CVideoReader(const CVideoReader&) = delete;
  CVideoReader& operator=(const CVideoReader&) = delete;

  // Opens a file on disk and its first video stream with a decoder; false, with the reader closed and
  // the reason kept, when the file, its stream or its decoder cannot be opened.
  bool Open(const char* path);
  // The same over bytes in memory; the caller keeps them alive until Close.
  bool OpenMemory(const uint8_t* data, size_t size);
  // Frees the decoder, the file and the pixels; nothing when closed.
  void Close();
  bool IsOpen() const;

  // The frame size of the stream (0 when closed); every frame is converted to this size.
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  // The stream's length in seconds from its header; 0 when the file does not tell.
  double GetDuration() const { return duration_; }
  // Seconds between frames from the stream's frame rate; 0 when unknown.
  double GetFrameInterval() const { return frameInterval_; }

  // Decodes the next frame into the pixel buffer.
  EVideoRead ReadFrame();
  // Width x height x 4 bytes, RGBA, rows top down, of the last frame read.
  const uint8_t* GetPixels() const { return pixels_.data(); }
  // Presentation time of the last frame, seconds from the stream's start.
  double GetFrameTime() const { return frameTime_; }
  // How many frames ReadFrame has returned since the open.
  int64_t GetFramesRead() const { return framesRead_; }

  const char* GetLastError() const { return error_.c_str(); }

 private:
  struct CState;
  bool OpenInput();
  bool Fail(const char* what, int code);
  EVideoRead FailRead(const char* what, int code);
  bool ConvertFrame();

  std::unique_ptr<CState> state_;
  std::vector<uint8_t> pixels_;
  std::string error_;
  int width_ = 0;
  int height_ = 0;
  double duration_ = 0;
  double frameInterval_ = 0;
  double frameTime_ = 0;
  int64_t framesRead_ = 0;
};

// The best sound stream of an AVI file, decoded into interleaved signed 16-bit samples at the stream's
// own rate: mono stays mono, every other layout becomes stereo. Opened apart from the picture's reader
// (its own file handle), so that sound can be decoded ahead of the picture. One reader belongs to one
// thread at a time.
class CVideoSoundReader {
 public:
  // Streams outside these are refused at open.
  static constexpr int kMinRate = 1;
  static constexpr int kMaxRate = 192000;

  CVideoSoundReader();
  ~CVideoSoundReader();
  CVideoSoundReader(const CVideoSoundReader&) = delete;
  CVideoSoundReader& operator=(const CVideoSoundReader&) = delete;

  // Opens the file on disk and its sound stream with a decoder; false, with the reader closed, when the
  // file cannot be opened, has no sound stream (HasNoSound then tells) or its sound cannot be decoded.
  bool Open(const char* path);
  // The same over bytes in memory; the caller keeps them alive until Close.
  bool OpenMemory(const uint8_t* data, size_t size);
  void Close();
  bool IsOpen() const;
  // After a failed open: the file opened and holds no sound stream at all (not an error).
  bool HasNoSound() const { return noSound_; }

  int GetChannels() const { return channels_; }  // 1 or 2; 0 when closed
  int GetRate() const { return rate_; }

  // Appends up to maxFrames (above 0) frames of every channel to out: the count appended, 0 at the end
  // of the stream, -1 on damaged data or a decoder failure (see GetLastError).
  int Read(std::vector<int16_t>& out, int maxFrames);
  const char* GetLastError() const { return error_.c_str(); }

 private:
  struct CState;
  bool OpenInput();
  bool Fail(const char* what, int code);
  int FailRead(const char* what, int code);

  std::unique_ptr<CState> state_;
  std::vector<int16_t> pending_;  // converted samples beyond the last read's count
  size_t pendingRead_ = 0;
  std::string error_;
  int channels_ = 0;
  int rate_ = 0;
  bool noSound_ = false;
};

}  // namespace platform
