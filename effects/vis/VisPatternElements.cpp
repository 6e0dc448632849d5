/*
 * Draws three pattern elements: a chain of sprites along a curve of sines, a square showing a
 * computed plasma texture, and a star of triangles around a centre. Render works out a bounding
 * box even when it is told not to draw; when drawing, it asks the batch pool for a render item and
 * returns if there is none, before the costly work starts. The plasma keeps its pixels in a
 * generated texture whose id is recycled through a shared list. A budget common to all plasmas
 * decides which of them recompute their pattern in a frame.
 */
#include "effects/vis/VisPatternElements.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/storage/ChunkSaver.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/BillboardMatrix.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/CullingContext.h"
#include "render/gl/RenderItem.h"
#include "render/textures/TextureManager.h"

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;
constexpr int kTexturedFormat = VB_POSITION | VB_TEXCOORD0;             // 5
constexpr int kColouredFormat = VB_POSITION | VB_TEXCOORD0 | VB_COLOR;  // 0x45

// Other bits are left alone. The casts are there because the integer operators promote 16-bit
// values to int.
void SetFlag(CRenderItem& item, uint16_t bit, bool on) {
  item.flags = on ? static_cast<uint16_t>(item.flags | bit) : static_cast<uint16_t>(item.flags & ~bit);
}

// Keeps the two lists in step, one position for every two texture coordinates, as the vertices are
// matched by order.
void AddVertex(CVisGeometry& g, const CVector3& p, float u, float v) {
  g.positions.push_back(p);
  g.uv.push_back(u);
  g.uv.push_back(v);
}

// Numbers the vertices in the order they were added. Indices have 16 bits, so the geometry must
// not exceed 65536 vertices.
void SequentialIndices(CVisGeometry& g) {
  g.indices.resize(g.positions.size());
  for (size_t i = 0; i < g.indices.size(); ++i) g.indices[i] = static_cast<uint16_t>(i);
}

// The box (-10, -10, -10)..(10, 10, 10) under the world matrix.
CBoundingBox TenUnitBox(const Matrix& world) {
  const CBoundingBox local(CVector3(-10, -10, -10), CVector3(10, 10, 10));
  CBoundingBox box;
  box.Expand(local, world);
  return box;
}

// Unnamed generated textures are kept apart by a name of their own; the records of released ones are
// taken again, so that effects played over and over do not grow the texture table.
constexpr char kGeneratedPrefix[] = "<generated ";
struct CGeneratedIds {
  CTextureManager* manager = nullptr;
  std::vector<int32_t> free;
  // This counter runs on when the manager changes, so a new name does not repeat an older one.
  int32_t made = 0;
};
CGeneratedIds& GeneratedIds() {
  static CGeneratedIds ids;
  // Ids are positions in one manager's table, so the list is worthless for another manager and is
  // emptied.
  if (ids.manager != gTextureManager) {
    ids.manager = gTextureManager;
    ids.free.clear();
  }
  return ids;
}

}  // namespace

// ---- generated textures

CGeneratedTexture::CGeneratedTexture(int32_t w, int32_t h)
    : pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0u), width(w), height(h) {
  if (!gTextureManager) return;
  CGeneratedIds& ids = GeneratedIds();
  // Each id leaves the list before its record is examined, so an unusable one is dropped for good
  // and the loop is sure to end.
  while (!ids.free.empty()) {
    const int32_t id = ids.free.back();
    ids.free.pop_back();
    // Only a record of this kind is taken again (a manager made anew may hold others at these ids).
    const CTexture* t = gTextureManager->GetTexture(id);
    // sizeof counts the terminating zero; taking 1 off compares the prefix alone, whatever number
    // follows it.
    if (t && std::strncmp(t->name, kGeneratedPrefix, sizeof kGeneratedPrefix - 1) == 0) {
      textureId = id;
      return;
    }
  }
  char name[64];
  std::snprintf(name, sizeof name, "%s%d>", kGeneratedPrefix, ids.made++);
  textureId = gTextureManager->RegisterTexture(name, TEXTURE_UI);
  if (CTexture* t = gTextureManager->GetTexture(textureId)) {
    // A recycled record skips this step, having been set up when it was first registered.
    t->mipmaps = false;
    t->generated = true;
  }
}

