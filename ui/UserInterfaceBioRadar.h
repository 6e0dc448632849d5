#pragma once
// CLEUserInterfaceBioRadar: a map widget that tracks scene objects. Every tracked object has a blip: a
// ring of trail samples of the object's position, taken every spawnTime seconds, projected from the
// world's x-z plane onto the map and drawn as additive textured quads that fade from the newest (255) to
// the oldest (255 / tracker length). Scripts add, invalidate and clear objects; a deleted scene object
// leaves every radar (through OnObjectDeleted and the radars' common list), so no blip keeps a stale
// pointer. Main thread; drawing with a current GL context.

#include <cstdint>
#include <memory>
#include <vector>

#include "math/Vector2.h"
#include "ui/UserInterfaceElement.h"

class CBaseObject;
class CLEUserInterfaceBioRadar;

// The trail of one tracked object.
class CUIRadarBlip {
 public:
  struct CVertex {
    float x, y, u, v;
  };

  CUIRadarBlip(CBaseObject* object, CLEUserInterfaceBioRadar* radar);
  virtual ~CUIRadarBlip() = default;
  // Samples the object when due and draws the trail.
  virtual void Draw();

  // Drops the object; the blip is deleted at the radar's next draw.
  void Invalidate();
  // A zeroed ring of the radar's current tracker length, the next sample due from now.
  void ResetBuffer();

  CBaseObject* GetObject() const { return object_; }
  bool IsDead() const { return dead_; }
  int RingIndex() const { return ringIndex_; }
  const std::vector<CVertex>& Vertices() const { return vertices_; }
  CVector2 LastPosition() const { return lastPosition_; }

 protected:
  void WriteQuad(int index, CVector2 p);

  CBaseObject* object_;
  CLEUserInterfaceBioRadar* radar_;
  bool dead_ = false;
  int ringIndex_ = 0;
  float quadSize_;
  int64_t nextSampleTime_ = 0;
  int64_t lastUpdateTime_ = 0;
  CVector2 lastPosition_{0, 0};
  std::vector<CVertex> vertices_;  // tracker length quads of 4 vertices
};

// Characters get a blip class of their own (same behaviour).
class CUIRadarCharacterBlip : public CUIRadarBlip {
 public:
  using CUIRadarBlip::CUIRadarBlip;
};

class CLEUserInterfaceBioRadar : public CLEUserInterfaceElement {
 public:
  // The longest trail (a length above it is ignored) and the sampling intervals the radar uses: a
  // spawn time below the shortest (0, negative, NaN) samples at the shortest, one above the longest
  // (up to infinity) at the longest, so a frame always writes a bounded number of samples.
  static constexpr int kMaxTrackerLength = 10000;
  static constexpr float kMinSpawnTime = 0.001f;
  static constexpr float kMaxSpawnTime = 3600;

  CLEUserInterfaceBioRadar();
  ~CLEUserInterfaceBioRadar() override;

  void SetMapExtents(const CVector2& minimum, const CVector2& maximum);
  void SetMapSize(float width, float height);
  void SetScale(float scale) override;
  float GetScale() const override { return radarScale_; }
  // Ignored below 1 and above kMaxTrackerLength; rebuilds the trail colours and every blip's ring for
  // the new length.
  void SetTrackerLength(int length);
  // A TEXTURE_UI texture for every trail quad; none removes it.
  void SetObjectTexture(const char* fileName);
  // Null is ignored.
  void AddObject(CBaseObject* object);
  // Every blip of the object loses it and dies.
  void InvalidateObject(CBaseObject* object);
  void Clear();

  void OnObjectDeleted(CBaseObject* object) override;
  // Dead blips are deleted, live ones drawn, scaled by the radar's scale from the anchor.
  void RenderContent() override;

  // The map position of a world position (x-z plane).
  CVector2 Project(const CVector2& worldXZ) const;
  CVector2 ProjectObject(const CBaseObject* object) const;
  // Every live radar forgets the object (called when a scene object is destroyed).
  static void ForgetObjectEverywhere(CBaseObject* object);

  int GetTrackerLength() const { return trackerLength_; }
  // spawnTime within kMinSpawnTime to kMaxSpawnTime.
  float SamplingInterval() const;
  int GetObjectTexture() const { return objectTexture_; }
  const std::vector<std::unique_ptr<CUIRadarBlip>>& Blips() const { return blips_; }
  // The trail colour entries (2 x tracker length of RGBA).
  const std::vector<uint8_t>& TrailColours() const { return trailColours_; }

  float spawnTime = 0.05f;
  float pixelSize = 32;

 private:
  void UpdateRadarSize();

  std::vector<std::unique_ptr<CUIRadarBlip>> blips_;
  float radarScale_ = 1;
  int objectTexture_ = -1;
  CVector2 extentMin_{0, 0};
  CVector2 extentMax_{1, 1};
  float mapSize_[2] = {64, 64};
  int trackerLength_ = 100;
  std::vector<uint8_t> trailColours_;
};
