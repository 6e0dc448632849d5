#pragma once
// CMeshData: the shared geometry of one mesh: 32-byte vertices with an optional lightmap UV set, 16-bit
// triangles and edges, the material batches (by end triangle index), the node hierarchy with its bone
// weights, the locator and facial nodes looked up by role, the bounding boxes and the placement records
// of merged objects. A mesh template owns one per mesh and level of detail; the mesh objects made from
// it read it and never change its arrays.
//
// It is filled by one of the loaders (the load policy with its `.xbn` cache, the text mesh reader, the
// dotXSI import), then post-processed (special nodes, degenerate faces, vertex order, edges, boxes) and
// is read-only afterwards. Main thread only: node world matrices are computed into one table shared by
// every mesh.

#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "mesh/MeshNode.h"

class CAnimationSet;
class CHardwareShaderParamPackage;
class CInputFile;
class CMeshPose;
class CProcAnimRotation;
class CRenderEffect;
class CXSIModel;
class CXSIScene;
struct CPoseTransform;

// One bit per node index: the node masks of the masked and layered apply.
using CNodeBits = std::bitset<256>;

// Position, normal and texture coordinates: the vertex that is drawn, collided and cached.
struct alignas(16) CVertex32 {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
  bool operator==(const CVertex32&) const = default;
};
static_assert(sizeof(CVertex32) == 32);

// A skinned vertex with its tangent frame: position, normal, u, v, tangent, binormal (56 bytes).
struct CVertex56 {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
  float tx, ty, tz;
  float bx, by, bz;
};
static_assert(sizeof(CVertex56) == 56);

// A vertex's tangent and binormal (24 bytes), supplied by the template.
struct CTangentFrame {
  float tangent[3];
  float binormal[3];
};
static_assert(sizeof(CTangentFrame) == 24);

struct CLightmapUV {
  float u, v;
  bool operator==(const CLightmapUV&) const = default;
};

struct CMeshTriangle {
  uint16_t v[3];
  bool operator==(const CMeshTriangle&) const = default;
};

struct CMeshEdge {
  uint16_t v[2];
  bool operator==(const CMeshEdge&) const = default;
};

// One texture batch: the fields the mesh formats carry, and the rest of the material's text block that
// its template's file holds ("material-params"). The texture stays a file name until the texture manager
// registers it; the effects are looked up in the effect registry when it is running (BindEffects).
struct CMeshMaterial {
  // The effect of a batch that is made, not read with a name: a new material draws textured and lit.
  static constexpr const char* kNewMaterialEffect = "#Texture&Light";

  std::string textureName;
  int32_t textureKind = 0;  // 1: a texture of the character textures folder
  int32_t endTriangle = 0;  // one past the batch's last triangle
  uint8_t twoSided = 0;
  int32_t obstacle = 0;
  // "hardware-shader-name" (read from a cache: empty there finds the registry's default effect).
  std::string shaderName = kNewMaterialEffect;
  std::string advancedShaderName;           // "advanced-hardware-shader-name"; empty when none
  CRenderEffect* effect = nullptr;          // counted; released by CMeshData::Clear
  CRenderEffect* advancedEffect = nullptr;  // counted; released by CMeshData::Clear
  // The material's parameters (the mesh files do not carry them): the environment material's index
  // (255: unset) and the "enabled" mode (0 never drawn, 1 always, 3 hidden, 4 destroyed, 5 intact).
  uint8_t environmentMaterial = 255;
  int32_t enabledMode = 1;
  // The block's render states: the blend modes and alpha tests used with the basic and with the advanced
  // effect, the write masks, the forced sort mode and the lightmap shadow.
  int32_t blendMode = 0;
  int32_t shaderBlendMode = 0;
  int32_t alphaTest = 1;
  int32_t shaderAlphaTest = 1;
  uint8_t colorWrite = 1;
  uint8_t zWrite = 1;
  uint8_t alphaWrite = 0;
  int32_t forcedSortMode = 0;
  uint8_t lightmapShadow = 1;
  // The parameter values of the two effects, bound by BindEffects (the advanced one only with an
  // advanced effect); copies of the batch share them, as they share the effects.
  std::shared_ptr<CHardwareShaderParamPackage> package;
  std::shared_ptr<CHardwareShaderParamPackage> advancedPackage;
  // The "shader-variables" and "advanced-shader-variables" lines read while no effect could take them
  // (the registry not running), kept as they stand so that writing the template gives them back.
  std::string unboundVariables;
  std::string unboundAdvancedVariables;

