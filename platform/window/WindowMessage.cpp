/*
 * Keeps a Win32-style message queue fed from SDL events. PeekMessage and WaitMessage pump SDL only
 * when the queue is empty; Translate shows each pumped event to the raw hook and then queues the
 * key, character, window or cursor messages it stands for, which DispatchMessage hands to their
 * window. Quitting is a separate flag, reported once the queue has run dry. The queue, the
 * activation state and the code page converter are file-wide and unlocked, so these functions
 * belong on one thread.
 */
#include "platform/window/WindowMessage.h"

#include <SDL.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/Display.h"
#include "platform/window/KeyCodes.h"
#include "platform/window/MainWindow.h"
#include "platform/window/WindowInternal.h"

namespace platform {
namespace {

constexpr size_t kQueueCapacity = 1024;
// The most messages one SDL event can give (a text event of 31 bytes gives at most 31 characters).
constexpr size_t kMessagesPerEvent = 64;
constexpr size_t kMaxRegisteredMessages = 0x4000;

// A ring buffer: the oldest message is at head and the newest at head + count - 1, both modulo the
// capacity. With head 1022 and count 5 the messages lie in slots 1022, 1023, 0, 1 and 2, and the
// next goes to slot 3.
struct MessageQueue {
  std::array<CWindowMessage, kQueueCapacity> items;
  size_t head = 0;
  size_t count = 0;

