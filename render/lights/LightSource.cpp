/*
 * Computes one light's attenuation, reach and saved form, and keeps the counter that hands out
 * fixed-function GL lights. SetRange derives the attenuation terms and ends in
 * UpdateEffectiveRange; the query methods then read those fields without changing them. Saving and
 * loading share one field list, so both agree on the order of the fields. The setters leave the
 * terrain grid alone, so a caller that moves a light or changes its range calls UpdateInGrid
 * afterwards. For drawing, the order is ResetGLLights, the adds, then DisableUnusedGLLights.
 */
#include "render/lights/LightSource.h"

#include <GL/gl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/log/Console.h"
#include "core/settings/RenderingFeel.h"
#include "core/storage/ChunkSaver.h"
#include "math/Matrix.h"
#include "render/gl/RenderContext.h"
#include "render/lights/LightCache.h"
#include "render/lights/LightChunkIo.h"

namespace {

constexpr float kTiny = 1e-6f;
constexpr float kLowAttenuation = 1.0f / 36.0f;
constexpr float kDefaultInvMinAttenuation = 15.0f;

int gNextGLLight = 0;
CLightSourceHooks* gLightSourceHooks = nullptr;

// Below 1/36 the OpenGL-model value fades as a^2 * 36: continuous at 1/36 and never above it.
float ClampOpenGLAttenuation(float a) {
  // A zero denominator in the callers gives infinity, which this test turns into 1. In the fading
  // part, 1/72 becomes 1/72 * 1/72 * 36 = 1/144.
  if (a > 1.0f) return 1.0f;
  if (a > kLowAttenuation) return a;
  return a > 0.0f ? a * a * 36.0f : 0.0f;
}

// The order of these calls is the layout of the saved item, so moving or adding a field breaks
// items already saved. The seven byte flags end at offset 111; the callers' one pad byte puts the
// visit stamp at 112, which makes 116 bytes.
template <typename Io, typename Self>
void VisitPayload(Io& io, Self& s) {
  auto v = [&io](auto& field) { io.Field(field); };
  v(s.reserved);
  v(s.constantAttenuation), v(s.linearAttenuation), v(s.quadraticAttenuation);
  v(s.effectiveRange), v(s.spotCutoff), v(s.spotExponent);
  v(s.baseColour), v(s.currentColour);
  v(s.nearRange), v(s.farRange);
  v(s.position), v(s.spotDirection);
  v(s.modelMode);
  v(s.selected), v(s.dynamic), v(s.enabled), v(s.affectsCharacters), v(s.prioritized);
  v(s.specularSource), v(s.castsDynamicShadows);
}

}  // namespace

CLightSourceHooks* GetLightSourceHooks() {
  return gLightSourceHooks;
}
void SetLightSourceHooks(CLightSourceHooks* hooks) {
  gLightSourceHooks = hooks;
}

bool light_chunks::ReadExactItem(ChunkSaver& saver, const char* tag, void* buffer, int32_t size) {
  ChunkOp op;
  op.op = ChunkOp::OP_ITEM;
  op.tag = tag;
  op.size = size;
  op.data = buffer;
  if (!saver.Serialize(op)) return false;
  if (saver.GetFoundSize() == size) return true;
  if (gConsole) {
    gConsole->print(2, "Light: chunk \"%s\" of %d bytes refused (%d expected); the light keeps its values",
                    tag, saver.GetFoundSize(), size);
  }
  return false;
}

CLightSource::CLightSource(CLightObject* lightOwner) : owner(lightOwner) {}

CLightSource::~CLightSource() {
  RemoveFromGrid();
}

void CLightSource::Encode(uint8_t (&out)[kChunkSize]) const {
  light_chunks::CWriter writer(out);
  VisitPayload(writer, *this);
  writer.Pad(1);
  writer.Field(visitStamp);
}

// Takes the stored terms and effective range as they are, without recomputing them. The cell range
// stays too, so a record already in the grid remains in its old cells until UpdateInGrid.
void CLightSource::Decode(const uint8_t (&in)[kChunkSize]) {
  light_chunks::CReader reader(in);
  VisitPayload(reader, *this);
  reader.Pad(1);
  reader.Field(visitStamp);
  if (modelMode != MODEL_SOFTIMAGE && modelMode != MODEL_OPENGL) modelMode = MODEL_SOFTIMAGE;
}

