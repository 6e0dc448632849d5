#pragma once
// What the window layer's sources share among themselves; not for callers.

namespace platform {

class CMainWindow;

// Drops the waiting messages of a window that is being destroyed.
void DropMessagesOf(const CMainWindow* window);
// Forgets the mouse capture of a window that is being destroyed.
void ForgetCaptureOf(const CMainWindow* window);

}  // namespace platform
