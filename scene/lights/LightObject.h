#pragma once
// CLightObject: a light placed in a scene, with its three kinds CPointLightObject, CSpotLightObject and
// CDirectionalLightObject, made from the light templates.
//
// A light object owns one CLightSource and keeps it in step with its properties (colour, fall-off
// range as Start_falloff and End_falloff, model and role flags), its location (the record's position
// and spot direction follow the world matrix and it moves in the terrain grid) and its colour
// animation ("Sine", "Random", "Square", the two "System" ramps and the four "Const random" modes
// between Color and Light_secondary_color) and fades. The flare's colour is animated and saved; nothing
// draws it.
//
// For the lightmap computation a light answers its irradiance at a surface point and gathers the
// objects that may shadow a receiver into its occluder list. A directional light placed under a
// scene-parameters box is active only while that box is, and one outside every box only while none is.
//
// Saved form (SaveLightChunks, after the object chunks): "lo_1" (344 bytes: the properties and the
// animation and fade state), the record's "li_1" (116 bytes) and, for a spot light, "angl" and "spot"
// (4 bytes each). Main thread.

#include <cstdint>

#include "core/time/GameTime.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "render/lights/LightSource.h"
#include "scene/BaseObject.h"
#include "scene/DynArray.h"

class CBoundingBox;
class CTerrainTile;
class ChunkSaver;

enum ELightAnimationMode : int32_t {
  LIGHT_ANIMATION_NONE = 0,
  LIGHT_ANIMATION_SINE = 1,
  LIGHT_ANIMATION_RANDOM = 2,
  LIGHT_ANIMATION_SQUARE = 3,
  LIGHT_ANIMATION_SYSTEM_1 = 4,
  LIGHT_ANIMATION_SYSTEM_2 = 5,
  LIGHT_ANIMATION_CONST_RANDOM_0 = 6,
  LIGHT_ANIMATION_CONST_RANDOM_3 = 9,
};

class CLightObject : public CBaseObject {
 public:
  static constexpr int kChunkSize = 344;
  static constexpr const char* kChunkTag = "lo_1";
  static constexpr int kFlareTextureSize = 60;

  // The property defaults, type bit LIGHT, the record owned by this object, draw colour (0.7, 0, 0, 1).
  CLightObject();
  // Leaves the animated and the lights list, frees the occluder list; the record leaves the grid.
  ~CLightObject() override;

