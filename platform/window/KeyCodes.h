#pragma once
// Key numbers of the engine and the fixed tables that map SDL keys to them.
//
// The engine names keys by Windows virtual-key codes (key messages, the console) and by DirectInput scan
// codes (set 1, 0x80 marking the extended keys: the keyboard state, key-binding files). SDL scancodes name
// key positions; virtual keys of letters follow the keyboard layout (SDL's keycode), every other key is
// mapped by its position as on a US keyboard. Pure functions, any thread.

#include <cstdint>

namespace platform {

// Windows virtual-key codes. Letters and digits are their upper-case ASCII codes ('A', '0').
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
constexpr int VK_NUMPAD0 = 0x60;  // to VK_NUMPAD9 = 0x69
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;  // to VK_F24 = 0x87
constexpr int VK_F4 = 0x73;
constexpr int VK_F10 = 0x79;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
constexpr int VK_OEM_1 = 0xBA;       // ;:
constexpr int VK_OEM_PLUS = 0xBB;    // =+
constexpr int VK_OEM_COMMA = 0xBC;   // ,<
constexpr int VK_OEM_MINUS = 0xBD;   // -_
constexpr int VK_OEM_PERIOD = 0xBE;  // .>
constexpr int VK_OEM_2 = 0xBF;       // /?
constexpr int VK_OEM_3 = 0xC0;       // `~
constexpr int VK_OEM_4 = 0xDB;       // [{
constexpr int VK_OEM_5 = 0xDC;       // backslash |
constexpr int VK_OEM_6 = 0xDD;       // ]}
constexpr int VK_OEM_7 = 0xDE;       // '"
constexpr int VK_OEM_102 = 0xE2;     // the extra key of 102-key keyboards

// The virtual key of an SDL key (SDL_Keycode, SDL_Scancode, SDL_Keymod), 0 for keys without one.
// Modifier keys give the generic VK_SHIFT, VK_CONTROL and VK_MENU, as key messages carry them; the keypad
// gives VK_NUMPAD0 to VK_NUMPAD9 and VK_DECIMAL with NUM LOCK on, the navigation keys with it off.
int VirtualKeyFromSDL(int32_t keycode, int scancode, uint16_t modifiers);

// The DirectInput scan code (set 1, extended keys with 0x80) of an SDL scancode; 0 for none.
int DirectInputScanCodeFromSDL(int scancode);

// Switches the keyboard's NUM LOCK state on or off for the program.
void SetNumLock(bool on);

}  // namespace platform
