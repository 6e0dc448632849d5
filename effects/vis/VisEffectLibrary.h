#pragma once
// The library of .vis visual effects (gVisEffectLibrary): each effect loaded once, by name, from
// "globals\\visefx\\<name>.vis", kept sorted by name (case-insensitively) for lookup, with a bounding box
// that covers its first 20 seconds of animation. Players look an effect up with Find and copy its
// elements; the library's own elements are never played. Emptied when the game closes and when the
// engine is released. Main thread only.
//
// The file is a tagged chunk file: group "fx3d" holding "numf" (the element count), then per element
// "type" (its kind code) and the group "efxv" (the kind's chunks).
//
// A damaged file (a count that is negative or larger than the pairs stored, a key count larger than its
// group holds, a cut chunk, values that are not finite) is logged with its name and loads nothing; an
// element of an unknown kind, and one whose counts are over kVisMaxCount, is skipped with a logged line
// and the rest of the effect loads.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effects/vis/VisEffectElement.h"
#include "math/BoundingBox.h"

class ChunkSaver;

// Elements one effect may hold; a file stating more is damaged.
inline constexpr int32_t kVisMaxElements = 1024;
// The bounds pass: 2000 passes over the first 20 seconds and at most this much work in all (a larger
// effect is sampled at fewer times). A pass of an element costs the vertices it builds plus
// kVisElementWork for its parameters and its box.
inline constexpr int64_t kVisBoundsPasses = 2000;
inline constexpr int64_t kVisBoundsWork = 2000000;
inline constexpr int64_t kVisElementWork = 32;

struct CVisEffect {
  std::string name;
  std::vector<std::unique_ptr<CVisEffectElement>> elements;
  CBoundingBox boundingBox;  // empty until computed
};

// Reads or writes the "fx3d" group of an open saver. Reading empties the list first; false when the
// content is damaged (logged), the list then empty. The source names the file in the log.
bool SerializeVisEffectElements(ChunkSaver& saver, std::vector<std::unique_ptr<CVisEffectElement>>& elements,
                                const char* source = nullptr);

class CVisEffectLibrary {
 public:
  CVisEffectLibrary() = default;
  ~CVisEffectLibrary();
  CVisEffectLibrary(const CVisEffectLibrary&) = delete;
  CVisEffectLibrary& operator=(const CVisEffectLibrary&) = delete;

  // True when the effect is loaded (already, or now); false when its file cannot be opened or is
  // damaged, or the name is no plain file name (logged: no file outside the folder is opened).
  bool Load(const char* name);
  // Every "*.vis" of the folder, without checking for names already loaded.
  void LoadAll();
  // The entry of the name (case-insensitive), or null.
  CVisEffect* Find(const char* name) const;
  void PreloadAll();
  // Deletes every entry; the loaded templates' effects are prepared again on the next precache.
  void Clear();
  // The entry's box over 2000 simulated passes (0 to about 19.99 s; fewer for an effect over the work
  // budget); the lights the pass placed in the light grid are taken out again.
  static void ComputeBounds(CVisEffect& entry, bool quiet);

  int GetCount() const { return static_cast<int>(entries_.size()); }
  CVisEffect* GetEntry(int index) const { return entries_[index].get(); }

 private:
  // The entry read from the path, or null (logged when damaged).
  std::unique_ptr<CVisEffect> ReadFile(const char* path, const char* name);
  void Sort();

  std::vector<std::unique_ptr<CVisEffect>> entries_;
};

extern CVisEffectLibrary gVisEffectLibrary;

// Whether a name from a script or a description may name a file of the effects folder: not empty, no
// folder separator, no drive, no "..".
bool IsPlainEffectFileName(const char* name);
