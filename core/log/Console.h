#pragma once
// CConsole: the engine's log (gConsole).
//
// Callers on any thread format their text and post it to the console's own worker thread, which keeps
// the last 1000 lines, a stack of state strings that prefixes every line, a progress bar, and writes
// every line to the HTML log "console_output.html" in the program folder (as it was when the console
// started). The log file stays open from its creation to the console's end, and each line is flushed
// to the system as it is written (unless the Engine group's Unsafe_but_fast_console_saving asks for the
// C library's buffering), so a killed program loses nothing it had logged; a failed write closes it,
// and the next line opens it again for appending. Nothing bounds its size. In the game (engine mode 2)
// the console is mute unless the log file is being written. The console's tool window is never shown:
// its model (lines, scroll position, progress, geometry) is kept and nothing is drawn. What is printed
// before the console thread first starts (up to 1024 messages) is kept and handed to the thread when it
// starts, ahead of anything printed later, so that it reaches the model and the log.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "core/log/LogSettings.h"
#include "core/threads/MessageThread.h"

class CConsole : public CMessageThread {
 public:
  enum : int32_t {
    MSG_SHOW = 25,
    MSG_ADD_LINE = 26,
    MSG_REDRAW = 27,
    MSG_STREAM_TEXT = 28,
    MSG_BEGIN_PROGRESS = 29,
    MSG_PROGRESS_OF = 30,
    MSG_PROGRESS_PERCENT = 31,
    MSG_END_PROGRESS = 32,
    MSG_WINDOW_GEOMETRY = 33,
    MSG_STREAM_TYPE = 34,
    MSG_END_STREAM_LINE = 35,
    MSG_PUSH_STATE = 36,
    MSG_POP_STATE = 37,
    MSG_LOG_OPTIONS = 38,  // the Engine group's options changed: the console thread's copy follows
    MSG_COPY_LINES = 39,
  };

  static constexpr int kTextStoreSize = 300'000;
  static constexpr int kMaxLines = 1000;
  static constexpr int kLinesDroppedAtOnce = 20;
  static constexpr int kMaxPostedLine = 297;
  static constexpr int kMaxStreamLine = 299;
  static constexpr int kStateStringSize = 256;
  static constexpr int kMaxStateStrings = 10;
  static constexpr int kComposeSize = 32'000;
  static constexpr int kProgressBarHeight = 32;
  static constexpr int kMaxEarlyMessages = 1024;

  CConsole();
  ~CConsole() override;

  // Starts the console thread, then hands it what was printed before. Main thread.
  void Start(void* instance = nullptr);

  // Formats (printf) and posts the text as lines of type 0 or the given type.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void print(int type, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void vprint(const char* format, va_list args);
  void vprint(int type, const char* format, va_list args);
  // Splits the text at newlines (empty pieces vanish), posts each piece cut to 297 characters, then a
  // redraw. Does not test the mute rule; its callers do.
  void PostText(int type, const char* text);

  // A listener of the calling thread: while it is set, every text printed or posted on this thread (also
  // while the console is mute) is handed to it whole, before it is cut into the log's lines. The
  // drop-down console listens while it runs a typed line. Setting returns the listener it replaces.
  struct CThreadListener {
    void (*call)(void* user, int type, const char* text) = nullptr;
    void* user = nullptr;
  };
  static CThreadListener SetThreadListener(CThreadListener listener);

  // Stream form: pieces are appended to a pending line that EndStreamLine(0) emits.
  CConsole& operator<<(const char* text);
  CConsole& operator<<(const std::string& text) { return *this << text.c_str(); }
  CConsole& operator<<(int value);
  CConsole& operator<<(float value);
  CConsole& operator<<(double value);
  void SetStreamType(int type);
  void EndStreamLine(int flag);

  void BeginProgress(const char* caption);
  void ShowProgress(float percent);
  void ShowProgress(int position, int total);
  void EndProgress();

  void PushStateString(const char* text);
  void PopStateString();

  void Show(bool show);
  void AutoShow(bool show);
  void SetWindowGeometry(int x, int y, int width, int height);

