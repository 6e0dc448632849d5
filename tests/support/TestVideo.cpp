#include "tests/support/TestVideo.h"

#include <cstdio>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace test {

std::array<int, 3> TestVideoColour(int frame) {
  return {30 + 20 * frame, 220 - 18 * frame, (frame % 2) ? 200 : 40};
}

namespace {

bool WritePackets(AVCodecContext* codec, AVFrame* frame, AVFormatContext* format, AVStream* stream,
                  AVPacket* packet) {
  if (avcodec_send_frame(codec, frame) < 0) return false;
  for (;;) {
    const int result = avcodec_receive_packet(codec, packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return false;
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (av_interleaved_write_frame(format, packet) < 0) return false;
  }
}

}  // namespace

bool WriteTestVideo(const std::string& path, int frames) {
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
  if (ok) {
    codec->width = w;
    codec->height = h;
    codec->pix_fmt = AV_PIX_FMT_YUVJ420P;
    codec->time_base = AVRational{1, kTestVideoFps};
    codec->framerate = AVRational{kTestVideoFps, 1};
    codec->flags |= AV_CODEC_FLAG_QSCALE;
    codec->global_quality = FF_QP2LAMBDA * 2;
    stream->time_base = codec->time_base;
    ok = avcodec_open2(codec, encoder, nullptr) >= 0 &&
         avcodec_parameters_from_context(stream->codecpar, codec) >= 0 &&
         avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(format, nullptr) >= 0;
  }
  if (ok) {
    frame->format = codec->pix_fmt;
    frame->width = w;
    frame->height = h;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int i = 0; ok && i < frames; ++i) {
    const auto colour = TestVideoColour(i);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c)
          rgb[(static_cast<size_t>(y) * w + x) * 3 + c] = y < h / 2 ? colour[c] : 255;
    const uint8_t* source[1] = {rgb.data()};
    const int sourceStride[1] = {w * 3};
    ok = av_frame_make_writable(frame) >= 0 &&
         sws_scale(scaler, source, sourceStride, 0, h, frame->data, frame->linesize) == h;
    frame->pts = i;
    ok = ok && WritePackets(codec, frame, format, stream, packet);
  }
  ok = ok && WritePackets(codec, nullptr, format, stream, packet) && av_write_trailer(format) >= 0;
  if (!ok) std::fprintf(stderr, "the test video %s cannot be written\n", path.c_str());
  sws_freeContext(scaler);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  if (format && format->pb) avio_closep(&format->pb);
  avformat_free_context(format);
  return ok;
}

}  // namespace test
