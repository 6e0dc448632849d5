/*
 * Collects small per-frame meshes in one shared vertex buffer and one shared index buffer, and
 * turns each into a render item. An object runs from BeginObject through one or more elements to
 * EndObject, which draws or queues it; vertices and indices are appended at running positions
 * shared by the whole pool. Items, elements and matrices come from arrays sized by Allocate and
 * are handed out in order until Reset takes them all back. The first shortage stops further
 * writing until that Reset. The outline methods are built on the same calls, and the functions at
 * the end size the two global pools.
 */
#include "render/batcher/MeshDataPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/log/Console.h"
#include "core/log/PerfCounter.h"
#include "core/settings/EngineFeel.h"
#include "core/settings/GlobalFeel.h"
#include "core/settings/RenderingFeel.h"
#include "math/VectorOps.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/Picking.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"

MeshDataPool gMeshEffects;
MeshDataPool gMeshParticles;

namespace {

constexpr int kVerticesPerThousand = 1024;
// Room the larger outlines ask BeginObject for. It is only a check, nothing is reserved, but an
// axis cross of 6 vertices is still refused when fewer than 2048 would fit.
constexpr int kOutlineVertices = 2048;
constexpr float kDegrees = kRadiansPerDegree;

// The elements are kept in an array of records constructed in place: a record deletes the rest of its
// list when destroyed, so the pool clears every link before it destroys them.
std::allocator<CAGPIndexBufferRange> gElementAllocator;

// Twelve edges as index pairs: the ring at the low y, the four uprights, then the ring at the high
// y. This table and the triangle table depend on the corner numbering of BoxCorners.
const uint16_t kBoxEdges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 4, 1, 5, 2, 6, 3, 7, 4, 5, 5, 6, 6, 7, 7, 4};
const uint16_t kBoxTriangles[36] = {0, 1, 2, 0, 2, 3, 1, 0, 5, 5, 0, 4, 2, 1, 5, 2, 5, 6,
                                    3, 2, 6, 3, 6, 7, 0, 3, 7, 7, 4, 0, 4, 6, 5, 4, 7, 6};

// Corners 0 to 3 go round the low y face, and corner i + 4 lies straight above corner i.
void BoxCorners(const CVector3& lo, const CVector3& hi, CVector3 out[8]) {
  out[0] = CVector3(lo.x, lo.y, lo.z);
  out[1] = CVector3(hi.x, lo.y, lo.z);
  out[2] = CVector3(hi.x, lo.y, hi.z);
  out[3] = CVector3(lo.x, lo.y, hi.z);
  out[4] = CVector3(lo.x, hi.y, lo.z);
  out[5] = CVector3(hi.x, hi.y, lo.z);
  out[6] = CVector3(hi.x, hi.y, hi.z);
  out[7] = CVector3(lo.x, hi.y, hi.z);
}

// Scaling by 255.5 and truncating maps 0.5 to 127 (from 127.75) and 1.0 to 255. The negated test
// also sends NaN to 0, and both limits are applied before the cast because converting an
// out-of-range float to a byte is undefined.
uint8_t ColourByte(float channel) {
  const float v = channel * 255.5f;
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

}  // namespace

MeshDataPool::MeshDataPool() = default;

MeshDataPool::~MeshDataPool() {
  Release();
}

// Can be called again at any time, since it releases the old storage first; everything built so
// far is then lost. Space is counted in bytes, kVertexBytes for each of maxVertices_, so a format
// half that size fits twice as many vertices. The index buffer holds exactly maxVertices_ indices,
// whatever the format.
void MeshDataPool::Allocate(int maxVertices, int maxObjects) {
  Release();
  maxVertices_ = std::max(maxVertices, kMinVertices);
  maxObjects_ = std::clamp(maxObjects, 1, kMaxObjects);
  vertexBuffer_ = std::make_unique<CVertexBuffer>(false);
  vertexBuffer_->Allocate(kVertexBytes * maxVertices_, VB_RAW, true, true);
  indexBuffer_ = std::make_unique<CAGPIndexBuffer>(false);
  indexBuffer_->SetCount(maxVertices_, true);
  items_ = std::make_unique<CRenderItem[]>(static_cast<size_t>(maxObjects_));
  const int elementCount = kElementsPerObject * maxObjects_;
  elements_ = gElementAllocator.allocate(static_cast<size_t>(elementCount));
  // All records are constructed up front, not on demand, because Release destroys the whole array
  // without asking how many were used.
  for (int i = 0; i < elementCount; ++i) std::construct_at(elements_ + i, nullptr, PRIM_TRIANGLES);
  matrices_ = std::make_unique<Matrix[]>(static_cast<size_t>(maxObjects_));
  // BeginObject hands matrices out without setting them, so identity here and in Reset is what an
  // object gets when its builder sets none.
  for (int i = 0; i < maxObjects_; ++i) matrices_[static_cast<size_t>(i)] = Matrix::Identity();
  if (gConsole) {
    gConsole->print(0, "Allocated memory for NRA effects: %d bytes",
                    32 * maxVertices_ + 52 * maxVertices_ + 1080 * maxObjects_ + 220);
  }
  // Now that the buffers exist, this marks the pool healthy and arms the mapping for the first
  // BeginObject.
  Reset();
}

