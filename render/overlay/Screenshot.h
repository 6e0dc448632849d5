#pragma once
// Reading the frame back from the back buffer, copying it into textures, and writing screenshots and
// other pictures as JPEG (libjpeg) or uncompressed TGA. Paths are engine paths written through the file
// system (an absolute path or a writable mount's folder). Main thread, with a current GL context.

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The running number of the next numbered screenshot: 0 at program start, never stored.
extern int32_t gScreenshotCounter;

// The back buffer's viewport as RGB bytes, rows bottom-up; its size through width and height.
std::unique_ptr<uint8_t[]> ReadFrameRGB(int& width, int& height);

// One texture of CopyFrameToTextures: its name and the part of the viewport it holds.
struct CFrameTile {
  int32_t texture;
  int32_t x, y, width, height;
};
// Covers the viewport row by row from the bottom with tiles of 256, 128, 64, 32, 16, 8 or 4 pixels a
// side (the largest that fits the rest; a rest under 4 as it is) and copies the back buffer into them
// (RGB with colour, else 8-bit luminance). count counts the tiles from 0. With reuse the textures of
// tiles[count] are used again (a new one where tiles ends), else new textures are recorded in tiles.
void CopyFrameToTextures(int& count, std::vector<CFrameTile>& tiles, bool reuse, bool colour);

// Each pixel becomes (20 R + 174 G + 61 B) / 255 in all three channels.
void ConvertToGrey(uint8_t* rgb, size_t pixelCount);

// The 18-byte header of an uncompressed 24-bit TGA, origin lower left.
void MakeTgaHeader(uint8_t header[18], int width, int height);
// Writes an RGB image (rows bottom-up) as JPEG when the name contains ".jpg" or ".jpeg" in any case
// (quality 75, 2x2 chroma subsampling), else as TGA. False, with an error in the log naming the path,
// when the file cannot be written.
bool SaveImageFile(const char* name, int width, int height, const uint8_t* rgb);

// Reads the back buffer's viewport and saves it: under fileName when given, else as the next numbered
// "%s\\screen_%05d.%s" in folder whose file does not exist yet (jpg or tga by the Game setting
// JPG_screenshots, or tga with forceTga). With grey the picture becomes grey; with a nonzero width it is
// scaled to width x height. False when it could not be saved (logged).
bool SaveScreenshot(const char* folder, const char* fileName, int width, int height, bool grey,
                    bool forceTga = false);