  // --- CBaseObject operations ------------------------------------------------------------------------
  const char* GetClassName() const override { return "CLightObject"; }
  CPropertyList* GetPropertyList() const override;
  // The base step, the draw colour of an unselected light, the range again (SetScale (GetScale)), and
  // the record's colour, model and flags from the properties.
  void UpdateProperties() override;
  // The base step, then the record's transform from the world matrix and its grid cells.
  void UpdateLocation(bool rebuildLocal, bool updateChildren) override;
  // The base step; the object joins the manager's lights list.
  void SetTemplate(CBaseTemplate* objectTemplate) override;
  // Also true for a light that only serves lightmaps (not dynamic, no characters, no specular source,
  // no dynamic shadows).
  bool IsStaticObject() const override;
  using CBaseObject::SetScale;
  // The range rule: (x, y) become Start_falloff and End_falloff (an inverted pair is mended: y becomes
  // 1.05 x when x grew past Start_falloff, else x becomes 0.95 y), then the record's range and cells.
  void SetScale(const CVector3& scale) override;
  // (Start_falloff, End_falloff, 1).
  CVector3 GetScale() const override;
  void Select(int32_t mode) override;
  // Not in the debug pass (11) without the Game debug setting Display_lights, nor with flag bit 512.
  bool IsVisible(const Vector* frustum, int32_t passType, int32_t flags) override;
  // The Game debug setting Display_lights.
  bool IsRenderable() const override;
  // The flare and light colour animation, then the fade; the record gets the faded colour.
  void UpdateAnimation(CGameTime now, int32_t flags) override;
  bool TotalDisable(bool disable, bool recursive, bool physics) override;
  bool NeedsUpdate() const override;
  // Phase 0: animated lights join the animated list and their cycles start (offset by the time
  // offsets).
  void GameStart(CGameTime startTime, int32_t phase, bool flag) override;
  void RemoveFromManager() override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CLightObject)); }
  // The base chunks, then SaveLightChunks with the global saver.
  void SerializeSavegame(int32_t pass) override;
  void RestoreListsAfterLoad() override;
  // The base replacement, then every entry of the occluder list that names the old object.
  void ReplaceObjectReferences(CBaseObject* oldObject, CBaseObject* newObject, int32_t oldId, int32_t newId,
                               int32_t flags) override;

  // --- The light's own operations --------------------------------------------------------------------
  // Uploads the record as the next GL light under the current model-view matrix (the record is in
  // world space already); the base does nothing.
  virtual void ApplyGLLight() {}
  virtual float GetAttenuation(float squaredDistance) const { return light.GetAttenuation(squaredDistance); }
  // Lambert irradiance factor at a surface point (0 facing away unless two-sided), times the lightmap
  // attenuation when it is at most 1.
  virtual float GetIntensityAt(const CVector3& point, const CVector3& normal, const CVector3& lightPosition,
                               const CVector3& spotDirection, bool twoSided) const;
  virtual float GetLightmapAttenuation(float squaredDistance) const {
    return light.GetLightmapAttenuation(squaredDistance);
  }
  // Adds the candidates of the cells between the receiver cell and the light's cell (corners included,
  // clamped to the grid) to the occluder list.
  virtual void FlagLitCells(int cellX, int cellZ);
  // Adds the candidates of the cells between the light and the receiver box whose global box overlaps
  // the box extended to the light (or to the cube of Soft_shadow_range about it, with the scene setting
  // Lightmap_soft_shadowing).
  virtual void FlagOccluderCells(CBaseObject* receiver, const CBoundingBox& receiverBox);
  // Adds every candidate of the cells between the light's cell and the x and z extents of the
  // receiver's lightmap box (the world box its lightmap covers, which the caller keeps), without a box
  // test. A directional light's cell is that of the receiver's world x and z moved 1000 units towards it.
  virtual void FlagOccluderBoundsCells(CBaseObject* receiver, const CBoundingBox& lightmapBox);
  // Frees and empties the occluder list.
  virtual void ClearCellList();
  // The record's enabled flag; without light animation the record gets Color again.
  virtual void Enable(bool enable);
  // True in the base; the directional light answers by its scene-parameters box.
  virtual bool IsLightActive() const { return true; }
  // Whether the lightmap computation lets this light light the object: true in the base; the
  // directional light answers by the scene-parameters boxes.
  virtual bool CanLightObject(const CBaseObject* object) const { return true; }
  // The same for a terrain tile, asked with the tile's first vertex (world).
  virtual bool CanLightTile(const CVector3& firstVertex) const { return true; }

  // --- Script operations ------------------------------------------------------------------------------
  // With a duration: fades from the current factor to the target over it (the light is enabled and
  // animated meanwhile; a target of 0 disables it at the end). Without: the factor is set at once.
  void Fade(float duration, float target);
  void EnableAnimation(bool enable) { animationEnabled = enable ? 1 : 0; }
  // Color and Light_secondary_color; the record follows at the next update, Enable or Fade.
  void SetBaseColor(const Vector& colour) { Color = colour; }
  void SetSecondaryColor(const Vector& colour) { Light_secondary_color = colour; }
  // Both animation modes; the cycles start again.
  void SetAnimationMode(int32_t mode);

  // --- Saved form ---------------------------------------------------------------------------------------
  // "lo_1" and "li_1" (the spot light adds "angl" and "spot") through the saver's direction. A chunk of
  // a wrong size is refused with a logged error and leaves its fields as they were; enumerations out of
  // range read as their defaults.
  virtual void SaveLightChunks(ChunkSaver& saver);
  void EncodeChunk(uint8_t (&out)[kChunkSize]) const;
  void DecodeChunk(const uint8_t (&in)[kChunkSize]);

  const CDynArray<CBaseObject*>& GetOccluders() const { return occluders; }
  CLightSource& GetLightSource() { return light; }
  const CLightSource& GetLightSource() const { return light; }

  // --- Properties, in list order -------------------------------------------------------------------
  int32_t s_lightobject_blk1_begin = 0;
  int32_t Dynamic_light = 0;
  int32_t Prioritize_light = 0;
  int32_t Affects_characters = 0;
  int32_t Affects_lightmaps = 1;
  int32_t Casts_dynamic_shadows = 0;
  Vector Color{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t Specular_source = 0;
  int32_t Cast_shadows = 1;
  float Soft_shadow_range = 4.0f;
  int32_t Soft_shader_sample_no = 10;
  int32_t Light_model_mode = 0;  // 0 "Softimage", 1 "OpenGL"
  float Start_falloff = 50.0f;
  float End_falloff = 150.0f;
  int32_t Light_animation_mode = LIGHT_ANIMATION_NONE;
  float Light_animation_square_fill = 0.5f;
  float Light_animation_cycle_time = 1.0f;
  float Light_delay_time_after_cycle = 0.0f;
  float Light_delay_time_after_cycle_rnd = 0.0f;
  float Light_animation_time_offset = 0.0f;
  int32_t Light_animation_sync_id = -1;
  Vector Light_secondary_color{1.0f, 1.0f, 1.0f, 0.1f};
  Vector Flare_color{1.0f, 1.0f, 1.0f, 0.1f};
  float Flare_size = 1.0f;
  float Flare_offset = 0.0f;
  char Flare_texture_file[kFlareTextureSize] = {};
  int32_t Flare_animation_mode = LIGHT_ANIMATION_NONE;
  float Flare_animation_square_fill = 0.5f;
  float Flare_animation_cycle_time = 1.0f;
  float Flare_delay_time_after_cycle = 0.0f;
  float Flare_delay_time_after_cycle_rnd = 0.0f;
  float Flare_animation_time_offset = 0.0f;
  Vector Flare_secondary_color{1.0f, 1.0f, 1.0f, 0.1f};

  // --- Runtime state ---------------------------------------------------------------------------------
  uint8_t animationEnabled = 1;
  uint32_t reservedWords[2] = {0, 0};
  Vector currentFlareColour{1.0f, 1.0f, 1.0f, 0.1f};
  Vector currentLightColour{1.0f, 1.0f, 1.0f, 1.0f};  // animated, before the fade
  CGameTime lightTimeBase;
  CGameTime lastLightChange;
  CGameTime flareNextUpdate;
  CGameTime lastFlareChange;
  float fadeStartValue = 0.0f;
  float fadeTargetValue = 0.0f;
  float fadeFactor = 1.0f;
  CGameTime fadeStartTime;
  float fadeDuration = 0.0f;  // seconds; 0 = no fade running
  CLightSource light{this};
  CDynArray<CBaseObject*> occluders;  // filled by the gathering operations
  // The manager's lights list.
  uint8_t IsOnLightsList = 0;
  CLightObject* Lights_prev = nullptr;
  CLightObject* Lights_next = nullptr;

 protected:
  // The range rule of SetScale for (x, y).
  void ApplyRange(float x, float y);
  // The draw colour of an unselected light: blue for a dynamic one, else red.
  void UpdateDrawColour();
  // Adds a cell's candidates (meshes, and lightmap dust with the scene setting Lightmap_dust, never an
  // optimisation result) to the occluder list, each once; with a volume only those overlapping it.
  void GatherCell(int cellX, int cellZ, const CBoundingBox* volume);
  // Both cycles start again at now less their time offsets.
  void RestartAnimationTimes(CGameTime now);
  bool IsAnimated() const { return Light_animation_mode != 0 || Flare_animation_mode != 0; }
};

