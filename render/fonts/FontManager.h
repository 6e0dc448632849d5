#pragma once
// CFontManager (gFontManager): the fonts by name. Entry 0 is always the "system" font ("_system.ttf",
// 12 pixels, not scaled). A screen-scaled font's pixel height is its size x screen width / 640. Font
// handles are the address of an entry's font pointer, so they stay valid when the font is rebuilt.
// Main thread, with a current GL context.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/fonts/Font.h"

struct CFontEntry {
  virtual ~CFontEntry() = default;
  // Replaces the font by a new one built from file at the entry's pixel height; false when it failed.
  bool Reload(int screenWidth);

  std::string name;
  std::string file;
  float size = 0;
  bool scaleWithScreen = false;
  std::unique_ptr<CFont> font;
};

class CFontManager {
 public:
  CFontManager();
  virtual ~CFontManager();
  CFontManager(const CFontManager&) = delete;
  CFontManager& operator=(const CFontManager&) = delete;

  // Adds a font, or replaces the file, size and scaling of the font of that name (any case) and rebuilds
  // it. A new font returns the new count, a replaced one the result of its rebuild; a null name 0.
  int AddFont(const char* name, const char* file, float size, bool scaleWithScreen, bool unused1 = false,
              bool unused2 = false);
  // Rebuilds every font but the "system" font (which keeps its fixed size).
  void ReloadAllFonts();
  // The handle of the named font (any case); null when there is none.
  std::unique_ptr<CFont>* FindFont(const char* name);
  // The glyph pages and their bytes over all fonts.
  void GetStatistics(int32_t& pages, int64_t& bytes) const;

  // The screen width that scaled fonts follow (640 until set).
  void SetScreenWidth(int width) { screenWidth_ = width > 0 ? width : 640; }
  int GetFontCount() const { return static_cast<int>(entries_.size()); }

 private:
  std::vector<std::unique_ptr<CFontEntry>> entries_;
  int screenWidth_ = 640;
};

extern CFontManager* gFontManager;

// The system font of the font manager; null when there is no manager or no font.
CFont* GetSystemFont();
