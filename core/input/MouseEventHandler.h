#pragma once
// CMouseEventHandler: what receives the mouse's events (the game object). Button codes are 0 left,
// 1 right, 2 middle; moves carry 0. Positions are the software cursor in window pixels. Called on the
// main thread from inside CMouse's operations.

class CMouseEventHandler {
 public:
  virtual void OnLeftButtonDown(int button, float x, float y) = 0;
  virtual void OnLeftDoubleClick(int button, float x, float y) = 0;
  virtual void OnLeftButtonUp(int button, float x, float y) = 0;
  virtual void OnRightButtonDown(int button, float x, float y) = 0;
  virtual void OnRightButtonUp(int button, float x, float y) = 0;
  virtual void OnMiddleButtonDown(int button, float x, float y) = 0;
  virtual void OnMiddleButtonUp(int button, float x, float y) = 0;
  // The cursor after this frame's moves and the frame's move before the user sensitivity.
  virtual void OnMouseMove(int button, float x, float y, float dx, float dy) = 0;
  // Whole wheel steps (positive away from the user).
  virtual void OnMouseWheel(int delta) = 0;
  // The size of the view the cursor lives in.
  virtual void GetViewSize(int& width, int& height) const = 0;

 protected:
  ~CMouseEventHandler() = default;
};
