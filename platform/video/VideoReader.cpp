/*
 * Decodes the picture and the sound of AVI data in two independent readers that share the input
 * helpers. Opening builds a fresh state, lets libavformat probe the container, picks a stream and
 * opens its decoder. Reading asks the decoder for output first and feeds it a packet only when it
 * answers EAGAIN. At the end of the file a null packet makes the decoder drain, so what it still
 * holds comes out before the end is reported. A failed open destroys the state, while a failed
 * read keeps it and sets the error text.
 */
#include "platform/video/VideoReader.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

constexpr int kIoBufferSize = 32 * 1024;

// Bytes in memory read through an AVIOContext.
struct CMemorySource {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
};

int ReadMemory(void* opaque, uint8_t* buffer, int size) {
  auto* source = static_cast<CMemorySource*>(opaque);
  // Cannot wrap below zero: reads advance by at most what is left, and SeekMemory refuses targets
  // past the size.
  const size_t left = source->size - source->position;
  // The end must be reported as AVERROR_EOF, not as a count of 0. With 100 bytes left and 32768
  // asked for, this call copies 100 and the next one ends here.
  if (left == 0) return AVERROR_EOF;
  const size_t count = std::min(left, static_cast<size_t>(size));
  std::memcpy(buffer, source->data + source->position, count);
  source->position += count;
  return static_cast<int>(count);
}

int64_t SeekMemory(void* opaque, int64_t offset, int whence) {
  auto* source = static_cast<CMemorySource*>(opaque);
  // AVSEEK_FORCE is a flag that may be combined with the mode; the comparisons below would miss
  // the mode if it stayed in.
  whence &= ~AVSEEK_FORCE;
  // AVSEEK_SIZE asks for the total size and must not move the position.
  if (whence == AVSEEK_SIZE) return static_cast<int64_t>(source->size);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<int64_t>(source->position);
  if (whence == SEEK_END) base = static_cast<int64_t>(source->size);
  const int64_t target = base + offset;
  // A target equal to the size is valid, and the next read then reports the end. For 1000 bytes,
  // SEEK_END with -8 gives 992, while +1 gives 1001 and is refused with the position unchanged.
  if (target < 0 || target > static_cast<int64_t>(source->size)) return AVERROR(EINVAL);
  source->position = static_cast<size_t>(target);
  return target;
}

// FFmpeg's own messages stay quiet: every failure comes back to the caller with its reason.
void QuietLibraryLog() {
  // A static local is initialised once even when several threads get here together, so both
  // constructors may call this. The log level holds for the whole process.
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;
}

const AVInputFormat* AviFormat() {
  return av_find_input_format("avi");
}

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

// Opens the AVI container of a disk file, with no protocol but the plain file: a list or playlist format
// would open the files or addresses that the data names.
int OpenAviFile(AVFormatContext** format, const char* path) {
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const int result = avformat_open_input(format, path, AviFormat(), &options);
  // avformat_open_input takes out the options it used and leaves the others in the dictionary, so
  // it is freed on success and on failure.
  av_dict_free(&options);
  return result;
}

// Opens the AVI container over bytes in memory; `io` receives the context to free (with its buffer).
// 1 when out of memory, else avformat_open_input's result.
int OpenAviMemory(AVFormatContext** format, AVIOContext** io, CMemorySource* memory) {
  // Must come from av_malloc, because libavformat may free this buffer and put another in its
  // place.
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return 1;
  *io = avio_alloc_context(buffer, kIoBufferSize, 0, memory, ReadMemory, nullptr, SeekMemory);
  if (!*io) {
    // The buffer belongs to this function until the context exists; from then on FreeMemoryInput
    // releases it.
    av_free(buffer);
    return 1;
  }
  *format = avformat_alloc_context();
  // `*io` is already set here and stays with the caller's state, whose destructor frees it. The
  // result 1 cannot be mistaken for an FFmpeg error, as those are negative.
  if (!*format) return 1;
  (*format)->pb = *io;
  (*format)->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure this frees the format context and sets it to null, but a custom `pb` is left alone,
  // so `io` still has to be freed by its owner.
  return avformat_open_input(format, nullptr, AviFormat(), nullptr);
}