// Gives back the reference only if BindForDrawing took one, then offers the id to the next
// constructor.
CGeneratedTexture::~CGeneratedTexture() {
  if (textureId < 0 || !gTextureManager) return;
  CGeneratedIds& ids = GeneratedIds();
  CTexture* t = gTextureManager->GetTexture(textureId);
  if (!t) return;
  if (bound_) {
    t->Unbind();
    t->UnloadToDisk();
  }
  ids.free.push_back(textureId);
}

// The first call attaches an image and takes the reference that the destructor gives back. Later
// calls send the pixels again only when renew is set, and otherwise just return the GL name of the
// picture already there.
uint32_t CGeneratedTexture::BindForDrawing(bool renew) {
  CTexture* t = gTextureManager && textureId >= 0 ? gTextureManager->GetTexture(textureId) : nullptr;
  if (!t) return 0;
  const size_t bytes = pixels.size() * 4;
  if (!bound_) {
    auto image = std::make_unique<CTextureImage>();
    image->width = image->loadedWidth = width;
    image->height = image->loadedHeight = height;
    image->bitsPerPixel = 32;
    image->compression = TEXTURE_COMPRESSION_NONE;
    if (t->status < TEXTURE_LOADED) {
      image->Allocate(static_cast<int32_t>(bytes));
      std::memcpy(image->GetData(), pixels.data(), bytes);
      t->AttachImage(std::move(image));
    } else {
      t->AttachImage(nullptr);  // a reference on the record a released generator left
    }
    t->Bind();
    bound_ = true;
  }
  // The current pixels replace the uploaded ones.
  if (renew && t->status == TEXTURE_UPLOADED && t->glName != 0 && t->image && t->image->width == width &&
      t->image->height == height && t->image->Allocate(static_cast<int32_t>(bytes))) {
    // Reached only for an uploaded picture of the same size, since a recycled record may come from
    // a texture of other dimensions. The image's buffer is needed just for the upload and is
    // dropped after it; the lasting copy is the pixels member.
    std::memcpy(t->image->GetData(), pixels.data(), bytes);
    t->Upload();
    t->image->FreeData();
  }
  return t->glName;
}

// Each pixel sums four products of an x wave and a y wave. A sine plus 1 lies in 0..2, so a
// product reaches at most 4 and the sum 16; shift and scale then map the sum to grey. With shift 4
// and scale 0.125, a sum of 8 gives 0.5 * 255 = 127.5, stored as 127.
void CPlasmaTexture::Generate(CGameTime elapsed) {
  const float* fx = xFrequencies;
  const float* fy = yFrequencies;
  const float* p = phases;
  for (int y = 0; y < height; ++y) {
    const float fyf = static_cast<float>(y);
    // The y factors depend on the row alone, so they are computed once here and not for each
    // pixel.
    const float y1 = std::sin((fyf + p[1]) * fy[0] * kDegrees) + 1.0f;
    const float y2 = std::sin((fyf - 23.0f + p[3]) * fy[1] * kDegrees) + 1.0f;
    const float y3 = std::sin((fyf - 123.0f + p[5]) * fy[2] * kDegrees) + 1.0f;
    const float y4 = std::sin((fyf - 323.0f + p[7]) * fy[3] * kDegrees) + 1.0f;
    uint32_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int x = 0; x < width; ++x) {
      const float fxf = static_cast<float>(x);
      const float v = (std::sin((fxf + p[0]) * fx[0] * kDegrees) + 1.0f) * y1 +
                      (std::sin((fxf + 99.0f + p[2]) * fx[1] * kDegrees) + 1.0f) * y2 +
                      (std::sin((fxf + 199.0f + p[4]) * fx[2] * kDegrees) + 1.0f) * y3 +
                      (std::sin((fxf + 599.0f + p[6]) * fx[3] * kDegrees) + 1.0f) * y4;
      const float grey = (v - colorShift) * colorScale * 255.0f;
      // Not finite (a script's value) counts as black.
      const uint32_t g = !(grey > 0.0f) ? 0u : grey >= 255.0f ? 255u : static_cast<uint32_t>(grey);
      // The grey value fills all four bytes, so alpha equals brightness and the byte order does
      // not matter: 128 becomes 0x80808080.
      row[x] = g | (g << 8) | (g << 16) | (g << 24);
    }
  }
  // The phases move after the pixels are done, so this picture was made with the phases set by the
  // call before.
  AdvancePhases(elapsed);
}

