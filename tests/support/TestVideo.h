#pragma once
// A small MJPEG AVI written with libavformat and libavcodec for the video tests: every frame's top half
// is TestVideoColour(frame), its bottom half white; with sound, a PCM stream beside it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

constexpr int kTestVideoWidth = 64;
constexpr int kTestVideoHeight = 48;
constexpr int kTestVideoFps = 10;

// The top half's colour of a frame (RGB).
std::array<int, 3> TestVideoColour(int frame);

// Writes frames frames at kTestVideoFps; false, with the reason on stderr, when it cannot.
bool WriteTestVideo(const std::string& path, int frames);
// The same with a sound stream: the interleaved 16-bit samples (channels 1 or 2) at the rate, as PCM.
bool WriteTestVideoWithSound(const std::string& path, int frames, const std::vector<int16_t>& samples,
                             int channels, int rate);

}  // namespace test