// Reset has to come first, while the buffers still exist, so that mapped ones are unmapped.
// Afterwards vertexBase_ is null and BeginObject refuses objects until the next Allocate. Calling
// it on an empty pool only advances the frame serial.
void MeshDataPool::Release() {
  Reset();
  if (elements_) {
    const int elementCount = kElementsPerObject * maxObjects_;
    for (int i = 0; i < elementCount; ++i) {
      elements_[i].next = nullptr;
      std::destroy_at(elements_ + i);
    }
    gElementAllocator.deallocate(elements_, static_cast<size_t>(elementCount));
    elements_ = nullptr;
  }
  indexBuffer_.reset();
  vertexBuffer_.reset();
  items_.reset();
  matrices_.reset();
  // Cleared last: the element count passed to deallocate is derived from maxObjects_ and must
  // equal the one used for allocate.
  maxVertices_ = maxObjects_ = 0;
}

// Takes back everything handed out, so item pointers from GetItem or GetLastItem must not be used
// beyond this point: their slots are cleared and given to new objects. The frame serial advances
// even when the pool has no buffers.
void MeshDataPool::Reset() {
  ++frameSerial_;
  if (!vertexBuffer_) return;
  healthy_ = true;
  currentItem_ = nullptr;
  currentElement_ = previousElement_ = nullptr;
  currentMatrix_ = nullptr;
  if (vertexBuffer_->GetMappedPointer()) vertexBuffer_->Unmap();
  if (indexBuffer_->GetMappedPointer()) indexBuffer_->Unmap();
  vertexBuffer_->ResetUpload();
  vertexBuffer_->SetUsedCount(0);
  indexBuffer_->ResetUpload();
  indexBuffer_->SetUsedCount(0);
  // Mapping waits for the first BeginObject, so a frame without objects maps nothing.
  needsMapping_ = true;
  vertexBase_ = nullptr;
  indexBase_ = nullptr;
  // Only the used front part of each array is restored, which is why the counters are zeroed after
  // these loops and not before.
  for (int i = 0; i < matricesUsed_; ++i) matrices_[static_cast<size_t>(i)] = Matrix::Identity();
  for (int i = 0; i < itemsUsed_; ++i) items_[static_cast<size_t>(i)].Reset();
  for (int i = 0; i < elementsUsed_; ++i) elements_[i].Reset(PRIM_TRIANGLES);
  verticesWritten_ = vertexBytesUsed_ = indicesUsed_ = 0;
  itemsUsed_ = elementsUsed_ = matricesUsed_ = 0;
  elementIndexCount_ = 0;
  pickName = 0;
}

// Ends the writing but keeps the items and the counters. Once an object has been started this
// frame, the null bases make BeginObject fail until Reset arms the mapping again.
void MeshDataPool::EndFrame() {
  if (!vertexBuffer_) return;
  if (vertexBuffer_->GetMappedPointer()) vertexBuffer_->Unmap();
  if (indexBuffer_->GetMappedPointer()) indexBuffer_->Unmap();
  vertexBase_ = nullptr;
  indexBase_ = nullptr;
}

// Latches the first failure: one warning is printed, then vertex and index writes do nothing until
// Reset. One object that is too large therefore also stops later ones that would have fitted.
void MeshDataPool::Fail(const char* warning) {
  if (!healthy_) return;
  healthy_ = false;
  if (gConsole) gConsole->print(2, "%s", warning);
}

// Reported at most once per object, as BeginObject re-arms the flag. Unlike Fail it leaves the
// pool healthy, so only the mismatched call is dropped.
void MeshDataPool::DataTypeError() {
  if (!dataTypeReportable_) return;
  dataTypeReportable_ = false;
  if (gConsole) gConsole->print(1, "MeshDataPool error - incorrect data type");
}

