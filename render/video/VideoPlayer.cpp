#include "render/video/VideoPlayer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/MainFeel.h"
#include "core/storage/DiskFileUtils.h"
#include "core/storage/NativePath.h"
#include "platform/system/PerformanceCounter.h"
#include "platform/video/VideoReader.h"
#include "platform/window/MainWindow.h"
#include "platform/window/MessageBox.h"
#include "render/gl/GLState.h"
#include "render/overlay/Overlay.h"
#include "render/textures/GLTexture.h"
#include "sound/SoundEngine.h"

namespace {

constexpr int kPathSize = 260;
constexpr char kCodecMessage[] =
    "AVI codec not found. Please install the latest Windows Media Player to see the video.";

// The one video of the module.
struct CVideo {
  platform::CVideoReader reader;
  std::string path;
  std::string nativePath;  // the file on the disk, which the sound engine reads the video's sound from
  int width = 0;           // the window's client size
  int height = 0;
  GLuint texture = 0;
  bool hasFrame = false;     // a frame was uploaded to the texture
  bool pendingFrame = true;  // the reader holds a decoded frame not shown yet
  double pendingTime = 0;
  double lastShownTime = 0;
  int64_t startCounter = 0;
  bool running = false;
};

bool gVideoFinished = false;
std::unique_ptr<CVideo> gVideo;

void LogError(const char* format, const char* a, const char* b = "") {
  if (gConsole) gConsole->print(1, format, a, b);
}

double SecondsSinceStart(const CVideo& video) {
  const int64_t ticks = platform::QueryPerformanceCounter() - video.startCounter;
  return static_cast<double>(ticks) / static_cast<double>(platform::QueryPerformanceFrequency());
}

// Releases the reader, the texture and the sound and sets the finished flag.
void ReleaseVideo() {
  if (gVideo && gVideo->running) gSoundEngine.StopVideoSound();
  if (gVideo && gVideo->texture) DeleteGLTexture(gVideo->texture);
  gVideo.reset();
  gVideoFinished = true;
}

void UploadPendingFrame(CVideo& video) {
  if (!video.texture) video.texture = CreateGLTexture(false);
  BindGLTexture(video.texture, false);
  UploadTexture(GL_TEXTURE_2D, GL_RGBA, GL_RGBA8, video.reader.GetWidth(), video.reader.GetHeight(),
                video.reader.GetPixels(), TEX_CLAMP_S | TEX_CLAMP_T | TEX_LINEAR);
  video.hasFrame = true;
  video.lastShownTime = video.pendingTime;
}

// Decodes the next frame into the reader; false (logged, video released) on a damaged frame.
bool ReadNextFrame(CVideo& video) {
  switch (video.reader.ReadFrame()) {
    case platform::EVideoRead::Frame:
      video.pendingTime = video.reader.GetFrameTime();
      return true;
    case platform::EVideoRead::End:
      video.pendingFrame = false;
      return true;
    case platform::EVideoRead::Error:
      break;
  }
  LogError("Video %s stopped: %s", video.path.c_str(), video.reader.GetLastError());
  ReleaseVideo();
  return false;
}

}  // namespace

void SetVideoFinished() {
  gVideoFinished = true;
}
bool IsVideoFinished() {
  return gVideoFinished;
}
bool IsVideoOpen() {
  return gVideo != nullptr;
}

void PlayAviVideo(const char* name) {
  gVideoFinished = false;
  if (gVideo) ReleaseVideo();
  gVideoFinished = false;
  char path[kPathSize];
  const char* folder = gMainFeel ? gMainFeel->GetMoviesDirectory() : "Video";
  const int length = std::snprintf(path, sizeof(path), "%s\\%s.avi", folder, name ? name : "");
  // A path that does not fit is no file of ours.
  if (length < 0 || length >= kPathSize || !DiskFileExists(path)) {
    gVideoFinished = true;
    return;
  }
  if (OpenVideoWindow(path, GameFrame().window, GameFrame().displayWidth, GameFrame().displayHeight)) {
    RunVideo();
    return;
  }
  platform::ShowMessageBox(kCodecMessage, "Error", platform::MB_OK);
  gVideoFinished = true;
}

