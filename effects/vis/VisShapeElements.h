#pragma once
// The shape elements of .vis effects: a cylinder or cone, a sphere (whole, half or cut), a square
// (optionally facing the camera), a flat ring and a torus. Their geometry is built every frame from the
// current parameter values (BuildGeometry, also what the tests read) and drawn through the effects
// batch (gMeshEffects); the element's box becomes the geometry's box under the world matrix. A drawn
// shape asks the batch for room before its geometry is built: one the frame has no room for builds
// nothing and has an empty box.

#include <cstdint>
#include <vector>

#include "effects/vis/VisEffectElement.h"
#include "math/Vector3.h"

// Geometry in the element's local space: one entry per vertex, and the primitive's indices (strips:
// one run of indices per strip).
struct CVisGeometry {
  std::vector<CVector3> positions;
  std::vector<float> uv;          // two per vertex
  std::vector<uint32_t> colours;  // packed, red in the low byte (vertex-coloured kinds only)
  std::vector<uint16_t> indices;
  std::vector<int> stripLengths;  // the torus: indices per strip
};

// Each channel x 255.5 truncated (held to 0..255); red in the low byte, alpha in the high byte.
uint32_t PackVisColor(const float* rgba);

class CRenderItem;

// The render state the drawn kinds share: the blend mode, the texture (untextured when it did not load)
// and, when asked, the built-in textured effect.
void SetVisShapeState(CRenderItem& item, const CVisBlendParameter& blend, const CVisTextureParameter& texture,
                      bool alphaTest, bool builtInEffect);
// Opens an effects-batch object with the matrix; null when the pool has no room, or has refused an object
// this frame already (it writes nothing more until its next reset).
CRenderItem* BeginVisBatch(int format, int vertices, const Matrix& matrix);
// The geometry as one element of the primitive, then the object queued for the frame's render-queue flush.
void WriteVisElement(const CVisGeometry& g, int primitive);

// Vertices a batch of the ring, square and torus kinds is begun with.
inline constexpr int kVisBatchVertices = 2048;
// Segments of the cylinder's ring and vertices (less one) of the torus's ring at most.
inline constexpr int kVisMaxRingSegments = 399;

class CVisCylinderElement : public CVisEffectElement {
 public:
  CVisCylinderElement();
  void Render(const Matrix& parent, bool draw) override;
  bool Serialize(ChunkSaver& saver) override;
  const char* FindCountOverLimit() const override;
  // The vertices BuildGeometry makes; 0 when nothing is drawn (degenerate counts, or more than 16-bit
  // indices reach).
  int GetVertexCount() const;
  // False when nothing is drawn (degenerate counts).
  bool BuildGeometry(CVisGeometry& out) const;

  CVisIntParameter latitude{3};
  CVisIntParameter longitude{10};
  CVisFloatParameter radius{10};
  CVisFloatParameter height{20};
  CVisBoolParameter cullFace{true};
  CVisFloatParameter uTexRepeat{1};
  CVisFloatParameter vTexRepeat{1};
  CVisColorParameter bottomColor{1, 1, 1, 1};
  CVisColorParameter topColor{0, 0, 1, 0.5f};
  CVisTextureParameter texture;
  CVisBlendParameter blendFunc{0};
  CVisFloatParameter topRadius{10};
  CVisFloatParameter alphaIntensity{1, true};
};

class CVisSphereElement : public CVisEffectElement {
 public:
  CVisSphereElement();
  void Render(const Matrix& parent, bool draw) override;
  bool Serialize(ChunkSaver& saver) override;
  const char* FindCountOverLimit() const override;
  // The vertices BuildGeometry makes (half the rings' for a hemisphere); 0 when nothing is drawn.
  int GetVertexCount() const;
  bool BuildGeometry(CVisGeometry& out) const;

  CVisBlendParameter blendFunc{0};
  CVisColorParameter color{1, 1, 1, 0.5f};
  CVisIntParameter latitude{18};
  CVisIntParameter longitude{36};
  CVisFloatParameter sphereRadius{10};
  CVisBoolParameter cullFace{true};
  CVisTextureParameter texture;
  CVisFloatParameter uTexRepeat{1};
  CVisFloatParameter vTexRepeat{1};
  CVisFloatParameter yTopCut{1};
  CVisFloatParameter alphaIntensity{1, true};
  CVisBoolParameter hemisphere{false};
};

class CVisRectangleElement : public CVisEffectElement {
 public:
  CVisRectangleElement();
  void Render(const Matrix& parent, bool draw) override;
  bool Serialize(ChunkSaver& saver) override;
  void BuildGeometry(CVisGeometry& out) const;

  CVisBoolParameter faceToCamera{false};
  CVisBlendParameter blendFunc{0};
  CVisColorParameter color{1, 1, 1, 0.5f};
  CVisTextureParameter texture;
  CVisFloatParameter uTexRepeat{1};
  CVisFloatParameter vTexRepeat{1};
  CVisBoolParameter alphaTest{true};
  CVisFloatParameter alphaIntensity{1, true};
  CVisFloatParameter sizeScale{1};
  CVisBoolParameter zBufferWrite{true};
  CVisBoolParameter twoSided{true};
  CVisFloatParameter offset{0};
};

class CVisFlatTorusElement : public CVisEffectElement {
 public:
  CVisFlatTorusElement();
  void Render(const Matrix& parent, bool draw) override;
  bool Serialize(ChunkSaver& saver) override;
  const char* FindCountOverLimit() const override;
  int32_t GetBoxWork() const override;
  // False with fewer than one segment: nothing is drawn and the box stays.
  bool BuildGeometry(CVisGeometry& out) const;

  CVisFloatParameter innerRadius{2};
  CVisFloatParameter outerRadius{20};
  CVisIntParameter segments{10};
  CVisBlendParameter blendFunc{0};
  CVisColorParameter color{1, 1, 1, 0.5f};
  CVisTextureParameter texture;
  CVisFloatParameter uTexRepeat{1};
  CVisFloatParameter vTexRepeat{1};
  CVisBoolParameter alphaTest{true};
  CVisFloatParameter alphaIntensity{1, true};
};

class CVisTorusElement : public CVisEffectElement {
 public:
  CVisTorusElement();
  void Render(const Matrix& parent, bool draw) override;
  bool Serialize(ChunkSaver& saver) override;
  const char* FindCountOverLimit() const override;
  int32_t GetBoxWork() const override;
  // False when nothing is drawn (fewer than one ring or ring vertex).
  bool BuildGeometry(CVisGeometry& out) const;

  CVisFloatParameter innerRadius{5};
  CVisFloatParameter outerRadius{20};
  CVisIntParameter longitude{8};
  CVisIntParameter latitude{4};
  CVisTextureParameter texture;
  CVisFloatParameter uTexRepeat{1};
  CVisFloatParameter vTexRepeat{1};
  CVisColorParameter color{1, 1, 1, 0.5f};
  CVisBlendParameter blendFunc{0};
  CVisBoolParameter alphaTest{true};
  CVisFloatParameter alphaIntensity{1, true};
};
