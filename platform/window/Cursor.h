#pragma once
// The mouse cursor and the mouse capture of the main window.
//
// Positions are screen coordinates. The capture is the program's own record of which window takes the
// mouse (the game captures it once and keeps it); SDL is asked to capture as well, which needs a focused
// window on a desktop and is refused under the offscreen driver. Main thread only.

namespace platform {

class CMainWindow;

// Shows or hides the cursor over the program's windows.
void SetCursorVisible(bool visible);
bool IsCursorVisible();
// Restores the standard arrow cursor (and shows it).
void SetArrowCursor();

// Moves the cursor; false where the system refuses (offscreen).
bool SetCursorPosition(int x, int y);
// The cursor position; false where the system cannot tell.
bool GetCursorPosition(int& x, int& y);

// Gives the mouse to the window. The record holds even when SDL refuses (then false).
bool CaptureMouse(CMainWindow& window);
// Ends the capture and any confinement of the cursor.
void ReleaseMouseCapture();
// The window that holds the capture; null when none.
CMainWindow* GetMouseCapture();
// Keeps the cursor inside the window (true) or lets it go (false).
bool ConfineCursor(CMainWindow& window, bool confine);

}  // namespace platform
