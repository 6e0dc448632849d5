#pragma once
// CMeshTemplate: the template of every scene object that has a mesh. It owns the main mesh (held by
// value), up to four level-of-detail meshes with their switch distances, the mesh matrix built from
// "Scale" and "PivotPosition", 600 animation slots each with its key-block list, and the associated
// cameras. It reads and writes its ".tmpdata" text file:
//
//   template / the variables block / "  end-variables" / the group block (when grouped)
//   animations / "  slot\t<i>" or "  vslot\t<i>", the slot's lines, "    Sounds" and its key blocks,
//     "    bbox02 ..." and "    relativeBBox ...", "  end-slot" / end-animations
//   meshes / "  slot <n>", "    file <name>", "    dist <d>", "  end-slot" ... / meshes-end
//   material-params / per material of the main mesh "  material", the material's lines (CMaterialBlock),
//     "  end-material", "  shader-variables", its effect's parameters, "  end-variables" (and the same
//     for "  advanced-shader-variables" with an advanced effect) / end-material-params; then
//     "material-params-lod <i>" ... end-material-params for each LOD mesh
//   num-of-associated-cameras <n> / "  associated_camera <name> <pos> <target> <size> <id>"
//
// Mesh file names are rebased onto the template's own folder (mesh files lie next to their
// template) unless they name one model inside a scene file (".xsi." or ".xs."). A material block sets
// the batch's effects (none named: "#Texture&Light") and render states; its parameter lines are read
// through the effect's parameter list, or kept as text while the effect registry is not running.
// Reference slots are written as "vslot" and their slot names resolved once the animations block is
// read. A block that ends early, or an index out of range, is logged with the file and line and not
// stored; what was read before it is kept. Main thread.

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "math/Matrix.h"
#include "math/Vector.h"
#include "mesh/MeshData.h"
#include "mesh/animation/AnimationSlot.h"
#include "properties/DynamicString.h"
#include "scene/templates/BaseTemplate.h"

class CAGPIndexBuffer;
class CAGPIndexBufferRange;
class CBaseObject;
class CInputFile;
class COutputFile;
class CRenderItem;
class CSoundMaterialBlockList;
class CVertexBuffer;

class CMeshTemplate : public CBaseTemplate, public CAnimationSlotOwner {
 public:
  static constexpr int kMaxAnimationSlots = 600;
  static constexpr int kMaxLodMeshes = 4;
  static constexpr int kCameraNameSize = 60;

  // A camera placement stored with the template (the player camera control reads them).
  struct AssociatedCamera {
    Vector position{0.0f, 0.0f, 0.0f, 1.0f};
    Vector target{0.0f, 0.0f, 0.0f, 1.0f};
    float framingSize = 0.0f;
    int32_t id = -1;
    char name[kCameraNameSize] = {};
  };

  // Not initialised: the template manager's empty template of a type.
  CMeshTemplate();
  // Initialised: a template registered from a file.
  CMeshTemplate(int32_t slotIndex, const char* name, const char* filePath);
  ~CMeshTemplate() override;

