/*
 * Builds cylinders, spheres, rectangles, flat rings and tori from their current parameter values
 * and queues them through the shared effects batch. A Render call leaves early when nothing would
 * be seen, takes the world matrix, opens a batch object, sets the item's state, fills a
 * CVisGeometry and hands it to WriteVisElement, which closes the object. The bounding box comes
 * from the same positions that are drawn. The cylinder and the sphere ask the pool for their exact
 * vertex count, so their counting and building code must agree; the other shapes ask for a whole
 * batch. Constructors tie parameters to display names, Serialize ties them to four-letter tags.
 */
#include "effects/vis/VisShapeElements.h"

#include <algorithm>
#include <cmath>

#include "core/storage/ChunkSaver.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/BillboardMatrix.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/RenderItem.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kTexturedFormat = VB_POSITION | VB_TEXCOORD0;             // 5
// Only the cylinder needs a colour per vertex, as its colour can run from the bottom to the top;
// the other shapes set one constant colour on the item.
constexpr int kColouredFormat = VB_POSITION | VB_TEXCOORD0 | VB_COLOR;  // 0x45

void SetFlag(CRenderItem& item, uint16_t bit, bool on) {
  item.flags = on ? static_cast<uint16_t>(item.flags | bit) : static_cast<uint16_t>(item.flags & ~bit);
}

// The local box of the positions under the world matrix; empty without positions.
CBoundingBox BoxOf(const std::vector<CVector3>& positions, const Matrix& world) {
  // The box is gathered in the shape's own space and then taken through the matrix once, so the
  // matrix is applied to the box and not to the single vertices.
  CBoundingBox local;
  for (const CVector3& p : positions) local.Expand(p);
  CBoundingBox box;
  box.Expand(local, world);
  return box;
}

// Keeps two texture values to every position added, which WriteVisElement relies on when it reads
// uv[2 * v] and uv[2 * v + 1].
void AddVertex(CVisGeometry& g, const CVector3& p, float u, float v) {
  g.positions.push_back(p);
  g.uv.push_back(u);
  g.uv.push_back(v);
}

// Two triangles per quad of a grid of rings of w vertices.
void AddGridIndices(CVisGeometry& g, int rings, int segments) {
  // A ring has one vertex more than it has segments, because its last column closes the shape with
  // a texture coordinate of its own. With 3 segments w is 4, and the first quad gives the
  // triangles 4, 1, 0 and 5, 1, 4.
  const int w = segments + 1;
  for (int t = 0; t < rings; ++t) {
    for (int j = 0; j < segments; ++j) {
      // Both triangles run round the same way, which face culling depends on, so the order of the
      // six indices matters. The casts lose nothing as long as the grid has at most 65536
      // vertices, which the GetVertexCount methods see to before a grid is built.
      const uint16_t quad[6] = {
          static_cast<uint16_t>(w * (t + 1) + j), static_cast<uint16_t>(w * t + j + 1),
          static_cast<uint16_t>(w * t + j),       static_cast<uint16_t>(w * (t + 1) + j + 1),
          static_cast<uint16_t>(w * t + j + 1),   static_cast<uint16_t>(w * (t + 1) + j)};
      g.indices.insert(g.indices.end(), quad, quad + 6);
    }
  }
}

// The early exits test this product and SetConstantColour receives it, so a shape is skipped by
// the same alpha it would be drawn with. The cylinder does not go through here: it tests the alpha
// of its two colours.
float EffectiveAlpha(const CVisColorParameter& color, const CVisFloatParameter& intensity) {
  return color.current[3] * intensity.Value();
}

}  // namespace

// Red goes into the lowest byte and alpha into the highest, the order in which WriteVisElement
// takes the word apart. For example 1, 0, 0, 0.5 gives 0x7F0000FF, since 0.5 * 255.5 is 127.75 and
// is cut to 127.
uint32_t PackVisColor(const float* rgba) {
  uint32_t word = 0;
  for (int c = 0; c < 4; ++c) {
    const float v = rgba[c] * 255.5f;
    // Written as a negated comparison so that NaN ends up as 0 along with zero and negative
    // values; converting NaN or a negative value to an unsigned integer would be undefined. Values
    // from 255 up stop at 255 and cannot spill into the next byte.
    const uint32_t byte = !(v > 0.0f) ? 0u : v >= 255.0f ? 255u : static_cast<uint32_t>(v);
    word |= byte << (8 * c);
  }
  return word;
}

