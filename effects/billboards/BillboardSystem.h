#pragma once
// CBillboardSystem: one textured quad drawn as a flare, glow, light cone, foliage card or imitated
// reflection. Its look (size, centre, texture tile, colours, orientation mode, render state) is its
// property list; it animates its colour between "Color" and "Flare_secondary_color" (the flare modes),
// scrolls or steps its texture, sways its top edge and colours itself by the angle it is seen at.
//
// The owner (a billboard object, a billboard container's entry, a billboard template) constructs it,
// fills its properties, calls PrepareTextures after they change and after loading, ResetAnimation at the
// game start, UpdateAnimation every frame while it animates, and one of the drawing operations per
// render pass. Drawing goes through the effects pool (gMeshEffects): a whole object of its own (Render,
// RenderOutline) or four world-space vertices appended to an object the caller opened (AddToBatch).
//
// Every named public field from Advanced_shader to Vertex_Animation_Z_Amplitude is a property of the
// class's list, in list order; the run-time fields follow. Main thread.

#include <cstdint>

#include "core/reflection/Item.h"
#include "core/time/GameTime.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "properties/DynamicString.h"
#include "properties/HardwareShaderParamPackage.h"

class ChunkSaver;

class CBillboardSystem : public CItem {
 public:
  // The size of the saved block "bs_1".
  static constexpr int32_t kSavedBlockSize = 341;
  // Vertices of the pool objects the system opens.
  static constexpr int kPoolVertices = 2048;
  // A colour channel at or below this has no node ratio.
  static constexpr float kTinyChannel = 0.000001f;
  // A final alpha at or below this draws nothing.
  static constexpr float kInvisibleAlpha = 0.01f;

  enum EFaceCamera : int32_t {
    FACE_NONE = 0,
    FACE_ROTATE_XYZ = 1,
    FACE_ROTATE_Y = 2,
    FACE_ROTATE_X = 3,
    FACE_ROTATE_Z = 4,
    FACE_REFLECTION = 5,
  };
  enum EFlareMode : int32_t {
    FLARE_NONE = 0,
    FLARE_SINE = 1,
    FLARE_RANDOM = 2,
    FLARE_SQUARE = 3,
    FLARE_SYSTEM_1 = 4,
    FLARE_SYSTEM_2 = 5,
    FLARE_CONST_RANDOM_0 = 6,
    FLARE_CONST_RANDOM_3 = 9,
  };

  CBillboardSystem() = default;
  // Both texture references and the package's effect are given back.
  ~CBillboardSystem() override;
  CBillboardSystem(const CBillboardSystem&) = delete;
  CBillboardSystem& operator=(const CBillboardSystem&) = delete;

  const char* GetClassName() const override { return "CBillboardSystem"; }
  CPropertyList* GetPropertyList() const override;

  // currentColor = Color; the texture (clamped as Clamp_texture asks) and the reflection texture (never
  // clamped) registered, loaded and held; the animation reset to time 0; the package's textures loaded.
  void PrepareTextures();
  // Both texture references given back, both ids 0.
  void ReleaseTextures();
  // The three animation times = time - Flare_animation_time_offset; texture offsets 0; the tile size of
  // the frame grid; the node ratios of red, green and blue (alpha kept).
  void ResetAnimation(CGameTime time);
  // Advances the texture and colour animation to `now`; true when it has finished for good.
  bool UpdateAnimation(CGameTime now);
  // The colour to draw with at the oriented matrix: the animated colour, turned towards the node
  // colours by the angle it is seen at, its alpha scaled by the camera-mode fade.
  Vector GetColorForView(const Matrix& matrix) const;
  // The local box of the quad for the orientation mode; empty for an unknown mode.
  void GetBoundingBox(CBoundingBox& out) const;
  // The billboard as an object of its own at the world matrix, with the owner's alpha; from and to
  // (0..1) draw only that part of its width, faded out towards the cut edges.
  void Render(const Matrix& matrix, float alpha, float from, float to);
  // The quad's four vertices in world space, coloured per vertex, into the pool object the caller
  // opened (format position, texture coordinates, colour).
  void AddToBatch(const Matrix& matrix, float alpha);
  // The quad's outline (and, in the "Reflection" mode, the reflection rectangle) in the colour.
  void RenderOutline(const Vector& colour, const Matrix& matrix);

