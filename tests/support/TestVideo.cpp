/*
 * Encodes a short generated clip into an AVI, with each picture built in memory as RGB, converted
 * to YUV, compressed as MJPEG and muxed, optionally next to PCM sound. Both public writers end in
 * WriteVideo, which sets up the streams, writes the header, feeds frames and sound in turn, drains
 * the encoders and writes the trailer. WritePackets is the shared step that moves encoder output
 * into the file. One success flag runs through it all, so a failed step skips the later ones but
 * still reaches the cleanup.
 */
#include "tests/support/TestVideo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace test {

// Frame 3 gives (90, 166, 200). Red and green stay within a byte for frames 0 to 11; at frame 12
// red is already 270. Blue alternates, so neighbouring frames differ clearly.
std::array<int, 3> TestVideoColour(int frame) {
  return {30 + 20 * frame, 220 - 18 * frame, (frame % 2) ? 200 : 40};
}

namespace {

// Sends one frame and writes whatever packets the encoder has ready. EAGAIN means it wants more
// input, so that is success; a null frame starts draining, which ends with AVERROR_EOF.
bool WritePackets(AVCodecContext* codec, AVFrame* frame, AVFormatContext* format, AVStream* stream,
                  AVPacket* packet) {
  if (avcodec_send_frame(codec, frame) < 0) return false;
  for (;;) {
    const int result = avcodec_receive_packet(codec, packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return false;
    // The muxer may replace the stream's time base when the header is written, so timestamps are
    // converted from the codec's.
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (av_interleaved_write_frame(format, packet) < 0) return false;
  }
}

}  // namespace

namespace {

// Null samples mean a silent file; channels must be nonzero otherwise, as it divides the sample
// count.
bool WriteVideo(const std::string& path, int frames, const std::vector<int16_t>* samples, int channels,
                int rate) {
  const int w = kTestVideoWidth;
  const int h = kTestVideoHeight;
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, "avi", path.c_str()) < 0) return false;
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  AVStream* stream = encoder ? avformat_new_stream(format, nullptr) : nullptr;
  AVCodecContext* codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* scaler =
      sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, AV_PIX_FMT_YUVJ420P, SWS_POINT, nullptr, nullptr, nullptr);
  bool ok = stream && codec && frame && packet && scaler;
  // The sound: PCM in packets of a tenth of a second.
  const AVCodec* soundEncoder = samples ? avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE) : nullptr;
  AVStream* soundStream = nullptr;
  AVCodecContext* soundCodec = nullptr;
  AVFrame* soundFrame = nullptr;
  if (ok && samples) {
    soundStream = soundEncoder ? avformat_new_stream(format, nullptr) : nullptr;
    soundCodec = soundEncoder ? avcodec_alloc_context3(soundEncoder) : nullptr;
    soundFrame = av_frame_alloc();
    ok = soundStream && soundCodec && soundFrame;
  }
  if (ok) {
    codec->width = w;
    codec->height = h;
    codec->pix_fmt = AV_PIX_FMT_YUVJ420P;
    codec->time_base = AVRational{1, kTestVideoFps};
    codec->framerate = AVRational{kTestVideoFps, 1};
    // With this flag the encoder works at a constant quantiser, here 2, given in lambda units.
    codec->flags |= AV_CODEC_FLAG_QSCALE;
    codec->global_quality = FF_QP2LAMBDA * 2;
    stream->time_base = codec->time_base;
    ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
         avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
  }
  if (ok && samples) {
    soundCodec->sample_fmt = AV_SAMPLE_FMT_S16;
    soundCodec->sample_rate = rate;
    av_channel_layout_default(&soundCodec->ch_layout, channels);
    soundCodec->time_base = AVRational{1, rate};
    soundStream->time_base = soundCodec->time_base;
    ok = avcodec_open2(soundCodec, soundEncoder, nullptr) >= 0 &&
         avcodec_parameters_from_context(soundStream->codecpar, soundCodec) >= 0;
  }
  // The header describes the streams, so both must have their codec parameters by now.
  ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
       avformat_write_header(format, nullptr) >= 0;
  if (ok) {
    frame->format = codec->pix_fmt;
    frame->width = w;
    frame->height = h;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  // Counted per channel: 8820 interleaved values in stereo make 4410.
  const int soundTotal = samples ? static_cast<int>(samples->size()) / channels : 0;
  const int soundStep = std::max(1, rate / kTestVideoFps);  // a slow stream: a sample a frame
  int soundWritten = 0;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int i = 0; ok && i < frames; ++i) {
    const auto colour = TestVideoColour(i);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
          rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = y < h / 2 ? colour[c] : 255;
    const uint8_t* source[1] = {rgb.data()};
    const int sourceStride[1] = {w * 3};
    // The encoder may still hold a reference to the previous picture's buffer, so the frame must
    // be made writable before it is overwritten.
    ok = av_frame_make_writable(frame) >= 0 &&
         sws_scale(scaler, source, sourceStride, 0, h, frame->data, frame->linesize) == h;
    frame->pts = i;
    ok = ok && WritePackets(codec, frame, format, stream, packet);
    // The sound of this frame's tenth of a second (the rest after the last frame).
    const int until = i + 1 == frames ? soundTotal : std::min(soundTotal, (i + 1) * soundStep);
    while (ok && soundWritten < until) {
      const int n = std::min(until - soundWritten, soundStep);
      // Drops the previous buffer and resets the fields, which must be set again before a new
      // buffer is requested.
      av_frame_unref(soundFrame);
      soundFrame->format = AV_SAMPLE_FMT_S16;
      soundFrame->sample_rate = rate;
      soundFrame->nb_samples = n;
      av_channel_layout_default(&soundFrame->ch_layout, channels);
      ok = av_frame_get_buffer(soundFrame, 0) >= 0;
      if (!ok) break;
      std::memcpy(soundFrame->data[0], samples->data() + static_cast<size_t>(soundWritten) * channels,
                  static_cast<size_t>(n) * channels * sizeof(int16_t));
      soundFrame->pts = soundWritten;
      ok = WritePackets(soundCodec, soundFrame, format, soundStream, packet);
      soundWritten += n;
    }
  }
  // Encoders can hold packets back, so both are drained before the trailer closes the file.
  ok = ok && WritePackets(codec, nullptr, format, stream, packet);
  if (ok && soundCodec) ok = WritePackets(soundCodec, nullptr, format, soundStream, packet);
  ok = ok && av_write_trailer(format) >= 0;
  if (!ok) std::fprintf(stderr, "the test video %s cannot be written\n", path.c_str());
  sws_freeContext(scaler);
  av_packet_free(&packet);
  av_frame_free(&frame);
  av_frame_free(&soundFrame);
  avcodec_free_context(&codec);
  avcodec_free_context(&soundCodec);
  // Freeing the format context does not close its file, so that comes first.
  if (format && format->pb) avio_closep(&format->pb);
  avformat_free_context(format);
  return ok;
}

}  // namespace

bool WriteTestVideo(const std::string& path, int frames) {
  return WriteVideo(path, frames, nullptr, 0, 0);
}

bool WriteTestVideoWithSound(const std::string& path, int frames, const std::vector<int16_t>& samples,
                             int channels, int rate) {
  return WriteVideo(path, frames, &samples, channels, rate);
}

}  // namespace test