  bool Push(const CWindowMessage& message) {
    if (count == kQueueCapacity) return false;
    items[(head + count) % kQueueCapacity] = message;
    ++count;
    return true;
  }
  bool Pop(CWindowMessage& message) {
    if (count == 0) return false;
    message = items[head];
    head = (head + 1) % kQueueCapacity;
    --count;
    return true;
  }
  const CWindowMessage* Last() const { return count ? &items[(head + count - 1) % kQueueCapacity] : nullptr; }
};

MessageQueue gQueue;
bool gQuitPending = false;
int gQuitCode = 0;
int gActive = -1;  // the activation last reported: -1 none yet, 0 inactive, 1 active
RawEventHook gHook = nullptr;
void* gHookUser = nullptr;
std::vector<std::string> gRegistered;

// Conversion of characters outside ASCII into the character code page.
std::string gCodePage = "CP1250";
// iconv_open returns -1 on failure, so this value means no converter, be it unopened or failed.
iconv_t gConverter = reinterpret_cast<iconv_t>(-1);
// Set on the first attempt even if it fails, so an unknown code page is not looked up again for
// each character.
bool gConverterTried = false;

void CloseConverter() {
  if (gConverter != reinterpret_cast<iconv_t>(-1)) iconv_close(gConverter);
  gConverter = reinterpret_cast<iconv_t>(-1);
  gConverterTried = false;
}

// Writes the code page's bytes of one code point; '?' where the code page has no such character.
size_t EncodeCharacter(uint32_t codePoint, unsigned char* out, size_t capacity) {
  if (codePoint < 0x80) {
    out[0] = static_cast<unsigned char>(codePoint);
    return 1;
  }
  if (!gConverterTried) {
    gConverterTried = true;
    gConverter = iconv_open(gCodePage.c_str(), "UTF-32LE");
  }
  if (gConverter != reinterpret_cast<iconv_t>(-1)) {
    // The bytes are laid out by hand to match UTF-32LE on any host. With CP1250, U+0159 goes in as
    // 59 01 00 00 and comes out as the single byte F8.
    char in[4] = {static_cast<char>(codePoint & 0xFF), static_cast<char>((codePoint >> 8) & 0xFF),
                  static_cast<char>((codePoint >> 16) & 0xFF), static_cast<char>((codePoint >> 24) & 0xFF)};
    char* inPtr = in;
    size_t inLeft = sizeof in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t outLeft = capacity;
    // Puts the converter back in its initial state, so that an earlier conversion cannot affect
    // this one.
    iconv(gConverter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(gConverter, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0) {
      return capacity - outLeft;
    }
  }
  out[0] = '?';
  return 1;
}

// Decodes one UTF-8 sequence; advances `text`. Malformed bytes give U+FFFD.
uint32_t NextCodePoint(const unsigned char*& text) {
  const unsigned char lead = *text++;
  if (lead < 0x80) return lead;
  int extra = 0;
  uint32_t value = 0;
  // The lead byte tells how many bytes follow and holds the top bits. C5 99 gives 05 from the
  // lead, then (05 << 6) | 19 = 0x159.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int i = 0; i < extra; ++i) {
    // The offending byte is not consumed, so the next call starts with it.
    if ((*text & 0xC0) != 0x80) return 0xFFFD;  // stops at the terminator too
    value = (value << 6) | (*text++ & 0x3F);
  }
  return value;
}

CMainWindow* TargetOf(uint32_t windowId) {
  // Input whose window is not found goes to the main window; the result is null only when there is
  // no window at all.
  if (CMainWindow* window = CMainWindow::FromWindowId(windowId)) return window;
  return CMainWindow::GetMainWindow();
}

void Queue(CMainWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // A full queue drops the message. PumpEvents guards against that by keeping room before it takes
  // an event.
  gQueue.Push(CWindowMessage{window, message, wParam, lParam});
}

// The characters Win32's key translation makes of a key down.
int CharacterOfKey(int virtualKey, uint16_t modifiers) {
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  // Ctrl+A to Ctrl+Z give 1 to 26, so Ctrl+C gives 3. Printable characters are left to
  // TranslateText and give 0 here.
  if (ctrl && virtualKey >= 'A' && virtualKey <= 'Z') return virtualKey - 'A' + 1;
  switch (virtualKey) {
    case VK_BACK:
      return ctrl ? 0x7F : 0x08;
    case VK_TAB:
      return ctrl ? 0 : 0x09;
    case VK_RETURN:
      return ctrl ? 0x0A : 0x0D;
    case VK_ESCAPE:
      return 0x1B;
    default:
      return 0;
  }
}

void TranslateKey(const SDL_KeyboardEvent& key) {
  CMainWindow* window = TargetOf(key.windowID);
  if (!window) return;
  const uint16_t modifiers = key.keysym.mod;
  const int virtualKey = VirtualKeyFromSDL(key.keysym.sym, key.keysym.scancode, modifiers);
  if (virtualKey == 0) return;
  const int scanCode = DirectInputScanCodeFromSDL(key.keysym.scancode);
  const bool alt = (modifiers & KMOD_ALT) != 0;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  // F10 counts as a system key even without Alt, while Ctrl+Alt does not, because that pair stands
  // for AltGr.
  const bool system = virtualKey == VK_F10 || (alt && !ctrl);
  // Packed as in Win32: repeat count 1 in the low word, scan code from bit 16, extended key in bit
  // 24, Alt in bit 29. Scan code 0xCD without Alt gives 0x014D0001, and its release, with bits 30
  // and 31 added, 0xC14D0001.
  uint32_t lParam = 1u | (static_cast<uint32_t>(scanCode & 0x7F) << 16);
  if (scanCode & 0x80) lParam |= 1u << 24;
  if (alt) lParam |= 1u << 29;
  if (key.type == SDL_KEYUP) {
    lParam |= (1u << 30) | (1u << 31);
    Queue(window, system ? WM_SYSKEYUP : WM_KEYUP, virtualKey, lParam);
    return;
  }
  // Bit 30 says the key was already down, which tells auto-repeat from a first press.
  if (key.repeat) lParam |= 1u << 30;
  Queue(window, system ? WM_SYSKEYDOWN : WM_KEYDOWN, virtualKey, lParam);
  if (system || alt) return;  // Ctrl+Alt (AltGr) characters come as text input
  if (const int character = CharacterOfKey(virtualKey, modifiers)) Queue(window, WM_CHAR, character, lParam);
}

void TranslateText(const SDL_TextInputEvent& text) {
  CMainWindow* window = TargetOf(text.windowID);
  if (!window) return;
  const unsigned char* at = reinterpret_cast<const unsigned char*>(text.text);
  const unsigned char* end = at + strnlen(text.text, sizeof text.text);
  while (at < end && *at) {
    const uint32_t codePoint = NextCodePoint(at);
    // Control characters are skipped because CharacterOfKey makes them from the key event; they
    // would otherwise arrive twice.
    if (codePoint < 0x20 || codePoint == 0x7F) continue;
    unsigned char bytes[8];
    const size_t count = EncodeCharacter(codePoint, bytes, sizeof bytes);
    // One message per byte, so a character that takes two bytes in the code page arrives as two
    // WM_CHAR messages.
    for (size_t i = 0; i < count; ++i) Queue(window, WM_CHAR, bytes[i], 1);
  }
}

void Activate(CMainWindow* window, int active) {
  // Repeated focus events of the same kind are reported once. The initial -1 matches neither
  // state, so the first event always passes.
  if (!window || gActive == active) return;
  gActive = active;
  Queue(window, WM_ACTIVATEAPP, static_cast<uintptr_t>(active), 0);
}

void TranslateWindowEvent(const SDL_WindowEvent& event) {
  // No fallback to the main window here, unlike TargetOf: a late event of a destroyed window must
  // not close or resize another.
  CMainWindow* window = CMainWindow::FromWindowId(event.windowID);
  if (!window) return;
  switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Activate(window, 1);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      Activate(window, 0);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Queue(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      Queue(window, WM_PAINT, 0, 0);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // Width in the low word and height in the high word: 800x600 gives 0x02580320.
      Queue(window, WM_SIZE, 0, (event.data1 & 0xFFFF) | ((event.data2 & 0xFFFF) << 16));
      break;
    default:
      break;
  }
}

void Translate(const SDL_Event& event) {
  if (gHook) gHook(event, gHookUser);
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(event.key);
      break;
    case SDL_TEXTINPUT:
      TranslateText(event.text);
      break;
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(event.window);
      break;
    case SDL_QUIT:
      // Only asks the main window to close, so its procedure can still decide; without a window
      // the event has no effect.
      if (CMainWindow* window = CMainWindow::GetMainWindow()) Queue(window, WM_CLOSE, 0, 0);
      break;
    case SDL_MOUSEMOTION: {
      CMainWindow* window = TargetOf(event.motion.windowID);
      const CWindowMessage* last = gQueue.Last();
      // A run of motion events queues one WM_SETCURSOR as long as nothing else is queued in
      // between, which keeps fast mouse movement from filling the queue.
      if (window && !(last && last->window == window && last->message == WM_SETCURSOR)) {
        Queue(window, WM_SETCURSOR, 0, HTCLIENT | (static_cast<intptr_t>(WM_MOUSEMOVE) << 16));
      }
      break;
    }
    default:
      break;
  }
}

// Drivers without a display (offscreen, dummy) cannot wait for events: SDL's own wait polls them every
// millisecond. Polling them in steps of a few milliseconds costs far less and still takes an event
// pushed by another thread within one step.
constexpr std::chrono::milliseconds kPollStep{4};

bool DriverWaitsForEvents() {
  const char* name = GetVideoDriverName();
  return std::strcmp(name, "offscreen") != 0 && std::strcmp(name, "dummy") != 0;
}

// Stops once fewer than 64 slots are free, that is above 960 waiting messages; the remaining
// events stay in SDL's own queue for a later call.
void PumpEvents() {
  if (!IsVideoStarted()) return;
  SDL_Event event;
  while (kQueueCapacity - gQueue.count >= kMessagesPerEvent && SDL_PollEvent(&event)) Translate(event);
}

}  // namespace

