/*
 * Turns a billboard's settings into a drawn quad: UpdateAnimation moves the texture window and the
 * current colour, and drawing then orients the quad, tints it by the viewing angle and hands it to
 * the shared mesh pool. Render makes a render item of its own, while AddToBatch only appends
 * world-space vertices to one its caller has opened. PrepareTextures has to run after the texture
 * names or colours change and before drawing, as it binds the textures and derives values the
 * later steps use. The saved block is packed and unpacked field by field in a fixed order.
 */
#include "effects/billboards/BillboardSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/frame/GameFrame.h"
#include "core/settings/RenderingFeel.h"
#include "core/storage/ChunkSaver.h"
#include "math/Random.h"
#include "mesh/BillboardAxis.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "properties/ValueLists.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/Camera.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderItem.h"
#include "render/textures/TextureManager.h"
#include "scene/ObjectManager.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;
// The most catch-up steps one update takes at the end of a cycle.
constexpr int kMaxCatchUpSteps = 100000;

double Frequency() {
  return gCounterFrequencyD > 0.0 ? gCounterFrequencyD : static_cast<double>(gCounterFrequency);
}

double SecondsBetween(CGameTime later, CGameTime earlier) {
  return static_cast<double>((later - earlier).Ticks()) / Frequency();
}

void SetFlag(CRenderItem& item, uint16_t bit, bool on) {
  item.flags = on ? static_cast<uint16_t>(item.flags | bit) : static_cast<uint16_t>(item.flags & ~bit);
}

// k is the share of a, so k = 1 gives a and k = 0 gives b; the lerp in GetColorForView weighs the
// other way round.
Vector Mix(float k, const Vector& a, const Vector& b) {
  return Vector(k * a.x + (1 - k) * b.x, k * a.y + (1 - k) * b.y, k * a.z + (1 - k) * b.z,
                k * a.w + (1 - k) * b.w);
}

CVector3 Normalised(const CVector3& v, const CVector3& fallback) {
  const double length = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                                  static_cast<double>(v.z) * v.z);
  if (!(length > 0.0)) return fallback;
  return CVector3(static_cast<float>(v.x / length), static_cast<float>(v.y / length),
                  static_cast<float>(v.z / length));
}

// A texture of the manager, loaded and bound once; 0 when it cannot be had.
int32_t AcquireTexture(const CDynamicString& name, bool clamp) {
  if (name.IsEmpty() || !gTextureManager) return 0;
  // The sampling flags are set on the registered texture before LoadTexture. The Bind at the end
  // is matched by the Unbind in ReleaseTexture, so an id kept by a system has to be given back
  // exactly once.
  const int32_t registered = gTextureManager->RegisterTexture(name.Get(), TEXTURE_OBJECT);
  if (CTexture* texture = gTextureManager->GetTexture(registered)) {
    texture->clampS = clamp;
    texture->clampT = clamp;
    texture->filtering = true;
    texture->mipmaps = true;
  }
  const int32_t id = gTextureManager->LoadTexture(registered, TEXTURE_LOAD_NORMAL);
  if (id <= 0) return 0;
  if (CTexture* texture = gTextureManager->GetTexture(id)) texture->Bind();
  return id;
}

void ReleaseTexture(int32_t& id) {
  if (id != 0 && gTextureManager) {
    if (CTexture* texture = gTextureManager->GetTexture(id)) {
      texture->Unbind();
      texture->UnloadToDisk();
    }
  }
  id = 0;
}

GLuint GLNameOf(int32_t id) {
  return id != 0 && gTextureManager ? gTextureManager->GetGLName(id) : 0;
}