void FreeMemoryInput(AVIOContext** io) {
  if (!*io) return;
  // avio_context_free does not free the buffer. It is reached through the context, not through the
  // pointer first allocated, since libavformat may have replaced it.
  av_freep(&(*io)->buffer);
  avio_context_free(io);
}

}  // namespace

// Owns the FFmpeg objects of one open video. It lives on the heap and keeps its address until
// Close, which matters because the AVIOContext holds a pointer to `memory`.
struct CVideoReader::CState {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;  // memory input only
  CMemorySource memory;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  AVRational timeBase{0, 1};
  int64_t declaredFrames = 0;  // the header's frame count, 0 when it gives none
  // Counts packets of the chosen stream, empty ones included, for comparison with declaredFrames
  // at the end.
  int64_t packetsRead = 0;
  bool flushing = false;  // the file is read to its end; the decoder gives what it still holds

  // The free calls accept null, so a state left half built by a failed open can be destroyed too.
  // The format context goes before `io`, because the demuxer may still use its input while
  // closing.
  ~CState() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    FreeMemoryInput(&io);
  }
};

CVideoReader::CVideoReader() {
  QuietLibraryLog();
}
CVideoReader::~CVideoReader() {
  Close();
}

bool CVideoReader::IsOpen() const {
  return state_ != nullptr;
}

void CVideoReader::Close() {
  // error_ is not reset here: Fail sets the text and then calls Close.
  state_.reset();
  pixels_.clear();
  pixels_.shrink_to_fit();
  width_ = height_ = 0;
  duration_ = frameInterval_ = frameTime_ = 0;
  framesRead_ = 0;
}

// Ends a failed open. The state is destroyed here, so a caller's reference to it dangles
// afterwards and the caller must return at once. Only negative codes add FFmpeg's text; 0 leaves
// the message bare.
bool CVideoReader::Fail(const char* what, int code) {
  error_ = what;
  if (code < 0) error_ += " (" + ErrorText(code) + ")";
  Close();
  return false;
}

// Unlike Fail, keeps the reader open, so the size, the pixels and the frame count stay available
// after a failed read.
EVideoRead CVideoReader::FailRead(const char* what, int code) {
  error_ = what;
  if (code < 0) error_ += " (" + ErrorText(code) + ")";
  return EVideoRead::Error;
}

bool CVideoReader::Open(const char* path) {
  Close();
  error_.clear();
  state_ = std::make_unique<CState>();
  const int result = OpenAviFile(&state_->format, path);
  if (result < 0) return Fail("the file cannot be opened as an AVI video", result);
  return OpenInput();
}

bool CVideoReader::OpenMemory(const uint8_t* data, size_t size) {
  Close();
  error_.clear();
  state_ = std::make_unique<CState>();
  CState& s = *state_;
  s.memory = CMemorySource{data, size, 0};
  const int result = OpenAviMemory(&s.format, &s.io, &s.memory);
  if (result == 1) return Fail("out of memory", 0);
  if (result < 0) return Fail("the data cannot be opened as an AVI video", result);
  return OpenInput();
}

