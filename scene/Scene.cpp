/*
 * Runs the root object of the scene: its sky, background colour, fog, default light and savegame
 * item. UpdateProperties takes the background colour from the active settings and calls
 * PrepareRenderData, which fills sky_; BuildSkyItems turns that into buffers, ranges and render
 * items, and Render queues the items. The sky's shape stays as built until the next build, while
 * the fog and the background colour are mixed with the settings at each call. WriteState and
 * ReadState go through one shared field visit, so the stored layout is defined in a single place.
 */
#include "scene/Scene.h"

#include <cmath>
#include <cstring>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/reflection/ShaderPackageAccess.h"
#include "core/settings/RenderingFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/storage/ChunkSaver.h"
#include "properties/PropertyRegistry.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "render/lights/LightCache.h"
#include "render/lights/LightSource.h"
#include "scene/ObjectManager.h"
#include "scene/templates/BaseTemplate.h"

namespace {

constexpr Vector kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kTwoPi = 2.0f * 3.1415927f;
// There are 128 samples but the step is 1 / 127, so i = 127 gives t = 1: the last vertex pair
// stands on the first with u = 1 instead of 0, which closes the cylinder without an extra pair.
constexpr float kSegmentStep = 0.007874016f;  // 1 / 127
// The light record's share of the state item.
constexpr size_t kLightRecordSize = 149;

// Little-endian fields into the state item.
class CStateWriter {
 public:
  // Nothing here checks bounds: the buffer must hold all that VisitState writes, 191 bytes.
  explicit CStateWriter(uint8_t* out) : at_(out) {}
  void Byte(const uint8_t& value) { *at_++ = value; }
  void Float(const float& value) {
    // Shifting the bits out from the lowest byte makes the stored order independent of the
    // machine: 1.0f has the bits 0x3F800000 and is stored as 00 00 80 3F.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) *at_++ = static_cast<uint8_t>(bits >> (8 * i));
  }
  void Zeros(size_t count) {
    std::memset(at_, 0, count);
    at_ += count;
  }

 private:
  uint8_t* at_;
};

// Little-endian fields out of an item of the right size.
class CStateReader {
 public:
  explicit CStateReader(const uint8_t* data) : at_(data) {}
  void Byte(uint8_t& value) { value = *at_++; }
  void Float(float& value) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(*at_++) << (8 * i);
    std::memcpy(&value, &bits, sizeof value);
  }
  // Skips the bytes without looking at them; the name matches the writer's so that one visit
  // serves both classes.
  void Zeros(size_t count) { at_ += count; }

 private:
  const uint8_t* at_;
};

// The fields of the state item in their order; the same visit writes and reads.
template <typename Io, typename Light, typename Fields>
void VisitState(Io& io, Fields& f, Light& light) {
  // Byte 0 of the item: written as 0, and dropped when read. The sizes in this visit must add up
  // to kStateSize, 1 + 16 + 1 + 149 + 4 + 12 + 4 + 4 = 191, and adding or moving a field changes
  // the layout of stored items.
  uint8_t reserved = 0;
  io.Byte(reserved);
  io.Float(f.background.x);
  io.Float(f.background.y);
  io.Float(f.background.z);
  io.Float(f.background.w);
  io.Byte(f.skySwitch);
  io.Float(light.colour.x);
  io.Float(light.colour.y);
  io.Float(light.colour.z);
  io.Float(light.colour.w);
  for (float& a : light.attenuation) io.Float(a);
  io.Float(light.spotCutoff);
  io.Float(light.spotExponent);
  // The rest of the light record's bytes (its position, direction and cell range are the renderer's).
  io.Zeros(kLightRecordSize - 9 * sizeof(float));
  // The nine light floats take 36 of the record's 149 bytes and the zeros the other 113, so the
  // fog starts at byte 18 + 149 = 167.
  io.Float(f.fogFactor);
  io.Float(f.fogColour.x);
  io.Float(f.fogColour.y);
  io.Float(f.fogColour.z);
  io.Float(f.fogStart);
  io.Float(f.fogEnd);
}

// Carries the scene's members through VisitState. WriteState fills it by position, so the member
// order here must match its initialiser list.
struct CStateFields {
  Vector background;
  uint8_t skySwitch;
  float fogFactor;
  CVector3 fogColour;
  float fogStart;
  float fogEnd;
};

}  // namespace

CScene::CScene() {
  typeBits |= TYPE_SCENE;
  LUA_class.Set("CScene");
}

CScene::~CScene() {
  ReleaseRenderData();
  defaultLightSource_.reset();
}