// Chooses where this frame's data is written. With mapping disabled, during selection picking, or
// when Map fails, the buffer's own data array is used instead. The two buffers decide separately,
// so one can be mapped while the other is not.
void MeshDataPool::MapWriteBases() {
  needsMapping_ = false;
  const bool mapping = gEngineFeel && gEngineFeel->Enable_AGP_buffer_mapping && !gSelectionPicking;
  vertexBase_ = mapping && vertexBuffer_->Map() ? static_cast<uint8_t*>(vertexBuffer_->GetMappedPointer())
                                                : vertexBuffer_->GetData();
  indexBase_ = mapping && indexBuffer_->Map() ? indexBuffer_->GetMappedPointer() : indexBuffer_->GetIndices();
}

// The caller gives an upper estimate of its vertices, which is checked but not reserved. On false
// no object is open and no EndObject is due. pickName must be set before the call; it marks one
// object and is cleared on failure here or in EndObject.
bool MeshDataPool::BeginObject(int format, int vertexCount) {
  if (needsMapping_ && vertexBuffer_) MapWriteBases();
  dataTypeReportable_ = true;
  format_ = format;
  stride_ = CVertexBuffer::GetVertexSize(format);
  currentElement_ = previousElement_ = nullptr;
  // Computed in 64 bits so a huge count cannot wrap round and pass the test. With a stride of 32,
  // 100 vertices and 640 bytes used, 3840 bytes are needed.
  const int64_t needed = static_cast<int64_t>(stride_) * vertexCount + vertexBytesUsed_;
  if (!vertexBase_ || vertexCount < 0 || needed > static_cast<int64_t>(kVertexBytes) * maxVertices_) {
    Fail("BeginObject failed - no vertex buffer space\n");
    pickName = 0;
    return false;
  }
  // verticesWritten_ adds up vertices of different strides, so only differences inside one object
  // mean anything; the place in the buffer comes from vertexBytesUsed_.
  objectFirstVertex_ = verticesWritten_;
  objectFirstAddress_ = vertexBase_ + vertexBytesUsed_;
  // Components lie in the order position, normal, first and second texture coordinates, colour.
  // With position, normal, first coordinates and colour, the coordinates start at 24 and the
  // colour at 32. The offset of an absent component equals the next one's, but ComponentAddress
  // tests the format flag before using it.
  int running = (format & VB_POSITION) ? 12 : 0;
  if (format & VB_NORMAL) running += 12;
  texCoord0Offset_ = running;
  if (format & VB_TEXCOORD0) running += 8;
  texCoord1Offset_ = running;
  if (format & VB_TEXCOORD1) running += 8;
  colorOffset_ = running;

  CRenderItem* item = nullptr;
  if (itemsUsed_ == maxObjects_) {
    Fail("Insufficient memory for Shaders in NRA effects.");
  } else if (matricesUsed_ == maxObjects_) {
    Fail("Insufficient memory for Matrices in NRA effects.");
  } else {
    item = &items_[static_cast<size_t>(itemsUsed_++)];
    Matrix* matrix = &matrices_[static_cast<size_t>(matricesUsed_++)];
    item->matrix = matrix;
    item->vertexBuffer = vertexBuffer_.get();
    item->rawBase = vertexBytesUsed_;
    item->rawLayout = static_cast<uint16_t>(format);
    item->pickName = pickName;
    currentMatrix_ = matrix;
  }
  if (!item) {
    Fail("BeginObject failed - no shader space\n");
    pickName = 0;
    return false;
  }
  currentItem_ = item;
  // Paired with End in EndObject, so an object that was begun must also be ended.
  if (gRenderQueueCounters.effects) gRenderQueueCounters.effects->Begin();
  return true;
}

CRenderItem* MeshDataPool::GetLastItem() const {
  return itemsUsed_ > 0 ? &items_[static_cast<size_t>(itemsUsed_ - 1)] : nullptr;
}

// The limit counts for the whole pool, so one object may use more than kElementsPerObject while
// others use fewer. The element's indices start where the last finished element's stopped.
bool MeshDataPool::BeginElement(int kind) {
  elementIndexCount_ = 0;
  if (!currentItem_) return false;
  if (elementsUsed_ == kElementsPerObject * maxObjects_) {
    Fail("Insufficient memory for Elements in NRA effects.");
    return false;
  }
  CAGPIndexBufferRange* element = &elements_[elementsUsed_++];
  element->kind = kind;
  element->indexBuffer = indexBuffer_.get();
  element->start = indicesUsed_;
  element->count = 0;
  element->disabled = false;
  element->next = nullptr;
  // The item points to its first element and the rest hang on previousElement_, which the two End
  // methods set. An element must be ended before the next begins, or one of them drops out of the
  // chain.
  if (!currentItem_->primitives) {
    currentItem_->primitives = element;
  } else if (previousElement_) {
    previousElement_->next = element;
  }
  currentElement_ = element;
  elementFirstVertex_ = verticesWritten_;
  return true;
}

