#pragma once
// CSceneMainFeel: the "Current scene" group, one scene's look: ambient light, fog, the full-screen glow
// effect and its shader, terrain visibility, the shadow colour, the EAX database, the sky cylinder and
// ceiling with their shaders, lightmap switches and editor view values. The registered group
// (gSceneFeel) is the scene's own settings, read from and written into scene files; a scene-parameter
// box embeds an unnamed one. gActiveSceneFeel is the group in force, which the rest of the engine reads.
//
// Three runs of members form the savegame records "sc_1", "sc_2" and "sc_3": the little-endian images,
// field by field, of the members from a block's begin marker up to its end marker. Main thread.

#include <cstddef>
#include <cstdint>

#include "core/settings/Feel.h"
#include "math/Vector.h"
#include "properties/HardwareShaderParamPackage.h"

class CBaseObject;

// What the group's update pass asks of the renderer; the renderer installs it when it starts. Without it
// those steps do nothing. The scene's step (the root's update pass) is CSettingsSceneHooks'.
class CSceneFeelHooks {
 public:
  virtual ~CSceneFeelHooks() = default;
  // Binds built-in render effect `index` to the package (the shader manager's built-in effect, bound
  // with the package's SetShader).
  virtual void BindBuiltInEffect(CHardwareShaderParamPackage& package, int index) = 0;
  // Rebuilds the full-screen effects' composite item for gActiveSceneFeel's Full_screen_shader.
  virtual void CreateCompositeItem() = 0;
};

// The installed hooks, or null; install null before destroying them.
CSceneFeelHooks* GetSceneFeelHooks();
void SetSceneFeelHooks(CSceneFeelHooks* hooks);

class CSceneMainFeel : public CFeel {
 public:
  // The built-in render effect the sky packages get when a settings block binds them none.
  static constexpr int kSkyBuiltInEffect = 10;

  // The savegame records of the three blocks.
  enum ESaveRecord : int { SAVE_RECORD_BLOCK1 = 0, SAVE_RECORD_BLOCK2 = 1, SAVE_RECORD_BLOCK3 = 2 };
  static constexpr int kSaveRecordCount = 3;
  static constexpr size_t kBlock1RecordSize = 196;
  static constexpr size_t kBlock2RecordSize = 348;
  static constexpr size_t kBlock3RecordSize = 20;
  static constexpr int kEaxDatabaseSize = 260;

  // Constructs the three packages, sets the editor view values (SAVE_...), then SetDefaults.
  CSceneMainFeel(int32_t scope, const char* name);
  // A group that gSceneFeel or gActiveSceneFeel points at leaves them: gActiveSceneFeel falls back to
  // gSceneFeel, gSceneFeel becomes null.
  ~CSceneMainFeel() override;

  const char* GetClassName() const override { return "CSceneMainFeel"; }
  CPropertyList* GetPropertyList() const override;
  // The base pass (it reloads the packages' textures); sky packages without an effect get built-in
  // effect 10; the scene root's update pass; the full-screen composite item is rebuilt.
  void UpdateProperties() override;

  // Resets the three blocks, the lightmap and schematic values to the defaults of a new scene and binds
  // no effect in the packages. The SAVE_ editor view values keep what they hold.
  void SetDefaults();

  // The scene-parameter box that embeds this group, or null (gSceneFeel).
  CBaseObject* GetOwner() const { return owner_; }
  void SetOwner(CBaseObject* owner) { owner_ = owner; }

  // "sc_1", "sc_2", "sc_3"; null for another number.
  static const char* GetSaveRecordTag(int record);
  // 196, 348, 20; 0 for another number.
  static size_t GetSaveRecordSize(int record);
  // Writes the record's bytes into `out`; false (nothing written) for an unknown record or when
  // `capacity` is below its size.
  bool WriteSaveRecord(int record, uint8_t* out, size_t capacity) const;
  // Replaces the block from a stored record; false, with an error logged and nothing changed, when the
  // record is unknown or `size` is not its size.
  bool ReadSaveRecord(int record, const uint8_t* data, size_t size);
  // Writes (mode 0) or reads (mode 1) the group's savegame data through the savegame saver: the three
  // records as items "sc_1", "sc_2", "sc_3", then the packages in the chunks "scfs", "Scls" and "Scgs".
  // A missing item or chunk leaves its block or package as it is.
  virtual void SaveLoad(int mode);

  int32_t s_scene_blk1_begin = 0;
  // Ambient
  Vector Scene_ambient_color{};
  Vector Game_ambient_color{};
  Vector No_lightmap_ambient_color{};
  // Fog
  int32_t Fog_mode = 0;
  Vector Fog_color{};
  float Linear_fog_start = 0;
  float Linear_fog_end = 0;
  float Visibility_end = 0;
  float Aiming_limit = 0;
  float Exponential_fog_density = 0;
  // Full_screen_effect
  Vector Effect_color{};
  Vector Glow_detection_factor{};
  float Glow_filter_factor = 0;
  int32_t Number_of_glow_passes = 0;
  Vector Horizontal_filter_start_direction{};
  Vector Horizontal_filter_delta{};
  Vector Vertical_filter_start_direction{};
  Vector Vertical_filter_delta{};
  int32_t s_scene_blk1_end = 0;
  CHardwareShaderParamPackage Full_screen_shader;
  int32_t s_scene_blk2_begin = 0;
  // Visibility
  int32_t Visible_terrain_size = 0;
  int32_t Terrain_degradation_factor = 0;
  int32_t Terrain_lightmap_size = 0;
  // Shadow
  Vector Shadow_color{};
  // EAX
  char EAX_Manager_Database[kEaxDatabaseSize] = {};
  // Sky_rendering
  Vector Background_color{};
  Vector Alternative_background_color{};
  int32_t Render_sky = 0;
  float Sky_cylinder_down_limit = 0;
  float Sky_cylinder_up_limit = 0;
  float Sky_cylinder_down_radius = 0;
  float Sky_cylinder_up_radius = 0;
  int32_t Sky_cylinder_blend = 0;
  int32_t s_scene_blk2_end = 0;
  CHardwareShaderParamPackage Sky_cylinder_basic_shader;
  int32_t s_scene_blk3_begin = 0;
  float Sky_ceiling_level = 0;
  float Sky_ceiling_inner_radius = 0;
  float Sky_ceiling_outer_radius = 0;
  int32_t Sky_ceiling_blend = 0;
  int32_t s_scene_blk3_end = 0;
  CHardwareShaderParamPackage Sky_ceiling_basic_shader;
  int32_t SAVE_maximized_viewport = 0;
  float SAVE_central_point_X = 0;
  float SAVE_central_point_Y = 0;
  int32_t SAVE_visibleRolledView = 0;
  int32_t SAVE_left_docking_window_size = 200;
  int32_t SAVE_rolledViewsVisible = 1;
  int32_t Lightmap_shadowing = 0;
  int32_t Lightmap_soft_shadowing = 0;
  int32_t Lightmap_terrain_shadowing = 0;
  int32_t Lightmap_dust = 0;
  float Initial_X_position_on_Schematic_View = 0;
  float Initial_Y_position_on_Schematic_View = 0;

 private:
  // Hands every field of a record, in order, to the writer or the reader.
  template <typename Self, typename Io>
  static void VisitSaveRecord(Self& self, int record, Io& io);

  CBaseObject* owner_ = nullptr;
};

// The registered group: the scene's own settings. Null outside start-up to release.
extern CSceneMainFeel* gSceneFeel;
// The scene settings in force: gSceneFeel or the group of the scene-parameter box made active.
extern CSceneMainFeel* gActiveSceneFeel;
