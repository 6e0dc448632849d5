/*
 * Encodes 16-bit PCM into a complete Ogg Vorbis stream in memory, and uses that to convert mono
 * WAV files of a mount. Samples go in small chunks into the libvorbis analysis, finished packets
 * pass through its bitrate stage into Ogg pages, and the pages are appended to one byte vector.
 * The file conversion reads, checks and encodes the whole input before it opens the output, so a
 * refused input leaves an existing output file alone.
 */
#include "sound/OggEncoder.h"

#include <vorbis/vorbisenc.h>

#include <random>

#include "core/log/Console.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "sound/WaveFile.h"

namespace {

constexpr int kChunkFrames = 1024;

// A page only points into the stream state's memory, which the next libogg call may reuse, so its
// bytes are copied at once.
void AppendPage(const ogg_page& page, std::vector<uint8_t>& out) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

int NewSerial() {
  // Seeded once, then shared by the calls; the mask keeps the serial number from being negative.
  static std::mt19937 generator{std::random_device{}()};
  return static_cast<int>(generator() & 0x7FFFFFFF);
}

}  // namespace

bool EncodePcmToOgg(const int16_t* pcm, int64_t frames, int channels, int rate, float quality,
                    const char* encoder, std::vector<uint8_t>& out) {
  out.clear();
  // No frames at all is valid, even with a null pcm, and still gives a stream with its headers.
  if ((channels != 1 && channels != 2) || rate <= 0 || frames < 0 || (frames > 0 && !pcm)) return false;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    // Only info exists at this point, so it is all there is to free.
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_comment_add_tag(&comment, "ENCODER", encoder ? encoder : "");
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, NewSerial());

  ogg_packet header, headerComment, headerCode;
  // A Vorbis stream must begin with these three packets in this order: identification, comment,
  // codebooks.
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  // Flushing, unlike pageout, puts out pages that are not full, so the first audio packet starts
  // on a fresh page as the format demands.
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(page, out);

  int64_t done = 0;
  bool ended = false;
  while (!ended) {
    // 2500 frames go in as 1024, 1024 and 452; the next pass finds none left.
    const int64_t n = std::min<int64_t>(kChunkFrames, frames - done);
    if (n <= 0) {
      // Zero samples tell the library that the input is over. It then marks the last packet as the
      // end of the stream, which sets the flag on the last page, and that flag is what ends the
      // outer loop.
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (int64_t i = 0; i < n; ++i) {
        // Interleaved samples are split into one float row per channel: -32768 becomes -1.0 and
        // 16384 becomes 0.5.
        for (int c = 0; c < channels; ++c) buffer[c][i] = pcm[(done + i) * channels + c] / 32768.0f;
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      // No packet is asked for here, because the bitrate stage hands the packets out below.
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          AppendPage(page, out);
          if (ogg_page_eos(&page)) ended = true;
        }
      }
    }
  }
  // The block and the analysis state refer to info, so info is cleared last.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return true;
}

bool EncodeSpeechWaveToOgg(const char* outputName, const char* inputName, float quality, const char* mount) {
  if (!outputName || !inputName) return false;
  CInputFile input;
  if (!input.Open(inputName, 1, nullptr, mount)) return false;
  const int64_t fileSize = input.GetSize();
  uint8_t header[CWaveFile::kHeaderSize];
  if (fileSize < CWaveFile::kHeaderSize || !input.Read(header, sizeof header)) {
    gConsole->print(1, "EncodeSpeechWaveToOgg: '%s' is no WAV file", inputName);
    return false;
  }
  CWaveFile wave;
  const char* reason = nullptr;
  if (!ParseWaveHeader(header, sizeof header, fileSize, wave, reason)) {
    gConsole->print(1, "EncodeSpeechWaveToOgg: '%s' is no WAV file (%s)", inputName, reason);
    return false;
  }
  const CWaveFormat& format = wave.format;
  if (format.formatTag != 1 || format.channels != 1 || format.bitsPerSample != 16) {
    gConsole->print(1, "EncodeSpeechWaveToOgg: '%s' is not mono 16-bit PCM (%d channels, %d bits)", inputName,
                    format.channels, format.bitsPerSample);
    return false;
  }
  // An odd last byte is dropped: 5 data bytes make 2 samples. The read goes on from where the
  // header ended.
  std::vector<int16_t> samples(static_cast<size_t>(wave.dataSize / 2));
  if (!samples.empty() && !input.Read(samples.data(), static_cast<int32_t>(samples.size() * 2))) {
    gConsole->print(1, "EncodeSpeechWaveToOgg: '%s' could not be read", inputName);
    return false;
  }
  // Closed before the output is opened, so the two handles never overlap, even if both names are
  // the same.
  input.Close();
  std::vector<uint8_t> ogg;
  if (!EncodePcmToOgg(samples.data(), static_cast<int64_t>(samples.size()), 1, format.sampleRate, quality,
                      "ttsgenerated_text", ogg)) {
    gConsole->print(1, "EncodeSpeechWaveToOgg: the encoder refused '%s' (%d Hz)", inputName,
                    format.sampleRate);
    return false;
  }
  COutputFile output;
  if (!output.Open(outputName, 1, nullptr, mount)) return false;
  // Written only when the whole file has replaced the old one: a failed write or a failed replacing
  // leaves the old file (or nothing) in place and is a failure.
  const bool written = output.Write(ogg.data(), static_cast<int32_t>(ogg.size()));
  if (!written) output.Abandon();
  if (!written || !output.Close()) {
    gConsole->print(1, "EncodeSpeechWaveToOgg: '%s' could not be written", outputName);
    return false;
  }
  return true;
}