// Points into the vertex being assembled, which AddPosition has not counted yet. Texture
// coordinates and colour must therefore be set before the position, and a component left unset
// keeps whatever bytes the buffer held. A full buffer gives null without a message; AddPosition
// reports it.
uint8_t* MeshDataPool::ComponentAddress(int offset, int flag) {
  if (!currentItem_) return nullptr;
  if (!(format_ & flag)) {
    DataTypeError();
    return nullptr;
  }
  if (!healthy_ || !vertexBase_ || vertexBytesUsed_ + stride_ > kVertexBytes * maxVertices_) return nullptr;
  return vertexBase_ + vertexBytesUsed_ + offset;
}

void MeshDataPool::SetTexCoord0(float u, float v) {
  if (uint8_t* p = ComponentAddress(texCoord0Offset_, VB_TEXCOORD0)) {
    const float uv[2] = {u, v};
    std::memcpy(p, uv, sizeof uv);
  }
}

void MeshDataPool::SetTexCoord1(float u, float v) {
  if (uint8_t* p = ComponentAddress(texCoord1Offset_, VB_TEXCOORD1)) {
    const float uv[2] = {u, v};
    std::memcpy(p, uv, sizeof uv);
  }
}

void MeshDataPool::SetColor(float red, float green, float blue, float alpha) {
  if (uint8_t* p = ComponentAddress(colorOffset_, VB_COLOR)) {
    p[0] = ColourByte(red);
    p[1] = ColourByte(green);
    p[2] = ColourByte(blue);
    p[3] = ColourByte(alpha);
  }
}

// Writes the position at the start of the vertex and then moves on to the next one, so this call
// is what completes a vertex.
void MeshDataPool::AddPosition(float x, float y, float z) {
  if (!currentItem_) return;
  if (!(format_ & VB_POSITION)) {
    DataTypeError();
    return;
  }
  if (!healthy_ || !vertexBase_) return;
  if (vertexBytesUsed_ + stride_ > kVertexBytes * maxVertices_) {
    OutOfMemory();
    return;
  }
  const float xyz[3] = {x, y, z};
  std::memcpy(vertexBase_ + vertexBytesUsed_, xyz, sizeof xyz);
  ++verticesWritten_;
  vertexBytesUsed_ += stride_;
}

// Copies the whole block or none of it: a run that does not fit is reported and nothing is
// written.
void MeshDataPool::AddVertices(const void* source, int vertexSize, int count) {
  if (!currentItem_) return;
  // Only whole vertices of the object's own layout: any other size would copy past what was checked.
  if (vertexSize != stride_) {
    DataTypeError();
    return;
  }
  if (!healthy_ || !vertexBase_ || !source || count <= 0) return;
  const int64_t bytes = static_cast<int64_t>(count) * stride_;
  if (vertexBytesUsed_ + bytes > static_cast<int64_t>(kVertexBytes) * maxVertices_) {
    OutOfMemory();
    return;
  }
  std::memcpy(vertexBase_ + vertexBytesUsed_, source, static_cast<size_t>(bytes));
  verticesWritten_ += count;
  vertexBytesUsed_ += static_cast<int>(bytes);
}

void MeshDataPool::WriteIndices(const uint16_t* source, int count, int base, bool sequential) {
  if (!healthy_ || !indexBase_ || !currentElement_) return;
  // Indices beyond the end of the buffer are cut off silently. With maxVertices_ 1024, 1000 used
  // by earlier elements and 10 by this one, at most 14 more are written.
  count = std::min(count, maxVertices_ - (indicesUsed_ + elementIndexCount_));
  if (count <= 0) return;
  uint16_t* out = indexBase_ + indicesUsed_ + elementIndexCount_;
  if (sequential) {
    // Continues after the indices this element already has: a second run of 4 with base 10 writes
    // 14 to 17. Values are stored in 16 bits, so indices reach the first 65536 vertices of an
    // object.
    for (int k = 0; k < count; ++k) out[k] = static_cast<uint16_t>(base + elementIndexCount_ + k);
  } else {
    for (int k = 0; k < count; ++k) out[k] = static_cast<uint16_t>(source[k] + base);
  }
  elementIndexCount_ += count;
}

void MeshDataPool::AddSequentialIndices(int count, int base) {
  WriteIndices(nullptr, count, base, true);
}

// Adding base lets a table numbered from 0 be used for vertices that start later in the object.
void MeshDataPool::AddIndices(const uint16_t* source, int count, int base) {
  if (source) WriteIndices(source, count, base, false);
}