  const char* GetClassName() const override { return "CMeshTemplate"; }
  CPropertyList* GetPropertyList() const override;
  // "default [%d]" with the automatic lightmap size of the main mesh (the lightmap baking's rule; 0
  // without the world layer). Valid until the next call.
  const char* GetInfoText() const override;
  // The base defaults, the mesh type bit and every member reset (LOD distances 50, 150, 250, 350).
  void SetDefaults() override;
  const char* GetObjectClassName() const override { return "CMeshObject"; }
  void ReadData() override;
  // Copies the old file to the "backup" mount, then writes the whole template with Format_version 6.
  // A file that cannot be opened shows "Unable to save template: %s" and logs it as an error.
  void WriteData() override;
  bool PostWrite() override;
  bool HasFile() const override { return true; }
  bool IsHelperTemplate() const override { return true; }
  // An uninitialised template shows "Not initialised mesh template used" and throws
  // CriticalErrorException; a template that does not load creates nothing.
  CBaseObject* CreateObject() override;
  // Loads the template when needed and moves its file (the base rule); then deletes the stale mesh
  // cache, moves the mesh source beside the new file under the new base name (its extension kept) and
  // rewrites the template. The source is deleted only once its copy exists; a failed copy keeps the
  // old mesh path (logged). False when the template file itself was not moved.
  bool RenameFile(const char* newPath) override;
  // Replaces the main mesh by the dotXSI file at `sourcePath`: drops the stale cache and the render
  // data, imports the source (a texture that cannot be imported is logged and answers -1), names a
  // template without a file after the source, and copies an ".xsi" source into `folder` under the
  // template's name. A failed copy shows "Unable to copy: %s to %s\n", answers -1 and keeps the old
  // mesh path. The import result otherwise (0), or -1 when the source does not import. Scene drawing
  // is off while the mesh changes.
  // With keepMaterials the material parameters are written to a scratch file of a unique "chksav" name in
  // the program folder before the import and read back onto the new mesh after it; the file is removed
  // in every case. A scratch file that cannot be made is logged and the change goes on without it.
  using CBaseTemplate::CopyFiles;
  int32_t CopyFiles(const char* sourcePath, const char* folder, bool keepMaterials);
  // Replaces the main mesh by one model of a loaded dotXSI scene (kind 5; the scene holds the model's
  // materials, their textures found in drive and folder). The internal name becomes `name`, "#" and the
  // model's name without a leading "MSH-"; the mesh path the file made of drive, folder, name and
  // extension, followed by "." and the model's name; "ImportedFromFile" becomes `name`. False, with the
  // model named in the log, the main mesh empty and the names and paths as they were, when the model
  // does not import. Scene drawing is off while the mesh changes; the slot boxes are recomputed.
  bool SetMeshFromModel(const CXSIModel& model, const CXSIScene& scene, const char* drive, const char* folder,
                        const char* name, const char* extension);
  // Points the template at a mesh source without loading it: a template without a file is named after
  // the source, an ".xsi" source is copied as a disk file into `folder` under the template's name and
  // the copy becomes the mesh path, and "Has_geometry" is cleared. False (logged, the mesh path kept)
  // when that copy fails; else true.
  bool SetMeshSourcePath(const char* path, const char* folder);
  // Drops the stale cache and the render data and imports the dotXSI file as LOD mesh index + 1 (index
  // 0..3); on success the template is fully reloaded. On failure (a file that does not import, a texture
  // that cannot be imported: logged) the LOD stays as it was. The import result: 0, or -1.
  int32_t LoadLodMesh(int32_t index, const char* path);
  // Deletes LOD mesh index + 1 (index 0..3) and fully reloads a loaded template; false when there is
  // none.
  bool DeleteLodMesh(int32_t index);

  // ---- merged meshes (MeshTemplateOptimize.cpp)
  // What welds mesh objects into one mesh placed as they stand in the world (the lightmap code's merge,
  // which installs it): the objects' meshes appended to `mesh`, materials with "enabled" 0 left out when
  // respectEnabled is set; false when it built nothing. The template the merge makes, when given, takes
  // the lightmap resolution of the merged pages' atlas.
  using SurfaceWelder = bool (*)(CMeshData& mesh, const std::vector<CBaseObject*>& surfaces,
                                 bool respectEnabled, CMeshTemplate* merged);
  static void SetSurfaceWelder(SurfaceWelder welder);
  static SurfaceWelder GetSurfaceWelder();
  // The main mesh becomes the surfaces welded together (materials never shown left out): the template
  // is temporary and its internal name "~" followed by the first surface's name. The frame of every
  // mesh change (stale cache deleted, scene drawing off meanwhile, a full reload, the slot boxes
  // recomputed). False, logged and nothing changed, without surfaces or without a welder; false with an
  // empty main mesh when the weld builds nothing.
  bool SetMeshFromSurfaces(const std::vector<CBaseObject*>& surfaces);
  // Deletes the stale cache, logs "Optimizing mesh template: %s, mesh filename: %s", welds one object
  // of the template, placed at the origin without rotation, into a new mesh (every material kept), saves
  // it beside the mesh path with the extension ".mesh" (the text mesh and its cache), makes that the mesh
  // path, rewrites the template file and deletes the object. False, logged and the mesh path kept, when
  // no object can be made or nothing is welded.
  bool OptimizeMesh();