  // Looks both effects up by name (an empty basic name finds the registry's default effect) and binds a
  // package to each, giving back the effects held before; without the registry both stay none.
  void BindEffects();
  // The advanced effect's settings when it may be used (an advanced effect that is valid, the
  // "Enable_shaders_in_objects" setting on and fragment programs enabled); else the basic ones.
  bool AdvancedEffectUsable() const;
  CRenderEffect* GetActiveEffect() const { return AdvancedEffectUsable() ? advancedEffect : effect; }
  CHardwareShaderParamPackage* GetActivePackage() const {
    return AdvancedEffectUsable() ? advancedPackage.get() : package.get();
  }
  int32_t GetActiveAlphaTest() const { return AdvancedEffectUsable() ? shaderAlphaTest : alphaTest; }
  int32_t GetActiveBlendMode() const { return AdvancedEffectUsable() ? shaderBlendMode : blendMode; }

  // The fields the files hold (not the looked-up effects).
  bool SameFields(const CMeshMaterial& other) const {
    return textureName == other.textureName && textureKind == other.textureKind &&
           endTriangle == other.endTriangle && twoSided == other.twoSided && obstacle == other.obstacle &&
           shaderName == other.shaderName && advancedShaderName == other.advancedShaderName;
  }
};

// An object id and the member's transform; kept sorted by id.
struct CMeshPlacement {
  int32_t objectId = 0;
  Matrix matrix = Matrix::Identity();
};

struct CMeshInfluence {
  int32_t skinIndex = 0;
  float weight = 0.0f;
  bool operator==(const CMeshInfluence&) const = default;
};

// The influences of one vertex: [first, first + count) of the influence array.
struct CMeshVertexRange {
  int32_t first = 0;
  int32_t count = 0;
  bool operator==(const CMeshVertexRange&) const = default;
};

// What the mesh data asks of the template that owns it. The mesh template implements it.
class CMeshOwner {
 public:
  virtual ~CMeshOwner() = default;
  // The template's "Scale": the rest-pose positions of a mesh without bone weights are multiplied by it.
  virtual float GetScale() const = 0;
  // The template's mesh matrix: the parent of node 0.
  virtual const Matrix& GetMeshMatrix() const = 0;
  virtual const char* GetTemplateName() const = 0;
  virtual const char* GetInternalName() const = 0;
};

class CMeshData {
 public:
  // Where the geometry came from.
  enum EKind : int32_t {
    KIND_NONE = 0,
    KIND_NO_MESH = 1,           // "NoMesh:" or any other kind word
    KIND_HIERARCHICAL = 2,      // "HierarchicalMesh:"
    KIND_SKELETON = 3,          // "Skeleton:"
    KIND_XSI = 4,               // imported dotXSI mesh or mesh cache
    KIND_XSI_SUBSCENE = 5,      // "xsi_import"
    KIND_OBJLST_IMPORT = 6,     // "objlst_import"
    KIND_OBJLST_OPTIMIZED = 7,  // "objlst_optimized"
  };

  // Locator roles, by position in the locator table.
  static constexpr int kLocatorCount = 14;
  static constexpr int kLocatorMuzzle = 3;  // "lufa", or "jnt_klata" when there is no "lufa"
  static constexpr const char* kLocatorNames[kLocatorCount] = {
      "L_dlon",         "R_dlon",         "weap_mount_b",   "lufa",         "czubek",
      "glowa",          "eye_l",          "eye_r",          "ojciec",       "frame_corner_1",
      "frame_corner_2", "frame_corner_3", "frame_corner_4", "WargaUpWarczy"};
  static constexpr const char* kMuzzleFallback = "jnt_klata";
  static constexpr uint8_t kNoLocator = 255;
  // Facial nodes, in the order of the facial table.
  static constexpr int kFacialCount = 7;
  static constexpr const char* kFacialNames[kFacialCount] = {
      "eye_l", "eye_r", "szczdn", "Lpowieka_up", "Rpowieka_up", "Lpowieka_down", "Rpowieka_down"};
  static constexpr int kFrameCornerCount = 4;
  // The validation limit of the vertex, edge and triangle counts.
  static constexpr int kValidationLimit = 10000;
  // Triangle and edge indices are 16-bit.
  static constexpr int kMaxVertices = 65535;
  // Cache file version written; the oldest one read.
  static constexpr int32_t kXbnVersion = 10;
  static constexpr int32_t kOldestXbnVersion = 8;
  // Longest node or shader name of a cache file (a 256-byte buffer with its terminator).
  static constexpr int32_t kMaxXbnName = 255;
  // Highest text mesh version read and the one written.
  static constexpr int32_t kTextVersion = 9;

