/*
 * Splits logging into a posting half and a console-thread half. The posting half applies the mute
 * rule, formats the text and posts coded messages; HandleMessage takes them on the console thread,
 * updates the line store, progress, stream and state-string fields, and writes the log file. Post
 * holds messages back until Start has brought the thread up and handed them over in order, and
 * from then on posts directly. Option changes travel as messages too, so the console thread works
 * from its own copy and sees a change before the lines posted after it by the same thread.
 */
#include "core/log/Console.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/log/LogSettings.h"
#include "core/log/ProcessInfo.h"
#include "platform/system/Thread.h"
#include "platform/window/MessageBox.h"

CConsole* gConsole = nullptr;

namespace {

// The installed source and the lock that keeps it alive while it is read.
std::mutex gLogSettingsLock;
const CLogSettings* gLogSettings = nullptr;

// One bit per option, so that a whole set can be compared and exchanged as one atomic value.
// Saving to file plus break on assert, for example, gives 2 | 32 = 34. UnpackOptions must use the
// same bit for each option.
uint32_t PackOptions(const CLogOptions& o) {
  return uint32_t{o.showConsoleAutomatically} | uint32_t{o.saveConsoleToFile} << 1 |
         uint32_t{o.unsafeButFastConsoleSaving} << 2 | uint32_t{o.saveEachConsoleInASeparateFile} << 3 |
         uint32_t{o.showRedErrorsInAnnoyingMessageBoxes} << 4 | uint32_t{o.breakOnAssert} << 5;
}

CLogOptions UnpackOptions(uint32_t bits) {
  CLogOptions o;
  o.showConsoleAutomatically = bits & 1;
  o.saveConsoleToFile = bits & 2;
  o.unsafeButFastConsoleSaving = bits & 4;
  o.saveEachConsoleInASeparateFile = bits & 8;
  o.showRedErrorsInAnnoyingMessageBoxes = bits & 16;
  o.breakOnAssert = bits & 32;
  return o;
}

struct Rgb {
  uint8_t r, g, b;
};

Rgb TypeRgb(int type) {
  switch (type) {
    case 1:
      return {0xFF, 0x40, 0x40};
    case 2:
      return {0xFF, 0xFF, 0x00};
    case 3:
      return {0x00, 0xFF, 0x00};
    case 4:
      return {0xFF, 0x80, 0xC0};
    case 5:
      return {0x80, 0x80, 0xFF};
    case 6:
      return {0xFF, 0x90, 0x00};
    case 7:
      return {0x00, 0xFF, 0xFF};
    default:
      return {0xFF, 0xFF, 0xFF};
  }
}

// Lines posted by the worker-thread base land here once a console exists.
void ThreadLogToConsole(int type, const char* text) {
  if (gConsole) gConsole->print(type, "%s", text);
}

}  // namespace

CLogOptions GetLogOptions() {
  std::lock_guard lock(gLogSettingsLock);
  return gLogSettings ? gLogSettings->GetOptions() : CLogOptions{};
}

// Waits for a GetLogOptions call in progress, so after this returns no reader still uses the
// previous source. Without a source, readers get a default-constructed CLogOptions.
void SetLogSettings(const CLogSettings* settings) {
  std::lock_guard lock(gLogSettingsLock);
  gLogSettings = settings;
}

// Red goes into the low byte: type 1, {0xFF, 0x40, 0x40}, becomes 0x004040FF.
uint32_t CConsole::GetTypeColour(int type) {
  const Rgb c = TypeRgb(type);
  return static_cast<uint32_t>(c.r) | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b) << 16;
}

bool CConsole::IsMuted() {
  return IsMuted(GetLogOptions());
}

bool CConsole::IsMuted(const CLogOptions& options) {
  return gEngineMode == ENGINE_LOCAL_GAME && !options.saveConsoleToFile;
}

CLogOptions CConsole::PostingOptions() {
  // The console thread itself (its worker-thread lines) goes by its own copy.
  if (platform::CurrentThreadId() == GetThreadId()) return options_;
  const CLogOptions options = GetLogOptions();
  const uint32_t bits = PackOptions(options);
  // The exchange returns the bits posted before, so when several threads notice the same change,
  // only the first to get here posts it. A plain load followed by a store would let two of them
  // post it.
  if (postedOptions_.exchange(bits) != bits) {
    CThreadMessage message(MSG_LOG_OPTIONS);
    message.AddUInt(bits);
    Post(message);
  }
  return options;
}

