#pragma once
// CSoundCapture: the rendered output of a lock-step run written into a 16-bit stereo WAV file, block by
// block as it is rendered. The header's sizes are put in when the capture closes. A write that fails is
// logged and ends the capture (what was written is dropped); the game goes on without it.

#include <cstdint>
#include <memory>
#include <string>

class COutputFile;

class CSoundCapture {
 public:
  CSoundCapture();
  ~CSoundCapture();
  CSoundCapture(const CSoundCapture&) = delete;
  CSoundCapture& operator=(const CSoundCapture&) = delete;

  // Starts the file at the disk path for interleaved stereo at `rate` Hz; false (logged) when it cannot
  // be made.
  bool Open(const std::string& path, int rate);
  // Appends frames of interleaved stereo; nothing once the capture has ended.
  void Append(const int16_t* stereo, int frames);
  // Puts the sizes into the header and the file in place; false (logged) when that fails.
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }

 private:
  bool WriteHeader(uint32_t dataBytes);
  void Fail(const char* what);

  std::unique_ptr<COutputFile> file_;
  std::string path_;
  int rate_ = 0;
  uint32_t dataBytes_ = 0;
};