  // Kind 0, no name, no arrays; the box and the obstacle box are the point at the origin, the animated
  // box is empty; locators 255 and every named node -1.
  CMeshData();
  ~CMeshData();
  CMeshData(const CMeshData&) = delete;
  CMeshData& operator=(const CMeshData&) = delete;

  // Frees every array (the placement records stay), releases the effects, sets counts and kind to 0.
  void Clear();
  void SetTemplate(const CMeshOwner* owner) { owner_ = owner; }
  const CMeshOwner* GetTemplate() const { return owner_; }

  // Frees both vertex arrays and the lightmap UVs and allocates `count` current vertices, plus source
  // vertices and lightmap UVs when asked (zeroed).
  void AllocateVertices(int32_t count, bool withLightmapUVs, bool withSourceCopy);

  int32_t GetVertexCount() const { return static_cast<int32_t>(vertices.size()); }
  int32_t GetTriangleCount() const { return static_cast<int32_t>(triangles.size()); }
  int32_t GetEdgeCount() const { return static_cast<int32_t>(edges.size()); }
  int32_t GetNodeCount() const { return static_cast<int32_t>(nodes.size()); }
  int32_t GetMaterialCount() const { return static_cast<int32_t>(materials.size()); }
  bool HasSourceVertices() const { return !sourceVertices.empty(); }

  // ---- nodes

  // The last node (searching from the end towards node 0) whose name matches by XSINamesMatch without
  // case; -1 when none.
  int32_t FindNode(const char* name) const;
  // Locators, body parts, facial nodes, frame corners and "ojciec"; the locator block and matrices.
  // Runs after every load and import.
  void ResolveSpecialNodes();
  // Bit 0: an upper-body node exists; bit 1: a lower-body node exists.
  int GetAnimatedBodyParts() const { return (upperBodyNode >= 0 ? 1 : 0) | (lowerBodyNode >= 0 ? 2 : 0); }
  // The locator matrix of a role (a copy of the locator node's rest world matrix); null when absent.
  const Matrix* GetLocatorMatrix(int role) const { return locatorMatrices_[static_cast<size_t>(role)]; }
  uint8_t GetLocatorNode(int role) const { return locatorNodes_[static_cast<size_t>(role)]; }
  int32_t GetLocatorBlockSize() const { return static_cast<int32_t>(locatorBlock_.size()); }

  // Root matrix from the template's mesh matrix (identity without one), then every node's world matrix
  // from the local matrices alone, parents first, into the shared table. Nodes at 256 and beyond have no
  // entry and are passed over.
  void ComputeRestWorldMatrices();
  // The shared world-matrix table: entry i belongs to node i of the mesh evaluated last.
  static Matrix& GetWorldMatrix(int index);
  static Matrix& GetRootMatrix();
  static void SetRootMatrix(const Matrix& matrix);