void CConsole::PrepareStart() {
  // Before the thread exists: its first messages (the log file's creation) use these options.
  options_ = GetLogOptions();
  // Records these options as already delivered, so the first print does not post them again.
  postedOptions_.store(PackOptions(options_));
  // The log goes into the program folder of the console's start, read here on the starting thread: the
  // folder may be set again while the thread comes up.
  logFolder_ = GetProgramDirectory();
}

CConsole::CConsole() : CMessageThread(-1, true) {
  SetName("Console");
  textStore_[0] = 0;
  const char* echo = std::getenv("GAME_CONSOLE_STDERR");
  echo_ = echo && std::strcmp(echo, "1") == 0;
  SetThreadLogFunction(ThreadLogToConsole);
}

void CConsole::Start(void* instance) {
  CMessageThread::Start(instance);
  // Handed over in batches without the lock held, so that posting (which may wait for room in the ring
  // and log that) never waits for itself; what is printed meanwhile joins the next batch.
  for (;;) {
    std::vector<CThreadMessage> batch;
    {
      std::lock_guard<std::mutex> lock(earlyLock_);
      if (early_.empty()) {
        // Set while the lock is held and the early list is empty. A thread waiting in Post then
        // finds the flag set on its second test and posts directly. Setting it outside the lock
        // would let a message enter early_ after the last batch and stay there.
        started_.store(true);
        break;
      }
      batch.swap(early_);
    }
    for (CThreadMessage& message : batch) PostMessage(message);
  }
  Post(MSG_REDRAW);
}

CConsole::~CConsole() {
  // The thread has to end before the file is closed, because WriteLogLine uses logFile_ on that
  // thread.
  Stop();
  SetThreadLogFunction(nullptr);
  if (logFile_) std::fclose(logFile_);
}

// ---- posting side (any thread) ----

void CConsole::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(0, format, args);
  va_end(args);
}

void CConsole::print(int type, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(type, format, args);
  va_end(args);
}

void CConsole::vprint(const char* format, va_list args) {
  vprint(0, format, args);
}

namespace {

thread_local CConsole::CThreadListener tListener;
// Set for the duration of a listener call. Without it, a listener that prints would be called
// again for its own text, without end.
thread_local bool tInListener = false;

// Hands the text to this thread's listener; a print of the listener itself is not handed back to it.
void Tell(int type, const char* text) {
  if (!tListener.call || tInListener || !text) return;
  tInListener = true;
  tListener.call(tListener.user, type, text);
  tInListener = false;
}

}  // namespace

CConsole::CThreadListener CConsole::SetThreadListener(CThreadListener listener) {
  const CThreadListener previous = tListener;
  tListener = listener;
  return previous;
}

void CConsole::vprint(int type, const char* format, va_list args) {
  const bool muted = IsMuted(PostingOptions());
  // A muted console still formats the text when this thread has a listener, which hears it
  // although nothing is posted.
  if (muted && !tListener.call) return;
  // One buffer per thread, so concurrent prints do not mix and 64 KB stay off the stack. Text
  // beyond 65535 characters is cut.
  thread_local char buffer[65536];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  if (!muted) PostPieces(type, buffer);
  // The listener may print itself, which formats into the same buffer: it hears a copy.
  if (tListener.call && !tInListener) Tell(type, std::string(buffer).c_str());
}

void CConsole::PostText(int type, const char* text) {
  Tell(type, text);
  PostPieces(type, text);
}

// Posts one MSG_ADD_LINE per non-empty piece and a single redraw at the end. "a\n\nb\n" posts "a"
// and "b": the empty middle piece has length 0, and the loop stops at the terminator after the
// last newline.
void CConsole::PostPieces(int type, const char* text) {
  if (!text) return;
  if (type == 1 && gEngineMode == ENGINE_LOCAL_EDITOR &&
      PostingOptions().showRedErrorsInAnnoyingMessageBoxes) {
    // Shows the whole text, uncut, and holds up the printing thread until the box is closed; the
    // lines are posted afterwards.
    platform::ShowMessageBox(text, "Console error", platform::MB_OK | platform::MB_SYSTEMMODAL);
  }
  const char* piece = text;
  while (*piece) {
    const char* end = std::strchr(piece, '\n');
    const size_t length = end ? static_cast<size_t>(end - piece) : std::strlen(piece);
    if (length > 0) {
      char line[kMaxPostedLine + 1];
      // The rest of a longer piece is dropped, not carried into another line: of 1000 characters
      // the first 297 are posted.
      const size_t cut = std::min<size_t>(length, kMaxPostedLine);
      std::memcpy(line, piece, cut);
      line[cut] = 0;
      CThreadMessage message(MSG_ADD_LINE);
      message.AddInt(type);
      message.AddText(line);
      Post(message);
    }
    if (!end) break;
    piece = end + 1;
  }
  Post(MSG_REDRAW);
}

