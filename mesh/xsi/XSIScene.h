#pragma once
// The dotXSI import: CXSIScene reads one dotXSI text file into a table of materials and a tree of
// CXSIModel nodes (transforms, base poses, function curves, meshes, envelope weights), then hands the
// content on as scene-wide vertices, triangles, node records and texture batches (the mesh cache), or
// as an animation set (the animation manager).
//
// The file is outside data. Every count read from it is checked against the bytes left before anything
// is allocated, every index against the list it indexes, and nesting and model numbers are bounded; the
// first fault stops the parse, which then reports false with a message naming the file, the template
// and the line (GetError, logged by Load and by the importers).
//
// Main thread: the dotXSI version and the animation-only flag are plain process-wide values.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "mesh/MeshData.h"
#include "mesh/animation/AnimSource.h"

class CAnimationSet;
class CXSIScene;
class CXSIModel;

// The version number of the last file whose header was read ("xsi 0300txt" gives 300); 1 at start.
int GetXSIVersion();
void SetXSIVersion(int version);
// True for files of version 3.00 and later (a version above 299).
inline bool IsXSI300() {
  return GetXSIVersion() > 299;
}
// Animation-only mode: Load parses animations only (no meshes, materials or envelopes).
void SetXSIAnimationOnlyMode(bool on);
bool GetXSIAnimationOnlyMode();

// The stream being parsed with its name and size, and the first fault met.
class CXSIStream {
 public:
  CXSIStream(std::FILE* file, const char* name);

  std::FILE* file;
  std::string name;