bool PeekMessage(CWindowMessage& message) {
  if (gQueue.count == 0) PumpEvents();
  if (gQueue.Pop(message)) return true;
  // Checked after the queue, so waiting messages are delivered before WM_QUIT. Clearing the flag
  // makes it arrive once per request.
  if (gQuitPending) {
    gQuitPending = false;
    message = CWindowMessage{nullptr, WM_QUIT, static_cast<uintptr_t>(gQuitCode), 0};
    return true;
  }
  return false;
}

bool WaitMessage(int32_t timeoutMs) {
  if (gQueue.count == 0) PumpEvents();
  if (gQueue.count > 0 || gQuitPending) return true;
  if (timeoutMs <= 0) return false;
  // Without video no events can come, so the time is slept through to keep a waiting loop from
  // spinning.
  if (!IsVideoStarted()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return false;
  }
  if (DriverWaitsForEvents()) {
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, timeoutMs)) return false;
    Translate(event);
    PumpEvents();
    // The event may give no message, so false can come before the timeout has run out.
    return gQueue.count > 0;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
    // The last step is cut to the time left: a timeout of 10 ms sleeps about 4, 4 and 2 ms.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kPollStep));
    PumpEvents();
    if (gQueue.count > 0) return true;
  }
  return false;
}

intptr_t DispatchMessage(const CWindowMessage& message) {
  return message.window ? message.window->Dispatch(message) : 0;
}

bool PostMessage(CMainWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return gQueue.Push(CWindowMessage{window, message, wParam, lParam});
}

void PostQuitMessage(int exitCode) {
  // Held outside the queue, so a full queue cannot lose it. A second call before delivery replaces
  // the exit code.
  gQuitPending = true;
  gQuitCode = exitCode;
}

void ClearMessageQueue() {
  gQueue.head = gQueue.count = 0;
  gQuitPending = false;
  // Forgets the reported activation, so the next focus event is queued whatever its state.
  gActive = -1;
}

void DropMessagesOf(const CMainWindow* window) {
  size_t kept = 0;
  for (size_t i = 0; i < gQueue.count; ++i) {
    const CWindowMessage& message = gQueue.items[(gQueue.head + i) % kQueueCapacity];
    // Closes the gaps in place and keeps the order. The write position never passes the read
    // position, so no unread message is overwritten.
    if (message.window != window) gQueue.items[(gQueue.head + kept++) % kQueueCapacity] = message;
  }
  gQueue.count = kept;
}

uint32_t RegisterWindowMessage(const char* name) {
  if (!name || !*name) return 0;
  for (size_t i = 0; i < gRegistered.size(); ++i) {
    // The id is the name's position in the list. Entries are never removed or moved, so an id
    // stays valid and the same name gives it again.
    if (gRegistered[i] == name) return kFirstRegisteredMessage + static_cast<uint32_t>(i);
  }
  if (gRegistered.size() >= kMaxRegisteredMessages) return 0;
  gRegistered.emplace_back(name);
  return kFirstRegisteredMessage + static_cast<uint32_t>(gRegistered.size() - 1);
}

void SetCharacterCodePage(const char* name) {
  // The next character outside ASCII opens a converter for the new name. An unknown name is not
  // reported here; such characters then become '?'.
  CloseConverter();
  gCodePage = name && *name ? name : "CP1250";
}

void SetTextInput(bool on) {
  if (!IsVideoStarted()) return;
  if (on) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

bool IsTextInputOn() {
  return IsVideoStarted() && SDL_IsTextInputActive();
}

void SetRawEventHook(RawEventHook hook, void* user) {
  // There is one hook; a new one replaces the old, and null turns it off.
  gHook = hook;
  gHookUser = user;
}

}  // namespace platform
