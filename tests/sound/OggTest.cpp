// Ogg Vorbis decoding from memory and from the "sounds" mount, the play-time query, and the speech
// encoder, on the real libogg, libvorbis, vorbisfile and vorbisenc.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "sound/OggDecoder.h"
#include "sound/OggEncoder.h"
#include "tests/sound/SoundFixture.h"

namespace {

using test::Listen;
using test::Tone;

// Decodes a whole stream into interleaved samples.
std::vector<int16_t> DecodeAll(OggDecoder& decoder) {
  std::vector<int16_t> out;
  // DecodeNext returns false at the end of the stream and also when nothing is open, so the loop
  // ends by itself in both cases and a refused stream yields an empty vector.
  while (decoder.DecodeNext()) {
    // A block must hold whole frames: a multiple of 2 bytes in mono and of 4 in stereo, so a pair
    // of channels is never split between two blocks.
    EXPECT_EQ(decoder.GetDecodedBytes() % (2 * decoder.GetChannels()), 0);
    EXPECT_LE(decoder.GetDecodedBytes(), OggDecoder::kBlockBytes);
    // The count is in bytes while the block is addressed in 16-bit samples, hence the halving.
    out.insert(out.end(), decoder.GetBlock(), decoder.GetBlock() + decoder.GetDecodedBytes() / 2);
  }
  return out;
}

class Ogg : public test::SoundFixture {
 protected:
  // Matches the text anywhere in any gathered line, however early it was logged. Checks that care
  // about when a line came compare positions in Lines() instead.
  bool Has(const std::string& text) {
    for (const std::string& line : Lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(Ogg, MonoAndStereoStreamsDecodeToTheirToneAndLength) {
  struct Case {
    int channels;
    int rate;
    double seconds;
    double hertz;
  } cases[] = {{1, 22050, 1.0, 440}, {2, 44100, 0.5, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    const std::string bytes =
        test::OggBytes(Tone(c.channels, c.rate, c.seconds, c.hertz), c.channels, c.rate);
    OggDecoder decoder;
    ASSERT_TRUE(decoder.Open(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()),
                             static_cast<int32_t>(bytes.size())));
    EXPECT_EQ(decoder.GetChannels(), c.channels);
    EXPECT_EQ(decoder.GetRate(), c.rate);
    // The block holds 4096 interleaved samples whatever the layout: 4096 frames in mono, 2048 in
    // stereo.
    EXPECT_EQ(decoder.GetSamplesPerBlock(), 4096 / c.channels);
    EXPECT_NEAR(decoder.GetLengthSeconds(), c.seconds, 1e-9);
    const std::vector<int16_t> pcm = DecodeAll(decoder);
    // Vorbis is lossy in its values but not in its length: 1.0 s at 22050 Hz gives 22050 samples,
    // 0.5 s of stereo at 44100 Hz gives 22050 frames, so 44100 samples.
    EXPECT_EQ(pcm.size(), static_cast<size_t>(std::llround(c.seconds * c.rate)) * c.channels);
    EXPECT_TRUE(decoder.IsEndOfStream());
    // Asking again after the end must keep answering false, neither failing nor starting over.
    EXPECT_FALSE(decoder.DecodeNext());
    // Listen reads the first of two channels: give it a mono stream as two equal ones.
    std::vector<int16_t> asStereo;
    // Stepping by the channel count takes the first channel's sample of each frame and doubles it,
    // so mono and stereo go through the same measurement.
    for (size_t i = 0; i < pcm.size(); i += c.channels) asStereo.insert(asStereo.end(), {pcm[i], pcm[i]});
    const test::CHeard heard = Listen(asStereo, c.rate, 0.05, c.seconds - 0.05);
    EXPECT_NEAR(heard.hertz, c.hertz, c.hertz * 0.01);
    // A sine's rms is its peak divided by the square root of 2. At half of full scale that is
    // 16383.5 / 1.414, about 11585, and the margin of 600 is roughly 5 percent for coding loss.
    EXPECT_NEAR(heard.rms, 0.5 * 32767 / std::sqrt(2.0), 600);
  }
}

TEST_F(Ogg, FileAndMemoryGiveTheSameSamplesAndReopenFromTheStart) {
  const std::string bytes = test::OggBytes(Tone(1, 22050, 0.6, 300), 1, 22050);
  PutSound("voice.ogg", bytes);
  OggDecoder fromFile, fromMemory;
  ASSERT_TRUE(fromFile.Open("voice.ogg", nullptr, 0));
  ASSERT_TRUE(fromMemory.Open(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<int32_t>(bytes.size())));
  const std::vector<int16_t> a = DecodeAll(fromFile);
  EXPECT_EQ(a, DecodeAll(fromMemory));
  // The decoder stands at the end of its stream here. Opening the same object again must clear
  // that state, or the second pass would come out empty or short.
  fromMemory.Close();
  ASSERT_TRUE(fromMemory.Open(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<int32_t>(bytes.size())));
  EXPECT_EQ(a, DecodeAll(fromMemory));
  // This decoder was not closed first, so a failing Open is also tried on an object that already
  // holds a stream.
  EXPECT_FALSE(fromFile.Open("missing.ogg", nullptr, 0));
}

TEST_F(Ogg, StreamsThatAreNoVorbisAreRefusedWithTheirWarning) {
  const std::string good = test::OggBytes(Tone(1, 22050, 0.3, 440), 1, 22050);
  // The 120 bytes of the last case hold the complete first Ogg page (58 bytes, with the
  // identification header) but break off in the headers after it. Its message is given only up to
  // the bracket, leaving the reason open.
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;  // null: refused without a word
  } cases[] = {
      {"short garbage", std::string(1000, 'x'), nullptr},
      {"long garbage", std::string(5000, 'x'),
       "Some kind of error in ogg stream (Must not be Vorbis data.)."},
      {"headers cut short", good.substr(0, 120), "Some kind of error in ogg stream ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = Lines().size();
    OggDecoder decoder;
    EXPECT_FALSE(decoder.Open(nullptr, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                              static_cast<int32_t>(c.bytes.size())));
    // A decoder whose Open failed must still take this call and answer false.
    EXPECT_FALSE(decoder.DecodeNext());
    const std::vector<std::string> lines = Lines();
    if (!c.message) {
      EXPECT_EQ(lines.size(), before);
    } else {
      ASSERT_EQ(lines.size(), before + 1);
      // Searching backwards from position 0 can match only at the very start, which makes this a
      // "begins with" test.
      EXPECT_EQ(lines.back().rfind(c.message, 0), 0u) << lines.back();
    }
  }
}

// Identification headers damaged in their rate (0, 2^31 - 1 and 2^32 - 1 Hz) or channel count (3), each
// page's checksum made right again: refused by the decoder with a warning, and so by the wave, the music
// and the speech that would play them, while the engine goes on.
TEST_F(Ogg, HeadersWithARateOrChannelCountOutOfRangeAreRefusedWherePlayed) {
  const char* files[] = {"ogg_rate_zero.ogg", "ogg_rate_huge.ogg", "ogg_rate_all_ones.ogg",
                         "ogg_three_channels.ogg"};
  StartEngine();
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const std::string bytes = test::ReadFile(std::string(ENGINE_FIXTURES_DIR) + "/sound/" + name);
    ASSERT_FALSE(bytes.empty());
    PutSound(name, bytes);
    const size_t before = Lines().size();
    OggDecoder decoder;
    EXPECT_FALSE(decoder.Open(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<int32_t>(bytes.size())));
    EXPECT_FALSE(decoder.Open(name, nullptr, 0));
    EXPECT_FALSE(decoder.DecodeNext());
    const std::vector<std::string> lines = Lines();
    // Guards the index below: lines[before] is the first line logged since the count was taken,
    // and exists only if something was logged.
    ASSERT_GT(lines.size(), before);
    EXPECT_EQ(lines[before].rfind("Some kind of error in ogg stream (", 0), 0u) << lines[before];

    int index = -1;
    // The preload does not report failure through its result: it answers 2 seconds, and the record
    // found through the index stays in LOADING.
    EXPECT_FLOAT_EQ(engine_->_PreloadFreeWave(name, false, &index), 2.0f);
    EXPECT_EQ(Record(index).state, CWaveRecord::LOADING);
    EXPECT_TRUE(Has(std::string("Load wave failed '") + name + "' LoadReturned -1"));
    engine_->PlayWave(nullptr, name, true, true, 1.0f, 0.0f);

    // Cuts the four characters of ".ogg", since music is asked for by its base name:
    // "ogg_rate_zero.ogg" becomes "ogg_rate_zero".
    const std::string base = std::string(name).substr(0, std::strlen(name) - 4);
    engine_->_Music_Play(base.c_str(), false, 63, true, true);
    // Starts at 1 so that the 0 expected below can only come from the engine. The engine holds the
    // address of this local, so the speech has to be gone before this turn of the loop ends.
    uint8_t speaking = 1;
    engine_->PlaySpeech(name, &speaking, nullptr, false, 63);
    Settle();
    EXPECT_EQ(engine_->GetCurrentMusic(), nullptr);
    EXPECT_EQ(engine_->GetSpeechCount(), 0);
    EXPECT_EQ(speaking, 0);
    EXPECT_TRUE(Has(std::string("Stream '") + name + "' refused: it does not decode"));
  }
  EXPECT_EQ(engine_->GetDevice().GetSourceCount(), 0);
  EXPECT_TRUE(engine_->IsRunning());
  EXPECT_LT(Listen(Render(0.3), 44100, 0.0, 0.3).rms, 1.0);
}

TEST_F(Ogg, SoundLengthIsTheStreamsPlayTime) {
  PutSound("seven.ogg", test::OggBytes(Tone(1, 22050, 7.0, 440), 1, 22050));
  PutSound("noise.ogg", std::string(6000, 'n'));
  EXPECT_FLOAT_EQ(GetOggSoundLength("seven.ogg"), 7.0f);
  // A missing file and an undecodable one both answer exactly 0, so a caller cannot tell them
  // apart by the length.
  EXPECT_EQ(GetOggSoundLength("missing.ogg"), 0.0f);
  EXPECT_EQ(GetOggSoundLength("noise.ogg"), 0.0f);
}

TEST_F(Ogg, EncodedSpeechDecodesBackWithItsEncoderComment) {
  PutSound("line.wav", test::WavBytes(Tone(1, 22050, 1.5, 500), 1, 22050));
  ASSERT_TRUE(EncodeSpeechWaveToOgg("line.ogg", "line.wav", 0.3f, "sounds"));

  // Reads the result with vorbisfile directly, so the comment and length are checked independently
  // of the engine's own decoder.
  OggVorbis_File vorbis;
  ASSERT_EQ(ov_fopen(Path("sounds/line.ogg").c_str(), &vorbis), 0);
  const vorbis_comment* comment = ov_comment(&vorbis, -1);
  ASSERT_NE(comment, nullptr);
  // Must hold before user_comments[0] is read below.
  ASSERT_EQ(comment->comments, 1);
  EXPECT_STREQ(comment->user_comments[0], "ENCODER=ttsgenerated_text");
  EXPECT_EQ(ov_info(&vorbis, -1)->channels, 1);
  EXPECT_DOUBLE_EQ(ov_time_total(&vorbis, -1), 1.5);
  // Closes the file and frees the comment and info structures, so pointers obtained from them must
  // not be used after this.
  ov_clear(&vorbis);

  OggDecoder decoder;
  ASSERT_TRUE(decoder.Open("line.ogg", nullptr, 0));
  std::vector<int16_t> pcm = DecodeAll(decoder), stereo;
  for (int16_t s : pcm) stereo.insert(stereo.end(), {s, s});
  EXPECT_NEAR(Listen(stereo, 22050, 0.1, 1.4).hertz, 500, 5);
}

// A folder where the Ogg file should go: the encoded file cannot replace it, and that is a failure,
// with nothing left behind but the folder.
TEST_F(Ogg, EncodedSpeechThatCannotBePutInPlaceIsAFailure) {
  PutSound("line.wav", test::WavBytes(Tone(1, 22050, 0.5, 500), 1, 22050));
  // The inner folder keeps line.ogg from being empty, so a plain remove could not clear it out of
  // the way either.
  std::filesystem::create_directories(Path("sounds/line.ogg/kept"));
  EXPECT_FALSE(EncodeSpeechWaveToOgg("line.ogg", "line.wav", 0.3f, "sounds"));
  EXPECT_TRUE(std::filesystem::is_directory(Path("sounds/line.ogg/kept")));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Path("sounds")))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order, so the names are sorted before the comparison.
  // Comparing the full list also exposes a leftover temporary file under whatever name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".keep", "line.ogg", "line.wav"}));
  EXPECT_TRUE(Has("EncodeSpeechWaveToOgg: 'line.ogg' could not be written"));
}

TEST_F(Ogg, TheEncoderRefusesWavFilesThatAreNotMono16BitBeforeWritingAnything) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"stereo", test::WavBytes(Tone(2, 22050, 0.2, 500), 2, 22050),
       "is not mono 16-bit PCM (2 channels, 16 bits)"},
      {"8-bit", test::WavBytes(Tone(1, 22050, 0.2, 500), 1, 22050, 8),
       "is not mono 16-bit PCM (1 channels, 8 bits)"},
      {"no data tag at byte 36",
       [] {
         std::string b = test::WavBytes(Tone(1, 22050, 0.2, 500), 1, 22050);
         // Byte 36 follows the 12-byte RIFF header and the 24-byte format chunk. Four bytes
         // replace four, so the tag alone changes and all sizes and offsets stay valid.
         b.replace(36, 4, "LIST");
         return b;
       }(),
       "is no WAV file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PutSound("in.wav", c.bytes);
    EXPECT_FALSE(EncodeSpeechWaveToOgg("out.ogg", "in.wav", 0.3f, "sounds"));
    EXPECT_FALSE(std::filesystem::exists(Path("sounds/out.ogg")));
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    // Looks at the last line only, so a message logged for an earlier case cannot satisfy a later
    // one.
    EXPECT_NE(lines.back().find(c.message), std::string::npos) << lines.back();
  }
}

}  // namespace