bool OpenVideoWindow(const char* path, platform::CMainWindow* parent, int width, int height) {
  if (gVideo) ReleaseVideo();
  gVideoFinished = false;
  if (!parent || width < 1 || height < 1) {
    LogError("%s%s", "Video window not opened!");
    return false;
  }
  auto video = std::make_unique<CVideo>();
  video->path = path;
  video->width = width;
  video->height = height;
  std::string native;
  CNativeFileInfo info;
  if (!ResolveNativePath(path, native, &info) || !info.isRegular) {
    LogError("Video %s: %s", path, "not a file");
    return false;
  }
  video->nativePath = native;
  if (!video->reader.Open(native.c_str())) {
    LogError("Video %s: %s", path, video->reader.GetLastError());
    return false;
  }
  if (video->reader.ReadFrame() != platform::EVideoRead::Frame) {
    LogError("Video %s: %s", path, video->reader.GetLastError());
    return false;
  }
  video->pendingTime = video->reader.GetFrameTime();
  gVideo = std::move(video);
  // The picture is drawn into the parent window itself, over its whole client area: it takes the parent
  // as its owner and is seen while the parent is not minimised.
  const bool owned = parent->IsCreated();
  const auto result = [](bool ok) { return ok ? "Ok" : "false!!!"; };
  if (gConsole) {
    gConsole->print("RenderFile Ok");
    gConsole->print("PutOwner: %s", result(owned));
    gConsole->print("PutVisible: %s", result(owned && !parent->IsMinimized()));
    gConsole->print("PutWindowStyle: %s", result(owned));
  }
  return true;
}

void RunVideo() {
  if (!gVideo) return;
  gVideo->startCounter = platform::QueryPerformanceCounter();
  // The clock starts at the first frame's time (a stream may begin after zero).
  gVideo->startCounter -= SaturatedTicks(static_cast<long double>(gVideo->pendingTime) *
                                         static_cast<long double>(platform::QueryPerformanceFrequency()));
  gVideo->running = true;
  // The sound runs on the same clock: its time 0 is the picture's.
  const double start =
      static_cast<double>(gVideo->startCounter) / static_cast<double>(platform::QueryPerformanceFrequency());
  gSoundEngine.PlayVideoSound(gVideo->nativePath.c_str(), start);
}

int UpdateVideo() {
  if (!gVideo || !gVideo->running) return 0;
  CVideo& video = *gVideo;
  const double now = SecondsSinceStart(video);
  bool shown = false;
  while (video.pendingFrame && video.pendingTime <= now) {
    UploadPendingFrame(video);
    shown = true;
    if (!ReadNextFrame(video)) return 0;
  }
  if (shown) {
    DrawVideoFrame();
    SwapFrameBuffers();
  }
  const double interval = video.reader.GetFrameInterval();
  if (!video.pendingFrame && now >= video.lastShownTime + interval) {
    ReleaseVideo();
    return 0;
  }
  const double length = video.reader.GetDuration();
  if (length > 0 && now > length + 1.0) {
    LogError("Video %s stopped: %s", video.path.c_str(), "it runs past its length");
    ReleaseVideo();
    return 0;
  }
  const double due = video.pendingFrame ? video.pendingTime : video.lastShownTime + interval;
  return std::max(1, static_cast<int>(std::ceil((due - now) * 1000.0)));
}

void DrawVideoFrame() {
  if (!gVideo) return;
  CVideo& video = *gVideo;
  glViewport(0, 0, video.width, video.height);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!video.hasFrame) return;
  // The largest rectangle of the frame's aspect that fits the window, centred.
  const double sx = static_cast<double>(video.width) / video.reader.GetWidth();
  const double sy = static_cast<double>(video.height) / video.reader.GetHeight();
  const double scale = std::min(sx, sy);
  const float w = static_cast<float>(video.reader.GetWidth() * scale);
  const float h = static_cast<float>(video.reader.GetHeight() * scale);
  const float x0 = (video.width - w) * 0.5f;
  const float y0 = (video.height - h) * 0.5f;
  const bool overlay = gOverlayMode != 0;
  SetOverlayMode(true, video.width, video.height);
  SetBlendMode(R_NONE);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_TEXTURE_2D);
  BindGLTexture(video.texture, false);
  SetTextureEnvMode(R_TEXENV_DEFAULT, 0);
  glColor4f(1, 1, 1, 1);
  // Overlay coordinates run top down, as the frame's rows do.
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x0, y0);
  glTexCoord2f(1, 0);
  glVertex2f(x0 + w, y0);
  glTexCoord2f(1, 1);
  glVertex2f(x0 + w, y0 + h);
  glTexCoord2f(0, 1);
  glVertex2f(x0, y0 + h);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  if (!overlay) SetOverlayMode(false, video.width, video.height);
}

void AbortVideo() {
  if (gVideo) ReleaseVideo();
}
