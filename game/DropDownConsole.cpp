/*
 * Keeps the console's output lines, edit line and history, and draws them on a panel that slides
 * over the view. Keys arrive through OnKeyDown and characters through OnChar; both edit one fixed
 * buffer, largely through SetLine, Insert and Erase, and keep the cursor, selection and completion
 * state in step with it. Return moves the line into the history and hands it to RunLine, which
 * listens to the log while the line runs so that its output comes back through AddLines. Draw
 * moves the slide on and wraps the stored lines afresh for the current width.
 */
#include "game/DropDownConsole.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/input/KeyBinds.h"
#include "core/input/ScriptText.h"
#include "core/log/Console.h"
#include "core/time/GameTime.h"
#include "core/time/GlobalTimer.h"
#include "game/Game.h"
#include "platform/input/Keyboard.h"
#include "platform/window/Clipboard.h"
#include "platform/window/KeyCodes.h"
#include "platform/window/WindowMessage.h"
#include "render/fonts/FontManager.h"
#include "render/gl/GLState.h"
#include "render/textures/TextureManager.h"

namespace {

const char kAccepted[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_?.-+=\"~;:, /\\!@#$^%&*()[]<>{}'";

// Zero has to be excluded by hand, since strchr also finds the terminator of the list. Line breaks
// and tabs are not in the list, so pasting two lines "a" and "b" gives "ab".
bool Accepted(int character) {
  return character > 0 && character < 128 && std::strchr(kAccepted, character) != nullptr;
}

bool WordCharacter(char c) {
  // The cast matters: isalnum is undefined for the negative values a plain char can hold. An
  // underscore is not alphanumeric, so word jumps stop at it.
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

const float kTextColour[4] = {0.8f, 0.8f, 0.6f, 1.0f};
const float kSelectionColour[4] = {1.0f, 0.0f, 0.2f, 1.0f};
const float kBlack[4] = {0, 0, 0, 1};

}  // namespace

CDropDownConsoleWindow::~CDropDownConsoleWindow() = default;

void CDropDownConsoleWindow::Printf(const char* format, ...) {
  std::vector<char> text(65536);
  va_list args;
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  AddLines(text.data());
}

void CDropDownConsoleWindow::AddLines(const char* text, int type) {
  if (!text) return;
  const char* at = text;
  while (*at) {
    const char* end = std::strchr(at, '\n');
    // An empty piece has length 0 and skips the loop below, so no empty line is stored. A piece of
    // 700 characters becomes lines of 297, 297 and 106.
    const size_t length = end ? static_cast<size_t>(end - at) : std::strlen(at);
    // A long piece goes on in further lines of its own rather than being cut.
    for (size_t first = 0; first < length; first += kLinePieceSize) {
      if (lines_.size() >= static_cast<size_t>(kMaxLines)) {
        // Room is made before the append: with 200 lines stored, one goes and 199 stay. Both
        // deques lose the same number from the front, because DrawPanel pairs a line with its type
        // by index.
        const size_t drop = lines_.size() - (kMaxLines - 1);
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(drop));
        lineTypes_.erase(lineTypes_.begin(), lineTypes_.begin() + static_cast<std::ptrdiff_t>(drop));
      }
      lines_.emplace_back(at + first, std::min<size_t>(length - first, kLinePieceSize));
      lineTypes_.push_back(type);
    }
    if (!end) break;
    at = end + 1;
  }
}

void CDropDownConsoleWindow::PrintAndLog(int type, const char* text) {
  if (!text) return;
  // During RunLine the listener already copies this thread's log lines into the console, so adding
  // the text here as well would show it twice.
  if (!runningLine_) AddLines(text, type);
  if (gConsole) gConsole->print(type, "%s", text);
}

void CDropDownConsoleWindow::RunLine(const std::string& line) {
  // The typed line itself, then whatever it prints and its errors, as the log receives them.
  AddLines((">" + line).c_str());
  // The flag and the listener are both saved and put back, so a line that runs another line leaves
  // the outer one still listening when the inner one ends.
  const bool outer = runningLine_;
  runningLine_ = true;
  const CConsole::CThreadListener previous =
      CConsole::SetThreadListener({[](void* user, int type, const char* text) {
                                     static_cast<CDropDownConsoleWindow*>(user)->AddLines(text, type);
                                   },
                                   this});
  // Without a running game there is no key-binding store: the line runs as script text.
  if (gKeyBinds) {
    gKeyBinds->ExecuteLine(line.c_str());
  } else {
    RunScriptText(line.c_str());
  }
  CConsole::SetThreadListener(previous);
  runningLine_ = outer;
}

void CDropDownConsoleWindow::NoticeFullLine() {
  // The flag holds back repeats while keys are pressed on a full line. Erase, Return and a
  // character typed with room left clear it.
  if (fullNoticed_) return;
  fullNoticed_ = true;
  PrintAndLog(2, "The console line holds at most 199 characters: the rest was not taken");
}

std::vector<std::string> CDropDownConsoleWindow::WrapLine(const std::string& line, float width,
                                                          float (*measure)(void*, const char*), void* font) {
  std::vector<std::string> rows;
  size_t at = 0;
  // A bound on the rows: every row takes at least one character.
  while (at < line.size() && rows.size() <= line.size()) {
    size_t fits = 1;  // at least one character a row
    // Lengths are tried from the longest down, and the first that fits wins. If even one character
    // is too wide, the row still takes it, so the loop moves on.
    for (size_t n = line.size() - at; n > 1; --n) {
      if (measure(font, line.substr(at, n).c_str()) <= width) {
        fits = n;
        break;
      }
    }
    size_t cut = fits;
    if (at + fits < line.size()) {
      // The search starts at the last character that fits, and the blank stays at the end of its
      // row. For "aaa bbb ccc" with room for 6 characters, the blank at 3 gives cut = 4: the row
      // is "aaa " and the next starts at "bbb". A blank at the very start of the row is not used.
      const size_t blank = line.rfind(' ', at + fits - 1);
      if (blank != std::string::npos && blank > at) cut = blank - at + 1;
    }
    rows.push_back(line.substr(at, cut));
    at += cut;
  }
  return rows;
}

void CDropDownConsoleWindow::Toggle() {
  if (shown_) {
    // The state flips at once while the panel still moves, so IsShown is already false during the
    // slide up. Draw goes by the panel's position instead and keeps painting until it is out of
    // view.
    shown_ = false;
    SlideTo(0, -kPanelHeight, kSlideSeconds);
  } else {
    shown_ = true;
    SlideTo(0, 0, kSlideSeconds);
  }
  // The edit line takes the platform's text input (its characters, its input methods) while the console
  // is shown; the game's keys have none.
  platform::SetTextInput(shown_);
}

void CDropDownConsoleWindow::LoadBackground(const char* textureName) {
  if (!gTextureManager || !textureName) return;
  backgroundTexture_ = gTextureManager->RegisterTexture(textureName, TEXTURE_UI);
  if (gTextureManager->LoadTexture(backgroundTexture_, TEXTURE_LOAD_NORMAL) < 0) {
    backgroundTexture_ = -1;
    return;
  }
  if (CTexture* texture = gTextureManager->GetTexture(backgroundTexture_)) texture->Bind();
}

void CDropDownConsoleWindow::Clear() {
  lines_.clear();
  lineTypes_.clear();
  history_.clear();
}

void CDropDownConsoleWindow::Reset() {
  CScreenWindow::Reset();
  backgroundTexture_ = -1;
  shown_ = false;
  platform::SetTextInput(false);
  int width = 0, height = 0;
  gGame.GetViewSize(width, height);
  left = 0;
  top = 0;
  right = static_cast<float>(width);
  bottom = kPanelHeight;
  offsetX = 0;
  offsetY = -kPanelHeight;
  std::memset(edit_, 0, sizeof(edit_));
  historyCursor_ = 0;
  cursor_ = 0;
  EndCompletion();
  ClearSelection();
}

void CDropDownConsoleWindow::ReleaseResources() {
  CScreenWindow::ReleaseResources();
  if (backgroundTexture_ >= 0 && gTextureManager) {
    if (CTexture* texture = gTextureManager->GetTexture(backgroundTexture_)) {
      texture->Unbind();
      texture->Unload();
    }
  }
  backgroundTexture_ = -1;
}

int CDropDownConsoleWindow::Length() const {
  return static_cast<int>(strnlen(edit_, kEditSize - 1));
}

void CDropDownConsoleWindow::SetLine(const std::string& text) {
  // Clearing the whole buffer and copying at most 199 characters leaves a terminator in place. The
  // cursor goes to the end, so a caller that wants it elsewhere has to set it afterwards, as
  // Insert does.
  std::memset(edit_, 0, sizeof(edit_));
  std::memcpy(edit_, text.data(), std::min<size_t>(text.size(), kEditSize - 1));
  cursor_ = Length();
}

void CDropDownConsoleWindow::Erase(int first, int count) {
  const int length = Length();
  if (first < 0 || count <= 0 || first >= length) return;
  count = std::min(count, length - first);
  fullNoticed_ = false;  // the line has room again: a later overflow is said again
  // The extra 1 moves the terminator along. Erasing 2 characters at 1 from "abcdef" moves the 4
  // bytes of "def" and its terminator, giving "adef".
  std::memmove(edit_ + first, edit_ + first + count, static_cast<size_t>(length - first - count + 1));
}

void CDropDownConsoleWindow::DeleteSelection() {
  if (!HasSelection()) return;
  Erase(selectionStart_, selectionEnd_ - selectionStart_ + 1);
  cursor_ = std::min(selectionStart_, Length());
  ClearSelection();
}

bool CDropDownConsoleWindow::Insert(const std::string& text) {
  std::string line(edit_);
  // With 195 characters in the line there is room for 4, so a paste of 10 puts in its first 4 and
  // returns false.
  const int room = kEditSize - 1 - static_cast<int>(line.size());
  const std::string piece = text.substr(0, static_cast<size_t>(std::max(room, 0)));
  // SetLine moves cursor_ to the end, so the old position is kept here first. It must not exceed
  // the line's length, or std::string::insert throws.
  const int cursor = cursor_;
  line.insert(static_cast<size_t>(cursor), piece);
  SetLine(line);
  cursor_ = std::min(cursor + static_cast<int>(piece.size()), Length());
  return piece.size() == text.size();
}

int CDropDownConsoleWindow::PrevWordStart() const {
  // In "set foo_bar" with the cursor at 11 this stops at 8, the start of "bar"; a second jump
  // skips the underscore and stops at 4.
  int i = cursor_;
  while (i > 0 && !WordCharacter(edit_[i - 1])) --i;
  while (i > 0 && WordCharacter(edit_[i - 1])) --i;
  return i;
}

int CDropDownConsoleWindow::NextWordEnd() const {
  const int length = Length();
  int i = cursor_;
  while (i < length && !WordCharacter(edit_[i])) ++i;
  while (i < length && WordCharacter(edit_[i])) ++i;
  return i;
}

void CDropDownConsoleWindow::MoveCursorLeft(int p) {
  if (completionActive_) return;
  const bool shift = platform::IsShiftHeld();
  if (!shift) ClearSelection();
  if (cursor_ == 0) return;
  p = std::max(p, 0);
  // The cursor sits at one end of the selection and the other end stays fixed. If it is at the
  // start, the selection grows to the left. If it is after the end, the selection shrinks, or
  // turns over when p passes the start: 3 to 5 with the cursor at 6 and p = 1 becomes 1 to 2.
  if (shift) {
    if (!HasSelection()) {
      selectionStart_ = p;
      selectionEnd_ = cursor_ - 1;
    } else if (selectionStart_ >= cursor_) {
      selectionStart_ = p;
    } else if (p < selectionStart_) {
      selectionEnd_ = selectionStart_ - 1;
      selectionStart_ = p;
    } else {
      selectionEnd_ = p - 1;
    }
    // Arriving exactly at the fixed end leaves an empty range (p = 3 gives 3 to 2), which is
    // stored as no selection.
    if (selectionEnd_ < selectionStart_) ClearSelection();
  }
  cursor_ = p;
}

void CDropDownConsoleWindow::MoveCursorRight(int p) {
  if (completionActive_) return;
  const bool shift = platform::IsShiftHeld();
  if (!shift) ClearSelection();
  const int length = Length();
  if (cursor_ >= length) return;
  p = std::min(p, length);
  // The mirror of MoveCursorLeft. A selection from 2 to 4 with the cursor at 2 and p = 7 turns
  // over the fixed end at 5 and becomes 5 to 6.
  if (shift) {
    if (!HasSelection()) {
      selectionStart_ = cursor_;
      selectionEnd_ = p - 1;
    } else if (selectionEnd_ < cursor_) {
      selectionEnd_ = p - 1;
    } else if (selectionEnd_ < p) {
      selectionStart_ = selectionEnd_ + 1;
      selectionEnd_ = p - 1;
    } else {
      selectionStart_ = p;
    }
    if (selectionEnd_ < selectionStart_) ClearSelection();
  }
  cursor_ = p;
}

void CDropDownConsoleWindow::Complete(bool backwards) {
  if (!gKeyBinds) return;
  const auto matches = [](const std::string& prefix) {
    std::vector<std::string> found;
    gKeyBinds->BeginCompletion(prefix.c_str());
    while (const char* match = gKeyBinds->NextCompletion()) found.emplace_back(match);
    return found;
  };
  std::string line(edit_);
  if (!completionActive_) {
    const std::string word = line.substr(0, line.find_first_of(" .,="));
    const std::vector<std::string> found = matches(word);
    if (found.empty()) return;
    if (found.size() == 1) {
      SetLine(found[0] + " ");
      return;
    }
    // The length of the typed part is kept while matches replace the line, so that later Tabs
    // search with the same prefix, not with the match on show.
    completionPrefixLength_ = static_cast<int32_t>(word.size());
    SetLine((backwards ? found.back() : found.front()) + " ");
    completionActive_ = true;
    return;
  }
  const std::string prefix = line.substr(0, static_cast<size_t>(completionPrefixLength_));
  const std::vector<std::string> found = matches(prefix);
  std::string current = line;
  if (!current.empty() && current.back() == ' ') current.pop_back();
  const auto at = std::find_if(found.begin(), found.end(),
                               [&](const std::string& match) { return SameIgnoringCase(match, current); });
  if (at == found.end()) return;
  // Stepping past either end brings back the typed prefix and ends completion: with 3 matches, Tab
  // on index 2 gives 3, and Shift+Tab on index 0 gives -1. The next Tab starts anew.
  const ptrdiff_t index = (at - found.begin()) + (backwards ? -1 : 1);
  if (index < 0 || index >= static_cast<ptrdiff_t>(found.size())) {
    SetLine(prefix);
    EndCompletion();
    ClearSelection();
    return;
  }
  SetLine(found[static_cast<size_t>(index)] + " ");
}

void CDropDownConsoleWindow::OnKeyDown(int virtualKey) {
  const int length = Length();
  const bool control = platform::IsControlHeld();
  switch (virtualKey) {
    case platform::VK_BACK:
      if (length == 0) return;
      if (completionActive_) {
        edit_[completionPrefixLength_] = '\0';
        cursor_ = Length();
      } else if (!control) {
        if (HasSelection()) {
          DeleteSelection();
        } else if (cursor_ > 0) {
          Erase(cursor_ - 1, 1);
          --cursor_;
        }
      }
      EndCompletion();
      ClearSelection();
      return;
    case platform::VK_TAB:
      if (length == 0) return;
      Complete(platform::IsShiftHeld());
      return;
    case platform::VK_RETURN: {
      if (length == 0) return;
      if (history_.size() >= static_cast<size_t>(kMaxHistory)) history_.pop_front();
      // The line is copied, and the edit state reset, before RunLine, so commands that reach this
      // window while running find the edit line empty and cannot change the text being run.
      const std::string line(edit_);
      history_.push_back(line);
      historyCursor_ = static_cast<int32_t>(history_.size());
      std::memset(edit_, 0, sizeof(edit_));
      cursor_ = 0;
      ClearSelection();
      EndCompletion();
      fullNoticed_ = false;
      RunLine(line);
      return;
    }
    case platform::VK_END:
      MoveCursorRight(length);
      return;
    case platform::VK_HOME:
      MoveCursorLeft(0);
      return;
    case platform::VK_LEFT:
      MoveCursorLeft(control ? PrevWordStart() : cursor_ - 1);
      return;
    case platform::VK_RIGHT:
      MoveCursorRight(control ? NextWordEnd() : cursor_ + 1);
      return;
    case platform::VK_UP:
      if (historyCursor_ > 0) {
        --historyCursor_;
        SetLine(history_[static_cast<size_t>(historyCursor_)]);
      }
      cursor_ = Length();
      ClearSelection();
      EndCompletion();
      return;
    case platform::VK_DOWN:
      if (historyCursor_ + 1 < static_cast<int32_t>(history_.size())) {
        ++historyCursor_;
        SetLine(history_[static_cast<size_t>(historyCursor_)]);
      } else {
        historyCursor_ = static_cast<int32_t>(history_.size());
        SetLine("");
      }
      cursor_ = Length();
      ClearSelection();
      EndCompletion();
      return;
    case platform::VK_DELETE:
      if (length == 0 || completionActive_ || control) return;
      if (HasSelection()) {
        DeleteSelection();
      } else {
        Erase(cursor_, 1);
      }
      return;
    default:
      return;
  }
}

void CDropDownConsoleWindow::OnChar(int character) {
  // Ctrl+C, X and V may arrive as the control codes 3, 24 and 22. With Ctrl held, other characters
  // end in the default case and are not typed.
  if (platform::IsControlHeld() || character == 3 || character == 22 || character == 24) {
    std::string selected;
    if (HasSelection()) {
      selected.assign(edit_ + selectionStart_, static_cast<size_t>(selectionEnd_ - selectionStart_ + 1));
    }
    switch (character) {
      case 3:  // Ctrl+C
        if (!selected.empty()) platform::SetClipboardText(selected.c_str());
        return;
      case 24:  // Ctrl+X
        if (selected.empty()) return;
        platform::SetClipboardText(selected.c_str());
        DeleteSelection();
        return;
      case 22: {  // Ctrl+V: the accepted characters of the clipboard, as far as the line has room
        const std::string clip = platform::GetClipboardText();
        std::string text;
        for (char c : clip) {
          if (Accepted(static_cast<unsigned char>(c))) text += c;
        }
        if (text.empty()) return;
        DeleteSelection();
        if (!Insert(text)) NoticeFullLine();
        EndCompletion();
        return;
      }
      default:
        return;
    }
  }
  if (!Accepted(character)) return;
  if (Length() < kEditSize - 1) fullNoticed_ = false;
  if (Length() >= kEditSize - 1 && !HasSelection()) {
    NoticeFullLine();
    return;
  }
  DeleteSelection();
  Insert(std::string(1, static_cast<char>(character)));
  EndCompletion();
  ClearSelection();
}

void CDropDownConsoleWindow::Draw() {
  CScreenWindow::Draw();
  // The panel spans the view as it is now (the view may have changed size since the reset).
  int width = 0, height = 0;
  gGame.GetViewSize(width, height);
  right = left + static_cast<float>(width);
  const float y0 = top + offsetY, y1 = bottom + offsetY;
  if (y1 <= 0) return;
  DrawPanel(y0, y1, right - left);
}

void CDropDownConsoleWindow::DrawPanel(float y0, float y1, float width) {
  const float x0 = left + offsetX, x1 = x0 + width;
  // The background repeats every 256 pixels across; v covers 200 of its 256 rows.
  const bool textured = backgroundTexture_ >= 0 && gTextureManager;
  if (textured) {
    if (CTexture* texture = gTextureManager->GetTexture(backgroundTexture_)) {
      glBindTexture(GL_TEXTURE_2D, texture->Bind());
      GLEnable(GL_TEXTURE_2D);
    }
  }
  SetBlendMode(R_NONE);
  const float u = width / 256.0f, v = 0.78125f;
  CColoredTexturedVertex quad[4];
  SetColoredTexturedVertex(quad[0], x0, y0, 0, 255, 255, 255, 255, 0, v);
  SetColoredTexturedVertex(quad[1], x1, y0, 0, 255, 255, 255, 255, u, v);
  SetColoredTexturedVertex(quad[2], x1, y1, 0, 255, 255, 255, 255, u, 0);
  SetColoredTexturedVertex(quad[3], x0, y1, 0, 255, 255, 255, 255, 0, 0);
  DrawVertexArray(GL_QUADS, 4, quad, 3);
  GLDisable(GL_TEXTURE_2D);

  static const uint8_t kEdge[4] = {204, 204, 153, 255};
  DrawFilledQuad(x0, y1 - 2, x1, y1, kEdge);

  CFont* font = GetSystemFont();
  if (!font) return;
  // The newest line lowest; a line wider than the panel takes as many rows as it needs.
  static const float kErrorColour[4] = {1.0f, 0.35f, 0.3f, 1.0f};
  static const float kWarningColour[4] = {1.0f, 0.9f, 0.3f, 1.0f};
  const auto measure = [](void* f, const char* text) { return static_cast<CFont*>(f)->MeasureText(text); };
  // The edit row takes the lowest 16 pixels above y1 and output starts one row higher. Fully open,
  // y1 is 200: rows start at 168 and go up in steps of 16 to -8, which is still partly visible, 12
  // rows at most.
  float lineY = y1 - 32;
  for (size_t i = lines_.size(); i > 0 && lineY + 16 > 0; --i) {
    const int type = i - 1 < lineTypes_.size() ? lineTypes_[i - 1] : 0;
    const float* colour = type == 1 ? kErrorColour : type == 2 ? kWarningColour : kTextColour;
    const std::vector<std::string> rows = WrapLine(lines_[i - 1], width - 16, measure, font);
    for (size_t r = rows.size(); r > 0 && lineY + 16 > 0; --r, lineY -= 16) {
      float x = 8, y = lineY;
      font->DrawText(rows[r - 1].c_str(), x, y, true, colour, false);
    }
  }

  const float editY = y1 - 16;
  float x = 8, y = editY;
  // x carries over from one call to the next, so that the pieces of the line follow one another; y
  // is set again for each piece.
  const auto draw = [&](const std::string& text, const float colour[4]) {
    y = editY;
    font->DrawText(text.c_str(), x, y, true, colour, false);
  };
  const std::string line(edit_);
  if (completionActive_) {
    draw(">" + line.substr(0, static_cast<size_t>(completionPrefixLength_)), kTextColour);
    const std::string rest = line.substr(static_cast<size_t>(completionPrefixLength_));
    static const uint8_t kBox[4] = {204, 204, 153, 255};
    DrawFilledQuad(x, editY, x + font->MeasureText(rest.c_str()), editY + font->GetCellHeight(), kBox);
    draw(rest, kBlack);
  } else if (HasSelection()) {
    draw(">" + line.substr(0, static_cast<size_t>(selectionStart_)), kTextColour);
    draw(line.substr(static_cast<size_t>(selectionStart_),
                     static_cast<size_t>(selectionEnd_ - selectionStart_ + 1)),
         kSelectionColour);
    // A selection that reaches the last character makes this start equal to the line's length, for
    // which substr gives an empty string.
    draw(line.substr(static_cast<size_t>(selectionEnd_ + 1)), kTextColour);
  } else {
    draw(">" + line, kTextColour);
  }
  // The cursor blinks at 2.5 Hz: "_" in the odd fifths of a second.
  const int64_t fifths = static_cast<int64_t>(gGlobalTimer.GetTime().Seconds() * 5.0);
  if (fifths % 2 != 0) {
    float cx = 8 + font->MeasureText((">" + line.substr(0, static_cast<size_t>(cursor_))).c_str());
    float cy = editY;
    font->DrawText("_", cx, cy, true, kTextColour, false);
  }
}