  // The savegame form: "bs_1", "tx_f", "rt_f" and the group "AdvS" with the package's state.
  void SerializeSavegame(ChunkSaver& saver);
  // The whole-object form: "bs_1", "tx_f", "rt_f", the package's own chunks; reading prepares the
  // textures afterwards. A "bs_1" of another size leaves the look as it was.
  void SerializeWhole(ChunkSaver& saver);
  // The saved block packed little-endian field by field, and unpacked.
  void PackSavedBlock(uint8_t (&block)[kSavedBlockSize]) const;
  void UnpackSavedBlock(const uint8_t (&block)[kSavedBlockSize]);

  // The quad's corner k (0..3, counter-clockwise from bottom left) in the local plane.
  CVector3 Corner(int k) const;
  // The oriented matrix and its visibility factor.
  float OrientedMatrix(Matrix& out, const Matrix& matrix) const;
  bool HasReflection() const { return Face_camera == FACE_REFLECTION && reflectionTextureId != 0; }
  // The package's effect when shaders in objects are on and it is valid, else null.
  class CRenderEffect* PackageEffect() const;

  // --- The properties, in list order ----------------------------------------------------------------
  CHardwareShaderParamPackage Advanced_shader;
  CDynamicString Texture_file;
  CDynamicString Reflection_texture_file;
  int32_t s_billboardsystem_blk1_begin = 0;
  int32_t Face_camera = FACE_ROTATE_XYZ;
  int32_t Two_sided = 0;
  Vector Color{1.0f, 1.0f, 1.0f, 1.0f};
  float Tiles = 1.0f;
  float Size = 10.0f;
  float Aspect = 1.0f;
  float Offset = 0.0f;
  int32_t Alpha_test = 1;
  int32_t Alpha_write = 0;
  int32_t Color_write = 1;
  float Alpha_test_level = 0.01f;
  int32_t Fogged = 1;
  int32_t Clamp_texture = 1;
  int32_t Forced_sort_mode = 0;
  int32_t Blend_function = 2;
  int32_t Use_y_angle_only = 0;
  float Node_1_angle = 90.0f;
  Vector Node_1_color{1.0f, 1.0f, 1.0f, 1.0f};
  float Node_2_angle = 90.0f;
  Vector Node_2_color{1.0f, 1.0f, 1.0f, 0.0f};
  float Texture_center_U = 0.5f;
  float Texture_center_V = 0.5f;
  int32_t Special_blend_mode = 0;
  float Non_tpp_camera_alpha_scale = 1.0f;
  float Reflection_source_distance = 5.0f;
  float Reflection_rectangle_aspect = 1.0f;
  float Reflection_texture_size = 1.0f;
  float Reflection_texture_aspect = 1.0f;
  float Reflection_texture_Uofs = 0.0f;
  float Reflection_texture_Vofs = 0.0f;
  int32_t Flare_animation_mode = FLARE_NONE;
  float Flare_animation_square_fill = 0.5f;
  float Flare_animation_cycle_time = 1.0f;
  float Delay_time_after_cycle = 0.0f;
  float Delay_time_after_cycle_rnd = 0.0f;
  float Flare_animation_time_offset = 0.0f;
  Vector Flare_secondary_color{1.0f, 1.0f, 1.0f, 0.1f};
  float Texture_U_drift = 0.0f;
  float Texture_V_drift = 0.0f;
  int32_t Texture_U_repeat = 0;
  int32_t Texture_V_repeat = 0;
  float Texture_animation_cycles = 0.0f;
  float Vertex_Animation_X_Speed = 0.0f;
  float Vertex_Animation_X_Amplitude = 0.0f;
  float Vertex_Animation_Y_Speed = 0.0f;
  float Vertex_Animation_Y_Amplitude = 0.0f;
  float Vertex_Animation_Z_Speed = 0.0f;
  float Vertex_Animation_Z_Amplitude = 0.0f;

  // --- Run-time fields ------------------------------------------------------------------------------
  int32_t reserved0 = 0;
  CGameTime lastChangeTime;
  CGameTime animationStartTime;
  CGameTime cycleStartTime;
  Vector currentColor{1.0f, 1.0f, 1.0f, 1.0f};
  float textureOffsetU = 0.0f;
  float textureOffsetV = 0.0f;
  float tileSizeU = 1.0f;
  float tileSizeV = 1.0f;
  int32_t syncId = -1;
  float node1Ratio[4] = {};
  float node2Ratio[4] = {};
  int32_t reserved1 = 0;
  int32_t textureId = 0;
  int32_t reflectionTextureId = 0;
};

// The billboard system's property list.
void RegisterBillboardSystemList();