// Maps 0..1 to a byte and clamps the rest: 0.5 gives 127, 1 gives 255, and a negative or NaN
// channel gives 0. The clamp comes before the cast because casting an out-of-range float is
// undefined.
uint8_t PackChannel(float channel) {
  const float scaled = channel * 255.5f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

// Little-endian field writer and reader of the saved block.
class CBlockCursor {
 public:
  explicit CBlockCursor(uint8_t* bytes) : bytes_(bytes) {}
  template <typename T>
  void Put(const T& value) {
    std::memcpy(bytes_ + at_, &value, sizeof(T));
    at_ += static_cast<int>(sizeof(T));
  }
  template <typename T>
  void Get(T& value) {
    std::memcpy(&value, bytes_ + at_, sizeof(T));
    at_ += static_cast<int>(sizeof(T));
  }
  int Position() const { return at_; }

 private:
  uint8_t* bytes_;
  int at_ = 0;
};

// Visits every field of the saved block in order, for both directions.
template <typename TSystem, typename TVisit>
void VisitBlock(TSystem& s, TVisit&& visit) {
  // This order is the saved format. Adding, removing, moving or resizing a field shifts the bytes
  // of those after it, so older saves would be misread. The texture names and the advanced shader
  // are not part of the block and are saved separately.
  visit(s.s_billboardsystem_blk1_begin);
  visit(s.Face_camera);
  visit(s.Two_sided);
  visit(s.Color);
  visit(s.Tiles);
  visit(s.Size);
  visit(s.Aspect);
  visit(s.Offset);
  visit(s.Alpha_test);
  visit(s.Alpha_write);
  visit(s.Color_write);
  visit(s.Alpha_test_level);
  visit(s.Fogged);
  visit(s.Clamp_texture);
  visit(s.Forced_sort_mode);
  visit(s.Blend_function);
  visit(s.Use_y_angle_only);
  visit(s.Node_1_angle);
  visit(s.Node_1_color);
  visit(s.Node_2_angle);
  visit(s.Node_2_color);
  visit(s.Texture_center_U);
  visit(s.Texture_center_V);
  visit(s.Special_blend_mode);
  visit(s.Non_tpp_camera_alpha_scale);
  visit(s.Reflection_source_distance);
  visit(s.Reflection_rectangle_aspect);
  visit(s.Reflection_texture_size);
  visit(s.Reflection_texture_aspect);
  visit(s.Reflection_texture_Uofs);
  visit(s.Reflection_texture_Vofs);
  visit(s.Flare_animation_mode);
  visit(s.Flare_animation_square_fill);
  visit(s.Flare_animation_cycle_time);
  visit(s.Delay_time_after_cycle);
  visit(s.Delay_time_after_cycle_rnd);
  visit(s.Flare_animation_time_offset);
  visit(s.Flare_secondary_color);
  visit(s.Texture_U_drift);
  visit(s.Texture_V_drift);
  visit(s.Texture_U_repeat);
  visit(s.Texture_V_repeat);
  visit(s.Texture_animation_cycles);
  visit(s.Vertex_Animation_X_Speed);
  visit(s.Vertex_Animation_X_Amplitude);
  visit(s.Vertex_Animation_Y_Speed);
  visit(s.Vertex_Animation_Y_Amplitude);
  visit(s.Vertex_Animation_Z_Speed);
  visit(s.Vertex_Animation_Z_Amplitude);
  visit(s.reserved0);
}

// Lists the block's settings in the same order as VisitBlock, but the two are kept by hand: a new
// setting needs a line in each to be both a property and saved.
void BuildBillboardSystemList(CPropertyList& list) {
  using T = CBillboardSystem;
  CPropertyListBuilder b(list);
  b.Group("Shader");
  PROPERTY_OBJECT(b, T, Advanced_shader, 0);
  b.Group("Billboard_properties");
  PROPERTY_DYNAMIC_STRING(b, T, Texture_file, 0);
  PROPERTY_DYNAMIC_STRING(b, T, Reflection_texture_file, 0);
  PROPERTY_INT(b, T, s_billboardsystem_blk1_begin).SetFlags(CPropertyDesc::FLAG_NOT_WRITTEN);
  PROPERTY_ENUM(b, T, Face_camera, gBillboardFaceCameraValues);
  PROPERTY_BOOL(b, T, Two_sided);
  PROPERTY_VECTOR(b, T, Color);
  PROPERTY_FLOAT(b, T, Tiles);
  PROPERTY_FLOAT(b, T, Size);
  PROPERTY_FLOAT(b, T, Aspect);
  PROPERTY_FLOAT(b, T, Offset);
  PROPERTY_BOOL(b, T, Alpha_test);
  PROPERTY_BOOL(b, T, Alpha_write);
  PROPERTY_BOOL(b, T, Color_write);
  PROPERTY_FLOAT(b, T, Alpha_test_level);
  PROPERTY_BOOL(b, T, Fogged);
  PROPERTY_BOOL(b, T, Clamp_texture);
  PROPERTY_ENUM(b, T, Forced_sort_mode, gForcedSortModeValues);
  PROPERTY_ENUM(b, T, Blend_function, gBlendFunctionValues);
  PROPERTY_BOOL(b, T, Use_y_angle_only);
  PROPERTY_FLOAT(b, T, Node_1_angle);
  PROPERTY_VECTOR(b, T, Node_1_color);
  PROPERTY_FLOAT(b, T, Node_2_angle);
  PROPERTY_VECTOR(b, T, Node_2_color);
  PROPERTY_FLOAT(b, T, Texture_center_U);
  PROPERTY_FLOAT(b, T, Texture_center_V);
  PROPERTY_BOOL(b, T, Special_blend_mode);
  PROPERTY_FLOAT(b, T, Non_tpp_camera_alpha_scale);
  b.Group("Reflection_properties");
  PROPERTY_FLOAT(b, T, Reflection_source_distance);
  PROPERTY_FLOAT(b, T, Reflection_rectangle_aspect);
  PROPERTY_FLOAT(b, T, Reflection_texture_size);
  PROPERTY_FLOAT(b, T, Reflection_texture_aspect);
  PROPERTY_FLOAT(b, T, Reflection_texture_Uofs);
  PROPERTY_FLOAT(b, T, Reflection_texture_Vofs);
  b.Group("Animation_properties");
  PROPERTY_ENUM(b, T, Flare_animation_mode, gLightAnimationModeValues);
  PROPERTY_FLOAT(b, T, Flare_animation_square_fill);
  PROPERTY_FLOAT(b, T, Flare_animation_cycle_time);
  PROPERTY_FLOAT(b, T, Delay_time_after_cycle);
  PROPERTY_FLOAT(b, T, Delay_time_after_cycle_rnd);
  PROPERTY_FLOAT(b, T, Flare_animation_time_offset);
  PROPERTY_VECTOR(b, T, Flare_secondary_color);
  PROPERTY_FLOAT(b, T, Texture_U_drift);
  PROPERTY_FLOAT(b, T, Texture_V_drift);
  PROPERTY_INT(b, T, Texture_U_repeat);
  PROPERTY_INT(b, T, Texture_V_repeat);
  PROPERTY_FLOAT(b, T, Texture_animation_cycles);
  b.Block("Vertex_anim");
  PROPERTY_FLOAT(b, T, Vertex_Animation_X_Speed);
  PROPERTY_FLOAT(b, T, Vertex_Animation_X_Amplitude);
  PROPERTY_FLOAT(b, T, Vertex_Animation_Y_Speed);
  PROPERTY_FLOAT(b, T, Vertex_Animation_Y_Amplitude);
  PROPERTY_FLOAT(b, T, Vertex_Animation_Z_Speed);
  PROPERTY_FLOAT(b, T, Vertex_Animation_Z_Amplitude);
}

}  // namespace

