/*
 * Reads the back buffer through the current viewport and turns it into picture files or textures.
 * SaveScreenshot runs the whole path: read the frame, choose a name, grey and scale the pixels,
 * then hand them to SaveImageFile, which picks the writer by the name and commits the file. Pixels
 * stay tightly packed RGB with the bottom row first all the way, and each writer deals with that
 * order itself. The frame has to be read before the buffers are swapped, as the back buffer's
 * content is undefined afterwards.
 */
#include "render/overlay/Screenshot.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log/Console.h"
#include "core/settings/GameFeel.h"
#include "core/storage/FileSystem.h"
#include "core/storage/ReplaceFile.h"
#include "render/textures/GLTexture.h"

int32_t gScreenshotCounter = 0;

namespace {

void LogWriteError(const char* path, const char* reason) {
  if (gConsole) gConsole->print(1, "Cannot write picture %s: %s", path, reason);
}

// Returns null both without a file system and when the file cannot be opened, so the caller needs
// one test.
std::unique_ptr<CReplaceFile> OpenPicture(const char* name) {
  return gFileSystem ? gFileSystem->OpenForWrite(name, true) : nullptr;
}

bool WriteTga(std::FILE* file, int width, int height, const uint8_t* rgb) {
  uint8_t header[18];
  MakeTgaHeader(header, width, height);
  if (std::fwrite(header, sizeof header, 1, file) != 1) return false;
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  // fwrite with a size of 0 returns 0, which would look like a failed write; a picture without
  // width is just its header.
  if (rowBytes == 0) return true;
  std::vector<uint8_t> row(rowBytes);
  for (int y = 0; y < height; ++y) {
    const uint8_t* source = rgb + static_cast<size_t>(y) * rowBytes;
    for (size_t i = 0; i < rowBytes; i += 3) {
      // TGA stores blue, green, red, so the outer bytes change places. The rows need no turning,
      // as the header puts the origin at the lower left.
      row[i] = source[i + 2];
      row[i + 1] = source[i + 1];
      row[i + 2] = source[i];
    }
    if (std::fwrite(row.data(), rowBytes, 1, file) != 1) return false;
  }
  return true;
}

struct CJpegError {
  // Has to stay the first member: the library hands back a pointer to the manager, and OnJpegError
  // casts it to the whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<CJpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  // An error_exit handler must not return to the library, and the default one ends the process.
  std::longjmp(error->jump, 1);
}

// Keeps the library's warnings off stderr, where they go by default.
void OnJpegMessage(j_common_ptr) {}

// A baseline JPEG, quality 75, YCbCr with 2x2 sampled luminance against 1x1 chrominance. The rows come
// bottom-up, so they are fed last to first for an upright picture. No object with a destructor lives
// in this frame: the library's errors jump back to the setjmp.
bool WriteJpeg(std::FILE* file, int width, int height, const uint8_t* rgb, char* reason, size_t reasonSize) {
  jpeg_compress_struct info;
  CJpegError error;
  // The error manager is set before jpeg_create_compress, which can already report an error
  // through it.
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  error.manager.output_message = OnJpegMessage;
  error.message[0] = '\0';
  if (setjmp(error.jump)) {
    std::snprintf(reason, reasonSize, "%s", error.message);
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs in_color_space to be set already, as the defaults are derived from it.
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, JCS_YCbCr);
  jpeg_set_quality(&info, 75, TRUE);
  // Comes after jpeg_set_colorspace, which resets the sampling factors of each component.
  info.comp_info[0].h_samp_factor = 2;
  info.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  while (info.next_scanline < info.image_height) {
    // With a height of 600, scanline 0 reads source row 599 and scanline 599 reads row 0.
    // jpeg_write_scanlines advances next_scanline, so the loop ends by itself.
    const size_t sourceRow = static_cast<size_t>(height) - 1 - info.next_scanline;
    JSAMPROW row = const_cast<JSAMPLE*>(rgb + sourceRow * rowBytes);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Flushes the library's buffer into the file but does not close it; the file still belongs to
  // the caller's CReplaceFile.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

bool IsJpegName(const char* name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return lower.find(".jpg") != std::string::npos || lower.find(".jpeg") != std::string::npos;
}

// The next numbered screenshot path whose file does not exist; files of earlier runs stay.
std::string NextScreenshotPath(const char* folder, const char* extension) {
  char path[1024];
  for (;;) {
    std::snprintf(path, sizeof path, "%s\\screen_%05d.%s", folder, gScreenshotCounter, extension);
    // Raised before the test, so the number is used up even if the later save fails. With 00000
    // and 00001 on disk and the counter at 0, the path gets 00002 and the counter ends at 3.
    ++gScreenshotCounter;
    if (!gFileSystem || !gFileSystem->FileExists(path, nullptr, nullptr)) return path;
  }
}

}  // namespace

std::unique_ptr<uint8_t[]> ReadFrameRGB(int& width, int& height) {
  GLint viewport[4] = {};
  glReadBuffer(GL_BACK);
  glGetIntegerv(GL_VIEWPORT, viewport);
  width = viewport[2] > 0 ? viewport[2] : 0;
  height = viewport[3] > 0 ? viewport[3] : 0;
  auto pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  if (width && height) {
    // The default alignment of 4 would pad a row of 5 pixels from 15 to 16 bytes and write past
    // the end of the array.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(viewport[0], viewport[1], width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.get());
  }
  return pixels;
}

void CopyFrameToTextures(int& count, std::vector<CFrameTile>& tiles, bool reuse, bool colour) {
  glFlush();
  glReadBuffer(GL_BACK);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // For a rest above 0 the result is at least 1, so both loops below advance. A viewport of 800 x
  // 600 gives columns of 256, 256, 256 and 32 and rows of 256, 256, 64, 16 and 8: 20 tiles.
  const auto side = [](int rest) {
    for (int size : {256, 128, 64, 32, 16, 8, 4}) {
      if (size <= rest) return size;
    }
    return rest;
  };
  for (int y = 0; y < viewport[3];) {
    const int height = side(viewport[3] - y);
    for (int x = 0; x < viewport[2];) {
      const int width = side(viewport[2] - x);
      const bool again = reuse && count >= 0 && static_cast<size_t>(count) < tiles.size();
      GLuint texture = 0;
      if (again) {
        texture = static_cast<GLuint>(tiles[static_cast<size_t>(count)].texture);
        BindGLTexture(texture, false);
      } else {
        texture = CreateGLTexture(false);
      }
      // Only level 0 is filled, and the default minifying filter needs mipmaps, without which the
      // texture would be incomplete.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      if (!again) tiles.push_back({static_cast<int32_t>(texture), x, y, width, height});
      ++count;
      // Defines the texture's storage anew, so a reused texture may take another size or format.
      glCopyTexImage2D(GL_TEXTURE_2D, 0, colour ? GL_RGB : GL_LUMINANCE8, viewport[0] + x, viewport[1] + y,
                       width, height, 0);
      x += width;
    }
    y += height;
  }
}

void ConvertToGrey(uint8_t* rgb, size_t pixelCount) {
  for (size_t i = 0; i < pixelCount; ++i, rgb += 3) {
    // The weights add up to 255, so white stays 255 and the result fits a byte. (100, 150, 200)
    // gives 40300 / 255 = 158.
    const auto grey = static_cast<uint8_t>((20 * rgb[0] + 174 * rgb[1] + 61 * rgb[2]) / 255);
    rgb[0] = rgb[1] = rgb[2] = grey;
  }
}

void MakeTgaHeader(uint8_t header[18], int width, int height) {
  std::memset(header, 0, 18);
  header[2] = 2;  // uncompressed true colour
  // Sizes are 16-bit, low byte first: 800 (0x320) is stored as 0x20, 0x03. Higher bits are
  // dropped, so SaveImageFile checks the range first.
  header[12] = static_cast<uint8_t>(width & 0xFF);
  header[13] = static_cast<uint8_t>((width >> 8) & 0xFF);
  header[14] = static_cast<uint8_t>(height & 0xFF);
  header[15] = static_cast<uint8_t>((height >> 8) & 0xFF);
  header[16] = 24;
  header[17] = 0;  // origin lower left
}

bool SaveImageFile(const char* name, int width, int height, const uint8_t* rgb) {
  if (!name || !*name) {
    LogWriteError("(none)", "no file name");
    return false;
  }
  const bool jpeg = IsJpegName(name);
  // An empty picture is allowed as TGA but not as JPEG, which cannot hold one. Null pixels pass
  // only when there is nothing to read.
  if (width < 0 || height < 0 || (jpeg && (width == 0 || height == 0)) || width > 0xFFFF || height > 0xFFFF ||
      (!rgb && width && height)) {
    LogWriteError(name, "the picture has no valid size");
    return false;
  }
  std::unique_ptr<CReplaceFile> picture = OpenPicture(name);
  if (!picture) {
    LogWriteError(name, "the file cannot be created");
    return false;
  }
  std::FILE* file = picture->GetFile();
  // Stays as it is for a failed TGA write or commit; WriteJpeg replaces it with the library's
  // message.
  char reason[JMSG_LENGTH_MAX] = "a write failed";
  bool written =
      jpeg ? WriteJpeg(file, width, height, rgb, reason, sizeof reason) : WriteTga(file, width, height, rgb);
  // A picture is put in place only when whole: a failed write leaves no cut file behind.
  if (!written) picture->SetFailed();
  if (!picture->Commit()) written = false;
  if (!written) LogWriteError(name, reason);
  return written;
}

bool SaveScreenshot(const char* folder, const char* fileName, int width, int height, bool grey,
                    bool forceTga) {
  int frameWidth = 0;
  int frameHeight = 0;
  std::unique_ptr<uint8_t[]> pixels = ReadFrameRGB(frameWidth, frameHeight);

  std::string path;
  if (fileName && *fileName) {
    // A given name also decides the format by its extension, so forceTga has no effect on it.
    path = fileName;
  } else if (folder) {
    const bool jpeg = !forceTga && (!gGameFeel || gGameFeel->JPG_screenshots);
    path = NextScreenshotPath(folder, jpeg ? "jpg" : "tga");
  } else {
    LogWriteError("(none)", "neither a folder nor a file name");
    return false;
  }

  const size_t pixelCount = static_cast<size_t>(frameWidth) * static_cast<size_t>(frameHeight);
  if (grey) ConvertToGrey(pixels.get(), pixelCount);
  // Scaling needs both sizes above 0 and a frame with pixels; otherwise the picture keeps the
  // viewport's size.
  if (width > 0 && height > 0 && pixelCount > 0) {
    auto scaled = std::make_unique<uint8_t[]>(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    if (!ScaleImageData(frameWidth, frameHeight, pixels.get(), width, height, scaled.get(), 24)) {
      LogWriteError(path.c_str(), "the picture cannot be scaled");
      return false;
    }
    return SaveImageFile(path.c_str(), width, height, scaled.get());
  }
  return SaveImageFile(path.c_str(), frameWidth, frameHeight, pixels.get());
}
