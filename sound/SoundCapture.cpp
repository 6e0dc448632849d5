/*
 * Writes interleaved stereo samples into a WAV file whose final size is unknown until the end.
 * Open writes a header with a data size of zero, Append adds samples and counts their bytes, and
 * Close goes back to overwrite the header with the count. A non-null file_ is what marks a running
 * capture, and every way of ending one resets it.
 */
#include "sound/SoundCapture.h"

#include <cstdio>
#include <limits>

#include "core/log/Console.h"
#include "core/storage/OutputFile.h"

namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * 2;
constexpr uint32_t kHeaderBytes = 44;
// The RIFF sizes are 32-bit and the file handle seeks with 32-bit offsets: the data stops short of both.
constexpr uint32_t kMaxDataBytes = static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) - kHeaderBytes;

// Stores the low byte first, whatever the machine's own order: 0x1234 becomes 34 12.
void Put16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* at, uint32_t value) {
  Put16(at, value & 0xFFFFu);
  Put16(at + 2, value >> 16);
}

}  // namespace

CSoundCapture::CSoundCapture() = default;

CSoundCapture::~CSoundCapture() {
  Close();
}

bool CSoundCapture::Open(const std::string& path, int rate) {
  Close();
  path_ = path;
  rate_ = rate;
  dataBytes_ = 0;
  file_ = std::make_unique<COutputFile>();
  if (!file_->Open(path.c_str(), 1)) {
    Fail("cannot be made");
    return false;
  }
  // Reserves the 44 bytes that Close later overwrites in place.
  if (!WriteHeader(0)) {
    Fail("cannot be written");
    return false;
  }
  if (gConsole) gConsole->print("Sound capture into %s", path.c_str());
  return true;
}

void CSoundCapture::Append(const int16_t* stereo, int frames) {
  if (!file_ || frames <= 0) return;
  const uint32_t bytes = static_cast<uint32_t>(frames) * kBytesPerFrame;
  // Compared by subtraction because a sum could wrap; dataBytes_ never exceeds the limit. A block
  // that does not fit is dropped whole, and the capture is closed with what it has.
  if (bytes > kMaxDataBytes - dataBytes_) {
    if (gConsole) gConsole->print(1, "Sound capture %s is full; the rest is not written", path_.c_str());
    Close();
    return;
  }
  // The samples go out as they are: little-endian 16-bit, as the machine holds them.
  if (!file_->Write(stereo, static_cast<int32_t>(bytes))) {
    Fail("cannot be written");
    return;
  }
  dataBytes_ += bytes;
}

bool CSoundCapture::Close() {
  // Also the result when nothing is open, so the destructor and Open can call this freely.
  if (!file_) return false;
  if (!file_->Seek(0, SEEK_SET) || !WriteHeader(dataBytes_)) {
    Fail("cannot be finished");
    return false;
  }
  const bool closed = file_->Close();
  file_.reset();
  if (!closed && gConsole) gConsole->print(1, "Sound capture %s cannot be put in place", path_.c_str());
  return closed;
}

bool CSoundCapture::WriteHeader(uint32_t dataBytes) {
  uint8_t header[kHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  // The RIFF size leaves out its own first 8 bytes: 1000 data bytes give 1036.
  Put32(header + 4, kHeaderBytes - 8 + dataBytes);
  Put32(header + 16, 16);
  Put16(header + 20, 1);  // PCM
  Put16(header + 22, kChannels);
  Put32(header + 24, static_cast<uint32_t>(rate_));
  // Bytes per second: 48000 Hz gives 192000.
  Put32(header + 28, static_cast<uint32_t>(rate_) * kBytesPerFrame);
  Put16(header + 32, kBytesPerFrame);
  Put16(header + 34, 16);
  header[36] = 'd';
  header[37] = 'a';
  header[38] = 't';
  header[39] = 'a';
  Put32(header + 40, dataBytes);
  return file_->Write(header, static_cast<int32_t>(kHeaderBytes));
}

void CSoundCapture::Fail(const char* what) {
  if (gConsole) gConsole->print(1, "Sound capture %s %s; the capture stops", path_.c_str(), what);
  // Must come before the reset, so that the unfinished file is given up instead of being put in
  // place.
  if (file_) file_->Abandon();
  file_.reset();
}