void RegisterBillboardSystemList() {
  RegisterPropertyListBuilder(PL_CBillboardSystem, BuildBillboardSystemList);
}

CPropertyList* CBillboardSystem::GetPropertyList() const {
  return &GetClassPropertyList(PL_CBillboardSystem);
}

CBillboardSystem::~CBillboardSystem() {
  ReleaseTextures();
}

// Can be called again whenever the look changes: the old ids are released before new ones are
// acquired, so binds do not pile up. The animation is reset to time zero, not to now, so texture
// motion counts from the start of the game clock until ResetAnimation is given another time.
void CBillboardSystem::PrepareTextures() {
  currentColor = Color;
  ReleaseTexture(textureId);
  textureId = AcquireTexture(Texture_file, Clamp_texture != 0);
  ReleaseTexture(reflectionTextureId);
  reflectionTextureId = AcquireTexture(Reflection_texture_file, false);
  ResetAnimation(CGameTime::ZERO);
  if (Advanced_shader.HasEffect()) Advanced_shader.LoadTextures();
}

void CBillboardSystem::ReleaseTextures() {
  ReleaseTexture(textureId);
  ReleaseTexture(reflectionTextureId);
}

void CBillboardSystem::ResetAnimation(CGameTime time) {
  // A positive offset moves the start into the past: 0.5 makes the animation begin half a second
  // in. A value that is not finite counts as 0, since it could not be turned into ticks.
  const double offset = std::isfinite(Flare_animation_time_offset)
                            ? std::trunc(static_cast<double>(Flare_animation_time_offset) * Frequency())
                            : 0.0;
  const CGameTime start = time - CGameTime(SaturatedTicks(offset));
  animationStartTime = lastChangeTime = cycleStartTime = start;
  textureOffsetU = textureOffsetV = 0.0f;
  // The texture is a grid of tiles: 4 by 2 gives tiles 0.25 wide and 0.5 high. A 0 in either
  // direction means no grid, and the whole texture is used.
  if (Texture_U_repeat != 0 && Texture_V_repeat != 0) {
    tileSizeU = 1.0f / static_cast<float>(Texture_U_repeat);
    tileSizeV = 1.0f / static_cast<float>(Texture_V_repeat);
  } else {
    tileSizeU = tileSizeV = 1.0f;
  }
  const float base[3] = {Color.x, Color.y, Color.z};
  const float one[3] = {Node_1_color.x, Node_1_color.y, Node_1_color.z};
  const float two[3] = {Node_2_color.x, Node_2_color.y, Node_2_color.z};
  for (int c = 0; c < 3; ++c) {
    // Each node colour is kept as a multiple of the base channel, for GetColorForView to carry the
    // animation over to it. A base channel near 0 gives ratio 0 rather than a huge quotient.
    const bool some = base[c] > kTinyChannel;
    node1Ratio[c] = some ? one[c] / base[c] : 0.0f;
    node2Ratio[c] = some ? two[c] / base[c] : 0.0f;
  }
}