class CPointLightObject : public CLightObject {
 public:
  // Type bit LIGHT_POINT; falloffs 5 and 20.
  CPointLightObject();
  const char* GetClassName() const override { return "CPointLightObject"; }
  CPropertyList* GetPropertyList() const override;
  void SetRotation(const CVector3& angles) override {}
  // A cube of half size End_falloff.
  void GetMyBoundingBox(CBoundingBox& out) const override;
  // An axis cross, and wire spheres of End_falloff and Start_falloff.
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  void ApplyGLLight() override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CPointLightObject)); }
};

class CSpotLightObject : public CLightObject {
 public:
  // Type bit LIGHT_SPOT; Spread_angle 15, Spot_exponent 10, falloffs 60 and 74.234.
  CSpotLightObject();
  const char* GetClassName() const override { return "CSpotLightObject"; }
  CPropertyList* GetPropertyList() const override;
  void UpdateProperties() override;
  // The spread from the third component, then the range rule, then the record's cone.
  void SetScale(const CVector3& scale) override;
  // (Start_falloff, End_falloff, Spread_angle).
  CVector3 GetScale() const override;
  // -b..b in x and y (b = tan(Spread_angle) Start_falloff), -End_falloff..End_falloff in z.
  void GetMyBoundingBox(CBoundingBox& out) const override;
  // The cone outline.
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  void ApplyGLLight() override;
  // The Lambert factor times k^Spot_exponent inside the cone (k the cosine from the axis), 0 outside.
  float GetIntensityAt(const CVector3& point, const CVector3& normal, const CVector3& lightPosition,
                       const CVector3& spotDirection, bool twoSided) const override;
  // The base chunks, then "angl" and "spot".
  void SaveLightChunks(ChunkSaver& saver) override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CSpotLightObject)); }

  float Spread_angle = 15.0f;
  float Spot_exponent = 10.0f;
};

