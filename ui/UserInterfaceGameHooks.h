#pragma once
// What the user interface asks of the game: the current screen (which the game draws and feeds), the
// game keys, the keyboard reset and the mouse. The game fills them in when it is made; without them
// (the interface alone, in tools and tests) there is no current screen, no key is down and there is no
// mouse. Main thread.

class CLEUserInterfaceScreen;
class CMouse;

class CUserInterfaceGameHooks {
 public:
  virtual ~CUserInterfaceGameHooks() = default;
  // The screen the game shows, or null.
  virtual CLEUserInterfaceScreen* GetCurrentScreen() = 0;
  // Makes the screen current (null: none); unless silent the screens hear their activation events.
  virtual void AddInterfaceScreen(CLEUserInterfaceScreen* screen, bool silent) = 0;
  // Whether the game key is down; wentDown tells whether it went down this frame.
  virtual bool GetGameKeyState(int gameKey, bool& wentDown) = 0;
  // Whether the game key is armed (its latch is set since the last reset); false out of range.
  virtual bool IsGameKeyLatched(int gameKey) = 0;
  virtual int ResetKeyboard() = 0;
  // The game's mouse, or null when it has none.
  virtual CMouse* GetMouse() = 0;
};

// The installed hooks, or null; install null before destroying them.
CUserInterfaceGameHooks* GetUserInterfaceGameHooks();
void SetUserInterfaceGameHooks(CUserInterfaceGameHooks* hooks);
