#pragma once
// Ogg Vorbis encoding (vorbisenc): generated speech, a mono 16-bit WAV file of a mount, becomes an Ogg
// file of the same mount, tagged "ENCODER=ttsgenerated_text".

#include <cstdint>
#include <vector>

// Encodes interleaved 16-bit PCM (1 or 2 channels) at a VBR quality (-0.1 .. 1.0) into a whole Ogg
// Vorbis stream in out, with one ENCODER comment. False when the encoder refuses the parameters.
bool EncodePcmToOgg(const int16_t* pcm, int64_t frames, int channels, int rate, float quality,
                    const char* encoder, std::vector<uint8_t>& out);

// Encodes the WAV file inputName of the mount into the Ogg file outputName of the same mount. Only a
// mono 16-bit PCM file is taken; any other is refused with a logged error before anything is written.
bool EncodeSpeechWaveToOgg(const char* outputName, const char* inputName, float quality, const char* mount);
