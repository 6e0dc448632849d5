#pragma once
// CParticleSystem: the engine's particle simulator and drawer, a plain value object embedded in its
// owners (the particle system object, the particle effect elements). Every parameter comes from a
// CParticleSystemTemplate; the system holds only the run-time state: a ring of particle records, the
// emission clock, the previous emitter matrix, the accumulated system rotation and the owner's
// multipliers.
//
// Per frame the owner calls SetTime with the game time and then UpdateAndRender with the emitter's world
// matrix: the particles due since the last emission are emitted, then every live particle is aged and
// drawn into the particle pool (gMeshParticles) as one object: textured quads, or coloured lines when
// there is no texture. A particle's position is a closed formula of its birth state and its age, so
// only the birth state is stored. Vectors are rows multiplied on the left of matrices; times are game
// ticks. The random draws come from the runtime generator (RuntimeRand). Main thread.

#include <cstdint>
#include <memory>

#include "core/time/GameTime.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"

class CBaseObject;
class CCamera;
class CParticleSystemTemplate;
class ChunkSaver;

// The birth state of one particle (44 bytes).
struct CParticle {
  float birthTime = 0.0f;  // seconds: the emission time in ticks divided by the frequency
  CVector3 position;
  CVector3 velocity;
  CVector3 acceleration;
  uint8_t keyIndex = 0;  // the first key whose time is above the age, cached
  uint8_t tile = 0;
  uint8_t spinRandom = 0;
  uint8_t tumbleRandom = 0;
};
static_assert(sizeof(CParticle) == 44);

// Where the drawing step's vertices go: batches of whole vertices of the format's stride (position,
// then the normal, the texture coordinates and the four colour bytes the format has, in that order).
class CParticleVertexSink {
 public:
  virtual ~CParticleVertexSink() = default;
  virtual void Write(const uint8_t* vertices, int stride, int count) = 0;
};

// A ring beyond a million records is a damaged template, not an emitter.
inline constexpr int32_t kMaxParticleRecords = 1 << 20;

class CParticleSystem {
 public:
  // Vertex formats of the drawing: lines (position, colour), quads (with texture coordinates) and lit
  // quads (with normals).
  static constexpr int kLineFormat = 0x41;
  static constexpr int kQuadFormat = 0x45;
  static constexpr int kLitQuadFormat = 0x47;
  // The "ps_1" savegame record.
  static constexpr int kRecordSize = 240;

  CParticleSystem();
  ~CParticleSystem();
  CParticleSystem(const CParticleSystem&) = delete;
  CParticleSystem& operator=(const CParticleSystem&) = delete;

  // Binds the template: no camera, the owner's scale (1 without an owner), the previous emitter matrix
  // the owner's world matrix (with global physics) or identity, no rotation, both clocks at now; then
  // the ring for the template's hardware flag.
  void Init(CGameTime now, const CParticleSystemTemplate* tmpl, const CBaseObject* owner);
  // Sizes the ring: GetWantedRecords, at most recordLimit. An unchanged size keeps the array and its
  // live particles; a new one starts empty.
  void AllocateParticles(bool hardware);
  // The ring the template asks for: ceil(Life_time x Spawning_rate) + 1 records (at most
  // kMaxParticleRecords + 1), none without a template, in hardware mode or for a product that is no
  // count.
  int32_t GetWantedRecords(bool hardware) const;
  // Emission begins at the time (a later time delays it).
  void Start(CGameTime time);
  // Emission ends; live particles go on until they die.
  void Stop() { spawning = 0; }
  void SetTime(CGameTime now) { currentTime = now; }
  // Emits the particles due up to currentTime under the emitter matrix.
  void Emit(const Matrix& emitter);
  // One axis of the emitter offset for its animation mode (0..6), cycle time, cycle offset and scale.
  float GetEmitterOffset(int animation, float cycleTime, float cycleOffset, float scale) const;
  // Emits, then draws into the particle pool. The fog flag goes to the render item; alpha multiplies
  // every particle's alpha (the owner's fade).
  void UpdateAndRender(const Matrix& emitter, bool fog, float alpha);
  // The drawing's parts, for owners and tests that draw elsewhere: the emission step of UpdateAndRender
  // (false when nothing is to be drawn: no template, or particles disabled by the debug mask), the model
  // matrix, and the vertices of every live particle written to the sink (retiring the dead ones);
  // the number of vertices written.
  bool Advance(const Matrix& emitter);
  Matrix GetModelMatrix() const;
  int WriteVertices(CParticleVertexSink& sink, const Matrix& model, float alpha);
  // The vertex format the drawing uses for the template and texture.
  int GetVertexFormat() const;
  // Live particles: tail differs from head, or a one-record ring while spawning.
  bool HasLiveParticles() const;
  // The number of records between tail and head.
  int32_t GetParticleCount() const;
  // Savegame chunks: "tplN" (the template by name), "ps_1" (the 240-byte record) and "ps_P" (the live
  // particles). On load the ring is the template's, holding the saved particles when they fit it whole
  // (else empty, logged); a record of another size or a template that is not a particle template leaves
  // the system unbound, logged.
  void Serialize(bool loading, ChunkSaver& saver);
  // Writes and reads the "ps_1" payload field by field, little-endian.
  void EncodeRecord(uint8_t (&out)[kRecordSize]) const;
  // The "ps_P" item: the live particles, oldest first.
  void SerializeParticles(bool loading, ChunkSaver& saver);
  void DecodeRecord(const uint8_t (&in)[kRecordSize]);

  // A colour channel 0..1 as its byte: trunc(channel x 255.5).
  static uint8_t PackChannel(float channel);
  // The texture cell of a tile: origin (tu, tv) and size (du, dv).
  static void TileCoordinates(int tile, int tilesX, int tilesY, float& tu, float& tv, float& du, float& dv);

  const CParticleSystemTemplate* tmpl = nullptr;
  std::unique_ptr<CParticle[]> particles;
  int32_t textureId = 0;  // the owner's texture handle (0: none: lines)
  int32_t capacity = 0;
  // The most records the owner lets the ring hold (0: no ring); the template's ring is cut to it.
  int32_t recordLimit = INT32_MAX;
  CGameTime lastEmitTime;  // the time of the next particle to be emitted
  CGameTime currentTime;
  uint8_t spawning = 0;
  int32_t tail = 0;  // the oldest live particle
  int32_t head = 0;  // where the next one goes; empty when equal to tail
  Vector boundsMin{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 1.0f};
  Vector boundsMax{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 1.0f};
  Vector ownerScale{1.0f, 1.0f, 1.0f, 1.0f};
  Matrix prevEmitterMatrix = Matrix::Identity();
  Matrix systemMatrix = Matrix::Identity();  // the model matrix without global physics
  Vector rotationAngles{0.0f, 0.0f, 0.0f, 1.0f};
  float spawnMultiplier = 1.0f;
  float lifeTimeScale = 1.0f;  // stretches a particle's life, not its motion
  CCamera* camera = nullptr;   // followed with Attached_to_camera; null: the current camera

 private:
  CVector3 CameraPoint() const;
  int WriteQuads(CParticleVertexSink& sink, const Matrix& model, float alpha);
  int WriteLines(CParticleVertexSink& sink, float alpha);
};

// The camera the particle systems orient to: the one rendering the frame, else the current one (null
// without either).
CCamera* ParticleViewCamera();
