#pragma once
// The input layer's collection of SDL's events: an SDL event watch sees every key, mouse and focus
// event as SDL queues it (real input while the message queue pumps, and events pushed with
// SDL_PushEvent), keeps the keyboard state from it and buffers the mouse events of an open mouse device
// (MouseDevice.h). Losing the focus counts as input lost: the keyboard state is cleared and an acquired
// mouse device loses its buffer. Main thread (the watch itself may run on any thread that pushes events;
// the collected state is locked).

namespace platform {

// Starts video when needed and begins collecting; false when video cannot start. Calling it again
// (also after video was stopped and started again) keeps one collection.
bool StartInput();
// Stops collecting and forgets the keyboard state and the buffered mouse events.
void StopInput();
// Collecting, and video still running.
bool IsInputStarted();
// Forgets the keyboard state and the buffered mouse events, and counts the program as focused (tests).
void ResetInput();

}  // namespace platform