class CDirectionalLightObject : public CLightObject {
 public:
  // The point every directional light shines towards.
  static constexpr float kTargetX = 4000.0f;
  static constexpr float kTargetZ = 4000.0f;

  // Type bit LIGHT_DIRECTIONAL; falloffs 1 and 1.
  CDirectionalLightObject();
  const char* GetClassName() const override { return "CDirectionalLightObject"; }
  CPropertyList* GetPropertyList() const override;
  // The record becomes directional, shining from the object's position towards (4000, 0, 4000).
  void UpdateLocation(bool rebuildLocal, bool updateChildren) override;
  void SetRotation(const CVector3& angles) override {}
  void SetScale(const CVector3& scale) override {}
  // Holds the wire sphere of End_falloff and the line to (4000, 0, 4000).
  void GetMyBoundingBox(CBoundingBox& out) const override;
  // The wire sphere of End_falloff and the line from the light to (4000, 0, 4000), in the draw colour.
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  void ApplyGLLight() override;
  float GetAttenuation(float) const override { return 1.0f; }
  float GetLightmapAttenuation(float) const override { return 1.0f; }
  // The band of cells from the receiver towards the grid edge on the light's side.
  void FlagLitCells(int cellX, int cellZ) override;
  // Under a scene-parameters box: while that box is the active one; outside every box: while none is.
  bool IsLightActive() const override;
  // Under a scene-parameters box: whether the centre of the object's box lies inside that box's own
  // volume. Outside every box: false when the object's global box overlaps (strictly, on all three
  // axes) the global box of a scene-parameters box listed in the cells the object covers (or in the
  // scene-wide cell), else true.
  bool CanLightObject(const CBaseObject* object) const override;
  // Under a scene-parameters box: whether the point lies inside that box. Outside every box: false
  // when the point lies inside any scene-parameters box of the object manager's test boxes, else true.
  bool CanLightTile(const CVector3& firstVertex) const override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CDirectionalLightObject)); }
};

// Re-applies the range of every light object of the scene (SetScale (GetScale)), after the Rendering
// settings that shape the influence radius changed.
void ReapplyLightObjectScales();
// Registers the property list builders of the light objects; InitPropertyLists runs them.
void RegisterLightPropertyLists();
