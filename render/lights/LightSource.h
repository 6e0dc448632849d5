#pragma once
// CLightSource: the renderer's record of one light (attenuation terms, range, spot cone, colours,
// position and direction, role flags and the terrain-grid cells it is listed in). Light objects embed
// one; effects and previews may hold their own. The record computes its attenuation for light
// selection and lightmaps, lists itself in the terrain grid's cell light lists (UpdateInGrid, through
// the scene's CLightSourceHooks), uploads itself as a fixed-function GL light (ApplyAsGLLight) and saves
// itself as the item "li_1". The owner is the scene's light object, which the record never reads.
//
// Two attenuation models: "Softimage" (full up to the near range, linear to zero at the far range) and
// "OpenGL" (1 / (c + l d + q d^2), used also by every dynamic light). A position with w = 0 is a
// directional light: attenuation 1 everywhere and an infinite influence radius. Main thread.

#include <cstdint>

#include "math/Vector.h"

class CLightObject;
class CLightSource;
class ChunkSaver;
class Matrix;

// What a light record asks of the scene that places it: whether its owner lights now, and its place in
// the terrain grid's cell light lists. The scene installs its implementation while it has a terrain grid
// and takes it out before the grid goes; without one every owner counts as active and the grid steps do
// nothing.
class CLightSourceHooks {
 public:
  virtual ~CLightSourceHooks() = default;
  // Whether the owner lights now (the light object's own rule).
  virtual bool IsOwnerActive(const CLightObject& owner) const = 0;
  // Lists the record in the grid's cells of its influence radius (or moves it there).
  virtual void UpdateInGrid(CLightSource& light) = 0;
  // Takes the record off every cell's light list; its cell range becomes -1.
  virtual void RemoveFromGrid(CLightSource& light) = 0;
};

// The installed hooks, or null; install null before destroying them.
CLightSourceHooks* GetLightSourceHooks();
void SetLightSourceHooks(CLightSourceHooks* hooks);

class CLightSource {
 public:
  enum EModelMode : int32_t { MODEL_SOFTIMAGE = 0, MODEL_OPENGL = 1 };
  // The "li_1" payload: the record from the reserved word to the visit stamp.
  static constexpr int kChunkSize = 116;
  static constexpr const char* kChunkTag = "li_1";

  // The defaults: no owner, attenuation (1, 0, 0), effective range 1, no cone, white colours, range
  // 0..10, at the origin, pointing along z, Softimage model, enabled, not in the grid.
  explicit CLightSource(CLightObject* owner = nullptr);
  // Leaves the grid.
  virtual ~CLightSource();
  CLightSource(const CLightSource&) = delete;
  CLightSource& operator=(const CLightSource&) = delete;
  // Saves or loads "li_1" through the saver's direction. Loading refuses (logged) an item of another
  // size and keeps every field; a model mode out of range reads as "Softimage". The owner and the cell
  // range are not part of the item. True when written or read.
  virtual bool Serialize(ChunkSaver& saver);

  // The payload bytes, little-endian, field by field; Decode refuses nothing but maps a model mode out
  // of range to "Softimage".
  void Encode(uint8_t (&out)[kChunkSize]) const;
  void Decode(const uint8_t (&in)[kChunkSize]);

  // Near and far range (far 0 taken as 1, the pair sorted) and the OpenGL-model terms derived from
  // them: constant max(0, 1 - near / far), linear 0, quadratic max(0, (2 - constant) / far^2), which
  // give 1/2 at the far range; then the effective range.
  void SetRange(float nearRange, float farRange);
  // The distance at which the OpenGL-model attenuation falls to 1 / m, m the Rendering setting
  // Corrected_light_inv_min_attenuation (15 without the group); at least 1.
  void UpdateEffectiveRange();
  // 180 stays 180 (no cone); any other cutoff is held to 0..90.
  void SetSpotCone(float cutoff, float exponent);
  // Base and current colour; the current colour only.
  void SetColor(const Vector& rgba);
  void SetCurrentColor(const Vector& rgba) { currentColour = rgba; }
  // Position = the matrix's translation row (w included), spot direction = its third row.
  void SetTransform(const Matrix& matrix);

  // Lists the record in the terrain grid's cells of its influence radius (or moves it there) through the
  // installed hooks; nothing without them.
  void UpdateInGrid();
  // Takes it off every cell's light list through the installed hooks; the cell range becomes -1.
  void RemoveFromGrid();
  bool IsInGrid() const { return cellRange[0] != -1; }

  // 0..1 at a squared distance; the lightmap form leaves the linear term out.
  float GetAttenuation(float squaredDistance) const;
  float GetLightmapAttenuation(float squaredDistance) const;
  // GetAttenuation times the largest of red, green and blue of the current colour.
  float GetIntensityAtSquaredDistance(float squaredDistance) const;
  // Infinite for a directional light; the effective range for a dynamic or character light when the
  // Rendering setting Corrected_light_range is on; else the far range.
  float GetInfluenceRadius() const;
  bool IsDirectional() const { return position.w == 0.0f; }

  // The next free GL light with this record's terms, current colour as diffuse, black specular.
  void ApplyAsGLLight() const;
  // The installed hooks' answer for the owner; true without an owner or without hooks.
  bool IsOwnerActive() const;

  CLightObject* owner = nullptr;  // opaque here: only the hooks look at it
  uint32_t reserved = 0;
  float constantAttenuation = 1.0f;
  float linearAttenuation = 0.0f;
  float quadraticAttenuation = 0.0f;
  float effectiveRange = 1.0f;
  float spotCutoff = 180.0f;
  float spotExponent = 0.0f;
  Vector baseColour{1.0f, 1.0f, 1.0f, 1.0f};
  Vector currentColour{1.0f, 1.0f, 1.0f, 1.0f};
  float nearRange = 0.0f;
  float farRange = 10.0f;
  Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  Vector spotDirection{0.0f, 0.0f, 1.0f, 0.0f};
  int32_t modelMode = MODEL_SOFTIMAGE;
  uint8_t selected = 0;
  uint8_t dynamic = 0;
  uint8_t enabled = 1;
  uint8_t affectsCharacters = 0;
  uint8_t prioritized = 0;
  uint8_t specularSource = 0;
  uint8_t castsDynamicShadows = 0;
  int32_t visitStamp = 0;
  int32_t cellRange[4] = {-1, -1, -1, -1};  // terrain-grid cells: first x, last x, first z, last z
};

// The fixed-function light setup: one counter, the next free GL light (GL_LIGHT0 + counter).
// AddGLLight enables and sets that light (attenuation, position, spot direction, cutoff, exponent,
// diffuse, specular) unless the counter has reached the hardware light count; it returns the counter.
int AddGLLight(float constant, float linear, float quadratic, float spotExponent, float spotCutoff,
               const Vector& diffuse, const Vector& specular, const Vector& position,
               const Vector& spotDirection);
// The counter back to 0; GL_LIGHT0 + i disabled from the counter up to the hardware light count.
void ResetGLLights();
void DisableUnusedGLLights();
int GetGLLightCounter();
// A white directional light from (1, 1, 1).
void AddDefaultGLLight();
// GL_SHININESS of both faces, held to 0..128.
void SetShininess(float value);