CPropertyList* CScene::GetPropertyList() const {
  return &GetClassPropertyList(PL_CScene);
}

void CScene::UpdateProperties() {
  CBaseObject::UpdateProperties();
  // With settings active, this replaces a colour given by SetBackgroundColor or read from a
  // savegame.
  if (gActiveSceneFeel) backgroundColour_ = gActiveSceneFeel->Background_color;
  if (!renderDataReady) PrepareRenderData();
}

void CScene::SetTemplate(CBaseTemplate* objectTemplate) {
  CBaseObject::SetTemplate(objectTemplate);
  // Set after the base binding, so these values win over whatever it assigned.
  SetId(0);
  Rename(CObjectManager::kRootName);
  // Written to the member directly, because this class's SetPosition override does nothing.
  Position = Vector(0.0f, 0.0f, 0.0f, 1.0f);
  UpdateLocation(true, true);
}

void CScene::Select(int32_t mode) {
  const int32_t downtree = mode & SELMODE_DOWNTREE;
  // The low three bits choose the mode and the downtree bit is kept apart: mode 9 selects the
  // children with their subtrees, while the root only turns white.
  switch (mode & 7) {
    case SELMODE_SELECT:
      drawColour = kWhite;
      selectionFlags &= static_cast<uint8_t>(~SELECTION_SELECTED);
      if (downtree) {
        for (CBaseObject* child = objfirst; child; child = child->next)
          child->Select(SELMODE_SELECT | SELMODE_DOWNTREE);
      }
      break;
    case SELMODE_UNSELECT:
      // Without a template the draw colour stays as it was.
      if (baseTemplate) drawColour = baseTemplate->Wireframe_color;
      selectionFlags &= static_cast<uint8_t>(~SELECTION_SELECTED);
      if (downtree) {
        for (CBaseObject* child = objfirst; child; child = child->next)
          child->Select(SELMODE_UNSELECT | SELMODE_DOWNTREE);
      }
      break;
    case SELMODE_TOGGLE:
      // The selected bit is always clear here, so the toggle selects.
      Select(((selectionFlags & SELECTION_SELECTED) + 1) | downtree);
      break;
    default:
      break;
  }
}

bool CScene::IsVisible(const Vector* frustum, int32_t passType, int32_t argument3) {
  if (GameFrame().drawFilter & DISABLE_SKY) return false;
  return CGroupObject::IsVisible(frustum, passType, argument3);
}