void CConsole::Post(CThreadMessage& message) {
  if (!started_.load()) {
    std::lock_guard<std::mutex> lock(earlyLock_);
    // Tested again under the lock, because Start may have finished the handover between the first
    // test and taking the lock.
    if (!started_.load()) {
      // Once 1024 messages are waiting, newer ones are dropped and the oldest are kept. Redraws
      // and option changes count towards the limit as well as lines.
      if (early_.size() < static_cast<size_t>(kMaxEarlyMessages)) early_.push_back(message);
      return;
    }
  }
  PostMessage(message);
}

void CConsole::Post(int32_t code) {
  CThreadMessage message(code);
  Post(message);
}

void CConsole::PostWithText(int32_t code, const char* text) {
  CThreadMessage message(code);
  message.AddText(text ? text : "");
  Post(message);
}

CConsole& CConsole::operator<<(const char* text) {
  if (!IsMuted(PostingOptions())) PostWithText(MSG_STREAM_TEXT, text);
  return *this;
}

CConsole& CConsole::operator<<(int value) {
  // Tested before formatting to save the work; the text overload called below applies the same
  // test again.
  if (IsMuted(PostingOptions())) return *this;
  char text[1024];
  std::snprintf(text, sizeof text, "%d", value);
  return *this << text;
}

CConsole& CConsole::operator<<(float value) {
  return *this << static_cast<double>(value);
}

CConsole& CConsole::operator<<(double value) {
  if (IsMuted(PostingOptions())) return *this;
  char text[1024];
  // Three decimals always: 2.5 is appended as "2.500". Floats take this path too, through the
  // double overload.
  std::snprintf(text, sizeof text, "%.3f", value);
  return *this << text;
}

void CConsole::SetStreamType(int type) {
  if (IsMuted(PostingOptions())) return;
  CThreadMessage message(MSG_STREAM_TYPE);
  message.AddInt(type);
  Post(message);
}

void CConsole::EndStreamLine(int flag) {
  if (IsMuted(PostingOptions())) return;
  CThreadMessage message(MSG_END_STREAM_LINE);
  message.AddInt(flag);
  Post(message);
}

void CConsole::BeginProgress(const char* caption) {
  if (IsMuted(PostingOptions())) return;
  PostWithText(MSG_BEGIN_PROGRESS, caption);
}

void CConsole::ShowProgress(float percent) {
  if (IsMuted(PostingOptions())) return;
  CThreadMessage message(MSG_PROGRESS_PERCENT);
  // Only the upper limit is applied here; the console thread clamps negative values to 0.
  message.AddFloat(std::min(percent, 100.0f));
  Post(message);
}

void CConsole::ShowProgress(int position, int total) {
  if (IsMuted(PostingOptions())) return;
  CThreadMessage message(MSG_PROGRESS_OF);
  message.AddInt(std::min(position, total));
  message.AddInt(total);
  Post(message);
}

void CConsole::EndProgress() {
  if (IsMuted(PostingOptions())) return;
  Post(MSG_END_PROGRESS);
}

void CConsole::PushStateString(const char* text) {
  if (IsMuted(PostingOptions())) return;
  PostWithText(MSG_PUSH_STATE, text);
}

void CConsole::PopStateString() {
  if (IsMuted(PostingOptions())) return;
  Post(MSG_POP_STATE);
}

void CConsole::Show(bool show) {
  if (IsMuted(PostingOptions()) || gEngineMode == ENGINE_LOCAL_GAME) return;
  // Recorded at once on the calling side, so that AutoShow reads the latest request even if the
  // console thread has not yet handled the message.
  windowShown_ = show;
  CThreadMessage message(MSG_SHOW);
  message.AddByte(show ? 1 : 0);
  Post(message);
}