// The render state every shape shares: the blend mode, the texture (untextured when it did not load)
// and, when asked, the built-in textured effect.
void SetVisShapeState(CRenderItem& item, const CVisBlendParameter& blend, const CVisTextureParameter& texture,
                      bool alphaTest, bool builtInEffect) {
  item.SetBlendMode(blend.RenderMode(), alphaTest);
  if (alphaTest) {
    item.alphaTestMode = 1;
    // The queue takes the level from the parameters when the item is drawn.
    item.alphaTestLevel = kVisAlphaTestReference;
    item.params.alphaTestLevel = kVisAlphaTestReference;
  }
  // A name of 0 stands for no texture: it picks the effect that draws with the constant colour
  // alone and is still written to the item, so no earlier name stays there.
  const uint32_t glName = texture.GetGLName();
  if (builtInEffect && gHardwareShaderManager.IsInitialised())
    item.SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(glName ? FX_TEXTURE_CONSTANT_COLOR
                                                                         : FX_NO_TEXTURE_CONSTANT_COLOR));
  item.params.textureNames[0] = static_cast<int32_t>(glName);
}

// Opens a batch object with the matrix; false when the pool has no room, also once it has refused an
// object this frame (it writes nothing more then: what would be built for it is not).
CRenderItem* BeginVisBatch(int format, int vertices, const Matrix& matrix) {
  // A returned item means that an object is now open in the pool. The caller has to go on to
  // WriteVisElement, which ends it; a return in between would leave it open.
  if (!gMeshEffects.IsHealthy() || !gMeshEffects.BeginObject(format, vertices)) return nullptr;
  if (Matrix* m = gMeshEffects.GetCurrentMatrix()) *m = matrix;
  return gMeshEffects.GetCurrentItem();
}

// The geometry as one element of the primitive, then the object queued with the frame's other items.
// Drawn at once it would come before the scene, which the render queue draws only at its flush, and
// the scene would cover it.
void WriteVisElement(const CVisGeometry& g, int primitive) {
  MeshDataPool& pool = gMeshEffects;
  if (pool.BeginElement(primitive)) {
    for (size_t v = 0; v < g.positions.size(); ++v) {
      pool.SetTexCoord0(g.uv[2 * v], g.uv[2 * v + 1]);
      // The colour list is either empty or holds one word per position. Of the shapes here only
      // the cylinder fills it.
      if (!g.colours.empty()) {
        const uint32_t c = g.colours[v];
        pool.SetColor((c & 0xff) / 255.0f, ((c >> 8) & 0xff) / 255.0f, ((c >> 16) & 0xff) / 255.0f,
                      (c >> 24) / 255.0f);
      }
      pool.AddPosition(g.positions[v]);
    }
    // Without indices the vertices are used in the order they were added, as for the flat torus,
    // whose vertices already form a strip.
    if (!g.indices.empty()) pool.AddIndices(g.indices.data(), static_cast<int>(g.indices.size()), 0);
    pool.EndElement();
  }
  // Outside the condition on purpose: the object was opened by BeginVisBatch and has to be ended
  // even when the pool refuses the element.
  pool.EndObject(true, false);
}

// ---- cylinder

CVisCylinderElement::CVisCylinderElement() {
  // The two top values may be left out. BuildGeometry looks at their enabled flag and without it
  // uses the bottom colour or the plain radius over the whole height.
  topColor.optional = 1;
  topRadius.optional = 1;
  SetParameters({{"Latitude", &latitude},
                 {"Longitude", &longitude},
                 {"Radius", &radius},
                 {"Height", &height},
                 {"Cull face", &cullFace},
                 {"uTexRepeat", &uTexRepeat},
                 {"vTexRepeat", &vTexRepeat},
                 {"BottomColor", &bottomColor},
                 {"TopColor", &topColor},
                 {"Texture", &texture},
                 {"BlendFunc", &blendFunc},
                 {"Position", &position},
                 {"Rotation", &rotation},
                 {"TopRadius", &topRadius},
                 {"Scale", &scale},
                 {"Alpha Intensity", &alphaIntensity},
                 {"Additive color", &additiveColor}});
}

const char* CVisCylinderElement::FindCountOverLimit() const {
  // Only the counts that decide how many vertices are built are checked, not sizes or repeats.
  return FirstCountOverLimit({{"Latitude", &latitude}, {"Longitude", &longitude}});
}

