#pragma once
// The animated parameters of the .vis effect elements. A parameter holds its authored (default) value
// and its current value, and optionally one envelope per channel: keys (seconds, value) that drive the
// current value over the effect's elapsed time by step, linear or Catmull-Rom interpolation, with an
// optional loop. The name types hold a resource name; the trigger fires once each time the effect's
// time passes one of its keys; the template types find their template by file name. Each parameter stores
// itself as tagged chunks inside its element's group. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/time/GameTime.h"
#include "math/Matrix.h"

class ChunkSaver;
class CParticleSystem;
class CParticleSystemTemplate;

struct CVisEnvelopeKey {
  float value = 0.0f;
  float time = 0.0f;  // seconds
  uint8_t flag = 0;   // neither stored nor used
};

// Keys in the author's order (time order is not enforced).
class CVisEnvelope {
 public:
  // 0 with no keys and at or before the first key's time; the last key's value after the last key.
  float Evaluate(float t, int32_t interpolation) const;
  std::vector<CVisEnvelopeKey> keys;
};

class CVisEffectParameter {
 public:
  enum EType : uint8_t {
    TYPE_INT = 0,
    TYPE_FLOAT = 1,
    TYPE_COLOR = 2,
    TYPE_TEXTURE = 3,
    TYPE_BOOL = 4,
    TYPE_BLEND = 5,
    TYPE_VECTOR = 6,
    TYPE_NAME = 7,
    TYPE_TRIGGER = 10,
  };
  enum EControl : uint8_t { CONTROL_CONSTANT = 0, CONTROL_ENVELOPE = 1 };
  enum EInterpolation : uint8_t { INTERPOLATE_STEP = 0, INTERPOLATE_LINEAR = 1, INTERPOLATE_CATMULL_ROM = 2 };
  enum ELayout : uint8_t { LAYOUT_SCALAR = 0, LAYOUT_COLOR = 1, LAYOUT_VECTOR = 2 };

  CVisEffectParameter(uint8_t typeCode, uint8_t channelLayout) : type(typeCode), layout(channelLayout) {}
  virtual ~CVisEffectParameter() = default;
  CVisEffectParameter(const CVisEffectParameter&) = delete;
  CVisEffectParameter& operator=(const CVisEffectParameter&) = delete;

  // Mode 0 resets to the default, mode 1 evaluates the envelopes, any other mode leaves the value.
  virtual void Update(CGameTime elapsed);
  virtual void SetVector(const float* values) {}
  virtual void SetScalar(float value) {}
  virtual void Reset() {}
  virtual bool IsAnimatable() const { return false; }
  // The settings and envelopes of another parameter of the same type, then its values.
  virtual void CopyFrom(const CVisEffectParameter& other);
  // The group of the tag around Serialize; a missing group (reading) leaves the parameter as it is.
  // False when the group's content is damaged (reading).
  bool SerializeNamed(const char* tag, ChunkSaver& saver);
  // The base chunks, then the type's item. False on damaged content (reading).
  virtual bool Serialize(ChunkSaver& saver);
  // Ready for a new playing.
  virtual void Restart() {}

  int ChannelCount() const { return layout == LAYOUT_VECTOR ? 3 : layout == LAYOUT_COLOR ? 4 : 1; }
  // The envelope of a channel, made empty when missing.
  CVisEnvelope& Envelope(int channel);
  // The loop applied to a time in seconds.
  float WrapTime(float seconds) const;

  uint8_t type;
  uint8_t unnamed = 8;
  uint8_t control = CONTROL_CONSTANT;
  std::unique_ptr<CVisEnvelope> envelopes[4];
  uint8_t interpolation = INTERPOLATE_LINEAR;
  uint8_t loop = 0;
  float loopBegin = 0.0f;
  float loopEnd = 0.0f;
  uint8_t layout;
  uint8_t optional = 0;
  uint8_t enabled = 0;