  // Rest-pose vertices from the source vertices: skinned by the bind and world matrices with
  // influences, else the source positions times the template's Scale. Nothing without source vertices
  // or output.
  void SkinVertices(std::vector<CVertex32>& out);
  // out[i] = the sum over vertex i's influences of weight x (source vertex x skin matrix): position as a
  // point, normal by the 3 x 3 part, nothing renormalised; a vertex without influences goes to the
  // origin. The four-wide SSE variant runs when UseSSEPath() (processor and "Use_SSE_extension") allows,
  // the scalar one otherwise; both give the same values within float rounding.
  void SkinVerticesWithMatrices(CVertex32* out, const CVertex32* source, const Matrix* skinMatrices) const;
  void SkinVerticesScalar(CVertex32* out, const CVertex32* source, const Matrix* skinMatrices) const;
  void SkinVerticesSSE(CVertex32* out, const CVertex32* source, const Matrix* skinMatrices) const;
  // The 56-byte variant with tangent frames (scalar), tangent and binormal by the 3 x 3 part.
  void SkinVerticesWithTangents(CVertex56* out, const CVertex32* source, const CTangentFrame* frames,
                                const Matrix* skinMatrices) const;
  // Drops the influences not above the Globals setting "Invalid_weight_threshold" (logs
  // "Removed: %d influences\n", type 2) and divides each vertex's weights by their sum.
  void PruneInfluences();

  // ---- pose evaluation (main thread; node sources and the binding hold the last object's state)

  // Binds the animation time, set and pose (the box is copied); returns the pose.
  CMeshPose* SetAnimation(float time, CAnimationSet* set, CMeshPose* pose, const CBoundingBox& box);
  // Clears the sources of the nodes whose body-part class shares a bit with the mask (all for 3) and
  // unbinds the set; the node count, or 0 without a bound set.
  int32_t ClearAnimationSources(int mask);
  // Every node's animation source and procedural rotation.
  void ClearNodeSources();
  // Matches the bound set's channels to the nodes in one ordered walk and evaluates them into the bound
  // pose: nodes of the mask's body parts without a source yet, blended with `previous` while the pose
  // is valid. Mask bit 1 also moves the jaw unless flags hold 1.
  void ApplyAnimation(int mask, const CMeshPose* previous, float elapsed, float blendTime, int flags);
  // The same walk for the nodes set in nodeBits (a source is replaced); blended where blendBits (or
  // nodeBits) is set.
  void ApplyAnimationMasked(const CMeshPose* previous, float elapsed, float blendTime,
                            const CNodeBits& nodeBits, const CNodeBits* blendBits);
  // The same walk, layering the evaluated transforms with poses A and B by their weights.
  void ApplyAnimationLayered(const CMeshPose* poseA, float weightA, const CMeshPose* poseB, float weightB,
                             const CNodeBits* nodeBits, const CNodeBits* weightBits);
  // Every node's world matrix from the bound pose into the shared table, then its skin matrix.
  void ComputePoseMatrices(Matrix* skinMatrices);
  // Node evaluation into the bound pose (plain, blended, layered).
  void EvaluateNode(int32_t node, float time, CMeshPose& pose) const;
  // The world matrix of one node from its parent's entry (or the root matrix) and the pose.
  void UpdateWorldMatrix(int32_t node, const CMeshPose* pose) const;
  // The class of each node: 3 before the first body-part node, 1 from the upper-body node, 2 from the
  // lower-body node.
  void GetBodyPartClasses(std::vector<uint8_t>& out) const;
  // True for the body-part nodes and the seven facial nodes.
  bool IsNamedNode(int32_t index) const;
  // Vertices, and the bound animated box (SetAnimation) inside the view frustum.
  bool IsAnimatedBoxVisible() const;
  // The debug drawing of the node hierarchy into the effects batcher: every node's world matrix is its
  // local matrix (the pose's transform for a node with an animation source while the pose is valid)
  // times its parent's, node 0's parent being `parent`; a bone shape in white from each node towards a
  // child where either is a Bone, and a coordinate frame of size 1 at each child that is a locator or a
  // named node.
  void DrawSkeleton(const CMeshPose* pose, const Matrix& parent) const;

  // ---- facial sources ("LeftEye", "RightEye", "JawsDown", the four eyelids), one per facial node

  void CreateFacialSources();
  CProcAnimRotation* GetFacialSource(int index) const {
    return facialSources_[static_cast<size_t>(index)].get();
  }
  void SetEyeAngles(float x, float y);
  void ResetEyeAngles();
  void SetJawTransform(const CPoseTransform& t);
  void SetEyeTransforms(const CPoseTransform& left, const CPoseTransform& right);
  void SetUpperEyelidTransforms(const CPoseTransform& left, const CPoseTransform& right);
  void SetLowerEyelidTransforms(const CPoseTransform& left, const CPoseTransform& right);
  // Stores the pointer (not a copy) of three Euler angles in degrees in the node.
  void SetNodeProceduralRotation(int32_t node, const float* angles);
  static constexpr const char* kFacialSourceNames[kFacialCount] = {
      "LeftEye",          "RightEye",          "JawsDown",          "LeftEyeEyelidUp",
      "RightEyeEyelidUp", "LeftEyeEyelidDown", "RightEyeEyelidDown"};

