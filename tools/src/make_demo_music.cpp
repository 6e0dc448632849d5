// Writes the demo level's music: a short stereo Ogg Vorbis loop of our own making (a four-chord pad
// with a soft pulse), so that the shipped data holds no outside recording.
//   make_demo_music <file.ogg> [seconds]
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <file.ogg> [seconds]\n", argv[0]);
    return 2;
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 8.0;
  const int rate = 22050;
  const long frames = static_cast<long>(seconds * rate);
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }

  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 2, rate, 0.1f) != 0) {
    std::fprintf(stderr, "the encoder refused the format\n");
    return 1;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "TITLE", "Demo loop");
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

  // Four chords of two seconds each (A minor, F, C, G), three voices and a pulse on the beat.
  const double chords[4][3] = {{220.0, 261.63, 329.63}, {174.61, 220.0, 261.63}, {196.0, 261.63, 329.63},
                               {196.0, 246.94, 293.66}};
  const long chunk = 1024;
  bool ended = false;
  for (long at = 0; !ended;) {
    const long count = at < frames ? std::min(chunk, frames - at) : 0;
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (long i = 0; i < count; ++i) {
        const double t = static_cast<double>(at + i) / rate;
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
        buffer[0][i] = static_cast<float>(0.12 * left + 0.25 * bass);
        buffer[1][i] = static_cast<float>(0.12 * right + 0.25 * bass);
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