void CScene::PrepareRenderData() {
  // Releasing first means that an early return below leaves no sky at all, not the previous one.
  ReleaseRenderData();
  const CSceneMainFeel* feel = gActiveSceneFeel;
  if (!feel || !feel->Render_sky) return;
  // The ceiling shader alone decides between 513 vertices and 256; the cylinder is built either
  // way.
  const bool ceiling = feel->Sky_ceiling_basic_shader.HasEffect();
  auto sky = std::make_unique<CSkyGeometry>();
  sky->cylinderBlend = feel->Sky_cylinder_blend;
  sky->ceilingBlend = feel->Sky_ceiling_blend;
  const int count = ceiling ? CSkyGeometry::kAllVertices : CSkyGeometry::kCylinderVertices;
  sky->positions.resize(static_cast<size_t>(count));
  sky->texCoords.resize(static_cast<size_t>(count));
  if (ceiling) sky->colours.assign(static_cast<size_t>(count), {255, 255, 255, 255});
  // The ceiling texture lies flat over the disc, the outer ring touching the edges of the 0..1
  // square. With radii 50 and 100 the ratio is 0.5, and at angle 0 the inner vertex gets u = (0.5
  // + 1) / 2 = 0.75 and the outer one u = 1.
  const float ratio = feel->Sky_ceiling_inner_radius / feel->Sky_ceiling_outer_radius;
  for (int i = 0; i < CSkyGeometry::kSegments; ++i) {
    const float t = kSegmentStep * static_cast<float>(i);
    const float angle = kTwoPi * t;
    const float c = std::cos(angle), s = std::sin(angle);
    // Upper and lower vertices alternate, as a quad strip needs them; v is 1 on the upper ring and
    // 0 on the lower.
    sky->positions[2 * i] = CVector3(c * feel->Sky_cylinder_up_radius, feel->Sky_cylinder_up_limit,
                                     s * feel->Sky_cylinder_up_radius);
    sky->texCoords[2 * i] = CVector2(t, 1.0f);
    sky->positions[2 * i + 1] = CVector3(c * feel->Sky_cylinder_down_radius, feel->Sky_cylinder_down_limit,
                                         s * feel->Sky_cylinder_down_radius);
    sky->texCoords[2 * i + 1] = CVector2(t, 0.0f);
    if (!ceiling) continue;
    // Segment 0 takes vertices 257 and 258, segment 127 takes 511 and 512, the last of the 513.
    const size_t inner = static_cast<size_t>(257 + 2 * i), outer = inner + 1;
    sky->positions[inner] = CVector3(c * feel->Sky_ceiling_inner_radius, feel->Sky_ceiling_level,
                                     s * feel->Sky_ceiling_inner_radius);
    sky->texCoords[inner] = CVector2((ratio * c + 1.0f) / 2.0f, (ratio * s + 1.0f) / 2.0f);
    sky->positions[outer] = CVector3(c * feel->Sky_ceiling_outer_radius, feel->Sky_ceiling_level,
                                     s * feel->Sky_ceiling_outer_radius);
    sky->texCoords[outer] = CVector2((c + 1.0f) / 2.0f, (s + 1.0f) / 2.0f);
    // Alpha 0 here against 255 on the inner ring makes the interpolated alpha run out towards the
    // rim.
    sky->colours[outer] = {255, 255, 255, 0};
  }
  if (ceiling) {
    sky->positions[256] = CVector3(0.0f, feel->Sky_ceiling_level, 0.0f);
    sky->texCoords[256] = CVector2(0.5f, 0.5f);
    sky->ceilingIndices.reserve(CSkyGeometry::kCeilingIndices);
    for (int i = 0; i < CSkyGeometry::kSegments; ++i) {
      // The wrap keeps the indices of the last segment within the arrays. Pair 127 already stands
      // on pair 0, so that segment's triangles have practically no area.
      const int n = (i + 1) % CSkyGeometry::kSegments;
      const uint16_t centre = 256;
      const auto inner = [](int k) { return static_cast<uint16_t>(257 + 2 * k); };
      const auto outer = [](int k) { return static_cast<uint16_t>(258 + 2 * k); };
      // One triangle from the centre to the inner ring, then two for the band between the rings,
      // split from inner(i) to outer(n). For i = 0 these are 256 257 259, 257 258 260 and 257 260
      // 259.
      sky->ceilingIndices.insert(sky->ceilingIndices.end(), {centre, inner(i), inner(n), inner(i), outer(i),
                                                             outer(n), inner(i), outer(n), inner(n)});
    }
  }
  // BuildSkyItems reads sky_, so the geometry has to be moved in before the call.
  sky_ = std::move(sky);
  BuildSkyItems(*feel);
}

namespace {

// The package's effect with a count of its own for the item; none when the registry does not know it.
CRenderEffect* CountedEffectOf(const CHardwareShaderParamPackage& package) {
  if (!package.effect) return nullptr;
  const char* name = nullptr;
  // When there is a package accessor its answer is final: a null or empty name from it yields no
  // effect, with no fallback to the effect's own name.
  if (CShaderPackageAccess* access = GetShaderPackageAccess()) {
    name = access->GetEffectName(&package);
  } else {
    name = package.effect->GetName();
  }
  if (!name || !*name) return nullptr;
  return gHardwareShaderManager.FindEffect(name, false);
}

// The sky's render state: drawn first (bucket 1) with the view's rotation only, whatever the depth
// buffer holds and without writing depth; the package's effect and parameters.
void SetUpSkyItem(CRenderItem& item, int32_t blendMode, const CHardwareShaderParamPackage& package) {
  item.bucketOverride = BUCKET_SKY;
  item.SetBlendMode(blendMode, false);
  item.depthFunction = CScene::kSkyDepthFunction;
  // Changes just these two bits and keeps the item's other flags.
  item.flags = static_cast<uint16_t>((item.flags | RI_VIEW_ROTATION_ONLY) & ~RI_DEPTH_WRITE);
  item.SetCountedEffect(CountedEffectOf(package));
  item.params = package.block;
}

}  // namespace