// Works in three steps: the texture offsets, the colour for the current mode, then moving the
// cycle start on. True means that the flare has finished.
bool CBillboardSystem::UpdateAnimation(CGameTime now) {
  const double sinceStart = SecondsBetween(now, animationStartTime);
  if (Texture_U_repeat != 0 && Texture_V_repeat != 0) {
    // With a 4 by 2 grid and 10 frames a second, 1.35 s gives step 13 and frame 13 % 8 = 5: column
    // 1, row 1, so the offsets are 0.25 and 0.5. The product is 64-bit, since two large repeats
    // could overflow an int.
    const int64_t frames = static_cast<int64_t>(Texture_U_repeat) * Texture_V_repeat;
    const double step = std::trunc(sinceStart * Texture_animation_cycles);
    int64_t frame = std::isfinite(step) && std::fabs(step) < 9e18 ? static_cast<int64_t>(step) % frames : 0;
    if (frame < 0) frame += frames < 0 ? -frames : frames;
    textureOffsetU = static_cast<float>(frame % Texture_U_repeat) * tileSizeU;
    textureOffsetV = static_cast<float>(frame / Texture_U_repeat) * tileSizeV;
  } else {
    if (Texture_U_drift != 0.0f) textureOffsetU = static_cast<float>(sinceStart * Texture_U_drift);
    if (Texture_V_drift != 0.0f) textureOffsetV = static_cast<float>(sinceStart * Texture_V_drift);
  }

  int32_t mode = Flare_animation_mode;
  // A synced system takes its mode and cycle start from a slot of the object manager, so those
  // with the same slot run together. Ids are folded onto 8 slots: 2 and 10 share slot 2. The
  // slot's value is checked before the cast because converting NaN or a huge number is undefined.
  if (syncId >= 0 && gObjectManager) {
    const CObjectManager::CSyncSlot& slot = gObjectManager->GetSyncSlot(syncId % 8);
    cycleStartTime = slot.time;
    mode = std::isfinite(slot.value) && std::fabs(slot.value) < 2e9f ? static_cast<int32_t>(slot.value) : 0;
  }
  // The cycle start can lie in the future during the delay after a cycle; the colour is then held,
  // while the texture above has already moved.
  if (now < cycleStartTime) return false;

  const float cycle = Flare_animation_cycle_time;
  double elapsed = SecondsBetween(now, cycleStartTime);
  // The position in the cycle, 0 to 1: 0.5 s into a 2 s cycle is 0.25. A cycle of 0 or less counts
  // as complete, which also avoids the division.
  const double ratio = cycle > 0.0f ? elapsed / cycle : 1.0;
  const float f = static_cast<float>(std::clamp(std::isfinite(ratio) ? ratio : 1.0, 0.0, 1.0));
  const double sinceChange = SecondsBetween(now, lastChangeTime);
  switch (mode) {
    case FLARE_NONE:
      currentColor = Color;
      return true;
    case FLARE_SINE:
      // The wave starts and ends on the secondary colour and reaches Color at half the cycle: f =
      // 0 gives k = 0, f = 0.5 gives k = 1.
      currentColor = Mix(0.5f - 0.5f * std::cos(2.0f * kPi * f), Color, Flare_secondary_color);
      lastChangeTime = now;
      break;
    case FLARE_RANDOM:
      if (sinceChange >= cycle) {
        currentColor = Mix(RandomFloat(3), Color, Flare_secondary_color);
        lastChangeTime = now;
      }
      break;
    case FLARE_SQUARE: {
      // The phase comes from the absolute time, so systems with equal cycle and fill switch
      // together whenever they were started. With a 2 s cycle and a fill of 0.25, 10.4 s gives
      // phase 0.2 and Color, 11 s gives 0.5 and the secondary colour.
      const double seconds = static_cast<double>(now.Ticks()) / Frequency();
      const double p = cycle != 0.0f ? std::fmod(seconds, cycle) / cycle : 0.0;
      currentColor = p >= Flare_animation_square_fill ? Flare_secondary_color : Color;
      break;
    }
    case FLARE_SYSTEM_1:
      // Runs once from the secondary colour to Color; the next mode runs the other way. Both end
      // through the return of true below.
      currentColor = Mix(f, Color, Flare_secondary_color);
      break;
    case FLARE_SYSTEM_2:
      currentColor = Mix(1.0f - f, Color, Flare_secondary_color);
      break;
    default:
      if (mode >= FLARE_CONST_RANDOM_0 && mode <= FLARE_CONST_RANDOM_3) {
        if (sinceChange >= cycle) {
          // The number comes from the object manager instead of being drawn here, picked by which
          // of the four modes is set. 32767 gives Color and 0 the secondary colour.
          const int32_t r = gObjectManager ? gObjectManager->GetFrameRandom(mode - FLARE_CONST_RANDOM_0) : 0;
          currentColor = Mix(static_cast<float>(r) / 32767.0f, Color, Flare_secondary_color);
          lastChangeTime = now;
        }
      } else {
        currentColor = Color;
      }
      break;
  }

  if (!(elapsed > cycle)) return false;
  if (mode == FLARE_SYSTEM_1 || mode == FLARE_SYSTEM_2) return true;
  if (cycle == 0.0f && Delay_time_after_cycle == 0.0f && Delay_time_after_cycle_rnd == 0.0f) return false;
  // A step that does not move the cycle on (from values that average 0 or less) ends the catch-up.
  for (int steps = 0; elapsed > cycle && steps < kMaxCatchUpSteps; ++steps) {
    const double k = RandomFloat(3);
    // The time to the next cycle is the cycle plus its delay, spread by the random part either
    // way: cycle 1, delay 2, random 0.5 and k = 0.75 give 3.25 s.
    const double d =
        static_cast<double>(cycle) + Delay_time_after_cycle + (k - 0.5) * Delay_time_after_cycle_rnd * 2.0;
    const double ticks = std::trunc(Frequency() * d);
    if (!(d > 0.0) || !(ticks >= 1.0)) break;
    // A step longer than the elapsed time puts the start ahead of now, which is what makes the
    // pause: 1.1 s into a 1 s cycle, a step of 3 s leaves 1.9 s in which the early return above
    // holds the colour.
    cycleStartTime += CGameTime(SaturatedTicks(ticks));
    elapsed -= d;
  }
  return false;
}