// Zero means that there is nothing to draw. Render asks the pool for this number before
// BuildGeometry runs, so both must clamp the segments in the same way. With 4 rings and 12
// segments it is 5 * 13 = 65.
int CVisCylinderElement::GetVertexCount() const {
  const int rings = latitude.current;
  // Too many segments are cut down to the limit, while fewer than three are refused, as they
  // enclose no space.
  const int segments = std::min(longitude.current, kVisMaxRingSegments);
  if (rings < 1 || segments < 3) return 0;
  // 16-bit indices: the rings that fit (counted without overflow).
  const int64_t vertices = (static_cast<int64_t>(rings) + 1) * (segments + 1);
  // Exactly 65536 is still allowed, because the highest index is then 65535, the largest a 16-bit
  // index can hold.
  return vertices > 65536 ? 0 : static_cast<int>(vertices);
}

bool CVisCylinderElement::BuildGeometry(CVisGeometry& g) const {
  if (GetVertexCount() == 0) return false;
  const int rings = latitude.current;
  const int segments = std::min(longitude.current, kVisMaxRingSegments);
  for (int i = 0; i <= rings; ++i) {
    // Runs from 0 at the bottom to 1 at the top and drives height, radius and colour alike. With a
    // radius of 10, a top radius of 4 and 2 rings, the middle ring has v = 0.5 and a radius of 7.
    const float v = static_cast<float>(i) / static_cast<float>(rings);
    const float r =
        topRadius.enabled ? radius.current + (topRadius.current - radius.current) * v : radius.current;
    const float y = height.current * v;
    float colour[4];
    for (int c = 0; c < 4; ++c)
      colour[c] = topColor.enabled
                      ? bottomColor.current[c] + (topColor.current[c] - bottomColor.current[c]) * v
                      : bottomColor.current[c];
    const uint32_t packed = PackVisColor(colour);
    // The last step lands on the place of the first but carries the full u repeat. If the two
    // shared a vertex, the closing quad would run the texture backwards across its width.
    for (int j = 0; j <= segments; ++j) {
      const float a = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(segments);
      AddVertex(g, CVector3(r * std::cos(a), y, r * std::sin(a)),
                uTexRepeat.current * static_cast<float>(j) / static_cast<float>(segments),
                vTexRepeat.current * static_cast<float>(i) / static_cast<float>(rings));
      g.colours.push_back(packed);
    }
  }
  AddGridIndices(g, rings, segments);
  return true;
}

void CVisCylinderElement::Render(const Matrix& parent, bool draw) {
  const Matrix world = GetWorldMatrix(parent);
  // When it is not drawn the cylinder keeps its last bounding box, as the sphere does; the
  // rectangle and both tori work theirs out even then.
  if (!draw) return;
  // Both ends must be below the threshold to skip the shape; one visible end is enough to draw it,
  // since the alpha may fade along the height.
  if (blendFunc.UsesAlpha() && bottomColor.current[3] < kVisInvisibleAlpha &&
      topColor.current[3] < kVisInvisibleAlpha)
    return;
  const int vertices = GetVertexCount();
  if (vertices == 0) return;
  // The pool is asked first: a cylinder it has no room for is not built (an empty box).
  CVisGeometry g;
  if (CRenderItem* item = BeginVisBatch(kColouredFormat, vertices, world)) {
    SetFlag(*item, RI_CULL_OFF, !cullFace.current);
    SetVisShapeState(*item, blendFunc, texture, false, true);
    SetFlag(*item, RI_VERTEX_COLOURS, true);
    BuildGeometry(g);
    WriteVisElement(g, PRIM_TRIANGLES);
  }
  boundingBox = BoxOf(g.positions, world);
  RenderBoxDisplay();
}

bool CVisCylinderElement::Serialize(ChunkSaver& saver) {
  // The tags are a second set of keys, apart from the names in the constructor, and come in an
  // order of their own. The tag effE has a null pointer, as no parameter of the shape stands
  // behind it.
  return SerializeStored(saver, {{"lati", &latitude},
                                 {"long", &longitude},
                                 {"cylR", &radius},
                                 {"cylH", &height},
                                 {"culF", &cullFace},
                                 {"uTeR", &uTexRepeat},
                                 {"vTeR", &vTexRepeat},
                                 {"boCo", &bottomColor},
                                 {"toCo", &topColor},
                                 {"text", &texture},
                                 {"blen", &blendFunc},
                                 {"cyTR", &topRadius},
                                 {"alIn", &alphaIntensity},
                                 {"effE", nullptr},
                                 {"posi", &position},
                                 {"rota", &rotation},
                                 {"scal", &scale},
                                 {"addC", &additiveColor}});
}

