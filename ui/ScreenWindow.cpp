/*
 * Draws, slides and saves on-screen windows and their tagged text. SlideTo fills in the fields
 * from which UpdateSlide moves the offset; a slideDuration of 0 means that no slide runs.
 * DrawMarkupText cuts the text at its tags and hands each piece to DrawTextRun, which calls the
 * system font and hands back the pen for the next piece. Both Serialize methods read into copies
 * through SerializeItem, so an item of the wrong size changes no field.
 */
#include "ui/ScreenWindow.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "core/time/GameTime.h"
#include "core/time/GlobalTimer.h"
#include "render/fonts/Font.h"
#include "render/fonts/FontManager.h"
#include "render/gl/GLState.h"
#include "render/textures/RenderStatistics.h"

namespace {

// Cuts the fraction off instead of rounding: 0.5 gives 127. Values are expected in 0 to 1, as the
// cast wraps beyond that.
uint8_t ColourByte(float v) {
  return static_cast<uint8_t>(static_cast<int>(v * 255.0f));
}

// Reads or writes one fixed-size item. Reading: a missing item leaves the value; an item of another
// size counts as bad and leaves it too.
template <typename T>
void SerializeItem(ChunkSaver& saver, const char* tag, T& value, bool& bad) {
  if (!saver.IsReading()) {
    saver.SaveItem(tag, value);
    return;
  }
  T read;
  // The item is read into a copy, so value changes only once the size has proved right. memcpy
  // also serves arrays such as float[4], which cannot be assigned.
  std::memcpy(&read, &value, sizeof(T));
  ChunkOp op;
  op.tag = tag;
  op.size = static_cast<int32_t>(sizeof(T));
  op.data = &read;
  if (!saver.Serialize(op)) return;
  if (saver.GetFoundSize() != static_cast<int32_t>(sizeof(T))) {
    if (gConsole) {
      gConsole->print(1, "Screen window: savegame item '%s' has %d bytes, %d expected", tag,
                      saver.GetFoundSize(), static_cast<int>(sizeof(T)));
    }
    // Set but never cleared here, so one flag can gather the result of a whole row of items.
    bad = true;
    return;
  }
  std::memcpy(&value, &read, sizeof(T));
}

}  // namespace

bool CHotRect::IsInside(float x, float y) const {
  return left <= x && x <= right && top <= y && y <= bottom;
}

// The size is added after a negative position is resolved: x = -200 with width 200 on a screen
// 1024 wide gives left 824 and right 1024.
void CHotRect::SetRect(int x, int y, int width, int height, int screenWidth, int screenHeight) {
  left = static_cast<float>(x < 0 ? x + screenWidth : x);
  top = static_cast<float>(y < 0 ? y + screenHeight : y);
  right = left + static_cast<float>(width);
  bottom = top + static_cast<float>(height);
}

bool CHotRect::Serialize(ChunkSaver& saver) {
  float rect[4] = {left, top, right, bottom};
  bool bad = false;
  SerializeItem(saver, "hotR", rect, bad);
  if (bad) return false;
  left = rect[0];
  top = rect[1];
  right = rect[2];
  bottom = rect[3];
  return true;
}

void CScreenRect::DrawTexturedQuad(float r, float g, float b, float a) const {
  const uint8_t cr = ColourByte(r), cg = ColourByte(g), cb = ColourByte(b), ca = ColourByte(a);
  CColoredTexturedVertex v[4];
  SetColoredTexturedVertex(v[0], x0, y0, 0, cr, cg, cb, ca, 0, 1);
  SetColoredTexturedVertex(v[1], x1, y0, 0, cr, cg, cb, ca, 1, 1);
  SetColoredTexturedVertex(v[2], x1, y1, 0, cr, cg, cb, ca, 1, 0);
  SetColoredTexturedVertex(v[3], x0, y1, 0, cr, cg, cb, ca, 0, 0);
  DrawVertexArray(GL_QUADS, 4, v, 3);
  gRenderStatistics.primitives += 2;
}

void CScreenRect::DrawFilledQuad(float r, float g, float b, float a) const {
  const uint8_t cr = ColourByte(r), cg = ColourByte(g), cb = ColourByte(b), ca = ColourByte(a);
  CColoredVertex v[4];
  SetColoredVertex(v[0], x0, y0, 0, cr, cg, cb, ca);
  SetColoredVertex(v[1], x1, y0, 0, cr, cg, cb, ca);
  SetColoredVertex(v[2], x1, y1, 0, cr, cg, cb, ca);
  SetColoredVertex(v[3], x0, y1, 0, cr, cg, cb, ca);
  DrawVertexArray(GL_QUADS, 4, v, 1);
  gRenderStatistics.primitives += 2;
}