void CScene::BuildSkyItems(const CSceneMainFeel& feel) {
  const CSkyGeometry& sky = *sky_;
  const bool ceiling = sky.HasCeiling();
  const int count = static_cast<int>(sky.positions.size());
  std::vector<uint32_t> colours;
  if (ceiling) {
    colours.resize(sky.colours.size());
    // Copying the four bytes as they lie keeps red first in memory on any byte order.
    std::memcpy(colours.data(), sky.colours.data(), colours.size() * sizeof(uint32_t));
  }
  // Both items share this buffer: the cylinder uses vertices 0 .. 255, the ceiling those from 256
  // on.
  skyVertices_ = std::make_unique<CVertexBuffer>(true);
  skyVertices_->SetArrays(count, sky.positions.data(), nullptr, sky.texCoords.data(), nullptr,
                          ceiling ? colours.data() : nullptr, nullptr);
  skyVertices_->Upload(false);

  // With no index buffer the strip takes the vertices in order. Its 128 pairs make 127 quads, a
  // full turn because the last pair meets the first.
  skyCylinderRange_ = std::make_unique<CAGPIndexBufferRange>(nullptr, PRIM_QUAD_STRIP);
  skyCylinderRange_->SetRange(0, CSkyGeometry::kCylinderVertices);
  // The item points to the range and the vertex buffer without owning them, so both must exist
  // before it and outlive it.
  skyCylinderItem_ = std::make_unique<CRenderItem>(skyCylinderRange_.get(), skyVertices_.get(), nullptr);
  SetUpSkyItem(*skyCylinderItem_, sky.cylinderBlend, feel.Sky_cylinder_basic_shader);
  if (!ceiling) return;

  skyCeilingIndices_ = std::make_unique<CAGPIndexBuffer>(true);
  skyCeilingIndices_->SetIndices(CSkyGeometry::kCeilingIndices, sky.ceilingIndices.data(), true);
  skyCeilingIndices_->Upload(false);
  skyCeilingRange_ = std::make_unique<CAGPIndexBufferRange>(skyCeilingIndices_.get(), PRIM_TRIANGLES);
  skyCeilingRange_->SetRange(0, CSkyGeometry::kCeilingIndices);
  skyCeilingItem_ = std::make_unique<CRenderItem>(skyCeilingRange_.get(), skyVertices_.get(), nullptr);
  SetUpSkyItem(*skyCeilingItem_, sky.ceilingBlend, feel.Sky_ceiling_basic_shader);
  skyCeilingItem_->flags |= RI_CULL_OFF;
}

void CScene::ReleaseRenderData() {
  // Also works when there is no sky, since resetting an empty pointer does nothing;
  // PrepareRenderData and the destructor rely on that.
  renderDataReady = 0;
  // The items first: they point into the ranges and the buffers.
  skyCeilingItem_.reset();
  skyCylinderItem_.reset();
  skyCeilingRange_.reset();
  skyCylinderRange_.reset();
  skyCeilingIndices_.reset();
  skyVertices_.reset();
  sky_.reset();
}

void CScene::Render(int32_t passType, int32_t argument2, int32_t argument3) {
  // Render_sky is tested at each call, so switching it off hides a built sky at once; switching it
  // on shows a sky only after PrepareRenderData has built one.
  if (!skySwitch_ || !gActiveSceneFeel || !gActiveSceneFeel->Render_sky) return;
  if (skyCylinderItem_) AddToRenderQueue(skyCylinderItem_.get());
  if (skyCeilingItem_) AddToRenderQueue(skyCeilingItem_.get());
}

void CScene::ApplyMaterialAndLight() {
  const float exponent = gRenderingFeel ? gRenderingFeel->Specular_light_exponent : 32.0f;
  SetShininess(exponent);
  // The shininess is already set at this point; returning here leaves the current light set
  // untouched.
  if (!gRenderingFeel || !gRenderingFeel->Use_default_light) return;
  // Created on first use and kept as a member, so the address given to AddLight stays valid after
  // this call.
  if (!defaultLightSource_) defaultLightSource_ = std::make_unique<CLightSource>();
  CLightSource& light = *defaultLightSource_;
  // Copied at each call, so a light restored by ReadState takes effect the next time this runs.
  light.constantAttenuation = defaultLight_.attenuation[0];
  light.linearAttenuation = defaultLight_.attenuation[1];
  light.quadraticAttenuation = defaultLight_.attenuation[2];
  light.spotCutoff = defaultLight_.spotCutoff;
  light.spotExponent = defaultLight_.spotExponent;
  light.SetColor(defaultLight_.colour);
  gCurrentLightSet.BeginLights();
  gCurrentLightSet.AddLight(&light);
  gCurrentLightSet.EndLights();
}

void CScene::GetMyBoundingBox(CBoundingBox& out) const {
  out.Set(CVector3(0.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, 0.0f));
}

Vector CScene::GetBackgroundColor() const {
  // With a = 0.25, an own red of 0.8 and an alternative red of 0.4, the result is 0.2 + 0.3 = 0.5.
  // Without settings the other colour is transparent black.
  const float a = blend.GetValue(GameFrame().CurrentFrameTime, CObjectBlend::kCombinedChannel);
  const Vector other = gActiveSceneFeel ? gActiveSceneFeel->Alternative_background_color : Vector(0, 0, 0, 0);
  const Vector& own = backgroundColour_;
  return Vector(a * own.x + (1.0f - a) * other.x, a * own.y + (1.0f - a) * other.y,
                a * own.z + (1.0f - a) * other.z, a * own.w + (1.0f - a) * other.w);
}