// ---- sphere

CVisSphereElement::CVisSphereElement() {
  SetParameters({{"BlendFunc", &blendFunc},
                 {"Color", &color},
                 {"Latitude", &latitude},
                 {"Longitude", &longitude},
                 {"Sphere radius", &sphereRadius},
                 {"Cull face", &cullFace},
                 {"Position", &position},
                 {"Rotation", &rotation},
                 {"Texture", &texture},
                 {"uTexRepeat", &uTexRepeat},
                 {"vTexRepeat", &vTexRepeat},
                 {"yTopCut", &yTopCut},
                 {"Scale", &scale},
                 {"Alpha Intensity", &alphaIntensity},
                 {"Additive color", &additiveColor},
                 {"Hemisphere", &hemisphere}});
}

const char* CVisSphereElement::FindCountOverLimit() const {
  return FirstCountOverLimit({{"Latitude", &latitude}, {"Longitude", &longitude}});
}

int CVisSphereElement::GetVertexCount() const {
  const float cut = std::min(yTopCut.current, 1.0f);
  const int rings = latitude.current;
  const int around = longitude.current;
  // The negated test also turns away a NaN cut, which std::min passes through when it is the first
  // argument.
  if (!(cut > 0.0f) || rings < 1 || around < 1) return 0;
  // Half the columns, rounded down, make the hemisphere. With 8 rings and 16 columns the full
  // sphere has 9 * 17 = 153 vertices and the half 9 * 9 = 81. An odd count gives a little less
  // than half: 5 columns become 2.
  const int n = hemisphere.current ? around / 2 : around;
  // Neither count is capped here, so both factors are widened before the addition and the product;
  // two counts near the 32-bit limit still fit into 64 bits.
  const int64_t vertices = (static_cast<int64_t>(rings) + 1) * (static_cast<int64_t>(n) + 1);
  return vertices > 65536 ? 0 : static_cast<int>(vertices);
}

bool CVisSphereElement::BuildGeometry(CVisGeometry& g) const {
  if (GetVertexCount() == 0) return false;
  const float cut = std::min(yTopCut.current, 1.0f);
  const int rings = latitude.current;
  const int around = longitude.current;
  const int n = hemisphere.current ? around / 2 : around;
  // The rings climb from the bottom pole, and the cut says how much of the 180 degrees they cover.
  // With a cut of 0.5 and 4 rings the step is 22.5 degrees and the last ring lies on the equator,
  // so the lower half is built.
  const float step = cut * 180.0f / static_cast<float>(rings);
  const float degrees = kPi / 180.0f;
  const float r = sphereRadius.current;
  float theta = 0.0f;
  for (int i = 0; i <= rings; ++i) {
    const float rho = r * std::sin((theta + 180.0f) * degrees);
    const float y = r * std::cos((theta + 180.0f) * degrees);
    float phi = 0.0f;
    for (int j = 0; j <= n; ++j) {
      // The u value is divided by the full column count even for a hemisphere, so the half shows
      // half of the texture repeats and is not stretched over all of them.
      AddVertex(g, CVector3(rho * std::sin(-phi * degrees), y, rho * std::cos(-phi * degrees)),
                uTexRepeat.current * static_cast<float>(j) / static_cast<float>(around),
                vTexRepeat.current * static_cast<float>(i) / static_cast<float>(rings));
      phi += 360.0f / static_cast<float>(around);
      // Takes the closing column back to the exact angle of the first one, so that no gap opens at
      // the seam. With 4 columns the angles are 0, 90, 180, 270 and again 0.
      if (phi >= 360.0f) phi = 0.0f;
    }
    // Adding the step up can overshoot through rounding; the limit keeps the last ring from
    // passing the top pole.
    theta = std::min(theta + step, 180.0f);
  }
  AddGridIndices(g, rings, n);
  return true;
}