// Expects the oriented matrix: row 1 is the up axis, row 2 the direction the quad faces, row 3 its
// position. The result blends the base, node 1 and node 2 colours by the angle to the viewer.
Vector CBillboardSystem::GetColorForView(const Matrix& m) const {
  const bool animated = Flare_animation_mode != FLARE_NONE;
  const Vector base = animated ? currentColor : Color;
  const Vector diff = animated ? Vector(Color.x - currentColor.x, Color.y - currentColor.y,
                                        Color.z - currentColor.z, Color.w - currentColor.w)
                               : Vector(0, 0, 0, 0);
  Vector colour = base;
  if (Node_1_angle < 90.0f) {
    // Shifts the node by the animation's change, scaled by its ratio: with Color 0.8 and node 0.4
    // the ratio is 0.5, so when the animated colour falls to 0.6 the node becomes 0.4 - 0.2 * 0.5
    // = 0.3, still half.
    const Vector n1(Node_1_color.x - diff.x * node1Ratio[0], Node_1_color.y - diff.y * node1Ratio[1],
                    Node_1_color.z - diff.z * node1Ratio[2], Node_1_color.w - diff.w * node1Ratio[3]);
    const Vector n2(Node_2_color.x - diff.x * node2Ratio[0], Node_2_color.y - diff.y * node2Ratio[1],
                    Node_2_color.z - diff.z * node2Ratio[2], Node_2_color.w - diff.w * node2Ratio[3]);
    const CVector3 n = Normalised(CVector3(m.m[2][0], m.m[2][1], m.m[2][2]), CVector3(1, 0, 0));
    CVector3 v(0, 0, 1);
    if (gCurrentCamera) {
      CVector3 eye;
      gCurrentCamera->GetEyePosition(eye);
      v = CVector3(eye.x - m.m[3][0], eye.y - m.m[3][1], eye.z - m.m[3][2]);
      constexpr float kTiny = 0.000001f;
      if (std::fabs(v.x) > kTiny || std::fabs(v.y) > kTiny || std::fabs(v.z) > kTiny) v = Normalised(v, v);
    }
    if (Use_y_angle_only) {
      const CVector3 up = Normalised(CVector3(m.m[1][0], m.m[1][1], m.m[1][2]), CVector3(1, 0, 0));
      // Removes the part of the view direction along the up axis, so looking from above or below
      // does not change the tint.
      const float along = v.x * up.x + v.y * up.y + v.z * up.z;
      v = Normalised(CVector3(v.x - along * up.x, v.y - along * up.y, v.z - along * up.z), CVector3(1, 0, 0));
    }
    // The absolute value makes front and back look alike. Cosines fall as angles grow, so a above
    // c1 means closer to head-on than node 1.
    const float a = std::fabs(v.x * n.x + v.y * n.y + v.z * n.z);
    const float c1 = std::cos(Node_1_angle * kDegrees);
    const float c2 = std::cos(Node_2_angle * kDegrees);
    auto lerp = [](const Vector& p, const Vector& q, float k) {
      return Vector((1 - k) * p.x + k * q.x, (1 - k) * p.y + k * q.y, (1 - k) * p.z + k * q.z,
                    (1 - k) * p.w + k * q.w);
    };
    // With nodes at 30 and 60 degrees c1 is 0.866 and c2 0.5: a = 0.933 lies halfway from base to
    // n1, and a = 0.6 about 73 percent of the way from n1 to n2.
    if (a > c1) {
      colour = lerp(base, n1, std::clamp((a - 1.0f) / (c1 - 1.0f), 0.0f, 1.0f));
    } else if (a > c2) {
      colour = lerp(n1, n2, std::clamp((a - c1) / (c2 - c1), 0.0f, 1.0f));
    } else {
      colour = n2;
    }
  }
  const float t = gObjectManager ? gObjectManager->GetSceneFadeFactor() : 0.0f;
  colour.w *= (1.0f - t) + t * Non_tpp_camera_alpha_scale;
  return colour;
}

// In the object's own space. An off-centre texture centre widens the box on both sides:
// Texture_center_U 0 puts the quad from 0 to 2 * Size, and X becomes 2 * Size.
void CBillboardSystem::GetBoundingBox(CBoundingBox& out) const {
  const float w = Size;
  const float h = Aspect * Size;
  const float X = w * (std::fabs(Texture_center_U - 0.5f) * 2.0f + 1.0f);
  const float Y = h * (std::fabs(Texture_center_V - 0.5f) * 2.0f + 1.0f);
  switch (Face_camera) {
    case FACE_NONE:
      out.Set(CVector3(-X, -Y, 0), CVector3(X, Y, 0));
      break;
    case FACE_ROTATE_XYZ: {
      const float r = std::sqrt(X * X + Y * Y);
      out.Set(CVector3(-r, -r, -r), CVector3(r, r, r));
      break;
    }
    case FACE_ROTATE_Y:
    case FACE_ROTATE_Z:
      out.Set(CVector3(-X, -Y, -X), CVector3(X, Y, X));
      break;
    case FACE_ROTATE_X:
      out.Set(CVector3(-X, -Y, -Y), CVector3(X, Y, Y));
      break;
    case FACE_REFLECTION:
      out.Set(CVector3(-(X + Offset), -(Y + Offset), 0), CVector3(X + Offset, Y + Offset, 0));
      break;
    default:
      out.Reset();
      break;
  }
}

// Corners run around the quad from the lower left: 0 (-,-), 1 (+,-), 2 (+,+), 3 (-,+), which the
// texture corner arrays in Render and AddToBatch rely on. The texture centre lands on the origin;
// centred, with Size 2 and Aspect 0.5, corner 2 is (2, 1).
CVector3 CBillboardSystem::Corner(int k) const {
  const float w = Size;
  const float h = Aspect * Size;
  const float cx = (0.5f - Texture_center_U) * 2.0f;
  const float cy = (0.5f - Texture_center_V) * 2.0f;
  const float sx = (k == 1 || k == 2) ? 1.0f : -1.0f;
  const float sy = k >= 2 ? 1.0f : -1.0f;
  return CVector3((cx + sx) * w, (cy + sy) * h, 0.0f);
}