  // ---- triangles

  void GetTriangleVertices(int32_t index, const CVertex32* out[3]) const;
  void GetTriangleLightmapUVs(int32_t index, const CLightmapUV* out[3]) const;
  void GetTrianglePoints(int32_t index, Vector out[3]) const;
  void GetTrianglePositions(int32_t index, CVector3 out[3]) const;
  // normal = normalised (P1 - P0) x (P2 - P0), d = -(normal . P0); a zero-area triangle gives (1, 0, 0).
  Vector GetTrianglePlane(int32_t index) const;
  // The "obstacle" value of the batch that holds the triangle; 0 past the last batch.
  int32_t IsObstacleTriangle(int32_t index) const;
  // Binary search of the placement records (kept sorted by id); null when the id is not there.
  const CMeshPlacement* FindPlacement(int32_t objectId) const;

  // ---- post-processing

  // Every undirected triangle edge once, in the order first met.
  void BuildEdges();
  // Removes triangles of (nearly) zero area, keeping batch ranges and flags in step; logs
  // "Warning! %d degenerated faces found. Removing...\n" (type 2) when there were any.
  void RemoveDegenerateFaces();
  // Counts within 0..10000 and every index below the vertex count; logs the template's warning (type 1)
  // on failure.
  bool Validate() const;
  // Resets `box` to empty and grows it over the points (4-float stride, one per vertex) or, without
  // points, the current vertex positions; `relative`, when given, grows by each position minus the
  // world position of the muzzle locator (the origin without one). Returns the vertex count.
  int32_t ComputeBoundingBox(const float* points, CBoundingBox& box, CBoundingBox* relative) const;
  // The box of the triangles of obstacle batches; the point at the origin when there are none.
  void ComputeObstacleBoundingBox();
  // The box from the current vertices, copied into the obstacle and the animated box.
  void ComputeLoadedBoxes();
  // The statistics lines (type 2).
  void PrintStatistics() const;

  // Reorders the triangles of every batch for a 24-entry vertex FIFO and logs the miss counts.
  void OptimizeVertexCache();
  // Misses of the current triangle order, the cache emptied at the start of every batch.
  int32_t CountVertexCacheMisses() const;
  static constexpr int kVertexCacheSize = 24;

  // ---- files (meshes are named by file-system paths)

  // The load policy: the `.xbn` cache beside the source when it is strictly newer (always in game mode),
  // else the source (".xsi": the dotXSI import; any other extension: the text mesh), after which the
  // cache is written. The cache is written only from a source that was read whole.
  void Load(const char* sourcePath);
  // Reads a cache file and finishes the mesh; false (mesh empty) when it does not open, is older than
  // version 8 or is damaged.
  bool ReadXbn(const char* path);
  // The same over bytes in memory; `name` names them in messages.
  bool ReadXbnBytes(const uint8_t* data, size_t size, const char* name);
  // Writes the cache file (version 10) of the mesh as it stands; logs "Compressing mesh to XBN '%s'"
  // (type 2). False when it could not be written whole (the old file then stays).
  bool WriteXbn(const char* path) const;
  void WriteXbnBytes(std::vector<uint8_t>& out) const;
  // Reads a text mesh (versions 1 to 9) from the open file and finishes the mesh. False, with the line
  // logged and the mesh empty, when it is damaged.
  bool ReadText(CInputFile& stream, const char* name = nullptr);
  bool ReadTextBytes(const char* data, size_t size, const char* name);
  // Writes the text mesh, version 9, with the current vertices.
  void WriteText(std::FILE* file) const;
  // "Subobjects:\t%d\n" and the node blocks.
  void WriteNodesText(std::FILE* file) const;
  // For a source whose extension is not ".xsi", rewrites the text mesh at the source path; then writes
  // the cache beside it (the final extension replaced by ".xbn").
  void Save(const char* sourcePath) const;
  // The dotXSI import of the open source file (its C stream, or its bytes through fmemopen for an
  // archive entry). False, with the fault logged (file, template, line) and the mesh empty, for a
  // damaged file or a scene that welds to more than 65,535 vertices.
  bool ImportXsi(CInputFile& stream, const char* name);
  bool ImportXsiStream(std::FILE* stream, const char* name);
  // The editor's import: -1 unless the extension is ".xsi" (any case) and the file opens and imports;
  // then every batch's texture is imported (kind 1) and renamed to the imported file. Throws
  // MeshException "Import texture %s for model %s" when a texture cannot be imported; the mesh keeps
  // what was imported. 0 on success.
  int32_t ImportXsiFile(const char* path);
  // The mesh of one model of an imported dotXSI scene (kind 5): the model's built vertices (no source
  // copy, no lightmap UVs) and triangles, one batch per triangle group in build order whose texture is
  // the drive, the folder and the file name of its material's texture (texture kind 3, an absolute
  // path); one untextured batch over all triangles when the model has no groups. False, with the mesh
  // empty and the model named in the log, for a model that welds to more than 65,535 vertices.
  bool ImportSubscene(const CXSIModel& model, const CXSIScene& scene, const char* drive, const char* folder);

