/*
 * Turns Win32-style box flags into buttons and gets an answer from the first source that has one:
 * an installed handler, an SDL box, or the headless answer. The last also serves when SDL cannot
 * show the box or it is closed without a button, so the caller gets an answer in those cases too.
 * The handler is guarded by a mutex and the configured answer is atomic, since boxes may come from
 * different threads.
 */
#include "platform/window/MessageBox.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::mutex gHandlerMutex;
MessageBoxHandler gHandler;
// 0 means that no answer is set; the button values start at 1.
std::atomic<int> gHeadlessAnswer{0};

// The first button is the Return key's default and the last resort of HeadlessAnswer, so the order
// matters.
struct ButtonSet {
  int count;
  int answers[3];
  const char* labels[3];
};

ButtonSet ButtonsOf(uint32_t flags) {
  // Icon bits are masked off: 0x34 is MB_YESNO with MB_ICONWARNING and gives Yes and No. Unknown
  // button values give a single OK.
  switch (flags & 0xF) {
    case MB_OKCANCEL:
      return {2, {IDOK, IDCANCEL}, {"OK", "Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {3, {IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}};
    case MB_YESNOCANCEL:
      return {3, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}};
    case MB_YESNO:
      return {2, {IDYES, IDNO}, {"Yes", "No"}};
    case MB_RETRYCANCEL:
      return {2, {IDRETRY, IDCANCEL}, {"Retry", "Cancel"}};
    default:
      return {1, {IDOK}, {"OK"}};
  }
}

bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, value) == 0;
}

int HeadlessAnswer(const ButtonSet& buttons) {
  int answer = gHeadlessAnswer.load();
  if (answer == 0) {
    // Text that is not a number reads as 0 and so falls through to the first button.
    if (const char* env = std::getenv("GAME_MESSAGEBOX_ANSWER")) answer = std::atoi(env);
  }
  return answer != 0 ? answer : buttons.answers[0];
}

}  // namespace

bool IsHeadless() {
  if (EnvIs("GAME_HEADLESS", "1")) return true;
  if (EnvIs("SDL_VIDEODRIVER", "offscreen") || EnvIs("SDL_VIDEODRIVER", "dummy")) return true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (!x || !*x) && (!wayland || !*wayland);
}

void SetHeadlessMessageBoxAnswer(int answer) {
  gHeadlessAnswer.store(answer);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(gHandlerMutex);
  gHandler = std::move(handler);
}

int ShowMessageBox(const char* text, const char* caption, uint32_t flags) {
  text = text ? text : "";
  caption = caption ? caption : "";
  {
    std::lock_guard lock(gHandlerMutex);
    // Runs with the mutex held, so a handler must not show a box or install another handler
    // itself.
    if (gHandler) return gHandler(text, caption, flags);
  }
  const ButtonSet buttons = ButtonsOf(flags);
  if (!IsHeadless()) {
    SDL_MessageBoxButtonData data[3];
    for (int i = 0; i < buttons.count; ++i) {
      data[i].flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
      if (buttons.answers[i] == IDCANCEL) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      data[i].buttonid = buttons.answers[i];
      data[i].text = buttons.labels[i];
    }
    uint32_t kind = SDL_MESSAGEBOX_INFORMATION;
    // Compared as a whole field, because MB_ICONWARNING (0x30) contains the bit of MB_ICONERROR
    // (0x10).
    if ((flags & 0xF0) == MB_ICONERROR) kind = SDL_MESSAGEBOX_ERROR;
    if ((flags & 0xF0) == MB_ICONWARNING) kind = SDL_MESSAGEBOX_WARNING;
    const SDL_MessageBoxData box{kind, nullptr, caption, text, buttons.count, data, nullptr};
    int answer = 0;
    // SDL reports -1 when the box is closed without a button.
    if (SDL_ShowMessageBox(&box, &answer) == 0 && answer > 0) return answer;
  }
  const int answer = HeadlessAnswer(buttons);
  std::fprintf(stderr, "[message box] %s: %s -> %d\n", caption, text, answer);
  return answer;
}

}  // namespace platform