void MeshDataPool::EndElement() {
  if (!currentElement_) return;
  // An element without indices of its own gets one per vertex, in the order written. If the object
  // starts at vertex 100 and the element at 132 with 32 vertices, it gets 32 to 63, since indices
  // count from the object's first vertex.
  if (elementIndexCount_ == 0 && healthy_) {
    AddSequentialIndices(verticesWritten_ - elementFirstVertex_, elementFirstVertex_ - objectFirstVertex_);
  }
  currentElement_->count = elementIndexCount_;
  indicesUsed_ += elementIndexCount_;
  previousElement_ = currentElement_;
  currentElement_ = nullptr;
}

// Here start is a vertex position within the object and not an index position. A count of 0 stands
// for the vertices written since BeginElement. indicesUsed_ stays as it is, so this element takes
// up no index space.
void MeshDataPool::EndElementNonIndexed(int vertexCount) {
  if (!currentElement_) return;
  currentElement_->indexBuffer = nullptr;
  currentElement_->count =
      vertexCount != 0 ? vertexCount : (healthy_ ? verticesWritten_ - elementFirstVertex_ : 0);
  currentElement_->start = elementFirstVertex_ - objectFirstVertex_;
  previousElement_ = currentElement_;
  currentElement_ = nullptr;
}

void MeshDataPool::EndObject(bool setBounds, bool drawNow) {
  if (!currentItem_) return;
  CRenderItem* item = currentItem_;
  // The bounds shrink to the object's first vertex as written, without the matrix, instead of
  // enclosing the whole mesh. The vertex count test ensures that this position was really stored.
  if (setBounds && (format_ & VB_POSITION) && verticesWritten_ > objectFirstVertex_) {
    float p[3];
    std::memcpy(p, objectFirstAddress_, sizeof p);
    item->SetBoundsToPoint(CVector3(p[0], p[1], p[2]));
  }
  // The used parts cover this object before it can be drawn, so a draw now uploads its own vertices.
  vertexBuffer_->SetUsedCount(vertexBytesUsed_);
  indexBuffer_->SetUsedCount(indicesUsed_);
  // An object without elements is neither drawn nor queued, though it keeps its item and matrix
  // until Reset.
  if (item->primitives) {
    if (drawNow) {
      DrawRenderItem(item);
    } else {
      AddToRenderQueue(item);
    }
  }
  currentItem_ = nullptr;
  currentMatrix_ = nullptr;
  currentElement_ = previousElement_ = nullptr;
  if (gRenderQueueCounters.effects) gRenderQueueCounters.effects->End();
  pickName = 0;
}

// base must be the number of vertices already in the object; it is advanced by segments so that
// calls can follow one another. With 32 segments the points are 11.25 degrees apart, and the line
// loop closes the circle without repeating the first point.
void MeshDataPool::AddCircleLoop(int segments, float radius, int& base, float z) {
  if (!BeginElement(PRIM_LINE_LOOP)) return;
  for (int i = 0; i < segments; ++i) {
    const float a = static_cast<float>(i) * 360.0f / static_cast<float>(segments) * kDegrees;
    AddPosition(radius * std::cos(a), radius * std::sin(a), z);
  }
  AddSequentialIndices(segments, base);
  base += segments;
  EndElement();
}

int MeshDataPool::GetBufferMemory() const {
  if (!vertexBuffer_) return 0;
  return vertexBuffer_->GetGLSize() + indexBuffer_->GetGLSize();
}

// position counts through the pool's whole index buffer, not within one element; outside the
// buffer the answer is 0.
uint16_t MeshDataPool::GetIndex(int position) const {
  if (!indexBuffer_ || position < 0 || position >= maxVertices_) return 0;
  const uint16_t* indices = indexBase_ ? indexBase_ : indexBuffer_->GetIndices();
  return indices ? indices[position] : 0;
}

// ---- ready-made outlines

bool MeshDataPool::BeginOutline(int format, int vertexCount, const Vector& colour, const Matrix& matrix) {
  // Matrix and colour belong to the new item, so they can be set only once BeginObject has
  // succeeded.
  if (!BeginObject(format, vertexCount)) return false;
  *currentMatrix_ = matrix;
  currentItem_->SetConstantColour(colour.x, colour.y, colour.z, colour.w);
  return true;
}

// indices are numbered from the element's own first point, and offset shifts them to the object's
// numbering: after 3 earlier vertices, 0, 1, 2 become 3, 4, 5. With null indices EndElement joins
// the points in order.
void MeshDataPool::IndexedElement(int kind, const CVector3* points, int count, const uint16_t* indices,
                                  int indexCount) {
  if (!BeginElement(kind)) return;
  const int offset = elementFirstVertex_ - objectFirstVertex_;
  for (int i = 0; i < count; ++i) AddPosition(points[i]);
  if (indices) AddIndices(indices, indexCount, offset);
  EndElement();
}

