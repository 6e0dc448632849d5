#pragma once
// Video playback into the main window: one video at a time, decoded by platform/video and drawn through
// a GL texture over the whole window (its aspect kept, black bars beside it), its sound (when the file
// has one) played by the sound engine on the picture's clock, with one flag telling when the video has
// ended or cannot be shown. Nothing plays on its own: after PlayAviVideo the caller calls
// UpdateVideo (and pumps its messages) until the flag is set. Main thread, with the window's GL context
// current.

namespace platform {
class CMainWindow;
}

// Starts "<movies directory>\\<name>.avi" in the game's window (gGame). The finished flag is cleared; it
// is set at once, with no message, when no such file is on the disk, and set after the box "AVI codec
// not found. ..." (logged headless) when the video cannot be opened or its first frame decoded.
void PlayAviVideo(const char* name);
// Opens the video at the disk path for a window of width x height and decodes its first frame. False,
// logged, when there is no window ("Video window not opened!") or the file cannot be read.
bool OpenVideoWindow(const char* path, platform::CMainWindow* parent, int width, int height);
// Starts the opened video's clock (its first frame is due now) and its sound on the same clock.
void RunVideo();
// Draws the frames that are due, then swaps the window's buffers. The video ends, and the finished flag
// is set, after its last frame has had its time, at a damaged frame (logged), or when it runs more than
// a second past its length (logged). Returns the milliseconds until the next frame is due (0 when
// nothing plays).
int UpdateVideo();
// Draws the last frame shown over the window, without swapping (nothing when no video is open).
void DrawVideoFrame();
// Ends a playing video at once, as the user's skip: released (its sound stopped) and finished.
void AbortVideo();
// Sets the finished flag.
void SetVideoFinished();
bool IsVideoFinished();
// True from a successful OpenVideoWindow until the video is released.
bool IsVideoOpen();