float CBillboardSystem::OrientedMatrix(Matrix& out, const Matrix& matrix) const {
  if (Face_camera == FACE_REFLECTION) {
    CBillboardAxis axis;
    axis.Init(*this, matrix);
    return BuildBillboardMatrix(out, matrix, Face_camera, Offset, &axis);
  }
  return BuildBillboardMatrix(out, matrix, Face_camera, Offset, nullptr);
}

CRenderEffect* CBillboardSystem::PackageEffect() const {
  if (!gRenderingFeel || !gRenderingFeel->Enable_shaders_in_objects) return nullptr;
  CRenderEffect* effect = Advanced_shader.effect;
  return effect && effect->IsValid() ? effect : nullptr;
}

void CBillboardSystem::Render(const Matrix& matrix, float alpha, float from, float to) {
  if (textureId == 0) return;
  const bool partial = from > 0.0f || to < 1.0f;
  const bool reflection = HasReflection();
  MeshDataPool& pool = gMeshEffects;
  const int format = VB_POSITION | VB_TEXCOORD0 | (reflection ? VB_TEXCOORD1 : 0) | (partial ? VB_COLOR : 0);
  // Once this succeeds, each path must reach EndObject, even when nothing is drawn.
  if (!pool.BeginObject(format, kPoolVertices)) return;
  Matrix oriented;
  CReflectionParams record{};
  float visibility = 1.0f;
  if (Face_camera == FACE_REFLECTION) {
    CBillboardAxis axis;
    axis.Init(*this, matrix);
    visibility = BuildBillboardMatrix(oriented, matrix, Face_camera, Offset, &axis);
    record = axis;
  } else {
    visibility = BuildBillboardMatrix(oriented, matrix, Face_camera, Offset, nullptr);
  }
  if (Matrix* m = pool.GetCurrentMatrix()) *m = oriented;
  CRenderItem& item = *pool.GetCurrentItem();
  item.bucketOverride = std::clamp(Forced_sort_mode, 0, 7);
  item.SetBlendMode(Blend_function, Alpha_test != 0);
  const Vector colour = GetColorForView(oriented);
  const float finalAlpha = colour.w * visibility * alpha;
  // The test also catches NaN. The pool's object is closed with false instead of the true that
  // ends a drawn one.
  if (!(finalAlpha > kInvisibleAlpha)) {
    pool.EndObject(false, false);
    return;
  }
  item.alphaTestMode = Alpha_test ? 1 : 0;
  item.alphaTestLevel = Alpha_test_level;
  SetFlag(item, RI_ALPHA_WRITE, Alpha_write != 0);
  SetFlag(item, RI_COLOUR_WRITE, Color_write != 0);
  if (CRenderEffect* effect = PackageEffect()) {
    item.SetCountedEffect(effect->GetName() ? gHardwareShaderManager.FindEffect(effect->GetName(), true)
                                            : nullptr);
    Advanced_shader.CopyParamsTo(item);
  } else if (gHardwareShaderManager.IsInitialised()) {
    item.SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(reflection ? FX_COMPOSE_TWO_TEXTURES
                                                                             : FX_TEXTURE_CONSTANT_COLOR));
  }
  item.SetConstantColour(colour.x, colour.y, colour.z, finalAlpha);
  SetFlag(item, RI_DEPTH_WRITE, false);
  SetFlag(item, RI_CULL_OFF, Two_sided != 0);
  SetFlag(item, RI_FOG, Fogged != 0);
  if (partial) SetFlag(item, RI_VERTEX_COLOURS, true);
  if (reflection) {
    item.params.textureNames[0] = static_cast<int32_t>(GLNameOf(reflectionTextureId));
    item.params.textureNames[1] = static_cast<int32_t>(GLNameOf(textureId));
  } else {
    item.params.textureNames[0] = static_cast<int32_t>(GLNameOf(textureId));
  }

  const float w = Size;
  const float h = Aspect * Size;
  const float cx = (0.5f - Texture_center_U) * 2.0f;
  const float cy = (0.5f - Texture_center_V) * 2.0f;
  const float tu = textureOffsetU, tv = textureOffsetV, du = tileSizeU, dv = tileSizeV;
  const float cornerU[4] = {tu, tu + du, tu + du, tu};
  const float cornerV[4] = {tv, tv, tv + dv, tv + dv};
  if (reflection) {
    const float A = std::max(Reflection_rectangle_aspect, 0.01f);
    if (pool.BeginElement(PRIM_QUADS)) {
      for (int k = 0; k < 4; ++k) {
        const CVector3 p = Corner(k);
        // Maps the corner's place on the reflection rectangle to the texture. Centred, with Size
        // 2, Offset 1, texture size 6 and record.u 0, x = -2 gives 1/6 and x = 2 gives 5/6, before
        // Uofs.
        pool.SetTexCoord0(
            (p.x + record.u + Offset + w) / Reflection_texture_size + Reflection_texture_Uofs,
            (p.y + record.v + A * Offset + h) / (Reflection_texture_aspect * Reflection_texture_size) +
                Reflection_texture_Vofs);
        pool.SetTexCoord1(cornerU[k], cornerV[k]);
        pool.AddPosition(p);
      }
      pool.EndElementNonIndexed(0);
    }
  } else if (!partial) {
    CVector3 sway3(0, 0, 0), sway4(0, 0, 0);
    // Only corners 2 and 3, the upper edge, sway; the lower edge stays fixed. The shift grows with
    // the size and the distance from the texture centre: centred, Size 2, amplitude 0.1 and s = 1
    // move both by 0.2 in x.
    if (Vertex_Animation_X_Speed != 0.0f || Vertex_Animation_Y_Speed != 0.0f ||
        Vertex_Animation_Z_Speed != 0.0f) {
      const float t =
          static_cast<float>(static_cast<double>(GameFrame().CurrentFrameTime.Ticks()) / Frequency());
      const float s = std::sin(t * Vertex_Animation_X_Speed);
      const float ay = std::sin(t * Vertex_Animation_Y_Speed) * (cy + 1) * h * Vertex_Animation_Y_Amplitude;
      const float az = std::sin(t * Vertex_Animation_Z_Speed) * (cx + 1) * w * Vertex_Animation_Z_Amplitude;
      sway3 = CVector3(s * (cx + 1) * w * Vertex_Animation_X_Amplitude, ay, az);
      sway4 = CVector3(-s * (cx - 1) * w * Vertex_Animation_X_Amplitude, ay, az);
    }
    if (pool.BeginElement(PRIM_QUADS)) {
      for (int k = 0; k < 4; ++k) {
        CVector3 p = Corner(k);
        if (k == 2) p = CVector3(p.x + sway3.x, p.y + sway3.y, p.z + sway3.z);
        if (k == 3) p = CVector3(p.x + sway4.x, p.y + sway4.y, p.z + sway4.z);
        pool.SetTexCoord0(cornerU[k], cornerV[k]);
        pool.AddPosition(p);
      }
      pool.EndElementNonIndexed(0);
    }
  } else if (pool.BeginElement(PRIM_QUAD_STRIP)) {
    // Draws the width between from and to at full strength and fades to the quad's edges. From
    // 0.25 to 0.75 gives four pairs with alphas 0, 1, 1, 0; centred with Size 2 they stand at x =
    // -2, -1, 1, 2. A cut at 0 or 1 needs no fading pair on that side.
    const float top = (cy + 1) * h, bottom = (cy - 1) * h;
    auto pair = [&](float x, float u, float a) {
      pool.SetTexCoord0(u, tv + dv);
      pool.SetColor(colour.x, colour.y, colour.z, a);
      pool.AddPosition(x, top, 0.0f);
      pool.SetTexCoord0(u, tv);
      pool.SetColor(colour.x, colour.y, colour.z, a);
      pool.AddPosition(x, bottom, 0.0f);
    };
    // The inner pairs lie where the cut falls on the quad's width, so they carry w like the end pairs.
    auto inner = [&](float k) { return ((1.0f - k) * (cx - 1) + k * (cx + 1)) * w; };
    if (from > 0.0f) pair((cx - 1) * w, tu, 0.0f);
    pair(inner(from), tu + from * du, 1.0f);
    pair(inner(to), tu + to * du, 1.0f);
    if (to < 1.0f) pair((cx + 1) * w, tu + du, 0.0f);
    pool.EndElementNonIndexed(0);
  }
  pool.EndObject(true, false);
}