  // ---- animation slots
  // The slot's name; null for an index outside 0..599 or an empty slot.
  const char* GetAnimationSlotName(int32_t index) const;
  // The lowest index whose slot name equals the name ignoring case; -1 for null or none.
  int32_t FindAnimationSlotIndex(const char* name) const;
  CAnimationSlot* GetAnimationSlot(int32_t index) const;
  CSoundMaterialBlockList* GetKeyBlockList(int32_t index) const;
  // Stores a slot (replacing any there) with an empty key-block list; false outside 0..599.
  bool SetAnimationSlot(int32_t index, std::unique_ptr<CAnimationSlot> slot);
  // Releases the slot's animation, tells every slot, deletes it; false outside the range or empty.
  bool RemoveAnimationSlot(int32_t index);
  bool HasAnimationSlot(int32_t index) const { return GetAnimationSlot(index) != nullptr; }
  // For every slot that holds an animation: with both its boxes valid and no force, the animation is
  // only bound to the main mesh's nodes; otherwise both boxes are emptied and grown over the main mesh
  // skinned through the animation. Runs once the main mesh is loaded or replaced.
  void ComputeSlotBoundingBoxes(bool force);
  bool HasAnimations() const { return hasAnimations_; }
  // Loads the animation file into a slot: index -1 takes the first empty slot (a new slot named
  // `name` or the animation's name, 0..100 %, the animation's length, with a "_default_" key block);
  // another index rebinds that slot. The slot index, or -1 when nothing was stored.
  int32_t LoadAnimation(const char* path, int32_t index, bool forceReload, bool quiet, const char* name);
  // The time of a named key of the slot's first key block, in the slot's own time (0 when none).
  float GetAnimationKeyTime(int32_t slotIndex, const char* keyName) const;

  // CAnimationSlotOwner: the slot reader's "File" and the reference slots' name look-up.
  void LoadAnimation(int32_t slotIndex, const char* fileName) override;
  CAnimationSlot* FindAnimationSlot(const char* name) override;

  // ---- meshes
  CMeshData& GetMesh() { return mesh_; }
  const CMeshData& GetMesh() const { return mesh_; }
  // The ground material of what stands on an object of the template (a static box or hull of it, the
  // object itself): the environment material of its mesh's first material that has one; 255 for none.
  uint8_t GetGroundMaterial() const;
  const Matrix& GetMeshMatrix() const { return meshMatrix_; }
  void RebuildMeshMatrix();
  const std::string& GetMeshPath() const { return meshPath_; }
  // True for a level 1..4 that has a mesh.
  bool HasLodMesh(int32_t level) const;
  CMeshData* GetLodMesh(int32_t level) const;
  // Both act only for a level that has a mesh; the getter answers 0 otherwise.
  void SetLodDistance(int32_t level, float distance);
  float GetLodDistance(int32_t level) const;
  // True when "Collision_Type" is "Dynamic BBox", "Dynamic Cylinder" or "Dynamic Sphere".
  bool IsDynamicCollision() const;

  // ---- render data, shared by every object of the template
  // Drops the render data, then (with "Has_geometry" and a mesh that passes the skinning checks) groups
  // the drawn materials into render items over one index buffer (opaque materials that draw alike share
  // one), each item carrying its material (RefreshMaterials); a template without animation also gets
  // its vertex buffer, and a mesh with lightmap coordinates their buffer.
  void PrepareData() override;
  void ReleaseData() override;
  // The template's problems joined by ",": "materials unset" (a material of the main mesh without its
  // environment material), "invisible bullet barrier" (a material never drawn that stops bullets),
  // "collision geometry too complex (n)" (more than 20 colliding triangles on a face-collision
  // template), "lightmaps on movable" (lightmap coordinates on a dynamic template); "ok" without any.
  std::string GetDiagnosticText() const;
  // Hands every render item its material again: the active effect (the advanced one where it may be
  // used) with its parameter values, the write masks, the sort mode, the blend mode and the alpha test.
  void RefreshMaterials() override;
  // False when both physics asset strings are set and the mesh has more than one skinned bone; else
  // true when no slot is filled.
  bool IsStaticMesh() const;
  // The most bone weights on one vertex of the main mesh (0 without skin data).
  int32_t GetMaxBonesPerVertex() const;
  // The main mesh's materials of "enabled" mode 4 (drawn on destroyed objects, one in n of them).
  int32_t CountEveryNthMaterials() const;
  // Clears the hardware-skinned flag, then checks the skinning materials (an effect that asks for
  // skinning while pixel shaders are on): at most 26 distinct bones on one material's triangles, all or
  // none of the materials skinning, and skinning only for a character with a skeleton. False, with the
  // error logged, when the mesh may not be skinned by hardware.
  bool ValidateHardwareSkinning();
  // The triangles of [begin, end) walked before the (limit + 1)-th distinct bone weighted on their
  // vertices is met: end - begin when at most `limit` bones weigh on them.
  static int32_t CountTrianglesWithinBoneLimit(const CMeshData& mesh, int32_t begin, int32_t end,
                                               int32_t limit);
  static constexpr int32_t kMaxBonesPerMaterial = 26;