void CVisSphereElement::Render(const Matrix& parent, bool draw) {
  if (!draw) return;
  // The same test as in GetVertexCount, made here before the matrix is worked out. On this and the
  // other early returns the bounding box keeps its last value.
  if (!(std::min(yTopCut.current, 1.0f) > 0.0f)) return;
  if (blendFunc.UsesAlpha() && EffectiveAlpha(color, alphaIntensity) < kVisInvisibleAlpha) return;
  const Matrix world = GetWorldMatrix(parent);
  const int vertices = GetVertexCount();
  if (vertices == 0) return;
  // The pool is asked for the vertices the sphere (or the half of it) is built of, before it is built:
  // a sphere it has no room for is not built (an empty box).
  CVisGeometry g;
  if (CRenderItem* item = BeginVisBatch(kTexturedFormat, vertices, world)) {
    SetFlag(*item, RI_CULL_OFF, !cullFace.current);
    item->SetConstantColour(color.current[0], color.current[1], color.current[2],
                            EffectiveAlpha(color, alphaIntensity));
    SetVisShapeState(*item, blendFunc, texture, false, true);
    BuildGeometry(g);
    WriteVisElement(g, PRIM_TRIANGLES);
  }
  boundingBox = BoxOf(g.positions, world);
  RenderBoxDisplay();
}

bool CVisSphereElement::Serialize(ChunkSaver& saver) {
  return SerializeStored(saver, {{"blen", &blendFunc},
                                 {"colr", &color},
                                 {"lati", &latitude},
                                 {"long", &longitude},
                                 {"shpR", &sphereRadius},
                                 {"culF", &cullFace},
                                 {"text", &texture},
                                 {"uTeR", &uTexRepeat},
                                 {"vTeR", &vTexRepeat},
                                 {"yToC", &yTopCut},
                                 {"alIn", &alphaIntensity},
                                 {"hemi", &hemisphere},
                                 {"effE", nullptr},
                                 {"posi", &position},
                                 {"rota", &rotation},
                                 {"scal", &scale},
                                 {"addC", &additiveColor}});
}

// ---- rectangle

CVisRectangleElement::CVisRectangleElement() {
  SetParameters({{"Face To Camera", &faceToCamera},
                 {"BlendFunc", &blendFunc},
                 {"Color", &color},
                 {"Position", &position},
                 {"Rotation", &rotation},
                 {"Scale", &scale},
                 {"Texture", &texture},
                 {"uTexRepeat", &uTexRepeat},
                 {"vTexRepeat", &vTexRepeat},
                 {"Alpha test", &alphaTest},
                 {"Alpha Intensity", &alphaIntensity},
                 {"Additive color", &additiveColor},
                 {"Size scale", &sizeScale},
                 {"Zbuffer write", &zBufferWrite},
                 {"Two sided", &twoSided},
                 {"Offset", &offset}});
}

void CVisRectangleElement::BuildGeometry(CVisGeometry& g) const {
  // This is half the side length: a size scale of 1 gives a square of 20 by 20 units, centred on
  // the origin in the plane z = 0.
  const float s = sizeScale.Value() * 10.0f;
  AddVertex(g, CVector3(-s, s, 0), 0, 0);
  AddVertex(g, CVector3(s, s, 0), uTexRepeat.current, 0);
  AddVertex(g, CVector3(s, -s, 0), uTexRepeat.current, vTexRepeat.current);
  AddVertex(g, CVector3(-s, -s, 0), 0, vTexRepeat.current);
  // The corners go round the edge, as PRIM_QUADS needs; a zigzag order would fold the quad over
  // itself.
  g.indices = {0, 1, 2, 3};
}

void CVisRectangleElement::Render(const Matrix& parent, bool draw) {
  // Tested before the draw flag, so an invisible rectangle keeps its last box in either case.
  if (blendFunc.UsesAlpha() && EffectiveAlpha(color, alphaIntensity) < kVisInvisibleAlpha) return;
  const Matrix world = GetWorldMatrix(parent);
  CVisGeometry g;
  if (!draw) {
    BuildGeometry(g);
    boundingBox = BoxOf(g.positions, world);
    return;
  }
  // Only the matrix used for drawing is turned to the camera. The box further down is still taken
  // through the world matrix, so it does not follow the camera. The offset is used here only when
  // the rectangle faces the camera.
  Matrix matrix = world;
  if (faceToCamera.current)
    BuildBillboardMatrix(matrix, world, BILLBOARD_ROTATE_XYZ, offset.current, nullptr);
  // A drawn shape asks the pool before it is built; one it has no room for is not built (an empty box).
  CRenderItem* item = BeginVisBatch(kTexturedFormat, kVisBatchVertices, matrix);
  if (!item) {
    boundingBox.Reset();
    return;
  }
  BuildGeometry(g);
  boundingBox = BoxOf(g.positions, world);
  SetVisShapeState(*item, blendFunc, texture, alphaTest.current != 0, true);
  // Both flags are set after SetVisShapeState, so they have the last word over what the blend mode
  // may choose. Two sided switches culling off directly, whereas the cull face parameter of the
  // cylinder and the sphere is inverted.
  SetFlag(*item, RI_DEPTH_WRITE, zBufferWrite.current != 0);
  SetFlag(*item, RI_CULL_OFF, twoSided.current != 0);
  item->SetConstantColour(color.current[0], color.current[1], color.current[2],
                          EffectiveAlpha(color, alphaIntensity));
  WriteVisElement(g, PRIM_QUADS);
  RenderBoxDisplay();
}