const CRenderItem* MeshDataPool::GetItem(int index) const {
  return index >= 0 && index < itemsUsed_ ? &items_[static_cast<size_t>(index)] : nullptr;
}

void MeshDataPool::AddWireBox(const CBoundingBox& box, const Vector& colour, const Matrix& matrix,
                              float lineWidth) {
  AddWireBoxFromCorners(CVector3(box.min.x, box.min.y, box.min.z), CVector3(box.max.x, box.max.y, box.max.z),
                        colour, matrix, lineWidth);
}

void MeshDataPool::AddWireBoxFromCorners(const CVector3& low, const CVector3& high, const Vector& colour,
                                         const Matrix& matrix, float lineWidth) {
  if (!BeginOutline(VB_POSITION, 8, colour, matrix)) return;
  currentItem_->lineWidth = lineWidth;
  CVector3 corners[8];
  BoxCorners(low, high, corners);
  IndexedElement(PRIM_LINES, corners, 8, kBoxEdges, 24);
  EndOutline();
}

void MeshDataPool::AddSolidBox(const CBoundingBox& box, const Vector& colour, const Matrix& matrix) {
  if (!BeginOutline(VB_POSITION, 8, colour, matrix)) return;
  CVector3 corners[8];
  BoxCorners(CVector3(box.min.x, box.min.y, box.min.z), CVector3(box.max.x, box.max.y, box.max.z), corners);
  IndexedElement(PRIM_TRIANGLES, corners, 8, kBoxTriangles, 36);
  EndOutline();
}

void MeshDataPool::AddAxisCross(float size, const Vector& colour, const Matrix& matrix) {
  if (size < 0.1f) return;
  if (!BeginOutline(VB_POSITION, kOutlineVertices, colour, matrix)) return;
  const CVector3 points[6] = {{-size, 0, 0}, {size, 0, 0},  {0, -size, 0},
                              {0, size, 0},  {0, 0, -size}, {0, 0, size}};
  IndexedElement(PRIM_LINES, points, 6, nullptr, 0);
  EndOutline();
}

// Each meridian loop is a full circle, so spreading them over 180 degrees covers the sphere: 4
// meridians stand at 0, 45, 90 and 135. A count of zero or less skips its loop, and with it the
// division.
void MeshDataPool::AddWireSphere(float radius, const Vector& colour, const Matrix& matrix, int meridians,
                                 int parallels) {
  if (radius < 0.1f) return;
  if (!BeginOutline(VB_POSITION, kOutlineVertices, colour, matrix)) return;
  constexpr int kPoints = 32;
  constexpr float kStep = 11.25f * kDegrees;
  CVector3 points[kPoints];
  for (int i = 0; i < meridians; ++i) {
    const float turn = static_cast<float>(i) * 180.0f / static_cast<float>(meridians) * kDegrees;
    for (int k = 0; k < kPoints; ++k) {
      const float a = static_cast<float>(k) * kStep;
      const float horizontal = radius * std::cos(a);
      points[k] = CVector3(horizontal * std::cos(turn), radius * std::sin(a), -horizontal * std::sin(turn));
    }
    IndexedElement(PRIM_LINE_LOOP, points, kPoints, nullptr, 0);
  }
  for (int j = 1; j <= parallels; ++j) {
    // The heights leave out the poles: with radius 10 and 3 parallels they are -5, 0 and 5, and
    // the outer two have a radius of about 8.66. The max keeps a rounding error from putting a
    // negative number under the root.
    const float h = radius * (2.0f * static_cast<float>(j) / static_cast<float>(parallels + 1) - 1.0f);
    const float r = std::sqrt(std::max(radius * radius - h * h, 0.0f));
    for (int k = 0; k < kPoints; ++k) {
      const float a = static_cast<float>(k) * kStep;
      points[k] = CVector3(r * std::cos(a), h, r * std::sin(a));
    }
    IndexedElement(PRIM_LINE_LOOP, points, kPoints, nullptr, 0);
  }
  EndOutline();
}

