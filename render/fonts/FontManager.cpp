/*
 * Keeps the named fonts in a list and rebuilds an entry's font in place. AddFont and
 * ReloadAllFonts both build through CFontEntry::Reload with the screen width of that moment, so a
 * new width reaches an existing font only when one of them runs again. A CFont pointer taken out
 * of a handle ends with the next rebuild; the handle does not.
 */
#include "render/fonts/FontManager.h"

#include <strings.h>

#include <cmath>

#include "script/LuaSystem.h"

CFontManager* gFontManager = nullptr;

bool CFontEntry::Reload(int screenWidth) {
  // The old font is destroyed before the new one loads, so a failed load leaves an empty font, not
  // the previous one.
  font = std::make_unique<CFont>();
  // Size 12 on a 1280-pixel-wide screen gives 24 pixels.
  const float scaled = scaleWithScreen ? size * static_cast<float>(screenWidth) / 640.0f : size;
  return font->Load(file.c_str(), static_cast<int>(std::lround(scaled)));
}

CFontManager::CFontManager() {
  AddFont("system", "_system.ttf", 12.0f, false);
}

CFontManager::~CFontManager() {
  entries_.clear();
  CLuaSystem::ReleaseFromDestructor(this, "CFontManager");
}

int CFontManager::AddFont(const char* name, const char* file, float size, bool scaleWithScreen, bool, bool) {
  if (!name) return 0;
  for (auto& entry : entries_) {
    if (strcasecmp(entry->name.c_str(), name) == 0) {
      entry->file = file ? file : "";
      entry->size = size;
      entry->scaleWithScreen = scaleWithScreen;
      return entry->Reload(screenWidth_) ? 1 : 0;
    }
  }
  auto entry = std::make_unique<CFontEntry>();
  entry->name = name;
  entry->file = file ? file : "";
  entry->size = size;
  entry->scaleWithScreen = scaleWithScreen;
  // The result is ignored: an entry whose file failed is still added and counted, and a later call
  // with its name can replace the file.
  entry->Reload(screenWidth_);
  entries_.push_back(std::move(entry));
  return static_cast<int>(entries_.size());
}

void CFontManager::ReloadAllFonts() {
  for (size_t i = 1; i < entries_.size(); ++i) entries_[i]->Reload(screenWidth_);
}

std::unique_ptr<CFont>* CFontManager::FindFont(const char* name) {
  if (!name) return nullptr;
  for (auto& entry : entries_) {
    if (strcasecmp(entry->name.c_str(), name) == 0) return &entry->font;
  }
  return nullptr;
}

void CFontManager::GetStatistics(int32_t& pages, int64_t& bytes) const {
  pages = 0;
  bytes = 0;
  for (const auto& entry : entries_) {
    if (!entry->font) continue;
    pages += entry->font->GetPageCount();
    bytes += entry->font->GetPageBytes();
  }
}

CFont* GetSystemFont() {
  if (!gFontManager) return nullptr;
  std::unique_ptr<CFont>* handle = gFontManager->FindFont("system");
  return handle ? handle->get() : nullptr;
}