// The phases come from the absolute time and are not accumulated, so leaving out frames loses
// nothing. The first wave pair has its own two speeds, while the other three share adds[2] and
// adds[3]: at 2 seconds with adds[2] = 5, phases 2, 4 and 6 all become 10.
void CPlasmaTexture::AdvancePhases(CGameTime elapsed) {
  const float t = static_cast<float>(elapsed.Seconds());
  phases[0] = t * adds[0];
  phases[1] = t * adds[1];
  for (int k = 2; k < 8; k += 2) {
    phases[k] = t * adds[2];
    phases[k + 1] = t * adds[3];
  }
}

namespace {

// The plasma patterns of the effects pool's frame: asked for and computed, and how many asked in the
// frame before (which spaces the turns).
struct CPlasmaTurns {
  uint32_t frame = 0;
  int asked = 0;
  int computed = 0;
  int askedBefore = 0;
};
// One record serves all plasma elements and has no lock, so rendering must stay on one thread.
CPlasmaTurns gPlasmaTurns;

// True when the plasma whose pattern was last computed in `lastFrame` computes it now: within the
// frame's budget, once every ceil(plasmas asking / budget) frames; lastFrame becomes this frame then.
bool TakePlasmaTurn(uint32_t& lastFrame) {
  CPlasmaTurns& turns = gPlasmaTurns;
  const uint32_t now = gMeshEffects.GetFrameSerial();
  // The first request in a new frame closes the books of the frame before and starts the counts
  // again.
  if (now != turns.frame) {
    turns.askedBefore = turns.asked;
    turns.frame = now;
    turns.asked = turns.computed = 0;
  }
  // Refused requests count too, because the period follows from demand. The counter stops at its
  // maximum instead of overflowing.
  if (turns.asked < INT32_MAX) ++turns.asked;
  // Integer division rounded up: if the budget were 2, 5 requests in the frame before would give
  // (5 + 1) / 2 = 3, a turn in every third frame. The lower bound of 1 covers a frame before with
  // no requests.
  const uint32_t period = static_cast<uint32_t>(
      std::max(1, (turns.askedBefore + kVisPlasmaPatternsPerFrame - 1) / kVisPlasmaPatternsPerFrame));
  // A lastFrame of 0 marks a plasma that has had no turn yet, which is due at once. The unsigned
  // difference stays right when the frame serial wraps round.
  const bool due = lastFrame == 0 || now - lastFrame >= period;
  // The budget binds even those that are due. One that is refused keeps its lastFrame, so its
  // waiting time goes on growing until it gets a turn.
  if (!due || turns.computed >= kVisPlasmaPatternsPerFrame) return false;
  ++turns.computed;
  lastFrame = now;
  return true;
}

}  // namespace

// ---- Lissajou

CVisLissajouElement::CVisLissajouElement() {
  endColor.optional = 1;
  // The groups radius, step, slide and phase hold x, y and z in that order; BuildSprites reads
  // them by axis index.
  SetParameters({{"Number of primitives", &primitives},
                 {"X radius", &radius[0]},
                 {"Y radius", &radius[1]},
                 {"Z radius", &radius[2]},
                 {"X step", &step[0]},
                 {"Y step", &step[1]},
                 {"Z step", &step[2]},
                 {"X slide", &slide[0]},
                 {"Y slide", &slide[1]},
                 {"Z slide", &slide[2]},
                 {"X offset", &phase[0]},
                 {"Y offset", &phase[1]},
                 {"Z offset", &phase[2]},
                 {"Primitive size", &primitiveSize},
                 {"BlendFunc", &blendFunc},
                 {"Begin color", &beginColor},
                 {"End color", &endColor},
                 {"Position", &position},
                 {"Rotation", &rotation},
                 {"Scale", &scale},
                 {"Texture", &texture},
                 {"Alpha test", &alphaTest},
                 {"Alpha Intensity", &alphaIntensity},
                 {"Additive color", &additiveColor}});
}