void CScreenRect::DrawOutline(float r, float g, float b, float a) const {
  const uint8_t cr = ColourByte(r), cg = ColourByte(g), cb = ColourByte(b), ca = ColourByte(a);
  CColoredVertex v[5];
  SetColoredVertex(v[0], x0, y0, 0, cr, cg, cb, ca);
  SetColoredVertex(v[1], x1, y0, 0, cr, cg, cb, ca);
  SetColoredVertex(v[2], x1, y1, 0, cr, cg, cb, ca);
  SetColoredVertex(v[3], x0, y1, 0, cr, cg, cb, ca);
  // A line strip does not close itself; the fifth vertex repeats the first to give the fourth
  // side.
  v[4] = v[0];
  DrawVertexArray(GL_LINE_STRIP, 5, v, 1);
  gRenderStatistics.primitives += 4;
}

// The rectangle keeps its place. A slide under way is dropped without calling slideFinished.
void CScreenWindow::Reset() {
  const float white[4] = {1, 1, 1, 1};
  SetColor(white);
  slideStartX = slideStartY = slideDestinationX = slideDestinationY = 0;
  slideDuration = 0;
  slideStartTime = 0;
  offsetX = offsetY = 0;
  text[0] = 0;
  wordWrap = false;
  visible = opaque = disabled = transparent = drawWhenInvisible = takesEscape = false;
  slideFinished = nullptr;
}

void CScreenWindow::SetColor(const float c[4]) {
  for (int i = 0; i < 4; ++i) colour[i] = c[i];
}

void CScreenWindow::SlideTo(float x, float y, float seconds) {
  // Moving at once also stops a running slide, and slideFinished is not called.
  if (seconds == 0) {
    offsetX = x;
    offsetY = y;
    slideDuration = 0;
    return;
  }
  slideStartX = offsetX;
  slideStartY = offsetY;
  slideDestinationX = x;
  slideDestinationY = y;
  slideDuration = seconds;
  slideStartTime = gGlobalTimer.GetTime().Ticks();
}

void CScreenWindow::UpdateSlide() {
  if (slideDuration == 0) return;
  const int64_t elapsed = gGlobalTimer.GetTime().Ticks() - slideStartTime;
  // Fraction of the slide run so far: 0.5 s into a slide of 2 s gives 0.25, so on the way from 0
  // to 100 the offset is 25.
  const double t = static_cast<double>(elapsed) / gCounterFrequencyD / slideDuration;
  if (t >= 1.0) {
    offsetX = slideDestinationX;
    offsetY = slideDestinationY;
    // Cleared before the callback, which may then start the next slide with SlideTo; the return
    // keeps this call from touching that slide. The callback stays set and runs at the end of
    // later slides too.
    slideDuration = 0;
    if (slideFinished) slideFinished(this);
    return;
  }
  offsetX = static_cast<float>(slideStartX + t * (slideDestinationX - slideStartX));
  offsetY = static_cast<float>(slideStartY + t * (slideDestinationY - slideStartY));
}

bool CScreenWindow::Serialize(ChunkSaver& saver) {
  // Everything is read into copies first, so that a bad item leaves the whole window as it was.
  float rect[4] = {left, top, right, bottom};
  float soX = slideStartX, soY = slideStartY, doX = slideDestinationX, doY = slideDestinationY;
  float duration = slideDuration;
  double fraction = 0;
  if (slideDuration != 0) {
    const int64_t elapsed = gGlobalTimer.GetTime().Ticks() - slideStartTime;
    fraction = static_cast<double>(elapsed) / gCounterFrequencyD / slideDuration;
  }
  float background[4] = {colour[0], colour[1], colour[2], colour[3]};
  bool isVisible = visible, isOpaque = opaque;
  float woX = offsetX, woY = offsetY;
  bool bad = false;
  SerializeItem(saver, "hotR", rect, bad);
  SerializeItem(saver, "so-X", soX, bad);
  SerializeItem(saver, "so-Y", soY, bad);
  SerializeItem(saver, "do-X", doX, bad);
  SerializeItem(saver, "do-Y", doY, bad);
  SerializeItem(saver, "woTi", duration, bad);
  SerializeItem(saver, "woST", fraction, bad);
  SerializeItem(saver, "bkgC", background, bad);
  SerializeItem(saver, "isVi", isVisible, bad);
  SerializeItem(saver, "wo-X", woX, bad);
  SerializeItem(saver, "wo-Y", woY, bad);
  SerializeItem(saver, "opaq", isOpaque, bad);
  // Writing ends here. Below, the copies hold what was read, or the present state where an item
  // was missing.
  if (!saver.IsReading()) return true;
  if (bad) {
    if (gConsole) {
      gConsole->print(1, "Screen window at (%g, %g, %g, %g): bad savegame chunk, the window keeps its state",
                      left, top, right, bottom);
    }
    return false;
  }
  left = rect[0];
  top = rect[1];
  right = rect[2];
  bottom = rect[3];
  slideStartX = soX;
  slideStartY = soY;
  slideDestinationX = doX;
  slideDestinationY = doY;
  slideDuration = duration;
  // The start moves back on this program's clock by the part of the slide already run.
  if (!(fraction >= 0)) fraction = 0;
  // The test above is a negation so that a NaN becomes 0 too. A fraction of 0.25 in a 4 s slide
  // puts the start 1 s back and leaves 3 s to run.
  if (fraction > 1) fraction = 1;
  slideStartTime = gGlobalTimer.GetTime().Ticks() -
                   SaturatedTicks(static_cast<long double>(fraction) * duration * gCounterFrequencyD);
  for (int i = 0; i < 4; ++i) colour[i] = background[i];
  visible = isVisible;
  offsetX = woX;
  offsetY = woY;
  opaque = isOpaque;
  return true;
}