bool CVisRectangleElement::Serialize(ChunkSaver& saver) {
  return SerializeStored(saver, {{"blen", &blendFunc},
                                 {"colr", &color},
                                 {"text", &texture},
                                 {"uTeR", &uTexRepeat},
                                 {"vTeR", &vTexRepeat},
                                 {"alTe", &alphaTest},
                                 {"alIn", &alphaIntensity},
                                 {"faTC", &faceToCamera},
                                 {"effE", nullptr},
                                 {"posi", &position},
                                 {"rota", &rotation},
                                 {"scal", &scale},
                                 {"addC", &additiveColor},
                                 {"scSI", &sizeScale},
                                 {"wtDB", &zBufferWrite},
                                 {"2Sid", &twoSided},
                                 {"Ofst", &offset}});
}

// ---- flat torus

CVisFlatTorusElement::CVisFlatTorusElement() {
  SetParameters({{"Inner radius", &innerRadius},
                 {"Outer radius", &outerRadius},
                 {"Num of segments", &segments},
                 {"BlendFunc", &blendFunc},
                 {"Color", &color},
                 {"Position", &position},
                 {"Rotation", &rotation},
                 {"Scale", &scale},
                 {"Texture", &texture},
                 {"uTexRepeat", &uTexRepeat},
                 {"vTexRepeat", &vTexRepeat},
                 {"Alpha test", &alphaTest},
                 {"Alpha Intensity", &alphaIntensity},
                 {"Additive color", &additiveColor}});
}

const char* CVisFlatTorusElement::FindCountOverLimit() const {
  return FirstCountOverLimit({{"Num of segments", &segments}});
}

int32_t CVisFlatTorusElement::GetBoxWork() const {
  // The count is clamped as a float first, because converting a float beyond the integer range
  // would be undefined. The result is the number of vertices built: 30 segments give 2 * 31 = 62.
  const float n = std::clamp(LargestCount(segments), 0.0f, static_cast<float>(kVisBatchVertices));
  return std::clamp(2 * (static_cast<int32_t>(n) + 1), 1, kVisBatchVertices);
}

bool CVisFlatTorusElement::BuildGeometry(CVisGeometry& g) const {
  const int n = segments.current;
  // No segment has no angle step: nothing to draw.
  if (n < 1) return false;
  const float count = static_cast<float>(n);
  // Each step adds an inner and an outer vertex at the same angle, which gives a triangle strip
  // without indices. With 4 segments there are 5 steps from 0 to 360 degrees and 10 vertices, the
  // last pair closing the ring. The angles are spread over the full count, so a ring that is
  // stopped by the batch's room ends open.
  for (float k = 0.0f; k <= count; k += 1.0f) {
    const float a = 2.0f * kPi * k / count;
    const float u = uTexRepeat.current * k / count;
    AddVertex(g, CVector3(innerRadius.current * std::sin(a), 0, innerRadius.current * std::cos(a)), u, 0);
    AddVertex(g, CVector3(outerRadius.current * std::sin(a), 0, outerRadius.current * std::cos(a)), u,
              vTexRepeat.current);
    // The batch's room: vertices beyond it would be cut off, so they are not made.
    if (g.positions.size() >= static_cast<size_t>(kVisBatchVertices)) break;
  }
  return true;
}