  // The colour of a message type as a Windows colour value (0x00BBGGRR).
  static uint32_t GetTypeColour(int type);

  // True when posting does nothing: the game without a log file.
  static bool IsMuted();
  static bool IsMuted(const CLogOptions& options);

  // Copies every line to stderr as well (also when GAME_CONSOLE_STDERR=1 is set at construction).
  void SetEchoToStderr(bool echo) { echo_ = echo; }

  // A copy of the lines, taken on the console thread once what this thread posted before is handled:
  // safe to call while other threads post.
  std::vector<std::string> CopyLines();

  // The model, owned by the console thread: read it only after Flush, while nothing else posts.
  int GetLineCount() const { return lineCount_; }
  const char* GetLine(int index) const { return textStore_ + lineStart_[index]; }
  int GetLineType(int index) const { return lineType_[index]; }
  int GetFirstVisibleLine() const { return firstVisibleLine_; }
  int GetProgressPercent() const { return progressPercent_; }
  bool IsProgressVisible() const { return progressVisible_; }
  const char* GetProgressCaption() const { return progressCaption_; }
  int GetStateStringCount() const { return stateStringCount_; }
  const char* GetPendingStreamLine() const { return pendingLine_; }
  int GetPendingStreamType() const { return pendingType_; }
  bool IsShown() const { return windowShown_; }
  bool IsWindowPlaced() const { return windowPlaced_; }
  void GetWindowGeometry(int& x, int& y, int& width, int& height) const;
  // The log file's full path; empty until the log file was created.
  std::string GetLogPath() const;

 protected:
  void HandleMessage(int32_t code, CThreadMessage& message) override;
  void PrepareStart() override;

 private:
  // The options in force for a post from the calling thread; a change since the last post is first
  // posted to the console thread, so its copy follows in posting order.
  CLogOptions PostingOptions();
  void CreateConsoleWindow();
  void DestroyConsoleWindow();
  void AddLine(int type, const char* text);
  void WriteLogLine(int type, const char* line);
  void ScrollLines(int count);
  int TextEnd() const;
  void PostWithText(int32_t code, const char* text);
  // PostText without the listener.
  void PostPieces(int type, const char* text);
  // Posts to the thread, or keeps the message until the thread first starts.
  void Post(CThreadMessage& message);
  void Post(int32_t code);

  // Text store and line tables.
  char textStore_[kTextStoreSize];
  int32_t lineStart_[kMaxLines];
  int32_t lineType_[kMaxLines];
  int32_t lineCount_ = 0;
  int32_t firstVisibleLine_ = 0;
  int32_t autoScrollTarget_ = 0;
  bool pageFull_ = false;
  // Progress.
  int32_t progressPercent_ = 0;
  bool progressVisible_ = false;
  char progressCaption_[256] = {};
  // State strings.
  char stateStrings_[kMaxStateStrings][kStateStringSize] = {};
  int32_t stateStringCount_ = 0;
  // Flags.
  bool prefixWithStateStrings_ = true;
  std::atomic<bool> windowShown_{false};  // recorded by Show on the caller's side too
  bool autoShown_ = false;
  bool shownBeforeAutoShow_ = false;
  // Pending stream line.
  char pendingLine_[kMaxStreamLine + 1] = {};
  int32_t pendingType_ = 0;
  // Window model and log file.
  bool windowPlaced_ = false;
  bool insidePre_ = false;
  int32_t windowX_ = 0, windowY_ = 0, windowWidth_ = 400, windowHeight_ = 40;
  std::FILE* logFile_ = nullptr;
  bool logActive_ = false;
  std::string logFolder_;  // the program folder when the console started
  std::string logPath_;
  char composed_[kComposeSize];
  bool echo_ = false;
  // Messages posted before the thread first started; Start hands them over.
  std::atomic<bool> started_{false};
  std::mutex earlyLock_;
  std::vector<CThreadMessage> early_;
  // The console thread's own copy of the options (never the Engine group itself, which the main
  // thread may delete at any time), and the options last posted to it.
  CLogOptions options_;
  std::atomic<uint32_t> postedOptions_{0};
};

extern CConsole* gConsole;