// Each axis is a sine of its own, in degrees: radius * sin(step * i + phase + slide * t). With an
// x radius of 10, a step of 30 and no phase or slide, sprite 3 lies at x = 10 * sin(90) = 10. The
// two lists grow together, one colour per centre, since Render reads them by the same index.
void CVisLissajouElement::BuildSprites(std::vector<CVector3>& centres, std::vector<uint32_t>& colours) const {
  const float t = static_cast<float>(elapsedTime.Seconds());
  float phases[3];
  for (int a = 0; a < 3; ++a) phases[a] = phase[a].current + slide[a].current * t;
  const int n = primitives.current;
  // The sprites the batch holds are the chain's first ones; the colour still runs over the whole chain.
  const int drawn = std::min(n, kVisMaxLissajouSprites);
  for (int i = 0; i < drawn; ++i) {
    const float fi = static_cast<float>(i);
    centres.emplace_back(radius[0].current * std::sin((step[0].current * fi + phases[0]) * kDegrees),
                         radius[1].current * std::sin((step[1].current * fi + phases[1]) * kDegrees),
                         radius[2].current * std::sin((step[2].current * fi + phases[2]) * kDegrees));
    float colour[4];
    std::memcpy(colour, beginColor.current, sizeof colour);
    // While the end colour is not enabled, the whole chain keeps the begin colour.
    if (endColor.enabled) {
      // The blend runs to the end colour at mid-chain and back again. With n = 8, sprite 2 gives
      // 0.5, sprite 4 gives 1 and sprite 6 gives 2 - 1.5 = 0.5, so the last sprites approach the
      // begin colour of the first.
      float f = 2.0f * fi / static_cast<float>(n);
      if (f >= 1.0f) f = 2.0f - f;
      for (int c = 0; c < 4; ++c) colour[c] += f * (endColor.current[c] - beginColor.current[c]);
    }
    // Applied after the blend, so that it scales the mixed alpha and not just the begin colour's.
    colour[3] *= alphaIntensity.Value();
    colours.push_back(PackVisColor(colour));
  }
}

void CVisLissajouElement::Render(const Matrix& parent, bool draw) {
  const Matrix world = GetWorldMatrix(parent);
  std::vector<CVector3> centres;
  std::vector<uint32_t> colours;
  boundingBox.Reset();
  // A drawn chain asks the pool first: one it has no room for builds nothing (an empty box).
  CRenderItem* item = nullptr;
  if (draw) {
    // Without sprites the method returns before a batch is begun, and the box stays empty.
    if (primitives.current < 1) return;
    item = BeginVisBatch(kColouredFormat, kVisBatchVertices, world);
    if (!item) return;
  }
  BuildSprites(centres, colours);
  CBoundingBox local;
  for (const CVector3& c : centres) local.Expand(c);
  boundingBox.Expand(local, world);
  // A call that does not draw has built the sprites for their box alone.
  if (!draw) return;
  SetVisShapeState(*item, blendFunc, texture, alphaTest.current != 0, true);
  SetFlag(*item, RI_VERTEX_COLOURS, true);
  SetFlag(*item, RI_CULL_OFF, true);
  item->SetConstantColour(1, 1, 1, 1);  // the vertex colours alone, alpha included
  // The camera's right and up axes in the element's space.
  const Matrix view = gRenderingViewMatrix ? *gRenderingViewMatrix : Matrix::Identity();
  // The first two rows of the inverted world-view matrix are the camera's x and y axes as the
  // element sees them. Quads spanned by these face the camera once the world matrix is applied.
  const Matrix inverse = MultiplyTransforms(world, view).InverseMatrix();
  const CVector3 right(inverse.m[0][0], inverse.m[0][1], inverse.m[0][2]);
  const CVector3 up(inverse.m[1][0], inverse.m[1][1], inverse.m[1][2]);
  const float h = primitiveSize.current * 0.5f;
  // Two neighbouring corners of the quad; their negatives are the opposite two, so c + a, c + b, c
  // - a, c - b go round it in order. With size 2, right (1, 0, 0) and up (0, 1, 0), a is (-1, -1,
  // 0) and b is (1, -1, 0).
  const CVector3 a = (right * -1.0f - up) * h;
  const CVector3 b = (right - up) * h;
  CVisGeometry g;
  for (size_t i = 0; i < centres.size(); ++i) {
    const CVector3& c = centres[i];
    AddVertex(g, c + a, 0, 0);
    AddVertex(g, c + b, 1, 0);
    AddVertex(g, c - a, 1, 1);
    AddVertex(g, c - b, 0, 1);
    // The colour is repeated for the four vertices of the quad, which keeps colours and positions
    // the same length.
    g.colours.insert(g.colours.end(), 4, colours[i]);
  }
  SequentialIndices(g);
  WriteVisElement(g, PRIM_QUADS);
  RenderBoxDisplay();
}

