#pragma once
// CScene: the root of every scene. The object manager makes exactly one, bound to the built-in
// template "Null": id 0, named "#SCENE#", fixed at the origin (its position, rotation and scale setters
// do nothing). Every other object descends from it. It owns what belongs to the scene as a whole: the
// background colour, the alternative fog, the sky geometry and the default light, all driven by the
// "Current scene" settings group in force (gActiveSceneFeel). Main thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "math/Vector.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "scene/GroupObject.h"

class CAGPIndexBuffer;
class CAGPIndexBufferRange;
class CHardwareShaderParamPackage;
class CLightSource;
class CRenderItem;
class CVertexBuffer;

// The sky of the "Current scene" settings: a cylinder of 128 segments (vertex pairs 0 .. 255, upper
// then lower ring) and, when a ceiling shader is set, a ceiling disc (vertex 256 its centre, pairs
// 257 + 2i inner and 258 + 2i outer ring) drawn as 1152 indices.
struct CSkyGeometry {
  static constexpr int kSegments = 128;
  static constexpr int kCylinderVertices = 2 * kSegments;                    // 256
  static constexpr int kCeilingVertices = 2 * kSegments + 1;                 // 257
  static constexpr int kCeilingIndices = 9 * kSegments;                      // 1152
  static constexpr int kAllVertices = kCylinderVertices + kCeilingVertices;  // 513

  std::vector<CVector3> positions;
  std::vector<CVector2> texCoords;
  // Red, green, blue, alpha bytes per vertex; only with the ceiling (opaque white but the outer ring,
  // whose alpha is 0).
  std::vector<std::array<uint8_t, 4>> colours;
  // Three triangles per segment; only with the ceiling.
  std::vector<uint16_t> ceilingIndices;
  int32_t cylinderBlend = 0;  // Sky_cylinder_blend
  int32_t ceilingBlend = 0;   // Sky_ceiling_blend

  bool HasCeiling() const { return !ceilingIndices.empty(); }
};

// The scene's own light, used when the Rendering setting Use_default_light is on: white, attenuation
// (1, 0, 0) (constant, linear, quadratic), an unrestricted spot cone (cut-off 180 degrees, exponent 0).
struct CSceneDefaultLight {
  Vector colour{1.0f, 1.0f, 1.0f, 1.0f};
  float attenuation[3] = {1.0f, 0.0f, 0.0f};
  float spotCutoff = 180.0f;
  float spotExponent = 0.0f;
};

// The fog the scene hands to the GL state layer.
struct CSceneFog {
  int32_t mode = 0;  // 0 none, 1 linear, 2 exponential, 3 exponential squared
  float colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float start = 0.0f;
  float end = 0.0f;
  float density = 0.0f;
};

class CScene final : public CGroupObject {
 public:
  // The savegame item of the scene's own state and its size.
  static constexpr const char* kStateTag = "blk1";
  static constexpr size_t kStateSize = 191;
  // The depth function the sky's render items are given: 519, which is GL_ALWAYS (the sky is drawn
  // whatever the depth buffer holds); GL_LEQUAL would be 515.
  static constexpr int32_t kSkyDepthFunction = 519;

  // Type bit TYPE_SCENE, script class "CScene"; black transparent background, sky switch on, the
  // default light, no alternative fog.
  CScene();
  // Releases the sky data and the default light.
  ~CScene() override;