void CVisFlatTorusElement::Render(const Matrix& parent, bool draw) {
  if (blendFunc.UsesAlpha() && EffectiveAlpha(color, alphaIntensity) < kVisInvisibleAlpha) return;
  const Matrix world = GetWorldMatrix(parent);
  CVisGeometry g;
  if (!draw) {
    // Without segments BuildGeometry returns false and the box stays as it was.
    if (BuildGeometry(g)) boundingBox = BoxOf(g.positions, world);
    return;
  }
  // Checked before the pool is asked, so that no object is opened with nothing to put into it. It
  // is also the one case in which BuildGeometry fails, so its result need not be tested below.
  if (segments.current < 1) return;
  // Asking for a whole batch needs no vertex count beforehand, since BuildGeometry stops at the
  // same limit.
  CRenderItem* item = BeginVisBatch(kTexturedFormat, kVisBatchVertices, world);
  if (!item) {
    boundingBox.Reset();
    return;
  }
  BuildGeometry(g);
  boundingBox = BoxOf(g.positions, world);
  // The ring has no thickness, so it is shown from both sides.
  SetFlag(*item, RI_CULL_OFF, true);
  SetVisShapeState(*item, blendFunc, texture, alphaTest.current != 0, true);
  item->SetConstantColour(color.current[0], color.current[1], color.current[2],
                          EffectiveAlpha(color, alphaIntensity));
  WriteVisElement(g, PRIM_TRIANGLE_STRIP);
  RenderBoxDisplay();
}

bool CVisFlatTorusElement::Serialize(ChunkSaver& saver) {
  return SerializeStored(saver, {{"blen", &blendFunc},
                                 {"colr", &color},
                                 {"text", &texture},
                                 {"uTeR", &uTexRepeat},
                                 {"vTeR", &vTexRepeat},
                                 {"alTe", &alphaTest},
                                 {"segm", &segments},
                                 {"innR", &innerRadius},
                                 {"outR", &outerRadius},
                                 {"alIn", &alphaIntensity},
                                 {"effE", nullptr},
                                 {"posi", &position},
                                 {"rota", &rotation},
                                 {"scal", &scale},
                                 {"addC", &additiveColor}});
}

// ---- torus

CVisTorusElement::CVisTorusElement() {
  // The blend parameter is registered as "Blend func" here and as "BlendFunc" in the other shapes;
  // making them alike would change the name it goes by.
  SetParameters({{"Inner radius", &innerRadius},
                 {"Outer radius", &outerRadius},
                 {"Longitude", &longitude},
                 {"Latitude", &latitude},
                 {"Texture", &texture},
                 {"uTexRepeat", &uTexRepeat},
                 {"vTexRepeat", &vTexRepeat},
                 {"Color", &color},
                 {"Blend func", &blendFunc},
                 {"Alpha test", &alphaTest},
                 {"Alpha Intensity", &alphaIntensity},
                 {"Position", &position},
                 {"Rotation", &rotation},
                 {"Scale", &scale},
                 {"Additive color", &additiveColor}});
}

const char* CVisTorusElement::FindCountOverLimit() const {
  return FirstCountOverLimit({{"Longitude", &longitude}, {"Latitude", &latitude}});
}

int32_t CVisTorusElement::GetBoxWork() const {
  const float rings = std::clamp(LargestCount(longitude), 0.0f, static_cast<float>(kVisBatchVertices));
  const float around = std::clamp(LargestCount(latitude), 0.0f, static_cast<float>(kVisMaxRingSegments));
  // Two vertices for every point of every ring, as neighbouring strips do not share theirs: 10
  // rings of 12 points give 11 * 13 * 2 = 286. The cap lies above the batch size; BuildGeometry
  // also computes the points of the ring at which it finds the room used up.
  const float work = (rings + 1.0f) * (around + 1.0f) * 2.0f;
  return static_cast<int32_t>(std::clamp(work, 1.0f, static_cast<float>(kVisBatchVertices + 2 * 400)));
}

