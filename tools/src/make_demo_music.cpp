// Writes the demo level's sounds of our own making, so that the shipped data holds no outside recording:
// the music, a short stereo Ogg Vorbis loop (a four-chord pad with a soft pulse), and with --speech the
// speech line, a mono "voice" of buzzing syllables under moving vowel formants. The bytes are the same
// on every run (a fixed stream serial, no time in the comments).
//   make_demo_music <file.ogg> [seconds]
//   make_demo_music --speech <file.ogg> [seconds]
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace {

// One frame of samples: time in seconds, the channel values out.
using Generator = std::function<void(double t, float* channels)>;

// The music: four chords of two seconds each (A minor, F, C, G), three voices and a pulse on the beat.
void Music(double t, float* out) {
  const double chords[4][3] = {
      {220.0, 261.63, 329.63}, {174.61, 220.0, 261.63}, {196.0, 261.63, 329.63}, {196.0, 246.94, 293.66}};
  const double* chord = chords[static_cast<int>(t / 2.0) % 4];
  const double beat = std::fmod(t, 0.5);
  const double pulse = std::exp(-beat * 12.0);
  double left = 0, right = 0;
  for (int v = 0; v < 3; ++v) {
    const double tone = std::sin(2 * M_PI * chord[v] * t);
    left += tone * (v == 2 ? 0.6 : 1.0);
    right += tone * (v == 0 ? 0.6 : 1.0);
  }
  const double bass = std::sin(2 * M_PI * chord[0] * 0.5 * t) * pulse;
  out[0] = static_cast<float>(0.12 * left + 0.25 * bass);
  out[1] = static_cast<float>(0.12 * right + 0.25 * bass);
}

// The speech line: syllables of a quarter second with short gaps, a falling pitch around 130 Hz and the
// harmonics weighted by two formants that move from vowel to vowel.
void Speech(double t, float* out) {
  const double syllable = 0.32;
  const int index = static_cast<int>(t / syllable);
  const double at = std::fmod(t, syllable) / syllable;
  const double envelope = at < 0.8 ? std::sin(M_PI * at / 0.8) : 0.0;
  const double vowels[5][2] = {{730, 1090}, {530, 1840}, {270, 2290}, {570, 840}, {440, 1020}};
  const double* vowel = vowels[(index * 3) % 5];
  const double pitch = 130.0 * (1.0 + 0.08 * std::sin(t * 1.7)) * (index % 4 == 3 ? 0.9 : 1.0);
  double value = 0;
  for (int h = 1; h * pitch < 3500.0; ++h) {
    const double f = h * pitch;
    double gain = 0;
    for (int k = 0; k < 2; ++k) gain += std::exp(-std::pow((f - vowel[k]) / (90.0 + 40.0 * k), 2.0));
    value += gain / h * std::sin(2 * M_PI * f * t);
  }
  out[0] = static_cast<float>(0.45 * envelope * value);
}

int Encode(const char* path, int channels, double seconds, const char* title, const Generator& generate) {
  const int rate = 22050;
  const long frames = static_cast<long>(seconds * rate);
  std::FILE* out = std::fopen(path, "wb");
  if (!out) {
    std::perror(path);
    return 1;
  }

  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, 0.1f) != 0) {
    std::fprintf(stderr, "the encoder refused the format\n");
    return 1;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "TITLE", title);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 20261216);  // a fixed serial: the same bytes every run
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page)) {
    std::fwrite(page.header, 1, page.header_len, out);
    std::fwrite(page.body, 1, page.body_len, out);
  }

  const long chunk = 1024;
  bool ended = false;
  for (long at = 0; !ended;) {
    const long count = at < frames ? std::min(chunk, frames - at) : 0;
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (long i = 0; i < count; ++i) {
        float values[2] = {0, 0};
        generate(static_cast<double>(at + i) / rate, values);
        for (int c = 0; c < channels; ++c) buffer[c][i] = values[c];
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(count));
      at += count;
    } else {
      vorbis_analysis_wrote(&dsp, 0);
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) {
          std::fwrite(page.header, 1, page.header_len, out);
          std::fwrite(page.body, 1, page.body_len, out);
          if (ogg_page_eos(&page)) ended = true;
        }
      }
    }
    if (count == 0 && !ended) {
      while (ogg_stream_flush(&stream, &page)) {
        std::fwrite(page.header, 1, page.header_len, out);
        std::fwrite(page.body, 1, page.body_len, out);
        if (ogg_page_eos(&page)) ended = true;
      }
      ended = true;
    }
  }
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  const bool ok = std::fclose(out) == 0;
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool speech = argc > 1 && std::strcmp(argv[1], "--speech") == 0;
  const int first = speech ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: %s [--speech] <file.ogg> [seconds]\n", argv[0]);
    return 2;
  }
  const double seconds = argc > first + 1 ? std::atof(argv[first + 1]) : 8.0;
  if (speech) return Encode(argv[first], 1, seconds, "Demo speech line", Speech);
  return Encode(argv[first], 2, seconds, "Demo loop", Music);
}