bool CVideoReader::OpenInput() {
  CState& s = *state_;
  // Reads ahead to fill in what the header lacks. The packets it examined are buffered, and
  // av_read_frame still delivers them.
  int result = avformat_find_stream_info(s.format, nullptr);
  if (result < 0) return Fail("the streams cannot be read", result);
  const AVCodec* decoder = nullptr;
  result = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (result == AVERROR_DECODER_NOT_FOUND) return Fail("no decoder for the video stream", 0);
  if (result < 0) return Fail("no video stream", 0);
  s.stream = result;
  const AVStream* stream = s.format->streams[s.stream];
  s.codec = avcodec_alloc_context3(decoder);
  if (!s.codec) return Fail("out of memory", 0);
  result = avcodec_parameters_to_context(s.codec, stream->codecpar);
  if (result < 0) return Fail("the decoder parameters are invalid", result);
  result = avcodec_open2(s.codec, decoder, nullptr);
  if (result < 0) return Fail("the decoder cannot be opened", result);
  // Checked before the pixel buffer is allocated, which bounds it: 8192 x 8192 x 4 is 256 MiB.
  if (s.codec->width < 1 || s.codec->height < 1 || s.codec->width > kMaxSide || s.codec->height > kMaxSide)
    return Fail("the frame size is out of range", 0);
  s.packet = av_packet_alloc();
  s.frame = av_frame_alloc();
  if (!s.packet || !s.frame) return Fail("out of memory", 0);

  width_ = s.codec->width;
  height_ = s.codec->height;
  // Zero filled, so GetPixels shows transparent black until the first frame is converted.
  pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
  s.timeBase = stream->time_base;
  // A negative count becomes 0, which turns off the check for a short file in ReadFrame.
  s.declaredFrames = std::max<int64_t>(stream->nb_frames, 0);
  const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  // The interval is the inverted rate: 30000/1001 frames per second becomes 1001/30000, about
  // 0.0334 s. It stays 0 when neither rate is usable.
  if (rate.num > 0 && rate.den > 0) frameInterval_ = av_q2d(av_inv_q(rate));
  // Three sources in order: the stream's length in its own time base, the container's in
  // AV_TIME_BASE units (microseconds), then the frame count times the interval. A stream of 300
  // ticks at 1/30 gives 10 s. When none applies the duration stays 0.
  if (stream->duration > 0 && s.timeBase.num > 0)
    duration_ = static_cast<double>(stream->duration) * av_q2d(s.timeBase);
  else if (s.format->duration > 0)
    duration_ = static_cast<double>(s.format->duration) / AV_TIME_BASE;
  else if (s.declaredFrames > 0)
    duration_ = static_cast<double>(s.declaredFrames) * frameInterval_;
  return true;
}

// Scales the decoded frame in `s.frame` into pixels_, which keeps the size set at open even if the
// stream's frames change theirs.
bool CVideoReader::ConvertFrame() {
  CState& s = *state_;
  const AVFrame* f = s.frame;
  // The frame's own size is checked again, since it can differ from the one the decoder gave at
  // open. A negative format means none is set.
  if (f->width < 1 || f->height < 1 || f->width > kMaxSide || f->height > kMaxSide || f->format < 0)
    return false;
  // Returns the same context while the parameters match; otherwise it frees the old one and makes
  // another. The result must replace `s.scaler` even when null, or the destructor would free the
  // old context twice.
  s.scaler = sws_getCachedContext(s.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                  width_, height_, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!s.scaler) return false;
  // RGBA is a packed format, so only the first plane is used. A row of 640 pixels takes 2560
  // bytes.
  uint8_t* planes[4] = {pixels_.data(), nullptr, nullptr, nullptr};
  int strides[4] = {width_ * 4, 0, 0, 0};
  return sws_scale(s.scaler, f->data, f->linesize, 0, f->height, planes, strides) == height_;
}