  int32_t GetRenderItemCount() const { return static_cast<int32_t>(renderItems_.size()); }
  CRenderItem* GetRenderItem(int32_t index) const;
  // The main mesh's material the item draws (the first of its group).
  int32_t GetRenderItemMaterial(int32_t index) const;
  CAGPIndexBuffer* GetIndexBuffer() const { return indexBuffer_.get(); }
  CVertexBuffer* GetVertexBuffer() const { return vertexBuffer_.get(); }
  CVertexBuffer* GetLightmapBuffer() const { return lightmapBuffer_.get(); }
  bool IsStaticRenderData() const { return staticData_; }
  bool IsHardwareSkinned() const { return hardwareSkinned_; }
  bool NeedsLightmapCoordinates() const { return needsLightmapUVs_; }
  // Whether one of the render items' effects reads the averaged specular source.
  bool UsesSpecularSource() const;
  bool UsesLights() const { return usesLights_; }
  bool HasSolidShadow() const { return solidShadow_; }

  // Hardware skinning: the skinned vertex buffer holds 64 bytes a vertex (position, normal, u, v, then
  // four bone-palette indices and their four weights as floats: VB_SKINNING). Every render item has its
  // own palette: the skin-matrix indices (CMeshInfluence::skinIndex) its vertices use, in order of first
  // use; the item's bonePalette and boneCount point at it. A vertex keeps its four heaviest weights,
  // scaled to sum to 1.
  static constexpr int32_t kSkinnedVertexFloats = 16;
  // Tangent frames: made by PrepareData when an item's effect reads tangents. HasTangentFrames tells
  // that the render data carries them (vertex format 519, 56-byte animation-buffer vertices);
  // GetTangentFrames gives one frame per vertex of the main mesh, or null once a static template in the
  // game has handed them to its vertex buffer.
  bool HasTangentFrames() const { return tangentFrames_; }
  const CTangentFrame* GetTangentFrames() const { return tangents_.empty() ? nullptr : tangents_.data(); }
  // One frame per vertex of the mesh from its triangles' positions (the source vertices when it keeps
  // them) and texture coordinates: per triangle a tangent along u and a binormal along v, each
  // normalised unless all its components are within 1e-6 of 0 and both negated when their cross product
  // points against the face normal; summed per vertex and normalised by the same rule. A triangle whose
  // texture coordinates span no area adds nothing.
  static void ComputeTangents(const CMeshData& mesh, std::vector<CTangentFrame>& out);
  static constexpr int32_t kMaxWeightsPerVertex = 4;
  const std::vector<uint8_t>& GetRenderItemPalette(int32_t index) const;

  // Edge (line) render items for the editor modes: built by PrepareData outside the game. Without
  // hardware skinning one item holds every edge that touches a drawn triangle's vertex (over the
  // template's vertex buffer when it has one); with it, one item per render item that owns both ends of
  // an edge, carrying that item's palette.
  int32_t GetEdgeRenderItemCount() const { return static_cast<int32_t>(edgeItems_.size()); }
  CRenderItem* GetEdgeRenderItem(int32_t index) const;
  CAGPIndexBuffer* GetEdgeIndexBuffer() const { return edgeIndexBuffer_.get(); }

