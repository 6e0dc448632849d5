/*
 * Loads .vis files into a list sorted by name, looks effects up in it, and finds each effect's
 * bounding box by simulating its elements without drawing. ReadFile joins the steps: it opens the
 * chunk file, has SerializeVisEffectElements build the elements, and measures the box only when
 * the content was good. Find is a binary search, so both ways of adding entries end in Sort, and
 * the two must compare names alike. The serializing function works in both directions, with the
 * element list as source or target.
 */
#include "effects/vis/VisEffectLibrary.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/FileFinder.h"
#include "core/storage/FileSystem.h"
#include "core/time/GameTime.h"
#include "effects/vis/VisWorldElements.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"

CVisEffectLibrary gVisEffectLibrary;

namespace {

const char* const kFolder = "globals\\visefx";

void Log(const char* source, const char* what) {
  if (gConsole) gConsole->print("Visual effect %s: %s", source ? source : "(unnamed)", what);
}

}  // namespace

bool SerializeVisEffectElements(ChunkSaver& saver, std::vector<std::unique_ptr<CVisEffectElement>>& elements,
                                const char* source) {
  const bool reading = saver.IsReading();
  if (reading) elements.clear();
  bool good = true;
  saver.BeginChunk("fx3d");
  if (reading && saver.IsGroupMissing()) {
    Log(source, "no \"fx3d\" group");
    good = false;
  }
  // When reading, the list was just emptied, so this is 0 until "numf" replaces it.
  int32_t count = static_cast<int32_t>(elements.size());
  if (good) saver.SaveItem("numf", count);
  if (good && reading) {
    const int32_t types = saver.CountChildren("type");
    const int32_t groups = saver.CountChildren("efxv");
    // Checked before any element is made, so each index of the loop has a stored pair. A count of
    // 5 with 4 "type" items and 5 "efxv" groups is refused.
    if (count < 0 || count > types || count > groups || count > kVisMaxElements) {
      char text[128];
      std::snprintf(text, sizeof text, "%d elements stated, %d stored (at most %d)", count,
                    std::min(types, groups), kVisMaxElements);
      Log(source, text);
      good = false;
    }
  }
  for (int32_t i = 0; good && i < count; ++i) {
    int32_t kind = -1;
    CVisEffectElement* element = nullptr;
    std::unique_ptr<CVisEffectElement> made;
    if (reading) {
      saver.SkipToNextChild("type");
      saver.SaveItem("type", kind);
      // An unknown kind leaves `element` null, which the branch below takes as a skip, not as
      // damage.
      made.reset(CreateVisEffectElement(kind));
      element = made.get();
      saver.SkipToNextChild("efxv");
    } else {
      element = elements[i].get();
      kind = element->kind;
      saver.SaveItem("type", kind);
    }
    // Opened and closed for an unknown kind too, so that Begin and End stay paired and the next
    // element is read from outside this group.
    saver.BeginChunk("efxv");
    if (element) {
      // A false result ends the loop, and when reading it discards the elements already made as
      // well.
      good = element->Serialize(saver);
      if (!good) {
        char text[64];
        std::snprintf(text, sizeof text, "element %d is damaged", i);
        Log(source, text);
      }
    } else {
      char text[96];
      std::snprintf(text, sizeof text, "element %d of unknown kind %d skipped", i, kind);
      Log(source, text);
    }
    saver.EndChunk("efxv");
    // An element whose counts no batch holds is refused before anything is built from it.
    if (made && good) {
      // `made` is set only when reading, so writing does not apply this limit. `good` stays true:
      // only this element is dropped.
      if (const char* over = made->FindCountOverLimit()) {
        char text[192];
        std::snprintf(text, sizeof text,
                      "element %d (%s): \"%s\" is over its limit of %d, the element is refused", i,
                      GetVisEffectElementKindName(kind), over, kVisMaxCount);
        Log(source, text);
        made.reset();
      }
    }
    // Skipped elements leave no gap, so the list can be shorter than the count: 3 stated with one
    // unknown kind gives 2, and positions no longer match the file's.
    if (made && good) elements.push_back(std::move(made));
  }
  // Reached after failures as well, closing the group opened at the top.
  saver.EndChunk("fx3d");
  if (reading && (saver.IsDamaged() || !good)) {
    // The other failures have logged their own line by now; this covers damage that only the saver
    // noticed.
    if (good) Log(source, "damaged chunks");
    elements.clear();
    return false;
  }
  return true;
}

CVisEffectLibrary::~CVisEffectLibrary() {
  entries_.clear();
}

std::unique_ptr<CVisEffect> CVisEffectLibrary::ReadFile(const char* path, const char* name) {
  ChunkSaver saver;
  if (!saver.Open(ChunkSaver::MODE_READ, path)) return nullptr;
  auto entry = std::make_unique<CVisEffect>();
  const bool good = SerializeVisEffectElements(saver, entry->elements, path);
  saver.Close();
  if (!good) return nullptr;
  entry->name = name;
  // Quiet, so that simulating the effect while loading asks for no sound.
  ComputeBounds(*entry, true);
  return entry;
}

bool IsPlainEffectFileName(const char* name) {
  if (!name || !name[0]) return false;
  // "fire" and "fire.big" pass; "a/b", "c:fire" and "a..b" do not.
  if (std::strchr(name, '\\') || std::strchr(name, '/') || std::strchr(name, ':')) return false;
  return std::strstr(name, "..") == nullptr;
}