bool CLightSource::Serialize(ChunkSaver& saver) {
  uint8_t payload[kChunkSize];
  if (saver.IsWriting()) {
    Encode(payload);
    saver.SaveItem(kChunkTag, payload, kChunkSize);
    return true;
  }
  // The item goes into a local buffer first, which is why a refused one leaves the record
  // unchanged.
  if (!saver.IsReading() || !light_chunks::ReadExactItem(saver, kChunkTag, payload, kChunkSize)) return false;
  Decode(payload);
  return true;
}

void CLightSource::SetRange(float nearValue, float farValue) {
  if (farValue == 0.0f) farValue = 1.0f;
  nearRange = std::min(nearValue, farValue);
  farRange = std::max(nearValue, farValue);
  const float n = std::max(nearValue, kTiny);
  const float f = std::max(farValue, kTiny);
  // For a range of 2..10 the constant is 1 - 2/10 = 0.8 and the quadratic term 1.2 / 100 = 0.012,
  // so at distance 10 the value is 1 / (0.8 + 1.2) = 1/2.
  constantAttenuation = std::max(0.0f, 1.0f - n / f);
  linearAttenuation = 0.0f;
  quadraticAttenuation = std::max(0.0f, (2.0f - constantAttenuation) / (f * f));
  UpdateEffectiveRange();
}

// Solves c + l r + q r^2 = m for r and takes the larger root. With c = 0.8, l = 0, q = 0.012 and m
// = 15, r is sqrt(14.2 / 0.012), about 34.4.
void CLightSource::UpdateEffectiveRange() {
  const float m =
      gRenderingFeel ? gRenderingFeel->Corrected_light_inv_min_attenuation : kDefaultInvMinAttenuation;
  const float c = constantAttenuation, l = linearAttenuation, q = quadraticAttenuation;
  float r;
  // Without a quadratic term the root formula would divide by zero, so the linear equation is
  // solved instead; with neither term the light never fades and the range is infinite.
  if (q < kTiny) {
    r = l < kTiny ? std::numeric_limits<float>::infinity() : (m - c) / l;
  } else {
    const float d = l * l - 4.0f * q * (c - m);
    if (d < kTiny) {
      r = 1.0f;
    } else {
      const float root = std::sqrt(d);
      r = std::max((-l - root) / (2.0f * q), (root - l) / (2.0f * q));
    }
  }
  effectiveRange = std::max(r, 1.0f);
}

void CLightSource::SetSpotCone(float cutoff, float exponent) {
  // GL accepts a spot cutoff of 0..90 or exactly 180 and raises an error for others; 120 becomes
  // 90 here.
  if (cutoff != 180.0f) cutoff = std::clamp(cutoff, 0.0f, 90.0f);
  spotCutoff = cutoff;
  spotExponent = exponent;
}

void CLightSource::SetColor(const Vector& rgba) {
  baseColour = rgba;
  currentColour = rgba;
}

void CLightSource::SetTransform(const Matrix& matrix) {
  // The matrix's w decides the kind of light: 1 gives a positional light, 0 a directional one.
  position = Vector(matrix.m[3][0], matrix.m[3][1], matrix.m[3][2], matrix.m[3][3]);
  spotDirection = Vector(matrix.m[2][0], matrix.m[2][1], matrix.m[2][2], matrix.m[2][3]);
}

void CLightSource::UpdateInGrid() {
  if (gLightSourceHooks) gLightSourceHooks->UpdateInGrid(*this);
}

void CLightSource::RemoveFromGrid() {
  if (gLightSourceHooks) {
    gLightSourceHooks->RemoveFromGrid(*this);
  } else {
    // Without a grid the record is in no cell list.
    cellRange[0] = cellRange[1] = cellRange[2] = cellRange[3] = -1;
  }
}

