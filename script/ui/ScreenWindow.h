#pragma once
// The on-screen window base of the engine's own panels (the drop-down console, the profiler graphs):
// CHotRect, a screen rectangle in pixels that answers whether a point lies inside it, and CScreenWindow,
// a rectangle with a slide offset that moves smoothly to a destination over a time, the flags the window
// host reads before it hands a window input or drawing, and the slots the host calls: reset, release of
// render resources, pre-draw, draw (which advances the slide), key and character handlers. The text,
// markup and savegame form of these windows are not here. Main thread only.

#include <cstdint>

class CHotRect {
 public:
  CHotRect() = default;
  virtual ~CHotRect() = default;

  // True when left <= x <= right and top <= y <= bottom (edges included).
  virtual bool IsInside(float x, float y) const;
  // A negative x counts from the right edge of the screen, a negative y from its bottom edge.
  void SetRect(int x, int y, int width, int height, int screenWidth, int screenHeight);

  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
};

class CScreenWindow : public CHotRect {
 public:
  using TWindowCallback = void (*)(CScreenWindow* window);

  CScreenWindow() = default;
  ~CScreenWindow() override = default;

  // Defaults: white, no slide, offset (0, 0), hidden, opaque off, no Escape, no callback.
  virtual void Reset();
  // Frees what the window holds in GL; the host calls it on every window when it is released.
  virtual void ReleaseResources() {}
  // Runs before the host switches depth testing and culling off for the windows' drawing.
  virtual void PreDraw() {}
  // The base advances the slide; derived windows call it first, then draw themselves.
  virtual void Draw() { UpdateSlide(); }
  virtual void OnKeyDown(int virtualKey) {}
  virtual void OnChar(int character) {}

  void SetColor(const float colour[4]);
  // Slides the offset from where it is to (x, y) over the seconds, from now on the global timer's clock
  // (which runs while the game is paused); 0 seconds moves at once.
  void SlideTo(float x, float y, float seconds);
  bool IsSliding() const { return slideDuration != 0; }
  // Moves the offset along a running slide; at its end the offset is the destination and the
  // finished callback runs once.
  void UpdateSlide();

  float slideStartX = 0, slideStartY = 0;
  float slideDestinationX = 0, slideDestinationY = 0;
  float slideDuration = 0;
  int64_t slideStartTime = 0;
  float colour[4] = {1, 1, 1, 1};
  bool visible = false;
  bool opaque = false;
  bool disabled = false;
  bool transparent = false;  // transparent to pointer input
  bool drawWhenInvisible = false;
  bool takesEscape = false;
  float offsetX = 0, offsetY = 0;
  TWindowCallback slideFinished = nullptr;
};