// The stored tags are separate from the names given in the constructor: phase[0] is "X offset"
// there and "xPrS" here.
bool CVisLissajouElement::Serialize(ChunkSaver& saver) {
  return SerializeStored(
      saver,
      {{"nOfP", &primitives},   {"xRad", &radius[0]},     {"yRad", &radius[1]}, {"zRad", &radius[2]},
       {"xAdd", &step[0]},      {"yAdd", &step[1]},       {"zAdd", &step[2]},   {"xInc", &slide[0]},
       {"yInc", &slide[1]},     {"zInc", &slide[2]},      {"xPrS", &phase[0]},  {"yPrS", &phase[1]},
       {"zPrS", &phase[2]},     {"ptSi", &primitiveSize}, {"blen", &blendFunc}, {"bClr", &beginColor},
       {"eClr", &endColor},     {"text", &texture},       {"alTe", &alphaTest}, {"alIn", &alphaIntensity},
       {"effE", nullptr},       {"posi", &position},      {"rota", &rotation},  {"scal", &scale},
       {"addC", &additiveColor}});
}

// ---- plasma

CVisPlasmaElement::CVisPlasmaElement() : plasma(std::make_unique<CPlasmaTexture>()) {
  static constexpr const char* kFrequencyNames[8] = {"x-prim-freq",  "y-prim-freq",  "x-prim-freq2",
                                                     "y-prim-freq2", "x-prim-freq3", "y-prim-freq3",
                                                     "x-prim-freq4", "y-prim-freq4"};
  static constexpr const char* kAddNames[8] = {"x-prim-add1", "y-prim-add2", "x-prim-add3", "y-prim-add4",
                                               "x-prim-add5", "y-prim-add6", "x-prim-add7", "y-prim-add8"};
  std::initializer_list<CNamed> head = {{"Face To Camera", &faceToCamera},
                                        {"BlendFunc", &blendFunc},
                                        {"Color", &color},
                                        {"Position", &position},
                                        {"Rotation", &rotation},
                                        {"Scale", &scale},
                                        {"uTexRepeat", &uTexRepeat},
                                        {"vTexRepeat", &vTexRepeat},
                                        {"Alpha test", &alphaTest},
                                        {"Alpha Intensity", &alphaIntensity},
                                        {"Additive color", &additiveColor}};
  std::vector<CNamed> table(head);
  // The array alternates x and y, so wave pair k has its x frequency at 2k and its y frequency at
  // 2k + 1; GatherPlasmaParameters splits it by the same rule.
  for (int i = 0; i < 8; ++i) table.push_back({kFrequencyNames[i], &frequencies[i]});
  for (int i = 0; i < 8; ++i) table.push_back({kAddNames[i], &adds[i]});
  table.push_back({"color-shift", &colorShift});
  table.push_back({"color-scale", &colorScale});
  SetParameterTable(std::move(table));
}

// Hands the current parameter values to the texture object, which knows nothing of parameters. It
// has to run before Generate and AdvancePhases, as both read the adds.
void CVisPlasmaElement::GatherPlasmaParameters() {
  for (int pair = 0; pair < 4; ++pair) {
    plasma->xFrequencies[pair] = frequencies[2 * pair].Value();
    plasma->yFrequencies[pair] = frequencies[2 * pair + 1].Value();
  }
  for (int i = 0; i < 8; ++i) plasma->adds[i] = adds[i].Value();
  plasma->colorScale = colorScale.Value();
  plasma->colorShift = colorShift.Value();
}