void CConsole::AutoShow(bool show) {
  const CLogOptions options = PostingOptions();
  if (IsMuted(options) || gEngineMode != ENGINE_LOCAL_EDITOR) return;
  if (!options.showConsoleAutomatically) return;
  if (show) {
    // A repeated request must not save the state again, since by then the window counts as shown.
    // Starting hidden, two calls with true and one with false end hidden.
    if (autoShown_) return;
    // Has to be read before Show(true), which overwrites windowShown_.
    shownBeforeAutoShow_ = windowShown_;
    Show(true);
    autoShown_ = true;
  } else {
    Show(shownBeforeAutoShow_);
    autoShown_ = false;
  }
}

void CConsole::SetWindowGeometry(int x, int y, int width, int height) {
  if (IsMuted(PostingOptions())) return;
  CThreadMessage message(MSG_WINDOW_GEOMETRY);
  message.AddInt(x);
  message.AddInt(y);
  message.AddInt(width);
  message.AddInt(height);
  Post(message);
}

void CConsole::GetWindowGeometry(int& x, int& y, int& width, int& height) const {
  x = windowX_;
  y = windowY_;
  width = windowWidth_;
  height = windowHeight_;
}

std::string CConsole::GetLogPath() const {
  return logActive_ ? logPath_ : std::string();
}

std::vector<std::string> CConsole::CopyLines() {
  std::vector<std::string> lines;
  if (IsRunning()) {
    CThreadMessage message(MSG_COPY_LINES);
    message.AddPointer(&lines);
    // The message carries the address of a local vector, so this has to wait until the console
    // thread has filled it; a plain post would return while the thread still writes to it.
    SendMessage(message);
    return lines;
  }
  // With no console thread running, nothing else changes the model, so it is read directly.
  for (int i = 0; i < lineCount_; ++i) lines.emplace_back(GetLine(i));
  return lines;
}

// ---- console thread ----

void CConsole::HandleMessage(int32_t code, CThreadMessage& message) {
  switch (code) {
    case MSG_THREAD_STARTED:
      CreateConsoleWindow();
      break;
    case MSG_THREAD_QUIT:
      DestroyConsoleWindow();
      break;
    case MSG_SHOW:
      windowShown_ = message.GetByte() != 0;
      break;
    case MSG_COPY_LINES: {
      auto* lines = static_cast<std::vector<std::string>*>(message.GetPointer());
      for (int i = 0; i < lineCount_; ++i) lines->emplace_back(GetLine(i));
      break;
    }
    case MSG_ADD_LINE: {
      const int type = message.GetInt();
      AddLine(type, message.GetText());
      break;
    }
    case MSG_REDRAW:
      break;  // nothing is drawn
    case MSG_STREAM_TEXT: {
      const size_t used = std::strlen(pendingLine_);
      // Appends after the text already pending. The line holds at most 299 characters, and
      // whatever does not fit is cut.
      std::snprintf(pendingLine_ + used, sizeof pendingLine_ - used, "%s", message.GetText());
      break;
    }
    case MSG_BEGIN_PROGRESS:
      progressPercent_ = 0;
      std::snprintf(progressCaption_, sizeof progressCaption_, "%s", message.GetText());
      // The bar's height is added only when the bar appears, so a second begin without an end
      // changes just the caption and percentage. A height of 40 becomes 72 and returns to 40 at
      // the end.
      if (!progressVisible_) {
        progressVisible_ = true;
        windowHeight_ += kProgressBarHeight;
      }
      break;
    case MSG_PROGRESS_OF: {
      // The 64-bit product keeps large counts from overflowing: 3,000,000 of 4,000,000 gives
      // 3,000,000,000 / 40,000,000 = 75. The division drops fractions, so 2 of 3 shows 66.
      const int position = message.GetInt();
      const int total = message.GetInt();
      // A total of 0 shows 0 %.
      const int percent = total == 0 ? 0 : static_cast<int>(int64_t{position} * 1000 / (int64_t{total} * 10));
      progressPercent_ = std::clamp(percent, 0, 100);
      break;
    }
    case MSG_PROGRESS_PERCENT:
      progressPercent_ = std::clamp(static_cast<int>(message.GetFloat()), 0, 100);
      break;
    case MSG_END_PROGRESS:
      if (progressVisible_) {
        progressVisible_ = false;
        windowHeight_ -= kProgressBarHeight;
      }
      break;
    case MSG_WINDOW_GEOMETRY:
      windowPlaced_ = true;
      windowX_ = message.GetInt();
      windowY_ = message.GetInt();
      windowWidth_ = message.GetInt();
      windowHeight_ = message.GetInt();
      break;
    case MSG_STREAM_TYPE:
      pendingType_ = message.GetInt();
      break;
    case MSG_END_STREAM_LINE:
      // Only flag 0 emits the line and resets its text and type; with another value both stay
      // pending.
      if (message.GetInt() == 0) {
        AddLine(pendingType_, pendingLine_);
        pendingLine_[0] = 0;
        pendingType_ = 0;
      }
      break;
    case MSG_PUSH_STATE:
      // A push is ignored while ten strings are held, and each string is cut to 255 characters.
      if (stateStringCount_ < kMaxStateStrings) {
        std::snprintf(stateStrings_[stateStringCount_], kStateStringSize, "%s", message.GetText());
        ++stateStringCount_;
      }
      break;
    case MSG_POP_STATE:
      if (stateStringCount_ > 0) --stateStringCount_;
      break;
    case MSG_LOG_OPTIONS:
      options_ = UnpackOptions(message.GetUInt());
      break;
    default:
      break;
  }
}