CSceneFog CScene::ComputeFog() const {
  CSceneFog fog;
  const CSceneMainFeel* feel = gActiveSceneFeel;
  // Without settings the result is the default fog, whose mode 0 means none.
  if (!feel) return fog;
  // A factor of 0 gives the settings' fog and 1 the scene's own. With 0.25, an own start of 100
  // and a settings start of 20, the fog starts at 25 + 15 = 40.
  const float f = alternativeFogFactor_;
  fog.mode = feel->Fog_mode;
  fog.colour[0] = f * alternativeFogColour_.x + (1.0f - f) * feel->Fog_color.x;
  fog.colour[1] = f * alternativeFogColour_.y + (1.0f - f) * feel->Fog_color.y;
  fog.colour[2] = f * alternativeFogColour_.z + (1.0f - f) * feel->Fog_color.z;
  // The scene keeps no fog alpha of its own: the settings' stays.
  fog.colour[3] = feel->Fog_color.w;
  fog.start = f * alternativeFogStart_ + (1.0f - f) * feel->Linear_fog_start;
  fog.end = f * alternativeFogEnd_ + (1.0f - f) * feel->Linear_fog_end;
  fog.density = feel->Exponential_fog_density;
  return fog;
}

void CScene::ApplyFog() const {
  const CSceneFog fog = ComputeFog();
  SetFog(fog.mode, fog.colour, fog.start, fog.end, fog.density);
}

void CScene::SetAlternativeFogParams(float factor, const Vector& colour, float start, float end) {
  // Only stored here; the GL fog changes when ApplyFog is next called.
  alternativeFogFactor_ = factor;
  alternativeFogColour_ = CVector3(colour.x, colour.y, colour.z);
  alternativeFogStart_ = start;
  alternativeFogEnd_ = end;
}

void CScene::WriteState(uint8_t (&out)[kStateSize]) const {
  // VisitState binds writable references, which the members cannot give in a const method, so
  // copies are visited. All 191 bytes get written, and the caller need not clear the array.
  CStateFields fields{backgroundColour_,     skySwitch_,           alternativeFogFactor_,
                      alternativeFogColour_, alternativeFogStart_, alternativeFogEnd_};
  CSceneDefaultLight light = defaultLight_;
  CStateWriter writer(out);
  VisitState(writer, fields, light);
}

bool CScene::ReadState(const uint8_t* data, size_t size) {
  // The reader checks no bounds, so the exact size has to be established before it runs.
  if (!data || size != kStateSize) {
    if (gConsole)
      gConsole->print(1, "Scene state %s: %zu bytes instead of %zu, ignored", kStateTag, size, kStateSize);
    return false;
  }
  CStateFields fields{};
  CSceneDefaultLight light;
  CStateReader reader(data);
  VisitState(reader, fields, light);
  backgroundColour_ = fields.background;
  // The byte is kept as stored; Render takes any value but 0 as on.
  skySwitch_ = fields.skySwitch;
  defaultLight_ = light;
  alternativeFogFactor_ = fields.fogFactor;
  alternativeFogColour_ = fields.fogColour;
  alternativeFogStart_ = fields.fogStart;
  alternativeFogEnd_ = fields.fogEnd;
  return true;
}

void CScene::SerializeSavegame(int32_t pass) {
  // The base goes first in both directions, so reading follows the order of writing.
  CBaseObject::SerializeSavegame(pass);
  uint8_t state[kStateSize];
  if (gChunkSaver.IsWriting()) {
    WriteState(state);
    gChunkSaver.SaveItem(kStateTag, state, static_cast<int32_t>(kStateSize));
    return;
  }
  if (!gChunkSaver.IsReading()) return;
  ChunkOp op;
  op.op = ChunkOp::OP_ITEM;
  op.tag = kStateTag;
  op.data = state;
  op.size = static_cast<int32_t>(kStateSize);
  // The size found, not the size asked for, goes to ReadState, which refuses an item of another
  // length. When Serialize fails, the present state stays.
  if (gChunkSaver.Serialize(op)) ReadState(state, static_cast<size_t>(gChunkSaver.GetFoundSize()));
}

void CScene::RestoreListsAfterLoad() {
  UpdateLocation(true, true);
  CBaseObject::RestoreListsAfterLoad();
}