// Needs a pool object already open with a matching vertex format. The quads in it share one render
// item, so this billboard's matrix and colour are baked into its vertices, and it sets no texture
// or state. Too faint a billboard adds nothing.
void CBillboardSystem::AddToBatch(const Matrix& matrix, float alpha) {
  Matrix oriented;
  const float visibility = OrientedMatrix(oriented, matrix);
  const Vector colour = GetColorForView(oriented);
  const float finalAlpha = colour.w * visibility * alpha;
  if (!(finalAlpha > kInvisibleAlpha)) return;
  struct CBatchVertex {
    float x, y, z, u, v;
    uint8_t rgba[4];
  };
  static_assert(sizeof(CBatchVertex) == 24);
  const float tu = textureOffsetU, tv = textureOffsetV, du = tileSizeU, dv = tileSizeV;
  const float cornerU[4] = {tu, tu + du, tu + du, tu};
  const float cornerV[4] = {tv, tv, tv + dv, tv + dv};
  CBatchVertex quad[4];
  for (int k = 0; k < 4; ++k) {
    const CVector3 p = oriented.MultFrom3To3(Corner(k));
    quad[k] = {
        p.x,
        p.y,
        p.z,
        cornerU[k],
        cornerV[k],
        {PackChannel(colour.x), PackChannel(colour.y), PackChannel(colour.z), PackChannel(finalAlpha)}};
  }
  gMeshEffects.AddVertices(quad, static_cast<int>(sizeof(CBatchVertex)), 4);
}