  const char* GetClassName() const override { return "CScene"; }
  CPropertyList* GetPropertyList() const override;
  // The base update; the background colour becomes the settings' Background_color; the sky is built
  // again unless the render data are marked ready.
  void UpdateProperties() override;
  // The base binding, then id 0, the name "#SCENE#" and the origin.
  void SetTemplate(CBaseTemplate* objectTemplate) override;
  // The root's children keep the places the object manager gave them.
  void ArrangeSchematicChildren() override {}
  // The root stays at the origin, unturned, unscaled.
  using CBaseObject::SetPosition;
  void SetPosition(const CVector3& position) override {}
  void SetRotation(const CVector3& angles) override {}
  using CBaseObject::SetScale;
  void SetScale(const CVector3& scale) override {}
  // The root itself is never selected: mode 1 makes the draw colour white, mode 2 the template's
  // wireframe colour, mode 4 toggles by the selected bit; with 8 every child is selected or
  // deselected with its subtree.
  void Select(int32_t mode) override;
  // False while the draw filter's bit 0x100 is set, else the group's test.
  bool IsVisible(const Vector* frustum, int32_t passType, int32_t argument3) override;
  // Builds the sky geometry (none when Render_sky is off); leaves the ready flag as it is.
  void PrepareRenderData() override;
  // Clears the ready flag and drops the sky geometry.
  void ReleaseRenderData() override;
  // Queues the sky when the sky switch and Render_sky are on; nothing else of the root is drawn.
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  void RenderBoundingBox() override {}
  // The point (0, 0, 0).
  void GetMyBoundingBox(CBoundingBox& out) const override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CScene)); }
  // The base chunks, then the item "blk1" with the scene's own state.
  void SerializeSavegame(int32_t pass) override;
  // The location update, then the base.
  void RestoreListsAfterLoad() override;

  // The clear colour of the game view: blend value a (channel 2 of the object's blend now) times the
  // background colour plus (1 - a) times the settings' Alternative_background_color.
  Vector GetBackgroundColor() const;
  void SetBackgroundColor(const Vector& colour) { backgroundColour_ = colour; }
  void SetBackgroundColor(float r, float g, float b, float a) { backgroundColour_ = Vector(r, g, b, a); }
  // The fog: the alternative fog factor f weighs the scene's colour, start and end against the
  // settings'; mode and density are always the settings'.
  CSceneFog ComputeFog() const;
  // Sets ComputeFog's fog in the GL state layer. Needs a current GL context.
  void ApplyFog() const;
  // The frame's material and light before the scene is drawn: the shininess of both faces from the
  // Rendering setting Specular_light_exponent (held to 0..128) and, with Use_default_light, the default
  // light as the only light of a fresh light set. Needs a current GL context.
  void ApplyMaterialAndLight();
  // The sky's two render items (null when there is no sky or no ceiling).
  CRenderItem* GetSkyCylinderItem() const { return skyCylinderItem_.get(); }
  CRenderItem* GetSkyCeilingItem() const { return skyCeilingItem_.get(); }
  void SetAlternativeFogParams(float factor, const Vector& colour, float start, float end);

  // The sky geometry, or null when there is none.
  const CSkyGeometry* GetSkyGeometry() const { return sky_.get(); }
  uint8_t GetSkySwitch() const { return skySwitch_; }
  void SetSkySwitch(bool on) { skySwitch_ = on ? 1 : 0; }
  const CSceneDefaultLight& GetDefaultLight() const { return defaultLight_; }

  // The "blk1" item, little-endian, field by field: a reserved byte, the background colour, the sky
  // switch, the default light (its known fields, then zeros up to its 149 bytes) and the alternative
  // fog (factor, colour, start, end).
  void WriteState(uint8_t (&out)[kStateSize]) const;
  // Replaces the state from a stored item; false, with an error logged and nothing changed, when the
  // size is not 191 bytes.
  bool ReadState(const uint8_t* data, size_t size);

 private:
  Vector backgroundColour_{0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t skySwitch_ = 1;
  CSceneDefaultLight defaultLight_;
  float alternativeFogFactor_ = 0.0f;
  CVector3 alternativeFogColour_{0.0f, 0.0f, 0.0f};
  float alternativeFogStart_ = 0.0f;
  float alternativeFogEnd_ = 0.0f;
  std::unique_ptr<CSkyGeometry> sky_;
  // The GL side of the sky: the vertices, the ceiling's indices, the two ranges and render items.
  std::unique_ptr<CVertexBuffer> skyVertices_;
  std::unique_ptr<CAGPIndexBuffer> skyCeilingIndices_;
  std::unique_ptr<CAGPIndexBufferRange> skyCylinderRange_;
  std::unique_ptr<CAGPIndexBufferRange> skyCeilingRange_;
  std::unique_ptr<CRenderItem> skyCylinderItem_;
  std::unique_ptr<CRenderItem> skyCeilingItem_;
  // The default light as the GL light cache takes it.
  std::unique_ptr<CLightSource> defaultLightSource_;

  // Builds the buffers and the items from sky_.
  void BuildSkyItems(const class CSceneMainFeel& feel);
};
