#pragma once
// Modal message boxes with the Win32 flag and answer values the engine uses.
//
// On a desktop the box is shown with SDL and waited on. Headless (no display, SDL's offscreen or dummy
// video driver, GAME_HEADLESS=1) the box is written to stderr and answered at once with the configured
// answer: SetHeadlessMessageBoxAnswer, else the environment's GAME_MESSAGEBOX_ANSWER, else the first
// button of the box. Tests install a handler that sees every box and gives the answer.

#include <cstdint>
#include <functional>

namespace platform {

// Buttons (low four bits of the flags).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
// Icons and modality.
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

using MessageBoxHandler = std::function<int(const char* text, const char* caption, uint32_t flags)>;

// Shows a box and returns the answer. Any thread.
int ShowMessageBox(const char* text, const char* caption, uint32_t flags);

// True when boxes are answered without being shown.
bool IsHeadless();

// The answer of headless boxes; 0 restores the default (the box's first button).
void SetHeadlessMessageBoxAnswer(int answer);

// Replaces showing for every box (tests); an empty handler restores the normal behaviour.
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace platform
