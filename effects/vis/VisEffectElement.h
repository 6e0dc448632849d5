#pragma once
// CVisEffectElement: one element of a .vis visual effect (a shape, a sound, a light, a script event),
// placed by its own Position, Rotation and Scale relative to where the effect plays. Every numeric
// property is an animated parameter (VisEffectParameter.h), addressed by a kind-specific index that is
// also the order a player updates them in. The library (VisEffectLibrary.h) holds the elements read from
// files; players copy them into fresh ones.
//
// A player, per update and for every enabled element: writes the elapsed and update times, calls
// Update of each parameter by index until GetParameter gives null, then the element's Update; per
// drawing: Render. Main thread only.

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/time/GameTime.h"
#include "effects/vis/VisEffectParameter.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"

class ChunkSaver;
class CSfxElement;

enum EVisEffectElementKind : int32_t {
  VISFX_CYLINDER = 0,
  VISFX_SPHERE = 1,
  VISFX_RECTANGLE = 2,
  VISFX_FLAT_TORUS = 3,
  VISFX_LISSAJOU = 4,
  VISFX_PARTICLE = 5,
  VISFX_MESH_OBJECT = 6,
  VISFX_SOUND = 7,
  VISFX_TORUS = 8,
  VISFX_LIGHT = 9,
  VISFX_PLASMA = 10,
  VISFX_GENERATE_EVENT = 11,
  VISFX_FANTASY_STAR = 12,
  VISFX_SPOT_LIGHT = 13,
  VISFX_KIND_COUNT = 14,
};

// The largest count (rings, segments, sprites, spikes) a .vis element may state, in its value or in any
// key of its envelope: the 16-bit index range of one batch, which no larger shape fits. An element over
// it is refused when its file is read (logged with the file and the element); the rest of the effect
// loads. What an element builds in a frame is bounded further by the room of its batch.
inline constexpr int32_t kVisMaxCount = 65535;

// Alpha-test reference of the shapes (3/256) and the alpha below which blended shapes are skipped.
inline constexpr float kVisAlphaTestReference = 0.01171875f;
inline constexpr float kVisInvisibleAlpha = 0.01f;

class CVisEffectElement {
 public:
  CVisEffectElement();
  virtual ~CVisEffectElement() = default;
  CVisEffectElement(const CVisEffectElement&) = delete;
  CVisEffectElement& operator=(const CVisEffectElement&) = delete;

  // Scale, then rotation about Z, Y and X (degrees), then Position, for row vectors.
  virtual void GetLocalMatrix(Matrix& out) const;
  // The enabled flag and every parameter of another element of the same kind.
  virtual void CopyFrom(const CVisEffectElement& other);
  // World = local x parent; the kind's box; draws when draw is set.
  virtual void Render(const Matrix& parent, bool draw) {}
  virtual const char* GetParameterName(int index) const;
  virtual CVisEffectParameter* GetParameter(int index) const;
  // The kind's chunks in the saver's direction. False when reading met damaged content.
  virtual bool Serialize(ChunkSaver& saver);
  virtual void Stop() {}
  // The per-frame action after the parameters were updated; quiet asks for no sound.
  virtual void Update(const Matrix& parent, bool quiet) {}
  virtual void Preload() {}
  // The display name of the first count parameter whose value or a key of its envelope is above
  // kVisMaxCount (or not a number); null when every count is within it.
  virtual const char* FindCountOverLimit() const { return nullptr; }
  // The vertices (or sprites) one Render without drawing builds at most, at least 1: what the bounds
  // pass budgets its passes by.
  virtual int32_t GetBoxWork() const { return 1; }

  Matrix GetWorldMatrix(const Matrix& parent) const;
  // The player's step: the times, every parameter's Update, then Update.
  void Advance(CGameTime elapsed, CGameTime now, const Matrix& parent, bool quiet);

  CSfxElement* owner = nullptr;  // the playing element; null in the library
  int32_t kind = -1;
  CBoundingBox boundingBox{CVector3(-50, -50, -50), CVector3(50, 50, 50)};
  uint8_t showBoundingBox = 0;
  uint8_t showGuides = 0;
  uint8_t enabled = 1;
  CVisVectorParameter position{0, 0, 0};
  CVisVectorParameter rotation{0, 0, 0};
  CVisVectorParameter scale{1, 1, 1};
  CVisColorParameter additiveColor{0.5f, 0.5f, 0.5f, 1.0f};
  CGameTime elapsedTime = CGameTime::ZERO;
  CGameTime updateTime = CGameTime::ZERO;

 protected:
  struct CNamed {
    const char* name;
    CVisEffectParameter* parameter;
  };
  // The kind's table in index order.
  void SetParameters(std::initializer_list<CNamed> table) { parameters_.assign(table); }
  void SetParameterTable(std::vector<CNamed> table) { parameters_ = std::move(table); }
  // The stored groups in the stored order; a null parameter stands for the raw item "effE".
  bool SerializeStored(ChunkSaver& saver,
                       std::initializer_list<std::pair<const char*, CVisEffectParameter*>> stored);
  // The white box display after drawing.
  void RenderBoxDisplay() const;
  // The name of the first of the count parameters over kVisMaxCount, or null.
  struct CCount {
    const char* name;
    const CVisEffectParameter* parameter;
  };
  static const char* FirstCountOverLimit(std::initializer_list<CCount> counts);
  // The largest value the count parameter takes: its value or the largest key (infinite for a value that
  // is not a number).
  static float LargestCount(const CVisEffectParameter& parameter);

 private:
  std::vector<CNamed> parameters_;
};

// A new element of the kind with its defaults, or null for a kind this build does not make.
CVisEffectElement* CreateVisEffectElement(int32_t kind);
// The kind's display name, or null outside 0..13.
const char* GetVisEffectElementKindName(int32_t kind);