 protected:
  // The type's own item after the base chunks.
  virtual bool SerializeValue(ChunkSaver& saver) { return true; }
};

class CVisIntParameter : public CVisEffectParameter {
 public:
  explicit CVisIntParameter(int32_t value)
      : CVisEffectParameter(TYPE_INT, LAYOUT_SCALAR), defaultValue(value) {
    Reset();
  }
  void SetScalar(float value) override { current = SaturatedInt(value); }
  void Reset() override { current = defaultValue; }
  bool IsAnimatable() const override { return true; }
  void CopyFrom(const CVisEffectParameter& other) override;
  // The value truncated towards zero, held to the int32 range; 0 for a value that is not a number.
  static int32_t SaturatedInt(float value);
  int32_t current = 0;
  int32_t defaultValue;

 protected:
  bool SerializeValue(ChunkSaver& saver) override;
};

class CVisFloatParameter : public CVisEffectParameter {
 public:
  explicit CVisFloatParameter(float value, bool clampToUnit = false)
      : CVisEffectParameter(TYPE_FLOAT, LAYOUT_SCALAR), defaultValue(value), clamp(clampToUnit ? 1 : 0) {
    Reset();
  }
  void SetScalar(float value) override { current = value; }
  void Reset() override { current = defaultValue; }
  bool IsAnimatable() const override { return true; }
  void CopyFrom(const CVisEffectParameter& other) override;
  // The current value as the kinds read it: held to 0..1 when the clamp flag is set.
  float Value() const;
  float current = 0.0f;
  float defaultValue;
  uint8_t clamp;

 protected:
  bool SerializeValue(ChunkSaver& saver) override;
};

class CVisColorParameter : public CVisEffectParameter {
 public:
  CVisColorParameter(float r, float g, float b, float a);
  void SetVector(const float* values) override;
  void Reset() override;
  bool IsAnimatable() const override { return true; }
  void CopyFrom(const CVisEffectParameter& other) override;
  float current[4] = {};
  float defaultValue[4];

 protected:
  bool SerializeValue(ChunkSaver& saver) override;
};

// A texture by file name, registered, loaded and bound when the name is read or copied; unbound and
// unloaded when the parameter goes.
class CVisTextureParameter : public CVisEffectParameter {
 public:
  CVisTextureParameter() : CVisEffectParameter(TYPE_TEXTURE, LAYOUT_SCALAR) {}
  ~CVisTextureParameter() override;
  void CopyFrom(const CVisEffectParameter& other) override;
  // The GL name to draw with: 0 while the id is not a loaded texture (0 or below).
  uint32_t GetGLName() const;
  void SetName(const char* name);
  int32_t textureId = 0;
  std::unique_ptr<char[]> name;

 protected:
  bool SerializeValue(ChunkSaver& saver) override;

 private:
  void Acquire();
  void Release();
};

class CVisBoolParameter : public CVisEffectParameter {
 public:
  explicit CVisBoolParameter(bool value)
      : CVisEffectParameter(TYPE_BOOL, LAYOUT_SCALAR), defaultValue(value) {
    Reset();
  }
  void SetScalar(float value) override { current = value >= 0.0f ? 1 : 0; }
  void Reset() override { current = defaultValue; }
  bool IsAnimatable() const override { return true; }
  void CopyFrom(const CVisEffectParameter& other) override;
  uint8_t current = 0;
  uint8_t defaultValue;

 protected:
  bool SerializeValue(ChunkSaver& saver) override;
};

class CVisBlendParameter : public CVisEffectParameter {
 public:
  explicit CVisBlendParameter(int32_t value)
      : CVisEffectParameter(TYPE_BLEND, LAYOUT_SCALAR), defaultValue(value) {
    Reset();
  }
  void SetScalar(float value) override { current = CVisIntParameter::SaturatedInt(value); }
  void Reset() override { current = defaultValue; }
  void CopyFrom(const CVisEffectParameter& other) override;
  // The render-item blend mode of the value: 0, 1, 2, 3, 4 give 0, 1, 4, 2, 4; others pass through.
  int32_t RenderMode() const;
  // Blending with alpha (2, 3 or 4): such shapes are skipped when nearly invisible.
  bool UsesAlpha() const { return current >= 2 && current <= 4; }
  int32_t current = 0;
  int32_t defaultValue;