  // The path with its final extension (after the last '.' of the last path component) replaced by
  // ".xbn"; appended when there is none.
  static std::string CachePath(const char* sourcePath);

  // ---- the data (read by the renderer, the animation code and the templates)

  bool hasLightmapUVs = false;
  int32_t kind = KIND_NONE;
  std::string name;  // empty: none
  CBoundingBox boundingBox;
  CBoundingBox obstacleBox;
  CBoundingBox animatedBox;
  std::vector<CVertex32> vertices;        // current (rest-pose) vertices
  std::vector<CVertex32> sourceVertices;  // as loaded, before skinning and scaling; may be empty
  std::vector<CLightmapUV> lightmapUVs;   // one per vertex when hasLightmapUVs
  std::vector<CMeshEdge> edges;
  std::vector<CMeshTriangle> triangles;
  std::vector<uint8_t> triangleFlags;  // one per triangle, or empty
  std::vector<CMeshMaterial> materials;
  std::vector<CMeshNode> nodes;
  std::vector<CMeshPlacement> placements;
  int32_t lowerBodyNode = -1;
  int32_t upperBodyNode = -1;
  std::array<int32_t, kFacialCount> facialNodes;
  std::array<int32_t, kFrameCornerCount> frameCornerNodes;
  int32_t parentLocatorNode = -1;  // "ojciec"
  int32_t skinnedBoneCount = 0;
  std::vector<CMeshInfluence> influences;
  std::vector<CMeshVertexRange> vertexRanges;  // one per vertex, or empty

 private:
  // Clears and logs why the cache was refused.
  bool RefuseXbn(const char* name);
  // The common checks of every reader: indices below the vertex count, batch ends in order and within
  // the triangles, the node tree, influence ranges. Logs nothing.
  bool CheckConsistency(bool checkParents, const char** reason) const;
  // Runs the stored texture-name and effect look-ups of the batches read from a file.
  void LookUpEffects();
  // Finishes a freshly read text mesh.
  void FinishText();
  // The triangle range [begin, end) of batch i (the triangles after the last batch form one more batch,
  // and all of them one batch when there are no materials).
  int32_t GetBatchCount() const;
  void GetBatchRange(int32_t batch, int32_t& begin, int32_t& end) const;

  friend class CMeshTextReader;

  const CMeshOwner* owner_ = nullptr;
  // The animation binding of the object evaluated last.
  float animationTime_ = 0.0f;
  CAnimationSet* animationSet_ = nullptr;
  CMeshPose* animationPose_ = nullptr;
  CBoundingBox animationBox_;
  std::array<std::unique_ptr<CProcAnimRotation>, kFacialCount> facialSources_;
  std::array<uint8_t, kLocatorCount> locatorNodes_;
  std::array<Matrix*, kLocatorCount> locatorMatrices_;  // into locatorBlock_
  std::vector<Matrix> locatorBlock_;
};