void CScreenWindow::SetText(const char* newText) {
  if (!newText) {
    text[0] = 0;
    return;
  }
  // strncpy adds no terminator when the text fills the space, so the last byte is set by hand; at
  // most 2047 characters are kept.
  std::strncpy(text, newText, kTextCapacity - 1);
  text[kTextCapacity - 1] = 0;
}

// penX and penY are copies, so the caller may pass the same variables as outX and outY, as
// DrawMarkupText does. The code relies on the font's DrawText moving the pen it is given past the
// text and down to the next line.
void CScreenWindow::DrawTextRun(float leftMargin, const float runColour[4], char* runText, float penX,
                                float penY, float& outX, float& outY, bool draw) {
  CFont* font = GetSystemFont();
  if (!font) {
    outX = penX;
    outY = penY;
    return;
  }
  if (!wordWrap) {
    font->DrawText(runText, penX, penY, draw, runColour, false);
    outX = penX;
    outY = penY;
    return;
  }
  const float edge = right + offsetX;
  float lineBelow = penY;
  bool first = true;
  char* save = nullptr;
  std::string piece;
  // strtok_r writes terminators into runText and skips empty pieces, so several blanks between
  // words shrink to one and blanks at either end of the run vanish.
  for (char* word = strtok_r(runText, " \t", &save); word; word = strtok_r(nullptr, " \t", &save)) {
    piece.assign(first ? "" : " ");
    piece += word;
    // A trial on a copy of the pen, without drawing: mx tells where the word would end, my the
    // line below it.
    float mx = penX, my = penY;
    font->DrawText(piece.c_str(), mx, my, false, runColour, false);
    const char* drawn = piece.c_str();
    // A word that passes the edge starts a new line, unless it already starts one (it is never split).
    if (mx > edge && penX > leftMargin) {
      // With the edge at 300, a word 40 wide at penX 280 would end at 320, so it moves to the
      // margin. A word too wide for the window that already stands at the margin is drawn past the
      // edge.
      penX = leftMargin;
      penY = my;
      if (!first) ++drawn;  // the blank goes with the line break
    }
    // y goes through a copy, so the next word stays on this line while penX moves on.
    float dy = penY;
    font->DrawText(drawn, penX, dy, draw, runColour, false);
    lineBelow = dy;
    first = false;
  }
  if (first) {
    // A text without words.
    outX = penX + 4;
    outY = penY + 10;
    return;
  }
  outX = penX;
  outY = lineBelow;
}

void CScreenWindow::DrawMarkupText(float& penX, float& penY, bool draw) {
  struct CTag {
    const char* name;
    float colour[4];
  };
  static const CTag kColours[] = {{"white", {1, 1, 1, 1}},
                                  {"red", {1, 0, 0, 1}},
                                  {"green", {0, 1, 0, 1}},
                                  {"blue", {0, 0, 1, 1}},
                                  {"yellow", {1, 1, 0, 1}}};
  const float margin = penX;
  float current[4] = {1, 1, 1, 1};
  float lineY = penY;
  // DrawTextRun may cut up the text it gets, so it works on this copy and the window's text lasts
  // for the next drawing. Being as large as text, it holds the longest piece with its terminator.
  char run[kTextCapacity];
  const char* p = text;
  const auto drawRun = [&](const char* from, size_t length) {
    std::memcpy(run, from, length);
    run[length] = 0;
    DrawTextRun(margin, current, run, penX, penY, penX, penY, draw);
  };
  for (;;) {
    const char* open = std::strchr(p, '<');
    if (!open) break;
    if (open > p) drawRun(p, static_cast<size_t>(open - p));
    const char* close = std::strchr(open + 1, '>');
    if (!close) return;  // the rest from the '<' on is not drawn
    const std::string name(open + 1, close);
    if (strcasecmp(name.c_str(), "br") == 0) {
      penX = margin;
      lineY = penY;
    } else {
      for (const CTag& tag : kColours) {
        if (strcasecmp(name.c_str(), tag.name) == 0) std::memcpy(current, tag.colour, sizeof(current));
      }
      penY = lineY;
    }
    p = close + 1;
  }
  if (*p) drawRun(p, std::strlen(p));
}