 protected:
  bool SerializeValue(ChunkSaver& saver) override;
};

class CVisVectorParameter : public CVisEffectParameter {
 public:
  CVisVectorParameter(float x, float y, float z);
  void SetVector(const float* values) override;
  void Reset() override;
  bool IsAnimatable() const override { return true; }
  void CopyFrom(const CVisEffectParameter& other) override;
  float current[3] = {};
  float defaultValue[3];
  uint8_t isPosition = 0;
  uint8_t isRotation = 0;

 protected:
  bool SerializeValue(ChunkSaver& saver) override;
};

class CVisStringParameter : public CVisEffectParameter {
 public:
  CVisStringParameter() : CVisEffectParameter(TYPE_NAME, LAYOUT_SCALAR) {}
  ~CVisStringParameter() override;
  void CopyFrom(const CVisEffectParameter& other) override;
  void SetText(const char* value);
  bool IsEmpty() const { return !text || !text[0]; }
  char* text = nullptr;  // malloc'd (the saver's texts)

 protected:
  bool SerializeValue(ChunkSaver& saver) override;
  // After the text was read.
  virtual void OnTextRead() {}
};

// A wave name; reading registers the wave with the sound engine.
class CVisSoundParameter : public CVisStringParameter {
 protected:
  void OnTextRead() override;
};

// A template by file name (without folder and extension), found and loaded by Resolve; -1 until found.
class CVisTemplateParameter : public CVisStringParameter {
 public:
  void CopyFrom(const CVisEffectParameter& other) override;
  virtual void Resolve();
  int32_t templateIndex = -1;

 protected:
  void OnTextRead() override { Resolve(); }
  // The index of the name in the template manager, the template loaded when found.
  void FindTemplate();
};

// A mesh template, its textures acquired when resolved; the matrix is where the playing element keeps
// the mesh object's placement.
class CVisMeshTemplateParameter : public CVisTemplateParameter {
 public:
  void CopyFrom(const CVisEffectParameter& other) override;
  void Resolve() override;
  uint8_t ready = 0;
  Matrix world = Matrix::Identity();
};

// A particle-system template with a particle system of its own, initialised from the template when
// resolved (and again at every restart); the system's time follows the effect's. The system holds no
// particle ring until its owner grants it records (the library's elements are never played, a played
// copy's share is given by its player).
class CVisParticleTemplateParameter : public CVisTemplateParameter {
 public:
  CVisParticleTemplateParameter();
  ~CVisParticleTemplateParameter() override;
  void Update(CGameTime elapsed) override;
  void CopyFrom(const CVisEffectParameter& other) override;
  void Restart() override;
  void Resolve() override;
  // The resolved particle-system template, or null.
  const CParticleSystemTemplate* GetParticleTemplate() const;

  std::unique_ptr<CParticleSystem> system;
  uint8_t initialised = 0;
  int32_t textureHandle = 0;

 private:
  void InitSystem(const CParticleSystemTemplate& tmpl);
};

class CVisTriggerParameter : public CVisEffectParameter {
 public:
  CVisTriggerParameter() : CVisEffectParameter(TYPE_TRIGGER, LAYOUT_SCALAR) {}
  // Fires when a key lies in [previous update, now), runs only while enveloped.
  void Update(CGameTime elapsed) override;
  bool IsAnimatable() const override { return true; }
  void CopyFrom(const CVisEffectParameter& other) override;
  void Restart() override;
  uint8_t fired = 0;
  uint8_t defaultValue = 0;
  CGameTime lastUpdate = CGameTime::ZERO;

 protected:
  bool SerializeValue(ChunkSaver& saver) override;
};
