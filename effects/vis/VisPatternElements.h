#pragma once
// The pattern elements of .vis effects: a chain of camera-facing sprites on a three-axis Lissajous curve
// that slides over time, a square textured with a plasma pattern computed on the processor for every
// frame it is drawn in, and a star of thin triangles. Like the shapes, their geometry is built from the
// current parameter values (the Build functions, also what the tests read) and drawn through the effects
// batch.

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/vis/VisShapeElements.h"

// A texture whose pixels the engine computes: a buffer of width x height 32-bit words (zeroed when made)
// handed to the texture manager as the image of an unnamed texture, uploaded on first use.
class CGeneratedTexture {
 public:
  CGeneratedTexture(int32_t w, int32_t h);
  virtual ~CGeneratedTexture();
  CGeneratedTexture(const CGeneratedTexture&) = delete;
  CGeneratedTexture& operator=(const CGeneratedTexture&) = delete;

  virtual void Generate(CGameTime elapsed) = 0;
  // The GL name to draw with: uploads the texture on first use and, when renew is set, the current
  // pixels after that; 0 without a texture manager.
  uint32_t BindForDrawing(bool renew = true);

  std::vector<uint32_t> pixels;
  int32_t width;
  int32_t height;
  int32_t textureId = -1;

 private:
  bool bound_ = false;
};

class CPlasmaTexture : public CGeneratedTexture {
 public:
  CPlasmaTexture() : CGeneratedTexture(128, 128) {}
  // Four wave pairs over the pixels with the current phases, then the phases for the next call from
  // the elapsed time.
  void Generate(CGameTime elapsed) override;
  // Only the phases for the next call, the pixels as they are (a frame that is not drawn).
  void AdvancePhases(CGameTime elapsed);

  float phases[8] = {};  // X1, Y1, X2, Y2, X3, Y3, X4, Y4
  float adds[8] = {};
  float xFrequencies[4] = {1, 1, 1, 1};
  float yFrequencies[4] = {1, 1, 1, 1};
  float colorScale = 0.25f;
  float colorShift = 0.0f;
};

// Sprites a batch of 2048 vertices holds.
inline constexpr int kVisMaxLissajouSprites = 512;

class CVisLissajouElement : public CVisEffectElement {
 public:
  CVisLissajouElement();
  void Render(const Matrix& parent, bool draw) override;
  bool Serialize(ChunkSaver& saver) override;
  const char* FindCountOverLimit() const override;
  int32_t GetBoxWork() const override;
  // The sprites' centres in the element's space and their packed colours at the elapsed time: the first
  // kVisMaxLissajouSprites of the chain at most (the ones the batch holds).
  void BuildSprites(std::vector<CVector3>& centres, std::vector<uint32_t>& colours) const;

  CVisIntParameter primitives{30};
  CVisFloatParameter radius[3] = {CVisFloatParameter(10), CVisFloatParameter(10), CVisFloatParameter(10)};
  CVisFloatParameter step[3] = {CVisFloatParameter(12), CVisFloatParameter(12), CVisFloatParameter(12)};
  CVisFloatParameter slide[3] = {CVisFloatParameter(20), CVisFloatParameter(0), CVisFloatParameter(0)};
  CVisFloatParameter phase[3] = {CVisFloatParameter(0), CVisFloatParameter(90), CVisFloatParameter(0)};
  CVisFloatParameter primitiveSize{1};
  CVisBlendParameter blendFunc{0};
  CVisColorParameter beginColor{1, 1, 1, 0.5f};
  CVisColorParameter endColor{1, 0, 0, 0.5f};
  CVisTextureParameter texture;
  CVisBoolParameter alphaTest{true};
  CVisFloatParameter alphaIntensity{1, true};
};

class CVisPlasmaElement : public CVisEffectElement {
 public:
  CVisPlasmaElement();
  void Render(const Matrix& parent, bool draw) override;
  bool Serialize(ChunkSaver& saver) override;
  // The current frequencies, adds, scale and shift into the texture.
  void GatherPlasmaParameters();

  CVisBoolParameter faceToCamera{false};
  CVisBlendParameter blendFunc{0};
  CVisColorParameter color{1, 1, 1, 0.5f};
  CVisFloatParameter uTexRepeat{1};
  CVisFloatParameter vTexRepeat{1};
  CVisBoolParameter alphaTest{true};
  CVisFloatParameter alphaIntensity{1};
  // x-prim-freq, y-prim-freq, x-prim-freq2, y-prim-freq2, ... in the table's order.
  CVisFloatParameter frequencies[8] = {CVisFloatParameter(1), CVisFloatParameter(1), CVisFloatParameter(1),
                                       CVisFloatParameter(1), CVisFloatParameter(1), CVisFloatParameter(1),
                                       CVisFloatParameter(1), CVisFloatParameter(1)};
  CVisFloatParameter adds[8] = {CVisFloatParameter(0), CVisFloatParameter(0), CVisFloatParameter(0),
                                CVisFloatParameter(0), CVisFloatParameter(0), CVisFloatParameter(0),
                                CVisFloatParameter(0), CVisFloatParameter(0)};
  CVisFloatParameter colorShift{0};
  CVisFloatParameter colorScale{0.25f};
  std::unique_ptr<CPlasmaTexture> plasma;
  // The effects pool's frame in which the pattern was last computed; 0: never.
  uint32_t patternFrame = 0;
};

// Plasma patterns computed in one frame at most (a pattern is 16,384 pixels of eight sines each; a file
// may hold 1,024 plasma squares). With more plasmas drawn, each computes its pattern in turn, once every
// so many frames, and shows its last one in between; its phases move on every frame.
inline constexpr int kVisPlasmaPatternsPerFrame = 8;

// Spikes the batch of 2048 vertices holds.
inline constexpr int kVisMaxSpikes = 682;

class CVisFantasyStarElement : public CVisEffectElement {
 public:
  CVisFantasyStarElement();
  void Render(const Matrix& parent, bool draw) override;
  bool Serialize(ChunkSaver& saver) override;
  const char* FindCountOverLimit() const override;
  // False when the count or the spacing gives no step (nothing is drawn).
  bool HasSpikes() const;
  // Three vertices per spike; the number of spikes (0 when the count or the spacing gives no step).
  int BuildGeometry(CVisGeometry& out) const;

  CVisBlendParameter blendFunc{3};
  CVisColorParameter color{0, 1, 1, 1};
  CVisColorParameter ownAdditiveColor{1, 1, 0, 1};
  CVisTextureParameter texture;
  CVisFloatParameter alphaIntensity{0};
  CVisFloatParameter spikes{4};
  CVisFloatParameter radius{20};
  CVisFloatParameter spikeSize{0.3f};
  CVisFloatParameter spikeDistance{1};
};