void CVisPlasmaElement::Render(const Matrix& parent, bool draw) {
  const Matrix world = GetWorldMatrix(parent);
  boundingBox = TenUnitBox(world);
  GatherPlasmaParameters();
  // The pattern is computed only for a picture that is drawn; otherwise only its phases move on, so that
  // the next drawn frame shows what it would have shown.
  if (!draw) {
    plasma->AdvancePhases(elapsedTime);
    return;
  }
  Matrix matrix = world;
  // Only the matrix given to the batch turns towards the camera; the bounding box keeps the
  // element's own orientation.
  if (faceToCamera.current) BuildBillboardMatrix(matrix, world, BILLBOARD_ROTATE_XYZ, 0.0f, nullptr);
  // The pool is asked first: a square it has no room for computes no pattern.
  CRenderItem* item = BeginVisBatch(kTexturedFormat, kVisBatchVertices, matrix);
  if (!item) {
    plasma->AdvancePhases(elapsedTime);
    return;
  }
  // The turn is taken only once an item is in hand, so a square that cannot be drawn uses up none
  // of the frame's budget.
  const bool turn = TakePlasmaTurn(patternFrame);
  if (turn)
    plasma->Generate(elapsedTime);
  else
    plasma->AdvancePhases(elapsedTime);
  // The turn doubles as the renew flag, because the pixels have changed only if Generate ran.
  const uint32_t glName = plasma->BindForDrawing(turn);
  SetFlag(*item, RI_CULL_OFF, true);
  item->SetBlendMode(blendFunc.RenderMode(), alphaTest.current != 0);
  if (alphaTest.current) item->alphaTestMode = 1;
  item->SetConstantColour(color.current[0], color.current[1], color.current[2],
                          color.current[3] * alphaIntensity.current);
  // Without a GL name the square is drawn in its constant colour by the effect that samples no
  // texture.
  if (gHardwareShaderManager.IsInitialised())
    item->SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(glName ? FX_TEXTURE_CONSTANT_COLOR
                                                                          : FX_NO_TEXTURE_CONSTANT_COLOR));
  item->params.textureNames[0] = static_cast<int32_t>(glName);
  CVisGeometry g;
  AddVertex(g, CVector3(-10, 10, 0), 0, 0);
  // The repeat values are the texture coordinates of the far edges: with uTexRepeat at 3, u runs
  // from 0 to 3 across the 20-unit width.
  AddVertex(g, CVector3(10, 10, 0), uTexRepeat.current, 0);
  AddVertex(g, CVector3(10, -10, 0), uTexRepeat.current, vTexRepeat.current);
  AddVertex(g, CVector3(-10, -10, 0), 0, vTexRepeat.current);
  SequentialIndices(g);
  WriteVisElement(g, PRIM_QUADS);
  RenderBoxDisplay();
}

bool CVisPlasmaElement::Serialize(ChunkSaver& saver) {
  // "yPf3" holds the fourth pair's y frequency; "xPf4" and "yPf4" the second pair's again; the third
  // pair's y and the fourth pair's x are not stored.
  return SerializeStored(saver,
                         {{"blen", &blendFunc},      {"colr", &color},          {"uTeR", &uTexRepeat},
                          {"vTeR", &vTexRepeat},     {"alTe", &alphaTest},      {"alIn", &alphaIntensity},
                          {"faTC", &faceToCamera},   {"effE", nullptr},         {"posi", &position},
                          {"rota", &rotation},       {"scal", &scale},          {"addC", &additiveColor},
                          {"xPf1", &frequencies[0]}, {"yPf1", &frequencies[1]}, {"xPf2", &frequencies[2]},
                          {"yPf2", &frequencies[3]}, {"xPf3", &frequencies[4]}, {"yPf3", &frequencies[7]},
                          {"xPf4", &frequencies[2]}, {"yPf4", &frequencies[3]}, {"add1", &adds[0]},
                          {"add2", &adds[1]},        {"add3", &adds[2]},        {"add4", &adds[3]},
                          {"add5", &adds[4]},        {"add6", &adds[5]},        {"add7", &adds[6]},
                          {"add8", &adds[7]},        {"colS", &colorScale},     {"coSi", &colorShift}});
}

// ---- spikes

CVisFantasyStarElement::CVisFantasyStarElement() {
  SetParameters({{"BlendFunc", &blendFunc},
                 {"Color", &color},
                 {"Additive color", &ownAdditiveColor},
                 {"Texture", &texture},
                 {"Alpha Intensity", &alphaIntensity},
                 {"Number of spikes", &spikes},
                 {"Radius", &radius},
                 {"Spike size", &spikeSize},
                 {"Spike distance Dist.", &spikeDistance},
                 {"Position", &position},
                 {"Rotation", &rotation},
                 {"Scale", &scale}});
}