// Each turn of the outer loop asks the decoder for a frame. If it wants input, the inner loop
// sends one packet, or the end mark, and the outer loop asks again; a decoder may need several
// packets before its first frame.
EVideoRead CVideoReader::ReadFrame() {
  if (!state_) return FailRead("no video is open", 0);
  CState& s = *state_;
  for (;;) {
    int result = avcodec_receive_frame(s.codec, s.frame);
    if (result == 0) {
      const bool converted = ConvertFrame();
      // Read before av_frame_unref, which resets the frame's fields.
      const int64_t pts = s.frame->best_effort_timestamp;
      av_frame_unref(s.frame);
      if (!converted) return FailRead("a frame cannot be converted", 0);
      if (pts != AV_NOPTS_VALUE && s.timeBase.num > 0) {
        const int64_t start = s.format->streams[s.stream]->start_time;
        // Makes the time relative to the stream's start: a timestamp of 5 with a start of 2 and a
        // time base of 1/25 gives 3/25 = 0.12 s.
        const int64_t offset = start != AV_NOPTS_VALUE ? pts - start : pts;
        frameTime_ = static_cast<double>(offset) * av_q2d(s.timeBase);
      } else {
        // framesRead_ is not yet raised, so the first frame gets 0 and the fourth, at 0.04 s each,
        // gets 0.12.
        frameTime_ = static_cast<double>(framesRead_) * frameInterval_;
      }
      ++framesRead_;
      return EVideoRead::Frame;
    }
    if (result == AVERROR_EOF) {
      // Reached once the decoder is drained, so the frames that do exist were handed out first.
      // Packets are compared, not decoded frames, because a dropped frame counts in the header but
      // gives no picture. With 100 declared and 80 read, the result is an error.
      if (s.declaredFrames > 0 && s.packetsRead < s.declaredFrames) {
        error_ = "the file ends after " + std::to_string(s.packetsRead) + " of its " +
                 std::to_string(s.declaredFrames) + " frames";
        return EVideoRead::Error;
      }
      return EVideoRead::End;
    }
    if (result != AVERROR(EAGAIN)) return FailRead("the decoder failed", result);
    // Without this a decoder that still wants input after the end mark would loop forever: the
    // file would report its end again and the repeated null packet would be accepted below.
    if (s.flushing) return FailRead("the decoder holds no more frames", 0);

    // The decoder wants input: the next packet of the video stream, or the end.
    for (;;) {
      result = av_read_frame(s.format, s.packet);
      if (result == AVERROR_EOF) {
        s.flushing = true;
        // A null packet starts the drain. AVERROR_EOF means the drain had already begun and is no
        // failure.
        result = avcodec_send_packet(s.codec, nullptr);
        if (result < 0 && result != AVERROR_EOF) return FailRead("the decoder failed at the end", result);
        break;
      }
      if (result < 0) return FailRead("the file cannot be read", result);
      if (s.packet->stream_index != s.stream) {
        // The packet object is reused, so its data must be released before the next av_read_frame.
        av_packet_unref(s.packet);
        continue;
      }
      ++s.packetsRead;
      // An empty packet (a dropped frame) would read as the end to the decoder.
      if (s.packet->size == 0) {
        av_packet_unref(s.packet);
        continue;
      }
      result = avcodec_send_packet(s.codec, s.packet);
      // The packet stays ours whatever the result; the decoder keeps its own reference or copy of
      // what it needs.
      av_packet_unref(s.packet);
      // EAGAIN cannot come back here, because avcodec_receive_frame has just returned it and the
      // two never refuse together.
      if (result < 0) return FailRead("a frame is damaged", result);
      break;
    }
  }
}

// ---- the sound stream ------------------------------------------------------------------------------

struct CVideoSoundReader::CState {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;  // memory input only
  CMemorySource memory;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  bool flushing = false;  // the file is read to its end; the decoder gives what it still holds
  // Once set, Read hands out what is pending and then returns 0 without asking the decoder again.
  bool ended = false;

  ~CState() {
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    FreeMemoryInput(&io);
  }
};

namespace {

// A decoded frame holds at most this many samples per channel (FFmpeg's decoders give a few thousand).
constexpr int kMaxFrameSamples = 1 << 20;
// The most channels the converter takes in.
constexpr int kMaxInputChannels = 64;

}  // namespace

CVideoSoundReader::CVideoSoundReader() {
  QuietLibraryLog();
}
CVideoSoundReader::~CVideoSoundReader() {
  Close();
}

bool CVideoSoundReader::IsOpen() const {
  return state_ != nullptr;
}

void CVideoSoundReader::Close() {
  // noSound_ and error_ survive a close, so both can still be asked after a failed open.
  state_.reset();
  pending_.clear();
  pendingRead_ = 0;
  channels_ = rate_ = 0;
}

bool CVideoSoundReader::Fail(const char* what, int code) {
  error_ = what;
  if (code < 0) error_ += " (" + ErrorText(code) + ")";
  Close();
  return false;
}

int CVideoSoundReader::FailRead(const char* what, int code) {
  error_ = what;
  if (code < 0) error_ += " (" + ErrorText(code) + ")";
  return -1;
}