  // ---- merged geometry
  // One placed copy of the template: the object's render matrix, its lightmap-coordinate matrix (null:
  // identity) and what decides which of its materials show (CMaterial::IsEnabledForObject's rule).
  struct BatchPlacement {
    Matrix matrix = Matrix::Identity();
    const Matrix* lightmapMatrix = nullptr;
    bool destroyed = false;
    int32_t randomNumber = 0;
  };
  // 16-bit indices reach this many vertices: a merged batch that needs more is split.
  static constexpr int32_t kMaxBatchVertices = 65535;
  // Merges the placed copies into static buffers drawn by the template's render items: each copy's
  // enabled triangles go to the item of their material, its vertices transformed by its matrix (normals
  // renormalised, lightmap coordinates by the lightmap matrix). Copies are taken in order into batches of
  // at most kMaxBatchVertices vertices: batch 0 is the template's own buffers and items, every further
  // batch has buffers and items of its own. Nothing without vertices or triangles.
  void BuildBatchedGeometry(const std::vector<BatchPlacement>& placements);
  bool IsBatched() const { return batched_; }
  // 1 + the further batches while batched; the template's items (batch 0) otherwise.
  int32_t GetBatchCount() const { return 1 + static_cast<int32_t>(extraBatches_.size()); }
  // Counts the times the further batches were made anew or dropped: items made from them are good while
  // it stays.
  uint32_t GetBatchGeneration() const { return batchGeneration_; }
  int32_t GetBatchRenderItemCount(int32_t batch) const;
  CRenderItem* GetBatchRenderItem(int32_t batch, int32_t index) const;
  CVertexBuffer* GetBatchVertexBuffer(int32_t batch) const;
  CVertexBuffer* GetBatchLightmapBuffer(int32_t batch) const;
  CAGPIndexBuffer* GetBatchIndexBuffer(int32_t batch) const;
  // A full reload when the template holds merged geometry, else nothing.
  void ReloadIfFlagged() override;

  // ---- cameras
  const std::list<AssociatedCamera>& GetAssociatedCameras() const { return cameras_; }
  void AddAssociatedCamera(const AssociatedCamera& camera) { cameras_.push_back(camera); }
  const AssociatedCamera* FindAssociatedCamera(const char* name) const;
  const AssociatedCamera* FindAssociatedCameraById(int32_t id) const;