bool CVisEffectLibrary::Load(const char* name) {
  if (!name) return false;
  // Must come before the path is built, because the name goes into it unchanged.
  if (!IsPlainEffectFileName(name)) {
    if (gConsole) gConsole->print(1, "Refused efx3d visualization name: \"%s\"", name);
    return false;
  }
  // Case is ignored, so "Fire" after "fire" returns true without opening a file.
  for (const auto& entry : entries_)
    if (strcasecmp(entry->name.c_str(), name) == 0) return true;
  char path[512];
  std::snprintf(path, sizeof path, "%s\\%s.vis", kFolder, name);
  if (gFileSystem) gFileSystem->CollectFile(path, true, nullptr, nullptr);
  std::unique_ptr<CVisEffect> entry = ReadFile(path, name);
  const bool loaded = entry != nullptr;
  if (entry) entries_.push_back(std::move(entry));
  // Needed for Find. Sorting moves only the owning pointers, so a CVisEffect obtained earlier
  // keeps its address.
  Sort();
  return loaded;
}

void CVisEffectLibrary::LoadAll() {
  std::vector<std::string> files;
  {
    // The names are gathered first and the finder is gone at the end of this block, before any of
    // the files is opened.
    CFileFinder finder(kFolder, "*.vis");
    while (const char* file = finder.Next()) {
      if (!finder.IsDirectory()) files.emplace_back(file);
    }
  }
  for (const std::string& file : files) {
    std::string base = file;
    // Cuts at the last dot only: "fire.big.vis" is entered as "fire.big".
    if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
    const std::string path = std::string(kFolder) + "\\" + file;
    if (std::unique_ptr<CVisEffect> entry = ReadFile(path.c_str(), base.c_str()))
      entries_.push_back(std::move(entry));
  }
  Sort();
}

void CVisEffectLibrary::Sort() {
  if (entries_.size() < 2) return;
  // Stable, so entries of equal names, which LoadAll can add, stay in the order they were loaded
  // and Find returns the earliest.
  std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
    return strcasecmp(a->name.c_str(), b->name.c_str()) < 0;
  });
}

CVisEffect* CVisEffectLibrary::Find(const char* name) const {
  if (!name || entries_.empty()) return nullptr;
  auto at = std::lower_bound(entries_.begin(), entries_.end(), name, [](const auto& entry, const char* key) {
    return strcasecmp(entry->name.c_str(), key) < 0;
  });
  // The search gives the first entry not below the name, which may be a different one, hence the
  // second comparison. The library keeps ownership of the result.
  return at != entries_.end() && strcasecmp((*at)->name.c_str(), name) == 0 ? at->get() : nullptr;
}

void CVisEffectLibrary::PreloadAll() {
  for (const auto& entry : entries_)
    for (const auto& element : entry->elements) element->Preload();
}

void CVisEffectLibrary::Clear() {
  // Pointers obtained from Find or GetEntry are invalid from here on.
  entries_.clear();
  if (!gTemplateManager) return;
  int32_t cursor = 0;
  while (CBaseTemplate* tmpl = gTemplateManager->NextLoadedTemplate(cursor)) tmpl->SetEffectsPrepared(false);
}

void CVisEffectLibrary::ComputeBounds(CVisEffect& entry, bool quiet) {
  // Starts from an empty box, so computing again does not keep the old extent.
  entry.boundingBox.Reset();
  const Matrix identity = Matrix::Identity();
  // 2000 passes, 0.01 s apart; an effect whose passes would build more than the budget is sampled at
  // fewer, evenly spread times (at least once), so that no file makes the load take long.
  int64_t work = 0;
  // An element building 100 vertices costs 132 a pass, or 264000 over 2000 passes, well within the
  // budget of 2000000.
  for (const auto& element : entry.elements)
    if (element->enabled) work += kVisElementWork + std::max<int64_t>(1, element->GetBoxWork());
  float step = 0.01f;
  if (work > 0 && work * kVisBoundsPasses > kVisBoundsWork) {
    // Work of 5000 a pass gives 400 passes and a step of 0.05 s. The minimum of 1 keeps the
    // division below defined when a single pass exceeds the budget.
    const int64_t passes = std::max<int64_t>(1, kVisBoundsWork / work);
    step = 20.0f / static_cast<float>(passes);
    if (gConsole)
      gConsole->print("Visual effect %s: %lld units of work a pass, its box is taken at %lld times",
                      entry.name.c_str(), static_cast<long long>(work), static_cast<long long>(passes));
  }
  for (float t = 0.0f; t <= 20.0f; t += step) {
    // Seconds to counter ticks, in double because a float cannot hold large tick counts exactly.
    // At 10000000 ticks a second, 0.5 s gives 5000000.
    const CGameTime ticks(
        static_cast<int64_t>(static_cast<double>(t) * static_cast<double>(gCounterFrequency)));
    // Both arguments are the time since the start of the effect, not the step between passes.
    for (const auto& element : entry.elements)
      if (element->enabled) element->Advance(ticks, ticks, identity, quiet);
    for (const auto& element : entry.elements) {
      if (!element->enabled) continue;
      // Called without drawing, only to refresh the element's box for this moment before it is
      // merged.
      element->Render(identity, false);
      entry.boundingBox.Expand(element->boundingBox);
    }
  }
  // Undoes the simulation, since players copy these elements. It covers disabled ones too, which
  // were not advanced.
  for (const auto& element : entry.elements) {
    for (int i = 0; CVisEffectParameter* parameter = element->GetParameter(i); ++i) parameter->Restart();
    element->Stop();
    // The pass placed the library's lights in the grid at the effect's origin: they light nothing.
    if (auto* light = dynamic_cast<CVisLightElement*>(element.get())) light->light.RemoveFromGrid();
    if (auto* spot = dynamic_cast<CVisSpotLightElement*>(element.get())) spot->light.RemoveFromGrid();
  }
}