float CLightSource::GetAttenuation(float s) const {
  if (IsDirectional()) return 1.0f;
  if (modelMode == MODEL_OPENGL || dynamic) {
    const float linear = linearAttenuation > kTiny ? linearAttenuation * std::sqrt(s) : 0.0f;
    return ClampOpenGLAttenuation(1.0f / (constantAttenuation + linear + quadraticAttenuation * s));
  }
  const float d = std::sqrt(s);
  if (d < nearRange) return 1.0f;
  if (d >= farRange) return 0.0f;
  // Reached only with near <= d < far, so the divisor is above zero even when a caller sets both
  // ranges equal. For 2..10 and a squared distance of 16, d is 4 and the result 6/8 = 0.75.
  return (farRange - d) / (farRange - nearRange);
}

float CLightSource::GetLightmapAttenuation(float s) const {
  if (IsDirectional()) return 1.0f;
  if (modelMode == MODEL_OPENGL || dynamic)
    return ClampOpenGLAttenuation(1.0f / (constantAttenuation + quadraticAttenuation * s));
  return GetAttenuation(s);
}

float CLightSource::GetIntensityAtSquaredDistance(float s) const {
  return GetAttenuation(s) * std::max({currentColour.x, currentColour.y, currentColour.z});
}

float CLightSource::GetInfluenceRadius() const {
  if (IsDirectional()) return std::numeric_limits<float>::infinity();
  if (gRenderingFeel && gRenderingFeel->Corrected_light_range && (dynamic || affectsCharacters))
    return effectiveRange;
  return farRange;
}

void CLightSource::ApplyAsGLLight() const {
  AddGLLight(constantAttenuation, linearAttenuation, quadraticAttenuation, spotExponent, spotCutoff,
             currentColour, Vector(0.0f, 0.0f, 0.0f, 0.0f), position, spotDirection);
}

bool CLightSource::IsOwnerActive() const {
  return owner == nullptr || gLightSourceHooks == nullptr || gLightSourceHooks->IsOwnerActive(*owner);
}

// --- Fixed-function light setup ----------------------------------------------------------------------

int AddGLLight(float constant, float linear, float quadratic, float spotExponent, float spotCutoff,
               const Vector& diffuse, const Vector& specular, const Vector& position,
               const Vector& spotDirection) {
  // A refused light changes no GL state and returns the same number as the last one accepted.
  if (gNextGLLight >= gHardwareLightCount) return gNextGLLight;
  ++gGLLightChanges;
  const GLenum light = static_cast<GLenum>(GL_LIGHT0 + gNextGLLight);
  glEnable(light);
  glLightf(light, GL_CONSTANT_ATTENUATION, constant);
  glLightf(light, GL_LINEAR_ATTENUATION, linear);
  glLightf(light, GL_QUADRATIC_ATTENUATION, quadratic);
  // GL transforms the position and the spot direction by the modelview matrix current at this
  // call, so that matrix must be set before the light is added.
  glLightfv(light, GL_POSITION, &position.x);
  glLightfv(light, GL_SPOT_DIRECTION, &spotDirection.x);
  glLightf(light, GL_SPOT_CUTOFF, spotCutoff);
  glLightf(light, GL_SPOT_EXPONENT, spotExponent);
  glLightfv(light, GL_DIFFUSE, &diffuse.x);
  glLightfv(light, GL_SPECULAR, &specular.x);
  return ++gNextGLLight;
}

// Touches no GL state: lights enabled earlier stay on until they are set anew or
// DisableUnusedGLLights turns off those from the counter upward.
void ResetGLLights() {
  gNextGLLight = 0;
}

void DisableUnusedGLLights() {
  ++gGLLightChanges;
  for (int i = gNextGLLight; i < gHardwareLightCount; ++i) glDisable(static_cast<GLenum>(GL_LIGHT0 + i));
}

int GetGLLightCounter() {
  return gNextGLLight;
}

void AddDefaultGLLight() {
  AddGLLight(1.0f, 0.0f, 0.0f, 0.0f, 180.0f, Vector(1.0f, 1.0f, 1.0f, 1.0f), Vector(0.0f, 0.0f, 0.0f, 1.0f),
             Vector(1.0f, 1.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f, 0.0f));
}

void SetShininess(float value) {
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(value, 0.0f, 128.0f));
}
