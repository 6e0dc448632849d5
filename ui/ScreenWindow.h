#pragma once
// The on-screen window base of the engine's own panels (the drop-down console, the profiler graphs):
// CHotRect, a screen rectangle in pixels that answers whether a point lies inside it, and CScreenWindow,
// a rectangle with a slide offset that moves smoothly to a destination over a time, the flags the window
// host reads before it hands a window input or drawing, and the slots the host calls: reset, release of
// render resources, pre-draw, draw (which advances the slide), key and character handlers. A window holds
// a text with tags ("br" breaks the line; "white", "red", "green", "blue", "yellow" set the colour; any
// case) that it draws with the system font, wrapped at its right edge on request, and saves its place,
// slide, colour and flags in the open savegame chunk. CScreenRect draws a pixel rectangle at once as a
// textured quad, a filled quad or an outline. Main thread only.

#include <cstdint>

class ChunkSaver;

class CHotRect {
 public:
  CHotRect() = default;
  virtual ~CHotRect() = default;

  // True when left <= x <= right and top <= y <= bottom (edges included).
  virtual bool IsInside(float x, float y) const;
  // A negative x counts from the right edge of the screen, a negative y from its bottom edge.
  void SetRect(int x, int y, int width, int height, int screenWidth, int screenHeight);
  // The item "hotR" (the four floats) in the open chunk. Reading an item of another size logs it and
  // keeps the rectangle; true when the rectangle was written or read whole.
  virtual bool Serialize(ChunkSaver& saver);

  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;
};

// A rectangle in screen pixels drawn at once in the current 2D projection at depth 0; each call adds
// its primitives to the frame's counter (2 for a quad, 4 for an outline).
class CScreenRect {
 public:
  // With the bound texture; (x0, y0) takes texture coordinates (0, 1), (x1, y1) takes (1, 0).
  void DrawTexturedQuad(float r, float g, float b, float a) const;
  void DrawFilledQuad(float r, float g, float b, float a) const;
  // A closed line strip along the four sides.
  void DrawOutline(float r, float g, float b, float a) const;

  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class CScreenWindow : public CHotRect {
 public:
  using TWindowCallback = void (*)(CScreenWindow* window);
  static constexpr int kTextCapacity = 2048;

  CScreenWindow() = default;
  ~CScreenWindow() override = default;

  // Defaults: white, no slide, offset (0, 0), empty text, no wrap, hidden, opaque off, no Escape, no
  // callback.
  virtual void Reset();
  // "hotR", "so-X", "so-Y", "do-X", "do-Y", "woTi", "woST", "bkgC", "isVi", "wo-X", "wo-Y", "opaq". The
  // slide's start is kept as the fraction of the slide already run (a double in "woST"), so a slide
  // read back goes on from there on the clock of the program that reads it. Reading an item of another
  // size logs the window and keeps every field as it was. True when written or read whole.
  bool Serialize(ChunkSaver& saver) override;
  // Draws (or only measures, draw false) one run of text with the system font from the pen (penX,
  // penY); the pen after the run goes to outX, outY (the line below the run's last line). With word
  // wrap the text is split at blanks and tabs (it is modified) and a word that would pass the right
  // edge (plus the offset) starts a new line at the left margin; a word is never split.
  virtual void DrawTextRun(float leftMargin, const float colour[4], char* text, float penX, float penY,
                           float& outX, float& outY, bool draw);
  // Draws (or measures) the window's text with its tags from the pen, which ends where the text ended.
  // Breaks without text between them count once; unknown tags are skipped; a '<' without a '>' after it
  // ends the text there.
  virtual void DrawMarkupText(float& penX, float& penY, bool draw);
  // Sets the text (cut to the capacity); null empties it.
  void SetText(const char* newText);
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

  char text[kTextCapacity] = {};
  bool wordWrap = false;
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