  // ---- the properties, in the order of the property list
  int32_t Is_tile = 1;
  int32_t DC_affects_player_only = 0;
  CDynamicString DC_affects_characters_of_class;
  int32_t Has_geometry = 1;
  int32_t Collision_Type = 1;
  int32_t DC_material = 0;
  int32_t Collision_with_LOS_only = 0;
  int32_t Disable_collision_with_static_geometry = 0;
  int32_t Player_can_push = 1;
  int32_t Freeze_on_init = 1;
  int32_t Freeze_rotation = 0;
  int32_t Is_Band = 0;
  int32_t Bouyancy_type = 0;
  float Bouyancy_multiplier = 1.0f;
  float Water_normal_scale = 1.0f;
  float Mass = 10.0f;
  Vector Mass_offset{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t Override_collision_bbox = 0;
  Vector Collision_bbox_min{0.0f, 0.0f, 0.0f, 1.0f};
  Vector Collision_bbox_max{0.0f, 0.0f, 0.0f, 1.0f};
  float AngularVelocityDamping = 0.02f;
  float LinearVelocityDamping = 0.01f;
  float Static_collision_velocity_lose = 0.0f;
  float Dynamic_collision_velocity_steal = 0.0f;
  float Explosion_wave_multiplier = 1.0f;
  float Impulse_multiplier = 1.0f;
  float Critical_hit_impulse_multiplier = 2.0f;
  float Critical_hit_extra_vertical_impulse = 0.0f;
  CDynamicString Karma_asset_database;
  CDynamicString Karma_asset_name;
  float Asset_mass = 50.0f;
  float Asset_angular_velocity_damping = 0.02f;
  float Asset_linear_velocity_damping = 0.01f;
  float Asset_impulse_multiplier = 1.0f;
  int32_t Use_asset_immediatelly = 0;
  float Acceleration = 3.0f;
  float VelocityLinear = 5.0f;
  float VelocityRotation = 5.0f;
  float AliveTime = 0.7f;
  float Min_hit_impulse = 0.0f;
  int32_t Enable_hit_callback = 0;
  float Body_mass_clamp = 0.0f;
  float Body_inertia_clamp = 0.0f;
  int32_t Walkable = 0;
  int32_t Bridge_restriction = 0;
  int32_t Is_Ladder = 0;
  int32_t Is_Wall = 0;
  float Corner_DistanceXmin = 5.0f;
  float Corner_DistanceXmax = 5.0f;
  float Corner_DistanceZmin = 5.0f;
  float Corner_DistanceZmax = 5.0f;
  float Near_Distance = 1.5f;
  int32_t Disable_Camera_Collision = 0;
  int32_t Override_Rough_Camera_Collision = 0;
  int32_t BoundingBox_Camera_Collision = 0;
  int32_t Lightmap_resolution_x = 0;
  int32_t Lightmap_resolution_y = 0;
  int32_t Cast_lightmap_shadow = 1;
  int32_t Lightmap_shadow_alpha_usage = 0;
  float Lightmap_shadow_alpha_multiplicator = 1.0f;
  float Lightmap_shadow_alpha_offset = 0.0f;
  int32_t Receive_lightmap_shadow = 1;
  int32_t Dynamic_shadow = 0;
  float Shadow_plane_displacement = 0.0f;
  float Shadow_gradient_factor = 1.0f;
  int32_t Receive_dynamic_shadow = 1;
  float Dynamic_ambient_multiplicator = 1.0f;
  float Dynamic_light_multiplicator = 1.0f;
  int32_t Ignore_uv_mapping = 0;
  int32_t Optimizable_hierarchy = 1;
  int32_t Random_destruction_shader = 0;
  CDynamicString ImportedFromFile;
  float Scale = 1.0f;
  Vector PivotPosition{0.0f, 0.0f, 0.0f, 1.0f};
  float Distance_blend_start = 0.0f;
  float Distance_blend_end = 0.0f;
  int32_t Use_Z_fill_for_blending = 1;
  int32_t Allow_hit_marks = 1;
  int32_t Collision_geometry_may_be_animated = 1;

 protected:
  // The "animations" block (entered after its keyword) and its writer; kinds with their own form of
  // the block replace them.
  virtual void ReadAnimations(CInputFile& file);
  virtual void WriteAnimations(COutputFile& file) const;
  // The slot table and the parallel key-block table, for those forms.
  std::unique_ptr<CAnimationSlot>& SlotEntry(int32_t index) { return slots_[static_cast<size_t>(index)]; }
  const CAnimationSlot* SlotEntry(int32_t index) const { return slots_[static_cast<size_t>(index)].get(); }
  std::unique_ptr<CSoundMaterialBlockList>& KeyBlockEntry(int32_t index) {
    return keyBlocks_[static_cast<size_t>(index)];
  }
  const CSoundMaterialBlockList* KeyBlockEntry(int32_t index) const {
    return keyBlocks_[static_cast<size_t>(index)].get();
  }
  // Logs a refused or cut block with the file and its line.
  void LogBadInput(const CInputFile& file, const char* what) const;
  // What every mesh kind does before it makes an object: an uninitialised template shows the text and
  // throws CriticalErrorException; the data is read when needed; false when it does not load, else the
  // template counts one more object.
  bool PrepareObjectCreation(const char* uninitialisedText);

 private:
  // The mesh data's view of its template (scale, mesh matrix and names).
  class MeshOwner final : public CMeshOwner {
   public:
    explicit MeshOwner(CMeshTemplate& owner) : owner_(owner) {}
    float GetScale() const override { return owner_.Scale; }
    const Matrix& GetMeshMatrix() const override { return owner_.meshMatrix_; }
    const char* GetTemplateName() const override;
    const char* GetInternalName() const override { return owner_.Name; }

   private:
    CMeshTemplate& owner_;
    mutable std::string displayName_;
  };

  void ResetMembers();
  void ClearAnimationSlots();
  void UpdateHasAnimations();
  // The blocks of the file after the variables block; each logs what it refuses.
  void ReadAnimationSlot(CInputFile& file, int32_t index, bool reference);
  bool ReadMeshes(CInputFile& file);
  // One "material-params" or "material-params-lod" block onto the materials of its mesh; materials the
  // mesh does not have are skipped (logged when `logSurplus`).
  void ReadMaterialParams(CInputFile& file, std::string& token, bool logSurplus = true);
  void ReadCameras(CInputFile& file);
  void WriteMeshes(COutputFile& file);
  void WriteMaterialParams(COutputFile& file) const;
  // The skinned vertex buffer and the items' palettes; false (logged, no buffer) when a vertex belongs
  // to two render items.
  bool BuildSkinnedVertexBuffer(const std::vector<uint16_t>& indices, int32_t vertexCount);
  void BuildEdgeRenderData();
  void BuildSkinnedEdgeRenderData();
  // The frame of every mesh change: the stale cache deleted, the render data released, scene drawing off
  // and the mesh matrix rebuilt; then initialised and loaded, fully reloaded, the slot boxes recomputed
  // (when asked) and drawing on again.
  void BeginMeshChange();
  void EndMeshChange(bool slotBoxes);
  // The mesh import of CopyFiles and LoadLodMesh: a texture that cannot be imported is logged, -1.
  int32_t ImportXsiInto(CMeshData& mesh, const char* path);
  // The mesh file's path beside the template file (kept as it stands for a model of a scene file).
  std::string RebaseMeshPath(const std::string& path) const;

  MeshOwner meshOwner_{*this};
  CMeshData mesh_;
  std::array<std::unique_ptr<CMeshData>, kMaxLodMeshes> lodMeshes_;
  std::array<float, kMaxLodMeshes> lodDistances_{50.0f, 150.0f, 250.0f, 350.0f};
  std::string meshPath_;
  mutable std::string infoText_;
  Matrix meshMatrix_ = Matrix::Identity();
  std::array<std::unique_ptr<CAnimationSlot>, kMaxAnimationSlots> slots_;
  std::array<std::unique_ptr<CSoundMaterialBlockList>, kMaxAnimationSlots> keyBlocks_;
  bool initialised_ = false;
  bool hasAnimations_ = false;
  std::list<AssociatedCamera> cameras_;

  // Render data: one item (with its primitive record) per material group, over one index buffer.
  std::vector<std::unique_ptr<CRenderItem>> renderItems_;
  std::vector<std::unique_ptr<CAGPIndexBufferRange>> itemRanges_;
  std::vector<int32_t> itemMaterials_;
  std::unique_ptr<CAGPIndexBuffer> indexBuffer_;
  std::unique_ptr<CVertexBuffer> vertexBuffer_;
  std::unique_ptr<CVertexBuffer> lightmapBuffer_;
  std::vector<std::vector<uint8_t>> itemPalettes_;
  std::vector<CTangentFrame> tangents_;
  bool tangentFrames_ = false;
  std::vector<std::unique_ptr<CRenderItem>> edgeItems_;
  std::vector<std::unique_ptr<CAGPIndexBufferRange>> edgeRanges_;
  std::unique_ptr<CAGPIndexBuffer> edgeIndexBuffer_;
  // A further batch of merged geometry: its own buffers and one item per template render item.
  struct ExtraBatch {
    std::unique_ptr<CVertexBuffer> vertices;
    std::unique_ptr<CVertexBuffer> lightmaps;
    std::unique_ptr<CAGPIndexBuffer> indices;
    std::vector<std::unique_ptr<CAGPIndexBufferRange>> ranges;
    std::vector<std::unique_ptr<CRenderItem>> items;
  };
  std::vector<std::unique_ptr<ExtraBatch>> extraBatches_;
  uint32_t batchGeneration_ = 0;
  bool batched_ = false;
  bool hardwareSkinned_ = false;
  bool usesLights_ = false;
  bool needsLightmapUVs_ = false;
  bool staticData_ = false;
  bool solidShadow_ = true;
};

void RegisterMeshPropertyLists();
