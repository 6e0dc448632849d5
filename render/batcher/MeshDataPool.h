#pragma once
// MeshDataPool: the immediate geometry batcher. Code that draws transient geometry every frame (effects,
// particles, decals, blob shadows, trails, editor and debug outlines) writes vertices and 16-bit indices
// into a pool object by object; each object becomes one render item with its own transform, render state
// and primitive records ("elements"), queued or drawn at once. All memory is reserved by Allocate and
// reused after every Reset; the log calls it "NRA effects".
//
// A client's object: set pickName if wanted; BeginObject; configure GetCurrentItem (blend mode, effect,
// colour, flags); for each element BeginElement, the vertex writers (a vertex's other components before
// its position, which completes it), optional indices, then EndElement or EndElementNonIndexed; finally
// EndObject (also after a BeginElement that failed).
//
// Capacity failures are warnings logged once per frame; the first one makes the pool unhealthy and
// later writes of the frame are skipped. Objects already written stay drawable. A component missing from
// the object's format is the error "MeshDataPool error - incorrect data type", once per object.
//
// Frame: Reset (render-queue reset), objects, EndFrame (flush start), the queued items are drawn. Main
// thread only, with the GL context current.

#include <cstdint>
#include <memory>

#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"

class CAGPIndexBuffer;
class CAGPIndexBufferRange;
class CRenderItem;
class CVertexBuffer;

class MeshDataPool {
 public:
  static constexpr int kVertexBytes = 32;        // bytes reserved per vertex of capacity
  static constexpr int kElementsPerObject = 16;  // primitive records per object of capacity
  static constexpr int kMaxObjects = 2000;
  static constexpr int kMinVertices = 4;

  MeshDataPool();
  ~MeshDataPool();
  MeshDataPool(const MeshDataPool&) = delete;
  MeshDataPool& operator=(const MeshDataPool&) = delete;

  // Releases, then reserves maxVertices (at least 4) vertices of 32 bytes and as many indices, and
  // maxObjects (clamped to 1..2000) items with 16 elements and a matrix each; logs "Allocated memory for
  // NRA effects: %d bytes" (32 V + 52 V + 1080 R + 220); then resets.
  void Allocate(int maxVertices, int maxObjects);
  // Resets, then frees the storage.
  void Release();
  bool IsAllocated() const { return vertexBuffer_ != nullptr; }
  // Starts a frame: healthy, nothing used, used matrices identity, used items and elements reset.
  void Reset();
  // Unmaps the buffers before anything is drawn; objects can be opened again only after the next Reset.
  void EndFrame();

  // Opens an object of the vertex format (VB_POSITION, VB_NORMAL, VB_TEXCOORD0, VB_TEXCOORD1, VB_COLOR)
  // that declares vertexCount vertices; false (nothing to end) when there is no room.
  bool BeginObject(int format, int vertexCount);
  // Opens an element (primitive kind) in the open object; false when no element is left.
  bool BeginElement(int kind);
  // Components of the vertex about to be written; colour channels 0..1 are stored as bytes.
  void SetTexCoord0(float u, float v);
  void SetTexCoord1(float u, float v);
  void SetColor(float red, float green, float blue, float alpha);
  // Writes the vertex's position and completes it.
  void AddPosition(float x, float y, float z);
  void AddPosition(const CVector3& p) { AddPosition(p.x, p.y, p.z); }
  // Appends count ready-made vertices of vertexSize bytes each; a size other than the format's stride
  // is refused as a data-type error.
  void AddVertices(const void* source, int vertexSize, int count);
  // Indices base + n + k (n the indices of the element so far), cut at the index capacity.
  void AddSequentialIndices(int count, int base);
  // source[k] + base, cut at the index capacity.
  void AddIndices(const uint16_t* source, int count, int base);
  // Closes the element; without indices of its own it gets one index per vertex written since it began.
  void EndElement();
  // Closes the element as a draw of vertexCount vertices (0: all since it began) without indices.
  void EndElementNonIndexed(int vertexCount);
  // Closes the object: with setBounds the item's bounds become its first vertex's position; an object
  // with an element is drawn now or queued, one without is neither.
  void EndObject(bool setBounds, bool drawNow);
  // A line-loop element of `segments` points on a circle of the radius at height z; base is the number
  // of vertices already written for the object and grows by segments.
  void AddCircleLoop(int segments, float radius, int& base, float z);

  // Bytes of GL storage of the vertex and index buffers.
  int GetBufferMemory() const;

  // ---- ready-made outlines: each a whole object with the matrix and colour, queued with bounds
  void AddWireBox(const CBoundingBox& box, const Vector& colour, const Matrix& matrix, float lineWidth);
  void AddWireBoxFromCorners(const CVector3& low, const CVector3& high, const Vector& colour,
                             const Matrix& matrix, float lineWidth);
  void AddSolidBox(const CBoundingBox& box, const Vector& colour, const Matrix& matrix);
  void AddAxisCross(float size, const Vector& colour, const Matrix& matrix);
  void AddWireSphere(float radius, const Vector& colour, const Matrix& matrix, int meridians, int parallels);
  void AddCoordinateFrame(const Matrix& matrix, float size);
  void AddBoneShape(const Matrix& matrix, const CVector3& bone, const Vector& colour);
  void AddSpotLightShape(float nearDistance, float farDistance, float halfAngle, const Vector& colour,
                         const Matrix& matrix);
  void AddCameraShape(const Vector& colour, const Matrix& matrix);
  void AddFlagShape(const Vector& colour, const Matrix& matrix);
  void AddGridShape(const Vector& colour, const Matrix& matrix, float cellSize, int cells);