void MeshDataPool::AddCoordinateFrame(const Matrix& matrix, float size) {
  if (!BeginObject(VB_POSITION | VB_COLOR, kOutlineVertices)) return;
  *currentMatrix_ = matrix;
  if (BeginElement(PRIM_LINES)) {
    const CVector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const CVector3 across[3] = {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}};
    // Each axis uses its unit vector as its colour, so x is red, y green and z blue. Its four
    // vertices are the tip, the origin and two arrowhead ends; for the third axis b is 8 and the
    // lines are 8-9, 8-10 and 8-11. Base 0 is right because this is the object's only element.
    for (int a = 0; a < 3; ++a) {
      const CVector3 tip = axes[a] * size;
      const CVector3 head = axes[a] * (0.9f * size);
      const CVector3 side = across[a] * (0.1f * size);
      const CVector3 points[4] = {tip, CVector3(0, 0, 0), head + side, head - side};
      for (const CVector3& p : points) {
        SetColor(axes[a].x, axes[a].y, axes[a].z, 1.0f);
        AddPosition(p);
      }
      const int b = 4 * a;
      const uint16_t pairs[6] = {static_cast<uint16_t>(b), static_cast<uint16_t>(b + 1),
                                 static_cast<uint16_t>(b), static_cast<uint16_t>(b + 2),
                                 static_cast<uint16_t>(b), static_cast<uint16_t>(b + 3)};
      AddIndices(pairs, 6, 0);
    }
    EndElement();
  }
  EndOutline();
}

// Draws a thin spindle along v. For v = (10, 0, 0) it runs from x = -0.5 to 10, with side points
// 0.5 away on y and z.
void MeshDataPool::AddBoneShape(const Matrix& matrix, const CVector3& v, const Vector& colour) {
  if (!BeginOutline(VB_POSITION, kOutlineVertices, colour, matrix)) return;
  const CVector3 points[6] = {v * -0.05f,
                              CVector3(v.y, v.x, v.z) * 0.05f,
                              v,
                              CVector3(v.y, v.x, v.z) * -0.05f,
                              CVector3(v.y, v.z, v.x) * 0.05f,
                              CVector3(v.y, v.z, v.x) * -0.05f};
  // One closed line passes through both flat outlines, 0-1-2-3 and 0-4-2-5, which share the two
  // end points.
  const uint16_t loop[8] = {0, 1, 2, 3, 0, 4, 2, 5};
  IndexedElement(PRIM_LINE_LOOP, points, 6, loop, 8);
  EndOutline();
}

// The cone opens along +z and halfAngle is in degrees: at 45 the radius equals the distance, so
// 100 away it is 100.
void MeshDataPool::AddSpotLightShape(float nearDistance, float farDistance, float halfAngle,
                                     const Vector& colour, const Matrix& matrix) {
  if (!BeginOutline(VB_POSITION, kOutlineVertices, colour, matrix)) return;
  const float spread = std::tan(halfAngle * kDegrees);
  const float farRadius = spread * farDistance;
  CVector3 rays[9];
  uint16_t rayIndices[16];
  rays[0] = CVector3(0, 0, 0);
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * 45.0f * kDegrees;
    rays[i + 1] = CVector3(farRadius * std::cos(a), farRadius * std::sin(a), farDistance);
    rayIndices[2 * i] = 0;
    rayIndices[2 * i + 1] = static_cast<uint16_t>(i + 1);
  }
  IndexedElement(PRIM_LINES, rays, 9, rayIndices, 16);
  // The rays took 9 vertices, the apex and 8 rim points. The two circles below move base on to 41
  // and then 73.
  int base = 9;
  AddCircleLoop(32, farRadius, base, farDistance);
  AddCircleLoop(32, spread * nearDistance, base, nearDistance);
  CVector3 body[16];
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * 45.0f * kDegrees;
    body[2 * i] = CVector3(3 * std::cos(a), 3 * std::sin(a), -4);
    body[2 * i + 1] = CVector3(3 * std::cos(a), 3 * std::sin(a), 0);
  }
  IndexedElement(PRIM_LINES, body, 16, nullptr, 0);
  // IndexedElement does not know about base, so the 16 body vertices are added by hand; without
  // this the last circle would be joined to the wrong points.
  base += 16;
  AddCircleLoop(32, 3.0f, base, 0.0f);
  EndOutline();
}

