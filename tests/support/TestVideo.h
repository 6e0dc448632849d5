#pragma once
// A small MJPEG AVI written with libavformat and libavcodec for the video tests: every frame's top half
// is TestVideoColour(frame), its bottom half white.

#include <array>
#include <string>

namespace test {

constexpr int kTestVideoWidth = 64;
constexpr int kTestVideoHeight = 48;
constexpr int kTestVideoFps = 10;

// The top half's colour of a frame (RGB).
std::array<int, 3> TestVideoColour(int frame);

// Writes frames frames at kTestVideoFps; false, with the reason on stderr, when it cannot.
bool WriteTestVideo(const std::string& path, int frames);

}  // namespace test