bool CVideoSoundReader::Open(const char* path) {
  Close();
  error_.clear();
  // Clears the answer of an earlier open; only OpenInput sets it again.
  noSound_ = false;
  state_ = std::make_unique<CState>();
  const int result = OpenAviFile(&state_->format, path);
  if (result < 0) return Fail("the file cannot be opened as an AVI video", result);
  return OpenInput();
}

bool CVideoSoundReader::OpenMemory(const uint8_t* data, size_t size) {
  Close();
  error_.clear();
  noSound_ = false;
  state_ = std::make_unique<CState>();
  CState& s = *state_;
  s.memory = CMemorySource{data, size, 0};
  const int result = OpenAviMemory(&s.format, &s.io, &s.memory);
  if (result == 1) return Fail("out of memory", 0);
  if (result < 0) return Fail("the data cannot be opened as an AVI video", result);
  return OpenInput();
}

bool CVideoSoundReader::OpenInput() {
  CState& s = *state_;
  int result = avformat_find_stream_info(s.format, nullptr);
  if (result < 0) return Fail("the streams cannot be read", result);
  const AVCodec* decoder = nullptr;
  result = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  // Only a file without any sound stream sets noSound_. A stream that has no decoder is an
  // ordinary failure.
  if (result == AVERROR_STREAM_NOT_FOUND) {
    Fail("no sound stream", 0);
    noSound_ = true;
    return false;
  }
  if (result == AVERROR_DECODER_NOT_FOUND) return Fail("no decoder for the sound stream", 0);
  if (result < 0) return Fail("no sound stream", result);
  s.stream = result;
  s.codec = avcodec_alloc_context3(decoder);
  if (!s.codec) return Fail("out of memory", 0);
  result = avcodec_parameters_to_context(s.codec, s.format->streams[s.stream]->codecpar);
  if (result < 0) return Fail("the decoder parameters are invalid", result);
  result = avcodec_open2(s.codec, decoder, nullptr);
  if (result < 0) return Fail("the sound decoder cannot be opened", result);
  const int inputChannels = s.codec->ch_layout.nb_channels;
  if (s.codec->sample_rate < kMinRate || s.codec->sample_rate > kMaxRate || inputChannels < 1 ||
      inputChannels > kMaxInputChannels)
    return Fail("the sound's rate or channels are out of range", 0);
  // Layouts above two channels are mixed down by the resampler: 6 channels in, 2 out.
  channels_ = inputChannels == 1 ? 1 : 2;
  rate_ = s.codec->sample_rate;
  AVChannelLayout input;
  if (s.codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
    // An unspecified order tells only the channel count, so the default layout for that count is
    // used, such as stereo for 2.
    av_channel_layout_default(&input, inputChannels);
  } else if (av_channel_layout_copy(&input, &s.codec->ch_layout) < 0) {
    return Fail("out of memory", 0);
  }
  AVChannelLayout output;
  av_channel_layout_default(&output, channels_);
  // Input and output rates are equal, so only the sample format and the channels change. The
  // resampler copies both layouts, which is why they can be released right after.
  result = swr_alloc_set_opts2(&s.resampler, &output, AV_SAMPLE_FMT_S16, rate_, &input, s.codec->sample_fmt,
                               rate_, 0, nullptr);
  av_channel_layout_uninit(&input);
  av_channel_layout_uninit(&output);
  if (result < 0 || !s.resampler) return Fail("the sound cannot be converted", result);
  result = swr_init(s.resampler);
  if (result < 0) return Fail("the sound cannot be converted", result);
  s.packet = av_packet_alloc();
  s.frame = av_frame_alloc();
  if (!s.packet || !s.frame) return Fail("out of memory", 0);
  return true;
}