// A body from z = 0 to 20, a pyramid reaching out to z = -5 whose far corners the lens loop
// connects, and two eight-sided reels standing on top in the x = 0 plane.
void MeshDataPool::AddCameraShape(const Vector& colour, const Matrix& matrix) {
  if (!BeginOutline(VB_POSITION, kOutlineVertices, colour, matrix)) return;
  const CVector3 rays[8] = {{0, 0, 0}, {-5, 5, -5}, {0, 0, 0}, {5, 5, -5},
                            {0, 0, 0}, {5, -5, -5}, {0, 0, 0}, {-5, -5, -5}};
  IndexedElement(PRIM_LINES, rays, 8, nullptr, 0);
  const CVector3 front[4] = {{-5, 7, 0}, {5, 7, 0}, {5, -7, 0}, {-5, -7, 0}};
  IndexedElement(PRIM_LINE_LOOP, front, 4, nullptr, 0);
  const CVector3 back[4] = {{-5, 7, 20}, {5, 7, 20}, {5, -7, 20}, {-5, -7, 20}};
  IndexedElement(PRIM_LINE_LOOP, back, 4, nullptr, 0);
  CVector3 joins[8];
  for (int i = 0; i < 4; ++i) {
    joins[2 * i] = front[i];
    joins[2 * i + 1] = back[i];
  }
  IndexedElement(PRIM_LINES, joins, 8, nullptr, 0);
  const CVector3 lens[4] = {{-5, 5, -5}, {5, 5, -5}, {5, -5, -5}, {-5, -5, -5}};
  IndexedElement(PRIM_LINE_LOOP, lens, 4, nullptr, 0);
  for (const float z : {5.0f, 15.0f}) {
    CVector3 reel[8];
    for (int i = 0; i < 8; ++i) {
      const float a = static_cast<float>(i) * 45.0f * kDegrees;
      reel[i] = CVector3(0, 12 + 4 * std::sin(a), z + 4 * std::cos(a));
    }
    IndexedElement(PRIM_LINE_LOOP, reel, 8, nullptr, 0);
  }
  EndOutline();
}

void MeshDataPool::AddFlagShape(const Vector& colour, const Matrix& matrix) {
  if (!BeginOutline(VB_POSITION, kOutlineVertices, colour, matrix)) return;
  const CVector3 pennant[3] = {{0, 10, 0}, {0, 6, 0}, {5, 8, 0}};
  // The same triangle in both windings, so the pennant shows from either side when back faces are
  // culled.
  const uint16_t twoSided[6] = {0, 1, 2, 0, 2, 1};
  IndexedElement(PRIM_TRIANGLES, pennant, 3, twoSided, 6);
  // A fan does not close itself, so the last point repeats the first rim point after the apex to
  // complete the cone.
  const CVector3 base[10] = {{0, 2, 0}, {-3, 0, 0}, {-2, 0, 2}, {0, 0, 3},   {2, 0, 2},
                             {3, 0, 0}, {2, 0, -2}, {0, 0, -3}, {-2, 0, -2}, {-3, 0, 0}};
  IndexedElement(PRIM_TRIANGLE_FAN, base, 10, nullptr, 0);
  const CVector3 pole[2] = {{0, 2, 0}, {0, 10, 0}};
  IndexedElement(PRIM_LINES, pole, 2, nullptr, 0);
  EndOutline();
}

void MeshDataPool::AddGridShape(const Vector& colour, const Matrix& matrix, float cellSize, int cells) {
  if (cells < 0) return;
  if (!BeginOutline(VB_POSITION, kOutlineVertices, colour, matrix)) return;
  if (BeginElement(PRIM_LINES)) {
    // The grid is centred on the origin in the y = 0 plane. With 4 cells of size 10, half is 20
    // and lines lie at -20, -10, 0, 10 and 20 in both directions, 20 vertices in all.
    const float half = cellSize * static_cast<float>(cells) * 0.5f;
    for (int i = 0; i <= cells; ++i) {
      const float at = -half + cellSize * static_cast<float>(i);
      AddPosition(at, 0, -half);
      AddPosition(at, 0, half);
      AddPosition(-half, 0, at);
      AddPosition(half, 0, at);
    }
    EndElement();
  }
  EndOutline();
}

// ---- the two pools of the run

void AllocateMeshDataPools() {
  // Without the global settings the pools stay empty and BeginObject returns false. The extra
  // thousands go to the effects pool alone: 8 plus 2 extra gives 10240 vertices.
  if (!gGlobalFeel) return;
  const int extra = gRenderingFeel ? gRenderingFeel->Extra_thousands_of_vertices_for_effects : 0;
  const int objects = gGlobalFeel->Maximum_number_of_effects_per_frame;
  gMeshEffects.Allocate((gGlobalFeel->Thousands_effects_vertices_per_frame + extra) * kVerticesPerThousand,
                        objects);
  gMeshParticles.Allocate(gGlobalFeel->Thousands_particle_vertices_per_frame * kVerticesPerThousand, objects);
}

// Takes the extra amount from the caller instead of the rendering settings. All objects in the
// effects pool are lost and pointers to its items become invalid; the particle pool is not
// touched.
void ReallocateEffectsPool(int extraThousands) {
  if (!gGlobalFeel) return;
  gMeshEffects.Release();
  gMeshEffects.Allocate(
      (gGlobalFeel->Thousands_effects_vertices_per_frame + extraThousands) * kVerticesPerThousand,
      gGlobalFeel->Maximum_number_of_effects_per_frame);
}

// The pools are globals, so without this call their buffers would last until static destruction at
// exit.
void ReleaseMeshDataPools() {
  gMeshEffects.Release();
  gMeshParticles.Release();
}