  // Records the first fault (later ones are dropped) at the stream's current position; returns false
  // so that a reader can `return in.Fail(...)`.
  bool Fail(const char* templateName, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // The same at a position remembered earlier (a group found faulty when the mesh is built).
  bool FailAt(long position, const char* templateName, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  bool Failed() const { return failed_; }
  // "<file>, line <n>, <template>: <what>"; empty while nothing failed.
  const std::string& GetError() const { return error_; }

  // True when `count` items of `numbersPerItem` numbers each can still stand in the bytes left (every
  // number takes at least a digit and a separator); otherwise a fault naming the count.
  bool CountFits(int64_t count, int64_t numbersPerItem, const char* templateName, const char* what);
  // Reads an int / float / token / quoted string, or records a fault naming what was expected.
  bool Int(int& out, const char* templateName, const char* what);
  bool Float(float& out, const char* templateName, const char* what);
  bool Floats(float* out, int count, const char* templateName, const char* what);
  bool Token(std::string& out, const char* templateName, const char* what);
  bool Quoted(std::string& out, const char* templateName, const char* what);
  bool Expect(const char* text, const char* templateName);
  // Skips a template from its name to its closing brace; a fault when the file ends first.
  bool SkipTemplate(const char* templateName);
  bool AtEnd();
  // The 1-based line of a byte position.
  int LineAt(long position);

 private:
  bool failed_ = false;
  std::string error_;
  long size_ = 0;
};

// A vertex of the import: position (w = 1), lightmap UV, texture UV, normal and a trailing int (-1).
struct CMeshVertex {
  float x = 0, y = 0, z = 0, w = 1;
  float lu = 0, lv = 0;
  float u = 0, v = 0;
  float nx = 0, ny = 0, nz = 0;
  int32_t tail = -1;
  // Position, normal and both UVs exactly equal; w and the tail are not compared.
  bool operator==(const CMeshVertex& o) const {
    return x == o.x && y == o.y && z == o.z && nx == o.nx && ny == o.ny && nz == o.nz && u == o.u &&
           v == o.v && lu == o.lu && lv == o.lv;
  }
};

// ---- curves

// One key: time, up to three values, in-tangents and out-tangents (ten floats).
struct CXSIKey {
  float time = 0;
  float value[3] = {0, 0, 0};
  float inTangent[3] = {0, 0, 0};
  float outTangent[3] = {0, 0, 0};
};

class CXSIFCurve {
 public:
  enum EType : int32_t {
    ROTATION_XYZ = 0,
    ROTATION_X,
    ROTATION_Y,
    ROTATION_Z,
    TRANSLATION_XYZ = 4,
    TRANSLATION_X,
    TRANSLATION_Y,
    TRANSLATION_Z,
    SCALING_XYZ = 8,
    SCALING_X,
    SCALING_Y,
    SCALING_Z,
    SHPANIM = 12,
    OTHER = 13
  };
  enum EInterpolation : int32_t { HERMITE = 0, LINEAR = 1 };
  // The type code of a parameter text ("ROTATION-X" gives 1; unknown texts 13).
  static int32_t TypeOf(const std::string& parameter);

  // Reads one SI_FCurve after its "SI_FCurve" token. An unknown interpolation ends the reading early
  // with false (the rest stays in the stream, no keys); malformed numbers or counts are faults.
  bool Read(CXSIStream& in);
  void ScaleTimes(float factor);
  int32_t GetKeyCount() const { return static_cast<int32_t>(keys.size()); }

  std::string objectName;
  int32_t interpolation = HERMITE;
  int32_t type = OTHER;
  std::vector<CXSIKey> keys;
};

class CXSIFCurveSet {
 public:
  // Room for loose SI_FCurve templates of 3.00 files; further loose curves are read and dropped.
  static constexpr int kLooseCurveRoom = 9;

  // Reads an SI_TransformAnimation after its token: its curves with keys replace the set's.
  bool ReadTransformAnimation(CXSIStream& in);
  // Reads a loose SI_FCurve; kept while the set has room (3.00 files), read and dropped otherwise.
  bool ReadFCurve(CXSIStream& in, bool keep);
  void ScaleKeyTimes(float factor);
  // Replaces the curves by merged rotation, translation and scaling curves (types 0, 4, 8) made from
  // the per-component ones; a missing component takes its value from `defaults`.
  void MergeComponents(const Matrix& defaults);
  // One triple (any source may be null); false when all three are missing.
  static bool MergeCurve(const CXSIFCurve* x, const CXSIFCurve* y, const CXSIFCurve* z, int32_t type,
                         const float defaults[3], CXSIFCurve& out);

  std::string name;
  std::vector<CXSIFCurve> curves;
};

// ---- mesh geometry

struct CXSIUVSet {
  std::string name;
  std::vector<float> uv;  // (u, v) pairs
  int32_t GetCount() const { return static_cast<int32_t>(uv.size() / 2); }
};

class CXSIShape {
 public:
  static constexpr int kUVSlots = 256;
  // Reads an SI_Shape after its token.
  bool Read(CXSIStream& in);

  std::string name;
  std::vector<Vector> positions;
  std::vector<CVector3> normals;
  std::array<std::unique_ptr<CXSIUVSet>, kUVSlots> uvSets;
  int32_t lightmapSet = -1;
};

class CXSITriangleList {
 public:
  // Reads an SI_TriangleList / SI_PolygonList (triangulated as fans) after its token.
  bool Read(CXSIStream& in);
  bool ReadPolygons(CXSIStream& in);
  // The body-part flag of a group name: 1 "Head", 2 "ArmL", 3 "ArmR", 4 "LegL", 5 "LegR", 6 "Special".
  static uint8_t BodyPartOf(const std::string& name);

  int32_t triangleCount = 0;
  std::string materialName;
  uint8_t bodyPart = 0;
  std::vector<int32_t> positionIndices;
  std::vector<int32_t> normalIndices;
  std::array<std::vector<int32_t>, CXSIShape::kUVSlots> uvIndices;
  long filePosition = 0;  // where the template began, for faults found when the mesh is built
  const char* templateName = "SI_TriangleList";
};

class CXSIShapeAnimation {
 public:
  // Reads an SI_ShapeAnimation after its token; key shapes start as copies of the base shape.
  bool Read(CXSIStream& in);

  std::string name;
  std::vector<std::unique_ptr<CXSIShape>> keyShapes;
  const CXSIShape* baseShape = nullptr;
  CXSIFCurve curve;
};

class CXSIMesh {
 public:
  // Reads an SI_Mesh after its token. With `shapesOnly` (animation-only mode) only the base shape and
  // the shape animation are read; the triangle lists and every other template are skipped.
  bool Read(CXSIStream& in, bool shapesOnly = false);
  // Positions as points and normals by the 3 x 3 part (not normalised).
  void Transform(const Matrix& matrix);
  // Orders the groups by texture, welds the corners into vertices, remaps the key shapes. False (a
  // fault recorded) for an index outside its list.
  bool Build(const CXSIScene& scene, CXSIStream& in);

  int32_t GetVertexCount() const { return static_cast<int32_t>(vertices.size()); }
  int32_t GetTriangleCount() const { return static_cast<int32_t>(triangleFlags.size()); }

  std::string name;
  CXSIShape baseShape;
  std::vector<CXSITriangleList> groups;
  CXSIShapeAnimation shapeAnimation;
  std::vector<int32_t> groupOrder;
  std::vector<CMeshVertex> vertices;
  std::vector<int32_t> triangles;  // three per triangle, indices into vertices
  std::vector<uint8_t> triangleFlags;
  std::vector<int32_t> positionMap;
  std::vector<int32_t> normalMap;
  bool enveloped = false;
};

// ---- models

struct CXSILight {
  std::string name;
  int32_t kind = 0;
  Vector vectors[4];
  float values[2] = {0, 0};
};

struct CXSICamera {
  std::string name;
  float position[3] = {0, 0, 0};
  float interest[3] = {0, 0, 0};
  float roll = 0, fieldOfView = 0, nearPlane = 0, farPlane = 0;
};

// Row-vector matrices: composition (scaling, Euler degrees X then Y then Z, translation) and its
// inverse, the products and the inverse the base poses use.
Matrix XSIComposeSRT(const Vector& scaling, const Vector& rotation, const Vector& translation);
void XSIDecomposeSRT(const Matrix& matrix, Vector& scaling, Vector& rotation);
Matrix XSIMultiply(const Matrix& a, const Matrix& b);
// Adjugate over the determinant (expanded along the fourth column; below 1e-12 counts as 1).
Matrix XSIInverse(const Matrix& m);

class CXSIModel {
 public:
  // Deeper nesting, or more models in one file, is refused.
  static constexpr int kMaxDepth = 256;
  static constexpr int kMaxModels = 4096;

  CXSIModel() = default;
  ~CXSIModel();
  CXSIModel(const CXSIModel&) = delete;
  CXSIModel& operator=(const CXSIModel&) = delete;

  // Depth first: this model, its children, its next siblings; exactly equal names.
  CXSIModel* FindByName(const char* name);
  // On the root: reads an SI_Model as the last child (a camera model is dropped).
  bool ReadTopLevel(CXSIScene& scene, CXSIStream& in);
  // Reads one SI_Model after its token; `camera` is set for a camera model.
  bool Read(CXSIScene& scene, CXSIStream& in, int depth, bool& camera);
  // Builds the meshes and numbers their vertices and triangles across the tree (full parse only).
  bool PrepareMeshes(const CXSIScene& scene, CXSIStream& in);
  // Reads one SI_Envelope's weights onto this deformer for the enveloped model.
  bool ReadEnvelope(CXSIStream& in, CXSIModel& enveloped);
  // The model's and its subtree's built vertex / triangle totals.
  void SubtreeTotals(int32_t& vertices, int32_t& triangles) const;

  std::string name;
  Matrix globalBasePose = Matrix::Identity();
  Matrix localBasePose = Matrix::Identity();
  Matrix localTransform = Matrix::Identity();
  Matrix inverseGlobalBasePose = Matrix::Identity();
  Vector translation{0, 0, 0, 1};
  Vector rotation{0, 0, 0, 1};
  Vector scaling{1, 1, 1, 1};
  CXSIFCurveSet curves;
  CXSIModel* parent = nullptr;
  std::unique_ptr<CXSIModel> firstChild;
  std::unique_ptr<CXSIModel> nextSibling;
  std::unique_ptr<CXSIMesh> mesh;
  std::vector<CXSILight> lights;
  std::unique_ptr<CXSICamera> camera;
  int32_t vertexOffset = 0;
  int32_t triangleOffset = 0;
  std::vector<CMeshWeight> weights;

 private:
  void ApplyBasePose();
  // Inserts a child sorted by name (before an equal one), or appended under "MDL-body_down".
  void InsertChild(std::unique_ptr<CXSIModel> child);
};

// ---- the scene

struct CXSIMaterial {
  Vector ambient{0, 0, 0, 1};
  Vector face{0, 0, 0, 1};
  Vector specular{0, 0, 0, 1};
  float power = 0;
  Vector emissive{0, 0, 0, 1};
  int32_t shadingModel = 0;
  std::string texture;
  std::string name;
  std::string textureSpaceId;

  // Reads an SI_Material (xsiMaterial false) or an XSI_Material after its template name.
  bool Read(CXSIStream& in, bool xsiMaterial);
};

class CXSIScene {
 public:
  CXSIScene();
  ~CXSIScene();
  CXSIScene(const CXSIScene&) = delete;
  CXSIScene& operator=(const CXSIScene&) = delete;

  // Opens the file (false, nothing logged, when it does not open), logs "Loading XSI: %s", parses it
  // (animation-only in that mode) and logs the fault of a damaged file.
  bool Load(const char* path);
  // Full parse / animation-only parse of an open stream; false (GetError says why) for a damaged file.
  bool Parse(std::FILE* stream, const char* fileName = nullptr);
  bool ParseAnimation(std::FILE* stream, const char* fileName = nullptr);
  const std::string& GetError() const { return error_; }

  // The first material whose name matches by XSINamesMatch (exact case); null when none.
  const CXSIMaterial* FindMaterial(const char* materialName) const;

  // Results (Part of the mesh import): scene-wide vertices (placed unless skinned), triangles with
  // their flags, node records with bone weights, and texture batches (texture file name, end triangle).
  int32_t GetVertices(std::vector<CMeshVertex>& out) const;
  int32_t GetTriangles(std::vector<int32_t>& indices, std::vector<uint8_t>& flags) const;
  int32_t GetNodes(std::vector<CMeshNode>& out) const;
  int32_t GetTextureBatches(std::vector<CMeshMaterial>& out) const;
  // An animation set (state 2) with one source per animated model; the caller owns it.
  std::unique_ptr<CAnimationSet> CreateAnimationSet() const;

  int32_t CountModels() const;

  std::string name;
  bool frames = false;
  float start = 0, end = 0, frameRate = 0;
  std::vector<CXSIMaterial> materials;
  CXSIModel root;
  bool skinned = false;
  int32_t modelCount = 0;  // models read so far (bounded by CXSIModel::kMaxModels)

 private:
  bool ParseHeader(CXSIStream& in);
  bool ParseModels(CXSIStream& in, std::string& token);
  bool ReadMaterialLibrary(CXSIStream& in);
  bool ReadImageLibrary(CXSIStream& in);
  bool ReadEnvelopeList(CXSIStream& in);
  void ConvertFramesToSeconds();
  void ApplySkinnedTest();
  bool Finish(CXSIStream& in, bool ok);

  std::string error_;
};

// The animation source of a mesh model with key shapes: evaluates to the model's local base pose.
// The binary animation file carries it as a channel of kind 1: the base pose (scale, rotation
// quaternion, translation), then the length, the key-shape count, the vertex count and the vertex offset.
class CShapeAnimSource : public CAnimSource {
 public:
  static constexpr int32_t kKindShape = 1;
  // The body after the channel name: kind, 10 pose floats, length, three counts.
  static constexpr size_t kBinaryBodySize = 4 + 40 + 4 + 12;
  CShapeAnimSource(const char* name, int32_t ownerId);
  void Init(const CXSIModel& model);
  void Evaluate(CPoseTransform& out, float time) const override;
  float GetLength() const override { return length_; }
  int32_t GetKeyShapeCount() const { return keyShapeCount_; }
  int32_t GetVertexCount() const { return vertexCount_; }
  int32_t GetVertexOffset() const { return vertexOffset_; }
  const CPoseTransform& GetBasePose() const { return basePose_; }

  // The channel body of the binary animation file (from its kind on). ReadBinary returns the bytes
  // used, or 0 (nothing changed) when the body does not fit, is not of kind 1 or holds a negative count.
  size_t ReadBinary(const uint8_t* data, size_t size);
  void WriteBinary(std::vector<uint8_t>& out) const;

 private:
  float length_ = 1.0f;
  int32_t keyShapeCount_ = 0;
  int32_t vertexCount_ = 0;
  int32_t vertexOffset_ = 0;
  CPoseTransform basePose_ = IdentityPose();
};