void CConsole::CreateConsoleWindow() {
  windowX_ = windowY_ = 0;
  windowWidth_ = 400;
  windowHeight_ = 40;
  // Leaves logActive_ unset, so AddLine keeps lines in the model without touching the disk.
  if (!options_.saveConsoleToFile) return;
  char name[64];
  if (options_.saveEachConsoleInASeparateFile) {
    const std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    std::snprintf(name, sizeof name, "console_output_%4d-%02d-%02d_%02d-%02d-%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  } else {
    std::snprintf(name, sizeof name, "console_output");
  }
  logPath_ = logFolder_ + name + ".html";
  // Mode "w" empties an existing file, so under the fixed name each start replaces the previous
  // log.
  std::FILE* file = std::fopen(logPath_.c_str(), "w");
  if (!file) {
    // Nothing of the log will reach the disk: say so where it can still be seen.
    std::fprintf(stderr, "Cannot create the log file %s: %s\n", logPath_.c_str(), std::strerror(errno));
    NoteFailedWrite(logPath_);
    return;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  char date[16], time[16];
  std::strftime(date, sizeof date, "%m/%d/%y", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  std::fputs(
      "<html>\n<head>\n<title>Stellwright console debug output</title>\n</head>\n"
      "<body text=\"#FFFFFF\" bgcolor=\"#000090\">\n<center><font size=+2>Console debug output<br>\n",
      file);
  std::fprintf(file, "created %s, %s\n</font></center>", date, time);
  std::fputs("<font face=\"Arial,Helvetica\"><font size=-1>\n", file);
  // The file stays open for the lines; each is flushed as it is written (WriteLogLine).
  if (std::fflush(file) != 0) {
    std::fclose(file);
    NoteFailedWrite(logPath_);
  } else {
    logFile_ = file;
  }
  // Set even when flushing the header failed: logFile_ is then null and WriteLogLine tries to
  // reopen the file. A file that could not be created returns earlier, and no line is tried.
  logActive_ = true;
}

void CConsole::DestroyConsoleWindow() {
  windowShown_ = false;
}

void CConsole::WriteLogLine(int type, const char* line) {
  // Inside a <pre> block the newline itself breaks the line, so <br> is left out, starting with
  // the line that holds the opening tag. The line with </pre> gets its <br> again.
  if (std::strstr(line, "<pre>")) {
    insidePre_ = true;
  } else if (std::strstr(line, "</pre>")) {
    insidePre_ = false;
  }
  // The file opened at the start stays open; only after a failed write is it opened again.
  if (!logFile_) logFile_ = std::fopen(logPath_.c_str(), "a");
  if (!logFile_) return;  // tried again with the next line
  const char* ending = insidePre_ ? "" : "<br>";
  int written = 0;
  // Type 0 needs no font tag, because the page's body text is already white.
  if (type == 0) {
    written = std::fprintf(logFile_, "%s%s\n", line, ending);
  } else {
    const Rgb c = TypeRgb(type);
    written =
        std::fprintf(logFile_, "<font color=\"#%02X%02X%02X\">%s</font>%s\n", c.r, c.g, c.b, line, ending);
  }
  // Every line is handed to the system at once (a killed program loses nothing logged), unless the
  // Engine group asks for the C library's buffering.
  if (written >= 0 && !options_.unsafeButFastConsoleSaving && std::fflush(logFile_) == 0) return;
  // With buffering, an earlier line may fail only when the buffer is written out, so the stream's
  // error flag is tested as well as this call's result.
  if (written >= 0 && options_.unsafeButFastConsoleSaving && !std::ferror(logFile_)) return;
  // A failed write (a full disk, a removed folder): the stream is dropped and the next line opens the
  // file again.
  std::fclose(logFile_);
  logFile_ = nullptr;
  NoteFailedWrite(logPath_);
}

// The offset of the first free byte, just past the last line's terminator. A single line "abc" at
// offset 0 gives 4.
int CConsole::TextEnd() const {
  if (lineCount_ == 0) return 0;
  const int last = lineStart_[lineCount_ - 1];
  return last + static_cast<int>(std::strlen(textStore_ + last)) + 1;
}

// Drops the oldest lines and moves the rest to the front of the store. With starts 0, 4 and 9 and
// a count of 1, the text from offset 4 moves to 0 and the starts become 0 and 5. Dropping as many
// lines as there are, or more, empties the model.
void CConsole::ScrollLines(int count) {
  if (count >= lineCount_) {
    lineCount_ = 0;
    firstVisibleLine_ = 0;
    pageFull_ = false;
    return;
  }
  const int from = lineStart_[count];
  const int end = TextEnd();
  // Source and destination may overlap, which memcpy does not allow.
  std::memmove(textStore_, textStore_ + from, static_cast<size_t>(end - from));
  for (int i = count; i < lineCount_; ++i) {
    lineStart_[i - count] = lineStart_[i] - from;
    lineType_[i - count] = lineType_[i];
  }
  lineCount_ -= count;
  // Lowered by the same count so that the same line stays on top, or the oldest remaining one if
  // that line was dropped.
  firstVisibleLine_ = std::max(0, firstVisibleLine_ - count);
  pageFull_ = false;
}

void CConsole::AddLine(int type, const char* text) {
  int length = 0;
  // Builds the prefix from the oldest state string to the newest: with "load" and "mesh" pushed,
  // the text "done" becomes "(load, mesh) done".
  if (prefixWithStateStrings_ && stateStringCount_ > 0) {
    length = std::snprintf(composed_, sizeof composed_, "(");
    for (int i = 0; i < stateStringCount_ && length < kComposeSize; ++i) {
      length += std::snprintf(composed_ + length, sizeof composed_ - length, "%s%s%s", i == 0 ? "" : ", ",
                              stateStrings_[i], i + 1 == stateStringCount_ ? ") " : "");
    }
    // snprintf returns the length it wanted, not what it stored, so the sum is limited to keep the
    // next write inside composed_.
    length = std::min(length, kComposeSize - 1);
  }
  std::snprintf(composed_ + length, sizeof composed_ - length, "%s", text);
  length = static_cast<int>(std::strlen(composed_));

  if (logActive_) WriteLogLine(type, composed_);
  if (echo_) std::fprintf(stderr, "%s\n", composed_);

  // At 1000 lines the oldest 20 go at once, leaving 980, so the store is not moved again for every
  // new line.
  if (lineCount_ > kMaxLines - 1) ScrollLines(kLinesDroppedAtOnce);
  // Long prefixed lines could overrun the store: drop old lines until the new one fits.
  while (lineCount_ > 0 && TextEnd() + length + 1 > kTextStoreSize) ScrollLines(kLinesDroppedAtOnce);

  const int start = TextEnd();
  // The extra byte copies the terminator, which GetLine and TextEnd depend on. A composed line has
  // at most 31,999 characters, so it fits once the store is empty.
  std::memcpy(textStore_ + start, composed_, static_cast<size_t>(length) + 1);
  lineStart_[lineCount_] = start;
  lineType_[lineCount_] = type;
  ++lineCount_;

  if (pageFull_) {
    pageFull_ = false;
    firstVisibleLine_ = autoScrollTarget_;
  }
}