// Serves samples from pending_ first and decodes one more frame into it whenever it runs empty;
// the surplus waits for the next call. With maxFrames 1000 and decoded frames of 1152, the first
// call leaves 152, and the second takes those and decodes again for the other 848. A result of -1
// can follow frames this call has already appended to `out`.
int CVideoSoundReader::Read(std::vector<int16_t>& out, int maxFrames) {
  if (!state_) return FailRead("no video is open", 0);
  // Refused as an error, because returning 0 would read as the end of the stream.
  if (maxFrames < 1) return FailRead("nothing asked for", 0);
  CState& s = *state_;
  int frames = 0;
  const auto takePending = [&] {
    // pending_ counts single samples, and a frame is one sample per channel: 304 stereo samples
    // left are 152 frames.
    const size_t available = (pending_.size() - pendingRead_) / static_cast<size_t>(channels_);
    const size_t n = std::min(available, static_cast<size_t>(maxFrames - frames));
    const size_t samples = n * static_cast<size_t>(channels_);
    out.insert(out.end(), pending_.begin() + static_cast<ptrdiff_t>(pendingRead_),
               pending_.begin() + static_cast<ptrdiff_t>(pendingRead_ + samples));
    pendingRead_ += samples;
    frames += static_cast<int>(n);
    // Resetting both together keeps the test `pendingRead_ < pending_.size()` true exactly when
    // samples are left.
    if (pendingRead_ == pending_.size()) {
      pending_.clear();
      pendingRead_ = 0;
    }
  };
  while (frames < maxFrames) {
    if (pendingRead_ < pending_.size()) {
      takePending();
      continue;
    }
    if (s.ended) break;
    int result = avcodec_receive_frame(s.codec, s.frame);
    if (result == 0) {
      const int samples = s.frame->nb_samples;
      if (samples < 0 || samples > kMaxFrameSamples) {
        av_frame_unref(s.frame);
        return FailRead("a sound frame is out of range", 0);
      }
      // An upper bound for the output, counting samples the resampler may still hold from before.
      const int room = swr_get_out_samples(s.resampler, samples);
      if (room < 0 || room > 2 * kMaxFrameSamples) {
        av_frame_unref(s.frame);
        return FailRead("the sound cannot be converted", room);
      }
      // pending_ is used up whenever this point is reached, so overwriting it loses nothing.
      pending_.resize(static_cast<size_t>(room) * static_cast<size_t>(channels_));
      // Signed 16-bit output is interleaved, so one plane takes all channels.
      uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(pending_.data())};
      const int converted = swr_convert(s.resampler, planes, room,
                                        const_cast<const uint8_t**>(s.frame->extended_data), samples);
      av_frame_unref(s.frame);
      if (converted < 0) return FailRead("the sound cannot be converted", converted);
      // Cuts off the part of the estimate that was not written. If nothing was converted, pending_
      // is empty and the loop decodes the next frame.
      pending_.resize(static_cast<size_t>(converted) * static_cast<size_t>(channels_));
      pendingRead_ = 0;
      continue;
    }
    if (result == AVERROR_EOF) {
      s.ended = true;
      break;
    }
    if (result != AVERROR(EAGAIN)) return FailRead("the sound decoder failed", result);
    // Draining has begun and the decoder still asks for input. This counts as the end, where the
    // picture's reader reports an error; going on would repeat the end mark forever.
    if (s.flushing) {
      s.ended = true;
      break;
    }
    // The decoder wants input: the next packet of the sound stream, or the end.
    for (;;) {
      result = av_read_frame(s.format, s.packet);
      if (result == AVERROR_EOF) {
        s.flushing = true;
        result = avcodec_send_packet(s.codec, nullptr);
        if (result < 0 && result != AVERROR_EOF)
          return FailRead("the sound decoder failed at the end", result);
        break;
      }
      if (result < 0) return FailRead("the file cannot be read", result);
      // Empty packets are skipped because the decoder would take one as the end mark.
      if (s.packet->stream_index != s.stream || s.packet->size == 0) {
        av_packet_unref(s.packet);
        continue;
      }
      result = avcodec_send_packet(s.codec, s.packet);
      av_packet_unref(s.packet);
      if (result < 0) return FailRead("a sound packet is damaged", result);
      break;
    }
  }
  // Fewer than maxFrames means the stream ended during this call; the next call returns 0.
  return frames;
}

}  // namespace platform