void CBillboardSystem::RenderOutline(const Vector& colour, const Matrix& matrix) {
  MeshDataPool& pool = gMeshEffects;
  Matrix oriented;
  OrientedMatrix(oriented, matrix);
  // Each loop is its own pool object with its own matrix, so one that cannot be opened does not
  // stop the other.
  auto loop = [&](const Matrix& at, const CVector3(&points)[4]) {
    if (!pool.BeginObject(VB_POSITION, kPoolVertices)) return;
    if (Matrix* m = pool.GetCurrentMatrix()) *m = at;
    CRenderItem& item = *pool.GetCurrentItem();
    if (gHardwareShaderManager.IsInitialised())
      item.SetCountedEffect(gHardwareShaderManager.GetBuiltInEffect(FX_NO_TEXTURE_CONSTANT_COLOR));
    item.SetConstantColour(colour.x, colour.y, colour.z, colour.w);
    if (pool.BeginElement(PRIM_LINE_LOOP)) {
      for (const CVector3& p : points) pool.AddPosition(p);
      pool.EndElementNonIndexed(0);
    }
    pool.EndObject(true, false);
  };
  const CVector3 quad[4] = {Corner(0), Corner(1), Corner(2), Corner(3)};
  loop(oriented, quad);
  if (Face_camera != FACE_REFLECTION) return;
  const float A = std::max(Reflection_rectangle_aspect, 0.01f);
  const float w = Size, h = Aspect * Size;
  const float cx = (0.5f - Texture_center_U) * 2.0f, cy = (0.5f - Texture_center_V) * 2.0f;
  // The rectangle is the quad widened by Offset, and by A * Offset in height: centred with Size 2
  // and Offset 1, x runs from -3 to 3. It is drawn at the object's own matrix, not the oriented
  // one.
  const float x0 = (cx - 1) * w - Offset, x1 = (cx + 1) * w + Offset;
  const float y0 = (cy - 1) * h - A * Offset, y1 = (cy + 1) * h + A * Offset;
  const CVector3 rectangle[4] = {CVector3(x0, y0, 0), CVector3(x1, y0, 0), CVector3(x1, y1, 0),
                                 CVector3(x0, y1, 0)};
  loop(matrix, rectangle);
}

void CBillboardSystem::PackSavedBlock(uint8_t (&block)[kSavedBlockSize]) const {
  std::memset(block, 0, sizeof block);
  CBlockCursor cursor(block);
  VisitBlock(*this, [&](const auto& field) { cursor.Put(field); });
  // This order must match UnpackSavedBlock line for line; nothing in the block names its fields.
  cursor.Put(lastChangeTime.Ticks());
  cursor.Put(animationStartTime.Ticks());
  cursor.Put(cycleStartTime.Ticks());
  cursor.Put(currentColor);
  cursor.Put(textureOffsetU);
  cursor.Put(textureOffsetV);
  cursor.Put(tileSizeU);
  cursor.Put(tileSizeV);
  cursor.Put(syncId);
  cursor.Put(node1Ratio);
  cursor.Put(node2Ratio);
  block[cursor.Position()] = static_cast<uint8_t>(reserved1 & 0xff);
}

void CBillboardSystem::UnpackSavedBlock(const uint8_t (&block)[kSavedBlockSize]) {
  CBlockCursor cursor(const_cast<uint8_t*>(block));
  VisitBlock(*this, [&](auto& field) { cursor.Get(field); });
  int64_t ticks = 0;
  cursor.Get(ticks);
  lastChangeTime = CGameTime(ticks);
  cursor.Get(ticks);
  animationStartTime = CGameTime(ticks);
  cursor.Get(ticks);
  cycleStartTime = CGameTime(ticks);
  cursor.Get(currentColor);
  cursor.Get(textureOffsetU);
  cursor.Get(textureOffsetV);
  cursor.Get(tileSizeU);
  cursor.Get(tileSizeV);
  cursor.Get(syncId);
  cursor.Get(node1Ratio);
  cursor.Get(node2Ratio);
  reserved1 = (reserved1 & ~0xff) | block[cursor.Position()];
}

namespace {

// "bs_1", "tx_f" and "rt_f" in both directions; a block of another size keeps the look.
void SerializeLook(CBillboardSystem& s, ChunkSaver& saver) {
  uint8_t block[CBillboardSystem::kSavedBlockSize];
  if (saver.IsWriting()) {
    s.PackSavedBlock(block);
    saver.SaveItem("bs_1", block, CBillboardSystem::kSavedBlockSize);
  } else {
    ChunkOp op;
    op.op = ChunkOp::OP_ITEM;
    op.tag = "bs_1";
    op.data = block;
    op.size = CBillboardSystem::kSavedBlockSize;
    // The block carries no version, so its size is the only check before the fields are
    // overwritten.
    if (saver.Serialize(op) && saver.GetFoundSize() == CBillboardSystem::kSavedBlockSize)
      s.UnpackSavedBlock(block);
  }
  std::string texture = s.Texture_file.c_str();
  std::string reflection = s.Reflection_texture_file.c_str();
  saver.SaveString("tx_f", texture);
  saver.SaveString("rt_f", reflection);
  if (saver.IsReading()) {
    s.Texture_file.Set(texture.c_str());
    s.Reflection_texture_file.Set(reflection.c_str());
  }
}

}  // namespace

void CBillboardSystem::SerializeSavegame(ChunkSaver& saver) {
  SerializeLook(*this, saver);
  // The group is opened and closed even when it is missing on reading; the shader is then not
  // read. Textures are not acquired here, so the caller has to run PrepareTextures after a load.
  saver.BeginChunk("AdvS");
  if (!saver.IsGroupMissing()) Advanced_shader.Serialize(saver);
  saver.EndChunk("AdvS");
}

void CBillboardSystem::SerializeWhole(ChunkSaver& saver) {
  SerializeLook(*this, saver);
  Advanced_shader.Serialize(saver);
  // Reading replaced the texture names, so the old ids no longer fit. SerializeSavegame leaves
  // this step to its caller.
  if (saver.IsReading()) PrepareTextures();
}