bool CVisTorusElement::BuildGeometry(CVisGeometry& g) const {
  const int rings = longitude.current;
  // A ring holds at most 400 vertices, as the cylinder's.
  const int around = std::min(latitude.current, kVisMaxRingSegments);
  if (rings < 1 || around < 1) return false;
  const float degrees = kPi / 180.0f;
  std::vector<CVector3> previous, ring;
  std::vector<float> previousV;
  for (int i = 0; i <= rings; ++i) {
    const float theta = 360.0f * static_cast<float>(i) / static_cast<float>(rings) * degrees;
    ring.clear();
    for (int j = 0; j <= around; ++j) {
      const float phi = 360.0f * static_cast<float>(j) / static_cast<float>(around) * degrees;
      // The distance from the y axis. The outer radius reaches to the middle of the tube and the
      // inner radius is that of the tube itself: with 10 and 2 the distance runs from 8 to 12 and
      // the height from -2 to 2.
      const float d = outerRadius.current + innerRadius.current * std::sin(phi);
      ring.emplace_back(d * std::cos(theta), innerRadius.current * std::cos(phi), d * std::sin(theta));
    }
    // A strip joins two neighbouring rings, so the first ring only fills the previous list and
    // adds no vertices.
    if (i >= 1) {
      const float vPrevious = vTexRepeat.current * static_cast<float>(i - 1) / static_cast<float>(rings);
      const float vThis = vTexRepeat.current * static_cast<float>(i) / static_cast<float>(rings);
      const size_t first = g.positions.size();
      // Strips are joined into one by repeating the last index of one and the first of the next; the
      // rings beyond the batch's room would be cut off, so they are not made.
      if (first + 2 * ring.size() > static_cast<size_t>(kVisBatchVertices)) break;
      if (first > 0) {
        // The repeated indices make triangles without area that join the strips unseen. With 3
        // points round the tube a strip has 8 vertices, and the join reads 7, 7, 8, 8. Strip
        // lengths are even and two indices are added, so the next strip starts at an even place
        // and its triangles keep facing the same way.
        g.indices.push_back(g.indices.back());
        g.indices.push_back(static_cast<uint16_t>(first));
      }
      for (int j = 0; j <= around; ++j) {
        const float u = uTexRepeat.current * static_cast<float>(j) / static_cast<float>(around);
        AddVertex(g, previous[j], u, vPrevious);
        AddVertex(g, ring[j], u, vThis);
      }
      for (size_t k = first; k < g.positions.size(); ++k) g.indices.push_back(static_cast<uint16_t>(k));
      // Counts the strip's own vertices without the two joining indices. WriteVisElement does not
      // read it, as the joined index list is drawn as one strip.
      g.stripLengths.push_back(2 * (around + 1));
    }
    // The swap keeps this ring for the next strip without copying it; the old list is cleared and
    // filled again in the next round.
    previous.swap(ring);
  }
  if (rings >= 1 && g.positions.empty()) g.positions = previous;  // the box of a single ring
  return true;
}

void CVisTorusElement::Render(const Matrix& parent, bool draw) {
  if (blendFunc.UsesAlpha() && EffectiveAlpha(color, alphaIntensity) < kVisInvisibleAlpha) return;
  const Matrix world = GetWorldMatrix(parent);
  CVisGeometry g;
  if (!draw) {
    if (BuildGeometry(g)) boundingBox = BoxOf(g.positions, world);
    return;
  }
  // These are the cases in which BuildGeometry returns false, caught before a batch object is
  // opened.
  if (longitude.current < 1 || latitude.current < 1) return;
  CRenderItem* item = BeginVisBatch(kTexturedFormat, kVisBatchVertices, world);
  if (!item) {
    boundingBox.Reset();
    return;
  }
  BuildGeometry(g);
  boundingBox = BoxOf(g.positions, world);
  // The torus is the one shape here that does not ask for the built-in effect, and it leaves the
  // culling flag as the item has it.
  SetVisShapeState(*item, blendFunc, texture, alphaTest.current != 0, false);
  item->SetConstantColour(color.current[0], color.current[1], color.current[2],
                          EffectiveAlpha(color, alphaIntensity));
  WriteVisElement(g, PRIM_TRIANGLE_STRIP);
  RenderBoxDisplay();
}

bool CVisTorusElement::Serialize(ChunkSaver& saver) {
  // The tags are shared with the other shapes but not always the meaning: long counts the rings
  // around the axis here and lati the points round the tube, while the cylinder and the sphere
  // stack their rings by lati.
  return SerializeStored(saver, {{"innR", &innerRadius},
                                 {"outR", &outerRadius},
                                 {"long", &longitude},
                                 {"lati", &latitude},
                                 {"text", &texture},
                                 {"uTeR", &uTexRepeat},
                                 {"vTeR", &vTexRepeat},
                                 {"colr", &color},
                                 {"effE", nullptr},
                                 {"blen", &blendFunc},
                                 {"alTe", &alphaTest},
                                 {"alIn", &alphaIntensity},
                                 {"posi", &position},
                                 {"rota", &rotation},
                                 {"scal", &scale},
                                 {"addC", &additiveColor}});
}