const char* CVisLissajouElement::FindCountOverLimit() const {
  return FirstCountOverLimit({{"Number of primitives", &primitives}});
}

// The estimate follows the number of sprites BuildSprites can make, and is at least 1 even for an
// empty chain. Clamping in float before the cast keeps a huge count from overflowing the integer.
int32_t CVisLissajouElement::GetBoxWork() const {
  const float n = std::clamp(LargestCount(primitives), 1.0f, static_cast<float>(kVisMaxLissajouSprites));
  return static_cast<int32_t>(n);
}

const char* CVisFantasyStarElement::FindCountOverLimit() const {
  return FirstCountOverLimit({{"Number of spikes", &spikes}});
}

// Tests the same step values that BuildGeometry works with. A count of 0 makes stepSize infinite,
// and a NaN fails the comparisons, so both are refused.
bool CVisFantasyStarElement::HasSpikes() const {
  const float stepSize = 1.0f / spikes.current;
  const float advance = spikeDistance.current * stepSize;
  // No count, or no advance along the circle: the loop would never end; nothing is drawn.
  return spikes.current > 0.0f && advance > 0.0f && std::isfinite(stepSize) && std::isfinite(advance);
}

// Here s is a fraction of a full turn. With 5 spikes, distance 1 and size 0.5, stepSize is 0.2 and
// half is 0.05, so triangles stand at 0, 0.2, 0.4, 0.6 and 0.8, each reaching 18 degrees to either
// side. The count limit ends the loop when the spacing is very small.
int CVisFantasyStarElement::BuildGeometry(CVisGeometry& g) const {
  if (!HasSpikes()) return 0;
  const float stepSize = 1.0f / spikes.current;
  const float advance = spikeDistance.current * stepSize;
  const float r = radius.current;
  const float half = spikeSize.current * stepSize * 0.5f;
  int count = 0;
  float s = 0.0f;
  do {
    const float a1 = (s - half) * 360.0f * kDegrees;
    const float a2 = (s + half) * 360.0f * kDegrees;
    AddVertex(g, CVector3(0, 0, 0), 0.5f, 0.0f);
    // Sine for x and cosine for y put the first spike on the positive y axis, and the following
    // ones turn from there towards positive x.
    AddVertex(g, CVector3(r * std::sin(a2), r * std::cos(a2), 0), 0.0f, 1.0f);
    AddVertex(g, CVector3(r * std::sin(a1), r * std::cos(a1), 0), 1.0f, 1.0f);
    ++count;
    const float next = s + advance;
    if (next == s) break;  // an advance too small to move on
    s = next;
  } while (s < 1.0f && count < kVisMaxSpikes);
  SequentialIndices(g);
  return count;
}

void CVisFantasyStarElement::Render(const Matrix& parent, bool draw) {
  const Matrix world = GetWorldMatrix(parent);
  boundingBox = TenUnitBox(world);
  // Checked before a batch is begun, so that an empty star takes no room; past this point
  // BuildGeometry makes at least one triangle.
  if (!draw || !HasSpikes()) return;
  CRenderItem* item = BeginVisBatch(kTexturedFormat, kVisBatchVertices, world);
  if (!item) return;
  CVisGeometry g;
  BuildGeometry(g);
  item->SetConstantColour(color.current[0], color.current[1], color.current[2],
                          color.current[3] * alphaIntensity.current);
  SetVisShapeState(*item, blendFunc, texture, false, true);
  WriteVisElement(g, PRIM_TRIANGLES);
  RenderBoxDisplay();
}

bool CVisFantasyStarElement::Serialize(ChunkSaver& saver) {
  // The "addC" tag holds ownAdditiveColor here, whereas the other two elements store additiveColor
  // under it.
  return SerializeStored(saver, {{"blen", &blendFunc},
                                 {"colr", &color},
                                 {"addC", &ownAdditiveColor},
                                 {"text", &texture},
                                 {"alIn", &alphaIntensity},
                                 {"nuOS", &spikes},
                                 {"radi", &radius},
                                 {"spik", &spikeSize},
                                 {"sdDi", &spikeDistance},
                                 {"posi", &position},
                                 {"rota", &rotation},
                                 {"scal", &scale},
                                 {"effE", nullptr}});
}
