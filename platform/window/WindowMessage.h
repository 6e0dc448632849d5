#pragma once
// The messages a window procedure receives, with the Win32 numbers and parameters the engine uses, and the
// message queue of the main thread.
//
// The queue is filled from SDL's events when it runs empty:
// - key down: WM_KEYDOWN (WM_SYSKEYDOWN with Alt held, and for F10) with the virtual-key code in wParam and
//   lParam as Win32 builds it (repeat count 1, scan code bits 16-23, extended bit 24, Alt bit 29, repeat
//   bit 30); key up: WM_KEYUP / WM_SYSKEYUP (bits 30 and 31 set);
// - characters: WM_CHAR with the character's code in the character code page, one message per byte, from
//   SDL's text input; after a key down Ctrl+A to Ctrl+Z give 1 to 26 (Ctrl+C 3, Ctrl+V 22, Ctrl+X 24),
//   Backspace 8, Tab 9, Enter 13 (10 with Ctrl) and Escape 27, as Win32's key translation does;
// - focus gained or lost: WM_ACTIVATEAPP with wParam 1 or 0, only when the activation changes;
// - the window manager's close request: WM_SYSCOMMAND with SC_CLOSE (the default procedure turns it into
//   WM_CLOSE, which destroys the window; a procedure that swallows system commands keeps the window);
// - SDL_QUIT (a quit request of the system or the session, not the window's close button): WM_CLOSE;
// - exposure: WM_PAINT; size change: WM_SIZE (lParam width | height << 16); pointer motion: WM_SETCURSOR
//   (lParam HTCLIENT | WM_MOUSEMOVE << 16).
// Every SDL event is also given to the raw event hook first (the input layer reads mouse and keyboard
// there). Main thread only: the thread that started video.

#include <cstdint>

union SDL_Event;

namespace platform {

class CMainWindow;

constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_SETCURSOR = 0x0020;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_USER = 0x0400;
// Numbers handed out by RegisterWindowMessage.
constexpr uint32_t kFirstRegisteredMessage = 0xC000;

// System commands (wParam of WM_SYSCOMMAND).
constexpr uintptr_t SC_MINIMIZE = 0xF020;
constexpr uintptr_t SC_CLOSE = 0xF060;
constexpr uintptr_t SC_KEYMENU = 0xF100;
constexpr uintptr_t SC_RESTORE = 0xF120;
constexpr uintptr_t SC_SCREENSAVE = 0xF140;
constexpr uintptr_t SC_MONITORPOWER = 0xF170;

constexpr intptr_t HTCLIENT = 1;

struct CWindowMessage {
  CMainWindow* window = nullptr;  // null for WM_QUIT
  uint32_t message = WM_NULL;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// Takes the next message, filling the queue from SDL's events when it is empty; false when none is
// waiting. WM_QUIT is returned once, after every other waiting message, when PostQuitMessage was called.
bool PeekMessage(CWindowMessage& message);
// Waits until a message is waiting (an SDL event arrives, or one is queued already) or timeoutMs pass;
// true when one is waiting. Without video it only sleeps for the time-out.
bool WaitMessage(int32_t timeoutMs);
// Hands a message to its window's procedure (messages of destroyed windows are dropped before this);
// returns the procedure's result, 0 for a message without a window.
intptr_t DispatchMessage(const CWindowMessage& message);
// Puts a message at the end of the queue; false when the queue is full.
bool PostMessage(CMainWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Asks PeekMessage to return WM_QUIT (wParam = exit code) once the queue is drained.
void PostQuitMessage(int exitCode);
// Drops every waiting message and a pending WM_QUIT (tests, and a fresh start after a release).
void ClearMessageQueue();

// A message number for a name, the same for the same name (case-sensitive), from kFirstRegisteredMessage;
// 0 for an empty name or when the table is full.
uint32_t RegisterWindowMessage(const char* name);

// The code page of WM_CHAR codes (an iconv name; "CP1250" unless set). Characters it cannot show arrive as
// '?'. ASCII arrives unchanged in any code page.
void SetCharacterCodePage(const char* name);

// Text input on or off: while on, typed text (with the desktop's input methods) arrives as WM_CHAR
// characters; while off, keys give only key messages. Nothing happens before the video starts.
void SetTextInput(bool on);
bool IsTextInputOn();

// Sees every SDL event before it is turned into messages; null removes it.
using RawEventHook = void (*)(const SDL_Event& event, void* user);
void SetRawEventHook(RawEventHook hook, void* user);

}  // namespace platform