  // The open object's item and matrix (null when none is open).
  CRenderItem* GetCurrentItem() const { return currentItem_; }
  // The item of the object opened last this frame, also after it ended (a shape's item, to change its
  // state before the flush); null after Reset.
  CRenderItem* GetLastItem() const;
  Matrix* GetCurrentMatrix() const { return currentMatrix_; }
  bool IsHealthy() const { return healthy_; }
  int GetVertexCapacity() const { return maxVertices_; }
  int GetObjectCapacity() const { return maxObjects_; }
  int GetVerticesWritten() const { return verticesWritten_; }
  int GetVertexBytesUsed() const { return vertexBytesUsed_; }
  int GetIndicesUsed() const { return indicesUsed_; }
  int GetItemsUsed() const { return itemsUsed_; }
  // Counts the resets (frames) of the pool: clients that spread work over frames tell them apart by it.
  uint32_t GetFrameSerial() const { return frameSerial_; }
  // One of the items used so far (0 .. GetItemsUsed() - 1); null outside.
  const CRenderItem* GetItem(int index) const;
  CVertexBuffer* GetVertexBuffer() const { return vertexBuffer_.get(); }
  CAGPIndexBuffer* GetIndexBuffer() const { return indexBuffer_.get(); }
  // The index at a position of this frame's index storage.
  uint16_t GetIndex(int position) const;

  int32_t pickName = 0;  // taken by the next object's item; cleared by EndObject and a failed BeginObject

 private:
  // Logs the capacity warning when healthy and makes the pool unhealthy.
  void Fail(const char* warning);
  void OutOfMemory() { Fail("MeshDataPool warning - out of memory"); }
  void DataTypeError();
  // The write address of the component of the vertex about to be written, null when it cannot be.
  uint8_t* ComponentAddress(int offset, int flag);
  void WriteIndices(const uint16_t* source, int count, int base, bool sequential);
  void MapWriteBases();
  // Opens an outline object: format VB_POSITION (or the given), the matrix and the colour on the item.
  bool BeginOutline(int format, int vertexCount, const Vector& colour, const Matrix& matrix);
  void EndOutline() { EndObject(true, false); }
  void IndexedElement(int kind, const CVector3* points, int count, const uint16_t* indices, int indexCount);

  std::unique_ptr<CVertexBuffer> vertexBuffer_;
  std::unique_ptr<CAGPIndexBuffer> indexBuffer_;
  std::unique_ptr<CRenderItem[]> items_;
  CAGPIndexBufferRange* elements_ = nullptr;  // constructed in place; see Release
  std::unique_ptr<Matrix[]> matrices_;
  int maxVertices_ = 0;
  int maxObjects_ = 0;

  int verticesWritten_ = 0;
  int vertexBytesUsed_ = 0;
  int indicesUsed_ = 0;
  int itemsUsed_ = 0;
  int elementsUsed_ = 0;
  int matricesUsed_ = 0;

  int format_ = 0;
  int stride_ = 0;
  int texCoord0Offset_ = 0;
  int texCoord1Offset_ = 0;
  int colorOffset_ = 0;
  int objectFirstVertex_ = 0;
  uint8_t* objectFirstAddress_ = nullptr;
  CRenderItem* currentItem_ = nullptr;
  Matrix* currentMatrix_ = nullptr;
  CAGPIndexBufferRange* currentElement_ = nullptr;
  CAGPIndexBufferRange* previousElement_ = nullptr;
  int elementFirstVertex_ = 0;
  int elementIndexCount_ = 0;

  uint8_t* vertexBase_ = nullptr;
  uint16_t* indexBase_ = nullptr;
  uint32_t frameSerial_ = 1;
  bool healthy_ = true;
  bool dataTypeReportable_ = true;
  bool needsMapping_ = true;
};

// The effects pool (almost every client) and the particle pool (particle systems). Empty until start-up
// phase 4 allocates them; released at shutdown.
extern MeshDataPool gMeshEffects;
extern MeshDataPool gMeshParticles;

// Start-up phase 4: the effects pool with (Thousands_effects_vertices_per_frame +
// Extra_thousands_of_vertices_for_effects) x 1024 vertices and the particle pool with
// Thousands_particle_vertices_per_frame x 1024, both with Maximum_number_of_effects_per_frame objects.
void AllocateMeshDataPools();
// The effects pool again with extraThousands as the Rendering part of its size.
void ReallocateEffectsPool(int extraThousands);
// The release: the effects pool, then the particle pool.
void ReleaseMeshDataPools();
